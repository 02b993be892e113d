// The document save: a debtors' invoice of 10 lines (10 items, two sales accounts, 6 % GST)
// saved as the entry form's Save saves it, on a company whose ledgers already hold 100,000 rows
// (gledger, arledger and stokmove together): the number drawn, header and lines written, the
// party row, 10 stock movements and the GL rows posted, the user-log row, one transaction
// committed with a forced flush.
//
//   BM_SaveInvoice        one new invoice per iteration (median over the repetitions)
//   BM_ChangeInvoice      the same invoice saved again: its rows reversed and posted anew
//   BM_ThousandSaves      1,000 new invoices in a row; the counters compare the mean of the first
//                         and the last hundred saves (drift)
//   BM_SaveOverLedgers/<rows>  one new invoice per iteration on a company whose ledgers hold
//                         10,000, 100,000 or 1,000,000 rows: a save touches a fixed number of
//                         rows, so its time stays flat whatever the history
//
// Goal: a save in 50 ms or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "bench/documentsbench.h"
#include "documents/salesdetsave.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

constexpr int kLines = 10;
constexpr int kLedgerRows = 100000;

class TSaveWorld {
 public:
  explicit TSaveWorld(int ledgerRows) : ledgerRows_(ledgerRows) {
    for (const char* code : {"3000", "5000", "5100", "2100", "7000"}) {
      Exec("insert into glac (glcode, glname) values (:c, :c)", {{"c", Variant(code)}});
    }
    auto account = [](const char* code) {
      return IntOf("select record from glac where glcode=:c", {{"c", Variant(code)}});
    };
    ctrl_ = account("3000");
    sales_ = account("5000");
    other_ = account("5100");
    Exec("update prefer set defdrctrl=:a, defdiscallowed=:b, defroundingadj=:b, postnetsales=False, "
         "invprefix='INV', nextinvno=1, invlpad=6",
         {{"a", Variant(ctrl_)}, {"b", Variant(account("7000"))}});
    Exec("insert into taxcode (code, rate, glrecno) values ('SR', 6, :g)", {{"g", Variant(account("2100"))}});
    tax_ = IntOf("select record from taxcode where code='SR'");
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'BENCH DEBTOR')");
    batch_ = company_.AddBatch("DI", "MAR");
    InCompanyTransaction({}, [&] {
      auto q = NewQuery();
      for (int i = 0; i < kLines; ++i) {
        SetQuerySql(*q, "insert into stokdat (code, name, qtyonhand) values (:c, :c, 1000000)",
                    {{"c", Variant("ITEM" + std::to_string(i))}});
        q->ExecSQL();
      }
      // The history: a third of the rows in each ledger.
      for (int i = 0; i < ledgerRows_ / 3; ++i) {
        const TSqlArgs args = {{"n", Variant(i)}, {"c", Variant("OLD" + std::to_string(i))}};
        SetQuerySql(*q, "insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, tranrecno) values "
                        "(1, '2025-06-01', :c, 1.00, 0.00, 'INV', :n)", args);
        q->ExecSQL();
        SetQuerySql(*q, "insert into arledger (arprecno, trandate, invref, debit, trantype, tranrecno) values "
                        "(1, '2025-06-01', :c, 1.00, 'INV', :n)", args);
        q->ExecSQL();
        SetQuerySql(*q, "insert into stokmove (stkrecno, trandate, ref, qty, trantype, tranrecno) values "
                        "(1, '2025-06-01', :c, 1, 'INV', :n)", args);
        q->ExecSQL();
      }
    });
    first_ = IntOf("select min(record) from stokdat where code like 'ITEM%'");
  }

  int LedgerRows() const { return ledgerRows_; }

  TSalesdetSaveInput Invoice(int shift) const {
    TSalesdetSaveInput in;
    in.Kind = TDocKindId::DebtorInvoice;
    in.LogModule = "Debtors' Invoices";
    in.Header = {.Date = EncodeDate(2026, 3, 10), .PartyCode = "D001", .Batch = batch_};
    for (int i = 0; i < kLines; ++i) {
      const Currency qty = Currency::FromInt(1 + (i + shift) % 4);
      const Currency price = Currency::FromRaw((1000 + i * 125) * 100);
      const Currency gross = qty * price;
      const Currency tax = Currency::FromRaw((gross.Value * 6 / 100 + 50) / 100 * 100);
      in.Lines.push_back({.Account = i % 2 == 0 ? sales_ : other_,
                          .Item = first_ + i,
                          .Qty = qty,
                          .UnitPrice = price,
                          .Gross = gross,
                          .Total = gross + tax,
                          .Tax = tax,
                          .TaxCode = tax_});
      in.Gross += gross;
      in.LineTax += tax;
    }
    in.Net = in.Gross + in.LineTax;
    return in;
  }

 private:
  int ledgerRows_;
  bench_documents::TBenchCompany company_;
  int32_t ctrl_ = 0, sales_ = 0, other_ = 0, tax_ = 0, batch_ = 0, first_ = 0;
};

