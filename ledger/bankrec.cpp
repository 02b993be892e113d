/*
 * Lets a user mark the transactions of one bank account as cleared and print the reconciliation
 * from those marks. Extracting fills a work table for the account, dates and status, and the grid
 * edits that table through the shared query qryBankrec. The marks reach the ledger only through
 * WriteBack, which runs before another extraction, before the transaction manager or the print
 * dialog opens, and on closing. extracted_ tells whether the work table holds rows to act on, and
 * glrecno_ is the account, -1 when there is none. The query is borrowed, so closing gives back its
 * SQL and removes the handler set on it.
 */
#include "ledger/bankrec.h"

#include <stdexcept>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltranb.h"
#include "ledger/pbankrec.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "reports/repcon.h"

namespace tb::ledger {

namespace {

// Finds a GL account by its exact code and gives its record and trimmed name, or nothing when no
// account has that code. The field positions follow the order of the select list.
std::optional<std::pair<int32_t, std::string>> GlAccountOf(const std::string& code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, glname from glac where glcode=:cGlcode", {{"cGlcode", Variant(code)}});
  q->Open();
  if (q->Eof()) return std::nullopt;
  return std::make_pair(q->Fields()[0]->AsInteger(), Trim(q->Fields()[1]->AsString()));
}

}  // namespace

TfrmBankrec::TfrmBankrec() : TEntryForm("frmBankrec") {
  SetCaption(SBankrecCaption);
  grpCriteria.SetCaption("");
  grpRows.SetCaption("");
  edtBankcode.SetCharCase(TEditCharCase::UpperCase);
  edtBankcode.SetMaxLength(10);
  // The order matters: the chosen index is cast straight to TBankrecStatus when rows are
  // extracted.
  rdgStatus.SetItems({"A&ll", "Clea&red", "U&ncleared"});
  rdgStatus.SetItemIndex(0);
  rdgStatus.SetColumns(3);

  fields.Add("&Bank Code (F2):", edtBankcode).Width(TFieldWidth::Code).LabelUnits(12).Checked([this] {
    return CheckBankcode();
  });
  fields.Add("&Start Date", datDate1).Width(TFieldWidth::Date).LabelUnits(12);
  fields.Add("&End Date", datDate2).Follows(8).Width(TFieldWidth::Date);
  fields.Add("Status", rdgStatus).Units(40).Lines(2).LabelUnits(12);
  fields.Add("", grdGrid).Lines(10).Units(70);
  fields.Arrange();

  const TFieldGrid& g = fields.Grid();
  grdGrid.SetColumns({{.FieldName = "trandate", .Caption = "Date", .Width = g.ShortWidth, .DisplayFormat = "dd/mm/yyyy"},
                      {.FieldName = "tranno", .Caption = "Tran. Ref.", .Width = g.CodeWidth},
                      {.FieldName = "addref", .Caption = "Add. Ref.", .Width = g.CodeWidth},
                      {.FieldName = "debit", .Caption = "Debit", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00;#",
                       .Alignment = taRightJustify},
                      {.FieldName = "credit", .Caption = "Credit", .Width = g.AmountWidth,
                       .DisplayFormat = "#,0.00;-#,0.00;#", .Alignment = taRightJustify},
                      {.FieldName = "cleared", .Caption = "Cleared", .Width = g.ShortWidth * 3 / 4,
                       .EditKind = TGridEditKind::CheckBox},
                      {.FieldName = "cleardate", .Caption = "Clr Date", .Width = g.ShortWidth,
                       .DisplayFormat = "dd/mm/yyyy", .EditKind = TGridEditKind::Date}});
  grdGrid.SetEditable(true);

  const std::pair<TButton*, const char*> captions[] = {
      {&cmdOK, "Ex&tract"},          {&cmdTran, "Transacti&ons"}, {&cmdClear, "Toggle &Clear"},
      {&cmdUnClearAll, "&Unclear All"}, {&cmdClearall, "Clear &All"}, {&cmdPrint, "&Print"},
      {&cmdCancel, "Close"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdCancel.SetCancel(true);
  LayoutDialog(*this, g, {&grpCriteria, &grpRows},
               {&cmdOK, &cmdTran, &cmdClear, &cmdUnClearAll, &cmdClearall, &cmdPrint, &cmdCancel});
  AddStatusBarUnder(*this, g, {&cmdOK, &cmdTran, &cmdClear, &cmdUnClearAll, &cmdClearall, &cmdPrint, &cmdCancel},
                    staBar, "");
  SetSaveButton(cmdOK);
  // Only the bank code row was given a check, so the other rows are passed over.
  for (const TFieldRow& row : fields.Rows())
    if (row.Check) AddFieldCheck(*row.Control, row.Check);

  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdTran.OnClick = [this](TUiComponent&) { cmdTranClick(); };
  cmdClear.OnClick = [this](TUiComponent&) { cmdClearClick(cmdClear); };
  cmdUnClearAll.OnClick = [this](TUiComponent&) { cmdClearClick(cmdUnClearAll); };
  cmdClearall.OnClick = [this](TUiComponent&) { cmdClearClick(cmdClearall); };
  cmdPrint.OnClick = [this](TUiComponent&) { cmdPrintClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  edtBankcode.OnEnter = [this](TUiComponent&) { staBar.SetPanelText(0, "Press F2 To Select"); };
  edtBankcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Zeroing the key marks F2 as handled.
    key = 0;
    if (const auto chosen = PickCode(lookup::GlAccounts, Trim(edtBankcode.Text())); chosen && !chosen->empty()) {
      edtBankcode.SetText(*chosen);
      MarkField(edtBankcode, CheckBankcode());
    }
  };
  datDate1.OnExit = [this](TUiComponent&) {
    // A date left empty is replaced on leaving the field, so an extraction gets a real range.
    if (datDate1.Date() == TDateTime(0)) datDate1.SetDate(EmptyReconDate(true, ProgramDate));
  };
  datDate2.OnExit = [this](TUiComponent&) {
    if (datDate2.Date() == TDateTime(0)) datDate2.SetDate(EmptyReconDate(false, ProgramDate));
  };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // Every way of closing writes the marks back and remembers the choices.
  AddCloseHandler([this] {
    // Must come before the query is closed below, since WriteBack may still have to post the row
    // being edited.
    if (extracted_) WriteBack();
    grdGrid.SetDataSource(nullptr);
    if (work_ != nullptr) {
      if (work_->State() == dsEdit || work_->State() == dsInsert) work_->Cancel();
      // The handler captures this form, while the query lives on in the query module, so it must
      // not stay behind.
      work_->BeforePost = nullptr;
      work_->Close();
      // Reopen replaced the SQL; the text saved in FirstShow is put back for the next user of the
      // query.
      work_->SetSQLText(workSql_);
    }
    SaveReconPreferences(Trim(edtBankcode.Text()), datDate1.Date(), datDate2.Date());
    // Logged only when at least one mark was written while the form was open.
    if (written_)
      WriteUserLog(SBankrecCaption, "BANKREC",
                   BankrecLogRemarks(Trim(edtBankcode.Text()), datDate1.Date(), datDate2.Date()));
    // Closed only if this form opened it; if it was open before, someone else still counts on it.
    if (ownsRepctrl_) OpenQueries("repctrl", false);
    ownsRepctrl_ = false;
  });
}

// Detaches the grid even when the form is destroyed without its close handler having run.
TfrmBankrec::~TfrmBankrec() { grdGrid.SetDataSource(nullptr); }

// Borrows the work query, sets its handler and fills the criteria from the stored preferences.
// Nothing is extracted until the user asks for it.
void TfrmBankrec::FirstShow() {
  work_ = dtaQry != nullptr ? dtaQry->FindQuery("qryBankrec") : nullptr;
  if (work_ == nullptr) throw std::logic_error("The bank reconciliation needs the query module's qryBankrec");
  // Kept before Reopen changes it, so that closing can restore it.
  workSql_ = work_->SQLText();
  // A report container is made only when the program has none yet, and ownContainer_ then holds it
  // for this form.
  if (frmRepcon == nullptr) ownContainer_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
  if (TTabraQuery* repctrl = FindSharedQuery("qryRepctrl"); repctrl != nullptr && !repctrl->Active())
    ownsRepctrl_ = OpenQueries("repctrl", true);
  // A row unticked by its check box loses its clear date; Toggle Clear keeps it.
  work_->BeforePost = [this](TDataSet& ds) {
    TField* cleared = ds.FieldByName("cleared");
    // The value before the edit tells a row that was just unticked from one that was never
    // cleared. A null or empty old value counts as not cleared.
    const Variant before = cleared->OldValue();
    const bool wasCleared = !before.IsNullOrEmpty() && before.AsBoolean();
    if (!keepDate_ && wasCleared && !cleared->AsBoolean()) ds.FieldByName("cleardate")->Clear();
  };
  dtsWork_.SetDataSet(work_);
  auto q = NewQuery();
  SetQuerySql(*q, "select defcode4recon, defdate1recon, defdate2recon from prefer");
  q->Open();
  // A missing preferences row and an empty date are treated alike: ReconDates gets a null and
  // settles the date with the program's date at hand.
  const Variant d1 = q->Eof() || q->Fields()[1]->IsNull() ? Variant::Null() : Variant::FromDate(q->Fields()[1]->AsDateTime());
  const Variant d2 = q->Eof() || q->Fields()[2]->IsNull() ? Variant::Null() : Variant::FromDate(q->Fields()[2]->AsDateTime());
  const auto [date1, date2] = ReconDates(d1, d2, ProgramDate);
  datDate1.SetDate(date1);
  datDate2.SetDate(date2);
  edtBankcode.SetText(q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString()));
  // Sets glrecno_ and the caption from the remembered code, so Extract can be used without
  // retyping it.
  MarkField(edtBankcode, CheckBankcode());
  edtBankcode.SetFocus();
}

// Resolves the typed code to glrecno_ and glname_. Only a blank code gives a message; an unknown
// one returns "" with glrecno_ at -1, and Extract and Print turn that away when they are pressed.
std::string TfrmBankrec::CheckBankcode() {
  const std::string code = Trim(edtBankcode.Text());
  if (code.empty()) {
    glrecno_ = -1;
    return SBankcodeBlank;
  }
  auto account = GlAccountOf(code);
  // The look-up is offered only while the form is on screen, not when the code is checked during
  // loading.
  if (!account && Visible()) {
    // Not a GL code: the look-up offers every GL code from what was typed.
    if (const auto chosen = PickCode(lookup::GlAccounts, code); chosen && !chosen->empty()) {
      edtBankcode.SetText(*chosen);
      account = GlAccountOf(Trim(*chosen));
    }
  }
  if (account) {
    glrecno_ = account->first;
    glname_ = account->second;
    SetCaption(std::string("Prepare Bank Reconciliation Statement For ") + glname_);
  } else {
    glrecno_ = -1;
  }
  staBar.SetPanelText(0, "");
  return "";
}

// Returns true when there was nothing to write or the writing went through, and false after a
// reported failure, on which the button handlers stop.
bool TfrmBankrec::WriteBack() {
  if (!extracted_) return true;
  // Posts the row still being edited, so that its mark is in the work table before WriteBackMarks
  // runs.
  if (work_->State() == dsEdit || work_->State() == dsInsert) work_->Post();
  int32_t written = 0;
  try {
    TCursorGuard hourglass;
    staBar.SetPanelText(0, "Saving...");
    written = WriteBackMarks([this](int32_t done, int32_t total) { staBar.SetGauge(done, total); });
  } catch (const std::exception& e) {
    // The marks written so far stay (the write-back runs without a transaction).
    staBar.SetGauge(0, 100);
    staBar.SetPanelText(0, "");
    ShowRefusal(RefusalOf(e, ERefusal(SDataNotSaved, {}, TMsgDlgType::Error)));
    return false;
  }
  staBar.SetGauge(0, 100);
  staBar.SetPanelText(0, "");
  // Never set back to false here, so one successful write is enough for the log entry on closing.
  if (written > 0) written_ = true;
  return true;
}

// Shows the work table's present rows in the grid, editable. A tranrecno above 0 puts the cursor
// back on that transaction; 0 leaves it where opening puts it.
void TfrmBankrec::Reopen(int32_t tranrecno) {
  work_->Close();
  work_->SetSQLText("select * from " + BankrecWorkTable());
  work_->SetRequestLive(true);
  work_->Open();
  grdGrid.SetDataSource(&dtsWork_);
  if (tranrecno > 0) work_->Locate("tranrecno", Variant(tranrecno), {});
}

void TfrmBankrec::cmdOKClick() {
  // Marks from the previous extraction are stored before new rows take their place; if that fails,
  // the old rows stay on screen.
  if (!WriteBack()) return;
  if (glrecno_ <= 0) {
    ShowWarning(SBankcodeNotFound);
    edtBankcode.SetFocus();
    return;
  }
  // An index of -1, meaning no choice, is raised to 0, the first item.
  const auto status = static_cast<TBankrecStatus>(std::max(0, rdgStatus.ItemIndex()));
  int32_t rows = 0;
  RunBusy([&] { rows = ExtractBankRows(glrecno_, datDate1.Date(), datDate2.Date(), status); });
  if (rows == 0) {
    grdGrid.SetDataSource(nullptr);
    work_->Close();
    // With this off, the clear and transaction buttons do nothing and WriteBack has nothing to
    // store.
    extracted_ = false;
    ShowWarning(SBankrecNoRecords);
    edtBankcode.SetFocus();
    return;
  }
  extracted_ = true;
  Reopen(0);
  grdGrid.SetFocus();
}

// Opens the transaction manager on the current row's transaction and extracts again afterwards.
// The access question is asked until it is granted, then not again while this form exists.
void TfrmBankrec::cmdTranClick() {
  if (!extracted_ || !work_->Active()) return;
  if (!tranGranted_) {
    if (!CheckModuleAccess(code::BankReconciliation, false, "")) return;
    tranGranted_ = true;
  }
  if (!WriteBack()) return;
  // Read before the manager opens, because it is needed later to find the row again in the new
  // extraction.
  const int32_t tranrecno = work_->FieldByName("tranrecno")->AsInteger();
  if (tranrecno <= 0) return;
  const auto tran = GlTransactionOfRow(work_->FieldByName("trantype")->AsString(), tranrecno);
  if (!tran) {
    ShowWarning(SBankrecTranNotFound);
    grdGrid.SetFocus();
    return;
  }
  // The manager lands on the transaction's batch and row.
  auto q = NewQuery();
  // The left join still returns a row for a transaction without a batch; the batch id is then
  // empty and no batch is selected.
  SetQuerySql(*q, "select b.batchid from gltran a left join batch b on (a.batchrecno=b.record) where a.record=:n",
              {{"n", Variant(*tran)}});
  q->Open();
  const std::string batchId = q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
  {
    auto manager = TForm::Create<TfrmGltranb>();
    // Runs when the manager is shown: first the batch, then the transaction within the open list.
    // The manager can be captured by reference because ShowModal returns before it goes out of
    // scope.
    manager->AddShowHandler([&manager, batchId, record = *tran] {
      if (!batchId.empty()) manager->SelectBatch(batchId);
      if (TTabraQuery* list = FindSharedQuery("qryGltran"); list != nullptr && list->Active())
        list->Locate("record", Variant(record), {});
    });
    manager->ShowModal();
  }
  // Another extraction: the transaction may have changed the account's rows.
  const auto status = static_cast<TBankrecStatus>(std::max(0, rdgStatus.ItemIndex()));
  if (ExtractBankRows(glrecno_, datDate1.Date(), datDate2.Date(), status) > 0) Reopen(tranrecno);
  grdGrid.SetFocus();
}

// keepDate_ has to be set before Post, as the BeforePost handler reads it to decide whether an
// unticked row loses its clear date. The guard resets the flag even if Edit or Post throws, so a
// later untick in the grid is not affected.
void TfrmBankrec::SetRowCleared(bool cleared, bool keepDate) {
  keepDate_ = keepDate;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{keepDate_};
  work_->Edit();
  work_->FieldByName("cleared")->SetAsBoolean(cleared);
  work_->Post();
}

// Flips the current row as its check box would: unticking also clears the date. A record of 0 or
// less means there is no row to change.
void TfrmBankrec::ToggleCurrentCleared() {
  if (!extracted_ || !work_->Active() || work_->FieldByName("record")->AsInteger() <= 0) return;
  SetRowCleared(!work_->FieldByName("cleared")->AsBoolean(), false);
}

// Serves three buttons, told apart by their address. Toggle Clear changes the current row and
// keeps its clear date; the other two mark every row at once.
void TfrmBankrec::cmdClearClick(TButton& which) {
  if (!extracted_ || !work_->Active() || work_->FieldByName("record")->AsInteger() <= 0) return;
  if (&which == &cmdClear) {
    SetRowCleared(!work_->FieldByName("cleared")->AsBoolean(), true);
    return;
  }
  // A pending edit is posted first, so that it cannot later overwrite what MarkAllRows sets.
  if (work_->State() == dsEdit || work_->State() == dsInsert) work_->Post();
  // Remembered because the refresh may move the cursor; Locate then returns to the same row.
  const int32_t record = work_->FieldByName("record")->AsInteger();
  // True for Clear All, false for Unclear All.
  MarkAllRows(&which == &cmdClearall);
  work_->Refresh();
  work_->Locate("record", Variant(record), {});
}

// Access is asked for on each print, unlike for the transactions. An account is required, but an
// extraction is not.
void TfrmBankrec::cmdPrintClick() {
  if (!CheckModuleAccess(code::BankReconciliationStatementPrint, false, "")) {
    if (grdGrid.CanFocus()) grdGrid.SetFocus();
    return;
  }
  if (glrecno_ <= 0) {
    ShowWarning(SBankcodeNotFound);
    return;
  }
  // Marks made in the grid are stored before the print dialog opens, and a failed write ends the
  // print here.
  if (!WriteBack()) return;
  // The statement is as at the end date; the start date is not passed on.
  auto dialog = TForm::Create<TfrmPbankrec>(TBankrecPrint{.Glrecno = glrecno_,
                                                           .Glcode = Trim(edtBankcode.Text()),
                                                           .Glname = glname_,
                                                           .AsAt = datDate2.Date()});
  dialog->ShowModal();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

}  // namespace tb::ledger
