/*
 * Edits or displays one row of exlimit. FirstShow takes the mode from Tag, declares the field rows
 * and fills them through LoadNew or LoadRecord. From then on the field checks ask exlimitrules for
 * a message and refresh the used and remaining amounts through ShowUsed. cmdOKClick runs the
 * checks again, saves through StoreLimit and passes the saved record on in SettingsBlock. The
 * methods share record_, which is 0 for a new limit and otherwise names the row; it decides
 * between insert and update and lets a limit keep its own pair.
 */
#include "claims/exlimitd.h"

#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "claims/exlimitrules.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Expense Limits";

// Reads one trimmed column of the row with this record. The SQL has to use the parameter nRecord;
// when there is no such row the text is empty, which blanks the name label it is meant for.
std::string TextOf(const std::string& sql, int32_t record, const char* column) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  std::string text = q->Eof() ? std::string() : Trim(q->FieldByName(column)->AsString());
  q->Close();
  return text;
}

// The trailing space keeps the last digit off the border of the right-justified labels and is part
// of the caption: -20 gives "-20.00 ".
std::string Money(Currency c) {
  return FormatFloat("#,0.00;-#,0.00", c.ToExtended(), DefaultFormatSettings()) + " ";
}

}  // namespace

TfrmExlimitdet::TfrmExlimitdet() : TEntryForm("frmExlimitdet") {
  grpData.SetCaption("Details");
  edtEmpcode.SetCharCase(TEditCharCase::UpperCase);
  edtEmpcode.SetMaxLength(15);
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  for (TLabel* l : {&staUsed, &staBal}) {
    l->SetAlignment(TAlignment::taRightJustify);
    l->SetBorderStyle(TBevelKind::Lowered);
  }
  // A transparent label would not paint its background, and the yellow or lime set by ShowUsed
  // would not be seen.
  staBal.SetTransparent(false);
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  SetDiscardQuestion("Record appears to have been changed. Do you wish to discard changes?");
  edtEmpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Zeroing the key marks F2 as handled, so nothing further acts on it.
    key = 0;
    PickEmployee();
  };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    PickAccount();
  };
  edtAmt.OnEnter = [this](TUiComponent&) { MarkField(edtAmt, ""); };
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator moves the cursor of BrowseList; this copies the record of the row it landed on
  // and reloads the form from exlimit. With no list or an empty one the shown limit stays.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    if (BrowseList == nullptr || BrowseList->IsEmpty()) return;
    record_ = BrowseList->FieldByName("record")->AsInteger();
    LoadRecord();
  };
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// dtsList_ is declared after dbNav and so is destroyed before it. Detaching here keeps the
// navigator from pointing at a data source that is gone, also when the form is destroyed without
// having been closed.
TfrmExlimitdet::~TfrmExlimitdet() { dbNav.SetDataSource(nullptr); }

// Ties each control to its exlimit column and its check. The table holds record numbers for
// employee and account while the edits show codes, so those two rows carry a lookup in both
// directions. This must run before the first fields.Load, which fills the rows declared here.
void TfrmExlimitdet::DeclareRows() {
  ShowsCodeOf(fields.Add("&Employee Code (F2):", edtEmpcode, "emprecno"), TCodeLookup{EmployeeCodeOf, EmployeeRecordOf}).Width(TFieldWidth::Code).Checked([this] { return CheckEmpcode(); });
  {
    // A shown value: its caption is a label of its own, the value sits in the field column.
    const int row = fields.Add("Employee Name:", lblEmpname).Place.Row;
    fields.Add("", staEmpname).At(row, 0).CaptionAt(TCaptionPlace::None);
  }
  ShowsCodeOf(fields.Add("Ex&pense Code (F2):", edtGlcode, "glrecno"), TCodeLookup{AccountCodeOf, AccountRecordOf}).Width(TFieldWidth::Code).Checked([this] { return CheckGlcode(); });
  {
    // A shown value: its caption is a label of its own, the value sits in the field column.
    const int row = fields.Add("Expense Name:", lblGlname).Place.Row;
    fields.Add("", staGlname).At(row, 0).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("&Start Date:", datStartdate, "startdate").Width(TFieldWidth::Date).Checked([this] { return CheckStartdate(); });
  fields.Add("End &Date:", datEnddate, "enddate").Width(TFieldWidth::Date).Checked([this] { return CheckEnddate(); });
  fields.Add("Budgeted &Amount:", edtAmt, "amt").Width(TFieldWidth::Amount).Checked([this] { return CheckAmt(); });
  {
    // A shown value: its caption is a label of its own, the value sits in the field column.
    const int row = fields.Add("Used Amount:", lblUsed).Place.Row;
    fields.Add("", staUsed).At(row, 0).Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::None);
  }
  {
    // A shown value: its caption is a label of its own, the value sits in the field column.
    const int row = fields.Add("Remaining Amount:", lblBal).Place.Row;
    fields.Add("", staBal).At(row, 0).Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::None);
  }
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

