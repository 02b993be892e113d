/*
 * Runs the entry of one price row in add, change or display mode. FirstShow reads the mode,
 * declares the fields with their checks and fills them through LoadTriple; from then on the checks
 * work on the typed texts, and cmdOKClick turns these into a TPriceRow for StorePriceRow. record_
 * ties the steps together: LoadTriple sets it to the row found for a triple, or to 0 for a new or
 * vanished row, and the duplicate test and the save both read it. The column values kept in
 * LoadedRows belong to that same row, so the two must change together.
 */
#include "documents/pricedet.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "documents/arpcoderules.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

inline constexpr const char* STitle = "Debtor/Stock Price Data";

std::string Amount(double v) { return FormatFloat("0.00", v, DefaultFormatSettings()); }

// The statement must bind :nRecord and select the named column. A record of 0 or below gives
// SUnknownCode without a query, and a record that is no longer found gives the same text.
std::string NameOf(int32_t record, const char* sql, const char* column) {
  if (record <= 0) return SUnknownCode;
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string(SUnknownCode) : Trim(q->FieldByName(column)->AsString());
}

}  // namespace

TfrmPricedet::TfrmPricedet() : TEntryForm("frmPricedet") {
  grpData.SetCaption("");
  for (TEdit* e : {&edtArpcode, &edtCode, &edtArpspcode}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetMaxLength(20);
  }
  for (TLabel* l : {&staArpname, &staName, &staSpname}) l->SetBorderStyle(TBevelKind::Lowered);
  lblHelp.SetCaption("(Press F2 For Code Help)");
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  SetDiscardQuestion(kDiscardChangesQuestion);
  // The handlers outlive this constructor, so kind is copied into them; field is held by
  // reference, which works because the three edits are members of the form. Setting key to 0 marks
  // F2 as used up.
  auto f2 = [this](TEdit& field, int32_t kind) {
    field.OnKeyDown = [this, &field, kind](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      Pick(field, kind);
    };
  };
  f2(edtArpcode, lookup::Debtors);
  f2(edtCode, lookup::StockItems);
  f2(edtArpspcode, lookup::Salesmen);
  dbnList.SetVisibleButtons(kNavigateMoveButtons);
  dbnList.SetVisible(false);
  // Reads the three records from the row the browse's own list stands on, and loads the form from
  // them. An empty list has no row to read.
  dbnList.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    if (BrowseList == nullptr || BrowseList->IsEmpty()) return;
    LoadTriple({BrowseList->FieldByName("arprecno")->AsInteger(), BrowseList->FieldByName("stkrecno")->AsInteger(),
                BrowseList->FieldByName("arpsprecno")->AsInteger()},
               false);
  };
}

// Members are destroyed in reverse order, so dtsList_, declared last, goes before dbnList.
// Detaching here keeps the navigator from pointing to a destroyed source.
TfrmPricedet::~TfrmPricedet() { dbnList.SetDataSource(nullptr); }

