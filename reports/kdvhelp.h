// TfrmKdvhelp, "Help For Query Fields And Tables": how a search is written in an ad-hoc query
// script, and under it the fields a user can search on (table kdvfld, read only) with their
// description, field name and examples; typing in the list searches the descriptions.
//
// User-interface thread only; the list is the shared kdvfld table the ad-hoc query window opened.
#pragma once

#include "app/forms/screenform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"

namespace tb {

// The explanation above the list.
extern const char* const SKdvHelpText;

class TfrmKdvhelp : public TScreenForm {
 public:
  TfrmKdvhelp();
  ~TfrmKdvhelp() override;

  TPanel pnlHelp{this, "pnlHelp"};
  TMemo memHelp{&pnlHelp, "memHelp"};  // the explanation, read only
  TDBGrid grdFields{&pnlHelp, "grdFields"};
  TButton cmdClose{this, "cmdClose"};

 protected:
  void FirstShow() override;
};

}  // namespace tb
