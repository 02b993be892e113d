#include "ledger/gltranb.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "app/checks/batchctx.h"
#include "app/checks/docchange.h"
#include "app/checks/glvalidate.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/batchbrowse.h"
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

bool FieldTrue(TDataSet& ds, std::string_view name) {
  const TField* f = ds.FindField(name);
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}

// The shared lists the entry form and the commands read while the manager is open.
constexpr const char* kLookups[] = {"prefer", "batch", "mnpsmain", "glac", "area", "arptype",
                                    "sp",     "ardata", "apdata",  "taxcode", "gltype"};

std::string BatchText(const TBatchRow& b) { return b.Description + (b.Locked ? " (Locked)" : ""); }

// Every table a deletion or a cancel touches.
const std::vector<std::string> kGlWriteTables = {"gltran", "gltran2", "gledger", "arledger", "apledger",
                                                 "aledger", "asset",  "arpgl",   "userlog"};

}  // namespace

TfrmGltranb::TfrmGltranb()
    : TBrowseForm("frmGltranb", "Manage GL Transactions",
                  {.Add = code::GlTransactionsAdd, .Change = code::GlTransactionsChange,
                   .Display = code::GlTransactionsDisplay, .Delete = code::GlTransactionsDelete},
                  TBrowseList::Shared("gltran", "qryGltran")),
      lblBatch(this, "lblBatch"),
      cboBatch(this, "cboBatch"),
      staBatchdesc(this, "staBatchdesc"),
      cmdCantran(this, "cmdCantran"),
      cmdLock(this, "cmdLock"),
      cmdTransfer(this, "cmdTransfer"),
      cmdValidate(this, "cmdValidate"),
      cmdList(this, "cmdList"),
      cmdPrint(this, "cmdPrint"),
      cmdSearch(this, "cmdSearch"),
      lblValerror(this, "lblValerror"),
      lblBatchto(this, "lblBatchto"),
      edtBatchto(this, "edtBatchto"),
      cmdStart(this, "cmdStart"),
      staStatus(this, "staStatus"),
      prgGauge(this, "prgGauge") {
  batchesOn_ = SettingsBlock[slot::BatchesOn].AsBoolean();
  SetKeyPreview(true);
  lblBatch.SetCaption("&Batch ID:");
  lblBatch.SetFocusControl(&cboBatch);
  cboBatch.SetCharCase(TEditCharCase::UpperCase);
  lblBatchto.SetCaption("(F2=Select)");
  lblBatchto.SetFocusControl(&edtBatchto);
  edtBatchto.SetCharCase(TEditCharCase::UpperCase);
  cmdStart.SetCaption("&Start");
  for (TControl* c : std::initializer_list<TControl*>{&lblBatchto, &edtBatchto, &cmdStart}) c->SetVisible(false);
  prgGauge.SetVisible(false);

  AddListButton(cmdCantran, "Ca&ncel");
  AddListButton(cmdLock, "Loc&k");
  if (batchesOn_) AddListButton(cmdTransfer, "Trans&fer");
  AddListButton(cmdValidate, "&Validate");
  AddListButton(cmdList, "Lis&t");
  AddListButton(cmdPrint, "&Print");
  if (batchesOn_) AddListButton(cmdSearch, "Searc&h");
  for (TControl* c : std::initializer_list<TControl*>{&lblBatch, &cboBatch, &staBatchdesc, &cmdTransfer, &cmdSearch}) {
    c->SetVisible(batchesOn_);
  }
  SetUpColumns();

  cmdAdd.OnClick = [this](TUiComponent&) { OpenEntry(TEntryMode::Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenEntry(TEntryMode::Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenEntry(TEntryMode::Display); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  grdList.OnDblClick = [this](TUiComponent&) {
    if (cmdChange.Enabled()) OpenEntry(TEntryMode::Change);
  };
  grdList.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE && transferMode_) {
      key = 0;
      LeaveTransferMode();
      return;
    }
    HandleListKey(
        key, [this] { if (cmdChange.Enabled()) OpenEntry(TEntryMode::Change); }, [this] { Close(); },
        [this] { if (cmdDelete.Enabled()) cmdDeleteClick(); });
  };
  grdList.OnFocusedRowChanged = [this](TUiComponent&) { ShowValerror(); };
  grdList.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  cmdCantran.OnClick = [this](TUiComponent&) { cmdCantranClick(); };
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
  cmdClose.SetModalResult(TModalResult::None);
  cboBatch.OnSelect = [this](TUiComponent&) { SelectBatch(cboBatch.Text()); };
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
      SettingsBlock[slot::ExcludeGlBatchId] = Variant(cboBatch.Text());
      auto clear = ScopeExit([] { SettingsBlock[slot::ExcludeGlBatchId] = Variant(std::string()); });
      if (auto chosen = PickCode(lookup::Batches, edtBatchto.Text())) edtBatchto.SetText(*chosen);
      CheckTarget();
    }
  };
  AddShowHandler([this] {
    if (batchesOn_ && firstBatchId_.empty()) {
      ShowWarning(SNoBatchAvailable);
      Close();
    }
  });
  AddCloseHandler([this] {
    SettingsBlock[slot::PostingBatchRecord] = Variant(0);
    OpenLookups(false);
  });
  PlaceManagerControls();
}

