#include "shell/startrules.h"

#include "platform/rtl/strutils.h"

namespace tb::shell {

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine out;
  for (const std::string& arg : args) {
    const std::string a = LowerCase(arg);
    if (a == "/fr") out.ForceRepair = true;
    if (a == "/resize") out.Resize = true;
  }
  return out;
}

std::string PrivateDirFor(bool developerMode, std::string_view workingDir,
                          std::string_view processTempDir) {
  if (developerMode) return std::string(workingDir) + "\\tempdir";
  return std::string(processTempDir) + "tempdir";
}

bool VersionChanged(std::string_view storedVersion, std::string_view programVersion,
                    bool forceRepair) {
  return storedVersion != programVersion || forceRepair;
}

}  // namespace tb::shell
