/*
 * Looks a stock item up on the shared open table and leaves the table's index as it was.
 */
#include "app/posting/stockitem.h"

#include <string>

#include "app/data/dtamod.h"
#include "platform/rtl/cleanup.h"

namespace tb {

bool OnStockItem(int32_t stkrecno, const std::function<void(TtblStokdat&)>& fn) {
  TtblStokdat& t = dtaMod->tblStokdat;
  const std::string savedIndex = t.IndexName();
  auto restore = ScopeExit([&] {
    // With "record" already current nothing switches back, so fn must post its own edits.
    if (t.IndexName() != savedIndex) t.SetIndexName(savedIndex);
  });
  if (t.IndexName() != "record") t.SetIndexName("record");
  if (!t.FindKey({Variant(stkrecno)})) return false;
  fn(t);
  return true;
}

}  // namespace tb
