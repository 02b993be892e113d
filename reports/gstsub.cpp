/*
 * Keeps the rows of table gstsub through a browse list and a detail dialog, with the period
 * arithmetic and the field checks in free functions that the dialog calls. When adding, the fields
 * are filled from NewGstSubmission, otherwise from ReadSubmission, and the date checks snap both
 * dates to a whole period. OK runs the field checks, then the length check, then SaveGstSubmission
 * inside SaveInTransaction. FirstShow reads months_ before a proposal or check uses it, and
 * record_ tells the duplicate check and the save which row is meant. Display mode works on the
 * list's shared query qryGstsub, so that query must be open for the navigator.
 */
#include "reports/gstsub.h"

#include <algorithm>
#include <vector>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/memotyping.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/forms/storedagain.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/applookups.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/gstextract.h"
#include "reports/reports.h"

namespace tb {

namespace {

constexpr const char* kTitle = "GST Submission Data";

// An empty prefer table gives 1 and a stored zero or negative count is raised to 1, so months - 1
// in the period functions cannot go below zero.
int PeriodMonths() {
  auto q = NewQuery();
  SetQuerySql(*q, "select gstretnmonth from prefer");
  q->Open();
  const int n = q->Eof() ? 1 : q->Fields()[0]->AsInteger();
  return std::max(n, 1);
}

// A record that is not found gives a default row with zero dates, a zero amount and empty texts.
// The result does not tell this apart from a stored row, so ShowNavigatedRow looks for the row
// itself first.
TGstSubmission ReadSubmission(int32_t record) {
  TGstSubmission row;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from gstsub where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  if (q->Eof()) return row;
  row.Period = {q->FieldByName("taxdate1")->AsDateTime(), q->FieldByName("taxdate2")->AsDateTime()};
  row.SubDate = q->FieldByName("subdate")->AsDateTime();
  row.TaxAmount = q->FieldByName("taxamt")->AsCurrency();
  row.Reference = q->FieldByName("subtranno")->AsString();
  row.ClaimCf = q->FieldByName("claimcf")->AsBoolean();
  row.Remarks = q->FieldByName("remarks")->AsString();
  return row;
}

}  // namespace

TDateTime GstStartOfGst() { return EncodeDate(2015, 4, 1); }

// The day is dropped first, then the floor applied, and the end is counted from the floored start,
// so the length holds at the floor too: 20/01/2015 with 3 months gives 01/04/2015 to 30/06/2015.
TGstSubPeriod GstSubPeriodFromStart(TDateTime from, int months) {
  const TDateTime first = std::max(FirstOfMonth(from), GstStartOfGst());
  // The first month counts itself, hence months - 1: from 01/12/2019, 3 months adds 2 and ends on
  // 29/02/2020.
  return {first, EndOfMonth(AddMonths(first, months - 1))};
}

// Counts back to the start, applies the floor, then counts forward again instead of keeping the
// given end. For 31/05/2015 with 3 months the start 01/03/2015 is raised to 01/04/2015, so the end
// moves to 30/06/2015.
TGstSubPeriod GstSubPeriodFromEnd(TDateTime to, int months) {
  const TDateTime first = std::max(FirstOfMonth(AddMonths(to, -(months - 1))), GstStartOfGst());
  return {first, EndOfMonth(AddMonths(first, months - 1))};
}

// The proposed period ends in the program date's month unless the floor pushes it later:
// 31/05/2018 with 3 months gives 01/03/2018 to 31/05/2018, while 10/04/2015 gives 01/04/2015 to
// 30/06/2015.
TGstSubmission NewGstSubmission(TDateTime programDate, int months) {
  // The floor can be applied before FirstOfMonth here because it is a first day itself, so the
  // result is the same in either order.
  const TDateTime c = std::max(AddMonths(programDate, -(months - 1)), GstStartOfGst());
  TGstSubmission row;
  row.Period = {FirstOfMonth(c), EndOfMonth(AddMonths(c, months - 1))};
  // Dates count in days: a period ending 31/05/2018 proposes 15/06/2018.
  row.SubDate = row.Period.To + 15;
  // Not zero, because the dialog's amount check refuses 0.00. The reference below is likewise not
  // blank, so an untouched proposal passes both checks.
  row.TaxAmount = Currency::FromInt(1);
  row.Reference = "*CHANGE ME*";
  return row;
}

// The lengths are compared for equality, so a period that is too short is refused as well as one
// that is too long.
std::string GstSubPeriodMessage(const TGstSubPeriod& period, int months) {
  if (GstPeriodMonths(period.From, period.To) == months) return {};
  return "The tax periods cannot exceed " + std::to_string(months) + " month" + (months == 1 ? "" : "s");
}

// The same day is accepted: against an end of 30/06/2018, 30/06/2018 passes and 29/06/2018 does
// not.
std::string GstSubDateMessage(TDateTime subDate, TDateTime to) {
  return subDate < to ? SGstSubBeforeTo : std::string();
}

// Two rows clash when their start dates are equal; the end dates are not compared.
std::string GstSubDuplicateMessage(TDateTime from, int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from gstsub where taxdate1=:dDate and record>0 ",
              {{"dDate", Variant::FromDate(from)}});
  q->Open();
  std::vector<int32_t> found;
  for (; !q->Eof(); q->Next()) found.push_back(q->Fields()[0]->AsInteger());
  // When adding, one hit is enough to clash. When changing record 7, no hit or the single hit 7 is
  // accepted, while a hit on 9, or on both 7 and 9, clashes.
  const bool clash = record == 0 ? !found.empty()
                                 : !(found.empty() || (found.size() == 1 && found.front() == record));
  return clash ? SGstSubDuplicate : std::string();
}