// The order counts: the mode must be known before Adding is asked, and the rows must exist before
// anything is loaded into them.
void TfrmExlimitdet::FirstShow() {
  ModeFromTag({.Add = code::ExpenseLimitsAdd, .Change = code::ExpenseLimitsChange,
               .Display = code::ExpenseLimitsDisplay});
  DeclareRows();
  if (Adding()) {
    // A new limit starts out running from today to the end of this month.
    LoadNew(Date(), EndOfMonth(Date()));
  } else {
    // A record set by the opener wins over the one in the settings slot.
    record_ = LimitRecord > 0 ? LimitRecord : SettingsBlock[slot::SelectedRecord].AsInteger();
    LoadRecord();
  }
  SetEntryCaption(STitle);
  if (Displaying()) {
    // Display mode leaves here, so the checks below do not run and the focus is not placed in a
    // field.
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {&grpData});
    return;
  }
  // Running the checks at once disables Save from the start for a new limit, whose codes are still
  // blank.
  CheckAllFields();
  // Comes after the checks because they can write to fields themselves, as CheckAmt does with a
  // blank amount; that should not count as a change by the user.
  SetFieldsChanged(false);
  edtEmpcode.SetFocus();
}

void TfrmExlimitdet::LoadRecord() {
  TLoadScope loading(*this);
  auto q = NewQuery();
  SetQuerySql(*q, "select * from exlimit where record=:nRecord", {{"nRecord", Variant(record_)}});
  q->Open();
  // The row can have been deleted between choosing it in the list and loading it here.
  if (q->Eof()) throw std::runtime_error("The expense limit no longer exists");
  KeepLoadedRecord("exlimit", record_, *q);
  // The loader reads from the open query, so the query is closed after this call and not before.
  fields.Load([&q](const std::string& column) { return q->FieldByName(column)->AsVariant(); });
  q->Close();
  // The names are found through the codes in the edits, which the load above has just filled in.
  staEmpname.SetCaption(TextOf("select ename from employee where record=:nRecord",
                               EmployeeRecordOf(edtEmpcode.Text()), "ename"));
  staGlname.SetCaption(
      TextOf("select glname from glac where record=:nRecord", AccountRecordOf(edtGlcode.Text()), "glname"));
  ShowUsed();
}

void TfrmExlimitdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "exlimit", record_, [this] { LoadRecord(); });
}

// Prepares the form for an insert: record_ goes back to 0 and the row kept from an earlier load is
// dropped. The caller chooses the dates, which lets cmdOKClick carry them over from the limit just
// saved. The amount starts at 1, which passes the check.
void TfrmExlimitdet::LoadNew(TDateTime start, TDateTime end) {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  // No employee and no account yet.
  fields.Load(std::map<std::string, Variant>{{"startdate", Variant::FromDate(start)},
                                             {"enddate", Variant::FromDate(end)},
                                             {"amt", Variant(Currency::FromInt(1))}});
  staEmpname.SetCaption("");
  staGlname.SetCaption("");
  ShowUsed();
}

// Works from what the form shows, not from the stored row, so the figures follow unsaved edits.
// While a code or a date is missing, used counts as zero and the whole amount remains. For
// example, 100.00 budgeted with 120.00 used leaves -20.00 on yellow; a remainder of exactly zero
// is still lime.
void TfrmExlimitdet::ShowUsed() {
  const int32_t emp = EmployeeRecordOf(edtEmpcode.Text());
  const int32_t gl = AccountRecordOf(edtGlcode.Text());
  used_ = emp > 0 && gl > 0 && datStartdate.Date() != 0 && datEnddate.Date() != 0
              ? LimitUsedAmount(emp, gl, datStartdate.Date(), datEnddate.Date())
              : Currency();
  const Currency remaining = edtAmt.Value() - used_;
  staUsed.SetCaption(Money(used_));
  staBal.SetCaption(Money(remaining));
  staBal.SetColor(remaining < Currency() ? clYellow : clLime);
}

// F2 reaches this in display mode too, where nothing may be changed. A picked code is checked and
// marked here, so its name and any message appear without leaving the field.
void TfrmExlimitdet::PickEmployee() {
  if (Displaying()) return;
  if (const auto chosen = PickCode(lookup::Employees, Trim(edtEmpcode.Text()))) {
    edtEmpcode.SetText(*chosen);
    MarkField(edtEmpcode, CheckEmpcode());
  }
}

void TfrmExlimitdet::PickAccount() {
  if (Displaying()) return;
  if (const auto chosen = PickCode(lookup::GlAccounts, Trim(edtGlcode.Text()))) {
    edtGlcode.SetText(*chosen);
    MarkField(edtGlcode, CheckGlcode());
  }
}

