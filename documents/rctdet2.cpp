/*
 * Edits single lines of a stock adjustment directly in the shared buffer qryStokadjdet, which the
 * adjustment form has to open beforehand. LoadLine fills the controls from the current row or with
 * starting values, and WriteLine posts them back. The kind of adjustment governs the rest: only an
 * increase carries a unit price, total and expiry date, and ApplyLineKind clears these for other
 * kinds while editing. In add mode the dialog stays open for line after line; the opener learns
 * from the count of kept lines whether anything was written.
 */
#include "documents/rctdet2.h"

#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

namespace {

Currency Money(double x) { return Currency::FromExtended(static_cast<Extended>(x)); }

// Record 0 and empty texts mean that no item was found.
struct TItemFacts {
  int32_t Record = 0;
  std::string Code, Name, Ums;
};

// The column becomes part of the SQL text, so callers pass a fixed column name; the value goes in
// as a parameter. If several items match, the first row is taken.
TItemFacts ItemWhere(const std::string& column, const std::string& value) {
  TItemFacts item;
  auto q = NewQuery();
  SetQuerySql(*q, "select record, code, name, ums from stokdat where " + column + "=:cValue",
              {{"cValue", Variant(value)}});
  q->Open();
  if (!q->Eof()) {
    item.Record = q->FieldByName("record")->AsInteger();
    item.Code = Trim(q->FieldByName("code")->AsString());
    item.Name = Trim(q->FieldByName("name")->AsString());
    item.Ums = Trim(q->FieldByName("ums")->AsString());
  }
  return item;
}

}  // namespace

