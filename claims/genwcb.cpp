/*
 * Lets the user choose dates, an account and options, then runs one of two generators and shows
 * its result. The constructor fixes the mode from the tag and lays out the fields for it,
 * FirstShow fills in defaults and checks them, and cmdOKClick copies the controls into
 * TGenerateOptions and starts the run. Both generators return the same TGenerateOutcome, so what
 * follows a run does not depend on the mode. The account is typed as a code and looked up again
 * whenever its record number is needed.
 */
#include "claims/genwcb.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/helpers/fieldmessages.h"
#include "app/helpers/modulecodes.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "claims/genwcbrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* SWarrantyNote =
    "This module generates invoices from warranty claims which are set as \"to invoice\" and which have not been "
    "invoiced before. Claims which are later than the expiry date and which exceed the maximum cost allowed will "
    "be processed.";
inline constexpr const char* SExpenseNote =
    "This module generates payment transactions from expense claims which have been approved for payment but are "
    "not paid yet. After creation, you can make any changes to them.";

// Gives an empty text when the record does not exist. The type is trimmed here, so padding from
// the table does not reach the comparison.
std::string GlTypeOf(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select gltype, glname from glac where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->FieldByName("gltype")->AsString());
}

std::string GlNameOf(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select glname from glac where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : q->FieldByName("glname")->AsString();
}

// Gives 0 when the settings table is empty or the column is null, so callers have one value for
// "no default account". The column name goes into the statement as text and must therefore never
// come from input.
int32_t PreferAccount(const char* column) {
  auto q = NewQuery();
  // The column is the program's own name.
  SetQuerySql(*q, std::string("select ") + column + " from prefer");
  q->Open();
  return q->Eof() || q->Fields()[0]->IsNull() ? 0 : q->Fields()[0]->AsInteger();
}

}  // namespace

// The first fault found decides the message, in the order blank, unknown, wrong type. The type is
// read only once the code is found, so a caller may pass an empty one with found false.
std::string GenerationAccountMessage(const std::string& glcode, bool found, const std::string& gltype) {
  if (Trim(glcode).empty()) return SFieldBlank;
  if (!found) return "GL code is not valid";
  const std::string t = Trim(gltype);
  if (t == "DL" || t == "CL" || t == "AL") return "GL code cannot be of DL, CL or AL type";
  return "";
}

// Any tag other than GenerateExpenseClaimPayments gives the warranty mode. The caption tests the
// tag itself because the base class is constructed before warranty_ has its value.
TfrmGenwcbill::TfrmGenwcbill(int32_t tag)
    : TRunForm("frmGenwcbill",
               tag != code::GenerateExpenseClaimPayments ? "Generate Warranty Claim Invoices"
                                                         : "Generate Expense Claim Payments",
               TRunBackup::None),
      warranty_(tag != code::GenerateExpenseClaimPayments) {
  SetTag(tag);
  staMsg.SetName("staBar");
  memMsg.SetText(warranty_ ? SWarrantyNote : SExpenseNote);
  chkClear.SetChecked(true);
  cboTrantype.SetItems({"1 - Petty Cash Payment", "2 - Cheque Payment", "3 - Journal Adjustment", "4 - Others"});
  cboTrantype.SetItemIndex(0);
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  lblF2.SetCaption("(Press F2 To Select)");
  edtGlname.SetReadOnly(true);
  edtGlname.SetTabStop(false);
  memStatus.SetReadOnly(true);

  fields.Add(warranty_ ? "&Clear Previously Generated Invoices First:" : "&Clear Previously Generated Payments First:",
             chkClear)
      .LabelUnits(30);
  // Controls that the other mode needs are hidden and get no row, but they still exist and are
  // still read by cmdOKClick; the generator of this mode ignores their values.
  if (warranty_) {
    chkLimit.SetVisible(false);
    cboTrantype.SetVisible(false);
    fields.Add("&Ending Date:", datEnddate).LabelUnits(30).Width(TFieldWidth::Date);
  } else {
    datEnddate.SetVisible(false);
    fields.Add("S&uppress Payment If Claim Exceeds Limit/Date Even If Approved:", chkLimit)
        .LabelUnits(30)
        .Units(52)
        .Width(TFieldWidth::Units);
    fields.Add("Transaction T&ype:", cboTrantype).LabelUnits(30).Units(22).Width(TFieldWidth::Units);
  }
  fields.Add(warranty_ ? "Invoice &Date:" : "Payment &Date:", datInvdate).LabelUnits(30).Width(TFieldWidth::Date);
  // The check is attached to the row, so CheckAllFields can run it together with the others;
  // PickAccount calls it directly.
  fields.Add("&GL Credit Code:", edtGlcode).LabelUnits(30).Width(TFieldWidth::Code).Checked([this] {
    return CheckGlcode();
  });
  fields.Add("", lblF2).Follows().Units(16).CaptionAt(TCaptionPlace::None);
  fields.Add("", edtGlname).LabelUnits(30).Units(30).Width(TFieldWidth::Units);
  SetConfirmCaption("Type &YES To Confirm Request:", 30);
  AddConfirmRow();
  fields.Add("Status &Messages:", memStatus).LabelUnits(30).Units(40).Width(TFieldWidth::Units).Lines(6);
  FinishLayout([this] { AddFields(fields); });

  // Keeps the name beside the code in step with each change; an unknown or half-typed code clears
  // it.
  edtGlcode.OnChange = [this](TUiComponent&) {
    const int32_t gl = AccountRecord();
    edtGlname.SetText(gl > 0 ? GlNameOf(gl) : std::string());
  };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Setting the key to 0 marks it as handled, so F2 is not processed further by the edit.
    key = 0;
    PickAccount();
  };
  for (TDateEdit* d : {&datEnddate, &datInvdate}) {
    d->OnExit = [this](TUiComponent&) {
      if (datInvdate.IsBlank()) datInvdate.SetDate(ProgramDate);
    };
  }
}

