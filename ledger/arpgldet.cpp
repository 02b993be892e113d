/*
 * Edits one row of the shared application list and keeps the running remainder in step with it.
 * FirstShow picks the mode from the tag and loads either a proposed new row or the list's current
 * one. OK runs the field checks, stores the row through StoreRow and only then changes
 * ApplicationRemaining. CheckParty does more than check: it also sets the party name that StoreRow
 * writes, so it has to pass before a row is stored. The list must be open before the dialog is
 * shown.
 */
#include "ledger/arpgldet.h"

#include <exception>
#include <map>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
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
  // The party's code shows for the record the row holds, of the side the list serves.
  ShowsCodeOf(fields.Add("Debtor's C&ode (F2):", edtArpcode, "arprecno"), [] { return std::string(PartyTableOfSide()); })
      .LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] { return CheckParty(); });
  fields.Add("", lblArpname).Follows().Units(30).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Invoice #:", edtInvref, "invref").LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return InvoiceNumberMessage(edtInvref.Text());
  });
  fields.Add("Inv. &Date:", datInvdate, "invdate").LabelUnits(kLabelUnits).Width(TFieldWidth::Date);
  fields.Add("Inv. &Amt.:", edtInvamt, "invamt").LabelUnits(kLabelUnits).Width(TFieldWidth::Amount);
  fields.Add("A&pplied Amt.:", edtAmt, "amt").LabelUnits(kLabelUnits).Width(TFieldWidth::Amount).Checked([this] {
    return AppliedAmountMessage(edtAmt.Value());
  });
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpApplication}, {&cmdOK, &cmdCancel});
  // The look-up of an unknown code runs before the code's check (AddFields wraps these handlers).
  edtArpcode.OnExit = [this](TUiComponent&) { PartyExit(); };
  edtArpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      // A zeroed key counts as handled, so F2 goes no further.
      key = 0;
      Lookup();
    }
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddCloseHandler([this] {
    // The list is shared and outlives the dialog, so a row left half edited is cancelled. list_ is
    // still null if the form was never shown.
    if (list_ != nullptr && list_->State() != TDataSetState::dsBrowse) list_->Cancel();
  });
}

void TfrmArpgldet::FirstShow() {
  ModeFromTag({.Add = code::InvoiceApplicationsAdd, .Change = code::InvoiceApplicationsChange, .Display = 0});
  // The constructor gives the label the debtors' wording; the side in force is applied here.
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
  // Comes last, so that loading and checking the fields does not count as something the user
  // typed.
  SetFieldsChanged(false);
}

void TfrmArpgldet::LoadNew() {
  TLoadScope loading(*this);
  // The party at the side's first code, for overtyping; no invoice amount yet.
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select record, arpname from ") + PartyTableOfSide() + " top 1");
  q->Open();
  party_ = q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
  partyName_ = q->Eof() ? "" : Trim(q->FieldByName("arpname")->AsString());
  fields.Load(std::map<std::string, Variant>{{"arprecno", Variant(party_)},
                                             {"invref", Variant("Some Invoice")},
                                             {"invdate", Variant::FromDate(ProgramDate)},
                                             {"amt", Variant(ApplicationRemaining)}});
  lblArpname.SetCaption(partyName_);
}

void TfrmArpgldet::LoadCurrent() {
  TLoadScope loading(*this);
  fields.Load(ColumnsOf(*list_));
  party_ = list_->FieldByName("arprecno")->AsInteger();
  partyName_ = Trim(list_->FieldByName("arpname")->AsString());
  lblArpname.SetCaption(partyName_);
}

// Returns "" for a known code and otherwise the message, which also takes the place of the name on
// the form. party_ and partyName_ change only when the code is found. A blank code is refused
// without a query.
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

// Opens the look-up only when the code typed is not a valid one.
void TfrmArpgldet::PartyExit() {
  if (CheckParty().empty()) return;
  Lookup();
}

void TfrmArpgldet::Lookup() {
  if (const auto chosen = PickCode(DebtorsSide() ? lookup::Debtors : lookup::Creditors, Trim(edtArpcode.Text()));
      chosen && !chosen->empty())
    edtArpcode.SetText(*chosen);
  // Runs whether or not something was chosen, so the mark and the name shown match the text now in
  // the field.
  MarkField(edtArpcode, CheckParty());
}

// Returns false after undoing the edit and telling the user, so the caller need only stop.
bool TfrmArpgldet::StoreRow() {
  try {
    if (Adding()) {
      list_->Append();
      list_->FieldByName("record")->SetAsInteger(NewApplicationRecord());
      // Ties the new row to the line the list is filtered to; with another value it would drop out
      // of the list.
      list_->FieldByName("gltranrecno2")->SetAsInteger(ApplicationLineId());
    } else {
      list_->Edit();
    }
    // The party, reference and amounts as the rows give them; a blank date is the program's.
    WriteColumnValues(*list_, fields.Values());
    // Has to follow WriteColumnValues, which would otherwise put the blank date back.
    if (datInvdate.IsBlank()) list_->FieldByName("invdate")->SetAsDateTime(ProgramDate);
    // The name is shown in a label without a column, so the field values do not include it.
    list_->FieldByName("arpname")->SetAsString(partyName_);
    list_->Post();
    return true;
  } catch (const std::exception& e) {
    // The list goes back to browsing before the message appears.
    if (list_->State() != TDataSetState::dsBrowse) list_->Cancel();
    ShowRefusal(RefusalOf(e, ERefusal(SApplicationNotStored, {}, TMsgDlgType::Error)));
    return false;
  }
}

void TfrmArpgldet::cmdOKClick() {
  if (!CheckAllFields()) return;
  const Currency amount = fields.Value(edtAmt).AsCurrency();
  // Read before StoreRow, because afterwards the row already holds the new amount. A new row had
  // none.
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
  // In Add mode the form stays open with a fresh proposal, and the caption's count is brought up
  // to date below.
  StartNextEntry(
      [this] {
        LoadNew();
        CheckAllFields();
      },
      edtArpcode);
  SetCaption(ApplicationCaption(true, AddedCount()));
}

}  // namespace tb::ledger
