// Invoices from debtors' consignment sales: one run over 1,000 uninvoiced consignment sales of 5
// lines each (one delivery per debtor, 50 debtors, 20 items), every invoice written, posted to
// the general ledger, the debtors' ledger and the stock movements in the run's one transaction.
//
//   BM_GenerateConsignmentInvoices/1000/5  counters: lines_per_second
#include <benchmark/benchmark.h>

#include <string>

#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "stock/gencsnrules.h"

namespace tb {
namespace {

constexpr int kDebtors = 50, kItems = 20;
constexpr double kDay = 46023;  // 01/01/2026

// Loads everything the run needs in one transaction. The rows refer to each other by record
// numbers computed from the loop counters, so the tables must start empty and the order of inserts
// must not change.
void Fill(int sales, int lines) {
  InCompanyTransaction({"prefer", "glac", "batch", "ardata", "stokdat", "consign", "consign2", "csnsale", "csnsale2"},
                       [&] {
    // The order matters: these accounts become records 1, 2 and 3, and the prefer row below names
    // them by those numbers as defsales, defdrctrl and defroundingadj.
    for (const char* code : {"500-000", "300-000", "900-000"}) {
      RunSql("insert into glac (glcode, glname) values (:c, :c)", {{"c", Variant(std::string(code))}});
    }
    RunSql("insert into prefer (defsales, defdrctrl, defroundingadj, invprefix, nextinvno, invlpad, entrydate1, "
           "entrydate2) values (1, 2, 3, 'I', 1, 6, :a, :b)",
           {{"a", Variant::FromDate(kDay - 365)}, {"b", Variant::FromDate(kDay + 365)}});
    // The batch spans 30 days from kDay, which takes in the sales, dated up to 20 days after it,
    // and the invoice date 25 days after it.
    RunSql("insert into batch (batchid, module, startdate, enddate) values ('B1', 'DI', :a, :b)",
           {{"a", Variant::FromDate(kDay)}, {"b", Variant::FromDate(kDay + 30)}});
    for (int d = 0; d < kDebtors; ++d) {
      RunSql("insert into ardata (arpcode, arpname, arpcp, arptel1) values (:c, :c, 'MR TAN', '03-1234')",
             {{"c", Variant("D" + std::to_string(1000 + d))}});
    }
    for (int i = 0; i < kItems; ++i) {
      RunSql("insert into stokdat (code, name) values (:c, :c)", {{"c", Variant("S" + std::to_string(100 + i))}});
    }
    auto q = NewQuery();
    // One delivery per debtor, in the same order, so delivery d + 1 belongs to debtor d + 1. The
    // sale lines use this when they pass the debtor's number as csnrecno.
    for (int d = 0; d < kDebtors; ++d) {
      SetQuerySql(*q, "insert into consign (arprecno, date, invno) values (:p, :d, :c)",
                  {{"p", Variant(d + 1)}, {"d", Variant::FromDate(kDay)}, {"c", Variant("CSN" + std::to_string(d))}});
      q->ExecSQL();
      for (int i = 0; i < kItems; ++i) {
        // The delivered quantity is far more than gets sold: with 1,000 sales of 5 lines a debtor
        // has 20 sales of 1 + 2 + 3 + 4 + 5 = 15 units, 300 in all.
        SetQuerySql(*q, "insert into consign2 (salerecno, stkrecno, qty) values (:s, :k, 100000)",
                    {{"s", Variant(d + 1)}, {"k", Variant(i + 1)}});
        q->ExecSQL();
      }
    }
    auto head = NewQuery();
    SetQuerySql(*head, "insert into csnsale (arprecno, date, tranno) values (:nParty, :dDate, :cTranno)");
    head->Prepare();
    auto line = NewQuery();
    SetQuerySql(*line,
                "insert into csnsale2 (salerecno, stkrecno, maindesc, qty, unitp, grossamt, total, csnrecno) values "
                "(:nSale, :nItem, 'ITEM', :nQty, :nUnit, :nGross, :nGross, :nCsn)");
    line->Prepare();
    for (int s = 0; s < sales; ++s) {
      const int party = s % kDebtors + 1;
      head->ParamByName("nParty")->SetAsInteger(party);
      // Sales fall 1 to 20 days after kDay, inside the criteria's range of kDay to kDay + 30, so
      // all of them are selected.
      head->ParamByName("dDate")->SetAsDateTime(kDay + 1 + s % 20);
      head->ParamByName("cTranno")->SetAsString("CS" + std::to_string(100000 + s));
      head->ExecSQL();
      for (int l = 0; l < lines; ++l) {
        const Currency qty = Currency::FromInt(1 + l);
        const Currency unit = Currency::FromRaw(10000 + 100 * ((s * 7 + l) % 97) + 100 * (s % 3));
        line->ParamByName("nSale")->SetAsInteger(s + 1);
        // Neighbouring lines take neighbouring items and wrap round after 20, so a sale of 5 lines
        // has no item twice: s = 18 gives items 19, 20, 1, 2 and 3.
        line->ParamByName("nItem")->SetAsInteger((s + l) % kItems + 1);
        line->ParamByName("nQty")->SetAsBCD(qty);
        line->ParamByName("nUnit")->SetAsBCD(unit);
        // The one parameter fills both grossamt and total, so the two are equal on every line.
        line->ParamByName("nGross")->SetAsBCD(qty * unit);
        line->ParamByName("nCsn")->SetAsInteger(party);
        line->ExecSQL();
      }
    }
  });
}

void BM_GenerateConsignmentInvoices(benchmark::State& state) {
  const int sales = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  bench::TBenchTables company;
  Fill(sales, lines);
  stock::TGencsnCriteria c;
  c.Date1 = kDay;
  c.Date2 = kDay + 30;
  c.InvoiceDate = kDay + 25;
  c.Batch = 1;
  int32_t generated = 0;
  // Only the last pass's count is kept and compared with all the sales. Fill runs once, before the
  // loop, so the data is not renewed between passes and the registration allows a single
  // iteration.
  for (auto _ : state) generated = stock::GenerateConsignmentInvoices(c);
  if (generated != sales) state.SkipWithError("not every consignment sale was invoiced");
  // The value is the number of lines in one pass, 1,000 * 5 = 5,000; this kind of counter
  // multiplies it by the iterations and divides by the time.
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(sales) * lines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GenerateConsignmentInvoices)->Args({1000, 5})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tb
