/*
 * Asks for an access code in a modal dialog and leaves the answer in the global
 * ReportDesignUnlocked. Enter compares the text and ends the dialog; Escape ends it without
 * touching the global, so an earlier unlock stays in force.
 */
#include "app/forms/format.h"

#include <memory>

#include "app/data/settings.h"

namespace tb {

void ShowReportFormatLock(const std::string& caption) {
  auto form = std::make_unique<TfrmFormat>();
  form->SetCaption(caption);
  form->ShowModal();
}

TfrmFormat::TfrmFormat() : TForm("frmFormat"), lblPassword(this, "lblPassword"), edtFormatpassword(this, "edtFormatpassword") {
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(300, 48);
  // The form must see keys before the edit does, or Enter and Escape typed there would not reach
  // its handlers.
  SetKeyPreview(true);
  lblPassword.SetBounds(12, 16, 100, 16);
  lblPassword.SetCaption("Enter &Password:");
  lblPassword.SetFocusControl(&edtFormatpassword);
  edtFormatpassword.SetBounds(116, 12, 172, 22);
  edtFormatpassword.SetPasswordChar('*');
  OnActivate = [this](TUiComponent&) { FormActivate(); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { FormKeyDown(key); };
}

void TfrmFormat::FormActivate() { edtFormatpassword.SetFocus(); }

void TfrmFormat::FormKeyPress(char& key) {
  if (key != '\r') return;
  key = 0;
  // The comparison is exact: "abcdef " does not match "abcdef". A mismatch also closes a lock
  // opened earlier.
  ReportDesignUnlocked = edtFormatpassword.Text() == ReportDesignCode;
  SetModalResult(ReportDesignUnlocked ? TModalResult::OK : TModalResult::Cancel);
}

void TfrmFormat::FormKeyDown(uint16_t& key) {
  if (key != VK_ESCAPE) return;
  key = 0;
  SetModalResult(TModalResult::Cancel);
}

}  // namespace tb
