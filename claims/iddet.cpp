/*
 * Sets up the entry form for one row of `idcode` by handing the table, texts and field rows to
 * TRowForm. The constructor fixes the input limits of the edits, DeclareRows binds each control to
 * its column and attaches the checks, and Defaults supplies starting values under the same column
 * names. A column renamed in one of the last two must be renamed in the other.
 */
#include "claims/iddet.h"

#include "claims/empdet.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

TfrmIddet::TfrmIddet(TEntryMode mode, int32_t record)
    : TRowForm("frmIddet",
               {.Table = "idcode", .Title = "Income/Deduction Code Data", .LogModule = "Income/Deduction Code",
                .CodeColumn = "code", .Refusal = SIdcodeNotSaved},
               mode, record) {
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(15);
  edtDesc.SetMaxLength(50);
  edtUms.SetCharCase(TEditCharCase::UpperCase);
  edtUms.SetMaxLength(10);
}

void TfrmIddet::DeclareRows() {
  TFieldSet& f = Fields();
  // A check returns the message to show, or an empty string when the value is acceptable.
  f.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked([this] {
    return UniqueCodeMessage("code", edtCode.Text(), SEmployeeCodeBlank);
  });
  // Trimmed before the test, so a description of blanks alone is refused too.
  f.Add("&Description:", edtDesc, "desc").At(1, 0, 2).Checked([this] {
    return Trim(edtDesc.Text()).empty() ? std::string("Field cannot be blank") : std::string();
  });
  f.Add("&Unit:", edtUms, "ums").Width(TFieldWidth::Short);
  // The letters after & differ across all nine rows; a new row needs a free one to keep its
  // shortcut unambiguous.
  f.Add("&Income (clear for a deduction)", chkIsincome, "isincome").CaptionAt(TCaptionPlace::Own);
  f.Add("Employee's &EPF", chkIseeepf, "iseeepf").CaptionAt(TCaptionPlace::Own);
  f.Add("Employer's E&PF", chkIserepf, "iserepf").CaptionAt(TCaptionPlace::Own);
  f.Add("Employee's &SOCSO", chkIseesocso, "iseesocso").CaptionAt(TCaptionPlace::Own);
  f.Add("Employer's S&OCSO", chkIsersocso, "isersocso").CaptionAt(TCaptionPlace::Own);
  f.Add("Income &Tax (PCB)", chkIspcb, "ispcb").CaptionAt(TCaptionPlace::Own);
}

// Code and description have no default, as both must be entered. A new code starts as income with
// every contribution and tax box ticked, so a deduction needs its boxes cleared by hand.
std::map<std::string, Variant> TfrmIddet::Defaults() const {
  return {{"ums", Variant("EACH")},         {"isincome", Variant(true)}, {"iseeepf", Variant(true)},
          {"iserepf", Variant(true)},       {"iseesocso", Variant(true)}, {"isersocso", Variant(true)},
          {"ispcb", Variant(true)}};
}

}  // namespace tb::claims
