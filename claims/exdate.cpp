/*
 * Runs one bulk change over the expense limits. The field checks each mark their field and refresh
 * the Start button through UpdateStart, so a refused value holds the run back. cmdOKClick then
 * gathers the fields into a TGlobalLimitChange and passes it to ChangeLimitsGlobally, which writes
 * the limits and the log row. The outcome is reported after the work has ended, and the form is
 * left ready for another change.
 */
#include "claims/exdate.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "claims/exlimitrules.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* SCaption = "Change Global Starting/Ending Dates And/Or Expense Limits";
inline constexpr const char* SNote =
    "This module allows you to change the starting/ending dates and/or expense limits on a global basis or for "
    "specified expense codes. If you use this module, it is preferable to do so at the beginning of a financial "
    "year, before expense claims are entered.";

// The typed amount, thousands separators allowed (0 when it is not a number).
Currency AmountOf(const std::string& text) { return Currency::FromExtended(SafeStrToFloat(text)); }

}  // namespace

TfrmExdate::TfrmExdate() : TRunForm("frmExdate", SCaption, TRunBackup::None, WideCaptionGrid()) {
  memMsg.SetText(SNote);
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  // The order of the items matters: cmdOKClick reads index 1 as amount only, 2 as both and
  // anything else as dates only.
  rgpWhat.SetItems({"&Dates Only", "A&mount Only", "&Both Dates And Amount"});
  fields.Add("&Expense Code (F2):", edtGlcode).Width(TFieldWidth::Code).Checked([this] { return CheckGlcode(); });
  fields.Add("", staGlname).Follows().Units(28).CaptionAt(TCaptionPlace::None);
  fields.Add("S&tarting Date:", datDate1).Width(TFieldWidth::Date).Checked([this] { return CheckDate(false); });
  fields.Add("&Ending Date:", datDate2).Width(TFieldWidth::Date).Checked([this] { return CheckDate(true); });
  fields.Add("Expense &Limit:", edtAmt).Width(TFieldWidth::Amount).Checked([this] { return CheckAmt(); });
  fields.Add("", rgpWhat).Units(40).Lines(3).CaptionAt(TCaptionPlace::None);
  FinishLayout([this] { AddFields(fields); });
  // Entering the amount takes its mark off while it is being retyped; CheckAmt sets the mark again
  // if the new value is refused.
  edtAmt.OnEnter = [this](TUiComponent&) {
    MarkField(edtAmt, "");
    UpdateStart();
  };
  // A code picked from the list goes through the same check as a typed one.
  PickCodeOnF2(*this, edtGlcode, lookup::ClaimedExpenseAccounts, [this] { return CheckGlcode(); });
}

void TfrmExdate::FirstShow() {
  {
    TLoadScope loading(*this);
    datDate1.SetDate(ProgramDate);
    datDate2.SetDate(ProgramDate);
    edtAmt.SetText("1.00");
    rgpWhat.SetItemIndex(0);
  }
  UpdateStart();
  if (edtGlcode.CanFocus()) edtGlcode.SetFocus();
}

// A blank code is accepted and stands for all accounts. A typed code must exist in glac and have
// at least one row in exlimit, because otherwise the update would match nothing.
std::string TfrmExdate::CheckGlcode() {
  const std::string code = Trim(edtGlcode.Text());
  // Cleared first, so that a refused code does not keep showing the name of the one before it.
  staGlname.SetCaption("");
  std::string message;
  if (!code.empty()) {
    const int32_t gl = AccountRecordOf(code);
    if (gl <= 0) {
      message = SExpenseCodeNotValid;
    } else {
      auto q = NewQuery();
      SetQuerySql(*q, "select glname from glac where record=:nRecord", {{"nRecord", Variant(gl)}});
      q->Open();
      if (!q->Eof()) staGlname.SetCaption(Trim(q->Fields()[0]->AsString()));
      SetQuerySql(*q, "select glrecno from exlimit where glrecno=:nRecord", {{"nRecord", Variant(gl)}});
      q->Open();
      if (q->Eof()) message = SExpenseCodeNoLimit;
    }
  }
  MarkField(edtGlcode, message);
  UpdateStart();
  return message;
}

// Checks the field being left against the other one; equal dates pass. Both marks are cleared
// first because a conflict marked on one field can be solved in the other: with start 1 May and
// end 30 April the end is marked, and moving the start to 1 April must free it.
std::string TfrmExdate::CheckDate(bool endDate) {
  MarkField(datDate1, "");
  MarkField(datDate2, "");
  TDateEdit& field = endDate ? datDate2 : datDate1;
  std::string message;
  if (field.IsBlank())
    message = SDateBlank;
  else if (!datDate1.IsBlank() && !datDate2.IsBlank() && datDate2.Date() < datDate1.Date())
    message = endDate ? SEndBeforeStart : SStartAfterEnd;
  MarkField(field, message);
  UpdateStart();
  return message;
}

// A blank amount becomes 1.00, and the text is rewritten in the display format, so 1500 turns into
// 1,500.00. Text that is not a number reads as 0, is shown as 0.00 and is refused as not positive.
std::string TfrmExdate::CheckAmt() {
  if (Trim(edtAmt.Text()).empty()) edtAmt.SetText("1.00");
  const Currency amount = AmountOf(edtAmt.Text());
  edtAmt.SetText(FormatFloat("#,0.00", amount.ToExtended(), DefaultFormatSettings()));
  const std::string message = LimitAmountMessage(amount);
  MarkField(edtAmt, message);
  UpdateStart();
  return message;
}

void TfrmExdate::cmdOKClick() {
  if (!Confirmed()) return;
  TGlobalLimitChange change;
  change.What = rgpWhat.ItemIndex() == 1   ? TLimitChange::AmountOnly
                : rgpWhat.ItemIndex() == 2 ? TLimitChange::Both
                                           : TLimitChange::DatesOnly;
  change.Glcode = Trim(edtGlcode.Text());
  // Record 0 tells ChangeLimitsGlobally to leave out the account condition, so the change reaches
  // every limit.
  change.Glrecno = change.Glcode.empty() ? 0 : AccountRecordOf(change.Glcode);
  change.Start = datDate1.Date();
  change.End = datDate2.Date();
  change.Amount = AmountOf(edtAmt.Text());
  // The text goes into the log remark as the user sees it; the update itself uses Amount.
  change.AmountText = Trim(edtAmt.Text());
  int32_t rows = -1;
  // The first callback stores an exception here instead of letting it escape, so the second
  // callback can choose between the success and the failure message.
  std::exception_ptr failure;
  Run(
      "Updating...",
      [&](const TProgressSink&) {
        try {
          // The form's caption is logged as the module name.
          rows = ChangeLimitsGlobally(change, Caption());
        } catch (const std::exception&) {
          failure = std::current_exception();
        }
      },
      [&] {
        if (!failure) {
          // Set after a successful run alone, since a failed one has changed no limits.
          SettingsBlock[slot::DataChanged] = Variant(true);
          staMsg.SetPanelText(0, "Completed");
          staMsg.SetGauge(100, 100);
          ShowInformation(RecordsUpdatedText(rows));
        } else {
          ShowFailure(failure, SProcessNotCarriedOut);
        }
      });
  // Done after success and failure alike: the typed values no longer count as unsaved changes.
  SetFieldsChanged(false);
  if (edtGlcode.CanFocus()) edtGlcode.SetFocus();
}

}  // namespace tb::claims
