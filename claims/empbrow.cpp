/*
 * Builds two browse lists, employees and income/deduction codes, on the shared list base. Each
 * constructor gives the base its query, columns and delete rule; the base then calls back to open
 * a detail form, check access or ask whether a delete must be refused. The detail form receives a
 * pointer to the list's own query, so moving through records in the form also moves the list.
 */
#include "claims/empbrow.h"

#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "claims/empdet.h"
#include "claims/iddet.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/fieldrows.h"

namespace tb::claims {

namespace {

inline constexpr const char* SEmployeeInUse =
    "This employee code cannot be deleted currently because it is being used";
inline constexpr const char* SIdcodeInUse =
    "This income/deduction code cannot be deleted currently because it is being used";

// Gives all four commands the same module code, so a user who is granted the list is granted each
// of its commands.
TBrowseCodes OneCode(int32_t code) { return {.Add = code, .Change = code, .Display = code, .Delete = code}; }

// Whether a row of the payroll mapping names the record in the column (the program's own names).
bool Mapped(const char* column, int32_t key) {
  // The column name is joined into the SQL text because a name cannot be bound as a value; callers
  // must pass a fixed column name, while the key is bound. One row is enough to answer, hence "top
  // 1".
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select record from paymap where ") + column + "=:nRecord top 1 ",
              {{"nRecord", Variant(key)}});
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

// F must have a constructor taking the mode and the key, and a BrowseList member. The form only
// borrows the list's query, so the list has to stay alive as long as the form does.
template <class F>
std::unique_ptr<TForm> DetailOf(TBrowseForm& list, TEntryMode mode, int32_t key) {
  auto form = TForm::Create<F>(mode, key);
  form->BrowseList = &list.ListQuery();
  return form;
}

}  // namespace

TfrmEmpbrow::TfrmEmpbrow()
    : TBrowseForm("frmEmpbrow", "Manage Employee Data", OneCode(code::EmployeeDataManage),
                  TBrowseList::Own("select record, eno, ename, eposition, ejoin, eleft from employee order by eno")) {
  const TFieldGrid g;
  // The record column is selected but not shown: it is the key that the detail forms and the
  // delete work with.
  SetListColumns({{.FieldName = "eno", .Caption = "Employee No.", .Width = g.CodeWidth},
                  {.FieldName = "ename", .Caption = "Name", .Width = 2 * g.FieldWidth},
                  {.FieldName = "eposition", .Caption = "Position", .Width = g.FieldWidth},
                  {.FieldName = "ejoin", .Caption = "Joined", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                   .Alignment = taCenter},
                  {.FieldName = "eleft", .Caption = "Left", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                   .Alignment = taCenter}});
  SetDeleteRule({.Table = "employee",
                 .InUseKind = "employee",
                 .InUseMessage = SEmployeeInUse,
                 .Question = "Are you sure you want to delete this employee's data?",
                 .Refusal = "This record cannot be deleted at this time. Please try again later.",
                 .LogModule = "Delete Employee",
                 .LogField = "eno"});
  LayOutList();
}

std::unique_ptr<TForm> TfrmEmpbrow::NewDetailForm(TEntryMode mode, int32_t key) {
  return DetailOf<TfrmEmpdet>(*this, mode, key);
}

// The mode plays no part, as the module code alone decides.
bool TfrmEmpbrow::MayOpenDetail(TEntryMode, int64_t code) {
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

// An empty result means this check has no objection. It covers only the payroll mapping; other
// uses of an employee are left to the InUseKind of the delete rule.
std::string TfrmEmpbrow::DeleteRefusal(int32_t key) { return Mapped("emprecno", key) ? SEmployeeInUse : ""; }

// The desc column is quoted in the query because DESC is an SQL keyword; the grid's FieldName
// takes it without the quotes.
TfrmIdbrow::TfrmIdbrow()
    : TBrowseForm("frmIdbrow", "Manage Income And Deduction Codes", OneCode(code::IncomeAndDeductionCodesManage),
                  TBrowseList::Own("select record, code, \"desc\", ums, isincome from idcode order by code")) {
  const TFieldGrid g;
  SetListColumns({{.FieldName = "code", .Caption = "Code", .Width = g.CodeWidth},
                  {.FieldName = "desc", .Caption = "Description", .Width = 2 * g.FieldWidth},
                  {.FieldName = "ums", .Caption = "Unit", .Width = g.ShortWidth},
                  {.FieldName = "isincome", .Caption = "Income", .Width = g.ShortWidth, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox}});
  // No InUseKind is given here, so the in-use check this list adds is the payroll mapping one in
  // DeleteRefusal.
  SetDeleteRule({.Table = "idcode",
                 .InUseMessage = SIdcodeInUse,
                 .Question = "Are you sure you want to delete this income/deduction code?",
                 .Refusal = "This record cannot be deleted at this time. Please try again later.",
                 .LogModule = "Delete Income/Deduction Code",
                 .LogField = "code"});
  LayOutList();
}

std::unique_ptr<TForm> TfrmIdbrow::NewDetailForm(TEntryMode mode, int32_t key) {
  return DetailOf<TfrmIddet>(*this, mode, key);
}

bool TfrmIdbrow::MayOpenDetail(TEntryMode, int64_t code) {
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

std::string TfrmIdbrow::DeleteRefusal(int32_t key) { return Mapped("idrecno", key) ? SIdcodeInUse : ""; }

}  // namespace tb::claims