// Several control names do not tell what they hold: edtInvno is the stock code, edtInvdate the
// stock name, edtInvamt the quantity, edtDiscamt the unit price and edtPaid the total.
TfrmRctdet2::TfrmRctdet2() : TEntryForm("frmRctdet2") {
  SetKeyPreview(true);
  SetEnterAsTab(true);  // Enter moves to the next control
  edtInvno.SetCharCase(TEditCharCase::UpperCase);
  edtInvno.SetMaxLength(20);
  edtInvno.SetOverwriteTyping(true);
  edtInvno.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    PickStockCode();
  };
  edtInvno.OnEnter = [this](TUiComponent&) {
    if (Adding()) edtInvno.SelectAll();
  };
  for (TEdit* shown : {&edtInvdate, &edtUms}) {
    shown->SetReadOnly(true);
    shown->SetTabStop(false);
    shown->SetColor(clInfoBk);
    // The name and unit are derived from the code, so entering either field sends the focus back
    // to the code.
    shown->OnEnter = [this](TUiComponent&) { edtInvno.SetFocus(); };
  }
  grpAdjtype.SetCaption("Adjustment Type");
  for (TRadioButton* b : {&rdbIsincqty, &rdbIsdecqty, &rdbIswriteoff}) {
    b->OnClick = [this](TUiComponent&) {
      SetFieldsChanged(true);
      ApplyLineKind();
    };
  }
  edtInvamt.SetDecimals(4);
  edtDiscamt.SetDecimals(4);
  edtPaid.SetReadOnly(true);
  edtPaid.SetTabStop(false);
  edtPaid.SetColor(clInfoBk);
  for (TMoneyEdit* e : {&edtInvamt, &edtDiscamt, &edtPaid}) {
    // The control's own exit handler is kept and runs first, so the total is computed from the
    // value it leaves behind.
    TNotifyEvent own = e->OnExit;
    e->OnExit = [this, own](TUiComponent& sender) {
      if (own) own(sender);
      RecomputeTotal();
    };
  }
  datExpdate.SetAllowBlank(true);
  lblIncqty.SetCaption("* Applicable to increase in quantity only");

  fields.Add("&Stock Code (F2):", edtInvno).Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  fields.Add("Stock Name:", edtInvdate);
  fields.Add("", edtUms).Follows().Width(TFieldWidth::Short);
  fields.Add("I&ncrease In Quantity", rdbIsincqty).CaptionAt(TCaptionPlace::Own);
  fields.Add("D&ecrease In Quantity", rdbIsdecqty).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Write-Off", rdbIswriteoff).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Quantity:", edtInvamt).Width(TFieldWidth::Amount).Checked([this] { return CheckQuantity(); });
  fields.Add("", lblIncqty).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&Unit Price:*", edtDiscamt).Width(TFieldWidth::Amount);
  fields.Add("Total:*", edtPaid).Width(TFieldWidth::Amount);
  fields.Add("E&xpiry Date:", datExpdate).Width(TFieldWidth::Date);
  fields.Arrange();

  cmdOK.SetCaption("Sa&ve");
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { dbNavRowChanged(); };
  LayoutDialog(*this, fields.Grid(), {&grpData, &grpAdjtype, &grpAmounts}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

TfrmRctdet2::~TfrmRctdet2() { dbNav.SetDataSource(nullptr); }

// Stricter than the adjustment form's function of the same name: the buffer must also be open,
// since this dialog never opens it.
TTabraQuery& TfrmRctdet2::Lines() const {
  TTabraQuery* q = FindSharedQuery("qryStokadjdet");
  if (q == nullptr || !q->Active()) throw std::logic_error("the stock adjustment's lines are not open");
  return *q;
}

void TfrmRctdet2::FirstShow() {
  ModeFromTag({.Add = code::StockAdjustmentLinesAdd,
               .Change = code::StockAdjustmentLinesChange,
               .Display = code::StockAdjustmentLinesDisplay});
  SettingsBlock[slot::RefInvoiceDate] = Variant(std::string());
  SettingsBlock[slot::RefInvoiceAmount] = Variant(Currency());
  {
    // The checks run once on loading, so a wrong code or quantity is marked before the user types.
    // CheckCode also fills in the name and unit, which LoadLine leaves out.
    TLoadScope loading(*this);
    LoadLine(Adding());
    CheckAllFields();
    RecomputeTotal();
  }
  SetCaption(AdjustmentLineCaption(EntryMode(), AddedCount()));
  if (Displaying()) {
    for (TControl* c : {static_cast<TControl*>(&grpData), static_cast<TControl*>(&grpAdjtype),
                        static_cast<TControl*>(&grpAmounts)}) {
      c->SetEnabled(false);
    }
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    // In display mode the navigator moves the same buffer the adjustment's grid shows, so the
    // grid's current line moves with it.
    dtsLines_.SetDataSet(&Lines());
    dbNav.SetDataSource(&dtsLines_);
    dbNav.SetVisible(true);
    cmdCancel.SetFocus();
    return;
  }
  edtInvno.SetFocus();
}

void TfrmRctdet2::dbNavRowChanged() {
  if (!Displaying()) return;
  TLoadScope loading(*this);
  LoadLine(false);
  // LoadLine sets only the code; the name and unit have to be looked up for the new row.
  ShowItem();
}

// A new line: quantity 1, a write-off, no price, no expiry date, on the item the shared stock
// list stands on (none when it is closed).
void TfrmRctdet2::LoadLine(bool fresh) {
  if (fresh) {
    std::string code;
    if (TTabraQuery* stock = FindSharedQuery("qryStokdat"); stock != nullptr && stock->Active() && !stock->IsEmpty()) {
      code = Trim(stock->FieldByName("code")->AsString());
    }
    edtInvno.SetText(code);
    edtInvamt.SetValue(Currency::FromInt(1));
    edtDiscamt.SetValue(Currency());
    edtPaid.SetValue(Currency());
    datExpdate.SetBlank();
    SetKindButtons(TAdjKind::WriteOff);
    return;
  }
  TTabraQuery& lines = Lines();
  // Null numbers read as 0 and null flags as false.
  auto num = [&](const char* name) {
    const TField* f = lines.FieldByName(name);
    return f->IsNull() ? 0.0 : f->AsFloat();
  };
  auto flag = [&](const char* name) {
    const TField* f = lines.FieldByName(name);
    return !f->IsNull() && f->AsBoolean();
  };
  edtInvno.SetText(GetCodeOfRecord(lines.FieldByName("stkrecno")->AsInteger(), "stokdat"));
  edtInvamt.SetValue(Money(num("qty")));
  edtDiscamt.SetValue(Money(num("unitamt")));
  edtPaid.SetValue(Money(num("netamt")));
  const TField* expiry = lines.FieldByName("expdate");
  // A date before 1900 counts as no expiry date. A stored 0, which is 30 December 1899, therefore
  // shows as blank.
  if (expiry->IsNull() || expiry->AsDateTime() < EncodeDate(1900, 1, 1)) datExpdate.SetBlank();
  else datExpdate.SetDate(expiry->AsDateTime());
  // Comes after the amounts and the date because it ends in ApplyLineKind, which clears them
  // outside display mode unless the line is an increase.
  SetKindButtons(AdjKindOf(flag("isincqty"), flag("isdecqty"), flag("iswriteoff")));
}

TAdjKind TfrmRctdet2::LineKind() const {
  return AdjKindOf(rdbIsincqty.Checked(), rdbIsdecqty.Checked(), rdbIswriteoff.Checked());
}

void TfrmRctdet2::SetKindButtons(TAdjKind kind) {
  switch (kind) {
    case TAdjKind::Increase: rdbIsincqty.SetChecked(true); break;
    case TAdjKind::Decrease: rdbIsdecqty.SetChecked(true); break;
    // Whatever is neither an increase nor a decrease is shown as a write-off.
    default: rdbIswriteoff.SetChecked(true); break;
  }
  ApplyLineKind();
}

void TfrmRctdet2::ApplyLineKind() {
  const bool increase = LineKind() == TAdjKind::Increase;
  for (TControl* c : {static_cast<TControl*>(&edtDiscamt), static_cast<TControl*>(&edtPaid),
                      static_cast<TControl*>(&datExpdate)}) {
    c->SetEnabled(increase);
    // The caption is enabled or greyed together with its field.
    if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Label != nullptr) {
      row->Label->SetEnabled(increase);
    }
  }
  // Display mode leaves the values as stored, even for a kind that would normally have none.
  if (!increase && !Displaying()) {
    edtDiscamt.SetValue(Currency());
    edtPaid.SetValue(Currency());
    datExpdate.SetBlank();
  }
}

