/*
 * Plain functions over values: they total applied amounts, word the status and messages, and tick
 * or pay the rows of the selection list. None keeps state between calls, so the caller owns the
 * rows and the running total and hands them in each time. ToggleRow adjusts that total by one row,
 * while TypePay, SelectAll and AutoApply work it out afresh. A pay carries the opposite sign of
 * the balance it settles.
 */
#include "ledger/arpglbrules.h"

#include <charconv>

#include "app/posting/glwrite.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

std::string MoneyText(Currency amount) {
  return FormatFloat("#,0.00;-#,0.00", amount.ToExtended(), DefaultFormatSettings());
}

// Each amount is rounded before it is added, but the line amount is not. With a line of 10.004 and
// 10.00 applied, 0.004 remains, which rounds to 0.00 and counts as balanced.
TAppliedTotals AppliedTotals(Currency lineAmount, const std::vector<Currency>& amounts) {
  TAppliedTotals t;
  for (Currency a : amounts) t.Applied += RoundMoney(a);
  t.Remaining = lineAmount - t.Applied;
  t.Balanced = RoundMoney(t.Remaining) == Currency{};
  t.Text = "Amount To Apply: " + MoneyText(lineAmount) + ", Amount Applied: " +
           MoneyText(t.Applied) + ", Remaining: " + MoneyText(t.Remaining);
  return t;
}

// The key is searched in a lower-cased copy, and the position found is then used on the original
// text.
int32_t LineIdOfFilter(const std::string& filter) {
  const std::string key = "gltranrecno2=";
  const std::string lower = LowerCase(filter);
  const size_t at = lower.find(key);
  if (at == std::string::npos) return 0;
  const std::string rest = Trim(filter.substr(at + key.size()));
  int32_t id = 0;
  // from_chars skips no leading blanks, hence the Trim. It takes a minus sign, stops at the first
  // character that is not a digit, and leaves id at 0 when no number can be read.
  std::from_chars(rest.data(), rest.data() + rest.size(), id);
  return id;
}

std::string InvoiceNumberMessage(const std::string& invref) {
  return Trim(invref).empty() ? "Invoice number cannot be blank" : "";
}

std::string AppliedAmountMessage(Currency amount) {
  return RoundMoney(amount) == Currency{} ? "Amount cannot be zero" : "";
}

std::string ApplicationCaption(bool adding, int count) {
  return std::string(adding ? "Adding" : "Changing") + " Invoice Application " +
         (adding ? "(Count: " + std::to_string(count) + ")" : "");
}

std::string AddedInvoiceMessage(const std::string& invref, bool exists, bool added) {
  if (Trim(invref).empty()) return "Invoice number cannot be blank";
  if (exists || added) return SInvoiceNumberPresent;
  return "";
}

std::string AddedAmountMessage(Currency pay) {
  return RoundMoney(pay) == Currency{} ? "Invoice amount cannot be zero" : "";
}

// A row already in the wanted state is left alone, so its pay is never counted twice. Ticking
// keeps a pay that is already there, rounded, and otherwise takes the balance with its sign
// turned: 300.00 open gives -300.00.
void ToggleRow(TSeleRow& row, bool tick, Currency& total) {
  if (tick == row.Selected) return;
  if (tick) {
    const Currency candidate = RoundMoney(row.Pay) != Currency{} ? RoundMoney(row.Pay)
                                                                 : RoundMoney(-row.Bal);
    row.Pay = candidate;
    total += candidate;
  } else {
    // The pay leaves the total before it is cleared; the other way round nothing would be
    // subtracted.
    total -= row.Pay;
    row.Pay = Currency{};
  }
  row.Selected = tick;
}

// An index outside the rows throws std::out_of_range.
Currency TypePay(std::vector<TSeleRow>& rows, size_t index, Currency pay) {
  TSeleRow& row = rows.at(index);
  row.Pay = pay;
  row.Selected = pay != Currency{};
  Currency total;
  for (const TSeleRow& r : rows) total += r.Pay;
  return total;
}

Currency SelectAll(std::vector<TSeleRow>& rows, bool tick) {
  Currency total;
  for (TSeleRow& r : rows) {
    r.Selected = tick;
    // A row without a date keeps the pay it was added with, as its balance is not what it was
    // entered for.
    if (r.Date != 0) r.Pay = tick ? -r.Bal : Currency{};
    if (tick) total += r.Pay;
  }
  return total;
}

Currency TickedTotal(const std::vector<TSeleRow>& rows) {
  Currency total;
  for (const TSeleRow& r : rows) {
    if (r.Selected) total += r.Pay;
  }
  return total;
}

// q is what is still to be applied and moves towards zero as invoices are settled. For debtors
// with -1000.00 over 300.00, 500.00 and 400.00, the pays are -300.00 and -500.00, q is then
// -200.00, and the third row takes that and stops the run.
bool AutoApply(std::vector<TSeleRow>& rows, Currency remaining, bool debtors, Currency& total) {
  total = Currency{};
  Currency q = remaining;
  bool stopped = false;
  bool ticked = false;
  const Currency zero{};
  for (TSeleRow& row : rows) {
    if (stopped) {
      // Only the tick goes; the row's pay stays as it was and is not in the total.
      row.Selected = false;
      continue;
    }
    const Currency b = row.Bal;
    // The creditors' rules are the debtors' with every comparison turned around.
    const auto below = [&](Currency x, Currency y) { return debtors ? x < y : x > y; };
    bool qualifies = true;
    if (below(q, zero) && !below(b, q)) {
      // The balance covers all of q, an exact fit included, so this row takes the rest.
      if (!below(RoundMoney(b + q), zero)) {
        row.Pay = q;
        stopped = true;
      } else {
        row.Pay = -b;
        // A balance of q's own sign enlarges q: with q at -100.00, a debtor's -20.00 is paid 20.00
        // and leaves -120.00.
        q = q + b;
      }
    } else if (below(b, q) && below(b, zero)) {
      if (below(zero, q)) {
        if (!below(zero, RoundMoney(b + q))) {
          row.Pay = q;
          stopped = true;
        } else {
          row.Pay = -b;
          q = q + b;
        }
      }
      // q not on the payment's side: ticked with its pay as it is.
    } else {
      qualifies = false;
    }
    if (!qualifies) continue;
    row.Selected = true;
    total += row.Pay;
    ticked = true;
  }
  return ticked;
}

}  // namespace tb::ledger
