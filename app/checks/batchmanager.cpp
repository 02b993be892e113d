/*
 * Runs the shared screen of a batch manager: it picks a batch, lists its transactions, keeps the
 * validation text in step with the current row and moves a row to another batch. A choice in the
 * box goes through SelectBatch, ShowBatch and, when access is granted, LoadBatch, which asks the
 * derived form to open the list and then to enable its commands. The current batch lives in the
 * settings slots, shared with the rest of the program. The transfer mode is a flag with saved
 * control states: EnterTransferMode sets them, RunTransfer and CheckTarget work only while it is
 * on, and LeaveTransferMode restores them. A derived constructor must end with WireManager, since
 * the handlers and the layout are set there.
 */
#include "app/checks/batchmanager.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb {

std::string TransferQuestion(const std::string& target) {
  return "Are you sure you want to TRANSFER this transaction to batch " + target + "?";
}

std::string TransferLogText(const std::string& number, const std::string& source, const std::string& target) {
  return number + ": From " + source + " To " + target;
}

// Zero or less counts as no errors; 1 gives "1 error" and 2 gives "2 errors".
std::string ValidationMessage(int32_t errors) {
  if (errors <= 0) return "Validation completed without errors";
  return "Validation completed WITH " + std::to_string(errors) + " error" + (errors == 1 ? "" : "s");
}

// The browse releases its list as it is destroyed, after this part is gone; the grid's row
// change would then call into a destroyed manager.
TBatchManagerForm::~TBatchManagerForm() {
  grdList.OnFocusedRowChanged = nullptr;
  grdList.OnKeyDown = nullptr;
  grdList.OnDblClick = nullptr;
}

// The description label takes its name from `spec` before `spec` is moved into spec_. Members are
// initialised in the order the class declares them, so spec_ must stay declared after
// lblBatchDesc.
TBatchManagerForm::TBatchManagerForm(std::string name, const std::string& caption, TBrowseCodes codes,
                                     TBrowseList list, TBatchManagerSpec spec)
    : TBrowseForm(std::move(name), caption, codes, std::move(list)),
      lblBatch(this, "lblBatch"),
      cboBatch(this, "cboBatch"),
      lblBatchDesc(this, spec.BatchDescName),
      cmdLock(this, "cmdLock"),
      cmdValidate(this, "cmdValidate"),
      cmdTransfer(this, "cmdTransfer"),
      cmdList(this, "cmdList"),
      cmdPrint(this, "cmdPrint"),
      cmdSearch(this, "cmdSearch"),
      lblValerror(this, "lblValerror"),
      lblBatchto(this, "lblBatchto"),
      edtBatchto(this, "edtBatchto"),
      cmdStart(this, "cmdStart"),
      staStatus(this, "staStatus"),
      prgGauge(this, "prgGauge"),
      spec_(std::move(spec)) {
  SetKeyPreview(true);
  lblBatch.SetCaption("&Batch ID:");
  lblBatch.SetFocusControl(&cboBatch);
  cboBatch.SetCharCase(TEditCharCase::UpperCase);
  lblBatchto.SetCaption("(F2=Select)");
  lblBatchto.SetFocusControl(&edtBatchto);
  edtBatchto.SetCharCase(TEditCharCase::UpperCase);
  cmdStart.SetCaption("&Start");
  // These belong to the transfer and start hidden. EnterTransferMode shows the first three but not
  // the gauge.
  for (TControl* c : std::initializer_list<TControl*>{&lblBatchto, &edtBatchto, &cmdStart, &prgGauge}) {
    c->SetVisible(false);
  }
  for (TControl* c : std::initializer_list<TControl*>{&lblBatch, &cboBatch, &lblBatchDesc}) {
    c->SetVisible(spec_.ChoosesBatch);
  }
}

