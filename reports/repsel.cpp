/*
 * Turns a report's module code, plus the GST switches and the transaction type, into the settings
 * of the selection dialog, using static tables and per-code branches. SelectionLayoutFor starts
 * from the defaults in TSelectionLayout, lets ApplyRanges overwrite the captions, then adds
 * groups, criteria boxes and output options; later steps read what earlier ones wrote, so their
 * order matters. LookupKindFor, LookupFilterFor and SummaryChoiceFor answer separate questions
 * about the same code and share no changing state with the layout. A code that no table names is
 * not an error: it gets the defaults, the debtor invoice look-up, an empty filter and no summary
 * switch.
 */
#include "reports/repsel.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "app/helpers/modulecodes.h"

namespace tb {

namespace {

// Accepts the constexpr arrays, the vectors in the table rows and initializer lists alike, because
// std::begin and std::end work on the three of them. The search is linear, and an empty list gives
// false.
template <class Codes>
bool InList(int code, const Codes& codes) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}
// Needed beside InList because a template parameter cannot be deduced from a braced list; naming
// the initializer_list type lets callers write In(code, {a, b}).
bool In(int code, std::initializer_list<int> codes) { return InList(code, codes); }

// Documents: the range is the document chosen in its browse.
constexpr int kDocuments[] = {
    code::DebtorsInvoicesPrint,    code::QuotationsPrint,           code::PurchaseOrdersPrint,
    code::DebtorsCreditNotesPrint, code::DebtorsDebitNotesPrint,    code::CreditorsDebitNotesPrint,
    code::ConsignmentNotePrint,    code::StatementOfSalesPrint,     code::StatementOfReturnsPrint,
    code::SelfBilledInvoicesPrint, code::WarrantyClaimInvoicesPrint};
// The six document kinds that may go out by e-mail.
constexpr int kEmailDocuments[] = {code::DebtorsInvoicesPrint,    code::QuotationsPrint,
                                   code::DebtorsCreditNotesPrint, code::DebtorsDebitNotesPrint,
                                   code::PurchaseOrdersPrint,     code::CreditorsDebitNotesPrint};
// Read by ApplyCriteria, which gives these codes two order boxes, and by
// IsSalesAnalysisSummaryCode, so the two agree. A code added here also needs a row in kAnalyses
// inside SummaryChoiceFor, or its Summary box gets no template switch. The analyses by credit card
// type and by debtors and stocks are outside this group.
constexpr int kSalesAnalyses[] = {
    code::SalesAnalysisByDebtorsPrint,     code::SalesAnalysisByStocksPrint,
    code::SalesAnalysisByStatesPrint,      code::SalesAnalysisByInvoiceDatesPrint,
    code::SalesAnalysisBySalesmenPrint,    code::SalesAnalysisByMsicCodesPrint,
    code::SalesAnalysisByPaymentModesPrint};

// Number range, order box and date range of one or more codes.
struct TRangeRow {
  // ApplyRanges stops at the first row that holds the code, so a second row for the same code
  // would have no effect.
  std::vector<int> Codes;
  // Null is not the same as having no row: without a row the layout keeps its default "Invoice
  // Numbers (Press F2 To Select)" and "Invoice Dates".
  const char* Numbers;  // null: hidden
  // Also steers the group title: a row with this caption makes SelectionLayoutFor use "Selection
  // Ranges".
  const char* Order;    // null: no order boxes
  const char* Dates;    // null: hidden
};

// Shared by two rows that differ in their date caption, "Transaction Dates" against "Payment
// Dates".
constexpr const char* kTranNos = "Transaction Numbers (Press F2 To Select)";
constexpr const char* kTranOrder = "Order By Transaction N&umber";

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The wording of a number caption matters beyond display: SelectionLayoutFor looks for "Codes" in
// it when it decides on upper case.
const std::vector<TRangeRow>& RangeRows() {
  static const std::vector<TRangeRow> rows = {
      // Document lists.
      {{code::SalesInvoiceListPrint, code::CreditorsInvoiceListPrint, code::WarrantyClaimInvoiceListPrint},
       "Invoice Numbers (Press F2 To Select)",
       "&Order By Invoice N&umber",
       "Invoice Dates"},
      {{code::DebtorsCreditNoteListPrint, code::CreditorsCreditNoteListPrint},
       "Credit Note Numbers (Press F2 To Select)",
       "Order By Credit Note N&umber",
       "Credit Note Dates"},
      {{code::DebtorsDebitNoteListPrint, code::CreditorsDebitNoteListPrint},
       "Debit Note Numbers (Press F2 To Select)",
       "Order By Debit Note N&umber",
       "Debit Note Dates"},
      {{code::QuotationListPrint},
       "Quotation Numbers (Press F2 To Select)",
       "Order By &Quotation Number",
       "Quotation Dates"},
      {{code::PurchaseOrderListPrint},
       "Purchase Order Numbers (Press F2 To Select)",
       "Order By P/Order Number",
       "Purchase Order Dates"},
      {{code::ConsignmentDeliveryListPrint},
       "Consignment Numbers (Press F2 To Select)",
       "Order By Consignment Number",
       "Consignment Dates"},
      {{code::StockReceiptListPrint, code::StockAdjustmentListPrint, code::GlTransactionListPrint,
        code::ExpenseClaimsPaymentListPrint, code::AssetTransactionListPrint},
       kTranNos,
       kTranOrder,
       "Transaction Dates"},
      {{code::SummaryPaymentListPrint}, kTranNos, kTranOrder, "Payment Dates"},
      {{code::DebtorsConsignmentSalesListPrint, code::CreditorsConsignmentSalesListPrint},
       "CSN Sales Numbers (Press F2 To Select)",
       "Order By CSN Sales Number",
       "CSN Sales Dates"},
      {{code::DebtorsConsignmentReturnsListPrint, code::CreditorsConsignmentReturnsListPrint},
       "CSN Return Numbers (Press F2 To Select)",
       "Order By CSN Return Number",
       "CSN Return Dates"},
      {{code::CreditorsConsignmentReceiptsListPrint},
       "CSN Receipt Numbers (Press F2 To Select)",
       "Order By CSN Receipt Number",
       "CSN Receipt Dates"},
      // Documents (dates hidden).
      {{code::DebtorsCreditNotesPrint}, "C/Note Numbers (Press F2 To Select)", nullptr, nullptr},
      {{code::DebtorsDebitNotesPrint, code::CreditorsDebitNotesPrint},
       "D/Note Numbers (Press F2 To Select)",
       nullptr,
       nullptr},
      {{code::QuotationsPrint}, "Quotation Numbers (Press F2 To Select)", nullptr, nullptr},
      {{code::PurchaseOrdersPrint}, "Purchase Order Numbers (Press F2 To Select)", nullptr, nullptr},
      {{code::ConsignmentNotePrint}, "Consignment Numbers (Press F2 To Select)", nullptr, nullptr},
      {{code::StatementOfSalesPrint}, "CSN Sale Numbers (Press F2 To Select)", nullptr, nullptr},
      {{code::StatementOfReturnsPrint}, "CSN Return Numbers (Press F2 To Select)", nullptr, nullptr},
      {{code::DebtorsInvoicesPrint, code::SelfBilledInvoicesPrint, code::WarrantyClaimInvoicesPrint},
       "Invoice Numbers (Press F2 To Select)",
       nullptr,
       nullptr},
      // Lists and analyses.
      {{code::SalesAnalysisByDebtorsPrint}, "Debtor Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{code::SalesAnalysisByStocksPrint}, "Stock Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{code::SalesAnalysisByStatesPrint}, "State Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{code::SalesAnalysisBySalesmenPrint}, "Salesmen Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{code::SalesAnalysisByMsicCodesPrint}, "MSIC Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{code::SalesAnalysisByPaymentModesPrint},
       "Payment Modes (Press F2 To Select)",
       nullptr,
       "Invoice Dates"},
      {{code::SalesAnalysisByInvoiceDatesPrint, code::SalesAnalysisByDebtorsAndStocksPrint},
       nullptr,
       nullptr,
       "Invoice Dates"},
      {{code::SalesAnalysisByCreditCardTypesPrint},
       "Credit Card Type Codes (Press F2 To Select)",
       nullptr,
       "Invoice Dates"},
      {{code::StockPriceListPrint, code::StockReorderReportPrint, code::ExcessStockReportPrint,
        code::BinLabelsPrint},
       "Stock Codes (Press F2 To Select)",
       nullptr,
       nullptr},
      {{code::StockExpiryReportPrint}, nullptr, nullptr, "Expiry Dates"},
      {{code::AssetListPrint}, "Asset Codes (Press F2 To Select)", nullptr, "Purchase Dates"},
      {{code::CostDepreciationAndNetBookValueReportPrint},
       "Asset Codes (Press F2 To Select)",
       nullptr,
       nullptr},
      {{code::GainLossOnAssetDisposalReportPrint},
       "Asset Codes (Press F2 To Select)",
       nullptr,
       "Disposal Dates"},
      {{code::PriceTableListPrint}, "Debtor Codes (Press F2 To Select)", nullptr, "Applicable Dates"},
      {{code::DebtorsListPrint, code::DebtorConsignmentStatusReportPrint},
       "Debtor Codes (Press F2 To Select)",
       nullptr,
       nullptr},
      {{code::CreditorsListPrint, code::CreditorConsignmentStatusReportPrint},
       "Creditor Codes (Press F2 To Select)",
       nullptr,
       nullptr},
      {{code::ListOfItemsToInvoicePrint, code::DeliveryNoteForItemsToInvoicePrint},
       "Debtor Codes (F2 To Select)",
       nullptr,
       "Date Range"},
      {{code::ChequePaymentListPrint}, "Bank Codes (F2 To Select)", nullptr, "Cheque Dates"},
      {{code::AllocatedChequeListPrint}, "Bank Codes (F2 To Select)", nullptr, nullptr},
      {{code::ListOfEmployeesPrint}, "Employee Codes (F2 To Select)", nullptr, nullptr},
      {{code::FinancialStatementPrint}, nullptr, nullptr, "Fiscal Period"},
      {{code::AuditTrailPrint}, "User Names (Press F2 To Select)", nullptr, "Logged Dates"},
      {{code::CapitalGoodsAdjustmentCgaDataManage},
       "Asset Codes With CGA (F2 To Select)",
       nullptr,
       "Interval Period"},
      {{code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint,
        code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint,
        code::GstSummarySheetForAdditionalInformationPrint, code::CreditDebitNoteWorkingSheetPrint,
        code::SupplyExpenseTaxAnalysisReportPrint, code::AnnualAdjustmentReportPrint,
        code::Gst03TaxReturnAndExportTapFilePrint},
       nullptr,
       nullptr,
       "Taxable Period"},
      {{code::BadDebtsWorkingSheetPrint}, nullptr, nullptr, "Tax Dates"},
      {{code::OtherWorkingSheetsPrint}, "Tax Analysis Codes (F2 To Select)", nullptr, "Taxable Period"},
      {{code::PurchaseListingPrint, code::SupplyListingPrint},
       "Tax Codes (F2 To Select)",
       nullptr,
       "Date Range"},
      {{code::TransactionsWithoutTaxCodesListingPrint}, nullptr, nullptr, "Date Range"},
  };
  return rows;
}

// Replaces the three captions together, so a matched row leaves none of the defaults behind. For
// StockExpiryReportPrint the row holds null, null and "Expiry Dates", which clears Numbers and
// OrderBox and sets Dates. A code with no row leaves the layout as it came in.
void ApplyRanges(int code, TSelectionLayout& l) {
  for (const TRangeRow& row : RangeRows()) {
    if (!InList(code, row.Codes)) continue;
    // Null becomes an empty optional before a std::string is built, since building one from a null
    // pointer is undefined. The spelled-out optional type gives the two arms of the conditional a
    // common type.
    l.Numbers = row.Numbers ? std::optional<std::string>(row.Numbers) : std::nullopt;
    l.OrderBox = row.Order ? std::optional<std::string>(row.Order) : std::nullopt;
    l.Dates = row.Dates ? std::optional<std::string>(row.Dates) : std::nullopt;
    return;
  }
}

// The criteria group of the documents: the first box is "Deliver&y Order" on invoices (hidden
// elsewhere, where it starts ticked but for quotations and purchase orders); "Ta&x Format"
// follows GST and shows only while the GST module and GST are on.
void ApplyDocumentCriteria(int code, const TSelectionState& s, TSelectionLayout& l) {
  // An invoice print called from consignment sales does not count as an ordinary invoice: its
  // delivery-order box is hidden and ticked, and its tax box needs the GST module as well as GST.
  // For other codes the transaction type changes nothing.
  const bool fromConsignment = code == code::DebtorsInvoicesPrint && s.TranType == "CSNS";
  const bool invoices = code == code::DebtorsInvoicesPrint && !fromConsignment;
  // The values are caption, ticked, shown. An ordinary invoice gives false and true, so the box is
  // visible and unticked; a quotation gives false and false; a credit note gives true and false,
  // ticked though hidden.
  l.Boxes[0] = {"Deliver&y Order",
                !(invoices || code == code::QuotationsPrint || code == code::PurchaseOrdersPrint), invoices};
  // Ordinary invoices need GST alone, the other listed documents need the GST module too. With
  // GstOn true and GstModuleOn false an ordinary invoice shows the box, while a quotation or a
  // "CSNS" invoice does not. Documents outside the list, such as the consignment note, keep it
  // hidden whatever the switches say.
  const bool taxShown =
      (invoices && s.GstOn) || (In(code, {code::DebtorsInvoicesPrint, code::QuotationsPrint,
                                          code::PurchaseOrdersPrint, code::DebtorsCreditNotesPrint,
                                          code::DebtorsDebitNotesPrint, code::CreditorsDebitNotesPrint}) &&
                                !invoices && s.GstModuleOn && s.GstOn);
  // The tick takes GstOn even where the box is hidden, so a consignment note with GST on carries a
  // ticked, hidden tax box.
  l.Boxes[1] = {"Ta&x Format", s.GstOn, taxShown};
  // Has to follow both box assignments, since it reads their Shown flags. Box 0 is shown by
  // default, so reading it earlier would give true whatever the document.
  l.Criteria = l.Boxes[0].Shown || l.Boxes[1].Shown;
}

// Handles the codes outside kDocuments. A code that matches no branch keeps Criteria false and the
// default boxes, so box 0 stays "Summar&y Report", ticked and marked Shown, inside a hidden group.
void ApplyCriteria(int code, TSelectionLayout& l) {
  // Turns the group on together with box 0, so a branch that calls it cannot set up a visible box
  // in a hidden group. Boxes 1 and 2 are hidden by default and are set separately where a code
  // needs them.
  auto first = [&](const char* caption, bool checked) {
    l.Criteria = true;
    l.Boxes[0] = {caption, checked, true};
  };
  if (InList(code, kSalesAnalyses)) {
    first("Summar&y Report", true);
    l.Boxes[1] = {"Order By Asc. A&mount", true, true};
    // Of the seven sales analyses, the one by invoice dates offers date order and the other six
    // offer code order. This box starts unticked, while the amount box above starts ticked.
    l.Boxes[2] = {code == code::SalesAnalysisByInvoiceDatesPrint ? "Order &By Date" : "Order &By Code", false, true};
  } else if (In(code, {code::SalesInvoiceListPrint, code::DebtorsCreditNoteListPrint,
                       code::DebtorsDebitNoteListPrint, code::CreditorsInvoiceListPrint,
                       code::CreditorsDebitNoteListPrint, code::CreditorsCreditNoteListPrint,
                       code::AssetListPrint})) {
    first("Summar&y Report", true);
  } else if (code == code::QuotationListPrint) {
    // Same box as the lists above, but the quotation list starts detailed, the side for which
    // SummaryChoiceFor gives "repIvlst.rtm" and "INVLIST.PDF".
    first("Summar&y Report", false);
  } else if (code == code::PurchaseOrderListPrint) {
    // Calling first here would show the group as well; changing the one flag leaves Criteria
    // false.
    l.Boxes[0].Checked = false;  // hidden, but unticked: the detailed list
  } else if (code == code::SalesAnalysisByDebtorsAndStocksPrint) {
    first("Separate Pa&ge For Each Debtor", true);
  } else if (code == code::DebtorConsignmentStatusReportPrint ||
             code == code::CreditorConsignmentStatusReportPrint) {
    first("&Omit Completed", true);
    l.Boxes[1] = {"Separate Pa&ge", false, true};
  } else if (code == code::ListOfItemsToInvoicePrint) {
    first("Include Recurrin&g Items", true);
  } else if (code == code::AllocatedChequeListPrint) {
    first("Include Used Che&ques", true);
  } else if (code == code::CreditDebitNoteWorkingSheetPrint) {
    first("Print For De&btors", true);
  }
}

}  // namespace

