#include "shell/crashreport.h"

#include <cstdio>
#include <mutex>
#include <typeinfo>

#include "engine/components/tabraengine.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/startrules.h"

namespace tb::shell {

namespace {

std::mutex& ReportMutex() {
  static std::mutex m;
  return m;
}
// Guarded by ReportMutex.
std::string& ReportPath() {
  static std::string path = "ERROR.LST";
  return path;
}

struct TErrorFacts {
  std::string Type;
  std::string Message;
  int Code = 0;  // engine error code, 0 when not an engine error
};

TErrorFacts FactsOf(const std::exception_ptr& error) {
  TErrorFacts f;
  try {
    std::rethrow_exception(error);
  } catch (const ETabraEngineError& e) {
    f.Type = typeid(e).name();
    f.Message = e.what();
    f.Code = e.ErrorCode();
  } catch (const std::exception& e) {
    f.Type = typeid(e).name();
    f.Message = e.what();
  } catch (...) {
    f.Type = "unknown";
    f.Message = "An exception of unknown type";
  }
  return f;
}

bool AppendBlock(const std::string& block) {
  std::lock_guard lock(ReportMutex());
  std::FILE* file = std::fopen(ReportPath().c_str(), "ab");
  if (!file) return false;
  const bool ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  return std::fclose(file) == 0 && ok;
}

std::string BlockHead(const std::string& where) {
  return "===== " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now(), DefaultFormatSettings()) + " " +
         kApplicationTitle + " " + kProgramVersion + "\r\n" + "Computer: " + GetComputerNameStr() +
         "   Directory: " + GetCurrentDirectoryStr() + "\r\n" + "Where: " + where + "\r\n";
}

}  // namespace

void SetCrashReportFile(const std::string& path) {
  std::lock_guard lock(ReportMutex());
  ReportPath() = path;
}

std::string CrashReportFile() {
  std::lock_guard lock(ReportMutex());
  return ReportPath();
}

bool AppendCrashReport(const std::exception_ptr& error, const std::string& where) {
  const TErrorFacts f = FactsOf(error);
  std::string block = BlockHead(where) + "Exception: " + f.Type;
  if (f.Code != 0) block += "   Engine error: " + std::to_string(f.Code);
  block += "\r\nMessage: " + f.Message + "\r\n";
  return AppendBlock(block);
}

bool AppendNote(const std::string& where, const std::string& text) {
  return AppendBlock(BlockHead(where) + "Note: " + text + "\r\n");
}

std::string CrashMessageText(const std::exception_ptr& error) { return FactsOf(error).Message; }

bool RunReported(const std::string& where, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    AppendCrashReport(error, where);
    if (Application().HasFrontEnd()) ShowError(CrashMessageText(error));
    return false;
  }
}

}  // namespace tb::shell
