/*
 * Edits one asset, either in the plain modes or in those for opening balances, which the form's
 * tag selects. The constructor lays out the fields with their checks and handlers; FirstShow then
 * sets the mode, opens the tables and loads a stored or a new asset. Loaded values are kept in
 * data_ and shown by ShowAsset, Recalculate derives the totals and the depreciation proposal, and
 * FromFields merges the fields back into a copy of data_. cmdOKClick saves that copy in a
 * transaction, then closes the form or starts the next asset.
 */
#include "maintenance/assetdet.h"

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "maintenance/acatdet.h"
#include "maintenance/acatrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::maintenance {
namespace {

constexpr const char* kTitle = "Asset Data";
constexpr const char* kOpeningTitle = "Opening Asset Data";

// Looked up anew at each call and null while there is no data module, so the code that
// dereferences the result tests it first.
TTabraTable* AssetTable() { return dtaMod == nullptr ? nullptr : dtaMod->FindTable("tblAsset"); }
TTabraTable* CategoryTable() { return dtaMod == nullptr ? nullptr : dtaMod->FindTable("tblAssetcat"); }

// The asset data holds its amounts as double while the money fields take Currency; values shown in
// those fields pass through here.
Currency Money(double x) { return Currency::FromExtended(x); }

// The code and name of every category, by code.
std::vector<std::pair<std::string, std::string>> Categories() {
  // Codes and names are trimmed on the right so that a code can be compared directly with the
  // trimmed text of the combo box.
  std::vector<std::pair<std::string, std::string>> r;
  auto q = NewQuery();
  SetQuerySql(*q, "select code, name from assetcat order by code");
  q->Open();
  for (; !q->Eof(); q->Next())
    r.emplace_back(TrimRight(q->FieldByName("code")->AsString()), TrimRight(q->FieldByName("name")->AsString()));
  return r;
}

}  // namespace

