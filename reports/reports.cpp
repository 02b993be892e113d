/*
 * Drives one print dialog that serves many reports, with the module code in Tag() deciding what it
 * shows and prints. At the first show it reads the code's row, builds the matching selection
 * groups, runs a registered set-up and restores saved dates and file name; activation then loads
 * the template. Print calls the producer registered for the code, which fills the shared
 * DataQuery, and then either queues PDF files for e-mail or runs the report to screen, printer or
 * file. Shared queries and settings are changed on the way, so the end of a run puts back the
 * run's flags and query text, and closing restores the texts saved at showing. Producers and
 * set-ups must therefore be registered before they are needed, and Print stays disabled while a
 * checked field is marked wrong.
 */
#include "reports/reports.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/versionfile.h"
#include "app/forms/format.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/helpers/fieldmessages.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/uihelp.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/repctrl.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "reports/designer.h"
#include "reports/gst03.h"
#include "reports/gstextract.h"
#include "reports/pdfqueue.h"
#include "reports/repcon.h"
#include "reports/repdialog.h"

namespace tb {

namespace {

// The flag after the caption lets FormShow append the current batch ID when batches are on. An
// empty caption, as for the warranty claim invoice list, leaves the form's own caption in place,
// and the one that reads "Print " is completed from the transaction type. Template and default
// file are starting values which the summary box may replace.
const std::vector<TReportCode> kCodes = {
    {code::DebtorsInvoicesPrint, "Print Invoices", true, "repInv.rtm", "INVOICE.PDF"},
    {code::QuotationsPrint, "Print Quotation", false, "repInv.rtm", "QUOTE.PDF"},
    {code::PurchaseOrdersPrint, "Print Purchase Order", false, "repInv.rtm", "PORDER.PDF"},
    {code::DebtorsCreditNotesPrint, "Print Credit Note", true, "reparcn.rtm", "CN.PDF"},
    {code::DebtorsDebitNotesPrint, "Print Debtors' Debit Note", true, "reparcn.rtm", "DN.PDF"},
    {code::CreditorsDebitNotesPrint, "Print Creditors' Debit Note", true, "reparcn.rtm", "CDN.PDF"},
    {code::ConsignmentNotePrint, "Print Consignment Note", false, "repcsn.rtm", "CSN.PDF"},
    {code::StatementOfSalesPrint, "Print Statement Of Sales", false, "repcsncs.rtm", "CSNCSALE.PDF"},
    {code::StatementOfReturnsPrint, "Print Statement Of Returns", false, "repcsncs.rtm", "CSNCRETN.PDF"},
    {code::SelfBilledInvoicesPrint, "Print Self-Billed Invoices (For RMCD Approved Creditors Only)", false,
     "repsbi.rtm", "SBINV.PDF"},
    {code::WarrantyClaimInvoicesPrint, "Print Warranty Claim Invoices", true, "repOpr.rtm", "WCINV.PDF"},
    {code::SalesInvoiceListPrint, "Print Sales Invoice List", true, "repSums.rtm", "SUMMSALE.PDF"},
    {code::CreditorsInvoiceListPrint, "Print Creditors' Invoice List", true, "repSums.rtm", "SUMMSALE.PDF"},
    {code::DebtorsCreditNoteListPrint, "Print Debtors' Credit Note List", true, "repSums.rtm",
     "SUMMARCN.PDF"},
    {code::DebtorsDebitNoteListPrint, "Print Debtors' Debit Note List", true, "repSums.rtm", "SUMMARDN.PDF"},
    {code::CreditorsCreditNoteListPrint, "Print Creditors' Credit Note List", true, "repSums.rtm",
     "SUMMAPCN.PDF"},
    {code::CreditorsDebitNoteListPrint, "Print Creditors' Debit Note List", true, "repSums.rtm",
     "SUMMAPDN.PDF"},
    {code::QuotationListPrint, "Print Quotation List", false, "repIvlst.rtm", "INVLIST.PDF"},
    {code::PurchaseOrderListPrint, "Print Purchase Order List", false, "repIvlst.rtm", "INVLIST.PDF"},
    {code::ConsignmentDeliveryListPrint, "Print Consignment Delivery List", true, "repivlst.rtm",
     "CSNLST.PDF"},
    {code::StockReceiptListPrint, "Print Stock Receipt List", false, "repStrct.rtm", "STOKRCT.PDF"},
    {code::StockAdjustmentListPrint, "Print Stock Adjustment List", true, "repStadj.rtm", "STOKADJ.PDF"},
    {code::SummaryPaymentListPrint, "Print Summary Payment List", false, "repSumr.rtm", "SUMMPAY.PDF"},
    {code::GlTransactionListPrint, "Print GL Transaction List", true, "repGltls.rtm", "GLTRANLS.PDF"},
    {code::ExpenseClaimsPaymentListPrint, "Print Expense Claims Payment List", false, "repExpyl.rtm",
     "EXPAYLST.PDF"},
    {code::WarrantyClaimInvoiceListPrint, "", false, "repSums.rtm", "SUMMSALE.PDF"},
    {code::BatchSummaryListPrint, "Print ", false, "repsumgl.rtm", "SUMGLB.PDF"},
    {code::SalesAnalysisByDebtorsPrint, "Print Sales Analysis By Debtors", false, "repSaarp.rtm",
     "SUMSAARP.PDF"},
    {code::SalesAnalysisByStocksPrint, "Print Sales Analysis By Stocks", false, "repSaarp.rtm",
     "SUMSASTK.PDF"},
    {code::SalesAnalysisByStatesPrint, "Print Sales Analysis By States", false, "repSaarp.rtm",
     "SUMAREA.PDF"},
    {code::SalesAnalysisByInvoiceDatesPrint, "Print Sales Analysis By Invoice Dates", false, "repSaarp.rtm",
     "SUMDATE.PDF"},
    {code::SalesAnalysisBySalesmenPrint, "Print Sales Analysis By Salesmen", false, "repSaarp.rtm",
     "SUMSP.PDF"},
    {code::SalesAnalysisByMsicCodesPrint, "Print Sales Analysis By MSIC Codes", false, "repSaarp.rtm",
     "SUMTYPE.PDF"},
    {code::SalesAnalysisByCreditCardTypesPrint, "Print Sales Analysis By Credit Card Types", false,
     "repSanly.rtm", "SABYCTYP.PDF"},
    {code::SalesAnalysisByPaymentModesPrint, "Print Sales Analysis By Payment Modes", false, "repSaarp.rtm",
     "SUMPTYPE.PDF"},
    {code::SalesAnalysisByDebtorsAndStocksPrint, "Print Sales Analysis By Debtors And Stocks", false,
     "repsads.rtm", "SABYDRST.PDF"},
    {code::StockPriceListPrint, "Print Stock Price List", false, "repStpr.rtm", "STKPRICE.PDF"},
    {code::StockReorderReportPrint, "Print Stock Reorder Report", false, "repReord.rtm", "REORDER.PDF"},
    {code::ExcessStockReportPrint, "Print Excess Stock Report", false, "repReord.rtm", "EXCESS.PDF"},
    {code::BinLabelsPrint, "Print Bin Labels", false, "repBlbl.rtm", "BINLABEL.PDF"},
    {code::StockExpiryReportPrint, "Print Stock Expiry Report", false, "repStexp.rtm", "STEXPIRY.PDF"},
    {code::AssetListPrint, "Print Asset List", false, "repAlsts.rtm", "ASSETSUM.PDF"},
    {code::CostDepreciationAndNetBookValueReportPrint, "Print Cost, Depreciation And Net Book Value Report",
     false, "repCostd.rtm", "COSTDEPN.PDF"},
    {code::GainLossOnAssetDisposalReportPrint, "Print Gain/Loss On Asset Disposal Report", false,
     "repGainl.rtm", "GAINLOSS.PDF"},
    {code::PriceTableListPrint, "Print Price Table List", false, "repprtbl.rtm", "PRTABLE.PDF"},
    {code::DebtorsListPrint, "Print Debtors' List", false, "repCustl.rtm", "CUSTLIST.PDF"},
    {code::CreditorsListPrint, "Print Creditors' List", false, "repCustl.rtm", "CRLIST.PDF"},
    {code::DebtorConsignmentStatusReportPrint, "Print Debtor Consignment Status Report", false,
     "repCsnst.rtm", "CSNSTAT.PDF"},
    {code::CreditorConsignmentStatusReportPrint, "Print Creditor Consignment Status Report", false,
     "repCsnst.rtm", "CSNSTAT.PDF"},
    {code::DebtorsConsignmentSalesListPrint, "Print Debtors' Consignment Sales List", false, "repcsnls.rtm",
     "CSNSLST.PDF"},
    {code::DebtorsConsignmentReturnsListPrint, "Print Debtors' Consignment Returns List", false,
     "repcsnls.rtm", "CSNRLST.PDF"},
    {code::CreditorsConsignmentReceiptsListPrint, "Print Creditors' Consignment Receipts List", false,
     "repcsnls.rtm", "CSNCRCT.PDF"},
    {code::CreditorsConsignmentSalesListPrint, "Print Creditors' Consignment Sales List", false,
     "repcsnls.rtm", "CSNCSALE.PDF"},
    {code::CreditorsConsignmentReturnsListPrint, "Print Creditors' Consignment Returns List", false,
     "repcsnls.rtm", "CSNCRETN.PDF"},
    {code::ListOfItemsToInvoicePrint, "Print List Of Items To Invoice", false, "repitem2.rtm",
     "ITEM2INV.PDF"},
    {code::DeliveryNoteForItemsToInvoicePrint, "Print Delivery Note For Items To Invoice", false,
     "repitdn.rtm", "ITEMDN.PDF"},
    {code::ChequePaymentListPrint, "Print Cheque Payment List", false, "repChqpy.rtm", "CHQPAY.PDF"},
    {code::AllocatedChequeListPrint, "Print Allocated Cheque List", false, "repAlchq.rtm", "ALLOCHQ.PDF"},
    {code::AssetTransactionListPrint, "Print Asset Transaction List", false, "repGltls.rtm", "GLTRANLS.PDF"},
    {code::ListOfEmployeesPrint, "Print List Of Employees", false, "repemp.rtm", "EMPLIST.PDF"},
    {code::FormatListingPrint, "Print Format Listing", false, "repForm.rtm", "FORMAT.XLS"},
    {code::FinancialStatementPrint, "Print Financial Statement", false, "repFinst.rtm", "FINSTMT.XLS"},
    {code::ValidationErrorListPrint, "Print Validation Error List", false, "repverr.rtm", "VALERROR.PDF"},
    {code::ListOfImportedGiDataPrint, "Print List Of Imported GI Data", false, "repimpgi.rtm",
     "IMPGILST.PDF"},
    {code::AuditTrailPrint, "Print Audit Trail", false, "repatrai.rtm", "AUDTRAIL.PDF"},
    {code::CapitalGoodsAdjustmentCgaDataManage, "Print Capital Goods Adjustment Report", false, "repCga.rtm",
     "CGA.PDF"},
    {code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint,
     "Print GST Summary Sheet For Total Acquisitions And Input Tax", false, "repSacq.rtm", "SUMACQ.PDF"},
    {code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint,
     "Print GST Summary Sheet For Total Supplies And Output Tax", false, "repSsup.rtm", "SUMSUP.PDF"},
    {code::GstSummarySheetForAdditionalInformationPrint, "Print GST Summary Sheet For Additional Information",
     false, "repSadd.rtm", "SUMADD.PDF"},
    {code::CreditDebitNoteWorkingSheetPrint, "Print Credit/Debit Note Working Sheet", false, "repWkcdn.rtm",
     "WKCDN.PDF"},
    {code::BadDebtsWorkingSheetPrint, "Print Bad Debts Working Sheet", false, "repWkbd.rtm", "WKBD.PDF"},
    {code::OtherWorkingSheetsPrint, "Print Other Working Sheets", false, "repWork.rtm", "WKSHEET.PDF"},
    {code::SupplyExpenseTaxAnalysisReportPrint, "Print Supply/Expense Tax Analysis Report", false,
     "repSupex.rtm", "SUPPEXP.PDF"},
    {code::AnnualAdjustmentReportPrint, "Print Annual Adjustment Report", false, "repAnadj.rtm", "ANADJ.PDF"},
    {code::Gst03TaxReturnAndExportTapFilePrint, "Print GST-03 Tax Return And Export TAP File", false,
     "repGst3r.rtm", "GST03.PDF"},
    {code::PurchaseListingPrint, "Print Purchase Listing", false, "repPurls.rtm", "PURLIST.PDF"},
    {code::SupplyListingPrint, "Print Supply Listing", false, "repPurls.rtm", "SUPLIST.PDF"},
    {code::TransactionsWithoutTaxCodesListingPrint, "Print Transactions Without Tax Codes Listing", false,
     "reptwotx.rtm", "TWOTLIST.PDF"},
};

bool In(int code, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The documents that may go out by e-mail: their kind, party table and opt-in column.
struct TEmailKind {
  int Code;
  const char* Kind;      // PrepareEmailPdfs' document kind
  const char* Question;  // "Are you sure you want to EMAIL the <...>(s)?"
  const char* Party;     // ardata / apdata
  const char* Flag;      // the party's opt-in column
};
// The two debit note rows differ in kind and party table: "dn" goes to debtors in ardata and "cdn"
// to creditors in apdata. Both use a column called arpemaildn, read from their own table.
constexpr TEmailKind kEmailKinds[] = {
    {code::DebtorsInvoicesPrint, "inv", "invoice", "ardata", "arpemailinv"},
    {code::QuotationsPrint, "qt", "quotation", "ardata", "arpemailqt"},
    {code::DebtorsCreditNotesPrint, "cn", "credit note", "ardata", "arpemailcn"},
    {code::DebtorsDebitNotesPrint, "dn", "debit note", "ardata", "arpemaildn"},
    {code::PurchaseOrdersPrint, "po", "purchase order", "apdata", "arpemailpo"},
    {code::CreditorsDebitNotesPrint, "cdn", "debit note", "apdata", "arpemaildn"},
};

// Null means that the code cannot be e-mailed. cmdOKClick also uses the answer for printed output,
// to decide whether parties who receive e-mail should be left out.
const TEmailKind* EmailKindOf(int code) {
  for (const TEmailKind& k : kEmailKinds)
    if (k.Code == code) return &k;
  return nullptr;
}

// With an empty folder the bare name is returned, so the result is relative and not a file in the
// root directory.
std::string JoinDir(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// The map lives inside the function and is created at the first call. A registration that runs
// during the static initialisation of another source file therefore finds it ready, which a global
// map would not guarantee.
std::map<int, TReportProducer>& Producers() {
  static std::map<int, TReportProducer> producers;
  return producers;
}

// Rebuilding the date from year and month also drops a time of day.
TDateTime FirstOfMonth(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  return EncodeDate(y, m, 1);
}

// Going to the next month and back one day avoids a table of month lengths. For 15/02/2024 the
// steps are 01/02/2024, 01/03/2024 and 29/02/2024.
TDateTime LastOfMonth(TDateTime d) { return IncMonth(FirstOfMonth(d), 1) - 1; }

std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

// Whole months from a to b (a fraction of a month counts as a month started).
int MonthsBetween(TDateTime a, TDateTime b) {
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(a, y1, m1, d1);
  DecodeDate(b, y2, m2, d2);
  // From 01/01/2024 to 31/12/2024 this is 0 + 11 + 1 = 12, while one day more gives 12 + 0 + 1 =
  // 13. From 15/01/2024 to 14/01/2025 it is 12 + 0 + 0 = 12, because the last month is not
  // entered. The caller accepts up to 12.
  return (y2 - y1) * 12 + (m2 - m1) + (d2 >= d1 ? 1 : 0);
}

// The end-of-data test is taken before Close, while the result set is still there. Columns in the
// select list do not matter, since no field is read.
bool RowExists(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

// Focus moves only to a control that can take it (set-up runs before the form shows).
void FocusIfCan(TControl& control) {
  if (control.CanFocus()) control.SetFocus();
}

// The column name goes into the statement as written and is used again to find the field, so it
// must be a plain column of prefer and not an expression. An empty table gives 0, which callers
// cannot tell from a stored 0.
int32_t PreferInt(const char* column) {
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select ") + column + " from prefer ");
  q->Open();
  const int32_t value = q->Eof() ? 0 : q->FieldByName(column)->AsInteger();
  q->Close();
  return value;
}

// Same rule for the column name as PreferInt. An empty table gives an empty string, so a field
// filled from here simply starts blank.
std::string PreferText(const char* column) {
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select ") + column + " from prefer ");
  q->Open();
  std::string text = q->Eof() ? std::string() : q->FieldByName(column)->AsString();
  q->Close();
  return text;
}

}  // namespace

// A hook that stays empty until some other module assigns it. cmdGstsubClick tests it first,
// because calling an empty std::function throws.
std::function<void()> ShowGstSubmissions;

// Passing an empty function removes the entry, so the map holds callable producers and a found
// entry needs no further test. Registering the same code again replaces the earlier producer.
void RegisterReportProducer(int code, TReportProducer producer) {
  if (producer) {
    Producers()[code] = std::move(producer);
  } else {
    Producers().erase(code);
  }
}

// Uses count because operator[] would insert an empty entry for the code being asked about.
bool ReportProducerRegistered(int code) { return Producers().count(code) != 0; }

namespace {
std::map<int, TReportSetup>& Setups() {
  static std::map<int, TReportSetup> setups;
  return setups;
}
}  // namespace

// FormShow calls the set-up once, after the standard layout and stored values are in place and
// before the template is handed to the report. It can therefore override the layout, and the
// arranging that follows takes its changes into account.
void RegisterReportSetup(int code, TReportSetup setup) {
  if (setup) {
    Setups()[code] = std::move(setup);
  } else {
    Setups().erase(code);
  }
}

// To be called before a shared query's text is changed. The first text saved for a query wins, so
// calling again after a change does not replace the original with the altered text. FormClose
// writes the saved texts back.
void TfrmReports::KeepQueryText(TTabraQuery& query) {
  for (const auto& kept : savedSql_)
    if (kept.first == &query) return;
  savedSql_.emplace_back(&query, query.SQLText());
}

const std::vector<TReportCode>& ReportCodes() { return kCodes; }

// The pointer refers to the static table. Null is possible, and FormShow then falls back to a
// default template and file.
const TReportCode* FindReportCode(int code) {
  for (const TReportCode& c : kCodes)
    if (c.Code == code) return &c;
  return nullptr;
}

// C++ constructs members in the order the class declares them, not in the order of this list, so a
// group declared after its children would still be unconstructed when they receive its address.
// The body sets captions, positions and start values, and attaches the event handlers last.
TfrmReports::TfrmReports()
    : TForm("frmReports"),
      grpRange(this, "grpRange"),
      grpInvoice(&grpRange, "grpInvoice"),
      lblStarting(&grpInvoice, "lblStarting"),
      lblEnding(&grpInvoice, "lblEnding"),
      edtStarting(&grpInvoice, "edtStarting"),
      edtEnding(&grpInvoice, "edtEnding"),
      chkByinv(&grpInvoice, "chkByinv"),
      grpDate(&grpRange, "grpDate"),
      lblDate1(&grpDate, "lblDate1"),
      lblDate2(&grpDate, "lblDate2"),
      datStarting(&grpDate, "datStarting"),
      datEnding(&grpDate, "datEnding"),
      chkBydate(&grpDate, "chkBydate"),
      grpStock2(&grpRange, "grpStock2"),
      lblCode3(&grpStock2, "lblCode3"),
      lblCode4(&grpStock2, "lblCode4"),
      edtCode3(&grpStock2, "edtCode3"),
      edtCode4(&grpStock2, "edtCode4"),
      grpRange2(this, "grpRange2"),
      grpStock(&grpRange2, "grpStock"),
      lblCode1(&grpStock, "lblCode1"),
      lblCode2(&grpStock, "lblCode2"),
      edtCode1(&grpStock, "edtCode1"),
      edtCode2(&grpStock, "edtCode2"),
      grpSp(&grpRange2, "grpSp"),
      lblSpcode1(&grpSp, "lblSpcode1"),
      lblSpcode2(&grpSp, "lblSpcode2"),
      edtSpcode1(&grpSp, "edtSpcode1"),
      edtSpcode2(&grpSp, "edtSpcode2"),
      rdgOrder(&grpRange2, "rdgOrder"),
      grpArpcode(this, "grpArpcode"),
      cmdReset(&grpArpcode, "cmdReset"),
      staArpname(&grpArpcode, "staArpname"),
      grpCriteria(this, "grpCriteria"),
      chkSummary(&grpCriteria, "chkSummary"),
      chkTaxformat(&grpCriteria, "chkTaxformat"),
      chkSimple(&grpCriteria, "chkSimple"),
      grpAtrail(this, "grpAtrail"),
      lblAction(&grpAtrail, "lblAction"),
      cboAction(&grpAtrail, "cboAction"),
      lblDesc(&grpAtrail, "lblDesc"),
      edtDesc(&grpAtrail, "edtDesc"),
      grpFile(this, "grpFile"),
      lblTapfile(&grpFile, "lblTapfile"),
      lblTapdir(&grpFile, "lblTapdir"),
      edtTapdir(&grpFile, "edtTapdir"),
      lblMsic(&grpFile, "lblMsic"),
      edtMsic(&grpFile, "edtMsic"),
      lblMsicnote(&grpFile, "lblMsicnote"),
      staName(&grpFile, "staName"),
      grpOutput(this, "grpOutput"),
      rdbScreen(&grpOutput, "rdbScreen"),
      rdbPrinter(&grpOutput, "rdbPrinter"),
      rdbFile(&grpOutput, "rdbFile"),
      rdbEmail(&grpOutput, "rdbEmail"),
      edtFilename(&grpOutput, "edtFilename"),
      chkInclude(&grpOutput, "chkInclude"),
      cmdFormat(this, "cmdFormat"),
      cmdGstsub(this, "cmdGstsub"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar"),
      report_(std::make_unique<report::Report>()) {
  // FormShow keeps whatever caption the form has when the code is not in the table or its row has
  // an empty caption, so this text is a fallback.
  SetCaption("Print Online Payment Receipt");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(452, 330);
  SetKeyPreview(true);
  SetEnterAsTab(true);

  // Places two labelled fields side by side in the same columns for each group. The fields are
  // taken as TControl because both text edits and date pickers pass through here.
  auto pair = [](TLabel& l1, const char* c1, TControl& e1, TLabel& l2, const char* c2,
                 TControl& e2) {
    l1.SetBounds(10, 21, 58, 18);
    l1.SetCaption(c1);
    e1.SetBounds(70, 18, 120, 22);
    l2.SetBounds(220, 21, 58, 18);
    l2.SetCaption(c2);
    e2.SetBounds(280, 18, 120, 22);
  };
  grpRange.SetBounds(8, 6, 436, 150);
  grpRange.SetCaption("Selection Ranges");
  grpInvoice.SetBounds(8, 18, 420, 62);
  grpInvoice.SetCaption("Invoice Numbers (Press F2 To Select)");
  pair(lblStarting, "&Starting:", edtStarting, lblEnding, "&Ending:", edtEnding);
  chkByinv.SetBounds(10, 42, 250, 18);
  chkByinv.SetCaption("&Order By Invoice N&umber");
  chkByinv.SetChecked(true);
  grpDate.SetBounds(8, 84, 420, 60);
  grpDate.SetCaption("Invoice Dates");
  pair(lblDate1, "St&arting:", datStarting, lblDate2, "En&ding:", datEnding);
  chkBydate.SetBounds(10, 40, 250, 18);
  chkBydate.SetCaption("&Order By Date");
  grpStock2.SetBounds(8, 148, 420, 48);
  grpStock2.SetCaption("Stock Codes (Press F2 To Select)");
  pair(lblCode3, "Starting:", edtCode3, lblCode4, "Ending:", edtCode4);
  grpStock2.SetVisible(false);

  grpRange2.SetBounds(8, 160, 436, 150);
  grpRange2.SetCaption("Selection Ranges");
  grpStock.SetBounds(8, 18, 420, 48);
  grpStock.SetCaption("Stock Codes (Press F2 To Select)");
  pair(lblCode1, "Starting:", edtCode1, lblCode2, "Ending:", edtCode2);
  grpSp.SetBounds(8, 70, 420, 48);
  grpSp.SetCaption("Salesmen Codes (Press F2 To Select)");
  pair(lblSpcode1, "Starting:", edtSpcode1, lblSpcode2, "Ending:", edtSpcode2);
  rdgOrder.SetBounds(8, 122, 420, 44);
  rdgOrder.SetCaption("Order Report By");
  rdgOrder.SetColumns(3);
  // cmdOKClick translates the chosen index into log text with an array in the same sequence:
  // debtor, stock, salesmen. Reordering these items means reordering that array.
  rdgOrder.SetItems({"De&btor Code", "S&tock Code", "Sales&man Code"});
  rdgOrder.SetItemIndex(0);

  grpArpcode.SetBounds(8, 0, 436, 110);
  grpArpcode.SetCaption("Debtor Codes (Printout Follows Order Entered. F2 To Select)");
  // Ten fields in two rows of five. For i = 7 the column is 2 and the row is 1, giving left 10 + 2
  // * 84 = 178 and top 20 + 28 = 48. The number in the name is i + 1, the same numbering as the
  // columns arpcode1 to arpcode10 in prefer.
  for (int i = 0; i < 10; ++i) {
    auto e = std::make_unique<TEdit>(&grpArpcode, "edtArpcode" + std::to_string(i + 1));
    e->SetBounds(10 + (i % 5) * 84, 20 + (i / 5) * 28, 78, 22);
    e->SetCharCase(TEditCharCase::UpperCase);
    edtArpcode.push_back(std::move(e));
  }
  cmdReset.SetBounds(10, 78, 70, 24);
  cmdReset.SetCaption("&Reset");
  staArpname.SetBounds(90, 82, 336, 18);

  grpCriteria.SetBounds(8, 0, 436, 44);
  grpCriteria.SetCaption("Criteria");
  chkSummary.SetBounds(10, 18, 140, 20);
  chkSummary.SetCaption("Summar&y Report");
  chkSummary.SetChecked(true);
  chkTaxformat.SetBounds(150, 18, 140, 20);
  chkTaxformat.SetCaption("Ta&x Format");
  chkTaxformat.SetVisible(false);
  chkSimple.SetBounds(290, 18, 140, 20);
  chkSimple.SetCaption("Simplified Tax Invoice");
  chkSimple.SetVisible(false);

  grpAtrail.SetBounds(8, 0, 436, 50);
  grpAtrail.SetCaption("Options");
  lblAction.SetBounds(10, 21, 80, 18);
  lblAction.SetCaption("Ac&tion Type:");
  cboAction.SetBounds(90, 18, 130, 22);
  cboAction.SetStyle(TComboStyle::DropDownList);
  lblDesc.SetBounds(230, 21, 60, 18);
  lblDesc.SetCaption("Conta&ins:");
  edtDesc.SetBounds(290, 18, 136, 22);

  grpFile.SetBounds(8, 0, 436, 112);
  grpFile.SetCaption("Export File Details And Default MSIC Code");
  lblTapfile.SetBounds(10, 18, 140, 18);
  // A placeholder pattern. datStartingExit puts the real upload file name here once the GST period
  // passes its check from the ending date.
  lblTapfile.SetCaption("TPYYMMDD.TXT");
  lblTapdir.SetBounds(10, 42, 70, 18);
  lblTapdir.SetCaption("Exp&ort To:");
  edtTapdir.SetBounds(90, 38, 336, 22);
  lblMsic.SetBounds(10, 68, 70, 18);
  lblMsic.SetCaption("&MSIC Code:");
  edtMsic.SetBounds(90, 64, 70, 22);
  lblMsicnote.SetBounds(10, 90, 416, 16);
  lblMsicnote.SetCaption("(Default code to use if not specified. Press F2 for help)");
  staName.SetBounds(166, 68, 260, 18);

  grpOutput.SetBounds(8, 160, 436, 100);
  grpOutput.SetCaption("Output Options");
  rdbScreen.SetBounds(10, 20, 90, 20);
  rdbScreen.SetCaption("S&creen");
  rdbPrinter.SetBounds(110, 20, 210, 20);
  rdbPrinter.SetCaption("P&rinter ");
  rdbEmail.SetBounds(330, 20, 80, 20);
  rdbEmail.SetCaption("E&mail");
  rdbEmail.SetFont({.Bold = true});
  rdbFile.SetBounds(10, 46, 60, 20);
  rdbFile.SetCaption("&File");
  edtFilename.SetBounds(72, 44, 354, 22);
  edtFilename.SetText("REPORT.PDF");
  edtFilename.SetEnabled(false);
  edtFilename.DialogTitle = "Select File Name";
  edtFilename.Filter = "PDF files (*.PDF)|*.PDF|Excel files (*.XLS)|*.XLS";
  edtFilename.SaveDialog = true;
  chkInclude.SetBounds(10, 72, 250, 20);
  chkInclude.SetCaption("Include Emailed Debtors");
  rdbScreen.SetChecked(true);

  cmdFormat.SetCaption("For&mat");
  cmdFormat.SetVisible(false);
  cmdGstsub.SetCaption("Upd. Sub.");
  cmdGstsub.SetVisible(false);
  cmdOK.SetCaption("&Print");
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  staBar.SetPanels({{.Text = "Ready", .Width = 300}, {.Text = "", .Width = 152}});
  staBar.SetGaugePanel(1);
  staBar.SetGauge(0, 100);
  // The optional groups start hidden, and Build later shows the ones the code needs. Arrange looks
  // at visibility, so this has to come before it.
  for (TGroupBox* g : {&grpRange2, &grpArpcode, &grpCriteria, &grpAtrail, &grpFile})
    g->SetVisible(false);
  Arrange();

  for (TEdit* e : {&edtStarting, &edtEnding, &edtCode1, &edtCode2, &edtCode3, &edtCode4,
                   &edtSpcode1, &edtSpcode2})
    e->SetOverwriteTyping(true);
  report_->Passes = 1;
  // The handlers are attached after the start values above, so the SetChecked calls in this
  // constructor run none of them. Moving this part up would make chkSummaryClick and others run on
  // a form that is only half set up.
  OnShow = [this](TUiComponent&) { FormShow(); };
  OnActivate = [this](TUiComponent&) { FormActivate(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
  // One handler serves the four buttons and looks at the state of rdbFile, so choosing any of the
  // other three disables the file name again.
  for (TRadioButton* r : {&rdbScreen, &rdbPrinter, &rdbFile, &rdbEmail})
    r->OnClick = [this](TUiComponent&) { rdbFileClick(); };
  edtFilename.OnExit = [this](TUiComponent&) { edtFilenameExit(); };
  edtFilename.OnButtonClick = [this](TUiComponent&) { edtFilenameClickBtn(); };
  datStarting.OnExit = [this](TUiComponent&) { datStartingExit(true); };
  datEnding.OnExit = [this](TUiComponent&) { datStartingExit(false); };
  chkByinv.OnClick = [this](TUiComponent&) { chkByinvClick(true); };
  chkBydate.OnClick = [this](TUiComponent&) { chkByinvClick(false); };
  for (TCheckBox* c : {&chkSummary, &chkTaxformat, &chkSimple})
    c->OnClick = [this](TUiComponent& sender) {
      // For the sales analysis summary codes the two tax boxes can be used only while the summary
      // is asked for. Ticking the simplified box while the tax format is ticked locks the tax
      // format box as it stands, and clearing the simplified box frees it.
      if (IsSalesAnalysisSummaryCode(static_cast<int>(Tag()))) {
        if (&sender == &chkSummary) {
          chkTaxformat.SetEnabled(chkSummary.Checked());
          chkSimple.SetEnabled(chkSummary.Checked());
        } else if (&sender == &chkSimple) {
          chkTaxformat.SetEnabled(!(chkSimple.Checked() && chkTaxformat.Checked()));
        }
      }
      // Runs for whichever of the three boxes was clicked, and last, so that the template is
      // chosen after the boxes have settled.
      chkSummaryClick();
    };
  using F = TSelectionField;
  const std::pair<TEdit*, F> lookups[] = {
      {&edtStarting, F::Number}, {&edtEnding, F::Number},    {&edtCode3, F::Stock2},
      {&edtCode4, F::Stock2},    {&edtCode1, F::Stock},      {&edtCode2, F::Stock},
      {&edtSpcode1, F::Salesman}, {&edtSpcode2, F::Salesman}, {&edtMsic, F::Msic}};
  // Edit and kind are copied into locals and captured by value, because the handlers live on long
  // after this loop and its array are gone.
  for (const auto& [edit, kind] : lookups) {
    TEdit* e = edit;
    const F k = kind;
    e->OnKeyDown = [this, e, k](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      // Setting the key to zero marks it as used, so F2 is not handled a second time further on.
      key = 0;
      edtStartingKeyDown(*e, k);
    };
  }
  for (TEdit* e : {&edtStarting, &edtEnding})
    e->OnExit = [this, e](TUiComponent&) { edtStartingExit(*e, false); };
  for (TEdit* e : {&edtCode1, &edtCode2})
    e->OnExit = [this, e](TUiComponent&) { edtStartingExit(*e, true); };
  // The raw pointers captured here stay good because the edits are owned through unique_ptr: the
  // vector may move its pointers, but the edits themselves keep their addresses.
  for (auto& a : edtArpcode) {
    TEdit* e = a.get();
    e->OnKeyDown = [this, e](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      edtStartingKeyDown(*e, F::Arpcode);
    };
    // The same check runs on entering and on leaving. On entry it shows the debtor's name for the
    // field just reached, and on exit it tests what was typed.
    e->OnEnter = [this, e](TUiComponent&) { edtArpcode1Exit(*e); };
    e->OnExit = [this, e](TUiComponent&) { edtArpcode1Exit(*e); };
  }
  cmdReset.OnClick = [this](TUiComponent&) { cmdResetClick(); };
  edtMsic.OnExit = [this](TUiComponent&) { edtMsicExit(); };
  edtTapdir.OnExit = [this](TUiComponent&) { edtTapdirExit(); };
  cmdGstsub.OnClick = [this](TUiComponent&) { cmdGstsubClick(); };
  cmdFormat.OnClick = [this](TUiComponent&) { cmdFormatClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
}

TfrmReports::~TfrmReports() = default;

// The name is kept beside the report's own copy because it is needed again: cmdOKClick sets it
// once more after reloading the template, and the designer is opened with it.
void TfrmReports::SetMainPipeline(const std::string& pipeline) {
  pipeline_ = pipeline;
  report_->SetMainPipeline(pipeline);
}

// Hidden groups take no room: the shown ones stack from the top and the form shrinks.
void TfrmReports::Arrange() {
  // Moves the visible controls below one another with a gap of 4 and returns the next free
  // position, from which the caller takes the group's height. With both order boxes shown and the
  // second stock group hidden, grpRange gets 18 + 68 + 68 + 2 = 156.
  auto stack = [](std::initializer_list<TControl*> parts, int top) {
    for (TControl* c : parts) {
      if (!c->Visible()) continue;
      c->SetTop(top);
      top += c->Height() + 4;
    }
    return top;
  };
  // Heights that depend on an inner box must be set before the stacking below, which reads them to
  // place the next group.
  grpInvoice.SetHeight(chkByinv.Visible() ? 64 : 48);
  // The shown criteria boxes share the group's width.
  std::vector<TCheckBox*> boxes;
  for (TCheckBox* b : {&chkSummary, &chkTaxformat, &chkSimple})
    if (b->Visible()) boxes.push_back(b);
  size_t letters = 0;
  for (TCheckBox* b : boxes) letters += b->Caption().size() + 6;  // the box takes ~6 letters
  int left = 10;
  for (TCheckBox* b : boxes) {
    // Each box gets a share of 416 in proportion to its caption plus 6. For "Summar&y Report" (15)
    // and "Ta&x Format" (11) the weights are 21 and 17 of 38, so the shares are 229 and 186 and
    // the second box starts at 239. Rounding down keeps the total within the group. The max guards
    // the division, although without boxes the loop does not run.
    const int w = static_cast<int>(416 * (b->Caption().size() + 6) / std::max<size_t>(letters, 1));
    b->SetBounds(left, 18, w - 4, 20);
    left += w;
  }
  grpOutput.SetHeight(chkInclude.Visible() ? 100 : 76);
  grpDate.SetHeight(chkBydate.Visible() ? 64 : 48);
  grpRange.SetHeight(stack({&grpInvoice, &grpDate, &grpStock2}, 18) + 2);
  grpRange2.SetHeight(stack({&grpStock, &grpSp, &rdgOrder}, 18) + 2);
  int y = 6;
  for (TGroupBox* g :
       {&grpRange, &grpRange2, &grpArpcode, &grpCriteria, &grpAtrail, &grpFile, &grpOutput}) {
    if (!g->Visible()) continue;
    g->SetTop(y);
    y += g->Height() + 6;
  }
  // Buttons are placed from the right edge leftwards. Close lands at 364 and Print at 276, and a
  // hidden button takes no place, so the row has no holes.
  int x = 452 - 8;
  for (TButton* b : {&cmdCancel, &cmdOK, &cmdGstsub, &cmdFormat}) {
    if (!b->Visible()) continue;
    x -= 80;
    b->SetBounds(x, y, 80, 26);
    x -= 8;
  }
  // The button row takes 26 plus a gap of 8. The status bar and the form's height follow from y,
  // so they come last.
  y += 34;
  staBar.SetBounds(0, y, 452, 26);
  SetClientSize(452, y + 26);
}

// Applies the layout to the controls without loading any stored values. FormShow calls it while
// settingUp_ is true, and after template_ and defaultFile_ have their table values, because the
// ticks set at the end may replace both through chkSummaryClick.
void TfrmReports::Build(const TSelectionLayout& l) {
  grpRange.SetVisible(l.Selection);
  grpRange.SetCaption(l.RangeGroup);
  grpInvoice.SetVisible(l.Numbers.has_value());
  if (l.Numbers) grpInvoice.SetCaption(*l.Numbers);
  // One option governs both order boxes, since they are alternatives to each other and a single
  // one would leave the user no choice.
  chkByinv.SetVisible(l.OrderBox.has_value());
  chkBydate.SetVisible(l.OrderBox.has_value());
  if (l.OrderBox) chkByinv.SetCaption(*l.OrderBox);
  grpDate.SetVisible(l.Dates.has_value());
  if (l.Dates) grpDate.SetCaption(*l.Dates);
  // A code with one date uses the ending picker, and the starting one disappears. Selection() then
  // leaves Date1 unset, and the comparisons between two dates in datStartingExit are skipped.
  lblDate1.SetVisible(!l.OneDate);
  datStarting.SetVisible(!l.OneDate);
  lblDate2.SetCaption(l.Date2Label);
  grpStock2.SetVisible(l.Stock2);
  grpRange2.SetVisible(l.Range2);
  grpRange2.SetCaption(l.Range2Caption);
  grpStock.SetVisible(l.Range2Stock);
  rdgOrder.SetVisible(l.Range2Order);
  grpArpcode.SetVisible(l.Arpcode);
  grpAtrail.SetVisible(l.Atrail);
  grpFile.SetVisible(l.FileGroup);
  cmdGstsub.SetVisible(!l.ButtonCaption.empty());
  if (!l.ButtonCaption.empty()) cmdGstsub.SetCaption(l.ButtonCaption);
  rdbEmail.SetVisible(l.Email);
  chkInclude.SetVisible(l.Email);
  chkInclude.SetCaption(l.IncludeCaption);
  rdbPrinter.SetCaption(l.PrinterCaption);
  const TEditCharCase rangeCase =
      l.UpperCaseRange ? TEditCharCase::UpperCase : TEditCharCase::Normal;
  edtStarting.SetCharCase(rangeCase);
  edtEnding.SetCharCase(rangeCase);
  grpCriteria.SetVisible(l.Criteria);
  TCheckBox* boxes[] = {&chkSummary, &chkTaxformat, &chkSimple};
  for (size_t i = 0; i < 3; ++i) {
    // Caption and visibility are set before the tick, so a handler that runs because of the tick
    // sees the box in its final form.
    boxes[i]->SetCaption(l.Boxes[i].Caption);
    boxes[i]->SetVisible(l.Boxes[i].Shown);
    boxes[i]->SetChecked(l.Boxes[i].Checked);  // a change runs chkSummaryClick, as a click would
  }
}

void TfrmReports::FormShow() {
  // The set-up belongs to the first show. If the form is hidden and shown again, the user's
  // entries stay as they were.
  if (!firstShow_) return;
  firstShow_ = false;
  // While this is true, chkSummaryClick changes names and captions but does not load a template,
  // so the ticks set by Build cause no loading of their own.
  settingUp_ = true;
  invalid_ = 0;
  // The templates read the company's details and the report variables through these two.
  const auto isOpen = [](const char* name) {
    const TTabraQuery* q = FindSharedQuery(name);
    return q != nullptr && q->Active();
  };
  // Remembers whether the two queries were open already, so that FormClose closes just the ones
  // opened here and leaves those that other parts of the program are using.
  preferWasOpen_ = isOpen("qryPrefer");
  repctrlWasOpen_ = isOpen("qryRepctrl");
  if (!preferWasOpen_) OpenQueries("prefer", true);
  if (!repctrlWasOpen_) OpenQueries("repctrl", true);
  // Keeps the texts of the shared queries before a producer can rewrite them. A name that is not
  // found is skipped.
  for (const char* name : {"qryArcninv", "qrySumsales", "qryDetsales", "qrySanaly", "qrySabydrstk", "qryCustlist",
                           "qryStocklst", "qryStexpiry", "qryPrtbl", "qryAssetlst", "qryCostdepn", "qryGainloss"}) {
    if (TTabraQuery* q = FindSharedQuery(name)) savedSql_.emplace_back(q, q->SQLText());
  }
  const int code = static_cast<int>(Tag());
  const TReportCode* rc = FindReportCode(code);
  template_ = rc ? rc->Template : "repSums.rtm";
  defaultFile_ = rc ? rc->DefaultFile : "SUMMSALE.PDF";
  // The second test looks at the first character of the caption, so an empty text counts the same
  // as a missing row.
  std::string caption = rc && *rc->Caption ? rc->Caption : Caption();
  if (code == code::DebtorsInvoicesPrint && SettingsBlock[slot::GstOn].AsBoolean()) caption = "Print Tax Invoices";
  if (code == code::WarrantyClaimInvoicesPrint && SettingsBlock[slot::GstOn].AsBoolean())
    caption = "Print Warranty Claim Tax Invoices";
  // The row holds just "Print ", so a transaction type of CSNS gives "Print CSNS Batch Summary
  // List".
  if (code == code::BatchSummaryListPrint)
    caption += SettingsBlock[slot::CurrentTranType].AsString() + " Batch Summary List";
  // The consignment case is tested first and excludes the batch suffix, so invoices reached from
  // consignment sales show where they came from and not the batch ID.
  if (code == code::DebtorsInvoicesPrint && SettingsBlock[slot::CurrentTranType].AsString() == "CSNS")
    caption += " (Called From Consignment Sales)";
  else if (rc && rc->BatchCaption && SettingsBlock[slot::BatchesOn].AsBoolean())
    caption += " (Batch ID: " + SettingsBlock[slot::CurrentBatchId].AsString() + ")";
  SetCaption(caption);
  if (frmRepcon) report_->SetPipelines(&frmRepcon->Pipelines());
  // Must stand before Build, because a summary choice made there can name another pipeline and
  // would otherwise be overwritten.
  SetMainPipeline("pDbsumsales");
  if (IsDocumentCode(code)) report_->Passes = 2;

  const TSelectionLayout layout = SelectionLayoutFor(
      code, {SettingsBlock[slot::GstOn].AsBoolean(), GstModuleOn,
             SettingsBlock[slot::CurrentTranType].AsString()});
  Build(layout);
  // Fills the ten fields from prefer, where FormClose stores them for this purpose.
  if (layout.Arpcode) {
    for (size_t i = 0; i < edtArpcode.size(); ++i)
      edtArpcode[i]->SetText(PreferText(("arpcode" + std::to_string(i + 1)).c_str()));
    // A separate loop, because the check also asks whether all ten fields are empty. If it ran
    // during the filling, an empty first field would get the "No valid debtor codes present" hint
    // before a code in the second field had been loaded, and checking the second would not remove
    // it.
    for (auto& e : edtArpcode) edtArpcode1Exit(*e);
  }
  if (layout.Atrail) {
    // The entry for all actions is put in front of the ones found in the log, so index 0 means no
    // filter by action.
    std::vector<std::string> actions = {"<All Actions>"};
    auto q = NewQuery();
    SetQuerySql(*q, "select distinct action from userlog order by action ");
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) actions.push_back(q->FieldByName("action")->AsString());
    q->Close();
    cboAction.SetItems(actions);
    cboAction.SetItemIndex(0);
  }
  if (layout.FileGroup) {
    edtTapdir.SetText(PreferText("tapdir"));
    edtMsic.SetText(PreferText("defmsic"));
  }
  if (const auto setup = Setups().find(code); setup != Setups().end()) setup->second(*this);
  Arrange();
  report_->SetTemplateFile(template_);
  // The button row changes with this button, so the form is arranged once more afterwards.
  cmdFormat.SetVisible(ReportDesignUnlocked);
  Arrange();

  const std::string dataDir = SettingsBlock[slot::DataDir].AsString();
  // The name saved for this code replaces the default that chkSummaryClick may have put in the
  // field during Build. With nothing saved, the default file in the company's folder is used.
  std::string file = LoadDefaultExportFile(std::to_string(code));
  // The company's own folder, as the system spells it (file names are case-sensitive here).
  if (file.empty()) file = JoinDir(dataDir, defaultFile_);
  edtFilename.SetText(file);
  grpOutput.SetCaption("Output Options (" + UpperCase(template_) + ")");
  if (grpDate.Visible()) {
    auto [d1, d2] = LoadReportDates(CurrentUserName, std::to_string(code));
    // The financial statement does not take its saved ending date: it starts at the last day of
    // the program date's month, so 10/04/2024 gives 30/04/2024.
    if (code == code::FinancialStatementPrint) d2 = LastOfMonth(ProgramDate);
    datStarting.SetDate(d1);
    datEnding.SetDate(d2);
  }
  settingUp_ = false;
  // Takes the first field the user is likely to fill: the number range, then the first visible
  // date, and otherwise the output choice.
  if (grpRange.Visible() && grpInvoice.Visible()) {
    FocusIfCan(edtStarting);
  } else if (grpRange.Visible() && grpDate.Visible()) {
    FocusIfCan(datStarting.Visible() ? datStarting : datEnding);
  } else {
    FocusIfCan(rdbScreen);
  }
}

// Loads the template for the current choice, both on activation and from chkSummaryClick. If that
// fails the dialog closes, and closing_ keeps an activation during the closing from trying the
// same load again.
void TfrmReports::FormActivate() {
  if (closing_) return;
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) {
    closing_ = true;
    Close();
  }
}

// First stores what the user entered, then puts the shared queries back, and releases the report
// last. Dates and codes are stored only while no field is marked wrong, so a bad value is not
// offered again next time, but the file name is stored regardless.
void TfrmReports::FormClose() {
  const int codeNo = static_cast<int>(Tag());
  const std::string code = std::to_string(codeNo);
  if (grpDate.Visible() && invalid_ == 0)
    SaveReportDates(CurrentUserName, code, datStarting.Date(), datEnding.Date());
  SaveDefaultExportFile(code, edtFilename.Text());
  if (codeNo == code::SalesAnalysisByDebtorsAndStocksPrint && invalid_ == 0) {
    std::string sql = "update prefer set ";
    TSqlArgs args;
    for (size_t i = 0; i < edtArpcode.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      // Builds "arpcode1=:cArpcode1, arpcode2=:cArpcode2" and so on, with the comma before every
      // item but the first. There is no where clause because prefer is used as a table with a
      // single row of settings.
      sql += (i ? ", arpcode" : "arpcode") + n + "=:cArpcode" + n;
      args.push_back({"cArpcode" + n, Variant(edtArpcode[i]->Text())});
    }
    RunSql(sql, args);
  }
  if (codeNo == code::Gst03TaxReturnAndExportTapFilePrint && invalid_ == 0)
    RunSql("update prefer set tapdir=:cTapdir, defmsic=:cDefmsic",
           {{"cTapdir", Variant(edtTapdir.Text())}, {"cDefmsic", Variant(edtMsic.Text())}});
  for (auto& [query, sql] : savedSql_) {
    // A query whose text was not touched is left alone, and so is its open state. A changed one is
    // closed before its text is replaced.
    if (query->SQLText() == sql) continue;
    query->Close();
    query->SetSQLText(sql);
  }
  savedSql_.clear();
  if (!preferWasOpen_) OpenQueries("prefer", false);
  if (!repctrlWasOpen_) OpenQueries("repctrl", false);
  // Setting both flags makes a second close harmless: it will not close queries that someone else
  // has opened since.
  preferWasOpen_ = repctrlWasOpen_ = true;
  // The report and its prepared pages go with the dialog's close, not with the program.
  report_ = std::make_unique<report::Report>();
}

// The form is laid out again only when FormatLockKey reports that it acted on the key, since the
// Format button may then have appeared or gone.
void TfrmReports::FormKeyDown(uint16_t& key, TShiftState shift) {
  if (!FormatLockKey(key, shift)) return;
  cmdFormat.SetVisible(ReportDesignUnlocked);
  Arrange();
}

// Central place for field errors. An empty message clears the field's mark, and the returned count
// decides whether Print is available, so field checks must go through here both when they fail and
// when they pass.
void TfrmReports::Mark(TControl& field, const std::string& message) {
  invalid_ = marks_.Mark(field, message);
  cmdOK.SetEnabled(invalid_ == 0);
}

void TfrmReports::rdbFileClick() {
  edtFilename.SetEnabled(rdbFile.Checked());
  if (rdbFile.Checked()) FocusIfCan(edtFilename);
}

// The normalised name is written back even when there is an error, so the user sees the text that
// was judged.
void TfrmReports::edtFilenameExit() {
  const OutputFile f = NormaliseOutputFile(edtFilename.Text(), defaultFile_);
  edtFilename.SetText(f.Name);
  Mark(edtFilename, f.Error);
}

void TfrmReports::edtFilenameClickBtn() {
  if (BrowseOutputFile(edtFilename)) edtFilenameExit();
}

// The checks form one chain and the first that fails supplies the message: blank, order of the two
// dates, the general entry date check, then the limits of the two GST codes. The mark goes on the
// field being left, while the other end keeps its own mark except in the GST-03 case below.
void TfrmReports::datStartingExit(bool starting) {
  const int code = static_cast<int>(Tag());
  TDateEdit& field = starting ? datStarting : datEnding;
  std::string message;
  // Comparisons between the dates need two visible, filled pickers. Without this, a code that
  // shows one date would be tested against a hidden value.
  const bool both = datStarting.Visible() && !datStarting.IsBlank() && !datEnding.IsBlank();
  if (field.IsBlank()) {
    message = "Date cannot be blank";
  } else if (code != code::FinancialStatementPrint && both && datEnding.Date() < datStarting.Date()) {
    message = starting ? "Starting date must be earlier than or equal to the ending date"
                       : "Ending date must be later than or equal to the starting date";
  } else if (const TDateCheck check = ValidateEntryDate(field.Date()); !check.Ok) {
    message = check.Message;
  } else if (code == code::SupplyExpenseTaxAnalysisReportPrint && both &&
             MonthsBetween(datStarting.Date(), datEnding.Date()) > 12) {
    message = SGstPeriodTooLong;
  } else if (code == code::Gst03TaxReturnAndExportTapFilePrint && both) {
    // The period check works on local copies, which are then written back to the pickers, so an
    // adjustment it makes to either end becomes visible to the user.
    TDateTime first = datStarting.Date(), last = datEnding.Date();
    message = Gst03PeriodMessage(first, last, static_cast<int>(PreferInt("gstretnmonth")));
    datStarting.SetDate(first);
    datEnding.SetDate(last);
    if (message.empty() && !starting) lblTapfile.SetCaption(Gst03UploadFileName(last));
    // A period put right from either end puts right the other end's period mark.
    TDateEdit& other = starting ? datEnding : datStarting;
    // The other end's mark is cleared only when its text begins with the period prefix. A mark
    // with another cause, such as a blank date, has to stay.
    if (message.empty() && other.Hint().rfind(SGst03PeriodPrefix, 0) == 0) Mark(other, "");
  }
  Mark(field, message);
}

// Makes two check boxes behave like a pair of radio buttons. Unticking one leaves both unticked,
// so the other is ticked; its handler then finds the two different and stops, which ends the
// recursion after one step.
void TfrmReports::chkByinvClick(bool byInvoice) {
  TCheckBox& other = byInvoice ? chkBydate : chkByinv;
  TCheckBox& self = byInvoice ? chkByinv : chkBydate;
  if (other.Checked() == self.Checked()) other.SetChecked(!self.Checked());
}

// Chooses template, default file and perhaps pipeline and printer caption from the state of the
// summary box. Where no choice exists for the code, the current names stay, but the template and
// file name are still set again. A file name the user typed before is replaced by the default.
void TfrmReports::chkSummaryClick() {
  const int code = static_cast<int>(Tag());
  if (const auto choice = SummaryChoiceFor(code, chkSummary.Checked())) {
    template_ = choice->Template;
    defaultFile_ = choice->DefaultFile;
    // Empty strings in the choice mean "leave as it is", so a choice may change the template
    // without naming a pipeline.
    if (!choice->Pipeline.empty()) SetMainPipeline(choice->Pipeline);
    if (!choice->PrinterCaption.empty()) rdbPrinter.SetCaption(choice->PrinterCaption);
  }
  report_->SetTemplateFile(template_);
  grpOutput.SetCaption("Output Options (" + UpperCase(template_) + ")");
  edtFilename.SetText(JoinDir(SettingsBlock[slot::DataDir].AsString(), defaultFile_));
  // While the dialog sets itself up the activation that follows loads the template.
  if (!settingUp_ && !firstShow_) FormActivate();
}

void TfrmReports::edtStartingKeyDown(TEdit& field, TSelectionField kind) {
  const int code = static_cast<int>(Tag());
  LookupFilter = LookupFilterFor(code);
  // The filter is shared by the look-ups, so it must not outlive this one. The destructor clears
  // it on every way out, including an exception from the pick window.
  struct ClearFilter {
    ~ClearFilter() { LookupFilter.clear(); }
  } clear;
  // Leaving the list without a choice, or with an empty one, keeps what is in the field.
  if (const auto chosen = PickCode(LookupKindFor(code, kind), field.Text()); chosen && !chosen->empty())
    field.SetText(*chosen);
}

// Lets the user enter a barcode where a stock code is expected. The text is tried as a stock code
// first, so a value that exists as both stays a code. Text that matches neither is left unchanged
// and is not marked.
void TfrmReports::edtStartingExit(TEdit& field, bool stockField) {
  const std::string text = field.Text();
  if (text.empty()) return;
  // The number fields hold stock codes for some reports, and the group's caption is what tells.
  // The words "Stock Codes" in that caption are therefore part of the logic and must survive a
  // rewording.
  if (!stockField && grpInvoice.Caption().find("Stock Codes") == std::string::npos) return;
  if (RowExists("select record, code from stokdat where code=:cCode", {{"cCode", Variant(text)}}))
    return;
  const std::string byBarcode =
      SqlScalarString("select record, code from stokdat where barcode=:cCode", "code", "Default",
                      kDataDatabase, {{"cCode", Variant(text)}});
  if (!byBarcode.empty()) field.SetText(byBarcode);
}

// Shows the debtor's name and reports a wrong code through the field's hint. It does not go
// through Mark, so an unknown code here does not disable Print.
void TfrmReports::edtArpcode1Exit(TEdit& field) {
  std::string name;
  if (!field.Text().empty()) {
    const TSqlArgs args = {{"cCode", Variant(field.Text())}};
    const bool found = RowExists("select arpcode from ardata where arpcode=:cCode", args);
    name = SqlScalarString("select arpname from ardata where arpcode=:cCode", "arpname", "Default",
                           kDataDatabase, args);
    field.SetHint(found ? std::string() : std::string("Code is not valid"));
  } else {
    field.SetHint({});
  }
  staArpname.SetCaption(name);
  const bool allEmpty = std::all_of(edtArpcode.begin(), edtArpcode.end(),
                                    [](const auto& e) { return e->Text().empty(); });
  // Comes after the branch above because that branch clears the hint of an empty field, which may
  // be this same first one.
  if (allEmpty) edtArpcode.front()->SetHint("No valid debtor codes present");
}

void TfrmReports::cmdResetClick() {
  for (auto& e : edtArpcode) e->SetText({});
  // Runs after all fields are cleared, so the check sees ten empty fields and leaves its hint on
  // the first one.
  for (auto& e : edtArpcode) edtArpcode1Exit(*e);
  FocusIfCan(*edtArpcode.front());
}

// The name is emptied along with a failed check, so an old description cannot stand beside a code
// it does not belong to. A blank code is an error too, since this is the default used where none
// is given.
void TfrmReports::edtMsicExit() {
  std::string message;
  std::string name;
  if (Trim(edtMsic.Text()).empty()) {
    message = SFieldBlank;
  } else {
    const TSqlArgs args = {{"cCode", Variant(edtMsic.Text())}};
    if (RowExists("select name from indcode where code=:cCode", args)) {
      name = SqlScalarString("select name from indcode where code=:cCode", "name", "Default",
                             kDataDatabase, args);
    } else {
      message = "Code is not valid";
    }
  }
  staName.SetCaption(name);
  Mark(edtMsic, message);
}

void TfrmReports::edtTapdirExit() {
  // Linux folder names keep their case.
  const std::string dir = Trim(edtTapdir.Text());
  std::string message;
  // With an error code argument is_directory does not throw. A path that cannot be examined gives
  // false and is reported like a missing folder.
  std::error_code ec;
  if (dir.empty()) {
    message = "Directory cannot be blank";
  } else if (!std::filesystem::is_directory(OSPath(dir), ec)) {
    message = "Directory does not exist";
  }
  Mark(edtTapdir, message);
}

// One button has two uses: for the audit trail it clears user logs, and for the other codes that
// show it, it opens the GST submission data. Each use has its own access check.
void TfrmReports::cmdGstsubClick() {
  if (Tag() == code::AuditTrailPrint) {
    if (CheckModuleAccess(code::ClearUserLogs, false, "")) ClearUserLogs();
  } else if (CheckModuleAccess(code::GstSubmissionDataManage, false, "")) {
    if (ShowGstSubmissions) {
      ShowGstSubmissions();
    } else {
      ShowInformation(SReportNotBuilt);
    }
  }
  FocusIfCan(edtStarting);
}

void TfrmReports::ClearUserLogs() {
  // The cast drops the time of day, so subtracting 1 gives midnight at the start of yesterday.
  // Entries of the current program date are thus never within reach.
  const TDateTime yesterday = static_cast<double>(static_cast<int64_t>(ProgramDate)) - 1;
  const std::string day = Dmy(yesterday);
  if (!ConfirmNo("Are you sure you want to CLEAR user logs up to and including " + day + "?"))
    return;
  // Adds 23:59 as a fraction of a day, (23 * 60 + 59) / (24 * 60) = 1439 / 1440, because a
  // TDateTime counts whole days before the point and time after it.
  const TDateTime cutoff = yesterday + (23.0 * 60 + 59) / (24.0 * 60);
  int32_t rows = 0;
  try {
    // The deletion is one transaction on userlog. On an exception the user gets a refusal text and
    // the function leaves, so the messages about the number of rows are not reached.
    InCompanyTransaction({"userlog"}, [&] {
      rows = RunSql("delete from userlog where datetime<=:tCutoff",
                    {{"tCutoff", Variant::FromDate(cutoff)}});
    });
  } catch (const std::exception& e) {
    ShowRefusal(RefusalOf(e, "The request to clear the user logs up to and including " + day +
                                 " could not be carried out at this time. Please try again later."));
    return;
  }
  if (rows == 0) {
    ShowInformation("There are no user logs up to and including " + day + " to clear");
  } else {
    ShowInformation(std::to_string(rows) + " user log" + (rows == 1 ? "" : "s") +
                    " were cleared successfully");
  }
}

void TfrmReports::cmdFormatClick() { OpenTemplateDesigner(template_, pipeline_); }

OutputChoice TfrmReports::Choice() const {
  return OutputChoiceOf(rdbPrinter, rdbFile, rdbEmail, edtFilename);
}

// Collects the visible ranges for the remarks in the user log. Parts that are not shown stay
// unset, so the log does not mention values the user could not see. With grpRange hidden nothing
// is collected, even if grpRange2 is shown.
PrintSelection TfrmReports::Selection() const {
  PrintSelection s;
  const int code = static_cast<int>(Tag());
  if (code == code::FormatListingPrint || code == code::FinancialStatementPrint || !grpRange.Visible()) return s;
  if (grpInvoice.Visible()) s.Range = std::make_pair(edtStarting.Text(), edtEnding.Text());
  if (grpStock2.Visible()) s.StkRange = std::make_pair(edtCode3.Text(), edtCode4.Text());
  // If both stock groups were visible, this pair would replace the one taken from grpStock2, as
  // both go into the same field.
  if (grpRange2.Visible() && grpStock.Visible())
    s.StkRange = std::make_pair(edtCode1.Text(), edtCode2.Text());
  if (grpRange2.Visible() && grpSp.Visible())
    s.SpRange = std::make_pair(edtSpcode1.Text(), edtSpcode2.Text());
  if (grpDate.Visible()) {
    if (datStarting.Visible()) s.Date1 = datStarting.Date();
    s.Date2 = datEnding.Date();
  }
  return s;
}

// Turns the fields into search limits once per run, so the producer and the later marking of
// documents work with the same values. The old limits are cleared first.
void TfrmReports::ReadRanges() {
  ranges_ = {};
  std::tie(ranges_.Start, ranges_.End) = RangeDefaults(edtStarting.Text(), edtEnding.Text());
  std::tie(ranges_.Stock1, ranges_.Stock2) = RangeDefaults(edtCode1.Text(), edtCode2.Text());
  std::tie(ranges_.Stock3, ranges_.Stock4) = RangeDefaults(edtCode3.Text(), edtCode4.Text());
  std::tie(ranges_.Sp1, ranges_.Sp2) = RangeDefaults(edtSpcode1.Text(), edtSpcode2.Text());
  // "!!" and "zz" are the lowest and highest limits of an open range. Chosen becomes true as soon
  // as either end of the number range differs from them; the stock and salesmen ranges do not
  // count.
  ranges_.Chosen = ranges_.Start != "!!" || ranges_.End != "zz";
}

// Print: the common head, the code's data production and the common output stage. A run goes on
// only while nothing stops it; whatever happens, the controls, the flags and the data query's
// text are put back.
void TfrmReports::cmdOKClick() {
  if (invalid_ > 0) return;
  const int code = static_cast<int>(Tag());
  // A producer set on this form takes precedence over the one registered for the code.
  TReportProducer produce = OnProduce;
  if (!produce) {
    const auto it = Producers().find(code);
    if (it != Producers().end()) produce = it->second;
  }
  // A code whose data cannot be produced yet asks nothing and logs nothing; a code whose data
  // this system never keeps says why.
  if (!produce) {
    static const std::map<int, const char*> kNeverProduced = {
        {code::SalesAnalysisByCreditCardTypesPrint, SCreditCardAnalysisUnavailable}};
    const auto never = kNeverProduced.find(code);
    ShowInformation(never != kNeverProduced.end() ? never->second : SReportNotBuilt);
    return;
  }
  const OutputChoice choice = Choice();
  lastMarked_ = false;
  lastQueued_ = 0;
  // A preview printed in an earlier run must not count for this one, because RunOutput reads the
  // flag to decide whether documents are marked as printed.
  SettingsBlock[slot::PreviewPrinted] = Variant(false);
  if (!ConfirmOverwrite(choice)) return;
  ResetReportVariables();
  ReadRanges();
  // Stays null unless e-mail is chosen and the code has a kind, and from here on it is the test
  // for the e-mail path. Answering no to the question ends the run before it is logged.
  const TEmailKind* email = choice.Kind == OutputKind::Email ? EmailKindOf(code) : nullptr;
  if (email && !ConfirmNo(std::string("Are you sure you want to EMAIL the ") + email->Question +
                          "(s)?"))
    return;
  std::string module = Caption();
  if (code == code::PriceTableListPrint) {
    static const char* kOrders[] = {" Ordered By Debtor", " Ordered By Stock",
                                    " Ordered By Salesmen"};
    // The clamp covers an index of -1, which a radio group has when nothing is selected, and
    // treats it as the debtor order.
    module += kOrders[std::clamp(rdgOrder.ItemIndex(), 0, 2)];
  }
  // Logged after the questions and before the data step, so a cancelled request leaves no entry
  // but a run that finds no data does.
  WriteUserLog(module, "PRINT", PrintRemarks(Selection(), choice));

  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  // Disabling the whole form keeps the user from changing fields or starting a second run while
  // this one is working.
  SetEnabled(false);
  TCursorGuard hourglass;
  TTabraQuery* restoreQuery = nullptr;
  std::string restoreSql;
  // Its destructor is the single clean-up for every return below and for exceptions. Query and
  // text are held by reference because they are filled in later, after the producer has run; until
  // then the pointer is null and no query is touched.
  struct Restore {
    TfrmReports& f;
    TTabraQuery*& query;
    std::string& sql;
    ~Restore() {
      SettingsBlock[slot::DetailSyncOn] = Variant(false);
      SettingsBlock[slot::PreviewPrinted] = Variant(false);
      if (query) {
        query->Close();
        query->SetSQLText(sql);
      }
      f.staBar.SetGauge(0, 100);
      f.staBar.SetPanelText(0, "Ready");
      f.SetEnabled(true);
      // Print comes back only if no field is marked wrong, the same condition that Mark applies.
      f.cmdOK.SetEnabled(f.invalid_ == 0);
      f.cmdCancel.SetEnabled(true);
    }
  } restore{*this, restoreQuery, restoreSql};
  staBar.SetPanelText(0, "Extracting ...");
  // Drops a callback left by an earlier run. A producer that wants something done after the output
  // sets it anew.
  AfterOutput = nullptr;
  TTabraQuery* query = nullptr;
  {
    // The data step is one unit of work: its tables stay open between its statements.
    TCompanyWorkScope scope;
    if (!produce(*this)) return;
    // Gives null when the producer left another kind of dataset or none at all. The e-mail filter
    // and the restoring of the text are then skipped, as both need a query with SQL text.
    query = dynamic_cast<TTabraQuery*>(DataQuery);
    if (query) {
      restoreQuery = query;
      // Taken after the producer and before the filter below, so what is put back after the run is
      // the producer's text. The text from before the dialog is restored separately in FormClose.
      restoreSql = query->SQLText();
    }
    // Documents for parties that receive them by e-mail are left out unless asked for.
    if (EmailKindOf(code) && !email && !chkInclude.Checked() && query &&
        !FilterEmailedParties(*query))
      return;
  }
  staBar.SetGauge(100, 100);
  staBar.SetPanelText(0, "Printing ...");
  // The template is loaded afresh for each run. Pipeline and passes are set after it, so the
  // dialog's values stand whatever the template brought along.
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) return;
  report_->SetMainPipeline(pipeline_);
  if (In(code, {code::DebtorsInvoicesPrint, code::ConsignmentNotePrint, code::DebtorsCreditNotesPrint,
                code::DebtorsDebitNotesPrint, code::CreditorsDebitNotesPrint, code::QuotationsPrint,
                code::PurchaseOrdersPrint, code::SelfBilledInvoicesPrint, code::StatementOfSalesPrint,
                code::StatementOfReturnsPrint}))
    report_->Passes = 2;
  if (email) {
    // A producer for an e-mailed code must leave a query, because the queue is built from it.
    // Anything else is a programming error and not something the user can correct.
    if (!query) throw std::logic_error("e-mailed documents need a query as the data query");
    QueueEmail(*query);
    // Queued documents skip RunOutput, so they are not marked as printed and AfterOutput is not
    // called.
    return;
  }
  RunOutput(choice);
  if (AfterOutput) AfterOutput();
}

// Expects an open query and a code that has an e-mail kind, since the lookup result is used
// without a test. The rows are copied to a temporary table and the same query is then pointed at
// that table joined with the parties, so whatever reads the query goes on working with fewer rows.
// False means nothing is left to print, and the user has been told.
bool TfrmReports::FilterEmailedParties(TTabraQuery& query) {
  const TEmailKind& kind = *EmailKindOf(static_cast<int>(Tag()));
  staBar.SetPanelText(0, "Filtering ...");
  const std::string dataDir = SettingsBlock[slot::DataDir].AsString();
  const std::string table = SettingsBlock[slot::TempTable(6)].AsString();
  query.First();
  query.SaveToTable(dataDir, table);
  // Closed before its text changes; by now the rows are held in the temporary table that the new
  // text reads.
  query.Close();
  // The inner join also drops rows whose arpcode has no record in the party table.
  query.SetSQLText("select a.* from \"" + dataDir + "\\" + table + "\" a inner join " +
                   kind.Party + " b on (a.arpcode=b.arpcode) where not (" +
                   EmailedPartyCondition("b", kind.Flag) + ") ");
  query.Open();
  if (!query.Eof()) return true;
  staBar.SetPanelText(0, "Completed");
  ShowInformation(std::string("No data available after filtering out ") +
                  (std::string(kind.Party) == "apdata" ? "creditors" : "debtors") +
                  " who are emailed documents");
  return false;
}

// Relies on the same condition as FilterEmailedParties, that the code has an e-mail kind;
// cmdOKClick calls it only after finding one.
void TfrmReports::QueueEmail(TTabraQuery& query) {
  const TEmailKind& kind = *EmailKindOf(static_cast<int>(Tag()));
  staBar.SetPanelText(0, "Generating PDF Files...");
  // Documents show no dates: the queue is filed under the current month.
  const TDateTime first = grpDate.Visible() ? datStarting.Date() : FirstOfMonth(ProgramDate);
  const TDateTime last = grpDate.Visible() ? datEnding.Date() : LastOfMonth(ProgramDate);
  // The ending date goes in before the starting one. Both are plain dates, so the compiler would
  // not notice if they were swapped.
  lastQueued_ = PrepareEmailPdfs(*report_, query, kind.Kind, nullptr, last, first);
  // Until the sending window exists the queue waits for it; the user is told where the files are.
  TellQueuedWithoutSender(lastQueued_);
}

void TfrmReports::RunOutput(const OutputChoice& choice) {
  const int code = static_cast<int>(Tag());
  SetReportOutput(*report_, choice);
  // Switched on for the run of the report and left on here; the clean-up in cmdOKClick turns it
  // off again, even when printing throws.
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  report_->Reset();
  const bool printed = report_->Print();
  if (printed) TellFileWritten(choice);
  if (DataQuery) DataQuery->Close();
  // Paper output counts as printed, either directly or by printing from the preview. Output to a
  // file, or a preview that was merely looked at, leaves the documents unmarked.
  const bool marks = printed && (choice.Kind == OutputKind::Printer ||
                                 SettingsBlock[slot::PreviewPrinted].AsBoolean());
  if (!marks || !IsDocumentCode(code)) return;
  staBar.SetPanelText(0, "Updating...");
  // Marks the range read at the start of the run, not what the fields hold now. The two flags
  // matter for debtors' invoices alone: whether the visible summary box is ticked, and whether the
  // invoices come from consignment sales.
  MarkDocumentsPrinted(code, ranges_.Start, ranges_.End,
                       code == code::DebtorsInvoicesPrint && chkSummary.Visible() && chkSummary.Checked(),
                       code == code::DebtorsInvoicesPrint &&
                           SettingsBlock[slot::CurrentTranType].AsString() == "CSNS");
  lastMarked_ = true;
}

}  // namespace tb
