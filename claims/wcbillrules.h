// The claim billing manager's commands without a window, in both of its modes: warranty-claim
// invoices (`wcbill`/`wcbill2`, posted as "WCINV" to the debtors' ledger, stock and general
// ledger) and expense-claim payments (`expay`/`expay2`, posted as "EXPAY" to the general ledger).
//
// Assign numbers and posts every document without an assigned number, each document in one
// engine transaction (its number, its header and its ledger rows stay together, or none does).
// A warranty invoice draws from the debtors' invoice series, passing over numbers that another
// claim invoice or a debtors' invoice holds; a payment from the series of its GL transaction
// type, passing over numbers of GL transactions and other payments. Cancel and Delete reverse a
// document's postings and release its claims (or claim lines) so that the next generation bills
// them again; each is one transaction. Cancelling a payment reverses it as a cancelled invoice is
// reversed: its GL rows and amounts zeroed, cancelled and locked, its lines released.
//
// User-interface thread; data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/datetime.h"

namespace tb::claims {

enum class TBillMode : uint8_t { Warranty, Expense };

// The document word: "invoice" or "payment"; plural with an "s".
std::string BillWord(TBillMode mode, bool plural = false);

// What the commands know of a document.
struct TBillState {
  bool Numbered = false;
  bool Locked = false;
  bool Cancelled = false;
  bool Printed = false;
  TDateTime Date = 0;
};
// The entry range and the printed rule of the preferences.
struct TBillRules {
  TDateTime EntryFrom = 0, EntryTo = 0;
  bool ChangeAfterPrint = false;
};

// The warning that refuses a command ("" when it is allowed).
std::string CancelRefusal(TBillMode mode, const TBillState& s);
std::string LockRefusal(TBillMode mode, const TBillState& s);
std::string DeleteRefusal(TBillMode mode, const TBillState& s, const TBillRules& r);
std::string ChangeRefusal(TBillMode mode, const TBillState& s, const TBillRules& r);

// The questions of Cancel ("... REMOVE the cancelled status?" when cancelled), Lock and Delete.
std::string CancelQuestion(TBillMode mode, const TBillState& s);
std::string LockQuestion(TBillMode mode, const TBillState& s);
std::string DeleteQuestion(TBillMode mode);
std::string AssignQuestion(TBillMode mode);

// The state of a document and the preferences' rules, read from the tables.
TBillState ReadBillState(TBillMode mode, int32_t record);
TBillRules ReadBillRules();

// ---- Assign ---------------------------------------------------------------------------------

// Documents without an assigned number.
int UnassignedCount(TBillMode mode);
// "No unassigned warranty claim invoices available".
std::string NoneToAssignText(TBillMode mode);
// Expense mode: the validation of the payments (their `valerror` written); the number of errors.
int ValidateExpensePayments();
// "Validation completed WITH 1 error".
std::string ValidationErrorsText(int errors);
// Numbers and posts every unassigned document (progress: done, of); the count.
int AssignBills(TBillMode mode, const std::function<void(int64_t, int64_t)>& progress = {});
// "3 warranty claim invoice numbers assigned successfully".
std::string AssignedText(TBillMode mode, int count);

// ---- the other commands (checks are the caller's) ---------------------------------------------

// Cancels a numbered document, or, when it is cancelled already, removes only the flag.
void CancelBill(TBillMode mode, int32_t record);
void ToggleBillLock(TBillMode mode, int32_t record);
void DeleteBill(TBillMode mode, int32_t record);

}  // namespace tb::claims
