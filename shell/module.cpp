/*
 * Edits the module rights of one user as ticks in a grid. The first show takes the user on whom
 * the shared list qryMnpsmain stands, loads the module catalogue into the shared query qryModule
 * and ticks the modules named in the user's rights text. The buttons change only these working
 * rows; Save turns them back into one text and stores it in mnpsmain. Because qryModule is
 * borrowed, its SQL text is saved on show and put back on close.
 */
#include "shell/module.h"

#include "app/data/dtaqry.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/storedagain.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::shell {

namespace {

// Throws instead of returning null, so callers can use the reference without a check.
TTabraQuery& Shared(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("The shared query ") + name + " is not loaded");
  return *q;
}

}  // namespace

TfrmModule::TfrmModule()
    : TEntryForm("frmModule"),
      grdGrid(this, "grdGrid"),
      cboUsername(this, "cboUsername"),
      cmdClone(this, "cmdClone"),
      cmdAll(this, "cmdAll"),
      cmdNone(this, "cmdNone"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar") {
  SetCaption("Manage Module Access");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(560, 470);
  grdGrid.SetBounds(8, 8, 544, 386);
  grdGrid.SetEditable(true);
  mnuExpand = &popGrid.Items().Add("mnuExpand", "&Expand All Nodes");
  mnuCollapse = &popGrid.Items().Add("mnuCollapse", "&Collapse All Nodes");
  mnuExpand->OnClick = [this](TUiComponent&) { mnuExpandClick(); };
  mnuCollapse->OnClick = [this](TUiComponent&) { mnuCollapseClick(); };
  grdGrid.SetPopupMenu(&popGrid);
  cboUsername.SetBounds(8, 404, 130, 22);
  cmdClone.SetBounds(142, 402, 70, 26);
  cmdClone.SetCaption("C&lone");
  cmdAll.SetBounds(226, 402, 80, 26);
  cmdAll.SetCaption("Allo&w All");
  cmdNone.SetBounds(310, 402, 80, 26);
  cmdNone.SetCaption("Allow N&one");
  cmdOK.SetBounds(400, 402, 74, 26);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(478, 402, 74, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  staBar.SetBounds(0, 446, 560, 24);
  staBar.SetPanels({TStatusPanel{.Width = 560, .Alignment = taCenter, .Color = RGBColor(0xA6, 0xCA, 0xF0)}});

  SetDiscardQuestion(SRightsDiscardQuestion);
  // Closing gives the shared queries back; the destructor does the same for a form destroyed
  // without being closed.
  AddCloseHandler([this] { FormClose(); });
  // Both buttons share one handler, which tells them apart by the button passed.
  cmdAll.OnClick = [this](TUiComponent&) { cmdAllClick(cmdAll); };
  cmdNone.OnClick = [this](TUiComponent&) { cmdAllClick(cmdNone); };
  cmdClone.OnClick = [this](TUiComponent&) { cmdCloneClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

TfrmModule::~TfrmModule() {
  // Before the first show is complete there is no saved SQL text to put back, and after a close it
  // has been put back already.
  if (!firstShow_ && !closed_) FormClose();
}

TTabraQuery& TfrmModule::Working() const { return Shared("qryModule"); }
TTabraQuery& TfrmModule::UserList() const { return Shared("qryMnpsmain"); }
TTabraQuery& TfrmModule::CloneList() const { return Shared("qryUsername"); }

void TfrmModule::FormShow() {
  // A repeated show must not reload the rows, as that would lose unsaved ticks and overwrite
  // savedSql_ with the catalogue SQL.
  if (!firstShow_) return;
  TCursorGuard hourglass;
  TTabraQuery& users = UserList();
  if (!users.Active()) users.Open();
  // Record and name are kept from here on, so the save still hits the same user when the shared
  // list moves to another row.
  record_ = users.FieldByName("record")->AsInteger();
  name_ = users.FieldByName("name")->AsString();

  TTabraQuery& working = Working();
  grdGrid.BeginUpdate();
  savedSql_ = working.SQLText();
  working.Close();
  working.SetSQLText(kModuleCatalogueSql);
  working.Open();
  // Taken out before the rights are applied, so these modules are neither shown nor returned by
  // Rights().
  for (const std::string& hidden : HiddenCatalogueModules(CustomerVariantB, CustomerVariantC))
    if (working.Locate("module", Variant(hidden), {})) working.Delete();

  TTabraQuery& clones = CloneList();
  clones.Close();
  clones.Open();
  std::vector<std::string> names;
  for (clones.First(); !clones.Eof(); clones.Next()) {
    const std::string n = clones.FieldByName("name")->AsString();
    // The user's own name is left out, as cloning from oneself would change nothing.
    if (n != name_) names.push_back(n);
  }
  cboUsername.SetItems(names);
  if (users.RecordCount() < 2) {
    cboUsername.SetEnabled(false);
    cmdClone.SetEnabled(false);
  } else if (!names.empty()) {
    cboUsername.SetItemIndex(0);
  }

  // Runs before the AfterPost hook is set, because each tick posts a row and would mark the form
  // as changed.
  LoadUserRights();
  working.AfterPost = [this](TDataSet&) { SetFieldsChanged(true); };
  grdGrid.SetColumns({
      {.FieldName = "modtype", .Caption = "Category", .Visible = false},
      {.FieldName = "moddesc", .Caption = "Module Name", .Width = 440},
      {.FieldName = "allow", .Caption = "Allow", .Width = 80, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
  });
  grdGrid.SetDataSource(&dtaQry->Source("qryModule"));
  // Column 0 is the hidden modtype, which serves as the group heading.
  grdGrid.SetGroupColumn(0);
  grdGrid.EndUpdate();
  working.First();
  grdGrid.CollapseAll();
  SetCaption("Manage Module Access For " + users.FieldByName("realname")->AsString());
  SetFieldsChanged(false);
  DetailModified = false;
  firstShow_ = false;
}

// Only sets ticks and never clears one, so whoever replaces the rights must clear them first. It
// leaves the cursor at the end of the rows; callers put it back.
void TfrmModule::ApplyRights(const std::string& modules, bool prefixOnly) {
  TTabraQuery& working = Working();
  for (working.First(); !working.Eof(); working.Next()) {
    const std::string code = working.FieldByName("module")->AsString();
    // Loading a user matches with RightsHold, cloning with RightsHoldPrefix.
    if (prefixOnly ? RightsHoldPrefix(modules, code) : RightsHold(modules, code)) {
      working.Edit();
      working.FieldByName("allow")->SetAsBoolean(true);
      working.Post();
    }
  }
}

void TfrmModule::LoadUserRights() {
  TTabraQuery& users = UserList();
  ApplyRights(users.FieldByName("modules")->AsString(), false);
  // The save writes the rights alone: a change of the user's other columns (the user form's)
  // meanwhile does not refuse it.
  KeepLoadedRecord("mnpsmain", record_, users, {"modules"});
}

void TfrmModule::ShowStoredAgain() {
  LoadFromListAgain(*this, "qryMnpsmain", record_, [this] {
    // Clears the old ticks, since loading only adds.
    SetAllAllowed(false);
    TTabraQuery& working = Working();
    grdGrid.BeginUpdate();
    const TBookmark mark = working.GetBookmark();
    LoadUserRights();
    working.GotoBookmark(mark);
    grdGrid.EndUpdate();
    // Comes last: the posts above have marked the form as changed through AfterPost, though the
    // rows now equal the stored rights.
    SetFieldsChanged(false);
  });
}

std::vector<TModuleRight> TfrmModule::Rights() const {
  std::vector<TModuleRight> rows;
  TTabraQuery& working = Working();
  // The walk moves the cursor the grid shows, so the user's row is remembered and restored.
  const TBookmark mark = working.GetBookmark();
  for (working.First(); !working.Eof(); working.Next())
    rows.push_back({working.FieldByName("module")->AsString(), working.FieldByName("allow")->AsBoolean()});
  working.GotoBookmark(mark);
  return rows;
}

void TfrmModule::mnuExpandClick() {
  grdGrid.ExpandAll();
  Working().First();
}

void TfrmModule::mnuCollapseClick() {
  grdGrid.CollapseAll();
  Working().First();
}

void TfrmModule::SetAllAllowed(bool value) {
  TCursorGuard hourglass;
  // The text is put back at the end, so during a clone the panel returns to "Cloning. Please
  // wait...".
  const std::string status = staBar.Panel(0).Text;
  staBar.SetPanelText(0, "Setting. Please wait...");
  TTabraQuery& working = Working();
  grdGrid.BeginUpdate();
  const TBookmark mark = working.GetBookmark();
  for (working.First(); !working.Eof(); working.Next()) {
    working.Edit();
    working.FieldByName("allow")->SetAsBoolean(value);
    working.Post();
  }
  working.GotoBookmark(mark);
  grdGrid.EndUpdate();
  staBar.SetPanelText(0, status);
}

void TfrmModule::cmdAllClick(const TButton& sender) {
  // Compares addresses: anything but cmdAll itself clears the ticks.
  SetAllAllowed(&sender == &cmdAll);
  SetFieldsChanged(true);
  grdGrid.SetFocus();
}

void TfrmModule::cmdCloneClick() {
  const std::string other = cboUsername.Text();
  if (other.empty()) return;
  if (other == name_) {
    ShowError(SCloneSameUser);
    return;
  }
  TTabraQuery& clones = CloneList();
  if (!clones.Locate("name", Variant(other), {})) return;
  // Copied before the ticks are cleared. The clone changes only the grid; nothing is stored until
  // Save.
  const std::string modules = clones.FieldByName("modules")->AsString();
  staBar.SetPanelText(0, "Cloning. Please wait...");
  TCursorGuard hourglass;
  cmdAllClick(cmdNone);
  SetEnabled(false);
  grdGrid.BeginUpdate();
  TTabraQuery& working = Working();
  const TBookmark mark = working.GetBookmark();
  ApplyRights(modules, true);
  working.GotoBookmark(mark);
  grdGrid.EndUpdate();
  staBar.SetPanelText(0, "");
  // Enabled before SetFocus, because a disabled window cannot take the focus.
  SetEnabled(true);
  grdGrid.SetFocus();
}

void TfrmModule::cmdOKClick() {
  const std::string modules = BuildModuleRights(Rights());
  // Checked before anything is written, with the new text in place of the user's stored one.
  if (!SupervisorRemains(record_, modules, false)) {
    ShowWarning(SLastSupervisor);
    grdGrid.SetFocus();
    return;
  }
  TTabraQuery& users = UserList();
  const std::string realname = users.FieldByName("realname")->AsString();
  staBar.SetPanelText(0, "Updating module access. Please wait...");
  // Refused (rolled back: neither the log row nor the new list stays), the ticks stay for another
  // try, or show the rights as another workstation stored them meanwhile.
  const bool saved = SaveInTransaction(
      {"mnpsmain", "userlog"},
      [&] {
        WriteUserLog("Manage Module Access", "CHANGE", realname);
        RunSql("update mnpsmain set modules=:cModules where record=:nRecord",
               {{"cModules", Variant(modules)}, {"nRecord", Variant(record_)}});
      },
      ERefusal(SRightsNotSaved, {"grdGrid"}), this);
  staBar.SetPanelText(0, "");
  if (!saved) {
    if (grdGrid.CanFocus()) grdGrid.SetFocus();
    return;
  }
  // The table is already updated; this brings the shared list in line. The row is located again
  // because the list may have moved.
  if (users.Locate("record", Variant(record_), {})) {
    users.Edit();
    users.FieldByName("modules")->SetAsString(modules);
    users.Post();
  }
  // Cleared before Close, so that closing finds no unsaved changes to ask about.
  SetFieldsChanged(false);
  Close();
}

void TfrmModule::FormClose() {
  // Both the close handler and the destructor come here; a second run would touch queries that may
  // be in use elsewhere by then.
  if (closed_) return;
  closed_ = true;
  // The grid is detached first, so it does not follow the query while that is closed and gets
  // other SQL.
  grdGrid.SetDataSource(nullptr);
  TTabraQuery& working = Working();
  // The hook captures this form, and the shared query can outlive it; a later post would call into
  // a destroyed object.
  working.AfterPost = nullptr;
  working.Close();
  working.SetSQLText(savedSql_);
  CloneList().Close();
}

}  // namespace tb::shell
