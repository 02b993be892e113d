/*
 * Shows the current user's reminders in a grid bound to the shared query qryRemind and carries out
 * the commands on them. Keys, double clicks and side-bar tags all end in EditReminder, which
 * checks the focused row, its owner and the module access before it opens a form or deletes. The
 * row to land on travels through SettingsBlock[slot::SelectedRecord]: EditReminder fills it from
 * the focused row, a delete or a display may move it, and RefreshReminderGrid looks it up after
 * reopening the query.
 */
#include "shell/remindpanel.h"

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/browseform.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "shell/category.h"
#include "shell/remind.h"
#include "shell/remindrules.h"

namespace tb::shell {

namespace {

// The report module's reminder list (the browse module's query of the same name is another).
TTabraQuery& RemindQuery() { return dtaQry->Query("qryRemind"); }

// The grid columns that carry a width key, in key order (the hidden "Archived" column has none).
constexpr int kWidthColumns[] = {0, 1, 2, 3, 4, 5, 7};

}  // namespace

TReminderPanel::TReminderPanel(TWinControl& host, TControl* sideBar)
    : grdGrid(&host, "grdGrid"), sideBar_(sideBar) {
  grdGrid.SetAlign(TAlign::Client);
  grdGrid.SetStretchLastColumn(true);
  grdGrid.SetEditable(false);
  grdGrid.SetIncSearch(true);
  // SaveRestoreGridLayout addresses these columns by position, so moving or inserting one means
  // changing kWidthColumns and kReminderWidthKeys too. "Archived" at position 6 is hidden but must
  // stay, as RowStyle reads its text.
  grdGrid.SetColumns({
      {.FieldName = "catname", .Caption = "Category", .Width = 130},
      {.FieldName = "desc", .Caption = "Description", .Width = 300},
      {.FieldName = "amt", .Caption = "Amount", .Width = 100, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify},
      {.FieldName = "expdate", .Caption = "Due Date", .Width = 90, .DisplayFormat = "dd/mm/yyyy",
       .Alignment = taCenter},
      {.FieldName = "grace", .Caption = "Grace Days", .Width = 80, .Alignment = taRightJustify},
      {.FieldName = "Daysleft", .Caption = "Days Left", .Width = 80, .Alignment = taRightJustify},
      {.FieldName = "retain", .Caption = "Archived", .Visible = false},
      {.FieldName = "createdby", .Caption = "Created By", .Width = 150},
      {.FieldName = "record", .Caption = "Record", .Visible = false},  // the row after a delete
  });
  grdGrid.SetDataSource(&dtaQry->Source("qryRemind"));
  grdGrid.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { tblViewKeyDown(key); };
  grdGrid.OnDblClick = [this](TUiComponent&) { tblViewDblClick(); };
}

// The data source belongs to the shared dtaQry, not to the panel, so the grid lets go of it before
// the members are destroyed.
TReminderPanel::~TReminderPanel() { grdGrid.SetDataSource(nullptr); }

// A "Daysleft" text that is no number counts as 0, so a row that is not archived and has a grace
// text of "7" then gets the style of a reminder due today.
std::string TReminderPanel::RowStyle(int record) {
  const std::string days = grdGrid.RecordValue(record, "Daysleft");
  return ReminderRowStyle(grdGrid.RecordValue(record, "grace"), StrToIntDef(days, 0),
                          grdGrid.RecordValue(record, "retain"));
}

void TReminderPanel::tblViewKeyDown(uint16_t& key) {
  // Enter changes, Delete deletes (the list keys); Insert adds; Esc is left to the window.
  if (HandleListKey(key, [this] { EditReminder(kRemindChange); }, {}, [this] { EditReminder(kRemindDelete); }))
    return;
  if (key == VK_INSERT) {
    // A key set to 0 counts as handled, by the VCL convention.
    key = 0;
    EditReminder(kRemindAdd);
  }
}

// Reads the query's current record instead of a grid cell, because "userrecno" is not among the
// grid columns. A closed query gives 0 as well, which EditReminder takes for "no reminder
// selected".
int32_t TReminderPanel::FocusedValue(const char* field) const {
  TTabraQuery& q = RemindQuery();
  if (!q.Active() || q.IsEmpty()) return 0;
  return q.FieldByName(field)->AsInteger();
}

// The form learns from its Tag which command it runs for. ShowModal returns only when the form is
// closed, so EditReminder can look at the results right after this call.
void TReminderPanel::RunScreen(int32_t code) {
  if (code == kRemindCategories) {
    auto form = TForm::Create<TfrmCategory>();
    form->ShowModal();
    return;
  }
  auto form = TForm::Create<TfrmRemind>();
  form->SetTag(code);
  form->ShowModal();
}

void TReminderPanel::EditReminder(int32_t code) {
  // Cleared before each command: a value left by an earlier Add would otherwise pass the test at
  // the end and cause a reload.
  AddedReminderRecord = 0;
  SettingsBlock[slot::DataChanged] = Variant(false);
  const int32_t selected = FocusedValue("record");
  SettingsBlock[slot::SelectedRecord] = Variant(selected);
  if (code == kRemindCategories) {
    if (CheckModuleAccess(kRemindCategories, false, "")) RunScreen(kRemindCategories);
    return;
  }
  // Add needs no focused row. Refresh needs none either, since its reload at the end does not
  // depend on goOn.
  bool goOn = code == kRemindAdd || selected > 0;
  if (goOn && code == kRemindChange && FocusedValue("userrecno") != CurrentUserRecord) {
    ShowWarning(SChangeOthersReminder);
    goOn = false;
  }
  if (goOn && CheckModuleAccess(code, false, "")) {
    // Relies on the order of the module codes: add and change must not lie above display, and
    // delete must lie above it to reach its own branch.
    if (code <= kRemindDisplay) {
      OpenTableList({"rmdcat", "remind"}, 1, true);
      // The table has its own position, apart from the query behind the grid, so it is moved to
      // the focused reminder before the form opens.
      dtaMod->tblRemind.Locate("record", Variant(selected), {});
      RunScreen(code);
      // Takes over the record the table stands on after the form closes. Display itself does not
      // reload, so the grid moves there at the next RefreshReminderGrid.
      if (code == kRemindDisplay && dtaMod->tblRemind.Active() && !dtaMod->tblRemind.IsEmpty())
        SettingsBlock[slot::SelectedRecord] = Variant(dtaMod->tblRemind.FieldByName("record")->AsInteger());
      OpenTableList({"rmdcat", "remind"}, 1, false);
    } else if (code == kRemindDelete) {
      DeleteReminder();
    }
  }
  // Delete and Refresh reload even when the command was refused or answered with No; Add reloads
  // only when a record was reported. A change causes no reload here.
  if ((code == kRemindAdd && AddedReminderRecord > 0) || code == kRemindDelete || code == kRemindRefresh)
    RefreshReminderGrid(true);
}

void TReminderPanel::DeleteReminder() {
  if (FocusedValue("userrecno") != CurrentUserRecord) {
    ShowWarning(SDeleteOthersReminder);
    return;
  }
  if (!ConfirmNo(SDeleteReminderQuestion)) return;
  TTabraQuery& q = RemindQuery();
  const int32_t record = q.FieldByName("record")->AsInteger();
  const std::string desc = q.FieldByName("desc")->AsString();
  // The reload lands on the reminder that followed in the grid (the first row after the last).
  const int row = grdGrid.FocusedRow();
  // With four rows and the second focused, row is 1 and the third row's record is stored. On the
  // last row 3 + 1 < 4 fails, the deleted record stays stored, the later Locate misses it and the
  // reopened query remains on its first row.
  if (row >= 0 && row + 1 < grdGrid.RowCount()) {
    const std::string next = grdGrid.RecordValue(grdGrid.Row(row + 1).Record, "record");
    SettingsBlock[slot::SelectedRecord] = Variant(StrToIntDef(next, 0));
  }
  // The log row and the deletion stand or fall together.
  InCompanyTransaction({"remind", "userlog"}, [&] {
    WriteUserLog("Delete Reminder", "DELETE", desc);
    RunSql("delete from remind where record=:nRecord", {{"nRecord", Variant(record)}});
  });
  SettingsBlock[slot::DataChanged] = Variant(true);
}

// The inner block ends before focus is set, so that the grid is enabled again when CanFocus is
// asked.
void TReminderPanel::RefreshReminderGrid(bool clearSorting) {
  TCursorGuard hourglass;
  if (sideBar_ != nullptr) sideBar_->SetEnabled(false);
  if (grdGrid.DataSource() == nullptr) grdGrid.SetDataSource(&dtaQry->Source("qryRemind"));
  grdGrid.SetEnabled(false);
  grdGrid.BeginUpdate();
  {
    // Whatever the reload does, the grid and the side bar come back.
    auto resume = ScopeExit([this] {
      grdGrid.EndUpdate();
      if (sideBar_ != nullptr) sideBar_->SetEnabled(true);
      grdGrid.SetEnabled(true);
    });
    if (clearSorting) grdGrid.SetSort(-1, false);
    TTabraQuery& q = RemindQuery();
    q.Close();
    // The trailing blank closes the number as in the stored user lists: user 2 is passed as "2 ",
    // which does not occur in "25 ". The query is closed first and reopened after, so the new
    // value takes effect.
    q.ParamByName("cUserrecno")->SetAsString(std::to_string(CurrentUserRecord) + " ");
    q.Open();
    const int32_t selected = SettingsBlock[slot::SelectedRecord].AsInteger();
    if (selected > 0) q.Locate("record", Variant(selected), {});
  }
  // The main window reloads also while it is not shown yet (log-in at its first showing).
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Any word other than "save" restores. Without a logged-in user there is no section to use, so
// nothing happens.
void TReminderPanel::SaveRestoreGridLayout(const std::string& word) {
  if (CurrentUserRecord <= 0) return;
  const std::string path = (DataPath.empty() ? std::string() : DataPath + "/") + kReminderLayoutFile;
  TReminderWidths widths{};
  // The current widths are the starting values, so a key missing from the file leaves its column
  // as it is. After a save the loop below just sets the same widths again.
  for (size_t i = 0; i < widths.size(); ++i) widths[i] = grdGrid.Column(kWidthColumns[i]).Width;
  if (word == "save") SaveReminderWidths(path, CurrentUserRecord, widths);
  else LoadReminderWidths(path, CurrentUserRecord, widths);
  for (size_t i = 0; i < widths.size(); ++i) grdGrid.Column(kWidthColumns[i]).Width = widths[i];
}

}  // namespace tb::shell
