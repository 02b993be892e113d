/*
 * Runs the entry form of one stock adjustment. The header lives in the controls and in header_,
 * while the lines stay in the shared buffer qryStokadjdet, which the line dialog writes and this
 * form sums up again after the dialog closes. A load takes the header first and the lines second,
 * because the lines are opened by the record number the header brings. Saving gathers both parts
 * through Adjustment and passes them to SaveStockAdjustment. In display mode the same loading
 * follows the navigator over qryStokadj, and the commands that write are hidden or return at once.
 */
#include "documents/rctdet.h"

#include <map>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/rowvalues.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "documents/rctdet2.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

namespace {


// The preferences the header reads: numbers assigned only, and the entry range.
struct TPreferFacts {
  // Stays false when the preferences table has no row, so numbers may then be typed.
  bool AutoAssignOnly = false;
};
TPreferFacts ReadPreferFacts() {
  TPreferFacts p;
  auto q = NewQuery();
  SetQuerySql(*q, "select autoassignonly from prefer");
  q->Open();
  if (q->Eof()) return p;
  p.AutoAssignOnly = FieldFlag(*q, "autoassignonly");
  return p;
}

}  // namespace

// Builds and wires the controls without reading data; loading waits for FirstShow. The field rows
// must be added before the loop near the end, which looks up each control's row to find its check.
TfrmRctdet::TfrmRctdet() : TEntryForm("frmRctdet") {
  SetKeyPreview(true);
  SetEnterAsTab(true);  // Enter moves to the next control (the remarks take it while edited)
  grpHeader.SetCaption("");
  for (TEdit* e : {&edtTranno, &edtAddref}) {
    e->SetMaxLength(20);
    e->SetOverwriteTyping(true);
  }
  edtArpcode.SetMaxLength(50);
  edtArpcode.SetOverwriteTyping(true);
  lblAuto.SetCaption("*AA*");
  lblAuto.SetVisible(false);
  lblStatus.SetVisible(false);
  grpLines.SetCaption("");
  SetUpGrid();
  cmdAdd.SetCaption("&Add");
  cmdChange.SetCaption("&Change");
  cmdDisplay.SetCaption("Dis&play");
  cmdDelete.SetCaption("&Delete");
  cmdAdd.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Display); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  TFont warning = lblDiff.Font();
  warning.Bold = true;
  lblDiff.SetFont(warning);
  lblDiff.SetVisible(false);

  grpRemarks.SetCaption("Remarks");
  // The remarks start disabled. Ticking chkRemarks enables them, and leaving them unticks the box
  // again.
  memRemarks.SetEnabled(false);
  memRemarks.SetWantReturns(true);
  memRemarks.OnEnter = [this](TUiComponent&) {
    grpRemarks.SetCaption("Remarks (tab to exit)");
    SetEnterAsTab(false);  // Enter starts a new line of the remarks until Tab leaves them
  };
  // Gives Enter back its role of moving to the next control, which OnEnter had taken away; without
  // this the rest of the form would lose it.
  memRemarks.OnExit = [this](TUiComponent&) {
    SetEnterAsTab(true);
    grpRemarks.SetCaption("Remarks");
    chkRemarks.SetVisible(true);
    chkRemarks.SetChecked(false);
  };
  // Escape closes the form from inside the remarks too. Setting the key to 0 marks it as handled.
  memRemarks.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  chkRemarks.OnClick = [this](TUiComponent&) { memRemarks.SetEnabled(chkRemarks.Checked()); };

  fields.Add("&Date:", datDate, "date").Width(TFieldWidth::Date).Checked([this] { return CheckDate(); });
  fields.Add("&Tran. No.:", edtTranno, "tranno").Width(TFieldWidth::Code).Checked([this] { return CheckNumber(); });
  fields.Add("", lblAuto).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("Add. &Ref.:", edtAddref, "addref").Width(TFieldWidth::Code);
  fields.Add("D&escription:", edtArpcode, "desc").At(3, 0, 2).Checked([this] { return CheckDesc(); });
  fields.Add("", lblStatus).At(0, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("", grdGrid).At(0, 0, 3).Lines(8).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdAdd).At(8, 0).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdChange).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdDisplay).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdDelete).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblCount).At(8, 2).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblDiff).At(9, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", memRemarks, "remarks").At(0, 0, 3).Lines(3).CaptionAt(TCaptionPlace::Own).KeepsBlanks();
  fields.Add("Cha&nge", chkRemarks).At(3, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staStatus).At(0, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();

  cmdOK.SetCaption("Sa&ve");
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { dbNavRowChanged(); };
  LayoutDialog(*this, fields.Grid(), {&grpHeader, &grpLines, &grpRemarks, &pnlStatus},
               {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  // Header fields with a check in their row get it registered here. The additional reference has
  // none, so it is only watched for changes.
  for (TControl* c : {static_cast<TControl*>(&datDate), static_cast<TControl*>(&edtTranno),
                      static_cast<TControl*>(&edtAddref), static_cast<TControl*>(&edtArpcode)}) {
    if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Check) AddFieldCheck(*c, row->Check);
    WatchField(*c);
  }
  WatchField(memRemarks);
  SetDiscardQuestion(SAdjustmentDiscard);
  // The navigator and grid let go of their data before the buffer closes. A row still being edited
  // or inserted is cancelled, not posted. The buffer is looked up directly because Lines throws
  // when it is absent, and closing should still go through then.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    grdGrid.SetDataSource(nullptr);
    if (TTabraQuery* q = FindSharedQuery("qryStokadjdet"); q != nullptr) {
      if (q->State() == dsEdit || q->State() == dsInsert) q->Cancel();
      q->Close();
    }
  });
}

