/*
 * Checks claim lines against an employee's expense limit, and loads and stores claims with bound
 * SQL. The message functions touch no tables: a caller first looks up the limit and the amount
 * already claimed, passes them in, and gets back an empty string when the value is accepted.
 * Storing works on a copy of the claim inside one transaction, and the caller's claim changes only
 * after that succeeds. Amounts are rounded the same way for lines and total, so the header agrees
 * with its lines.
 */
#include "claims/excrules.h"

#include <algorithm>
#include <stdexcept>

#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "claims/exlimitrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

bool Blank(std::string_view s) { return Trim(std::string(s)).empty(); }

// Drops the time of day, so a date carrying a time on the limit's last day still counts as that
// day.
int64_t Day(TDateTime d) { return static_cast<int64_t>(d); }

// Currency holds four decimals as an integer, so 100 raw units are one cent. Halves round away
// from zero: 1.2350 is 12350, plus 50 is 12400, giving 1.24, and -1.2350 gives -1.24. The sign of
// the half matters because integer division truncates towards zero.
Currency Round2(Currency c) {
  const int64_t half = c.Value < 0 ? -50 : 50;
  return Currency::FromRaw((c.Value + half) / 100 * 100);
}

// A stamp date not set is stored empty: its place in the statement reads null, unbound.
std::string DateSlot(const char* name, TDateTime d) { return d == 0 ? std::string("null") : std::string(":") + name; }

// Builds the values shared by the insert and the update of a line. The amount is rounded here just
// as ClaimTotal rounds it.
TSqlArgs LineArgs(const TClaimLine& line, int32_t exrecno) {
  TSqlArgs args = {{"nExrecno", Variant(exrecno)},
          {"nGlrecno", Variant(line.Glrecno)},
          {"dTrandate", Variant::FromDate(line.Trandate)},
          SqlMemo("mDesc", line.Desc),
          {"nAmt", Variant(Round2(line.Amount))},
          {"nTaxamt", Variant(line.Taxamt)},
          {"nTaxrecno", Variant(line.Taxrecno)},
          {"nVerifiedrecno", Variant(line.Verifiedrecno)},
          {"nApprovedrecno", Variant(line.Approvedrecno)},
          {"nEpvrecno", Variant(line.Epvrecno)}};
  // Must follow the same test as DateSlot: a date is bound exactly when the statement holds its
  // placeholder, otherwise the statement and its values no longer match.
  if (line.Verifieddate != 0) args.emplace_back("dVerifieddate", Variant::FromDate(line.Verifieddate));
  if (line.Approveddate != 0) args.emplace_back("dApproveddate", Variant::FromDate(line.Approveddate));
  return args;
}

}  // namespace

std::optional<TExpenseLimit> FindExpenseLimit(int32_t emprecno, int32_t glrecno) {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from exlimit where emprecno=:nEmprecno and glrecno=:nGlrecno ",
              {{"nEmprecno", Variant(emprecno)}, {"nGlrecno", Variant(glrecno)}});
  q->Open();
  std::optional<TExpenseLimit> limit;
  if (!q->Eof())
    limit = TExpenseLimit{q->FieldByName("record")->AsInteger(), q->FieldByName("startdate")->AsDateTime(),
                          q->FieldByName("enddate")->AsDateTime(), q->FieldByName("amt")->AsCurrency()};
  q->Close();
  return limit;
}

// A sum over no rows is null, which is read as 0. The result includes the saved amount of a line
// now being edited, which LineAmountMessage takes out again.
Currency ClaimedOnAccount(int32_t emprecno, int32_t glrecno) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select sum(amt) as amt from exclaim2 where glrecno=:nGlrecno and exrecno in (select record from "
              "exclaim where emprecno=:nEmprecno) ",
              {{"nGlrecno", Variant(glrecno)}, {"nEmprecno", Variant(emprecno)}});
  q->Open();
  const Currency used = q->Eof() || q->Fields()[0]->IsNull() ? Currency() : q->Fields()[0]->AsCurrency();
  q->Close();
  return used;
}

// The missing limit is reported last, so a blank or unknown code gets its own message first.
std::string LineAccountMessage(std::string_view code, bool found, std::string_view gltype, bool hasLimit) {
  if (std::string m = LimitCodeMessage(code, found, gltype); !m.empty()) return m;
  return hasLimit ? "" : SNoLimitForCode;
}

std::string LineDateMessage(TDateTime date, const std::string& entryMessage,
                            const std::optional<TExpenseLimit>& limit) {
  if (date == 0) return SDateBlank;
  if (!entryMessage.empty()) return entryMessage;
  // Both end days belong to the range: with a limit ending 2026-06-30, that day passes and
  // 2026-07-01 is refused.
  if (!limit || Day(date) < Day(limit->Start) || Day(date) > Day(limit->End)) return SDateOutsideLimit;
  return "";
}

