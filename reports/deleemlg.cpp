/*
 * Deletes e-mail log rows by send time and runs the dialog that asks for it. Both public deletions
 * go through DeleteBetween, which widens its two times to whole seconds and removes the rows in
 * one transaction. In the dialog, ChoiceChanged, DateCheck and the typed confirmation all lead to
 * UpdateDelete, which decides whether Delete is enabled. cmdDeleteClick checks a range again,
 * asks, deletes, and raises the EmailLogsDeleted flag only if rows went. That flag is never
 * lowered here, so a caller must clear it before opening the dialog.
 */
#include "reports/deleemlg.h"

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/datehelp.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// A TDateTime counts days, so a second is one part in 86400 of a day.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMillisecond = kSecond / 1000.0;

// The start of the second a time falls in.
TDateTime WholeSecond(TDateTime t) {
  // The integer part of the value is the day; the time is rebuilt from its parts with the
  // milliseconds set to 0. For example 09:30:15.400 becomes 09:30:15.000.
  int h, m, s, ms;
  DecodeTime(t, h, m, s, ms);
  return static_cast<double>(static_cast<int64_t>(t)) + EncodeTime(h, m, s, 0);
}

// Takes bounds that are already in order; it does not check them. If the start lies a second or
// more after the end, the condition matches nothing and the count is 0. An error is left to the
// caller.
int32_t DeleteBetween(TDateTime from, TDateTime to) {
  int32_t count = 0;
  // From the first second's start to the last second's end; a millisecond's margin keeps the
  // rounding of a stored time from moving it across a bound.
  InCompanyTransaction({"emaillog"}, [&] {
    // The lower bound is inclusive and the upper one exclusive. With both times at 09:30:15 the
    // window runs from 09:30:14.999 up to, but not including, 09:30:15.999, so a row of 09:30:16
    // stays.
    count = RunSql2("delete from emaillog where datesent>=:dFrom and datesent<:dTo ",
                    {{"dFrom", Variant::FromDate(WholeSecond(from) - kMillisecond)},
                     {"dTo", Variant::FromDate(WholeSecond(to) + kSecond - kMillisecond)}});
  });
  return count;
}

}  // namespace

// Equal bounds give a window of one second, enough for a whole run because its rows share their
// send time.
int32_t DeleteEmailLogRun(TDateTime sent) { return DeleteBetween(sent, sent); }

int32_t DeleteEmailLogRange(TDateTime from, TDateTime to) { return DeleteBetween(from, to); }

// Only a count of 1 takes the singular, so nothing deleted reads "0 Records Were Successfully
// Deleted".
std::string EmailLogsDeletedText(int32_t count) {
  return std::to_string(count) + " Record" + (count == 1 ? "" : "s") + " " + (count == 1 ? "Was" : "Were") +
         " Successfully Deleted";
}

std::string EmailLogsNotDeletedText(bool range) {
  return std::string("The email log") + (range ? "s" : "") + " could not be deleted at this time. Please try again.";
}

// Equal times pass, since a range of a single second is valid. endingLeft only chooses which
// picker the message blames; the test is the same either way.
std::string EmailLogRangeCheck(TDateTime from, TDateTime to, bool endingLeft) {
  if (!(from > to)) return {};
  return endingLeft ? "Ending date must be later than or equal to the starting date"
                    : "Starting date must be earlier than or equal to the ending date";
}

// --- The dialog ------------------------------------------------------------------------------

namespace {

// Used for the pickers and for the question, so the user confirms the times in the form they were
// entered. Here "nn" stands for minutes, as "mm" is the month.
constexpr const char* kPickerFormat = "dd/mm/yyyy hh:nn:ss";

// The default range runs from one second past midnight on the first of the program date's month to
// the last second of the program date.
TDateTime DefaultStart() { return FirstOfMonth(ProgramDate) + EncodeTime(0, 0, 1, 0); }
TDateTime DefaultEnd() { return static_cast<double>(static_cast<int64_t>(ProgramDate)) + EncodeTime(23, 59, 59, 0); }

}  // namespace

