// The rows of the main window's command table (dispatch.h). Codes and Tags are data: the shared
// handlers' name comparisons are resolved here, one row per component. Every code is a name of
// the code catalogue (app/helpers/modulecodes.h); dispatch_table_test.cpp holds the two together.
#include <algorithm>
#include <array>

#include "app/helpers/modulecodes.h"
#include "shell/dispatch.h"

namespace tb::shell {

namespace {

using C = TCommandCheck;
using F = TFollowUp;

// Shared by rows that open the same form class for different kinds of data, so the Tag has to tell
// the form which one is wanted. Each row with this target therefore repeats its module code as its
// Tag: mnuCurrency and mnuState agree in handler, check, target and follow-up and differ just in
// component and code. Don't infer this target from the handler name, though. mnuAssetcat, mnuAsset
// and mnuEmaillog are bound to mnuSpClick too, yet they open TfrmAcatbrow, TfrmAssetbrow and
// TfrmMainemaillog.
constexpr std::string_view kSpbrow = "TfrmSpbrow";
// Each row with this target uses C::Document, and no other row does. RunEntry then calls
// CheckRetainedEarningsCode first, CheckModuleAccess second and, when GlModuleOn is set,
// CheckDefaultGlCodes last, so the warning about default GL codes reaches just those users who
// passed the access check. With the GL module off the last step is skipped. A new document row
// given C::Access would still open the form, but without either of the two GL checks. mnuGltran
// needs the first of them alone and so uses C::RetainedEarnings with its own form.
constexpr std::string_view kRctbrow = "TfrmRctbrow";
// Serves consignment rows of both ledgers: sales and returns for debtors; receipts, sales and
// returns for creditors. The Tag, equal to the module code in each of these rows, separates them.
// Debtors' deliveries are the exception: mnuCsndlvr goes to kRctbrow with C::Document, while the
// creditors' receipts stay here with plain C::Access. The creditor commands appear twice, as
// mnuCsncrct2 in the menu and mnuCsncrct in the pop-up for instance, so a change to the code,
// check or target of one row has to be made in its twin as well.
constexpr std::string_view kCsn = "TfrmCsn";
// Three commands share this form class and each needs a different follow-up. mnuClosegl has
// F::YearEnd, mnuBfst has F::BringForward and mnuRemcwlog has F::None. For the first two, RunEntry
// sets the DialogResult slot to 0 before the form opens and starts the automatic job after it only
// if the slot then holds 1, so a 1 left by an earlier run can't trigger a rebuild or cost refresh.
// mnuClosegl passes Tag 0, which leaves the form its own Tag, although its access check uses a
// real module code; the other two pass their code as Tag.
constexpr std::string_view kClosegl = "TfrmClosegl";
// Taken from the constant in dispatch.h instead of being spelled again, because
// RegisterStandardScreens registers the dialog under that same constant. If the two spellings
// drifted apart, ScreenRegistered would fail and each report row with this target would answer
// SNotAvailable. The registered runner, RunReportsDialog, passes its argument straight to SetTag,
// even when it is 0, so a row here must carry its report's code as Tag as well as in the Code
// column. Code just decides access and doesn't reach the dialog.
constexpr std::string_view kReports = kReportsDialog;
// Also registered through its dispatch.h constant and run by RunReportsDialog, so the rule that
// Tag repeats the code holds here too. Which of the two report dialogs a command needs doesn't
// follow from its menu: under the stock ledger mnuStocklist opens this one and mnuPricelist opens
// kReports. A row moved to the wrong dialog still compiles and passes its access check, but hands
// that dialog the code of a report from the other group.
constexpr std::string_view kRepdlgr = kRepdlgrDialog;
// Used by mnuPl and mnuBs, which share the handler mnuPlClick and are told apart by the Tag: the
// profit and loss code for one, the balance sheet code for the other. Both rows answer
// SNotAvailable as long as no screen is registered under this name. DispatchCommand tests that
// before RunEntry, so the user isn't asked to log in for a dialog that can't open.
constexpr std::string_view kBspl = kBsplDialog;

// Columns follow the field order of TCommandEntry. Code and Tag are both int32_t, so swapping them
// compiles without complaint: mnuReset would then skip to a check with code 0 and pass its module
// code as Tag. Component names must be unique, since a search stops at the first match. A target
// starting with "=" is dispatched again by name: spdCsndlv holds "=mnuCsndlvr", so the click ends
// in the mnuCsndlvr row with that row's code and checks. Such a row must not lead back to itself,
// or the dispatch would recurse without end.
constexpr std::array kTable = std::to_array<TCommandEntry>({
    // "&File"
    {"mnuBackup", "mnuBackupClick", code::BackupDataFiles, "TfrmBackup", code::BackupDataFiles, C::Access, F::LastBackup},
    {"mnuRestore", "mnuBackupClick", code::RestoreDataFiles, "TfrmBackup", code::RestoreDataFiles, C::Access, F::LastBackup},
    {"mnuReset", "mnuResetClick", code::ResetDataFiles, "TfrmReset", 0, C::Access, F::Reset},
    {"mnuSnapshot", "mnuSnapshotClick", code::StartSnapshotProgram, "tool:Snapshot", 0, C::Own, F::None},
    {"mnuExit", "mnuExitClick", 0, "tool:Exit", 0, C::None, F::None},
    {"mnuUpdreplist", "mnuUpdreplistClick", 0, "tool:UpdateReplist", 0, C::None, F::None},
    {"mnuErrortest", "mnuErrortestClick", 0, "", 0, C::None, F::None},
    {"mnuIncdate", "mnuIncdateClick", 0, "tool:IncrementDates", 0, C::None, F::None},
    {"mnuImpeinv", "mnuImpeinvClick", 0, "TfrmImpeinv", 0, C::None, F::None},
    // "&GLedger"
    {"mnuGlcode", "mnuGlcodeClick", code::GlCodesManage, "TfrmMaingl", 0, C::Access, F::None},
    {"mnuGltype", "mnuSpClick", code::TransactionTypesManage, kSpbrow, code::TransactionTypesManage, C::Access, F::None},
    {"mnuGltran", "mnuGltranClick", code::GlTransactionsManage, "TfrmGltranb", code::GlTransactionsManage, C::RetainedEarnings, F::None},
    {"mnuChartacs", "mnuChartacsClick", code::ChartOfAccountsPrint, kRepdlgr, code::ChartOfAccountsPrint, C::Access, F::None},
    {"mnuTb", "mnuChartacsClick", code::TrialBalancePrint, kRepdlgr, code::TrialBalancePrint, C::Access, F::None},
    {"mnuGrouprep", "mnuChartacsClick", code::GroupReportPrint, kRepdlgr, code::GroupReportPrint, C::Access, F::None},
    {"mnuGlgrprn", "mnuChartacsClick", code::GeneralLedgerPrint, kRepdlgr, code::GeneralLedgerPrint, C::Access, F::None},
    {"mnuTrend", "mnuChartacsClick", code::TrendAnalysisReportPrint, kRepdlgr, code::TrendAnalysisReportPrint, C::Access, F::None},
    {"mnuPl", "mnuPlClick", code::ProfitAndLossAccountPrint, kBspl, code::ProfitAndLossAccountPrint, C::Access, F::None},
    {"mnuBs", "mnuPlClick", code::BalanceSheetPrint, kBspl, code::BalanceSheetPrint, C::Access, F::None},
    {"mnuBankrec", "mnuBankrecClick", code::BankReconciliation, "TfrmBankrec", 0, C::Access, F::None},
    {"mnuFormat", "mnuFormatClick", code::FinancialStatementFormatEditor, "TfrmFormed", 0, C::Access, F::None},
    {"mnuLastyr", "mnuLastyrClick", 0, "TfrmLastyear", 0, C::None, F::None},
    {"mnuBudget", "mnuBudgetClick", code::BudgetsManage, "TfrmBudget", 0, C::Access, F::None},
    {"mnuDrill", "mnuDrillClick", code::AuditPostedTransactions, "TfrmDrilldown", 0, C::Access, F::None},
    {"mnuRecreate", "mnuRecreateClick", 0, "tool:RecreateGlast", 0, C::None, F::None},
    // "&DLedger"
    {"mnuArdata", "mnuSpClick", code::DebtorsManage, kSpbrow, code::DebtorsManage, C::Access, F::None},
    {"mnuQuote", "mnuArdnClick", code::QuotationsManage, kRctbrow, code::QuotationsManage, C::Document, F::None},
    {"mnuItem2inv", "mnuItem2invClick", code::ItemsToInvoiceManage, "TfrmItem2invb", 0, C::Access, F::None},
    {"mnuCsndlvr", "mnuArdnClick", code::DebtorsConsignmentDeliveriesManage, kRctbrow, code::DebtorsConsignmentDeliveriesManage, C::Document, F::None},
    {"mnuCsnsale", "mnuCsnsaleClick", code::DebtorsConsignmentSalesManage, kCsn, code::DebtorsConsignmentSalesManage, C::Access, F::None},
    {"mnuCsnretn", "mnuCsnsaleClick", code::DebtorsConsignmentReturnsManage, kCsn, code::DebtorsConsignmentReturnsManage, C::Access, F::None},
    {"mnuConsignstat", "mnuCustlistClick", code::DebtorConsignmentStatusReportPrint, kReports, code::DebtorConsignmentStatusReportPrint, C::Access, F::None},
    {"mnuArinv", "mnuArdnClick", code::DebtorsInvoicesManage, kRctbrow, code::DebtorsInvoicesManage, C::Document, F::None},
    {"mnuArcn", "mnuArdnClick", code::DebtorsCreditNotesManage, kRctbrow, code::DebtorsCreditNotesManage, C::Document, F::None},
    {"mnuArdn", "mnuArdnClick", code::DebtorsDebitNotesManage, kRctbrow, code::DebtorsDebitNotesManage, C::Document, F::None},
    {"mnuArrefund", "", 0, "", 0, C::None, F::None},
    {"mnuArob", "mnuArobClick", code::DebtorsOpeningBalancesManage, "TfrmArpob", code::DebtorsOpeningBalancesManage, C::Access, F::None},
    {"mnuPrice", "mnuPriceClick", code::PriceTableManage, "TfrmPricebrow", 0, C::Access, F::None},
    {"mnuSp", "mnuSpClick", code::SalesmenManage, kSpbrow, code::SalesmenManage, C::Access, F::None},
    {"mnuCustlist", "mnuCustlistClick", code::DebtorsListPrint, kReports, code::DebtorsListPrint, C::Access, F::None},
    {"mnuPdlgr", "mnuPdlgrClick", code::DebtorsLedgerPrint, kRepdlgr, code::DebtorsLedgerPrint, C::Access, F::None},
    {"mnuDstmt", "mnuPdlgrClick", code::DebtorsStatementOfAccountsPrint, kRepdlgr, code::DebtorsStatementOfAccountsPrint, C::Access, F::None},
    {"mnuDageing", "mnuPdlgrClick", code::DebtorsAgeingReportPrint, kRepdlgr, code::DebtorsAgeingReportPrint, C::Access, F::None},
    {"mnuRemind", "mnuPdlgrClick", code::ReminderLettersPrint, kRepdlgr, code::ReminderLettersPrint, C::Access, F::None},
    {"mnuDlbl", "mnuPdlgrClick", code::DebtorMailingLabelsPrint, kRepdlgr, code::DebtorMailingLabelsPrint, C::Access, F::None},
    {"mnuFastpay", "mnuPdlgrClick", code::FastestPayingDebtorsListPrint, kRepdlgr, code::FastestPayingDebtorsListPrint, C::Access, F::None},
    {"mnuSlowpay", "mnuPdlgrClick", code::SlowestPayingDebtorsListPrint, kRepdlgr, code::SlowestPayingDebtorsListPrint, C::Access, F::None},
    {"mnuDracsum", "mnuAcsumClick", code::ListOfDebtorsAccountBalancesPrint, kRepdlgr, code::ListOfDebtorsAccountBalancesPrint, C::Access, F::None},
    {"mnuOutdrinv", "mnuAcsumClick", code::ListOfOutstandingDebtorsInvoicesPrint, kRepdlgr, code::ListOfOutstandingDebtorsInvoicesPrint, C::Access, F::None},
    {"mnuDgstvstat", "mnuAcsumClick", code::DebtorsGstVerificationStatusReportPrint, kRepdlgr, code::DebtorsGstVerificationStatusReportPrint, C::Access, F::None},
    {"mnuProfit", "mnuAcsumClick", code::ProfitAnalysisByInvoiceReportPrint, kRepdlgr, code::ProfitAnalysisByInvoiceReportPrint, C::Access, F::None},
    {"mnuPayhist", "mnuAcsumClick", code::PaymentHistoryStatementPrint, kRepdlgr, code::PaymentHistoryStatementPrint, C::Access, F::None},
    {"mnuSabyarp", "mnuCustlistClick", code::SalesAnalysisByDebtorsPrint, kReports, code::SalesAnalysisByDebtorsPrint, C::Access, F::None},
    {"mnuSabydrstk", "mnuCustlistClick", code::SalesAnalysisByDebtorsAndStocksPrint, kReports, code::SalesAnalysisByDebtorsAndStocksPrint, C::Access, F::None},
    {"mnuSabystk", "mnuCustlistClick", code::SalesAnalysisByStocksPrint, kReports, code::SalesAnalysisByStocksPrint, C::Access, F::None},
    {"mnuSabyarea", "mnuCustlistClick", code::SalesAnalysisByStatesPrint, kReports, code::SalesAnalysisByStatesPrint, C::Access, F::None},
    {"mnuSabydate", "mnuCustlistClick", code::SalesAnalysisByInvoiceDatesPrint, kReports, code::SalesAnalysisByInvoiceDatesPrint, C::Access, F::None},
    {"mnuSabysp", "mnuCustlistClick", code::SalesAnalysisBySalesmenPrint, kReports, code::SalesAnalysisBySalesmenPrint, C::Access, F::None},
    {"mnuSabypaytype", "mnuCustlistClick", code::SalesAnalysisByPaymentModesPrint, kReports, code::SalesAnalysisByPaymentModesPrint, C::Access, F::None},
    {"mnuSabyarptype", "mnuCustlistClick", code::SalesAnalysisByMsicCodesPrint, kReports, code::SalesAnalysisByMsicCodesPrint, C::Access, F::None},
    {"mnuSabycctype", "mnuCustlistClick", code::SalesAnalysisByCreditCardTypesPrint, kReports, code::SalesAnalysisByCreditCardTypesPrint, C::Access, F::None},
    {"mnuGenconsol", "", 0, "", 0, C::None, F::None},
    {"mnuInv2einv", "", 0, "", 0, C::None, F::None},
    {"mnuExptran4einv", "", 0, "", 0, C::None, F::None},
    {"mnuOnline4einv", "", 0, "", 0, C::None, F::None},
    {"mnuQryeinvstat", "", 0, "", 0, C::None, F::None},
    // "&Cledger"
    {"mnuApdata", "mnuSpClick", code::CreditorsManage, kSpbrow, code::CreditorsManage, C::Access, F::None},
    {"mnuPorder", "mnuArdnClick", code::PurchaseOrdersManage, kRctbrow, code::PurchaseOrdersManage, C::Document, F::None},
    {"mnuCsncrct2", "mnuCsncrctClick", code::CreditorsConsignmentReceiptsManage, kCsn, code::CreditorsConsignmentReceiptsManage, C::Access, F::None},
    {"mnuCsncsale2", "mnuCsncrctClick", code::CreditorsConsignmentSalesManage, kCsn, code::CreditorsConsignmentSalesManage, C::Access, F::None},
    {"mnuCsncretn2", "mnuCsncrctClick", code::CreditorsConsignmentReturnsManage, kCsn, code::CreditorsConsignmentReturnsManage, C::Access, F::None},
    {"mnuCsncstat2", "mnuCsncstatClick", code::CreditorConsignmentStatusReportPrint, kReports, code::CreditorConsignmentStatusReportPrint, C::Access, F::None},
    {"mnuApinv", "mnuArdnClick", code::CreditorsInvoicesManage, kRctbrow, code::CreditorsInvoicesManage, C::Document, F::None},
    {"mnuApcn", "mnuArdnClick", code::CreditorsCreditNotesManage, kRctbrow, code::CreditorsCreditNotesManage, C::Document, F::None},
    {"mnuApdn", "mnuArdnClick", code::CreditorsDebitNotesManage, kRctbrow, code::CreditorsDebitNotesManage, C::Document, F::None},
    {"mnuAprefund", "", 0, "", 0, C::None, F::None},
    {"mnuApob", "mnuArobClick", code::CreditorsOpeningBalancesManage, "TfrmArpob", code::CreditorsOpeningBalancesManage, C::Access, F::None},
    {"mnuClist", "mnuCustlistClick", code::CreditorsListPrint, kReports, code::CreditorsListPrint, C::Access, F::None},
    {"mnuPclgr", "mnuPdlgrClick", code::CreditorsLedgerPrint, kRepdlgr, code::CreditorsLedgerPrint, C::Access, F::None},
    {"mnuCageing", "mnuPdlgrClick", code::CreditorsAgeingReportPrint, kRepdlgr, code::CreditorsAgeingReportPrint, C::Access, F::None},
    {"mnuClbl", "mnuPdlgrClick", code::CreditorMailingLabelsPrint, kRepdlgr, code::CreditorMailingLabelsPrint, C::Access, F::None},
    {"mnuCracsum", "mnuAcsumClick", code::ListOfCreditorsAccountBalancesPrint, kRepdlgr, code::ListOfCreditorsAccountBalancesPrint, C::Access, F::None},
    {"mnuOutcrinv", "mnuAcsumClick", code::ListOfOutstandingCreditorsInvoicesPrint, kRepdlgr, code::ListOfOutstandingCreditorsInvoicesPrint, C::Access, F::None},
    {"mnuCgstvstat", "mnuAcsumClick", code::CreditorsGstVerificationStatusReportPrint, kRepdlgr, code::CreditorsGstVerificationStatusReportPrint, C::Access, F::None},
    // "&SLedger"
    {"mnuStokcat", "mnuSpClick", code::StockCategoriesManage, kSpbrow, code::StockCategoriesManage, C::Access, F::None},
    {"mnuStock", "mnuSpClick", code::StocksManage, kSpbrow, code::StocksManage, C::Access, F::None},
    {"mnuStkrct", "mnuArdnClick", code::StockReceiptsManage, kRctbrow, code::StockReceiptsManage, C::Document, F::None},
    {"mnuStkadj", "mnuArdnClick", code::StockAdjustmentsManage, kRctbrow, code::StockAdjustmentsManage, C::Document, F::None},
    {"mnuStkob", "mnuStkobClick", code::StockOpeningBalancesManage, "TfrmStkob", code::StockOpeningBalancesManage, C::Access, F::None},
    {"mnuRfshcost", "mnuRfshcostClick", code::RefreshStockCosts, "TfrmRfshstk", 0, C::Access, F::None},
    {"mnuBfst", "mnuBfstClick", code::BringForwardStockLedger, kClosegl, code::BringForwardStockLedger, C::Access, F::BringForward},
    {"mnuStocklist", "mnuPdlgrClick", code::StockDataListPrint, kRepdlgr, code::StockDataListPrint, C::Access, F::None},
    {"mnuPricelist", "mnuCustlistClick", code::StockPriceListPrint, kReports, code::StockPriceListPrint, C::Access, F::None},
    {"mnuStkmove", "mnuPdlgrClick", code::StockMovementReportPrint, kRepdlgr, code::StockMovementReportPrint, C::Access, F::None},
    {"mnuReorder", "mnuCustlistClick", code::StockReorderReportPrint, kReports, code::StockReorderReportPrint, C::Access, F::None},
    {"mnuExcess", "mnuCustlistClick", code::ExcessStockReportPrint, kReports, code::ExcessStockReportPrint, C::Access, F::None},
    {"mnuStocktake", "mnuPdlgrClick", code::StocktakeWorksheetPrint, kRepdlgr, code::StocktakeWorksheetPrint, C::Access, F::None},
    {"mnuRctsupp", "mnuPdlgrClick", code::ReceiptsFromSuppliersReportPrint, kRepdlgr, code::ReceiptsFromSuppliersReportPrint, C::Access, F::None},
    {"mnuBinlbl", "mnuCustlistClick", code::BinLabelsPrint, kReports, code::BinLabelsPrint, C::Access, F::None},
    {"mnuStexpiry", "mnuCustlistClick", code::StockExpiryReportPrint, kReports, code::StockExpiryReportPrint, C::Access, F::None},
    {"mnuStkvalue", "mnuPdlgrClick", code::StockValuationReportPrint, kRepdlgr, code::StockValuationReportPrint, C::Access, F::None},
    {"mnuBarcode", "mnuPdlgrClick", code::BarcodesPrint, kRepdlgr, code::BarcodesPrint, C::Access, F::None},
    // "GS&T"
    {"mnuTaxcode", "mnuSpClick", code::TaxCodesManage, kSpbrow, code::TaxCodesManage, C::Access, F::None},
    {"mnuTaxanly", "mnuSpClick", code::TaxAnalysisCodesManage, kSpbrow, code::TaxAnalysisCodesManage, C::Access, F::None},
    {"mnuBdebts", "mnuBdebtsClick", code::BadDebtsManage, "TfrmBdebts", code::BadDebtsManage, C::Access, F::None},
    {"mnuCga", "mnuCgaClick", code::CapitalGoodsAdjustmentCgaDataManage, "TfrmCgacalc", 0, C::Access, F::None},
    {"mnuExpgaf", "mnuExpgafClick", code::ExportPrintGaf, "TfrmExpgaf", 0, C::Access, F::None},
    {"mnuGstsub", "mnuGstsubClick", code::GstSubmissionDataManage, "TfrmGstsub", 0, C::Access, F::None},
    {"mnuPurlist", "mnuSumacqClick", code::PurchaseListingPrint, kReports, code::PurchaseListingPrint, C::Access, F::None},
    {"mnuSuplist", "mnuSumacqClick", code::SupplyListingPrint, kReports, code::SupplyListingPrint, C::Access, F::None},
    {"mnuSumacq", "mnuSumacqClick", code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint, kReports, code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint, C::Access, F::None},
    {"mnuSumsup", "mnuSumacqClick", code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint, kReports, code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint, C::Access, F::None},
    {"mnuSumadd", "mnuSumacqClick", code::GstSummarySheetForAdditionalInformationPrint, kReports, code::GstSummarySheetForAdditionalInformationPrint, C::Access, F::None},
    {"mnuWorkcdn", "mnuSumacqClick", code::CreditDebitNoteWorkingSheetPrint, kReports, code::CreditDebitNoteWorkingSheetPrint, C::Access, F::None},
    {"mnuWorkbd", "mnuSumacqClick", code::BadDebtsWorkingSheetPrint, kReports, code::BadDebtsWorkingSheetPrint, C::Access, F::None},
    {"mnuWork", "mnuSumacqClick", code::OtherWorkingSheetsPrint, kReports, code::OtherWorkingSheetsPrint, C::Access, F::None},
    {"mnuTranwotax", "mnuSumacqClick", code::TransactionsWithoutTaxCodesListingPrint, kReports, code::TransactionsWithoutTaxCodesListingPrint, C::Access, F::None},
    {"mnuGltrantax", "mnuChartacsClick", code::GlTransactionsWithTaxCodesPrint, kRepdlgr, code::GlTransactionsWithTaxCodesPrint, C::Access, F::None},
    {"mnuGlnon", "mnuChartacsClick", code::GlTransactionsListWithNonNormalGstSelectionsPrint, kRepdlgr, code::GlTransactionsListWithNonNormalGstSelectionsPrint, C::Access, F::None},
    {"mnuSuppexp", "mnuSumacqClick", code::SupplyExpenseTaxAnalysisReportPrint, kReports, code::SupplyExpenseTaxAnalysisReportPrint, C::Access, F::None},
    {"mnuGst03", "mnuSumacqClick", code::Gst03TaxReturnAndExportTapFilePrint, kReports, code::Gst03TaxReturnAndExportTapFilePrint, C::Access, F::None},
    {"mnuAnadj", "mnuSumacqClick", code::AnnualAdjustmentReportPrint, kReports, code::AnnualAdjustmentReportPrint, C::Access, F::None},
    // "x ChqWriter"
    {"mnuCwbank", "mnuCwbankClick", code::BankAccountsManage, "TfrmMaingl", code::BankAccountsManage, C::Access, F::None},
    {"mnuPrnchq", "mnuPrnchqClick", code::WriteCheques, "TfrmPrnchq", 0, C::Access, F::None},
    {"mnuRemcwlog", "mnuRemcwlogClick", code::RemoveChequeWritingHistoryLog, kClosegl, code::RemoveChequeWritingHistoryLog, C::Access, F::None},
    {"mnuChqpaylst", "mnuChqpaylstClick", code::ChequePaymentListPrint, kReports, code::ChequePaymentListPrint, C::Access, F::None},
    {"mnuAllochqlst", "mnuChqpaylstClick", code::AllocatedChequeListPrint, kReports, code::AllocatedChequeListPrint, C::Access, F::None},
    // "x &Employees"
    {"mnuEmp", "mnuEmpClick", code::EmployeeDataManage, "TfrmEmpbrow", code::EmployeeDataManage, C::Access, F::None},
    {"mnuInccodes", "mnuInccodesClick", code::IncomeAndDeductionCodesManage, "TfrmIdbrow", code::IncomeAndDeductionCodesManage, C::Access, F::None},
    // "x Clai&ms"
    {"mnuExlimit", "mnuExlimitClick", code::ExpenseLimitsManage, "TfrmExbrow", 0, C::Access, F::None},
    {"mnuExclaim", "mnuExclaimClick", code::ExpenseClaimsManage, "TfrmWbrow", code::ExpenseClaimsManage, C::Access, F::None},
    {"mnuExlimitlst", "mnuExlimitlstClick", code::ExpenseLimitsListPrint, kRepdlgr, code::ExpenseLimitsListPrint, C::Access, F::None},
    {"mnuExclaimslst", "mnuExlimitlstClick", code::ExpenseClaimsListPrint, kRepdlgr, code::ExpenseClaimsListPrint, C::Access, F::None},
    {"mnuExanlybyemp", "mnuExlimitlstClick", code::ExpenseClaimsAnalysisByEmployeesPrint, kRepdlgr, code::ExpenseClaimsAnalysisByEmployeesPrint, C::Access, F::None},
    {"mnuExanlybyexp", "mnuExlimitlstClick", code::ExpenseClaimsAnalysisByExpensesPrint, kRepdlgr, code::ExpenseClaimsAnalysisByExpensesPrint, C::Access, F::None},
    {"mnuExanlybydate", "mnuExlimitlstClick", code::ExpenseClaimsAnalysisByDatesPrint, kRepdlgr, code::ExpenseClaimsAnalysisByDatesPrint, C::Access, F::None},
    // "x &Assets"
    {"mnuAssetcat", "mnuSpClick", code::AssetCategoriesManage, "TfrmAcatbrow", code::AssetCategoriesManage, C::Access, F::None},
    {"mnuAsset", "mnuSpClick", code::AssetsManage, "TfrmAssetbrow", code::AssetsManage, C::Access, F::None},
    {"mnuAssettran", "mnuAssettranClick", code::AssetTransactionsManage, "TfrmAsstranb", 0, C::Access, F::None},
    {"mnuDepn", "mnuDepnClick", code::ComputeDepreciationAmortisation, "TfrmCompdepn", 0, C::Access, F::None},
    {"mnuAsscatlst", "mnuAsscatlstClick", code::AssetCategoriesListPrint, kRepdlgr, code::AssetCategoriesListPrint, C::Access, F::None},
    {"mnuAsslist", "mnuCustlistClick", code::AssetListPrint, kReports, code::AssetListPrint, C::Access, F::None},
    {"mnuWarranty", "mnuAsscatlstClick", code::AssetWarrantyExpiryListPrint, kRepdlgr, code::AssetWarrantyExpiryListPrint, C::Access, F::None},
    {"mnuAsslbl", "mnuAsscatlstClick", code::AssetLabelsPrint, kRepdlgr, code::AssetLabelsPrint, C::Access, F::None},
    {"mnuDepnlist", "mnuAsscatlstClick", code::AssetDepreciationAmortisationListPrint, kRepdlgr, code::AssetDepreciationAmortisationListPrint, C::Access, F::None},
    {"mnuCostadd", "mnuAsscatlstClick", code::AssetCostAdditionListPrint, kRepdlgr, code::AssetCostAdditionListPrint, C::Access, F::None},
    {"mnuDisposal", "mnuAsscatlstClick", code::AssetDisposalListPrint, kRepdlgr, code::AssetDisposalListPrint, C::Access, F::None},
    {"mnuRevalue", "mnuAsscatlstClick", code::AssetRevaluationListPrint, kRepdlgr, code::AssetRevaluationListPrint, C::Access, F::None},
    {"mnuScrap", "mnuAsscatlstClick", code::AssetScrapListPrint, kRepdlgr, code::AssetScrapListPrint, C::Access, F::None},
    {"mnuRepair", "mnuAsscatlstClick", code::AssetRepairsAndMaintenanceListPrint, kRepdlgr, code::AssetRepairsAndMaintenanceListPrint, C::Access, F::None},
    {"mnuGainloss", "mnuCustlistClick", code::GainLossOnAssetDisposalReportPrint, kReports, code::GainLossOnAssetDisposalReportPrint, C::Access, F::None},
    {"mnu12ass", "mnuAsscatlstClick", code::TwelveMonthDepreciationListPrint, kRepdlgr, code::TwelveMonthDepreciationListPrint, C::Access, F::None},
    // "House&keeping"
    {"mnuPrefer", "mnuPreferClick", code::PreferencesChange, "TfrmPrefer", 0, C::Access, F::Preferences},
    {"mnuCompany", "mnuCompanyClick", code::CompanyDataManage, "TfrmMaincomp", code::CompanyDataManage, C::Access, F::CompanyList},
    {"mnuBatch", "mnuBatchClick", code::BatchesManage, "TfrmBatch", code::BatchesManage, C::Access, F::None},
    {"mnuGlob", "mnuGlobClick", code::GlOpeningBalancesManage, "TfrmGlob", 0, C::Access, F::None},
    {"mnuEmailcnt", "mnuSpClick", code::EmailContentTemplatesManage, kSpbrow, code::EmailContentTemplatesManage, C::Access, F::None},
    {"mnuEmaillog", "mnuSpClick", code::EmailLogsManage, "TfrmMainemaillog", 0, C::Access, F::None},
    {"mnuChgdate", "mnuChgdateClick", 0, "TfrmChgdate", 0, C::None, F::None},
    {"mnuArptype", "mnuSpClick", code::BusinessTypesManage, kSpbrow, code::BusinessTypesManage, C::Access, F::None},
    {"mnuClassify", "mnuSpClick", code::ClassificationCodesDisplay, kSpbrow, code::ClassificationCodesDisplay, C::Access, F::None},
    {"mnuCountry", "mnuSpClick", code::CountryCodesDisplay, kSpbrow, code::CountryCodesDisplay, C::Access, F::None},
    {"mnuCurrency", "mnuSpClick", code::CurrencyCodesDisplay, kSpbrow, code::CurrencyCodesDisplay, C::Access, F::None},
    {"mnuEinvtype", "mnuSpClick", code::EInvoiceTypesDisplay, kSpbrow, code::EInvoiceTypesDisplay, C::Access, F::None},
    {"mnuMSIC", "mnuSpClick", code::MsicCodesDisplay, kSpbrow, code::MsicCodesDisplay, C::Access, F::None},
    {"mnuPaymode", "mnuSpClick", code::PaymentModesDisplay, kSpbrow, code::PaymentModesDisplay, C::Access, F::None},
    {"mnuState", "mnuSpClick", code::StateCodesDisplay, kSpbrow, code::StateCodesDisplay, C::Access, F::None},
    {"mnuTaxtype", "mnuSpClick", code::TaxTypesDisplay, kSpbrow, code::TaxTypesDisplay, C::Access, F::None},
    {"mnuUmstype", "mnuSpClick", code::UmsTypesDisplay, kSpbrow, code::UmsTypesDisplay, C::Access, F::None},
    {"mnuRebuild", "mnuRebuildClick", code::ValidateRebuildLedgers, "TfrmRebuild", code::ValidateRebuildLedgers, C::Access, F::None},
    {"mnuClosegl", "mnuCloseglClick", code::PerformYearEndClosing, kClosegl, 0, C::Access, F::YearEnd},
    {"mnuKdv", "mnuKdvClick", code::PerformAdHocQuery, "TfrmKdv", 0, C::Access, F::None},
    {"mnuUpdrep", "mnuUpdrepClick", code::UpdateReportFiles, "TfrmUpdreport", 0, C::Access, F::None},
    {"mnuImpzkdata", "mnuImpzkdataClick", code::ImportDataFromEarlierProduct, "TfrmImpzkdata", code::ImportDataFromEarlierProduct, C::Access,
     F::DataImport},
    {"mnuImpgi", "mnuImpzkdataClick", code::ImportDataFromGeneralInsuranceProgram, "TfrmImpzkdata", code::ImportDataFromGeneralInsuranceProgram, C::Access, F::DataImport},
    {"mnuImpubs", "mnuImpubsClick", code::ImportCodesFromAnotherAccountingPackage, "TfrmImpubs", 0, C::Access, F::None},
    // "&Security"
    {"mnuUser", "mnuUserClick", code::UsersAndModuleAccessManage, "TfrmUsers", 0, C::Access, F::None},
    {"mnuLogin", "mnuLoginClick", code::Login, "tool:Login", 0, C::Own, F::None},
    {"mnuAtrail", "mnuAtrailClick", code::AuditTrailPrint, kReports, code::AuditTrailPrint, C::Access, F::None},
    // "&Help"
    {"mnuHelp", "mnuHelpClick", 0, "tool:Help", 0, C::None, F::None},
    {"mnuWhatsmew", "mnuWhatsmewClick", 0, "tool:WhatsNew", 0, C::None, F::None},
    {"mnuUpdate", "mnuUpdateClick", code::CheckForUpdate, "tool:UpdateCheck", 0, C::Access, F::None},
    {"mnuZksweb", "mnuZkswebClick", 0, "tool:WebSite", 0, C::None, F::None},
    {"mnuAbout", "mnuAboutClick", 0, "TfrmAbout", 1, C::None, F::None},
    // The ribbon.
    {"spdGlcode", "mnuGlcodeClick", code::GlCodesManage, "TfrmMaingl", 0, C::Access, F::None},
    {"spdGltran", "mnuGltranClick", code::GlTransactionsManage, "TfrmGltranb", code::GlTransactionsManage, C::RetainedEarnings, F::None},
    {"spdDrill", "mnuDrillClick", code::AuditPostedTransactions, "TfrmDrilldown", 0, C::Access, F::None},
    {"spdArdata", "mnuSpClick", code::DebtorsManage, kSpbrow, code::DebtorsManage, C::Access, F::None},
    {"spdQuote", "mnuArdnClick", code::QuotationsManage, kRctbrow, code::QuotationsManage, C::Document, F::None},
    {"spdSo", "spdSoClick", code::OpenSalesOrdersDisplay, "TfrmSohlp", code::OpenSalesOrdersDisplay, C::Access, F::None},
    {"spdItem2inv", "mnuItem2invClick", code::ItemsToInvoiceManage, "TfrmItem2invb", 0, C::Access, F::None},
    {"spdConsign", "spdConsignClick", 0, "popup:popConsign", 0, C::None, F::None},
    {"spdArinv", "mnuArdnClick", code::DebtorsInvoicesManage, kRctbrow, code::DebtorsInvoicesManage, C::Document, F::None},
    {"spdArcn", "mnuArdnClick", code::DebtorsCreditNotesManage, kRctbrow, code::DebtorsCreditNotesManage, C::Document, F::None},
    {"spdArdn", "mnuArdnClick", code::DebtorsDebitNotesManage, kRctbrow, code::DebtorsDebitNotesManage, C::Document, F::None},
    {"spdArrefund", "", 0, "", 0, C::None, F::None},
    {"spdApdata", "mnuSpClick", code::CreditorsManage, kSpbrow, code::CreditorsManage, C::Access, F::None},
    {"spdPorder", "mnuArdnClick", code::PurchaseOrdersManage, kRctbrow, code::PurchaseOrdersManage, C::Document, F::None},
    {"spdConsignc", "spdConsignClick", 0, "popup:popConsignc", 0, C::None, F::None},
    {"spdApinv", "mnuArdnClick", code::CreditorsInvoicesManage, kRctbrow, code::CreditorsInvoicesManage, C::Document, F::None},
    {"spdApcn", "mnuArdnClick", code::CreditorsCreditNotesManage, kRctbrow, code::CreditorsCreditNotesManage, C::Document, F::None},
    {"spdApdn", "mnuArdnClick", code::CreditorsDebitNotesManage, kRctbrow, code::CreditorsDebitNotesManage, C::Document, F::None},
    {"spdAprefund", "", 0, "", 0, C::None, F::None},
    {"spdStock", "mnuSpClick", code::StocksManage, kSpbrow, code::StocksManage, C::Access, F::None},
    {"spdStkadj", "mnuArdnClick", code::StockAdjustmentsManage, kRctbrow, code::StockAdjustmentsManage, C::Document, F::None},
    {"spdPrefer", "mnuPreferClick", code::PreferencesChange, "TfrmPrefer", 0, C::Access, F::Preferences},
    {"spdBackup", "mnuBackupClick", code::BackupDataFiles, "TfrmBackup", code::BackupDataFiles, C::Access, F::LastBackup},
    {"spdLogin", "mnuLoginClick", code::Login, "tool:Login", 0, C::Own, F::None},
    {"spdReminders", "spdRemindersClick", 0, "tool:Reminders", 0, C::None, F::None},
    {"spdModules", "spdModulesClick", 0, "TfrmChgmod", 0, C::None, F::ModuleList},
    {"spdExit", "mnuExitClick", 0, "tool:Exit", 0, C::None, F::None},
    // The debtors' consignment pop-up: its items click the menu commands.
    {"mnuImpcsn", "mnuImpcsnClick", code::PreferencesChange, "TfrmImpcsn", 0, C::Prompt, F::None},
    {"spdCsndlv", "spdCsndlvClick", 0, "=mnuCsndlvr", 0, C::None, F::None},
    {"spdCsnsale", "spdCsndlvClick", 0, "=mnuCsnsale", 0, C::None, F::None},
    {"spdCsnretn", "spdCsndlvClick", 0, "=mnuCsnretn", 0, C::None, F::None},
    {"spdCsnstat", "spdCsndlvClick", 0, "=mnuConsignstat", 0, C::None, F::None},
    // The creditors' consignment pop-up: the same codes as the menu items ending in "2".
    {"mnuCsncrct", "mnuCsncrctClick", code::CreditorsConsignmentReceiptsManage, kCsn, code::CreditorsConsignmentReceiptsManage, C::Access, F::None},
    {"mnuCsncsale", "mnuCsncrctClick", code::CreditorsConsignmentSalesManage, kCsn, code::CreditorsConsignmentSalesManage, C::Access, F::None},
    {"mnuCsncretn", "mnuCsncrctClick", code::CreditorsConsignmentReturnsManage, kCsn, code::CreditorsConsignmentReturnsManage, C::Access, F::None},
    {"mnuCsncstat", "mnuCsncstatClick", code::CreditorConsignmentStatusReportPrint, kReports, code::CreditorConsignmentStatusReportPrint, C::Access, F::None},
});

}  // namespace

// Hands out a view, not a copy: the span points straight at kTable and takes its length from the
// array, so a new row shows up here with no count to update. The array is constexpr at namespace
// scope and its text columns view string literals, so the span and the views in it stay valid for
// the whole run and can be read even during static initialisation. Elements are const; a command
// whose behaviour must change at run time needs its own entry in the component registry, which
// DispatchCommand asks first.
std::span<const TCommandEntry> CommandTable() { return kTable; }

// The pointer refers to the row inside kTable, so the caller must not free it and may keep it, as
// DispatchCommand does while a modal form runs. Null and a row with an empty Target mean different
// things to that caller: an unknown name gives null and the answer SNotAvailable, while
// mnuArrefund is found, has no target and silently does nothing. Deleting such a row would
// therefore make its click show a message. An empty name matches no row and gives null. Being
// found doesn't prove the row will run: mnuBackup has a row, but its registered command takes
// precedence.
const TCommandEntry* FindCommandEntry(std::string_view component) {
  // A linear scan, because the rows stand in menu order and not in name order: mnuBackup,
  // mnuRestore and mnuReset at the top are already unsorted, so a binary search would miss rows.
  // The scan runs once per dispatched name, twice for a forwarded pop-up item: first for
  // spdCsnsale, then for mnuCsnsale. Capturing the string_view by value copies a pointer and a
  // length, not the text; the caller's string has to live only until the search returns, since the
  // result points into the table and not into the argument.
  const auto it = std::find_if(kTable.begin(), kTable.end(), [component](const TCommandEntry& e) {
    // Compares length and every character, with case. Both matter here: mnuCsncsale is a pop-up
    // item and mnuCsncsale2 a menu item, so a prefix test would confuse them, and mnuMSIC is
    // spelled in capitals, so a search for "mnuMsic" finds nothing. A component renamed in the
    // window must be renamed here with the same spelling, and also in any "=" target that names
    // it.
    return e.Component == component;
  });
  // The end iterator stands one past the last row and must not be dereferenced, so the miss is
  // turned into null before the iterator is used. On a hit, &*it makes a plain pointer from the
  // iterator, which the standard allows to be a class type for std::array; returning it directly
  // would not compile with every library.
  return it == kTable.end() ? nullptr : &*it;
}

}  // namespace tb::shell
