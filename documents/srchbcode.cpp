/*
 * Searches stock items by one of three kinds and returns the picked code through a settings slot.
 * The radio index runs from 0 to 2 and the stored mode from 1 to 3, so each crossing adds or
 * subtracts one. cmdSearchClick fills the grid and sets found_, which cmdSelectClick requires
 * before it accepts a row.
 */
#include "documents/srchbcode.h"

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/services/sqlrun.h"
#include "documents/spbrowrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

TfrmSrchbcode::TfrmSrchbcode() : TScreenForm("frmSrchbcode"), query_(NewQuery()) {
  SetDialogFrame("Search Stock Codes");
  SetKeyPreview(true);
  rgpKind.SetItems({"&Barcode", "S&tock Code", "&Name"});
  edtSearch.SetCharCase(TEditCharCase::UpperCase);
  fields.Add("Search By", rgpKind).At(0, 0, 2).Lines(4);
  fields.Add("Search &For:", edtSearch).At(4, 0);
  fields.Add("", cmdSearch).At(4, 1).Width(TFieldWidth::Short);
  fields.Add("", lblFound).At(5, 0, 2).Place.Caption = TCaptionPlace::Own;
  fields.Add("", grdStock).At(6, 0, 2).Lines(12).Place.Caption = TCaptionPlace::Own;
  fields.Arrange();
  cmdSearch.SetCaption("&Search");
  cmdSelect.SetCaption("S&elect");
  cmdSelect.SetEnabled(false);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  grdStock.SetColumns({{.FieldName = "barcode", .Caption = "Bar Code", .Width = 110},
                       {.FieldName = "code", .Caption = "Code", .Width = 100},
                       {.FieldName = "name", .Caption = "Name", .Width = 260},
                       {.FieldName = "ums", .Caption = "UMS", .Width = 50}});
  dtsStock_.SetDataSet(query_.get());
  grdStock.SetDataSource(&dtsStock_);
  LayoutDialog(*this, fields.Grid(), {&grpSearch}, {&cmdSelect, &cmdCancel});
  // Stores the mode at once, so the choice is kept even if no search follows: "Name" at index 2 is
  // stored as 3.
  rgpKind.OnClick = [this](TUiComponent&) {
    SettingsBlock[slot::BarcodeSearchMode] = Variant(rgpKind.ItemIndex() + 1);
  };
  // Enter searches only when there is text, and zeroing the key marks it as used up. The button
  // makes no such test, so with an empty box it searches for "%%".
  edtSearch.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN && !edtSearch.Text().empty()) {
      cmdSearchClick();
      key = 0;
    }
  };
  cmdSearch.OnClick = [this](TUiComponent&) { cmdSearchClick(); };
  cmdSelect.OnClick = [this](TUiComponent&) { cmdSelectClick(); };
  grdStock.OnDblClick = [this](TUiComponent&) { cmdSelectClick(); };
  grdStock.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      cmdSelectClick();
      key = 0;
    }
  };
  AddCloseHandler([this] {
    grdStock.SetDataSource(nullptr);
    query_->Close();
  });
}

// dtsStock_ is destroyed before the grid, which is declared earlier, so the grid must let go of it
// first.
TfrmSrchbcode::~TfrmSrchbcode() { grdStock.SetDataSource(nullptr); }

// Stored mode 2 selects index 1. A value outside 1 to 3 falls back to barcode, so the index stays
// valid.
void TfrmSrchbcode::FirstShow() {
  const TStockSearchKind kind = StockSearchKindOf(SettingsBlock[slot::BarcodeSearchMode].AsInteger());
  rgpKind.SetItemIndex(static_cast<int>(kind) - 1);
  edtSearch.SetFocus();
}

// With no radio button chosen the index is -1, which gives mode 0 and so barcode. The busy state
// ends with the inner block, before the focus moves to the grid or back to the text.
void TfrmSrchbcode::cmdSearchClick() {
  const TStockSearchKind kind = StockSearchKindOf(rgpKind.ItemIndex() + 1);
  SettingsBlock[slot::BarcodeSearchMode] = Variant(static_cast<int32_t>(kind));
  {
    TBusyScope busy(this);
    SetQuerySql(*query_, StockSearchSql(kind), {{"cSearch", Variant(StockSearchPattern(edtSearch.Text()))}});
    query_->Open();
  }
  const int count = query_->RecordCount();
  found_ = count > 0;
  lblFound.SetCaption(RecordsFoundText(count));
  TFont font = lblFound.Font();
  font.Color = found_ ? clGreen : clRed;
  lblFound.SetFont(font);
  cmdSelect.SetEnabled(found_);
  if (found_) {
    grdStock.SetFocus();
  } else {
    edtSearch.SetFocus();
  }
}

// Double click and Enter in the grid arrive here even while the Select button is disabled, so the
// row is tested again. Only trailing blanks are cut from the code. The slot is written just before
// the OK result; closing another way leaves its earlier value, so callers should go by the result.
void TfrmSrchbcode::cmdSelectClick() {
  if (!found_ || !query_->Active() || query_->IsEmpty() || query_->FieldByName("record")->AsInteger() <= 0) {
    edtSearch.SetFocus();
    return;
  }
  SettingsBlock[slot::BarcodeSearchCode] = Variant(TrimRight(query_->FieldByName("code")->AsString()));
  SetModalResult(TModalResult::OK);
}

}  // namespace tb::documents
