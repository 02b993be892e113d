/*
 * Runs a modal list of batches, one module at a time, with commands that act on the current row.
 * ChooseModule sets module_, gives it to the list query as cModule and reads the list again, so
 * the delete rule, the List and Merge buttons and the recurring column follow the box. Merging is
 * a two-step state: cmdMergeClick vets the source and keeps it in mergeSource_, then SetMergeMode
 * swaps the controls. From there MarkFieldValidity decides whether Start is enabled, and
 * cmdStartClick does the merge and leaves the mode whether it succeeded or threw.
 */
#include "documents/batch.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>

#include "app/checks/batchctx.h"
#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/forms/loadedrows.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/batchdet.h"
#include "documents/batchmerge.h"
#include "documents/batchrules.h"
#include "documents/rctbrow.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

// The manager's list; `logtext` is the remarks of a deletion's user-log row.
constexpr const char* kBatchListSql =
    "select a.*, b.name as username, a.batchid || ', ' || a.description as logtext from batch a left "
    "join mnpsmain b on (a.userrecno=b.record) where a.module=:cModule order by a.batchid";

// Lowers ASCII A to Z only, by adding 32, so the result does not depend on the locale.
// ChooseModule uses it to turn "DI" into "di" for the in-use kind "batchdi".
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return text;
}

}  // namespace

// The query starts on "GT", the same value module_ starts with. Module-dependent settings made
// here are a starting state; FirstShow calls ChooseModule, which sets them again for the entry in
// the box.
TfrmBatch::TfrmBatch()
    : TBrowseForm("frmBatch", "Manage Batches",
                  {.Add = code::BatchesAdd, .Change = code::BatchesChange, .Display = code::BatchesDisplay,
                   .Delete = code::BatchesDelete},
                  TBrowseList::Own(kBatchListSql, {{"cModule", Variant(std::string("GT"))}})),
      lblModule(this, "lblModule"),
      cboModule(this, "cboModule"),
      cmdAddfrom(this, "cmdAddfrom"),
      cmdLock(this, "cmdLock"),
      cmdHide(this, "cmdHide"),
      cmdList(this, "cmdList"),
      cmdSummary(this, "cmdSummary"),
      cmdMerge(this, "cmdMerge"),
      lblTrandate(this, "lblTrandate"),
      datTrandate(this, "datTrandate"),
      lblBatchid(this, "lblBatchid"),
      edtBatchid(this, "edtBatchid"),
      cmdStart(this, "cmdStart"),
      lblMergeStatus(this, "lblMergeStatus") {
  const TFieldGrid g;
  // The username column is not stored in batch. It comes from the left join of the list query, so
  // a batch whose user row is missing still appears, with no owner name.
  SetListColumns({{.FieldName = "batchid", .Caption = "Batch ID", .Width = g.ShortWidth + g.Unit * 2},
                  {.FieldName = "description", .Caption = "Description", .Width = g.FieldWidth + g.ShortWidth},
                  {.FieldName = "startdate", .Caption = "Start Date", .Width = g.AmountWidth - g.Unit,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "enddate", .Caption = "End Date", .Width = g.AmountWidth - g.Unit,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "locked", .Caption = "Lck", .Width = g.ShortWidth / 2 + g.Unit, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "recurring", .Caption = "Rec", .Width = g.ShortWidth / 2 + g.Unit,
                   .Alignment = taCenter, .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "hide", .Caption = "Hide", .Width = g.ShortWidth / 2 + g.Unit, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "username", .Caption = "Owner", .Width = g.CodeWidth}});
  AddListButton(cmdAddfrom, "Add &From");
  AddListButton(cmdLock, "L&ock");
  AddListButton(cmdHide, "&Hide");
  AddListButton(cmdList, "L&ist");
  AddListButton(cmdSummary, "&Summary");
  AddListButton(cmdMerge, "Mer&ge");
  // Spelled out for GT here; ChooseModule replaces the whole rule with one for the chosen module.
  // LogField names an alias of the list query, not a stored column.
  SetDeleteRule({.Table = "batch",
                 .InUseKind = "batchgt",
                 .InUseMessage = SBatchInUse,
                 .Question = SBatchDeleteQuestion,
                 .Refusal = SBatchNotDeleted,
                 .LogModule = "Delete Batch",
                 .LogField = "logtext"});
  SetEnterAsTab(true);  // Enter moves to the next control (the list takes its own first)
  lblModule.SetCaption("&Module:");
  lblModule.SetFocusControl(&cboModule);
  cboModule.SetStyle(TComboStyle::DropDownList);
  cboModule.SetItems(BatchModuleEntries(DebtorsModuleOn, DebtorConsignmentOn, CreditorsModuleOn));
  cboModule.SetItemIndex(0);
  // Attached after the first entry is selected, so that selection does not load the list from
  // inside the constructor.
  cboModule.OnChange = [this](TUiComponent&) { ChooseModule(cboModule.Text()); };
  cmdAddfrom.OnClick = [this](TUiComponent&) { cmdAddfromClick(); };
  cmdLock.OnClick = [this](TUiComponent&) { cmdLockClick(); };
  cmdHide.OnClick = [this](TUiComponent&) { cmdHideClick(); };
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(); };
  cmdSummary.OnClick = [this](TUiComponent&) { cmdSummaryClick(); };
  grdList.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  cmdMerge.OnClick = [this](TUiComponent&) { cmdMergeClick(); };
  cmdStart.OnClick = [this](TUiComponent&) { cmdStartClick(); };
  // The fields are checked when focus leaves them, not at each keystroke, so between the two Start
  // may still reflect the earlier text. cmdStartClick therefore can't rely on the button's state
  // alone and checks again.
  datTrandate.OnExit = [this](TUiComponent&) { MarkFieldValidity(); };
  edtBatchid.OnExit = [this](TUiComponent&) { MarkFieldValidity(); };
  // Shared by the controls of the merge row. Zeroing the key marks it as handled; outside merge
  // mode both keys pass through untouched.
  const auto mergeKeys = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE && mergeMode_) {
      key = 0;
      SetMergeMode(false);
    } else if (key == VK_F2 && mergeMode_) {
      key = 0;
      // The lookup takes no such argument, so the id of the list's current row goes through the
      // shared settings and has to be written before PickCode runs.
      SettingsBlock[slot::ExcludeBatchId] = Variant(ListQuery().FieldByName("batchid")->AsString());
      // No choice and an empty choice both leave the typed target as it was. The check follows
      // either way, because setting the text here does not move focus out of the field.
      if (const auto chosen = PickCode(lookup::Batches, Trim(edtBatchid.Text())); chosen && !chosen->empty())
        edtBatchid.SetText(*chosen);
      MarkFieldValidity();
    }
  };
  datTrandate.OnKeyDown = mergeKeys;
  edtBatchid.OnKeyDown = mergeKeys;
  cmdStart.OnKeyDown = mergeKeys;
  // Order matters: PlaceMergeRow measures from the bottom of the list, so the list must already
  // have been moved down for the module box.
  PlaceModuleBox();
  PlaceMergeRow();
  SetMergeMode(false);
}