// The data sources are declared after the controls and so are destroyed before them. Detaching
// here keeps the grid and navigator from pointing at them, even if the close handler has not run.
TfrmRctdet::~TfrmRctdet() {
  dbNav.SetDataSource(nullptr);
  grdGrid.SetDataSource(nullptr);
}

void TfrmRctdet::SetUpGrid() {
  const TFieldGrid g;
  // Quantities and totals show two decimals and unit amounts four: 1234.5 appears as 1,234.50 or
  // 1,234.5000. The part after the semicolon formats negative values. The widths come from the
  // shared field grid, so the columns scale with it.
  grdGrid.SetColumns({
      {.FieldName = "code", .Caption = "Code", .Width = g.CodeWidth - 2 * g.Unit},
      {.FieldName = "name", .Caption = "Stock Name", .Width = g.FieldWidth},
      {.FieldName = "qty", .Caption = "Qty", .Width = g.ShortWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify},
      {.FieldName = "unitamt", .Caption = "Unit Amt", .Width = g.ShortWidth, .DisplayFormat = "#,0.0000;-#,0.0000",
       .Alignment = taRightJustify},
      {.FieldName = "netamt", .Caption = "Total", .Width = g.ShortWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify},
      {.FieldName = "isincqty", .Caption = "Inc. Qty.", .Width = g.ShortWidth - 2 * g.Unit, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "isdecqty", .Caption = "Dec. Qty.", .Width = g.ShortWidth - 2 * g.Unit, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "iswriteoff", .Caption = "Write Off", .Width = g.ShortWidth - 2 * g.Unit,
       .Alignment = taCenter, .EditKind = TGridEditKind::CheckBox},
  });
  grdGrid.OnDblClick = [this](TUiComponent&) {
    if (!Displaying()) OpenLine(TEntryMode::Change);
  };
  // The Delete key does the same as the Delete button. It is tested against display mode here
  // because hiding the button does not stop the grid from receiving keys.
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    } else if (key == VK_DELETE && !Displaying()) {
      key = 0;
      cmdDeleteClick();
    }
  };
}

// Throws when the shared buffer is not registered. The buffer returned may still be closed, so
// callers that can run before OpenLines test Active first.
TTabraQuery& TfrmRctdet::Lines() const {
  TTabraQuery* q = FindSharedQuery("qryStokadjdet");
  if (q == nullptr) throw std::logic_error("the stock adjustment line buffer is not available");
  return *q;
}

