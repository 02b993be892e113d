// TfrmPricechk, the price check of the line dialog ("Price Check"): the ten most recent
// documents of the kind holding a line of the stock item in CurrentItemCode, of any party, newest
// first. "&Select Unit Price" (also Enter and a double click) hands the row's unit price back,
// "Select &All Amounts" also its quantity and discounts, through the PriceCheck* settings slots;
// "Close" (Esc) hands nothing back (DialogResult 2). The list is the shared query qryPricechk,
// its text restored when the dialog closes. User-interface thread.
#pragma once

#include <string>

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"

namespace tb::documents {

class TfrmPricechk : public TScreenForm {
 public:
  TfrmPricechk();
  ~TfrmPricechk() override;

  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdPrice{this, "cmdPrice"};
  TButton cmdAll{this, "cmdAll"};
  TButton cmdClose{this, "cmdClose"};

  // Stores the current row's amounts (all of them, or only the unit price) and closes; nothing
  // is stored when there is no row.
  void Choose(bool all);

 protected:
  void FirstShow() override;

 private:
  std::string savedSql_;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