// The merge row under the list: date, target, Start and the status text, shown in merge mode.
void TfrmBatch::PlaceMergeRow() {
  const TFieldGrid g;
  TFieldGrid below = g;
  // Moves the origin of the layout beneath the list. Row 0 of these places is then the first line
  // under it (date and status) and row 1 the second (target and Start).
  below.Top = grdList.Top() + grdList.Height() + g.BlockGap;
  const TFieldPlace date{.Width = TFieldWidth::Date};
  const TFieldPlace target{.Row = 1, .Width = TFieldWidth::Code};
  const TFieldPlace start{.Row = 1, .Column = 1, .Width = TFieldWidth::Short, .Caption = TCaptionPlace::Own};
  const TFieldPlace status{.Row = 0, .Column = 1, .Caption = TCaptionPlace::Own};
  const TClientSize need = GridClientSize(below, {date, target, start, status});
  std::vector<std::pair<TControl*, TBounds>> placed;
  // Bounds are noted before the form is resized and put back afterwards, so the resize cannot
  // leave the list or buttons moved or stretched. cmdStart is a button too and is restored with
  // them, but put() gives it its real place later.
  for (TControl* c : Controls()) {
    if (c == &grdList || dynamic_cast<TButton*>(c) != nullptr) placed.push_back({c, {c->Left(), c->Top(), c->Width(), c->Height()}});
  }
  // The form only grows here: each dimension is the larger of its present size and what the merge
  // row needs.
  SetClientSize(std::max(ClientWidth(), need.Width), std::max(ClientHeight(), need.Height));
  for (const auto& [c, b] : placed) c->SetBounds(b.Left, b.Top, b.Width, b.Height);
  // Start and the status text carry their own caption, so they pass a null label. For the others
  // the label also gets the control as its focus target, which makes the & key in its caption
  // work.
  const auto put = [&](TLabel* label, TControl& control, const TFieldPlace& p) {
    const TBounds f = FieldBounds(below, p);
    control.SetBounds(f.Left, f.Top, f.Width, f.Height);
    if (label != nullptr) {
      const TBounds l = LabelBounds(below, p);
      label->SetBounds(l.Left, l.Top, l.Width, l.Height);
      label->SetFocusControl(&control);
    }
  };
  put(&lblTrandate, datTrandate, date);
  put(&lblBatchid, edtBatchid, target);
  put(nullptr, cmdStart, start);
  put(nullptr, lblMergeStatus, status);
  lblTrandate.SetCaption("&Tran. Date");
  lblBatchid.SetCaption("Tar&get Batch");
  cmdStart.SetCaption("Sta&rt Merge");
  edtBatchid.SetCharCase(TEditCharCase::UpperCase);
  // The same limit of six characters that the batch form puts on an id.
  edtBatchid.SetMaxLength(6);
}

