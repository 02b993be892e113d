/*
 * Puts the depreciation run behind a form. The constructor lays out the criteria, FirstShow fills
 * them with the month of the program date, and cmdOKClick packs them into a TDepnRun for
 * RunDepreciation. Status and gauge come back through a sink while it works. An exception from the
 * run is caught inside the work step and shown only after that step has ended.
 */
#include "maintenance/compdpn.h"

#include <exception>

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "maintenance/compdpnrules.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::maintenance {

TfrmCompdepn::TfrmCompdepn() : TRunForm("frmCompdepn", SCompdepnCaption) {
  memMsg.SetText(SCompdepnNote);
  chkRecompute.SetCaption("&Reset And Recompute:");
  fields.Add("Start &Date:", datStart).Width(TFieldWidth::Date).Checked([this] { return DateCheck(false); });
  fields.Add("&End Date:", datEnd).Width(TFieldWidth::Date).Checked([this] { return DateCheck(true); });
  fields.Add("&Reset And Recompute:", chkRecompute);
  AddBatchRows([] { return SettingsBlock[slot::BatchesOn].AsBoolean(); });
  FinishLayout([this] {
    AddFieldCheck(datStart, [this] { return DateCheck(false); });
    for (TControl* c : std::initializer_list<TControl*>{&datStart, &datEnd, &cboBatch}) WatchField(*c);
  });
}

void TfrmCompdepn::FirstShow() {
  SetCaption(SCompdepnCaption);
  // The setting is read again at showing, so the batch pick follows its present value.
  ShowBatchPick(SettingsBlock[slot::BatchesOn].AsBoolean());
  datStart.SetDate(FirstOfMonth(ProgramDate));
  datEnd.SetDate(EndOfMonth(ProgramDate));
  // Comes after the dates are filled, so that the defaults do not count as the user's changes.
  SetFieldsChanged(false);
  CheckAllFields();
  UpdateStart();
  datStart.SetFocus();
}

// Returns the message to show, or an empty string when the date will do. Blank dates become the
// month before the program date's: on 15/05/2026, 01/04/2026 and 30/04/2026.
std::string TfrmCompdepn::DateCheck(bool endDate) {
  const TDateTime previous = FirstOfMonth(FirstOfMonth(ProgramDate) - 1);
  if (datStart.IsBlank()) datStart.SetDate(previous);
  if (datEnd.IsBlank()) datEnd.SetDate(EndOfMonth(previous));
  if (datStart.Date() > datEnd.Date()) return endDate ? SEndBeforeStart : SStartAfterEnd;
  const TDateTime d = endDate ? datEnd.Date() : datStart.Date();
  if (const TDateCheck c = ValidateEntryDate(d); !c.Ok) return c.Message;
  if (SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    // The lock date itself is refused; the first date accepted is the day after.
    if (!(d > lock)) return GstLockedDateMessage(lock);
  }
  // Leaving one date clears the mark of the other (both are judged again together).
  MarkField(endDate ? static_cast<TControl&>(datStart) : static_cast<TControl&>(datEnd), "");
  return {};
}

void TfrmCompdepn::cmdOKClick() {
  if (!Confirmed()) return;
  const TDepnRun run{.Start = datStart.Date(),
                     .End = datEnd.Date(),
                     .Reset = chkRecompute.Checked(),
                     .BatchId = SettingsBlock[slot::BatchesOn].AsBoolean() ? Trim(cboBatch.Text()) : std::string()};
  if (!run.Reset) {
    staMsg.SetPanelText(0, "Checking...");
    // A refusal keeps the form open but empties the confirmation, so "YES" must be typed again.
    if (DepreciationComputedOn(run.End) && !ConfirmNo(RecomputeQuestion(run.End))) {
      edtYes.SetText("");
      staMsg.SetPanelText(0, "Ready");
      datStart.SetFocus();
      return;
    }
  }
  int32_t processed = -1;
  std::exception_ptr failure;
  // The status bar keeps its text until the run reports its first step.
  const std::string status = staMsg.Panel(0).Text;
  const bool ran = Run(
      status,
      [&](const TProgressSink& sink) {
        TDepnProgress progress;
        progress.Status = sink.Status;
        progress.Gauge = [&sink](int64_t position, int64_t max) {
          // Turns steps into a percentage, 3 of 12 giving 25; a maximum of zero would divide by
          // zero.
          sink.Gauge(max > 0 ? static_cast<int>(position * 100 / max) : 0);
        };
        try {
          processed = RunDepreciation(run, progress);
        } catch (const std::exception&) {
          failure = std::current_exception();
        }
      },
      [&] {
        // A finished run stands as "Completed" with a full gauge while its count is shown; the
        // form is put back to "Ready" after.
        if (failure) return;
        staMsg.SetPanelText(0, "Completed");
        staMsg.SetGauge(100, 100);
        ShowInformation(CompletedMessage(processed));
      });
  // Cleared whether or not the run went ahead, so a reset has to be ticked each time.
  chkRecompute.SetChecked(false);
  if (!ran) return;
  if (failure) ShowFailure(failure, SProcessNotCarriedOut);
  SetFieldsChanged(false);
  Close();
}

void RegisterCompdepnScreen() { RegisterForm<TfrmCompdepn>("TfrmCompdepn"); }

}  // namespace tb::maintenance
