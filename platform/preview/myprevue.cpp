/*
 * Lays out the preview window and connects its controls to the viewer model, which holds the page,
 * zoom and scroll state. Clicks, keys and typed numbers become calls on the model; it reports back
 * through callbacks, and the Viewer methods then read it again to refresh the fields, the status
 * bar and the Close button. The constructor does the wiring, FormCreate adds the status bar and
 * the hidden edit, and FormShow fetches the state the model already has.
 */
#include "platform/preview/myprevue.h"

#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::preview {

namespace {

constexpr int kBarHeight = 32;
constexpr int kButtonTop = 3;
constexpr int kButtonHeight = 26;
constexpr int kButtonWidth = 44;
constexpr int kFieldWidth = 52;
constexpr int kFieldTop = 5;
constexpr int kFieldHeight = 22;
constexpr int kGap = 2;

}  // namespace

TfrmMyprevue::TfrmMyprevue(TViewerModel& model, TPreviewOptions options)
    : TForm("frmMyprevue"),
      ppViewer1(this, "ppViewer1", model),
      model_(model),
      options_(std::move(options)) {
  SetClientSize(800, 600);
  SetWindowState(TWindowState::Maximized);
  SetKeyPreview(true);

  pnlPreviewBar.SetAlign(TAlign::Top);
  pnlPreviewBar.SetHeight(kBarHeight);
  pnlPreviewBar.SetBevelOuter(TBevelKind::None);
  pnlStandardButtons.SetBevelOuter(TBevelKind::None);

  // The tool bar: print and search stand alone, the rest on the standard-buttons panel.
  int x = 4;
  for (TButton* b : {&spbPreviewPrint, &spbAutoSearch}) {
    b->SetBounds(x, kButtonTop, kButtonWidth + 10, kButtonHeight);
    x += b->Width() + kGap;
  }
  // The width stays 0 until ApplyPreviewTexts knows how wide the Close button is.
  pnlStandardButtons.SetBounds(x, 0, 0, kBarHeight);
  int y = 0;
  // y runs from left to right. Fields get a double gap: the zoom buttons stand at 0, 46 and 92,
  // the percentage at 138 and the next button at 194. Close comes last because it is resized later
  // and could cover whatever followed.
  for (TControl* c : std::initializer_list<TControl*>{
           &spbPreviewWhole, &spbPreviewWidth, &spbPreview100Percent, &mskPreviewPercentage,
           &spbPreviewFirst, &spbPreviewPrior, &mskPreviewPage, &spbPreviewNext, &spbPreviewLast,
           &spbPreviewClose}) {
    const bool field = c == &mskPreviewPercentage || c == &mskPreviewPage;
    c->SetBounds(y, field ? kFieldTop : kButtonTop, field ? kFieldWidth : kButtonWidth,
                 field ? kFieldHeight : kButtonHeight);
    y += c->Width() + (field ? 2 * kGap : kGap);
  }
  // No button takes the keys from the window: they page and scroll wherever the focus is.
  for (TButton* b : {&spbPreviewPrint, &spbAutoSearch, &spbPreviewWhole, &spbPreviewWidth,
                     &spbPreview100Percent, &spbPreviewFirst, &spbPreviewPrior, &spbPreviewNext,
                     &spbPreviewLast, &spbPreviewClose}) {
    b->SetTabStop(false);
  }
  spbPreviewWhole.SetCaption("Whole");
  spbPreviewWidth.SetCaption("Width");
  spbPreview100Percent.SetCaption("100%");
  spbPreviewFirst.SetCaption("|<");
  spbPreviewPrior.SetCaption("<");
  spbPreviewNext.SetCaption(">");
  spbPreviewLast.SetCaption(">|");
  spbPreviewPrint.SetCaption("Print");
  spbAutoSearch.SetCaption("Search");

  mskPreviewPercentage.SetEditMask("999\\ %;0; ");
  mskPreviewPercentage.SetMaxLength(5);
  mskPreviewPage.SetEditMask("99999;0; ");
  mskPreviewPage.SetMaxLength(5);

  ppViewer1.SetAlign(TAlign::Client);
  // White paper (the window's colour) on a grey area, so the page's edges show.
  ppViewer1.SetColor(RGBColor(0xA0, 0xA0, 0xA0));
  ppViewer1.SetTabStop(false);

  OnCreate = [this](TUiComponent&) { FormCreate(); };
  OnShow = [this](TUiComponent&) { FormShow(); };
  OnResize = [this](TUiComponent&) { ppViewer1.SyncPageArea(); };
  OnCloseQuery = [this](TUiComponent&, bool& canClose) {
    // Closing the window while work runs cancels the work; the window stays.
    if (model_.IsBusy()) {
      model_.Cancel();
      canClose = false;
    }
  };
  OnKeyDown = [this](TUiComponent& s, uint16_t& key, TShiftState shift) {
    FormKeyDown(s, key, shift);
  };
  spbPreviewPrint.OnClick = [this](TUiComponent&) { PrintClick(); };
  spbPreviewFirst.OnClick = [this](TUiComponent&) { model_.FirstPage(); };
  spbPreviewPrior.OnClick = [this](TUiComponent&) { model_.PriorPage(); };
  spbPreviewNext.OnClick = [this](TUiComponent&) { model_.NextPage(); };
  spbPreviewLast.OnClick = [this](TUiComponent&) { model_.LastPage(); };
  spbPreviewWhole.OnClick = [this](TUiComponent&) { ZoomClick(TZoomSetting::WholePage); };
  spbPreviewWidth.OnClick = [this](TUiComponent&) { ZoomClick(TZoomSetting::PageWidth); };
  spbPreview100Percent.OnClick = [this](TUiComponent&) {
    ZoomClick(TZoomSetting::HundredPercent);
  };
  spbPreviewClose.OnClick = [this](TUiComponent&) { CloseClick(); };
  mskPreviewPercentage.OnKeyPress = [this](TUiComponent&, char& key) { PercentageKeyPress(key); };
  mskPreviewPage.OnKeyPress = [this](TUiComponent&, char& key) { PageKeyPress(key); };
  ppViewer1.OnMouseWheel = [this](TUiComponent&, int delta) { HiddenEditMouseWheel(delta); };

  model_.OnPageChange = [this] { ViewerPageChange(); };
  model_.OnStatusChange = [this] { ViewerStatusChange(); };
  model_.OnPrintStateChange = [this] { ViewerPrintStateChange(); };
  // Messages are handled in the middle of the model's work, which is how Esc or Cancel can reach
  // CloseClick there. The handlers must therefore expect to run inside a model call.
  model_.OnIdle = [] { Application().FrontEnd().ProcessMessages(); };
}

