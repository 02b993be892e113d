// A general ledger of 10,000 rows (50 accounts of 200: a brought-forward row, then 199
// transactions) printed by the report engine to PDF and to an Excel workbook: a group per
// account with its header and totals, a running balance reset per account, eight columns, page
// header and "page n of m" footer. Reports the time per run and the process's peak resident
// memory after the runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/report/report.h"
#include "platform/report/testing/memtable.h"
#include "platform/rtl/datetime.h"

namespace {

using namespace tb;
using namespace tb::report;

// Prints one in-memory ledger repeatedly through two output devices. LedgerRows computes the rows
// by formula, so every run prints the same data. PrintLedger wraps them in a table, registers it
// under the name the template refers to, and builds a new Report for each timed pass; the two
// benchmarks differ only in device and file extension. Building the rows is outside the timing,
// while parsing the template is inside it.
constexpr int kAccounts = 50;
constexpr int kRowsPerAccount = 200;

// Columns lie edge to edge: the widths 20, 14, 18, 56, 16 and three times 22 add up to 190, the
// 210 mm of an A4 page less two margins of 10. The balance, debit and credit variables reset with
// the acct group, whose key is glcode, so the rows of one account must arrive together.
constexpr const char* kLedger = R"(#tallobremo-report 1
report main=pDbglgr passes=2
page paper=A4 orientation=portrait margins=10,10,10,10
font default family='Liberation Sans' size=8
band pageheader height=16
  text x=0 w=120 size=12 bold value='General Ledger'
  text x=130 w=60 align=right value={'Page ' + pageno() + ' of ' + pagecount()}
  text x=0 y=9 w=20 bold value='Date'
  text x=20 y=9 w=14 bold value='Batch'
  text x=34 y=9 w=18 bold value='Ref'
  text x=52 y=9 w=56 bold value='Description'
  text x=108 y=9 w=16 bold value='Cheque'
  text x=124 y=9 w=22 bold align=right value='Debit'
  text x=146 y=9 w=22 bold align=right value='Credit'
  text x=168 y=9 w=22 bold align=right value='Balance'
  line x=0 y=14 w=190 h=0 width=0.5
end
var bal kind=running value={pDbglgr.debit - pDbglgr.credit} reset=acct
var dr kind=sum value=pDbglgr.debit reset=acct
var cr kind=sum value=pDbglgr.credit reset=acct
group acct key=pDbglgr.glcode
  header height=7 reprint=yes
    text x=0 w=30 bold value=pDbglgr.glcode
    text x=30 w=100 bold value=pDbglgr.glname
  end
  footer height=8
    line x=124 y=0.5 w=66 h=0 width=0.3
    text x=52 y=1.5 w=56 bold value={'Total for ' + pDbglgr.glcode}
    text x=124 y=1.5 w=22 bold align=right format='#,0.00;-#,0.00' value=dr
    text x=146 y=1.5 w=22 bold align=right format='#,0.00;-#,0.00' value=cr
    text x=168 y=1.5 w=22 bold align=right format='#,0.00;-#,0.00' value=bal
  end
end
band detail height=4.5
  text x=0 w=20 format='dd/mm/yyyy' value=pDbglgr.trdate xlscol=1
  text x=20 w=14 value=pDbglgr.batch xlscol=2
  text x=34 w=18 value=pDbglgr.ref xlscol=3
  text x=52 w=56 value=pDbglgr.descr xlscol=4
  text x=108 w=16 value=pDbglgr.chqno xlscol=5
  text x=124 w=22 align=right format='#,0.00;-#,0.00;#' value=pDbglgr.debit xlscol=6
  text x=146 w=22 align=right format='#,0.00;-#,0.00;#' value=pDbglgr.credit xlscol=7
  text x=168 w=22 align=right format='#,0.00;-#,0.00' value=bal xlscol=8
end
)";

