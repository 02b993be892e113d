/*
 * Edits one row of the mapping form's periods query, reached through mapping_, so both forms share
 * the query and its current row. FirstShow fills the controls from defaults or from that row, and
 * leaving a field runs its check, which refreshes the end date and total where they depend on it.
 * cmdOKClick gathers the controls into a TPayPeriod, and PutPeriod writes it to a new or the
 * current row. That row must not move while a period is being changed, as Save writes to whichever
 * row is current then.
 */
#include "claims/paymapd2.h"

#include "app/services/sqlrun.h"
#include "claims/exlimitrules.h"
#include "claims/genwcbrules.h"
#include "claims/paymapd.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Processing Dates";
inline constexpr const char* SDiscard = "Record appears to have been changed. Do you wish to discard changes?";

// The reverse of IdCodeOf: a period stores the code's record, while the form shows and accepts its
// text. Gives an empty string when the record is not found.
std::string CodeOfIdRecord(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select code from idcode where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

}  // namespace

// Keeps a reference to the mapping form, which must outlive this one and must already have created
// its periods query.
TfrmPaymapdet2::TfrmPaymapdet2(TfrmPaymapdet& mapping) : TEntryForm("frmPaymapdet2"), mapping_(mapping) {
  SetCaption(STitle);
  SetEnterAsTab(true);
  SetDiscardQuestion(SDiscard);
  grpData.SetCaption("");
  edtPaycode.SetCharCase(TEditCharCase::UpperCase);
  spnNomonth.SetRange(1, 999999);
  lblStartNote.SetCaption("(Month/Year Significant)");
  lblEnddate.SetCaption("End Date:");
  lblEndNote.SetCaption("(Month/Year Significant)");
  lblTotal.SetCaption("Total:");
  staTotal.SetAlignment(TAlignment::taRightJustify);
  chkDateforever.SetCaption("Process &Forever");
  lblPaycodeNote.SetCaption("(Press F2 To Select) or Fixed Amounts:");
  lblCompute.SetCaption("Compute Using:");
  chkDaily.SetCaption("&Daily Rate");
  chkHourly.SetCaption("&Hourly Rate");
  chkComputeonly.SetCaption("For &Computation Reference Only (will not appear in reports)");

  fields.Add("&Start Date:", datStartdate).Width(TFieldWidth::Date).Checked([this] {
    // A blank date is replaced with today rather than refused, so this check does not block
    // saving.
    if (datStartdate.IsBlank()) datStartdate.SetDate(Date());
    ShowEndAndTotal();
    return std::string();
  });
  fields.Add("", lblStartNote).Follows().Units(24).CaptionAt(TCaptionPlace::None);
  fields.Add("N&o. Of Months:", spnNomonth).Width(TFieldWidth::Short).Checked([this] { return CheckNomonth(); });
  {
    const int row = fields.Add("", lblEnddate).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staEnddate).At(row, 0).Width(TFieldWidth::Date).CaptionAt(TCaptionPlace::None);
    fields.Add("", lblEndNote).Follows().Units(24).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("&Monthly Amt.:", edtUnitamt).Width(TFieldWidth::Amount).Checked([this] {
    return CheckAmount(edtUnitamt);
  });
  fields.Add("&Last Amt.:", edtLastunitamt).Width(TFieldWidth::Amount).Checked([this] {
    return CheckAmount(edtLastunitamt);
  });
  {
    const int row = fields.Add("", lblTotal).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staTotal).At(row, 0).Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("", chkDateforever).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Based On:", edtPaycode).Width(TFieldWidth::Code).Checked([this] { return CheckPaycode(); });
  fields.Add("", lblPaycodeNote).Follows().Units(34).CaptionAt(TCaptionPlace::None);
  fields.Add("", staPayname).Units(40).CaptionAt(TCaptionPlace::None);
  fields.Add("", lblCompute).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkDaily).Follows().Units(14).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkHourly).Follows().Units(14).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkComputeonly).Units(56).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator moves the shared query's current row, so a click only has to load that row
  // again.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadCurrent(); };
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  for (TCheckBox* c : {&chkDateforever, &chkDaily, &chkHourly, &chkComputeonly}) WatchField(*c);
  // Daily and Hourly exclude each other, but both may be off. Each handler acts only when its own
  // box is ticked, so clearing the other box does not bounce back.
  chkDaily.OnClick = [this](TUiComponent&) {
    if (!Displaying() && chkDaily.Checked()) chkHourly.SetChecked(false);
  };
  chkHourly.OnClick = [this](TUiComponent&) {
    if (!Displaying() && chkHourly.Checked()) chkDaily.SetChecked(false);
  };
  edtPaycode.OnEnter = [this](TUiComponent&) {
    if (Adding()) edtPaycode.SelectAll();
  };
  PickCodeOnF2(*this, edtPaycode, lookup::IncomeDeductionCodes, [this] { return CheckPaycode(); });
}

