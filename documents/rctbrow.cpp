/*
 * Runs the document manager window for several kinds of document, with one row of kind data, found
 * by the module code, deciding its columns, buttons, tables and rules. The first showing opens the
 * shared lookups and loads a chosen batch, the temporary batch or every batch. Commands then act
 * on the current list row: they check the kind's rules and the user's access, ask where needed,
 * write inside a transaction and read the list again. Settings slots carry the current batch, the
 * search answer and the selected record between this window and the screens it runs. Created
 * invoices take a path of their own, in which the whole list is validated and then posted to a
 * target batch.
 */
#include "documents/rctbrow.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/checks/docverify.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/forms/loadedrows.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/applookups.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/createdpost.h"
#include "documents/item2invbrules.h"
#include "documents/rctbrowrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

const TDocKindRow& KindOfTag(int32_t tag) {
  // A code the manager does not know is the opener's fault, never another kind's documents.
  const TDocKindRow* row = DocKindOfBrowseCode(tag);
  if (row == nullptr) throw std::invalid_argument("The document manager does not know the module code " + std::to_string(tag));
  return *row;
}

TBrowseCodes CodesOf(const TDocKindRow& kind) {
  return {.Add = kind.Codes.Add, .Change = kind.Codes.Change, .Display = kind.Codes.Display, .Delete = kind.Codes.Delete};
}

// The lookups the entry forms of a priced kind read while the manager is open.
constexpr const char* kPricedLookups =
    "_sp_paytype_arptype_area_cctype_bankname_stokdat_price_taxcode_arship_country_currency_gltype_";

}  // namespace

// The base class is built before the member kind_ exists, so its arguments look the kind up again
// from the tag. An unknown code throws during this step, before any button or column is set up.
TfrmRctbrow::TfrmRctbrow(int32_t tag)
    : TBatchManagerForm("frmRctbrow", std::string(KindOfTag(tag).Caption), CodesOf(KindOfTag(tag)),
                        TBrowseList::Shared(std::string(KindOfTag(tag).HeaderTable),
                                            std::string(KindOfTag(tag).ListQuery)),
                        {.BatchModule = std::string(KindOfTag(tag).BatchModule),
                         .ChoosesBatch = documents::ChoosesBatch(KindOfTag(tag), SettingsBlock[slot::BatchesOn].AsBoolean()),
                         .BatchDescName = "lblBatchDesc",
                         .ExcludeSlot = slot::ExcludeBatchId}),
      cmdAddfrom(this, "cmdAddfrom"),
      cmdCanrct(this, "cmdCanrct"),
      kind_(KindOfTag(tag)) {
  SetTag(tag);
  SetEnterAsTab(true);  // Enter moves to the next control (the list and the batch box take theirs first)

  // The kind's own buttons, stacked after Display; those the kind lacks are not placed at all.
  if (kind_.Codes.Cancel != 0) AddListButton(cmdCanrct, "Ca&ncel");
  // The button is a member whatever the kind, so one that was not placed must also be hidden. The
  // same pairing of AddListButton and SetVisible is kept for the buttons below, and the two
  // conditions must stay equal.
  cmdCanrct.SetVisible(kind_.Codes.Cancel != 0);
  // Supplies the table, texts and log entry for deleting; the rules and the row writes are in
  // DeleteRefusal and DeleteRecord. MoreTables is the same table list that cancelling uses for its
  // transaction.
  SetDeleteRule({.Table = std::string(kind_.HeaderTable),
                 .Question = DeleteQuestion(kind_),
                 .Refusal = SNotDeleted,
                 .LogModule = std::string(kind_.Caption) + ": Delete Transaction",
                 .LogField = std::string(kind_.NumberField),
                 .MoreTables = DocCommandTables(kind_)});
  // Created invoices get neither Lock nor Validate, since validation runs as part of posting.
  // Another kind with ValidateAndTransfer set has Validate in either case, but Transfer only when
  // the user chooses a batch.
  const bool created = kind_.Id == TDocKindId::CreatedInvoice;
  const bool lock = kind_.Codes.Lock != 0 && !created;
  const bool validate = kind_.ValidateAndTransfer && !created;
  // Created invoices post to a batch through the transfer mode ("P&ost To").
  const bool transfer = kind_.ValidateAndTransfer && (ChoosesBatch() || created);
  if (kind_.Codes.AddFrom != 0) AddListButton(cmdAddfrom, "Add &From");
  if (lock) AddListButton(cmdLock, "L&ock");
  if (validate) AddListButton(cmdValidate, "&Validate");
  if (transfer) AddListButton(cmdTransfer, created ? "P&ost To" : "&Transfer");
  if (kind_.Codes.List != 0) AddListButton(cmdList, "L&ist");
  if (kind_.PrintButton) AddListButton(cmdPrint, "&Print");
  if (ChoosesBatch()) AddListButton(cmdSearch, "Searc&h");
  cmdAddfrom.SetVisible(kind_.Codes.AddFrom != 0);
  cmdLock.SetVisible(lock);
  cmdValidate.SetVisible(validate);
  cmdTransfer.SetVisible(transfer);
  cmdList.SetVisible(kind_.Codes.List != 0);
  cmdPrint.SetVisible(kind_.PrintButton);
  cmdSearch.SetVisible(ChoosesBatch());
  SetUpColumns();

  grdList.OnGetRowStyle = [this](TDBGrid&, int record) { return RowStyle(record); };
  cmdAddfrom.OnClick = [this](TUiComponent&) { cmdAddfromClick(); };
  cmdCanrct.OnClick = [this](TUiComponent&) { cmdCanrctClick(); };
  // The lookups are closed when the window closes, and the destructor repeats the call for a form
  // destroyed without closing.
  AddCloseHandler([this] { OpenLookups(false); });
  WireManager({});
}

