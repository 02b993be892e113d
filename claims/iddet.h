// TfrmIddet, "Income/Deduction Code Data": one income or deduction code of the payroll mapping
// (`idcode`): code, description, unit and what the amounts of the code count towards (employee's
// and employer's EPF and SOCSO, income tax) and whether it is an income or a deduction. The
// code is upper case, required and unique. A TRowForm (rowform.h).
//
// User-interface thread only; the form owns its controls.
#pragma once

#include "claims/rowform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"

namespace tb::claims {

inline constexpr const char* SIdcodeNotSaved =
    "This income/deduction code could not be saved at this time. Please try again later.";

class TfrmIddet : public TRowForm {
 public:
  // record: the code to change or display (0 when adding).
  TfrmIddet(TEntryMode mode, int32_t record);

  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtDesc{&grpData, "edtDesc"};
  TEdit edtUms{&grpData, "edtUms"};
  TCheckBox chkIsincome{&grpData, "chkIsincome"};
  TCheckBox chkIseeepf{&grpData, "chkIseeepf"};
  TCheckBox chkIserepf{&grpData, "chkIserepf"};
  TCheckBox chkIseesocso{&grpData, "chkIseesocso"};
  TCheckBox chkIsersocso{&grpData, "chkIsersocso"};
  TCheckBox chkIspcb{&grpData, "chkIspcb"};

 protected:
  void DeclareRows() override;
  std::map<std::string, Variant> Defaults() const override;
  TControl& FirstField() override { return edtCode; }
};

}  // namespace tb::claims
