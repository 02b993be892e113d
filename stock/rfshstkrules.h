// The texts of the stock-cost refresh screen. The replay itself (how a movement is costed, the
// replay of one item) is app/posting/costreplay.h, shared with the ledger rebuild.
#pragma once

#include "app/posting/costreplay.h"

namespace tb::stock {

inline constexpr const char* SRefreshCaption = "Refresh Stock Costs";
inline constexpr const char* SRefreshDone = "Stock Costs Refreshed Successfully";
inline constexpr const char* SRefreshFailed =
    "The stock costs could not be refreshed at this time. Please try again later.";

}  // namespace tb::stock