// Nothing is loaded here, because the mode depends on the tag, which is set after construction. A
// record of 0 makes FirstShow fall back on the asset table's current row.
TfrmAssetdet::TfrmAssetdet(int32_t record) : TEntryForm("frmAssetdet"), startRecord_(record) {
  SetDiscardQuestion(SCategoryDiscard);
  SetKeyPreview(true);
  grpData.SetCaption("");
  grpCosts.SetCaption("Costs");
  grpDepn.SetCaption("Depreciation/Amortisation (Months)");
  cboCatrecno.SetCharCase(TEditCharCase::UpperCase);
  edtCatname.SetReadOnly(true);
  edtCatname.SetTabStop(false);
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(30);
  staAutoassign.SetCaption("(Leave blank for auto-assignment)");
  edtInvoice.SetMaxLength(20);
  edtAddref.SetMaxLength(20);
  edtPfrom.SetMaxLength(50);
  edtSerialno.SetMaxLength(30);
  edtSizeunit.SetCharCase(TEditCharCase::UpperCase);
  edtSizeunit.SetMaxLength(10);
  edtLocation.SetMaxLength(50);
  edtOwner.SetMaxLength(20);
  edtAssid.SetMaxLength(10);
  datWarranty.SetAllowBlank(true);
  chkName.SetCaption("&Description");
  memName.SetReadOnly(true);
  // None of these is typed in. Total cost, total depreciation, book value and remaining months are
  // written by Recalculate; the others show values of the stored asset, and FromFields does not
  // read them back.
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{&edtTcost, &edtDpncurr, &edtDpntotal, &edtNbv,
                                                            &edtAddcost, &edtNomonthbal, &edtSold, &datSolddate}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  datSolddate.SetAllowBlank(true);
  chkManual.SetCaption("&Manual Calculation");

  fields.Add("Cate&gory:", cboCatrecno).Width(TFieldWidth::Code).Checked([this] { return CategoryCheck(); });
  fields.Add("", edtCatname).Units(24).Width(TFieldWidth::Units).Follows(1);
  // Mode and record are read when the check runs, not when it is registered, so the same check
  // serves a new asset and a changed one.
  fields.Add("&Code:", edtCode).Width(TFieldWidth::Code).Checked([this] {
    return CheckAssetCode(edtCode.Text(), Adding(), data_.Record);
  });
  fields.Add("", staAutoassign).Units(24).Width(TFieldWidth::Units).Follows(1);
  // A blank date is refused but replaced by the program date at the same time, so the next check
  // has a date to validate.
  fields.Add("&Purchased On:", datPdate).Width(TFieldWidth::Date).Checked([this] {
    if (datPdate.IsBlank()) {
      datPdate.SetDate(ProgramDate);
      return std::string(SCatFieldBlank);
    }
    return ValidateEntryDate(datPdate.Date()).Message;
  });
  fields.Add("&Invoice:", edtInvoice).Width(TFieldWidth::Code).Checked([this] {
    return Trim(edtInvoice.Text()).empty() ? std::string(SCatFieldBlank) : std::string();
  });
  fields.Add("Add. Re&f.:", edtAddref).Width(TFieldWidth::Code).Follows(8);
  fields.Add("Purchased &From:", edtPfrom).Units(36).Width(TFieldWidth::Units).Checked([this] {
    return Trim(edtPfrom.Text()).empty() ? std::string(SCatFieldBlank) : std::string();
  });
  fields.Add("&Serial No.:", edtSerialno).Width(TFieldWidth::Code);
  fields.Add("Si&ze:", edtSize).Width(TFieldWidth::Amount).Follows(8).Checked([this] {
    return NumberCheck(edtSize, false);
  });
  fields.Add("", edtSizeunit).Width(TFieldWidth::Short).Follows(0).Checked([this] {
    return Trim(edtSizeunit.Text()).empty() ? std::string(SCatFieldBlank) : std::string();
  });
  fields.Add("&Location:", edtLocation).Units(36).Width(TFieldWidth::Units).Checked([this] {
    return Trim(edtLocation.Text()).empty() ? std::string(SCatFieldBlank) : std::string();
  });
  fields.Add("O&wner:", edtOwner).Width(TFieldWidth::Code).Checked([this] {
    return Trim(edtOwner.Text()).empty() ? std::string(SCatFieldBlank) : std::string();
  });
  fields.Add("I&D No.:", edtAssid).Width(TFieldWidth::Code).Follows(8);
  // The warranty is optional: blank passes, and FromFields turns it into 0.
  fields.Add("W&arranty Until:", datWarranty).Width(TFieldWidth::Date).Checked([this] {
    return datWarranty.IsBlank() ? std::string() : ValidateEntryDate(datWarranty.Date()).Message;
  });
  fields.Add("&Description", chkName);
  fields.Add("", memName).Units(48).Width(TFieldWidth::Units).Lines(3).Checked([this] {
    return Trim(memName.Text()).empty() ? std::string(SCatFieldBlank) : std::string();
  });
  // A cost of 0 is refused only for opening balances, the one case in which FirstShow leaves the
  // cost group open for typing. A negative cost is refused in both.
  fields.Add("Purc&hased:", edtPcost).At(0, 0).Width(TFieldWidth::Amount).Checked([this] { return NumberCheck(edtPcost, opening_); });
  fields.Add("Additional:", edtAddcost).At(1, 0).Width(TFieldWidth::Amount);
  fields.Add("Total Cost:", edtTcost).At(2, 0).Width(TFieldWidth::Amount);
  fields.Add("Depn. B/Fwd.:", edtDpnbf).At(0, 1).Width(TFieldWidth::Amount).Checked([this] { return NumberCheck(edtDpnbf, false); });
  fields.Add("Depn. Current:", edtDpncurr).At(1, 1).Width(TFieldWidth::Amount);
  fields.Add("Total Depn.:", edtDpntotal).At(2, 1).Width(TFieldWidth::Amount);
  fields.Add("Net Book Value:", edtNbv).At(3, 1).Width(TFieldWidth::Amount);
  fields.Add("Tota&l:", edtNomonth).At(0, 0).Width(TFieldWidth::Short).Checked([this] { return NumberCheck(edtNomonth, false); });
  fields.Add("Cu&rrent:", edtNomonthcurr).At(1, 0).Width(TFieldWidth::Short).Checked([this] {
    return NumberCheck(edtNomonthcurr, false);
  });
  fields.Add("B/Fwd.:", edtNomonthbf).At(2, 0).Width(TFieldWidth::Short).Checked([this] { return NumberCheck(edtNomonthbf, false); });
  fields.Add("Remaining:", edtNomonthbal).At(3, 0).Width(TFieldWidth::Short);
  fields.Add("Monthl&y:", edtDpnmonth).At(0, 1).Width(TFieldWidth::Amount).Checked([this] { return NumberCheck(edtDpnmonth, false); });
  fields.Add("Last Amt.:", edtDpnlast).At(1, 1).Width(TFieldWidth::Amount).Checked([this] { return NumberCheck(edtDpnlast, false); });
  fields.Add("Disposal:", edtSold).At(2, 1).Width(TFieldWidth::Amount);
  fields.Add("Disposed On:", datSolddate).At(3, 1).Width(TFieldWidth::Date);
  fields.Add("&Manual Calculation", chkManual).At(4, 0);
  fields.Arrange();

  staBar.SetBevelOuter(TBevelKind::Lowered);
  staBar.SetAlignment(taLeftJustify);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpData, &grpCosts, &grpDepn, &staBar}, {&dbNav, &cmdOK, &cmdCancel});
  staBar.SetWidth(grpData.Width());
  SetSaveButton(cmdOK);
  AddFields(fields);

  // These fields feed the totals or the proposal. While manual calculation is off, a proposal that
  // applies also overwrites the total months, the monthly amount and the last amount, so figures
  // typed there last only with the box ticked.
  for (TControl* c : std::initializer_list<TControl*>{&edtSize, &edtPcost, &edtDpnbf, &edtNomonth, &edtNomonthcurr,
                                                      &edtNomonthbf, &datPdate}) {
    c->OnExit = [this](TUiComponent&) { Recalculate(); };
  }
  // The name follows the code while it is being typed and is empty as long as the text matches no
  // category.
  cboCatrecno.OnChange = [this](TUiComponent&) {
    const int32_t r = CategoryRecord();
    std::string name;
    for (const auto& [code, n] : Categories())
      if (code == Trim(cboCatrecno.Text())) name = n;
    edtCatname.SetText(r > 0 ? name : std::string());
  };
  // The order matters: a blank code first becomes the first category of the list, an unknown one
  // may then be added, and only after that is the plan worked out, so it uses the category finally
  // chosen.
  cboCatrecno.OnExit = [this](TUiComponent&) {
    if (Trim(cboCatrecno.Text()).empty() && !cboCatrecno.Items().empty()) cboCatrecno.SetItemIndex(0);
    if (CategoryRecord() == 0 && !Trim(cboCatrecno.Text()).empty()) CategoryNotInList();
    Recalculate();
  };
  // The description opens for typing only while the box is ticked, and not at all in display mode.
  chkName.OnClick = [this](TUiComponent&) {
    memName.SetReadOnly(!chkName.Checked() || Displaying());
    if (chkName.Checked() && !Displaying()) memName.SetFocus();
  };
  memName.OnExit = [this](TUiComponent&) { chkName.SetChecked(false); };
  // Unticking brings the proposal back at once in place of figures typed by hand; ticking changes
  // no figure.
  chkManual.OnClick = [this](TUiComponent&) {
    if (!chkManual.Checked()) Recalculate();
  };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  // The navigator only moves the table's cursor. The asset is then read afresh by its record, so
  // the form shows the same data as after a normal load.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    if (TTabraTable* t = AssetTable(); t != nullptr && t->Active() && !t->IsEmpty())
      ShowAsset(LoadAsset(t->FieldByName("record")->AsInteger()));
  };
  // The navigator lets go of the table before the table is closed. Only tables this form opened
  // are closed, since others may still be using the rest, and clearing the flags makes a second
  // run harmless.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    if (TTabraTable* t = AssetTable(); openedAssets_ && t != nullptr) OpenOneTable(false, false, *t, "");
    if (TTabraTable* t = CategoryTable(); openedCats_ && t != nullptr) OpenOneTable(false, false, *t, "");
    openedAssets_ = openedCats_ = false;
  });
}

