/*
 * Ties the controls to the claim's columns and checks, loads a blank or stored claim, and gathers
 * the columns again for one save. The checks do more than accept or refuse: they also fill in the
 * item's name, the unit cost, the quantity counted from the times and the displayed total. record_
 * names the claim being edited, 0 for a new one, and invrecno_ tells whether it already has an
 * internal invoice, which closes the external invoice fields. FirstShow must set the mode before
 * anything loads, because the checks behave differently when adding, changing and displaying.
 */
#include "claims/wcdet.h"

#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/fieldmessages.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "claims/claimlayout.h"
#include "claims/genwcbrules.h"
#include "claims/wdetrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Warranty Claims";

// The defaults describe a warranty that was not found; callers test Record > 0 before they rely on
// the rest.
struct TWarrantyFacts {
  int32_t Record = 0;
  TDateTime End = 0;
  bool Locked = false;
};
// Finds a warranty by its trimmed number. An unknown number gives the defaults, a null end date
// gives 0 and a null lock counts as unlocked. CheckWno uses the three values, while cmdOKClick
// needs just the record.
TWarrantyFacts WarrantyOf(const std::string& wno) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, enddate, locked from warranty where wno=:cWno", {{"cWno", Variant(Trim(wno))}});
  q->Open();
  TWarrantyFacts f;
  if (q->Eof()) return f;
  f.Record = q->FieldByName("record")->AsInteger();
  f.End = q->FieldByName("enddate")->IsNull() ? 0 : q->FieldByName("enddate")->AsDateTime();
  f.Locked = !q->FieldByName("locked")->IsNull() && q->FieldByName("locked")->AsBoolean();
  return f;
}

// A date a row gives: 0 when blank.
TDateTime DateOf(const Variant& value) { return value.IsNullOrEmpty() ? TDateTime{0} : value.AsDateTime(); }

}  // namespace

