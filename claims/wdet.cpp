/*
 * Edits a warranty together with its list of item limits. The warranty's columns live in fields;
 * the limits live in the limits_ query, and limitFields shows or edits the focused one. editor_ is
 * the state that ties them together: in Display the editor follows the list, while in Add or
 * Change it holds an entry that LeaveEditor posts to limits_ if its fields are right. Saving
 * leaves the editor first, then reads limits_ into rows, checks them against the warranty's dates
 * and writes warranty and limits in one transaction. FirstShow must create limits_ before anything
 * loads.
 */
#include "claims/wdet.h"

#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "claims/exlimitrules.h"
#include "claims/wdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Warranty Data";
inline constexpr const char* SEditorIdle = "Data (Click Add Or Change To Access)";
inline constexpr const char* SDiscard = "Record appears to have been changed. Do you wish to discard changes?";
inline constexpr const char* SCodeNotFound = "Code not found";

// Record 0 means no such item; the callers test it before showing the name or taking the price.
struct TItemFacts {
  int32_t Record = 0;
  std::string Name, Ums;
  Currency BasePrice;
};
// A blank code returns without a query. The code is trimmed for the search, and a null base price
// counts as zero.
TItemFacts ItemOf(const std::string& code) {
  TItemFacts f;
  if (Trim(code).empty()) return f;
  auto q = NewQuery();
  SetQuerySql(*q, "select record, name, ums, baseprice from stokdat where code=:cCode", {{"cCode", Variant(Trim(code))}});
  q->Open();
  if (q->Eof()) return f;
  f.Record = q->FieldByName("record")->AsInteger();
  f.Name = q->FieldByName("name")->AsString();
  f.Ums = Trim(q->FieldByName("ums")->AsString());
  f.BasePrice = q->FieldByName("baseprice")->IsNull() ? Currency{} : q->FieldByName("baseprice")->AsCurrency();
  return f;
}

std::string DebtorName(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select arpname from ardata where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : q->Fields()[0]->AsString();
}

// A stock code field: the item's code shown for its record, the record of the code typed.
TCodeLookup ItemCodes() {
  return {[](int32_t record) { return GetCodeOfRecord(record, "stokdat"); },
          [](const std::string& code) { return ItemOf(code).Record; }};
}

TDateTime DateOf(const Variant& value) { return value.IsNullOrEmpty() ? TDateTime{0} : value.AsDateTime(); }

// This and the two readers below give zero for a missing column as well as for a null one, so
// callers need no test of their own.
int32_t Int(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}
TDateTime DateOf(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsDateTime();
}
Currency Money(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? Currency{} : f->AsCurrency();
}

}  // namespace

