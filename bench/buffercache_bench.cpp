// Random block reads and writes through a warm buffer cache, against plain pread/pwrite of the
// same blocks of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/bufferedfile.h"
#include "engine/storage/files/testing/testtable.h"

namespace {

using namespace tb;

constexpr int32_t kBlockSize = 256;  // a typical record slot
constexpr int64_t kHeaderSize = 512;
constexpr int32_t kBlocks = 4096;    // 1 MB of blocks: all of them fit in the cache
constexpr int kBatch = 256;          // writes between two flushes

class TBenchFile final : public TBufferedFile {
public:
  explicit TBenchFile(TBufferedTable& table) : TBufferedFile(table) {}
  ~TBenchFile() override {
    try {
      Close();
    } catch (...) {
    }
  }
  std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<TBuffer>(*this); }
  [[noreturn]] void RaiseCorrupt() override { RaiseBufferError(TABRA_FILECORRUPT); }
  void CheckCanGrow() override {}
  void BufferAppended() override {}
  int32_t GetMaxBufferCount() const override { return kBlocks; }
  int32_t GetMaxReadAhead() const override { return 1; }
  int32_t GetBufferSize() const override { return kBlockSize; }
  int32_t GetBufferDataSize() const override { return kBlockSize; }
  int64_t GetHeaderSize() const override { return kHeaderSize; }
  int32_t GetLastBufferNumber() const override { return kBlocks; }
  uint32_t GetUpdateCount() const override { return 0; }
  int32_t GetCapacityStep() const override { return 64; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void MarkHeaderChanged() override {}
  void CheckHeader() override {}
  bool VerifyHeader(TBufferCursor*, bool) override { return true; }
  bool HeaderChanged() override { return false; }
};

// A file of kBlocks blocks in a fresh temporary directory, a warm cache on it and a plain
// descriptor of the same file; everything is removed again at the end of the benchmark.
struct TBenchEnv {
  TBenchEnv() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tb-cachebench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
    const std::string name = dir + "/bench.dat";
    {
      TEngineFile f;
      f.FileName = name;
      f.CreateFile();
      std::vector<uint8_t> bytes(kHeaderSize + static_cast<int64_t>(kBlocks) * kBlockSize);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
      f.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      f.Close();
    }
    file = std::make_unique<TBenchFile>(table);
    file->FileName = name;
    file->Open();
    file->ResetCache();
    for (int32_t n = 1; n <= kBlocks; ++n) {  // warm the cache
      TBuffer* b = nullptr;
      file->GetBuffer(nullptr, 0, b, 0, false, n);
      file->ReleaseBuffer(b);
    }
    fd = open(name.c_str(), O_RDWR);
    if (fd < 0) std::abort();
    uint32_t x = 12345;  // fixed sequence, the same for every contender
    for (int i = 0; i < 8192; ++i) {
      x = x * 1103515245u + 12345u;
      order.push_back(static_cast<int32_t>((x >> 8) % kBlocks) + 1);
    }
  }
  ~TBenchEnv() {
    close(fd);
    file.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  int64_t Offset(int32_t n) const { return kHeaderSize + static_cast<int64_t>(n - 1) * kBlockSize; }

  std::string dir;
  filetest::TTestTable table{"bench", "bench"};
  std::unique_ptr<TBenchFile> file;
  int fd = -1;
  std::vector<int32_t> order;
};

void BM_CacheRandomRead(benchmark::State& state) {
  TBenchEnv env;
  const uint64_t readsWarming = env.file->ReadCount();
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    TBuffer* b = nullptr;
    env.file->GetBuffer(nullptr, 0, b, 0, false, env.order[i]);
    sum += b->Data()[i & (kBlockSize - 1)];
    env.file->ReleaseBuffer(b);
    i = (i + 1) & (env.order.size() - 1);
  }
  benchmark::DoNotOptimize(sum);
  // The warming may read several blocks at a time; what counts is that the timed reads all
  // came from the cache.
  if (env.file->ReadCount() != readsWarming)
    state.SkipWithError(("cache not warm: " +
                         std::to_string(env.file->ReadCount() - readsWarming) +
                         " file reads while reading")
                            .c_str());
  state.SetItemsProcessed(state.iterations());
}

void BM_PreadRandomRead(benchmark::State& state) {
  TBenchEnv env;
  std::vector<uint8_t> block(kBlockSize);
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    const int32_t n = env.order[i];
    if (pread(env.fd, block.data(), kBlockSize, env.Offset(n)) != kBlockSize)
      state.SkipWithError("pread failed");
    sum += block[i & (kBlockSize - 1)];
    i = (i + 1) & (env.order.size() - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// One iteration: kBatch random block writes, then the flush that writes them.
void BM_CacheRandomWrite(benchmark::State& state) {
  TBenchEnv env;
  size_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      TBuffer* b = nullptr;
      env.file->GetBuffer(nullptr, 0, b, 0, false, env.order[i]);
      ++b->Data()[k & (kBlockSize - 1)];
      b->Modified = true;
      env.file->ReleaseBuffer(b);
      i = (i + 1) & (env.order.size() - 1);
    }
    env.file->FlushBuffers(false);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["writes_per_batch"] = benchmark::Counter(
      static_cast<double>(env.file->WriteCount()) / static_cast<double>(state.iterations()));
}

// One iteration: kBatch pwrites of a whole block image to random blocks.
void BM_PwriteRandomWrite(benchmark::State& state) {
  TBenchEnv env;
  std::vector<uint8_t> block(kBlockSize);
  size_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      const int32_t n = env.order[i];
      ++block[k & (kBlockSize - 1)];
      if (pwrite(env.fd, block.data(), kBlockSize, env.Offset(n)) != kBlockSize)
        state.SkipWithError("pwrite failed");
      i = (i + 1) & (env.order.size() - 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_CacheRandomRead);
BENCHMARK(BM_PreadRandomRead);
BENCHMARK(BM_CacheRandomWrite);
BENCHMARK(BM_PwriteRandomWrite);

}  // namespace
