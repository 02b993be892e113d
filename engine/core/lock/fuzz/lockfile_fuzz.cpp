// libFuzzer target over the lock-file reader: the input is the whole lock file of an in-memory
// database, written over the file after a lock manager opened it; asking for a table's slot
// then reads it back (its counter differs from the one the manager knows).
//
// A valid image must decode to names that encode to the same bytes; a damaged one must be
// refused with an engine error. Any other exception, a crash, a leak or an out-of-bounds read is
// a finding.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/lock/lockfile.h"
#include "engine/core/lock/tablelocks.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"

namespace {

// Decoding what follows the header accepts exactly the images the writer can produce.
void CheckRoundTrip(const uint8_t* data, size_t size) {
  if (size < tb::kLockFileHeaderSize) return;
  std::vector<std::string> names;
  const uint8_t* body = data + tb::kLockFileHeaderSize;
  const size_t bodySize = size - tb::kLockFileHeaderSize;
  if (!tb::DecodeLockFileNames(body, bodySize, names)) return;
  const std::vector<uint8_t> encoded = tb::EncodeLockFile(0, names);
  if (encoded.size() != size ||
      !std::equal(encoded.begin() + tb::kLockFileHeaderSize, encoded.end(), body))
    __builtin_trap();
}

void Overwrite(const std::string& name, const uint8_t* data, size_t size) {
  tb::TEngineFile raw;
  raw.FileName = name;
  raw.InMemory = true;
  raw.Open();
  raw.Seek(0, 0);
  const size_t n = std::min<size_t>(size, 1 << 20);
  if (n > 0) raw.Write(data, static_cast<int32_t>(n));
  raw.Seek(0, static_cast<int64_t>(n));
  raw.Write(data, 0);  // a write of no bytes cuts the file here
  raw.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tb::TDataEngine& engine = tb::GetDataEngine();
  if (!engine.Active) engine.Start("tabra.lck");
  CheckRoundTrip(data, size);
  {
    tb::TDataDirectoryLocks locks("", true, "Memory", [](std::vector<std::string>&) {});
    locks.Open();
    try {
      Overwrite(engine.LockFileName, data, size);
      locks.GetTableLocks("fuzz");
      locks.GetTableLocks("other");
    } catch (const tb::ETabraEngineError&) {
      // The engine's answer to a damaged lock file.
    }
  }
  engine.DeleteFile(engine.LockFileName, true);
  return 0;
}
