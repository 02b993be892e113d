/*
 * Copies one account's ledger rows into an in-memory table, writes changed marks back to gledger,
 * and builds the table and report variables behind the printed statement. The working copy carries
 * each row's mark and date twice, as edited and as extracted, and a write-back is driven by the
 * difference between the two. The statement is selected from gledger itself, so marks still
 * waiting in the working copy do not affect it until WriteBackMarks has run. Extraction replaces
 * the working copy, pending marks included, so those too must be written first.
 */
#include "ledger/bankrecrules.h"

#include <stdexcept>
#include <vector>

#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "reports/repsteps.h"

namespace tb::ledger {

namespace {

// The name goes into the SQL text as part of a quoted identifier and cannot be bound as a
// parameter. An empty name, or one holding a quote or slash, therefore throws before any statement
// is built. A slot holding T10 gives "\memory\T10", quotes included.
std::string MemoryTable(int tempSlot) {
  const std::string name = SettingsBlock[tempSlot].AsString();
  if (name.empty() || name.find_first_of("\"\\/") != std::string::npos)
    throw std::logic_error("the scratch table name of slot " + std::to_string(tempSlot) + " is not usable");
  return "\"\\memory\\" + name + "\"";
}

void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}

void DropMemory(const std::string& table) {
  auto q = NewQuery();
  SetQuerySql(*q, "drop table " + table);
  // Not there yet: nothing to drop. The copy that follows reports any real fault.
  SwallowError([&] { q->ExecSQL(); });
}

// A date field's value; 0 for NULL.
TDateTime DateOf(const TField* f) { return f->IsNull() ? TDateTime(0) : f->AsDateTime(); }

// The inverse of DateOf: 0 stands for no date in memory and goes back to the ledger as NULL, not
// as a real day.
Variant DateParam(TDateTime d) { return d == TDateTime(0) ? Variant::Null() : Variant::FromDate(d); }

}  // namespace

// The first date decides: when it is empty, the second is ignored and the program date's whole
// month is used, so 15/03/2026 gives 01/03/2026 to 31/03/2026. When just the second is empty, the
// range ends with the program date's month, whatever month the first date lies in.
std::pair<TDateTime, TDateTime> ReconDates(const Variant& defdate1, const Variant& defdate2, TDateTime programDate) {
  if (defdate1.IsNullOrEmpty()) return {FirstOfMonth(programDate), EndOfMonth(programDate)};
  const TDateTime d2 = defdate2.IsNullOrEmpty() ? EndOfMonth(programDate) : defdate2.AsDateTime();
  return {defdate1.AsDateTime(), d2};
}

TDateTime EmptyReconDate(bool start, TDateTime programDate) {
  return start ? FirstOfMonth(programDate) : EndOfMonth(programDate);
}

// The working copy and the statement use separate slots, so printing does not replace the rows
// being marked.
std::string BankrecWorkTable() { return MemoryTable(slot::TempTable10); }
std::string BankStatementTable() { return MemoryTable(slot::TempTable(2)); }

// Both dates are inclusive, and the return value is the number of rows copied. amt is debit less
// credit, so a credit of 300.00 becomes -300.00. ocleared and ocleardate start equal to cleared
// and cleardate, which is why a fresh extraction has nothing pending.
int32_t ExtractBankRows(int32_t glrecno, TDateTime date1, TDateTime date2, TBankrecStatus status) {
  const std::string table = BankrecWorkTable();
  DropMemory(table);
  std::string sql =
      "select record, trandate, tranno, addref, coalesce(debit, 0.00) - coalesce(credit, 0.00) as amt, debit, "
      "credit, cleared, sdesc, cleardate, 'A' as grpbreak, tranrecno, trantype, cleared as ocleared, cleardate as "
      "ocleardate into " +
      table + " from gledger where glrecno=:nGlrecno and (trandate between :dDate1 and :dDate2) ";
  if (status == TBankrecStatus::Cleared) sql += " and cleared ";
  if (status == TBankrecStatus::Uncleared) sql += " and not cleared ";
  sql += " order by trandate, tranno";
  Exec(sql, {{"nGlrecno", Variant(glrecno)}, {"dDate1", Variant::FromDate(date1)}, {"dDate2", Variant::FromDate(date2)}});
  auto q = NewQuery();
  SetQuerySql(*q, "select count(*) from " + table);
  q->Open();
  return q->Fields()[0]->AsInteger();
}