TfrmGltranb::~TfrmGltranb() {
  SwallowError([this] { OpenLookups(false); });  // a destructor cannot report; closing is best effort
}

std::unique_ptr<TForm> TfrmGltranb::NewDetailForm(TEntryMode, int32_t) { return nullptr; }

// --- Set-up ------------------------------------------------------------------------------------

void TfrmGltranb::SetUpColumns() {
  const TFieldGrid g;
  std::vector<TGridColumn> columns = {
      {.FieldName = "trandate", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
       .Alignment = taCenter},
      {.FieldName = "trantypedesc", .Caption = "Type", .Width = g.ShortWidth / 2},
      {.FieldName = "tranno", .Caption = "Tran. Ref.", .Width = g.CodeWidth},
      {.FieldName = "addref", .Caption = "Add. Ref.", .Width = g.CodeWidth, .Visible = false},
      {.FieldName = "descpayee", .Caption = "Payee/Description", .Width = g.FieldWidth},
      {.FieldName = "amt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify},
  };
  for (auto [field, caption] : {std::tuple{"locked", "L"}, {"cancelled", "C"}, {"printed", "P"}}) {
    columns.push_back({.FieldName = field, .Caption = caption, .Width = g.ShortWidth / 2, .Alignment = taCenter,
                       .EditKind = TGridEditKind::CheckBox});
  }
  columns.push_back({.FieldName = "valerror", .Caption = "Error", .Visible = false});
  SetListColumns(std::move(columns));
}

// The batch row above the list and the rows below it: the batch managers' shared layout.
void TfrmGltranb::PlaceManagerControls() {
  PlaceBatchManagerControls(*this, batchesOn_,
                            {.BatchCaption = lblBatch, .BatchBox = cboBatch, .BatchDesc = staBatchdesc,
                             .Valerror = lblValerror, .TargetCaption = lblBatchto, .Target = edtBatchto,
                             .Start = cmdStart, .Status = staStatus, .Gauge = prgGauge});
}

void TfrmGltranb::OpenLookups(bool open) {
  if (open == lookupsOpen_) return;
  lookupsOpen_ = open;
  for (const char* table : kLookups) OpenQueries(table, open);
}

void TfrmGltranb::OpenListFor(int32_t batchRecord) {
  TTabraQuery& q = ListQuery();
  grdList.BeginUpdate();
  auto update = ScopeExit([this] { grdList.EndUpdate(); });
  q.Close();
  q.ParamByName("nBatchrecno1")->SetValue(Variant(batchRecord));
  q.ParamByName("nBatchrecno2")->SetValue(Variant(batchRecord));
  q.Open();
}

// --- Opening -----------------------------------------------------------------------------------

void TfrmGltranb::FirstShow() {
  TBusyScope busy(nullptr);
  SettingsBlock[slot::CurrentTranType] = Variant(std::string(kGlBatchModule));
  TBrowseForm::FirstShow();
  OpenLookups(true);
  if (!batchesOn_) {
    const std::optional<TBatchRow> batch = FirstBatchOfModule(kGlBatchModule);
    if (batch) SetCurrentBatch(*batch);
    else ClearCurrentBatchRecord();
    OpenListFor(batch ? batch->Record : kNoBatchRecord);
    ApplyCommands();
    ShowValerror();
    FocusList();
    return;
  }
  const std::vector<std::string> ids = SelectableBatchIds(kGlBatchModule);
  cboBatch.SetItems(ids);
  firstBatchId_ = ids.empty() ? std::string() : ids.front();
  ClearCurrentBatchRecord();
  OpenListFor(kNoBatchRecord);
  ApplyCommands();
  if (firstBatchId_.empty()) return;  // the show handler tells the user and closes
  cboBatch.SetText(firstBatchId_);
  SelectBatch(firstBatchId_);
  if (cboBatch.CanFocus()) cboBatch.SetFocus();
}

// --- Batch selection ---------------------------------------------------------------------------

void TfrmGltranb::SelectBatch(const std::string& typed) {
  std::string id = UpperCase(Trim(typed));
  const auto& items = cboBatch.Items();
  if (id.empty() || std::find(items.begin(), items.end(), id) == items.end()) id = firstBatchId_;
  if (id.empty()) return;
  if (cboBatch.Text() != id) cboBatch.SetText(id);
  const std::optional<TBatchRow> batch = FindBatch(kGlBatchModule, id);
  if (!batch) return;
  SetCurrentBatch(*batch);
  staBatchdesc.SetCaption(BatchText(*batch));
  if (MayUseBatch(*batch)) {
    LoadBatch();
    return;
  }
  ClearCurrentBatchRecord();
  OpenListFor(kNoBatchRecord);
  loadedBatchText_.clear();
  ApplyCommands();
  ShowValerror();
  ShowWarning(SBatchNotAuthorised);
  if (cboBatch.CanFocus()) cboBatch.SetFocus();
}

void TfrmGltranb::LoadBatch() {
  const int32_t record = SettingsBlock[slot::CurrentBatchRecord].AsInteger();
  if (cboBatch.Text() != loadedBatchText_ && record > 0) {
    OpenListFor(record);
    loadedBatchText_ = cboBatch.Text();
  }
  ApplyCommands();
  ShowValerror();
}

void TfrmGltranb::ApplyCommands() {
  if (transferMode_) return;
  const TGlManagerCommands c = GlCommandsForBatch(batchesOn_, SettingsBlock[slot::CurrentBatchRecord].AsInteger(),
                                                  SettingsBlock[slot::CurrentBatchLocked].AsBoolean());
  cmdAdd.SetEnabled(c.Add);
  cmdChange.SetEnabled(c.Change);
  cmdCantran.SetEnabled(c.Cancel);
  cmdDelete.SetEnabled(c.Delete);
  cmdLock.SetEnabled(c.Lock);
  cmdTransfer.SetEnabled(c.Transfer);
  cmdDisplay.SetEnabled(c.Display);
  cmdValidate.SetEnabled(c.Validate);
  cmdList.SetEnabled(c.List);
  cmdPrint.SetEnabled(c.Print);
  cmdSearch.SetEnabled(true);
  cboBatch.SetEnabled(true);
}

void TfrmGltranb::ShowValerror() {
  std::string text;
  if (ListOpen()) {
    TTabraQuery& q = ListQuery();
    if (q.Active() && !q.IsEmpty()) text = q.FieldByName("valerror")->AsString();
  }
  lblValerror.SetCaption(text);
}

void TfrmGltranb::FocusList() {
  if (grdList.CanFocus()) grdList.SetFocus();
}

void TfrmGltranb::ReloadAfter(int32_t key) {
  ReloadAndLocate(key);
  ShowValerror();
  FocusList();
}

// --- The current row ---------------------------------------------------------------------------

TGlFacts TfrmGltranb::CurrentFacts() {
  TTabraQuery& q = ListQuery();
  TGlFacts t;
  t.Date = q.FieldByName("trandate")->AsDateTime();
  t.Locked = FieldTrue(q, "locked");
  t.Cancelled = FieldTrue(q, "cancelled");
  t.Printed = FieldTrue(q, "printed");
  return t;
}

std::string TfrmGltranb::CurrentReference() { return ListQuery().FieldByName("tranno")->AsString(); }

bool TfrmGltranb::Refused(const std::string& refusal) {
  if (refusal.empty()) return false;
  ShowWarning(refusal);
  FocusList();
  return true;
}

std::string TfrmGltranb::RowStyle(int record) {
  if (!Trim(grdList.RecordValue(record, "valerror")).empty()) return "YellowOnBlack";
  return {};
}

// --- Add, Change, Display ----------------------------------------------------------------------

void TfrmGltranb::OpenEntry(TEntryMode mode) {
  const int32_t key = CurrentKey();
  if (mode == TEntryMode::Add && SettingsBlock[slot::CurrentBatchRecord].AsInteger() <= 0) return;
  if (mode != TEntryMode::Add && key <= 0) return;
  if (mode == TEntryMode::Change && Refused(GlChangeRefusal(CurrentFacts(), CurrentChangeContext()))) return;
  const int32_t code = mode == TEntryMode::Add      ? code::GlTransactionsAdd
                       : mode == TEntryMode::Change ? code::GlTransactionsChange
                                                    : code::GlTransactionsDisplay;
  const int32_t saved = RunDetail(kGltrandScreen, code);
  if (saved > 0) {
    ReloadAndLocate(saved);
    SettingsBlock[slot::SelectedRecord] = Variant(0);
  }
  ShowValerror();
  FocusList();
}

// --- Cancel and uncancel -----------------------------------------------------------------------

void TfrmGltranb::cmdCantranClick() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!CheckModuleAccess(code::GlTransactionsCancel, false, "")) return;
  const TGlFacts tran = CurrentFacts();
  if (Refused(GlCancelRefusal(tran, CurrentChangeContext()))) return;
  const std::string reference = CurrentReference();
  if (tran.Cancelled) {
    if (!ConfirmNo(SGlUncancelQuestion)) return FocusList();
    SaveInTransaction({"gltran", "userlog"}, [&] {
      RunSql("update gltran set cancelled=False where record=:nRecord", {{"nRecord", Variant(key)}});
      WriteUserLog("Uncancel GL Transaction", "UNCANCEL", reference);
    }, SGlNotUncancelled, this);
  } else {
    if (!ConfirmNo(SGlCancelQuestion)) return FocusList();
    SaveInTransaction(kGlWriteTables, [&] {
      CancelGlTransaction(ListQuery(), true);
      WriteUserLog("Cancel GL Transaction", "CANCEL", reference);
    }, SGlNotCancelled, this);
  }
  ReloadAfter(key);
}

