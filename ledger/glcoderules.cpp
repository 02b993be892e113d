/*
 * Holds the rules and fixed data for ledger accounts, with no database or window of its own.
 * Callers look up the matching records themselves and pass them in; the message functions turn
 * them into a text, where an empty one means the value is right. The list functions convert both
 * ways between a two-letter code and the entry shown for it, so the tables and the parsing must
 * agree. The sample chart, its default accounts and its depreciation pairs refer to each other by
 * account code, so a code changed in one table must be changed in the others.
 */
#include "ledger/glcoderules.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tb::ledger {

namespace {

// Drops spaces and control characters from both ends; text made up only of these becomes empty.
// The cast matters because a plain char may be signed, and bytes above 127 would then count as
// below a space and be cut off. The result points into the caller's text and is valid only as long
// as that text is.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Each text must begin with its own code, because GlTypeOfEntry reads the type back from the first
// two characters. The order here is the order in the drop-down list.
constexpr std::array<TCodeText, 5> kGlTypes = {{
    {"BS", "BS - Balance Sheet"},
    {"PL", "PL - Profit And Loss"},
    {"RE", "RE - Retained Earnings"},
    {"DL", "DL - Debtors' Control"},
    {"CL", "CL - Creditors' Control"},
}};

// The blanks after a code vary, which does not affect reading, as only the first two characters
// count. CL here means current liabilities, while the type CL above is the creditors' control
// account, so the two codes must not be mixed up.
constexpr std::array<TCodeText, 11> kFinCategories = {{
    {"IN", "IN  - Income"},
    {"CG", "CG - Cost of goods sold"},
    {"SM", "SM - Selling and administrative expenses"},
    {"OI", "OI  - Other income/expenses"},
    {"FA", "FA  - Fixed assets"},
    {"AD", "AD  - Accumulated depreciation"},
    {"CA", "CA  - Current asset"},
    {"CL", "CL  - Current liabilities"},
    {"LL", "LL - Long term liabilities"},
    {"IA", "IA  - Intangible assets"},
    {"SF", "SF - Shareholders' funds"},
}};

// Each row gives code, name, type, category and order within the category. The types RE, DL and CL
// appear once each, which keeps the rule of GlTypeHeldOnce. Orders start again in each category
// and may repeat, as 10350, 10355 and 10360 all have 8. The array size must follow the rows: too
// many do not compile, and too few leave entries with null pointers.
constexpr std::array<TSampleAccount, 116> kSampleChart = {{
    {"01000", "Leasehold Land", "BS", "FA", 1},
    {"01050", "Freehold Land", "BS", "FA", 2},
    {"01100", "Building", "BS", "FA", 3},
    {"01150", "Computer Equipment", "BS", "FA", 4},
    {"01200", "Furniture and Fittings", "BS", "FA", 5},
    {"01250", "Kitchen Utensils", "BS", "FA", 6},
    {"01300", "Plant and Machinery", "BS", "FA", 7},
    {"01350", "Manufacturing Equipment", "BS", "FA", 8},
    {"01400", "Motor Vehicles", "BS", "FA", 9},
    {"01450", "Office Equipment", "BS", "FA", 10},
    {"01500", "Renovation", "BS", "FA", 11},
    {"01550", "Signboard", "BS", "FA", 12},
    {"01600", "Tools and Equipment", "BS", "FA", 13},
    {"01650", "Computer Software", "BS", "FA", 14},
    {"01700", "Air-Conditioners", "BS", "FA", 15},
    {"01800", "Asset Clearing", "BS", "CL", 15},
    {"02000", "Prov. for Amort. - Leasehold Land", "BS", "AD", 1},
    {"02100", "Prov. for Depn. - Building", "BS", "AD", 3},
    {"02150", "Prov. for Depn. - Computer Equipment", "BS", "AD", 4},
    {"02200", "Prov. for Depn. - Furniture And Fittings", "BS", "AD", 5},
    {"02250", "Prov. for Depn. - Kitchen Utensils", "BS", "AD", 6},
    {"02300", "Prov. for Depn. - Plant And Machinery", "BS", "AD", 7},
    {"02350", "Prov. for Depn. - Manufacturing Equipment", "BS", "AD", 8},
    {"02400", "Prov. for Depn. - Motor Vehicles", "BS", "AD", 9},
    {"02450", "Prov. for Depn. - Office Equipment", "BS", "AD", 10},
    {"02500", "Prov. for Depn. - Renovation", "BS", "AD", 11},
    {"02550", "Prov. for Depn. - Signboard", "BS", "AD", 12},
    {"02600", "Prov. for Depn. - Tools And Equipment", "BS", "AD", 13},
    {"02650", "Prov. for Depn. - Computer Software", "BS", "AD", 14},
    {"02700", "Prov. for Depn. - Air-Conditioners", "BS", "AD", 15},
    {"DL", "Debtors' Control Account", "DL", "CA", 2},
    {"03000", "Stock", "BS", "CA", 1},
    {"03050", "Amount Owing By Directors", "BS", "CA", 3},
    {"03100", "Cash At Bank", "BS", "CA", 4},
    {"03150", "Cash In Hand", "BS", "CA", 5},
    {"03200", "Deposits", "BS", "CA", 6},
    {"03250", "Loan Debtors", "BS", "CA", 7},
    {"03300", "Other Debtors", "BS", "CA", 8},
    {"03350", "Prepayments", "BS", "CA", 9},
    {"03400", "Staff Loans", "BS", "CA", 10},
    {"03450", "Petty Cash", "BS", "CA", 11},
    {"CL", "Creditors' Control Account", "CL", "CL", 1},
    {"04000", "Amount Owing To Directors", "BS", "CL", 2},
    {"04050", "Hire Purchase Creditors", "BS", "CL", 3},
    {"04150", "Hire Purchase Interest In Suspense", "BS", "CL", 4},
    {"04200", "Loan Creditors", "BS", "CL", 5},
    {"04250", "Accruals", "BS", "CL", 6},
    {"04300", "Other Creditors", "BS", "CL", 7},
    {"04350", "Provision For Taxation", "BS", "CL", 8},
    {"04400", "Bank Overdraft", "BS", "CL", 9},
    {"05000", "Goodwill", "BS", "IA", 1},
    {"05050", "Pre-operating Expenses", "BS", "IA", 2},
    {"05150", "Preliminary Expenses", "BS", "IA", 3},
    {"06000", "Share Capital", "BS", "SF", 1},
    {"06050", "Retained Earnings", "RE", "SF", 2},
    {"06100", "Proprietor's Current Account", "BS", "SF", 3},
    {"06150", "Partner 1's Current Account", "BS", "SF", 4},
    {"06200", "Partner 2's Current Account", "BS", "SF", 5},
    {"06250", "Drawings", "BS", "SF", 6},
    {"07000", "Sales - Product A", "PL", "IN", 1},
    {"07050", "Sales - Product B", "PL", "IN", 2},
    {"07100", "Income - Servicing", "PL", "IN", 3},
    {"07150", "Sales Returns", "PL", "IN", 4},
    {"08000", "Dividend Income", "PL", "OI", 1},
    {"08050", "Income On Sale Of Investments", "PL", "OI", 2},
    {"08100", "Profit On Sale Of Assets", "PL", "OI", 3},
    {"09000", "Opening Stock", "PL", "CG", 1},
    {"09050", "Purchases", "PL", "CG", 2},
    {"09070", "Purchases Returns", "PL", "CG", 2},
    {"09100", "Carriage Inwards", "PL", "CG", 3},
    {"09150", "Direct Labour Salaries", "PL", "CG", 4},
    {"09200", "Manufacturing Expenses", "PL", "CG", 5},
    {"09250", "Packaging Expenses", "PL", "CG", 6},
    {"09300", "Closing Stock", "PL", "CG", 7},
    {"10000", "Advertisement", "PL", "SM", 1},
    {"10050", "Auditors' Remuneration", "PL", "SM", 2},
    {"10100", "Bad Debts Written Off", "PL", "SM", 3},
    {"10150", "Bank Charges", "PL", "SM", 4},
    {"10200", "Bank Interest", "PL", "SM", 5},
    {"10250", "Carriage Outwards", "PL", "SM", 6},
    {"10300", "Computer Consumables", "PL", "SM", 7},
    {"10350", "Depreciation", "PL", "SM", 8},
    {"10355", "Discount Allowed", "PL", "SM", 8},
    {"10360", "Discount Received", "PL", "SM", 8},
    {"10400", "Directors' Fees", "PL", "SM", 9},
    {"10450", "Donations", "PL", "SM", 10},
    {"10500", "Electricity", "PL", "SM", 11},
    {"10550", "Employees' Provident Fund", "PL", "SM", 12},
    {"10600", "Entertainment and Refreshment", "PL", "SM", 13},
    {"10650", "General Expenses", "PL", "SM", 14},
    {"10700", "Hire Purchase Interest", "PL", "SM", 15},
    {"10750", "Leasing Of Equipment", "PL", "SM", 16},
    {"10800", "Legal Fees", "PL", "SM", 17},
    {"10850", "Loan Interest", "PL", "SM", 18},
    {"10900", "Loss On Sale Of Assets", "PL", "SM", 19},
    {"10950", "Loss On Sale Of Investments", "PL", "SM", 20},
    {"11000", "Medical Fees", "PL", "SM", 21},
    {"11050", "Messing", "PL", "SM", 22},
    {"11100", "Office Rental", "PL", "SM", 23},
    {"11150", "Postages", "PL", "SM", 24},
    {"11200", "Printing And Stationery", "PL", "SM", 25},
    {"11250", "Quit Rent And Assessment", "PL", "SM", 26},
    {"11255", "Rounding Adjustments", "PL", "SM", 26},
    {"11300", "Socso", "PL", "SM", 27},
    {"11350", "Staff Salaries", "PL", "SM", 28},
    {"11400", "Subscriptions", "PL", "SM", 29},
    {"11450", "Travelling Expenses", "PL", "SM", 30},
    {"11500", "Upkeep of M/V - Fuel", "PL", "SM", 31},
    {"11550", "Upkeep of M/V - Parking", "PL", "SM", 32},
    {"11600", "Upkeep of M/V - Toll", "PL", "SM", 33},
    {"11650", "Upkeep of M/V - Road Tax And Insurance", "PL", "SM", 34},
    {"11700", "Upkeep of M/V - Repairs And Maintenance", "PL", "SM", 35},
    {"11750", "Upkeep of M/V - Miscellaneous", "PL", "SM", 36},
    {"11800", "Upkeep of Office", "PL", "SM", 37},
    {"11850", "Upkeep of Office Equipment", "PL", "SM", 38},
    {"11900", "Water And Sewerage", "PL", "SM", 39},
}};

// Each pair joins an FA account to an AD account of the sample chart with the same order, such as
// 01100 and 02100, both 3. Freehold Land (01050) has no partner and is left out.
constexpr std::array<TDepreciationLink, 14> kDepreciationLinks = {{
    {"01000", "02000"}, {"01100", "02100"}, {"01150", "02150"}, {"01200", "02200"},
    {"01250", "02250"}, {"01300", "02300"}, {"01350", "02350"}, {"01400", "02400"},
    {"01450", "02450"}, {"01500", "02500"}, {"01550", "02550"}, {"01600", "02600"},
    {"01650", "02650"}, {"01700", "02700"},
}};

// The match is exact and case-sensitive. An unknown code gives an empty text, which a caller can
// show as no choice.
std::string EntryOf(std::span<const TCodeText> list, std::string_view code) {
  for (const TCodeText& e : list)
    if (code == e.Code) return e.Text;
  return {};
}

}  // namespace