// The list and its buttons as the base places them, moved down one row for the module box.
void TfrmBatch::PlaceModuleBox() {
  // Must come first, since the shift is added to the Top values it leaves. The shift is one row
  // plus a gap, the strip the module box then fills.
  LayOutList();
  const TFieldGrid g;
  const int shift = g.RowHeight + g.BlockGap;
  std::vector<std::pair<TControl*, TBounds>> placed;
  for (TControl* c : Controls()) {
    if (c == &grdList || dynamic_cast<TButton*>(c) != nullptr) {
      placed.push_back({c, {c->Left(), c->Top() + shift, c->Width(), c->Height()}});
    }
  }
  SetClientSize(ClientWidth(), ClientHeight() + shift);
  for (const auto& [c, b] : placed) c->SetBounds(b.Left, b.Top, b.Width, b.Height);
  const TFieldPlace box{.Span = 2};
  const TBounds label = LabelBounds(g, box), field = FieldBounds(g, box);
  lblModule.SetBounds(label.Left, label.Top, label.Width, label.Height);
  cboModule.SetBounds(field.Left, field.Top, field.Width, field.Height);
}

// Makes the first ChooseModule call, because the box had its entry selected before its change
// handler was attached.
void TfrmBatch::FirstShow() {
  TBrowseForm::FirstShow();
  ChooseModule(cboModule.Text());
}

// "SA - Stock Adjustments" gives "SA"; an empty entry gives an empty module rather than an
// exception. The query is closed before its parameter changes, and ReloadAndLocate gets 0 because
// no record of the previous module can be found in the new list.
void TfrmBatch::ChooseModule(const std::string& entry) {
  module_ = entry.substr(0, 2);
  // The batch form is given no module when it is created; it works from this shared slot, so the
  // slot must follow the box.
  SettingsBlock[slot::CurrentTranType] = Variant(module_);
  TTabraQuery& q = ListQuery();
  q.Close();
  q.ParamByName("cModule")->SetValue(Variant(module_));
  ReloadAndLocate(0);
  SetDeleteRule({.Table = "batch",
                 .InUseKind = "batch" + Lower(module_),
                 .InUseMessage = SBatchInUse,
                 .Question = SBatchDeleteQuestion,
                 .Refusal = SBatchNotDeleted,
                 .LogModule = "Delete Batch",
                 .LogField = "logtext"});
  // SetMergeMode(false) enables the buttons again as a group and has to repeat this exception for
  // DN.
  cmdList.SetEnabled(module_ != "DN");
  cmdList.SetVisible(module_ != "DN");
  cmdMerge.SetVisible(module_ == "GT");
  // A negative index means that the list has no such column.
  const int rec = grdList.ColumnByField("recurring");
  if (rec >= 0) grdList.SetColumnVisible(rec, module_ == "GT");
}

