// One open BLOB value of a cursor (blobbuffer.h).
#include "engine/core/cursor/blobbuffer.h"

#include <cstdint>
#include <utility>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

TBlobBuffer::TBlobBuffer(TDataCursor& cursor) : cursor_(cursor) {}

TBlobBuffer::~TBlobBuffer() = default;

int32_t TBlobBuffer::OpenReference() const {
  // The registry slot (bits 0..19) is never 0, so the value stays negative without the top bit.
  return -static_cast<int32_t>(Handle() & 0x7FFFFFFFu);
}

void TBlobBuffer::SetSize(int32_t n) {
  if (n < 0) n = 0;
  if (n == Size()) return;
  Modified = true;
  Data.resize(static_cast<size_t>(n));
}

void TBlobBuffer::Compress() {
  const int level = FieldDef.Compression;
  if (level < 1 || level > 9 || Data.empty()) return;
  std::vector<uint8_t> packed = GetDataEngine().CompressBuffer(Data.data(), Data.size(), level);
  // A chain records its length in 32 bits.
  if (packed.size() > static_cast<size_t>(INT32_MAX)) GetDataEngine().RaiseError(TABRA_COMPRESS);
  Data = std::move(packed);
}

void TBlobBuffer::Decompress() {
  if (FieldDef.Compression == 0 || Data.empty()) return;
  std::vector<uint8_t> plain = GetDataEngine().DecompressBuffer(Data.data(), Data.size());
  if (plain.size() > static_cast<size_t>(INT32_MAX)) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  Data = std::move(plain);
}

}  // namespace tb