int32_t SaveGstSubmission(const TGstSubmission& row, int32_t record) {
  const TSqlArgs args = {{"dTaxdate1", Variant::FromDate(row.Period.From)},
                         {"dTaxdate2", Variant::FromDate(row.Period.To)},
                         {"dSubdate", Variant::FromDate(row.SubDate)},
                         {"nTaxamt", Variant(row.TaxAmount)},
                         {"cSubtranno", Variant(row.Reference)},
                         {"lClaimcf", Variant(row.ClaimCf)},
                         {"cRemarks", Variant(row.Remarks)}};
  // Starts as the given number, so an update answers it unchanged; an insert replaces it through
  // the captured reference.
  int32_t saved = record;
  InCompanyTransaction({"gstsub"}, [&] {
    auto q = NewQuery();
    if (record == 0) {
      SetQuerySql(*q,
                  "insert into gstsub (taxdate1, taxdate2, subdate, taxamt, subtranno, claimcf, "
                  "remarks) values (:dTaxdate1, :dTaxdate2, :dSubdate, :nTaxamt, :cSubtranno, "
                  ":lClaimcf, :cRemarks) ",
                  args);
      q->ExecSQL();
      // Asked for directly after the insert and still inside the transaction, so that it is this
      // row's number.
      saved = LastAutoIncRecord("gstsub");
    } else {
      // args is const and serves both statements; the copy adds nRecord, for which the insert has
      // no parameter.
      TSqlArgs changed = args;
      changed.emplace_back("nRecord", Variant(record));
      SetQuerySql(*q,
                  "update gstsub set taxdate1=:dTaxdate1, taxdate2=:dTaxdate2, subdate=:dSubdate, "
                  "taxamt=:nTaxamt, subtranno=:cSubtranno, claimcf=:lClaimcf, remarks=:cRemarks "
                  "where record=:nRecord",
                  changed);
      q->ExecSQL();
    }
  });
  return saved;
}

// --- TfrmGstsubdet

