// TfrmDeleemaillog, "Delete Email Logs": removes e-mail log rows, either the current run of the
// log browse (its rows share the send time) or every run sent within a range of date-times,
// after a question. A range needs "YES" typed and the starting date-time not after the ending
// one. The rows are chosen by bound date-time values, to the second, whatever the system's time
// format; the removal is one transaction. The settings slot EmailLogsDeleted tells the browse
// whether anything went.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {

// Deletes the rows of the run sent at that time (its second); returns how many went.
int32_t DeleteEmailLogRun(TDateTime sent);
// Deletes the rows sent from `from` to `to`, both seconds included; returns how many went.
int32_t DeleteEmailLogRange(TDateTime from, TDateTime to);
// "N Record(s) Was/Were Successfully Deleted".
std::string EmailLogsDeletedText(int32_t count);
// The refusal of a deletion that failed (a range names "logs").
std::string EmailLogsNotDeletedText(bool range);
// The check of a picker against the other: "" when the range is in order, else "Starting date
// must be earlier than or equal to the ending date" (or the ending date's text).
std::string EmailLogRangeCheck(TDateTime from, TDateTime to, bool endingLeft);

class TfrmDeleemaillog : public TEntryForm {
 public:
  // run: the send time of the browse's current run.
  explicit TfrmDeleemaillog(TDateTime run);

  TGroupBox grpChoice{this, "grpChoice"};
  TRadioButton rdbCurrent{&grpChoice, "rdbCurrent"};
  TRadioButton rdbRange{&grpChoice, "rdbRange"};
  TDateEdit dtpStart{&grpChoice, "dtpStart"};
  TDateEdit dtpEnd{&grpChoice, "dtpEnd"};
  TEdit edtYes{&grpChoice, "edtYes"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdDeleteClick();

 protected:
  void FirstShow() override;

 private:
  std::string DateCheck(bool ending);
  void ChoiceChanged();
  void UpdateDelete();
  TDateTime run_;
};

}  // namespace tb
