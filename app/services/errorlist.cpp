#include "app/services/errorlist.h"

#include <cstdio>
#include <mutex>
#include <typeinfo>

#include "app/data/settings.h"
#include "engine/components/tabraengine.h"
#include "platform/os/osinfo.h"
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

bool AppendBlock(const std::string& block) {
  std::lock_guard lock(ListMutex());
  std::FILE* file = std::fopen(ListPath().c_str(), "ab");
  if (!file) return false;
  const bool ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  return std::fclose(file) == 0 && ok;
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

bool AppendErrorReport(const std::exception& error, const std::string& where) {
  std::string block = BlockHead(where) + "Exception: " + typeid(error).name();
  if (const auto* engine = dynamic_cast<const ETabraEngineError*>(&error))
    block += "   Engine error: " + std::to_string(engine->ErrorCode());
  block += "\r\nMessage: " + std::string(error.what()) + "\r\n";
  return AppendBlock(block);
}

bool AppendErrorReport(const std::exception_ptr& error, const std::string& where) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return AppendErrorReport(e, where);
  } catch (...) {
    return AppendBlock(BlockHead(where) + "Exception: unknown\r\nMessage: An exception of unknown type\r\n");
  }
}

bool AppendErrorNote(const std::string& where, const std::string& text) {
  return AppendBlock(BlockHead(where) + "Note: " + text + "\r\n");
}

}  // namespace tb