// --- Delete ------------------------------------------------------------------------------------

void TfrmGltranb::cmdDeleteClick() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!CheckModuleAccess(code::GlTransactionsDelete, false, "")) return;
  if (Refused(GlDeleteRefusal(CurrentFacts(), CurrentChangeContext()))) return;
  if (!ConfirmNo(SGlDeleteQuestion)) return FocusList();
  const std::string reference = CurrentReference();
  SaveInTransaction(kGlWriteTables, [&] {
    const TSqlArgs record{{"nRecord", Variant(key)}};
    WriteUserLog("Delete GL Tran", "DELETE", reference);
    // The invoices the transaction paid, noted before their applications go.
    struct TPaid {
      int32_t Party;
      std::string Invref;
      bool Debtor;
    };
    std::vector<TPaid> paid;
    auto apps = NewQuery();
    SetQuerySql(*apps, "select arprecno, invref, debtor from arpgl where gltranrecno=:nRecord", record);
    for (apps->Open(); !apps->Eof(); apps->Next()) {
      paid.push_back({apps->FieldByName("arprecno")->AsInteger(), apps->FieldByName("invref")->AsString(),
                      apps->FieldByName("debtor")->AsBoolean()});
    }
    apps->Close();
    UnpostGeneralLedger("GLTRAN", key, true);
    RunSql("delete from arpgl where gltranrecno=:nRecord", record);
    RunSql("delete from arledger where tranrecno=:nRecord and trantype='GLTRAN'", record);
    RunSql("delete from apledger where tranrecno=:nRecord and trantype='GLTRAN'", record);
    for (const TPaid& p : paid) RecalcInvoiceLeft(p.Party, p.Invref, p.Debtor ? "ar" : "ap");
    RunSql("delete from gltran where record=:nRecord", record);
  }, SGlNotDeleted, this);
  // Done or failed: the list shows what is stored, on the row at the same place.
  ReloadAfter(key);
}

