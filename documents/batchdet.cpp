/*
 * Edits one batch row of a module through a set of bound fields. FormShow settles module and mode,
 * fills the user list and then loads a batch; LoadBatch turns a row into field values and ticks,
 * and cmdOKClick turns them back into one insert or update. users_ ties these parts together: the
 * owner box and the tick list are filled in its order, so index i means the same user in each.
 * record_ names the row being changed and is 0 while adding, which both the duplicate check and
 * the update rely on.
 */
#include "documents/batchdet.h"

#include <algorithm>
#include <map>

#include "app/data/settings.h"
#include "app/forms/columnwidths.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/batchrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

// Sets up controls, checks and handlers only. Module, mode, users and batch are taken up in
// FormShow, so the checks bound here must not run before it.
TfrmBatchdet::TfrmBatchdet(int32_t source)
    : TEntryForm("frmBatchdet"),
      pnlBatch(this, "pnlBatch"),
      edtBatchid(&pnlBatch, "edtBatchid"),
      edtDescription(&pnlBatch, "edtDescription"),
      cboUserrecno(&pnlBatch, "cboUserrecno"),
      datStartdate(&pnlBatch, "datStartdate"),
      datEnddate(&pnlBatch, "datEnddate"),
      chkLocked(&pnlBatch, "chkLocked"),
      chkRecurring(&pnlBatch, "chkRecurring"),
      chkAllowedusers(&pnlBatch, "chkAllowedusers"),
      rdbAll(&pnlBatch, "rdbAll"),
      rdbOwner(&pnlBatch, "rdbOwner"),
      dbNav(this, "dbNav"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      source_(source) {
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetKeyPreview(true);
  SetEnterAsTab(true);  // Enter moves to the next control
  pnlBatch.SetBevelOuter(TBevelKind::None);
  edtBatchid.SetCharCase(TEditCharCase::UpperCase);
  cboUserrecno.SetStyle(TComboStyle::DropDownList);
  // The last argument is the key under which LoadBatch fills the field and cmdOKClick reads it
  // back, so a renamed key has to change in all three places.
  fields_.Add("&Batch ID:", edtBatchid, "batchid").Width(TFieldWidth::Code).Checked([this] { return CheckBatchId(); });
  fields_.Add("&Description:", edtDescription, "description").At(1, 0, 2).Checked([this] {
    return DescriptionMessage(edtDescription.Text());
  });
  // The owner shows the user's real name and gives back the user's record (0 for none).
  fields_.Add("&Owner:", cboUserrecno, "userrecno")
      .At(2)
      .Checked([this] { return OwnerMessage(cboUserrecno.Text()); })
      .Maps(
          [this](const Variant& record) {
            // A null or empty record, or one that matches no user, shows as a blank owner.
            for (const auto& [user, name] : users_)
              if (!record.IsNullOrEmpty() && user == record.AsInteger()) return Variant(name);
            return Variant(std::string());
          },
          [this](const Variant& text) {
            // The way back for the save: with users (3, "Clerk") and (7, "Manager"), the text
            // "Manager" gives 7.
            for (const auto& [user, name] : users_)
              if (name == text.AsString()) return Variant(user);
            return Variant(int32_t{0});
          });
  fields_.Add("&Start Date:", datStartdate, "startdate").At(3).Width(TFieldWidth::Date).Checked([this] {
    return CheckStartDate();
  });
  fields_.Add("&End Date:", datEnddate, "enddate").At(4).Width(TFieldWidth::Date).Checked([this] {
    return CheckEndDate();
  });
  fields_.Add("&Locked", chkLocked, "locked").At(5);
  fields_.Add("&Recurring", chkRecurring, "recurring").At(5, 1);
  fields_.Add("Allowed &Users:", chkAllowedusers).At(6).Lines(5);
  fields_.Add("&All Users", rdbAll).At(6, 1);
  fields_.Add("Ow&ner Only", rdbOwner).At(7, 1);
  fields_.Arrange();
  LimitToColumnWidths(fields_, "batch");
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  // Hidden until OpenNavigation has a list to move through.
  dbNav.SetVisible(false);
  LayoutDialog(*this, fields_.Grid(), {&pnlBatch}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields_);
  // The tick list is added without a column name and is filled outside fields_.Load, so it is put
  // under watch by itself.
  WatchField(chkAllowedusers);
  SetDiscardQuestion(SBatchDiscardQuestion);

  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  rdbAll.OnClick = [this](TUiComponent&) { TickAll(true); };
  rdbOwner.OnClick = [this](TUiComponent&) { TickAll(false); };
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { dbNavRowChanged(); };
  AddShowHandler([this] { FormShow(); });
  OnClose = [this](TUiComponent&, TCloseAction&) {
    BatchFormOpen = false;
    dbNav.SetDataSource(nullptr);
  };
}

// Repeats what OnClose does, for a form destroyed without being closed. Members are destroyed in
// reverse order of declaration, so dtsList_ and list_ go before dbNav, which must no longer point
// at them.
TfrmBatchdet::~TfrmBatchdet() {
  BatchFormOpen = false;
  dbNav.SetDataSource(nullptr);
}

void TfrmBatchdet::FormShow() {
  BatchFormOpen = true;  // entry dates are checked against the preferences only
  module_ = SettingsBlock[slot::CurrentTranType].AsString();
  addFrom_ = Tag() == code::BatchesFromExistingBatchAdd;
  // Two tags mean adding but there is one Add code to pass, so the tag of Add From is handed over
  // as the Add code when the form was opened with it. Adding() then covers both, and addFrom_
  // tells them apart.
  ModeFromTag({.Add = Tag() == code::BatchesFromExistingBatchAdd ? code::BatchesFromExistingBatchAdd : code::BatchesAdd,
               .Change = code::BatchesChange,
               .Display = code::BatchesDisplay});
  chkRecurring.SetVisible(module_ == "GT");
  // The users have to be in place before a batch is loaded: the owner mapping and the ticks both
  // look them up here.
  users_.clear();
  auto q = NewQuery();
  SetQuerySql(*q, "select record, realname from mnpsmain order by realname");
  q->Open();
  std::vector<std::string> names;
  // One pass fills users_ and names, which keeps row i of the tick list equal to users_[i].
  for (q->First(); !q->Eof(); q->Next()) {
    users_.emplace_back(q->FieldByName("record")->AsInteger(), q->FieldByName("realname")->AsString());
    names.push_back(users_.back().second);
  }
  cboUserrecno.SetItems(names);
  chkAllowedusers.SetItems(names);
  // The batch as stored, kept before the form reads it, on the columns the save writes: another
  // workstation's change of them since refuses this form's save.
  if (EntryMode() == TEntryMode::Change && source_ > 0) KeepStoredBatch(source_);
  const std::optional<TBatchRow> batch = source_ > 0 ? FindBatchByRecord(source_) : std::nullopt;
  if (batch) sourceId_ = batch->BatchId;
  if (Adding() && !addFrom_) {
    AppendDefaultBatch();
  } else if (batch) {
    LoadBatch(*batch);
    // Add From keeps all loaded values except the ID, which is replaced after LoadBatch because
    // loading would overwrite it.
    if (addFrom_) edtBatchid.SetText("NEW");
  }
  // A copied batch must not leave its own record here, or IsBatchIdFree would accept the ID of the
  // source as free.
  record_ = Adding() || !batch ? 0 : batch->Record;
  SetCaptionForMode();
  if (Displaying()) {
    for (TControl* c : pnlBatch.Controls()) c->SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    OpenNavigation();
  } else {
    // Comes last because CheckBatchId queries with module_ and compares with record_, both settled
    // above.
    CheckAllFields();
    edtBatchid.SetFocus();
  }
}

// The navigator moves through the module's batches in the manager's order, from the one shown.
void TfrmBatchdet::OpenNavigation() {
  list_ = NewQuery();
  SetQuerySql(*list_, "select record, batchid from batch where module=:cModule order by batchid",
              {{"cModule", Variant(module_)}});
  list_->Open();
  // Placing the cursor before the navigator is attached makes the first move start from the batch
  // shown, not from the first row of the list.
  if (record_ > 0) list_->Locate("record", Variant(record_), {});
  dtsList_.SetDataSet(list_.get());
  dbNav.SetDataSource(&dtsList_);
  dbNav.SetVisible(true);
  cmdCancel.SetFocus();
}

void TfrmBatchdet::dbNavRowChanged() {
  if (!list_ || list_->IsEmpty()) return;
  // The list carries only record and batchid, so the full row is fetched anew at each move. If it
  // no longer exists, the form goes on showing the previous batch and record_ stays with it.
  const std::optional<TBatchRow> batch = FindBatchByRecord(list_->FieldByName("record")->AsInteger());
  if (!batch) return;
  record_ = batch->Record;
  LoadBatch(*batch);
}

void TfrmBatchdet::KeepStoredBatch(int32_t record) {
  LoadedRows().Clear();
  LoadedRows().KeepStored("batch", "record", record,
                          {"batchid", "batchno", "module", "userrecno", "startdate", "enddate", "locked", "description",
                           "recurring", "allowedusers"});
}

// Takes a new stored copy before reloading the fields, so that the next save is compared with the
// row now shown. The changed mark is cleared after LoadBatch, as the fields then equal the row.
void TfrmBatchdet::ShowStoredAgain() {
  KeepStoredBatch(record_);
  const std::optional<TBatchRow> batch = FindBatchByRecord(record_);
  if (!batch) {
    StoredRowsChanged(true);
    return;
  }
  LoadBatch(*batch);
  SetFieldsChanged(false);
}

void TfrmBatchdet::SetCaptionForMode() {
  SetEntryCaption("Batch");
  if (addFrom_) SetCaption("Adding Batch (From Batch ID " + sourceId_ + ")");
}

// Fills the form from a row, whether stored or made up by AppendDefaultBatch. The fields go first:
// the ticks depend on the owner's name, which is read back from the owner box once the mapping has
// put it there.
void TfrmBatchdet::LoadBatch(const TBatchRow& batch) {
  TLoadScope loading(*this);
  fields_.Load(std::map<std::string, Variant>{{"batchid", Variant(batch.BatchId)},
                                              {"description", Variant(batch.Description)},
                                              {"userrecno", Variant(batch.Owner)},
                                              {"startdate", Variant::FromDate(batch.Start)},
                                              {"enddate", Variant::FromDate(batch.End)},
                                              {"locked", Variant(batch.Locked)},
                                              {"recurring", Variant(batch.Recurring)}});
  // The allowed users are ticks in a list, kept as one text of markers: not a row's value.
  const std::string owner = cboUserrecno.Text();
  for (size_t i = 0; i < users_.size(); ++i) {
    const TAllowedUser entry{users_[i].first, users_[i].second, false};
    chkAllowedusers.SetChecked(static_cast<int>(i), AllowedUserTicked(batch.AllowedUsers, entry, owner));
  }
}

// Builds the row in memory and shows it like a stored one; nothing reaches the table until the
// save.
void TfrmBatchdet::AppendDefaultBatch() {
  TBatchRow batch;
  const TBatchDefaults d = DefaultBatch(ProgramDate);
  batch.BatchId = "NEW";
  batch.Description = d.Description;
  batch.Owner = CurrentUserRecord;
  batch.Start = d.Start;
  batch.End = d.End;
  batch.AllowedUsers = "_";
  LoadBatch(batch);
}

// An ID is taken when another row of the same module has it. Changing record 12, a hit on row 12
// is the batch itself and does not count; while adding, record_ is 0 and the query returns only
// records above 0, so any hit means taken.
bool TfrmBatchdet::IsBatchIdFree(const std::string& id) const {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from batch where batchid=:cBatchid and module=:cModule and record>0",
              {{"cBatchid", Variant(id)}, {"cModule", Variant(module_)}});
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) {
    if (q->FieldByName("record")->AsInteger() != record_) return false;
  }
  return true;
}

