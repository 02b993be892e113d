// The GST summary sheets of a taxable period (report codes 4000800 acquisitions and input tax,
// 4000805 supplies and output tax, 4000810 additional information): value and GST per tax code
// of the sheet's type, from the GL lines and the six priced document kinds.
//
//   std::vector<TGstSumRow> rows = GstSummaryRows('S', start, end);
//
// Per tax code: the GL lines (a debit on a supply code or a credit on a purchase code counts
// negative), the invoices and debit notes of both sides, and the credit notes (debtors' credit
// notes and creditors' debit notes negated) as a separate row under sort order "B", described
// "Credit/Debit Notes". Every code of the sheet is listed, 0.00 when nothing used it. Debtors'
// invoices still numbered "!?" are left out. User-interface thread (a report run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TfrmReports;

struct TGstSumRow {
  std::string SortOrder;  // "A" the code's own row; "B" notes and "AJ" codes
  std::string Code, Desc;
  Currency TranAmt, TaxAmt;
  bool Claimable = false;
  Currency Rate;
};

// The rows of the sheet of tax codes whose type begins with `type` ('P' or 'S'), in sort order
// and code order.
std::vector<TGstSumRow> GstSummaryRows(char type, TDateTime start, TDateTime end);

// One row of the credit/debit note working sheet (4000815): a note with the invoice it refers
// to.
struct TGstNoteRow {
  std::string Invoice;  // the note's number
  TDateTime InvDate = 0;
  Currency DcnAmt, CnAmt;
  int32_t Arprecno = 0;
  std::string Arpcode, Arpname;
  std::string InvRef;       // the invoice number written on the note
  TDateTime InvDateRef = 0; // the invoice's date, 0 until found
  Currency InvAmt, GstPaid; // the invoice's amount and GST, 0.00 until found
  std::string CodeType;     // "arcn", "ardn", "apcn", "apdn"
  Currency GstClaim, DTaxAmt, HTaxAmt;
};
// The notes of the period of the debtors (credit and debit notes) or the creditors, each with
// the invoice it refers to looked up among the party's invoices (with header GST: the whole
// invoice; otherwise its coded lines) or, failing that, its opening balance in the party's
// ledger. A reference found nowhere keeps 0.00. Ordered by kind and note number.
std::vector<TGstNoteRow> GstNoteRows(bool debtors, TDateTime start, TDateTime end);

// The data production of 4000800, 4000805 and 4000810.
bool ProduceGstSummarySheet(TfrmReports& dialog);

// The data production of 4000815.
bool ProduceGstNoteSheet(TfrmReports& dialog);
// The data production of 4000820: the bad debt records whose claim period starts in the period.
bool ProduceGstBadDebtSheet(TfrmReports& dialog);

// Registers the summary sheets and the note working sheet with the report selection dialog.
void RegisterGstSheets();

}  // namespace tb
