/*
 * Lets the user add a range of cheque numbers to the caller's list. Each field has its own check,
 * and the two share one order rule that applies only once both numbers are good by themselves. The
 * button handler runs both checks again, adds the range while a busy label shows, and feeds the
 * returned count to the running total, the user log and the closing message.
 */
#include "ledger/allochq.h"

#include "app/services/userlog.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {
inline constexpr const char* SAllocating = "Allocating...Please wait";
}  // namespace

TfrmAllochq::TfrmAllochq(TChequeList& list) : TEntryForm("frmAllochq"), list_(list) {
  SetCaption("Allocate Cheque Numbers");
  grpNumbers.SetCaption("Cheque Numbers");
  for (TEdit* e : {&edtStarting, &edtEnding}) {
    e->SetMaxLength(6);
    e->SetText("000001");
  }
  lblAllocating.SetCaption(SAllocating);
  lblAllocating.SetVisible(false);
  fields.Add("&Starting:", edtStarting).Width(TFieldWidth::Short).Checked([this] { return CheckStarting(); });
  fields.Add("&Ending:", edtEnding).Width(TFieldWidth::Short).Checked([this] { return CheckEnding(); });
  TFieldRow& busy = fields.Add("", lblAllocating);
  busy.Place.Caption = TCaptionPlace::Own;
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  cmdOK.SetCaption("&Allocate");
  LayoutDialog(*this, fields.Grid(), {&grpNumbers}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

void TfrmAllochq::FirstShow() {
  CheckAllFields();
  edtStarting.SetFocus();
}

std::string TfrmAllochq::CheckStarting() {
  const std::string message = ChequeNoMessage(edtStarting.Text());
  if (!message.empty()) return message;
  // The order is judged only when the ending is itself valid; a bad ending is reported by its own
  // check, not here.
  return ChequeNoMessage(edtEnding.Text()).empty() ? RangeOrderMessage(edtStarting.Text(), edtEnding.Text(), false)
                                                   : "";
}

std::string TfrmAllochq::CheckEnding() {
  const std::string message = ChequeNoMessage(edtEnding.Text());
  if (!message.empty()) return message;
  if (ChequeNoMessage(edtStarting.Text()).empty() &&
      !RangeOrderMessage(edtStarting.Text(), edtEnding.Text(), true).empty())
    return RangeOrderMessage(edtStarting.Text(), edtEnding.Text(), true);
  // A good ending clears an order mark the starting field carried.
  if (IsMarked(edtStarting) && ChequeNoMessage(edtStarting.Text()).empty()) MarkField(edtStarting, "");
  return "";
}

void TfrmAllochq::cmdOKClick() {
  if (!CheckAllFields()) return;
  const std::string start = edtStarting.Text(), end = edtEnding.Text();
  int32_t added = 0;
  lblAllocating.SetVisible(true);
  // Both buttons stay off during the run, so neither a second allocation nor a cancel can start
  // from them.
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  RunBusy([&] { added = AllocateChequeNumbers(list_, start, end); });
  lblAllocating.SetVisible(false);
  cmdCancel.SetEnabled(true);
  cmdOK.SetEnabled(true);
  // The count can be smaller than the range: 000001 to 000010 over a list holding 000005 adds 9.
  addedTotal_ += added;
  // The range typed is used up: closing now loses nothing.
  SetFieldsChanged(false);
  WriteUserLog("Add Cheques", "ADD", AllocatedRemarks(start, end, added));
  ShowInformation(AllocatedMessage(added));
}

}  // namespace tb::ledger