// The model outlives the form and these handlers capture this, so one left behind would call into
// a destroyed window.
TfrmMyprevue::~TfrmMyprevue() {
  model_.OnPageChange = nullptr;
  model_.OnStatusChange = nullptr;
  model_.OnPrintStateChange = nullptr;
  model_.OnIdle = nullptr;
}

void TfrmMyprevue::ApplyPreviewTexts() {
  spbAutoSearch.SetHint("Search Data");
  spbPreviewPrint.SetHint("Print");
  spbPreviewWhole.SetHint("Whole Page");
  spbPreviewWidth.SetHint("Page Width");
  spbPreview100Percent.SetHint("100 %");
  spbPreviewFirst.SetHint("First Page");
  spbPreviewPrior.SetHint("Prior Page");
  spbPreviewNext.SetHint("Next Page");
  spbPreviewLast.SetHint("Last Page");
  for (TButton* b : {&spbPreviewPrint, &spbAutoSearch, &spbPreviewWhole, &spbPreviewWidth,
                     &spbPreview100Percent, &spbPreviewFirst, &spbPreviewPrior, &spbPreviewNext,
                     &spbPreviewLast}) {
    b->SetShowHint(true);
  }
  spbPreviewClose.SetCaption("Close");
  // The button must be sized before the panel, whose width comes from the button's right edge.
  // With Close at 434 and a text 28 pixels wide, the button gets 58 and the panel 434 + 58 + 2 =
  // 494.
  spbPreviewClose.SetWidth(Application().FrontEnd().TextWidth("Close", spbPreviewClose.Font()) +
                           30);
  pnlStandardButtons.SetWidth(spbPreviewClose.Left() + spbPreviewClose.Width() + kGap);
  SetCaption("Print Preview");
}

void TfrmMyprevue::FormCreate() {
  auto status = std::make_unique<TStatusBar>(this, "StatusBar");
  status->SetAlign(TAlign::Bottom);
  status->SetHeight(22);
  status->SetSimplePanel(true);
  StatusBar = &Adopt(std::move(status));
  // The keys' first stop: a window-less edit that holds the focus while nothing else does.
  auto hidden = std::make_unique<TEdit>(this, "HiddenEdit");
  hidden->SetBounds(0, 0, 0, 0);
  hidden->OnKeyPress = [](TUiComponent&, char& key) {
    if (key == '\r' || key == '\x1b') key = '\0';
  };
  HiddenEdit = &Adopt(std::move(hidden));
  SetActiveControl(HiddenEdit);
  spbPreviewPrint.SetEnabled(true);
  ApplyPreviewTexts();
  ViewerStatusChange();
}

// Callbacks report changes, so the state from before the window opened has to be read here.
// Without the search button the panel moves left from 116 to 60.
void TfrmMyprevue::FormShow() {
  spbAutoSearch.SetVisible(options_.ShowAutoSearchDialog);
  if (!options_.ShowAutoSearchDialog) pnlStandardButtons.SetLeft(spbAutoSearch.Left());
  ppViewer1.SyncPageArea();
  ShowZoomButtons();
  ViewerPageChange();
  ViewerPrintStateChange();
}

