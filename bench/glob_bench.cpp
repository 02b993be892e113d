// The opening-balance save over a company starting with 500 GL opening lines and 20,000 open
// invoices of its debtors and creditors: the previous opening rows of the three ledgers removed,
// the new ones posted, each invoice's outstanding amount checked, all in one transaction, as the
// GL opening balances form's Save runs it.
//
//   BM_SaveOpeningBalances/20000/500  one save replacing an earlier one of the same size;
//                                     counters: items_per_second, gauge_updates (calls of the
//                                     gauge) and longest_still_ms (the longest time the gauge
//                                     did not move: the form must look alive throughout)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/forms/savetx.h"
#include "bench/benchcompany.h"
#include "ledger/globsave.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using TOpeningCompany = bench::TBenchTables;

// items party items (three quarters debtors' invoices, the rest creditors', ten per party) and
// glLines GL lines that balance (the last line takes the difference).
ledger::TOpeningBalances Books(int items, int glLines) {
  ledger::TOpeningBalances b;
  b.Date = EncodeDate(2026, 3, 31);
  b.Caption = "Manage GL Opening Balances";
  Currency net;
  for (int i = 0; i < glLines - 1; ++i) {
    const Currency amount = Currency::FromRaw(int64_t{10000} * (1000 + 37 * i));
    ledger::TGlOpeningLine line{.Account = 1 + i, .Tranno = "*B/F*", .ShortDesc = "Opening Balance",
                                .Desc = "Opening Balance"};
    (i % 2 == 0 ? line.Debit : line.Credit) = amount;
    net += i % 2 == 0 ? amount : -amount;
    b.Gl.push_back(line);
  }
  ledger::TGlOpeningLine last{.Account = glLines, .Tranno = "*B/F*", .ShortDesc = "Opening Balance",
                              .Desc = "Opening Balance"};
  (net.Value > 0 ? last.Credit : last.Debit) = net.Value > 0 ? net : -net;
  b.Gl.push_back(last);
  const int debtorItems = items * 3 / 4;
  for (int i = 0; i < items; ++i) {
    const bool debtor = i < debtorItems;
    const Currency amount = Currency::FromRaw(int64_t{100} * (10000 + 13 * i));
    ledger::TPartyOpeningLine line{.Party = 1 + i / 10, .Date = EncodeDate(2026, 1 + i % 3, 1 + i % 28),
                                   .InvoiceRef = "INV-" + std::to_string(i), .Debit = debtor ? amount : -amount};
    (debtor ? b.Debtors : b.Creditors).push_back(line);
  }
  return b;
}

void BM_SaveOpeningBalances(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int glLines = static_cast<int>(state.range(1));
  TOpeningCompany company;
  const ledger::TOpeningBalances books = Books(items, glLines);
  // An earlier save of the same size: the measured one replaces its rows.
  if (!SaveInTransaction(ledger::OpeningBalanceTables(), [&] { ledger::WriteOpeningBalances(books); }, "not saved")) {
    state.SkipWithError("the first save failed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  int64_t updates = 0;
  Clock::duration longest{};
  Clock::time_point last = Clock::now();
  const ledger::TOpeningProgress progress{.Gauge = [&](int64_t, int64_t) {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
    ++updates;
  }};
  bool saved = false;
  for (auto _ : state) {
    last = Clock::now();
    saved = SaveInTransaction(ledger::OpeningBalanceTables(),
                              [&] { ledger::WriteOpeningBalances(books, progress); }, "not saved");
    longest = std::max(longest, Clock::now() - last);
  }
  if (!saved) state.SkipWithError("the save failed");
  state.counters["items_per_second"] =
      benchmark::Counter(static_cast<double>(items) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["gauge_updates"] = static_cast<double>(updates);
  state.counters["longest_still_ms"] =
      std::chrono::duration<double, std::milli>(longest).count();
}
BENCHMARK(BM_SaveOpeningBalances)->Args({20000, 500})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb
