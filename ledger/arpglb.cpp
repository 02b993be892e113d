/*
 * Shows the applications of one transaction line and keeps the user there until they add up to the
 * line's amount. The side chosen by the opener decides the shared query, the party table and the
 * look-up, and the query's filter carries the line's identifier. The commands that alter rows end
 * in ShowAppliedTotals, which walks the list, publishes the remainder for the other screens and
 * repaints the status panel. Closing repeats that calculation and is refused while a remainder is
 * left. Display-only mode is read once at first show and is checked again in each command.
 */
#include "ledger/arpglb.h"

#include <memory>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/runlayout.h"
#include "app/helpers/modulecodes.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpgldet.h"
#include "ledger/seleinv.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

bool DebtorsSide() { return AllocationSource == "debtor"; }

TTabraQuery* ApplicationList() {
  return FindSharedQuery(DebtorsSide() ? "qryArpgldr" : "qryArpglcr");
}

int32_t ApplicationLineId() {
  // The line is not stored separately: its identifier is read back out of the filter text, so the
  // opener's filter must be set first.
  TTabraQuery* list = ApplicationList();
  return list == nullptr ? 0 : LineIdOfFilter(list->Filter());
}

int32_t NewApplicationRecord() {
  // Counts down from -1, so successive calls give -1, -2, -3 and cannot meet a positive stored
  // record.
  static int32_t next = -1;
  return next--;
}

const char* PartyTableOfSide() { return DebtorsSide() ? "ardata" : "apdata"; }

std::string ApplicationPayee;

namespace {

// The code of the side's party named as the payee; "" when none is.
std::string PayeeCode() {
  const std::string payee = Trim(ApplicationPayee);
  if (payee.empty()) return {};
  auto q = NewQuery();
  // The name is bound as a parameter, so an apostrophe in it cannot break the statement; the table
  // name comes from two fixed words. With several parties of one name, top 1 takes a single one.
  SetQuerySql(*q, std::string("select arpcode from ") + PartyTableOfSide() + " where arpname=:cName top 1",
              {{"cName", Variant(payee)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->FieldByName("arpcode")->AsString());
}

}  // namespace

TfrmArpglb::TfrmArpglb() : TScreenForm("frmArpglb") {
  SetDialogFrame("Manage Invoice Applications");
  SetKeyPreview(true);
  const TFieldGrid g;
  grdGrid.SetColumns(
      {{.FieldName = "arpname", .Caption = "Debtor's Name", .Width = g.FieldWidth + g.CodeWidth},
       {.FieldName = "invref", .Caption = "Invoice #", .Width = g.CodeWidth},
       {.FieldName = "invdate", .Caption = "Inv. Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
        .Alignment = taCenter},
       {.FieldName = "invamt", .Caption = "Inv. Amt.", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
        .Alignment = taRightJustify},
       {.FieldName = "amt", .Caption = "Appl. Amt.", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
        .Alignment = taRightJustify}});
  grdGrid.SetBounds(0, 0, g.FieldWidth + 2 * g.CodeWidth + g.DateWidth + 2 * g.AmountWidth + 2 * g.Unit,
                    12 * g.RowHeight);
  const std::pair<TButton*, const char*> captions[] = {
      {&cmdAdd, "&Add"},          {&cmdChange, "&Change"},      {&cmdDelete, "De&lete"},
      {&cmdDeleteAll, "D&elete All"}, {&cmdInvoices, "&Invoices"}, {&cmdClose, "Close"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdClose.SetCancel(true);
  cmdClose.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&grdGrid}, {&cmdAdd, &cmdChange, &cmdDelete, &cmdDeleteAll, &cmdInvoices, &cmdClose});
  // The status bar goes under the button row, which keeps its place as the form grows.
  PlaceStatusBarUnder(*this, g, {&cmdAdd, &cmdChange, &cmdDelete, &cmdDeleteAll, &cmdInvoices, &cmdClose}, staBar);
  staBar.SetPanels({{.Width = ClientWidth()}});

  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdChangeClick(); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdDeleteAll.OnClick = [this](TUiComponent&) { cmdDeleteAllClick(); };
  cmdInvoices.OnClick = [this](TUiComponent&) { cmdInvoicesClick(); };
  // Double-click and Enter call the change handler directly, not through its button, so they still
  // arrive when the button is hidden; the handler's own display-only test stops them.
  grdGrid.OnDblClick = [this](TUiComponent&) { cmdChangeClick(); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      key = 0;
      cmdChangeClick();
    } else if (key == VK_DELETE) {
      key = 0;
      cmdDeleteClick();
    }
  };
  AddCloseQuery([this] { return CloseQuery(); });
  AddCloseHandler([this] { grdGrid.SetDataSource(nullptr); });
}

// Members are destroyed in reverse order, so dtsList_ goes before grdGrid; the grid must let go of
// it first, even if the form was never closed.
TfrmArpglb::~TfrmArpglb() { grdGrid.SetDataSource(nullptr); }

void TfrmArpglb::FirstShow() {
  displayOnly_ = SettingsBlock[slot::ApplicationsDisplayOnly].AsBoolean();
  list_ = ApplicationList();
  // The rows are the working table's own: a copy of them would take the edits and drop them.
  if (list_ != nullptr && list_->Active() && !list_->RequestLive()) {
    // The filter and its switch are kept across the reopening and put back, since without them the
    // list would show and total the rows of other lines too.
    const std::string filter = list_->Filter();
    const bool filtered = list_->Filtered();
    list_->Close();
    list_->SetRequestLive(true);
    list_->Open();
    list_->SetFilter(filter);
    list_->SetFiltered(filtered);
  }
  // The constructor laid the grid out for debtors; for creditors the columns are copied, two of
  // them changed, and the whole set put back.
  if (!DebtorsSide()) {
    std::vector<TGridColumn> columns;
    for (int i = 0; i < grdGrid.ColumnCount(); ++i) columns.push_back(grdGrid.Column(i));
    columns[0].Caption = "Creditor's Name";
    columns[3].DisplayFormat = kCreditorOwedFormat;  // "Inv. Amt.": what the invoice owes
    grdGrid.SetColumns(std::move(columns));
  }
  if (list_ != nullptr && list_->Active()) {
    dtsList_.SetDataSet(list_);
    grdGrid.SetDataSource(&dtsList_);
  }
  if (displayOnly_) {
    SetCaption("Display Invoice Applications");
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete, &cmdDeleteAll, &cmdInvoices}) b->SetVisible(false);
  }
  ShowAppliedTotals();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Must run after any change to the rows or to ApplicationLineAmount. A list that is missing or
