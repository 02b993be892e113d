/*
 * Lets the user mark debtors' invoices and turns the marked ones into consignment documents.
 * FirstShow has LoadList copy the invoices into an in-memory table, and the grid edits that copy,
 * not the sales table. Rows reads the copy back for both cmdOKClick, which imports the marks, and
 * SaveMarks, which stores them. SaveMarks runs from the close handler and then takes the list
 * apart, so a null list_ means that the form has not loaded yet or is finished. The import runs on
 * the calling thread inside a busy scope, and its messages wait until that scope has ended.
 */
#include "stock/impcsn.h"

#include <exception>
#include <string_view>

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"

namespace tb::stock {

namespace {

// Shared by the grid column and the field lookups. The SQL texts in LoadList spell the name out,
// so a rename must reach them as well.
constexpr const char* kTypeField = "imptype";

void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}

}  // namespace

void TStartingNumberEdit::DoEnter() {
  TSpinEdit::DoEnter();
  entered_ = Value();
}

void TStartingNumberEdit::DoExit() {
  // Done before the base class handles the exit, so that it finds a number and not a blank text.
  // Spaces alone count as blank.
  if (Trim(Text()).empty()) SetValue(entered_);
  TSpinEdit::DoExit();
}

TfrmImpcsn::TfrmImpcsn() : TScreenForm("frmImpcsn") {
  SetDialogFrame(SImpcsnCaption);
  SetKeyPreview(true);
  SetEnterAsTab(true);
  pnlNumber.SetBevelOuter(TBevelKind::None);
  pnlNumber.SetCaption("");
  spnNextcsnsno.SetRange(1, 99999);
  spnNextcsnsno.SetIncrement(1);
  fields.Add("Starting Consignment Sales N&umber:", spnNextcsnsno).LabelUnits(28).Width(TFieldWidth::Short);
  fields.Arrange();
  const TFieldGrid g = fields.Grid();

  tblView.SetColumns(
      {{.FieldName = "date", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
        .Alignment = taCenter},
       {.FieldName = "invno", .Caption = "Invoice No.", .Width = g.CodeWidth},
       {.FieldName = "arpname", .Caption = "Debtor's Name", .Width = 3 * g.CodeWidth},
       {.FieldName = "netamt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
        .Alignment = taRightJustify},
       {.FieldName = kTypeField, .Caption = "Type", .Width = g.ShortWidth / 2 + g.Unit, .Alignment = taCenter,
        .EditKind = TGridEditKind::Text}});
  tblView.SetEditable(true);
  tblView.SetIncSearch(true);
  // Column 1 is the invoice number, counted from 0, so typing in the grid searches by it.
  tblView.SetIncSearchColumn(1);
  tblView.SetStretchLastColumn(true);
  tblView.CellEditor().SetMaxLength(1);
  tblView.CellEditor().SetCharCase(TEditCharCase::UpperCase);
  tblView.SetBounds(0, 0, g.DateWidth + 4 * g.CodeWidth + g.AmountWidth + g.ShortWidth + 2 * g.Unit,
                    14 * g.RowHeight);

  LayoutRunDialog(*this, g, {&tblView, &pnlNumber}, {&cmdOK, &cmdCancel}, cmdOK, cmdCancel, staMsg);
  cmdOK.SetCaption("&Import");
  cmdCancel.SetCaption("Cancel");

  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  // Runs on Cancel and after an import alike, so the marks outlive both.
  AddCloseHandler([this] { SaveMarks(); });
}

TfrmImpcsn::~TfrmImpcsn() {
  // The members are destroyed in reverse order, which ends the source and the query before the
  // grid. Detaching first keeps the grid from pointing at a source that is gone.
  tblView.SetDataSource(nullptr);
  dtsList_.SetDataSet(nullptr);
}

void TfrmImpcsn::ShowStatus(const std::string& text) { staMsg.SetPanelText(0, text); }

void TfrmImpcsn::FirstShow() {
  const std::string before = staMsg.Panel(0).Text;
  {
    TBusyScope busy(nullptr);
    ShowStatus("Loading Data...");
    spnNextcsnsno.SetValue(ImportStartingNumber());
    LoadList();
  }
  ShowStatus(before);
  if (tblView.CanFocus()) tblView.SetFocus();
}

void TfrmImpcsn::LoadList() {
  const std::string slot = Trim(SettingsBlock[slot::TempTable1].AsString());
  // With no name in the settings the path becomes "\memory\impcsnlist", quotes included.
  table_ = "\"\\memory\\" + (slot.empty() ? std::string("impcsnlist") : slot) + "\"";
  // A table left under this name would stand in the way of the select into below.
  Exec("drop table if exists " + table_);
  // The left join keeps invoices whose debtor record is missing, and the record number settles the
  // order within a day. The one blank creates the type column with nothing marked.
  Exec("select a.record, a.date, a.invno, b.arpname, a.netamt, ' ' as imptype into " + table_ +
       " from sales a left join ardata b on (a.arprecno=b.record) order by a.date, a.record");
  // The marks kept from the last opening, by invoice number.
  for (const TImportRow& row : LoadImportList()) {
    if (row.Imptype.empty()) continue;
    Exec("update " + table_ + " set imptype=:cType where record=:nRecord",
         {{"cType", Variant(row.Imptype)}, {"nRecord", Variant(row.Record)}});
  }
  list_ = NewQuery();
  SetQuerySql(*list_, "select * from " + table_);
  // Edits in the grid need a live result; they land in the in-memory table.
  list_->SetRequestLive(true);
  list_->Open();
  for (TField* f : list_->Fields()) f->SetReadOnly(f->FieldName() != kTypeField);
  // A typed type is C, S or nothing.
  list_->FieldByName(kTypeField)->OnSetText = [](TField& f, const std::string& text) {
    f.SetAsString(ImportTypeOf(Trim(text)));
  };
  dtsList_.SetDataSet(list_.get());
  tblView.SetDataSource(&dtsList_);
}

