/*
 * Enters, changes or shows a single opening stock line in a working copy shared with the browse.
 * On first show the Tag gives the mode, and the fields are filled with a new line's defaults or
 * from the query's current row. A typed code goes through FindItem to ShowItem, which sets the
 * item's fields together with item_ and nonstock_. OK checks the fields again, posts one row to
 * the copy and sets DetailModified; the stored tables stay as they are until the browse saves.
 */
#include "stock/stkobdet.h"

#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "stock/stkobrules.h"

namespace tb::stock {

namespace {

std::string MoneyText(Currency value) { return FormatFloat("0.00", value.ToExtended(), DefaultFormatSettings()); }
// Rounded to the four decimals a Currency holds: 1.23456 becomes 1.2346.
Currency MoneyOfText(const std::string& text) {
  return Currency::FromExtended(RoundDecimals(4, SafeStrToFloat(text)));
}

}  // namespace

TfrmStkobdet::TfrmStkobdet() : TEntryForm("frmStkobdet") {
  SetEnterAsTab(true);
  grpLine.SetCaption("Opening Balance");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(20);
  // These are filled from the item or worked out from quantity and unit amount, so they take no
  // typing and Tab passes them by.
  for (TEdit* e : {&edtName, &edtUms, &edtNetamt}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  edtRef.SetMaxLength(20);
  edtDesc.SetMaxLength(50);
  datExpdate.SetAllowBlank(true);

  // A check returns the message to show, or an empty string when the value is accepted.
  fields.Add("&Code (F2):", edtCode).Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  fields.Add("", edtName).At(1, 0, 2).CaptionAt(TCaptionPlace::None);
  fields.Add("", edtUms).At(0, 1).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  fields.Add("&Date:", datTrandate).At(2, 0).Width(TFieldWidth::Date).Checked([this] { return CheckDate(datTrandate, false); });
  fields.Add("&Ref. No.:", edtRef).At(3, 0).Checked([this] { return StkobTextMessage(edtRef.Text()); });
  fields.Add("D&escription:", edtDesc).At(4, 0, 2).Checked([this] { return StkobTextMessage(edtDesc.Text()); });
  // The net amount is refreshed before the quantity is judged, so it follows even a refused
  // quantity such as 0.
  fields.Add("&Quantity:", edtQty).At(5, 0).Width(TFieldWidth::Amount).Checked([this] {
    ShowNet();
    return StkobQtyMessage(MoneyOfText(edtQty.Text()));
  });
  fields.Add("&Unit Amount:", edtUnitamt).At(6, 0).Width(TFieldWidth::Amount).Checked([this] {
    ShowNet();
    return StkobUnitAmtMessage(MoneyOfText(edtUnitamt.Text()));
  });
  fields.Add("Net Amount:", edtNetamt).At(7, 0).Width(TFieldWidth::Amount);
  fields.Add("Ex&piry Date:", datExpdate).At(8, 0).Width(TFieldWidth::Date).Checked([this] { return CheckDate(datExpdate, true); });
  fields.Arrange();

  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator moves the shared query itself, so the fields are loaded again from the row it
  // now stands on.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadCurrent(); };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpLine}, {&dbNav, &cmdOK, &cmdCancel});

  // An unknown code opens the look-up before the code's check runs.
  edtCode.OnExit = [this](TUiComponent&) {
    const std::string code = Trim(edtCode.Text());
    // Without looking_, leaving the field for the look-up window could open a second look-up. When
    // FindItem succeeds it has already put the item on the form.
    if (!code.empty() && !looking_ && !FindItem(code)) {
      edtName.SetText(SStkobCodeInvalid);
      Lookup();
    }
  };
  edtCode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      // Zero marks the key as handled.
      key = 0;
      Lookup();
      // The focus stays in the field after F2, so the check is run here instead of waiting for the
      // exit.
      MarkField(edtCode, CheckCode());
    }
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddCloseHandler([this] {
    // A row left in insert or edit state would stay open in the query that the browse goes on
    // using.
    if (stokob_ != nullptr && stokob_->State() != TDataSetState::dsBrowse) stokob_->Cancel();
    dbNav.SetDataSource(nullptr);
  });
}

// dtsStokob_ is declared after dbNav and so is destroyed before it; detaching here keeps the
// navigator from pointing at a data source that is gone.
TfrmStkobdet::~TfrmStkobdet() { dbNav.SetDataSource(nullptr); }

void TfrmStkobdet::FirstShow() {
  ModeFromTag({.Add = code::StockOpeningBalancesAdd, .Change = code::StockOpeningBalancesChange,
               .Display = code::StockOpeningBalancesDisplay});
  stokob_ = FindSharedQuery("qryStokob");
  // The form neither opens nor owns this query, so it cannot work unless the browse holds it open.
  if (stokob_ == nullptr || !stokob_->Active()) throw std::logic_error("The opening stock lines are not open");
  if (Adding())
    LoadNew();
  else
    LoadCurrent();
  SetEntryCaption("Opening Stock Balances");
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsStokob_, stokob_, cmdOK, cmdCancel, {&grpLine});
    return;
  }
  edtCode.SetFocus();
  edtCode.SelectAll();
}

