#include "app/services/errorlist.h"

#include <cstdint>
#include <mutex>
#include <typeinfo>

#include "app/data/settings.h"
#include "engine/components/tabraengine.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

namespace {

std::mutex& ListMutex() {
  static std::mutex m;
  return m;
}
// Guarded by ListMutex.
std::string& ListPath() {
  static std::string path = "ERROR.LST";
  return path;
}

// Guarded by ListMutex; "": the list in the user's own temporary folder.
std::string& FallbackPath() {
  static std::string path;
  return path;
}

// The second place, under ListMutex.
std::string SecondPlace() {
  if (!FallbackPath().empty()) return FallbackPath();
  const std::string folder = GetUserTempDirectory("tallobremo-errors");
  return folder.empty() ? std::string() : folder + "ERROR.LST";
}

// The byte whose range lock an append holds, far above every byte a list will have: the appends
// of several processes go one at a time, each at the end the one before left.
constexpr int64_t kAppendLockOffset = int64_t(1) << 62;
// Tries, a millisecond apart, at a file another process holds for a moment (making the list,
// appending to it); an append holds it for one write.
constexpr int kBusyTries = 1000;

// The list at `path`, opened for writing; made when missing. INVALID_OS_HANDLE when it can be
// neither opened nor made (a missing folder, no room for a new file, no permission).
TOSHandle OpenList(const std::string& path) {
  for (int attempt = 0; attempt < kBusyTries; ++attempt) {
    const TOSHandle list = OSOpenFile(path, false, false, false, false);
    if (list != INVALID_OS_HANDLE) return list;
    if (GetOSError() == ERROR_FILE_NOT_FOUND) {
      // Held alone while it is written; another process opening it meanwhile tries again.
      const TOSHandle made = OSCreateNewFile(path, false);
      if (made != INVALID_OS_HANDLE || GetOSError() != ERROR_ALREADY_EXISTS) return made;
    } else if (GetOSError() == ERROR_SHARING_VIOLATION) {
      SleepMilliseconds(1);
    } else {
      return INVALID_OS_HANDLE;
    }
  }
  return INVALID_OS_HANDLE;
}

// Appends `block` to the list at `path`, whole or not at all. False when it could not.
bool AppendTo(const std::string& path, const std::string& block) {
  const TOSHandle list = OpenList(path);
  if (list == INVALID_OS_HANDLE) return false;
  auto closed = ScopeExit([&] { OSCloseFile(list); });  // the range lock goes with the handle
  for (int attempt = 0; attempt < kBusyTries && !OSLockRegion(list, 1, kAppendLockOffset); ++attempt) {
    // A file system without range locks, or a holder that keeps the lock past the tries (a
    // process stopped in its append): this entry is written all the same, as the only one.
    if (GetOSError() != ERROR_LOCK_VIOLATION) break;
    SleepMilliseconds(1);
  }
  const int64_t end = OSFileSize(list);
  if (end < 0) return false;
  const auto size = static_cast<int32_t>(block.size());
  if (OSWriteAt(list, block.data(), size, end) == size) return true;
  // Part of the entry may have gone in before the disk was full: taken out again, so that the
  // list holds whole entries (cutting a file never needs room). Where that fails too, the
  // part stays; the whole entry goes to the second place all the same.
  OSTruncate(list, end);
  return false;
}

TErrorListPlace AppendBlock(const std::string& block) {
  std::lock_guard lock(ListMutex());
  const std::string& list = ListPath();
  if (AppendTo(list, block)) return {.Path = list};
  const std::string fallback = SecondPlace();
  if (!fallback.empty() && fallback != list && AppendTo(fallback, block))
    return {.Path = fallback, .Moved = true};
  return {.Moved = true};
}

std::string BlockHead(const std::string& where) {
  return "===== " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now(), DefaultFormatSettings()) +
         " TALLO BREMO " + ProgramVersion + "\r\n" + "Computer: " + GetComputerNameStr() +
         "   Directory: " + GetCurrentDirectoryStr() + "\r\n" + "Where: " + where + "\r\n";
}

}  // namespace

void SetErrorListFile(const std::string& path) {
  std::lock_guard lock(ListMutex());
  ListPath() = path;
}

std::string ErrorListFile() {
  std::lock_guard lock(ListMutex());
  return ListPath();
}

void SetFallbackErrorListFile(const std::string& path) {
  std::lock_guard lock(ListMutex());
  FallbackPath() = path;
}

std::string FallbackErrorListFile() {
  std::lock_guard lock(ListMutex());
  return SecondPlace();
}

TErrorListPlace AppendErrorReport(const std::exception& error, const std::string& where) {
  std::string block = BlockHead(where) + "Exception: " + typeid(error).name();
  if (const auto* engine = dynamic_cast<const ETabraEngineError*>(&error))
    block += "   Engine error: " + std::to_string(engine->ErrorCode());
  block += "\r\nMessage: " + std::string(error.what()) + "\r\n";
  return AppendBlock(block);
}

TErrorListPlace AppendErrorReport(const std::exception_ptr& error, const std::string& where) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return AppendErrorReport(e, where);
  } catch (...) {
    return AppendBlock(BlockHead(where) + "Exception: unknown\r\nMessage: An exception of unknown type\r\n");
  }
}

TErrorListPlace AppendErrorNote(const std::string& where, const std::string& text) {
  return AppendBlock(BlockHead(where) + "Note: " + text + "\r\n");
}

std::string ErrorListPlaceText(const TErrorListPlace& place) {
  if (!place.Moved) return {};
  if (!place.Path.empty())
    return "The details were written to '" + place.Path +
           "', as the error list in the company's folder could not be written.";
  return "The details could not be written down: neither the error list in the company's folder "
         "nor a second one in the temporary folder could be written.";
}

}  // namespace tb
