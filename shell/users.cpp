#include "shell/users.h"

#include "app/data/dtaqry3.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/module.h"
#include "shell/userdet.h"
#include "shell/userrules.h"

namespace tb::shell {

TfrmUsers::TfrmUsers()
    : TForm("frmUsers"),
      grdUsers(this, "grdUsers"),
      cmdAdd(this, "cmdAdd"),
      cmdChange(this, "cmdChange"),
      cmdDelete(this, "cmdDelete"),
      cmdModules(this, "cmdModules"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Manage Users And Module Access");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(520, 330);
  SetKeyPreview(true);
  grdUsers.SetBounds(8, 8, 412, 314);
  grdUsers.SetEditable(false);
  int y = 8;
  for (auto [button, caption] : {std::pair{&cmdAdd, "&Add"}, {&cmdChange, "&Change"},
                                 {&cmdDelete, "De&lete"}, {&cmdModules, "&Modules"}}) {
    button->SetBounds(428, y, 84, 26);
    button->SetCaption(caption);
    y += 32;
  }
  cmdCancel.SetBounds(428, 296, 84, 26);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  grdUsers.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { grdUsersKeyDown(key); };
  grdUsers.OnDblClick = [this](TUiComponent&) { cmdAddClick(cmdChange); };
  grdUsers.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(cmdAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdAddClick(cmdChange); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdModules.OnClick = [this](TUiComponent&) { cmdModulesClick(); };
}

TfrmUsers::~TfrmUsers() {
  if (!firstShow_ && !closed_) FormClose();
}

TTabraQuery& TfrmUsers::Users() const {
  TTabraQuery* q = FindSharedQuery("qryMnpsmain");
  if (q == nullptr) throw std::logic_error("The user list qryMnpsmain is not loaded");
  return *q;
}

int32_t TfrmUsers::CurrentRecord() const {
  TTabraQuery& users = Users();
  if (!users.Active() || users.IsEmpty()) return 0;
  return users.FieldByName("record")->AsInteger();
}

void TfrmUsers::FormShow() {
  if (!firstShow_) return;
  TCursorGuard hourglass;
  OpenQueries("mnpsmain", true);
  grdUsers.SetColumns({
      {.FieldName = "name", .Caption = "User's Name", .Width = 130},
      {.FieldName = "realname", .Caption = "Real Name", .Width = 200},
      {.FieldName = "override", .Caption = "Ovr", .Width = 60, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "modules", .Caption = "Modules", .Visible = false},
  });
  grdUsers.SetDataSource(&dtaQry3->Source("qryMnpsmain"));
  firstShow_ = false;
  grdUsers.SetFocus();
}

void TfrmUsers::FormClose() {
  if (closed_) return;
  closed_ = true;
  grdUsers.SetDataSource(nullptr);
  OpenQueries("mnpsmain", false);
}

std::string TfrmUsers::RowStyle(int record) {
  return grdUsers.RecordValue(record, "modules").empty() ? "YellowOnBlack" : "";
}

bool HandleListKey(uint16_t& key, const std::function<void()>& change, const std::function<void()>& close,
                   const std::function<void()>& remove) {
  const std::function<void()>* action = key == VK_RETURN   ? &change
                                        : key == VK_ESCAPE ? &close
                                        : key == VK_DELETE ? &remove
                                                           : nullptr;
  if (action == nullptr) return false;
  key = 0;
  (*action)();
  return true;
}

void TfrmUsers::grdUsersKeyDown(uint16_t& key) {
  HandleListKey(key, [this] { cmdAddClick(cmdChange); }, [this] { Close(); }, [this] { cmdDeleteClick(); });
}

void TfrmUsers::cmdAddClick(const TButton& sender) {
  const bool adding = &sender == &cmdAdd;
  if (!adding && CurrentRecord() <= 0) return;
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  {
    auto form = TForm::Create<TfrmUserdet>();
    form->SetTag(adding ? kUserAddCode : kUserChangeCode);
    form->ShowModal();
  }
  const int32_t saved = SettingsBlock[slot::SelectedRecord].AsInteger();
  if (saved > 0) {
    grdUsers.BeginUpdate();
    TTabraQuery& users = Users();
    users.Close();
    users.Open();
    users.Locate("record", Variant(saved), {});
    grdUsers.EndUpdate();
  }
  grdUsers.SetFocus();
}

void TfrmUsers::cmdDeleteClick() {
  const int32_t record = CurrentRecord();
  if (record <= 0) return;
  if (CheckInUse(record, "user")) {
    ShowWarning(SUserInUse);
    return;
  }
  if (!CheckModuleAccess(kUserDeleteCode, false, "")) return;
  if (!SupervisorRemains(record, "", true)) {
    ShowWarning(SLastSupervisor);
    return;
  }
  if (!ConfirmNo("Are you sure you want to delete this user?")) return;
  {
    TCursorGuard hourglass;
    SetEnabled(false);
    try {
      InCompanyTransaction({"mnpsmain", "userlog"}, [&] {
        TTabraQuery& users = Users();
        if (!users.Locate("record", Variant(record), {})) return;
        WriteUserLog("Delete User", "DELETE", users.FieldByName("name")->AsString());
        users.Delete();
        RunSql("delete from mnpsmain where record=:nRecord", {{"nRecord", Variant(record)}});
      });
    } catch (const std::exception&) {
      // The transaction rolled back: neither the log row nor the deletion stays. The list row
      // may be gone from the snapshot: read it again.
      Users().Close();
      Users().Open();
      SetEnabled(true);
      ShowWarning(SUserNotDeleted);
    }
    SetEnabled(true);
  }
  grdUsers.SetFocus();
}

void TfrmUsers::cmdModulesClick() {
  TTabraQuery& users = Users();
  if (users.IsEmpty()) return;
  const int32_t record = CurrentRecord();
  if (CheckModuleAccess(kRightsModule, false, "")) {
    users.Locate("record", Variant(record), {});
    auto form = TForm::Create<TfrmModule>();
    form->ShowModal();
  }
  grdUsers.SetFocus();
}

}  // namespace tb::shell
