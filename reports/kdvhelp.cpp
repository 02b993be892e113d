/*
 * Builds the help window of the ad-hoc query screen: a fixed explanation above a searchable list
 * of fields. The constructor sets up the layout and columns but attaches no data; FirstShow
 * connects the grid to the shared kdvfld table, and closing or destroying the window disconnects
 * it. The table is neither opened nor closed here, so whoever shows the window must have opened
 * it.
 */
#include "reports/kdvhelp.h"

#include "app/data/dtamod.h"
#include "platform/ui/fieldrows.h"

namespace tb {

const char* const SKdvHelpText =
    "A search is written on the fields of a table, after \"where\" in the command script. Text values "
    "are written in apostrophes, numbers without them. Conditions are combined with \"and\" (or \"or\"), "
    "\"like\" matches a pattern (% stands for any text) and =, <>, <, >, <= and >= compare. Examples: "
    "\r\n  select * from ardata where arpcode like 'A%' and arpcredit>5000"
    "\r\n  select * from sales where date>='2024-01-01' and cancelled=False";

TfrmKdvhelp::TfrmKdvhelp() : TScreenForm("frmKdvhelp") {
  SetDialogFrame("Help For Query Fields And Tables");
  pnlHelp.SetBevelOuter(TBevelKind::None);
  pnlHelp.SetCaption("");
  TFieldSet fields;
  fields.Add("", memHelp).Width(TFieldWidth::Units).Units(70).Lines(5).CaptionAt(TCaptionPlace::Own);
  fields.Add("", grdFields).Width(TFieldWidth::Units).Units(70).Lines(12).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  memHelp.SetText(SKdvHelpText);
  memHelp.SetWordWrap(true);
  memHelp.SetReadOnly(true);
  memHelp.SetTabStop(false);
  const TFieldGrid& g = fields.Grid();
  grdFields.SetColumns({{.FieldName = "desc", .Caption = "Description", .Width = g.Unit * 24},
                        {.FieldName = "fieldname", .Caption = "Field Name", .Width = g.Unit * 14},
                        {.FieldName = "param", .Caption = "Examples", .Width = g.Unit * 30}});
  grdFields.SetStretchLastColumn(true);
  grdFields.SetIncSearch(true);
  // Column 0 is the description, so typed letters are matched against that and not against the
  // field name.
  grdFields.SetIncSearchColumn(0);
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdClose.SetDefault(true);
  cmdClose.SetModalResult(TModalResult::Cancel);
  cmdClose.OnClick = [this](TUiComponent&) { Close(); };
  LayoutDialog(*this, g, {&pnlHelp}, {&cmdClose});
  AddCloseHandler([this] { grdFields.SetDataSource(nullptr); });
}

// Covers a window destroyed without having been closed, when the close handler has not run.
TfrmKdvhelp::~TfrmKdvhelp() { grdFields.SetDataSource(nullptr); }

void TfrmKdvhelp::FirstShow() {
  if (dtaMod == nullptr) return;
  // The cursor is shared and may stand anywhere, so it goes back to the first row before the grid
  // is attached.
  if (dtaMod->tblKdvfld.Active()) dtaMod->tblKdvfld.First();
  grdFields.SetDataSource(&dtaMod->dtsKdvfld);
  if (grdFields.CanFocus()) grdFields.SetFocus();
}

}  // namespace tb