// The access code alone identifies the command, so the entry mode is not needed to decide.
bool TfrmBatch::MayOpenDetail(TEntryMode, int64_t code) {
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

std::unique_ptr<TForm> TfrmBatch::NewDetailForm(TEntryMode, int32_t key) {
  return TForm::Create<TfrmBatchdet>(key);
}

void TfrmBatch::cmdAddfromClick() {
  const int32_t key = CurrentKey();
  if (key <= 0 || !CheckModuleAccess(code::BatchesFromExistingBatchAdd, false, "")) return;
  // Cleared first so that a value left by an earlier save is not taken for this one. The batch
  // form stores the record it saved here; if it is still 0 after ShowModal, nothing was saved and
  // the list is not read again.
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  {
    auto form = TForm::Create<TfrmBatchdet>(key);
    // The tag tells the batch form which command opened it, so it is set before the form is shown.
    form->SetTag(code::BatchesFromExistingBatchAdd);
    form->ShowModal();
  }
  const int32_t saved = SettingsBlock[slot::SelectedRecord].AsInteger();
  if (saved > 0) ReloadAndLocate(saved);
  FocusList();
}

// `on` is the flag as the list row shows it, and its opposite is stored. For an unlocked batch
// `on` is false: the question says LOCK, true is written and the log action is LOCK.
void TfrmBatch::ToggleFlag(bool hide) {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!CheckModuleAccess(hide ? code::HideUnhideBatches : code::BatchesLock, false, "")) return;
  TTabraQuery& q = ListQuery();
  const bool on = q.FieldByName(hide ? "hide" : "locked")->AsBoolean();
  if (!ConfirmNo(hide ? BatchHideQuestion(on) : BatchLockQuestion(on))) {
    FocusList();
    return;
  }
  // Built like the logtext of the list query, id, comma, description, so log rows for locking,
  // hiding and deleting read alike.
  const std::string remarks = q.FieldByName("batchid")->AsString() + ", " + q.FieldByName("description")->AsString();
  const std::string column = hide ? "hide" : "locked";
  SaveInTransaction({"batch", "userlog"}, [&] {
    SetStoredFlag("batch", column, !on, key);
    if (hide) {
      WriteUserLog(on ? "Unhide Batch" : "Hide Batch", on ? "UNHIDE" : "HIDE", remarks);
    } else {
      WriteUserLog(on ? "Unlock Batch" : "Lock Batch", on ? "UNLOCK" : "LOCK", remarks);
    }
  }, hide ? SBatchHideNotChanged : SBatchLockNotChanged, this);
  // Done or failed: the list shows what is stored.
  ReloadAndLocate(key);
  FocusList();
}

// An empty list does not stop the command: the owner check and the batch slots are skipped, and
// the report screen still opens under the module's own code. With a current row, ownership is
// checked before the module right.
void TfrmBatch::cmdListClick() {
  const int32_t key = CurrentKey();
  if (key > 0) {
    if (!CanOverrideOwner(ListQuery().FieldByName("userrecno")->AsInteger())) {
      ShowWarning(SBatchListNotAllowed);
      FocusList();
      return;
    }
  }
  const int32_t code = BatchListCode(module_);
  if (!CheckModuleAccess(code, false, "")) return;
  if (key > 0) {
    TTabraQuery& q = ListQuery();
    SettingsBlock[slot::CurrentBatchId] = Variant(q.FieldByName("batchid")->AsString());
    SettingsBlock[slot::CurrentBatchDesc] = Variant(q.FieldByName("description")->AsString());
    SettingsBlock[slot::CurrentBatchRecord] = Variant(key);
  }
  RunScreen(kReportsScreen, code);
  FocusList();
}

void TfrmBatch::cmdSummaryClick() {
  if (CurrentKey() <= 0) return;
  // Nobody owns record 0: only the override right passes.
  if (!CanOverrideOwner(0)) {
    ShowWarning(SBatchSummaryNotAllowed);
    FocusList();
    return;
  }
  if (!CheckModuleAccess(code::BatchSummaryListPrint, false, "")) return;
  RunScreen(kReportsScreen, code::BatchSummaryListPrint);
  FocusList();
}

// RecordValue gives text, so the flags are compared with "True". A batch both locked and hidden
// gets a style of its own.
std::string TfrmBatch::RowStyle(int record) {
  return BatchRowStyle(grdList.RecordValue(record, "locked") == "True", grdList.RecordValue(record, "hide") == "True");
}

// Writes nothing; it only decides whether merge mode may start. The row's own fields are tested
// first, then the owner, then the transaction count, and the question comes last, so the user is
// asked only about a batch that passed them.
void TfrmBatch::cmdMergeClick() {
  const int32_t key = CurrentKey();
  if (module_ != "GT" || key <= 0 || mergeMode_) return;
  TTabraQuery& q = ListQuery();
  if (Trim(q.FieldByName("batchid")->AsString()).empty()) return;
  const std::string refusal =
      MergeSourceMessage(q.FieldByName("recurring")->AsBoolean(), q.FieldByName("locked")->AsBoolean());
  if (!refusal.empty()) {
    ShowWarning(refusal);
    FocusList();
    return;
  }
  if (!CanOverrideOwner(q.FieldByName("userrecno")->AsInteger())) {
    ShowWarning(SMergeNotOwner);
    FocusList();
    return;
  }
  if (TransactionsInBatch(key) < 1) {
    ShowError(SMergeNoRecords);
    FocusList();
    return;
  }
  if (!ConfirmNo(SMergeQuestion)) {
    FocusList();
    return;
  }
  // Set before the mode changes, because SetMergeMode(true) ends in MarkFieldValidity, which looks
  // the source up by this record.
  mergeSource_ = key;
  SetMergeMode(true);
}