// The company of the given history, made afresh when another size is asked for (one company at a
// time: the data modules are the program's own).
// The world goes at exit before the engine's own statics, which its first making made after the
// holder: an exit handler registered once the first world stands runs ahead of their destructors.
std::unique_ptr<TSaveWorld>& WorldSlot() {
  static std::unique_ptr<TSaveWorld> world;
  return world;
}
TSaveWorld& World(int ledgerRows = kLedgerRows) {
  std::unique_ptr<TSaveWorld>& world = WorldSlot();
  if (!world || world->LedgerRows() != ledgerRows) {
    world.reset();
    world = std::make_unique<TSaveWorld>(ledgerRows);
    static const bool dropAtExit = [] { return std::atexit([] { WorldSlot().reset(); }) == 0; }();
    (void)dropAtExit;
  }
  return *world;
}

void BM_SaveInvoice(benchmark::State& state) {
  TSaveWorld& world = World();
  const TSalesdetSaveInput in = world.Invoice(0);
  for (auto _ : state) {
    if (!SaveSalesDocument(in).NumberAssigned) state.SkipWithError("no number was drawn");
  }
}
BENCHMARK(BM_SaveInvoice)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->UseRealTime();

void BM_ChangeInvoice(benchmark::State& state) {
  TSaveWorld& world = World();
  TSalesdetSaveInput in = world.Invoice(0);
  const TSalesdetSaveResult saved = SaveSalesDocument(in);
  in.Mode = TSalesdetMode::Changing;
  in.Record = saved.Record;
  in.Header.Number = saved.Number;
  for (auto _ : state) SaveSalesDocument(in);
}
BENCHMARK(BM_ChangeInvoice)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->UseRealTime();

void BM_ThousandSaves(benchmark::State& state) {
  TSaveWorld& world = World();
  const TSalesdetSaveInput in = world.Invoice(1);
  for (auto _ : state) {
    std::vector<double> ms;
    for (int i = 0; i < 1000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      SaveSalesDocument(in);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double first = 0, last = 0;
    for (int i = 0; i < 100; ++i) {
      first += ms[static_cast<size_t>(i)];
      last += ms[ms.size() - 100 + static_cast<size_t>(i)];
    }
    state.counters["first100_ms"] = first / 100;
    state.counters["last100_ms"] = last / 100;
  }
}
BENCHMARK(BM_ThousandSaves)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SaveOverLedgers(benchmark::State& state) {
  TSaveWorld& world = World(static_cast<int>(state.range(0)));
  const TSalesdetSaveInput in = world.Invoice(2);
  SaveSalesDocument(in);  // the first save opens the tables
  for (auto _ : state) {
    if (!SaveSalesDocument(in).NumberAssigned) state.SkipWithError("no number was drawn");
  }
}
BENCHMARK(BM_SaveOverLedgers)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tb::documents