std::string LineAmountMessage(Currency amount, Currency used, Currency before, Currency limit) {
  if (!(amount > Currency())) return SAmountNotPositive;
  // Reaching the limit exactly is allowed. With 450.00 used of 500.00, a new line of 50.00 passes;
  // if 100.00 of the 450.00 is this line's own saved amount, it may go up to 150.00.
  return amount + used - before > limit ? SOverLimit : "";
}

std::string TaxAmountMessage(Currency taxamt) { return taxamt < Currency() ? STaxAmountNegative : ""; }

std::string PayAccountMessage(std::string_view code, bool found, std::string_view gltype) {
  if (Blank(code)) return SFieldBlank;
  if (!found) return SCodeNotValid;
  const std::string t = Trim(std::string(gltype));
  return t == "DL" || t == "CL" ? SControlPayCode : "";
}

// The number is trimmed as StoreClaim trims it before writing, so both sides compare alike.
// Passing 0 as the exception excludes nothing, because records found are above 0 anyway.
int32_t ClaimRecordOf(int32_t emprecno, const std::string& tranno, int32_t except) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select record from exclaim where emprecno=:nEmprecno and tranno=:cTranno and record>0 and "
              "record<>:nExcept ",
              {{"nEmprecno", Variant(emprecno)}, {"cTranno", Variant(Trim(tranno))}, {"nExcept", Variant(except)}});
  q->Open();
  const int32_t found = q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
  q->Close();
  return found;
}

// Numbers may also be typed by hand, so a drawn one can already be taken by this employee; it is
// then skipped. With EX0001 used, the next draw, EX0002, is returned. A blank draw raises instead
// of looping on.
std::string DrawClaimNumber(int32_t emprecno) {
  for (;;) {
    std::string number = NextDocumentNumber("EX");
    if (Blank(number)) throw std::runtime_error("No expense claim number could be drawn");
    if (ClaimRecordOf(emprecno, number, 0) == 0) return number;
  }
}

std::vector<TClaimLine> ClaimLinesOf(int32_t exrecno) {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from exclaim2 where exrecno=:nExrecno order by record", {{"nExrecno", Variant(exrecno)}});
  q->Open();
  std::vector<TClaimLine> lines;
  for (; !q->Eof(); q->Next()) {
    TClaimLine l;
    l.Record = q->FieldByName("record")->AsInteger();
    l.Glrecno = q->FieldByName("glrecno")->AsInteger();
    l.Trandate = q->FieldByName("trandate")->AsDateTime();
    l.Desc = q->FieldByName("desc")->AsString();
    l.Amount = q->FieldByName("amt")->AsCurrency();
    l.Taxamt = q->FieldByName("taxamt")->AsCurrency();
    l.Taxrecno = q->FieldByName("taxrecno")->AsInteger();
    l.Verifiedrecno = q->FieldByName("verifiedrecno")->AsInteger();
    // A null stamp date becomes 0, which DateSlot turns back into null, so loading and saving
    // leaves an unset date unset.
    l.Verifieddate = q->FieldByName("verifieddate")->IsNull() ? 0 : q->FieldByName("verifieddate")->AsDateTime();
    l.Approvedrecno = q->FieldByName("approvedrecno")->AsInteger();
    l.Approveddate = q->FieldByName("approveddate")->IsNull() ? 0 : q->FieldByName("approveddate")->AsDateTime();
    l.Epvrecno = q->FieldByName("epvrecno")->AsInteger();
    lines.push_back(std::move(l));
  }
  q->Close();
  return lines;
}

Currency ClaimTotal(const std::vector<TClaimLine>& lines) {
  Currency total;
  // Rounding comes before adding: two lines of 0.0050 total 0.02, as their stored amounts do,
  // where rounding the sum would give 0.01. Lines without an account are left out because
  // StoreClaim does not write them.
  for (const TClaimLine& l : lines)
    if (l.Glrecno > 0) total += Round2(l.Amount);
  return total;
}