// Repeated for a form that is destroyed without having gone through its close handlers: the
// navigator must not keep pointing at the form's data source.
TfrmAssetdet::~TfrmAssetdet() { dbNav.SetDataSource(nullptr); }

// The mode comes first, because Adding() and Displaying() decide nearly all that follows. The
// tables must be open before the load, as both the new asset and the fallback record read their
// current rows.
void TfrmAssetdet::FirstShow() {
  const int64_t tag = Tag();
  opening_ = tag == code::AssetsWithOpeningBalancesAdd || tag == code::AssetsWithOpeningBalancesChange ||
             tag == code::AssetsWithOpeningBalancesDisplay;
  if (opening_) {
    ModeFromTag({.Add = code::AssetsWithOpeningBalancesAdd,
                 .Change = code::AssetsWithOpeningBalancesChange,
                 .Display = code::AssetsWithOpeningBalancesDisplay});
  } else {
    ModeFromTag({.Add = code::AssetsAdd, .Change = code::AssetsChange, .Display = code::AssetsDisplay});
  }
  // A table that is already open is used as it is and its flag stays false, so closing this form
  // leaves it open.
  if (TTabraTable* t = AssetTable(); t != nullptr && !t->Active()) {
    OpenOneTable(true, false, *t, "code");
    openedAssets_ = true;
  }
  if (TTabraTable* t = CategoryTable(); t != nullptr && !t->Active()) {
    OpenOneTable(true, false, *t, "code");
    openedCats_ = true;
  }
  LoadCategories();
  if (const TFieldRow* row = fields.RowOf(edtPcost); row != nullptr && row->Label != nullptr)
    row->Label->SetCaption(opening_ ? "B/F&wd:" : "Purc&hased:");
  // Outside the opening modes the costs cannot be typed: a new asset gets its cost from LoadNew
  // and a stored one keeps its own.
  grpCosts.SetEnabled(opening_ && !Displaying());
  staAutoassign.SetVisible(Adding());
  dtsAsset_.SetDataSet(AssetTable());
  dbNav.SetDataSource(&dtsAsset_);
  dbNav.SetVisible(Displaying());
  if (Adding()) {
    LoadNew();
  } else {
    // Without a record from the caller the table's current row is taken. Locate then moves the
    // table to the asset shown, so the navigator starts from it.
    int32_t record = startRecord_;
    if (TTabraTable* t = AssetTable(); record == 0 && t != nullptr && t->Active() && !t->IsEmpty())
      record = t->FieldByName("record")->AsInteger();
    if (TTabraTable* t = AssetTable(); record != 0 && t != nullptr)
      t->Locate("record", Variant(record), TLocateOptions());
    // Kept before the form reads it: a change made between the two refuses the save.
    LoadedRows().Clear();
    LoadedRows().KeepStored("asset", "record", record);
    ShowAsset(LoadAsset(record));
    chkManual.SetChecked(true);
  }
  if (Displaying()) {
    grpData.SetEnabled(false);
    grpDepn.SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    cmdCancel.SetFocus();
  } else {
    CheckAllFields();
    cboCatrecno.SetFocus();
  }
  UpdateCaption();
}

