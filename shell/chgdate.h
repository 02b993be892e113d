// TfrmChgdate: the dialog that changes the program date (the date the whole program uses as
// "today" for its defaults). Tag 0: "Change Program Date" from the menu; Tag 1: "Select Program
// Date" at start-up, its button reading "&Select".
//
// The new date may not be blank: a blank picker turns yellow, shows the hint "Date cannot be
// blank" and disables the button. Two-digit years fall in 1950 to 2049 whatever today's year.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb::shell {

// A typed date text whose year has exactly two digits gets its century from the fixed window
// 1950..2049 ("15/03/49" -> "15/03/2049", "15/03/50" -> "15/03/1950"); other texts come back
// unchanged.
std::string ExpandTwoDigitYear(std::string_view text);

// The date picker of the dialog: reads two-digit years in the fixed window above.
class TProgramDateEdit : public TDateEdit {
 public:
  using TDateEdit::TDateEdit;
  void DoExit() override;
};

class TfrmChgdate : public TForm {
 public:
  TfrmChgdate();

  TGroupBox grpDate;
  TLabel lblCurrent;
  TDateEdit datCurrdate;
  TLabel lblNew;
  TProgramDateEdit datNewdate;
  TButton cmdOK;
  TButton cmdCancel;

  void FormActivate();
  void FormKeyPress(char& key);
  void datNewdateExit();
  void cmdOKClick();
  void cmdCancelClick();

  int InvalidCount() const { return invalidCount_; }

 private:
  // Marks the picker valid (window colour) or invalid (yellow) and keeps the button in step.
  void MarkField(TControl& field, bool valid);
  int invalidCount_ = 0;
};

}  // namespace tb::shell
