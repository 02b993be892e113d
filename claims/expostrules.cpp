/*
 * Turns approved expense claims into GL transactions and deletes posted ones. PostExpenseClaims
 * wipes old error messages, has SelectClaims gather the claims and ValidateClaims check them, and
 * refuses the whole run if one claim fails, before any GL row is written. It then settles
 * transaction types and batch, and writes one GL transaction per claim, committed in groups.
 * ClaimHeaderError and ClaimLineError are the checks themselves; they take plain facts and do no
 * database work. ClearExpenseClaims works alone, in a single transaction.
 */
#include "claims/expostrules.h"

#include <map>
#include <vector>

#include "app/posting/glwrite.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

// Claims one commit writes: a commit per claim would cost the run more than its rows.
constexpr int kClaimsPerCommit = 50;

// Text made up of spaces counts as blank.
bool Blank(std::string_view s) { return Trim(std::string(s)).empty(); }

// The statement must take its key as :nRecord. A record of 0 or less means "none" and gives false
// without a query.
bool Exists(const std::string& sql, int32_t record) {
  if (record <= 0) return false;
  TScopeStatement q(sql, {{"nRecord", Variant(record)}});
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

// The first column of the first row, trimmed. No row and a blank value both give "", so callers
// cannot tell them apart.
std::string FirstString(const std::string& sql, const TSqlArgs& args) {
  TScopeStatement q(sql, args);
  q->Open();
  std::string value = q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
  q->Close();
  return value;
}

// Only 1 takes the singular: "1 claim posted successfully", "0 expense claims cleared". The tail
// brings its own leading space.
std::string Counted(int n, const char* word, const char* tail) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s") + tail;
}

struct TPostLine {
  int32_t Record = 0;
  int32_t Glrecno = 0;
  std::string Desc;
  // Amount includes Taxamt; posting subtracts the tax to get the net debit.
  Currency Amount, Taxamt;
  int32_t Taxrecno = 0;
};
struct TPostClaim {
  int32_t Record = 0;
  std::string Tranno, Sdesc, Paytype;
  int32_t Emprecno = 0, Payglrecno = 0;
  TDateTime Trandate = 0;
  // Holds at least one line, since a claim is created only when a postable line is read.
  std::vector<TPostLine> Lines;
};

// Claims in record order with their postable lines (verified, approved, not paid by a payment).
std::vector<TPostClaim> SelectClaims() {
  auto q = NewQuery();
  // The conditions on b drop claims without a verified and approved line, in spite of the left
  // join.
  SetQuerySql(*q,
              "select a.record, a.tranno, a.emprecno, a.trandate, a.sdesc, a.payglrecno, a.paytype, "
              "b.record as brecord, b.glrecno, b.desc, b.amt, b.taxamt, b.taxrecno, b.epvrecno from exclaim a "
              "left join exclaim2 b on (a.record=b.exrecno) where b.verifiedrecno>0 and b.approvedrecno>0 and "
              "not a.posted and not a.locked order by a.record, b.record ");
  q->Open();
  std::vector<TPostClaim> claims;
  for (; !q->Eof(); q->Next()) {
    // Skipped before the claim is created, so a claim whose lines are all paid this way does not
    // appear at all.
    if (q->FieldByName("epvrecno")->AsInteger() > 0) continue;
    const int32_t record = q->FieldByName("record")->AsInteger();
    // Relies on the order by a.record: rows of claims 7, 7, 9 become claim 7 with two lines and
    // claim 9 with one.
    if (claims.empty() || claims.back().Record != record) {
      TPostClaim c;
      c.Record = record;
      c.Tranno = Trim(q->FieldByName("tranno")->AsString());
      c.Emprecno = q->FieldByName("emprecno")->AsInteger();
      c.Trandate = q->FieldByName("trandate")->AsDateTime();
      c.Sdesc = Trim(q->FieldByName("sdesc")->AsString());
      c.Payglrecno = q->FieldByName("payglrecno")->AsInteger();
      c.Paytype = Trim(q->FieldByName("paytype")->AsString());
      claims.push_back(std::move(c));
    }
    TPostLine l;
    l.Record = q->FieldByName("brecord")->AsInteger();
    l.Glrecno = q->FieldByName("glrecno")->AsInteger();
    l.Desc = q->FieldByName("desc")->AsString();
    l.Amount = q->FieldByName("amt")->AsCurrency();
    l.Taxamt = q->FieldByName("taxamt")->AsCurrency();
    l.Taxrecno = q->FieldByName("taxrecno")->AsInteger();
    claims.back().Lines.push_back(std::move(l));
  }
  q->Close();
  return claims;
}