// The handlers call the virtual commands when an event fires, so they reach the derived form's
// versions although they are set up during construction.
void TBatchManagerForm::WireManager(std::function<void()> deleteKey) {
  cmdAdd.OnClick = [this](TUiComponent&) { OpenEntry(TEntryMode::Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenEntry(TEntryMode::Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenEntry(TEntryMode::Display); };
  // A double-click obeys the state of Change, so it does nothing while the transfer mode has that
  // button disabled. The Enter key below follows the same test.
  grdList.OnDblClick = [this](TUiComponent&) {
    if (cmdChange.Enabled()) OpenEntry(TEntryMode::Change);
  };
  grdList.OnKeyDown = [this, deleteKey = std::move(deleteKey)](TUiComponent&, uint16_t& key, TShiftState) {
    // Escape has to be caught before HandleListKey, which is given Close as an action; in the
    // transfer mode Escape only leaves the mode. Setting the key to 0 marks it as used.
    if (key == VK_ESCAPE && transferMode_) {
      key = 0;
      LeaveTransferMode();
      return;
    }
    HandleListKey(
        key, [this] { if (cmdChange.Enabled()) OpenEntry(TEntryMode::Change); }, [this] { Close(); }, deleteKey);
  };
  grdList.OnFocusedRowChanged = [this](TUiComponent&) { ShowValerror(); };
  cmdLock.OnClick = [this](TUiComponent&) { cmdLockClick(); };
  cmdValidate.OnClick = [this](TUiComponent&) { cmdValidateClick(); };
  cmdTransfer.OnClick = [this](TUiComponent&) { cmdTransferClick(); };
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(); };
  cmdPrint.OnClick = [this](TUiComponent&) { cmdPrintClick(); };
  cmdSearch.OnClick = [this](TUiComponent&) { cmdSearchClick(); };
  cmdStart.OnClick = [this](TUiComponent&) { cmdStartClick(); };
  cmdClose.OnClick = [this](TUiComponent&) {
    if (transferMode_) LeaveTransferMode();
    else Close();
  };
  // Closing is left to the click handler alone, so the same button can serve as Cancel and leave
  // the transfer mode with the form still open.
  cmdClose.SetModalResult(TModalResult::None);
  cboBatch.OnSelect = [this](TUiComponent&) { SelectBatch(cboBatch.Text()); };
  // Leaving the box unchanged does not load the batch again. After a refusal loadedBatchText_ is
  // empty, so leaving the box runs the access check once more.
  cboBatch.OnExit = [this](TUiComponent&) {
    if (cboBatch.Text() != loadedBatchText_) SelectBatch(cboBatch.Text());
  };
  cboBatch.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    } else if (key == VK_RETURN) {
      key = 0;
      SelectBatch(cboBatch.Text());
    }
  };
  edtBatchto.OnExit = [this](TUiComponent&) { CheckTarget(); };
  edtBatchto.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      LeaveTransferMode();
    } else if (key == VK_F2) {
      key = 0;
      // The batch list reads this slot to leave out the source. The guard empties it on every way
      // out of the block, an exception included, so that a later pick elsewhere is not filtered by
      // it. The slot number is copied into the guard.
      const int excluded = spec_.ExcludeSlot;
      SettingsBlock[excluded] = Variant(cboBatch.Text());
      auto clear = ScopeExit([excluded] { SettingsBlock[excluded] = Variant(std::string()); });
      if (auto chosen = PickCode(lookup::Batches, edtBatchto.Text())) edtBatchto.SetText(*chosen);
      // Checked even when the pick was cancelled, so the colour and Start match whatever text is
      // in the edit.
      CheckTarget();
    }
  };
  AddShowHandler([this] {
    // A batch box with nothing to offer: the manager cannot work.
    if (spec_.ChoosesBatch && firstBatchId_.empty()) {
      ShowWarning(SNoBatchAvailable);
      Close();
    }
  });
  PlaceManagerControls();
}

// --- Opening and batch selection ---------------------------------------------------------------

void TBatchManagerForm::OpenBatchBox() {
  const std::vector<std::string> ids = SelectableBatchIds(spec_.BatchModule);
  cboBatch.SetItems(ids);
  firstBatchId_ = ids.empty() ? std::string() : ids.front();
  // An empty list is opened before any batch is tried, so the grid and the commands are in a
  // defined state even when there is no batch to offer.
  ClearCurrentBatchRecord();
  OpenListFor(kNoBatchRecord, kNoBatchRecord);
  ApplyCommands();
  if (firstBatchId_.empty()) return;  // the show handler tells the user and closes
  cboBatch.SetText(firstBatchId_);
  SelectBatch(firstBatchId_);
  if (cboBatch.CanFocus()) cboBatch.SetFocus();
}