void TfrmAssetdet::UpdateCaption() { SetEntryCaption(opening_ ? kOpeningTitle : kTitle); }

void TfrmAssetdet::LoadCategories() {
  std::vector<std::string> codes;
  for (const auto& c : Categories()) codes.push_back(c.first);
  cboCatrecno.SetItems(codes);
}

// The record of the category typed, or 0 when the code matches none. It queries at each call, so a
// category just added is found without a refresh.
int32_t TfrmAssetdet::CategoryRecord() const {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from assetcat where code=:cCode", {{"cCode", Variant(Trim(cboCatrecno.Text()))}});
  q->Open();
  return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
}

std::string TfrmAssetdet::CategoryCheck() { return CategoryRecord() > 0 ? std::string() : std::string(SGlCodeInvalid); }

// Empty text is turned into 0 in the field itself before the value is read. So -5 gives the
// negative message, while 0 fails only where positive is asked for. A control that is neither a
// money nor a spin edit counts as 0.
std::string TfrmAssetdet::NumberCheck(TControl& field, bool positive) {
  std::string text = Trim(field.Text());
  if (text.empty()) {
    field.SetText("0");
    text = "0";
  }
  double v = 0;
  if (auto* m = dynamic_cast<TMoneyEdit*>(&field)) v = m->Value().ToDouble();
  if (auto* s = dynamic_cast<TSpinEdit*>(&field)) v = static_cast<double>(s->Value());
  if (v < 0) return SValueNegative;
  if (positive && !(v > 0)) return SValueNotPositive;
  return {};
}

