/*
 * Lists the expense limits grouped by employee and adds two commands of its own to the shared list
 * base: one prints the limits, the other opens a dialog on their dates and amounts. Each of these
 * needs a current row and then its own module code before it does anything. A delete is refused
 * while the limit's employee and account pair is in use, which is worked out from the list's
 * current data.
 */
#include "claims/exbrow.h"

#include "app/data/settings.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "claims/exdate.h"
#include "claims/exlimitd.h"
#include "claims/exlimitrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"

namespace tb::claims {

// The left joins keep a limit in the list even when its employee or account row is not found.
// Ordering by employee name first keeps the rows of one group together.
TfrmExbrow::TfrmExbrow()
    : TBrowseForm("frmExbrow", "Manage Expense Limits",
                  {.Add = code::ExpenseLimitsAdd, .Change = code::ExpenseLimitsChange,
                   .Display = code::ExpenseLimitsDisplay, .Delete = code::ExpenseLimitsDelete},
                  TBrowseList::Own("select a.record, a.emprecno, a.glrecno, a.startdate, a.enddate, a.amt, b.eno, "
                                   "b.ename, c.glcode, c.glname from exlimit a left join employee b on "
                                   "(a.emprecno=b.record) left join glac c on (a.glrecno=c.record) "
                                   "order by b.ename, c.glname")) {
  const TFieldGrid g;
  // The employee name is hidden as a column because it becomes the group heading; it must stay
  // first, as FirstShow groups by column 0.
  SetListColumns({{.FieldName = "ename", .Caption = "Employee", .Width = g.FieldWidth, .Visible = false},
                  {.FieldName = "glname", .Caption = "Expense Description", .Width = 2 * g.FieldWidth},
                  {.FieldName = "startdate", .Caption = "Start Date", .Width = g.DateWidth,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "enddate", .Caption = "End Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                   .Alignment = taCenter},
                  {.FieldName = "amt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
                   .Alignment = taRightJustify}});
  SetDeleteRule({.Table = "exlimit",
                 .Question = SDeleteLimitQuestion,
                 .Refusal = "This expense limit could not be deleted at this time. Please try again later.",
                 .LogModule = "Delete Expense Limit",
                 .LogRemarks = [](const TTabraQuery& row) {
                   return Trim(row.FieldByName("eno")->AsString()) + ", " + Trim(row.FieldByName("glcode")->AsString());
                 }});
  AddListButton(cmdList, "Li&st");
  AddListButton(cmdDates, "Da&te/Amt.");
  cmdList.OnClick = [this](TUiComponent&) { List(); };
  cmdDates.OnClick = [this](TUiComponent&) { Dates(); };
  LayOutList();
}

// Grouping is set after the base's own first show, and the groups are then opened so that the
// limits under each employee can be seen at once.
void TfrmExbrow::FirstShow() {
  TBrowseForm::FirstShow();
  grdList.SetGroupColumn(0);
  grdList.ExpandAll();
}

// The mode is not passed on; the form is told only which limit to load and which query to walk.
std::unique_ptr<TForm> TfrmExbrow::NewDetailForm(TEntryMode, int32_t key) {
  auto form = TForm::Create<TfrmExlimitdet>();
  form->LimitRecord = key;
  form->BrowseList = &ListQuery();
  return form;
}

// The usage check needs the employee and the account, not the limit's own record, so the row is
// located first. If it is no longer in the list, "" is returned and this check raises no
// objection.
std::string TfrmExbrow::DeleteRefusal(int32_t key) {
  TTabraQuery& q = ListQuery();
  if (!q.Locate("record", Variant(key), {})) return "";
  return LimitInUse(q.FieldByName("emprecno")->AsInteger(), q.FieldByName("glrecno")->AsInteger()) ? SLimitInUse
                                                                                                    : "";
}

void TfrmExbrow::List() {
  if (CurrentKey() <= 0) return;
  if (!CheckModuleAccess(code::ExpenseLimitsListPrint, false, "")) return;
  RunScreen("TfrmRepdlgr", code::ExpenseLimitsListPrint);
}

void TfrmExbrow::Dates() {
  // The key is read before the dialog opens, so the list can return to the same limit afterwards.
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!CheckModuleAccess(code::ExpenseLimitDatesAmountsChange, false, "")) return;
  {
    auto form = TForm::Create<TfrmExdate>();
    form->ShowModal();
  }
  // The dialog is already destroyed when the list reloads, and the fresh query shows whatever it
  // changed.
  ReloadAndLocate(key);
}

}  // namespace tb::claims