std::string TfrmBatchdet::CheckBatchId() {
  // Normalised exactly as in cmdOKClick, so the ID checked is the ID stored: " jan1 " becomes
  // "JAN1" in both. An empty ID skips the query.
  const std::string id = UpperCase(Trim(edtBatchid.Text()));
  return BatchIdMessage(id, !id.empty() && !IsBatchIdFree(id));
}

// A blank date is not put through ValidateEntryDate; its blank state is passed on instead, and
// StartDateMessage decides on both dates and the entry message together. CheckEndDate mirrors this
// with the dates swapped.
std::string TfrmBatchdet::CheckStartDate() {
  const std::string entry = datStartdate.IsBlank() ? std::string() : ValidateEntryDate(datStartdate.Date()).Message;
  return StartDateMessage(datStartdate.IsBlank(), datStartdate.Date(), datEnddate.IsBlank(), datEnddate.Date(), entry);
}

std::string TfrmBatchdet::CheckEndDate() {
  const std::string entry = datEnddate.IsBlank() ? std::string() : ValidateEntryDate(datEnddate.Date()).Message;
  return EndDateMessage(datEnddate.IsBlank(), datEnddate.Date(), datStartdate.IsBlank(), datStartdate.Date(), entry);
}

int32_t TfrmBatchdet::OwnerRecord() const { return fields_.Value("userrecno").AsInteger(); }