// When record 7 is being changed, {} and {7} are fine, while {9} and {7, 9} are conflicts. An
// empty result is normal in a change, since the user may have typed a code that no account has
// yet. When adding, editedRecord is not looked at.
bool UniqueAmong(bool adding, const std::vector<int32_t>& found, int32_t editedRecord) {
  if (adding) return found.empty();
  return found.empty() || (found.size() == 1 && found.front() == editedRecord);
}

std::string GlCodeMessage(std::string_view code, bool adding, const std::vector<int32_t>& found,
                          int32_t editedRecord) {
  // Blank is tested first, so a blank code gets its own message whatever was found.
  if (TrimView(code).empty()) return SGlCodeBlank;
  return UniqueAmong(adding, found, editedRecord) ? "" : SDuplicateCode;
}

// Only blankness is tested, so two accounts may have the same name.
std::string GlNameMessage(std::string_view name) { return TrimView(name).empty() ? SGlNameBlank : ""; }

bool GlTypeHeldOnce(std::string_view type) { return type == "RE" || type == "DL" || type == "CL"; }

std::string GlTypeMessage(std::string_view type, bool adding, const std::vector<int32_t>& found,
                          int32_t editedRecord) {
  // A shared type such as BS is right however many records were found. Adding an RE account when
  // {12} was found gives "Duplicate RE type found".
  if (!GlTypeHeldOnce(type) || UniqueAmong(adding, found, editedRecord)) return "";
  return "Duplicate " + std::string(type) + " type found";
}

