/*
 * Collects a debtor range, a stock item, a price and a period, and adds price rows from them in
 * bulk. The constructor lays out the fields and ties them to their checks and F2 lists, and
 * FirstShow fills the defaults. Leaving a field only marks it as right or wrong, so cmdOKClick
 * tests the values again before it passes them to RunJob. The job calls FastAddPrices, which
 * reports its progress to the gauge, and returns the message with the result.
 */
#include "documents/fastadd.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/numbering.h"
#include "documents/chgprice.h"
#include "documents/pricerules.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {
// A blank date becomes 0, the value cmdOKClick refuses as missing.
TDateTime DateOf(const TDateEdit& edit) { return edit.IsBlank() ? TDateTime{0} : edit.Date(); }

// The handler keeps a reference to the field, so the field must live as long as its own handler;
// here they are members of the form. A cancelled or empty choice leaves the text as it was.
void PickInto(TEdit& field, int32_t kind, const std::function<void()>& after) {
  field.OnKeyDown = [&field, kind, after](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Zeroing the key marks F2 as handled.
    key = 0;
    if (const auto chosen = PickCode(kind, Trim(field.Text())); chosen && !chosen->empty()) {
      field.SetText(*chosen);
      if (after) after();
    }
  };
}
}  // namespace

TfrmFastadd::TfrmFastadd() : TPriceBulkForm("frmFastadd", "Fast Stock Price Additions", "&Add") {
  grpData.SetCaption("");
  for (TEdit* e : {&edtArpcode1, &edtArpcode2, &edtCode}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetMaxLength(20);
  }
  lblNote.SetCaption("Leave blank for both fields to select all");
  edtName.SetReadOnly(true);
  edtName.SetTabStop(false);
  edtName.OnEnter = [this](TUiComponent&) { edtCode.SetFocus(); };
  fields.Add("&Starting Debtor Code (F2):", edtArpcode1).Width(TFieldWidth::Code);
  fields.Add("&Ending Debtor Code (F2):", edtArpcode2).Width(TFieldWidth::Code);
  fields.Add("", lblNote).Units(40).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::None);
  fields.Add("Stock &Code (F2):", edtCode).Width(TFieldWidth::Code);
  fields.Add("Stock Name:", edtName).Units(30).Width(TFieldWidth::Units);
  fields.Add("P&rice:", edtPrice).Width(TFieldWidth::Amount);
  fields.Add("S&tarting Date:", datStartdate).Width(TFieldWidth::Date);
  fields.Add("E&nding Date:", datEnddate).Width(TFieldWidth::Date);
  LayOut({&grpData});
  // Shared by leaving the field and by the F2 list, since a code put in by SetText has not gone
  // through OnExit.
  auto code = [this] {
    edtName.SetText(StockNameOf(edtCode.Text()));
    MarkFieldValidity(edtCode, StockCodeMessage(edtCode.Text()));
  };
  edtCode.OnExit = [code](TUiComponent&) { code(); };
  PickInto(edtCode, lookup::StockItems, code);
  // The range ends get no check: they are only bounds and need not be codes of existing debtors.
  PickInto(edtArpcode1, lookup::Debtors, {});
  PickInto(edtArpcode2, lookup::Debtors, {});
  edtPrice.OnExit = [this](TUiComponent&) { MarkFieldValidity(edtPrice, CheckPrice()); };
  datStartdate.OnExit = [this](TUiComponent&) { MarkFieldValidity(datStartdate, CheckDate(true)); };
  datEnddate.OnExit = [this](TUiComponent&) { MarkFieldValidity(datEnddate, CheckDate(false)); };
}

void TfrmFastadd::FirstShow() {
  // A price of zero fails CheckPrice, so the form opens with the price marked until a positive one
  // is entered.
  edtPrice.SetText("0.00");
  datStartdate.SetDate(ProgramDate);
  datEnddate.SetDate(PriceEndDefault());
  edtName.SetText(StockNameOf(edtCode.Text()));
  MarkFieldValidity(edtCode, StockCodeMessage(edtCode.Text()));
  MarkFieldValidity(edtPrice, CheckPrice());
  SetFieldsChanged(false);
  edtArpcode1.SetFocus();
}

std::string TfrmFastadd::CheckPrice() {
  return SafeStrToFloat(Trim(edtPrice.Text())) > 0 ? std::string() : std::string(SFastPriceNotPositive);
}

std::string TfrmFastadd::CheckDate(bool startSide) {
  const std::string message = PriceDateMessage(DateOf(datStartdate), DateOf(datEnddate), startSide);
  // Once the two dates agree, a mark left on the other one is out of date. With 10 March to 5
  // March marked at the end date, moving the start to 1 March clears both.
  if (message.empty()) MarkFieldValidity(startSide ? static_cast<TControl&>(datEnddate) : datStartdate, "");
  // Either side out of order reads as the start being after the end.
  return message == SPriceEndBeforeStart ? std::string(SPriceStartAfterEnd) : message;
}

void TfrmFastadd::cmdOKClick() {
  TFastAddition run;
  const std::string c1 = Trim(edtArpcode1.Text()), c2 = Trim(edtArpcode2.Text());
  // Each blank side is open on its own. In ASCII order "!!" comes before digits and letters and
  // "zz" after the upper-case codes, so a blank start with the end M500 runs from "!!" to "M500".
  run.Code1 = c1.empty() ? "!!" : c1;
  run.Code2 = c2.empty() ? "zz" : c2;
  run.ItemCode = Trim(edtCode.Text());
  run.Item = FindRecordByCode(run.ItemCode, "stokdat", 0);
  run.Price = SafeStrToFloat(Trim(edtPrice.Text()));
  run.Start = DateOf(datStartdate);
  run.End = DateOf(datEnddate);
  // Stops without a message, as the field marks already show what is wrong. Equal dates pass,
  // giving a period of one day.
  if (run.Item <= 0 || run.Price <= 0 || run.Start == 0 || run.End == 0 || run.Start > run.End) return;
  RunJob("Adding...", [&] {
    return FastAddMessage(FastAddPrices(run, [this](int done, int total) { staMsg.SetGauge(done, total); }));
  }, edtArpcode1);
}

}  // namespace tb::documents
