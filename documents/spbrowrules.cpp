#include "documents/spbrowrules.h"

#include <algorithm>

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

TCodeList Display(int32_t code, std::string caption, std::string query, std::string table) {
  TCodeList l;
  l.Code = code;
  l.Caption = std::move(caption);
  l.Query = std::move(query);
  l.Table = std::move(table);
  l.Columns = CodeName();
  return l;
}

std::vector<TCodeList> MakeLists() {
  std::vector<TCodeList> lists;
  {
    TCodeList l = Display(1000100, "Manage Salesmen", "qrySp", "sp");
    l.Add = 1000105, l.Change = 1000110, l.Display = 1000115, l.Delete = 1000120;
    l.EntryForm = "TfrmSpdet", l.Kind = "salesman", l.CodeColumn = "code";
    lists.push_back(l);
  }
  for (const bool debtors : {true, false}) {
    TCodeList l = Display(debtors ? 1000600 : 2000005, debtors ? "Manage Debtors" : "Manage Creditors",
                            debtors ? "qryArdata" : "qryApdata", debtors ? "ardata" : "apdata");
    l.Columns = {{"arpcode", "Code"}, {"arpname", "Name"}, {"arpvaleinv", "EInv", true}};
    if (debtors) {
      l.Add = 1000605, l.Change = 1000610, l.Display = 1000615, l.Delete = 1000620, l.Einvoice = 1000650;
      l.Companions = {"area", "arptype", "sp", "arship"};
    } else {
      l.Add = 2000010, l.Change = 2000015, l.Display = 2000020, l.Delete = 2000025, l.Einvoice = 2000030;
    }
    l.EntryForm = "TfrmArpcode", l.Kind = debtors ? "debtor" : "creditor", l.CodeColumn = "arpcode";
    l.StatusColumn = "arpvaleinv";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(1000675, "Manage Stock Categories", "qryStokcat", "stokcat");
    l.Add = 1000680, l.Change = 1000685, l.Delete = 1000695;
    l.EntryForm = "TfrmSpdet", l.Kind = "stock category", l.CodeColumn = "code";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(1000700, "Manage Stock Data", "qryStokdat", "stokdat");
    l.Columns = {{"code", "Code"}, {"name", "Name"}, {"ums", "Unit"}, {"hide", "Hide", true, true},
                 {"valstkeinv", "EInv", true}};
    l.Add = 1000705, l.Change = 1000710, l.Display = 1000715, l.Delete = 1000720;
    l.AddFrom = 1000707, l.Search = 1000725, l.Einvoice = 1000730;
    l.EntryForm = "TfrmStockdet", l.Kind = "stock", l.CodeColumn = "code", l.ErrorBar = true;
    l.Companions = {"apdata", "taxcode", "glac", "prefer", "stokcat", "classify", "umstype"};
    l.StatusColumn = "valstkeinv";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(4000500, "Manage Tax Codes", "qryTaxcode", "taxcode");
    l.Columns = {{"type", "Type"}, {"code", "Code"}, {"desc", "Description"}};
    l.Add = 4000505, l.Change = 4000510, l.Display = 4000515, l.Delete = 4000520;
    l.EntryForm = "TfrmTaxdet", l.Kind = "tax code", l.CodeColumn = "code", l.ErrorBar = true;
    l.Companions = {"glac", "taxanly"};
    lists.push_back(l);
  }
  {
    TCodeList l = Display(2007300, "Manage GL Transaction Types", "qryGltype", "gltype");
    l.Columns = {{"typeno", "Number"}, {"shortcode", "Short Code"}, {"desc", "Description"},
                 {"srcdoc", "Src. Doc."}};
    l.Add = 2007305, l.Change = 2007310, l.Delete = 2007315;
    l.EntryForm = "TfrmGltypedet", l.Kind = "GL transaction type", l.CodeColumn = "srcdoc";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(5000230, "Manage Email Content Templates", "qryEmailcnt", "emailcnt");
    l.Columns = {{"doctype", "Document Type"}};
    l.Change = 5000235, l.Display = 5000240, l.ChangeInAddPlace = true, l.AccessChecked = false;
    l.EntryForm = "TfrmEmailcnt";
    lists.push_back(l);
  }
  {
    TCodeList l = Display(5001015, "Display Classification Codes", "qryClassify", "classify");
    l.Display = 5001015, l.DisplayInAddPlace = true, l.EntryForm = "TfrmClassdet";
    lists.push_back(l);
  }
  lists.push_back(Display(5001115, "Display Country Codes", "qryCountry", "country"));
  lists.push_back(Display(5001215, "Display Currency Codes", "qryCurrency", "currency"));
  lists.push_back(Display(5001315, "Display E-Invoice Types", "qryEinvtype", "einvtype"));
  lists.push_back(Display(5001415, "Display MSIC Codes", "qryIndcode", "indcode"));
  lists.push_back(Display(5001515, "Display Payment Modes", "qryPaytype", "paytype"));
  lists.push_back(Display(5001615, "Display State Codes", "qryArea", "area"));
  lists.push_back(Display(5001715, "Display Tax Types", "qryTaxtype", "taxtype"));
  lists.push_back(Display(5001815, "Display UMS Types", "qryUmstype", "umstype"));
  return lists;
}

}  // namespace

const std::vector<TCodeList>& CodeLists() {
  static const std::vector<TCodeList> lists = MakeLists();
  return lists;
}

const TCodeList* CodeListFor(int32_t code) {
  const auto& lists = CodeLists();
  for (const TCodeList& l : lists) {
    // The "Display ..." lists (5001015 .. 5001815) answer to their code ending in 00 too.
    const bool displayList = l.Code >= 5001015 && l.Code % 100 == 15;
    if (l.Code == code || (displayList && l.Code - 15 == code)) return &l;
  }
  return nullptr;
}

std::string DeleteLogModule(const std::string& kind) { return "Delete " + ProperCaseName(kind); }

std::string InUseMessage(const std::string& kind) {
  return "This " + kind + " code cannot be deleted currently because it is being used";
}

std::string DeleteQuestion(const std::string& kind) {
  return "Are you sure you want to delete this " + kind + "'s data?";
}

std::string CodeListRowStyle(std::string_view status, std::string_view valerror) {
  return Trim(std::string(status)) == "Inc" || !Trim(std::string(valerror)).empty() ? "YellowOnBlack" : "";
}

TCodeTable CodeTableFor(int32_t tag) {
  // The payment-mode codes: the document form's and the look-up's add, the list's display.
  if (tag == 5001500 || tag == 5001505 || tag == 5001515) return {"paytype", "qryPaytype", "Payment Mode"};
  return {"area", "qryArea", "State"};
}

bool CodeTableAdds(int32_t tag) { return tag == 5001505 || tag == 5001605; }

TStockSearchKind StockSearchKindOf(int32_t mode) {
  if (mode == 2) return TStockSearchKind::StockCode;
  if (mode == 3) return TStockSearchKind::Name;
  return TStockSearchKind::Barcode;
}

std::string StockSearchSql(TStockSearchKind kind) {
  const char* column = kind == TStockSearchKind::Barcode   ? "barcode"
                       : kind == TStockSearchKind::StockCode ? "code"
                                                             : "name";
  return std::string("select record, barcode, code, name, ums from stokdat where upper(") + column +
         ") like :cSearch order by " + column + " ";
}

std::string StockSearchPattern(std::string_view text) {
  return "%" + UpperCase(std::string(text)) + "%";
}

std::string RecordsFoundText(int count) {
  return std::to_string(count) + " record" + (count == 1 ? "" : "s") + " found";
}

}  // namespace tb::documents