TfrmWcdet::TfrmWcdet() : TEntryForm("frmWcdet") {
  SetCaption(STitle);
  SetKeyPreview(true);
  grpData.SetCaption("");
  grpInvoice.SetCaption("Invoicing Information");
  edtTranno.SetCharCase(TEditCharCase::UpperCase);
  edtWno.SetCharCase(TEditCharCase::UpperCase);
  edtStkcode.SetCharCase(TEditCharCase::UpperCase);
  lblAuto.SetCaption("(Leave claim number blank for auto-assignment)");
  chkBillbytime.SetCaption("&Bill By Time:");
  for (TDateEdit* d : {&datStartdate, &datEnddate}) {
    d->SetShowTime(true);
    d->SetDisplayFormat("dd/mm/yyyy hh:nn");
  }
  staMinutes.SetCaption("* Quantity Computed In Minutes *");
  staTotalcost.SetAlignment(TAlignment::taRightJustify);
  chkLocked.SetCaption("Loc&ked");
  chkTobill.SetCaption("Inv. This &Claim:");
  datExtinvdate.SetAllowBlank(true);

  fields.Add("Clai&m No.:", edtTranno, "tranno").Width(TFieldWidth::Code).Checked([this] { return CheckTranno(); });
  fields.Add("", lblAuto).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("&Warranty No. (F2):", edtWno, "wno").Width(TFieldWidth::Code).Checked([this] { return CheckWno(); });
  // The date shares the warranty's check because whether a warranty is in force depends on both,
  // so changing either one must test the pair again.
  fields.Add("&Date:", datTrandate, "trandate").Width(TFieldWidth::Date).Checked([this] { return CheckWno(); });
  // The user sees a code, but the column holds the item's record number, which is what cmdOKClick
  // reads back.
  ShowsCodeOf(fields.Add("&Stock Code (F2):", edtStkcode, "stkrecno"), "stokdat").Width(TFieldWidth::Code).Checked([this] { return CheckStkcode(); });
  fields.Add("", staStkname).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("D&escription:", memDesc, "desc").Units(44).Width(TFieldWidth::Units).Lines(3).KeepsBlanks().Checked([this] {
    return Trim(memDesc.Text()).empty() ? std::string("Description cannot be blank") : std::string();
  });
  fields.Add("", chkBillbytime, "billbytime").CaptionAt(TCaptionPlace::Own);
  fields.Add("Sta&rt Time:", datStartdate, "startdate").Width(TFieldWidth::Date).Units(16).Checked([this] { return CheckTimes(); });
  fields.Add("End &Time:", datEnddate, "enddate").Width(TFieldWidth::Date).Units(16).Checked([this] { return CheckTimes(); });
  fields.Add("&Quantity:", edtQty, "qty").Width(TFieldWidth::Amount).Checked([this] { return CheckQty(); });
  fields.Add("", staMinutes).Follows().Units(26).CaptionAt(TCaptionPlace::None);
  fields.Add("&Unit Cost:", edtUnitcost, "unitcost").Width(TFieldWidth::Amount).Checked([this] {
    // The total is refreshed before the test, so it follows a refused cost too.
    ShowTotal();
    return edtUnitcost.Value() < Currency{} ? std::string("Value must be more than or equal 0.00") : std::string();
  });
  {
    // A shown value: its caption is a label of its own, the value sits in the field column.
    const int row = fields.Add("Total Cost:", lblTotalcost).Place.Row;
    // Takes the row its caption was given, so the value stays beside it if rows are added above.
    fields.Add("", staTotalcost).At(row, 0).Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("", chkLocked, "locked").CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  invoiceFields.Add("", chkTobill, "tobill").CaptionAt(TCaptionPlace::Own);
  {
    const int row = invoiceFields.Add("Internal Inv. No.:", lblInvno).Place.Row;
    invoiceFields.Add("", staInvno).At(row, 0).Width(TFieldWidth::Code).CaptionAt(TCaptionPlace::None);
  }
  invoiceFields.Add("Exte&rnal Inv. No.:", edtExtinvno, "extinvno").Width(TFieldWidth::Code);
  invoiceFields.Add("External Inv. Date:", datExtinvdate, "extinvdate").Width(TFieldWidth::Date);
  invoiceFields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&grpData, &grpInvoice}, {&dbNav, &cmdOK, &cmdCancel});
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  SetDiscardQuestion("Record appears to have been changed. Do you wish to discard changes?");
  AddFields(fields);
  AddFields(invoiceFields);
  PickCodeOnF2(*this, edtWno, lookup::Warranties, [this] { return CheckWno(); });
  PickCodeOnF2(*this, edtStkcode, lookup::StockItems, [this] { return CheckStkcode(); });
  chkBillbytime.OnClick = [this](TUiComponent&) { BillByTimeChanged(); };
  // The external invoice fields open when the claim is to be invoiced and has no internal invoice.
  // With the box ticked, invrecno_ -1 opens them and 12 keeps them closed. Unticking also empties
  // both fields, except in display mode, so no external invoice is saved for a claim that is not
  // to be invoiced.
  chkTobill.OnClick = [this](TUiComponent&) {
    const bool on = chkTobill.Checked() && invrecno_ <= 0;
    edtExtinvno.SetEnabled(on);
    datExtinvdate.SetEnabled(on);
    if (!chkTobill.Checked() && !Displaying()) {
      edtExtinvno.SetText("");
      datExtinvdate.SetBlank();
    }
  };
  SetUpRecordNavigator(dbNav, BrowseList, [this](int32_t record) {
    record_ = record;
    LoadRecord();
  });
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// dtsList_ is declared after dbNav and so is destroyed before it; detaching here keeps the
// navigator from holding a source that is gone.
TfrmWcdet::~TfrmWcdet() { dbNav.SetDataSource(nullptr); }

void TfrmWcdet::FirstShow() {
  ModeFromTag({.Add = code::WarrantyClaimsAdd, .Change = code::WarrantyClaimsChange,
               .Display = code::WarrantyClaimsDisplay});
  if (Adding()) {
    LoadNew();
  } else {
    // A record set by the opener goes before the one selected in the settings.
    record_ = ClaimRecord > 0 ? ClaimRecord : SettingsBlock[slot::SelectedRecord].AsInteger();
    LoadRecord();
  }
  lblAuto.SetVisible(Adding());
  SetEntryCaption(STitle);
  // Display mode returns before the checks, so a stored claim is shown without being marked or
  // recalculated.
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {});
    grpData.SetEnabled(false);
    grpInvoice.SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    return;
  }
  CheckAllFields();
  // Comes after CheckAllFields because the checks can write the cost and quantity themselves;
  // cleared earlier, an untouched form could ask about discarding changes.
  SetFieldsChanged(false);
  edtTranno.SetFocus();
}

void TfrmWcdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "wclaims", record_, [this] { LoadRecord(); });
}