void TfrmStkobdet::LoadNew() {
  TLoadScope loading(*this);
  auto q = NewQuery();
  SetQuerySql(*q, "select record, code, name from stokdat top 1 ");
  q->Open();
  // An empty stock table gives 0; ShowItem then finds no row and leaves the item blank, which
  // CheckCode refuses.
  const int32_t first = q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
  ShowItem(first);
  datTrandate.SetDate(ProgramDate);
  datExpdate.SetBlank();
  edtRef.SetText(kNewObRef);
  edtDesc.SetText(kNewObDesc);
  edtQty.SetText(MoneyText(Currency::FromInt(1)));
  edtUnitamt.SetText(MoneyText(Currency::FromInt(1)));
  ShowNet();
}

void TfrmStkobdet::LoadCurrent() {
  if (stokob_ == nullptr || stokob_->IsEmpty()) return;
  TLoadScope loading(*this);
  ShowItem(stokob_->FieldByName("stkrecno")->AsInteger());
  datTrandate.SetDate(stokob_->FieldByName("trandate")->AsDateTime());
  // Day 2.0 is 01/01/1900, the same limit the save uses: 1.0 (31/12/1899) shows as blank, 2.0 as a
  // date.
  if (TField* exp = stokob_->FieldByName("expdate"); exp->IsNull() || exp->AsDateTime() < 2.0)
    datExpdate.SetBlank();
  else
    datExpdate.SetDate(exp->AsDateTime());
  edtRef.SetText(Trim(stokob_->FieldByName("ref")->AsString()));
  edtDesc.SetText(Trim(stokob_->FieldByName("desc")->AsString()));
  edtQty.SetText(MoneyText(stokob_->FieldByName("qty")->AsCurrency()));
  edtUnitamt.SetText(MoneyText(stokob_->FieldByName("unitamt")->AsCurrency()));
  ShowNet();
}

// A record that is not in stokdat blanks the fields and sets item_ to 0. Writing edtCode here is
// also what turns a typed barcode into the item's code.
void TfrmStkobdet::ShowItem(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select code, name, ums, nonstock from stokdat where record=:nRecord ", {{"nRecord", Variant(record)}});
  q->Open();
  item_ = q->Eof() ? 0 : record;
  nonstock_ = !q->Eof() && q->FieldByName("nonstock")->AsBoolean();
  edtCode.SetText(q->Eof() ? std::string() : Trim(q->FieldByName("code")->AsString()));
  edtName.SetText(q->Eof() ? std::string() : Trim(q->FieldByName("name")->AsString()));
  edtUms.SetText(q->Eof() ? std::string() : Trim(q->FieldByName("ums")->AsString()));
}

// The code is tried before the barcode, so text matching one item's code and another's barcode
// gives the first. A miss changes nothing on the form: the caller has to clear the item shown
// before.
bool TfrmStkobdet::FindItem(const std::string& code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from stokdat where code=:cCode ", {{"cCode", Variant(code)}});
  q->Open();
  if (q->Eof()) {
    // A barcode stands for its item's code.
    SetQuerySql(*q, "select record from stokdat where barcode=:cBarcode ", {{"cBarcode", Variant(code)}});
    q->Open();
  }
  if (q->Eof()) return false;
  ShowItem(q->FieldByName("record")->AsInteger());
  return true;
}