int32_t TfrmGenwcbill::AccountRecord() const { return FindRecordByCode(Trim(edtGlcode.Text()), "glac", 0); }

void TfrmGenwcbill::FirstShow() {
  datInvdate.SetDate(ProgramDate);
  datEnddate.SetDate(ProgramDate);
  edtGlcode.SetText(GetCodeOfRecord(PreferAccount(warranty_ ? "defsales" : "defpaybank"), "glac"));
  // The defaults filled in above must not count as the user's changes, so the flag is cleared
  // after them. The checks then run at once, which shows a missing or unsuitable default account
  // before anything is typed.
  SetFieldsChanged(false);
  CheckAllFields();
  UpdateStart();
  if (chkClear.CanFocus()) chkClear.SetFocus();
}

// Looks up the type only for a code that exists, marks the field and then updates Start, whose
// state depends on this result.
std::string TfrmGenwcbill::CheckGlcode() {
  const int32_t gl = AccountRecord();
  const std::string message = GenerationAccountMessage(edtGlcode.Text(), gl > 0, gl > 0 ? GlTypeOf(gl) : "");
  MarkField(edtGlcode, message);
  UpdateStart();
  return message;
}

void TfrmGenwcbill::PickAccount() {
  // A lookup closed without a choice returns nothing and leaves the typed code as it was.
  if (const auto chosen = PickCode(lookup::GlAccounts, Trim(edtGlcode.Text()))) {
    edtGlcode.SetText(*chosen);
    CheckGlcode();
  }
}

// The two callbacks use o, out and failure of this method by reference, so both must have ended
// before it returns.
void TfrmGenwcbill::cmdOKClick() {
  if (!Confirmed()) return;
  memStatus.SetLines({});
  TGenerateOptions o;
  o.Clear = chkClear.Checked();
  o.EndDate = datEnddate.Date();
  o.DocDate = datInvdate.Date();
  o.Account = AccountRecord();
  o.Limit = chkLimit.Checked();
  // The generator stores just the leading digit: "2 - Cheque Payment" is passed on as "2".
  o.Trantype = Trim(cboTrantype.Text()).substr(0, 1);
  o.User = CurrentUserRecord;
  TGenerateOutcome out;
  std::exception_ptr failure;
  Run(
      "Preparing...",
      [&](const TProgressSink& progress) {
        o.Status = progress.Status;
        // Turns counts into a whole percentage, rounded down: 3 of 8 gives 37. A total of 0 gives
        // 0 instead of a division by zero.
        o.Progress = [&progress](int64_t done, int64_t of) {
          progress.Gauge(of > 0 ? static_cast<int>(done * 100 / of) : 0);
        };
        try {
          out = warranty_ ? GenerateWarrantyInvoices(o) : GenerateExpensePayments(o);
        } catch (const std::exception&) {
          // The exception is kept rather than shown, since messages belong to the second callback.
          // In that case out was never assigned and its log and message are not used.
          failure = std::current_exception();
        }
      },
      [&] {
        if (!failure) {
          memStatus.SetLines(out.Log);
          staMsg.SetPanelText(0, "Completed");
          ShowInformation(out.Message);
          if (out.Documents > 0) SettingsBlock[slot::DataChanged] = Variant(true);
        } else {
          // The run is one transaction: nothing of it stayed.
          staMsg.SetPanelText(0, "Error");
          ShowFailure(failure, ERefusal(SProcessNotCarriedOut, {}, TMsgDlgType::Error));
        }
      });
  UpdateStart();
  SetFieldsChanged(false);
  if (cmdCancel.CanFocus()) cmdCancel.SetFocus();
}

}  // namespace tb::claims
