/*
 * Shows the company list in a grid, maintains its entries, and moves the running program from one
 * company directory to another. SwitchCompany does the move without knowing the window: it
 * snapshots the shared state, points the three databases at the new directory, reopens the shared
 * queries, then asks for a log-in, going back to the snapshot if that is refused. The form works
 * on the shared query qryColist, which FormShow opens and FormClose closes, and changes rows
 * through separate queries followed by Reload. Results pass to and from the entry forms through
 * slots of SettingsBlock, and the form's tag decides between selecting and managing.
 */
#include "company/maincomp.h"

#include <vector>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/browseform.h"
#include "app/forms/savetx.h"
#include "app/helpers/stalelock.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "company/cosele.h"
#include "company/maincomd.h"
#include "company/tblcheck.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// What a switch changes, to be put back when it does not succeed.
struct TCompanyState {
  // One directory serves for the three databases, since Restore points them all at the place where
  // dbaData was.
  std::string Directory, DataDirSlot, DisplayName;
  Variant DefaultCompany;
  // Six slots counted up from CurrentBatchId, so the batch slots must stay consecutive and number
  // six for the snapshot to hold them.
  Variant Batch[6];
  // Must run before the first assignment of a switch; a value already overwritten would be saved
  // as the old one.
  static TCompanyState Take() {
    TCompanyState s;
    s.Directory = dtaTemp->dbaData.Directory();
    s.DataDirSlot = SettingsBlock[slot::DataDir].AsString();
    s.DisplayName = CompanyDisplayName;
    s.DefaultCompany = SettingsBlock[slot::DefaultCompany];
    for (int i = 0; i < 6; ++i) s.Batch[i] = SettingsBlock[static_cast<size_t>(slot::CurrentBatchId + i)];
    return s;
  }
  // Closes each database before moving it and leaves it closed, so callers follow up with
  // ReopenSharedQueries. DataPath is not part of the snapshot because SwitchCompany assigns it
  // only after the log-in has succeeded.
  void Restore() const {
    for (TTabraDatabase* db : {&dtaTemp->dbaData, &dtaTemp->dbaTempdata, &dtaTemp->dbaMain}) {
      db->Close();
      db->SetDirectory(Directory);
    }
    SettingsBlock[slot::DataDir] = Variant(DataDirSlot);
    SettingsBlock[slot::DefaultCompany] = DefaultCompany;
    CompanyDisplayName = DisplayName;
    for (int i = 0; i < 6; ++i) SettingsBlock[static_cast<size_t>(slot::CurrentBatchId + i)] = Batch[i];
  }
};

// Closes all three queries before opening the first, so that none is still open on the previous
// directory's data while another already reads the new one.
void ReopenSharedQueries() {
  for (const char* name : {"prefer", "colist", "cosele"}) OpenQueries(name, false);
  for (const char* name : {"prefer", "colist", "cosele"}) OpenQueries(name, true);
}

// A switch leaves no batch of the old company current.
void ClearCurrentBatch() {
  // Writes the six batch slots that TCompanyState saves, so a refused log-in can still bring the
  // old batch back. Start and end both become the program date, giving a period of one day.
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string());
  SettingsBlock[slot::CurrentBatchRecord] = Variant(0);
  SettingsBlock[slot::CurrentBatchDesc] = Variant(std::string());
  SettingsBlock[slot::CurrentBatchLocked] = Variant(false);
  SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(ProgramDate);
  SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(ProgramDate);
}

}  // namespace