// closed counts as nothing applied. For example, -120.00 to apply with -119.99 applied leaves
// -0.01, which turns the panel yellow.
void TfrmArpglb::ShowAppliedTotals() {
  std::vector<Currency> amounts;
  if (list_ != nullptr && list_->Active()) {
    TDataSetWalk walk(*list_);
    for (list_->First(); !list_->Eof(); list_->Next()) amounts.push_back(list_->FieldByName("amt")->AsCurrency());
    walk.Finish();
  }
  totals_ = AppliedTotals(ApplicationLineAmount, amounts);
  ApplicationRemaining = totals_.Remaining;
  staBar.SetPanelText(0, totals_.Text);
  staBar.SetPanelColors(0, totals_.Balanced ? clLime : clYellow, clBlack);
}

// The tests run in this order so that the field is read only on an open list with a current row. A
// party record of 0 or below counts as no party.
bool TfrmArpglb::CurrentHasParty() const {
  return list_ != nullptr && list_->Active() && !list_->IsEmpty() &&
         list_->FieldByName("arprecno")->AsInteger() > 0;
}

void TfrmArpglb::cmdAddClick() {
  if (displayOnly_ || list_ == nullptr) return;
  RunDetail<TfrmArpgldet>(code::InvoiceApplicationsAdd);
  ShowAppliedTotals();
}

void TfrmArpglb::cmdChangeClick() {
  if (displayOnly_ || !CurrentHasParty()) return;
  RunDetail<TfrmArpgldet>(code::InvoiceApplicationsChange);
  ShowAppliedTotals();
}

void TfrmArpglb::cmdDeleteClick() {
  if (displayOnly_ || !CurrentHasParty()) return;
  if (!ConfirmNo("Are you sure you want to delete this invoice application?")) return;
  list_->Delete();
  DetailModified = true;
  ShowAppliedTotals();
}

void TfrmArpglb::cmdDeleteAllClick() {
  if (displayOnly_ || list_ == nullptr || !list_->Active()) return;
  if (!ConfirmNo("Are you sure you want to delete ALL invoice applications?")) return;
  // This text is only temporary: ShowAppliedTotals writes the totals over it at the end.
  staBar.SetPanelText(0, "Deleting...");
  // The list is filtered to the current line: only its rows go.
  list_->DisableControls();
  list_->First();
  while (!list_->IsEmpty()) list_->Delete();
  list_->EnableControls();
  DetailModified = true;
  ShowAppliedTotals();
}

void TfrmArpglb::cmdInvoicesClick() {
  if (displayOnly_) return;
  int32_t party = CurrentHasParty() ? list_->FieldByName("arprecno")->AsInteger() : 0;
  if (party <= 0) {
    // The look-up starts on the line's party, so that Enter takes it.
    const std::optional<std::string> code = PickCode(DebtorsSide() ? lookup::Debtors : lookup::Creditors, PayeeCode());
    if (!code || Trim(*code).empty()) return;
    party = FindRecordByCode(Trim(*code), PartyTableOfSide(), 0);
    if (party <= 0) return;
  }
  {
    // The inner block destroys the selection form before the totals are worked out.
    auto form = TForm::Create<TfrmSeleinv>();
    form->SetTag(party);
    form->ShowModal();
  }
  ShowAppliedTotals();
}

// The totals are worked out afresh here, so a line amount changed since the last command is taken
// into account. Returning false keeps the form open.
bool TfrmArpglb::CloseQuery() {
  if (displayOnly_) return true;
  ShowAppliedTotals();
  if (totals_.Balanced) return true;
  ShowWarning(SAppliedNotEqual);
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
  return false;
}

}  // namespace tb::ledger
