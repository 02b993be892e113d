/*
 * Runs a dialog where the user ticks a party's unpaid invoices, sets what to pay on each, and
 * saves the ticked ones as applications. FirstShow reads the party from the form's Tag, and
 * BuildList extracts the invoices into scratch tables and opens the live result the grid edits.
 * The field handlers keep tick, pay and total_ in step, and writing_ silences them while code
 * itself writes to the rows. Bulk actions copy the rows out with Rows, change the copy and return
 * it through WriteRows. Save appends to ApplicationList, and closing the form drops the scratch
 * tables.
 */
#include "ledger/seleinv.h"

#include "app/data/settings.h"
#include "app/forms/runlayout.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpglb.h"
#include "ledger/seleinvadd.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

// The double quotes are part of the returned name, so it can be joined straight into a statement.
std::string MemoryTable(int slotIndex) {
  return "\"\\memory\\" + SettingsBlock[slotIndex].AsString() + "\"";
}

const char* LedgerOfSide() { return DebtorsSide() ? "arledger" : "apledger"; }

}  // namespace

TfrmSeleinv::TfrmSeleinv() : TScreenForm("frmSeleinv") {
  SetDialogFrame("Select Unpaid Invoices For ");
  SetKeyPreview(true);
  pnlTop.SetBevelOuter(TBevelKind::None);
  TFieldSet top;
  top.Add("", lblUnapplied).Width(TFieldWidth::Fill).CaptionAt(TCaptionPlace::Own);
  top.Add("", lblSelected).At(0, 1).Width(TFieldWidth::Fill).CaptionAt(TCaptionPlace::Own);
  top.Arrange();
  const TFieldGrid g = top.Grid();
  grdGrid.SetColumns(
      {{.FieldName = "invref", .Caption = "Invoice #", .Width = g.CodeWidth + g.ShortWidth},
       {.FieldName = "trandate", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
        .Alignment = taCenter},
       {.FieldName = "bal", .Caption = "Balance", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
        .Alignment = taRightJustify},
       {.FieldName = "pay", .Caption = "Pay This", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
        .Alignment = taRightJustify, .EditKind = TGridEditKind::Number},
       {.FieldName = "selected", .Caption = "Selected", .Width = g.ShortWidth, .Alignment = taCenter,
        .EditKind = TGridEditKind::CheckBox}});
  grdGrid.SetEditable(true);
  // The width adds up the five columns: code plus short for the invoice number, the date, two
  // amounts and another short for the tick, with two units to spare. A change to a column's width
  // has to be repeated here.
  grdGrid.SetBounds(0, 0, g.CodeWidth + 2 * g.ShortWidth + g.DateWidth + 2 * g.AmountWidth + 2 * g.Unit,
                    12 * g.RowHeight);
  const std::pair<TButton*, const char*> captions[] = {
      {&cmdSelectAll, "Se&lect All"}, {&cmdUnselectAll, "&Un-Select All"}, {&cmdAutoApply, "Auto Appl&y"},
      {&cmdAdd, "&Add"},              {&cmdOK, "Sa&ve"},                   {&cmdCancel, "Cancel"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdCancel.SetCancel(true);
  // Only Cancel has a fixed modal result. Save sets its own in cmdOKClick, after the applications
  // are written, so a click that writes nothing leaves the dialog open.
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&pnlTop, &grdGrid}, {&cmdSelectAll, &cmdUnselectAll, &cmdAutoApply, &cmdAdd, &cmdOK, &cmdCancel});
  // The status bar goes under the button row, which keeps its place as the form grows.
  PlaceStatusBarUnder(*this, g, {&cmdSelectAll, &cmdUnselectAll, &cmdAutoApply, &cmdAdd, &cmdOK, &cmdCancel}, staBar);
  // The second panel takes the remainder instead of another half, so an odd width loses nothing:
  // 801 splits into 400 and 401.
  staBar.SetPanels({{.Width = ClientWidth() / 2}, {.Width = ClientWidth() - ClientWidth() / 2}});

  cmdSelectAll.OnClick = [this](TUiComponent&) { cmdSelectAllClick(); };
  cmdUnselectAll.OnClick = [this](TUiComponent&) { cmdUnselectAllClick(); };
  cmdAutoApply.OnClick = [this](TUiComponent&) { cmdAutoApplyClick(); };
  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  // Hung on closing, so the scratch tables go after Save and Cancel alike.
  AddCloseHandler([this] { DropTables(); });
}

