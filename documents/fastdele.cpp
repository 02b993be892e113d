/*
 * Deletes price rows by one of three ranges, chosen with the radio group. rdgOptionClick is the
 * hub: it clears old marks, enables the chosen group and checks only its two fields. CheckCode and
 * CheckDate supply the messages, both there and when a field is left. cmdOKClick turns the option
 * into a TPriceDeletion and lets RunJob carry out the deletion and report the number of rows.
 */
#include "documents/fastdele.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/services/numbering.h"
#include "documents/arpcoderules.h"
#include "documents/pricerules.h"
#include "documents/salesdetrules.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {
// Turns a blank date into 0, so that PriceDateMessage gets a value for it too.
TDateTime DateOf(const TDateEdit& edit) { return edit.IsBlank() ? TDateTime{0} : edit.Date(); }
}  // namespace

TfrmFastdele::TfrmFastdele() : TPriceBulkForm("frmFastdele", "Fast Price Table Deletions", "De&lete", TRunNote::Shown) {
  memMsg.SetText(SFastDeleteNote);
  rdgOption.SetCaption("Delete");
  rdgOption.SetItems({"De&btors", "Stoc&ks", "S&tart Dates"});
  rdgOption.SetColumns(3);
  grpDebtors.SetCaption("Debtor Codes");
  grpStocks.SetCaption("Stock Codes");
  grpDates.SetCaption("Start Dates");
  for (TEdit* e : {&edtArpcode1, &edtArpcode2, &edtCode1, &edtCode2}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetMaxLength(20);
    e->OnExit = [this, e](TUiComponent&) { MarkFieldValidity(*e, CheckCode(*e)); };
    // The control's address decides between the debtor and the stock list; CheckCode picks its
    // table by the same test, so the two must stay in step.
    const int32_t kind = e == &edtArpcode1 || e == &edtArpcode2 ? lookup::Debtors : lookup::StockItems;
    e->OnKeyDown = [this, e, kind](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      if (const auto chosen = PickCode(kind, Trim(e->Text())); chosen && !chosen->empty()) {
        e->SetText(*chosen);
        // The chosen code replaces the text without the field being left, so the check is repeated
        // here.
        MarkFieldValidity(*e, CheckCode(*e));
      }
    };
  }
  for (TDateEdit* d : {&datDate1, &datDate2}) {
    const bool start = d == &datDate1;
    d->OnExit = [this, d, start](TUiComponent&) { MarkFieldValidity(*d, CheckDate(start)); };
    // A picked date gets no check at this point; it is checked when the field is left.
    d->OnKeyDown = [d](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      if (const auto chosen = PickCode(lookup::PriceTableStartDates, d->Text()); chosen && !chosen->empty())
        d->SetText(*chosen);
    };
  }
  NoteRow().Lines(3);
  fields.Add("", rdgOption).Units(52).Width(TFieldWidth::Units).Lines(2);
  fields.Add("&Starting Debtor Code (F2):", edtArpcode1).Width(TFieldWidth::Code);
  fields.Add("&Ending Debtor Code (F2):", edtArpcode2).Width(TFieldWidth::Code);
  fields.Add("Starting Stoc&k Code (F2):", edtCode1).Width(TFieldWidth::Code);
  fields.Add("Ending Stock C&ode (F2):", edtCode2).Width(TFieldWidth::Code);
  fields.Add("Starting D&ate (F2):", datDate1).Width(TFieldWidth::Date);
  fields.Add("Ending Dat&e (F2):", datDate2).Width(TFieldWidth::Date);
  LayOut({&rdgOption, &grpDebtors, &grpStocks, &grpDates});
  rdgOption.OnClick = [this](TUiComponent&) { rdgOptionClick(); };
}

void TfrmFastdele::FirstShow() {
  datDate1.SetDate(ProgramDate);
  datDate2.SetDate(ProgramDate);
  rdgOption.SetItemIndex(0);
  // Called directly so that the groups are enabled and checked from the start, whether or not
  // setting the index raises a click.
  rdgOptionClick();
  SetFieldsChanged(false);
  rdgOption.SetFocus();
}

