#include "app/forms/failcause.h"

#include <cerrno>
#include <string>

#include "engine/components/tabraengine.h"
#include "platform/os/osfileerror.h"

namespace tb {

namespace {

// What to do when a disk has no room left, and when a folder may not be written.
constexpr const char* kRoomAdvice =
    "Nothing more can be written there until room is made: free some space on that disk (or ask whoever "
    "looks after it), then try again.";
constexpr const char* kWriteRightAdvice =
    "The file cannot be written there: make sure that this computer may write to that folder (or ask "
    "whoever looks after it), then try again.";

struct TActionableCode {
  uint16_t Code;
  // What to do, told after the engine's text of the failure; for a write error the first when
  // the engine gave a cause (its message item: a full disk), the second when it did not.
  const char* Advice;
  const char* AdviceWithoutCause;
};

constexpr TActionableCode kActionableCodes[] = {
    {TABRA_WRITEERR, kRoomAdvice,
     "The file cannot be written: make sure that the disk holding it is working and that this "
     "computer may write to its folder, then try again."},
    {TABRA_TABLEFULL,
     "The table has reached the largest size its files may have: ask whoever looks after the "
     "company's data.",
     nullptr},
    {TABRA_DATABASEFULL,
     "The database holds as many tables as it may: ask whoever looks after the company's data.",
     nullptr},
};

// A file the system would not create, write or rename (EOSFileError), by its error number. The
// cause follows "Error writing to the file '<path>' - ", its "%F" standing for the file's folder
// ("its folder 'co'").
struct TActionableErrno {
  int Errno;
  const char* Cause;
  const char* Advice;
};

constexpr TActionableErrno kActionableErrnos[] = {
    {ENOSPC, "the disk holding %F is full", kRoomAdvice},
    {EDQUOT, "the space this user may take on the disk holding %F is used up", kRoomAdvice},
    {EFBIG, "the file reached the size limit this process may write",
     "The file cannot grow past that limit: ask whoever looks after this computer, then try again."},
    {EROFS, "the disk holding %F can only be read", kWriteRightAdvice},
    {EACCES, "this computer may not write there", kWriteRightAdvice},
    {EPERM, "this computer may not write there", kWriteRightAdvice},
};

// "its folder 'co'" for "/data/co/x.zip" (the folder by its own last part, as the engine names
// it), "its folder" when the path names none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "its folder";
  const size_t before = path.find_last_of('/', slash - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  const std::string name = path.substr(start, slash - start);
  return name.empty() ? "its folder" : "its folder '" + name + "'";
}

std::string FileCause(const EOSFileError& failure) {
  for (const TActionableErrno& row : kActionableErrnos) {
    if (row.Errno != failure.code().value()) continue;
    std::string cause = row.Cause;
    if (const size_t at = cause.find("%F"); at != std::string::npos) cause.replace(at, 2, FolderOf(failure.Path()));
    const std::string file = failure.Path().empty() ? "a file" : "the file '" + failure.Path() + "'";
    return "Error writing to " + file + " - " + cause + ".\r\n" + row.Advice;
  }
  return {};
}

}  // namespace

std::string ActionableCause(const std::exception& failure) {
  if (const auto* file = dynamic_cast<const EOSFileError*>(&failure)) return FileCause(*file);
  const auto* engine = dynamic_cast<const ETabraEngineError*>(&failure);
  if (engine == nullptr) return {};
  for (const TActionableCode& row : kActionableCodes) {
    if (row.Code != engine->ErrorCode()) continue;
    const bool causeGiven = !engine->ContextMessage().empty();
    const char* advice =
        row.AdviceWithoutCause != nullptr && !causeGiven ? row.AdviceWithoutCause : row.Advice;
    std::string cause = engine->ErrorText();
    if (!cause.empty() && cause.back() != '.') cause += '.';
    return cause + "\r\n" + advice;
  }
  return {};
}

}  // namespace tb
