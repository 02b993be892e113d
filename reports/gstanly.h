// The GST analyses of a taxable period: the other working sheets (report code 4000825, the
// transactions behind each tax analysis code of report type "OT"), the supply/expense tax
// analysis (4000830, the month columns of the GST extraction), the annual adjustment (4000840,
// the monthly recovery ratios applied to the input tax of TX-RE) and the three tax-code
// listings (4000860 purchases, 4000865 supplies, 4000870 transactions without a tax code).
//
//   std::vector<TGstTranRow> rows = GstListingRows(TGstListing::Supplies, {"!!", "zz"}, start, end);
//   std::vector<TGstAdjRow> adj = AnnualAdjustmentRows(start, end);  // after ExtractGstTaxes
//
// Transactions come from the GL lines and the six priced document kinds; debtors' invoices
// still numbered "!?" are left out. User-interface thread (a report run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TfrmReports;

// One transaction behind a tax code: a GL line or one document (per tax code).
struct TGstTranRow {
  std::string TranSrce;    // "GLTRAN", "SALES", "APINV", "ARCN", "ARDN", "APCN", "APDN"
  std::string TranRef;     // transaction or document number
  std::string TranDesc;    // the transaction's description or the party's name
  std::string GlCodeDesc;  // the line account's code + " - " + name (listings)
  TDateTime TranDate = 0;
  Currency TranAmt, GstAmt;
  int32_t TaxRecno = 0;
  std::string BatchNo;
};

// The transactions of the tax code records `codes` in the period for the other working sheets:
// GL lines (value debit - credit - GST), then per document kind the documents whose header code
// or a line code is one of them (value and GST of the selected lines plus the header GST; no
// amount negated).
std::vector<TGstTranRow> GstWorkingSheetRows(const std::vector<int32_t>& codes, TDateTime start, TDateTime end);

enum class TGstListing { Purchases, Supplies, WithoutTax };
// The transactions of the listing: for purchases and supplies those of the tax codes of type
// "P" or "S" in the code range (GL value debit - credit for purchases, credit - debit for
// supplies); without tax: the GL lines without a code on profit-and-loss accounts and the
// document lines without a code of documents without a header code. Debtors' credit notes and
// creditors' debit notes are negated; a debtors' invoice made for a delivery order (do4supp)
// counts value 0.00. A document with a header code is one row, its GST the header GST plus
// its lines'.
std::vector<TGstTranRow> GstListingRows(TGstListing kind, const std::vector<int32_t>& codes, TDateTime start,
                                        TDateTime end);

// One row of the annual adjustment.
struct TGstAdjRow {
  TDateTime Date = 0;
  std::string InvNo, StkName;
  Currency InvAmt, TaxAmt;
  double Irr = 0;        // the recovery ratio of the row's month column, in percent
  Currency ItcClaimed;   // Irr x TaxAmt / 100, to the sen
};
// The TX-RE input tax of the period: creditors' invoice lines, GL lines, creditors' credit note
// lines and creditors' debit note lines (negated), by date; each with the recovery ratio of its
// month's column of the period (xirrcomp "amt1" + column, the extraction's own). Reads xirrcomp,
// so the extraction of the same period runs first. `invoiceLines` tells whether any creditors'
// invoice line was found (the report needs one).
std::vector<TGstAdjRow> AnnualAdjustmentRows(TDateTime start, TDateTime end, bool* invoiceLines = nullptr);

// The month label of column k (0..11) of a period starting at `start`: "Mar/24".
std::string GstMonthLabel(TDateTime start, int k);

// The data productions.
bool ProduceGstWorkingSheets(TfrmReports& dialog);   // 4000825
bool ProduceSupplyExpenseAnalysis(TfrmReports& dialog);  // 4000830
bool ProduceAnnualAdjustment(TfrmReports& dialog);   // 4000840
bool ProduceGstListing(TfrmReports& dialog);         // 4000860, 4000865, 4000870

// Registers the productions with the report selection dialog.
void RegisterGstAnalyses();
// The codes RegisterGstAnalyses registers.
const std::vector<int>& GstAnalysisCodes();

}  // namespace tb