// Reopens the line buffer for one key: the adjustment's record number, or SessionRowKey for a new
// adjustment. The rows are kept for the later comparison only when the key is the loaded record,
// which rules out a new adjustment because its record_ is 0.
void TfrmRctdet::OpenLines(int32_t tranrecno) {
  TTabraQuery& q = Lines();
  // The grid is detached while the buffer closes and reopens, and attached again once the new rows
  // are there.
  grdGrid.SetDataSource(nullptr);
  q.Close();
  q.ParamByName("nTranrecno")->SetAsInteger(tranrecno);
  q.Open();
  // The adjustment's own lines as stored: another workstation's change of any of them since
  // refuses this form's save.
  if (tranrecno > 0 && tranrecno == record_ && !LoadedRows().Empty())
    LoadedRows().KeepRows("stokadj2", "tranrecno", tranrecno, q);
  dtsLines_.SetDataSet(&q);
  grdGrid.SetDataSource(&dtsLines_);
  SettingsBlock[slot::AllocTranRecord] = Variant(tranrecno);
}

// The mode comes first, since almost everything after it asks Adding or Displaying. Loading
// follows, then the changes for display mode, and the field marks last, when the controls hold
// their values.
void TfrmRctdet::FirstShow() {
  ModeFromTag({.Add = code::StockAdjustmentsAdd,
               .Change = code::StockAdjustmentsChange,
               .Display = code::StockAdjustmentsDisplay});
  const TPreferFacts prefer = ReadPreferFacts();
  autoAssignOnly_ = prefer.AutoAssignOnly;
  // With automatic numbers only, the number field is disabled. Its enabled state is also what
  // later decides whether CheckNumber is run and which colour the field returns to after a save.
  if (autoAssignOnly_ && !Displaying()) {
    edtTranno.SetEnabled(false);
    TFont bold = edtTranno.Font();
    bold.Bold = true;
    edtTranno.SetFont(bold);
    edtTranno.SetColor(clInfoBk);
  }
  lblAuto.SetVisible(Adding() && autoAssignOnly_);
  {
    TLoadScope loading(*this);
    if (Adding()) {
      LoadNewHeader(ProgramDate);
      OpenLines(SessionRowKey);
    } else {
      // LoadHeader sets record_, so it has to run before the lines are opened with it.
      LoadHeader();
      OpenLines(record_);
    }
  }
  // Affects the caption only; the mode still comes from the Tag.
  const bool drilldown = SettingsBlock[slot::CurrentTranType].AsString() == "DRILLDOWN";
  SetCaption(AdjustmentCaption(EntryMode(), AddedCount(), drilldown, SettingsBlock[slot::CurrentBatchId].AsString()));
  if (Displaying()) {
    grpHeader.SetEnabled(false);
    memRemarks.SetReadOnly(true);
    memRemarks.SetTabStop(false);
    chkRemarks.SetVisible(false);
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete, &cmdOK}) b->SetVisible(false);
    // Display moves into the place of the hidden Delete button, so the remaining button does not
    // stand between gaps.
    cmdDisplay.SetBounds(cmdDelete.Left(), cmdDelete.Top(), cmdDelete.Width(), cmdDelete.Height());
    cmdCancel.SetCaption("Close");
    // The navigator appears only when the opener's list is open; otherwise the form shows its
    // adjustment without moving.
    if (TTabraQuery* list = FindSharedQuery("qryStokadj"); list != nullptr && list->Active()) {
      dtsList_.SetDataSet(list);
      dbNav.SetDataSource(&dtsList_);
      dbNav.SetVisible(true);
    }
  }
  ShowStatus();
  CheckLineTotals();
  // Filling the controls must not count as the user's change, or closing an untouched form would
  // ask about discarding it.
  SetFieldsChanged(false);
  if (Displaying()) return;
  // The checks run before the user has touched a field. OpenLine and cmdDeleteClick rely on the
  // description's mark, so it has to be right from the start.
  MarkField(edtArpcode, CheckDesc());
  if (edtTranno.Enabled()) MarkField(edtTranno, CheckNumber());
  datDate.SetFocus();
}

// Loads header and lines again for the row the list now stands on. CheckLineTotals also renews the
// status text, as it calls ShowStatus.
void TfrmRctdet::dbNavRowChanged() {
  if (!Displaying()) return;
  {
    TLoadScope loading(*this);
    LoadHeader();
    OpenLines(record_);
  }
  CheckLineTotals();
  SetFieldsChanged(false);
}

