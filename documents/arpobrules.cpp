/*
 * Gives the debtors' and creditors' opening-balance screens their fixed data, texts and entry
 * checks, without a window or a database. A module code picks the side through ArpobSideOf, and
 * captions, titles and the sign of a new item follow from that side. Typed amounts become money in
 * ItemAmountOf, which the zero check also uses, so both judge the same rounded value. Nothing
 * changes after the two side rows are built, so calls may come in any order.
 */
#include "documents/arpobrules.h"

#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

std::string Money(Currency amount) {
  return FormatFloat("#,0.00", RoundAmount(2, false, amount.ToDouble()), DefaultFormatSettings());
}

}  // namespace

const TArpobSide& DebtorsSide() {
  // The values are matched to TArpobSide by position. The five codes share one type, so swapping
  // two would still compile. The row lives as long as the program, so callers may keep its
  // address.
  static const TArpobSide side{true,
                               code::DebtorsOpeningBalancesManage,
                               code::DebtorsOpeningBalancesAdd,
                               code::DebtorsOpeningBalancesChange,
                               code::DebtorsOpeningBalancesDisplay,
                               code::DebtorsOpeningBalancesDelete,
                               "ardata",
                               "qryArob",
                               lookup::Debtors,
                               "Manage Debtors' Opening Balances",
                               "Debtor"};
  return side;
}

const TArpobSide& CreditorsSide() {
  static const TArpobSide side{false,
                               code::CreditorsOpeningBalancesManage,
                               code::CreditorsOpeningBalancesAdd,
                               code::CreditorsOpeningBalancesChange,
                               code::CreditorsOpeningBalancesDisplay,
                               code::CreditorsOpeningBalancesDelete,
                               "apdata",
                               "qryApob",
                               lookup::Creditors,
                               "Manage Creditors' Opening Balances",
                               "Creditor"};
  return side;
}

const TArpobSide& ArpobSideOf(int32_t code) {
  const TArpobSide& c = CreditorsSide();
  for (int32_t k : {c.Manage, c.Add, c.Change, c.Display, c.Delete})
    if (k == code) return c;
  return DebtorsSide();
}

std::string ArpobCaption(const TArpobSide& side, Currency control) {
  return std::string(side.Title) + " (" + Money(control) + ")";
}

std::string ArpobdetTitle(const TArpobSide& side) { return std::string(side.Party) + "'s Opening Balances"; }

TArpobStatus ArpobControlStatus(Currency control, Currency itemsTotal) {
  // Rounding comes before the comparison, so a remainder of 0.004 counts as equal.
  const double difference = RoundAmount(2, false, (control - itemsTotal).ToDouble());
  if (difference == 0) return {SArpobControlEqual, true};
  // Items above the control give a negative text: control 0 and items 1,234.50 show "-1,234.50".
  return {Money(control - itemsTotal), false};
}

Currency NewItemAmount(const TArpobSide& side) { return Currency::FromInt(side.Debtors ? 1 : -1); }

std::string ItemInvoiceMessage(std::string_view invref) {
  return Trim(std::string(invref)).empty() ? SArpobInvoiceBlank : "";
}

Currency ItemAmountOf(std::string_view text) { return FloatToCurr(RoundAmount(2, false, SafeStrToFloat(text))); }

std::string ItemAmountMessage(std::string_view text) {
  // The rounded amount is tested, so "0.004" is refused like "0".
  return ItemAmountOf(text) == Currency() ? SArpobValueZero : "";
}

std::string ItemPartyMessage(std::string_view code, bool found) {
  // Blank is tested first, because an empty code is not found either and would otherwise be called
  // invalid.
  if (Trim(std::string(code)).empty()) return SArpobCodeBlank;
  return found ? "" : SArpobCodeInvalid;
}

}  // namespace tb::documents