// dtsPeriods_ is declared after dbNav and is destroyed before it, so the navigator must be
// detached first.
TfrmPaymapdet2::~TfrmPaymapdet2() { dbNav.SetDataSource(nullptr); }

void TfrmPaymapdet2::FirstShow() {
  ModeFromTag({.Add = PaymapAdd, .Change = PaymapChange, .Display = PaymapDisplay});
  if (Adding())
    NewPeriod();
  else
    LoadCurrent();
  SetEntryCaption(STitle);
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsPeriods_, &mapping_.Periods(), cmdOK, cmdCancel, {&grpData});
    return;
  }
  // The checks can fill fields themselves, such as today's date or the Daily box, so the changed
  // flag is cleared after them and not before.
  CheckAllFields();
  SetFieldsChanged(false);
  if (datStartdate.CanFocus()) datStartdate.SetFocus();
}

// Months and amounts start from the defaults of TPayPeriod. Also used after each added period, so
// every input has to be reset here; the end date and total come last because they are worked out
// from the fields.
void TfrmPaymapdet2::NewPeriod() {
  TLoadScope loading(*this);
  const TPayPeriod p;
  datStartdate.SetDate(Date());
  spnNomonth.SetValue(p.Months);
  edtUnitamt.SetValue(p.UnitAmt);
  edtLastunitamt.SetValue(p.LastAmt);
  for (TCheckBox* c : {&chkDateforever, &chkDaily, &chkHourly, &chkComputeonly}) c->SetChecked(false);
  edtPaycode.SetText("");
  staPayname.SetCaption("");
  ShowEndAndTotal();
}

void TfrmPaymapdet2::LoadCurrent() {
  TLoadScope loading(*this);
  // The copy's current period.
  TTabraQuery& copy = mapping_.Periods();
  const auto flag = [&](const char* name) {
    const TField* f = copy.FieldByName(name);
    return !f->IsNull() && f->AsBoolean();
  };
  TPayPeriod p;
  // A null start shows as today and null months as 12, so the end date and total can be worked out
  // for an incomplete row.
  p.Start = copy.FieldByName("startdate")->IsNull() ? Date() : copy.FieldByName("startdate")->AsDateTime();
  p.Months = copy.FieldByName("nomonth")->IsNull() ? 12 : copy.FieldByName("nomonth")->AsInteger();
  p.UnitAmt = copy.FieldByName("unitamt")->AsCurrency();
  p.LastAmt = copy.FieldByName("lastunitamt")->AsCurrency();
  p.Forever = flag("dateforever");
  p.ComputeOnly = flag("computeonly");
  p.Hourly = flag("hourly");
  p.Daily = flag("daily");
  p.BasedOn = copy.FieldByName("maprecno2")->IsNull() ? 0 : copy.FieldByName("maprecno2")->AsInteger();
  datStartdate.SetDate(p.Start);
  spnNomonth.SetValue(p.Months);
  edtUnitamt.SetValue(p.UnitAmt);
  edtLastunitamt.SetValue(p.LastAmt);
  chkDateforever.SetChecked(p.Forever);
  chkComputeonly.SetChecked(p.ComputeOnly);
  chkHourly.SetChecked(p.Hourly);
  chkDaily.SetChecked(p.Daily);
  edtPaycode.SetText(p.BasedOn > 0 ? CodeOfIdRecord(p.BasedOn) : std::string());
  staPayname.SetCaption(IdCodeOf(edtPaycode.Text()).Desc);
  ShowEndAndTotal();
}