TfrmGstsubdet::TfrmGstsubdet(int32_t key) : TEntryForm("frmGstsubdet"), record_(key) {
  grpDetail.SetCaption("Details");
  edtSubtranno.SetMaxLength(30);
  lblTaxamtNote.SetCaption("(+ Paid, - Claimed)");
  chkClaimcf.SetCaption("Clai&m C/F:");
  chkRemarks.SetCaption("Remar&ks:");
  lblTabExit.SetCaption("(Tab to exit)");
  lblTabExit.SetVisible(false);
  // Remarks stay closed until chkRemarks opens them; chkRemarksClick switches the memo and its
  // hint together.
  memRemarks.SetEnabled(false);
  // A check answers the message for its field, and an empty string means accepted. The two period
  // checks also rewrite the dates, so running them can change the form.
  fields.Add("Tax Period &From:", datTaxdate1).Width(TFieldWidth::Date).Checked([this] { return CheckFrom(); });
  fields.Add("Tax Period &To:", datTaxdate2).Width(TFieldWidth::Date).Checked([this] { return CheckTo(); });
  fields.Add("&Submission Date:", datSubdate).Width(TFieldWidth::Date).Checked([this] { return CheckSubdate(); });
  // Blank is judged after trimming, in step with Row, which trims the reference too.
  fields.Add("&Reference:", edtSubtranno).Checked([this] {
    return Trim(edtSubtranno.Text()).empty() ? std::string(SGstSubFieldBlank) : std::string();
  });
  fields.Add("Ta&x Amount:", edtTaxamt).Width(TFieldWidth::Amount).Checked([this] {
    // A cleared amount becomes 1.00 instead of an error, while a typed zero is refused.
    if (Trim(edtTaxamt.Text()).empty()) edtTaxamt.SetValue(Currency::FromInt(1));
    return edtTaxamt.Value() == Currency{} ? std::string(SGstSubZeroAmount) : std::string();
  });
  fields.Add("", lblTaxamtNote);
  fields.Add("", chkClaimcf);
  fields.Add("", chkRemarks);
  fields.Add("", memRemarks).At(8, 0, 2);
  fields.Add("", lblTabExit);
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The edit fields are not bound to the data source, so moving in the list changes nothing on the
  // form until this handler loads the row.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { ShowNavigatedRow(); };
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
  LayoutDialog(*this, fields.Grid(), {&grpDetail}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SGstSubDiscard);
  // Whether the box may be ticked depends on the sign of the amount, so it is judged on entering
  // the box and again on leaving the amount.
  chkClaimcf.OnEnter = [this](TUiComponent&) { chkClaimcfEnter(); };
  edtTaxamt.OnExit = [this](TUiComponent&) { chkClaimcfEnter(); };
  chkRemarks.OnClick = [this](TUiComponent&) { chkRemarksClick(); };
  memRemarks.OnExit = [this](TUiComponent&) { memRemarksExit(); };
}

// dtsList_ is declared after dbNav and is therefore destroyed before it. Detaching here covers a
// form that is destroyed without being closed, so the navigator does not keep a pointer to a dead
// data source.
TfrmGstsubdet::~TfrmGstsubdet() { dbNav.SetDataSource(nullptr); }

// The order matters: the tag decides the mode, months_ must be known before the proposal is made,
// and the row is loaded last. The caller sets the tag before Show.
void TfrmGstsubdet::FirstShow() {
  ModeFromTag({.Add = code::GstSubmissionDataAdd, .Change = code::GstSubmissionDataChange,
               .Display = code::GstSubmissionDataDisplay});
  months_ = PeriodMonths();
  if (Adding()) {
    // Zero makes SaveGstSubmission insert and lets the duplicate check count every hit; a key
    // given to the constructor is dropped when adding.
    record_ = 0;
    LoadRow(NewGstSubmission(ProgramDate, months_));
  } else {
    LoadStored(record_);
  }
  SetEntryCaption(kTitle);
  if (Displaying()) {
    // The memo is missing here because it starts disabled, and a disabled chkRemarks keeps it
    // closed.
    for (TControl* c : std::initializer_list<TControl*>{&datTaxdate1, &datTaxdate2, &datSubdate, &edtSubtranno,
                                                        &edtTaxamt, &chkClaimcf, &chkRemarks})
      c->SetEnabled(false);
    ShowDisplayNavigator(dbNav, dtsList_, FindSharedQuery("qryGstsub"), cmdOK, cmdCancel, {});
    return;
  }
  datTaxdate1.SetFocus();
}

// Clearing first drops the copy kept by an earlier load. ShowStoredAgain hands this method on as
// its reload step, so a reload in Change mode renews the kept copy together with the fields.
void TfrmGstsubdet::LoadStored(int32_t record) {
  // Kept before it is read: a change between the two refuses the save rather than being missed.
  LoadedRows().Clear();
  if (EntryMode() == TEntryMode::Change && record > 0) LoadedRows().KeepStored("gstsub", "record", record);
  LoadRow(ReadSubmission(record));
}

// Runs when the list's cursor has already moved. Until it is assigned near the end, record_ still
// names the submission shown before, which is the one to return to when the row reached is gone.
void TfrmGstsubdet::ShowNavigatedRow() {
  TTabraQuery* list = FindSharedQuery("qryGstsub");
  if (list == nullptr || !list->Active() || list->IsEmpty() || list->Eof()) return;
  const int32_t reached = list->FieldByName("record")->AsInteger();
  // Asks the table, not the list, because the list can still hold a row that was deleted after it
  // was read.
  if (StoredRowOf("gstsub", reached).empty()) {
    // The list was read before another workstation deleted the submission: say so, read the
    // list again and show the submission shown before (the first when that one is gone too).
    ShowWarning(SGstSubGoneElsewhere);
    ReopenListAt("qryGstsub", record_);
    // With no submission left, record_ and the fields keep what they had.
    if (list->IsEmpty()) return;
  }
  // Read from the list again instead of using reached, because reopening may have put the cursor
  // on another row.
  record_ = list->FieldByName("record")->AsInteger();
  LoadRow(ReadSubmission(record_));
}

void TfrmGstsubdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "gstsub", record_, [this] { LoadStored(record_); });
}

void TfrmGstsubdet::LoadRow(const TGstSubmission& row) {
  TLoadScope loading(*this);
  datTaxdate1.SetDate(row.Period.From);
  datTaxdate2.SetDate(row.Period.To);
  datSubdate.SetDate(row.SubDate);
  edtSubtranno.SetText(row.Reference);
  edtTaxamt.SetValue(row.TaxAmount);
  chkClaimcf.SetChecked(row.ClaimCf);
  memRemarks.SetText(row.Remarks);
  fields.Apply();
}

// The reverse of LoadRow; the reference is trimmed, the remarks go through as typed.
TGstSubmission TfrmGstsubdet::Row() const {
  TGstSubmission row;
  row.Period = {datTaxdate1.Date(), datTaxdate2.Date()};
  row.SubDate = datSubdate.Date();
  row.TaxAmount = edtTaxamt.Value();
  row.Reference = Trim(edtSubtranno.Text());
  row.ClaimCf = chkClaimcf.Checked();
  row.Remarks = memRemarks.Text();
  return row;
}

// Makes both dates follow the typed start, then marks the submission date again because the end it
// is compared with may have moved. Typing 15/01/2018 with 3 months fills in 01/01/2018 and
// 31/03/2018 and looks for a duplicate of 01/01/2018.
std::string TfrmGstsubdet::CheckFrom() {
  if (datTaxdate1.IsBlank()) return SGstSubDateBlank;
  const TGstSubPeriod p = GstSubPeriodFromStart(datTaxdate1.Date(), months_);
  datTaxdate1.SetDate(p.From);
  datTaxdate2.SetDate(p.To);
  MarkField(datSubdate, CheckSubdate());
  return GstSubDuplicateMessage(p.From, record_);
}

// The typed end decides the start, so a duplicate is marked on the From field; the To field itself
// is refused only when blank.
std::string TfrmGstsubdet::CheckTo() {
  if (datTaxdate2.IsBlank()) return SGstSubDateBlank;
  const TGstSubPeriod p = GstSubPeriodFromEnd(datTaxdate2.Date(), months_);
  datTaxdate1.SetDate(p.From);
  datTaxdate2.SetDate(p.To);
  MarkField(datTaxdate1, GstSubDuplicateMessage(p.From, record_));
  MarkField(datSubdate, CheckSubdate());
  return {};
}

// Compares with the To field as it stands, so CheckFrom and CheckTo set the dates before calling
// it.
std::string TfrmGstsubdet::CheckSubdate() {
  if (datSubdate.IsBlank()) return SGstSubDateBlank;
  return GstSubDateMessage(datSubdate.Date(), datTaxdate2.Date());
}

void TfrmGstsubdet::datTaxdate1Exit() { MarkField(datTaxdate1, CheckFrom()); }
void TfrmGstsubdet::datTaxdate2Exit() { MarkField(datTaxdate2, CheckTo()); }

// Changing -250 to 250 unticks and disables the box; a negative amount enables it but does not
// tick it.
void TfrmGstsubdet::chkClaimcfEnter() {
  // A claim only (a negative amount) can be carried forward.
  const bool claim = edtTaxamt.Value() < Currency{};
  if (!claim && chkClaimcf.Checked()) chkClaimcf.SetChecked(false);
  chkClaimcf.SetEnabled(claim && !Displaying());
}

void TfrmGstsubdet::chkRemarksClick() {
  memRemarks.SetEnabled(chkRemarks.Checked());
  lblTabExit.SetVisible(chkRemarks.Checked());
  // The memo is enabled above first, since a disabled control cannot take the focus.
  if (chkRemarks.Checked() && memRemarks.CanFocus()) FocusAfterText(memRemarks);
}

// Leaving the memo closes it but keeps its text, and Row reads that text whatever the box shows.
void TfrmGstsubdet::memRemarksExit() {
  chkRemarks.SetChecked(false);
  chkRemarksClick();
}