// Steps run from reversible to final: directory check, snapshot, databases, queries, log-in, and
// only then the log entry, DataPath and the titles. A failure while opening is thrown on to the
// caller after the restore; a refused log-in returns false.
bool SwitchCompany(const TColistEntry& entry, const TDirectoryProgress& progress, const std::function<void()>& hideList,
                   const std::function<void()>& showList) {
  if (dtaTemp == nullptr) throw std::logic_error("A company switch needs the database module");
  const std::string target = ResolveDirectoryCase(entry.Dirname);
  // Comes before the snapshot because this function has changed no shared state yet, so a refusal
  // can simply return.
  if (!CompanyDirectoryOperation(entry.Record, false, "", target, kSelectCompany, progress)) return false;
  if (progress.Status) progress.Status("Verifying...");
  TCursorGuard hourglass;
  // Taken just ahead of the display name and default-company flag, the first values overwritten
  // below.
  const TCompanyState before = TCompanyState::Take();
  CompanyDisplayName = entry.Coname;
  SettingsBlock[slot::DefaultCompany] = Variant(entry.Defcompany);
  try {
    // The three databases move together; they are opened again only after the lock file has been
    // dealt with.
    for (TTabraDatabase* db : {&dtaTemp->dbaData, &dtaTemp->dbaTempdata, &dtaTemp->dbaMain}) {
      db->Close();
      db->SetDirectory(target);
    }
    SettingsBlock[slot::DataDir] = Variant(target);
    // Has to stay between the Close and Open loops, while these databases are not in use. The
    // callback lets the helper drop the session's connections if it needs to.
    ResetStaleLockFile(target + "/tabra.lck", [] { DefaultSession().DropConnections(); });
    for (TTabraDatabase* db : {&dtaTemp->dbaData, &dtaTemp->dbaTempdata, &dtaTemp->dbaMain}) db->Open();
    if (progress.Status) progress.Status("Checking tables...");
    if (progress.Gauge) progress.Gauge(25);
    // The shared queries must be reopened once the databases are in the new directory, otherwise
    // they would go on serving the old company.
    ReopenSharedQueries();
    if (progress.Gauge) progress.Gauge(75);
    {
      auto q = NewQuery();
      SetQuerySql(*q, "select gstyes, coeinv from prefer");
      q->Open();
      // An empty prefer table turns both settings off, and the Eof test keeps the fields from
      // being read then. GST also needs its module: with GstModuleOn false, a company whose gstyes
      // is true still gets false.
      SettingsBlock[slot::GstOn] = Variant(GstModuleOn && !q->Eof() && q->FieldByName("gstyes")->AsBoolean());
      SettingsBlock[slot::EinvoiceOn] = Variant(!q->Eof() && q->FieldByName("coeinv")->AsBoolean());
    }
    // Left until the new company's tables have opened and its settings are read, the last step
    // that the catch block covers.
    ClearCurrentBatch();
  } catch (...) {
    // The directories go back first, because the queries reopened next read from wherever the
    // databases point. The exception is then passed on, so the caller learns the cause.
    before.Restore();
    ReopenSharedQueries();
    if (showList) showList();
    throw;
  }
  if (progress.Status) progress.Status("");
  if (progress.Gauge) progress.Gauge(0);
  // The window is hidden only now, so it can show progress during the steps above and is out of
  // the way for the log-in.
  if (hideList) hideList();
  // The databases are already in the new directory here, so a refusal has to undo the whole move
  // and bring the hidden window back.
  if (!CheckModuleAccess(kLoginModule, true, "")) {
    before.Restore();
    ReopenSharedQueries();
    if (showList) showList();
    return false;
  }
  WriteUserLog("Login User", "LOGIN", CurrentUserName);
  // An entry without a name gets a visible prompt instead of an empty title.
  SetCompanyDisplayName(entry.Coname.empty() ? "CHANGE COMPANY NAME" : entry.Coname);
  // Assigned only after the log-in; until then DataPath still names the old company, which is why
  // the failure paths need not reset it.
  DataPath = target;
  UpdateMainTitle(CurrentUserName);
  UpdateMainStatusBar(CurrentUserName);
  return true;
}

