// What the four bulk forms of the price table share (the salesman change, the price change, the
// fast additions and the fast deletions): the confirmation "Type &YES To Confirm:" that enables
// the job button only while no field is marked and "YES" is typed, the status bar with its gauge,
// and the frame of a run (hourglass and disabled controls, the result told, the form back to
// ready with the confirmation emptied and the focus on the first field, also after a failure).
// After a run the form sets DataChanged, for the browse to read its list again.
//
// Not a screen of its own: the bulk forms derive from it. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

// The field grid of the price forms: captions wide enough for "Starting Debtor Code (F2):".
inline TFieldGrid PriceFormGrid() {
  TFieldGrid g;
  g.LabelWidth += 8 * g.Unit;
  return g;
}

class TPriceBulkForm : public TEntryForm {
 public:
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};

  // The job button follows the confirmation and the marks.
  void edtYesChange();
  // Marks a field (yellow with the message, or right again) and updates the job button.
  void MarkFieldValidity(TControl& field, const std::string& message);

 protected:
  TPriceBulkForm(std::string name, const std::string& caption, std::string jobCaption);
  // Adds the confirmation row to the fields, arranges them and lays the form out.
  void LayOut(TFieldSet& fields, const std::vector<TControl*>& blocks);
  // Runs the job (it returns the message to show) in the frame of a run; `first` takes the focus
  // afterwards.
  void RunJob(const std::string& status, const std::function<std::string()>& job, TControl& first);

 private:
  std::string jobCaption_;
};

}  // namespace tb::documents