void TfrmStkobdet::Lookup() {
  // Cleared on both ways out, since a flag left set would stop later unknown codes from opening
  // the look-up.
  looking_ = true;
  std::optional<std::string> chosen;
  try {
    chosen = PickCode(lookup::StockItems, Trim(edtCode.Text()));
  } catch (...) {
    looking_ = false;
    throw;
  }
  looking_ = false;
  // Just the text changes here; item_ follows at the next check. Without a choice the typed text
  // stays.
  if (chosen && !chosen->empty()) edtCode.SetText(Trim(*chosen));
}

std::string TfrmStkobdet::CheckCode() {
  const std::string code = Trim(edtCode.Text());
  const bool found = !code.empty() && FindItem(code);
  if (!found) {
    // FindItem leaves the earlier item in item_ after a miss, so it is cleared here along with the
    // name and unit.
    item_ = 0;
    edtName.SetText(code.empty() ? SStkobCodeBlank : SStkobCodeInvalid);
    edtUms.SetText("");
  }
  // After a miss nonstock_ may still describe the earlier item, so it counts only together with
  // found.
  return StkobCodeMessage(code, found, nonstock_ && found);
}

// A blank date that is required becomes the program date and is then validated like a typed one; a
// blank expiry date passes.
std::string TfrmStkobdet::CheckDate(TDateEdit& date, bool blankAllowed) {
  if (date.IsBlank()) {
    if (blankAllowed) return {};
    date.SetDate(ProgramDate);
  }
  return ValidateEntryDate(date.Date()).Message;
}

void TfrmStkobdet::ShowNet() {
  edtNetamt.SetText(MoneyText(StkobNetAmount(MoneyOfText(edtQty.Text()), MoneyOfText(edtUnitamt.Text()))));
}

void TfrmStkobdet::cmdOKClick() {
  // The checks come before anything is read, as CheckCode sets the item_ written below and may
  // replace a barcode by its code.
  if (Displaying() || !CheckAllFields()) return;
  const Currency qty = MoneyOfText(edtQty.Text());
  const Currency unitamt = MoneyOfText(edtUnitamt.Text());
  try {
    if (Adding())
      stokob_->Append();
    else
      stokob_->Edit();
    // Append has opened a new row, or Edit the row the query stands on, which is the one
    // LoadCurrent showed.
    stokob_->FieldByName("stkrecno")->SetAsInteger(item_);
    stokob_->FieldByName("code")->SetAsString(Trim(edtCode.Text()));
    stokob_->FieldByName("name")->SetAsString(Trim(edtName.Text()));
    stokob_->FieldByName("trandate")->SetAsDateTime(datTrandate.Date());
    if (datExpdate.IsBlank())
      stokob_->FieldByName("expdate")->Clear();
    else
      stokob_->FieldByName("expdate")->SetAsDateTime(datExpdate.Date());
    stokob_->FieldByName("ref")->SetAsString(Trim(edtRef.Text()));
    stokob_->FieldByName("desc")->SetAsString(Trim(edtDesc.Text()));
    stokob_->FieldByName("qty")->SetAsCurrency(qty);
    stokob_->FieldByName("unitamt")->SetAsCurrency(unitamt);
    stokob_->FieldByName("netamt")->SetAsCurrency(StkobNetAmount(qty, unitamt));
    stokob_->Post();
  } catch (const std::exception&) {
    // The working copy refused the line: it stays as it was, and the user may try again.
    if (stokob_->State() != TDataSetState::dsBrowse) stokob_->Cancel();
    edtCode.SetFocus();
    return;
  }
  // Reached only once Post has succeeded, so a refused line does not mark the copy as changed.
  DetailModified = true;
  SettingsBlock[slot::DataChanged] = Variant(true);
  if (!ContinueAfterSave([this] { LoadNew(); }, "Opening Stock Balances")) return;
  edtCode.SetFocus();
  edtCode.SelectAll();
}

}  // namespace tb::stock
