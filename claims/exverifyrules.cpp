/*
 * Selects the expense claim lines a user may act on, decides what a command on one of them does,
 * and writes the stamps. VerifyListQuery builds the statement, VerifyList runs it into TVerifyLine
 * records, and StampAll turns such records into line numbers for StampLines, which does the
 * writing. The membership rule stands twice, as SQL in VerifyListQuery and as C++ in
 * ListedForUser, so a change to one must be made in the other. A user number of 0 in a stamp
 * column means that the stamp is not set.
 */
#include "claims/exverifyrules.h"

#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

// A LIKE pattern matching texts that start with the typed text (its own wildcards taken
// literally by the engine's escape).
std::string StartsWithPattern(const std::string& text) {
  // Escapes character by character and adds one live wildcard at the end: the typed text 5%_a
  // becomes 5\%\_a%. It works only together with the escape clause that VerifyListQuery puts after
  // each like.
  std::string p;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

}  // namespace

// One open or own stamp is enough. For user 5, verifier 7 with approver 0 is listed, while 7 with
// 8, and 7 with 7, are not.
bool ListedForUser(int32_t verifiedrecno, int32_t approvedrecno, int32_t user) {
  return verifiedrecno == 0 || verifiedrecno == user || approvedrecno == 0 || approvedrecno == user;
}

// The order of the tests matters. An unverified line in approval mode asks even when verifyAsWell
// is given, and verifyAsWell skips the question only for a line already verified. Approved lines
// are refused in verification mode alone; in approval mode they reach Ask, so that the approval
// can be revoked.
TOneLineStep OneLineStep(TVerifyMode mode, bool verified, bool approved, bool verifyAsWell) {
  if (mode == TVerifyMode::Approve && !verified) return TOneLineStep::AskVerifyAndApprove;
  if (mode == TVerifyMode::Approve && verifyAsWell) return TOneLineStep::Change;
  if (mode == TVerifyMode::Verify && approved) return TOneLineStep::Refuse;
  return TOneLineStep::Ask;
}

// Here set is the line's present state, not the wanted one: a stamped line gets the question about
// revoking.
std::string OneLineQuestion(TVerifyMode mode, bool set) {
  return std::string("This claim is currently ") + (set ? "" : "NOT ") +
         (mode == TVerifyMode::Verify ? "verified" : "approved") + "! Do you wish to confirm " +
         (set ? "revoking" : "changing") + " its status?";
}

TVerifyListQuery VerifyListQuery(int32_t user, const TVerifyFilter& filter) {
  std::string sql =
      "select a.tranno, b.record, b.trandate, b.desc, b.amt, b.verifiedrecno, b.approvedrecno, "
      "case when b.verifiedrecno>0 then True else False end as verified, "
      "case when b.approvedrecno>0 then True else False end as approved, c.ename, d.glname "
      "from exclaim a left join exclaim2 b on (a.record=b.exrecno) left join employee c on (a.emprecno=c.record) "
      "left join glac d on (b.glrecno=d.record) where not a.locked and not a.posted and ((b.verifiedrecno=0 or "
      "b.verifiedrecno=:nUserrecno1) or (b.approvedrecno=0 or b.approvedrecno=:nUserrecno2)) ";
  // Each optional condition below adds its text and its value together, because a name in the
  // statement must have a matching entry in the arguments.
  TSqlArgs args = {{"nUserrecno1", Variant(user)}, {"nUserrecno2", Variant(user)}};
  if (!Trim(filter.EmployeeName).empty()) {
    sql += "and c.ename like :cEname escape '\\' ";
    args.emplace_back("cEname", Variant(StartsWithPattern(Trim(filter.EmployeeName))));
  }
  if (!Trim(filter.AccountName).empty()) {
    sql += "and d.glname like :cGlname escape '\\' ";
    args.emplace_back("cGlname", Variant(StartsWithPattern(Trim(filter.AccountName))));
  }
  // A single date does not filter; with both given, the first and the last day are included.
  if (filter.Start != 0 && filter.End != 0) {
    sql += "and b.trandate between :dDate1 and :dDate2 ";
    args.emplace_back("dDate1", Variant::FromDate(filter.Start));
    args.emplace_back("dDate2", Variant::FromDate(filter.End));
  }
  // These narrow the membership rule rather than replace it: a line verified and approved by two
  // other users stays out even with both set.
  if (filter.OnlyVerified) sql += "and b.verifiedrecno>0 ";
  if (filter.OnlyApproved) sql += "and b.approvedrecno>0 ";
  sql += "order by a.tranno, b.trandate";
  return {sql, args};
}

