/*
 * Turns warranty claims into invoices and approved expense lines into payments, both left without
 * a number. Each generator optionally removes earlier unnumbered documents, reads its candidate
 * rows, lets a pricing step decide the amounts, and writes a header, its lines and the links back
 * to the claims. The pricing steps PriceWarrantyClaims and CheckExpenseLimits touch no tables:
 * they work on rows in memory and get limits through callbacks. Their results depend on the order
 * of the rows, which the queries set. All writing of a run happens in one transaction, so a
 * failure leaves neither documents nor links.
 */
#include "claims/genwcbrules.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/posting/preparedsql.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

// This and the three readers below turn null into a zero or empty value. Left joins make nulls
// ordinary here, for instance when an item or an account no longer has its row.
int32_t IntOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return f->IsNull() ? 0 : f->AsInteger();
}
std::string TextOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return f->IsNull() ? std::string() : f->AsString();
}
Currency MoneyOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return f->IsNull() ? Currency{} : f->AsCurrency();
}
TDateTime DateOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return f->IsNull() ? TDateTime{0} : f->AsDateTime();
}

// Goes through a double and back: 30.9999 becomes 31.00.
Currency Round2(Currency x) { return Currency::FromExtended(RoundAmount(2, false, x.ToDouble())); }

// Status and progress callbacks are optional; one that is not set is skipped, so the generators
// can run without a window.
void Say(const TGenerateOptions& o, const std::string& text) {
  if (o.Status) o.Status(text);
}
void Step(const TGenerateOptions& o, int64_t done, int64_t of) {
  if (o.Progress) o.Progress(done, of);
}