// Lays out the controls and connects the events. The tag is set by the caller after construction,
// so whatever depends on SelectMode waits for FormShow or is asked inside the handlers.
TfrmMaincomp::TfrmMaincomp()
    : TForm("frmMaincomp"),
      grdGrid(this, "grdGrid"),
      cmdSelect(this, "cmdSelect"),
      cmdAdd(this, "cmdAdd"),
      cmdAddfrom(this, "cmdAddfrom"),
      cmdChange(this, "cmdChange"),
      cmdDisplay(this, "cmdDisplay"),
      cmdDelete(this, "cmdDelete"),
      cmdHide(this, "cmdHide"),
      cmdVerify(this, "cmdVerify"),
      cmdCosele(this, "cmdCosele"),
      cmdCancel(this, "cmdCancel"),
      chkShowall(this, "chkShowall"),
      staBar(this, "staBar"),
      gauPrg(this, "gauPrg") {
  SetCaption("Manage Company Data Selection List");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(760, 470);
  grdGrid.SetBounds(8, 8, 640, 420);
  // The Hide? check box is display only; the value is changed through cmdHideClick, which asks
  // first.
  grdGrid.SetEditable(false);
  int y = 8;
  const std::pair<TButton*, const char*> buttons[] = {
      {&cmdSelect, "&Select"}, {&cmdAdd, "&Add"},       {&cmdAddfrom, "Add F&rom"}, {&cmdChange, "C&hange"},
      {&cmdDisplay, "&Display"}, {&cmdDelete, "De&lete"}, {&cmdHide, "&Hide"},       {&cmdVerify, "&Verify"},
      {&cmdCosele, "C&ompany"}, {&cmdCancel, "Close"}};
  for (const auto& [button, caption] : buttons) {
    button->SetBounds(656, y, 96, 26);
    button->SetCaption(caption);
    // Ten buttons at a step of 32 take y from 8 to 328, which puts the Show All box at 332. Adding
    // a button moves the box down with it.
    y += 32;
  }
  cmdCancel.SetCancel(true);
  chkShowall.SetBounds(656, y + 4, 96, 20);
  chkShowall.SetCaption("Sho&w All");
  // Checked matches the unfiltered list that FormShow leaves in manage mode.
  chkShowall.SetChecked(true);
  staBar.SetBounds(0, 440, 760, 22);
  staBar.SetPanels({{.Text = "", .Width = 460}, {.Text = "", .Width = 300}});
  staBar.SetGaugePanel(1);
  // Lies over the second status panel, which starts at 460: the bar runs from 462 to 758 and so
  // stays inside the 760 wide window.
  gauPrg.SetBounds(462, 442, 296, 18);

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnCloseQuery = [this](TUiComponent&, bool& canClose) { FormCloseQuery(canClose); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  // A double click does the main job of the mode: select when selecting, otherwise change, and
  // then only if the Change button could be pressed as well.
  grdGrid.OnDblClick = [this](TUiComponent&) {
    if (SelectMode())
      cmdSelectClick();
    else if (cmdChange.Visible() && cmdChange.Enabled())
      EntryClick(kCompanyChange);
  };
  // The delete action is built anew at each key press and stays empty while the Delete button is
  // hidden or disabled, so the keyboard cannot delete where the button could not.
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    using TAction = std::function<void()>;
    // Enter selects the company; Esc is left to the form (its Cancel button).
    HandleListKey(key, [this] { cmdSelectClick(); }, TAction(),
                  cmdDelete.Visible() && cmdDelete.Enabled() ? TAction([this] { cmdDeleteClick(); }) : TAction());
  };
  cmdSelect.OnClick = [this](TUiComponent&) { cmdSelectClick(); };
  cmdAdd.OnClick = [this](TUiComponent&) { EntryClick(kCompanyAdd); };
  cmdAddfrom.OnClick = [this](TUiComponent&) { EntryClick(kCompanyAddFrom); };
  cmdChange.OnClick = [this](TUiComponent&) { EntryClick(kCompanyChange); };
  cmdDisplay.OnClick = [this](TUiComponent&) { EntryClick(kCompanyDisplay); };
  cmdCosele.OnClick = [this](TUiComponent&) { cmdCoseleClick(); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdHide.OnClick = [this](TUiComponent&) { cmdHideClick(); };
  cmdVerify.OnClick = [this](TUiComponent&) { cmdVerifyClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { SetModalResult(TModalResult::Cancel); };
  chkShowall.OnClick = [this](TUiComponent&) { chkShowallClick(); };
}

// source_ is declared after grdGrid and is therefore destroyed before it; detaching first keeps
// the grid from pointing at a destroyed data source.
TfrmMaincomp::~TfrmMaincomp() { grdGrid.SetDataSource(nullptr); }

// The callbacks hold this, so they must not outlive the window. Busy disables the form and its
// Close button, which keeps the user from closing the window in the middle of a directory
// operation.
TDirectoryProgress TfrmMaincomp::Progress() {
  return {.Status = [this](const std::string& t) { staBar.SetPanelText(0, t); },
          .Gauge = [this](int p) { gauPrg.SetPosition(p); },
          .Busy = [this](bool busy) {
            SetEnabled(!busy);
            cmdCancel.SetEnabled(!busy);
          }};
}

// The set-up runs once. A failed switch hides the window and shows it again, and a second pass
// would move the cursor and rebuild the data source.
void TfrmMaincomp::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;
  // Opened before the lookup below, which fetches the shared list query. The form keeps only a
  // plain pointer to it and does not own it.
  for (const char* name : {"prefer", "colist", "cosele"}) OpenQueries(name, true);
  list_ = FindSharedQuery("qryColist");
  // Entries without a company name go under the first name there is.
  {
    auto missing = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*missing, "select count(*) as n from colist where corecno<=0");
    missing->Open();
    const bool any = missing->FieldByName("n")->AsInteger() > 0;
    missing->Close();
    if (any) {
      auto first = NewQuery("Default", kProgramDatabase);
      SetQuerySql(*first, "select record from cosele");
      first->Open();
      // With no company names at all the entries stay as they are; FormCloseQuery will then report
      // them when the list is being managed.
      if (!first->Eof()) {
        const int32_t record = first->FieldByName("record")->AsInteger();
        first->Close();
        auto update = NewQuery("Default", kProgramDatabase);
        SetQuerySql(*update, "update colist set corecno=:nRecord where corecno<=0", {{"nRecord", Variant(record)}});
        update->ExecSQL();
        // The update went through another query, so the list is read again to show the new
        // numbers.
        OpenQueries("colist", false);
        OpenQueries("colist", true);
      }
    }
  }
  source_ = std::make_unique<TDataSource>(nullptr);
  source_->SetDataSet(list_);
  // The order matters: column 0 is used below as the hidden group column and column 4 as the Hide?
  // column that select mode leaves out.
  grdGrid.SetColumns({{.FieldName = "coname", .Caption = "Company", .Width = 200},
                      {.FieldName = "cocode", .Caption = "Code", .Width = 80},
                      {.FieldName = "yearend", .Caption = "Year End", .Width = 80, .Alignment = taCenter},
                      {.FieldName = "dirname", .Caption = "Directory", .Width = 360},
                      {.FieldName = "hide", .Caption = "Hide?", .Width = 50, .EditKind = TGridEditKind::CheckBox},
                      {.FieldName = "error", .Caption = "Error", .Visible = false}});
  grdGrid.SetDataSource(source_.get());
  grdGrid.SetGroupColumn(0);
  grdGrid.SetColumnVisible(0, false);
  list_->First();
  // Only stores the condition. It takes effect through SetFiltered, which is called below in
  // select mode and by the Show All box in manage mode.
  list_->SetFilter("hide=False");
  if (SelectMode()) {
    SetCaption("Select One Of The Companies Below Or Press ESCAPE/Close For The Current Directory");
    list_->SetFiltered(true);
    grdGrid.SetColumnVisible(4, false);
    list_->First();
    // Starts on the company in use, looking at dirname first and at altdirname only if that finds
    // nothing. Case is ignored, as the same directory may be written differently.
    if (!list_->Locate("dirname", Variant(UpperCase(DataPath)), {loCaseInsensitive}))
      list_->Locate("altdirname", Variant(UpperCase(DataPath)), {loCaseInsensitive});
  }
  grdGrid.ExpandAll();
  // Select mode keeps only the Select and Close buttons; what maintains the list is hidden.
  for (TControl* c : std::initializer_list<TControl*>{&cmdAdd, &cmdAddfrom, &cmdChange, &cmdDisplay, &cmdDelete,
                                                      &cmdVerify, &cmdHide, &chkShowall, &cmdCosele})
    c->SetVisible(!SelectMode());
  // Not offered while the data directory is a network path.
  if (DataPath.find("\\\\") != std::string::npos) cmdCosele.SetVisible(false);
  if (grdGrid.Enabled()) grdGrid.SetFocus();
}

