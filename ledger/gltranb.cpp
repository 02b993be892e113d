/*
 * Runs the manager window for GL transactions: a list by batch, with commands that act on its
 * current row or on the batch. Cancel, delete and lock share one path: check the row and the
 * user's access, ask, write and log inside SaveInTransaction, then reload the list from what is
 * stored. Entry, printing and search open other screens instead. The current batch, the search
 * result and similar values pass between these screens through slots of SettingsBlock, so the
 * slots must be set or cleared before a screen runs and read after it.
 */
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
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/forms/loadedrows.h"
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
#include "platform/db/fieldread.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

// The shared lists the entry form and the commands read while the manager is open.
constexpr const char* kLookups[] = {"prefer", "batch", "mnpsmain", "glac", "area", "arptype",
                                    "sp",     "ardata", "apdata",  "taxcode", "gltype"};

// Every table a deletion or a cancel touches.
const std::vector<std::string> kGlWriteTables = {"gltran", "gltran2", "gledger", "arledger", "apledger",
                                                 "aledger", "asset",  "arpgl",   "userlog"};

}  // namespace

TfrmGltranb::TfrmGltranb()
    : TBatchManagerForm("frmGltranb", "Manage GL Transactions",
                        {.Add = code::GlTransactionsAdd, .Change = code::GlTransactionsChange,
                         .Display = code::GlTransactionsDisplay, .Delete = code::GlTransactionsDelete},
                        TBrowseList::Shared("gltran", "qryGltran"),
                        {.BatchModule = kGlBatchModule,
                         .ChoosesBatch = SettingsBlock[slot::BatchesOn].AsBoolean(),
                         .BatchDescName = "staBatchdesc",
                         .ExcludeSlot = slot::ExcludeGlBatchId}),
      cmdCantran(this, "cmdCantran") {
  AddListButton(cmdCantran, "Ca&ncel");
  AddListButton(cmdLock, "Loc&k");
  if (ChoosesBatch()) AddListButton(cmdTransfer, "Trans&fer");
  AddListButton(cmdValidate, "&Validate");
  AddListButton(cmdList, "Lis&t");
  AddListButton(cmdPrint, "&Print");
  if (ChoosesBatch()) AddListButton(cmdSearch, "Searc&h");
  // The two buttons exist whether or not they were added to the list above, so they are hidden
  // explicitly when the form works on one fixed batch.
  cmdTransfer.SetVisible(ChoosesBatch());
  cmdSearch.SetVisible(ChoosesBatch());
  SetUpColumns();

  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  grdList.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  cmdCantran.OnClick = [this](TUiComponent&) { cmdCantranClick(); };
  // Closing puts the posting batch back to 0, so that no batch of this form stays behind in the
  // shared settings, and releases the lookup tables.
  AddCloseHandler([this] {
    SettingsBlock[slot::PostingBatchRecord] = Variant(0);
    OpenLookups(false);
  });
  // This callback calls the delete handler directly and not through the button, so it has to test
  // Enabled itself; without that, a deletion could start while ApplyCommands has the command
  // switched off.
  WireManager([this] {
    if (cmdDelete.Enabled()) cmdDeleteClick();
  });
}

TfrmGltranb::~TfrmGltranb() {
  // Covers a form destroyed without its close handler having run. After a normal close
  // lookupsOpen_ is already false and the call does nothing.
  SwallowError([this] { OpenLookups(false); });  // a destructor cannot report; closing is best effort
}

// No detail form is made here: OpenEntry starts the entry through RunDetail with a screen
// constant.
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
  // The three flags share one narrow check-box layout. The first entry spells out std::tuple
  // because the element type of the list is deduced from it; the bare braces after it have no type
  // of their own.
  for (auto [field, caption] : {std::tuple{"locked", "L"}, {"cancelled", "C"}, {"printed", "P"}}) {
    columns.push_back({.FieldName = field, .Caption = caption, .Width = g.ShortWidth / 2, .Alignment = taCenter,
                       .EditKind = TGridEditKind::CheckBox});
  }
  // Kept out of sight, but RowStyle reads this field through the grid to decide a row's colour.
  columns.push_back({.FieldName = "valerror", .Caption = "Error", .Visible = false});
  SetListColumns(std::move(columns));
}

void TfrmGltranb::OpenLookups(bool open) {
  // Repeated calls with the same value do nothing. The flag is set before the loop, so an opening
  // that fails part-way still counts as open and the later close goes through all the tables.
  if (open == lookupsOpen_) return;
  lookupsOpen_ = open;
  for (const char* table : kLookups) OpenQueries(table, open);
}

