// TfrmPaymap, "Manage Payroll Mapping Table": the list of the mappings of employees to payroll
// income and deduction codes (`paymap`), opened with PayrollMappingTableManage. Add, Change and
// Display open the mapping form (TfrmPaymapdet, paymapd.h); Delete removes the current mapping
// after the question (its processing periods stay, as nothing reads them without it).
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"

namespace tb::claims {

inline constexpr const char* SDeletePayrollMapping = "Are you sure you want to delete this payroll mapping record?";

class TfrmPaymap : public TBrowseForm {
 public:
  TfrmPaymap();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
};

}  // namespace tb::claims