void TfrmGstsubdet::cmdOKClick() {
  if (!CheckAllFields()) return;
  // Read after the checks, because they can rewrite the dates.
  const TGstSubmission row = Row();
  if (const std::string message = GstSubPeriodMessage(row.Period, months_); !message.empty()) {
    ShowError(message);
    datTaxdate1.SetFocus();
    return;
  }
  // Set before the attempt, so it is also true after a refused save.
  SettingsBlock[slot::DataChanged] = Variant(true);
  int32_t saved = record_;
  if (!SaveInTransaction({"gstsub"}, [&] { saved = SaveGstSubmission(row, record_); }, SRecordNotSaved, this)) {
    datTaxdate1.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  // Cleared before Close, so the saved values are not taken for edits to discard.
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  CountAddedEntry();
  // The form stays open with record_ still 0, so the next OK inserts another row.
  LoadRow(NewGstSubmission(ProgramDate, months_));
  // The caption carries the count of entries, so it is renewed after CountAddedEntry.
  SetEntryCaption(kTitle);
  datTaxdate1.SetFocus();
}

// --- TfrmGstsub

TfrmGstsub::TfrmGstsub()
    : TBrowseForm("frmGstsub", "Manage GST Submission Data",
                  {.Add = code::GstSubmissionDataAdd, .Change = code::GstSubmissionDataChange,
                   .Display = code::GstSubmissionDataDisplay, .Delete = code::GstSubmissionDataDelete},
                  TBrowseList::Shared("gstsub", "qryGstsub")) {
  SetListColumns({{.FieldName = "taxdate1", .Caption = "Tax Date From", .Width = 90,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "taxdate2", .Caption = "Tax Date To", .Width = 90,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "subdate", .Caption = "Sub. Date", .Width = 90,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "subtranno", .Caption = "Tran. Ref.", .Width = 160},
                  {.FieldName = "taxamt", .Caption = "Tax Amount", .Width = 100,
                   .DisplayFormat = "#,0.00;-#,0.00", .Alignment = taRightJustify}});
  SetDeleteRule({.Table = "gstsub", .Question = SGstSubDelete, .Refusal = SGstSubNotDeleted,
                 .LogModule = "Delete GST Submission", .LogField = "subtranno"});
  // A copy is changed and handed back, which leaves the font's other properties as they were.
  TFont important = lblImportant.Font();
  important.Color = clRed;
  important.Bold = true;
  lblImportant.SetFont(important);
  lblImportant.SetCaption("IMPORTANT");
  lblInfo.SetCaption(SGstSubImportant);
  lblInfo.SetWordWrap(true);
  PlaceNotice();
  // Closing the list renews the GST lock date from the submissions as they now stand.
  AddCloseHandler([] { SettingsBlock[slot::GstLockDate] = Variant::FromDate(LastGstSubmissionDate()); });
}

// The notice takes two rows above the list: "IMPORTANT" and the text beside it.
void TfrmGstsub::PlaceNotice() {
  // The standard layout comes first, because the shift is added to the positions it gives.
  LayOutList();
  const TFieldGrid g;
  const int shift = 2 * g.RowHeight + g.BlockGap;
  // The new bounds are worked out before the form grows and applied afterwards, so whatever the
  // resize does to these controls is overwritten.
  std::vector<std::pair<TControl*, TBounds>> placed;
  for (TControl* c : Controls()) {
    // The list and the buttons move down; the two labels are left out and take the freed space.
    if (c == &grdList || dynamic_cast<TButton*>(c) != nullptr)
      placed.push_back({c, {c->Left(), c->Top() + shift, c->Width(), c->Height()}});
  }
  SetClientSize(ClientWidth(), ClientHeight() + shift);
  for (const auto& [c, b] : placed) c->SetBounds(b.Left, b.Top, b.Width, b.Height);
  const TBounds label = LabelBounds(g, TFieldPlace{});
  const TBounds text = FieldBounds(g, TFieldPlace{.Span = 3});
  lblImportant.SetBounds(label.Left, label.Top, label.Width, label.Height);
  lblInfo.SetBounds(text.Left, text.Top, ClientWidth() - text.Left - g.BlockGap, 2 * g.RowHeight);
}

// The mode is not passed on, as the detail form takes it from its tag when first shown. The caller
// owns the form.
std::unique_ptr<TForm> TfrmGstsub::NewDetailForm(TEntryMode, int32_t key) {
  return TForm::Create<TfrmGstsubdet>(key);
}

void RegisterGstSubmissionScreens() {
  // The name must match the one given to RunScreen below.
  RegisterForm<TfrmGstsub>("TfrmGstsub");
  ShowGstSubmissions = [] { RunScreen("TfrmGstsub", code::GstSubmissionDataManage); };
}

}  // namespace tb
