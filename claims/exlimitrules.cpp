/*
 * Holds the rules and the SQL behind expense limits for both the entry form and the global change.
 * The message functions work on their arguments alone and answer with empty text when a value
 * passes. The lookups translate between codes and records and give 0 or empty text when nothing is
 * found, so callers test for a record above zero. The functions that write to exlimit add their
 * user-log row in the same transaction, so the two are kept or undone together.
 */
#include "claims/exlimitrules.h"

#include "app/helpers/datehelp.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

bool Blank(std::string_view s) { return Trim(std::string(s)).empty(); }

// Returns the first column of the first row, or 0 when there is none. Callers use 0 as "not
// found", which works because they treat valid records as being above zero.
int32_t FirstInt(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  const int32_t value = q->Eof() ? 0 : q->Fields()[0]->AsInteger();
  q->Close();
  return value;
}

// A record of zero or less gives empty text without asking the database. The SQL has to name its
// parameter nRecord.
std::string FirstText(const std::string& sql, int32_t record) {
  if (record <= 0) return {};
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

}  // namespace

// Surrounding spaces are ignored, but the comparison is exact and case-sensitive. An empty type
// counts as neither kind.
bool IsAssetOrControlType(std::string_view gltype) {
  const std::string t = Trim(std::string(gltype));
  return t == "AL" || t == "DL" || t == "CL";
}

// The first reason that applies wins: blank, then unknown, then the wrong kind of account. An
// employee code is checked with an empty type and so stops at the second reason. Account 03300,
// found with type DL, gets as far as the third.
std::string LimitCodeMessage(std::string_view code, bool found, std::string_view gltype) {
  if (Blank(code)) return SFieldBlank;
  if (!found) return SCodeNotValid;
  return IsAssetOrControlType(gltype) ? SExpenseCodeKind : "";
}

// When adding, any existing limit for the pair is a duplicate. When changing, finding the edited
// row itself is fine: found 12 while editing 12 passes, found 15 while editing 12 is refused.
std::string DuplicateLimitMessage(bool adding, int32_t foundRecord, int32_t editedRecord) {
  if (foundRecord <= 0) return "";
  if (!adding && foundRecord == editedRecord) return "";
  return SDuplicateLimit;
}

// Reports a blank date first, then the caller's entry message, then the order of the two dates.
// The startSide flag picks the wording for the field being checked.
std::string RangeDateMessage(TDateTime date, const std::string& entryMessage, TDateTime start, TDateTime end,
                             bool startSide) {
  if (date == 0) return SDateBlank;
  if (!entryMessage.empty()) return entryMessage;
  // The casts drop the time of day, so two moments on the same day are never out of order. If the
  // other date is still blank there is nothing to compare.
  if (start != 0 && end != 0 && static_cast<int64_t>(start) > static_cast<int64_t>(end))
    return startSide ? SStartAfterEnd : SEndBeforeStart;
  return "";
}

// Zero is refused as well; the amount has to be above it.
std::string LimitAmountMessage(Currency amount) { return amount > Currency() ? "" : SAmountNotPositive; }

// Trims the typed code before the search and answers 0 for a blank one without a query.
int32_t EmployeeRecordOf(const std::string& eno) {
  if (Blank(eno)) return 0;
  return FirstInt("select record from employee where eno=:cEno ", {{"cEno", Variant(Trim(eno))}});
}

int32_t AccountRecordOf(const std::string& glcode) {
  if (Blank(glcode)) return 0;
  return FirstInt("select record from glac where glcode=:cGlcode ", {{"cGlcode", Variant(Trim(glcode))}});
}

std::string EmployeeCodeOf(int32_t emprecno) {
  return FirstText("select eno from employee where record=:nRecord", emprecno);
}

std::string AccountCodeOf(int32_t glrecno) {
  return FirstText("select glcode from glac where record=:nRecord", glrecno);
}

std::string AccountTypeOf(int32_t glrecno) {
  return SqlScalarString("select gltype from glac where record=:nRecord ", "gltype", "Default", "MyData",
                         {{"nRecord", Variant(glrecno)}});
}

// Answers 0 when the employee has no limit on the account, which DuplicateLimitMessage takes as a
// free pair.
int32_t LimitRecordOf(int32_t emprecno, int32_t glrecno) {
  return FirstInt("select record from exlimit where emprecno=:nEmprecno and glrecno=:nGlrecno and record>0 ",
                  {{"nEmprecno", Variant(emprecno)}, {"nGlrecno", Variant(glrecno)}});
}

// Adds up the employee's claim lines on the account whose own date lies in the range, both ends
// included. The lines carry no employee here, so they are reached through the claims in exclaim.
Currency LimitUsedAmount(int32_t emprecno, int32_t glrecno, TDateTime start, TDateTime end) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select sum(amt) as usedamt from exclaim2 where glrecno=:nGlrecno and trandate between :dDate1 and "
              ":dDate2 and exrecno in (select record from exclaim where emprecno=:nEmprecno) ",
              {{"nGlrecno", Variant(glrecno)},
               {"dDate1", Variant::FromDate(start)},
               {"dDate2", Variant::FromDate(end)},
               {"nEmprecno", Variant(emprecno)}});
  q->Open();
  // A sum over no lines still returns one row, holding null, so the null test is what turns
  // "nothing claimed" into zero.
  const Currency used = q->Eof() || q->Fields()[0]->IsNull() ? Currency() : q->Fields()[0]->AsCurrency();
  q->Close();
  return used;
}