void StoreClaim(TClaim& claim, const std::string& module, const std::string& employeeCode) {
  if (claim.Lines.empty()) throw std::runtime_error(SClaimWithoutDetails);
  TClaim work = claim;
  InCompanyTransaction({"exclaim", "exclaim2", "prefer", "userlog"}, [&] {
    // Decided before the insert fills in the record, since the log entry at the end still needs to
    // know which case this was.
    const bool adding = work.Record == 0;
    // The draw happens inside the transaction, together with the claim that uses the number.
    if (Blank(work.Tranno)) work.Tranno = DrawClaimNumber(work.Emprecno);
    TSqlArgs header = {{"nEmprecno", Variant(work.Emprecno)},
                       {"cTranno", Variant(Trim(work.Tranno))},
                       {"dTrandate", Variant::FromDate(work.Trandate)},
                       {"cSdesc", Variant(work.Sdesc)},
                       SqlMemo("mRemarks", work.Remarks),
                       {"lLocked", Variant(work.Locked)},
                       {"nPayglrecno", Variant(work.Payglrecno)},
                       {"cPaytype", Variant(work.Paytype)},
                       {"nAmt", Variant(ClaimTotal(work.Lines))}};
    if (adding) {
      RunSql("insert into exclaim (emprecno, tranno, trandate, sdesc, remarks, locked, payglrecno, paytype, amt) "
             "values (:nEmprecno, :cTranno, :dTrandate, :cSdesc, :mRemarks, :lLocked, :nPayglrecno, :cPaytype, :nAmt)",
             header);
      // The new header's record is found by employee and number, so that pair must be unique for
      // the lines to attach to the right claim.
      work.Record = ClaimRecordOf(work.Emprecno, work.Tranno, 0);
      if (work.Record == 0) throw std::runtime_error(SClaimNotSaved);
    } else {
      header.emplace_back("nRecord", Variant(work.Record));
      RunSql("update exclaim set emprecno=:nEmprecno, tranno=:cTranno, trandate=:dTrandate, sdesc=:cSdesc, "
             "remarks=:mRemarks, locked=:lLocked, payglrecno=:nPayglrecno, paytype=:cPaytype, amt=:nAmt "
             "where record=:nRecord",
             header);
    }
    // Lines no longer on the claim leave; the others keep their records.
    for (const TClaimLine& old : ClaimLinesOf(work.Record)) {
      // A saved line whose account is no longer resolved counts as removed, matching the loop
      // below, which skips it.
      const bool kept = std::any_of(work.Lines.begin(), work.Lines.end(), [&](const TClaimLine& l) {
        return l.Record == old.Record && l.Glrecno > 0;
      });
      if (!kept) RunSql("delete from exclaim2 where record=:nRecord", {{"nRecord", Variant(old.Record)}});
    }
    std::vector<TClaimLine> saved;
    for (TClaimLine line : work.Lines) {
      if (line.Glrecno <= 0) continue;
      TSqlArgs args = LineArgs(line, work.Record);
      if (line.Record > 0) {
        args.emplace_back("nRecord", Variant(line.Record));
        // The update also demands that the line still belongs to this claim; otherwise no row
        // matches and the save is refused.
        args.emplace_back("nOwner", Variant(work.Record));
        // A line gone from the table meanwhile (cleared by another workstation) refuses the save.
        if (RunSql("update exclaim2 set exrecno=:nExrecno, glrecno=:nGlrecno, trandate=:dTrandate, \"desc\"=:mDesc, "
                   "amt=:nAmt, taxamt=:nTaxamt, taxrecno=:nTaxrecno, verifiedrecno=:nVerifiedrecno, "
                   "verifieddate=" + DateSlot("dVerifieddate", line.Verifieddate) +
                       ", approvedrecno=:nApprovedrecno, approveddate=" + DateSlot("dApproveddate", line.Approveddate) +
                       ", epvrecno=:nEpvrecno where record=:nRecord and exrecno=:nOwner",
                   args) != 1)
          throw std::runtime_error(SClaimNotSaved);
      } else {
        RunSql("insert into exclaim2 (exrecno, glrecno, trandate, \"desc\", amt, taxamt, taxrecno, verifiedrecno, "
               "verifieddate, approvedrecno, approveddate, epvrecno, valerror) values (:nExrecno, :nGlrecno, "
               ":dTrandate, :mDesc, :nAmt, :nTaxamt, :nTaxrecno, :nVerifiedrecno, " +
                   DateSlot("dVerifieddate", line.Verifieddate) + ", :nApprovedrecno, " +
                   DateSlot("dApproveddate", line.Approveddate) + ", :nEpvrecno, '')",
               args);
        // Reads back the record of the line just inserted, relying on new records being the
        // highest of the claim. A later save then updates this row instead of adding it again.
        auto q = NewQuery();
        SetQuerySql(*q, "select max(record) as r from exclaim2 where exrecno=:nExrecno",
                    {{"nExrecno", Variant(work.Record)}});
        q->Open();
        line.Record = q->FieldByName("r")->AsInteger();
        q->Close();
      }
      line.Amount = Round2(line.Amount);
      saved.push_back(line);
    }
    work.Lines = std::move(saved);
    WriteUserLog(module, adding ? "ADD" : "CHANGE", employeeCode + ", " + Trim(work.Tranno));
  });
  // Reached only when the transaction has succeeded. After an exception the caller's new claim
  // still has record 0 and no drawn number, so saving again is once more an add.
  claim = std::move(work);
}

}  // namespace tb::claims