// ApplyRanges has to run before the rest, because OrderBox decides the group title and Numbers
// takes part in the upper-case rule at the end. The state argument reaches the result through
// ApplyDocumentCriteria alone, so for codes that are not documents the GST switches and the
// transaction type make no difference.
TSelectionLayout SelectionLayoutFor(int code, const TSelectionState& state) {
  TSelectionLayout l;
  ApplyRanges(code, l);
  // RangeRows has no row for these codes, so Numbers and Dates still hold the default captions.
  // Test Selection before using either of them.
  if (In(code, {code::BatchSummaryListPrint, code::FormatListingPrint, code::ValidationErrorListPrint,
                code::ListOfImportedGiDataPrint}))
    l.Selection = false;
  // Both reports take the ending date alone. The expiry report relabels it, while the financial
  // statement keeps "En&ding:" and renames the group; its row has no order caption, so the
  // OrderBox test further down leaves that name in place.
  if (code == code::StockExpiryReportPrint) {
    l.OneDate = true;
    l.Date2Label = "&As At:";
  } else if (code == code::FinancialStatementPrint) {
    l.OneDate = true;
    l.RangeGroup = "Selection";
  }
  // Reads the caption ApplyRanges has just set. The document rows have no order caption, so this
  // title and the documents' own title do not compete.
  if (l.OrderBox) l.RangeGroup = "Selection Ranges";
  const bool document = InList(code, kDocuments);
  if (document) l.RangeGroup = "Selection Range (Cancelled Transactions Will Be Skipped)";

  // The quotation list gets a plain second range under its own caption. The price table list also
  // gets the stock range and the order radio group, and keeps the default "Selection Ranges"
  // caption.
  if (code == code::QuotationListPrint) {
    l.Range2 = true;
    l.Range2Caption = "Selection Range 2";
  } else if (code == code::PriceTableListPrint) {
    l.Range2 = l.Range2Stock = l.Range2Order = true;
  }
  l.Arpcode = code == code::SalesAnalysisByDebtorsAndStocksPrint;
  l.Stock2 = code == code::DebtorConsignmentStatusReportPrint || code == code::CreditorConsignmentStatusReportPrint;
  l.Atrail = code == code::AuditTrailPrint;
  l.FileGroup = code == code::Gst03TaxReturnAndExportTapFilePrint;
  if (code == code::Gst03TaxReturnAndExportTapFilePrint) l.ButtonCaption = "Upd. Sub.";
  if (code == code::AuditTrailPrint) l.ButtonCaption = "Clear";

  // Exactly one of the two functions runs, so the boxes of a code have a single source. A
  // document's delivery-order and tax boxes are rewritten even when both end up hidden.
  if (document) {
    ApplyDocumentCriteria(code, state, l);
  } else {
    ApplyCriteria(code, l);
  }
  l.Email = InList(code, kEmailDocuments);
  // Of the six e-mail documents these two address creditors; the other four keep "Include Emailed
  // Debtors".
  if (code == code::PurchaseOrdersPrint || code == code::CreditorsDebitNotesPrint)
    l.IncludeCaption = "Include Emailed Creditors";
  // The asset list starts with its Summary box ticked, so this caption has to equal the one
  // SummaryChoiceFor returns for its summary. The detailed side of that switch changes it to
  // "P&rinter".
  if (code == code::PriceTableListPrint || code == code::AssetListPrint)
    l.PrinterCaption = "P&rinter (Wide paper required)";

  // Lists are named one by one, not recognised by kind: the consignment delivery list is absent,
  // so its range is forced to upper case, while the quotation list keeps what was typed.
  const bool keepsCase =
      document ||
      In(code,
         {code::SalesInvoiceListPrint, code::StockReceiptListPrint, code::StockAdjustmentListPrint,
          code::QuotationListPrint, code::DebtorsCreditNoteListPrint, code::DebtorsDebitNoteListPrint,
          code::CreditorsInvoiceListPrint, code::PurchaseOrderListPrint, code::CreditorsDebitNoteListPrint,
          code::CreditorsCreditNoteListPrint, code::AuditTrailPrint});
  // A number caption containing "Codes" forces upper case even for a code that keeps its case. The
  // debtors list is not in the set above, so it gives true; the audit trail is in it and its
  // caption is "User Names (Press F2 To Select)", so it gives false. Numbers is tested first
  // because it may be empty, and the search is case-sensitive.
  l.UpperCaseRange = !keepsCase || (l.Numbers && l.Numbers->find("Codes") != std::string::npos);
  return l;
}

