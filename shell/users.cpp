/*
 * Shows the company's users in a browse list and starts the work on them. The base form runs add,
 * change and delete from the codes, columns and delete rule set up in the constructor, and calls
 * back for the detail form and for a reason to refuse a delete. Both the user form and the rights
 * editor work on the list's current row, so the list has to stand on the right user before either
 * opens.
 */
#include "shell/users.h"

#include "app/data/settings.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "shell/module.h"
#include "shell/userdet.h"
#include "shell/userrules.h"

namespace tb::shell {

TfrmUsers::TfrmUsers()
    : TBrowseForm("frmUsers", "Manage Users And Module Access",
                  {.Add = kUserAddCode, .Change = kUserChangeCode, .Delete = kUserDeleteCode},
                  TBrowseList::Shared("mnpsmain", "qryMnpsmain")),
      cmdModules(this, "cmdModules") {
  SetListColumns({
      {.FieldName = "name", .Caption = "User's Name", .Width = 130},
      {.FieldName = "realname", .Caption = "Real Name", .Width = 200},
      {.FieldName = "override", .Caption = "Ovr", .Width = 60, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "modules", .Caption = "Modules", .Visible = false},
  });
  AddListButton(cmdModules, "&Modules");
  SetDeleteRule({.Table = "mnpsmain",
                 .InUseKind = "user",
                 .InUseMessage = SUserInUse,
                 .Question = "Are you sure you want to delete this user?",
                 .Refusal = SUserNotDeleted,
                 .LogModule = "Delete User",
                 .LogField = "name"});
  grdUsers.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  cmdModules.OnClick = [this](TUiComponent&) { cmdModulesClick(); };
}

std::unique_ptr<TForm> TfrmUsers::NewDetailForm(TEntryMode, int32_t) {
  return TForm::Create<TfrmUserdet>();  // works on the list's current row
}

// An empty text lets the delete go on. The rights passed are empty because the user is counted as
// deleted.
std::string TfrmUsers::DeleteRefusal(int32_t key) {
  return SupervisorRemains(key, "", true) ? std::string() : std::string(SLastSupervisor);
}

std::string TfrmUsers::RowStyle(int record) {
  return grdUsers.RecordValue(record, "modules").empty() ? "YellowOnBlack" : "";
}

void TfrmUsers::cmdModulesClick() {
  TTabraQuery& users = Users();
  if (users.IsEmpty()) return;
  // The key is kept because the reload can move the current row.
  const int32_t record = CurrentKey();
  // The editor reads the rights as stored now, not as the list last read them (a user gone
  // meanwhile leaves the list without it), and the list shows what the editor left.
  if (ReloadAndLocate(record) && CheckModuleAccess(kRightsModule, false, "")) {
    // The editor gets no key, so the list must stand on the user.
    users.Locate("record", Variant(record), {});
    {
      // The inner block frees the editor before the list is read again.
      auto form = TForm::Create<TfrmModule>();
      form->ShowModal();
    }
    ReloadAndLocate(record);
  }
  if (grdUsers.CanFocus()) grdUsers.SetFocus();
}

}  // namespace tb::shell
