// The profit and loss account and the balance sheet over 1,000 accounts and 200,000 ledger rows
// spread over 24 months: each phase of a run timed on its own (the ledger pass, the layout, the
// statement table with zero suppression, the PDF), and the whole run from the options to the
// file as the statement form starts it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "reports/repcon.h"
#include "statements/bsplcalc.h"
#include "statements/bspllayout.h"
#include "statements/bsplout.h"
#include "statements/bsplrules.h"

namespace tb {
namespace {

// Builds a company with a chart of accounts and a ledger, then measures financial statements
// computed from it. Phases runs the steps in their working order: compute the source, lay it out,
// store it in the statement table, print it to a file; each step relies on the one before. The
// last benchmark makes the same kind of statement through the single call RunStatement. All
// benchmarks share the one company that Company() returns, including its report pipelines and its
// directory, where the PDFs are written.
constexpr int kRows = 200000;

// Categories and how many accounts of each: 1,000 in all, one RE account, every fixed asset
// with its own accumulated depreciation.
struct TCategory {
  const char* Category;
  const char* Type;
  int Count;
};
// The order of the entries matters: FA has to come first and AD second, with equal counts, because
// the constructor links each fixed asset to the record 40 places on, for example 1 to 41 and 40 to
// 80. The BS and RE entries make 420 accounts and the PL entries 580.
constexpr TCategory kChart[] = {{"FA", "BS", 40}, {"AD", "BS", 40}, {"CA", "BS", 200}, {"CL", "BS", 100},
                                {"LL", "BS", 20},  {"IA", "BS", 10},  {"SF", "BS", 9},    {"SF", "RE", 1},
                                {"IN", "PL", 150}, {"CG", "PL", 150}, {"SM", "PL", 230}, {"OI", "PL", 50}};

struct TStatementCompany {
  TStatementCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    repcon = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    // The templates go into the company's own directory, which TBenchTables also sets as
    // ProgramDir and DataPath. copy_file throws when a template is missing, so the setup stops
    // here and not in a timed run.
    for (const char* t : {"repBspl.rtm", "repBspl2.rtm"})
      std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/" + t, tables.Dir() + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    RunSql("update prefer set coname='BENCH TRADING SDN BHD', fiscalmonth1=1, currentyear=2024");
    // Counts across all categories, so codes stay unique (10001 to 11000) although i restarts at 1
    // for each entry. The ledger loop uses the final count, 1,000, as its modulus.
    int accounts = 0;
    InCompanyTransaction({"glac", "gledger"}, [&] {
      auto account = NewQuery();
      account->SetSQLText("insert into glac (glcode, glname, gltype, fincategory, finorder) values (:c, :n, :t, :f, :o)");
      account->Prepare();
      for (const TCategory& c : kChart) {
        for (int i = 1; i <= c.Count; ++i) {
          ++accounts;
          account->ParamByName("c")->SetAsString(std::to_string(10000 + accounts));
          account->ParamByName("n")->SetAsString(std::string(c.Category) + " ACCOUNT " + std::to_string(i));
          account->ParamByName("t")->SetAsString(c.Type);
          account->ParamByName("f")->SetAsString(c.Category);
          account->ParamByName("o")->SetAsInteger(i);
          account->ExecSQL();
        }
      }
      account->UnPrepare();
      // Fixed asset i (records 1..40) is depreciated by accumulated depreciation i (41..80).
      RunSql("update glac set fadepnrecno=record+40 where fincategory='FA'");
      // Balanced pairs: each debit on one account, its credit on another, over 2023 and 2024.
      auto row = NewQuery();
      row->SetSQLText("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, tranrecno) values "
                      "(:g, :d, :n, :dr, :cr, 'GLTRAN', :t)");
      row->Prepare();
      const TDateTime start = EncodeDate(2023, 1, 1);
      for (int i = 0; i < kRows; ++i) {
        // Two consecutive rows form one transaction: rows 6 and 7 are both pair 3, share the
        // number JV3 and tranrecno 4, and carry the same amount, 13.00, first as a debit and then
        // as a credit. An odd kRows would leave the last debit without its credit.
        const int pair = i / 2;
        const bool debit = i % 2 == 0;
        const int a = debit ? 1 + (pair * 7919) % accounts : 1 + (pair * 104729 + 17) % accounts;
        const double amount = 10.0 + pair % 500;
        row->ParamByName("g")->SetAsInteger(a);
        // The offset runs from 0 to 729, that is from 1 January 2023 to 30 December 2024 (2024 is
        // a leap year), so no posting falls after the statement date set in Options.
        row->ParamByName("d")->SetAsDate(start + pair % 730);
        row->ParamByName("n")->SetAsString("JV" + std::to_string(pair));
        row->ParamByName("dr")->SetAsFloat(debit ? amount : 0.0);
        row->ParamByName("cr")->SetAsFloat(debit ? 0.0 : amount);
        row->ParamByName("t")->SetAsInteger(pair + 1);
        row->ExecSQL();
      }
      row->UnPrepare();
    });
    // Opened only after prefer has been updated and the rows are in. A name that FindSharedQuery
    // does not find is passed over.
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Open();
  }