namespace {

// Ties a group of codes to one look-up kind. As with TRangeRow, the first row holding a code wins.
struct TLookupRow {
  std::vector<int> Codes;
  int32_t Kind;
};

// Kinds that serve every selection field of their codes.
const std::vector<TLookupRow>& AnyFieldLookups() {
  // The sales invoice list and the debtors' invoice print have no row here; LookupKindFor reaches
  // their kind through its final return.
  static const std::vector<TLookupRow> rows = {
      {{code::SalesAnalysisByDebtorsPrint, code::DebtorsListPrint, code::ListOfItemsToInvoicePrint,
        code::DeliveryNoteForItemsToInvoicePrint},
       lookup::Debtors},
      {{code::CreditorsListPrint}, lookup::Creditors},
      {{code::SalesAnalysisByStocksPrint, code::StockPriceListPrint, code::StockReorderReportPrint,
        code::ExcessStockReportPrint, code::BinLabelsPrint},
       lookup::StockItems},
      {{code::SalesAnalysisByStatesPrint}, lookup::States},
      {{code::SalesAnalysisBySalesmenPrint}, lookup::Salesmen},
      {{code::SalesAnalysisByMsicCodesPrint}, lookup::MsicCodes},
      {{code::SalesAnalysisByCreditCardTypesPrint}, lookup::CreditCardTypes},
      {{code::SalesAnalysisByPaymentModesPrint}, lookup::PaymentModes},
      {{code::PurchaseOrderListPrint, code::PurchaseOrdersPrint}, lookup::PurchaseOrders},
      {{code::DebtorsCreditNoteListPrint, code::DebtorsCreditNotesPrint}, lookup::DebtorCreditNotes},
      {{code::DebtorsDebitNoteListPrint, code::DebtorsDebitNotesPrint}, lookup::DebtorDebitNotes},
      {{code::CreditorsCreditNoteListPrint}, lookup::CreditorCreditNotes},
      {{code::CreditorsDebitNoteListPrint, code::CreditorsDebitNotesPrint}, lookup::CreditorDebitNotes},
      {{code::CreditorsInvoiceListPrint}, lookup::CreditorInvoices},
      {{code::SelfBilledInvoicesPrint}, lookup::SelfBilledInvoices},
      {{code::SummaryPaymentListPrint}, lookup::Payments},
      {{code::StockReceiptListPrint}, lookup::StockReceipts},
      {{code::StockAdjustmentListPrint}, lookup::StockAdjustments},
      {{code::GlTransactionListPrint}, lookup::GlTransactions},
      {{code::AssetTransactionListPrint}, lookup::AssetTransactions},
      {{code::ExpenseClaimsPaymentListPrint}, lookup::ExpenseClaimPayments},
      {{code::WarrantyClaimInvoiceListPrint}, lookup::WarrantyClaimInvoices},
      {{code::AssetListPrint, code::GainLossOnAssetDisposalReportPrint}, lookup::Assets},
      {{code::CostDepreciationAndNetBookValueReportPrint}, lookup::AssetCategories},
      {{code::ChequePaymentListPrint, code::AllocatedChequeListPrint}, lookup::ChequeBankAccounts},
      {{code::ListOfEmployeesPrint}, lookup::Employees},
      {{code::AuditTrailPrint}, lookup::UserNames},
      {{code::CapitalGoodsAdjustmentCgaDataManage}, lookup::AssetsWithCapitalGoodsAdjustments},
      {{code::PurchaseListingPrint, code::SupplyListingPrint}, lookup::TaxCodes},
      {{code::OtherWorkingSheetsPrint}, lookup::TaxAnalysisCodes},
      {{code::ConsignmentDeliveryListPrint, code::ConsignmentNotePrint}, lookup::DebtorConsignmentDeliveries},
      {{code::DebtorsConsignmentSalesListPrint}, lookup::DebtorConsignmentSales},
      {{code::DebtorsConsignmentReturnsListPrint}, lookup::DebtorConsignmentReturns},
      {{code::CreditorsConsignmentReceiptsListPrint}, lookup::CreditorConsignmentReceipts},
      {{code::CreditorsConsignmentReturnsListPrint, code::StatementOfReturnsPrint},
       lookup::CreditorConsignmentReturns},
      {{code::CreditorsConsignmentSalesListPrint, code::StatementOfSalesPrint},
       lookup::CreditorConsignmentSales},
  };
  return rows;
}

}  // namespace