TfrmRctbrow::~TfrmRctbrow() {
  // If the close handler has already run, lookupsOpen_ is false and this call returns at once.
  SwallowError([this] { OpenLookups(false); });  // a destructor cannot report; closing is best effort
}

// No detail form is built here: OpenEntry and Add From run the entry as a separate screen through
// RunDetail.
std::unique_ptr<TForm> TfrmRctbrow::NewDetailForm(TEntryMode, int32_t) { return nullptr; }

std::string TfrmRctbrow::EntryScreen() const {
  return kind_.Id == TDocKindId::StockAdjustment ? kRctdetScreen : kSalesdetScreen;
}

// --- Set-up ------------------------------------------------------------------------------------

void TfrmRctbrow::SetUpColumns() {
  const TFieldGrid g;
  // The number and name columns take their field names from the kind, so the list query of each
  // kind must return those fields. The date column is one unit narrower unless the kind asks for a
  // wide date.
  std::vector<TGridColumn> columns = {
      {.FieldName = "date", .Caption = "Date", .Width = g.DateWidth - (kind_.WideDate ? 0 : g.Unit),
       .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
      {.FieldName = std::string(kind_.NumberField), .Caption = std::string(kind_.NumberCaption),
       .Width = g.CodeWidth},
      {.FieldName = std::string(kind_.NameField), .Caption = std::string(kind_.NameCaption),
       .Width = g.FieldWidth + g.ShortWidth},
  };
  if (kind_.AmountShown) {
    columns.push_back({.FieldName = "netamt", .Caption = "Amount", .Width = g.AmountWidth,
                       .DisplayFormat = "#,0.00;-#,0.00", .Alignment = taRightJustify});
  }
  // For created invoices the three flag columns are added but hidden. The P column also needs the
  // kind's PrintedColumn.
  const bool statusColumns = kind_.Id != TDocKindId::CreatedInvoice;
  for (auto [field, caption, shown] : {std::tuple{"locked", "L", statusColumns}, {"cancelled", "C", statusColumns},
                                       {"printed", "P", statusColumns && kind_.PrintedColumn}}) {
    columns.push_back({.FieldName = field, .Caption = caption, .Width = g.ShortWidth / 2,
                       .Alignment = taCenter, .Visible = shown, .EditKind = TGridEditKind::CheckBox});
  }
  // The hidden columns are there for RowStyle, which reads them from the grid by field name. Each
  // is added under the same kind flag that RowStyle tests before reading it, so a change to one
  // condition needs the same change in the other.
  columns.push_back({.FieldName = "valerror", .Visible = false});
  if (kind_.CashSaleColumn) columns.push_back({.FieldName = "cashsale", .Visible = false});
  if (kind_.TakenOverColumn) columns.push_back({.FieldName = "invrecno", .Visible = false});
  if (kind_.InUseColumn) columns.push_back({.FieldName = "inuse", .Visible = false});
  SetListColumns(std::move(columns));
}

void TfrmRctbrow::OpenLookups(bool open) {
  // Repeated calls with the same state do nothing, which keeps each opening matched by a single
  // closing. The list below depends only on kind_, so closing names the same queries that were
  // opened.
  if (open == lookupsOpen_) return;
  // Set before the queries are touched: if opening fails halfway, the flag is already true and the
  // later close still goes through.
  lookupsOpen_ = open;
  std::string list = "_prefer_" + std::string(kind_.DebtorSide ? "ardata" : "apdata") + "_";
  // Names are separated by single underscores. "glac_" already ends in one, so the + 1 skips the
  // one that starts kPricedLookups, giving "_prefer_ardata_glac_sp_paytype_..." for a debtor kind.
  if (kind_.Id != TDocKindId::StockAdjustment) list += "glac_" + std::string(kPricedLookups + 1);
  if (kind_.Id == TDocKindId::Quotation) list += "quote_";
  if (kind_.Id == TDocKindId::PurchaseOrder) list += "porder_";
  OpenQueries(list, open);
}

void TfrmRctbrow::OpenListFor(int32_t firstBatch, int32_t lastBatch) {
  TTabraQuery& q = ListQuery();
  grdList.BeginUpdate();
  // The grid is released on leaving the method, also when opening the query throws; otherwise it
  // would stay frozen.
  auto update = ScopeExit([this] { grdList.EndUpdate(); });
  q.Close();
  // A list query without batch parameters is opened as it is, and the two batch bounds are then
  // ignored. Only the first name is tested, so a query that has it must have the second as well.
  if (q.Params().FindParam("nBatchrecno1") != nullptr) {
    q.ParamByName("nBatchrecno1")->SetValue(Variant(firstBatch));
    q.ParamByName("nBatchrecno2")->SetValue(Variant(lastBatch));
  }
  q.Open();
}

// --- Opening -----------------------------------------------------------------------------------

void TfrmRctbrow::FirstShow() {
  TBusyScope busy(nullptr);
  SettingsBlock[slot::CurrentTranType] = Variant(std::string(kind_.BatchModule));
  const std::string module(kind_.BatchModule);
  TBrowseForm::FirstShow();
  OpenLookups(true);
  if (ChoosesBatch()) {
    OpenBatchBox();
    return;
  }
  if (kind_.Id == TDocKindId::CreatedInvoice) {
    const std::optional<TBatchRow> batch = FindBatch(module, "!!TEMP");
    // Without a temporary batch both bounds become kNoBatchRecord, and ShowFixedBatch receives the
    // empty batch instead of a record read from nothing.
    const int32_t record = batch ? batch->Record : kNoBatchRecord;
    cboBatch.SetText(STempBatchId);  // hidden; the source the target check compares with
    ShowFixedBatch(batch, record, record);
  } else {
    ShowFixedBatch(FirstBatchOfModule(module), 1, 99999);  // every batch (quotations and orders list every document)
  }
}

// --- Commands enabled ------------------------------------------------------------------------

void TfrmRctbrow::ApplyCommands() {
  // In transfer mode the buttons are left as that mode set them; applying the batch rules here
  // would enable commands in the middle of a transfer.
  if (InTransferMode()) return;
  // What is enabled depends on the current batch in the settings slots and not on the current row.
  // Rules about a single document are checked when its command is clicked.
  const TManagerCommands c = CommandsForBatch(ChoosesBatch(), SettingsBlock[slot::CurrentBatchRecord].AsInteger(),
                                              SettingsBlock[slot::CurrentBatchLocked].AsBoolean());
  cmdAdd.SetEnabled(c.Add);
  cmdAddfrom.SetEnabled(c.AddFrom);
  cmdChange.SetEnabled(c.Change);
  cmdDisplay.SetEnabled(c.Display);
  cmdLock.SetEnabled(c.Lock);
  // Cancel and Delete follow the rule of Lock: a batch that is not locked.
  cmdCanrct.SetEnabled(c.Lock);
  cmdDelete.SetEnabled(c.Lock);
  cmdValidate.SetEnabled(c.Validate);
  cmdTransfer.SetEnabled(c.Transfer);
  cmdList.SetEnabled(c.List);
  cmdPrint.SetEnabled(c.Print);
  cmdSearch.SetEnabled(c.Search);
}

// --- The current row ---------------------------------------------------------------------------

TDocFacts TfrmRctbrow::CurrentFacts() {
  // Reads the list row under the cursor, so the values are as old as the last reading of the list.
  // Callers that need the stored state reload first, as OpenEntry and DeleteRefusal do.
  TTabraQuery& q = ListQuery();
  TDocFacts d;
  d.Date = q.FieldByName("date")->AsDateTime();
  d.Owner = q.FieldByName("userrecno")->AsInteger();
  d.Locked = FieldFlag(q, "locked");
  d.Cancelled = FieldFlag(q, "cancelled");
  d.Printed = FieldFlag(q, "printed");
  // The kind is tested first so that the field is not asked for in a query that does not have it.
  d.InUse = kind_.InUseColumn && FieldFlag(q, "inuse");
  if (kind_.TakenOverColumn) d.TakenOverBy = Trim(q.FieldByName("assinvno")->AsString());
  return d;
}

// Takes a copy of the current row, which stays the same when the list is read again or its cursor
// moves. Cancel and Delete pass it on to the functions that write the rows.
TDocRow TfrmRctbrow::CurrentDocRow() {
  TTabraQuery& q = ListQuery();
  TDocRow row;
  row.Record = CurrentKey();
  row.Number = CurrentNumber();
  // Not every list has this field, hence FindField and the null test; without a value Party keeps
  // its default.
  if (const TField* party = q.FindField("arprecno"); party != nullptr && !party->IsNull()) row.Party = party->AsInteger();
  row.FromConsignment = kind_.Id == TDocKindId::DebtorInvoice && FieldFlag(q, "fromcsn");
  row.Facts = CurrentFacts();
  return row;
}

std::string TfrmRctbrow::CurrentNumber() {
  return ListQuery().FieldByName(std::string(kind_.NumberField))->AsString();
}

std::string TfrmRctbrow::RowStyle(int record) {
  // The order of the tests is the order of priority: a validation error hides the colour for a
  // document taken over or in use, and that hides the bold of a cash sale. A cash sale with an
  // error is therefore shown as YellowOnBlack.
  if (!Trim(grdList.RecordValue(record, "valerror")).empty()) return "YellowOnBlack";
  if (kind_.TakenOverColumn) {
    const std::string inv = grdList.RecordValue(record, "invrecno");
    // Both an empty text and "0" mean that no invoice has taken the document over.
    if (!inv.empty() && inv != "0") return "BlackOnAqua";
  }
  if (kind_.InUseColumn && grdList.RecordValue(record, "inuse") == "True") return "BlackOnAqua";
  if (kind_.CashSaleColumn && grdList.RecordValue(record, "cashsale") == "True") {
    // Bold comes in an even and an odd style, so cash sales keep the alternating row pattern.
    return record % 2 == 0 ? "cxStyleEvenBold" : "cxStyleOddBold";
  }
  return {};
}

// --- Add, Add From, Change, Display ------------------------------------------------------------

void TfrmRctbrow::OpenEntry(TEntryMode mode) {
  // Adding needs no current row; Change and Display stop when there is none. The document is
  // reloaded before the refusal rules run, so a lock or cancellation made elsewhere is seen here.
  const int32_t key = CurrentKey();
  if (mode != TEntryMode::Add && key <= 0) return;
  // The entry loads the document as stored now (the list may show it as it was before another
  // workstation changed it); a document gone meanwhile opens nothing.
  if (mode != TEntryMode::Add && !ReloadAndLocate(key)) return FocusList();
  const int32_t code = mode == TEntryMode::Add      ? kind_.Codes.Add
                       : mode == TEntryMode::Change ? kind_.Codes.Change
                                                    : kind_.Codes.Display;
  // A code of 0 means that the kind does not have this command.
  if (code == 0) return;
  if (mode == TEntryMode::Change) {
    if (Refused(ChangeRefusal(kind_, CurrentFacts(), CurrentChangeContext()))) return;
  }
  if (!CheckModuleAccess(code, false, "")) return;
  // A result above 0 is the record of the saved document, and the list moves to it. For a new
  // document this is a record the list did not hold before.
  const int32_t saved = RunDetail(EntryScreen(), code);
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

// The copy starts from the current row, so unlike Add this command needs one. The reload comes
// before the question, and a document deleted meanwhile ends the command there.
void TfrmRctbrow::cmdAddfromClick() {
  if (CurrentKey() <= 0 || kind_.Codes.AddFrom == 0) return;
  if (!ReloadAndLocate(CurrentKey())) return FocusList();  // copies the document as stored now
  if (!ConfirmNo(AddFromQuestion(kind_, CurrentNumber()))) return FocusList();
  if (!CheckModuleAccess(kind_.Codes.AddFrom, false, "")) return;
  const int32_t saved = RunDetail(EntryScreen(), kind_.Codes.AddFrom);
  if (saved > 0) {
    ReloadAndLocate(saved);
    SettingsBlock[slot::SelectedRecord] = Variant(0);
  }
  FocusList();
}

// --- Lock --------------------------------------------------------------------------------------

void TfrmRctbrow::cmdLockClick() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  // Locks or unlocks depending on the state read here. The question, the stored flag and the log
  // entry all use this one copy, so they cannot disagree with each other.
  const TDocFacts doc = CurrentFacts();
  if (Refused(LockRefusal(kind_, doc, CurrentChangeContext()))) return;
  if (!CheckModuleAccess(kind_.Codes.Lock, false, "")) return;
  if (!ConfirmNo(LockQuestion(kind_, doc.Locked))) return FocusList();
  const std::string number = CurrentNumber();
  const std::string table(kind_.HeaderTable);
  // The flag and its log row are saved in one transaction, so a failure leaves neither of them
  // behind.
  SaveInTransaction({table, "userlog"}, [&] {
    SetStoredFlag(table, "locked", !doc.Locked, key);
    WriteUserLog(Caption() + ": " + (doc.Locked ? "Unlock" : "Lock") + " Transaction",
                 doc.Locked ? "UNLOCK" : "LOCK", number);
  }, SLockNotChanged, this);
  // Done or failed: the list shows what is stored.
  ReloadAfter(key);
}

// --- Cancel, Uncancel and Delete ---------------------------------------------------------------

void TfrmRctbrow::cmdCanrctClick() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!CheckModuleAccess(kind_.Codes.Cancel, false, "")) return;
  // One button serves both directions: a cancelled document is uncancelled and any other is
  // cancelled. The direction comes from this copy of the row, which also goes to the rules and to
  // the writes.
  const TDocRow row = CurrentDocRow();
  if (Refused(CancelRefusal(kind_, row.Facts, CurrentChangeContext()))) return;
  const bool uncancel = row.Facts.Cancelled;
  if (!ConfirmNo(uncancel ? UncancelQuestion(kind_) : CancelQuestion(kind_))) return FocusList();
  const bool done = SaveInTransaction(DocCommandTables(kind_), [&] {
    if (uncancel) UncancelDocumentRows(kind_, row, Caption());
    else CancelDocumentRows(kind_, row, Caption());
  }, uncancel ? SNotUncancelled : SNotCancelled, this);
  // The slot is set only after success; a failed attempt leaves the earlier selection in place.
  if (done) SettingsBlock[slot::SelectedRecord] = Variant(key);
  // Done or failed: the list shows what is stored.
  ReloadAfter(key);
}

