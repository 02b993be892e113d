/*
 * Edits one link between an employee and an income or deduction code together with its periods,
 * and holds the helpers that move periods between query rows and TPayPeriod values. FirstShow
 * picks the mode, creates the periods query and fills the form through NewMapping or LoadMapping,
 * both ending in OpenPeriods; record_ must be set before that, as it selects the rows. The period
 * form then edits those rows through Periods(), and cmdOKClick reads them back with PeriodsOfCopy,
 * checks them and hands them to SaveMapping. The field checks look codes up afresh instead of
 * keeping employee or code records in members.
 */
#include "claims/paymapd.h"

#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "claims/exlimitrules.h"
#include "claims/paymapd2.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Employee/Payroll Mapping Data";
inline constexpr const char* SDiscard = "Record appears to have been changed. Do you wish to discard changes?";

// Gives the first column of the first row, trimmed, or an empty string when no row matches. The
// SQL must name its parameter :nRecord.
std::string Lookup1(const std::string& sql, int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

// A field the query lacks reads like a null one, as 0, so a misspelled name raises no error here.
// Flag and Money follow the same rule with false and a zero amount.
int32_t Int(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}
bool Flag(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}
Currency Money(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? Currency{} : f->AsCurrency();
}

}  // namespace

// Blank text gives Record 0 without a query, and so does a code with no row, so callers test
// Record > 0 to know the code exists.
TIdCode IdCodeOf(const std::string& code) {
  TIdCode c;
  if (Trim(code).empty()) return c;
  auto q = NewQuery();
  SetQuerySql(*q, "select record, \"desc\", ums from idcode where code=:cCode", {{"cCode", Variant(Trim(code))}});
  q->Open();
  if (q->Eof()) return c;
  c.Record = q->Fields()[0]->AsInteger();
  c.Desc = Trim(q->Fields()[1]->AsString());
  c.Ums = Trim(q->Fields()[2]->AsString());
  return c;
}

// Rows come out in the copy's present order. A null start becomes 0 and null months become 0,
// unlike the period form's LoadCurrent, which shows today and 12 for them.
std::vector<TPayPeriod> PeriodsOfCopy(TDataSet& copy) {
  std::vector<TPayPeriod> periods;
  if (copy.IsEmpty()) return periods;
  TDataSetWalk walk(copy);
  for (copy.First(); !copy.Eof(); copy.Next()) {
    TPayPeriod p;
    const TField* start = copy.FindField("startdate");
    p.Start = start == nullptr || start->IsNull() ? 0 : start->AsDateTime();
    p.Months = Int(copy, "nomonth");
    p.UnitAmt = Money(copy, "unitamt");
    p.LastAmt = Money(copy, "lastunitamt");
    p.Forever = Flag(copy, "dateforever");
    p.ComputeOnly = Flag(copy, "computeonly");
    // maprecno2 holds the record of an idcode row, not of a mapping; 0 stands for fixed amounts.
    p.BasedOn = Int(copy, "maprecno2");
    p.Hourly = Flag(copy, "hourly");
    p.Daily = Flag(copy, "daily");
    periods.push_back(p);
  }
  walk.Finish();
  return periods;
}

void PutPeriod(TDataSet& copy, const TPayPeriod& p) {
  copy.FieldByName("startdate")->SetValue(Variant::FromDate(p.Start));
  copy.FieldByName("nomonth")->SetValue(Variant(p.Months));
  // The end date is derived from start and months at each write, so the grid's End Date column
  // cannot drift from them: 01/01/2024 with 12 months gives 01/12/2024. The caller still has to
  // post the row.
  copy.FieldByName("enddate")->SetValue(Variant::FromDate(PeriodEndDate(p.Start, p.Months)));
  copy.FieldByName("unitamt")->SetValue(Variant(p.UnitAmt));
  copy.FieldByName("lastunitamt")->SetValue(Variant(p.LastAmt));
  copy.FieldByName("dateforever")->SetValue(Variant(p.Forever));
  copy.FieldByName("computeonly")->SetValue(Variant(p.ComputeOnly));
  copy.FieldByName("maprecno2")->SetValue(Variant(p.BasedOn));
  copy.FieldByName("hourly")->SetValue(Variant(p.Hourly));
  copy.FieldByName("daily")->SetValue(Variant(p.Daily));
}

TfrmPaymapdet::TfrmPaymapdet() : TEntryForm("frmPaymapdet") {
  SetCaption(STitle);
  SetEnterAsTab(true);
  SetDiscardQuestion(SDiscard);
  grpData.SetCaption("");
  edtEmpcode.SetCharCase(TEditCharCase::UpperCase);
  edtPaycode.SetCharCase(TEditCharCase::UpperCase);
  lblEmpname.SetCaption("Employee Name:");
  lblPayname.SetCaption("Inc,/Dedn. Name:");
  lblUms.SetCaption("Unit:");
  lblPeriods.SetCaption("&Processing Dates:");
  lblPeriods.SetFocusControl(&grdPeriods);

  fields.Add("&Employee Code (F2):", edtEmpcode).Width(TFieldWidth::Code).Checked([this] { return CheckEmpcode(); });
  {
    // The caption label takes a row of its own, and the value label is then put on that same row,
    // so the two stand side by side.
    const int row = fields.Add("", lblEmpname).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staEmpname).At(row, 0).Units(40).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("&Inc./Dedn. Code (F2):", edtPaycode).Width(TFieldWidth::Code).Checked([this] { return CheckPaycode(); });
  {
    const int row = fields.Add("", lblPayname).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staPayname).At(row, 0).Units(40).CaptionAt(TCaptionPlace::None);
  }
  {
    const int row = fields.Add("", lblUms).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staUms).At(row, 0).Width(TFieldWidth::Code).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("", lblPeriods).CaptionAt(TCaptionPlace::Own);
  fields.Add("", grdPeriods).Units(60).Width(TFieldWidth::Units).Lines(8).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();

  const TFieldGrid& g = fields.Grid();
  grdPeriods.SetColumns({{.FieldName = "startdate", .Caption = "Start Date", .Width = g.DateWidth,
                          .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                         {.FieldName = "nomonth", .Caption = "No. Of Months", .Width = g.AmountWidth,
                          .Alignment = taRightJustify},
                         {.FieldName = "enddate", .Caption = "End Date", .Width = g.DateWidth,
                          .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                         {.FieldName = "unitamt", .Caption = "Unit Amt.", .Width = g.AmountWidth,
                          .DisplayFormat = "#,0.00", .Alignment = taRightJustify},
                         {.FieldName = "lastunitamt", .Caption = "Last Amt.", .Width = g.AmountWidth,
                          .DisplayFormat = "#,0.00", .Alignment = taRightJustify}});
  const std::pair<TButton*, const char*> captions[] = {
      {&cmdAdd, "&Add"}, {&cmdChange, "&Change"}, {&cmdDisplay, "&Display"}, {&cmdDelete, "De&lete"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, g, {&grpData, &lblPeriods, &grdPeriods},
               {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &dbNav, &cmdOK, &cmdCancel});

  cmdAdd.OnClick = [this](TUiComponent&) { OpenPeriod(PaymapAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenPeriod(PaymapChange); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenPeriod(PaymapDisplay); };
  cmdDelete.OnClick = [this](TUiComponent&) { DeletePeriod(); };
  grdPeriods.OnDblClick = [this](TUiComponent&) { OpenPeriod(Displaying() ? PaymapDisplay : PaymapChange); };
  grdPeriods.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      // Clearing the key marks it as used; the form treats Enter as Tab, and here Enter has to
      // open the period instead.
      key = 0;
      OpenPeriod(Displaying() ? PaymapDisplay : PaymapChange);
    } else if (key == VK_DELETE && cmdDelete.Visible()) {
      key = 0;
      DeletePeriod();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  PickCodeOnF2(*this, edtEmpcode, lookup::Employees, [this] { return CheckEmpcode(); });
  PickCodeOnF2(*this, edtPaycode, lookup::IncomeDeductionCodes, [this] { return CheckPaycode(); });
  for (TEdit* e : {&edtEmpcode, &edtPaycode}) {
    e->OnEnter = [this, e](TUiComponent&) {
      if (Adding()) e->SelectAll();
    };
  }
  SetSaveButton(cmdOK);
  AddFields(fields);
  // Each move in display mode makes the list's row the current mapping; record_ has to change
  // first because LoadMapping reads everything by it.
  SetUpRecordNavigator(dbNav, BrowseList, [this](int32_t record) {
    record_ = record;
    LoadMapping();
  });
  // The controls let go of their data sources before the query closes. periods_ is still null if
  // the form closes without FirstShow having run.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    grdPeriods.SetDataSource(nullptr);
    if (periods_) periods_->Close();
  });
}

// The data sources and periods_ are declared after the controls and so are destroyed before them;
// detaching here keeps the navigator and grid from pointing at dead objects, even when the form
// was not closed first.
TfrmPaymapdet::~TfrmPaymapdet() {
  dbNav.SetDataSource(nullptr);
  grdPeriods.SetDataSource(nullptr);
}

void TfrmPaymapdet::FirstShow() {
  ModeFromTag({.Add = PaymapAdd, .Change = PaymapChange, .Display = PaymapDisplay});
  periods_ = NewQuery();
  dtsPeriods_.SetDataSet(periods_.get());
  grdPeriods.SetDataSource(&dtsPeriods_);
  if (Adding()) {
    NewMapping();
  } else {
    // An explicit MappingRecord wins; otherwise the record comes from the shared settings, so a
    // caller must set one of them before showing the form.
    record_ = MappingRecord > 0 ? MappingRecord : SettingsBlock[slot::SelectedRecord].AsInteger();
    LoadMapping();
  }
  SetEntryCaption(STitle);
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {});
    grpData.SetEnabled(false);
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete, &cmdOK}) b->SetVisible(false);
    // With Add, Change and Delete hidden, Display moves into Delete's place. The grid lies outside
    // the disabled grpData, so periods can still be picked and opened.
    cmdDisplay.SetBounds(cmdDelete.Left(), cmdDelete.Top(), cmdDelete.Width(), cmdDelete.Height());
    cmdCancel.SetCaption("Close");
    return;
  }
  // Runs the checks once at opening so the marks fit the loaded values, then clears the changed
  // flag, since nothing has been edited by the user yet.
  CheckAllFields();
  SetFieldsChanged(false);
  if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
}

void TfrmPaymapdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "paymap", record_, [this] { LoadMapping(); });
}

// Also runs after a save in add mode, so it must reset everything the previous mapping left
// behind, including the remembered stored rows. record_ goes to 0 before OpenPeriods, which would
// otherwise show the old periods.
void TfrmPaymapdet::NewMapping() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  edtEmpcode.SetText("");
  staEmpname.SetCaption("");
  edtPaycode.SetText("");
  staPayname.SetCaption("");
  staUms.SetCaption("");
  OpenPeriods();
}

// Fills the form from record_, for opening, for navigator moves and for showing the stored data
// again. Throws when the mapping's row is gone, before any control is changed.
void TfrmPaymapdet::LoadMapping() {
  TLoadScope loading(*this);
  auto q = NewQuery();
  SetQuerySql(*q, "select emprecno, idrecno from paymap where record=:nRecord", {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The payroll mapping no longer exists");
  // The mapping as read, and its periods as stored before the form reads them.
  KeepLoadedRecord("paymap", record_, *q);
  LoadedRows().KeepStored("paymap2", "maprecno", record_);
  const int32_t emp = Int(*q, "emprecno");
  const int32_t id = Int(*q, "idrecno");
  edtEmpcode.SetText(Lookup1("select eno from employee where record=:nRecord", emp));
  staEmpname.SetCaption(Lookup1("select ename from employee where record=:nRecord", emp));
  edtPaycode.SetText(Lookup1("select code from idcode where record=:nRecord", id));
  // Name and unit are found through the code text just shown, so a code record that no longer
  // exists leaves all three blank.
  const TIdCode code = IdCodeOf(edtPaycode.Text());
  staPayname.SetCaption(code.Desc);
  staUms.SetCaption(code.Ums);
  OpenPeriods();
}

// Rereads the rows by record_, dropping edits not yet saved. A new mapping binds -1 in place of 0,
// giving a query that has the columns to append to but no rows. Sorting by start date happens on
// opening.
void TfrmPaymapdet::OpenPeriods() {
  periods_->Close();
  SetQuerySql(*periods_, "select *, 0 as ncount from paymap2 where maprecno=:nMaprecno order by startdate",
              {{"nMaprecno", Variant(record_ > 0 ? record_ : -1)}});
  periods_->Open();
}

// An unknown employee or code gives no message, as there is no pair to compare yet. Adding passes
// 0 to leave out no mapping; changing passes its own record, so a mapping is not reported as its
// own duplicate.
std::string TfrmPaymapdet::DuplicateMessage() {
  const int32_t emp = EmployeeRecordOf(Trim(edtEmpcode.Text()));
  const int32_t id = IdCodeOf(edtPaycode.Text()).Record;
  if (emp <= 0 || id <= 0) return "";
  return MappingMessage(emp, id, Adding() ? 0 : record_);
}

std::string TfrmPaymapdet::CheckEmpcode() {
  const std::string code = Trim(edtEmpcode.Text());
  const int32_t emp = EmployeeRecordOf(code);
  // The name is refreshed before any refusal, so a wrong or blank code does not keep the previous
  // employee's name beside it.
  staEmpname.SetCaption(emp > 0 ? Lookup1("select ename from employee where record=:nRecord", emp) : "");
  if (code.empty()) return SFieldBlank;
  if (emp <= 0) return SCodeNotValid;
  // A duplicate concerns both fields but is marked on the one checked last. If E001 with BASIC was
  // marked on the code, changing the employee must clear that mark, and DuplicateMessage then
  // judges the new pair. The mark stays when the other code is itself blank or unknown, because it
  // then reports that error.
  if (IdCodeOf(edtPaycode.Text()).Record > 0) MarkField(edtPaycode, "");
  return DuplicateMessage();
}

std::string TfrmPaymapdet::CheckPaycode() {
  const std::string text = Trim(edtPaycode.Text());
  const TIdCode code = IdCodeOf(text);
  staPayname.SetCaption(code.Desc);
  staUms.SetCaption(code.Ums);
  if (text.empty()) return SFieldBlank;
  if (code.Record <= 0) return SCodeNotValid;
  if (EmployeeRecordOf(Trim(edtEmpcode.Text())) > 0) MarkField(edtEmpcode, "");
  return DuplicateMessage();
}

void TfrmPaymapdet::OpenPeriod(int32_t code) {
  // Change and display need a current period with an amount above zero; without one the request is
  // silently ignored. Adding needs no row.
  if (code != PaymapAdd && (periods_->IsEmpty() || !(Money(*periods_, "unitamt") > Currency{}))) return;
  if (!CheckModuleAccess(code, false, "")) return;
  auto period = TForm::Create<TfrmPaymapdet2>(*this);
  period->SetTag(code);
  period->ShowModal();
  if (grdPeriods.CanFocus()) grdPeriods.SetFocus();
}

// Takes the period out of the working copy only; the stored rows stay until Save replaces them.
// The changed flag makes closing without saving ask first.
void TfrmPaymapdet::DeletePeriod() {
  if (periods_->IsEmpty() || !(Money(*periods_, "unitamt") > Currency{})) return;
  if (!CheckModuleAccess(PaymapDelete, false, "")) return;
  if (!ConfirmNo(SDeleteProcessingDate)) return;
  periods_->Delete();
  SetFieldsChanged(true);
}

void TfrmPaymapdet::cmdOKClick() {
  if (Displaying()) return;
  // The periods are taken as plain values before the save starts, so the checks and SaveMapping
  // work on the same set. Their refusal comes as a message box, ahead of the field checks.
  const std::vector<TPayPeriod> periods = PeriodsOfCopy(*periods_);
  if (const std::string refusal = PeriodsMessage(periods); !refusal.empty()) {
    ShowWarning(refusal);
    if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
    return;
  }
  if (!CheckAllFields()) return;
  const int32_t emp = EmployeeRecordOf(Trim(edtEmpcode.Text()));
  const int32_t id = IdCodeOf(edtPaycode.Text()).Record;
  if (!SaveInTransaction({"paymap", "paymap2"}, [&] { record_ = SaveMapping(record_, emp, id, periods); },
                         SRecordNotSaved, this)) {
    if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
    return;
  }
  // SelectedRecord now names the saved mapping, which FirstShow falls back on when MappingRecord
  // is 0.
  SettingsBlock[slot::SelectedRecord] = Variant(record_);
  SettingsBlock[slot::DataChanged] = Variant(true);
  // In add mode the form is emptied for the next mapping and focus returns to the employee; a
  // false result ends the work here without touching the controls.
  if (!ContinueAfterSave([this] { NewMapping(); }, STitle)) return;
  if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
}

}  // namespace tb::claims