// Returns a copy, so the values stay valid after the list is reloaded or the cursor moves. A
// missing, closed or empty list gives the default entry, whose Record of 0 the handlers test for.
TColistEntry TfrmMaincomp::Current() const {
  TColistEntry e;
  if (list_ == nullptr || !list_->Active() || list_->IsEmpty()) return e;
  e.Record = list_->FieldByName("record")->AsInteger();
  e.Cocode = list_->FieldByName("cocode")->AsString();
  e.Yearend = list_->FieldByName("yearend")->AsInteger();
  e.Coname = list_->FieldByName("coname")->AsString();
  e.Dirname = list_->FieldByName("dirname")->AsString();
  e.Altdirname = list_->FieldByName("altdirname")->AsString();
  e.Defcompany = list_->FieldByName("defcompany")->AsBoolean();
  e.Hide = list_->FieldByName("hide")->AsBoolean();
  return e;
}

// Closing and opening makes the list pick up rows changed by other queries. A record of 0 means
// there is no row to return to, as after a delete. The groups are expanded again because the rows
// were read anew.
void TfrmMaincomp::Reload(int32_t record) {
  OpenQueries("colist", false);
  OpenQueries("colist", true);
  if (record > 0) list_->Locate("record", Variant(record), {});
  grdGrid.ExpandAll();
}

