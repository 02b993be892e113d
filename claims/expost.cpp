/*
 * Runs one form in two modes, posting expense claims or clearing posted ones, with the mode taken
 * from Tag when the form is first shown. The constructor lays out the fields for both modes, and
 * FirstShow then adapts captions, note and visible fields. CheckDate and the batch rows depend on
 * the mode, so it has to be settled before either is used. Start hands Post or Clear to Run as the
 * work, and the outcome they return decides the status text, the kind of message and whether
 * DataChanged is set.
 */
#include "claims/expost.h"

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "claims/expostrules.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* SPostCaption = "Post Expense Claims";
inline constexpr const char* SClearCaption = "Clear Posted Expense Claims";
inline constexpr const char* SPostBatchNote =
    "This module posts unposted expense claims which have been verified and approved to the specified GL batch "
    "specified below. It is recommended that a backup be carried out to prevent data loss should the posting "
    "process be interrupted before it is completed fully.";
inline constexpr const char* SPostNote =
    "This module posts unposted expense claims which have been verified and approved to the GL transaction "
    "table. It is recommended that a backup be carried out to prevent data loss should the posting process be "
    "interrupted before it is completed fully.";
inline constexpr const char* SClearNote =
    "This module clears posted expense claims up to and including the cut-off date below. Only expense claims "
    "that are not locked will be processed. It is recommended that a backup be carried out to prevent data loss "
    "should the clearing process be interrupted before it is completed fully.";

}  // namespace

// Tag is not known yet at construction, so the form is built with the posting caption and
// FirstShow corrects it.
TfrmExpost::TfrmExpost() : TRunForm("frmExpost", SPostCaption) {
  chkPrnchq.SetCaption("Enable Ch&q. Printing:");
  lblPrnchq.SetCaption("(For Those Expense Claims Which Will Be Paid Via Bank)");
  // Passed as a lambda so that it reads clearing_ when it is called, not the false it holds during
  // construction.
  AddBatchRows([this] { return !clearing_ && SettingsBlock[slot::BatchesOn].AsBoolean(); });
  fields.Add("&Transaction Date:", datTrandate).Width(TFieldWidth::Date).Checked([this] { return CheckDate(); });
  fields.Add("", chkPrnchq).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblPrnchq).Follows().Units(34).CaptionAt(TCaptionPlace::None);
  FinishLayout([this] { AddFields(fields); });
}

void TfrmExpost::FirstShow() {
  // Must come first: the caption, note, batch pick and date check below all read clearing_.
  clearing_ = Tag() == code::ClearExpenseClaims;
  SetCaption(clearing_ ? SClearCaption : SPostCaption);
  // Clearing never offers a batch, even when batches are switched on.
  const bool batches = !clearing_ && SettingsBlock[slot::BatchesOn].AsBoolean();
  memMsg.SetText(clearing_ ? SClearNote : batches ? SPostBatchNote : SPostNote);
  ShowBatchPick(batches);
  if (clearing_) {
    chkPrnchq.SetVisible(false);
    lblPrnchq.SetVisible(false);
    // The date field serves both modes, so its label is renamed for clearing.
    if (const TFieldRow* row = fields.RowOf(datTrandate); row != nullptr && row->Label != nullptr)
      row->Label->SetCaption("Cu&t-Off Date:");
  }
  datTrandate.SetDate(ProgramDate);
  // Filling in the default date is not an edit by the user. The checks come after it, so they
  // judge the date now shown.
  SetFieldsChanged(false);
  CheckAllFields();
  UpdateStart();
  FocusFirst();
}

void TfrmExpost::AfterBackup() {
  if (!clearing_ && SettingsBlock[slot::BatchesOn].AsBoolean()) ReloadBatches();
  FocusFirst();
}

void TfrmExpost::FocusFirst() {
  if (cboBatch.Visible() && cboBatch.CanFocus())
    cboBatch.SetFocus();
  else if (datTrandate.CanFocus())
    datTrandate.SetFocus();
}

// A blank date is replaced by the program date, so this check has no blank message. When posting
// with the GST lock on, the date must fall after the lock: with a lock of 31/03/2026, 31/03 is
// refused and 01/04 passes. Clearing ignores the lock.
std::string TfrmExpost::CheckDate() {
  if (datTrandate.IsBlank()) datTrandate.SetDate(ProgramDate);
  std::string message;
  if (!clearing_ && SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    if (!(datTrandate.Date() > lock)) message = GstLockedDateMessage(lock);
  }
  // Start follows the mark at once.
  MarkField(datTrandate, message);
  UpdateStart();
  return message;
}

void TfrmExpost::cmdOKClick() {
  if (!Confirmed()) return;
  TOutcome out;
  Run(
      "Preparing Files...", [&](const TProgressSink& progress) { out = clearing_ ? Clear(progress) : Post(progress); },
      [&] {
        // Set only when something changed and never reset here, so a mark left by an earlier
        // action survives a run that changes nothing.
        if (out.Changed) SettingsBlock[slot::DataChanged] = Variant(true);
        staMsg.SetPanelText(0, out.Completed ? "Completed" : "Error");
        if (out.Warning)
          ShowWarning(out.Message);
        else
          ShowInformation(out.Message);
      });
  SetFieldsChanged(false);
  Close();
}

TfrmExpost::TOutcome TfrmExpost::Post(const TProgressSink& progress) {
  TClaimPostOptions options;
  options.Date = datTrandate.Date();
  // 0 means no batch chosen; PostExpenseClaims then looks for one itself.
  options.Batch = SettingsBlock[slot::BatchesOn].AsBoolean() ? BatchRecord() : 0;
  options.PrintCheques = chkPrnchq.Checked();
  options.User = CurrentUserRecord;
  options.Module = Caption();
  int pass = 0;
  // PostExpenseClaims counts from 1 to the number of claims twice, first checking and then
  // posting, so each done of 1 starts a new pass and switches the text. With 3 claims the gauge
  // shows 33, 66, 100 and then starts again at 33.
  options.Progress = [&progress, &pass](int done, int all) {
    if (done == 1) {
      ++pass;
      progress.Status(pass == 1 ? "Verifying Integrity Of Expense Claims..." : "Posting Expense Claims...");
    }
    progress.Gauge(all > 0 ? done * 100 / all : 0);
  };
  TClaimPostOutcome posted;
  try {
    posted = PostExpenseClaims(options);
  } catch (const std::exception& e) {
    return {.Warning = true, .Message = RefusalOf(e, SProcessNotCarriedOut).what()};
  }
  // A refused run has posted nothing, so it ends as "Error" with its message as a warning.
  return {.Completed = posted.Posted > 0,
          .Changed = posted.Posted > 0,
          .Warning = posted.Refused,
          .Message = posted.Message};
}

TfrmExpost::TOutcome TfrmExpost::Clear(const TProgressSink& progress) {
  progress.Status("Clearing...");
  try {
    const int cleared = ClearExpenseClaims(datTrandate.Date(), Caption());
    // Clearing no claims still counts as completed; it only leaves Changed false.
    return {.Completed = true, .Changed = cleared > 0, .Message = ClaimsClearedText(cleared)};
  } catch (const std::exception& e) {
    return {.Warning = true, .Message = RefusalOf(e, SProcessNotCarriedOut).what()};
  }
}

}  // namespace tb::claims