// Works from what the controls hold, not from the row, so it must follow any change to them. A
// blank start counts as today without being filled in. 31/01/2024 with 2 months shows 29/02/2024;
// 12 months at 100 with a last amount of 50 total 11 x 100 + 50 = 1,150.00.
void TfrmPaymapdet2::ShowEndAndTotal() {
  const int32_t months = static_cast<int32_t>(spnNomonth.Value());
  const TDateTime start = datStartdate.IsBlank() ? Date() : datStartdate.Date();
  staEnddate.SetCaption(FormatDateTime("dd/mm/yyyy", PeriodEndDate(start, months), DefaultFormatSettings()));
  staTotal.SetCaption(Amount2(PeriodTotal(edtUnitamt.Value(), months, edtLastunitamt.Value())));
}

std::string TfrmPaymapdet2::CheckNomonth() {
  // Emptied text is rewritten from the spin edit's own value, so a number is visible again; this
  // check refuses nothing.
  if (Trim(spnNomonth.Text()).empty()) spnNomonth.SetValue(spnNomonth.Value());
  ShowEndAndTotal();
  return "";
}

std::string TfrmPaymapdet2::CheckAmount(TMoneyEdit& edit) {
  // Only empty text becomes 1. A typed 0 stays and is refused below, after the total has been
  // brought up to date with it.
  if (Trim(edit.Text()).empty()) edit.SetValue(Currency::FromInt(1));
  ShowEndAndTotal();
  return edit.Value() > Currency{} ? std::string() : std::string(SAmountNotPositive);
}

std::string TfrmPaymapdet2::CheckPaycode() {
  const std::string text = Trim(edtPaycode.Text());
  // No code means fixed amounts, to which a rate does not apply, so both rate boxes are cleared.
  if (text.empty()) {
    staPayname.SetCaption("");
    chkDaily.SetChecked(false);
    chkHourly.SetChecked(false);
    return "";
  }
  const TIdCode code = IdCodeOf(text);
  staPayname.SetCaption(code.Desc);
  if (code.Record <= 0) return SCodeNotValid;
  // A valid code needs a rate: Daily is ticked when neither is, while an Hourly choice already
  // made is kept. An unknown code returns above and leaves the boxes as they were.
  if (!chkDaily.Checked() && !chkHourly.Checked()) chkDaily.SetChecked(true);
  return "";
}

void TfrmPaymapdet2::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  TPayPeriod p;
  p.Start = datStartdate.Date();
  p.Months = static_cast<int32_t>(spnNomonth.Value());
  p.UnitAmt = edtUnitamt.Value();
  p.LastAmt = edtLastunitamt.Value();
  p.Forever = chkDateforever.Checked();
  p.ComputeOnly = chkComputeonly.Checked();
  // A non-blank code has passed CheckPaycode by now, so the lookup gives its record; blank is
  // stored as 0.
  p.BasedOn = Trim(edtPaycode.Text()).empty() ? 0 : IdCodeOf(edtPaycode.Text()).Record;
  p.Hourly = chkHourly.Checked();
  p.Daily = chkDaily.Checked();
  // The row has to be in insert or edit state before PutPeriod and posted after it. Overlap with
  // other periods is not tested here; the mapping form's Save does that over the whole set.
  TTabraQuery& copy = mapping_.Periods();
  if (Adding())
    copy.Append();
  else
    copy.Edit();
  PutPeriod(copy, p);
  copy.Post();
  // Marks the mapping form as changed too, since the new values exist only in its working copy
  // until it is saved.
  mapping_.SetFieldsChanged(true);
  if (!ContinueAfterSave([this] { NewPeriod(); }, STitle)) return;
  if (datStartdate.CanFocus()) datStartdate.SetFocus();
}

}  // namespace tb::claims