std::string TfrmRctbrow::DeleteRefusal(int32_t key) {
  // The rules read the row as it is stored now.
  if (!ReloadAndLocate(key)) return SNotDeleted;
  // Keeps the row that was checked, because DeleteRecord works from this copy and not from the
  // list. The namespace is spelled out in the next line since this method hides the function of
  // the same name.
  deleting_ = CurrentDocRow();
  return documents::DeleteRefusal(kind_, deleting_, CurrentChangeContext());
}

void TfrmRctbrow::DeleteRecord(int32_t key) {
  // DeleteRefusal must have run for the same key just before. Otherwise deleting_ describes
  // another document, and that document's rows would be deleted.
  if (deleting_.Record != key) throw std::logic_error("the row to delete was not checked");
  DeleteDocumentRows(kind_, deleting_);
}

// --- Validate ----------------------------------------------------------------------------------

void TfrmRctbrow::cmdValidateClick() {
  // Logged before the run, so the entry does not depend on the outcome.
  WriteUserLog(Caption() + ": Validate Transactions", "VALIDATE", cboBatch.Text());
  ValidateTransactions(true);
}

// Checks each document in the list and returns true if none has an error; a closed or empty list
// also counts as valid. Posting relies on this result before it writes anything.
bool TfrmRctbrow::ValidateTransactions(bool showSuccess) {
  TTabraQuery& q = ListQuery();
  if (!q.Active() || q.IsEmpty()) return true;
  TTabraQuery* party = FindSharedQuery(std::string(kind_.PartyQuery));
  if (party == nullptr) throw std::logic_error("The party list " + std::string(kind_.PartyQuery) + " is not loaded");
  int32_t errors = 0;
  {
    TBusyScope busy(this);
    // The loop walks the list's own query, so the current record is noted here and found again
    // afterwards. The grid is frozen meanwhile, so the moving cursor is not drawn.
    const int32_t remembered = CurrentKey();
    staStatus.SetCaption("Validating...");
    prgGauge.SetVisible(true);
    prgGauge.SetRange(0, q.RecordCount());
    prgGauge.SetPosition(0);
    grdList.BeginUpdate();
    auto restore = ScopeExit([&] {
      staStatus.SetCaption("");
      prgGauge.SetPosition(0);
      prgGauge.SetVisible(false);
      q.Locate("record", Variant(remembered), {});
      grdList.EndUpdate();
    });
    int64_t done = 0;
    // The verdicts are written in one transaction: one flush for the batch, not one per row.
    InCompanyTransaction({}, [&] {
      TVerifyRun run;  // each looked-up record read once for the batch
      run.TakeCreatedInvoices = kind_.Id == TDocKindId::CreatedInvoice;
      for (q.First(); !q.Eof(); q.Next()) {
        // errors is passed in to be counted up across the documents; the total picks the message
        // and the return value.
        VerifyDocument(*party, q, errors, std::string(kind_.Noun), kind_.VerifyKind, kind_.DebtorSide, run);
        prgGauge.SetPosition(++done);
      }
    });
    staStatus.SetCaption("Completed");
    prgGauge.SetPosition(prgGauge.Max());
  }
  // Called after the inner block has ended, when the cursor is back on the remembered row, so the
  // error shown is that of the row the user sees.
  ShowValerror();
  if (errors > 0) {
    ShowError(ValidationMessage(errors));
  } else if (showSuccess) {
    ShowInformation(ValidationMessage(0));
  }
  FocusList();
  return errors == 0;
}