// No access check is made here; the derived form decides which batch it passes. The range is
// separate from `batch`, so the list may cover more than the one current batch.
void TBatchManagerForm::ShowFixedBatch(const std::optional<TBatchRow>& batch, int32_t firstBatch,
                                       int32_t lastBatch) {
  if (batch) SetCurrentBatch(*batch);
  else ClearCurrentBatchRecord();
  OpenListFor(firstBatch, lastBatch);
  ApplyCommands();
  ShowValerror();
  FocusList();
}

void TBatchManagerForm::SelectBatch(const std::string& typed) {
  std::string id = UpperCase(Trim(typed));
  const auto& items = cboBatch.Items();
  // A blank or unknown ID falls back to the first one offered, and " feb " is accepted as "FEB".
  // The list in the box is the one read by OpenBatchBox, so a batch added since then is unknown
  // here.
  if (id.empty() || std::find(items.begin(), items.end(), id) == items.end()) id = firstBatchId_;
  if (id.empty()) return;
  // The box must hold the final ID before ShowBatch runs, because LoadBatch compares the text of
  // the box with loadedBatchText_.
  if (cboBatch.Text() != id) cboBatch.SetText(id);
  // If the batch is no longer in the table, the list and the current batch stay as they were.
  if (const std::optional<TBatchRow> batch = FindBatch(spec_.BatchModule, id)) ShowBatch(*batch);
}

// The slots are filled before the access rule is asked. On a refusal only the record is withdrawn,
// so the ID and description of the refused batch stay visible while the list is empty.
void TBatchManagerForm::ShowBatch(const TBatchRow& batch) {
  SetCurrentBatch(batch);
  lblBatchDesc.SetCaption(BatchDescription(batch));
  if (MayUseBatch(batch)) {
    LoadBatch();
    return;
  }
  ClearCurrentBatchRecord();
  OpenListFor(kNoBatchRecord, kNoBatchRecord);
  // Forgetting the loaded text makes a return to the earlier batch load again. With JAN loaded and
  // FEB refused, choosing JAN would otherwise look unchanged and leave the empty list on screen.
  loadedBatchText_.clear();
  ApplyCommands();
  ShowValerror();
  ShowWarning(SBatchNotAuthorised);
  if (cboBatch.CanFocus()) cboBatch.SetFocus();
}

void TBatchManagerForm::LoadBatch() {
  const int32_t record = SettingsBlock[slot::CurrentBatchRecord].AsInteger();
  // The list is opened only for another batch than the one loaded. The commands below are
  // refreshed in either case, because SetCurrentBatch may just have brought in a changed lock.
  if (cboBatch.Text() != loadedBatchText_ && record > 0) {
    OpenListFor(record, record);
    loadedBatchText_ = cboBatch.Text();
  }
  ApplyCommands();
  ShowValerror();
}

// --- The current row ---------------------------------------------------------------------------

void TBatchManagerForm::ShowValerror() {
  std::string text;
  // ListQuery is asked only once the list is open. A closed or empty list gives a blank caption,
  // so the text of an earlier row does not linger.
  if (ListOpen()) {
    TTabraQuery& q = ListQuery();
    if (q.Active() && !q.IsEmpty()) text = q.FieldByName("valerror")->AsString();
  }
  lblValerror.SetCaption(text);
}

void TBatchManagerForm::FocusList() {
  if (grdList.CanFocus()) grdList.SetFocus();
}

void TBatchManagerForm::ReloadAfter(int32_t key) {
  ReloadAndLocate(key);
  ShowValerror();
  FocusList();
}

bool TBatchManagerForm::Refused(const std::string& refusal) {
  if (refusal.empty()) return false;
  ShowWarning(refusal);
  FocusList();
  return true;
}

// --- Transfer ----------------------------------------------------------------------------------