std::string GlTypeOfEntry(std::string_view entry) {
  entry = TrimView(entry);
  if (entry.empty()) return "BS";
  // Taking two characters is enough for a bare code as well as a full entry, and a shorter text is
  // returned whole. The result is not compared with kGlTypes, unlike the category below.
  return std::string(entry.substr(0, 2));
}

// Accepts a full entry or a bare code from the database, so "FA  - Fixed assets" and "FA" both
// give "FA". Anything not in the table, including lower case "fa" and an empty text, becomes "IN",
// so the result is always a listed category.
std::string FinCategoryOfEntry(std::string_view entry) {
  const std::string_view code = TrimView(entry).substr(0, 2);
  for (const TCodeText& c : kFinCategories)
    if (code == c.Code) return c.Code;
  return "IN";
}

// The form asks this when loading, when the category is left and when saving, so the three agree.
// It compares exactly and expects a bare code, not a list entry.
bool CarriesDepreciationLink(std::string_view category) { return category == "FA"; }

int32_t FinOrderOfText(std::string_view text) {
  text = TrimView(text);
  int32_t value = 0;
  // Parsing stops at the first character that is not part of the number, so the end position shows
  // whether the whole text was used. A leading plus sign is not accepted.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" gives 1, as the parse ends before the last character. A number too large for int32_t
  // also gives 1, not 999, because it fails to parse before any limit is applied.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 1;
  // Numbers that parse are moved to the nearer limit: 0 and -5 become 1, and 1500 becomes 999. The
  // limits match the range of the form's order field.
  return std::clamp(value, 1, 999);
}

