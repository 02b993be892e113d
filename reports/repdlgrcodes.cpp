/*
 * Turns a module code into the complete set of display and run settings for one ledger report.
 * LedgerCodeLayout copies the code's row from a constant table, derives the e-mail and creditors'
 * flags, then lets a switch change the defaults that differ for that code. The other functions
 * answer narrower questions from the same data, so a date rule or an e-mail kind is stated in one
 * place. A new code needs a row in the table first, because without one the switch is not reached
 * and callers get nullopt. Nothing here changes after it is built, and the returned layout is a
 * copy the caller may alter.
 */
#include "reports/repdlgrcodes.h"

#include <algorithm>

#include "app/helpers/modulecodes.h"
#include "platform/rtl/datefmt.h"

namespace tb {

namespace {

// Texts shared by several rows or switch cases, so one edit changes them together. An ampersand
// marks the letter that follows as the shortcut key, which is why some words look broken, as in
// "Pa&ge".
constexpr const char* kDebtors = "Debtor Codes (Press F2 To Select)";
constexpr const char* kCreditors = "Creditor Codes (Press F2 To Select)";
constexpr const char* kGlCodes = "GL Codes (Press F2 To Select)";
constexpr const char* kStockCodes = "Stock Codes (Press F2 To Select)";
constexpr const char* kAssetCodes = "Asset Codes (Press F2 To Select)";
constexpr const char* kEmployeeCodes = "Employee Codes (Press F2 To Select)";
constexpr const char* kWarrantyNos = "Warranty No. (Press F2 To Select)";
constexpr const char* kByDocument = "&Order By Document Reference";
constexpr const char* kSeparatePage = "Separate Pa&ge For Each Code";
constexpr const char* kWidePaper = "P&rinter (Wide paper required)";

// code, caption, query, pipeline, template, default file, range caption, look-up, dates, date
// caption.
struct TRow {
  // The key both tables hang on: LedgerCodeLayout searches for it here and then switches on the
  // same value, so a row and its case must use the same constant.
  int Code;
  const char* Caption;
  const char* Query;
  const char* Pipeline;
  const char* Template;
  const char* DefaultFile;
  // Empty for codes that have no code range. Those same five codes are sent to the output choice
  // for focus in LedgerCodeLayout, so a row that loses or gains its range needs that case changed
  // too.
  const char* Range;
  // Besides choosing the F2 list, this value decides the layout's Creditors flag. In rows with an
  // empty Range it holds lookup::Debtors merely to fill the place.
  int32_t Lookup;
  TLedgerDates Dates;
  // Copied into the layout even when Dates is None, so rows without dates still carry a text here.
  const char* DateCaption;
};

using D = TLedgerDates;
// The values are positional and follow the field order of TRow. Row order matters as well, since
// LedgerReportCodes returns the codes in this sequence. Several rows share query, pipeline and
// template, for example the debtors' and creditors' ledgers, and are told apart by caption,
// default file and look-up kind.
const TRow kRows[] = {
    {code::DebtorsLedgerPrint, "Print Debtors' Ledger", "qryDlgr", "pDbdlgr", "repDlgr.rtm", "DLEDGER.PDF",
     kDebtors, lookup::Debtors, D::Both, "Dates"},
    {code::CreditorsLedgerPrint, "Print Creditors' Ledger", "qryDlgr", "pDbdlgr", "repDlgr.rtm",
     "CLEDGER.PDF", kCreditors, lookup::Creditors, D::Both, "Dates"},
    {code::DebtorsStatementOfAccountsPrint, "Print Debtors' Statement Of Accounts", "qryDstmt", "pDbdlgr",
     "repDstmt.rtm", "DSTMT.PDF", kDebtors, lookup::Debtors, D::Both, "Dates"},
    {code::DebtorsAgeingReportPrint, "Print Debtors' Ageing Report", "qryDageing", "pDbdlgr", "repDaged.rtm",
     "DAGEING.PDF", kDebtors, lookup::Debtors, D::Both, "Dates"},
    {code::CreditorsAgeingReportPrint, "Print Creditors' Ageing Report", "qryDageing", "pDbdlgr",
     "repDaged.rtm", "CAGEING.PDF", kCreditors, lookup::Creditors, D::Both, "Dates"},
    {code::ListOfDebtorsAccountBalancesPrint, "Print List Of Debtors' Account Balances", "qryDracsum",
     "pDbdlgr", "repDrasm.rtm", "DRACSUM.PDF", kDebtors, lookup::Debtors, D::AsAt, "Date"},
    {code::ListOfCreditorsAccountBalancesPrint, "Print List Of Creditors' Account Balances", "qryDracsum",
     "pDbdlgr", "repDrasm.rtm", "CRACSUM.PDF", kCreditors, lookup::Creditors, D::AsAt, "Date"},
    {code::ListOfOutstandingDebtorsInvoicesPrint, "Print List Of Outstanding Debtors' Invoices",
     "qryOutdrinv", "pDbdlgr", "repOutdr.rtm", "OUTDRINV.PDF", kDebtors, lookup::Debtors, D::AsAt, "Date"},
    {code::ListOfOutstandingCreditorsInvoicesPrint, "Print List Of Outstanding Creditors' Invoices",
     "qryOutdrinv", "pDbdlgr", "repOutdr.rtm", "OUTCRINV.PDF", kCreditors, lookup::Creditors, D::AsAt,
     "Date"},
    {code::ReminderLettersPrint, "Print Reminder Letters", "qryRmd", "pDbrmd", "repRmd.rtm", "REMINDER.PDF",
     kDebtors, lookup::Debtors, D::None, "Dates"},
    {code::DebtorMailingLabelsPrint, "Print Debtor Mailing Labels", "qryLbl", "pDblbl", "repLbl.rtm",
     "LABEL.PDF", kDebtors, lookup::Debtors, D::None, "Dates"},
    {code::CreditorMailingLabelsPrint, "Print Creditor Mailing Labels", "qryLbl", "pDblbl", "repLbl.rtm",
     "LABEL.PDF", kCreditors, lookup::Creditors, D::None, "Dates"},
    {code::FastestPayingDebtorsListPrint, "Print 50 Fastest Paying Debtors' List", "qryFastpay",
     "pDbfastpay", "repFastp.rtm", "FASTPAY.PDF", "", lookup::Debtors, D::Both, "Payment Dates"},
    {code::SlowestPayingDebtorsListPrint, "Print 50 Slowest Paying Debtors' List", "qryFastpay",
     "pDbfastpay", "repFastp.rtm", "SLOWPAY.PDF", "", lookup::Debtors, D::Both, "Payment Dates"},
    {code::DebtorsGstVerificationStatusReportPrint, "Print Debtors' GST Verification Status Report",
     "qryGstvstat", "pDbGstvstat", "repGstvs.rtm", "DGSTVS.PDF", kDebtors, lookup::Debtors, D::None,
     "Dates"},
    {code::CreditorsGstVerificationStatusReportPrint, "Print Creditors' GST Verification Status Report",
     "qryGstvstat", "pDbGstvstat", "repGstvs.rtm", "CGSTVS.PDF", kCreditors, lookup::Creditors, D::None,
     "Dates"},
    {code::ProfitAnalysisByInvoiceReportPrint, "Print Profit Analysis By Invoice Report", "qryProfit",
     "pDbprofit", "repProf.rtm", "PROFANLY.PDF", "Invoice Numbers (Press F2 To Select)",
     lookup::DebtorInvoices, D::None, "Dates"},
    {code::PaymentHistoryStatementPrint, "Print Payment History Statement", "qryPayhist", "pDbpayhist",
     "repPayh.rtm", "PAYHIST.PDF", kDebtors, lookup::Debtors, D::Both, "Dates"},
    {code::GlTransactionsListWithNonNormalGstSelectionsPrint,
     "Print GL Transactions List With Non-Normal GST Selections", "qryGlnon", "pDbGlnon", "repGlnon.rtm",
     "GLNON.PDF", "", lookup::Debtors, D::Both, "Transaction Dates"},
    {code::ChartOfAccountsPrint, "Print Chart Of Accounts", "qryChartac", "pDbchartac", "repChart.rtm",
     "CHARTACS.PDF", kGlCodes, lookup::GlAccounts, D::None, "Dates"},
    {code::TrialBalancePrint, "Print Trial Balance", "qryTb", "pDbtb", "repTb.rtm", "TBALANCE.PDF", kGlCodes,
     lookup::GlAccounts, D::Both, "Dates"},
    {code::GroupReportPrint, "Print Group Report ", "qryGrprep", "pDbgrprep", "repGrrep.rtm", "GROUPREP.PDF",
     "Group Codes (Press F2 To Select)", lookup::GlGroups, D::AsAt, "Date"},
    {code::GeneralLedgerPrint, "Print General Ledger", "qryGlgr", "pDbglgr", "repGlgr.rtm", "GLEDGER.PDF",
     kGlCodes, lookup::GlAccounts, D::Both, "Dates"},
    {code::TrendAnalysisReportPrint, "Print Trend Analysis Report", "qryTrend", "pDbtrend", "repTrend.rtm",
     "TREND.PDF", kGlCodes, lookup::GlAccounts, D::AsAt, "Date"},
    {code::ListOfGlAccountBalancesPrint, "Print List Of GL Account Balances", "qryGlacsum", "pDbdlgr",
     "repGlasm.rtm", "GLACSUM.PDF", "Group Code (Press F2 To Select)", lookup::GlGroups, D::AsAt, "Date"},
    {code::GlTransactionsWithTaxCodesPrint, "Print GL Transactions With Tax Codes", "qryGltrantax",
     "pDbgltrantax", "repGltax.rtm", "GLTRNTAX.PDF", kGlCodes, lookup::GlAccounts, D::Both, "Dates"},
    {code::StockDataListPrint, "Print Stock Data List", "qryStocklst", "pDbstocklst", "repStlst.rtm",
     "STOKLIST.PDF", kStockCodes, lookup::StockItems, D::None, "Dates"},
    {code::StocktakeWorksheetPrint, "Print Stocktake Worksheet", "qryStocklst", "pDbstocklst",
     "repStake.rtm", "STOKTAKE.PDF", kStockCodes, lookup::StockItems, D::None, "Dates"},
    {code::BarcodesPrint, "Print Barcodes", "qryBarcode", "pDbbarcode", "repbcode.rtm", "BARCODE.PDF",
     kStockCodes, lookup::StockItems, D::None, "Dates"},
    {code::StockMovementReportPrint, "Print Stock Movement Report", "qrystkmv", "pDbstkmv", "repStmvd.rtm",
     "STOKMOVE.PDF", kStockCodes, lookup::StockItems, D::Both, "Dates"},
    {code::StockValuationReportPrint, "Print Stock Valuation Report", "qryStkv", "pDbstkv", "repStkv.rtm",
     "STKVALUE.PDF", kStockCodes, lookup::StockItems, D::Both, "Dates"},
    {code::ReceiptsFromSuppliersReportPrint, "Print Receipts From Suppliers Report", "qryRctsupp",
     "pDbRctsupp", "repRctsu.rtm", "RCTSUPP.PDF", kCreditors, lookup::Creditors, D::Both, "Dates"},
    {code::AssetCategoriesListPrint, "Print Asset Categories list", "qryAsscat", "pDbdlgr", "repacat.rtm",
     "ASSETCAT.PDF", "Category Codes (Press F2 To Select)", lookup::AssetCategories, D::None, "Dates"},
    {code::AssetWarrantyExpiryListPrint, "Print Asset Warranty Expiry list", "qryWarexp", "pDbdlgr",
     "repawar.rtm", "WARRANTY.PDF", "", lookup::Debtors, D::Both, "Warranty Expiry Dates"},
    {code::AssetLabelsPrint, "Print Asset Labels", "qryAsslbl", "pDbdlgr", "repalbl.rtm", "ASSETLBL.PDF",
     kAssetCodes, lookup::Assets, D::None, "Dates"},
    {code::AssetDepreciationAmortisationListPrint, "Print Asset Depreciation/Amortisation List",
     "qryAssdepn", "pDbdlgr", "repadepn.rtm", "ASSETDPN.PDF", kAssetCodes, lookup::Assets, D::Both,
     "Transaction Dates"},
    {code::AssetCostAdditionListPrint, "Print Asset Cost Addition List", "qryAssdepn", "pDbdlgr",
     "repadepn.rtm", "ASSETDPN.PDF", kAssetCodes, lookup::Assets, D::Both, "Transaction Dates"},
    {code::AssetDisposalListPrint, "Print Asset Disposal List", "qryAssdepn", "pDbdlgr", "repadepn.rtm",
     "ASSETDPN.PDF", kAssetCodes, lookup::Assets, D::Both, "Transaction Dates"},
    {code::AssetRevaluationListPrint, "Print Asset Revaluation List", "qryAssdepn", "pDbdlgr",
     "repadepn.rtm", "ASSETDPN.PDF", kAssetCodes, lookup::Assets, D::Both, "Transaction Dates"},
    {code::AssetScrapListPrint, "Print Asset Scrap List", "qryAssdepn", "pDbdlgr", "repadepn.rtm",
     "ASSETDPN.PDF", kAssetCodes, lookup::Assets, D::Both, "Transaction Dates"},
    {code::AssetRepairsAndMaintenanceListPrint, "Print Asset Repairs And Maintenance List", "qryAssdepn",
     "pDbdlgr", "repadepn.rtm", "ASSETDPN.PDF", kAssetCodes, lookup::Assets, D::Both, "Transaction Dates"},
    {code::TwelveMonthDepreciationListPrint, "Print 12 Month Depreciation List", "qry12ass", "pDbdlgr",
     "rep12ass.rtm", "12ASSET.PDF", kAssetCodes, lookup::Assets, D::Both, "Dates"},
    {code::ExpenseLimitsListPrint, "Print Expense Limits List", "qryExlimit", "pDbdlgr", "repExlmt.rtm",
     "EXLIMIT.PDF", kEmployeeCodes, lookup::EmployeesWithExpenseLimits, D::None, "Dates"},
    {code::ExpenseClaimsListPrint, "Print Expense Claims List", "qryExclaimlst", "pDbdlgr", "repExclm.rtm",
     "EXCLAIM.PDF", kEmployeeCodes, lookup::EmployeesWithExpenseLimits, D::Both, "Claim Dates"},
    {code::ExpenseClaimsAnalysisByEmployeesPrint, "Print Expense Claims Analysis Report By Employees",
     "qryExanly", "pDbdlgr", "repExany.rtm", "EXANLY.PDF", kEmployeeCodes,
     lookup::EmployeesWithExpenseLimits, D::Both, "Claim Dates"},
    {code::ExpenseClaimsAnalysisByExpensesPrint, "Print Expense Claims Analysis Report By Expenses",
     "qryExanly", "pDbdlgr", "repExany.rtm", "EXANLY.PDF", "Expense Codes (Press F2 To Select)",
     lookup::ClaimedExpenseAccounts, D::Both, "Claim Dates"},
    {code::ExpenseClaimsAnalysisByDatesPrint, "Print Expense Claims Analysis Report By Dates", "qryExanly",
     "pDbdlgr", "repExan2.rtm", "EXANLY.PDF", "", lookup::Debtors, D::Both, "Claim Dates"},
    {code::WarrantyListPrint, "Print Warranty List", "qryWlist", "pDbdlgr", "repWlist.rtm", "WARRLIST.PDF",
     kWarrantyNos, lookup::Warranties, D::Both, "Warranty Dates"},
    {code::WarrantyClaimsListPrint, "Print Warranty Claims List", "qryWclist", "pDbdlgr", "repWclst.rtm",
     "WARCLIST.PDF", kWarrantyNos, lookup::Warranties, D::Both, "Transaction Dates"},
};

// LedgerEmailKind picks these entries by position, so a new kind belongs at the end. Inserting one
// earlier would pair the statement, reminder or payment history code with another document's kind
// and opt-in column.
constexpr TLedgerEmailKind kEmail[] = {
    {"stmt", "statement", "arpemailstmt"},
    {"rmd", "reminder", "arpemailrmd"},
    {"payh", "payment history statement", "arpemailpayh"},
};

}  // namespace

// The list is built from the table at the first call and kept for the rest of the program, so the
// returned reference stays valid and repeated calls cost nothing. C++ guarantees that the static
// is initialised once even if two threads arrive together.
const std::vector<int>& LedgerReportCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> all;
    for (const TRow& r : kRows) all.push_back(r.Code);
    return all;
  }();
  return codes;
}