void TfrmMaincomp::cmdSelectClick() {
  const TColistEntry entry = Current();
  if (entry.Record <= 0) return;
  // Can be reached in manage mode with Show All checked; select mode filters hidden entries out.
  if (entry.Hide) {
    MessageDlg("Hidden company data cannot be selected", TMsgDlgType::Warning, mbOK);
    return;
  }
  staBar.SetPanelText(0, "Selecting...");
  // Both sides are resolved and upper-cased, so Data/Co1 and DATA/CO1 count as the same directory.
  // The result is Cancel because no switch took place.
  if (UpperCase(ResolveDirectoryCase(entry.Dirname)) == UpperCase(ResolveDirectoryCase(DataPath))) {
    SetModalResult(TModalResult::Cancel);
    return;
  }
  // The second callback runs after a failure, when SwitchCompany has closed and reopened the list
  // query; the reload brings the grid back in step with it.
  const bool switched = SwitchCompany(entry, Progress(), [this] { Hide(); }, [this] {
    Show();
    BringToFront();
    Reload(Current().Record);
  });
  staBar.SetPanelText(0, "");
  // Without a switch the modal result is left alone, so the window stays open for another choice.
  if (switched) SetModalResult(TModalResult::OK);
}

void TfrmMaincomp::cmdDeleteClick() {
  const TColistEntry entry = Current();
  if (entry.Record <= 0) return;
  // Compares with the directory the data database really uses, and refuses before access is
  // checked or a question asked.
  if (UpperCase(ResolveDirectoryCase(entry.Dirname)) == UpperCase(ResolveDirectoryCase(dtaTemp->dbaData.Directory()))) {
    MessageDlg("Cannot delete record whose directory you are currently in", TMsgDlgType::Warning, mbOK);
    return;
  }
  if (!CheckModuleAccess(5000040, false, "")) return;
  // No is the default answer, so pressing Enter by habit deletes nothing.
  if (MessageBox("NOTE: The directory and its contents WILL NOT be deleted for safety reasons.\nAre you sure you "
                 "want to delete this record?",
                 "Confirm", TMsgDlgType::Confirmation, mbYes | mbNo, TModalResult::No) != TModalResult::Yes)
    return;
  TCursorGuard hourglass;
  try {
    // The log entry and the delete share one callback: if either throws, the callback ends early
    // and the message below is shown.
    InCompanyTransaction({"userlog"}, [&] {
      WriteUserLog("Delete Company", "DELETE",
                   entry.Cocode + ", " + std::to_string(entry.Yearend) + ", " + entry.Coname);
      auto q = NewQuery("Default", kProgramDatabase);
      SetQuerySql(*q, "delete from colist where record=:nRecord", {{"nRecord", Variant(entry.Record)}});
      q->ExecSQL();
    });
  } catch (const std::exception& e) {
    ShowRefusal(RefusalOf(e, "This record could not be deleted at this time. Please try again later."));
  }
  // Runs after a failure too, so the grid shows what the table really holds.
  Reload(0);
}

