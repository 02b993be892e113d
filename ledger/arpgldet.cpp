#include "ledger/arpgldet.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpglb.h"
#include "ledger/arpglbrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {
// Wide enough for "Creditor's Code (F2):".
constexpr int kLabelUnits = 18;
}  // namespace

TfrmArpgldet::TfrmArpgldet() : TEntryForm("frmArpgldet") {
  SetKeyPreview(true);
  grpApplication.SetCaption("");
  edtArpcode.SetCharCase(TEditCharCase::UpperCase);
  edtArpcode.SetMaxLength(10);
  edtInvref.SetMaxLength(20);
  datInvdate.SetAllowBlank(true);
  fields.Add("Debtor's C&ode (F2):", edtArpcode).LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] { return CheckParty(); });
  fields.Add("", lblArpname).Follows().Units(30).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Invoice #:", edtInvref).LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return InvoiceNumberMessage(edtInvref.Text());
  });
  fields.Add("Inv. &Date:", datInvdate).LabelUnits(kLabelUnits).Width(TFieldWidth::Date);
  fields.Add("Inv. &Amt.:", edtInvamt).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount);
  fields.Add("A&pplied Amt.:", edtAmt).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount).Checked([this] {
    return AppliedAmountMessage(edtAmt.Value());
  });
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpApplication}, {&cmdOK, &cmdCancel});
  // The look-up of an unknown code runs before the code's check (AddFields wraps these handlers).
  edtArpcode.OnExit = [this](TUiComponent&) { PartyExit(); };
  edtArpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      key = 0;
      Lookup();
    }
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddCloseHandler([this] {
    if (list_ != nullptr && list_->State() != TDataSetState::dsBrowse) list_->Cancel();
  });
}

void TfrmArpgldet::FirstShow() {
  ModeFromTag({.Add = code::InvoiceApplicationsAdd, .Change = code::InvoiceApplicationsChange, .Display = 0});
  if (const TFieldRow* row = fields.RowOf(edtArpcode); row != nullptr && row->Label != nullptr)
    row->Label->SetCaption(DebtorsSide() ? "Debtor's C&ode (F2):" : "Creditor's C&ode (F2):");
  list_ = ApplicationList();
  if (list_ == nullptr || !list_->Active()) throw std::logic_error("The invoice applications are not open");
  if (Adding()) {
    LoadNew();
  } else {
    LoadCurrent();
  }
  SetCaption(ApplicationCaption(Adding(), AddedCount()));
  CheckAllFields();
  edtArpcode.SetFocus();
  if (Adding()) edtArpcode.SelectAll();
  SetFieldsChanged(false);
}

void TfrmArpgldet::LoadNew() {
  TLoadScope loading(*this);
  // The party at the side's first code, for overtyping.
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select record, arpcode, arpname from ") + PartyTableOfSide() + " top 1");
  q->Open();
  party_ = q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
  partyName_ = q->Eof() ? "" : Trim(q->FieldByName("arpname")->AsString());
  edtArpcode.SetText(q->Eof() ? "" : Trim(q->FieldByName("arpcode")->AsString()));
  lblArpname.SetCaption(partyName_);
  edtInvref.SetText("Some Invoice");
  datInvdate.SetDate(ProgramDate);
  edtInvamt.SetValue(Currency{});
  edtAmt.SetValue(ApplicationRemaining);
}

void TfrmArpgldet::LoadCurrent() {
  TLoadScope loading(*this);
  party_ = list_->FieldByName("arprecno")->AsInteger();
  const std::string code = GetCodeOfRecord(party_, PartyTableOfSide());
  edtArpcode.SetText(code);
  partyName_ = Trim(list_->FieldByName("arpname")->AsString());
  lblArpname.SetCaption(partyName_);
  edtInvref.SetText(Trim(list_->FieldByName("invref")->AsString()));
  datInvdate.SetDate(list_->FieldByName("invdate")->IsNull() ? 0 : list_->FieldByName("invdate")->AsDateTime());
  edtInvamt.SetValue(list_->FieldByName("invamt")->AsCurrency());
  edtAmt.SetValue(list_->FieldByName("amt")->AsCurrency());
}

std::string TfrmArpgldet::CheckParty() {
  const std::string code = Trim(edtArpcode.Text());
  bool found = false;
  if (!code.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, std::string("select record, arpname from ") + PartyTableOfSide() + " where arpcode=:cArpcode ",
                {{"cArpcode", Variant(code)}});
    q->Open();
    if (!q->Eof()) {
      found = true;
      party_ = q->FieldByName("record")->AsInteger();
      partyName_ = Trim(q->FieldByName("arpname")->AsString());
    }
  }
  const std::string message =
      found ? "" : (DebtorsSide() ? "Debtor's code is not valid" : "Creditor's code is not valid");
  lblArpname.SetCaption(found ? partyName_ : message);
  return message;
}

void TfrmArpgldet::PartyExit() {
  if (CheckParty().empty()) return;
  Lookup();
}

void TfrmArpgldet::Lookup() {
  if (const auto chosen = PickCode(DebtorsSide() ? lookup::Debtors : lookup::Creditors, Trim(edtArpcode.Text()));
      chosen && !chosen->empty())
    edtArpcode.SetText(*chosen);
  MarkField(edtArpcode, CheckParty());
}

bool TfrmArpgldet::StoreRow() {
  try {
    if (Adding()) {
      list_->Append();
      list_->FieldByName("record")->SetAsInteger(NewApplicationRecord());
      list_->FieldByName("gltranrecno2")->SetAsInteger(ApplicationLineId());
    } else {
      list_->Edit();
    }
    list_->FieldByName("arprecno")->SetAsInteger(party_);
    list_->FieldByName("arpname")->SetAsString(partyName_);
    list_->FieldByName("invref")->SetAsString(Trim(edtInvref.Text()));
    list_->FieldByName("invdate")->SetAsDateTime(datInvdate.IsBlank() ? ProgramDate : datInvdate.Date());
    list_->FieldByName("invamt")->SetAsCurrency(edtInvamt.Value());
    list_->FieldByName("amt")->SetAsCurrency(edtAmt.Value());
    list_->Post();
    return true;
  } catch (const std::exception& e) {
    if (list_->State() != TDataSetState::dsBrowse) list_->Cancel();
    ShowError(std::string(SApplicationNotStored) + "\r\n" + e.what());
    return false;
  }
}

void TfrmArpgldet::cmdOKClick() {
  if (!CheckAllFields()) return;
  const Currency amount = edtAmt.Value();
  const Currency before = Adding() ? Currency{} : list_->FieldByName("amt")->AsCurrency();
  if (!StoreRow()) {
    edtArpcode.SetFocus();
    return;
  }
  // What remains: the new amount replaces the row's earlier one.
  ApplicationRemaining = ApplicationRemaining - amount + before;
  DetailModified = true;
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  CountAddedEntry();
  LoadNew();
  SetCaption(ApplicationCaption(true, AddedCount()));
  CheckAllFields();
  edtArpcode.SetFocus();
  SetFieldsChanged(false);
}

}  // namespace tb::ledger