  // Declared first, so the directory and engine are ready before the constructor's body runs, and
  // destroyed last: the report and data modules below are gone before TBenchTables stops the
  // engine.
  bench::TBenchTables tables;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
  std::unique_ptr<TfrmRepcon> repcon;
};

// The first caller pays for the whole setup, so the benchmarks call this before their timed loops.
TStatementCompany& Company() {
  static TStatementCompany company;
  return company;
}

statements::TStatementOptions Options(statements::TStatementKind kind) {
  statements::TStatementOptions o;
  o.Kind = kind;
  o.MonthEnded = EncodeDate(2024, 12, 31);
  return o;
}

// The phases one after the other, each timed by hand; the counters are seconds per phase.
void Phases(benchmark::State& state, statements::TStatementKind kind, const std::string& file) {
  TStatementCompany& company = Company();
  using clock = std::chrono::steady_clock;
  // Sums over all iterations; they are divided by the iteration count at the end, so each counter
  // is a mean per run.
  double compute = 0, layout = 0, table = 0, print = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    const statements::TStatementSource source = statements::ComputeStatement(Options(kind));
    const auto t1 = clock::now();
    statements::TLayoutOptions options;
    const statements::TStatementLayout l = statements::IsBalanceSheet(kind)
                                               ? statements::LayoutBalanceSheet(source, options)
                                               : statements::LayoutProfitLoss(source, options);
    const auto t2 = clock::now();
    // These three calls keep their order: SuppressZeroRows is given only the kind, so it works on
    // rows that must already be stored. PrintStatement likewise gets neither source nor l, which
    // is why the table phase precedes it.
    statements::WriteStatementTable(l);
    statements::SaveStatementControl(source, l, options);
    statements::SuppressZeroRows(kind);
    const auto t3 = clock::now();
    report::Report rep;
    if (!statements::PrintStatement(rep, company.repcon->Pipelines(), kind,
                                    {OutputKind::File, company.tables.Dir() + "/" + file}))
      state.SkipWithError("not printed");
    // Each phase starts at the time point where the previous one ended, so nothing between them
    // goes uncounted. Destroying the report, layout and source happens after t4 and shows up only
    // in the benchmark's own time.
    const auto t4 = clock::now();
    compute += std::chrono::duration<double>(t1 - t0).count();
    layout += std::chrono::duration<double>(t2 - t1).count();
    table += std::chrono::duration<double>(t3 - t2).count();
    print += std::chrono::duration<double>(t4 - t3).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["compute_s"] = compute / n;
  state.counters["layout_s"] = layout / n;
  state.counters["table_s"] = table / n;
  state.counters["pdf_s"] = print / n;
}

void BM_ProfitLossTwoColumns(benchmark::State& state) {
  Phases(state, statements::TStatementKind::ProfitLoss, "PL.PDF");
}
// Wall-clock time is reported because a run also waits for table and file access, which CPU time
// would leave out.
BENCHMARK(BM_ProfitLossTwoColumns)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BalanceSheet12Months(benchmark::State& state) {
  Phases(state, statements::TStatementKind::BalanceSheet12, "BS12.PDF");
}
BENCHMARK(BM_BalanceSheet12Months)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole run as the form's Print starts it.
void BM_RunBalanceSheet12ToPdf(benchmark::State& state) {
  TStatementCompany& company = Company();
  // Uses the same kind and date as BM_BalanceSheet12Months, so this time can be held against the
  // sum of that benchmark's four phases. The options are set once, while each iteration gets a
  // fresh Report and writes to the same RUN.PDF.
  statements::TStatementRun run;
  run.Calc = Options(statements::TStatementKind::BalanceSheet12);
  run.Output = {OutputKind::File, company.tables.Dir() + "/RUN.PDF"};
  for (auto _ : state) {
    report::Report rep;
    if (statements::RunStatement(run, rep, company.repcon->Pipelines()).Outcome != statements::TRunOutcome::Printed)
      state.SkipWithError("not printed");
  }
}
BENCHMARK(BM_RunBalanceSheet12ToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tb