TfrmSeleinv::~TfrmSeleinv() {
  // The links are cut from the grid inwards, so neither the grid nor the data source still points
  // at a dataset while the members are being destroyed.
  grdGrid.SetDataSource(nullptr);
  dtsSelection_.SetDataSet(nullptr);
}

void TfrmSeleinv::FirstShow() {
  // The caller must put the party's record number in Tag before the form is shown, since
  // everything below filters on it.
  party_ = static_cast<int32_t>(Tag());
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select arpname from ") + PartyTableOfSide() + " where record=:nRecord",
              {{"nRecord", Variant(party_)}});
  q->Open();
  // The name is kept, not just shown: cmdOKClick writes it into every application, including
  // "Unknown" when the party has no row.
  partyName_ = q->Eof() ? "Unknown" : Trim(q->FieldByName("arpname")->AsString());
  SetCaption("Select Unpaid Invoices For " + partyName_);
  // Column 2 is the balance. On the creditors' side the listed balances are below zero, so it gets
  // a format of its own.
  if (!DebtorsSide()) grdGrid.Column(2).DisplayFormat = kCreditorOwedFormat;
  BuildList();
  ShowTotals();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

void TfrmSeleinv::BuildList() {
  table1_ = MemoryTable(slot::TempTable(8));
  table2_ = MemoryTable(slot::TempTable(9));
  const std::string ledger = LedgerOfSide();
  staBar.SetPanelText(0, "Extracting invoices...");
  auto q = NewQuery();
  // Tables left under these names would stand in the way of the two "select ... into" statements,
  // so they are dropped first.
  for (const std::string& t : {table1_, table2_}) {
    SetQuerySql(*q, "drop table if exists " + t);
    q->ExecSQL();
  }
  // One row per invoice: ledger rows of 100 and -40 give a balance of 60. Subtracting the sum from
  // itself starts pay at 0 in a numeric column, and the empty cast creates a date column that is
  // filled further down.
  SetQuerySql(*q,
              "select arprecno, cast('' as Date) as trandate, invref, sum(debit) as bal, sum(debit)-sum(debit) "
              "as pay, False as selected into " + table1_ + " from " + ledger +
                  " where arprecno=:nArprecno group by arprecno, invref order by invref",
              {{"nArprecno", Variant(party_)}});
  q->ExecSQL();
  // The sign test needs the finished sums, hence the second table. A debtor's 60 stays and a
  // creditor's -60 stays, while a settled invoice at 0 is dropped on either side.
  SetQuerySql(*q, "select arprecno, invref, trandate, bal, pay, selected into " + table2_ + " from " + table1_ +
                      (DebtorsSide() ? " where bal>0.00 " : " where bal<0.00 ") + " order by invref");
  q->ExecSQL();
  q.reset();  // the statement that made the table holds it until it is freed
  selection_ = NewQuery();
  SetQuerySql(*selection_, "select * from " + table2_);
  // The result must be live, because the dates, ticks and pays are all written through it.
  selection_->SetRequestLive(true);
  selection_->Open();
  // Each invoice's date: its invoice row's, else its first row's.
  staBar.SetPanelText(0, "Processing invoices...");
  const std::string invoiceType = DebtorsSide() ? "INV" : "APINV";
  auto rows = NewQuery();
  // One statement for every invoice, prepared once: only its values change.
  SetQuerySql(*rows, "select trandate, trantype from " + ledger +
                         " where arprecno=:nArprecno and invref=:cInvref order by trandate ",
              {{"nArprecno", Variant(party_)}, {"cInvref", Variant(std::string())}});
  rows->Prepare();
  writing_ = true;
  for (selection_->First(); !selection_->Eof(); selection_->Next()) {
    rows->Close();
    rows->ParamByName("cInvref")->SetValue(Variant(selection_->FieldByName("invref")->AsString()));
    rows->Open();
    // The rows come in date order, so the first is the earliest and serves as the fallback. A
    // payment on 1 March followed by the invoice row on 5 March ends with 5 March. An invoice
    // without rows gets 0.
    TDateTime date = rows->Eof() ? 0 : rows->FieldByName("trandate")->AsDateTime();
    for (; !rows->Eof(); rows->Next()) {
      if (Trim(rows->FieldByName("trantype")->AsString()) == invoiceType) {
        date = rows->FieldByName("trandate")->AsDateTime();
        break;
      }
    }
    selection_->Edit();
    selection_->FieldByName("trandate")->SetAsDateTime(date);
    selection_->Post();
  }
  writing_ = false;
  selection_->First();
  // The handlers are attached after the dates are filled in, so that loop does not set them off
  // once per invoice.
  HookFields();
  dtsSelection_.SetDataSet(selection_.get());
  grdGrid.SetDataSource(&dtsSelection_);
  staBar.SetPanelText(0, "");
}

