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

namespace {

class TFuzzTable final : public tb::TBufferedTable {
public:
  bool IsInTransaction() const override { return false; }
  bool IsWritten() const override { return written_; }
  void SetWritten() override { written_ = true; }
  bool ForceBufferFlush() const override { return false; }
  bool StrictChangeDetection() const override { return true; }
  std::string GetDisplayName() const override { return "fuzz"; }
  std::string GetDatabaseName() const override { return "Memory"; }

private:
  bool written_ = false;
};

class TFuzzCursor final : public tb::TBufferCursor {
public:
  bool ReadLockOnMiss() override { return false; }
  int32_t GetReadAheadCount(int32_t limit, int) override { return std::min(limit, 4); }
  void DoLog(const std::string& message) override { logged_ += message.size(); }

private:
  size_t logged_ = 0;
};

void Exercise(tb::TDataFile& file) {
  TFuzzCursor cursor;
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
    TFuzzTable table;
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