// --- Lock --------------------------------------------------------------------------------------

void TfrmGltranb::cmdLockClick() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  const TGlFacts tran = CurrentFacts();
  if (Refused(GlLockRefusal(tran, CurrentChangeContext()))) return;
  if (!CheckModuleAccess(code::GlTransactionsLock, false, "")) return;
  if (!ConfirmNo(GlLockQuestion(tran.Locked))) return FocusList();
  const std::string reference = CurrentReference();
  SaveInTransaction({"gltran", "userlog"}, [&] {
    RunSql("update gltran set locked=:lLocked where record=:nRecord",
           {{"lLocked", Variant(!tran.Locked)}, {"nRecord", Variant(key)}});
    WriteUserLog(std::string(tran.Locked ? "Unlock" : "Lock") + " GL Transaction", tran.Locked ? "UNLOCK" : "LOCK",
                 reference);
  }, GlLockFailure(tran.Locked), this);
  ReloadAfter(key);
}

// --- Validate ----------------------------------------------------------------------------------

void TfrmGltranb::cmdValidateClick() {
  if (!ListOpen() || ListQuery().IsEmpty()) return;
  int32_t errors = 0;
  {
    TBusyScope busy(this);
    staStatus.SetCaption("Validating...");
    prgGauge.SetVisible(true);
    auto restore = ScopeExit([this] {
      staStatus.SetCaption("");
      prgGauge.SetVisible(false);
    });
    errors = ValidateGlTransaction(ListQuery(), nullptr, &prgGauge, true, "gltran");
    staStatus.SetCaption("Completed");
  }
  WriteUserLog("Validate GL Transactions", "VALIDATE", SettingsBlock[slot::CurrentBatchId].AsString());
  ShowValerror();
  if (errors > 0) ShowError(GlValidationMessage(errors));
  else ShowInformation(GlValidationMessage(0));
  FocusList();
}