// Goes from the narrow rules to the general ones: first the field, then codes whose fields differ,
// then the table that ignores the field. Codes with more than one kind must be settled before the
// table is searched.
int32_t LookupKindFor(int code, TSelectionField field) {
  using F = TSelectionField;
  // Tested before the code, so the debtor-code group opens debtors for whichever report shows it.
  if (field == F::Arpcode) return lookup::Debtors;
  // On another code the Msic field is not special and falls through to the rules below.
  if (field == F::Msic && code == code::Gst03TaxReturnAndExportTapFilePrint) return lookup::IndustryCodes;
  // These reports have a stock range beside the debtor or creditor range. Other fields fall
  // through; the table lacks both codes, so they end at the debtor invoice look-up.
  if (code == code::DebtorConsignmentStatusReportPrint || code == code::CreditorConsignmentStatusReportPrint) {
    if (field == F::Stock2) return lookup::StockItems;
    if (field == F::Number)
      return code == code::DebtorConsignmentStatusReportPrint ? lookup::Debtors : lookup::Creditors;
  }
  if (code == code::PriceTableListPrint) {
    if (field == F::Stock) return lookup::StockItems;
    if (field == F::Salesman) return lookup::Salesmen;
    // Returns for the remaining fields, the number range among them, so the price table list needs
    // no table row.
    return lookup::Debtors;
  }
  if (code == code::QuotationListPrint || code == code::QuotationsPrint)
    return field == F::Salesman ? lookup::Salesmen : lookup::Quotations;
  for (const TLookupRow& row : AnyFieldLookups())
    if (InList(code, row.Codes)) return row.Kind;
  // Besides the two sales invoice codes, this also catches a code that no rule knows, so the
  // caller gets a usable kind and no sign that the code was unknown.
  return lookup::DebtorInvoices;
}