std::vector<TVerifyLine> VerifyList(int32_t user, const TVerifyFilter& filter) {
  const TVerifyListQuery list = VerifyListQuery(user, filter);
  auto q = NewQuery();
  SetQuerySql(*q, list.Sql, list.Args);
  q->Open();
  std::vector<TVerifyLine> lines;
  for (; !q->Eof(); q->Next()) {
    if (q->FieldByName("record")->IsNull()) continue;  // a claim without lines
    TVerifyLine l;
    l.Record = q->FieldByName("record")->AsInteger();
    l.Tranno = Trim(q->FieldByName("tranno")->AsString());
    l.Trandate = q->FieldByName("trandate")->AsDateTime();
    l.Desc = q->FieldByName("desc")->AsString();
    l.Employee = Trim(q->FieldByName("ename")->AsString());
    l.Account = Trim(q->FieldByName("glname")->AsString());
    l.Amount = q->FieldByName("amt")->AsCurrency();
    l.Verifiedrecno = q->FieldByName("verifiedrecno")->AsInteger();
    l.Approvedrecno = q->FieldByName("approvedrecno")->AsInteger();
    lines.push_back(std::move(l));
  }
  q->Close();
  return lines;
}

const std::vector<std::string>& StampTables() {
  static const std::vector<std::string> tables = {"exclaim2", "userlog"};
  return tables;
}

void StampLines(const std::vector<int32_t>& records, TVerifyMode mode, bool set, bool verifyAsWell, int32_t user,
                TDateTime today, const std::string& module, const std::string& what, const std::string& remarks) {
  const bool verify = mode == TVerifyMode::Verify;
  const std::string recno = verify ? "verifiedrecno" : "approvedrecno";
  const std::string date = verify ? "verifieddate" : "approveddate";
  // The text is built once and run for each record. A revoke writes null for the date and so has
  // no :dToday, which is why the arguments below follow the same two conditions as the text.
  std::string sql = "update exclaim2 set " + recno + "=:nUser, " + date + "=" + (set ? ":dToday" : "null");
  if (!verify && verifyAsWell) sql += ", verifiedrecno=:nVerifier, verifieddate=:dVerified";
  sql += " where record=:nRecord";
  InCompanyTransaction(StampTables(), [&] {
    for (int32_t record : records) {
      TSqlArgs args = {{"nUser", Variant(set ? user : 0)}};
      if (set) args.emplace_back("dToday", Variant::FromDate(today));
      if (!verify && verifyAsWell) {
        args.emplace_back("nVerifier", Variant(user));
        args.emplace_back("dVerified", Variant::FromDate(today));
      }
      args.emplace_back("nRecord", Variant(record));
      RunSql(sql, args);
    }
    // Written once after the updates, whatever the number of records, and inside the transaction,
    // so that stamps and log row stand or fall together.
    WriteUserLog(module, std::string(verify ? "VERIFY" : "APPROVE") + " " + what, remarks);
  });
}

void StampAll(const std::vector<TVerifyLine>& lines, TVerifyMode mode, bool set, bool verifyAsWell, int32_t user,
              TDateTime today, const std::string& module) {
  std::vector<int32_t> records;
  for (const TVerifyLine& l : lines) {
    // The same rule as Refuse in OneLineStep: an approved line keeps its verification. Such lines
    // are passed over without a message and the others are still revoked.
    if (mode == TVerifyMode::Verify && !set && l.Approvedrecno > 0) continue;
    records.push_back(l.Record);
  }
  // All in approval mode verifies as well.
  const bool asWell = mode == TVerifyMode::Approve && (set || verifyAsWell);
  StampLines(records, mode, set, asWell, user, today, module, set ? "ALL" : "NONE", "");
}

}  // namespace tb::claims
