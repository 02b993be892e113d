/*
 * Appends invoice references typed one after another as ticked rows to the selection borrowed from
 * the opener. A row is posted only when every field passes its check; posting lowers both the
 * form's own remainder and the shared ApplicationRemaining, and the form then proposes the next
 * entry. The opener has to hand over the selection first, because without one cmdOKClick returns
 * without doing anything.
 */
#include "ledger/seleinvadd.h"

#include <algorithm>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpglb.h"
#include "ledger/arpglbrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

TfrmSeleinvadd::TfrmSeleinvadd() : TEntryForm("frmSeleinvadd") {
  SetKeyPreview(true);
  grpInvoice.SetCaption("");
  edtInvref.SetMaxLength(20);
  datTrandate.SetAllowBlank(true);
  fields.Add("&Invoice #:", edtInvref).Width(TFieldWidth::Code).Checked([this] { return CheckInvref(); });
  fields.Add("Invoice &Date:", datTrandate).Width(TFieldWidth::Date);
  fields.Add("Invoice A&mount:", edtBal).Width(TFieldWidth::Amount);
  fields.Add("Apply &Amount:", edtPay).Width(TFieldWidth::Amount).Checked([this] {
    return AddedAmountMessage(edtPay.Value());
  });
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpInvoice}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

void TfrmSeleinvadd::FirstShow() {
  // Copied once at opening; from then on cmdOKClick lowers this copy and the shared figure by the
  // same amount.
  free_ = ApplicationRemaining;
  LoadNew();
  CheckAllFields();
  edtInvref.SetFocus();
  edtInvref.SelectAll();
}

void TfrmSeleinvadd::LoadNew() {
  TLoadScope loading(*this);
  edtInvref.SetText("Newinv");
  datTrandate.SetDate(ProgramDate);
  edtBal.SetValue(Currency{});
  // Proposes all that is still free: with 100.00 left and 30.00 applied to the first invoice, the
  // next one opens with 70.00.
  edtPay.SetValue(free_);
  SetCaption("Add Invoices (Count: " + std::to_string(AddedCount()) + ")");
}

std::string TfrmSeleinvadd::CheckInvref() {
  const std::string invref = Trim(edtInvref.Text());
  bool exists = false;
  if (!invref.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q,
                std::string("select record from ") + (DebtorsSide() ? "arledger" : "apledger") +
                    " where arprecno=:nArprecno and invref=:cInvref",
                {{"nArprecno", Variant(static_cast<int32_t>(Tag()))}, {"cInvref", Variant(invref)}});
    q->Open();
    exists = !q->Eof();
  }
  // The ledger query does not see references that so far are only in the selection, so those of
  // this run are compared separately.
  const bool added = std::find(added_.begin(), added_.end(), invref) != added_.end();
  return AddedInvoiceMessage(invref, exists, added);
}

void TfrmSeleinvadd::cmdOKClick() {
  if (selection_ == nullptr || !CheckAllFields()) return;
  const std::string invref = Trim(edtInvref.Text());
  const Currency pay = edtPay.Value();
  selection_->Append();
  selection_->FieldByName("arprecno")->SetAsInteger(static_cast<int32_t>(Tag()));
  selection_->FieldByName("invref")->SetAsString(invref);
  // A date left blank is allowed and stored as the program date.
  selection_->FieldByName("trandate")->SetAsDateTime(datTrandate.IsBlank() ? ProgramDate : datTrandate.Date());
  selection_->FieldByName("bal")->SetAsCurrency(edtBal.Value());
  selection_->FieldByName("pay")->SetAsCurrency(pay);
  selection_->FieldByName("selected")->SetAsBoolean(true);
  selection_->Post();
  free_ -= pay;
  ApplicationRemaining -= pay;
  DetailModified = true;
  added_.push_back(invref);
  CountAddedEntry();
  LoadNew();
  CheckAllFields();
  edtInvref.SetFocus();
  SetFieldsChanged(false);
}

}  // namespace tb::ledger
