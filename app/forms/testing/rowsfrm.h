// A debtor-like entry form of the tests' own laid out only by the field rows: a "Details" group
// box of two columns, a page control with a "Terms" page, and Save/Cancel at the bottom right.
// No pixel is written here; the rows place every field and LayoutDialog the blocks and buttons.
#pragma once

#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"

namespace tb::formtest {

class TfrmRows : public TEntryForm {
 public:
  TGroupBox grpDetails{this, "grpDetails"};
  TEdit edtCode{&grpDetails, "edtCode"};
  TEdit edtName{&grpDetails, "edtName"};
  TEdit edtAddr1{&grpDetails, "edtAddr1"};
  TEdit edtAddr2{&grpDetails, "edtAddr2"};
  TEdit edtTel{&grpDetails, "edtTel"};
  TEdit edtFax{&grpDetails, "edtFax"};
  TCheckBox chkActive{&grpDetails, "chkActive"};
  TPageControl pgcMore{this, "pgcMore"};
  TTabSheet tabTerms{&pgcMore, "tabTerms"};
  TMoneyEdit mnyLimit{&tabTerms, "mnyLimit"};
  TSpinEdit spnDays{&tabTerms, "spnDays"};
  TDateEdit datOpened{&tabTerms, "datOpened"};
  TComboBox cboArea{&tabTerms, "cboArea"};
  TRadioGroup rgpKind{&tabTerms, "rgpKind"};
  TMemo memNote{&tabTerms, "memNote"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  TfrmRows() : TEntryForm("frmRows") {
    SetBorderStyle(TBorderStyle::Single);
    grpDetails.SetCaption("Details");
    tabTerms.SetCaption("Terms");
    rgpKind.SetItems({"Debtor", "Creditor", "Both"});
    cboArea.SetItems({"NORTH", "SOUTH", "EAST", "WEST"});
    const auto notBlank = [](TControl& c, const char* message) {
      return [&c, message] { return c.Text().empty() ? std::string(message) : std::string(); };
    };
    fields.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked(notBlank(edtCode, "Code cannot be blank"));
    fields.Add("&Name:", edtName, "name").At(0, 1).Checked(notBlank(edtName, "Name cannot be blank"));
    fields.Add("&Address:", edtAddr1, "addr1").At(1, 0, 2);
    fields.Add("", edtAddr2, "addr2").At(2, 0, 2);
    fields.Add("&Telephone:", edtTel, "tel").At(3, 0);
    fields.Add("&Fax:", edtFax, "fax").At(3, 1);
    fields.Add("Act&ive", chkActive, "active").At(4, 0);
    fields.Add("Credit &Limit:", mnyLimit, "creditlimit").Width(TFieldWidth::Amount);
    fields.Add("Terms (&Days):", spnDays, "terms").Width(TFieldWidth::Short);
    fields.Add("&Opened:", datOpened, "opened").Width(TFieldWidth::Date);
    fields.Add("A&rea:", cboArea, "area").Width(TFieldWidth::Code);
    fields.Add("Kind", rgpKind, "kind").At(0, 1).Lines(3);
    fields.Add("N&ote:", memNote, "note").At(3, 1).Lines(2);
    fields.Arrange();
    fields.FitPages(pgcMore);
    cmdOK.SetCaption("Sa&ve");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.SetModalResult(TModalResult::Cancel);
    LayoutDialog(*this, fields.Grid(), {&grpDetails, &pgcMore}, {&cmdOK, &cmdCancel});
    SetSaveButton(cmdOK);
    AddFields(fields);
    SetCaption("Rows Sample");
  }
};

}  // namespace tb::formtest