TfrmWdet::TfrmWdet() : TEntryForm("frmWdet") {
  SetCaption(STitle);
  SetKeyPreview(true);
  SetEnterAsTab(true);
  SetDiscardQuestion(SDiscard);
  tabDetails.SetCaption("Details");
  tabLimits.SetCaption("Limits");
  grpDetails.SetCaption("");
  grpData.SetCaption(SEditorIdle);
  for (TEdit* e : {&edtWno, &edtArpcode, &edtStkcode, &edtStkcode2}) e->SetCharCase(TEditCharCase::UpperCase);
  edtWno.SetMaxLength(30);
  edtInvoice.SetMaxLength(15);
  edtDealer.SetMaxLength(50);
  edtLocation.SetMaxLength(50);
  edtSerialno.SetMaxLength(30);
  chkLocked.SetCaption("Loc&ked:");
  lblArpname.SetCaption("Debtor's Name:");
  lblStkname.SetCaption("Stock Name:");
  lblWno2.SetCaption("Reference No.:");
  lblRemarksHint.SetCaption("(Press TAB to exit field)");
  cmdAdd.SetCaption("&Add");
  cmdChange.SetCaption("&Change");
  cmdDelete.SetCaption("De&lete");
  cmdNext.SetCaption("&Next");

  // Details.
  fields.Add("&Reference No.:", edtWno, "wno").Width(TFieldWidth::Code).Checked([this] { return CheckWno(); });
  ShowsCodeOf(fields.Add("&Debtor's Code (F2):", edtArpcode, "arprecno"), "ardata")
      .Width(TFieldWidth::Code)
      .Checked([this] { return CheckArpcode(); });
  {
    const int row = fields.Add("", lblArpname).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staArpname).At(row, 0).Units(40).CaptionAt(TCaptionPlace::None);
  }
  ShowsCodeOf(fields.Add("&Stock Code (F2):", edtStkcode, "stkrecno"), ItemCodes())
      .Width(TFieldWidth::Code)
      .Checked([this] { return CheckStkcode(); });
  {
    const int row = fields.Add("", lblStkname).CaptionAt(TCaptionPlace::Own).Place.Row;
    fields.Add("", staStkname).At(row, 0).Units(40).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("&Purchase Date:", datPdate, "pdate").Width(TFieldWidth::Date).Checked([this] { return CheckPdate(); });
  fields.Add("End Da&te:", datEnddate, "enddate").Width(TFieldWidth::Date).Checked([this] { return CheckEnddate(); });
  fields.Add("Inv&oice No.:", edtInvoice, "invoice").Width(TFieldWidth::Code).Checked([this] {
    return Trim(edtInvoice.Text()).empty() ? std::string(SFieldBlank) : std::string();
  });
  fields.Add("&Add. Ref.:", edtAddref, "addref").Width(TFieldWidth::Code);
  fields.Add("Puchase &Cost:", edtPcost, "pcost").Width(TFieldWidth::Amount).Checked([this] {
    return edtPcost.Value() < Currency{} ? std::string("Field cannot be negative") : std::string();
  });
  fields.Add("Purchase &From:", edtDealer, "dealer").Units(40).Width(TFieldWidth::Units).Checked([this] {
    return Trim(edtDealer.Text()).empty() ? std::string(SFieldBlank) : std::string();
  });
  fields.Add("&Location:", edtLocation, "location").Units(40).Width(TFieldWidth::Units);
  fields.Add("S&erial No.:", edtSerialno, "serialno").Width(TFieldWidth::Code);
  fields.Add("", chkLocked, "locked").CaptionAt(TCaptionPlace::Own);

  // Limits: the list and its editor.
  {
    const int row = fields.Add("", lblWno2).CaptionAt(TCaptionPlace::Own).Place.Row;
    // Repeats the warranty number on the limits page, where the number field itself is out of
    // sight; edtWno.OnChange keeps it current.
    fields.Add("", staWno2).At(row, 0).Width(TFieldWidth::Code).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("Lis&t:", tblView).Units(60).Width(TFieldWidth::Units).Lines(6);
  fields.Add("", cmdAdd).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdChange).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdDelete).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  // The limit's fields form a set of their own, so loading or reading one row leaves the
  // warranty's columns alone, even where both sets have a column of the same name, such as
  // enddate.
  ShowsCodeOf(limitFields.Add("&Stock Code (F2):", edtStkcode2, "stkrecno"), ItemCodes())
      .Width(TFieldWidth::Code)
      .Checked([this] { return CheckStkcode2(); });
  limitFields.Add("", staStkname2).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  limitFields.Add("", staUms).Follows().Units(8).CaptionAt(TCaptionPlace::None);
  limitFields.Add("&Maximum Quantity:", edtMaxqty, "maxqty").Width(TFieldWidth::Amount).Checked([this] {
    return CheckMaxqty();
  });
  limitFields.Add("&Unit Cost:", edtUnitcost, "unitcost").Width(TFieldWidth::Amount).Checked([this] {
    return CheckUnitcost();
  });
  limitFields.Add("&End Date:", datEnddate2, "enddate").Width(TFieldWidth::Date).Checked([this] {
    return CheckEnddate2();
  });
  limitFields.Add("&Remarks:", memRemarks, "remarks").Units(44).Width(TFieldWidth::Units).Lines(3).KeepsBlanks();
  limitFields.Add("", lblRemarksHint).Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("", grpData).Units(70).Lines(10).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  limitFields.Arrange();  // grows the editor's box, placed by the rows above, to its rows
  fields.FitPages(pgcPages);

  const TFieldGrid& g = fields.Grid();
  // The error column stays hidden; it is there for the row style below, which colours the limits
  // that MarkLimitErrors has flagged.
  tblView.SetColumns({{.FieldName = "stkname", .Caption = "Stock Name", .Width = g.FieldWidth},
                      {.FieldName = "maxqty", .Caption = "Max. Qty.", .Width = g.AmountWidth,
                       .DisplayFormat = "#,0.00", .Alignment = taRightJustify},
                      {.FieldName = "unitcost", .Caption = "Unit Cost", .Width = g.AmountWidth,
                       .DisplayFormat = "#,0.00", .Alignment = taRightJustify},
                      {.FieldName = "enddate", .Caption = "End Date", .Width = g.DateWidth,
                       .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                      {.FieldName = "error", .Caption = "Error", .Visible = false}});
  tblView.OnGetRowStyle = [this](TDBGrid&, int rec) {
    return tblView.RecordValue(rec, "error") == "True" ? std::string("YellowOnBlack") : std::string();
  };
  // The editor follows the list while it is idle. During an entry it must not, or a change of row
  // would load over what the user has typed.
  tblView.OnFocusedRowChanged = [this](TUiComponent&) {
    if (editor_ == TEntryMode::Display) ShowEditorRow();
  };
  // Going back to the list ends an entry: LeaveEditor posts it when its fields are right.
  tblView.OnEnter = [this](TUiComponent&) { LeaveEditor(); };
  tblView.OnDblClick = [this](TUiComponent&) { ChangeLimit(); };
  // Setting the key to 0 marks it as used. Escape closes the form from here, whereas in the editor
  // it just returns to the list.
  tblView.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_DELETE) {
      key = 0;
      DeleteLimit();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  for (TControl* c : std::initializer_list<TControl*>{&edtStkcode2, &edtMaxqty, &edtUnitcost, &datEnddate2,
                                                      &memRemarks}) {
    c->OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_ESCAPE) return;
      key = 0;
      // Escape takes the same way out as the list does, so an entry whose fields are right is
      // kept, not dropped. Focusing the list then calls LeaveEditor again, which returns at once
      // because editor_ is already Display.
      LeaveEditor();
      if (tblView.CanFocus()) tblView.SetFocus();
    };
  }
  // Enter has to start a new line inside the remarks, so it stops acting as Tab there; leaving the
  // field turns that back on.
  memRemarks.OnEnter = [this](TUiComponent&) { SetEnterAsTab(false); };
  memRemarks.OnExit = [this](TUiComponent&) { SetEnterAsTab(true); };
  cmdAdd.OnClick = [this](TUiComponent&) { AddLimit(); };
  cmdChange.OnClick = [this](TUiComponent&) { ChangeLimit(); };
  cmdDelete.OnClick = [this](TUiComponent&) { DeleteLimit(); };
  cmdNext.OnClick = [this](TUiComponent&) {
    // The remainder wraps from the last page to the first: with two pages, index 1 goes to (1 + 1)
    // % 2 = 0.
    pgcPages.SetActivePageIndex((pgcPages.ActivePageIndex() + 1) % pgcPages.PageCount());
  };
  pgcPages.OnChange = [this](TUiComponent&) {
    // An open entry is finished before the page turns, so none is left half done on a page out of
    // sight.
    LeaveEditor();
    if (Displaying()) return;
    if (pgcPages.ActivePage() == &tabDetails) {
      if (edtWno.CanFocus()) edtWno.SetFocus();
    } else if (tblView.CanFocus()) {
      tblView.SetFocus();
    }
  };
  // Shows the item's name and unit as the code is typed. The base price is offered as unit cost
  // during an entry, but not while the editor just follows the list, where it would replace the
  // stored cost on screen.
  edtStkcode2.OnChange = [this](TUiComponent&) {
    const TItemFacts item = ItemOf(edtStkcode2.Text());
    staStkname2.SetCaption(Trim(edtStkcode2.Text()).empty() ? "" : item.Record > 0 ? item.Name : SCodeNotValid);
    staUms.SetCaption(item.Ums);
    if (item.Record > 0 && editor_ != TEntryMode::Display && !Displaying()) edtUnitcost.SetValue(item.BasePrice);
  };
  edtArpcode.OnChange = [this](TUiComponent&) {
    const int32_t debtor = FindRecordByCode(Trim(edtArpcode.Text()), "ardata", 0);
    staArpname.SetCaption(Trim(edtArpcode.Text()).empty() ? "" : debtor > 0 ? DebtorName(debtor) : SCodeNotValid);
  };
  edtStkcode.OnChange = [this](TUiComponent&) {
    const TItemFacts item = ItemOf(edtStkcode.Text());
    staStkname.SetCaption(Trim(edtStkcode.Text()).empty() ? "" : item.Record > 0 ? item.Name : SCodeNotValid);
  };
  edtWno.OnChange = [this](TUiComponent&) { staWno2.SetCaption(Trim(edtWno.Text())); };
  PickCodeOnF2(*this, edtArpcode, lookup::Debtors, [this] { return CheckArpcode(); });
  PickCodeOnF2(*this, edtStkcode, lookup::StockItems, [this] { return CheckStkcode(); });
  PickCodeOnF2(*this, edtStkcode2, lookup::StockItems, [this] { return CheckStkcode2(); });

  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, g, {&pgcPages}, {&dbNav, &cmdNext, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddFields(limitFields);
  SetUpRecordNavigator(dbNav, BrowseList, [this](int32_t record) {
    record_ = record;
    LoadWarranty();
  });
  // The navigator and the list let go of their data before the query behind the list is closed.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    tblView.SetDataSource(nullptr);
    if (limits_) limits_->Close();
  });
}

