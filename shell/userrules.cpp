/*
 * Holds the rules for users' rights and for the choice of modules. Both are stored as text, with
 * each code between underscores, so building a list and searching it must agree on that form.
 * RightsHold is the common search: SupervisorRemains uses it on the rights in mnpsmain,
 * ParseModlistLine on a module line.
 */
#include "shell/userrules.h"

#include "app/data/versionfile.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"

namespace tb::shell {

// Each code brings both its underscores: 5000060 and 5000065 give "_5000060__5000065_".
std::string BuildModuleRights(const std::vector<TModuleRight>& rows) {
  std::string list;
  for (const TModuleRight& row : rows)
    if (row.Allow) list += "_" + row.Module + "_";
  return list;
}

// The closing underscore keeps "CSN" from being found in "_CSNC_". An empty code would search for
// "__", which stands between any two rights, hence the first test.
bool RightsHold(std::string_view modules, std::string_view code) {
  return !code.empty() && modules.find("_" + std::string(code) + "_") != std::string_view::npos;
}

// With no closing underscore, "50000" is found in "_5000060_".
bool RightsHoldPrefix(std::string_view modules, std::string_view code) {
  return !code.empty() && modules.find("_" + std::string(code)) != std::string_view::npos;
}

std::vector<std::string> HiddenCatalogueModules(bool variantB, bool variantC) {
  // The code import from another package is never offered; the general-insurance import and
  // its list only to variant C without B; the migration from the earlier product only to C.
  std::vector<std::string> hidden = {"5000095"};
  // With C alone only 5000095 is hidden; with B and C also 5000065 and 5000070; without C all
  // four.
  if (variantB || !variantC) {
    hidden.push_back("5000065");
    hidden.push_back("5000070");
  }
  if (!variantC) hidden.push_back("5000060");
  return hidden;
}

// Answers as if the change were already stored: the given user counts with newModules, or not at
// all when deleted.
bool SupervisorRemains(int32_t record, const std::string& newModules, bool deleted) {
  const std::string users = std::to_string(kUsersModule), rights = std::to_string(kRightsModule);
  auto query = NewQuery();
  SetQuerySql(*query, "select record, modules from mnpsmain");
  query->Open();
  for (query->First(); !query->Eof(); query->Next()) {
    const int32_t rec = query->FieldByName("record")->AsInteger();
    if (rec == record && deleted) continue;
    const std::string modules = rec == record ? newModules : query->FieldByName("modules")->AsString();
    // One user must hold both rights; two users with one each do not count.
    if (RightsHold(modules, users) && RightsHold(modules, rights)) return true;
  }
  return false;
}

std::string BuildModlistLine(const TModuleChoice& c) {
  // Follows the order of kModlistTokens entry by entry; the first is always chosen.
  const bool chosen[] = {true, c.DL, c.CL, c.QT, c.CSN, c.PO, c.CSNC, c.SL, c.GST};
  std::string line = "_";
  for (size_t i = 0; i < std::size(kModlistTokens); ++i)
    if (chosen[i]) line += std::string(kModlistTokens[i]) + "_";
  return line;
}

// "_GL_CSNC_" sets GL and CSNC but not CSN.
TModuleChoice ParseModlistLine(std::string_view line, bool glAlways) {
  auto has = [&](const char* token) { return RightsHold(line, token); };
  TModuleChoice c;
  c.GL = glAlways || has("GL");
  c.DL = has("DL");
  c.CL = has("CL");
  c.QT = has("QT");
  c.CSN = has("CSN");
  c.PO = has("PO");
  c.CSNC = has("CSNC");
  c.SL = has("SL");
  c.GST = has("GST");
  return c;
}

// Reports one broken rule at a time, the debtors' first.
std::string ModlistRuleBroken(const TModuleChoice& c) {
  if ((c.QT || c.CSN) && !c.DL) return SDebtorsLedgerNeeded;
  if ((c.PO || c.CSNC) && !c.CL) return SCreditorsLedgerNeeded;
  return "";
}

// On false, line keeps its old value.
bool ReadModlistFile(const std::string& path, std::string& line) {
  if (!OSFileExists(path)) return false;
  line = ReadVersionFile(path);
  return true;
}

std::string CheckSignatureFile(std::string& text) {
  // Changes the caller's text. The ending is added after the upper-casing and so stays in small
  // letters.
  text = UpperCase(text);
  if (text.empty()) return "";
  if (text.find('.') == std::string::npos) text += ".jpg";
  return OSFileExists(text) ? "" : SFileNotFound;
}

}  // namespace tb::shell
