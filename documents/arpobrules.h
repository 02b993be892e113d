// Debtors' and creditors' opening balances without a window: each side's codes, tables and
// texts, the browse's control check against the control account's opening amount, the entry
// dialog's defaults and checks.
//
// A check takes values and returns its message, "" when right. Pure functions and constant data;
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/forms/savetx.h"
#include "platform/rtl/currency.h"

namespace tb::documents {

inline constexpr const char* SArpobCodeBlank = "Blank code not allowed";
inline constexpr const char* SArpobCodeInvalid = "Code is not valid";
inline constexpr const char* SArpobInvoiceBlank = "Invoice number cannot be blank";
inline constexpr const char* SArpobValueZero = "Value cannot be 0.00";
inline constexpr const char* SArpobNewInvoice = "New Invoice";
inline constexpr const char* SArpobDeleteQuestion = "Are you sure you want to delete this opening balance transaction?";
inline constexpr const char* SArpobNotSaved = SDataNotSaved;
inline constexpr const char* SArpobControlEqual = "Control=Total";

// What differs between the debtors' and the creditors' side: one row each.
struct TArpobSide {
  bool Debtors;
  int32_t Manage, Add, Change, Display, Delete;  // module codes
  const char* PartyTable;  // "ardata"
  const char* WorkingSet;  // the shared query of the side's opening items ("qryArob")
  int32_t Lookup;          // the party look-up kind
  const char* Title;       // "Manage Debtors' Opening Balances"
  const char* Party;       // "Debtor"
};
const TArpobSide& DebtorsSide();
const TArpobSide& CreditorsSide();
// The side of a module code (the creditors' codes give the creditors' side, any other the debtors').
const TArpobSide& ArpobSideOf(int32_t code);

// The browse's caption: the title and the control account's opening amount in brackets.
std::string ArpobCaption(const TArpobSide& side, Currency control);
// The entry dialog's title after the mode word: "Debtor's Opening Balances".
std::string ArpobdetTitle(const TArpobSide& side);

// The control check: the difference (control minus the items' total) on yellow, or
// "Control=Total" on lime when it rounds to 0.
struct TArpobStatus {
  std::string Text;
  bool Equal = false;
  bool operator==(const TArpobStatus&) const = default;
};
TArpobStatus ArpobControlStatus(Currency control, Currency itemsTotal);

// A new item's amount: 1.00 for a debtor, -1.00 for a creditor.
Currency NewItemAmount(const TArpobSide& side);

// --- Entry checks
std::string ItemInvoiceMessage(std::string_view invref);
// The amount (empty reads 0.00): 0 is refused; either sign is accepted.
std::string ItemAmountMessage(std::string_view text);
// A typed amount as money rounded to two decimals (empty: 0.00).
Currency ItemAmountOf(std::string_view text);
// The party code: blank, or unknown after the look-up.
std::string ItemPartyMessage(std::string_view code, bool found);

}  // namespace tb::documents