// Looks for any saved line of the employee on the account, whatever its date, so a claim outside
// the limit's range counts as use too.
bool LimitInUse(int32_t emprecno, int32_t glrecno) {
  return FirstInt("select record from exclaim2 where glrecno=:nGlrecno and exrecno in (select record from exclaim "
                  "where emprecno=:nEmprecno) ",
                  {{"nGlrecno", Variant(glrecno)}, {"nEmprecno", Variant(emprecno)}}) > 0;
}

// Inserts when row.Record is 0 and updates otherwise, then returns the record either way. An
// exception in the transaction reaches the caller, so a record is returned for a completed save
// alone.
int32_t StoreLimit(const TLimitRow& row, const std::string& module, const std::string& remarks) {
  int32_t saved = row.Record;
  InCompanyTransaction({"exlimit", "userlog"}, [&] {
    const TSqlArgs args = {{"nEmprecno", Variant(row.Emprecno)},
                           {"nGlrecno", Variant(row.Glrecno)},
                           {"dDate1", Variant::FromDate(row.Start)},
                           {"dDate2", Variant::FromDate(row.End)},
                           {"nAmt", Variant(row.Amount)}};
    if (row.Record > 0) {
      // The insert has no nRecord parameter, so it is added to a copy for the update and the
      // shared list stays as it is.
      TSqlArgs changed = args;
      changed.emplace_back("nRecord", Variant(row.Record));
      RunSql("update exlimit set emprecno=:nEmprecno, glrecno=:nGlrecno, startdate=:dDate1, enddate=:dDate2, "
             "amt=:nAmt where record=:nRecord",
             changed);
    } else {
      RunSql("insert into exlimit (emprecno, glrecno, startdate, enddate, amt) values (:nEmprecno, :nGlrecno, "
             ":dDate1, :dDate2, :nAmt)",
             args);
      // Reads back the number the new row was given, taking the highest record of this pair. It
      // runs inside the transaction, right after the insert.
      saved = FirstInt("select max(record) from exlimit where emprecno=:nEmprecno and glrecno=:nGlrecno ",
                       {{"nEmprecno", Variant(row.Emprecno)}, {"nGlrecno", Variant(row.Glrecno)}});
    }
    // Tests row.Record and not saved, because saved is already filled in for a new limit at this
    // point and would log it as a change.
    WriteUserLog(module, row.Record > 0 ? "CHANGE" : "ADD", remarks);
  });
  return saved;
}

void DeleteLimit(int32_t record, const std::string& remarks) {
  InCompanyTransaction({"exlimit", "userlog"}, [&] {
    RunSql("delete from exlimit where record=:nRecord", {{"nRecord", Variant(record)}});
    WriteUserLog("Delete Expense Limit", "DELETE", remarks);
  });
}

// These words are stored in the user log as the action, so changing one would split the log
// between old and new entries. The final return covers a value outside the enumeration.
std::string GlobalChangeAction(TLimitChange what) {
  switch (what) {
    case TLimitChange::DatesOnly:
      return "DATELIMIT";
    case TLimitChange::AmountOnly:
      return "AMTLIMIT";
    case TLimitChange::Both:
      return "BOTHLIMITS";
  }
  return {};
}

// Names just the parts that were changed. An amount-only change for all accounts with 1.00 typed
// reads "Exp. Code: ALL, Amt.: 1.00"; the dates are left out although the change still carries
// them.
std::string GlobalChangeRemarks(const TGlobalLimitChange& change) {
  const std::string code = Blank(change.Glcode) ? std::string("ALL") : Trim(change.Glcode);
  std::string remarks = "Exp. Code: " + code;
  if (change.What != TLimitChange::AmountOnly)
    remarks += ", Dates: " + DmyText(change.Start) + " To " + DmyText(change.End);
  if (change.What != TLimitChange::DatesOnly) remarks += ", Amt.: " + change.AmountText;
  return remarks;
}

// Builds a single update from the parts asked for and returns the number of rows it changed. Each
// piece of SQL is added together with its arguments, so the parameters in the text and in the list
// match in every mode.
int32_t ChangeLimitsGlobally(const TGlobalLimitChange& change, const std::string& module) {
  std::string sql = "update exlimit set ";
  TSqlArgs args;
  if (change.What != TLimitChange::AmountOnly) {
    sql += "startdate=:dDate1, enddate=:dDate2 ";
    args.emplace_back("dDate1", Variant::FromDate(change.Start));
    args.emplace_back("dDate2", Variant::FromDate(change.End));
  }
  // The comma is needed when both groups are present; with one of them alone it would break the
  // statement.
  if (change.What == TLimitChange::Both) sql += ", ";
  if (change.What != TLimitChange::DatesOnly) {
    sql += "amt=:nAmt ";
    args.emplace_back("nAmt", Variant(change.Amount));
  }
  // Without an account there is no where clause, and the update covers the whole table.
  if (change.Glrecno > 0) {
    sql += " where glrecno=:nGlrecno";
    args.emplace_back("nGlrecno", Variant(change.Glrecno));
  }
  int32_t rows = 0;
  InCompanyTransaction({"exlimit", "userlog"}, [&] {
    rows = RunSql(sql, args);
    WriteUserLog(module, GlobalChangeAction(change.What), GlobalChangeRemarks(change));
  });
  return rows;
}

// Just 1 takes the singular: "1 record updated", but "0 records updated" and "5 records updated".
std::string RecordsUpdatedText(int32_t rows) {
  return std::to_string(rows) + " record" + (rows == 1 ? "" : "s") + " updated";
}

}  // namespace tb::claims
