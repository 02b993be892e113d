/*
 * Edits the cash debtor's details directly against a map owned by the caller. The column name
 * given to each field in the constructor is the key both for loading and for writing back, so the
 * two cannot drift apart. The pointer must be set before the form is first shown and outlive it.
 */
#include "documents/cashdr.h"

#include "platform/rtl/strutils.h"

namespace tb::documents {

TfrmCashdr::TfrmCashdr() : TEntryForm("frmCashdr") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpData.SetCaption("");
  fields.Add("N&ame:", edtName, "csarpname").Units(36);
  fields.Add("A&ddress:", edtAdd1, "csarpadd1").Units(36);
  fields.Add("", edtAdd2, "csarpadd2").Units(36);
  fields.Add("", edtAdd3, "csarpadd3").Units(36);
  fields.Add("&Contact:", edtCp, "csarpcp").Units(24);
  fields.Add("&H/Phone:", edtHp, "csarphp").Width(TFieldWidth::Code);
  fields.Arrange();
  for (TEdit* e : {&edtName, &edtAdd1, &edtAdd2, &edtAdd3}) e->SetMaxLength(60);
  edtCp.SetMaxLength(30);
  edtHp.SetMaxLength(20);
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

void TfrmCashdr::FirstShow() {
  SetCaption("Changing Cash Debtor Details");
  TLoadScope loading(*this);
  fields.Load([this](const std::string& column) {
    if (header_ == nullptr) return Variant();
    // A column the header lacks loads as an empty value.
    auto it = header_->find(column);
    return it == header_->end() ? Variant() : it->second;
  });
  edtName.SetFocus();
}

void TfrmCashdr::cmdOKClick() {
  if (header_ != nullptr) {
    // Indexing adds columns the header did not have, so after OK all six are present, blank ones
    // included.
    for (const auto& [column, value] : fields.Values()) (*header_)[column] = Variant(Trim(value.AsString()));
  }
  SetFieldsChanged(false);
  SetModalResult(TModalResult::OK);
  Close();
}

}  // namespace tb::documents