// The failing claims' messages written, in one transaction; the number of failing claims.
int ValidateClaims(const std::vector<TPostClaim>& claims, const TClaimPostOptions& options) {
  // lineErrors gets an entry for each failing line, headerErrors one for each failing claim. The
  // result is the size of headerErrors, so a claim with two bad lines counts as one error.
  std::vector<std::pair<int32_t, std::string>> headerErrors, lineErrors;
  int done = 0;
  for (const TPostClaim& c : claims) {
    TClaimHeaderFacts h;
    h.Tranno = c.Tranno;
    h.EmployeeFound = Exists("select record from employee where record=:nRecord", c.Emprecno);
    h.EntryDateMessage = ValidateEntryDate(c.Trandate).Message;
    h.Sdesc = c.Sdesc;
    h.PayAccountFound = Exists("select record from glac where record=:nRecord", c.Payglrecno);
    h.Paytype = c.Paytype;
    std::string headerMessage = ClaimHeaderError(h);
    // Lines are checked only when the header is right, so a header error hides those of its lines.
    if (headerMessage.empty()) {
      for (const TPostLine& l : c.Lines) {
        TClaimLineFacts f;
        f.AccountFound = Exists("select record from glac where record=:nRecord", l.Glrecno);
        f.Desc = l.Desc;
        f.Amount = l.Amount;
        f.Taxamt = l.Taxamt;
        f.Taxrecno = l.Taxrecno;
        // Comes out false for a line without a tax code; ClaimLineError looks at it only when
        // Taxrecno is above 0.
        f.TaxCodeFound = Exists("select record from taxcode where record=:nRecord", l.Taxrecno);
        if (std::string m = ClaimLineError(f); !m.empty()) {
          lineErrors.emplace_back(l.Record, m);
          headerMessage = m;
        }
      }
    }
    if (!headerMessage.empty()) headerErrors.emplace_back(c.Record, headerMessage);
    if (options.Progress) options.Progress(++done, static_cast<int>(claims.size()));
  }
  // A line error also makes a header error, so this test covers both lists.
  if (!headerErrors.empty()) {
    InCompanyTransaction({"exclaim", "exclaim2"}, [&] {
      for (const auto& [record, message] : lineErrors)
        RunSql("update exclaim2 set valerror=:cMessage where record=:nRecord",
               {{"cMessage", Variant(message)}, {"nRecord", Variant(record)}});
      for (const auto& [record, message] : headerErrors)
        RunSql("update exclaim set valerror=:cMessage where record=:nRecord",
               {{"cMessage", Variant(message)}, {"nRecord", Variant(record)}});
    });
  }
  return static_cast<int>(headerErrors.size());
}

}  // namespace

// Returns the first failure in this order, "" when the header is right. An entry-date message is
// passed on as it stands.
std::string ClaimHeaderError(const TClaimHeaderFacts& h) {
  if (Blank(h.Tranno)) return "No transaction number";
  if (!h.EmployeeFound) return "Employee code is not valid";
  if (!h.EntryDateMessage.empty()) return h.EntryDateMessage;
  if (Blank(h.Sdesc)) return "No description in header";
  if (!h.PayAccountFound) return "Pay code is not valid";
  const std::string t = Trim(h.Paytype);
  if (t != "PV" && t != "PC") return "Pay type is not PV or PC";
  return "";
}

// Returns the first failure, "" when the line is right. A tax code with zero tax passes, but tax
// above zero without a code is refused.
std::string ClaimLineError(const TClaimLineFacts& l) {
  if (!l.AccountFound) return "Expense code is not valid";
  if (Blank(l.Desc)) return "Body description is blank";
  if (!(l.Amount > Currency())) return "Amount is zero or negative";
  if (l.Taxamt < Currency()) return "Tax amount is negative";
  if (l.Taxrecno > 0 && !l.TaxCodeFound) return "Tax code is not valid";
  if (l.Taxrecno < 1 && l.Taxamt > Currency()) return "GST is more than 0.00 but there is no tax code";
  return "";
}

