/*
 * Frames a bulk job for the derived forms: the button starts disabled, marking a field
 * re-evaluates it, and RunJob runs the given function, reports its text and restores the form.
 */
#include "documents/pricebulk.h"

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

TPriceBulkForm::TPriceBulkForm(std::string name, const std::string& caption, std::string jobCaption, TRunNote note)
    : TRunForm(std::move(name), caption, TRunBackup::None, PriceFormGrid(), note), jobCaption_(std::move(jobCaption)) {
  cmdOK.SetEnabled(false);
}

void TPriceBulkForm::LayOut(const std::vector<TControl*>& blocks) {
  SetBlocks(blocks);
  FinishLayout();
  cmdOK.SetCaption(jobCaption_);
  cmdCancel.SetCaption("Cancel");
}

void TPriceBulkForm::MarkFieldValidity(TControl& field, const std::string& message) {
  MarkField(field, message);
  UpdateStart();
}

void TPriceBulkForm::RunJob(const std::string& status, const std::function<std::string()>& job, TControl& first) {
  if (!cmdOK.Enabled()) return;
  // The destructor does the restoring, so it runs on normal return and on an exception alike. It
  // is declared before Run so that it acts last.
  struct TReady {
    TPriceBulkForm& f;
    TControl& first;
    ~TReady() {
      f.UpdateStart();
      f.SetFieldsChanged(false);
      if (first.CanFocus()) first.SetFocus();
    }
  } ready{*this, first};
  std::string message;
  Run(
      status,
      [&](const TProgressSink&) {
        TBusyScope busy(this);
        message = job();
        // Reached only when the job returns; a job that throws leaves the flag and the status bar
        // untouched.
        SettingsBlock[slot::DataChanged] = Variant(true);
        staMsg.SetPanelText(0, "Completed");
        staMsg.SetGauge(100, 100);
      },
      [&] { ShowInformation(message); });
}

}  // namespace tb::documents