// Takes the adjustment from the current row of the shared list and does not search for it. With
// the list absent, closed or empty it returns early and leaves record_ and the fields as they
// were.
void TfrmRctdet::LoadHeader() {
  TTabraQuery* list = FindSharedQuery("qryStokadj");
  if (list == nullptr || !list->Active() || list->IsEmpty()) return;
  record_ = list->FieldByName("record")->AsInteger();
  KeepLoadedRecord("stokadj", record_, *list);
  // Emptied first so that nothing of the previously shown adjustment remains. Adjustment later
  // starts from this copy, which is how the amount, flags and batch reach the save.
  header_ = {};
  header_.Record = record_;
  header_.Amt = FieldNumber(*list, "amt");
  header_.Locked = FieldFlag(*list, "locked");
  header_.Printed = FieldFlag(*list, "printed");
  header_.Batch = list->FieldByName("batchrecno")->AsInteger();
  valerror_ = FieldText(*list, "valerror");
  fields.Load(ColumnsOf(*list));
  // Each flag adds its word and a blank, and Trim drops the last blank: locked and printed give "
  // Status: Locked Printed". With no flag set the label is hidden.
  std::string status;
  if (FieldFlag(*list, "locked")) status += "Locked ";
  if (FieldFlag(*list, "cancelled")) status += "Cancelled ";
  if (FieldFlag(*list, "printed")) status += "Printed ";
  lblStatus.SetCaption(status.empty() ? std::string() : " Status: " + Trim(status));
  lblStatus.SetVisible(!status.empty());
}

// Repeats the load for the same record and then the closing steps of FirstShow. When
// LoadFromListAgain reports false, the status, totals and marks are left alone.
void TfrmRctdet::ShowStoredAgain() {
  const bool shown = LoadFromListAgain(*this, "qryStokadj", record_, [this] {
    TLoadScope loading(*this);
    LoadHeader();
    OpenLines(record_);
  });
  if (!shown) return;
  ShowStatus();
  CheckLineTotals();
  SetFieldsChanged(false);
  MarkField(edtArpcode, CheckDesc());
  if (edtTranno.Enabled()) MarkField(edtTranno, CheckNumber());
}

// Prepares an unsaved adjustment: record 0, no kept rows, and the batch currently selected. The
// date is ProgramDate for the first one and the date of the adjustment just saved for those that
// follow.
void TfrmRctdet::LoadNewHeader(TDateTime date) {
  record_ = 0;
  LoadedRows().Clear();
  header_ = {};
  header_.Batch = SettingsBlock[slot::CurrentBatchRecord].AsInteger();
  valerror_.clear();
  // No additional reference nor remarks yet; a number only where the user may give one.
  fields.Load(std::map<std::string, Variant>{
      {"date", Variant::FromDate(date)},
      {"tranno", Variant(autoAssignOnly_ ? std::string() : std::string(kNewAdjustmentNumber))},
      {"desc", Variant(std::string(kNewAdjustmentDesc))}});
  lblStatus.SetVisible(false);
}

// The panel is yellow while there is a validation text and silver otherwise.
void TfrmRctdet::ShowStatus() {
  staStatus.SetCaption(valerror_);
  pnlStatus.SetColor(valerror_.empty() ? clSilver : clYellow);
}

// --- Checks ------------------------------------------------------------------------------------

std::string TfrmRctdet::CheckDate() {
  // An empty date field reads as 0 and is filled with ProgramDate before the check, so this check
  // can change the control.
  if (datDate.Date() == 0) datDate.SetDate(ProgramDate);
  return AdjustmentDateMessage(datDate.Date(), CurrentEntryDateFacts());
}

std::string TfrmRctdet::CheckNumber() {
  const std::string number = Trim(edtTranno.Text());
  // The search for other adjustments with this number is skipped when the field is blank or
  // numbers are assigned automatically. record_ goes along to the rule so that an adjustment being
  // changed can be told apart from others found.
  const std::vector<int32_t> found =
      number.empty() || autoAssignOnly_ ? std::vector<int32_t>{} : AdjustmentsWithNumber(number);
  return AdjustmentNumberMessage(number, Adding(), autoAssignOnly_, found, record_);
}