// Runs on first show in add mode and again after a save, so it must reset whatever the previous
// claim left: the record, the kept rows, the invoice state and the labels that have no column.
void TfrmWcdet::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  // -1 stands for no internal invoice; the tests treat 0 the same way.
  invrecno_ = -1;
  // Today's claim of one unit at 1.00, to be invoiced; the columns not named start empty.
  fields.Load(std::map<std::string, Variant>{
      {"trandate", Variant::FromDate(static_cast<TDateTime>(static_cast<int64_t>(ProgramDate)))},
      {"desc", Variant("*Change Me*")},
      {"qty", Variant(Currency::FromInt(1))},
      {"unitcost", Variant(Currency::FromInt(1))}});
  invoiceFields.Load(std::map<std::string, Variant>{{"tobill", Variant(true)}});
  staStkname.SetCaption("");
  staInvno.SetCaption("");
  BillByTimeChanged();
  ShowTotal();
}

void TfrmWcdet::LoadRecord() {
  TLoadScope loading(*this);
  auto q = NewQuery();
  // Left joins keep the claim readable when its warranty, item or invoice has no matching row; the
  // joined columns are then null.
  SetQuerySql(*q,
              "select a.*, b.wno, c.code, c.name, d.invno from wclaims a left join warranty b on (a.wrecno=b.record) "
              "left join stokdat c on (a.stkrecno=c.record) left join wcbill d on (a.invrecno=d.record) where "
              "a.record=:nRecord",
              {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The warranty claim no longer exists");
  KeepLoadedRecord("wclaims", record_, *q);
  // The warranty's number comes with the claim (the join), the item's code from its record.
  fields.Load(ColumnsOf(*q));
  invoiceFields.Load(ColumnsOf(*q));
  staStkname.SetCaption(q->FieldByName("name")->AsString());
  invrecno_ = q->FieldByName("invrecno")->IsNull() ? -1 : q->FieldByName("invrecno")->AsInteger();
  staInvno.SetCaption(Trim(q->FieldByName("invno")->AsString()));
  const bool external = chkTobill.Checked() && invrecno_ <= 0;
  edtExtinvno.SetEnabled(external);
  datExtinvdate.SetEnabled(external);
  // Set directly instead of through BillByTimeChanged, which outside display mode would fill blank
  // times and count the quantity again, altering a claim that was merely opened.
  datStartdate.SetEnabled(chkBillbytime.Checked());
  datEnddate.SetEnabled(chkBillbytime.Checked());
  staMinutes.SetVisible(chkBillbytime.Checked());
  ShowTotal();
}

// Multiplies quantity by unit cost and rounds the product: 90 minutes at 0.50 show 45. The result
// goes to the label alone; the save passes quantity and cost, not this total.
void TfrmWcdet::ShowTotal() {
  const Currency total = Currency::FromExtended(RoundAmount(2, false, (edtQty.Value() * edtUnitcost.Value()).ToDouble()));
  staTotalcost.SetCaption(Amount2(total));
}

// An empty number passes when adding, since the save assigns one, but not when changing. A row
// with the same number is a duplicate unless it is this claim: with record_ 7, finding row 7
// passes and finding row 9 refuses. A new claim has record_ 0, so a match with any row refuses it.
std::string TfrmWcdet::CheckTranno() {
  const std::string tranno = Trim(edtTranno.Text());
  if (tranno.empty()) return Adding() ? std::string() : std::string(SFieldBlank);
  auto q = NewQuery();
  SetQuerySql(*q, "select record from wclaims where tranno=:cTranno and record>0 ", {{"cTranno", Variant(tranno)}});
  q->Open();
  for (; !q->Eof(); q->Next()) {
    if (q->Fields()[0]->AsInteger() != record_) return "Duplicate warranty claim number found";
  }
  return "";
}

// Tests in order of need: a date, a number, a warranty that exists, then whether it is in force on
// that date. A claim dated 05/01/2027 on a warranty that ended 31/12/2026 is refused.
std::string TfrmWcdet::CheckWno() {
  if (datTrandate.IsBlank()) return "Date cannot be blank";
  if (Trim(edtWno.Text()).empty()) return SFieldBlank;
  const TWarrantyFacts w = WarrantyOf(edtWno.Text());
  if (w.Record <= 0) return "Code not found";
  // The check may be running for the warranty field, so a message left on the date by an earlier
  // run is removed here.
  MarkField(datTrandate, "");
  const std::string message = WarrantyInForceMessage(datTrandate.Date(), w.End, w.Locked);
  if (message.empty()) TakeUnitCost();
  return message;
}

// Besides checking the code, keeps the name label in step with it: blank for no code, the message
// for an unknown one, otherwise the item's name.
std::string TfrmWcdet::CheckStkcode() {
  const std::string code = Trim(edtStkcode.Text());
  if (code.empty()) {
    staStkname.SetCaption("");
    return SFieldBlank;
  }
  const int32_t item = FindRecordByCode(code, "stokdat", 0);
  if (item <= 0) {
    staStkname.SetCaption("Code not found");
    return "Code not found";
  }
  auto q = NewQuery();
  SetQuerySql(*q, "select name from stokdat where record=:nRecord", {{"nRecord", Variant(item)}});
  q->Open();
  staStkname.SetCaption(q->Eof() ? std::string() : q->Fields()[0]->AsString());
  TakeUnitCost();
  return "";
}

// Needs both the warranty and the item, so CheckWno and CheckStkcode each call it and whichever
// field is completed second brings the cost. Outside add mode it does nothing, which leaves a
// stored claim's cost alone.
void TfrmWcdet::TakeUnitCost() {
  if (!Adding() || Trim(edtWno.Text()).empty() || Trim(edtStkcode.Text()).empty()) return;
  edtUnitcost.SetValue(ClaimUnitCost(edtWno.Text(), edtStkcode.Text()));
  ShowTotal();
}

// Passes at once unless billing by time. Otherwise it needs both times in order and derives the
// quantity from them: 10:00 to 11:30 gives 90. Equal times pass here, and the quantity has its own
// check in CheckQty.
std::string TfrmWcdet::CheckTimes() {
  if (!chkBillbytime.Checked()) return "";
  if (datStartdate.IsBlank() || datEnddate.IsBlank()) return "Date cannot be blank";
  // Both time fields use this check, so the start's mark is cleared when the end is the field
  // being checked.
  MarkField(datStartdate, "");
  if (datEnddate.Date() < datStartdate.Date()) return "Ending date must be later than or equal to the starting date";
  if (!Displaying()) edtQty.SetValue(MinutesQuantity(datStartdate.Date(), datEnddate.Date()));
  ShowTotal();
  return "";
}

std::string TfrmWcdet::CheckQty() {
  ShowTotal();
  return edtQty.Value() > Currency{} ? std::string() : std::string("Value must be more than 0.00");
}

// Opens or closes the time fields with the box. When it is ticked, a blank start becomes the
// current time and a blank end one minute after the start, 1/1440 of a day; times already entered
// are kept.
void TfrmWcdet::BillByTimeChanged() {
  const bool on = chkBillbytime.Checked();
  datStartdate.SetEnabled(on);
  datEnddate.SetEnabled(on);
  staMinutes.SetVisible(on);
  if (!on || Displaying()) return;
  if (datStartdate.IsBlank()) datStartdate.SetDate(Now());
  if (datEnddate.IsBlank()) datEnddate.SetDate(datStartdate.Date() + 1.0 / 1440);
  // Run directly so the quantity changes to minutes at once, without waiting for a time field to
  // be left.
  MarkField(datEnddate, CheckTimes());
}

void TfrmWcdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  const auto value = [this](const char* column) { return fields.Value(std::string(column)); };
  const auto invoice = [this](const char* column) { return invoiceFields.Value(std::string(column)); };
  TWarrantyClaim c;
  c.Record = record_;
  c.Tranno = Trim(value("tranno").AsString());
  // The form holds the warranty's number but the claim stores its record, so the number is looked
  // up again. CheckAllFields has just confirmed that it exists.
  c.Warranty = WarrantyOf(value("wno").AsString()).Record;
  c.Item = value("stkrecno").AsInteger();
  c.Date = DateOf(value("trandate"));
  c.Desc = value("desc").AsString();
  c.ByTime = value("billbytime").AsBoolean();
  c.Start = DateOf(value("startdate"));
  c.End = DateOf(value("enddate"));
  c.Qty = value("qty").AsCurrency();
  c.UnitCost = value("unitcost").AsCurrency();
  c.Locked = value("locked").AsBoolean();
  c.ToBill = invoice("tobill").AsBoolean();
  c.ExtInvNo = Trim(invoice("extinvno").AsString());
  c.ExtInvDate = DateOf(invoice("extinvdate"));
  // Noted before the save, because the message afterwards depends on what the user left empty.
  const bool autoNumber = c.Tranno.empty();
  // prefer is listed beside the claims because it holds the next claim number. On failure the
  // entries stay in the form for another try.
  if (!SaveInTransaction({"wclaims", "prefer"}, [&] { SaveWarrantyClaim(c); }, SRecordNotSaved, this)) {
    edtTranno.SetFocus();
    return;
  }
  if (autoNumber) ShowInformation(SWarrantyClaimNumberAssigned);
  SettingsBlock[slot::DataChanged] = Variant(true);
  ContinueAfterSave([this] { LoadNew(); }, STitle, edtTranno);
}

}  // namespace tb::claims
