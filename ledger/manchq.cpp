/*
 * Edits one hand-entered item of the cheque-writing list through a row of the caller's dataset.
 * The form's tag, read when it first shows, picks the mode; controls are loaded from fixed
 * starting values or from the current row. Each field check returns a message, empty when the
 * value is accepted, and Save runs the checks again before it touches the dataset.
 */
#include "ledger/manchq.h"

#include <map>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/helpers/modulecodes.h"
#include "ledger/chqwriterules.h"
#include "ledger/cwbankrules.h"
#include "ledger/taxdetrules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {
inline constexpr const char* kTitle = "Manual Transactions To Write Cheques";
inline constexpr const char* SManchqDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";
}  // namespace

// The third argument of each Add is a work-list column name; loading and saving match controls to
// columns by it.
TfrmManchq::TfrmManchq(TDataSet& list, int32_t bank) : TEntryForm("frmManchq"), list_(list), bank_(bank) {
  grpItem.SetCaption("");
  edtPayee.SetMaxLength(100);
  edtCredit.SetDecimals(2);
  fields.Add("&Date:", datTrandate, "trandate").Width(TFieldWidth::Date).Checked([this] { return CheckDate(); });
  fields.Add("Pa&yee (F2):", edtPayee, "payee").Units(30).Checked([this] { return BankFieldMessage(edtPayee.Text()); });
  fields.Add("&Amount:", edtCredit, "credit").Width(TFieldWidth::Amount).Checked([this] {
    return ManualAmountMessage(edtCredit.Value());
  });
  fields.Add("&Write Cheque", chkPrintchq, "printchq").CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpItem}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SManchqDiscardQuestion);
  edtPayee.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Zeroing the key marks F2 as handled, so nothing after this handler acts on it.
    key = 0;
    PickPayee();
  };
}

void TfrmManchq::FirstShow() {
  ModeFromTag({.Add = code::ManualChequesAdd, .Change = code::ManualChequesChange, .Display = 0});
  if (Adding()) {
    LoadNew();
  } else {
    TLoadScope loading(*this);
    fields.Load(ColumnsOf(list_));
  }
  SetEntryCaption(kTitle);
  if (Displaying()) {
    grpItem.SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    return;
  }
  CheckAllFields();
  edtPayee.SetFocus();
  edtPayee.SelectAll();
}

// Serves both the first item and each later one, as cmdOKClick hands it to ContinueAfterSave.
void TfrmManchq::LoadNew() {
  TLoadScope loading(*this);
  fields.Load(std::map<std::string, Variant>{{"trandate", Variant::FromDate(ProgramDate)},
                                             {"payee", Variant("Some Payee")},
                                             {"credit", Variant(Currency::FromInt(1))},
                                             {"printchq", Variant(true)}});
}

// An empty date is replaced in the control itself before the test, so the value saved is the one
// that was checked.
std::string TfrmManchq::CheckDate() {
  if (datTrandate.Date() == TDateTime(0)) datTrandate.SetDate(ProgramDate);
  return ChequeDateMessage(datTrandate.Date(), SettingsBlock[slot::GstLockOn].AsBoolean(),
                           SettingsBlock[slot::GstLockDate].AsDateTime());
}

void TfrmManchq::PickPayee() {
  if (Displaying()) return;
  const auto chosen = PickCode(lookup::ManualCheques, Trim(edtPayee.Text()));
  if (!chosen || chosen->empty()) return;
  edtPayee.SetText(*chosen);
  // PickCode returns just the payee; the amount of the picked cheque is read from the LookupCredit
  // slot straight after it.
  edtCredit.SetValue(SettingsBlock[slot::LookupCredit].AsCurrency());
  MarkField(edtPayee, BankFieldMessage(edtPayee.Text()));
  MarkField(edtCredit, ManualAmountMessage(edtCredit.Value()));
}

void TfrmManchq::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  if (Adding()) {
    list_.Append();
    // These three columns have no control on the form. The empty addref is what lets TfrmPrnchq
    // count the item as not yet written.
    list_.FieldByName("cwbankrecno")->SetAsInteger(bank_);
    list_.FieldByName("manual")->SetAsBoolean(true);
    list_.FieldByName("addref")->SetAsString("");
  } else {
    list_.Edit();
  }
  // The cheque is dated the day of the item.
  WriteColumnValues(list_, fields.Values());
  list_.FieldByName("chqdate")->SetAsVariant(fields.Value("trandate"));
  // Posting fires the BeforePost and AfterPost handlers that TfrmPrnchq has set on the list.
  list_.Post();
  if (ContinueAfterSave([this] { LoadNew(); }, kTitle)) edtPayee.SetFocus();
}

}  // namespace tb::ledger