void TfrmSeleinv::HookFields() {
  // A tick takes the row's pay (or its whole balance) into the total; an untick gives it back.
  selection_->FieldByName("selected")->OnChange = [this](TField& f) {
    if (writing_) return;
    TField& pay = *selection_->FieldByName("pay");
    // The handler runs with the new tick already in the field, so the row's earlier state is
    // rebuilt by negating it. ToggleRow then works out the pay and adjusts total_.
    TSeleRow row{.Bal = selection_->FieldByName("bal")->AsCurrency(), .Pay = pay.AsCurrency(),
                 .Selected = !f.AsBoolean()};
    ToggleRow(row, f.AsBoolean(), total_);
    // Without the flag, setting pay would start the pay handler, which would write the tick again
    // from inside its own change.
    writing_ = true;
    pay.SetAsCurrency(row.Pay);
    writing_ = false;
    ShowTotals();
  };
  // A typed pay ticks its row (unticks it at 0); the total becomes the sum of every pay.
  selection_->FieldByName("pay")->OnChange = [this](TField& f) {
    if (writing_) return;
    // The flag keeps the tick handler from adding this row to total_ as well. The new total is
    // worked out when the row is posted.
    writing_ = true;
    selection_->FieldByName("selected")->SetAsBoolean(f.AsCurrency() != Currency{});
    writing_ = false;
  };
  selection_->AfterPost = [this](TDataSet&) {
    if (writing_) return;
    const std::vector<TSeleRow> rows = Rows();
    Currency total;
    for (const TSeleRow& r : rows) total += r.Pay;
    // A tick keeps the running total; a typed pay the sum of every pay. Both agree unless rows
    // without a date keep a pay while unticked (Un-Select All), which a typed pay then counts.
    total_ = total;
    ShowTotals();
  };
}

// Gives a detached copy in the dataset's order, which WriteRows relies on. The list is empty while
// no result is open, and a null date becomes 0.
std::vector<TSeleRow> TfrmSeleinv::Rows() {
  std::vector<TSeleRow> rows;
  if (!selection_ || !selection_->Active()) return rows;
  TDataSetWalk walk(*selection_);
  for (selection_->First(); !selection_->Eof(); selection_->Next()) {
    TField& date = *selection_->FieldByName("trandate");
    rows.push_back({.InvoiceRef = Trim(selection_->FieldByName("invref")->AsString()),
                    .Date = date.IsNull() ? 0 : date.AsDateTime(),
                    .Bal = selection_->FieldByName("bal")->AsCurrency(),
                    .Pay = selection_->FieldByName("pay")->AsCurrency(),
                    .Selected = selection_->FieldByName("selected")->AsBoolean()});
  }
  walk.Finish();
  return rows;
}

void TfrmSeleinv::WriteRows(const std::vector<TSeleRow>& rows) {
  writing_ = true;
  TDataSetWalk walk(*selection_);
  size_t i = 0;
  // Rows are matched by position, not by invoice number, so the list must come from Rows with
  // nothing added or reordered since. A skipped row still moves both the cursor and i on, because
  // the loop header advances them.
  for (selection_->First(); !selection_->Eof() && i < rows.size(); selection_->Next(), ++i) {
    // A row whose pay and tick stand as they are is left alone: writing it back changes nothing.
    if (selection_->FieldByName("pay")->AsCurrency() == rows[i].Pay &&
        selection_->FieldByName("selected")->AsBoolean() == rows[i].Selected)
      continue;
    selection_->Edit();
    selection_->FieldByName("pay")->SetAsCurrency(rows[i].Pay);
    selection_->FieldByName("selected")->SetAsBoolean(rows[i].Selected);
    selection_->Post();
  }
  walk.Finish();
  writing_ = false;
}