std::vector<TImportRow> TfrmImpcsn::Rows() {
  std::vector<TImportRow> rows;
  if (!list_ || !list_->Active()) return rows;
  // Completes a cell still being edited, so that a letter typed just before a click on Import
  // counts.
  if (tblView.Editing()) tblView.EndCellEdit(true);
  TDataSetWalk walk(*list_);
  for (list_->First(); !list_->Eof(); list_->Next()) {
    TImportRow r;
    r.Record = list_->FieldByName("record")->AsInteger();
    TField* date = list_->FieldByName("date");
    // An invoice without a date is passed on with date 0.
    r.Date = date->IsNull() ? TDateTime{0} : date->AsDateTime();
    r.Invno = list_->FieldByName("invno")->AsString();
    r.Arpname = list_->FieldByName("arpname")->AsString();
    r.Netamt = list_->FieldByName("netamt")->AsCurrency();
    r.Imptype = ImportTypeOf(Trim(list_->FieldByName(kTypeField)->AsString()));
    rows.push_back(std::move(r));
  }
  walk.Finish();
  return rows;
}

void TfrmImpcsn::SaveMarks() {
  if (!list_) return;
  ShowStatus("Saving Changes...");
  try {
    SaveImportMarks(Rows());
  } catch (const std::exception& e) {
    // A failed save is shown but not thrown on, so the clean-up below still happens.
    ShowRefusal(RefusalOf(e, ERefusal(SDataNotSaved, {}, TMsgDlgType::Error)));
  }
  // The order matters: the grid and the source let go of the query, then the query is destroyed,
  // and then its table can be dropped.
  tblView.SetDataSource(nullptr);
  dtsList_.SetDataSet(nullptr);
  list_.reset();
  Exec("drop table if exists " + table_);
}

void TfrmImpcsn::cmdOKClick() {
  if (!list_) return;
  if (ImportConsignmentBatch() <= 0) {
    ShowWarning(SNoConsignmentBatch);
    tblView.SetFocus();
    return;
  }
  if (MessageBox(SImportQuestion, "Confirm", TMsgDlgType::Warning, mbYesNo, TModalResult::No) !=
      TModalResult::Yes) {
    tblView.SetFocus();
    return;
  }
  TImportRun run;
  // Blank rows are left out. A run without a single mark still goes ahead after the question.
  for (const TImportRow& r : Rows()) {
    if (!r.Imptype.empty()) run.Marks.push_back({r.Record, r.Imptype});
  }
  run.StartingNumber = static_cast<int32_t>(spnNextcsnsno.Value());
  run.Progress = [this](int32_t done, int32_t total) {
    if (done == 1) ShowStatus("Assigning Consignment Numbers To Consignment Sales...");
    // Whole percent: 1 of 4 shows 25. An empty total counts as finished.
    staMsg.SetGauge(total > 0 ? done * 100 / total : 100, 100);
  };
  run.AfterCopies = AfterCopies;
  TImportResult result;
  std::exception_ptr failure;
  {
    TBusyScope busy(this);
    cmdOK.SetEnabled(false);
    cmdCancel.SetEnabled(false);
    tblView.SetFocusedRow(0);
    ShowStatus("Importing...");
    staMsg.SetGauge(0, 100);
    // The exception is kept and not handled here, so that the buttons are enabled and the busy
    // scope has ended before a message box opens.
    try {
      result = ImportConsignments(run);
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    cmdOK.SetEnabled(true);
    cmdCancel.SetEnabled(true);
    // Read again after success and failure alike, so the field shows the stored number and not the
    // one typed for this run.
    spnNextcsnsno.SetValue(ImportStartingNumber());
  }
  if (failure) {
    // The import is one transaction: nothing of it stays, and the refusal says so.
    ShowStatus("Ready");
    staMsg.SetGauge(0, 100);
    // A failure that RefusalOf has no better reason for comes back with the fallback text. In that
    // case the code goes on to Close instead of offering another try.
    const ERefusal refusal = RefusalOf(failure, ERefusal(SConsignmentsNotImported, {}, TMsgDlgType::Error));
    ShowRefusal(refusal, this);
    // A reason the user can put right (the batch went away meanwhile, a full disk): the window
    // stays for another try.
    if (std::string_view(refusal.what()) != SConsignmentsNotImported) {
      tblView.SetFocus();
      return;
    }
  } else {
    staMsg.SetGauge(100, 100);
    ShowStatus("Completed");
    SettingsBlock[slot::DataChanged] = Variant(true);
    // Errors in single lines do not undo the import; they change the kind of message while the new
    // data stays.
    if (result.Errors == 0) {
      ShowInformation(ImportResultMessage(result));
    } else {
      ShowError(ImportResultMessage(result));
    }
  }
  // Closing also triggers SaveMarks, which drops the list.
  Close();
}

void RegisterImpcsnScreen() {
  RegisterScreen("TfrmImpcsn", [](int32_t tag) {
    auto form = TForm::Create<TfrmImpcsn>();
    if (tag != 0) form->SetTag(tag);
    form->ShowModal();
  });
}

}  // namespace tb::stock
