/*
 * Swaps the shared query qryGltran from its own SQL onto an in-memory copy of a transaction's
 * lines, so that edits stay off gltran2 and expay2. Each load closes the query, drops the former
 * scratch table, rebuilds it with a "select ... into" and then reopens the query on it. GL
 * transactions and expense payments use the same slot, so loading one replaces the other.
 * ReleaseGlLines ends the cycle by restoring the SQL that the first load set aside. The account,
 * tax-code and preference reads at the end stand apart from this and use queries of their own.
 */
#include "ledger/gltranlines.h"

#include <stdexcept>

#include "app/data/dtaqry.h"
#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// The query module's own text of qryGltran, put back when the form lets the table go.
std::string& OwnLineSql() {
  // Empty means that nothing is set aside and the query still has its own text. The loaders test
  // for that, so a second load without a release between does not overwrite the kept text with the
  // scratch table's select.
  static std::string sql;
  return sql;
}

std::string MemoryTable(int tempSlot) {
  const std::string name = SettingsBlock[tempSlot].AsString();
  // The name is pasted into SQL text and cannot be bound, so a quote or slash in it would change
  // the path or end the quoted identifier. A slot holding T7 gives "\memory\T7", with the double
  // quotes as part of the result.
  if (name.empty() || name.find_first_of("\"\\/") != std::string::npos) {
    throw std::logic_error("the scratch table name of slot " + std::to_string(tempSlot) + " is not usable");
  }
  return "\"\\memory\\" + name + "\"";
}

void ExecSql(const std::string& sql, const TSqlArgs& args) {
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

// A null amount or rate counts as 0, so callers can calculate without testing for null.
double Num(TTabraQuery& q, const char* name) {
  const TField* f = q.FieldByName(name);
  return f->IsNull() ? 0.0 : f->AsFloat();
}

// The condition is joined into the SQL as text and must contain :v, to which the value is bound.
// Only the first matching row is read, and the texts come back trimmed.
std::optional<TGlAccount> AccountWhere(const std::string& where, const Variant& value) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, glcode, glname, gltype from glac where " + where, {{"v", value}});
  q->Open();
  if (q->Eof()) return std::nullopt;
  return TGlAccount{q->FieldByName("record")->AsInteger(), Trim(q->FieldByName("glcode")->AsString()),
                    Trim(q->FieldByName("glname")->AsString()), Trim(q->FieldByName("gltype")->AsString())};
}

// Works as AccountWhere does. The column desc needs its quotes because the bare word is an SQL
// keyword.
std::optional<TTaxCodeRow> TaxWhere(const std::string& where, const Variant& value) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, code, \"desc\", rate, glrecno from taxcode where " + where, {{"v", value}});
  q->Open();
  if (q->Eof()) return std::nullopt;
  return TTaxCodeRow{q->FieldByName("record")->AsInteger(), Trim(q->FieldByName("code")->AsString()),
                     Trim(q->FieldByName("desc")->AsString()), Num(*q, "rate"),
                     q->FieldByName("glrecno")->AsInteger()};
}

}  // namespace

TTabraQuery& GlLines() {
  if (dtaQry == nullptr) throw std::logic_error("the GL transaction lines need the query module");
  return dtaQry->Query("qryGltran");
}

void LoadGlLines(int32_t gltranrecno) {
  TTabraQuery& lines = GlLines();
  if (OwnLineSql().empty()) OwnLineSql() = lines.SQLText();
  // An earlier load may have left the query open on this very scratch table, so it is closed
  // before the table is dropped.
  lines.Close();
  const std::string table = MemoryTable(slot::TempTable(7));
  DropMemory(table);
  // The left join keeps a line whose account is missing from glac; its glcode and glname are then
  // null. The totals add the tax to each side: a debit of 100.00 with a taxdebit of 6.00 gives a
  // tdebit of 106.00.
  ExecSql("select b.glcode, b.glname, a.debit, a.credit, a.taxrecno, a.taxdebit, a.taxcredit, "
          "a.debit+a.taxdebit as tdebit, a.credit+a.taxcredit as tcredit, a.\"desc\", a.glrecno, a.record, "
          "a.gltranrecno, a.record as gltranrecno2, a.valerror, a.dep4supply, a.bdrlf, a.impgoods, a.bdrcv, a.cga, "
          "a.ntadj, a.mt6, a.payos2cr, a.otinadj, a.oscrinvmt6, a.otoutadj, a.farecno, a.fatrnrecno, a.pvcprint, "
          "a.isdebit, False as changed into " + table +
              " from gltran2 a left join glac b on (a.glrecno=b.record) where a.gltranrecno=:nGltranrecno "
              "order by a.record ",
          {{"nGltranrecno", Variant(gltranrecno)}});
  lines.SetSQLText("select * from " + table + " ");
  lines.Open();
}

