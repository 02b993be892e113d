/*
 * Decides row styles and user-list matches from plain values, and reads and writes the column
 * widths in an INI file. The functions keep no state between calls. Loading and saving share the
 * same line reader and section tests, so both agree on where a user's section begins and ends.
 * Saving rewrites the whole file from the lines it has read.
 */
#include "shell/remindrules.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/data/versionfile.h"
#include "app/helpers/texthelp.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"

namespace tb::shell {

std::string ReminderRowStyle(std::string_view graceText, int32_t daysLeft,
                             std::string_view archivedText) {
  // Also turns away a sign, which from_chars would accept: "-5" gives no style.
  if (!IsDigitText(graceText)) return "";
  int64_t grace = 0;
  const auto [end, ec] = std::from_chars(graceText.data(), graceText.data() + graceText.size(), grace);
  if (ec != std::errc() || end != graceText.data() + graceText.size()) return "";  // too long
  // The order decides: archived wins over any date. With 7 grace days, 3 days left is yellow and
  // 10 is white; with 0 grace days, 1 day left is already white.
  if (archivedText == "True") return "AquaOnBlack2";
  if (daysLeft > 0 && daysLeft <= grace) return "YellowOnBlack2";
  if (daysLeft < 0) return "RedOnBlack";
  if (daysLeft == 0) return "LimeOnBlack";
  return "WhiteOnBlack";
}

bool ForUserListHas(std::string_view forUserList, int32_t userRecord) {
  if (forUserList == "all") return true;
  // The added blank lets the first entry match like the others: "3 2 " becomes " 3 2 ", which
  // holds " 3 ", while "12 " becomes " 12 ", which does not hold " 2 ".
  const std::string list = " " + std::string(forUserList);
  return list.find(" " + std::to_string(userRecord) + " ") != std::string::npos;
}

namespace {

// The file's lines without their line ends; none when the file does not exist.
std::vector<std::string> ReadLines(const std::string& iniPath) {
  std::vector<std::string> lines;
  if (!OSFileExists(iniPath)) return lines;
  std::ifstream in(OSPath(iniPath), std::ios::binary);
  // An existing file that cannot be opened must not pass for an empty one, or a save would drop
  // the other users' sections.
  if (!in) throw EInOutError("Cannot open file \"" + iniPath + "\"");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSection(const std::string& line) {
  const std::string t = Trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

bool IsSectionNamed(const std::string& line, const std::string& name) {
  const std::string t = Trim(line);
  // IsSection must be tested first: on an empty line substr(1) would throw.
  return IsSection(line) && UpperCase(t.substr(1, t.size() - 2)) == UpperCase(name);
}

// The key of a "key=value" line, upper-cased; '' for any other line.
std::string KeyOf(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? "" : UpperCase(Trim(line.substr(0, eq)));
}

std::string SectionOf(int32_t userRecord) { return "U" + std::to_string(userRecord); }

}  // namespace

void LoadReminderWidths(const std::string& iniPath, int32_t userRecord, TReminderWidths& widths) {
  const std::vector<std::string> lines = ReadLines(iniPath);
  bool inSection = false;
  for (const std::string& line : lines) {
    if (IsSection(line)) {
      inSection = IsSectionNamed(line, SectionOf(userRecord));
      continue;
    }
    if (!inSection) continue;
    const std::string key = KeyOf(line);
    for (size_t i = 0; i < kReminderWidthKeys.size(); ++i) {
      if (key != UpperCase(kReminderWidthKeys[i])) continue;
      const std::string value = Trim(line.substr(line.find('=') + 1));
      int width = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), width);
      // The whole value must be a number: "120px" leaves the width as it was. If a key occurs
      // twice, the last valid value wins.
      if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) widths[i] = width;
    }
  }
}

void SaveReminderWidths(const std::string& iniPath, int32_t userRecord, const TReminderWidths& widths) {
  const std::string section = SectionOf(userRecord);
  std::vector<std::string> kept;  // every line but the user's section
  bool inSection = false;
  for (const std::string& line : ReadLines(iniPath)) {
    // The test comes before the line is kept, so the user's own header is dropped too; the next
    // section header ends the skipping. The user's section therefore moves to the end of the file.
    if (IsSection(line)) inSection = IsSectionNamed(line, section);
    if (!inSection) kept.push_back(line);
  }
  std::ostringstream out;
  for (const std::string& line : kept) out << line << "\r\n";
  out << "[" << section << "]\r\n";
  for (size_t i = 0; i < kReminderWidthKeys.size(); ++i)
    out << kReminderWidthKeys[i] << "=" << widths[i] << "\r\n";
  // Opening empties the file, so the old lines have been read and the new text is complete by now.
  std::ofstream file(OSPath(iniPath), std::ios::binary | std::ios::trunc);
  if (!file) throw EInOutError("Cannot create file \"" + iniPath + "\"");
  file << out.str();
  // The stream buffers its output, so a failed write may show only at the flush.
  if (!file.flush()) throw EInOutError("Cannot write file \"" + iniPath + "\"");
}

}  // namespace tb::shell
