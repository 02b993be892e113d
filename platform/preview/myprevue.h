// TfrmMyprevue: the program's report preview window ("Print Preview"). The screen device of the
// report engine makes one per report sent to the screen (previewdevice.h), shows it while the
// pages are laid out and then modally over the pages, and frees it when it closes; no other
// code makes it.
//
// A tool bar along the top (print, search data, the zoom buttons and percentage, first / prior /
// page number / next / last, Close), the page area (TPageViewer over the TViewerModel) and a
// status bar. Keys anywhere on the window page and scroll (FormKeyDown); the mouse wheel scrolls
// delta / 5 pixels. While pages are generated or printed the fields are disabled and Close reads
// "Cancel" and cancels the work instead of closing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/preview/pageviewer.h"
#include "platform/preview/viewermodel.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb::preview {

struct TPreviewOptions {
  // The report offers the search-data dialog (no shipped report does: the button stays hidden).
  bool ShowAutoSearchDialog = false;
  // The print button was used (the program records it for its report dialogs).
  std::function<void()> OnPrinted;
};

class TfrmMyprevue : public TForm {
 public:
  // model is borrowed and outlives the form.
  TfrmMyprevue(TViewerModel& model, TPreviewOptions options);
  ~TfrmMyprevue() override;

  TViewerModel& PreviewViewer() const { return model_; }
  // The zoom button shown down (null when all are up).
  TButton* ZoomButtonDown() const { return zoomDown_; }

  TPanel pnlPreviewBar{this, "pnlPreviewBar"};
  TButton spbPreviewPrint{&pnlPreviewBar, "spbPreviewPrint"};
  TButton spbAutoSearch{&pnlPreviewBar, "spbAutoSearch"};
  TPanel pnlStandardButtons{&pnlPreviewBar, "pnlStandardButtons"};
  TButton spbPreviewWhole{&pnlStandardButtons, "spbPreviewWhole"};
  TButton spbPreviewWidth{&pnlStandardButtons, "spbPreviewWidth"};
  TButton spbPreview100Percent{&pnlStandardButtons, "spbPreview100Percent"};
  TMaskEdit mskPreviewPercentage{&pnlStandardButtons, "mskPreviewPercentage"};
  TButton spbPreviewFirst{&pnlStandardButtons, "spbPreviewFirst"};
  TButton spbPreviewPrior{&pnlStandardButtons, "spbPreviewPrior"};
  TMaskEdit mskPreviewPage{&pnlStandardButtons, "mskPreviewPage"};
  TButton spbPreviewNext{&pnlStandardButtons, "spbPreviewNext"};
  TButton spbPreviewLast{&pnlStandardButtons, "spbPreviewLast"};
  TButton spbPreviewClose{&pnlStandardButtons, "spbPreviewClose"};
  TPageViewer ppViewer1;
  // Made at run time (FormCreate).
  TStatusBar* StatusBar = nullptr;
  TEdit* HiddenEdit = nullptr;

  // --- Handlers (public for the tests' reading; wired in the constructor)
  void FormKeyDown(TUiComponent& sender, uint16_t& key, TShiftState shift);

 private:
  void ApplyPreviewTexts();
  void FormCreate();
  void FormShow();
  void PrintClick();
  void CloseClick();
  void ZoomClick(TZoomSetting setting);
  void PercentageKeyPress(char& key);
  void PageKeyPress(char& key);
  void HiddenEditMouseWheel(int delta);
  void ViewerPageChange();
  void ViewerStatusChange();
  void ViewerPrintStateChange();
  void ShowZoomButtons();

  TViewerModel& model_;
  TPreviewOptions options_;
  TButton* zoomDown_ = nullptr;
};

}  // namespace tb::preview