void TfrmBatch::SetMergeMode(bool on) {
  mergeMode_ = on;
  for (TButton* b : {&cmdAdd, &cmdAddfrom, &cmdChange, &cmdDisplay, &cmdDelete, &cmdList, &cmdSummary, &cmdLock,
                     &cmdMerge})
    b->SetEnabled(!on);
  if (!on) cmdList.SetEnabled(module_ != "DN");
  for (TControl* c : std::initializer_list<TControl*>{&lblTrandate, &datTrandate, &lblBatchid, &edtBatchid, &cmdStart,
                                                      &lblMergeStatus})
    c->SetVisible(on);
  cmdClose.SetCaption(on ? "Cancel" : "Close");
  // While merging, Close must not end the modal form: it stops being the Escape button, so
  // mergeKeys can use that key, and its modal result becomes None. Its click then only leaves
  // merge mode.
  cmdClose.SetCancel(!on);
  cmdClose.SetModalResult(on ? TModalResult::None : TModalResult::Cancel);
  cmdClose.OnClick = on ? std::function<void(TUiComponent&)>([this](TUiComponent&) { SetMergeMode(false); })
                        : std::function<void(TUiComponent&)>();
  if (!on) {
    mergeSource_ = 0;
    lblMergeStatus.SetCaption("");
    FocusList();
    return;
  }
  datTrandate.SetDate(ProgramDate);
  edtBatchid.SetText("");
  MarkFieldValidity();
  datTrandate.SetFocus();
}

// The target is checked first because the date check depends on it: the date check receives the
// found batch only if the target is valid, so a wrong target is not reported a second time on the
// date. A blank date goes in as 0. An empty message means valid, and Start needs both to be empty.
void TfrmBatch::MarkFieldValidity() {
  if (!mergeMode_) return;
  const std::optional<TBatchRow> source = FindBatchByRecord(mergeSource_);
  const std::string target = Trim(edtBatchid.Text());
  const std::optional<TBatchRow> found = target.empty() ? std::nullopt : FindGtBatch(target);
  const std::string targetMessage = MergeTargetMessage(target, source ? source->BatchId : "", found);
  const std::string dateMessage = MergeDateMessage(datTrandate.IsBlank() ? 0 : datTrandate.Date(),
                                                   targetMessage.empty() ? found : std::nullopt);
  const auto mark = [](TControl& c, const std::string& message) {
    c.SetColor(message.empty() ? clWindow : clYellow);
    c.SetHint(message);
  };
  mark(datTrandate, dateMessage);
  mark(edtBatchid, targetMessage);
  cmdStart.SetEnabled(dateMessage.empty() && targetMessage.empty());
}

void TfrmBatch::cmdStartClick() {
  if (!mergeMode_) return;
  MarkFieldValidity();
  if (!cmdStart.Enabled()) return;
  const std::optional<TBatchRow> source = FindBatchByRecord(mergeSource_);
  const std::optional<TBatchRow> target = FindGtBatch(Trim(edtBatchid.Text()));
  // The rows are looked up anew after the check, so either may have gone in between; then nothing
  // is merged and merge mode stays on.
  if (!source || !target) return;
  const TDateTime date = datTrandate.Date();
  // Outcome texts are kept until the busy scope has ended, so no message box opens while the form
  // is still marked busy.
  std::string done;
  std::string failure;
  {
    TBusyScope busy(this);
    lblMergeStatus.SetCaption("Merging...");
    try {
      const TMergeResult result = MergeRecurringBatch(*source, *target, date);
      lblMergeStatus.SetCaption("Completed");
      done = MergeDoneText(result.Merged, result.Applications);
    } catch (const std::exception& e) {
      failure = RefusalOf(e, SMergeFailed).what();
    }
  }
  if (!done.empty()) ShowInformation(done);
  if (!failure.empty()) ShowError(failure);
  SetMergeMode(false);
  // Uses the local copy of the source, since SetMergeMode(false) has just reset mergeSource_ to 0.
  ReloadAndLocate(source->Record);
}

// The test is needed because SetMergeMode(false) also runs in the constructor, before the form is
// shown.
void TfrmBatch::FocusList() {
  if (grdList.CanFocus()) grdList.SetFocus();
}

}  // namespace tb::documents
