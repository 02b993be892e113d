// TfrmEmpdet, "Employee Data": one employee (`employee`): number, name, address, identity and
// tax numbers, position, dates of birth, joining and leaving, and the basic salary. The number
// is upper case, required and unique; the name is required. The claims, the expense limits and
// the payroll mapping choose their employees from these rows. A TRowForm (rowform.h).
//
// User-interface thread only; the form owns its controls.
#pragma once

#include "claims/rowform.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/lists.h"

namespace tb::claims {

inline constexpr const char* SEmployeeNotSaved =
    "This employee could not be saved at this time. Please try again later.";
inline constexpr const char* SEmployeeCodeBlank = "Code cannot be blank";
inline constexpr const char* SEmployeeNameBlank = "Name cannot be blank";

class TfrmEmpdet : public TRowForm {
 public:
  // record: the employee to change or display (0 when adding).
  TfrmEmpdet(TEntryMode mode, int32_t record);

  TEdit edtEno{&grpData, "edtEno"};
  TEdit edtEname{&grpData, "edtEname"};
  TEdit edtEposition{&grpData, "edtEposition"};
  TEdit edtEadd1{&grpData, "edtEadd1"};
  TEdit edtEadd2{&grpData, "edtEadd2"};
  TEdit edtEadd3{&grpData, "edtEadd3"};
  TComboBox cboEsex{&grpData, "cboEsex"};
  TEdit edtEmstat{&grpData, "edtEmstat"};
  TDateEdit datEbdate{&grpData, "datEbdate"};
  TDateEdit datEjoin{&grpData, "datEjoin"};
  TDateEdit datEleft{&grpData, "datEleft"};
  TMoneyEdit edtEbasic{&grpData, "edtEbasic"};
  TEdit edtEnewicno{&grpData, "edtEnewicno"};
  TEdit edtEoldicno{&grpData, "edtEoldicno"};
  TEdit edtEpassport{&grpData, "edtEpassport"};
  TEdit edtEitaxno{&grpData, "edtEitaxno"};
  TEdit edtEepfno{&grpData, "edtEepfno"};
  TEdit edtEsocsono{&grpData, "edtEsocsono"};
  TEdit edtEbankno{&grpData, "edtEbankno"};

 protected:
  void DeclareRows() override;
  std::map<std::string, Variant> Defaults() const override;
  TControl& FirstField() override { return edtEno; }
};

}  // namespace tb::claims