// Pairs each user with the tick at the same index, giving the entries from which the save builds
// the allowedusers text.
std::vector<TAllowedUser> TfrmBatchdet::AllowedList() const {
  std::vector<TAllowedUser> list;
  for (size_t i = 0; i < users_.size(); ++i) {
    list.push_back({users_[i].first, users_[i].second, chkAllowedusers.Checked(static_cast<int>(i))});
  }
  return list;
}

// Sets every tick anew, so earlier single choices are lost. The owner is matched by the name now
// in the owner box; a later change of owner does not move the ticks by itself.
void TfrmBatchdet::TickAll(bool all) {
  for (size_t i = 0; i < users_.size(); ++i) {
    chkAllowedusers.SetChecked(static_cast<int>(i), all || users_[i].second == cboUserrecno.Text());
  }
  SetFieldsChanged(true);
}

void TfrmBatchdet::cmdOKClick() {
  // A failed check ends the click before anything is written, and Display can never save.
  if (Displaying() || !CheckAllFields()) return;
  SettingsBlock[slot::DataChanged] = Variant(true);
  const std::string id = UpperCase(Trim(fields_.Value("batchid").AsString()));
  const std::string description = fields_.Value("description").AsString();
  const std::string allowed = AllowedUsersText(AllowedList(), cboUserrecno.Text());
  const bool adding = Adding();
  int32_t saved = record_;
  // One argument list serves insert and update, so both write the same ten columns. Recurring is
  // stored as false outside module GT, whatever the hidden box holds.
  const TSqlArgs args = {{"cBatchid", Variant(id)},
                         {"nBatchno", Variant(int32_t{0})},
                         {"cModule", Variant(module_)},
                         {"nUserrecno", Variant(OwnerRecord())},
                         {"dStartdate", fields_.Value("startdate")},
                         {"dEnddate", fields_.Value("enddate")},
                         {"lLocked", Variant(fields_.Value("locked").AsBoolean())},
                         {"cDesc", Variant(description)},
                         {"lRecurring", Variant(module_ == "GT" && fields_.Value("recurring").AsBoolean())},
                         {"cAllowedusers", Variant(allowed)}};
  const bool ok = SaveInTransaction({"batch", "userlog"}, [&] {
    WriteUserLog(Caption(), adding ? "ADD" : "CHANGE", id + ", " + description);
    if (adding) {
      RunSql("insert into batch (batchid, batchno, module, userrecno, startdate, enddate, locked, description, "
             "recurring, allowedusers) values (:cBatchid, :nBatchno, :cModule, :nUserrecno, :dStartdate, :dEnddate, "
             ":lLocked, :cDesc, :lRecurring, :cAllowedusers)",
             args);
      // The insert hands back no record number, so the new row is found again by module and ID,
      // inside the same transaction. If it is not found, 0 goes into SelectedRecord.
      const std::optional<TBatchRow> row = FindBatch(module_, id);
      saved = row ? row->Record : 0;
    } else {
      TSqlArgs change = args;
      // The record is added to a copy because only the update has a place for it.
      change.emplace_back("nRecord", Variant(record_));
      RunSql("update batch set batchid=:cBatchid, batchno=:nBatchno, module=:cModule, userrecno=:nUserrecno, "
             "startdate=:dStartdate, enddate=:dEnddate, locked=:lLocked, description=:cDesc, recurring=:lRecurring, "
             "allowedusers=:cAllowedusers where record=:nRecord",
             change);
    }
  }, SBatchNotSaved, this);
  // The form stays open with the entries and the changed mark as they were, so the user can try
  // again.
  if (!ok) {
    edtBatchid.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SetFieldsChanged(false);
  if (!adding || addFrom_) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // record_ stays 0 for the next batch, so the one just saved now counts as a duplicate: after
  // saving "JAN1", entering "JAN1" again finds it taken.
  StartNextEntry(
      [this] {
        AppendDefaultBatch();
        CheckAllFields();
      },
      edtBatchid);
  SetCaptionForMode();
}

}  // namespace tb::documents
