/*
 * Shows the company names in cosele and lets the user add, change or delete them. Buttons, double
 * click and keys all lead to NameClick or cmdDeleteClick, which close and open the shared query
 * qryCosele to show new data and end in UpdateButtons. NameClick and the edit form exchange the
 * saved record number through SettingsBlock[slot::SelectedRecord]. The query is shared and
 * outlives the form, so the grid is detached from it on closing.
 */
#include "company/cosele.h"

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/browseform.h"
#include "app/forms/loadedrows.h"
#include "app/forms/savetx.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "company/coseled.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

TfrmCosele::TfrmCosele()
    : TForm("frmCosele"),
      grdGrid(this, "grdGrid"),
      cmdAdd(this, "cmdAdd"),
      cmdChange(this, "cmdChange"),
      cmdDelete(this, "cmdDelete"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Manage Company Names");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(520, 320);
  grdGrid.SetBounds(8, 8, 400, 304);
  grdGrid.SetEditable(false);
  // Typing finds a name: the list is in name order.
  grdGrid.SetIncSearch(true);
  int y = 8;
  // Each button is 26 high and the step is 32, so the tops fall at 8, 40, 72 and 104.
  for (const auto& [button, caption] : {std::pair<TButton*, const char*>{&cmdAdd, "&Add"},
                                        {&cmdChange, "&Change"},
                                        {&cmdDelete, "De&lete"},
                                        {&cmdCancel, "Close"}}) {
    button->SetBounds(416, y, 96, 26);
    button->SetCaption(caption);
    y += 32;
  }
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  cmdAdd.OnClick = [this](TUiComponent&) { NameClick(kCompanyNameAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { NameClick(kCompanyNameChange); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  grdGrid.OnDblClick = [this](TUiComponent&) {
    if (cmdChange.Enabled()) NameClick(kCompanyNameChange);
  };
  // A disabled button passes an empty action, so the keyboard cannot do what the button refuses.
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    using TAction = std::function<void()>;
    // While a search is typed, Esc ends the search (the grid's own key) before it closes.
    HandleListKey(key, cmdChange.Enabled() ? TAction([this] { NameClick(kCompanyNameChange); }) : TAction(),
                  grdGrid.SearchText().empty() ? TAction([this] { SetModalResult(TModalResult::Cancel); }) : TAction(),
                  cmdDelete.Enabled() ? TAction([this] { cmdDeleteClick(); }) : TAction());
  };
}

// Detaches the grid here too, for a form destroyed without its close handler having run.
TfrmCosele::~TfrmCosele() { grdGrid.SetDataSource(nullptr); }

// Counts in the table and not in the open list, which may be older than changes made at another
// workstation.
int TfrmCosele::NameCount() const {
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select count(*) as n from cosele");
  q->Open();
  return q->FieldByName("n")->AsInteger();
}

// Returns 0 when there is no current row; callers take 0 as nothing to work on.
int32_t TfrmCosele::CurrentRecord() const {
  if (names_ == nullptr || !names_->Active() || names_->IsEmpty()) return 0;
  return names_->FieldByName("record")->AsInteger();
}

void TfrmCosele::UpdateButtons() {
  const int count = NameCount();
  cmdAdd.SetEnabled(true);
  cmdChange.SetEnabled(count >= 1);
  // The last name cannot be deleted: with one name Change is enabled and Delete is not.
  cmdDelete.SetEnabled(count > 1);
  if (grdGrid.Enabled()) grdGrid.SetFocus();
}

void TfrmCosele::FormShow() {
  // The set-up runs once per instance. FormClose detaches the grid and a later show does not
  // attach it again, so an instance serves one showing.
  if (!firstShow_) return;
  firstShow_ = false;
  {
    TCursorGuard hourglass;
    names_ = FindSharedQuery("qryCosele");
    if (names_ == nullptr) throw std::logic_error("the shared query qryCosele is not created");
    if (!names_->Active()) OpenQueries("cosele", true);
    source_ = std::make_unique<TDataSource>(nullptr);
    source_->SetDataSet(names_);
    grdGrid.SetColumns({{.FieldName = "coname", .Caption = "Company Name", .Width = 380}});
    grdGrid.SetDataSource(source_.get());
  }
  UpdateButtons();
}

void TfrmCosele::NameClick(int32_t code) {
  const int32_t current = code == kCompanyNameChange ? CurrentRecord() : 0;
  if (code == kCompanyNameChange && current <= 0) return;
  // Change opens the name as stored now, not as the list last read it (a name gone meanwhile
  // leaves the list without it and opens nothing).
  if (current > 0 && !ReopenListAt("qryCosele", current)) {
    UpdateButtons();
    return;
  }
  // Cleared first so that a number left by an earlier save is not taken for a save in this form.
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  {
    TfrmCoseled form;
    form.SetTag(code);
    form.ShowModal();
  }
  // Also without a save the list is read again: the form may have found its name changed or
  // deleted at another workstation.
  if (const int32_t saved = SettingsBlock[slot::SelectedRecord].AsInteger(); saved > 0 || current > 0) {
    OpenQueries("cosele", false);
    OpenQueries("cosele", true);
    names_->Locate("record", Variant(saved > 0 ? saved : current), {});
  }
  UpdateButtons();
}

void TfrmCosele::cmdDeleteClick() {
  const int32_t record = CurrentRecord();
  if (record <= 0) return;
  // Read before the delete, since the log entry needs the name and the list is closed and reopened
  // below.
  const std::string name = names_->FieldByName("coname")->AsString();
  // Counted again at the click, because another workstation may have deleted names since the
  // buttons were last set.
  if (NameCount() == 1) {
    MessageDlg("Deletion is not allowed if there is only one company name present", TMsgDlgType::Warning, mbOK);
  } else if (CheckInUse(record, "cosele")) {
    MessageDlg("This company name cannot be deleted currently because it is being used", TMsgDlgType::Warning, mbOK);
  } else if (CheckModuleAccess(kCompanyNameDelete, false, "") &&
             MessageBox("Are you sure you want to delete this company name?", "Confirm", TMsgDlgType::Confirmation,
                        mbYes | mbNo, TModalResult::No) == TModalResult::Yes) {
    TCursorGuard hourglass;
    try {
      // The log entry comes first and the delete second. An error in either goes to the catch
      // below, so DataChanged is set only when both went through.
      InCompanyTransaction({"userlog"}, [&] {
        WriteUserLog("Delete COMPANY NAME", "DELETE", name);
        auto q = NewQuery("Default", kProgramDatabase);
        SetQuerySql(*q, "delete from cosele where record=:nRecord", {{"nRecord", Variant(record)}});
        q->ExecSQL();
      });
      SettingsBlock[slot::DataChanged] = Variant(true);
    } catch (const std::exception& e) {
      ShowRefusal(RefusalOf(e, "This record cannot be deleted at this time. Please try again later."));
    }
    // Reached after a refusal as well as a success, so the list shows what the table holds now.
    OpenQueries("cosele", false);
    OpenQueries("cosele", true);
  }
  UpdateButtons();
}

void TfrmCosele::FormClose() {
  // An edit left pending would stay in the shared query for its next user, so it is cancelled
  // before the grid lets go.
  if (names_ != nullptr && names_->Active() && names_->State() != TDataSetState::dsBrowse) names_->Cancel();
  grdGrid.SetDataSource(nullptr);
}

}  // namespace tb
