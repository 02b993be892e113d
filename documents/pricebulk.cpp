#include "documents/pricebulk.h"

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/runlayout.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

TPriceBulkForm::TPriceBulkForm(std::string name, const std::string& caption, std::string jobCaption)
    : TEntryForm(std::move(name)), jobCaption_(std::move(jobCaption)) {
  SetCaption(caption);
  SetKeyPreview(true);
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);
  cmdOK.SetEnabled(false);
  edtYes.OnChange = [this](TUiComponent&) { edtYesChange(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
}

void TPriceBulkForm::LayOut(TFieldSet& fields, const std::vector<TControl*>& blocks) {
  fields.Add("Type &YES To Confirm:", edtYes).LabelUnits(14).Width(TFieldWidth::Short);
  fields.Arrange();
  std::vector<TControl*> all = blocks;
  all.push_back(&pnlConfirm);
  LayoutRunDialog(*this, fields.Grid(), all, {&cmdOK, &cmdCancel}, cmdOK, cmdCancel, staBar);
  cmdOK.SetCaption(jobCaption_);
  cmdCancel.SetCaption("Cancel");
}

void TPriceBulkForm::edtYesChange() { cmdOK.SetEnabled(edtYes.Text() == "YES" && InvalidFieldCount() == 0); }

void TPriceBulkForm::MarkFieldValidity(TControl& field, const std::string& message) {
  MarkField(field, message);
  edtYesChange();
}

void TPriceBulkForm::RunJob(const std::string& status, const std::function<std::string()>& job, TControl& first) {
  if (!cmdOK.Enabled()) return;
  struct Ready {
    TPriceBulkForm& f;
    TControl& first;
    ~Ready() {
      f.staBar.SetPanelText(0, "Ready");
      f.staBar.SetGauge(0, 100);
      f.cmdCancel.SetEnabled(true);
      f.edtYes.SetText("");
      f.edtYesChange();
      f.SetFieldsChanged(false);
      if (first.CanFocus()) first.SetFocus();
    }
  } ready{*this, first};
  std::string message;
  {
    TBusyScope busy(this);
    cmdOK.SetEnabled(false);
    cmdCancel.SetEnabled(false);
    staBar.SetPanelText(0, status);
    message = job();
    SettingsBlock[slot::DataChanged] = Variant(true);
    staBar.SetPanelText(0, "Completed");
    staBar.SetGauge(100, 100);
  }
  ShowInformation(message);
}

}  // namespace tb::documents
