// Backup and restore of a company directory of about 200 MB of table files, against the zip and
// unzip programs on the same files in the same run (MB/s in the counters).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "company/backupops.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/random.h"

namespace {

namespace fs = std::filesystem;

// Times four ways of packing or unpacking one shared directory of generated tables, which the
// first call of Company() builds and later calls reuse. The tables lie in data and the archives
// beside it in root, so no archive becomes input to a later backup. Both restore benchmarks write
// the archive themselves before their loop and then unpack it over the existing tables, so neither
// needs a backup benchmark to have run first.
constexpr int kTables = 40;
// 5 << 20 is 5,242,880 bytes, exactly 20,480 records of 256 bytes, so the write loop ends on the
// size that megabytes counts.
constexpr size_t kTableBytes = 5 << 20;  // 40 tables of 5 MB: 200 MB

// Files that compress like table files do: records of text and numbers with slack.
struct TCompany {
  tb::TTestTempDir root;
  std::string data = root / "data";
  std::string archive = root / "BENCH.ZIP";
  double megabytes = 0;
  TCompany() {
    fs::create_directories(data);
    // A fixed seed gives the same bytes in every run, so compression results stay comparable.
    tb::SetRandSeed(42);
    std::string record(256, ' ');
    for (int t = 0; t < kTables; ++t) {
      std::ofstream out(data + "/tbl" + std::to_string(t) + ".dat", std::ios::binary);
      for (size_t written = 0; written < kTableBytes; written += record.size()) {
        // Only bytes 0 to 39 and 64 to 95 are redrawn for each record; the other 184 stay spaces
        // and supply the slack.
        for (int i = 0; i < 40; ++i) record[static_cast<size_t>(i)] = static_cast<char>('A' + tb::Random(26));
        for (int i = 64; i < 96; ++i) record[static_cast<size_t>(i)] = static_cast<char>(tb::Random(256));
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
      }
      megabytes += static_cast<double>(kTableBytes) / (1 << 20);
    }
  }
};

TCompany& Company() {
  static TCompany company;
  return company;
}

void Rate(benchmark::State& state) {
  // kIsRate divides by the elapsed time: 3 iterations over 200 MB count as 600 MB of uncompressed
  // tables, whatever the archive's size.
  state.counters["MB/s"] = benchmark::Counter(Company().megabytes * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
}

void BM_BackupCompany(benchmark::State& state) {
  for (auto _ : state) tb::WriteCompanyBackup(Company().data, Company().archive);
  Rate(state);
}

void BM_ZipProgram(benchmark::State& state) {
  const std::string command = "cd " + Company().data + " && zip -q -j " + Company().root / "PEER.ZIP" + " *.dat";
  for (auto _ : state) {
    // zip updates an archive that already exists, so the old one is removed to make each iteration
    // write a whole one.
    fs::remove(Company().root / "PEER.ZIP");
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
  }
  Rate(state);
}

void BM_RestoreCompany(benchmark::State& state) {
  tb::WriteCompanyBackup(Company().data, Company().archive);
  for (auto _ : state) tb::RestoreCompanyBackup(Company().archive, Company().data);
  Rate(state);
}

void BM_UnzipProgram(benchmark::State& state) {
  tb::WriteCompanyBackup(Company().data, Company().archive);
  // -o overwrites the existing tables without asking; a prompt would leave the run waiting for
  // input.
  const std::string command = "unzip -q -o " + Company().archive + " -d " + Company().data;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  Rate(state);
}

BENCHMARK(BM_BackupCompany)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Real time matters here because zip works in a child process, whose CPU time is not this
// process's own.
BENCHMARK(BM_ZipProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RestoreCompany)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