// Accounts come out in ascending code order, 1000 to 1490, with their rows together and their
// dates not decreasing, which the template's grouping and running balance rely on. The order of
// the values in a row must match the field list in PrintLedger.
std::vector<std::vector<Variant>> LedgerRows() {
  std::vector<std::vector<Variant>> rows;
  rows.reserve(kAccounts * kRowsPerAccount);
  TDateTime start = EncodeDate(2024, 1, 1);
  for (int a = 0; a < kAccounts; ++a) {
    std::string code = std::to_string(1000 + a * 10);
    std::string name = "Account " + std::to_string(a + 1) + " of the general ledger";
    for (int r = 0; r < kRowsPerAccount; ++r) {
      bool bf = r == 0;
      // Spreads amounts over 0.00 to 999.99 without a random source: a = 1, r = 2 gives 7919 +
      // 209458 = 217377, remainder 17377, so 173.77.
      double amount = ((a * 7919 + r * 104729) % 100000) / 100.0;
      // Row 0 and the rows not divisible by 3 are debits; rows 3, 6 and on to 198 are credits, 66
      // per account. The other side is stored as 0.0.
      bool debit = bf || (r % 3 != 0);
      // Integer division spreads the dates over the year: row 1 falls 1 day after the start, row
      // 199 falls 363 days after it.
      rows.push_back({Variant(code), Variant(name),
                      Variant::FromDate(start + (bf ? 0 : r * 365 / kRowsPerAccount)),
                      Variant(bf ? "B/F" : "GL" + std::to_string(r % 40)),
                      Variant(bf ? "" : "JV" + std::to_string(100000 + a * 1000 + r)),
                      Variant(bf ? "Balance brought forward" : "Payment to supplier " + std::to_string(r)),
                      Variant(r % 5 == 0 && !bf ? "CHQ" + std::to_string(r) : ""),
                      Variant(debit ? amount : 0.0), Variant(debit ? 0.0 : amount)});
    }
  }
  return rows;
}

// The highest mark the process has reached, in kilobytes on Linux. It does not drop when memory is
// freed, so whatever ran earlier in the process counts too.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void PrintLedger(benchmark::State& state, DeviceKind device, const char* extension) {
  tb::report::testing::MemTable ledger({{"glcode", ftString}, {"glname", ftString}, {"trdate", ftDate},
                            {"batch", ftString}, {"ref", ftString}, {"descr", ftString},
                            {"chqno", ftString}, {"debit", ftFloat}, {"credit", ftFloat}},
                           LedgerRows());
  PipelineRegistry pipes;
  pipes.Add("pDbglgr", &ledger.Source);
  // The process id keeps two runs at the same time from writing one file; the iterations share the
  // path, and it is removed after the loop.
  std::string pdf = "/tmp/report_bench_" + std::to_string(getpid()) + extension;
  // Read after the rows are built and before this run prints anything, as the base to compare
  // peak_MB with.
  long before = PeakResidentKb();
  int pages = 0;
  for (auto _ : state) {
    Report r;
    r.SetPipelines(&pipes);
    r.SetTemplate(Template::FromText(kLedger));
    r.SetDevice(device);
    r.SetOutputFile(pdf);
    if (!r.Print()) state.SkipWithError("cancelled");
    pages = r.Pages().PageCount();
  }
  std::remove(pdf.c_str());
  state.counters["pages"] = pages;
  state.counters["peak_MB"] = static_cast<double>(PeakResidentKb()) / 1024.0;
  state.counters["data_MB"] = static_cast<double>(before) / 1024.0;
}

void BM_LedgerToPdf(benchmark::State& state) { PrintLedger(state, DeviceKind::PDFFile, ".pdf"); }
// The fixed count keeps the library from finding a number of iterations itself through trial runs.
BENCHMARK(BM_LedgerToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LedgerToXlsx(benchmark::State& state) { PrintLedger(state, DeviceKind::ExcelFile, ".xlsx"); }
BENCHMARK(BM_LedgerToXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
