// Items to invoice at scale: 10,000 items of 1,000 debtors (and the first run's own debtor; 10 each: 6 consolidated over two stock
// items, 4 not) made into invoices by Create, then numbered and posted by "P&ost To"'s posting in
// one transaction, as the manager runs it.
//
//   BM_CreateAndPost   one round per iteration on a fresh set of items; counters: the seconds of
//                      Create and of the posting, and the posted lines per second
//
// Goals: Create under 10 s; posting at least 1,000 lines per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "bench/documentsbench.h"
#include "documents/createdpost.h"
#include "documents/item2invbrules.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

// A TItemWorld sets up the accounts, settings, tax code, stock items and debtors once, and its
// RecordItems adds a fresh set of items before each round. The round keeps a fixed order: Create
// makes invoices, the benchmark finds them through the batch !!TEMP and lists them in a
// TCreatedPosting, and the posting runs on that list with the world's own batch as target. Four
// clock readings split the round, so the lookups between Create and the posting count in neither
// of the two seconds counters.
constexpr int kDebtors = 1000;
constexpr int kItemsPerDebtor = 10;

class TItemWorld {
 public:
  TItemWorld() {
    // The accounts come first because the settings and the tax code below refer to them by record
    // number, which the lambda looks up by code.
    for (const char* code : {"3000", "5000", "2100", "7000"}) {
      Exec("insert into glac (glcode, glname) values (:c, :c)", {{"c", Variant(code)}});
    }
    auto account = [](const char* code) {
      return IntOf("select record from glac where glcode=:c", {{"c", Variant(code)}});
    };
    sales_ = account("5000");
    Exec("update prefer set defdrctrl=:a, defdiscallowed=:b, postnetsales=False, invprefix='INV', nextinvno=1, "
         "invlpad=6",
         {{"a", Variant(account("3000"))}, {"b", Variant(account("7000"))}});
    // The rate agrees with the fixed amounts RecordItems writes: 2 at 50 is 100, 6 percent of that
    // is 6, and the total is 106.
    Exec("insert into taxcode (code, rate, glrecno) values ('SR', 6, :g)", {{"g", Variant(account("2100"))}});
    tax_ = IntOf("select record from taxcode where code='SR'");
    target_ = company_.AddBatch("DI", "MAR");
    // The two stock items and all the debtors go in under one transaction instead of one for each
    // insert.
    InCompanyTransaction({}, [&] {
      auto q = NewQuery();
      for (int i = 0; i < 2; ++i) {
        SetQuerySql(*q, "insert into stokdat (code, name, qtyonhand) values (:c, :c, 1000000)",
                    {{"c", Variant("ITEM" + std::to_string(i))}});
        q->ExecSQL();
      }
      for (int d = 0; d < kDebtors; ++d) {
        SetQuerySql(*q, "insert into ardata (arpcode, arpname) values (:c, :c)",
                    {{"c", Variant("D" + std::to_string(10000 + d))}});
        q->ExecSQL();
      }
    });
    // The order matters, since RecordItems picks by i % 2: even items take ITEM0 and odd ones
    // ITEM1.
    items_ = {IntOf("select record from stokdat where code='ITEM0'"), IntOf("select record from stokdat where code='ITEM1'")};
  }

  void RecordItems() {
    InCompanyTransaction({"item2inv"}, [&] {
      auto q = NewQuery();
      // The debtors are read back instead of counted up to kDebtors, so that a debtor the company
      // already had gets its ten items too.
      SetQuerySql(*q, "select record from ardata order by record");
      q->Open();
      std::vector<int32_t> debtors;
      for (; !q->Eof(); q->Next()) debtors.push_back(q->Fields()[0]->AsInteger());
      auto ins = NewQuery();
      for (int32_t debtor : debtors) {
        for (int i = 0; i < kItemsPerDebtor; ++i) {
          // Items 0 to 5 have consol set and fall three to each stock item; items 6 to 9 have it
          // clear and fall two to each.
          SetQuerySql(*ins,
                      "insert into item2inv (arprecno, date, ref, glrecno, stkrecno, taxrecno, maindesc, qty, unitp, "
                      "grossamt, taxamt, total, consol) values (:a, '2026-03-02', 'R', :g, :s, :t, 'Item', 2, 50, "
                      "100, 6, 106, :c)",
                      {{"a", Variant(debtor)}, {"g", Variant(sales_)}, {"s", Variant(items_[i % 2])},
                       {"t", Variant(tax_)}, {"c", Variant(i < 6)}});
          ins->ExecSQL();
        }
      }
    });
  }

  int32_t Target() const { return target_; }

 private:
  // Declared first, so it is built before the constructor body runs its SQL and destroyed after
  // the other members.
  bench_documents::TBenchCompany company_;
  int32_t sales_ = 0, tax_ = 0, target_ = 0;
  std::vector<int32_t> items_;
};

void BM_CreateAndPost(benchmark::State& state) {
  TItemWorld world;
  double createSeconds = 0, postSeconds = 0, lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.RecordItems();
    state.ResumeTiming();
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const int32_t created = CreateInvoicesFromItems();
    const auto t1 = Clock::now();
    TCreatedPosting posting;
    // Looked up after Create has run, because the invoices to post are then selected by this
    // batch.
    posting.TempBatch = IntOf("select record from batch where batchid='!!TEMP'");
    posting.TargetBatch = world.Target();
    {
      auto q = NewQuery();
      SetQuerySql(*q, "select record from sales where batchrecno=:b order by record", {{"b", Variant(posting.TempBatch)}});
      q->Open();
      for (; !q->Eof(); q->Next()) posting.Invoices.push_back(q->Fields()[0]->AsInteger());
    }
    // Counted before the posting, while the invoices are selected by the temporary batch. The
    // figure is invoice lines in salesdet, not recorded items.
    const int32_t postedLines = IntOf("select count(*) from salesdet where salerecno in (select record from sales "
                                      "where batchrecno=:b)",
                                      {{"b", Variant(posting.TempBatch)}});
    const auto t2 = Clock::now();
    InCompanyTransaction(CreatedPostingTables(), [&] { PostCreatedInvoices(posting); });
    const auto t3 = Clock::now();
    // The expected number comes from the debtor table, not from kDebtors, because RecordItems gave
    // items to every debtor found there.
    if (created != IntOf("select count(*) from ardata")) state.SkipWithError("not one invoice per debtor");
    createSeconds += std::chrono::duration<double>(t1 - t0).count();
    postSeconds += std::chrono::duration<double>(t3 - t2).count();
    lines += postedLines;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["create_s"] = createSeconds / n;
  state.counters["post_s"] = postSeconds / n;
  // Lines and seconds are both totals over the iterations, so the rate is not divided by n as the
  // two averages are.
  state.counters["posted_lines_per_s"] = lines / postSeconds;
}
BENCHMARK(BM_CreateAndPost)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb::documents