// --- List and Print ----------------------------------------------------------------------------

void TfrmRctbrow::ListOrPrint(bool print) {
  const int32_t code = print ? kind_.Codes.Print : kind_.Codes.List;
  if (code == 0 || CurrentKey() <= 0) return;
  if (print) {
    // Checked for printing only, before the access check; listing goes on without the signature
    // files.
    if (const std::string missing = FindMissingSignatureFile(); !missing.empty()) {
      ShowError("Signature file " + missing + " could not be located");
      return;
    }
  }
  // A printed document may go out again if changes after printing are allowed or the user holds
  // the reprint right. The right is asked for only when the first two tests leave it open, so an
  // unprinted document never needs it.
  if (CurrentFacts().Printed && !CurrentChangeContext().ChangeAfterPrint &&
      !CheckModuleAccess(code::ReprintRelistPrintedDocuments, false, "")) {
    ShowWarning("Reprinting not allowed for " + std::string(kind_.Noun) + " transactions after they have been printed");
    FocusList();
    return;
  }
  if (!CheckModuleAccess(code, false, "")) return;
  RunScreen(kReportsScreen, code);
  FocusList();
}

// --- Search ------------------------------------------------------------------------------------

void TfrmRctbrow::cmdSearchClick() {
  // The search screen answers through these two slots. They are cleared first so that leaving it
  // without a choice is not read as the previous answer.
  SettingsBlock[slot::SearchBatchId] = Variant(std::string());
  SettingsBlock[slot::SearchRecord] = Variant(0);
  RunScreen(kSearchScreen, static_cast<int32_t>(Tag()));
  const std::string id = SettingsBlock[slot::SearchBatchId].AsString();
  if (id.empty()) return;
  cboBatch.SetText(id);
  // A batch the box does not offer (hidden, temporary) is loaded as found, under the same rule.
  const std::optional<TBatchRow> batch = FindBatch(std::string(kind_.BatchModule), id);
  if (batch && std::find(cboBatch.Items().begin(), cboBatch.Items().end(), id) == cboBatch.Items().end()) {
    ShowBatch(*batch);
  } else {
    SelectBatch(id);
  }
  const int32_t record = SettingsBlock[slot::SearchRecord].AsInteger();
  // The search may return a batch without a document, and the batch may not have opened a list;
  // the cursor moves only when both are there.
  if (record > 0 && ListOpen()) ListQuery().Locate("record", Variant(record), {});
  ShowValerror();
  FocusList();
}

