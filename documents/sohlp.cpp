/*
 * Shows the shared query qryOrder in a grid and hands the chosen order's record to the opener.
 * FirstShow reopens the query and sets the mode from the tag; button, double click and Enter all
 * end in cmdSelectClick, which writes the results and closes.
 */
#include "documents/sohlp.h"

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

TfrmSohlp::TfrmSohlp() : TScreenForm("frmSohlp") {
  SetCaption("List Of Open Sales Orders");
  SetKeyPreview(true);
  cmdSelect.SetCaption("&Select");
  cmdSelect.SetDefault(true);
  cmdSelect.OnClick = [this](TUiComponent&) { cmdSelectClick(); };
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdClose.OnClick = [this](TUiComponent&) { Close(); };
  grdGrid.SetIncSearch(true);
  grdGrid.OnDblClick = [this](TUiComponent&) { cmdSelectClick(); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_RETURN) return;
    key = 0;
    cmdSelectClick();
  };
  AddCloseHandler([this] {
    // The grid lets go before the query it shows is closed.
    grdGrid.SetDataSource(nullptr);
    if (TTabraQuery* q = FindSharedQuery("qryOrder")) q->Close();
  });
}

// dtsList_ is declared after the grid and so destroyed before it; the grid must not still point to
// it.
TfrmSohlp::~TfrmSohlp() { grdGrid.SetDataSource(nullptr); }

void TfrmSohlp::FirstShow() {
  // An empty code tells the opener nothing was chosen, so a choice left from an earlier lookup is
  // cleared.
  LookupChosenCode.clear();
  const TFieldGrid g;
  grdGrid.SetColumns({
      {.FieldName = "arpcode", .Caption = "Code", .Width = g.CodeWidth - 2 * g.Unit},
      {.FieldName = "arpname", .Caption = "Name", .Width = g.FieldWidth + 4 * g.Unit},
      {.FieldName = "date", .Caption = "Date", .Width = g.DateWidth - 2 * g.Unit, .DisplayFormat = "dd/mm/yyyy"},
      {.FieldName = "tranno", .Caption = "Tran. No.", .Width = g.CodeWidth - 2 * g.Unit},
      {.FieldName = "net", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
  });
  if (TTabraQuery* q = FindSharedQuery("qryOrder")) {
    // Closing first makes Open read the orders afresh if another user of the shared query left it
    // open.
    q->Close();
    q->Open();
    dtsList_.SetDataSet(q);
    grdGrid.SetDataSource(&dtsList_);
  }
  const bool listOnly = Tag() == code::OpenSalesOrdersDisplay;
  cmdSelect.SetVisible(!listOnly);
  int width = 0;
  for (const TGridColumn& c : grdGrid.Columns()) width += c.Width;
  const TFieldGrid grid;
  // The width is the sum of the columns plus margins and one button column, so the whole grid
  // fits.
  SetClientSize(width + grid.Left + grid.Right + grid.ButtonWidth + grid.ColumnGap, 12 * grid.RowHeight);
  if (listOnly) LayoutBrowse(*this, grid, grdGrid, {&cmdClose});
  else LayoutBrowse(*this, grid, grdGrid, {&cmdSelect, &cmdClose});
  grdGrid.SetFocus();
}

void TfrmSohlp::cmdSelectClick() {
  // Double click and Enter arrive here in list-only mode too; the hidden button is what stops
  // them.
  if (!cmdSelect.Visible()) return;
  TTabraQuery* q = FindSharedQuery("qryOrder");
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  LookupChosenCode = Trim(q->FieldByName("record")->AsString());
  SettingsBlock[slot::DialogResult] = Variant(1);
  Close();
}

}  // namespace tb::documents