// Both codes open the tax-code look-up, and this value is what tells purchases from supplies.
// OtherWorkingSheetsPrint opens tax analysis codes instead and gets the empty string.
std::string LookupFilterFor(int code) {
  if (code == code::PurchaseListingPrint) return "P";
  if (code == code::SupplyListingPrint) return "S";
  return {};
}

bool IsSalesAnalysisSummaryCode(int code) {
  return InList(code, kSalesAnalyses);
}

// Tries three groups in turn: the sales analyses, the asset list, then eight document lists. An
// empty optional means the Summary box switches nothing for this code, which differs from a choice
// whose Pipeline or PrinterCaption is empty.
std::optional<TSummaryChoice> SummaryChoiceFor(int code, bool summary) {
  struct TAnalysis {
    int Code;
    const char *SummaryFile, *DetailTemplate, *DetailFile;
  };
  // The summaries share "repsaarp.rtm" and differ in the output file. Detailed reports use
  // "repsanly.rtm", except the one by stocks: 4000005 in the tests gives "repSastk.rtm" with
  // "SABYSTK.PDF".
  static const TAnalysis kAnalyses[] = {
      {code::SalesAnalysisByDebtorsPrint, "SUMSAARP.PDF", "repsanly.rtm", "SABYARP.PDF"},
      {code::SalesAnalysisByStocksPrint, "SUMSASTK.PDF", "repSastk.rtm", "SABYSTK.PDF"},
      {code::SalesAnalysisByStatesPrint, "SUMSTATE.PDF", "repsanly.rtm", "SABYSTAT.PDF"},
      {code::SalesAnalysisByInvoiceDatesPrint, "SUMDATE.PDF", "repsanly.rtm", "SABYDATE.PDF"},
      {code::SalesAnalysisBySalesmenPrint, "SUMSP.PDF", "repsanly.rtm", "SABYSP.PDF"},
      {code::SalesAnalysisByMsicCodesPrint, "SUMTYPE.PDF", "repsanly.rtm", "SABYBTYP.PDF"},
      {code::SalesAnalysisByPaymentModesPrint, "SUMPTYPE.PDF", "repsanly.rtm", "SABYPTYP.PDF"},
  };
  for (const TAnalysis& a : kAnalyses)
    if (a.Code == code)
      return summary ? TSummaryChoice{"repsaarp.rtm", a.SummaryFile, {}, {}}
                     : TSummaryChoice{a.DetailTemplate, a.DetailFile, {}, {}};
  if (code == code::AssetListPrint)
    return summary ? TSummaryChoice{"repAlsts.rtm",
                                    "ASSETSUM.PDF",
                                    {},
                                    "P&rinter (Wide paper required)"}
                   : TSummaryChoice{"repAlstd.rtm", "ASSETDET.PDF", {}, "P&rinter"};
  // Acts as a gate: past this point the code is one of these eight, which is why the final return
  // can do without a test.
  if (!In(code,
          {code::SalesInvoiceListPrint, code::QuotationListPrint, code::DebtorsCreditNoteListPrint,
           code::DebtorsDebitNoteListPrint, code::CreditorsInvoiceListPrint, code::PurchaseOrderListPrint,
           code::CreditorsDebitNoteListPrint, code::CreditorsCreditNoteListPrint}))
    return std::nullopt;
  // One summary template and one file name serve the eight lists, so the code no longer matters
  // here. The pipeline changes along with the template.
  if (summary) return TSummaryChoice{"repSums.rtm", "SUMMSALE.PDF", "pDbsumsales", {}};
  struct TNoteList {
    int Code;
    const char* File;
  };
  // The four note lists share a detailed template but have a file name each.
  static const TNoteList kNotes[] = {{code::DebtorsCreditNoteListPrint, "ARCNLIST.PDF"},
                                     {code::DebtorsDebitNoteListPrint, "ARDNLIST.PDF"},
                                     {code::CreditorsCreditNoteListPrint, "APCNLIST.PDF"},
                                     {code::CreditorsDebitNoteListPrint, "APDNLIST.PDF"}};
  for (const TNoteList& n : kNotes)
    if (n.Code == code) return TSummaryChoice{"repCnlst.rtm", n.File, "pDbdetsales", {}};
  // What remains is the sales invoice, creditors' invoice, quotation and purchase order lists, and
  // the four write to the same default file name.
  return TSummaryChoice{"repIvlst.rtm", "INVLIST.PDF", "pDbdetsales", {}};
}

}  // namespace tb