TfrmWdet::~TfrmWdet() {
  dbNav.SetDataSource(nullptr);
  tblView.SetDataSource(nullptr);
}

void TfrmWdet::FirstShow() {
  ModeFromTag({.Add = code::WarrantiesAdd, .Change = code::WarrantiesChange, .Display = code::WarrantiesDisplay});
  // Created before the branches below, because NewWarranty and LoadWarranty both end in
  // OpenLimits, which uses it.
  limits_ = NewQuery();
  dtsLimits_.SetDataSet(limits_.get());
  tblView.SetDataSource(&dtsLimits_);
  pgcPages.SetActivePage(&tabDetails);
  // The editor starts closed; OpenEditor enables it and LeaveEditor disables it again.
  grpData.SetEnabled(false);
  if (Adding()) {
    NewWarranty();
  } else {
    // A record set by the opener goes before the one selected in the settings.
    record_ = WarrantyRecord > 0 ? WarrantyRecord : SettingsBlock[slot::SelectedRecord].AsInteger();
    LoadWarranty();
  }
  SetEntryCaption(STitle);
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {});
    grpDetails.SetEnabled(false);
    // The list itself is not disabled, so moving through it still shows the details of the focused
    // limit.
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete}) b->SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    return;
  }
  cmdNext.SetVisible(true);
  CheckAllFields();
  // Cleared after loading and checking, so the discard question answers to what the user does from
  // here on.
  SetFieldsChanged(false);
  if (edtWno.CanFocus()) edtWno.SetFocus();
  if (Adding()) edtWno.SelectAll();
}

