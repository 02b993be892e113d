#include "reports/updrep.h"

#include <filesystem>

#include "app/helpers/filecopy.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

std::string SingleSpaces(std::string text) {
  for (size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + "\\" + name;
}

}  // namespace

std::string DefaultSkipList(bool debtorConsignment) {
  std::string list = "_REPJV.RTM_REPPVR.RTM_REPRCT.RTM_REPINV.RTM_REPARCN.RTM_REPDSTMT.RTM_REPRMD.RTM_";
  if (debtorConsignment) list += "REPCSN.RTM_";
  return list;
}

std::string UpdModuleFilter(const UpdModules& m) {
  std::string f = "_COM_";
  if (m.Gl) f += "_GL_";
  if (m.Debtors) f += "_DL_";
  if (m.Creditors) f += "_CL_";
  f += "_SL_";
  if (m.DebtorCsn) f += "_CSN_";
  if (m.CreditorCsn) f += "_CSNC_";
  return f;
}

std::vector<UpdItem> RetrieveItems(const std::vector<ReplistRow>& rows,
                                   const std::string& skipList) {
  std::vector<UpdItem> items;
  bool separated = false;
  for (const ReplistRow& row : rows) {
    if (!row.Rep3p && !separated) {
      items.push_back({SUpdSeparator, false});
      separated = true;
    }
    UpdItem item{row.Repname + " " + row.Repdesc, true};
    if (Contains(skipList, row.Repname) || Contains(item.Text, "--")) item.Checked = false;
    items.push_back(item);
  }
  return items;
}

std::string CheckUpdDirectory(const std::string& dir, const std::string& other, bool isSource) {
  const std::string& d = dir;  // Linux directory names keep their case
  if (Trim(d).empty()) return "Directory cannot be blank";
  if (SameText(d, other))
    return isSource ? "Directory cannot be the same as the target directory"
                    : "Directory cannot be the same as the source directory";
  if (isSource && (!OSFileExists(JoinPath(d, "REPPVR.RTM")) ||
                   !OSFileExists(JoinPath(d, "REPARCN.RTM"))))
    return "Directory does not contain the report files";
  std::error_code ec;
  if (!std::filesystem::is_directory(OSPath(d), ec)) return "Directory does not exist";
  return {};
}

std::string RunTemplateUpdate(std::vector<UpdItem>& items, const std::string& sourceDir,
                              const std::string& targetDir) {
  for (UpdItem& item : items) {
    const size_t paren = item.Text.find('(');
    if (paren != std::string::npos) item.Text.erase(paren);
  }
  int updated = 0;
  for (UpdItem& item : items) {
    if (item.Checked) {
      const std::string name = TrimRight(item.Text);
      const std::string source = JoinPath(sourceDir, name);
      const std::string target = JoinPath(targetDir, name);
      if (!OSFileExists(source)) {
        item.Text += " (Source File Not Found)";
      } else if (!OSFileExists(target) || GetFileAgeDos(target) < GetFileAgeDos(source)) {
        CopyFileKeepDate(source, target);
        if (OSFileExists(target)) {
          item.Text += " (*Updated)";
          ++updated;
        } else {
          item.Text += " (Not Updated. Target File May Be Opened)";
        }
      } else {
        item.Text += " (Skipped. Source And Target Files Are The Same)";
      }
    } else if (item.Text.rfind("--", 0) != 0) {
      item.Text += " (Not Selected For Processing)";
    }
    item.Text = SingleSpaces(item.Text);
  }
  return std::to_string(updated) + " Out Of " + std::to_string(items.size()) + " File" +
         (updated == 1 ? "" : "s") + " Updated";
}

std::string BuildSkipList(const std::vector<UpdItem>& items) {
  std::string list;
  for (const UpdItem& item : items)
    if (!item.Checked && !Contains(item.Text, "--")) list += "_" + item.Text;
  if (!list.empty()) list += "_";
  return list;
}

}  // namespace tb