void TBatchManagerForm::EnterTransferMode(std::initializer_list<TControl*> extra, bool hidePrint) {
  // The flag goes up first because CheckTarget below returns at once without it. Transfer is among
  // the disabled buttons, which keeps the mode from being entered twice; a second entry would save
  // the hidden state of List as the one to restore.
  transferMode_ = true;
  for (TControl* c : std::initializer_list<TControl*>{&cboBatch, &cmdSearch, &cmdAdd, &cmdChange, &cmdDisplay,
                                                      &cmdDelete, &cmdLock, &cmdValidate, &cmdTransfer}) {
    c->SetEnabled(false);
  }
  for (TControl* c : extra) c->SetEnabled(false);
  listWasVisible_ = cmdList.Visible();
  printWasVisible_ = cmdPrint.Visible();
  cmdList.SetVisible(false);
  if (hidePrint) cmdPrint.SetVisible(false);
  for (TControl* c : std::initializer_list<TControl*>{&lblBatchto, &edtBatchto, &cmdStart}) c->SetVisible(true);
  cmdClose.SetCaption("Cancel");
  // Escape is then left to the key handlers of the list and the target edit, which leave the mode.
  cmdClose.SetCancel(false);
  // The normal colour has to be saved before CheckTarget runs: the edit was just emptied or is
  // about to be, and a blank target is marked yellow straight away with Start disabled.
  targetColor_ = edtBatchto.Color();
  edtBatchto.SetText("");
  CheckTarget();
  edtBatchto.SetFocus();
}

// An empty message undoes the hint, the colour and the disabled Start together, which is how
// LeaveTransferMode resets the edit.
void TBatchManagerForm::MarkTarget(const std::string& message) {
  edtBatchto.SetHint(message);
  edtBatchto.SetShowHint(!message.empty());
  edtBatchto.SetColor(message.empty() ? targetColor_ : clYellow);
  cmdStart.SetEnabled(message.empty());
}

std::string TBatchManagerForm::CheckTarget() {
  // Outside the mode the answer is "" as well, so a caller that relies on it must test
  // transferMode_ too, as RunTransfer does.
  if (!transferMode_) return {};
  const std::string target = UpperCase(Trim(edtBatchto.Text()));
  std::optional<TBatchRow> found;
  if (!target.empty()) found = FindBatch(spec_.BatchModule, target);  // bound: the ID is typed
  const std::string message = TransferTargetMessage(target, cboBatch.Text(), found);
  MarkTarget(message);
  return message;
}

// The target is checked afresh on Start, whatever the last mark said, and a key of zero or less
// means there is no row to move. Answering No keeps the mode and the typed target.
void TBatchManagerForm::RunTransfer(const TTransferWrite& w) {
  if (!transferMode_ || !CheckTarget().empty()) return;
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  const std::string target = UpperCase(Trim(edtBatchto.Text()));
  if (!ConfirmNo(TransferQuestion(target))) return;
  const std::string source = cboBatch.Text();
  SaveInTransaction({w.Table, "userlog"}, [&] {
    // Read again inside the transaction: the target may have gone since it was checked.
    const std::optional<TBatchRow> batch = FindBatch(spec_.BatchModule, target);
    if (!batch) throw std::runtime_error("The target batch " + target + " no longer exists");
    // A table name cannot be bound, so w.Table becomes part of the statement and must be a name
    // fixed by the derived form. The values are bound.
    RunSql("update " + w.Table + " set batchrecno=:nBatchrecno where record=:nRecord",
           {{"nBatchrecno", Variant(batch->Record)}, {"nRecord", Variant(key)}});
    // Written in the same transaction as the update, so a moved row and its log entry stand or
    // fall together.
    WriteUserLog(w.LogModule, "TRANSFER", TransferLogText(w.Number, source, target));
  }, STransferFailed, this);
  // The mode ends first so that the commands are live again; the list is then read anew because
  // the row now belongs to another batch.
  LeaveTransferMode();
  ReloadAfter(key);
}

void TBatchManagerForm::LeaveTransferMode() {
  if (!transferMode_) return;
  // The flag is lowered before the edit is emptied and hidden, so a CheckTarget fired by its exit
  // returns without marking it yellow again.
  transferMode_ = false;
  MarkTarget("");
  edtBatchto.SetText("");
  for (TControl* c : std::initializer_list<TControl*>{&lblBatchto, &edtBatchto, &cmdStart}) c->SetVisible(false);
  // Only the batch box is enabled directly. Every other control disabled on entry, the derived
  // form's extras included, depends on ApplyCommands to get its proper state back.
  cboBatch.SetEnabled(true);
  cmdList.SetVisible(listWasVisible_);
  cmdPrint.SetVisible(printWasVisible_);
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  ApplyCommands();
  FocusList();
}