// Fills the fields from an asset, new or stored, and makes it the base of the next save.
void TfrmAssetdet::ShowAsset(const TAssetData& a) {
  TLoadScope loading(*this);
  // Kept whole because FromFields starts from it: values without an input field, such as the
  // record, reach the save only this way.
  data_ = a;
  // The asset holds its category as a record number while the combo box works with codes. A record
  // that matches no category leaves the box empty.
  std::string cat;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select code from assetcat where record=:nRecord", {{"nRecord", Variant(a.Catrecno)}});
    q->Open();
    if (!q->Eof()) cat = TrimRight(q->FieldByName("code")->AsString());
  }
  cboCatrecno.SetText(cat);
  edtCode.SetText(a.Code);
  edtCode.SetColor(clWindow);
  // A date of 0 means none and must be shown as blank, not as a calendar date.
  if (a.Pdate == 0) datPdate.SetBlank(); else datPdate.SetDate(a.Pdate);
  edtInvoice.SetText(a.Invoice);
  edtAddref.SetText(a.Addref);
  edtPfrom.SetText(a.Pfrom);
  edtSerialno.SetText(a.Serialno);
  edtSize.SetValue(Money(a.Size));
  edtSizeunit.SetText(a.Sizeunit);
  edtLocation.SetText(a.Location);
  edtOwner.SetText(a.Owner);
  edtAssid.SetText(a.Assid);
  if (a.Warranty == 0) datWarranty.SetBlank(); else datWarranty.SetDate(a.Warranty);
  memName.SetText(a.Name);
  edtPcost.SetValue(Money(a.Pcost));
  edtAddcost.SetValue(Money(a.Addcost));
  edtDpnbf.SetValue(Money(a.Dpnbf));
  edtDpncurr.SetValue(Money(a.Dpncurr));
  edtNomonth.SetValue(a.Nomonth);
  edtNomonthcurr.SetValue(a.Nomonthcurr);
  edtNomonthbf.SetValue(a.Nomonthbf);
  edtDpnmonth.SetValue(Money(a.Dpnmonth));
  edtDpnlast.SetValue(Money(a.Dpnlast));
  edtSold.SetValue(Money(a.Sold));
  {
    // The disposal date and the error text are read from the stored row instead of the asset
    // passed in. With no such row the date is blank and the bar stays empty in its normal colour;
    // an error text turns it yellow.
    auto q = NewQuery();
    SetQuerySql(*q, "select solddate, valerror from asset where record=:nRecord", {{"nRecord", Variant(a.Record)}});
    q->Open();
    if (!q->Eof() && !q->FieldByName("solddate")->IsNull())
      datSolddate.SetDate(q->FieldByName("solddate")->AsDateTime());
    else
      datSolddate.SetBlank();
    const std::string error = q->Eof() ? std::string() : TrimRight(q->FieldByName("valerror")->AsString());
    staBar.SetCaption(error);
    staBar.SetColor(error.empty() ? clBtnFace : clYellow);
  }
  Recalculate();
}

// Replaces what is on the form by the row as now stored. If the row is gone, that is reported and
// the form keeps its contents.
void TfrmAssetdet::ShowStoredAgain() {
  const int32_t record = data_.Record;
  if (StoredRowOf("asset", record).empty()) {
    StoredRowsChanged(true);
    return;
  }
  // The stored row is kept before the asset is read, as in FirstShow: a change made between the
  // two steps is then noticed at the save instead of being overwritten.
  LoadedRows().Clear();
  LoadedRows().KeepStored("asset", "record", record);
  {
    TLoadScope loading(*this);
    ShowAsset(LoadAsset(record));
  }
  for (TTabraTable* t : {AssetTable(), CategoryTable()})
    if (t != nullptr && t->Active()) t->Refresh();
  SetFieldsChanged(false);
}

