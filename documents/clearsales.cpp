#include "documents/clearsales.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/runlayout.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "documents/clearsalesrules.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {
TDateTime DateOf(const TDateEdit& edit) { return edit.IsBlank() ? TDateTime{0} : edit.Date(); }
}  // namespace

TfrmClearsales::TfrmClearsales() : TEntryForm("frmClearsales") {
  SetCaption("Clear Invoice Data");
  SetKeyPreview(true);
  memMsg.SetReadOnly(true);
  memMsg.SetTabStop(false);
  memMsg.SetText(SClearsalesNote);
  grpCriteria.SetCaption("Criteria");
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);

  fields.Add("", memMsg).Units(52).Width(TFieldWidth::Units).Lines(3);
  fields.Add("S&tarting:", datStarting).Width(TFieldWidth::Date);
  fields.Add("&Ending:", datEnding).Width(TFieldWidth::Date);
  fields.Add("Type &YES To Confirm:", edtYes).LabelUnits(14).Width(TFieldWidth::Short);
  fields.Arrange();

  cmdBackup.SetCaption("&Backup");
  LayoutRunDialog(*this, fields.Grid(), {&memMsg, &grpCriteria, &pnlConfirm}, {&cmdBackup, &cmdOK, &cmdCancel}, cmdOK,
                  cmdCancel, staMsg);

  datStarting.OnChange = [this](TUiComponent&) { MarkFieldValidity(); };
  datEnding.OnChange = [this](TUiComponent&) { MarkFieldValidity(); };
  edtYes.OnChange = [this](TUiComponent&) { MarkFieldValidity(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  cmdBackup.OnClick = [this](TUiComponent&) { cmdBackupClick(); };
}

void TfrmClearsales::FirstShow() {
  datStarting.SetDate(ProgramDate);
  datEnding.SetDate(ProgramDate);
  edtYes.SetText("");
  MarkFieldValidity();
  SetFieldsChanged(false);
  datStarting.SetFocus();
}

void TfrmClearsales::MarkFieldValidity() {
  const TDateTime starting = DateOf(datStarting), ending = DateOf(datEnding);
  MarkField(datStarting, StartingDateMessage(starting, ending));
  MarkField(datEnding, EndingDateMessage(starting, ending));
  cmdOK.SetEnabled(MayStartClearing(starting, ending, edtYes.Text()));
}

void TfrmClearsales::cmdBackupClick() {
  if (CheckModuleAccess(code::BackupDataFiles, false, "")) {
    OpenedFromForm = true;
    auto reset = ScopeExit([] { OpenedFromForm = false; });
    RunScreen("TfrmBackup", code::BackupDataFiles);
  }
  if (edtYes.CanFocus()) edtYes.SetFocus();
}

void TfrmClearsales::cmdOKClick() {
  const TDateTime starting = DateOf(datStarting), ending = DateOf(datEnding);
  if (!MayStartClearing(starting, ending, edtYes.Text())) return;
  int32_t cleared = 0;
  std::string failure;
  {
    TBusyScope busy(this);
    for (TButton* b : {&cmdOK, &cmdCancel, &cmdBackup}) b->SetEnabled(false);
    staMsg.SetPanelText(0, "Preparing...");
    try {
      cleared = ClearInvoiceData(starting, ending, [this](int step) {
        staMsg.SetPanelText(0, "Clearing " + std::to_string(step) + "/2...");
        staMsg.SetGauge((step - 1) * 50, 100);
      });
      staMsg.SetPanelText(0, "Completed");
      staMsg.SetGauge(100, 100);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (failure.empty()) {
    ShowInformation(InvoiceRecordsClearedMessage(cleared));
  } else {
    ShowError(failure);
  }
  for (TButton* b : {&cmdCancel, &cmdBackup}) b->SetEnabled(true);
  edtYes.SetText("");
  MarkFieldValidity();
  staMsg.SetPanelText(0, "Ready");
  staMsg.SetGauge(0, 100);
  SetFieldsChanged(false);
  datStarting.SetFocus();
}

}  // namespace tb::documents