void TfrmMaincomp::cmdHideClick() {
  const TColistEntry entry = Current();
  if (entry.Record <= 0) return;
  const std::string question = std::string("This record is currently ") + (entry.Hide ? "hidden" : "not hidden") +
                               ". Do you wish to " + (entry.Hide ? "remove the hidden status" : "hide it") + "?";
  if (MessageBox(question, "Confirm", TMsgDlgType::Confirmation, mbYes | mbNo, TModalResult::No) != TModalResult::Yes)
    return;
  try {
    auto q = NewQuery("Default", kProgramDatabase);
    // Writes the opposite of the value the question was built from, not of what the table holds by
    // now; answering Yes on an entry shown as hidden stores false.
    SetQuerySql(*q, "update colist set hide=:lHide where record=:nRecord",
                {{"lHide", Variant(!entry.Hide)}, {"nRecord", Variant(entry.Record)}});
    q->ExecSQL();
  } catch (const std::exception& e) {
    ShowRefusal(RefusalOf(e, "This process cannot be carried out at this time. Please try again later."));
  }
  Reload(entry.Record);
}

void TfrmMaincomp::cmdVerifyClick() {
  const TColistEntry entry = Current();
  if (entry.Record <= 0) return;
  // The slot is set only for the duration of the check and emptied on both ways out, so that no
  // later step sees a verification still in progress.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("verifycompany"));
  SetTableCheckProgress({.StatusText = [this](const std::string& t) { staBar.SetPanelText(0, t); },
                         .StatusGauge = [this](int p) { gauPrg.SetPosition(p); }});
  try {
    CompanyDirectoryOperation(entry.Record, true, "", entry.Dirname, kCompanyVerify, Progress());
  } catch (...) {
    SettingsBlock[slot::CurrentTranType] = Variant(std::string());
    // The progress callbacks hold this window, so they are removed before the exception leaves;
    // otherwise they could be called after it is gone.
    SetTableCheckProgress({});
    throw;
  }
  SettingsBlock[slot::CurrentTranType] = Variant(std::string());
  SetTableCheckProgress({});
  Reload(entry.Record);
}

// Add is the only code that works without a current row, so an empty list can still get its first
// entry. The access check uses the same code that becomes the form's tag.
void TfrmMaincomp::EntryClick(int32_t code) {
  const TColistEntry entry = Current();
  if (code != kCompanyAdd && entry.Record <= 0) return;
  if (!CheckModuleAccess(code, false, "")) return;
  // Reset before the form opens, so that a true left by an earlier form does not cause a reload.
  SettingsBlock[slot::DataChanged] = Variant(false);
  SettingsBlock[slot::SelectedRecord] = Variant(entry.Record);
  {
    TfrmMaincompdet form;
    form.SetTag(code);
    form.ShowModal();
  }
  if (SettingsBlock[slot::DataChanged].AsBoolean()) {
    // Goes to the record in the slot, not to entry.Record, so the form can direct the list to
    // another row by changing the slot.
    Reload(SettingsBlock[slot::SelectedRecord].AsInteger());
  }
  if (grdGrid.Enabled()) grdGrid.SetFocus();
}