namespace {

struct TPendingMark {
  int32_t Record;
  bool Cleared;
  TDateTime Cleardate;
};

std::vector<TPendingMark> PendingMarks() {
  std::vector<TPendingMark> out;
  auto q = NewQuery();
  SetQuerySql(*q, "select record, cleared, cleardate, ocleared, ocleardate from " + BankrecWorkTable());
  q->Open();
  const TField* record = q->FieldByName("record");
  const TField* cleared = q->FieldByName("cleared");
  const TField* cleardate = q->FieldByName("cleardate");
  const TField* ocleared = q->FieldByName("ocleared");
  const TField* ocleardate = q->FieldByName("ocleardate");
  for (; !q->Eof(); q->Next()) {
    // A NULL mark counts as unticked, so NULL against False is no change.
    const bool now = !cleared->IsNull() && cleared->AsBoolean();
    const bool then = !ocleared->IsNull() && ocleared->AsBoolean();
    const TDateTime date = DateOf(cleardate);
    // Either difference is enough: an unticked row that was given a date is pending, while one
    // ticked and then restored to its extracted state is not.
    if (now != then || date != DateOf(ocleardate)) out.push_back({record->AsInteger(), now, date});
  }
  return out;
}

}  // namespace

int32_t PendingMarkCount() { return static_cast<int32_t>(PendingMarks().size()); }

int32_t WriteBackMarks(const std::function<void(int32_t, int32_t)>& progress) {
  const std::vector<TPendingMark> marks = PendingMarks();
  if (marks.empty()) return 0;
  const int32_t total = static_cast<int32_t>(marks.size());
  // The changed rows are written as one unit. An exception skips the update of ocleared and
  // ocleardate below, leaving the marks pending for another attempt.
  InCompanyTransaction({"gledger"}, [&] {
    auto q = NewQuery();
    int32_t done = 0;
    for (const TPendingMark& m : marks) {
      SetQuerySqlWithNullDates(*q, "update gledger set cleared=:lCleared, cleardate=:dCleardate where record=:nRecord",
                               {{"lCleared", Variant(m.Cleared)},
                                {"dCleardate", DateParam(m.Cleardate)},
                                {"nRecord", Variant(m.Record)}});
      q->ExecSQL();
      // Called after each row's update, counting from 1 up to total.
      if (progress) progress(++done, total);
    }
  });
  // Written: the marks are now what the ledger holds.
  Exec("update " + BankrecWorkTable() + " set ocleared=cleared, ocleardate=cleardate");
  return total;
}

// Changes just the edited columns. The extracted ones stay, so PendingMarks can still tell which
// rows really differ.
void MarkAllRows(bool cleared) {
  Exec(cleared ? "update " + BankrecWorkTable() + " set cleared=True"
               : "update " + BankrecWorkTable() + " set cleared=False, cleardate=NULL");
}

// Gives a record number only if the row came from a GL transaction that still exists in gltran;
// other types, a record number of zero or less, and a deleted transaction give nullopt.
std::optional<int32_t> GlTransactionOfRow(const std::string& trantype, int32_t tranrecno) {
  if (Trim(trantype) != "GLTRAN" || tranrecno <= 0) return std::nullopt;
  auto q = NewQuery();
  SetQuerySql(*q, "select record from gltran where record=:nRecord", {{"nRecord", Variant(tranrecno)}});
  q->Open();
  if (q->Eof()) return std::nullopt;
  return q->Fields()[0]->AsInteger();
}

// Counts cleared and uncleared rows alike, up to and including asAt. Credit 300.00 with debits
// 120.00 and 50.00 gives -130.00.
Currency BookBalance(int32_t glrecno, TDateTime asAt) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select sum(coalesce(debit, 0.00) - coalesce(credit, 0.00)) as amt from gledger where glrecno=:nGlrecno "
              "and trandate<=:dDate",
              {{"nGlrecno", Variant(glrecno)}, {"dDate", Variant::FromDate(asAt)}});
  q->Open();
  const TField* f = q->Fields()[0];
  // A sum over no rows is NULL, which becomes a zero balance.
  return f->IsNull() ? Currency{} : f->AsCurrency();
}

