// TfrmEmpbrow, "Manage Employee Data": the list of the employees (`employee`), opened by the
// main window with EmployeeDataManage; TfrmIdbrow, "Manage Income And Deduction Codes": the list
// of the payroll mapping's income and deduction codes (`idcode`), opened with
// IncomeAndDeductionCodesManage. Add, Change and Display open the row's detail form (empdet.h,
// iddet.h); Delete refuses a record that claims, expense limits or the payroll mapping use. Each
// list checks its one module code for every command (the catalogue has no codes of their own
// for the commands).
//
// Ownership: the list base owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"

namespace tb::claims {

class TfrmEmpbrow : public TBrowseForm {
 public:
  TfrmEmpbrow();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::string DeleteRefusal(int32_t key) override;
};

class TfrmIdbrow : public TBrowseForm {
 public:
  TfrmIdbrow();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::string DeleteRefusal(int32_t key) override;
};

}  // namespace tb::claims