std::string TfrmRctdet::CheckDesc() { return AdjustmentDescMessage(edtArpcode.Text(), Adding()); }

// Reads the quantities of all buffered lines and sets the count, the warning and its mark from
// them. It must run after every change of the lines, since Save depends on the mark.
void TfrmRctdet::CheckLineTotals() {
  ShowStatus();
  std::vector<double> quantities;
  TTabraQuery& lines = Lines();
  if (lines.Active()) {
    // The walk moves the buffer's current row, so the grid is held still meanwhile. The scope
    // guard releases it even if reading a row throws.
    lines.DisableControls();
    auto enable = ScopeExit([&] { lines.EnableControls(); });
    const TBookmark here = lines.GetBookmark();
    for (lines.First(); !lines.Eof(); lines.Next()) quantities.push_back(FieldNumber(lines, "qty"));
    // Returns to the line the user stood on. With no rows there is nothing to return to.
    if (!quantities.empty() && lines.BookmarkValid(here)) lines.GotoBookmark(here);
  }
  lblCount.SetCaption(LineCountText(static_cast<int>(quantities.size())));
  const std::string message = LinesMessage(quantities);
  lblDiff.SetCaption(message);
  lblDiff.SetVisible(!message.empty());
  // The warning counts as a wrong field: Save stays disabled while it shows.
  if (!Displaying()) MarkField(lblDiff, message);
}

// --- Line commands -----------------------------------------------------------------------------

bool TfrmRctdet::HasCurrentLine() {
  // A row without a stock item does not count as a line, so Change, Display and Delete ignore it.
  TTabraQuery& lines = Lines();
  return lines.Active() && !lines.IsEmpty() && lines.FieldByName("stkrecno")->AsInteger() > 0;
}

// Goes through the refusals before opening the dialog: no current line, wrong description, too
// many lines, no access. Adding needs no current line, and displaying ignores the description
// because it writes nothing.
void TfrmRctdet::OpenLine(TEntryMode mode) {
  if (mode != TEntryMode::Add && !HasCurrentLine()) return;
  if (mode != TEntryMode::Display && IsMarked(edtArpcode)) {
    ShowWarning(mode == TEntryMode::Add ? SAdjustmentHeaderInvalidAdd : SAdjustmentHeaderInvalidChange);
    return;
  }
  if (mode == TEntryMode::Add) {
    if (const std::string refusal = AddLineRefusal(Lines().RecordCount()); !refusal.empty()) {
      ShowWarning(refusal);
      return;
    }
  }
  // The module code serves twice: it is checked for access and then becomes the dialog's Tag, from
  // which the dialog takes its mode.
  const int32_t code = mode == TEntryMode::Add      ? code::StockAdjustmentLinesAdd
                       : mode == TEntryMode::Change ? code::StockAdjustmentLinesChange
                                                    : code::StockAdjustmentLinesDisplay;
  if (!CheckModuleAccess(code, false, "")) return;
  // Declared outside the block so that the count outlives the dialog, which is destroyed before
  // the grid is refreshed.
  int kept = 0;
  {
    auto dialog = TForm::Create<TfrmRctdet2>();
    dialog->SetTag(code);
    dialog->ShowModal();
    kept = dialog->KeptLines();
  }
  // Counts lines written, not how the dialog was closed: adding three lines and then cancelling
  // the fourth still leaves the adjustment changed.
  if (kept > 0) SetFieldsChanged(true);
  grdGrid.Refresh();
  CheckLineTotals();
  grdGrid.SetFocus();
}

void TfrmRctdet::cmdDeleteClick() {
  if (!HasCurrentLine()) return;
  if (!CheckModuleAccess(code::StockAdjustmentLinesDelete, false, "")) return;
  // As with adding and changing, a wrong description has to be corrected before the lines may be
  // altered.
  if (IsMarked(edtArpcode)) {
    ShowWarning(SAdjustmentHeaderInvalidDelete);
    return;
  }
  if (!ConfirmNo(SAdjustmentDeleteLine)) return;
  Lines().Delete();
  CheckLineTotals();
  SetFieldsChanged(true);
}

// --- Save and close ----------------------------------------------------------------------------

