/*
 * Collects a date range and a typed confirmation, then deletes the invoices of that range as a run
 * with progress. One method reads the dates, marks them and sets the Start button, and it is
 * called at first show, on each date change and after a run. The deletion is guarded by the same
 * rule as the button. An error during the work is kept and shown in the finishing step.
 */
#include "documents/clearsales.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "documents/clearsalesrules.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {
// Turns a blank edit into 0, the value the date rules read as blank.
TDateTime DateOf(const TDateEdit& edit) { return edit.IsBlank() ? TDateTime{0} : edit.Date(); }
}  // namespace

TfrmClearsales::TfrmClearsales() : TRunForm("frmClearsales", "Clear Invoice Data") {
  memMsg.SetText(SClearsalesNote);
  NoteRow().Lines(3);
  fields.Add("S&tarting:", datStarting).Width(TFieldWidth::Date);
  fields.Add("&Ending:", datEnding).Width(TFieldWidth::Date);
  FinishLayout();
  datStarting.OnChange = [this](TUiComponent&) { MarkFieldValidity(); };
  datEnding.OnChange = [this](TUiComponent&) { MarkFieldValidity(); };
  // The backup window closes itself after a completed backup started here.
  cmdBackup.OnClick = [this](TUiComponent&) { cmdBackupClick(); };
}

void TfrmClearsales::FirstShow() {
  datStarting.SetDate(ProgramDate);
  datEnding.SetDate(ProgramDate);
  // Two equal dates already form a right range, so the empty confirmation is what keeps Start
  // disabled at first.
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
    // Resets the flag however the block is left, also by an exception, so that a backup window
    // opened later from elsewhere does not see it set.
    auto reset = ScopeExit([] { OpenedFromForm = false; });
    RunScreen("TfrmBackup", code::BackupDataFiles);
  }
  // Runs with or without access to the backup, leaving the user at the confirmation.
  if (edtYes.CanFocus()) edtYes.SetFocus();
}

void TfrmClearsales::cmdOKClick() {
  const TDateTime starting = DateOf(datStarting), ending = DateOf(datEnding);
  if (!MayStartClearing(starting, ending, edtYes.Text())) return;
  int32_t cleared = 0;
  std::exception_ptr failure;
  Run(
      "Preparing...",
      [&](const TProgressSink& progress) {
        try {
          // Called before each deletion: step 1 shows "1/2" with the gauge at 0, step 2 shows
          // "2/2" with the gauge at 50. The gauge reaches 100 only after the whole clearing has
          // returned.
          cleared = ClearInvoiceData(starting, ending, [&progress](int step) {
            progress.Status("Clearing " + std::to_string(step) + "/2...");
            progress.Gauge((step - 1) * 50);
          });
          progress.Status("Completed");
          progress.Gauge(100);
        } catch (const std::exception&) {
          // Held until the finishing step below, which picks the success or the failure message by
          // it.
          failure = std::current_exception();
        }
      },
      [&] {
        if (!failure) {
          ShowInformation(InvoiceRecordsClearedMessage(cleared));
        } else {
          ShowFailure(failure, ERefusal(SProcessNotCarriedOut, {}, TMsgDlgType::Error));
        }
      });
  // Sets Start again from the confirmation as the run left it.
  MarkFieldValidity();
  SetFieldsChanged(false);
  datStarting.SetFocus();
}

}  // namespace tb::documents