// The button follows the model's setting and not the click, so a typed percentage releases all
// three: zoomDown_ is then null and matches none of them.
void TfrmMyprevue::ShowZoomButtons() {
  switch (model_.ZoomSetting()) {
    case TZoomSetting::WholePage: zoomDown_ = &spbPreviewWhole; break;
    case TZoomSetting::PageWidth: zoomDown_ = &spbPreviewWidth; break;
    case TZoomSetting::HundredPercent: zoomDown_ = &spbPreview100Percent; break;
    case TZoomSetting::Percentage: zoomDown_ = nullptr; break;
  }
  // A button down shows bold: the one zoom the window keeps while it is resized.
  for (TButton* b : {&spbPreviewWhole, &spbPreviewWidth, &spbPreview100Percent}) {
    TFont f = b->Font();
    f.Bold = b == zoomDown_;
    b->SetFont(f);
  }
}

void TfrmMyprevue::PrintClick() {
  // Recorded before the job starts, so a print that is cancelled later still counts.
  if (options_.OnPrinted) options_.OnPrinted();
  model_.Print();
}

// Serves both the button and Esc. A press during work cancels and leaves the window open; closing
// takes another press once the model is idle.
void TfrmMyprevue::CloseClick() {
  if (model_.IsBusy()) {
    model_.Cancel();
  } else {
    Close();
  }
}

void TfrmMyprevue::ZoomClick(TZoomSetting setting) {
  model_.SetZoomSetting(setting);
  ShowZoomButtons();
  // Whole page and page width have no fixed percentage, so the number must be read back from the
  // model.
  mskPreviewPercentage.SetText(IntToStr(model_.ZoomPercentage()));
}

// Keys other than Enter pass through unchanged. Text that is no number counts as 100, and the
// field then shows the model's percentage, which need not be what was typed.
void TfrmMyprevue::PercentageKeyPress(char& key) {
  if (key != '\r') return;
  key = '\0';
  int32_t percent = 0;
  if (!TryStrToInt(Trim(mskPreviewPercentage.EditText()), percent)) percent = 100;
  model_.SetZoomPercentage(percent);
  ShowZoomButtons();
  mskPreviewPercentage.SetText(IntToStr(model_.ZoomPercentage()));
}

// StrToInt throws before GotoPage is called, so bad text leaves the current page as it was.
void TfrmMyprevue::PageKeyPress(char& key) {
  if (key != '\r') return;
  key = '\0';
  // An empty or unreadable number is the general error handling's "not a valid integer".
  model_.GotoPage(StrToInt(Trim(mskPreviewPage.EditText())));
}

// A positive delta moves towards the top. Integer division drops the remainder: 120 moves 24
// pixels, 7 moves 1 and anything below 5 none.
void TfrmMyprevue::HiddenEditMouseWheel(int delta) {
  model_.SetVertPosition(model_.VertPosition() - delta / 5);
}

// Targets are passed on without a range check, so the limits are left to the model: Ctrl+Page Up
// on page 1 asks for page 0, and Up at the top for a negative position. The arrows move by a whole
// page area, not by a line.
void TfrmMyprevue::FormKeyDown(TUiComponent&, uint16_t& key, TShiftState shift) {
  const bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT: {
      const int step = key == VK_NEXT ? 1 : -1;
      if (ctrl) {
        model_.GotoPage(model_.CurrentPage() + step);
      } else {
        model_.SetVertPosition(model_.VertPosition() + step * model_.PageAreaHeight());
      }
      break;
    }
    case VK_HOME:
      if (ctrl) model_.FirstPage();
      break;
    case VK_END:
      if (ctrl) model_.LastPage();
      break;
    case VK_ESCAPE:
      key = 0;
      CloseClick();
      break;
    case VK_UP: model_.SetVertPosition(model_.VertPosition() - model_.PageAreaHeight()); break;
    case VK_DOWN: model_.SetVertPosition(model_.VertPosition() + model_.PageAreaHeight()); break;
    case VK_LEFT: model_.SetHorzPosition(model_.HorzPosition() - model_.PageAreaWidth()); break;
    case VK_RIGHT: model_.SetHorzPosition(model_.HorzPosition() + model_.PageAreaWidth()); break;
    default: break;
  }
}

// Both fields are rewritten, so a number typed but not yet entered is lost when the page changes.
void TfrmMyprevue::ViewerPageChange() {
  mskPreviewPage.SetText(IntToStr(model_.CurrentPage()));
  mskPreviewPercentage.SetText(IntToStr(model_.ZoomPercentage()));
}

void TfrmMyprevue::ViewerStatusChange() {
  // The callback is connected in the constructor but the bar is made in FormCreate. A status
  // reported in between is skipped, and FormCreate fetches the current one at its end.
  if (StatusBar) StatusBar->SetSimpleText(model_.StatusText());
}

// The caption does not decide what the button does: CloseClick asks the model itself. The two
// agree as long as the model reports each change of IsBusy.
void TfrmMyprevue::ViewerPrintStateChange() {
  const bool busy = model_.IsBusy();
  mskPreviewPercentage.SetEnabled(!busy);
  mskPreviewPage.SetEnabled(!busy);
  spbPreviewClose.SetCaption(busy ? "Cancel" : "Close");
}

}  // namespace tb::preview