TStockAdjustment TfrmRctdet::Adjustment() {
  // Starts from header_ to carry along the values without a control, then overwrites everything
  // the user can edit.
  TStockAdjustment adj = header_;
  adj.Record = record_;
  const Variant date = fields.Value("date");
  adj.Date = date.IsNullOrEmpty() ? TDateTime{0} : date.AsDateTime();
  adj.Number = Trim(fields.Value("tranno").AsString());
  adj.AddRef = Trim(fields.Value("addref").AsString());
  adj.Desc = Trim(fields.Value("desc").AsString());
  // Unlike the other texts the remarks are not trimmed, in keeping with their KeepsBlanks row.
  adj.Remarks = fields.Value("remarks").AsString();
  adj.Lines.clear();
  TTabraQuery& lines = Lines();
  lines.DisableControls();
  auto enable = ScopeExit([&] { lines.EnableControls(); });
  // This walk leaves the buffer at its end and does not restore the current line.
  for (lines.First(); !lines.Eof(); lines.Next()) {
    TAdjustmentLine line;
    // A null record number becomes 0, as does a missing item or expiry date, so the save gets
    // plain values and no nulls.
    line.Record = lines.FieldByName("record")->IsNull() ? 0 : lines.FieldByName("record")->AsInteger();
    line.Item = lines.FieldByName("stkrecno")->IsNull() ? 0 : lines.FieldByName("stkrecno")->AsInteger();
    line.Qty = FieldNumber(lines, "qty");
    line.UnitAmt = FieldNumber(lines, "unitamt");
    line.NetAmt = FieldNumber(lines, "netamt");
    line.IsIncQty = FieldFlag(lines, "isincqty");
    line.IsDecQty = FieldFlag(lines, "isdecqty");
    line.IsWriteOff = FieldFlag(lines, "iswriteoff");
    line.Expiry = lines.FieldByName("expdate")->IsNull() ? 0 : lines.FieldByName("expdate")->AsDateTime();
    adj.Lines.push_back(line);
  }
  return adj;
}

void TfrmRctdet::cmdOKClick() {
  if (Displaying()) return;
  // An adjustment needs at least one line; this is tested before anything is gathered.
  if (Lines().IsEmpty()) {
    ShowWarning(SAdjustmentNoLines);
    grdGrid.SetFocus();
    return;
  }
  const TStockAdjustment adj = Adjustment();
  TAdjustmentSaved saved;
  // On failure the form stays open with all input, and neither DataChanged nor SelectedRecord is
  // set.
  if (!SaveStockAdjustment(adj, Adding(), Caption(), saved, this)) {
    datDate.SetFocus();
    return;
  }
  SettingsBlock[slot::DataChanged] = Variant(true);
  SettingsBlock[slot::SelectedRecord] = Variant(saved.Record);
  // The drawn number is shown in lime behind the message; afterwards the field gets the colour
  // that fits its enabled state.
  if (saved.NumberAssigned) {
    edtTranno.SetText(saved.Number);
    edtTranno.SetColor(clLime);
    ShowInformation(SAdjustmentNumberAssigned);
    edtTranno.SetColor(edtTranno.Enabled() ? clWindow : clInfoBk);
  }
  // Has to come before Close, or the form would ask about discarding what has just been saved.
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // The next adjustment, on the same date.
  CountAddedEntry();
  {
    TLoadScope loading(*this);
    // Sets record_ back to 0 before the lines are reopened, so the next save adds a new adjustment
    // and does not touch the one just stored.
    LoadNewHeader(adj.Date);
    OpenLines(SessionRowKey);
  }
  MarkField(edtArpcode, CheckDesc());
  if (edtTranno.Enabled()) MarkField(edtTranno, CheckNumber());
  CheckLineTotals();
  SetCaption(AdjustmentCaption(EntryMode(), AddedCount(), false, ""));
  datDate.SetFocus();
}

void TfrmRctdet::cmdCancelClick() {
  // Without lines the adjustment could not be saved anyway, so header input alone is dropped
  // without the discard question.
  if (Lines().Active() && Lines().IsEmpty()) SetFieldsChanged(false);
  Close();
}

}  // namespace tb::documents
