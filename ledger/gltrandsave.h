// The Save of the GL transaction form: checks the lines' voucher marks and invoice applications,
// then numbers, writes and posts the transaction in one transaction on "MyData".
//
// The form's edit buffers are handed in by value as typed values: the header (TGlTrandHeader), the
// lines as the line working table holds them in grid order (each with its identifier
// `gltranrecno2`: the stored line's record, or a negative number for a line added since the form
// opened), and the names of the two in-memory application working tables (the debtors' and the
// creditors'), whose rows are matched to the lines by that identifier.
//
// The checks (no lines, two voucher marks, cheque printing, applications that do not add up to
// their control-account line) write nothing and raise ERefusal (an error) with the message to
// show and the form's field to focus. The write runs through the GL transaction writer
// (app/posting/glwrite.h) in one transaction; any failure there rolls everything back (the number
// counter included) and passes on as it is: the form shows SGlTransactionNotSaved through
// SaveInTransaction.
//
// User-interface thread; the save runs on session "Default".
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/glwrite.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {
class TDataSet;
}

namespace tb::ledger {

inline constexpr const char* SGlTransactionNotSaved = STransactionNotSaved;
inline constexpr const char* SGlNumberAssigned = "Transaction number successfully assigned";

// The header as the form holds it (a `gltran` row, or an `expay` row for a payment).
struct TGlTrandHeader {
  int32_t Record = 0;      // the row changed (0 while adding)
  std::string Trantype;    // gltype.typeno; "" takes "1" (a payment: "2")
  TDateTime Date = 0;      // trandate
  std::string Number;      // tranno; blank while adding draws the type's next number
  std::string AddRef, Payee, Desc;
  int32_t Batch = 0;       // batchrecno
  int32_t BatchNo = 1;
  bool PrnChq = false;
  std::string ImpGid;
  bool CompDepn = false;
};

// One row of the line working table: its identifier (gltranrecno2) and the line it holds
// (without applications: those come from the application tables).
struct TGlTrandLine {
  int32_t Id = 0;
  TGlLine Line;
};

// The rows of a line working table, first to last (the query ends past its last row).
std::vector<TGlTrandLine> GlTrandLinesOf(TDataSet& lines);

struct TGlTrandSaveInput {
  // The form's module code: add or change of a GL transaction; any other code (an expense-claim
  // payment's change) raises std::invalid_argument before anything is written.
  int32_t Tag = code::GlTransactionsAdd;
  TGlTrandHeader Header;
  std::string EntryMethod = "N";  // "N", "C" or "M" (the entry-method list)
  std::string DefaultGlCode;      // the default-account field's text ("" when none)
  std::vector<TGlTrandLine> Lines;  // grid order
  // The in-memory application working tables (settings TempTable1 and TempTable2, loaded by the
  // form when it opens); "" when the form holds no table for that side (no applications).
  std::string DebtorApplicationsTable;
  std::string CreditorApplicationsTable;
  std::string CurrentTranType;  // the settings slot: "ASSTRAN" names the user log's module
  // Phase texts ("Verifying...", "Saving data...") and the gauge; either may be empty.
  std::function<void(const std::string& text)> Status;
  std::function<void(int64_t done, int64_t total)> Gauge;
};

struct TGlTrandSaveResult {
  int32_t Record = 0;          // the gltran record saved (SelectedRecord, AllocTranRecord)
  std::string Reference;       // tranno as written
  bool NumberAssigned = false; // the reference was blank and drawn from the type's series
  Currency Amount;             // amt as written
  // The line identifiers (before) and the gltran2 records they got, in grid order.
  std::vector<std::pair<int32_t, int32_t>> LineRecords;
  int PvcMarkedLine = -1;      // index of the line the save marked for voucher printing
};

// The form's fields a refusal puts the focus on: the date, or the line grid.
inline const std::vector<std::string> kGlDateField = {"datTrandate"};
inline const std::vector<std::string> kGlLinesField = {"grdGridGltran2"};

// The tables the save writes.
const std::vector<std::string>& GlTrandSaveTables();

// Checks, numbering, writing and posting, one transaction (see the top of this file).
TGlTrandSaveResult SaveGlTransaction(const TGlTrandSaveInput& input);

// The change of an expense-claim payment (Tag ExpenseClaimPaymentsChange): the header back into
// `expay`, the lines into `expay2` keeping each stored line's record and its claim line
// (`exclaim2recno`); a line taken out of the payment is deleted and its claim line set free
// again (`epvrecno` -1); `amt` becomes the sum of the debits and `printed` is cleared; the
// payment's "EXPAY" ledger rows are removed and, when it has a number, posted again through the
// shared payment posting. Lines carry no GST and no applications. One transaction; refusals and
// failures as SaveGlTransaction's (LineRecords pairs each line's identifier with its record).
TGlTrandSaveResult SaveExpensePayment(const TGlTrandSaveInput& input);

// The tables the payment save writes.
const std::vector<std::string>& ExpensePaymentSaveTables();

}  // namespace tb::ledger