void LoadExpensePaymentLines(int32_t expayrecno) {
  TTabraQuery& lines = GlLines();
  if (OwnLineSql().empty()) OwnLineSql() = lines.SQLText();
  lines.Close();
  const std::string table = MemoryTable(slot::TempTable(7));
  DropMemory(table);
  // The columns a payment line lacks take the values of a line without them, typed as the GL
  // line's columns so that the dialog and the save treat both alike.
  std::string flags;
  // Builds "False as dep4supply, False as bdrlf, " and so on. Each entry ends in a comma, so the
  // select must go on with another column straight after the flags.
  for (const char* flag : {"dep4supply", "bdrlf", "impgoods", "bdrcv", "cga", "ntadj", "mt6", "payos2cr", "otinadj",
                           "oscrinvmt6", "otoutadj", "pvcprint", "isdebit"})
    flags += std::string("False as ") + flag + ", ";
  // Multiplying an existing column by 0 yields a zero of that column's kind, where a bare 0 would
  // leave the type to the engine. The parent's number is in expay2.gltranrecno, which is why the
  // payment's record is bound under the GL parameter name.
  ExecSql("select b.glcode, b.glname, a.debit, a.credit, a.glrecno*0 as taxrecno, a.debit*0 as taxdebit, "
          "a.credit*0 as taxcredit, a.debit as tdebit, a.credit as tcredit, a.\"desc\", a.glrecno, a.record, "
          "a.gltranrecno, a.record as gltranrecno2, a.valerror, " + flags +
              "a.glrecno*0 as farecno, a.glrecno*0 as fatrnrecno, False as changed into " + table +
              " from expay2 a left join glac b on (a.glrecno=b.record) where a.gltranrecno=:nGltranrecno "
              "order by a.record ",
          {{"nGltranrecno", Variant(expayrecno)}});
  lines.SetSQLText("select * from " + table + " ");
  lines.Open();
}

void ReleaseGlLines() {
  // Without the query module there is nothing to release, so this returns quietly where GlLines
  // would throw.
  if (dtaQry == nullptr) return;
  TTabraQuery& lines = GlLines();
  // A row still being edited or inserted is abandoned, not posted, before the query closes.
  if (lines.State() == dsEdit || lines.State() == dsInsert) lines.Cancel();
  lines.Close();
  if (!OwnLineSql().empty()) {
    lines.SetSQLText(OwnLineSql());
    // Clearing the kept text lets the next load set it aside again, and a repeated release then
    // leaves the SQL alone.
    OwnLineSql().clear();
  }
}

std::vector<TGlLineAmounts> GlLineAmountsOf(TTabraQuery& q) {
  std::vector<TGlLineAmounts> out;
  if (!q.Active()) return out;
  // The walk moves the query's current row, so the position is marked first and restored
  // afterwards. Controls are disabled meanwhile so that a grid on these lines does not scroll
  // along.
  const TBookmark mark = q.GetBookmark();
  q.DisableControls();
  for (q.First(); !q.Eof(); q.Next()) {
    const TField* isdebit = q.FieldByName("isdebit");
    // A null isdebit is passed on as false.
    out.push_back({q.FieldByName("glrecno")->AsInteger(), q.FieldByName("taxrecno")->AsInteger(), Num(q, "debit"),
                   Num(q, "credit"), Num(q, "taxdebit"), !isdebit->IsNull() && isdebit->AsBoolean()});
  }
  if (q.BookmarkValid(mark)) q.GotoBookmark(mark);
  q.EnableControls();
  return out;
}

// The flag picks three things that must agree: the slot, the joined name table and the filter.
// With debtors false these are slot 2, apdata and "not a.debtor". The plain name is returned,
// without the memory path and quotes used inside the SQL.
std::string LoadGlApplications(int32_t gltranrecno, bool debtors) {
  const std::string name = SettingsBlock[slot::TempTable(debtors ? 1 : 2)].AsString();
  const std::string table = MemoryTable(slot::TempTable(debtors ? 1 : 2));
  DropMemory(table);
  ExecSql(std::string("select a.record, a.gltranrecno, a.gltranrecno2, a.arprecno, b.arpname, a.invref, a.invdate, "
                      "a.invamt, a.amt into ") +
              table + " from arpgl a left join " + (debtors ? "ardata" : "apdata") +
              " b on (a.arprecno=b.record) where a.gltranrecno=:nTranrecno and " + (debtors ? "" : "not ") +
              "a.debtor ",
          {{"nTranrecno", Variant(gltranrecno)}});
  return name;
}

std::optional<TGlAccount> GlAccountByCode(const std::string& code) { return AccountWhere("glcode=:v", Variant(code)); }
std::optional<TGlAccount> GlAccountByRecord(int32_t record) { return AccountWhere("record=:v", Variant(record)); }
std::optional<TTaxCodeRow> TaxCodeByCode(const std::string& code) { return TaxWhere("code=:v", Variant(code)); }
std::optional<TTaxCodeRow> TaxCodeByRecord(int32_t record) { return TaxWhere("record=:v", Variant(record)); }

TControlAccounts ReadControlAccounts() {
  auto q = NewQuery();
  SetQuerySql(*q, "select defdrctrl, defcrctrl, defglcode from prefer");
  q->Open();
  // With no preferences row all three accounts are 0.
  if (q->Eof()) return {};
  return {q->FieldByName("defdrctrl")->AsInteger(), q->FieldByName("defcrctrl")->AsInteger(),
          q->FieldByName("defglcode")->AsInteger()};
}

}  // namespace tb::ledger
