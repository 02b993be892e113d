/*
 * Enters the stock forms in the form registry, two of them here under their class names and the
 * rest through the registration functions of their own modules.
 */
#include "stock/stockscreens.h"

#include "app/forms/screens.h"
#include "stock/csn.h"
#include "stock/gencsn.h"
#include "stock/getcsncsale.h"
#include "stock/impcsn.h"
#include "stock/rfshstk.h"
#include "stock/stockdet.h"
#include "stock/stkob.h"

namespace tb::stock {

void RegisterStockScreens() {
  RegisterForm<TfrmRfshstk>("TfrmRfshstk");
  RegisterForm<TfrmStockdet>("TfrmStockdet");
  RegisterStkobScreens();
  RegisterConsignmentScreens();
  RegisterGencsnScreen();
  RegisterCreditorConsignmentSaleScreens();
  RegisterImpcsnScreen();
}

}  // namespace tb::stock
