/*
 * Decides start-up questions from the arguments alone, touching no file and keeping no state;
 * TProgram::Start gathers the inputs and acts on the answers.
 */
#include "shell/startrules.h"

#include <climits>

#include <algorithm>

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
  // The backslash stays in the returned text; Start passes it through OSPath before creating the
  // directory.
  if (developerMode) return std::string(workingDir) + "\\tempdir";
  return std::string(processTempDir) + "tempdir";
}

std::string CompanyFolderTooLongMessage(std::string_view folder) {
  // PATH_MAX counts the terminating zero; NAME_MAX does not.
  constexpr size_t kPathLimit = PATH_MAX - 1;
  const std::string what = "The company folder cannot be used: ";
  const std::string move = ". Please move the company to a folder with a shorter path.";
  size_t start = 0;
  while (start < folder.size()) {
    // Without a further separator, npos is cut to the folder's size, so the last name is measured
    // too and start then passes the end.
    const size_t end = std::min(folder.find_first_of("/\\", start), folder.size());
    // Checked before the total length, so a folder breaking both limits gets this message.
    if (end - start > NAME_MAX) {
      return what + "a name in its path has " + std::to_string(end - start) +
             " characters, and the system allows " + std::to_string(NAME_MAX) + " in one name" +
             move;
    }
    start = end + 1;
  }
  // The folder, a separator and the room for a name.
  const size_t longest = kPathLimit - 1 - kCompanyFileNameRoom;
  // 4095 - 1 - 64 = 4030: a path of 4030 passes, 4031 is refused.
  if (folder.size() <= longest) return "";
  return what + "its path has " + std::to_string(folder.size()) +
         " characters, and a company folder's may have at most " + std::to_string(longest) +
         " (the system allows " + std::to_string(kPathLimit) +
         " in a path, the names of the company's files included)" + move;
}

bool VersionChanged(std::string_view storedVersion, std::string_view programVersion,
                    bool forceRepair) {
  // Inequality, not order: a newer stored version also counts as changed.
  return storedVersion != programVersion || forceRepair;
}

}  // namespace tb::shell
