/*
 * Judges preference values, turns the difference between a loaded and an edited row into UPDATE
 * texts, and copies a row into the shared SettingsBlock. The checks take what they judge as
 * arguments and answer with a message, where "" means right, or with a bool. For a save,
 * PlanPreferUpdate sorts the changed columns into numbered statements through PreferStatementOf,
 * and PreferUpdateSql then words one statement from the same edited row. RefreshSettingsFromPrefer
 * and TestMailLogin read their row through TextOf, BoolOf and IntOf, so a missing or null column
 * counts as "", false or 0.
 */
#include "shell/preferchk.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "app/data/settings.h"
#include "app/helpers/texthelp.h"
#include "app/helpers/validate.h"
#include "app/services/entrydate.h"
#include "app/services/mailsettings.h"
#include "platform/mail/mailaddress.h"
#include "platform/mail/smtpclient.h"
#include "platform/rtl/strutils.h"
#include "shell/mainrules.h"

namespace tb::shell {

namespace {

// Trims first because from_chars skips no leading blanks, then insists that the number reaches the
// end of the text: "25x" and "2 5" fail. A number too big for int fails through ec. On false the
// value may still have been set (25 for "25x"), so callers must test the result before using it.
bool ParseInt(std::string_view text, int& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

// The value as text; "" for Null and Empty (which have no text).
std::string SafeText(const Variant& v) { return v.IsNullOrEmpty() ? std::string() : v.AsString(); }

// A column that is absent, null or just blanks gives "", so callers need one test for all three.
std::string TextOf(const TPreferRow& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() ? std::string() : Trim(SafeText(it->second));
}

// The null test comes before AsBoolean, so the conversion runs only on a real value.
bool BoolOf(const TPreferRow& row, const char* column) {
  const auto it = row.find(column);
  return it != row.end() && !it->second.IsNullOrEmpty() && it->second.AsBoolean();
}

// A result of 0 does not tell a stored zero from a null or absent column.
int IntOf(const TPreferRow& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() || it->second.IsNullOrEmpty() ? 0 : it->second.AsInteger();
}

// The numbering stems by the statement that writes their four columns.
constexpr std::pair<const char*, int> kStems[] = {
    {"inv", 1}, {"rct", 1}, {"cn", 1},      {"dn", 1},      {"pc", 1},       {"pv", 1},
    {"jv", 1},  {"cdn", 1}, {"ot", 1},      {"qt", 1},      {"po", 1},       {"sa", 1},
    {"ord", 1}, {"csncretn", 2}, {"csncsale", 2}, {"csn", 3}, {"pos", 3}, {"csnsale", 3},
    {"csnretn", 3},
};

// The other columns the window edits, by statement.
constexpr std::pair<const char*, int> kColumns[] = {
    {"conumber", 1}, {"coadd1", 1}, {"coadd2", 1}, {"coadd3", 1}, {"cotel1", 1}, {"cotel2", 1},
    {"cofax", 1}, {"cocontact", 1}, {"coemail", 1}, {"cowebsite", 1}, {"defdrctrl", 1},
    {"defsales", 1}, {"defsalesretn", 1}, {"defcrctrl", 1}, {"defpurchases", 1},
    {"defpurchasesretn", 1}, {"defcashsale", 1}, {"defcashpur", 1}, {"fiscalmonth1", 1},
    {"currentyear", 1}, {"entrydate1", 1}, {"entrydate2", 1}, {"rmdrefresh", 1},
    {"barcodetype", 1},
    {"age1", 2}, {"age2", 2}, {"age3", 2}, {"age4", 2}, {"age5", 2}, {"codesignate", 2},
    {"chgafterprint", 2}, {"showreset", 2},
    {"ask4date", 3}, {"backupdir", 3}, {"backuponexit", 3}, {"stkcostmethod", 3},
    {"allownegstkqty", 3}, {"batches", 3}, {"defpurtaxrecno", 3}, {"defsaletaxrecno", 3},
    {"key4rep", 3}, {"emailsvr", 3}, {"emailname", 3}, {"emailpass", 3}, {"emailport", 3},
    {"emailfrom", 3}, {"emailpausecnt", 3}, {"emailpausetime", 3}, {"emailtested", 3},
    {"emailsecure", 3}, {"validqt4inv", 3}, {"one2oneqt4inv", 3}, {"validpo4apinv", 3},
    {"one2onepo4apinv", 3}, {"decplaces", 3}, {"loguser", 3}, {"loglines", 3},
    {"autoassignonly", 3}, {"qtydecplaces", 3}, {"rounding", 3}, {"defroundingadj", 3},
    {"clearlog", 3}, {"allowprevyrupd", 3}, {"postnetsales", 3}, {"agefollowmonth", 3},
    {"cocode", 4}, {"cotin", 4}, {"coicno", 4}, {"copassportno", 4}, {"cosstno", 4},
    {"cotourtaxregnno", 4}, {"comsicrecno", 4}, {"cobusidesc", 4}, {"coeinv", 4},
};

// Joins both tables into one list on the first call and keeps it for the life of the program, so
// the returned reference stays valid.
const std::vector<std::pair<std::string, int>>& StatementColumns() {
  static const std::vector<std::pair<std::string, int>> all = [] {
    std::vector<std::pair<std::string, int>> v;
    for (const auto& [column, statement] : kColumns) v.emplace_back(column, statement);
    for (const auto& [stem, statement] : kStems) {
      const TStemColumns c = StemColumns(stem);
      // Each stem adds four names under its one number: "inv" with 1 adds invprefix, invsuffix,
      // nextinvno and invlpad, all for statement 1.
      for (const std::string* name : {&c.Prefix, &c.Suffix, &c.Next, &c.Pad}) v.emplace_back(*name, statement);
    }
    return v;
  }();
  return all;
}

}  // namespace

// --- Field rules ------------------------------------------------------------------------------

std::string PhoneMessage(std::string_view text) {
  // An empty message from the mobile check accepts the number. The mobile check's own complaint is
  // dropped, and the landline check has the last word.
  if (ValidateMobileNumber(text).empty()) return {};
  return ValidateLandlineNumber(text);
}

// Blank text is settled first, so an optional field left empty passes without a format check. A
// control name that matches no format rule accepts whatever text it holds.
std::string CompanyFieldMessage(std::string_view controlName, std::string_view text) {
  static constexpr std::string_view kRequired[] = {"edtConumber", "edtCoadd1", "edtCoadd2", "edtCoadd3",
                                                   "edtCotel1", "edtCoemail", "edtCocontact", "edtCodesignate"};
  const std::string t = Trim(text);
  if (t.empty()) {
    const bool required = std::find(std::begin(kRequired), std::end(kRequired), controlName) != std::end(kRequired);
    return required ? SFieldBlank : "";
  }
  if (controlName == "edtCoemail") return IsSendableEmail(t) ? "" : SEmailInvalid;
  if (controlName == "edtCowebsite") return ValidateUrl(t) ? "" : SUrlInvalid;
  if (controlName == "edtCotel1" || controlName == "edtCotel2" || controlName == "edtCofax") return PhoneMessage(t);
  return {};
}

// Fails where a period is smaller than the one before it: 30, 60, 45 fails at 45.
bool AgeingAscending(const std::array<int, 5>& periods) {
  return std::is_sorted(periods.begin(), periods.end());
}

// An unknown code is answered before its type is looked at. The type is trimmed because it is then
// compared exactly, capitals included.
std::string GlCodeMessage(TGlCodeRole role, bool found, std::string_view glType) {
  if (!found) return SCodeInvalid;
  const std::string type = Trim(glType);
  switch (role) {
    case TGlCodeRole::DebtorsControl: return type == "DL" ? "" : SNotDebtorsControl;
    case TGlCodeRole::CreditorsControl: return type == "CL" ? "" : SNotCreditorsControl;
    case TGlCodeRole::Other: return type == "AL" || type == "DL" || type == "CL" ? SNoControlCode : "";
  }
  // Reached only when role holds a value outside the three listed.
  return {};
}

// The order decides the message: blank, then unknown code, then wrong type.
std::string TaxCodeMessage(bool purchase, std::string_view code, bool found, std::string_view taxType) {
  if (Trim(code).empty()) return SFieldBlank;
  if (!found) return SCodeInvalid;
  // front() on an empty view is undefined, so a blank stands in and matches neither 'P' nor 'S'.
  const char first = taxType.empty() ? ' ' : taxType.front();
  if (purchase) return first == 'P' ? "" : SNotPurchaseTax;
  return first == 'S' ? "" : SNotSupplyTax;
}

bool LogLinesValid(int maxLines, int linesToClear) { return maxLines >= linesToClear; }

bool ReminderRefreshValid(std::string_view text) {
  int seconds = 0;
  // Blank text skips the parse and leaves seconds at 0, so it passes the range test just as "0"
  // does.
  if (!Trim(text).empty() && !ParseInt(text, seconds)) return false;
  return seconds == 0 || (seconds >= 3 && seconds <= 300);
}

bool MailPortValid(std::string_view text) {
  int port = 0;
  // The port is looked at only after a successful parse. Blank text fails here, unlike in the
  // reminder check.
  return ParseInt(text, port) && port >= 1 && port <= 65535;
}

std::string MailSenderMessage(std::string_view sender, std::string_view server) {
  // With mail switched off the sender is not checked at all, so even a malformed one passes.
  if (Trim(server) == "-") return {};
  if (Trim(sender).empty()) return SFieldBlank;
  return IsMailAddress(sender) ? "" : SEmailInvalid;
}

bool BatchesMaySwitchOff(const std::vector<int>& batchIdsPerModule) {
  // An empty list passes, since no count in it exceeds 1.
  return std::none_of(batchIdsPerModule.begin(), batchIdsPerModule.end(), [](int n) { return n > 1; });
}

// --- Gates ------------------------------------------------------------------------------------

bool EmailGateStops(bool fieldsChanged, bool emailVerified, std::string_view server) {
  // The server is trimmed, so " - " also counts as no mail.
  return fieldsChanged && !emailVerified && Trim(server) != "-";
}

bool EinvoiceComplete(const TPreferRow& row) {
  // A row without coeinv, or with a null in it, counts as e-invoicing off and passes.
  if (!BoolOf(row, "coeinv")) return true;
  for (const char* column : {"conumber", "coadd1", "coadd2", "coadd3", "cotel1", "cocontact", "codesignate",
                             "coemail", "cobusidesc"}) {
    if (TextOf(row, column).empty()) return false;
  }
  // This column holds a number, so it is tested apart from the texts; a missing one reads as 0 and
  // fails.
  if (IntOf(row, "comsicrecno") < 1) return false;
  return !TextOf(row, "cotin").empty() || !TextOf(row, "coicno").empty() || !TextOf(row, "copassportno").empty();
}

// --- The save's plan --------------------------------------------------------------------------

TStemColumns StemColumns(std::string_view stem) {
  // The braces below fill Next, Prefix, Suffix and Pad by position, so the order of the names must
  // follow the struct.
  const std::string s(stem);
  if (s == "ord") return {"ordnextno", "ordprefix", "ordsuffix", "ordlpad"};
  return {"next" + s + "no", s + "prefix", s + "suffix", s + "lpad"};
}

// Names are compared exactly. The 0 for an unknown column matches none of the passes 1 to 4 in
// PlanPreferUpdate, which is what keeps such a column out of the save.
int PreferStatementOf(std::string_view column) {
  for (const auto& [name, statement] : StatementColumns()) {
    if (name == column) return statement;
  }
  return 0;
}

// Walks the edited row once per statement number, so the plan comes out in ascending order. Within
// a statement the columns follow the map's order by name. A column found only in the loaded row is
// ignored.
std::vector<TPreferStatement> PlanPreferUpdate(const TPreferRow& loaded, const TPreferRow& edited) {
  std::vector<TPreferStatement> plan;
  for (int number = 1; number <= 4; ++number) {
    TPreferStatement statement{number, {}};
    for (const auto& [column, value] : edited) {
      if (PreferStatementOf(column) != number) continue;
      const auto before = loaded.find(column);
      // Null and "" both compare as "", so a change between them is not written. A column absent
      // from the loaded row counts as changed.
      if (before != loaded.end() && SafeText(before->second) == SafeText(value)) continue;
      statement.Columns.push_back(column);
    }
    // An empty statement would become an UPDATE with nothing after "set".
    if (!statement.Columns.empty()) plan.push_back(std::move(statement));
  }
  return plan;
}

// The letter comes from the type the value has now, not from the column: emailport holding the
// integer 465 gives nEmailport, but holding text it would give cEmailport. Null falls to 'c'.
std::string PreferParamName(std::string_view column, const Variant& value) {
  char kind = 'c';
  switch (value.VarType()) {
    case varBoolean: kind = 'l'; break;
    case varDate: kind = 'd'; break;
    case varSmallint: case varInteger: case varInt64: case varDouble: case varCurrency: kind = 'n'; break;
    default: break;
  }
  std::string name(1, kind);
  if (column.empty()) return name;
  return name + UpperCase(column.substr(0, 1)) + std::string(column.substr(1));
}

// The text holds parameter names and no values, so whoever binds them must use the names
// PreferParamName gives for this same row. row.at throws std::out_of_range when a planned column
// is missing from the row.
std::string PreferUpdateSql(const TPreferStatement& statement, const TPreferRow& row) {
  std::string sql = "update prefer set ";
  for (size_t i = 0; i < statement.Columns.size(); ++i) {
    const std::string& column = statement.Columns[i];
    if (i > 0) sql += ", ";
    sql += column + "=:" + PreferParamName(column, row.at(column));
  }
  return sql;
}

// --- Settings ---------------------------------------------------------------------------------

std::string BarcodeText(int buttonIndex) {
  // An index other than 0 and 1, -1 included, gives CODE128.
  return buttonIndex == 0 ? "EAN13" : buttonIndex == 1 ? "CODE39" : "CODE128";
}

int BarcodeButton(std::string_view text) {
  const std::string t = Trim(text);
  // Unknown or empty text selects button 2, the same fallback as in BarcodeText.
  return t == "EAN13" ? 0 : t == "CODE39" ? 1 : 2;
}

// Needs the full row, not just the edited columns: gstyes and gstlock are read here although no
// statement writes them, and a column left out would reset its setting to 0, false or "".
void RefreshSettingsFromPrefer(const TPreferRow& row) {
  const int32_t decimals = IntOf(row, "decplaces");
  SettingsBlock[slot::DecimalPlaces] = Variant(decimals);
  SettingsBlock[slot::DecimalFormat] = Variant(ApplyPriceDisplayFormat(decimals));
  const int32_t qtyDecimals = IntOf(row, "qtydecplaces");
  SettingsBlock[slot::QtyDecimalPlaces] = Variant(qtyDecimals);
  SettingsBlock[slot::QtyDecimalFormat] = Variant(ApplyQtyDisplayFormat(qtyDecimals));
  SettingsBlock[slot::UserLogOn] = Variant(BoolOf(row, "loguser"));
  SettingsBlock[slot::MaxLogLines] = Variant(static_cast<int32_t>(IntOf(row, "loglines")));
  SettingsBlock[slot::BatchesOn] = Variant(BoolOf(row, "batches"));
  // The row's switch counts only while GstModuleOn is set as well.
  SettingsBlock[slot::GstOn] = Variant(BoolOf(row, "gstyes") && GstModuleOn);
  SettingsBlock[slot::GstLockOn] = Variant(BoolOf(row, "gstlock"));
  SettingsBlock[slot::CashRoundingOn] = Variant(BoolOf(row, "rounding"));
  SettingsBlock[slot::AllowPrevYearUpdates] = Variant(BoolOf(row, "allowprevyrupd"));
  // When no start date can be worked out, the slot keeps its earlier value.
  if (const auto start = FiscalYearStart(IntOf(row, "fiscalmonth1"), TextOf(row, "currentyear"))) {
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(*start);
  }
  SettingsBlock[slot::ResetMenuOn] = Variant(BoolOf(row, "showreset"));
  SettingsBlock[slot::ReminderRefresh] = Variant(static_cast<int32_t>(IntOf(row, "rmdrefresh")));
  SettingsBlock[slot::BarcodeType] = Variant(TextOf(row, "barcodetype"));
  SettingsBlock[slot::EinvoiceOn] = Variant(BoolOf(row, "coeinv"));
}

// --- The SMTP test ----------------------------------------------------------------------------

void TestMailLogin(const TPreferRow& row, const std::string& plainPassword) {
  // The password is the plain one passed in; the row's emailpass is not read.
  TSmtpSettings settings = SmtpSettingsFor(TextOf(row, "emailsvr"), IntOf(row, "emailport"),
                                            TextOf(row, "emailname"), plainPassword,
                                            BoolOf(row, "emailsecure"));
  // The limits go in before the client is built from these settings.
  settings.ConnectTimeoutSeconds = 20;
  settings.TransferTimeoutSeconds = 30;
  TSmtpClient client(settings);
  // Nothing is caught here, so a failed log-in reaches the caller as an exception.
  client.TestLogin();
}

}  // namespace tb::shell
