// What the four bulk forms of the price table share (the salesman change, the price change, the
// fast additions and the fast deletions): run dialogs without backup or GL batch pick, their
// fields in blocks of their own, a job button of their own wording and "Cancel"; the job button
// is enabled only while no field is marked and "YES" is typed. A run shows the hourglass over the
// disabled form, tells the result with the status bar at "Completed", and puts the form back to
// ready with the confirmation emptied and the focus on the first field, also after a failure.
// After a run the form sets DataChanged, for the browse to read its list again.
//
// Not a screen of its own: the bulk forms derive from it. User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/forms/runform.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

// The field grid of the price forms: captions wide enough for "Starting Debtor Code (F2):".
inline TFieldGrid PriceFormGrid() {
  TFieldGrid g;
  g.LabelWidth += 8 * g.Unit;
  return g;
}

class TPriceBulkForm : public TRunForm {
 public:
  // Marks a field (yellow with the message, or right again) and updates the job button.
  void MarkFieldValidity(TControl& field, const std::string& message);

 protected:
  TPriceBulkForm(std::string name, const std::string& caption, std::string jobCaption,
                 TRunNote note = TRunNote::None);
  // Lays the form out with the screen's blocks (the note, when shown, above them).
  void LayOut(const std::vector<TControl*>& blocks);
  // Runs the job (it returns the message to show) in the frame of a run; `first` takes the focus
  // afterwards.
  void RunJob(const std::string& status, const std::function<std::string()>& job, TControl& first);

 private:
  std::string jobCaption_;
};

}  // namespace tb::documents