TClaimPostOutcome PostExpenseClaims(const TClaimPostOptions& options) {
  TClaimPostOutcome out;
  // One action of many transactions (one per claim): its tables stay open between them.
  TCompanyWorkScope scope;
  // Runs before the selection and on all claims, so the messages left afterwards come from this
  // run alone.
  RunSql("update exclaim set valerror='' where valerror<>'' ");
  const std::vector<TPostClaim> claims = SelectClaims();
  out.Claims = static_cast<int>(claims.size());
  if (claims.empty()) {
    out.Message = SNoClaimsToPost;
    out.Refused = true;
    return out;
  }
  out.Errors = ValidateClaims(claims, options);
  if (out.Errors > 0) {
    out.Message = Counted(out.Errors, "error", " encountered");
    out.Refused = true;
    return out;
  }
  // The transaction type of each pay type: its own source document, else that of "PV".
  std::map<std::string, std::string> typeOf;
  for (const char* paytype : {"PV", "PC"})
    typeOf[paytype] = FirstString("select typeno from gltype where srcdoc=:cSrcdoc order by typeno",
                                  {{"cSrcdoc", Variant(paytype)}});
  // The fallback goes one way: with only a "PV" type, "PC" claims use it too, but "PV" claims
  // never borrow the type of "PC".
  if (typeOf["PC"].empty()) typeOf["PC"] = typeOf["PV"];
  // Only pay types that occur among the claims need a transaction type. Validation has already
  // limited them to "PV" and "PC".
  for (const TPostClaim& c : claims)
    if (typeOf[c.Paytype].empty()) {
      out.Message = SNoGlTypeForClaims;
      out.Refused = true;
      return out;
    }
  int32_t batch = options.Batch;
  // Without a chosen batch the first "GT" batch by batchid is used, or 0 when there is none.
  if (batch <= 0) {
    const std::string first =
        FirstString("select record, batchid from batch where \"module\"='GT' order by batchid", {});
    batch = first.empty() ? 0 : std::stoi(first);
  }
  std::vector<std::string> tables = GlWriteTables();
  // exclaim joins the GL tables because the posted flag is written in the same transaction.
  for (const char* t : {"exclaim", "prefer", "gltype"}) tables.emplace_back(t);
  // Starts again from 0, so progress reports a second pass beginning at 1; the form uses that to
  // change its status text.
  int done = 0;
  // A claim's GL rows and its posted flag are always committed together, with the claims before
  // it since the last commit.
  TCompanyBatchedTransaction commits(tables, kClaimsPerCommit);
  for (const TPostClaim& c : claims) {
    // Cheques are for "PV" claims only; the option has no effect on "PC".
    const bool cheque = options.PrintCheques && c.Paytype == "PV";
    commits.Run([&] {
      TGlTransaction tx;
      tx.Trantype = typeOf[c.Paytype];
      tx.Date = options.Date;
      tx.Number = DrawGlTransactionNumber(tx.Trantype);
      // With a cheque the reference stays empty and the claim number moves into the description:
      // claim EX1 for "Travel" gives "EX1: Travel". Otherwise the reference is "EX1" and the
      // description "Travel".
      tx.AddRef = cheque ? std::string() : c.Tranno;
      tx.Payee = FirstString("select ename from employee where record=:nRecord", {{"nRecord", Variant(c.Emprecno)}});
      tx.Desc = cheque ? c.Tranno + ": " + c.Sdesc : c.Sdesc;
      tx.User = options.User;
      tx.Batch = batch;
      tx.PrnChq = cheque;
      Currency total;
      for (const TPostLine& l : c.Lines) {
        TGlLine line;
        line.Account = l.Glrecno;
        line.Desc = l.Desc;
        // The net amount: a line of 107.00 with 7.00 tax gives a debit of 100.00 and a tax debit
        // of 7.00.
        line.Debit = RoundMoney(l.Amount - l.Taxamt);
        line.TaxDebit = l.Taxamt;
        line.TaxCode = l.Taxrecno > 0 ? l.Taxrecno : 0;
        line.IsDebit = true;
        tx.Lines.push_back(std::move(line));
        total += l.Amount;
      }
      // One credit to the pay account for the gross total of the lines, 107.00 in that example,
      // which balances the debit and its tax.
      TGlLine contra;
      contra.Account = c.Payglrecno;
      contra.Desc = c.Sdesc;
      contra.Credit = RoundMoney(total);
      tx.Lines.push_back(std::move(contra));
      const TGlWritten written = WriteGlTransaction(tx);
      // The posted flag keeps the next run from selecting this claim again, and gltranrecno ties
      // it to its GL transaction.
      RunSql("update exclaim set posted=True, gltranrecno=:nGltranrecno where record=:nRecord",
             {{"nGltranrecno", Variant(written.Record)}, {"nRecord", Variant(c.Record)}});
    });
    ++out.Posted;
    if (options.Progress) options.Progress(++done, static_cast<int>(claims.size()));
  }
  // Commits the last, incomplete group: of 120 claims, the final 20. The log row follows, so a run
  // that throws before this point leaves none.
  commits.Commit();
  WriteUserLog(options.Module, "POST", "");
  out.Message = Counted(out.Posted, "claim", " posted successfully");
  return out;
}

int ClearExpenseClaims(TDateTime cutoff, const std::string& module) {
  int cleared = 0;
  InCompanyTransaction({"exclaim", "exclaim2", "userlog"}, [&] {
    const TSqlArgs cut = {{"dCutoff", Variant::FromDate(cutoff)}};
    // The lines go first, because they are found through their headers; with the headers gone this
    // would match nothing and leave the lines behind. Both statements must keep the same
    // condition.
    RunSql("delete from exclaim2 where exrecno in (select record from exclaim where trandate<=:dCutoff and posted "
           "and not locked)",
           cut);
    // The count is of claims, not of their lines, and the cut-off day itself is included.
    cleared = RunSql("delete from exclaim where trandate<=:dCutoff and posted and not locked", cut);
    WriteUserLog(module, "CLEAR CLAIMS", "");
  });
  return cleared;
}

std::string ClaimsClearedText(int count) { return Counted(count, "expense claim", " cleared"); }

}  // namespace tb::claims