// Returns the message and leaves marking this field to the caller. The name label is set even when
// the code is refused, so an unknown code blanks it. An employee has no account type, hence the
// empty last argument, which cannot trigger the account-kind refusal.
std::string TfrmExlimitdet::CheckEmpcode() {
  const int32_t emp = EmployeeRecordOf(edtEmpcode.Text());
  staEmpname.SetCaption(emp > 0 ? TextOf("select ename from employee where record=:nRecord", emp, "ename") : "");
  std::string message = LimitCodeMessage(edtEmpcode.Text(), emp > 0, "");
  if (message.empty()) {
    const int32_t gl = AccountRecordOf(edtGlcode.Text());
    if (gl > 0) {
      MarkField(edtGlcode, "");
      // The pair can be judged once both codes are resolved. Passing record_ lets a limit being
      // changed keep its own employee and account.
      message = DuplicateLimitMessage(Adding(), LimitRecordOf(emp, gl), record_);
    }
    ShowUsed();
  }
  return message;
}

// Mirrors CheckEmpcode for the other half of the pair, with one more condition: the account's type
// is looked up and asset or control accounts are refused. The type is read for an account that was
// found, as record 0 names none.
std::string TfrmExlimitdet::CheckGlcode() {
  const int32_t gl = AccountRecordOf(edtGlcode.Text());
  staGlname.SetCaption(gl > 0 ? TextOf("select glname from glac where record=:nRecord", gl, "glname") : "");
  std::string message = LimitCodeMessage(edtGlcode.Text(), gl > 0, gl > 0 ? AccountTypeOf(gl) : "");
  if (message.empty()) {
    const int32_t emp = EmployeeRecordOf(edtEmpcode.Text());
    if (emp > 0) {
      MarkField(edtEmpcode, "");
      message = DuplicateLimitMessage(Adding(), LimitRecordOf(emp, gl), record_);
    }
    ShowUsed();
  }
  return message;
}

std::string TfrmExlimitdet::CheckStartdate() {
  const TDateTime d = datStartdate.Date();
  // A blank date skips the entry check, because RangeDateMessage reports it with a message of its
  // own.
  const std::string entry = d == 0 ? "" : ValidateEntryDate(d).Message;
  const std::string message = RangeDateMessage(d, entry, d, datEnddate.Date(), true);
  if (message.empty()) {
    // A conflict between the two dates may be marked on the end date. Once this check passes the
    // range is in order, so that mark is lifted, unless the end date is blank or refused in its
    // own right.
    if (IsMarked(datEnddate) && datEnddate.Date() != 0 && ValidateEntryDate(datEnddate.Date()).Ok)
      MarkField(datEnddate, "");
    ShowUsed();
  }
  return message;
}

// The mirror of CheckStartdate. With start 1 May and end 30 April the field left last carries the
// mark; moving the end to 31 May also frees a marked start.
std::string TfrmExlimitdet::CheckEnddate() {
  const TDateTime d = datEnddate.Date();
  const std::string entry = d == 0 ? "" : ValidateEntryDate(d).Message;
  const std::string message = RangeDateMessage(d, entry, datStartdate.Date(), d, false);
  if (message.empty()) {
    if (IsMarked(datStartdate) && datStartdate.Date() != 0 && ValidateEntryDate(datStartdate.Date()).Ok)
      MarkField(datStartdate, "");
    ShowUsed();
  }
  return message;
}

// A blank amount becomes zero, which is then refused. ShowUsed runs before the verdict, so the
// remainder follows a refused amount too.
std::string TfrmExlimitdet::CheckAmt() {
  if (Trim(edtAmt.Text()).empty()) edtAmt.SetValue(Currency());
  ShowUsed();
  return LimitAmountMessage(edtAmt.Value());
}

void TfrmExlimitdet::cmdOKClick() {
  // All checks run again, since other users may have added the same pair or removed a code after
  // the fields were left.
  if (Displaying() || !CheckAllFields()) return;
  const std::string empcode = Trim(edtEmpcode.Text());
  const std::string glcode = Trim(edtGlcode.Text());
  // fields.Value translates the two codes to record numbers through the lookups given in
  // DeclareRows. A record_ of 0 makes StoreLimit insert.
  TLimitRow row{record_, fields.Value(edtEmpcode).AsInteger(), fields.Value(edtGlcode).AsInteger(),
                datStartdate.Date(), datEnddate.Date(), edtAmt.Value()};
  int32_t saved = 0;
  // On failure the fields stay as typed and the settings below are not touched, so the opener is
  // not told of a change that did not happen.
  if (!SaveInTransaction(
          {"exlimit", "userlog"}, [&] { saved = StoreLimit(row, Caption(), empcode + ", " + glcode); },
          SRecordNotSaved, this)) {
    edtEmpcode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  // The dates come from row, a copy made before the save, so clearing the fields for the next
  // limit does not lose them. The focus moves when the form stays open.
  if (ContinueAfterSave([&] { LoadNew(row.Start, row.End); }, STitle)) edtEmpcode.SetFocus();
}

}  // namespace tb::claims