void TfrmMaincomp::cmdCoseleClick() {
  if (!CheckModuleAccess(kCompanyNames, false, "")) return;
  // Read before the names form opens, so the list can return to the same row afterwards.
  const int32_t record = Current().Record;
  SettingsBlock[slot::DataChanged] = Variant(false);
  {
    TfrmCosele form;
    form.ShowModal();
  }
  if (SettingsBlock[slot::DataChanged].AsBoolean() && record > 0) Reload(record);
  if (grdGrid.Enabled()) grdGrid.SetFocus();
}

void TfrmMaincomp::chkShowallClick() {
  if (list_ == nullptr) return;
  // Show All checked means filter off; unchecked applies the hide=False condition set in FormShow.
  list_->SetFiltered(!chkShowall.Checked());
  grdGrid.ExpandAll();
}

// Works in three steps: reconnect entries by name, flag those still without a valid company name,
// and refuse to close while any are left. Select mode closes at once, because its user has no
// buttons to correct entries.
void TfrmMaincomp::FormCloseQuery(bool& canClose) {
  if (SelectMode() || list_ == nullptr) return;
  const int32_t record = Current().Record;
  // Entries whose company name is gone take the name of the same text, where there is one.
  {
    auto orphans = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*orphans, "select coname from colist where not corecno in (select record from cosele)");
    orphans->Open();
    std::vector<std::string> names;
    // The names are collected first, so the query on colist is closed before the same table is
    // updated. A name that occurs twice is handled twice, the second time writing the same number.
    for (; !orphans->Eof(); orphans->Next()) names.push_back(orphans->FieldByName("coname")->AsString());
    orphans->Close();
    for (const std::string& name : names) {
      auto find = NewQuery("Default", kProgramDatabase);
      SetQuerySql(*find, "select record from cosele where coname=:cConame", {{"cConame", Variant(name)}});
      find->Open();
      const int32_t found = find->Eof() ? 0 : find->FieldByName("record")->AsInteger();
      find->Close();
      if (found <= 0) continue;
      auto update = NewQuery("Default", kProgramDatabase);
      // Matches by name and not by record, so one update covers all entries that carry this text.
      SetQuerySql(*update, "update colist set corecno=:nRecord where coname=:cConame",
                  {{"nRecord", Variant(found)}, {"cConame", Variant(name)}});
      update->ExecSQL();
    }
  }
  auto mark = NewQuery("Default", kProgramDatabase);
  // Clears all flags before setting them, so an entry corrected since the last attempt loses its
  // mark.
  SetQuerySql(*mark, "update colist set error=False; update colist set error=True where not corecno in (select "
                     "record from cosele); ");
  mark->ExecSQL();
  auto count = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*count, "select count(*) as n from colist where error");
  count->Open();
  const int errors = count->FieldByName("n")->AsInteger();
  count->Close();
  // Comes before the message, so the grid behind it already holds the new error flags.
  Reload(record);
  if (errors > 0) {
    MessageDlg(std::string("Please correct the invalid company name") + (errors == 1 ? "" : "s") + " found",
               TMsgDlgType::Error, mbOK);
    // Changed only when errors remain; otherwise the value passed in stands. One error gives
    // "name" in the message, two give "names".
    canClose = false;
    grdGrid.SetFocus();
  }
}

void TfrmMaincomp::FormClose() {
  if (list_ == nullptr) return;
  // The query is shared and outlives this window, so its filter is removed for the next user. The
  // grid is detached before the queries close.
  list_->SetFiltered(false);
  list_->SetFilter("");
  grdGrid.SetDataSource(nullptr);
  for (const char* name : {"prefer", "colist", "cosele"}) OpenQueries(name, false);
}

}  // namespace tb