void TfrmFastdele::rdgOptionClick() {
  const int option = rdgOption.ItemIndex();
  // Marks are cleared on all six fields first. Otherwise a mark from the previous option would
  // stay on a field that is now disabled and cannot be corrected.
  for (TControl* c : {static_cast<TControl*>(&edtArpcode1), static_cast<TControl*>(&edtArpcode2),
                      static_cast<TControl*>(&edtCode1), static_cast<TControl*>(&edtCode2),
                      static_cast<TControl*>(&datDate1), static_cast<TControl*>(&datDate2)})
    MarkFieldValidity(*c, "");
  grpDebtors.SetEnabled(option == 0);
  grpStocks.SetEnabled(option == 1);
  grpDates.SetEnabled(option == 2);
  // Each edit copies the state of its group box, so the groups have to be switched before this
  // line.
  for (TEdit* e : {&edtArpcode1, &edtArpcode2, &edtCode1, &edtCode2}) e->SetEnabled(e->Parent()->Enabled());
  datDate1.SetEnabled(option == 2);
  datDate2.SetEnabled(option == 2);
  // Checks the pair at once instead of waiting for the user to leave the fields. Blank codes are
  // therefore marked as soon as their option is chosen, which includes the debtor codes when the
  // form opens.
  if (option == 0) {
    MarkFieldValidity(edtArpcode1, CheckCode(edtArpcode1));
    MarkFieldValidity(edtArpcode2, CheckCode(edtArpcode2));
  } else if (option == 1) {
    MarkFieldValidity(edtCode1, CheckCode(edtCode1));
    MarkFieldValidity(edtCode2, CheckCode(edtCode2));
  } else {
    MarkFieldValidity(datDate1, CheckDate(true));
    MarkFieldValidity(datDate2, CheckDate(false));
  }
}

// Both ends must be codes that exist, unlike the free bounds of the fast additions. A field other
// than the two debtor ones is looked up as a stock code.
std::string TfrmFastdele::CheckCode(TEdit& field) {
  const std::string code = Trim(field.Text());
  if (code.empty()) return SCodeBlank;
  const bool debtor = &field == &edtArpcode1 || &field == &edtArpcode2;
  return FindRecordByCode(code, debtor ? "ardata" : "stokdat", 0) > 0 ? std::string() : std::string(SDocCodeInvalid);
}

std::string TfrmFastdele::CheckDate(bool startSide) {
  const std::string message = PriceDateMessage(DateOf(datDate1), DateOf(datDate2), startSide);
  // Valid dates also remove the mark from the other field, which may date from when the two were
  // out of order.
  if (message.empty()) MarkFieldValidity(startSide ? static_cast<TControl&>(datDate2) : datDate1, "");
  return message == SPriceEndBeforeStart ? std::string(SPriceStartAfterEnd) : message;
}

void TfrmFastdele::cmdOKClick() {
  const int option = rdgOption.ItemIndex();
  // Any index other than 1 or 2 counts as Debtors.
  const TPriceDeletion by = option == 1 ? TPriceDeletion::Stocks
                            : option == 2 ? TPriceDeletion::StartDates
                                          : TPriceDeletion::Debtors;
  // With the start-date option these still hold the debtor codes, and with a code option d1 and d2
  // still hold the dates. The range type passed along tells which pair is meant.
  const std::string c1 = Trim(option == 1 ? edtCode1.Text() : edtArpcode1.Text());
  const std::string c2 = Trim(option == 1 ? edtCode2.Text() : edtArpcode2.Text());
  const TDateTime d1 = DateOf(datDate1), d2 = DateOf(datDate2);
  // The values are not tested again here, so holding the run back while a field is wrong is up to
  // the marks and the typed confirmation.
  RunJob("Changing...", [&] { return RecordCountMessage(FastDeletePrices(by, c1, c2, d1, d2), "deleted"); },
         rdgOption);
}

}  // namespace tb::documents
