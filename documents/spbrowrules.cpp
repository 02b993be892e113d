/*
 * Keeps the rules of the code-table browse and its small forms as data and plain functions, with
 * no window or database access. A constant table, built on first use, describes each list by its
 * module codes, query, table and columns; a lookup by module code returns the entry, or null. The
 * kind word in an entry feeds the delete question, the refusal and the log text. For the stock
 * search, a stored mode gives a kind, the kind gives the SQL, and the pattern fills its parameter.
 */
#include "documents/spbrowrules.h"

#include <algorithm>

#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/helpers/texthelp.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

std::string CommissionRateMessage(std::string_view text) {
  const double rate = SafeStrToFloat(text);
  if (rate < 0) return SCommissionNegative;
  if (rate > 100) return SCommissionOver100;
  return "";
}

namespace {

std::vector<TBrowseColumn> CodeName() { return {{"code", "Code"}, {"name", "Name"}}; }

// Fills in what a plain list needs, with code and name as columns. Command codes, entry form and
// kind keep their defaults until the caller sets them.
TCodeList Display(int32_t code, std::string caption, std::string query, std::string table) {
  TCodeList l;
  l.Code = code;
  l.Caption = std::move(caption);
  l.Query = std::move(query);
  l.Table = std::move(table);
  l.Columns = CodeName();
  return l;
}

// The order counts, because CodeListFor returns the first entry that matches.
std::vector<TCodeList> MakeLists() {
  std::vector<TCodeList> lists;
  {
    TCodeList l = Display(code::SalesmenManage, "Manage Salesmen", "qrySp", "sp");
    // l.Display is the module code of the Display command, not the function Display above.
    l.Add = code::SalesmenAdd, l.Change = code::SalesmenChange, l.Display = code::SalesmenDisplay, l.Delete = code::SalesmenDelete;
    l.EntryForm = "TfrmSpdet", l.Kind = "salesman", l.CodeColumn = "code";
    lists.push_back(l);
  }
  // Debtors and creditors share the entry form and column names; the query, table, command codes
  // and companions differ.
  for (const bool debtors : {true, false}) {
    TCodeList l = Display(debtors ? code::DebtorsManage : code::CreditorsManage, debtors ? "Manage Debtors" : "Manage Creditors",
                            debtors ? "qryArdata" : "qryApdata", debtors ? "ardata" : "apdata");
    l.Columns = {{"arpcode", "Code"}, {"arpname", "Name"}, {"arpvaleinv", "EInv", true}};
    if (debtors) {
      l.Add = code::DebtorsAdd, l.Change = code::DebtorsChange, l.Display = code::DebtorsDisplay, l.Delete = code::DebtorsDelete, l.Einvoice = code::CheckDebtorsEInvoiceData;
      l.Companions = {"area", "arptype", "sp", "arship"};
    } else {
      l.Add = code::CreditorsAdd, l.Change = code::CreditorsChange, l.Display = code::CreditorsDisplay, l.Delete = code::CreditorsDelete, l.Einvoice = code::CheckCreditorsEInvoiceData;
    }
    l.EntryForm = "TfrmArpcode", l.Kind = debtors ? "debtor" : "creditor", l.CodeColumn = "arpcode";
    l.StatusColumn = "arpvaleinv";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(code::StockCategoriesManage, "Manage Stock Categories", "qryStokcat", "stokcat");
    l.Add = code::StockCategoriesAdd, l.Change = code::StockCategoriesChange, l.Delete = code::StockCategoriesDelete;
    // Stock categories use the same entry form as salesmen, and have no Display code.
    l.EntryForm = "TfrmSpdet", l.Kind = "stock category", l.CodeColumn = "code";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(code::StocksManage, "Manage Stock Data", "qryStokdat", "stokdat");
    // Hide carries more flags than EInv: the tests expect a check box and a header that filters.
    l.Columns = {{"code", "Code"}, {"name", "Name"}, {"ums", "Unit"}, {"hide", "Hide", true, true, true},
                 {"valstkeinv", "EInv", true}};
    l.Add = code::StocksAdd, l.Change = code::StocksChange, l.Display = code::StocksDisplay, l.Delete = code::StocksDelete;
    l.AddFrom = code::StocksFromExistingStockAdd, l.Search = code::SearchStocks, l.Einvoice = code::CheckStockEInvoiceData;
    l.EntryForm = "TfrmStockdet", l.Kind = "stock", l.CodeColumn = "code", l.ErrorBar = true;
    l.Companions = {"apdata", "taxcode", "glac", "prefer", "stokcat", "classify", "umstype"};
    l.StatusColumn = "valstkeinv";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(code::TaxCodesManage, "Manage Tax Codes", "qryTaxcode", "taxcode");
    l.Columns = {{"type", "Type"}, {"code", "Code"}, {"desc", "Description"}};
    l.Add = code::TaxCodesAdd, l.Change = code::TaxCodesChange, l.Display = code::TaxCodesDisplay, l.Delete = code::TaxCodesDelete;
    l.EntryForm = "TfrmTaxdet", l.Kind = "tax code", l.CodeColumn = "code", l.ErrorBar = true, l.BoldColumn = "type";
    l.Companions = {"glac", "taxanly"};
    lists.push_back(l);
  }
  {
    TCodeList l = Display(code::TransactionTypesManage, "Manage GL Transaction Types", "qryGltype", "gltype");
    l.Columns = {{"typeno", "Number"}, {"shortcode", "Short Code"}, {"desc", "Description"},
                 {"srcdoc", "Src. Doc."}};
    l.Add = code::GlTransactionTypesAdd, l.Change = code::GlTransactionTypesChange, l.Delete = code::GlTransactionTypesDelete;
    // The code column here is the source document, not the number or the short code.
    l.EntryForm = "TfrmGltypedet", l.Kind = "GL transaction type", l.CodeColumn = "srcdoc";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(code::EmailContentTemplatesManage, "Manage Email Content Templates", "qryEmailcnt", "emailcnt");
    l.Columns = {{"doctype", "Document Type"}};
    // The only list that turns AccessChecked off. It has no Add or Delete code, so no kind or code
    // column is set.
    l.Change = code::EmailContentTemplatesChange, l.Display = code::EmailContentTemplatesDisplay, l.ChangeInAddPlace = true, l.AccessChecked = false;
    l.EntryForm = "TfrmEmailcnt";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(code::ClassificationCodesDisplay, "Display Classification Codes", "qryClassify", "classify");
    // The list and its Display command share one module code.
    l.Display = code::ClassificationCodesDisplay, l.DisplayInAddPlace = true, l.EntryForm = "TfrmClassdet";
    lists.push_back(l);
  }
  // From here on the lists only show code and name, without an entry form or commands.
  lists.push_back(Display(code::CountryCodesDisplay, "Display Country Codes", "qryCountry", "country"));
  lists.push_back(Display(code::CurrencyCodesDisplay, "Display Currency Codes", "qryCurrency", "currency"));
  lists.push_back(Display(code::EInvoiceTypesDisplay, "Display E-Invoice Types", "qryEinvtype", "einvtype"));
  lists.push_back(Display(code::MsicCodesDisplay, "Display MSIC Codes", "qryIndcode", "indcode"));
  lists.push_back(Display(code::PaymentModesDisplay, "Display Payment Modes", "qryPaytype", "paytype"));
  lists.push_back(Display(code::StateCodesDisplay, "Display State Codes", "qryArea", "area"));
  lists.push_back(Display(code::TaxTypesDisplay, "Display Tax Types", "qryTaxtype", "taxtype"));
  lists.push_back(Display(code::UmsTypesDisplay, "Display UMS Types", "qryUmstype", "umstype"));
  return lists;
}

}  // namespace

