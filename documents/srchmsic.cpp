/*
 * Looks up industry codes by part of their name and passes the picked one back through a settings
 * slot. FirstShow empties that slot, and only ChooseCurrent fills it, so an empty slot after
 * closing means no choice. The query stays closed until the first search, which is why
 * ChooseCurrent tests for it.
 */
#include "documents/srchmsic.h"

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

TfrmSrchmsic::TfrmSrchmsic() : TScreenForm("frmSrchmsic"), query_(NewQuery()) {
  SetDialogFrame("Search For MSIC Codes");
  SetKeyPreview(true);
  fields.Add("&Words Within:", edtWords);
  fields.Add("", cmdSearch).At(0, 1).Width(TFieldWidth::Short);
  fields.Add("", grdMsic).At(1, 0, 2).Lines(12).Place.Caption = TCaptionPlace::Own;
  fields.Arrange();
  cmdSearch.SetCaption("&Search");
  cmdSearch.SetEnabled(false);
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdClose.SetModalResult(TModalResult::Cancel);
  grdMsic.SetColumns({{.FieldName = "code", .Caption = "Code", .Width = 70}, {.FieldName = "name", .Caption = "Name", .Width = 420}});
  dtsMsic_.SetDataSet(query_.get());
  grdMsic.SetDataSource(&dtsMsic_);
  LayoutDialog(*this, fields.Grid(), {&grpSearch}, {&cmdClose});
  // Blanks count as text here, so a single space enables the button.
  edtWords.OnChange = [this](TUiComponent&) { cmdSearch.SetEnabled(!edtWords.Text().empty()); };
  // Enter follows the button's state and is left unhandled while the box is empty.
  edtWords.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN && cmdSearch.Enabled()) {
      cmdSearchClick();
      key = 0;
    }
  };
  cmdSearch.OnClick = [this](TUiComponent&) { cmdSearchClick(); };
  grdMsic.OnDblClick = [this](TUiComponent&) { ChooseCurrent(); };
  grdMsic.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      ChooseCurrent();
      key = 0;
    }
  };
  AddCloseHandler([this] {
    grdMsic.SetDataSource(nullptr);
    query_->Close();
  });
}

// The grid outlives dtsMsic_, which is declared later, and so must be detached from it first.
TfrmSrchmsic::~TfrmSrchmsic() { grdMsic.SetDataSource(nullptr); }

void TfrmSrchmsic::FirstShow() {
  SettingsBlock[slot::ChosenMsicCode] = Variant(std::string());
  edtWords.SetFocus();
}

// Both sides are lower-cased to make the match ignore case. The text is matched as one unbroken
// piece: "Rice Mill" becomes "%rice mill%", which does not find "mill for rice".
void TfrmSrchmsic::cmdSearchClick() {
  if (edtWords.Text().empty()) return;
  {
    TBusyScope busy(this);
    SetQuerySql(*query_, "select * from indcode where lower(name) like :cSearch order by code",
                {{"cSearch", Variant("%" + LowerCase(edtWords.Text()) + "%")}});
    query_->Open();
  }
  if (query_->IsEmpty()) {
    edtWords.SetFocus();
  } else {
    grdMsic.SetFocus();
  }
}

// Does nothing before the first search, on an empty result or on a row with a blank code; the
// dialog then stays open. Otherwise the trimmed code is stored before the OK result is set.
void TfrmSrchmsic::ChooseCurrent() {
  if (!query_->Active() || query_->IsEmpty()) return;
  const std::string code = Trim(query_->FieldByName("code")->AsString());
  if (code.empty()) return;
  SettingsBlock[slot::ChosenMsicCode] = Variant(code);
  SetModalResult(TModalResult::OK);
}

}  // namespace tb::documents