void TfrmPricedet::DeclareRows() {
  fields.Add("&Debtor Code:", edtArpcode).Width(TFieldWidth::Code).Checked([this] { return CheckCode(edtArpcode); });
  {
    // The name goes on the row its label was given, so rows can be inserted above without parting
    // the two.
    const int row = fields.Add("Debtor's Name:", lblArpname).Place.Row;
    fields.Add("", staArpname).At(row, 0).Units(34).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("&Stock Code:", edtCode).Width(TFieldWidth::Code).Checked([this] { return CheckCode(edtCode); });
  {
    const int row = fields.Add("Stock Name:", lblName).Place.Row;
    fields.Add("", staName).At(row, 0).Units(34).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("Sa&lesman Code:", edtArpspcode).Width(TFieldWidth::Code).Checked([this] {
    return CheckCode(edtArpspcode);
  });
  {
    const int row = fields.Add("Salesman:", lblSpname).Place.Row;
    fields.Add("", staSpname).At(row, 0).Units(34).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::None);
  }
  fields.Add("", lblHelp).CaptionAt(TCaptionPlace::None);
  fields.Add("&Price:", edtPrice).Width(TFieldWidth::Amount).Checked([this] {
    return PriceValueMessage(edtPrice.Text());
  });
  fields.Add("Discount &Amount:", edtDiscamt).Width(TFieldWidth::Amount).Checked([this] {
    return CheckDiscount(edtDiscamt, edtDiscprct);
  });
  fields.Add("Discount P&ercentage:", edtDiscprct).Width(TFieldWidth::Amount).Checked([this] {
    return CheckDiscount(edtDiscprct, edtDiscamt);
  });
  fields.Add("S&tarting Date:", datStartdate).Width(TFieldWidth::Date).Checked([this] { return CheckDate(true); });
  fields.Add("E&nding Date:", datEnddate).Width(TFieldWidth::Date).Checked([this] { return CheckDate(false); });
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbnList, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

void TfrmPricedet::FirstShow() {
  ModeFromTag({.Add = code::PriceTableEntriesAdd, .Change = code::PriceTableEntriesChange,
               .Display = code::PriceTableEntriesDisplay});
  DeclareRows();
  SetEntryCaption(STitle);
  if (!Adding()) {
    // The browse hands over a triple and not a record number, so the row is looked up here.
    // Display mode goes on without a row and shows blank amounts.
    record_ = FindPriceRow(BrowseTriple);
    if (record_ == 0 && !Displaying()) {
      // Another user deleted it meanwhile: nothing is written in its place.
      ShowWarning(SPriceRowGone);
      Close();
      return;
    }
  }
  LoadTriple(BrowseTriple, Adding());
  if (Displaying()) {
    if (BrowseList != nullptr) {
      dtsList_.SetDataSet(BrowseList);
      ShowDisplayNavigator(dbnList, dtsList_, BrowseList, cmdOK, cmdCancel, {&grpData});
    } else {
      grpData.SetEnabled(false);
      cmdOK.SetVisible(false);
      cmdCancel.SetCaption("Close");
    }
    lblHelp.SetVisible(false);
    cmdCancel.SetFocus();
    return;
  }
  if (Adding()) {
    // A new row that still has the browse row's codes shows as a duplicate until one is changed.
    MarkField(edtArpcode, CheckCode(edtArpcode));
  } else {
    CheckAllFields();
  }
  // Cleared last, so that nothing the loading or the checks above did to the fields counts as a
  // change by the user.
  SetFieldsChanged(false);
  edtArpcode.SetFocus();
}

// With addingNew only the codes come from the triple, and the rest are the new row's defaults:
// price 1.00, discounts 0.00, from ProgramDate to PriceEndDefault. Without it the row is searched
// anew by its triple, so record_ may come out as 0 even if the form held a row before.
void TfrmPricedet::LoadTriple(const TPriceTriple& triple, bool addingNew) {
  TLoadScope loading(*this);
  edtArpcode.SetText(GetCodeOfRecord(triple.Debtor, "ardata"));
  edtCode.SetText(GetCodeOfRecord(triple.Item, "stokdat"));
  edtArpspcode.SetText(GetCodeOfRecord(triple.Salesman, "sp"));
  TPriceRow row;
  // Drops the values kept for the row shown before. A new row keeps none, since nothing stored can
  // have changed under it.
  LoadedRows().Clear();
  if (addingNew) {
    record_ = 0;
    row.Price = 1;
    row.Start = ProgramDate;
    row.End = PriceEndDefault();
  } else {
    record_ = FindPriceRow(triple);
    // Kept before it is read: a change between the two refuses the save rather than being missed.
    if (record_ > 0) LoadedRows().KeepStored("price", "record", record_, PriceColumns());
    row = ReadPriceRow(record_);
  }
  // When no row was found the three amounts stay blank instead of showing 0.00, which would look
  // like stored values.
  edtPrice.SetText(record_ == 0 && !addingNew ? std::string() : Amount(row.Price));
  edtDiscamt.SetText(record_ == 0 && !addingNew ? std::string() : Amount(row.Discamt));
  edtDiscprct.SetText(record_ == 0 && !addingNew ? std::string() : Amount(row.Discprct));
  datStartdate.SetDate(row.Start);
  datEnddate.SetDate(row.End);
  ShowNames();
}

// The row the form changes, found again by its record (another workstation may have moved it to
// another debtor, item or salesman).
void TfrmPricedet::ShowStoredAgain() {
  LoadStoredAgain(*this, "price", record_, [this] { LoadTriple(ReadPriceRow(record_).Triple, false); });
}

// Works from the typed codes and not from the loaded row, so the names follow the texts whenever
// CheckCode runs.
void TfrmPricedet::ShowNames() {
  const TPriceTriple t = TypedTriple();
  staArpname.SetCaption(NameOf(t.Debtor, "select arpname from ardata where record=:nRecord", "arpname"));
  staName.SetCaption(NameOf(t.Item, "select name from stokdat where record=:nRecord", "name"));
  staSpname.SetCaption(NameOf(t.Salesman, "select name from sp where record=:nRecord", "name"));
}

// Resolves the codes anew at each call, so the result fits the texts of that moment. CheckCode
// takes a number of 0 or below as an unknown code, so the triple is fit to store only after all
// three codes have passed.
TPriceTriple TfrmPricedet::TypedTriple() const {
  return {FindRecordByCode(Trim(edtArpcode.Text()), "ardata", 0),
          FindRecordByCode(Trim(edtCode.Text()), "stokdat", 0),
          FindRecordByCode(Trim(edtArpspcode.Text()), "sp", 0)};
}

// A chosen code is checked at once, because setting the text here does not depend on the user
// leaving the field. A cancelled or empty choice leaves the text and its mark as they were.
void TfrmPricedet::Pick(TEdit& field, int32_t kind) {
  if (Displaying()) return;
  if (const auto chosen = PickCode(kind, Trim(field.Text())); chosen && !chosen->empty()) {
    field.SetText(*chosen);
    MarkField(field, CheckCode(field));
  }
}

// The first failing test gives the message: blank, then unknown, then a triple already taken. The
// names are refreshed before the tests, so a wrong code shows as unknown beside its field as well.
std::string TfrmPricedet::CheckCode(TEdit& field) {
  ShowNames();
  const std::string code = Trim(field.Text());
  if (code.empty()) return SFieldBlank;
  const char* kind = &field == &edtArpcode ? "ardata" : &field == &edtCode ? "stokdat" : "sp";
  if (FindRecordByCode(code, kind, 0) <= 0) return SDocCodeInvalid;
  // A duplicate concerns the three codes together, so changing one of them takes the marks off the
  // other two before the triple is tested again.
  for (TEdit* other : {&edtArpcode, &edtCode, &edtArpspcode})
    if (other != &field) MarkField(*other, "");
  return PriceTripleTaken(Adding(), TypedTriple(), record_) ? SPriceDuplicate : "";
}

// An amount of 5 typed beside a percentage of 3.00 turns the percentage into 0.00. Typing 0 leaves
// the other field alone, so checking both fields in turn does not wipe the discount that is in
// use.
std::string TfrmPricedet::CheckDiscount(TEdit& field, TEdit& other) {
  if (const std::string message = DiscountValueMessage(field.Text()); !message.empty()) return message;
  const double value = SafeStrToFloat(Trim(field.Text()));
  if (value > 0) other.SetText(Amount(OtherDiscountAfterEntry(value, SafeStrToFloat(other.Text()))));
  return {};
}

std::string TfrmPricedet::CheckDate(bool startSide) {
  const std::string message = PriceDateMessage(datStartdate.Date(), datEnddate.Date(), startSide);
  // The order of the dates concerns both fields, so once it is right the other one's mark goes
  // too. With the other date still blank its mark stays, because PriceDateMessage tests only the
  // blank of the side asked for.
  if (message.empty() && datStartdate.Date() != 0 && datEnddate.Date() != 0)
    MarkField(startSide ? static_cast<TControl&>(datEnddate) : datStartdate, "");
  return message;
}

// Checks all fields again before reading them, since a field may not have been left since its last
// change. The form closes or moves on only after the save has succeeded; a refused save returns
// with the typed values in place.
void TfrmPricedet::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  TPriceRow row;
  row.Record = Adding() ? 0 : record_;
  row.Triple = TypedTriple();
  row.Price = SafeStrToFloat(Trim(edtPrice.Text()));
  row.Discamt = SafeStrToFloat(Trim(edtDiscamt.Text()));
  row.Discprct = SafeStrToFloat(Trim(edtDiscprct.Text()));
  row.Start = datStartdate.Date();
  row.End = datEnddate.Date();
  const std::string remarks =
      Trim(edtArpcode.Text()) + ", " + Trim(edtArpspcode.Text()) + ", " + Trim(edtCode.Text());
  int32_t saved = 0;
  // StorePriceRow refuses by throwing, so saved holds a record number only when this call returns
  // true.
  if (!SaveInTransaction({"price", "userlog"}, [&] { saved = StorePriceRow(row, Caption(), remarks); },
                         SRecordNotSaved, this)) {
    edtArpcode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  // The flag goes down before Close, as the typed values are now stored and there is nothing left
  // to discard.
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // The next entry starts from the codes just stored, so the triple is taken by now and the debtor
  // field is marked at once. Price, discounts and dates return to the new-row defaults.
  StartNextEntry(
      [&] {
        LoadTriple(row.Triple, true);
        MarkField(edtArpcode, CheckCode(edtArpcode));
      },
      edtArpcode);
  SetFieldsChanged(false);
  SetEntryCaption(STitle);
}

}  // namespace tb::documents