// --- Layout ------------------------------------------------------------------------------------

void TBatchManagerForm::PlaceManagerControls() {
  LayOutList();
  const TFieldGrid g;
  const bool choosesBatch = spec_.ChoosesBatch;
  // The room for the batch row; without a batch box it is 0 and the list stays where the browse
  // put it.
  const int shift = choosesBatch ? g.RowHeight + g.BlockGap : 0;
  // Where the base put the list and its buttons, before the form grows (a resize moves anchored
  // controls, so every place is set again once the size is final).
  struct TPlaced {
    TControl* Control;
    TBounds Bounds;
  };
  std::vector<TPlaced> placed;
  for (TControl* control : Controls()) {
    // Start is left out because it belongs to the target row under the list, not to the button
    // column.
    if (control == &grdList || (dynamic_cast<TButton*>(control) != nullptr && control != &cmdStart)) {
      placed.push_back({control, {control->Left(), control->Top() + shift, control->Width(), control->Height()}});
    }
  }
  const TBounds list{grdList.Left(), grdList.Top() + shift, grdList.Width(), grdList.Height()};
  // A second grid with its top just under the list, so rows 0, 1 and 2 below are the validation
  // text, the target and the status.
  TFieldGrid below = g;
  below.Top = list.Bottom() + g.BlockGap;
  const TFieldPlace valerror{.Row = 0, .Span = 2, .Caption = TCaptionPlace::Own};
  const TFieldPlace target{.Row = 1, .Width = TFieldWidth::Code};
  const TFieldPlace start{.Row = 1, .Column = 1, .Width = TFieldWidth::Short, .Caption = TCaptionPlace::Own};
  const TFieldPlace status{.Row = 2, .Caption = TCaptionPlace::Own};
  const TFieldPlace gauge{.Row = 2, .Column = 1, .Caption = TCaptionPlace::Own};
  const TClientSize need = GridClientSize(below, {valerror, target, start, status, gauge});
  // The width may grow but not shrink, while the height is set to exactly what the rows below the
  // list need.
  SetClientSize(std::max(ClientWidth(), need.Width), need.Height);

  for (const TPlaced& p : placed) p.Control->SetBounds(p.Bounds.Left, p.Bounds.Top, p.Bounds.Width, p.Bounds.Height);
  // Close stays at the foot of the button column, level with the list's bottom.
  cmdClose.SetTop(list.Bottom() - cmdClose.Height());
  if (choosesBatch) {
    const TFieldPlace box{.Width = TFieldWidth::Code};
    const TBounds label = LabelBounds(g, box), field = FieldBounds(g, box);
    lblBatch.SetBounds(label.Left, label.Top, label.Width, label.Height);
    cboBatch.SetBounds(field.Left, field.Top, field.Width, field.Height);
    lblBatchDesc.SetBounds(field.Right() + g.LabelGap * 2, label.Top, list.Right() - field.Right(), g.LabelHeight);
  }
  // A label is lowered by LabelDrop to line up with the edits in its row, and gets the width of
  // the whole list instead of its cell.
  auto place = [&](TControl& control, const TFieldPlace& p) {
    const TBounds b = FieldBounds(below, p);
    const bool text = dynamic_cast<TLabel*>(&control) != nullptr;
    control.SetBounds(b.Left, text ? b.Top + g.LabelDrop : b.Top, text ? list.Width : b.Width,
                      text ? g.LabelHeight : b.Height);
  };
  place(lblValerror, valerror);
  place(edtBatchto, target);
  const TBounds targetLabel = LabelBounds(below, target);
  lblBatchto.SetBounds(targetLabel.Left, targetLabel.Top, targetLabel.Width, targetLabel.Height);
  place(cmdStart, start);
  place(staStatus, status);
  // The label width from `place` would run across the gauge in the next column of the same row, so
  // it is cut back to its own cell.
  staStatus.SetWidth(FieldBounds(below, status).Width);
  place(prgGauge, gauge);
}

}  // namespace tb
