// TfrmSohlp, the list of open sales orders ("List Of Open Sales Orders"): the orders neither
// cancelled nor complete, with the debtor's code and name, in the shared query qryOrder (opened
// at show, closed at close). "&Select", a double click or Enter hand the chosen order's record
// back through LookupChosenCode; opened with Tag OpenSalesOrdersDisplay (from the main window)
// the list only shows. User-interface thread.
#pragma once

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"

namespace tb::documents {

class TfrmSohlp : public TScreenForm {
 public:
  TfrmSohlp();
  ~TfrmSohlp() override;

  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdSelect{this, "cmdSelect"};
  TButton cmdClose{this, "cmdClose"};

  void cmdSelectClick();

 protected:
  void FirstShow() override;

 private:
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