void TfrmGltranb::OpenListFor(int32_t firstBatch, int32_t lastBatch) {
  TTabraQuery& q = ListQuery();
  grdList.BeginUpdate();
  // Ends the update on every way out: if Open throws, the grid would otherwise stay frozen between
  // BeginUpdate and EndUpdate.
  auto update = ScopeExit([this] { grdList.EndUpdate(); });
  // The query is closed first so that the new batch range takes effect when it opens again.
  q.Close();
  q.ParamByName("nBatchrecno1")->SetValue(Variant(firstBatch));
  q.ParamByName("nBatchrecno2")->SetValue(Variant(lastBatch));
  q.Open();
}

// --- Opening -----------------------------------------------------------------------------------

void TfrmGltranb::FirstShow() {
  TBusyScope busy(nullptr);
  // Set before the base class's FirstShow and the lookups, so that code reached from there already
  // finds this module's type.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string(kGlBatchModule));
  TBrowseForm::FirstShow();
  OpenLookups(true);
  if (ChoosesBatch()) {
    OpenBatchBox();
    return;
  }
  const std::optional<TBatchRow> batch = FirstBatchOfModule(kGlBatchModule);
  // Without batch selection the form works on the module's first batch. If there is none, the form
  // still opens, with kNoBatchRecord in place of a record number.
  const int32_t record = batch ? batch->Record : kNoBatchRecord;
  ShowFixedBatch(batch, record, record);
}

std::string TfrmGltranb::BatchDescription(const TBatchRow& b) const {
  return b.Description + (b.Locked ? " (Locked)" : "");
}

// --- Commands enabled ------------------------------------------------------------------------