// --- Transfer ----------------------------------------------------------------------------------

void TfrmRctbrow::cmdTransferClick() {
  if (CurrentKey() <= 0) return;
  if (Refused(TransferRefusal(kind_, CurrentFacts(), CurrentChangeContext()))) return;
  if (!CheckModuleAccess(kind_.Codes.Transfer, false, "")) return;
  // The two buttons belong to this class and not to the base form, so they are handed over for the
  // transfer mode to handle.
  EnterTransferMode({&cmdAddfrom, &cmdCanrct},
                    kind_.PrintButton && kind_.Id != TDocKindId::Quotation && kind_.Id != TDocKindId::PurchaseOrder);
}

void TfrmRctbrow::cmdStartClick() {
  // Posting takes the whole list and needs no current row, whereas a transfer moves only the
  // current document.
  if (CreatedInvoices()) return PostToTarget();
  if (CurrentKey() <= 0) return;
  RunTransfer({.Table = std::string(kind_.HeaderTable),
               .LogModule = Caption() + ": Transfer Transaction",
               .Number = CurrentNumber()});
}

// --- Post To (created invoices) ----------------------------------------------------------------

void TfrmRctbrow::PostToTarget() {
  // CheckTarget returns an empty text when the target is acceptable; it is asked again here
  // because the box may have changed since the mode was entered.
  if (!InTransferMode() || !CheckTarget().empty()) return;
  // The same cleaned text is used for the question, the lookup and the error message: " b12 "
  // becomes "B12".
  const std::string target = UpperCase(Trim(edtBatchto.Text()));
  if (!ConfirmNo("WARNING! It is advisable to perform a BACKUP before you use this module.\r\n"
                 "Are you sure you want to POST these invoices to batch " + target + "?")) {
    return;
  }
  // A single document with an error stops the posting of all of them, before anything is written.
  if (!ValidateTransactions(false)) {
    LeaveTransferMode();
    return;
  }
  TCreatedPosting posting;
  posting.TempBatch = SettingsBlock[slot::CurrentBatchRecord].AsInteger();
  {
    TTabraQuery& q = ListQuery();
    // The record numbers are collected before posting starts, so the posting does not depend on
    // the list's cursor. Their count is also the range of the gauge.
    for (q.First(); !q.Eof(); q.Next()) posting.Invoices.push_back(q.FieldByName("record")->AsInteger());
  }
  posting.Progress = [this](int32_t visited) { prgGauge.SetPosition(visited); };
  TCreatedPostResult result;
  staStatus.SetCaption("Posting...");
  prgGauge.SetVisible(true);
  prgGauge.SetRange(0, static_cast<int64_t>(posting.Invoices.size()));
  prgGauge.SetPosition(0);
  grdList.BeginUpdate();
  bool done = false;
  {
    // Restores the grid and the status line when the block ends, whether the posting succeeded or
    // not, and before any message is shown or the window closes.
    auto restore = ScopeExit([this] {
      grdList.EndUpdate();
      staStatus.SetCaption("");
      prgGauge.SetPosition(0);
      prgGauge.SetVisible(false);
    });
    done = SaveInTransaction(CreatedPostingTables(), [&] {
      // Read again inside the transaction: the target may have gone since it was checked.
      const std::optional<TBatchRow> batch = FindBatch(std::string(kind_.BatchModule), target);
      // Throwing inside the transaction abandons the posting, and done stays false.
      if (!batch) throw std::runtime_error("The target batch " + target + " no longer exists");
      posting.TargetBatch = batch->Record;
      if (FailPostingForTest) posting.FailBeforeItems = FailPostingForTest;
      // The invoices and the log row share the transaction, so a failure at either leaves nothing
      // posted. result is read only after done has been tested.
      result = PostCreatedInvoices(posting);
      WriteUserLog(Caption() + ": Post Items To Invoice", "POST", "");
    }, STransactionNotPosted, this);
  }
  LeaveTransferMode();
  if (!done) {
    // After a failure the list is read again with key 0, since no single document was being worked
    // on, and the window stays open for another try.
    ReloadAfter(0);
    return;
  }
  staStatus.SetCaption("Completed");
  ShowInformation(InvoicesPostedMessage(result.Visited));
  Close();
}

}  // namespace tb::documents