// Returns a pointer into the constant table, which the caller must not free. A null result is an
// ordinary answer meaning the code has no e-mail form, and LedgerCodeLayout uses exactly that to
// set its Email flag.
const TLedgerEmailKind* LedgerEmailKind(int code) {
  switch (code) {
    case code::DebtorsStatementOfAccountsPrint: return &kEmail[0];
    case code::ReminderLettersPrint: return &kEmail[1];
    case code::PaymentHistoryStatementPrint: return &kEmail[2];
    default: return nullptr;
  }
}

// Builds the whole layout and reads one field from it, so the rule cannot drift from what the
// dialog is given. The zero date is harmless here because the first fiscal date goes into the
// group report's caption and has no part in choosing the rule.
TLedgerDateRule LedgerDateRule(int code) {
  const auto layout = LedgerCodeLayout(code, 0);
  return layout ? layout->DateRule : TLedgerDateRule::Ordered;
}

// True for the Unordered rule alone. FiscalStart and TwelveMonths also differ from the plain
// check, but they give false here, so callers that care about those two must ask LedgerDateRule.
bool LedgerDatesUnordered(int code) { return LedgerDateRule(code) == TLedgerDateRule::Unordered; }

// Works in two stages: fields that every code has come from the table row, then the switch sets
// what is special. Anything neither stage touches keeps the default written in TLedgerCodeLayout,
// such as one pass, the Ordered rule and focus on the range.
std::optional<TLedgerCodeLayout> LedgerCodeLayout(int code, TDateTime firstFiscalDate) {
  const TRow* row = nullptr;
  // The loop runs to the end without a break, so if a code were entered twice the later row would
  // win. The pointer refers to the static table and stays valid after the loop.
  for (const TRow& r : kRows)
    if (r.Code == code) row = &r;
  // This must come before the copying below, which reads through the pointer without a further
  // test.
  if (!row) return std::nullopt;
  TLedgerCodeLayout l;
  l.Code = code;
  l.Caption = row->Caption;
  l.Query = row->Query;
  l.Pipeline = row->Pipeline;
  l.Template = row->Template;
  l.DefaultFile = row->DefaultFile;
  l.RangeCaption = row->Range;
  l.LookupKind = row->Lookup;
  l.Dates = row->Dates;
  l.DateCaption = row->DateCaption;
  // Derived from the e-mail table and not stored in the row, so adding a kind there is enough to
  // offer e-mail for the code.
  l.Email = LedgerEmailKind(code) != nullptr;
  // The side follows from the look-up kind: a row that picks creditors is a creditors' report.
  // This also covers receipts from suppliers, which has no debtors' twin in the table.
  l.Creditors = row->Lookup == lookup::Creditors;
  // The row's caption ends in a space so that the bracket can follow directly, giving for instance
  // "Print Group Report (First Fiscal Date: 01/04/2024)". The separator is set explicitly because
  // a slash in a Delphi style date format stands for the configured separator, not for a literal
  // slash.
  if (code == code::GroupReportPrint) {
    TFormatSettings fs;
    fs.DateSeparator = '/';
    l.Caption += "(First Fiscal Date: " + FormatDateTime("dd/mm/yyyy", firstFiscalDate, fs) + ")";
  }
  using enum TLedgerTick;
  // A box assigned as {true, caption} leaves its tick at Kept, so the dialog does not force it
  // either way. A third value of On asks for it to be ticked at showing. Codes with nothing
  // special fall through to the default case and still get a full layout from their row.
  switch (code) {
    case code::DebtorsLedgerPrint:
    case code::CreditorsLedgerPrint:
      l.Unpaid = {true, "Sho&w Summarised Amounts Only"};
      l.Orderbyinv = {true, kByDocument};
      l.Summary = {true, kSeparatePage};
      // Lifts the default by which the order box and the summary box untick each other. For these
      // ledgers the second box asks for separate pages, which can go together with ordering by
      // document.
      l.SummaryExcludesOrder = false;
      break;
    case code::DebtorsStatementOfAccountsPrint:
      l.Unpaid = {true, "Sho&w Summarised Amounts Only"};
      l.Orderbyinv = {true, kByDocument};
      // The By Days box is not shown for statements, yet its tick is still set. Setting Tick alone
      // leaves Shown false, so the hidden box gets a known state.
      l.Bydays.Tick = Off;
      l.Remarks = true;
      l.Passes = 2;
      l.Statement = true;
      break;
    case code::DebtorsAgeingReportPrint:
    case code::CreditorsAgeingReportPrint:
      l.Zero = {true, kSeparatePage};
      // Another hidden box with a forced state: Unpaid stays out of sight for the ageing reports
      // but is ticked.
      l.Unpaid.Tick = On;
      l.Orderbyinv = {true, kByDocument};
      l.Summary = {true, "Summar&y Report"};
      l.Bydays = {true, "A&ge By Days"};
      // With By Days ticked the report uses repDaged.rtm, the same template as in the table row,
      // and without it repDagem.rtm. If the row's template changes, the first of these names
      // should be looked at too.
      l.BydaysTemplate = "repDaged.rtm";
      l.NoBydaysTemplate = "repDagem.rtm";
      l.DateRule = TLedgerDateRule::Unordered;
      break;
    case code::ListOfDebtorsAccountBalancesPrint:
    case code::ListOfCreditorsAccountBalancesPrint:
    case code::ListOfOutstandingDebtorsInvoicesPrint:
    case code::ListOfOutstandingCreditorsInvoicesPrint:
      // These four codes show a single "As At" date, so there is no pair whose order could be
      // checked.
      l.DateRule = TLedgerDateRule::Unordered;
      break;
    case code::ReminderLettersPrint:
      l.Remind = true;
      break;
    case code::FastestPayingDebtorsListPrint:
    case code::SlowestPayingDebtorsListPrint:
    case code::ExpenseClaimsAnalysisByDatesPrint:
    case code::AssetWarrantyExpiryListPrint:
    case code::GlTransactionsListWithNonNormalGstSelectionsPrint:
      // These are the codes whose row has an empty range caption. With the range fields hidden,
      // the focus has to start at the output options.
      l.Focus = TLedgerFocus::Output;
      break;
    case code::DebtorsGstVerificationStatusReportPrint:
    case code::CreditorsGstVerificationStatusReportPrint:
      l.RangesCaption = "Selection Range";
      break;
    case code::TrialBalancePrint:
      l.Remember = TLedgerRemember::Always;
      break;
    case code::GroupReportPrint:
      // The report shows one date, and its lower limit is the same first fiscal date that was
      // written into the caption above.
      l.DateRule = TLedgerDateRule::FiscalStart;
      break;
    case code::GeneralLedgerPrint:
      // The box names do not tell their use here: Orderbyinv asks for separate pages and Summary
      // chooses the order, the reverse of the two ledger codes at the top. Whoever reads these
      // ticks must look at the code first.
      l.Unpaid = {true, "Print F&ull Descriptions"};
      l.Orderbyinv = {true, kSeparatePage};
      l.Summary = {true, "Order B&y Tran. Ref. Followed By Additional Ref."};
      l.Gltype = true;
      l.SummaryExcludesOrder = false;
      break;
    case code::TrendAnalysisReportPrint:
      l.Zero = {true, "Consolida&te Codes"};
      l.Gltype = true;
      l.Remember = TLedgerRemember::Always;
      l.TrendCharts = true;
      break;
    // The list of GL account balances takes one group code, or every group.
    case code::ListOfGlAccountBalancesPrint:
      // With one group code there is no ending code to fill in, and the date is taken before the
      // range when the focus is placed.
      l.OneGroup = true;
      l.Focus = TLedgerFocus::DateThenRange;
      l.DateRule = TLedgerDateRule::Unordered;
      break;
    case code::GlTransactionsWithTaxCodesPrint:
      l.Zero = {true, kSeparatePage};
      break;
    case code::StockDataListPrint:
      // The box starts ticked, so the detailed template is the one used unless the user clears it.
      // Both names must be filled in, since an empty name means that the row's single template
      // applies.
      l.Zero = {true, "Detailed Report", On};
      l.ZeroTemplate = "repstlst.rtm";
      l.NoZeroTemplate = "repstlss.rtm";
      l.Barcodes = true;
      break;
    case code::StocktakeWorksheetPrint:
      l.Zero = {true, "Do Not Print C&urrent Quantities", On};
      l.Barcodes = true;
      break;
    case code::BarcodesPrint:
      l.Lines = true;
      l.Barcodes = true;
      break;
    // The stock reports run on the stored costs.
    case code::StockMovementReportPrint:
      l.Zero = {true, kSeparatePage};
      l.PrinterCaption = kWidePaper;
      l.StaleCostsNotice = true;
      l.Barcodes = true;
      break;
    case code::StockValuationReportPrint:
      l.Zero = {true, "Incl&ude Stocks With No C/F Quantities"};
      l.PrinterCaption = kWidePaper;
      l.StaleCostsNotice = true;
      l.Barcodes = true;
      break;
    case code::TwelveMonthDepreciationListPrint:
      // The period must cover twelve whole months, for example 01/04/2024 to 31/03/2025. Dates for
      // this code are not kept when the dialog closes, unlike the default of keeping them when
      // they are valid.
      l.DateRule = TLedgerDateRule::TwelveMonths;
      l.Remember = TLedgerRemember::Never;
      break;
    case code::WarrantyListPrint:
      // Ticked at showing, so the date range is applied to purchase dates unless the user clears
      // the box for expiry dates.
      l.Zero = {true, "&Use Purchase Dates (Alternative is Expiry Dates)", On};
      break;
    case code::WarrantyClaimsListPrint:
      l.Zero = {true, "Get All Claims &Until Ending Date (Starting Date Ignored)"};
      break;
    case code::ProfitAnalysisByInvoiceReportPrint:
      l.Zero = {true, "Sort &By Invoice Date"};
      l.PrinterCaption = kWidePaper;
      break;
    default:
      break;
  }
  return l;
}

}  // namespace tb
