#include "app/posting/testing/postdocs.h"

#include <chrono>
#include <thread>

#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratypes.h"

namespace tb::testing_posting {

const std::vector<std::string>& InvoiceTables() {
  static const std::vector<std::string> tables = {"gledger", "arledger", "stokmove", "stokdat",
                                                  "salesdet"};
  return tables;
}

void PostInvoiceRows(const TInvoice& inv) {
  const Variant date = Variant::FromDate(inv.Date);
  Currency total;
  for (size_t i = 0; i < inv.Lines.size(); ++i) {
    const TInvoiceLine& line = inv.Lines[i];
    const auto lineRecord = static_cast<int32_t>(i + 1);
    total += line.Amount;
    PostGeneralLedger({Variant(inv.SalesAccount), date, Variant(inv.Number), Variant(""),
                       Variant("TEST DEBTOR"), Variant(""), Variant(Currency{}),
                       Variant(line.Amount), Variant(Currency{}), Variant(Currency{}),
                       Variant(int32_t{0}), Variant("INV"), Variant(inv.Record),
                       Variant(lineRecord), Variant(false), Variant(int32_t{0}),
                       Variant(int32_t{1})});
    PostArApLedger({Variant(inv.Party), date, Variant(inv.Number), Variant(inv.Number),
                    Variant(""), Variant(Currency{}), Variant(line.Amount), Variant(Currency{}),
                    Variant("INV"), Variant(inv.Record), Variant(lineRecord), Variant(false),
                    Variant(int32_t{0}), Variant("ar")});
    PostStockMovement({Variant(line.Item), Variant(inv.Party), date, Variant::FromDate(0),
                       Variant(inv.Number), Variant("TEST DEBTOR"), Variant(Currency{}),
                       Variant(line.Qty), Variant(Currency{}), Variant(Currency{}),
                       Variant(Currency{}), Variant(line.Amount), Variant("INV"),
                       Variant(inv.Record), Variant(lineRecord), Variant(false),
                       Variant(Currency{}), Variant(int32_t{0})});
  }
  PostGeneralLedger({Variant(inv.ControlAccount), date, Variant(inv.Number), Variant(""),
                     Variant("TEST DEBTOR"), Variant(""), Variant(total), Variant(Currency{}),
                     Variant(Currency{}), Variant(Currency{}), Variant(int32_t{0}),
                     Variant("INV"), Variant(inv.Record), Variant(int32_t{0}), Variant(false),
                     Variant(int32_t{0}), Variant(int32_t{1})});
}

void UnpostInvoiceRows(int32_t record, bool doDelete) {
  UnpostStockMovements("INV", record, doDelete);
  UnpostArApLedger({Variant("INV"), Variant(record), Variant(int32_t{0}), Variant(doDelete)});
  UnpostGeneralLedger("INV", record, doDelete);
}

void PostInvoice(const TInvoice& invoice, int attempts) {
  for (int attempt = 1;; ++attempt) {
    try {
      InCompanyTransaction(InvoiceTables(), [&] { PostInvoiceRows(invoice); });
      return;
    } catch (const ETabraEngineError& e) {
      const bool locked = e.ErrorCode() == kTableLockedCode || e.ErrorCode() == kRecordLockedCode;
      if (!locked || attempt >= attempts) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    }
  }
}

}  // namespace tb::testing_posting