// --- List and Print ----------------------------------------------------------------------------

void TfrmGltranb::ListOrPrint(bool print) {
  if (CurrentKey() <= 0) return;
  const int32_t code = print ? code::VouchersAndReceiptsPrint : code::GlTransactionListPrint;
  if (!CheckModuleAccess(code, false, "")) return;
  RunScreen(print ? kGlVoucherPrintScreen : kGlReportsScreen, code);
  FocusList();
}

// --- Search ------------------------------------------------------------------------------------

void TfrmGltranb::cmdSearchClick() {
  SettingsBlock[slot::SearchBatchId] = Variant(std::string());
  SettingsBlock[slot::SearchRecord] = Variant(0);
  RunScreen(kGlSearchScreen, static_cast<int32_t>(Tag()));
  const std::string id = SettingsBlock[slot::SearchBatchId].AsString();
  const int32_t record = SettingsBlock[slot::SearchRecord].AsInteger();
  if (id.empty() || record <= 0) return;
  SelectBatch(id);
  if (ListOpen()) ListQuery().Locate("record", Variant(record), {});
  ShowValerror();
  FocusList();
}

// --- Transfer ----------------------------------------------------------------------------------

void TfrmGltranb::cmdTransferClick() {
  if (CurrentKey() <= 0) return;
  if (Refused(GlTransferRefusal(CurrentFacts(), CurrentChangeContext()))) return;
  if (!CheckModuleAccess(code::GlTransactionsTransfer, false, "")) return;
  transferMode_ = true;
  for (TControl* c : std::initializer_list<TControl*>{&cboBatch, &cmdSearch, &cmdAdd, &cmdChange, &cmdDisplay,
                                                      &cmdCantran, &cmdDelete, &cmdLock, &cmdValidate,
                                                      &cmdTransfer}) {
    c->SetEnabled(false);
  }
  cmdList.SetVisible(false);
  cmdPrint.SetVisible(false);
  for (TControl* c : std::initializer_list<TControl*>{&lblBatchto, &edtBatchto, &cmdStart}) c->SetVisible(true);
  cmdClose.SetCaption("Cancel");
  cmdClose.SetCancel(false);
  targetColor_ = edtBatchto.Color();
  edtBatchto.SetText("");
  CheckTarget();
  edtBatchto.SetFocus();
}

