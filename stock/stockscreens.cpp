#include "stock/stockscreens.h"

#include "app/forms/screens.h"

namespace tb::stock {

void RegisterStockScreens() {
}

}  // namespace tb::stock