void TfrmGltranb::ApplyCommands() {
  // In transfer mode the button states belong to that mode; a refresh here would switch ordinary
  // commands back on in the middle of a transfer.
  if (InTransferMode()) return;
  const TGlManagerCommands c = GlCommandsForBatch(ChoosesBatch(), SettingsBlock[slot::CurrentBatchRecord].AsInteger(),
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
  // Search and the batch box stay enabled whatever the state of the current batch, so the user can
  // still leave a locked batch for another one.
  cmdSearch.SetEnabled(true);
  cboBatch.SetEnabled(true);
}

// --- The current row ---------------------------------------------------------------------------

TGlFacts TfrmGltranb::CurrentFacts() {
  // Reads the list's current row and not the table, so the facts are as recent as the last load.
  // Callers make sure first that there is a current row.
  TTabraQuery& q = ListQuery();
  TGlFacts t;
  t.Date = q.FieldByName("trandate")->AsDateTime();
  t.Locked = FieldFlag(q, "locked");
  t.Cancelled = FieldFlag(q, "cancelled");
  t.Printed = FieldFlag(q, "printed");
  return t;
}

std::string TfrmGltranb::CurrentReference() { return ListQuery().FieldByName("tranno")->AsString(); }

std::string TfrmGltranb::RowStyle(int record) {
  // Text made up only of spaces counts as no error, so such a row keeps the default style.
  if (!Trim(grdList.RecordValue(record, "valerror")).empty()) return "YellowOnBlack";
  return {};
}

// --- Add, Change, Display ----------------------------------------------------------------------

void TfrmGltranb::OpenEntry(TEntryMode mode) {
  const int32_t key = CurrentKey();
  // Add needs a current batch but no row, while Change and Display need a row but do not test the
  // batch.
  if (mode == TEntryMode::Add && SettingsBlock[slot::CurrentBatchRecord].AsInteger() <= 0) return;
  if (mode != TEntryMode::Add && key <= 0) return;
  // The entry loads the transaction as stored now; one gone meanwhile opens nothing.
  if (mode != TEntryMode::Add && !ReloadAndLocate(key)) return FocusList();
  // Judged after the reload, so a lock or cancellation made at another workstation since the list
  // was read counts here. Display skips this test because it changes nothing.
  if (mode == TEntryMode::Change && Refused(GlChangeRefusal(CurrentFacts(), CurrentChangeContext()))) return;
  const int32_t code = mode == TEntryMode::Add      ? code::GlTransactionsAdd
                       : mode == TEntryMode::Change ? code::GlTransactionsChange
                                                    : code::GlTransactionsDisplay;
  const int32_t saved = RunDetail(kGltrandScreen, code);
  // A positive result is the record that was saved. For Add that key is new to the list, so the
  // list must be read again before the row can be found; an Add that saved nothing leaves the list
  // as it was.
  if (saved > 0) {
    ReloadAndLocate(saved);
    SettingsBlock[slot::SelectedRecord] = Variant(0);
  } else if (mode != TEntryMode::Add) {
    // Also after a Change or Display that saved nothing the list is read again: the entry may
    // have found its record changed or deleted at another workstation.
    ReloadAndLocate(key);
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
  // One button serves both directions, and the flag of the row as listed decides which question is
  // asked and which branch runs.
  if (tran.Cancelled) {
    if (!ConfirmNo(SGlUncancelQuestion)) return FocusList();
    // Uncancelling changes only the stored flag and adds a log row, so two tables are enough;
    // cancelling takes the whole kGlWriteTables list.
    SaveInTransaction({"gltran", "userlog"}, [&] {
      SetStoredFlag("gltran", "cancelled", false, key);
      WriteUserLog("Uncancel GL Transaction", "UNCANCEL", reference);
    }, SGlNotUncancelled, this);
  } else {
    if (!ConfirmNo(SGlCancelQuestion)) return FocusList();
    SaveInTransaction(kGlWriteTables, [&] {
      // A transaction another workstation deleted meanwhile has nothing left to cancel.
      if (StoredRowOf("gltran", key).empty()) throw EChangedElsewhere(true);
      // Takes the list query and not the key, so the list must still stand on the row whose key
      // was read at the top; moving or reloading it before this point would cancel another
      // transaction.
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
    // Collected in memory because the arpgl rows that name these invoices are deleted below, while
    // the recalculation needs them after that.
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
    // Other kinds of transaction store their own record numbers in tranrecno, so the same number
    // can occur under another trantype; the key alone could match rows that do not belong to this
    // transaction.
    RunSql("delete from arledger where tranrecno=:nRecord and trantype='GLTRAN'", record);
    RunSql("delete from apledger where tranrecno=:nRecord and trantype='GLTRAN'", record);
    // Has to follow the ledger deletes, since it works from the rows that remain. For an invoice
    // of 3000 with a payment of 100 from this transaction, 2900 was left; with the payment row
    // gone it is 3000 again. Run earlier, it would still find 2900.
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
    // The new value is the opposite of the flag read before the question. Question, stored flag,
    // log action and failure text all use that same reading, so they agree on the direction: a
    // locked row is stored as unlocked and logged as UNLOCK.
    SetStoredFlag("gltran", "locked", !tran.Locked, key);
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
    // The inner block ends the busy state and hides the gauge before any message box opens, and
    // does so too when the validation throws.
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
  // Logged whether or not errors were found. The reference is the batch id, not a transaction
  // number as in the other commands' log rows.
  WriteUserLog("Validate GL Transactions", "VALIDATE", SettingsBlock[slot::CurrentBatchId].AsString());
  ShowValerror();
  if (errors > 0) ShowError(ValidationMessage(errors));
  else ShowInformation(ValidationMessage(0));
  FocusList();
}

// --- List and Print ----------------------------------------------------------------------------

void TfrmGltranb::ListOrPrint(bool print) {
  if (CurrentKey() <= 0) return;
  // The same code is used for the access check and passed to the screen, so the right that is
  // tested is the one the screen is opened under.
  const int32_t code = print ? code::VouchersAndReceiptsPrint : code::GlTransactionListPrint;
  if (!CheckModuleAccess(code, false, "")) return;
  RunScreen(print ? kGlVoucherPrintScreen : kGlReportsScreen, code);
  FocusList();
}

// --- Search ------------------------------------------------------------------------------------

void TfrmGltranb::cmdSearchClick() {
  // Both slots are cleared first; otherwise a search closed without a choice would leave the
  // previous result in place and the form would jump to it.
  SettingsBlock[slot::SearchBatchId] = Variant(std::string());
  SettingsBlock[slot::SearchRecord] = Variant(0);
  RunScreen(kGlSearchScreen, static_cast<int32_t>(Tag()));
  const std::string id = SettingsBlock[slot::SearchBatchId].AsString();
  const int32_t record = SettingsBlock[slot::SearchRecord].AsInteger();
  if (id.empty() || record <= 0) return;
  // The batch comes first: the found record can be located only once the list holds the batch it
  // belongs to.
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
  // Only enters the mode; nothing is moved until cmdStartClick. The cancel button is passed along
  // because it belongs to this form and is not one the base class declares.
  EnterTransferMode({&cmdCantran}, true);
}

void TfrmGltranb::cmdStartClick() {
  // The row is tested again because the user may have moved in the list, or the list may have
  // changed, since transfer mode was entered.
  if (CurrentKey() <= 0) return;
  RunTransfer({.Table = "gltran", .LogModule = "Transfer GL Transactions", .Number = CurrentReference()});
}

}  // namespace tb::ledger