// Serves the first show in add mode and the next entry after a save. With record_ back at 0,
// OpenLimits finds no rows and the new warranty starts with an empty list.
void TfrmWdet::NewWarranty() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  // Today's dates; the columns not named start empty.
  const TWarrantyDates dates = NewWarrantyDates(Date());
  fields.Load(std::map<std::string, Variant>{{"pdate", Variant::FromDate(dates.Purchase)},
                                             {"enddate", Variant::FromDate(dates.End)}});
  OpenLimits();
}

void TfrmWdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "warranty", record_, [this] { LoadWarranty(); });
}

void TfrmWdet::LoadWarranty() {
  TLoadScope loading(*this);
  auto q = NewQuery();
  SetQuerySql(*q, "select * from warranty where record=:nRecord", {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The warranty no longer exists");
  // The warranty as read, and its limits as stored before the form reads them.
  KeepLoadedRecord("warranty", record_, *q);
  // The stored limits are kept along with the warranty, but just when its own row was kept.
  if (!LoadedRows().Empty()) LoadedRows().KeepStored("wperiod", "wrecno", record_);
  fields.Load(ColumnsOf(*q));
  q->Close();
  OpenLimits();
}

// Opens the limits of the current warranty in record order. A new warranty asks for -1, which
// gives an open but empty set that LeaveEditor can append to. Null quantities and costs read as
// 0.00, and the left join keeps a limit whose item has no row. The error flag and the item's name
// are extra columns for the list.
void TfrmWdet::OpenLimits() {
  limits_->Close();
  SetQuerySql(*limits_,
              "select a.record, a.wrecno, a.stkrecno, coalesce(a.maxqty,0.00) as maxqty, coalesce(a.unitcost,0.00) "
              "as unitcost, a.enddate, a.remarks, False as error, b.name as stkname from wperiod a left join stokdat "
              "b on (a.stkrecno=b.record) where a.wrecno=:nWrecno order by a.record",
              {{"nWrecno", Variant(record_ > 0 ? record_ : -1)}});
  limits_->Open();
  ShowEditorRow();
}

// Tells whether the limit checks have something to test. During an entry they do, even with the
// list empty; otherwise the focused row must have an item. Without this, a warranty with no limits
// would fail CheckAllFields on the blank editor and could not be saved.
bool TfrmWdet::LimitRowHasItem() const {
  if (editor_ != TEntryMode::Display) return true;
  return limits_ && limits_->Active() && !limits_->IsEmpty() && Int(*limits_, "stkrecno") > 0;
}

// Fills the editor from the focused limit, or empties it when there is none. The load scope
// separates this from typing by the user.
void TfrmWdet::ShowEditorRow() {
  TLoadScope loading(*this);
  if (limits_ && limits_->Active() && !limits_->IsEmpty())
    limitFields.Load(ColumnsOf(*limits_));
  else
    limitFields.Load(std::map<std::string, Variant>{});
}

std::string TfrmWdet::CheckWno() {
  if (Trim(edtWno.Text()).empty()) return SFieldBlank;
  // Record 0 stands for a warranty not stored yet; a stored one passes its own record along with
  // the number.
  return WarrantyNumberMessage(edtWno.Text(), Adding() ? 0 : record_);
}

std::string TfrmWdet::CheckArpcode() {
  if (Trim(edtArpcode.Text()).empty()) return SFieldBlank;
  return FindRecordByCode(Trim(edtArpcode.Text()), "ardata", 0) > 0 ? "" : SCodeNotFound;
}

std::string TfrmWdet::CheckStkcode() {
  if (Trim(edtStkcode.Text()).empty()) return SFieldBlank;
  return ItemOf(edtStkcode.Text()).Record > 0 ? "" : SCodeNotFound;
}

// Purchase and end date test the same order from both sides, and the same day is allowed. A blank
// end date is left to its own check. Once the pair is right, the other field's mark is cleared
// too, since correcting one date corrects both.
std::string TfrmWdet::CheckPdate() {
  if (datPdate.IsBlank()) return SDateBlank;
  if (datEnddate.IsBlank()) return "";
  if (datPdate.Date() > datEnddate.Date()) return "Purchase date must be earlier than or equal to the end date";
  MarkField(datEnddate, "");
  return "";
}

std::string TfrmWdet::CheckEnddate() {
  if (datEnddate.IsBlank()) return SDateBlank;
  if (datPdate.IsBlank()) return "";
  if (datEnddate.Date() < datPdate.Date()) return "End date must be later than or equal to the purchase date";
  MarkField(datPdate, "");
  return "";
}

// This and the other limit checks pass when LimitRowHasItem finds nothing to test.
std::string TfrmWdet::CheckStkcode2() {
  if (!LimitRowHasItem()) return "";
  if (Trim(edtStkcode2.Text()).empty()) return SFieldBlank;
  return ItemOf(edtStkcode2.Text()).Record > 0 ? "" : SCodeNotFound;
}

std::string TfrmWdet::CheckMaxqty() {
  return !LimitRowHasItem() || edtMaxqty.Value() > Currency{} ? "" : "Field must be more than 0";
}

std::string TfrmWdet::CheckUnitcost() {
  return !LimitRowHasItem() || !(edtUnitcost.Value() < Currency{}) ? "" : "Field cannot be negative";
}

// Runs the four limit checks up front, so a first wrong field does not hide the others and each
// gets its mark. The remarks have no check.
bool TfrmWdet::EditorFieldsRight() {
  const std::pair<TControl*, std::string> marks[] = {{&edtStkcode2, CheckStkcode2()},
                                                     {&edtMaxqty, CheckMaxqty()},
                                                     {&edtUnitcost, CheckUnitcost()},
                                                     {&datEnddate2, CheckEnddate2()}};
  bool right = true;
  for (const auto& [field, message] : marks) {
    MarkField(*field, message);
    right = right && message.empty();
  }
  return right;
}

// Compares whole days, so a time of day does not matter: a limit ending 31/12/2026 18:00 fits a
// warranty ending 31/12/2026 00:00. Both end days are included.
std::string TfrmWdet::CheckEnddate2() {
  if (!LimitRowHasItem()) return "";
  if (datEnddate2.IsBlank()) return SDateBlank;
  const auto day = [](TDateTime d) { return static_cast<int64_t>(d); };
  if (day(datEnddate2.Date()) < day(datPdate.Date()) || day(datEnddate2.Date()) > day(datEnddate.Date()))
    return "Ending warranty limit date must be between the purchase date and ending warranty date, both inclusive";
  return "";
}

// editor_ is set first because the limit checks and the list's row handler read it. The box must
// be enabled before the code field can take the focus.
void TfrmWdet::OpenEditor(TEntryMode mode) {
  editor_ = mode;
  grpData.SetEnabled(true);
  grpData.SetCaption(std::string(mode == TEntryMode::Add ? "Adding" : "Changing") + " Data");
  if (edtStkcode2.CanFocus()) edtStkcode2.SetFocus();
}

void TfrmWdet::AddLimit() {
  if (Displaying()) return;
  // Finishes an entry still open, so pressing Add twice posts the first limit, if it is right,
  // before starting another.
  LeaveEditor();
  if (!CheckModuleAccess(code::WarrantyLimitsAdd, false, "")) return;
  {
    TLoadScope loading(*this);
    // One unit up to the warranty's end; the columns not named start empty.
    limitFields.Load(std::map<std::string, Variant>{{"maxqty", Variant(Currency::FromInt(1))},
                                                    {"enddate", fields.Value("enddate")}});
    // The name and unit labels have no column, so they are cleared by hand.
    staStkname2.SetCaption("");
    staUms.SetCaption("");
  }
  OpenEditor(TEntryMode::Add);
}

// Does nothing while an entry is open or when the focused row has no item.
void TfrmWdet::ChangeLimit() {
  if (Displaying() || editor_ != TEntryMode::Display) return;
  if (!LimitRowHasItem()) return;
  if (!CheckModuleAccess(code::WarrantyLimitsChange, false, "")) return;
  // Loaded while editor_ is still Display. In the other order, loading the code could make
  // edtStkcode2.OnChange replace the stored unit cost with the item's base price.
  ShowEditorRow();
  OpenEditor(TEntryMode::Change);
}

void TfrmWdet::DeleteLimit() {
  if (Displaying() || editor_ != TEntryMode::Display || !LimitRowHasItem()) return;
  if (!CheckModuleAccess(code::WarrantyLimitsDelete, false, "")) return;
  if (!ConfirmNo(SDeleteWarrantyLimit)) return;
  // The row leaves the list here, while the warranty's save comes later; marking the form as
  // changed lets the user be asked before that is lost.
  limits_->Delete();
  SetFieldsChanged(true);
  // Another row, or none, has the focus now, so the editor is filled again.
  ShowEditorRow();
}

// The one way out of an entry, shared by the list, the page change, Add, Escape and Save. With no
// entry open it returns at once, so it can be called freely. An entry with a wrong field is not
// posted, and the editor goes back to the focused row.
void TfrmWdet::LeaveEditor() {
  if (editor_ == TEntryMode::Display) return;
  // editor_ keeps its value until the row is posted: the limit checks need it to test a new entry,
  // and it stops the list's row handler from reloading the editor when Append moves the focus.
  const TEntryMode mode = editor_;
  // The row is kept when its own fields are right, whatever the warranty's fields hold.
  if (EditorFieldsRight()) {
    const TColumnValues values = limitFields.Values();
    if (mode == TEntryMode::Add)
      limits_->Append();
    else
      limits_->Edit();
    WriteColumnValues(*limits_, values);
    // Still 0 for a new warranty; LimitRows does not read it, and the save is given the warranty
    // itself.
    limits_->FieldByName("wrecno")->SetValue(Variant(record_));
    // The name belongs to the joined item and is not among the editor's columns, so it is looked
    // up to keep the list right.
    limits_->FieldByName("stkname")->SetValue(Variant(ItemOf(edtStkcode2.Text()).Name));
    // A limit just entered again loses its old error colour until the next save tests it.
    limits_->FieldByName("error")->SetValue(Variant(false));
    limits_->Post();
    SetFieldsChanged(true);
  }
  editor_ = TEntryMode::Display;
  grpData.SetCaption(SEditorIdle);
  grpData.SetEnabled(false);
  ShowEditorRow();
  // Runs after the editor is idle, so the limit checks now judge the focused row and not the entry
  // just closed.
  CheckAllFields();
}

// Copies the limits out in list order for checking and saving. MarkLimitErrors depends on that
// order.
std::vector<TWarrantyLimitRow> TfrmWdet::LimitRows() {
  std::vector<TWarrantyLimitRow> rows;
  if (limits_->IsEmpty()) return rows;
  TDataSetWalk walk(*limits_);
  for (limits_->First(); !limits_->Eof(); limits_->Next()) {
    TWarrantyLimitRow r;
    r.Item = Int(*limits_, "stkrecno");
    r.MaxQty = Money(*limits_, "maxqty");
    r.UnitCost = Money(*limits_, "unitcost");
    r.EndDate = DateOf(*limits_, "enddate");
    r.Remarks = limits_->FieldByName("remarks")->IsNull() ? std::string() : limits_->FieldByName("remarks")->AsString();
    rows.push_back(std::move(r));
  }
  walk.Finish();
  return rows;
}

// Matches rows to limits by position, so it needs the rows from LimitRows in the same order, with
// no limit added or removed in between. It writes false as well as true, which clears flags from
// an earlier refusal.
void TfrmWdet::MarkLimitErrors(const std::vector<TWarrantyLimitRow>& rows) {
  if (limits_->IsEmpty()) return;
  TDataSetWalk walk(*limits_);
  size_t i = 0;
  for (limits_->First(); !limits_->Eof() && i < rows.size(); limits_->Next(), ++i) {
    limits_->Edit();
    limits_->FieldByName("error")->SetValue(Variant(rows[i].Error));
    limits_->Post();
  }
  walk.Finish();
}

void TfrmWdet::cmdOKClick() {
  if (Displaying()) return;
  // Comes before the rows are gathered, or a limit still in the editor would be missing from the
  // save.
  LeaveEditor();
  if (!CheckAllFields()) return;
  const auto value = [this](const char* column) { return fields.Value(std::string(column)); };
  const auto text = [&value](const char* column) { return Trim(value(column).AsString()); };
  TWarranty w;
  w.Record = record_;
  w.Wno = text("wno");
  w.Debtor = value("arprecno").AsInteger();
  w.Item = value("stkrecno").AsInteger();
  w.Purchase = DateOf(value("pdate"));
  w.End = DateOf(value("enddate"));
  w.Invoice = text("invoice");
  w.AddRef = text("addref");
  w.Cost = value("pcost").AsCurrency();
  w.Dealer = text("dealer");
  w.Location = text("location");
  w.SerialNo = text("serialno");
  w.Locked = value("locked").AsBoolean();
  std::vector<TWarrantyLimitRow> rows = LimitRows();
  const std::string refusal = CheckWarrantyLimits(rows, w.Purchase, w.End);
  // Runs whether or not the limits were refused, so a corrected row loses its colour and a wrong
  // one gets it before the warning appears.
  MarkLimitErrors(rows);
  if (!refusal.empty()) {
    ShowWarning(refusal);
    pgcPages.SetActivePage(&tabLimits);
    if (tblView.CanFocus()) tblView.SetFocus();
    return;
  }
  // The save returns the warranty's record, which for a new one is not known before. On failure
  // the form stays open with its entries on the details page.
  if (!SaveInTransaction({"warranty", "wperiod"}, [&] { record_ = SaveWarranty(w, rows); }, SRecordNotSaved, this)) {
    pgcPages.SetActivePage(&tabDetails);
    if (edtWno.CanFocus()) edtWno.SetFocus();
    return;
  }
  // Stored before ContinueAfterSave, because starting the next warranty sets record_ back to 0.
  SettingsBlock[slot::SelectedRecord] = Variant(record_);
  SettingsBlock[slot::DataChanged] = Variant(true);
  if (!ContinueAfterSave([this] { NewWarranty(); pgcPages.SetActivePage(&tabDetails); }, STitle)) return;
  if (edtWno.CanFocus()) edtWno.SetFocus();
}

}  // namespace tb::claims