// The static is built once and never changed, so pointers into it stay valid for the rest of the
// run.
const std::vector<TCodeList>& CodeLists() {
  static const std::vector<TCodeList> lists = MakeLists();
  return lists;
}

const TCodeList* CodeListFor(int32_t code) {
  const auto& lists = CodeLists();
  for (const TCodeList& l : lists) {
    // The "Display ..." code-table lists answer to their code ending in 00 too.
    const bool displayList = l.Code >= code::ClassificationCodesDisplay && l.Code % 100 == 15;
    // Subtracting 15 gives the 00 form: a display list coded 5001515 would also answer to 5001500.
    if (l.Code == code || (displayList && l.Code - 15 == code)) return &l;
  }
  return nullptr;
}

// The kind "debtor" becomes "Delete Debtor", the module text stored in the user log.
std::string DeleteLogModule(const std::string& kind) { return "Delete " + ProperCaseName(kind); }

std::string InUseMessage(const std::string& kind) {
  return "This " + kind + " code cannot be deleted currently because it is being used";
}

std::string DeleteQuestion(const std::string& kind) {
  return "Are you sure you want to delete this " + kind + "'s data?";
}

// Either condition is enough. Trimming lets a padded "Inc" match and makes an error of blanks
// count as none.
std::string CodeListRowStyle(std::string_view status, std::string_view valerror) {
  return Trim(std::string(status)) == "Inc" || !Trim(std::string(valerror)).empty() ? "YellowOnBlack" : "";
}

bool CodeListRowBold(std::string_view type) {
  // The empty test must come first, since front() on an empty view is undefined.
  return !type.empty() && type.front() == 'P';
}

TCodeTable CodeTableFor(int32_t tag) {
  // The payment-mode codes: the document form's and the look-up's add, the list's display.
  if (tag == code::PaymentModesAdd / 100 * 100 || tag == code::PaymentModesAdd || tag == code::PaymentModesDisplay) return {"paytype", "qryPaytype", "Payment Mode"};
  // Every other tag ends up at the states, so a further table needs its own branch before this
  // line.
  return {"area", "qryArea", "State"};
}

bool CodeTableAdds(int32_t tag) { return tag == code::PaymentModesAdd || tag == code::StateCodesAdd; }

// Modes are one above the search form's radio index; 0 or any unknown mode falls back to the
// barcode.
TStockSearchKind StockSearchKindOf(int32_t mode) {
  if (mode == 2) return TStockSearchKind::StockCode;
  if (mode == 3) return TStockSearchKind::Name;
  return TStockSearchKind::Barcode;
}

// The column name comes from the fixed kinds and the user's text only through :cSearch. Both sides
// must be upper case, which StockSearchPattern sees to for the text.
std::string StockSearchSql(TStockSearchKind kind) {
  const char* column = kind == TStockSearchKind::Barcode   ? "barcode"
                       : kind == TStockSearchKind::StockCode ? "code"
                                                             : "name";
  return std::string("select record, barcode, code, name, ums from stokdat where upper(") + column +
         ") like :cSearch order by " + column + " ";
}

// "o'neil" becomes "%O'NEIL%", which finds the text anywhere in the column; an empty text gives
// "%%".
std::string StockSearchPattern(std::string_view text) {
  return "%" + UpperCase(std::string(text)) + "%";
}

// Only 1 takes the singular: 0 gives "0 records found".
std::string RecordsFoundText(int count) {
  return std::to_string(count) + " record" + (count == 1 ? "" : "s") + " found";
}

}  // namespace tb::documents