void TfrmGltranb::MarkTarget(const std::string& message) {
  edtBatchto.SetHint(message);
  edtBatchto.SetShowHint(!message.empty());
  edtBatchto.SetColor(message.empty() ? targetColor_ : clYellow);
  cmdStart.SetEnabled(message.empty());
}

std::string TfrmGltranb::CheckTarget() {
  if (!transferMode_) return {};
  const std::string target = UpperCase(Trim(edtBatchto.Text()));
  std::optional<TBatchRow> found;
  if (!target.empty()) found = FindBatch(kGlBatchModule, target);  // bound: the ID is typed
  const std::string message = TransferTargetMessage(target, cboBatch.Text(), found);
  MarkTarget(message);
  return message;
}

void TfrmGltranb::cmdStartClick() {
  if (!transferMode_ || !CheckTarget().empty()) return;
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  const std::string target = UpperCase(Trim(edtBatchto.Text()));
  if (!ConfirmNo(GlTransferQuestion(target))) return;
  const std::string reference = CurrentReference(), source = cboBatch.Text();
  SaveInTransaction({"gltran", "userlog"}, [&] {
    // Read again inside the transaction: the target may have gone since it was checked.
    const std::optional<TBatchRow> batch = FindBatch(kGlBatchModule, target);
    if (!batch) throw std::runtime_error("The target batch " + target + " no longer exists");
    RunSql("update gltran set batchrecno=:nBatchrecno where record=:nRecord",
           {{"nBatchrecno", Variant(batch->Record)}, {"nRecord", Variant(key)}});
    WriteUserLog("Transfer GL Transactions", "TRANSFER", GlTransferLogText(reference, source, target));
  }, SGlNotTransferred, this);
  LeaveTransferMode();
  ReloadAfter(key);
}

void TfrmGltranb::LeaveTransferMode() {
  if (!transferMode_) return;
  transferMode_ = false;
  MarkTarget("");
  edtBatchto.SetText("");
  for (TControl* c : std::initializer_list<TControl*>{&lblBatchto, &edtBatchto, &cmdStart}) c->SetVisible(false);
  cmdList.SetVisible(true);
  cmdPrint.SetVisible(true);
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  ApplyCommands();
  FocusList();
}

}  // namespace tb::ledger