void TfrmSeleinv::ShowTotals() {
  lblUnapplied.SetCaption("Unapplied: " + MoneyText(ApplicationRemaining));
  lblSelected.SetCaption("Selected: " + MoneyText(total_));
}

void TfrmSeleinv::SelectAllRows(bool tick) {
  if (!selection_) return;
  std::vector<TSeleRow> rows = Rows();
  // The total is taken from SelectAll and not summed again. WriteRows posts with writing_ set, so
  // the handler after each post leaves it alone.
  total_ = SelectAll(rows, tick);
  WriteRows(rows);
  ShowTotals();
}

void TfrmSeleinv::TickCurrent(bool tick) {
  if (!selection_ || selection_->IsEmpty()) return;
  selection_->Edit();
  // This assignment fires the tick handler, which updates pay and total_ before the post below.
  selection_->FieldByName("selected")->SetAsBoolean(tick);
  writing_ = true;  // the tick's own total stands
  selection_->Post();
  writing_ = false;
}

void TfrmSeleinv::TypeCurrentPay(Currency pay) {
  if (!selection_ || selection_->IsEmpty()) return;
  selection_->Edit();
  selection_->FieldByName("pay")->SetAsCurrency(pay);
  // Posted without the flag, unlike TickCurrent, because the handler after the post is what works
  // out the total for a typed pay.
  selection_->Post();
}

void TfrmSeleinv::cmdAutoApplyClick() {
  // With nothing left to apply, the click leaves the rows and their ticks as they are.
  if (!selection_ || ApplicationRemaining == Currency{}) return;
  staBar.SetPanelText(0, "Auto applying...");
  std::vector<TSeleRow> rows = Rows();
  Currency total;
  const bool any = AutoApply(rows, ApplicationRemaining, DebtorsSide(), total);
  // Rows and total are written back even when no invoice was matched. Only a run that applied
  // something goes on to set DetailModified.
  WriteRows(rows);
  total_ = total;
  staBar.SetPanelText(0, "");
  ShowTotals();
  if (!any) {
    ShowWarning(SNoInvoicesForAutoApply);
    return;
  }
  DetailModified = true;
}

void TfrmSeleinv::cmdAddClick() {
  if (!selection_) return;
  {
    // The add form works directly on this dataset. The inner block destroys it before the rows are
    // read again, and the total then counts ticked rows only.
    auto form = TForm::Create<TfrmSeleinvadd>();
    form->SetTag(party_);
    form->SetSelection(selection_.get());
    form->ShowModal();
  }
  total_ = TickedTotal(Rows());
  ShowTotals();
}

void TfrmSeleinv::cmdOKClick() {
  TTabraQuery* list = ApplicationList();
  if (!selection_ || list == nullptr || !list->Active()) return;
  // Fetched once, so all the applications appended here belong to the same line.
  const int32_t line = ApplicationLineId();
  for (const TSeleRow& row : Rows()) {
    // The tick alone decides: an unticked row is skipped even if it still holds a pay.
    if (!row.Selected) continue;
    list->Append();
    list->FieldByName("record")->SetAsInteger(NewApplicationRecord());
    list->FieldByName("gltranrecno2")->SetAsInteger(line);
    list->FieldByName("arprecno")->SetAsInteger(party_);
    list->FieldByName("arpname")->SetAsString(partyName_);
    list->FieldByName("invref")->SetAsString(row.InvoiceRef);
    list->FieldByName("invdate")->SetAsDateTime(row.Date);
    list->FieldByName("invamt")->SetAsCurrency(row.Bal);
    list->FieldByName("amt")->SetAsCurrency(row.Pay);
    list->Post();
  }
  SetModalResult(TModalResult::OK);
  Close();
}

void TfrmSeleinv::DropTables() {
  // The order matters: the grid lets go first, then the result is closed, so nothing is still
  // reading the tables when they are dropped. The names are empty if the form closes before
  // BuildList has run.
  grdGrid.SetDataSource(nullptr);
  if (selection_) selection_->Close();
  auto q = NewQuery();
  for (const std::string& t : {table1_, table2_}) {
    if (t.empty()) continue;
    SetQuerySql(*q, "drop table if exists " + t);
    q->ExecSQL();
  }
}

}  // namespace tb::ledger
