// Fuzz target: arbitrary bytes as an index file. Opening it, checking, verifying and repairing
// its header and walking its free-page list must end in an engine error or succeed, never
// crash or read out of bounds.
//
// Build with clang: -fsanitize=fuzzer,address,undefined, linking tb_engine_storage and the
// platform libraries below it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/testing/testtable.h"

namespace {

using namespace tb;

// The table the input's index file belongs to: three fields, 1,024-byte pages.
filetest::TTestTable FuzzTable() {
  filetest::TTestTable table("fuzz", "Memory");
  table.PageSize = 1024;
  table.Fields = {filetest::TestField("Code", FLD_STRING, FLDSUB_NONE, 10),
                  filetest::TestField("Amount", FLD_INTEGER, FLDSUB_NONE, 0),
                  filetest::TestField("Notes", FLD_BLOB, FLDSUB_MEMO, 0)};
  return table;
}

const char* const kFileName = "fuzz.idx";

void WriteMemoryFile(const uint8_t* data, size_t size) {
  TEngineFile f;
  f.FileName = kFileName;
  f.InMemory = true;
  f.CreateFile();
  // Engine transfers are 32-bit; inputs are far smaller, but stay inside the range anyway.
  const size_t n = size > (1u << 24) ? (1u << 24) : size;
  if (n > 0) f.Write(data, static_cast<int32_t>(n));
  f.Close();
}

void Exercise(TIndexFile& file) {
  file.Open();
  try {
    file.CheckHeader();
  } catch (const ETabraEngineError&) {
  }
  // Take a few pages through the free-page list, as an insertion would.
  for (int i = 0; i < 4; ++i) {
    if (file.GetFreePage() > file.GetLastBufferNumber() + 1) break;
    TPage* page = file.AllocatePage(i % 2);
    file.ReleaseBuffer(page);
  }
  file.VerifyHeader(nullptr, true);
  file.VerifyHeader(nullptr, false);
  file.CheckHeader();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GetDataEngine().MaxFileSize = 4'000'000'000;
  try {
    WriteMemoryFile(data, size);
    filetest::TTestTable table = FuzzTable();
    TIndexFile file(table);
    file.FileName = kFileName;
    file.InMemory = true;
    try {
      Exercise(file);
    } catch (const ETabraEngineError&) {
    }
    file.Close();
    TEngineFile cleanup;
    cleanup.FileName = kFileName;
    cleanup.InMemory = true;
    cleanup.DeleteFile();
  } catch (const ETabraEngineError&) {
  }
  return 0;
}