// The spans refer to constant tables that last as long as the program, so callers may keep them.
std::span<const TCodeText> GlTypes() { return kGlTypes; }
std::span<const TCodeText> FinCategories() { return kFinCategories; }
std::string GlTypeEntry(std::string_view code) { return EntryOf(kGlTypes, code); }
std::string FinCategoryEntry(std::string_view code) { return EntryOf(kFinCategories, code); }

// The rows keep their order in the table, with account codes as text, so leading zeros are kept.
std::span<const TSampleAccount> SampleChart() { return kSampleChart; }

const std::vector<TSampleDefault>& SampleDefaults() {
  // Built on the first call and shared afterwards; the language makes that first call work from
  // several threads. Each code must exist in kSampleChart. One account can fill several columns:
  // 03100, Cash At Bank, serves receipts, payments and both cash defaults.
  static const std::vector<TSampleDefault> defaults = {
      {"07000", {"defsales"}},
      {"07150", {"defsalesretn"}},
      {"10150", {"defbcharge"}},
      {"03100", {"defrcvbank", "defpaybank", "defcashsale", "defcashpur"}},
      {"09050", {"defpurchases"}},
      {"09070", {"defpurchasesretn"}},
      {"10355", {"defdiscallowed"}},
      {"10360", {"defdiscrcv"}},
      {"DL", {"defdrctrl"}},
      {"CL", {"defcrctrl"}},
      {"11255", {"defroundingadj"}},
  };
  return defaults;
}

// The pairs hold codes, while the account form stores links as record numbers, so a caller has to
// find the record of each code before storing a link.
std::span<const TDepreciationLink> SampleDepreciationLinks() { return kDepreciationLinks; }

}  // namespace tb::ledger
