/*
 * Edits or shows one shipping address held in the open party form's in-memory list. FirstShow
 * finds that list, works out the mode from the tag and loads either the selected row or a set of
 * placeholders. Field checks mark what is wrong, and cmdOKClick refuses to save while a mark
 * remains; otherwise it collects the fields and puts them into the list. The row index ties these
 * steps together: -1 means a new address, and any other value names the row being replaced.
 */
#include "documents/shipdet.h"

#include "app/helpers/modulecodes.h"
#include "documents/arpcode.h"
#include "documents/arpcoderules.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

TfrmShipdet::TfrmShipdet() : TEntryForm("frmShipdet") {
  SetDiscardQuestion(SPartyDiscard);
  SetKeyPreview(true);
  grpShip.SetCaption("");
  for (TEdit* e : {&edtShipcode, &edtShipbrnno, &edtShiptin, &edtShipicno, &edtShippassportno})
    e->SetCharCase(TEditCharCase::UpperCase);
  // The inner lambda refers to the edit itself, a member of this form, so it reads the text as it
  // stands at each check.
  const auto blank = [](TEdit& e) { return [&e] { return BlankMessage(e.Text()); }; };
  // The row being edited is left out of the duplicate test, so a changed address may keep its own
  // code.
  fields.Add("&Code:", edtShipcode).Width(TFieldWidth::Code).Checked([this] {
    const std::string code = Trim(edtShipcode.Text());
    if (code.empty()) return std::string(SFieldBlank);
    return list_ != nullptr && list_->HoldsCode(code, index_) ? std::string(SDuplicateCode) : std::string();
  });
  fields.Add("&Name:", edtShipdesc).Checked(blank(edtShipdesc));
  fields.Add("&Bus. Reg. No.:", edtShipbrnno).Checked(blank(edtShipbrnno));
  // TIN, I/C and passport numbers share one rule, whose message is shown at the TIN only. This
  // check returns it for its own field; the next two mark the TIN themselves and return an empty
  // message, so filling any of the three refreshes the same mark.
  fields.Add("&TIN:", edtShiptin).Checked([this] {
    MarkField(edtShipicno, "");
    MarkField(edtShippassportno, "");
    return IdentityMessage();
  });
  fields.Add("&I/C No.:", edtShipicno).Checked([this] {
    MarkField(edtShippassportno, "");
    MarkField(edtShiptin, IdentityMessage());
    return std::string();
  });
  fields.Add("&Passport No.:", edtShippassportno).Checked([this] {
    MarkField(edtShipicno, "");
    MarkField(edtShiptin, IdentityMessage());
    return std::string();
  });
  fields.Add("&Address:", edtShipadd1).At(6, 0, 2).Checked(blank(edtShipadd1));
  fields.Add("", edtShipadd2).At(7, 0, 2).Checked(blank(edtShipadd2));
  fields.Add("", edtShipadd3).At(8, 0, 2).Checked(blank(edtShipadd3));
  fields.Add("C&ontact:", edtShipcp).At(9, 0).Checked(blank(edtShipcp));
  fields.Add("Te&lephone:", edtShiptel).At(10, 0).Checked([this] { return PhoneMessage(edtShiptel.Text(), true); });
  fields.Arrange();
  cmdPrior.SetCaption("&<");
  cmdNextRow.SetCaption("&>");
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, fields.Grid(), {&grpShip}, {&cmdPrior, &cmdNextRow, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  edtShiptel.OnEnter = [this](TUiComponent&) { MarkField(edtShiptel, ""); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdPrior.OnClick = [this](TUiComponent&) { Move(-1); };
  cmdNextRow.OnClick = [this](TUiComponent&) { Move(1); };
}

std::string TfrmShipdet::IdentityMessage() const {
  return ShipIdentityMessage(edtShiptin.Text(), edtShipicno.Text(), edtShippassportno.Text());
}

// The record has no field on the form, so it is kept in record_ for Collected to give back;
// without it a changed address would lose its key.
void TfrmShipdet::LoadAddress(const TShipAddress& a) {
  TLoadScope loading(*this);
  record_ = a.Record;
  edtShipcode.SetText(a.Code);
  edtShipdesc.SetText(a.Desc);
  edtShipbrnno.SetText(a.Brnno);
  edtShiptin.SetText(a.Tin);
  edtShipicno.SetText(a.IcNo);
  edtShippassportno.SetText(a.Passport);
  edtShipadd1.SetText(a.Add1);
  edtShipadd2.SetText(a.Add2);
  edtShipadd3.SetText(a.Add3);
  edtShipcp.SetText(a.Contact);
  edtShiptel.SetText(a.Tel);
}

// Identity numbers, contact and telephone get no placeholder, so the checks run after this mark
// them until the user fills them in. The placeholders themselves are not blank and pass the blank
// check.
void TfrmShipdet::AppendDefault() {
  TShipAddress a;
  a.Code = "*CHANGE ME";
  a.Desc = "*CHANGE ME*";
  a.Brnno = "*CHANGE ME*";
  a.Add1 = "*SHIPPING ADDRESS 1*";
  a.Add2 = "*SHIPPING ADDRESS 2*";
  a.Add3 = "*SHIPPING ADDRESS 3*";
  // With -1 the duplicate test covers every row and Put inserts instead of replacing.
  index_ = -1;
  LoadAddress(a);
}

TShipAddress TfrmShipdet::Collected() const {
  TShipAddress a;
  a.Record = record_;
  // Code, registration and identity numbers are stored in upper case; name, address and contact
  // keep their case. HoldsCode and the list's order compare codes exactly, so the code needs one
  // form.
  a.Code = UpperCase(Trim(edtShipcode.Text()));
  a.Desc = Trim(edtShipdesc.Text());
  a.Brnno = UpperCase(Trim(edtShipbrnno.Text()));
  a.Tin = UpperCase(Trim(edtShiptin.Text()));
  a.IcNo = UpperCase(Trim(edtShipicno.Text()));
  a.Passport = UpperCase(Trim(edtShippassportno.Text()));
  a.Add1 = Trim(edtShipadd1.Text());
  a.Add2 = Trim(edtShipadd2.Text());
  a.Add3 = Trim(edtShipadd3.Text());
  a.Contact = Trim(edtShipcp.Text());
  a.Tel = Trim(edtShiptel.Text());
  return a;
}

void TfrmShipdet::RunIdentity() {
  MarkField(edtShipicno, "");
  MarkField(edtShippassportno, "");
  MarkField(edtShiptin, IdentityMessage());
}

void TfrmShipdet::FirstShow() {
  list_ = OpenShipList();
  // Must come before Adding and Displaying are asked, since it sets the mode from the tag.
  ModeFromTag({.Add = code::ShippingAddressesAdd, .Change = code::ShippingAddressesChange,
               .Display = code::ShippingAddressesDisplay});
  const std::string title = "Shipping Addresses For [" + (list_ ? list_->PartyName : std::string()) + "]";
  if (Adding() || list_ == nullptr || list_->Selected() == nullptr) {
    AppendDefault();
  } else {
    index_ = list_->Current;
    LoadAddress(*list_->Selected());
  }
  cmdPrior.SetVisible(Displaying());
  cmdNextRow.SetVisible(Displaying());
  if (Displaying()) {
    grpShip.SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
  } else {
    // Loading does not leave the fields, so the checks are run by hand here; otherwise a missing
    // value in an untouched field would not count against saving.
    RunIdentity();
    MarkField(edtShipcp, BlankMessage(edtShipcp.Text()));
    MarkField(edtShiptel, PhoneMessage(edtShiptel.Text(), true));
    edtShipcode.SetFocus();
  }
  SetEntryCaption(title);
  // Comes last, so that filling and marking the fields does not count as an edit by the user.
  SetFieldsChanged(false);
}

void TfrmShipdet::Move(int step) {
  if (list_ == nullptr || list_->Rows.empty()) return;
  // The step stops at either end: with three rows, going on from row 2 gives 3, which is cut back
  // to 2. An index of -1 with a step of -1 gives -2, which becomes row 0.
  const int next = std::clamp(index_ + step, 0, static_cast<int>(list_->Rows.size()) - 1);
  // The list's own selection moves too, so the party form's list stands on the address last shown.
  index_ = list_->Current = next;
  LoadAddress(list_->Rows[static_cast<size_t>(next)]);
}

void TfrmShipdet::cmdOKClick() {
  if (Displaying() || list_ == nullptr || InvalidFieldCount() > 0) return;
  // Put may move the row to another place by code, so index_ no longer fits afterwards. Changing
  // closes the dialog, and adding sets it back to -1.
  list_->Put(index_, Collected());
  savedAny_ = true;
  SetFieldsChanged(false);
  if (!Adding()) {
    Close();
    return;
  }
  StartNextEntry(
      [this] {
        // The next address starts from the placeholders, and its marks are worked out anew instead
        // of being left over from the one just saved.
        AppendDefault();
        RunIdentity();
        MarkField(edtShipcp, BlankMessage(edtShipcp.Text()));
        MarkField(edtShiptel, PhoneMessage(edtShiptel.Text(), true));
      },
      edtShipcode);
  SetEntryCaption("Shipping Addresses For [" + list_->PartyName + "]");
  SetFieldsChanged(false);
}

}  // namespace tb::documents
