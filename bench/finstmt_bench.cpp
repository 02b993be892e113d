// The financial-statement generator over 200,000 postings of 1,000 accounts: a 300-line format
// with three ledger columns (CCM, CYM, LYM in the second fiscal year) computed into its rows,
// the scratch ledger copy included. Reports the aggregate queries per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "statements/finstmtgen.h"

namespace tb {
namespace {

constexpr int kAccounts = 1000;
constexpr int kPostings = 200000;

// Gives codes 10001 to 11000, all five digits long, so they sort the same as text and as numbers.
// The format's range from the first to the last account can rely on that.
std::string Code(int a) { return std::to_string(10000 + a); }

// tables comes first among the members, so it exists before the constructor body sets the data
// directory and is destroyed after the data modules.
struct TStatementCompany {
  TStatementCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    InCompanyTransaction({"glac", "gledger"}, [] {
      auto account = NewQuery();
      account->SetSQLText("insert into glac (glcode, glname, gltype, fincategory) values (:c, :n, 'BS', 'CA')");
      account->Prepare();
      for (int a = 1; a <= kAccounts; ++a) {
        account->ParamByName("c")->SetAsString(Code(a));
        account->ParamByName("n")->SetAsString("ACCOUNT " + std::to_string(a));
        account->ExecSQL();
      }
      account->UnPrepare();
      auto row = NewQuery();
      row->SetSQLText("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype) values "
                      "(:g, :d, :n, :dr, :cr, 'GLTRAN')");
      row->Prepare();
      const TDateTime start = EncodeDate(2023, 1, 1);
      for (int i = 0; i < kPostings; ++i) {
        const bool debit = i % 2 == 0;
        // 7919 shares no factor with 1,000, so every 1,000 consecutive postings reach each account
        // once. Accounts are addressed by record number, taken to be 1 to 1,000 in insertion
        // order.
        row->ParamByName("g")->SetAsInteger(1 + (i * 7919) % kAccounts);
        // Both halves of a journal share i / 2 and so the same date. The 700 days run from 1
        // January 2023 to 30 November 2024, which puts postings in the statement's month and year
        // as well as in the year before.
        row->ParamByName("d")->SetAsDate(start + (i / 2) % 700);
        row->ParamByName("n")->SetAsString("JV" + std::to_string(i / 2));
        row->ParamByName("dr")->SetAsFloat(debit ? 10.0 + i % 100 : 0.0);
        row->ParamByName("cr")->SetAsFloat(debit ? 0.0 : 10.0 + (i - 1) % 100);
        row->ExecSQL();
      }
      row->UnPrepare();
    });
    // 300 lines: 290 accounts in groups of ten under totals, and ranges over the whole chart.
    format = "1:CCM 2:CYM 3:LYM\r\n.RHBalance Sheet\r\n.1Month\r\n.2Year\r\n.3Last Year\r\n@contents\r\n";
    // Counts the six lines already in the format: the column line, the four heading lines and
    // @contents.
    int lines = 6;
    // Ten accounts and their total take 11 lines, hence the second increment inside the loop. From
    // 6 up to 296 that makes 26 full groups and 4 more accounts, so codes up to 10264 are used.
    for (int a = 1; lines < 296; ++a, ++lines) {
      format += Code(a) + " @desc >*T1\r\n";
      if (a % 10 == 0) format += "*T1 >*T2\r\n", ++lines;
    }
    // The last four lines bring the format to 300: the range over all accounts, v, the *T2 total
    // and v2.
    format += Code(1) + " ^~ " + Code(kAccounts) + " \"All accounts\"\r\nv\r\n*T2 \"Total\"\r\nv2";
  }
  bench::TBenchTables tables;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
  std::string format;
};

// Built on first use and kept until the program ends; the benchmark calls it before its loop, so
// the 200,000 inserts are not timed.
TStatementCompany& Company() {
  static TStatementCompany company;
  return company;
}

void BM_FinancialStatement(benchmark::State& state) {
  TStatementCompany& company = Company();
  const statements::TStatementDates dates{EncodeDate(2024, 6, 30), EncodeDate(2024, 6, 30), 1, 2023};
  int queries = 0;
  size_t rows = 0;
  for (auto _ : state) {
    // The amounts object is new in each pass, so its query count covers that pass alone and can
    // simply be added to the total.
    statements::TCompanyAmounts amounts;
    statements::TPageGroups pages;
    rows = statements::GenerateStatement(company.format, amounts, dates, pages).Rows.size();
    queries += amounts.Queries();
  }
  state.counters["rows"] = static_cast<double>(rows);
  // kIsRate divides the total by the elapsed time, which is wall time here because the benchmark
  // is registered with UseRealTime.
  state.counters["queries/s"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FinancialStatement)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb
