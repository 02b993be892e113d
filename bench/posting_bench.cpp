// Posting debtors' invoices through the posting primitives, as a document save does: each
// invoice in a transaction of its own; per line a GL credit, a debtors' ledger row (with the
// invoice group's remaining amount recomputed) and a stock movement (with the item's quantity
// on hand updated); per invoice a GL debit on the control account.
//
//   BM_PostInvoices/<lines per invoice>/<sync>  10,000 lines a run; counter lines_per_second
//   BM_PostGeneralLedger                  one gledger row a call, no transaction of the caller's
//   BM_PostArApLedger                     one arledger row of a new group a call
//   BM_PostStockMovement                  one movement of one item a call
//   BM_Commit/<sync>                      an empty transaction over the invoice's tables
//   BM_InvoiceCommitEngine/<sync>         one invoice of ten lines a call, one durable
//                                         transaction (rows in gledger, arledger, stokmove, the
//                                         items' quantities in stokdat); counter commits_per_second
//   BM_InvoiceOverLedgers/<rows>          BM_InvoiceCommitEngine/0 on a company whose ledgers
//                                         already hold <rows> rows (gledger, arledger, stokmove
//                                         a third each): a posting touches a fixed number of rows,
//                                         so its time stays flat whatever the history; counter
//                                         fill_us_per_row: processor time of the history a row
//   BM_InvoiceCommitSqlite                the same transaction on SQLite in the same directory
//                                         (five tables: a document row, 11 GL, 10 ledger, 10
//                                         movement rows, 10 item updates; WAL, synchronous=FULL)
// <sync>: how the engine's commits make their files durable, 0 file by file (the default), 1 one
// syncfs of the file system (TCommitSync).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "app/data/datasql.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/preparedsql.h"
#include "app/posting/stockpost.h"
#include "app/posting/testing/postdocs.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "bench/sqlitepeer.h"
#include "engine/components/tabraquery.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

// A fresh company directory with every table, the data-directory database connected, 20 items.
class TPostingCompany : public bench::TBenchTables {
 public:
  TPostingCompany() {
    for (int i = 0; i < 20; ++i) {
      ExecDataSql("insert into stokdat (code, qtyonhand) values ('ITEM" + std::to_string(i) +
                  "', 1000000)");
    }
  }
};

// Sets the engine's commit durability from a benchmark's argument for the benchmark's run.
class TCommitSyncArg {
 public:
  explicit TCommitSyncArg(int64_t arg) {
    GetDataEngine().CommitSync = arg != 0 ? TCommitSync::FileSystem : TCommitSync::PerFile;
  }
  ~TCommitSyncArg() { GetDataEngine().CommitSync = TCommitSync::PerFile; }
  TCommitSyncArg(const TCommitSyncArg&) = delete;
  TCommitSyncArg& operator=(const TCommitSyncArg&) = delete;
};

testing_posting::TInvoice Invoice(int32_t record, int lines) {
  testing_posting::TInvoice inv;
  inv.Record = record;
  inv.Number = "INV" + std::to_string(record);
  inv.Party = 1 + record % 50;
  inv.Date = 46000 + record % 300;
  inv.SalesAccount = 101;
  inv.ControlAccount = 102;
  for (int l = 0; l < lines; ++l) {
    inv.Lines.push_back({1 + (record + l) % 20, Currency::FromInt(1 + l % 3),
                         Currency::FromRaw(int64_t{100} * (1234 + 17 * l))});
  }
  return inv;
}

void DropSharedCompany();

void BM_PostInvoices(benchmark::State& state) {
  const int perInvoice = static_cast<int>(state.range(0));
  const TCommitSyncArg sync(state.range(1));
  constexpr int kLines = 10000;
  DropSharedCompany();
  int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto company = std::make_unique<TPostingCompany>();
    state.ResumeTiming();
    for (int32_t record = 1; record <= kLines / perInvoice; ++record) {
      testing_posting::PostInvoice(Invoice(record, perInvoice), 1);
    }
    lines += kLines;
    state.PauseTiming();
    company.reset();
    state.ResumeTiming();
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostInvoices)->ArgsProduct({{1, 10}, {0, 1}})->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

// The primitives one at a time on one company (rows accumulate across iterations). A process
// holds one company at a time (its data module is one of a kind): a benchmark that makes a
// company of its own drops the shared one first.
std::unique_ptr<TPostingCompany>& SharedSlot() {
  static std::unique_ptr<TPostingCompany> company;
  return company;
}
TPostingCompany& SharedCompany() {
  if (!SharedSlot()) SharedSlot() = std::make_unique<TPostingCompany>();
  return *SharedSlot();
}
void DropSharedCompany() { SharedSlot().reset(); }

void BM_PostGeneralLedger(benchmark::State& state) {
  SharedCompany();
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    PostGeneralLedger({Variant(int32_t{101}), Variant::FromDate(46000), Variant("INV"),
                       Variant(""), Variant("DEBTOR"), Variant(""), Variant(Currency{}),
                       Variant(Currency::FromInt(12)), Variant(Currency{}), Variant(Currency{}),
                       Variant(int32_t{0}), Variant("INV"), Variant(n), Variant(int32_t{1}),
                       Variant(false), Variant(int32_t{0}), Variant(int32_t{1})});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostGeneralLedger)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseRealTime();

void BM_PostArApLedger(benchmark::State& state) {
  SharedCompany();
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    PostArApLedger({Variant(int32_t{1 + n % 50}), Variant::FromDate(46000),
                    Variant("B" + std::to_string(n)), Variant("B"), Variant(""),
                    Variant(Currency{}), Variant(Currency::FromInt(12)), Variant(Currency{}),
                    Variant("INV"), Variant(n), Variant(int32_t{1}), Variant(false),
                    Variant(int32_t{0}), Variant("ar")});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostArApLedger)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseRealTime();

void BM_PostStockMovement(benchmark::State& state) {
  SharedCompany();
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    PostStockMovement({Variant(int32_t{1 + n % 20}), Variant(int32_t{1}), Variant::FromDate(46000),
                       Variant::FromDate(0), Variant("INV"), Variant("DEBTOR"),
                       Variant(Currency{}), Variant(Currency::FromInt(1)), Variant(Currency{}),
                       Variant(Currency{}), Variant(Currency{}), Variant(Currency::FromInt(12)),
                       Variant("INV"), Variant(n), Variant(int32_t{1}), Variant(false),
                       Variant(Currency{}), Variant(int32_t{0})});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostStockMovement)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseRealTime();

