// libFuzzer target over the BLOB file: its header checks, verification and repair, and walking
// block chains and the free list from whatever the header and blocks say.
//
// The first input byte chooses the block size (64 + 8 x the low five bits) and, with bit 7,
// an enciphered table; the rest becomes the file, held as an in-memory engine file. Every
// outcome must be success or an engine error: any other exception, a crash, a leak or an
// out-of-bounds access is a finding.
//
// Build (clang, not part of the normal build): compile this file with
// -fsanitize=fuzzer,address and link the engine/storage, platform/rtl and platform/os
// libraries built with -fsanitize=fuzzer-no-link,address.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/testing/testtable.h"

namespace {

using TFuzzTable = tb::filetest::TTestTable;
using TFuzzCursor = tb::filetest::TTestCursor;



const char* const kFileName = "fuzz.blb";

// Follows next-block links from `n` for at most `steps` blocks, reading each block's data.
void Walk(tb::TBlobFile& file, TFuzzCursor& cursor, int32_t n, int steps) {
  uint8_t data[tb::MaxBlobBlockSize];
  while (n != 0 && steps-- > 0) {
    tb::TBuffer* buffer = nullptr;
    if (!file.GetBuffer(&cursor, 0, buffer, 1, true, n)) return;
    auto* block = static_cast<tb::TBlock*>(buffer);
    block->ReadData(0, block->DataCapacity(), data);
    block->ReadData(block->GetUsedBytes(), 1, data);
    n = block->GetNextBlock();
    file.ReleaseBuffer(block);
  }
}

void Exercise(TFuzzTable& table, int32_t blockSize) {
  TFuzzCursor cursor(INT32_MAX);  // chains are read as far ahead as the file allows
  tb::TBlobFile file(table);
  file.FileName = kFileName;
  file.InMemory = true;
  file.SetBlockSize(blockSize);
  file.Open();
  try {
    file.CheckHeader();
  } catch (const tb::ETabraEngineError&) {
    // A damaged header is still walked: the cache must refuse what it cannot serve.
  }
  file.VerifyHeader(&cursor, true);
  Walk(file, cursor, 1, 16);
  Walk(file, cursor, file.GetFreeBlock(), 16);
  file.VerifyHeader(&cursor, false);
  file.CheckHeader();
  Walk(file, cursor, file.GetFreeBlock(), 16);
  file.FlushBuffers(false);
  file.WriteHeader(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tb::TDataEngine& engine = tb::GetDataEngine();
  if (engine.MaxFileSize == 0) engine.MaxFileSize = 4'000'000'000;
  const int32_t blockSize = tb::MinBlobBlockSize + 8 * (data[0] & 0x1F);
  const bool encrypted = (data[0] & 0x80) != 0;
  if (size - 1 > 1 << 20) return 0;  // keep single runs fast

  TFuzzTable table("fuzz", "Memory");
  if (encrypted) {
    const tb::TDigest key = tb::MD5DigestString("fuzz");
    table.Cipher = engine.CryptoInit(key.data(), key.size());
  }
  {
    tb::TEngineFile raw;
    raw.FileName = kFileName;
    raw.InMemory = true;
    raw.CreateFile();
    if (size > 1) raw.Write(data + 1, static_cast<int32_t>(size - 1));
    raw.Close();
  }
  try {
    Exercise(table, blockSize);
  } catch (const tb::ETabraEngineError&) {
    // Refusing the input is a valid outcome.
  }
  tb::TEngineFile cleanup;
  cleanup.FileName = kFileName;
  cleanup.InMemory = true;
  cleanup.DeleteFile();
  return 0;
}
