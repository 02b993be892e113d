/*
 * Builds one fixed-size window that serves two roles, told apart by the form's Tag. The
 * constructor lays everything out by absolute bounds and wires activation and key handling, but
 * does not look at the Tag. That is read on activation, so a caller sets it between creating the
 * form and showing it. Progress text and the company's display name share one status label.
 */
#include "shell/about.h"

#include <memory>

#include "app/data/settings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "shell/startrules.h"

namespace tb::shell {

TfrmAbout* frmAbout = nullptr;

namespace {

TFont ArialBold(int points, TColor color) {
  TFont f;
  f.Name = "Arial";
  f.Size = points;
  f.Bold = true;
  f.Color = color;
  return f;
}

// The text block of the bottom panel.
const std::vector<std::string> kInfoLines = {
    "TALLO BREMO accounting for small and medium businesses in Malaysia.",
    "For support, call your dealer or write to the support address in your licence letter.",
    "Please quote the version number above when you ask for help.",
};

}  // namespace

TfrmAbout::TfrmAbout()
    : TForm("frmAbout"),
      pnlTop(this, "pnlTop"),
      pnlPicture(this, "pnlPicture"),
      lblProduct(&pnlPicture, "lblProduct"),
      lblTm(&pnlPicture, "lblTm"),
      lblVersion(&pnlPicture, "lblVersion"),
      pnlBottom(this, "pnlBottom"),
      lblCompanyName(&pnlBottom, "lblCompanyName"),
      memInfo(&pnlBottom, "memInfo") {
  SetCaption("About This Program");
  SetBorderStyle(TBorderStyle::Dialog);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(622, 469);
  SetColor(clWhite);
  SetKeyPreview(true);

  // The three panels stack without a gap: tops 0, 25 and 336, heights 25, 311 and 133, which add
  // up to the client height of 469. Change one height and the tops below it must move too.
  pnlTop.SetBounds(0, 0, 622, 25);
  pnlTop.SetColor(RGBColor(0x00, 0x80, 0xC0));
  pnlTop.SetBevelOuter(TBevelKind::None);

  // The product picture: a light field under the product word.
  pnlPicture.SetBounds(0, 25, 622, 311);
  pnlPicture.SetColor(RGBColor(0xE8, 0xF1, 0xFA));
  pnlPicture.SetBevelOuter(TBevelKind::None);
  lblProduct.SetBounds(0, 90, 622, 60);
  lblProduct.SetAutoSize(false);
  lblProduct.SetAlignment(taCenter);
  lblProduct.SetFont(ArialBold(30, clMaroon));
  lblProduct.SetCaption("BREMO");
  // Placed by hand beside the centred product word, so a new caption or font size there needs a
  // new left position here.
  lblTm.SetBounds(388, 104, 24, 16);
  lblTm.SetFont(ArialBold(7, clMaroon));
  lblTm.SetCaption("TM");
  lblVersion.SetBounds(0, 170, 622, 32);
  lblVersion.SetAutoSize(false);
  lblVersion.SetAlignment(taCenter);
  lblVersion.SetFont(ArialBold(15, clGreen));

  pnlBottom.SetBounds(0, 336, 622, 133);
  pnlBottom.SetColor(clWhite);
  pnlBottom.SetBevelOuter(TBevelKind::None);
  lblCompanyName.SetBounds(0, 4, 622, 22);
  lblCompanyName.SetAutoSize(false);
  lblCompanyName.SetAlignment(taCenter);
  // The label must paint its own background, or the lime set on activation would not show.
  lblCompanyName.SetTransparent(false);
  lblCompanyName.SetFont(ArialBold(9, clBlack));
  lblCompanyName.SetCaption("Loading Files...");
  memInfo.SetBounds(0, 30, 622, 103);
  memInfo.SetReadOnly(true);
  memInfo.SetTabStop(false);
  memInfo.SetColor(clNavy);
  memInfo.SetAlignment(taCenter);
  TFont info;
  info.Name = "Tahoma";
  info.Color = clWhite;
  memInfo.SetFont(info);
  memInfo.SetLines(kInfoLines);

  lblVersion.SetCaption(Trim(ProgramVersion));
  OnActivate = [this](TUiComponent&) { FormActivate(); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
}

void TfrmAbout::ShowProgress(const std::string& text) {
  lblCompanyName.SetCaption(text);
  Repaint();
}

// Can run many times, since a window may be activated repeatedly; each step sets a fixed state, so
// running it again does no harm. With any Tag but 1 the status line keeps its last progress text.
void TfrmAbout::FormActivate() {
  if (Tag() == 1) {
    Repaint();
    lblCompanyName.SetColor(clLime);
    lblCompanyName.SetCaption(CompanyDisplayName);
    Repaint();
  }
  lblVersion.SetCaption(Trim(ProgramVersion));
  // Works on a copy of the label's font, so the face, size and bold set in the constructor survive
  // and only the colour is assigned.
  TFont f = lblVersion.Font();
  f.Color = clGreen;
  lblVersion.SetFont(f);
  SetColor(clWhite);
  Repaint();
}

// Zeroing the key marks it as handled. A modal run is ended through its result; a window shown
// without one has no such run to end and is closed directly.
void TfrmAbout::FormKeyDown(uint16_t& key, TShiftState /*shift*/) {
  if (key != VK_ESCAPE) return;
  key = 0;
  if (Modal()) {
    SetModalResult(TModalResult::Cancel);
  } else {
    Close();
  }
}

void ShowAboutBox() {
  auto form = TForm::Create<TfrmAbout>();
  frmAbout = form.get();
  // Declared after the form, so it is destroyed first: the global pointer is null before the form
  // is freed, also when ShowModal throws.
  struct TClear {
    ~TClear() { frmAbout = nullptr; }
  } clear;
  form->SetTag(1);
  form->Repaint();
  form->ShowModal();
}

}  // namespace tb::shell
