// The code imports of the housekeeping screens at their working size, on a company directory of
// TMPDIR (a real disk's, to count the syncs of the writes):
//
//   BM_ImportDebtorsNew     a debtors' export of the other package (first dialect) of 5,000 codes
//                           into a company that has none of them;
//   BM_ImportDebtorsAgain   the same file over them (every code found and updated);
//   BM_ImportStockNew       a stock items' export of 5,000 codes into a company without them;
//   BM_ImportMsicNew        an industry (MSIC) list of the tax authority of 2,000 codes into an
//                           empty industry table.
// Counters: rows (codes written per run).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "app/schema/shippedtables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "company/codeimport.h"
#include "engine/components/tabraquery.h"

namespace tb {
namespace {

constexpr int kCodes = 5000, kMsicCodes = 2000;

// A bare company with the code tables (empty) beside the company's own.
class TImportCompany : public bench::TBenchTables {
 public:
  TImportCompany() : TBenchTables([](const std::string& dir) { company::CreateShippedTables(dir); }) {}
};

void Exec(const std::string& sql) {
  auto q = NewQuery();
  q->SetSQL({sql});
  q->ExecSQL();
}

// An export of the first dialect: four header lines, then one line a code.
std::string WriteExport(const std::string& dir, const std::string& name, bool stock) {
  const std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 4; ++i) out << "Header line " << i << "\r\n";
  for (int i = 0; i < kCodes; ++i) {
    const std::string code = (stock ? "ST" : "D") + std::to_string(100000 + i);
    if (stock) {
      out << code << ",\"Group\",\"Item " << i << "\",\"Second line " << i << "\",\"EA\"," << (10 + i % 90)
          << ".50\r\n";
    } else {
      out << code << ",\"Debtor Number " << i << " Sdn Bhd\",\"X\",\"Contact " << i << "\",\"" << i
          << " Jalan Satu\",\"Taman Dua\",\"50000\",\"Kuala Lumpur\",\"03-2000 " << i << "\",\"03-2001 " << i
          << "\"\r\n";
    }
  }
  return path;
}

std::string WriteMsic(const std::string& dir) {
  const std::string path = dir + "/msic.txt";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kMsicCodes; ++i) out << (10000 + i) << " Industry activity number " << i << "\r\n";
  return path;
}

void RunExport(benchmark::State& state, TExportKind kind, bool again) {
  TImportCompany company;
  const bool stock = kind == TExportKind::Stock;
  const char* table = stock ? "stokdat" : "ardata";
  const std::string path = WriteExport(company.Dir(), stock ? "stock.csv" : "debtors.csv", stock);
  if (again) ImportExportFile(kind, TExportDialect::First, path);
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      Exec(std::string("delete from ") + table);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(ImportExportFile(kind, TExportDialect::First, path));
  }
  state.counters["rows"] = kCodes;
}

void BM_ImportDebtorsNew(benchmark::State& state) { RunExport(state, TExportKind::Debtors, false); }
void BM_ImportDebtorsAgain(benchmark::State& state) { RunExport(state, TExportKind::Debtors, true); }
void BM_ImportStockNew(benchmark::State& state) { RunExport(state, TExportKind::Stock, false); }

void BM_ImportMsicNew(benchmark::State& state) {
  TImportCompany company;
  const std::string path = WriteMsic(company.Dir());
  const TEinvoiceList* msic = nullptr;
  for (const TEinvoiceList& list : EinvoiceLists()) {
    if (std::string(list.File) == "msic.txt") msic = &list;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Exec("delete from indcode");
    state.ResumeTiming();
    benchmark::DoNotOptimize(ImportEinvoiceList(*msic, path));
  }
  state.counters["rows"] = kMsicCodes;
}

BENCHMARK(BM_ImportDebtorsNew)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportDebtorsAgain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportStockNew)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportMsicNew)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tb