// Starts a new asset, at first show and again after each save that leaves the form open. The
// starred texts are not blank, so the checks of those four fields accept them as they stand.
void TfrmAssetdet::LoadNew() {
  // A new asset has no stored row to compare with, and one kept from an earlier load must not take
  // part in its save.
  LoadedRows().Clear();
  TAssetData a;
  a.Pdate = ProgramDate;
  a.Keyindate = Date();
  a.Pfrom = "*Somebody*";
  a.Invoice = "*Some Invoice*";
  a.Location = "*Somewhere*";
  a.Owner = "*Someone*";
  const Currency handOver = SettingsBlock[slot::HandOverAmount].AsCurrency();
  // An amount handed over by the caller becomes the cost, so 250.00 gives 250; with none the cost
  // starts at 1.
  a.Pcost = handOver == Currency{} ? 1.0 : handOver.ToDouble();
  if (TTabraTable* t = CategoryTable(); t != nullptr && t->Active() && !t->IsEmpty())
    a.Catrecno = t->FieldByName("record")->AsInteger();
  a.Ob = opening_;
  ShowAsset(a);
  // The box may still be ticked from the previous asset, in which case ShowAsset made no proposal.
  // It is cleared first and the figures are then worked out again.
  chkManual.SetChecked(false);
  Recalculate();
}

// Works in two steps: the depreciation plan, skipped in display mode and under manual calculation,
// and then the totals, which are always renewed. A cost of 5000 plus 1000 additional with
// depreciation of 1500 and 250 gives totals of 6000 and 1750 and a book value of 4250.
void TfrmAssetdet::Recalculate() {
  const double pcost = edtPcost.Value().ToDouble(), addcost = edtAddcost.Value().ToDouble();
  const double dpnbf = edtDpnbf.Value().ToDouble(), dpncurr = edtDpncurr.Value().ToDouble();
  if (!Displaying() && !chkManual.Checked()) {
    const TAssetPlan p = ProposeAssetPlan(pcost, datPdate.IsBlank() ? ProgramDate : datPdate.Date(), CategoryRecord());
    // When no plan applies, months and amounts stay as they are instead of being set to 0.
    if (p.Applies) {
      TLoadScope loading(*this);
      edtNomonth.SetValue(p.Plan.Months);
      edtDpnmonth.SetValue(Money(p.Plan.Monthly));
      edtDpnlast.SetValue(Money(p.Plan.Last));
    }
  }
  TLoadScope loading(*this);
  edtTcost.SetValue(Money(pcost + addcost));
  edtDpntotal.SetValue(Money(dpnbf + dpncurr));
  edtNbv.SetValue(Money(pcost + addcost - dpnbf - dpncurr));
  // Comes after the proposal because it reads the total months just set: 60 in total, 24 brought
  // forward and 6 current leave 30.
  edtNomonthbal.SetValue(edtNomonth.Value() - edtNomonthbf.Value() - edtNomonthcurr.Value());
}

// Offers to add the unknown code as a new category. Refusing leaves the text in place and returns
// the focus to it.
void TfrmAssetdet::CategoryNotInList() {
  const std::string typed = Trim(cboCatrecno.Text());
  if (!ConfirmNo(SAddCategoryQuestion)) {
    cboCatrecno.SetFocus();
    return;
  }
  // These two hand the typed code to the category form. They must be reset after it closes:
  // cmdOKClick also reads AddFromEntry, and left true it would close this form after the next save
  // instead of starting another asset.
  AddFromEntry = true;
  NewCodeName = typed;
  {
    auto form = TForm::Create<TfrmAcatdet>();
    form->SetTag(code::AssetCategoriesAdd);
    form->ShowModal();
  }
  AddFromEntry = false;
  NewCodeName.clear();
  if (TTabraTable* t = CategoryTable(); t != nullptr && t->Active()) t->Refresh();
  LoadCategories();
  // Put back after the list was rebuilt. If the category form was left without adding this code,
  // the record is still 0 and the focus returns to the box.
  cboCatrecno.SetText(typed);
  if (CategoryRecord() == 0) cboCatrecno.SetFocus();
}

