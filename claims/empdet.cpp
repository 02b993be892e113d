/*
 * Describes the employee form to its row-form base, which does the loading and saving. The
 * constructor names the table, the code column and the log module and sets what each edit accepts;
 * DeclareRows then ties each control to its column and place, with checks on the number and the
 * name. Defaults supplies the starting values of a new employee.
 */
#include "claims/empdet.h"

#include "app/data/settings.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

TfrmEmpdet::TfrmEmpdet(TEntryMode mode, int32_t record)
    : TRowForm("frmEmpdet",
               {.Table = "employee", .Title = "Employee Data", .LogModule = "Employee Data", .CodeColumn = "eno",
                .Refusal = SEmployeeNotSaved},
               mode, record) {
  edtEno.SetCharCase(TEditCharCase::UpperCase);
  edtEno.SetMaxLength(15);
  edtEname.SetMaxLength(50);
  edtEposition.SetMaxLength(40);
  for (TEdit* e : {&edtEadd1, &edtEadd2, &edtEadd3}) e->SetMaxLength(50);
  // A drop-down list takes no free typing, so the user can choose only M or F.
  cboEsex.SetStyle(TComboStyle::DropDownList);
  cboEsex.AddItem("M");
  cboEsex.AddItem("F");
  edtEmstat.SetCharCase(TEditCharCase::UpperCase);
  edtEmstat.SetMaxLength(2);
  edtEnewicno.SetMaxLength(15);
  edtEoldicno.SetMaxLength(10);
  edtEpassport.SetMaxLength(20);
  edtEitaxno.SetMaxLength(20);
  edtEepfno.SetMaxLength(10);
  edtEsocsono.SetMaxLength(10);
  edtEbankno.SetMaxLength(20);
}

void TfrmEmpdet::DeclareRows() {
  TFieldSet& f = Fields();
  // A check returns the message to show, or "" when the field is good. This one covers both a
  // blank number, with the text passed in, and one that another employee has.
  f.Add("Employee &No.:", edtEno, "eno").At(0, 0).Width(TFieldWidth::Code).Checked([this] {
    return UniqueCodeMessage("eno", edtEno.Text(), SEmployeeCodeBlank);
  });
  // The name is trimmed before the test, so a name of spaces alone counts as blank.
  f.Add("&Name:", edtEname, "ename").At(1, 0, 2).Checked([this] {
    return Trim(edtEname.Text()).empty() ? std::string(SEmployeeNameBlank) : std::string();
  });
  f.Add("&Position:", edtEposition, "eposition").At(2, 0, 2);
  f.Add("&Address:", edtEadd1, "eadd1").At(3, 0, 2);
  // The second and third address lines have no caption, so they read as a continuation of the one
  // above.
  f.Add("", edtEadd2, "eadd2").At(4, 0, 2);
  f.Add("", edtEadd3, "eadd3").At(5, 0, 2);
  // From here to grid row 11 two fields share each row, the second number of At choosing the left
  // or right half.
  f.Add("Se&x:", cboEsex, "esex").At(6, 0).Width(TFieldWidth::Short);
  f.Add("&Marital Status:", edtEmstat, "emstat").At(6, 1).Width(TFieldWidth::Short);
  f.Add("Date of &Birth:", datEbdate, "ebdate").At(7, 0).Width(TFieldWidth::Date);
  f.Add("Basic &Salary:", edtEbasic, "ebasic").At(7, 1).Width(TFieldWidth::Amount);
  f.Add("Date &Joined:", datEjoin, "ejoin").At(8, 0).Width(TFieldWidth::Date);
  f.Add("Date &Left:", datEleft, "eleft").At(8, 1).Width(TFieldWidth::Date);
  f.Add("New &I/C No.:", edtEnewicno, "enewicno").At(9, 0);
  f.Add("Old I/C No.:", edtEoldicno, "eoldicno").At(9, 1);
  f.Add("Passport No.:", edtEpassport, "epassport").At(10, 0);
  f.Add("Income &Tax No.:", edtEitaxno, "eitaxno").At(10, 1);
  f.Add("&EPF No.:", edtEepfno, "eepfno").At(11, 0);
  f.Add("S&OCSO No.:", edtEsocsono, "esocsono").At(11, 1);
  f.Add("Ban&k Account:", edtEbankno, "ebankno").At(12, 0);
}

// The keys are column names and must match those given in DeclareRows. A new employee starts as M,
// joined on the program date, with a basic salary of 1.
std::map<std::string, Variant> TfrmEmpdet::Defaults() const {
  return {{"esex", Variant("M")}, {"ejoin", Variant::FromDate(ProgramDate)}, {"ebasic", Variant(Currency::FromInt(1))}};
}

}  // namespace tb::claims
