// TfrmAbout: the splash window of start-up and the about box of the Help menu.
//
// Tag 0 is the splash: start-up creates it, sets the version, shows it without a modal run and
// writes its progress into the status line (lblCompanyName); the main window's first showing
// closes it. Tag 1 is the about box: the status line shows the company's display name on lime.
// Esc closes either.
#pragma once

#include <string>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb::shell {

class TfrmAbout : public TForm {
 public:
  TfrmAbout();

  // Splash progress: the status line's text, painted at once.
  void ShowProgress(const std::string& text);

  // Components, in the order a user meets them.
  TPanel pnlTop;
  TPanel pnlPicture;  // the product picture's area
  TLabel lblProduct;
  TLabel lblTm;
  TLabel lblVersion;
  TPanel pnlBottom;
  TLabel lblCompanyName;
  TMemo memInfo;

  // Handlers.
  void FormActivate();
  void FormKeyDown(uint16_t& key, TShiftState shift);
};

// The about box of the Help menu ("Display &Program Information"): a new instance with Tag 1,
// shown modally and freed; while it is open it is the program-wide about instance.
void ShowAboutBox();

// The instance in use: the splash from start-up, the about box while it is open; null if none.
extern TfrmAbout* frmAbout;

}  // namespace tb::shell
