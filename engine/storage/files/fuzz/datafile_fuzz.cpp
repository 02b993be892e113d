// Fuzz entry for the data file: the input becomes an in-memory data file, which is opened,
// verified, repaired, checked and read slot by slot. Damaged input may raise engine errors;
// anything else (a crash, a sanitizer report, another exception) is a finding.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/testing/testtable.h"

namespace {

// Reads up to four slots ahead, as a forward scan does.
constexpr int32_t kReadAhead = 4;



void Exercise(tb::TDataFile& file) {
  tb::filetest::TTestCursor cursor(kReadAhead);
  file.Open();
  file.VerifyHeader(&cursor, true);
  try {
    file.CheckHeader();
  } catch (const tb::ETabraEngineError&) {
  }
  const int32_t last = std::min(file.GetLastBufferNumber(), 8);
  for (int32_t n = 1; n <= last; ++n) {
    tb::TBuffer* buffer = nullptr;
    if (!file.GetBuffer(&cursor, 0, buffer, 1, true, n)) continue;
    auto* record = static_cast<tb::TRecord*>(buffer);
    (void)record->GetNextFreeSlot();
    (void)record->GetRecordID();
    (void)record->GetRecordHash();
    file.ReleaseBuffer(buffer);
  }
  file.VerifyHeader(&cursor, false);
  file.VerifyHeader(&cursor, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tb::TDataEngine& engine = tb::GetDataEngine();
  if (!engine.Active) engine.Start("tabra.lck");
  const std::string name = "fuzz.dat";
  {
    tb::TEngineFile raw;
    raw.FileName = name;
    raw.InMemory = true;
    raw.CreateFile();
    const size_t n = std::min<size_t>(size, INT32_MAX);
    if (n > 0) raw.Write(data, static_cast<int32_t>(n));
    raw.Close();
  }
  {
    tb::filetest::TTestTable table("fuzz", "Memory");
    tb::TDataFile file(table);
    file.FileName = name;
    file.InMemory = true;
    try {
      Exercise(file);
    } catch (const tb::ETabraEngineError&) {
      // The engine's answer to a damaged file.
    }
  }
  engine.DeleteFile(name, true);
  return 0;
}
