/*
 * Takes a stock code and a price, checks both and hands them to a bulk change that runs as a job.
 * The same two checks run when the form first shows, when a field is left and again before the job
 * starts, so the marks on the fields and the refusal to start follow one rule. Checking the code
 * also refreshes the name shown beside it.
 */
#include "documents/chgprice.h"

#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "documents/arpcoderules.h"
#include "documents/pricerules.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

std::string StockNameOf(const std::string& code) {
  // A blank code skips the search and counts as record 0, so it ends in the same text as a code
  // that is not found.
  const int32_t item = Trim(code).empty() ? 0 : FindRecordByCode(Trim(code), "stokdat", 0);
  if (item <= 0) return SUnknownCode;
  auto q = NewQuery();
  SetQuerySql(*q, "select name from stokdat where record=:nRecord", {{"nRecord", Variant(item)}});
  q->Open();
  return q->Eof() ? std::string(SUnknownCode) : Trim(q->FieldByName("name")->AsString());
}

std::string StockCodeMessage(const std::string& code) {
  if (Trim(code).empty()) return SFieldBlank;
  return FindRecordByCode(Trim(code), "stokdat", 0) > 0 ? std::string() : std::string(SDocCodeInvalid);
}

TfrmChgprice::TfrmChgprice() : TPriceBulkForm("frmChgprice", "Change Stock Prices", "&Change") {
  grpData.SetCaption("");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(20);
  edtName.SetReadOnly(true);
  edtName.SetTabStop(false);
  // Focus that still reaches the read-only name, by a mouse click for instance, is sent back to
  // the code.
  edtName.OnEnter = [this](TUiComponent&) { edtCode.SetFocus(); };
  fields.Add("Stock &Code (F2):", edtCode).Width(TFieldWidth::Code);
  fields.Add("Stock Name:", edtName).Units(30).Width(TFieldWidth::Units);
  fields.Add("Ne&w Price:", edtPrice).Width(TFieldWidth::Amount);
  LayOut({&grpData});
  edtCode.OnExit = [this](TUiComponent&) { MarkFieldValidity(edtCode, CheckCode()); };
  edtPrice.OnExit = [this](TUiComponent&) { MarkFieldValidity(edtPrice, CheckPrice()); };
  edtCode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    // A cancelled or empty choice leaves the field as it was. After a real choice the check runs
    // here, because the focus can stay in the field and OnExit would refresh the name only later.
    if (const auto chosen = PickCode(lookup::StockItems, Trim(edtCode.Text())); chosen && !chosen->empty()) {
      edtCode.SetText(*chosen);
      MarkFieldValidity(edtCode, CheckCode());
    }
  };
}

void TfrmChgprice::FirstShow() {
  edtPrice.SetText("0.00");
  MarkFieldValidity(edtCode, CheckCode());
  MarkFieldValidity(edtPrice, CheckPrice());
  // Comes after the starting price is filled in, so that this text does not count as a change by
  // the user.
  SetFieldsChanged(false);
  edtCode.SetFocus();
}

std::string TfrmChgprice::CheckCode() {
  edtName.SetText(StockNameOf(edtCode.Text()));
  return StockCodeMessage(edtCode.Text());
}

std::string TfrmChgprice::CheckPrice() {
  return SafeStrToFloat(Trim(edtPrice.Text())) > 0 ? std::string() : std::string(SNewPriceNotPositive);
}

void TfrmChgprice::cmdOKClick() {
  const std::string code = Trim(edtCode.Text()), price = Trim(edtPrice.Text());
  if (!CheckCode().empty() || !CheckPrice().empty()) return;
  // The job reads the trimmed copies by reference, so RunJob must call it before this method
  // returns.
  RunJob("Changing...", [&] {
    return RecordCountMessage(
        ChangeItemPrice(FindRecordByCode(code, "stokdat", 0), SafeStrToFloat(price), code, price), "changed");
  }, edtCode);
}

}  // namespace tb::documents