// Builds the asset to save. A blank purchase date becomes the program date and a blank warranty 0;
// an unknown category becomes record 0, which CategoryCheck refuses beforehand.
TAssetData TfrmAssetdet::FromFields() const {
  TAssetData a = data_;
  a.Catrecno = CategoryRecord();
  a.Code = Trim(edtCode.Text());
  a.Name = memName.Text();
  a.Pdate = datPdate.IsBlank() ? ProgramDate : datPdate.Date();
  a.Warranty = datWarranty.IsBlank() ? 0 : datWarranty.Date();
  a.Invoice = edtInvoice.Text();
  a.Addref = edtAddref.Text();
  a.Pfrom = edtPfrom.Text();
  a.Serialno = edtSerialno.Text();
  a.Size = edtSize.Value().ToDouble();
  a.Sizeunit = edtSizeunit.Text();
  a.Location = edtLocation.Text();
  a.Owner = edtOwner.Text();
  a.Assid = edtAssid.Text();
  a.Pcost = edtPcost.Value().ToDouble();
  a.Dpnbf = edtDpnbf.Value().ToDouble();
  a.Nomonth = static_cast<int32_t>(edtNomonth.Value());
  a.Nomonthbf = static_cast<int32_t>(edtNomonthbf.Value());
  a.Nomonthcurr = static_cast<int32_t>(edtNomonthcurr.Value());
  a.Dpnmonth = edtDpnmonth.Value().ToDouble();
  a.Dpnlast = edtDpnlast.Value().ToDouble();
  // An asset taken over with opening balances keeps that mark even when it is changed in a plain
  // mode.
  a.Ob = opening_ || data_.Ob;
  return a;
}

// Checks, saves and then decides whether the form closes or goes on with another asset.
void TfrmAssetdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  TAssetSaved saved;
  const TAssetData a = FromFields();
  // The result is filled inside the transaction and is used only when that succeeds. On failure
  // the form stays open with what was typed, and the categories are reread.
  if (!SaveInTransaction(AssetSaveTables(), [&] { saved = SaveAsset(a); }, SCategoryNotSaved, this)) {
    if (TTabraTable* t = CategoryTable(); t != nullptr && t->Active()) t->Refresh();
    cboCatrecno.SetFocus();
    return;
  }
  if (saved.CodeAssigned) {
    edtCode.SetText(saved.Code);
    edtCode.SetColor(clLime);
  }
  // Leaves the record, code and short name of the saved asset in the settings block, where other
  // screens can read them after this form has closed.
  SettingsBlock[slot::SelectedRecord] = Variant(saved.Record);
  SettingsBlock[slot::LastAssetCode] = Variant(saved.Code);
  SettingsBlock[slot::LastAssetName] = Variant(AssetShortName(a.Name));
  if (Adding()) SettingsBlock[slot::AssetAddedFromGl] = Variant(true);
  for (TTabraTable* t : {AssetTable(), CategoryTable()})
    if (t != nullptr && t->Active()) t->Refresh();
  // Cleared before Close, because the values are stored by now and no longer count as changes to
  // discard.
  SetFieldsChanged(false);
  // Only a plain add stays open for the next asset. A change, an add started from another entry,
  // or one with an amount handed over is finished after one save.
  if (!Adding() || AddFromEntry || SettingsBlock[slot::HandOverAmount].AsCurrency() != Currency{}) {
    Close();
    return;
  }
  if (saved.CodeAssigned) ShowInformation(SCodeAssigned);
  CountAddedEntry();
  // The assigned code and its lime colour belong to the asset just saved, so both are cleared for
  // the next one before the checks run.
  LoadNew();
  edtCode.SetText("");
  edtCode.SetColor(clWindow);
  CheckAllFields();
  UpdateCaption();
  cboCatrecno.SetFocus();
}

void RegisterAssetdetScreen() {
  RegisterScreen("TfrmAssetdet", [](int32_t tag) {
    auto form = TForm::Create<TfrmAssetdet>();
    // A tag of 0 is not passed on, so the form keeps the tag it was created with.
    if (tag != 0) form->SetTag(tag);
    form->ShowModal();
  });
}

}  // namespace tb::maintenance
