// The writes of the consignment documents (sales and returns of debtors, receipts, sales and
// returns of creditors): the save of one document from the entry form's working copy, and the
// browse's cancel, un-cancel, delete and lock. Each runs in one company transaction; any failure
// rolls it back whole and passes on. The balances of the consignment lines (consignpost.h) are
// recomputed for every consignment the old or the new lines name.
//
// User-interface thread, session "Default".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "app/posting/consignpost.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::stock {

inline constexpr const char* SNoBodyDetails = "This transaction cannot be saved if there are no body details";
inline constexpr const char* SConsignmentLocked = "Consignment is locked";
inline constexpr const char* SQtyExceedsBalance = "Quantity exceeds consignment bal. of ";
inline constexpr const char* SDuplicateTranno = "Duplicate transaction number found";
inline constexpr const char* SInvoicedSaleRefused = "This consignment sale has been invoiced in invoice ";

// One line of the working copy (the columns of the kind's line table the entry writes).
struct TConsignLine {
  int32_t Record = 0, Salerecno = 0, Stkrecno = 0, Csnrecno = 0, Taxrecno = 0, Glrecno = 0;
  std::string Code, Maindesc, Adddesc, Remarks, Csnno, Invno, Valerror;
  Currency Qty, Unitp, Grossamt, Discamt, Discprct, Cdiscamt, Taxamt, Total;
};

// The header of the working copy.
struct TConsignHeader {
  int32_t Record = 0;  // negative (pending) while adding
  int32_t Arprecno = 0;
  TDateTime Date = 0;
  std::string Tranno, Remarks, Invno;
};

// The tables a consignment write touches.
std::vector<std::string> ConsignmentTables();

// Checks the lines against the live sums of their consignment lines: per consignment, stock
// item and description, delivered >= the group's quantity + every other sale line + every other
// return line (the document's own stored lines left out). Writes the first error of each group to
// its first line's Valerror (every other Valerror cleared); the result is the error count.
int CheckConsignmentBalances(TConsignKind kind, int32_t ownRecord, std::vector<TConsignLine>& lines);

// "n error(s) encountered in the body details".
std::string BalanceErrorsMessage(int count);

// The save refused by the check repeated inside the transaction (another workstation saved in
// between); the lines carry the errors. Its message is the count's, on the grid of lines.
struct EConsignBalance : ERefusal {
  int Count;
  explicit EConsignBalance(int count) : ERefusal(BalanceErrorsMessage(count), {"grdGrid"}), Count(count) {}
};

struct TConsignSaveResult {
  int32_t Record = 0;
  bool NumberDrawn = false;  // the number was drawn (adding a sale or return)
};

// Writes the document (adding when header.Record <= 0) and its lines in one transaction: draws
// the number (sales and returns being added; every number the header table holds is skipped),
// writes the header and lines, re-posts the document's movements, recomputes the balances of
// every consignment named by the old or the new lines and logs the action. Raises EConsignBalance
// when the balance check inside the transaction fails, std::runtime_error with SNoBodyDetails or
// SDuplicateTranno, and engine failures; nothing is written then. header.Tranno receives the
// drawn number.
TConsignSaveResult SaveConsignmentDocument(TConsignKind kind, TConsignHeader& header,
                                           std::vector<TConsignLine>& lines);

// "Consignment sale number assigned successfully" / "... return ...".
std::string NumberAssignedMessage(TConsignKind kind);

enum class TConsignCommand { Delete, Cancel, Lock };

// The stored state of a document the browse commands look at.
struct TConsignState {
  bool Found = false, Locked = false, Cancelled = false;
  std::string Tranno, Invno;
  int32_t Invrecno = 0;
};
TConsignState ReadConsignmentState(TConsignKind kind, int32_t record);

// Why the browse refuses the command on the document ("" when it may run). Lock is never refused.
std::string ConsignmentCommandRefusal(TConsignKind kind, TConsignCommand command, int32_t record);

// "Are you sure you want to DELETE this transaction?" (+ the numbering warning), "... CANCEL ..."
// or "... UN-CANCEL ...", "... LOCK ..." or "... UNLOCK ...".
std::string ConsignmentCommandQuestion(TConsignKind kind, TConsignCommand command, const TConsignState& state);

// Runs the command in one transaction (Cancel on a cancelled document removes the cancellation;
// Lock toggles); caption: the browse caption, the module of the user-log row. asked: the state the
// user was asked about (the question names the change, such as LOCK or UN-CANCEL); given, the
// command is refused with EChangedElsewhere when the document is gone or another workstation
// changed what the question named (its lock for Lock, its cancellation for Cancel) since, instead
// of toggling the stored state back.
void RunConsignmentCommand(TConsignKind kind, TConsignCommand command, int32_t record, const std::string& caption,
                           const TConsignState* asked = nullptr);

// "This transaction could not be deleted at this time. Please try again later." and its kin.
std::string ConsignmentCommandFailure(TConsignCommand command, const TConsignState& state);

}  // namespace tb::stock