void TfrmRctdet2::RecomputeTotal() {
  // A displayed line shows its stored total, not a newly computed one.
  if (Displaying()) return;
  edtPaid.SetValue(Money(LineTotal(edtDiscamt.Value().ToDouble(), edtInvamt.Value().ToDouble())));
}

// Checks the code and also keeps the fields derived from it in step: a blank code empties the name
// and unit, and a known barcode is replaced by the item's code.
std::string TfrmRctdet2::CheckCode() {
  const std::string text = Trim(edtInvno.Text());
  if (text.empty()) {
    edtInvdate.SetText("");
    edtUms.SetText("");
    return SFieldBlank;
  }
  bool valid = FindRecordByCode(text, "stokdat", 0) > 0;
  if (!valid) {
    // Not a code: perhaps the item's barcode, which gives way to its code.
    const TItemFacts byBarcode = ItemWhere("barcode", text);
    if (!byBarcode.Code.empty()) edtInvno.SetText(byBarcode.Code);
    valid = byBarcode.Record > 0;
  }
  // Runs after a barcode may have been replaced, because it looks the item up by the code now in
  // the field. An unknown code leaves the name and unit empty.
  ShowItem();
  return valid ? "" : SStockCodeInvalid;
}

void TfrmRctdet2::ShowItem() {
  const TItemFacts item = ItemWhere("code", Trim(edtInvno.Text()));
  edtInvdate.SetText(item.Name);
  edtUms.SetText(item.Ums);
}