void BM_Commit(benchmark::State& state) {
  SharedCompany();
  const TCommitSyncArg sync(state.range(0));
  for (auto _ : state) {
    InCompanyTransaction(testing_posting::InvoiceTables(), [] {});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Commit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(1000)
    ->UseRealTime();

void BM_InvoiceCommitEngine(benchmark::State& state) {
  DropSharedCompany();
  TPostingCompany company;
  const TCommitSyncArg sync(state.range(0));
  int32_t record = 0;
  for (auto _ : state) testing_posting::PostInvoice(Invoice(++record, 10), 1);
  state.counters["commits_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InvoiceCommitEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
    ->Iterations(500)->UseRealTime();

// The history: rows/3 rows in each ledger, in one transaction, of other parties, items and
// invoices than the ones the benchmark posts.
void FillLedgers(int rows) {
  InCompanyTransaction(testing_posting::InvoiceTables(), [rows] {
    TTabraQuery& gl = PreparedSql(
        "insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, tranrecno) "
        "values (1, '2025-06-01', :c, 1.00, 0.00, 'OLD', :n)");
    TTabraQuery& ar = PreparedSql(
        "insert into arledger (arprecno, trandate, invref, debit, trantype, tranrecno) values "
        "(1000, '2025-06-01', :c, 1.00, 'OLD', :n)");
    TTabraQuery& mv = PreparedSql(
        "insert into stokmove (stkrecno, trandate, ref, qty, trantype, tranrecno) values "
        "(1000, '2025-06-01', :c, 1, 'OLD', :n)");
    for (int i = 0; i < rows / 3; ++i) {
      const std::string ref = "OLD" + std::to_string(i);
      for (TTabraQuery* q : {&gl, &ar, &mv}) {
        q->ParamByName("c")->SetAsString(ref);
        q->ParamByName("n")->SetAsInteger(i);
        q->ExecSQL();
      }
    }
  });
}

void BM_InvoiceOverLedgers(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  DropSharedCompany();
  TPostingCompany company;
  const std::clock_t start = std::clock();
  FillLedgers(rows);
  const double fillUs = 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  int32_t record = 0;
  testing_posting::PostInvoice(Invoice(++record, 10), 1);  // the first posting opens the tables
  for (auto _ : state) testing_posting::PostInvoice(Invoice(++record, 10), 1);
  state.counters["fill_us_per_row"] = fillUs / rows;
}
BENCHMARK(BM_InvoiceOverLedgers)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_InvoiceCommitSqlite(benchmark::State& state) {
  TTestTempDir dir;
  bench::TSqlitePeer peer(dir / "invoice.db", {.Durable = true, .Wal = true});
  peer.Exec("CREATE TABLE docs (record INTEGER PRIMARY KEY, number TEXT, party INTEGER, "
            "date INTEGER, amount INTEGER)");
  peer.Exec("CREATE TABLE gledger (id INTEGER PRIMARY KEY, account INTEGER, date INTEGER, "
            "ref TEXT, debit INTEGER, credit INTEGER, docrecord INTEGER)");
  peer.Exec("CREATE TABLE arledger (id INTEGER PRIMARY KEY, party INTEGER, date INTEGER, "
            "ref TEXT, amount INTEGER, remaining INTEGER, docrecord INTEGER)");
  peer.Exec("CREATE TABLE stokmove (id INTEGER PRIMARY KEY, item INTEGER, date INTEGER, "
            "ref TEXT, qty INTEGER, price INTEGER, docrecord INTEGER)");
  peer.Exec("CREATE TABLE stokdat (item INTEGER PRIMARY KEY, code TEXT, qtyonhand INTEGER)");
  peer.Exec("CREATE INDEX gl_doc ON gledger (docrecord)");
  peer.Exec("CREATE INDEX ar_party ON arledger (party, ref)");
  peer.Exec("CREATE INDEX sm_item ON stokmove (item, date)");
  peer.InsertRows("INSERT INTO stokdat VALUES (?, ?, 1000000)", 20, [](sqlite3_stmt* s, int r) {
    sqlite3_bind_int(s, 1, r + 1);
    sqlite3_bind_text(s, 2, ("ITEM" + std::to_string(r)).c_str(), -1, SQLITE_TRANSIENT);
  });
  sqlite3_stmt* doc = peer.Prepare("INSERT INTO docs VALUES (?, ?, ?, 46000, ?)");
  sqlite3_stmt* gl = peer.Prepare(
      "INSERT INTO gledger (account, date, ref, debit, credit, docrecord) "
      "VALUES (?, 46000, ?, ?, ?, ?)");
  sqlite3_stmt* ar = peer.Prepare(
      "INSERT INTO arledger (party, date, ref, amount, remaining, docrecord) "
      "VALUES (?, 46000, ?, ?, ?, ?)");
  sqlite3_stmt* mv = peer.Prepare(
      "INSERT INTO stokmove (item, date, ref, qty, price, docrecord) "
      "VALUES (?, 46000, ?, ?, ?, ?)");
  sqlite3_stmt* qty = peer.Prepare("UPDATE stokdat SET qtyonhand = qtyonhand - ? WHERE item = ?");
  int32_t record = 0;
  for (auto _ : state) {
    ++record;
    const std::string number = "INV" + std::to_string(record);
    peer.Exec("BEGIN");
    sqlite3_bind_int(doc, 1, record);
    sqlite3_bind_text(doc, 2, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(doc, 3, 1 + record % 50);
    sqlite3_bind_int(doc, 4, 123400);
    peer.Step(doc);
    for (int l = 0; l <= 10; ++l) {
      sqlite3_bind_int(gl, 1, l == 10 ? 102 : 101);
      sqlite3_bind_text(gl, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(gl, 3, l == 10 ? 123400 : 0);
      sqlite3_bind_int(gl, 4, l == 10 ? 0 : 12340);
      sqlite3_bind_int(gl, 5, record);
      peer.Step(gl);
      if (l == 10) break;
      sqlite3_bind_int(ar, 1, 1 + record % 50);
      sqlite3_bind_text(ar, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ar, 3, 12340);
      sqlite3_bind_int(ar, 4, 12340 * (10 - l));
      sqlite3_bind_int(ar, 5, record);
      peer.Step(ar);
      const int item = 1 + (record + l) % 20;
      sqlite3_bind_int(mv, 1, item);
      sqlite3_bind_text(mv, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(mv, 3, 1 + l % 3);
      sqlite3_bind_int(mv, 4, 12340);
      sqlite3_bind_int(mv, 5, record);
      peer.Step(mv);
      sqlite3_bind_int(qty, 1, 1 + l % 3);
      sqlite3_bind_int(qty, 2, item);
      peer.Step(qty);
    }
    peer.Exec("COMMIT");
  }
  for (sqlite3_stmt* s : {doc, gl, ar, mv, qty}) sqlite3_finalize(s);
  state.counters["commits_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InvoiceCommitSqlite)->Unit(benchmark::kMicrosecond)->Iterations(500)->UseRealTime();

}  // namespace
}  // namespace tb
