// TfrmExbrow, "Manage Expense Limits": the expense limits grouped by employee, opening the limit
// form (exlimitd.h) to add, change or show one, the global change of dates and amounts
// (exdate.h) and the list of limits. A limit is deleted only while no claim line of its employee
// uses its account.
//
// Ownership: the list base owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"

namespace tb::claims {

class TfrmExbrow : public TBrowseForm {
 public:
  TfrmExbrow();

  TButton cmdList{this, "cmdList"};
  TButton cmdDates{this, "cmdDates"};

  void List();
  void Dates();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  std::string DeleteRefusal(int32_t key) override;
  void FirstShow() override;
};

}  // namespace tb::claims