std::string TfrmRctdet2::CheckQuantity() { return QuantityMessage(edtInvamt.Value().ToDouble()); }

void TfrmRctdet2::PickStockCode() {
  // Without a choice the typed code stays. With one, the check is run at once so that the mark and
  // the item's name fit the new code.
  if (auto chosen = PickCode(lookup::StockItems, edtInvno.Text())) {
    edtInvno.SetText(*chosen);
    MarkField(edtInvno, CheckCode());
  }
}

void TfrmRctdet2::cmdOKClick() {
  if (Displaying()) return;
  // Computed again in case the price or quantity changed without its exit handler having run.
  RecomputeTotal();
  // The price rule depends on the kind of line and is not among the field checks, so it is tested
  // separately, before them.
  if (const std::string price = UnitPriceMessage(LineKind(), edtDiscamt.Value().ToDouble()); !price.empty()) {
    ShowError(price);
    edtDiscamt.SetFocus();
    return;
  }
  if (!CheckAllFields()) return;
  WriteLine();
  // Counted only after the row is posted; the opener reads this once the dialog has closed,
  // however it was closed.
  ++kept_;
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // The count already includes the line just posted, so the dialog closes on reaching the limit
  // and offers no further line.
  if (Lines().RecordCount() >= kMaxAdjustmentLines) {
    ShowWarning(SAdjustmentLinesFull);
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  CountAddedEntry();
  NewLine();
}

bool TfrmRctdet2::WriteLine() {
  // The item is looked up again because the buffer needs its record number, which no control
  // holds.
  const TItemFacts item = ItemWhere("code", Trim(edtInvno.Text()));
  const TAdjKind kind = LineKind();
  TTabraQuery& lines = Lines();
  // A change edits the row the shared buffer stands on, so nothing may move it between loading and
  // saving.
  if (Adding()) lines.Append();
  else lines.Edit();
  lines.FieldByName("stkrecno")->SetAsInteger(item.Record);
  lines.FieldByName("code")->SetAsString(item.Code);
  lines.FieldByName("name")->SetAsString(item.Name);
  lines.FieldByName("qty")->SetAsFloat(edtInvamt.Value().ToDouble());
  const bool increase = kind == TAdjKind::Increase;
  // Price, total and expiry date are stored for an increase only, whatever the disabled controls
  // contain. Exactly one of the three kind flags is set.
  lines.FieldByName("unitamt")->SetAsFloat(increase ? edtDiscamt.Value().ToDouble() : 0.0);
  lines.FieldByName("netamt")->SetAsFloat(increase ? edtPaid.Value().ToDouble() : 0.0);
  lines.FieldByName("isincqty")->SetAsBoolean(increase);
  lines.FieldByName("isdecqty")->SetAsBoolean(kind == TAdjKind::Decrease);
  lines.FieldByName("iswriteoff")->SetAsBoolean(kind == TAdjKind::WriteOff);
  if (increase && datExpdate.Date() != 0) lines.FieldByName("expdate")->SetAsDateTime(datExpdate.Date());
  else lines.FieldByName("expdate")->Clear();
  lines.Post();
  return true;
}

void TfrmRctdet2::NewLine() {
  {
    TLoadScope loading(*this);
    LoadLine(true);
    // LoadLine suggests the item of the stock list, which is wanted for the first line only. Later
    // lines start with a blank code, and the check then clears the name and unit as well.
    edtInvno.SetText("");
    MarkField(edtInvno, CheckCode());
    RecomputeTotal();
  }
  SetCaption(AdjustmentLineCaption(EntryMode(), AddedCount()));
  edtInvno.SetFocus();
}

}  // namespace tb::documents