TfrmDeleemaillog::TfrmDeleemaillog(TDateTime run) : TEntryForm("frmDeleemaillog"), run_(run) {
  SetDialogFrame("Delete Email Logs");
  SetEnterAsTab(true);
  grpChoice.SetCaption("");
  rdbCurrent.SetCaption("C&urrent Record");
  rdbRange.SetCaption("By Date &Range");
  rdbCurrent.SetChecked(true);
  for (TDateEdit* d : {&dtpStart, &dtpEnd}) {
    d->SetShowTime(true);
    d->SetDisplayFormat(kPickerFormat);
  }
  // Upper case lets a typed "yes" match the exact comparison with "YES" in UpdateDelete and
  // cmdDeleteClick.
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);
  // Typing replaces the character under the caret unless Insert is toggled on.
  edtYes.SetOverwriteTyping(true);
  fields.Add("", rdbCurrent).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbRange).CaptionAt(TCaptionPlace::Own);
  fields.Add("&From:", dtpStart).Width(TFieldWidth::Units).Units(20);
  fields.Add("&To:", dtpEnd).Width(TFieldWidth::Units).Units(20);
  fields.Add("Type &YES To Confirm:", edtYes).LabelUnits(14).Width(TFieldWidth::Short);
  fields.Arrange();
  cmdDelete.SetCaption("&Delete");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, fields.Grid(), {&grpChoice}, {&cmdDelete, &cmdCancel});

  // The flag tells DateCheck which picker was left, and so which one its returned message belongs
  // to.
  AddFieldCheck(dtpStart, [this] { return DateCheck(false); });
  AddFieldCheck(dtpEnd, [this] { return DateCheck(true); });
  rdbCurrent.OnClick = [this](TUiComponent&) { ChoiceChanged(); };
  rdbRange.OnClick = [this](TUiComponent&) { ChoiceChanged(); };
  edtYes.OnChange = [this](TUiComponent&) { UpdateDelete(); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
}

// The pickers are filled before ChoiceChanged, because that ends in UpdateDelete, which compares
// their dates.
void TfrmDeleemaillog::FirstShow() {
  dtpStart.SetDate(DefaultStart());
  dtpEnd.SetDate(DefaultEnd());
  ChoiceChanged();
  rdbCurrent.SetFocus();
}

// Returns the message for the picker just left, or an empty string when the pair is in order. A
// blank picker first gets its default, so the comparison has two dates to work on.
std::string TfrmDeleemaillog::DateCheck(bool ending) {
  if (dtpStart.IsBlank()) dtpStart.SetDate(DefaultStart());
  if (dtpEnd.IsBlank()) dtpEnd.SetDate(DefaultEnd());
  const std::string message = EmailLogRangeCheck(dtpStart.Date(), dtpEnd.Date(), ending);
  // Leaving one picker judges the pair: a right pair clears the other's mark too.
  if (message.empty()) MarkField(ending ? dtpStart : dtpEnd, "");
  UpdateDelete();
  return message;
}

// Going back to the current record wipes the typed YES, so returning to a range needs a new
// confirmation. The marks go too, as the disabled pickers no longer matter, but their dates are
// kept.
void TfrmDeleemaillog::ChoiceChanged() {
  const bool range = rdbRange.Checked();
  for (TControl* c : std::initializer_list<TControl*>{&dtpStart, &dtpEnd, &edtYes}) c->SetEnabled(range);
  if (!range) {
    edtYes.SetText("");
    MarkField(dtpStart, "");
    MarkField(dtpEnd, "");
  }
  UpdateDelete();
}

// The current record needs no typed confirmation, so Delete is enabled at once; a range needs both
// YES and dates in order.
void TfrmDeleemaillog::UpdateDelete() {
  const bool range = rdbRange.Checked();
  // The pickers' marks come from this same order rule (judged here before their marks change).
  const bool pickersRight = EmailLogRangeCheck(dtpStart.Date(), dtpEnd.Date(), false).empty();
  cmdDelete.SetEnabled(!range || (edtYes.Text() == "YES" && pickersRight));
}

void TfrmDeleemaillog::cmdDeleteClick() {
  const bool range = rdbRange.Checked();
  // Checks the range again at the moment of deletion instead of relying on the button's state.
  // CheckAllFields may also fill a blank picker through DateCheck, so this must come before the
  // question quotes the dates.
  if (range && (!CheckAllFields() || edtYes.Text() != "YES")) return;
  const TFormatSettings& fs = DefaultFormatSettings();
  const std::string question =
      range ? "Are you sure you want to delete the email logs from " +
                  FormatDateTime(kPickerFormat, dtpStart.Date(), fs) + " To " +
                  FormatDateTime(kPickerFormat, dtpEnd.Date(), fs) + "?"
            : std::string("Are you sure you want to delete this email log?");
  // Any answer but Yes leaves the dialog open with its entries and returns the focus to the chosen
  // option.
  if (MessageDlg(question, TMsgDlgType::Confirmation, mbYes | mbNo, TModalResult::No) != TModalResult::Yes) {
    (range ? rdbRange : rdbCurrent).SetFocus();
    return;
  }
  int32_t count = 0;
  try {
    count = range ? DeleteEmailLogRange(dtpStart.Date(), dtpEnd.Date()) : DeleteEmailLogRun(run_);
  } catch (const std::exception& e) {
    // A failed deletion shows its refusal and closes the dialog without touching the
    // EmailLogsDeleted flag.
    ShowRefusal(RefusalOf(e, ERefusal(EmailLogsNotDeletedText(range), {}, TMsgDlgType::Error)));
    Close();
    return;
  }
  // A range without rows is still reported as a success with 0 records, but leaves the flag as it
  // was.
  if (count > 0) SettingsBlock[slot::EmailLogsDeleted] = Variant(true);
  MessageDlg(EmailLogsDeletedText(count), TMsgDlgType::Information, mbOK);
  Close();
}

}  // namespace tb
