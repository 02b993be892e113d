/*
 * Runs the stock cost recomputation with the module's own option, progress and count types,
 * copying them across; a null progress is passed on as null.
 */
#include "stock/rfshcost.h"

#include "app/posting/costrefresh.h"

namespace tb::stock {

TRefreshCount RefreshStockCosts(const TRefreshOptions& options, const TProgressSink* progress) {
  TCostProgress sink;
  if (progress != nullptr) {
    sink.Status = progress->Status;
    sink.Gauge = progress->Gauge;
  }
  const TCostRefreshCount n = RecomputeStockCosts(options.AllItems, progress != nullptr ? &sink : nullptr);
  return {.Items = n.Items, .Movements = n.Movements};
}

}  // namespace tb::stock