// The caller owns the open query. In a for statement it lives exactly as long as the loop.
std::unique_ptr<TTabraQuery> Open(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

// ---- warranty -------------------------------------------------------------------------------

std::vector<TWarrantyClaimRow> SelectWarrantyClaims(TDateTime endDate) {
  // What uncancelled invoices bill for each claim.
  std::map<int32_t, Currency> billed;
  // Cancelled invoices are left out, so what they billed can be billed again. The generator calls
  // this after its Clear step, and removed invoices therefore no longer count either.
  for (auto q = Open("select b.wcrecno, sum(b.total) as billed from wcbill2 b left join wcbill a on "
                     "(b.salerecno=a.record) where not a.cancelled group by b.wcrecno ");
       !q->Eof(); q->Next()) {
    billed[IntOf(*q, "wcrecno")] = MoneyOf(*q, "billed");
  }
  std::vector<TWarrantyClaimRow> rows;
  // Claims that cannot be billed are read too, because their cost still uses up the limit. The
  // order by warranty, item and date is required by PriceWarrantyClaims, which takes neighbouring
  // rows as a group and adds up the cost from the oldest claim on. The record number at the end
  // settles claims of the same day.
  auto q = Open(
      "select a.record, a.wno, a.arprecno, f.record as wcrecno, f.tranno, f.trandate, f.stkrecno as wcstkrecno, "
      "g.name as wcstkname, f.desc, f.totalcost, f.tobill, f.invrecno, f.extinvno from warranty a left join "
      "wclaims f on (a.record=f.wrecno) left join stokdat g on (f.stkrecno=g.record) where (a.wno between "
      ":cWno1 and :cWno2) and (f.trandate between :dDate1 and :dDate2) and not a.locked order by a.wno, "
      "f.stkrecno, f.trandate, wcrecno",
      {{"cWno1", Variant("!!")},
       {"cWno2", Variant("zz")},
       {"dDate1", Variant::FromDate(EncodeDate(1980, 1, 1))},
       {"dDate2", Variant::FromDate(endDate)}});
  for (; !q->Eof(); q->Next()) {
    TWarrantyClaimRow r;
    r.Warranty = IntOf(*q, "record");
    r.Wno = Trim(TextOf(*q, "wno"));
    r.Debtor = IntOf(*q, "arprecno");
    r.Claim = IntOf(*q, "wcrecno");
    r.Tranno = Trim(TextOf(*q, "tranno"));
    r.Date = DateOf(*q, "trandate");
    r.Item = IntOf(*q, "wcstkrecno");
    r.ItemName = TextOf(*q, "wcstkname");
    r.Desc = TextOf(*q, "desc");
    r.TotalCost = MoneyOf(*q, "totalcost");
    // A null flag counts as not to be billed.
    r.ToBill = !q->FieldByName("tobill")->IsNull() && q->FieldByName("tobill")->AsBoolean();
    // A claim never linked to an invoice gets -1, the same value that Clear writes; pricing takes
    // anything below 1 as not invoiced.
    r.InvRecno = q->FieldByName("invrecno")->IsNull() ? -1 : IntOf(*q, "invrecno");
    r.ExtInvNo = Trim(TextOf(*q, "extinvno"));
    if (auto it = billed.find(r.Claim); it != billed.end()) r.AlreadyBilled = it->second;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Keyed by warranty and item. Reading in record order and using try_emplace, which does not
// overwrite, makes the lowest record win where an item has several rows.
std::map<std::pair<int32_t, int32_t>, TWarrantyLimit> WarrantyLimits() {
  std::map<std::pair<int32_t, int32_t>, TWarrantyLimit> limits;
  for (auto q = Open("select record, wrecno, stkrecno, maxqty, unitcost, enddate from wperiod order by record"); !q->Eof();
       q->Next()) {
    // The first row of an item under a warranty is its limit.
    limits.try_emplace({IntOf(*q, "wrecno"), IntOf(*q, "stkrecno")},
                       TWarrantyLimit{MoneyOf(*q, "maxqty"), MoneyOf(*q, "unitcost"), DateOf(*q, "enddate")});
  }
  return limits;
}

}  // namespace

// Always shows two decimals, so zero is 0.00; 1234.5 becomes 1,234.50 where the default settings
// use comma and point.
std::string Amount2(Currency amount) {
  return FormatFloat("#,##0.00", amount.ToExtended(), DefaultFormatSettings());
}

// One document reads "1 invoice created.", while 0 and 2 take the plural.
std::string GenerationCompletedText(int count, bool warranty) {
  return "Generation process completed. " + std::to_string(count) + (warranty ? " invoice" : " payment") +
         (count == 1 ? "" : "s") + " created.";
}

// Expects rows sorted by warranty, item and date. With a limit of 100 and three unbilled claims of
// 60, 70 and 50 under cover, the first gets nothing, the second 30 (130 less 100) and the third 50
// (180 less 100 less the 30 billed), so 80 is billed in total, just what exceeds the limit.
void PriceWarrantyClaims(std::vector<TWarrantyClaimRow>& rows, const TWarrantyLimitOf& limitOf,
                         std::vector<std::string>& log) {
  size_t i = 0;
  while (i < rows.size()) {
    size_t end = i;
    while (end < rows.size() && rows[end].Warranty == rows[i].Warranty && rows[end].Item == rows[i].Item) ++end;
    const std::optional<TWarrantyLimit> limit = limitOf(rows[i].Warranty, rows[i].Item);
    Currency cost, billed;
    Currency l;
    if (limit) l = Round2(limit->MaxQty * limit->UnitCost);
    // Earlier billing of the whole group is added up before the first claim is priced, since the
    // excess must be reduced by it wherever in the group it was billed.
    for (size_t k = i; k < end; ++k) billed += rows[k].AlreadyBilled;
    for (size_t k = i; k < end; ++k) {
      TWarrantyClaimRow& r = rows[k];
      // Added before the billable test, so a claim that is not billed now still uses up the limit
      // for those after it.
      cost += r.TotalCost;
      r.BillThis = Currency{};
      // A claim must be marked for billing, have no invoice of this program and no outside invoice
      // number.
      const bool billable = r.ToBill && r.InvRecno < 1 && r.ExtInvNo.empty();
      if (limit) {
        r.HasLimit = true;
        r.Limit = l;
        r.CoverEnd = limit->EndDate;
        if (!billable) continue;
        // A claim dated on the last day is still under cover. After it the full cost is billed
        // whatever is left of the limit, and it is added to billed so that the excess test for
        // later claims does not charge it again.
        if (r.Date > limit->EndDate) {
          r.BillThis = r.TotalCost;
          billed += r.BillThis;
        } else if (cost > l && billed < cost - l) {
          r.BillThis = (cost - l) - billed;
          billed += r.BillThis;
          log.push_back("WClaim # " + r.Tranno + " billed for amount exceeding limit.");
        }
      } else if (billable) {
        // Without a limit row there is nothing to set the cost against, so the claim is billed
        // whole.
        r.BillThis = r.TotalCost;
        log.push_back("WClaim # " + r.Tranno + " billed in full.");
      }
    }
    i = end;
  }
}

// The result when limits are not asked for; CheckExpenseLimits overwrites both fields for each
// row.
void PayInFull(std::vector<TExpenseLineRow>& rows) {
  for (TExpenseLineRow& r : rows) {
    r.CanPay = true;
    r.ToPay = r.Amount;
  }
}

// Works through the rows in the order given, so earlier lines use the limit first. With a limit of
// 100, 30 already paid and lines of 50, 40 and 10 in the period, the first is paid in full (80),
// the second gets the remaining 20 and the third is rejected.
void CheckExpenseLimits(std::vector<TExpenseLineRow>& rows, const TExpensePaidOf& paidOf,
                        const TPaymentLimitOf& limitOf, std::vector<std::string>& log) {
  struct TSummary {
    Currency Paid, Limit, ToClaim;
    TDateTime Start = 0, End = 0;
  };
  const TDateTime none = EncodeDate(1980, 1, 1);
  std::map<std::pair<int32_t, int32_t>, TSummary> summary;
  for (TExpenseLineRow& r : rows) {
    const std::pair<int32_t, int32_t> key{r.Employee, r.Account};
    auto it = summary.find(key);
    if (it == summary.end()) {
      // Built at the first line of an employee and account and shared by the later ones, so the
      // two callbacks are asked once per pair. Without a limit the period is the single day 1
      // January 1980 and the amount is zero, which rejects a line of any later date as out of
      // date.
      TSummary s;
      s.Paid = paidOf(r.Employee, r.Account);
      s.Start = s.End = none;
      if (const std::optional<TPaymentLimit> limit = limitOf(r.Employee, r.Account)) {
        s.Limit = limit->Amount;
        s.Start = limit->Start;
        s.End = limit->End;
      }
      it = summary.emplace(key, s).first;
    }
    TSummary& s = it->second;
    const Currency a = r.Amount;
    s.ToClaim += a;
    const Currency p = s.Paid, m = s.Limit, t = s.ToClaim;
    const std::string head = "Claim # " + r.Tranno + ", Expense: " + r.AccountName + ", Date: " + DmyText(r.Date) +
                             ", Amt.: " + Amount2(a);
    r.CanPay = true;
    r.ToPay = a;
    // Both ends of the period count as inside it. The date is tested before the amount, so a line
    // failing both is logged as out of date.
    if (r.Date < s.Start || r.Date > s.End) {
      r.CanPay = false;
      log.push_back(head + " rejected due to out-of-date claim.");
    } else if (p + t > m) {
      // The sum without this line tells the two cases apart: at or above the limit nothing is left
      // for it, below the limit it takes the rest.
      if (p + t - a >= m) {
        r.CanPay = false;
        log.push_back(head + " rejected due to exceeding limit of " + Amount2(m) + ".");
      } else {
        r.ToPay = m - (p + t - a);
        log.push_back(head + " partially accepted. (Excess claim of " + Amount2(a - r.ToPay) + " rejected)");
      }
    }
    // Keeps the two fields consistent: a rejected line carries a zero amount, so totals can add
    // ToPay without testing CanPay.
    if (!r.CanPay) r.ToPay = Currency{};
  }
}

TGenerateOutcome GenerateWarrantyInvoices(const TGenerateOptions& o) {
  TGenerateOutcome out;
  // Names the three tables this run writes; those it merely reads are not in the list.
  InCompanyTransaction({"wclaims", "wcbill", "wcbill2"}, [&] {
    if (o.Clear) {
      Say(o, "Removing...");
      // The order of the three statements matters. Unlinking the claims and deleting the lines
      // both find their rows through the headers with an empty number, so the headers must go
      // last.
      RunSql("update wclaims set invrecno=-1 where invrecno in (select record from wcbill where invno='') ");
      out.Log.emplace_back("Invoice number link with warranty claims table cleared.");
      RunSql("delete from wcbill2 where salerecno in (select record from wcbill where invno='') ");
      RunSql("delete from wcbill where invno='' ");
      out.Log.emplace_back("Previous generated invoices cleared.");
    }
    Say(o, "Processing...");
    out.Log.emplace_back("Processing...");
    std::vector<TWarrantyClaimRow> rows = SelectWarrantyClaims(o.EndDate);
    const auto limits = WarrantyLimits();
    // Runs after the limits are read and before anything is created; its log lines join those of
    // the run in order.
    PriceWarrantyClaims(
        rows,
        [&](int32_t w, int32_t item) -> std::optional<TWarrantyLimit> {
          auto it = limits.find({w, item});
          if (it == limits.end()) return std::nullopt;
          return it->second;
        },
        out.Log);
    Say(o, "Creating...");
    out.Log.emplace_back("Creating invoices...");
    // Points into rows, which must not grow or be reordered from here on. Claims priced at zero
    // are dropped, so no empty invoice or line is made.
    std::vector<const TWarrantyClaimRow*> bill;
    for (const TWarrantyClaimRow& r : rows)
      if (r.BillThis > Currency{}) bill.push_back(&r);
    // Brings the claims of a debtor together, since the loop below makes one invoice per run of
    // equal debtors. A stable sort keeps the order by warranty, item and date within each invoice.
    std::stable_sort(bill.begin(), bill.end(),
                     [](const TWarrantyClaimRow* a, const TWarrantyClaimRow* b) { return a->Debtor < b->Debtor; });
    auto first = Open("select record from paytype order by record");
    // The first payment type by record is the default; 0 stands for none, as it does for the
    // control account below.
    const int32_t payrecno = first->Eof() ? 0 : IntOf(*first, "record");
    first = Open("select defdrctrl from prefer");
    const int32_t ctrl = first->Eof() ? 0 : IntOf(*first, "defdrctrl");
    // Taken once, so the invoices of one run carry the same creation time.
    const TDateTime now = Now();
    int64_t done = 0;
    size_t i = 0;
    while (i < bill.size()) {
      const int32_t debtor = bill[i]->Debtor;
      // Both stay 0 when the debtor has no row; the invoice is still made.
      int32_t sp = 0, area = 0;
      TTabraQuery& party =
          PreparedSql("select arpsprecno, arparearecno from ardata where record=:nRecord", {{"nRecord", Variant(debtor)}});
      party.Open();
      if (!party.Eof()) {
        sp = IntOf(party, "arpsprecno");
        area = IntOf(party, "arparearecno");
      }
      // The query is a reference handed out by PreparedSql and does not end with this scope, so it
      // is closed by hand.
      party.Close();
      // The header goes in with zero amounts because the total is known only after its lines. The
      // empty invoice number marks it as generated and is what the Clear step searches for. The
      // warranty stored is that of the first claim, though the lines may belong to several.
      PreparedSql(
          "insert into wcbill (arprecno, date, datetime, invno, payrecno, sprecno, arearecno, ctrlrecno, wrecno, "
          "grossamt, netamt, invnoassigned) values (:nArprecno, :dDate, :tDatetime, '', :nPayrecno, :nSprecno, "
          ":nArearecno, :nCtrlrecno, :nWrecno, 0.00, 0.00, False)",
          {{"nArprecno", Variant(debtor)},
           {"dDate", Variant::FromDate(o.DocDate)},
           {"tDatetime", Variant::FromDate(now)},
           {"nPayrecno", Variant(payrecno)},
           {"nSprecno", Variant(sp)},
           {"nArearecno", Variant(area)},
           {"nCtrlrecno", Variant(ctrl)},
           {"nWrecno", Variant(bill[i]->Warranty)}})
          .ExecSQL();
      // Read before the lines are written, as each of them and the claim links need it.
      const int32_t header = LastAutoIncRecord("wcbill");
      Currency total;
      for (; i < bill.size() && bill[i]->Debtor == debtor; ++i) {
        const TWarrantyClaimRow& r = *bill[i];
        Step(o, ++done, static_cast<int64_t>(bill.size()));
        // One line per claim with quantity 1, so unit price and total are the same amount. The
        // item name is cut to 50 characters; warranty number, claim number and the claim's own
        // text go into the memo.
        PreparedSql(
            "insert into wcbill2 (salerecno, glrecno, stkrecno, maindesc, adddesc, qty, unitp, total, wcrecno) "
            "values (:nSalerecno, :nGlrecno, :nStkrecno, :cMaindesc, :mAdddesc, 1, :nUnitp, :nTotal, :nWcrecno)",
            {{"nSalerecno", Variant(header)},
             {"nGlrecno", Variant(o.Account)},
             {"nStkrecno", Variant(r.Item)},
             {"cMaindesc", Variant(r.ItemName.substr(0, 50))},
             SqlMemo("mAdddesc", "Warranty # " + r.Wno + ", Claim # " + r.Tranno + "\r\n" + r.Desc),
             {"nUnitp", Variant(r.BillThis)},
             {"nTotal", Variant(r.BillThis)},
             {"nWcrecno", Variant(r.Claim)}})
            .ExecSQL();
        // The link makes the claim count as invoiced, so a later run without Clear does not bill
        // it again.
        PreparedSql("update wclaims set invrecno=:nInvrecno where record=:nRecord",
                    {{"nInvrecno", Variant(header)}, {"nRecord", Variant(r.Claim)}})
            .ExecSQL();
        total += r.BillThis;
      }
      // Fills in the amounts left at zero above; the one bound value serves both columns.
      PreparedSql("update wcbill set grossamt=:nAmt, netamt=:nAmt where record=:nRecord",
                  {{"nAmt", Variant(total)}, {"nRecord", Variant(header)}})
          .ExecSQL();
      ++out.Documents;
    }
  });
  // Reached only when the transaction has ended without an exception, so the text never reports
  // invoices that were undone.
  out.Message = GenerationCompletedText(out.Documents, true);
  out.Log.push_back(out.Message);
  return out;
}

TGenerateOutcome GenerateExpensePayments(const TGenerateOptions& o) {
  TGenerateOutcome out;
  InCompanyTransaction({"exclaim2", "expay", "expay2"}, [&] {
    if (o.Clear) {
      Say(o, "Removing...");
      // As with the invoices, links and lines are removed while the unnumbered headers that
      // identify them still exist. The value -1 makes the claim lines unpaid again for the query
      // below.
      RunSql("update exclaim2 set epvrecno=-1 where epvrecno in (select record from expay where tranno='') ");
      out.Log.emplace_back("Transaction number link with expense claims table cleared.");
      RunSql("delete from expay2 where gltranrecno in (select record from expay where tranno='') ");
      RunSql("delete from expay where tranno='' ");
      out.Log.emplace_back("Previous generated transactions cleared.");
    }
    // Approved, unpaid lines of unlocked claims not posted as GL transactions.
    std::vector<TExpenseLineRow> rows;
    // An unpaid line may hold null, 0 or -1 as its payment, and coalesce with <=0 takes in the
    // three. Sorting by employee first is what lets the loop below make one payment for each.
    for (auto q = Open("select a.record, a.emprecno, a.tranno, b.record as brecno, b.glrecno, b.desc, b.amt as bamt, "
                       "b.trandate as btrandate, c.glname, e.ename from exclaim a left join exclaim2 b on "
                       "(a.record=b.exrecno) left join glac c on (b.glrecno=c.record) left join employee e on "
                       "(a.emprecno=e.record) where b.approvedrecno>0 and coalesce(b.epvrecno,0)<=0 and not "
                       "a.locked and not a.posted order by a.emprecno, a.record, brecno");
         !q->Eof(); q->Next()) {
      TExpenseLineRow r;
      r.Employee = IntOf(*q, "emprecno");
      r.EmployeeName = TextOf(*q, "ename");
      r.ClaimLine = IntOf(*q, "brecno");
      r.Tranno = Trim(TextOf(*q, "tranno"));
      r.Account = IntOf(*q, "glrecno");
      r.AccountName = Trim(TextOf(*q, "glname"));
      r.Desc = TextOf(*q, "desc");
      r.Date = DateOf(*q, "btrandate");
      r.Amount = MoneyOf(*q, "bamt");
      rows.push_back(std::move(r));
    }
    // Gives every line a result first, so the creation loop need not know whether limits were
    // checked.
    PayInFull(rows);
    if (o.Limit && !rows.empty()) {
      Say(o, "Checking limits...");
      out.Log.emplace_back("Checking limits...");
      // Totals of claim lines already linked to a payment. They are read after the Clear step, so
      // payments removed there do not use up a limit.
      std::map<std::pair<int32_t, int32_t>, Currency> paid;
      for (auto q = Open("select a.emprecno, b.glrecno, sum(b.amt) as paid from exclaim a left join exclaim2 b on "
                         "(a.record=b.exrecno) where b.epvrecno>0 group by a.emprecno, b.glrecno ");
           !q->Eof(); q->Next()) {
        paid[{IntOf(*q, "emprecno"), IntOf(*q, "glrecno")}] = MoneyOf(*q, "paid");
      }
      std::map<std::pair<int32_t, int32_t>, TPaymentLimit> limits;
      for (auto q = Open("select record, emprecno, glrecno, amt, startdate, enddate from exlimit order by record"); !q->Eof();
           q->Next()) {
        // As with warranty limits, the row with the lowest record is kept for an employee and
        // account.
        limits.try_emplace({IntOf(*q, "emprecno"), IntOf(*q, "glrecno")},
                           TPaymentLimit{MoneyOf(*q, "amt"), DateOf(*q, "startdate"), DateOf(*q, "enddate")});
      }
      CheckExpenseLimits(
          rows,
          [&](int32_t e, int32_t a) {
            auto it = paid.find({e, a});
            return it == paid.end() ? Currency{} : it->second;
          },
          [&](int32_t e, int32_t a) -> std::optional<TPaymentLimit> {
            auto it = limits.find({e, a});
            if (it == limits.end()) return std::nullopt;
            return it->second;
          },
          out.Log);
    }
    Say(o, "Creating...");
    int64_t done = 0;
    size_t i = 0;
    while (i < rows.size()) {
      const int32_t employee = rows[i].Employee;
      // Marks the end of this employee's lines, so that passing over rejected ones cannot run into
      // the next employee.
      size_t end = i;
      while (end < rows.size() && rows[end].Employee == employee) ++end;
      // Lines before the employee's first payable one are passed over.
      while (i < end && !rows[i].CanPay) {
        Step(o, ++done, static_cast<int64_t>(rows.size()));
        ++i;
      }
      // None of the employee's lines can be paid, so no payment is made; i already stands on the
      // next employee.
      if (i == end) continue;
      // Entered with amount zero and an empty number, which Clear looks for later. The payee is
      // the employee's name cut to 50 characters.
      PreparedSql("insert into expay (trantype, trandate, tranno, payee, \"desc\", userrecno, amt, trannoassigned) "
                  "values (:cTrantype, :dTrandate, '', :cPayee, 'Expense Claims Payment', :nUserrecno, 0.00, False)",
                  {{"cTrantype", Variant(o.Trantype)},
                   {"dTrandate", Variant::FromDate(o.DocDate)},
                   {"cPayee", Variant(rows[i].EmployeeName.substr(0, 50))},
                   {"nUserrecno", Variant(o.User)}})
          .ExecSQL();
      const int32_t header = LastAutoIncRecord("expay");
      Currency total;
      for (; i < end; ++i) {
        const TExpenseLineRow& r = rows[i];
        Step(o, ++done, static_cast<int64_t>(rows.size()));
        // A rejected line that follows a payable one also gets a row, with a debit of zero, so the
        // payment shows it without changing the total.
        PreparedSql("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit, exclaim2recno) values "
                    "(:nGltranrecno, :nGlrecno, :mDesc, :nDebit, 0.00, :nExclaim2recno)",
                    {{"nGltranrecno", Variant(header)},
                     {"nGlrecno", Variant(r.Account)},
                     SqlMemo("mDesc", r.Desc),
                     {"nDebit", Variant(r.ToPay)},
                     {"nExclaim2recno", Variant(r.ClaimLine)}})
            .ExecSQL();
        total += r.ToPay;
        // A rejected line is not linked and so remains a candidate for a later run. A partly
        // accepted one is linked like a full one and is not picked up again for the rest.
        if (r.CanPay) {
          PreparedSql("update exclaim2 set epvrecno=:nEpvrecno where record=:nRecord",
                      {{"nEpvrecno", Variant(header)}, {"nRecord", Variant(r.ClaimLine)}})
              .ExecSQL();
        }
      }
      // The balancing line on the chosen account: debits of 50 and 20 are met by one credit of 70,
      // and the header below gets the same 70.
      PreparedSql("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:nGltranrecno, "
                  ":nGlrecno, 'Payment for expense claims', 0.00, :nCredit)",
                  {{"nGltranrecno", Variant(header)}, {"nGlrecno", Variant(o.Account)}, {"nCredit", Variant(total)}})
          .ExecSQL();
      PreparedSql("update expay set amt=:nAmt where record=:nRecord",
                  {{"nAmt", Variant(total)}, {"nRecord", Variant(header)}})
          .ExecSQL();
      ++out.Documents;
    }
  });
  // The log gets the plain sentence, while the message adds the hint about approval, as a count of
  // 0 often comes from claims not yet approved.
  out.Log.push_back(GenerationCompletedText(out.Documents, false));
  out.Message = out.Log.back() + " (If payments are not being generated, check that claims have been approved)";
  return out;
}

}  // namespace tb::claims
