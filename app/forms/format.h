// TfrmFormat: the access-code dialog that guards the report designer. Enter closes it and opens
// the lock (ReportDesignUnlocked) when the typed text is exactly the program's design code (a
// program setting); anything else closes it with the lock closed. Escape closes it unchanged.
#pragma once

#include <string>

#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb {

// Shows the dialog modally with that caption and frees it; the caller then reads
// ReportDesignUnlocked.
void ShowReportFormatLock(const std::string& caption);

class TfrmFormat : public TForm {
 public:
  TfrmFormat();

  TLabel lblPassword;
  TEdit edtFormatpassword;

  void FormActivate();
  void FormKeyPress(char& key);
  void FormKeyDown(uint16_t& key);
};

}  // namespace tb