std::string BankrecTitle(const std::string& glname) { return "Bank Reconciliation Statement For " + glname; }
std::string BankrecAsAt(TDateTime asAt) { return "As At " + TitleDate(asAt); }

TBankStatement BuildBankStatement(int32_t glrecno, const std::string& glname, TDateTime asAt, TDateTime programDate) {
  TBankStatement out;
  out.BookBalance = BookBalance(glrecno, asAt);
  const std::string table = BankStatementTable();
  DropMemory(table);
  // Outstanding means uncleared, or cleared after asAt: as at 31/03/2026, a row cleared on
  // 02/04/2026 is listed and one cleared on 20/03/2026 is not. Negative amounts form group A and
  // sort first; zero and positive ones form group B.
  Exec("select trandate, tranno, addref, coalesce(debit, 0.00) - coalesce(credit, 0.00) as amt, "
       "if(coalesce(debit, 0.00) - coalesce(credit, 0.00)<0.00,'A', 'B') as grpbreak, sdesc, False as lastrec into " +
           table +
           " from gledger where glrecno=:nGlrecno and trandate<=:dAsat and (not cleared or (cleared and "
           "cleardate>:dAsat)) order by grpbreak, trandate",
       {{"nGlrecno", Variant(glrecno)}, {"dAsat", Variant::FromDate(asAt)}});
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select count(*) from " + table);
    q->Open();
    out.Rows = q->Fields()[0]->AsInteger();
  }
  if (out.Rows > 0) {
    // The statement's last row closes the list; the table keeps the order it was built in.
    auto q = NewQuery();
    SetQuerySql(*q, "select * from " + table);
    // The row is edited through the query, so the result set must be updatable.
    q->SetRequestLive(true);
    q->Open();
    q->Last();
    q->Edit();
    q->FieldByName("lastrec")->SetAsBoolean(true);
    q->Post();
  } else {
    // With nothing outstanding, one zero-amount row already flagged as last keeps the table from
    // being empty. out.Rows stays 0, so int1 still reports that no real rows were found.
    Exec("insert into " + table +
             " (trandate, tranno, addref, amt, grpbreak, sdesc, lastrec) values (:dDate, 'NoTran', '', 0.00, 'A', '', "
             "True)",
         {{"dDate", Variant::FromDate(programDate)}});
  }
  // Reset comes first so that no values from an earlier report remain, and the save comes last so
  // that it stores the complete set.
  ResetReportVariables();
  ReportVariables[repvar::reportname] = Variant(std::string(kBankrecReportName));
  ReportVariables[repvar::str1] = Variant(BankrecTitle(glname));
  ReportVariables[repvar::sstr(1)] = Variant(BankrecAsAt(asAt));
  ReportVariables[repvar::float1] = Variant(out.BookBalance);
  ReportVariables[repvar::int1] = Variant(out.Rows);
  SaveReportControl();
  return out;
}

void SaveReconPreferences(const std::string& bankCode, TDateTime date1, TDateTime date2) {
  Exec("update prefer set defcode4recon=:cCode, defdate1recon=:dDate1, defdate2recon=:dDate2",
       {{"cCode", Variant(bankCode)}, {"dDate1", Variant::FromDate(date1)}, {"dDate2", Variant::FromDate(date2)}});
}

std::string BankrecLogRemarks(const std::string& bankCode, TDateTime date1, TDateTime date2) {
  return bankCode + ", Dates: " + TitleDate(date1) + " To " + TitleDate(date2);
}

std::string BankrecPrintRemarks(const std::string& bankCode, TDateTime asAt, const OutputChoice& output) {
  // The empty selection means that after the as-at date only the output choice adds detail, such
  // as ", FILE: " and the file name.
  return bankCode + ", As At " + TitleDate(asAt) + PrintRemarks(PrintSelection{}, output);
}

}  // namespace tb::ledger
