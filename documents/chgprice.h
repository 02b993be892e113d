// TfrmChgprice, "Change Stock Prices": sets one new price on every price row of a stock item,
// for all debtors, salesmen and dates. The code must name an item ("Field cannot be blank",
// "Code is not valid"; its name shows beside it, "Unknown Code" otherwise) and the new price
// must be above 0 ("New price must be more than 0.00"). User-interface thread only; the form
// owns its controls.
#pragma once

#include "documents/pricebulk.h"
#include "platform/ui/edits.h"

namespace tb::documents {

class TfrmChgprice : public TPriceBulkForm {
 public:
  TfrmChgprice();

  TGroupBox grpData{this, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TEdit edtPrice{&grpData, "edtPrice"};

  std::string CheckCode();
  std::string CheckPrice();
  void cmdOKClick() override;

 protected:
  void FirstShow() override;
};

// The name shown beside a stock code field: "Unknown Code" when the code is empty or unknown.
std::string StockNameOf(const std::string& code);
// A stock code field's message: blank, unknown, or "" when it names an item.
std::string StockCodeMessage(const std::string& code);

}  // namespace tb::documents
