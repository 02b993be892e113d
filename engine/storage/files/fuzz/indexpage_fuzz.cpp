// Fuzz target: arbitrary bytes as one index page, unpacked under every leaf compression mode
// and key description. Unpacking must end in an engine error or succeed, never crash or read
// out of bounds; a page that unpacks must pack to an image that unpacks to the same entries.
//
// Input: byte 0 the page-size choice, bytes 1..2 the key size, byte 3 flags (bit 0 unique,
// bit 1 full-text), the rest the page image (cut or zero-filled to the page size).
//
// Build with clang: -fsanitize=fuzzer,address,undefined, linking tb_engine_storage and the
// platform libraries below it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/files/indexpage.h"
#include "engine/storage/files/testing/indexpagetest_util.h"

namespace {

using namespace tb;
using namespace tb::pagetest;

void Check(bool ok) {
  if (!ok) std::abort();
}

void SameEntries(const TPage& a, const TPage& b) {
  Check(a.GetCount() == b.GetCount() && a.GetKind() == b.GetKind());
  if (a.IsDataPage()) {
    Check(std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.GetUsableSize())) == 0);
    return;
  }
  const size_t k = a.KeyDescription().KeySize;
  for (int32_t n = 1; n <= a.GetCount(); ++n) {
    Check(std::memcmp(a.GetEntryKey(n), b.GetEntryKey(n), k) == 0);
    Check(a.GetEntryPointer(n) == b.GetEntryPointer(n));
    if (a.IsBranch()) Check(a.GetEntryCount(n) == b.GetEntryCount(n));
  }
}

void Exercise(TPageEnv& env, const std::vector<uint8_t>& image, uint16_t keySize, bool unique,
              bool fullText, uint8_t mode) {
  auto page = env.NewPage(keySize, unique, mode, PAGE_LEAF, fullText);
  try {
    page->LoadFromImage(image.data());
  } catch (const ETabraEngineError&) {
    Check(page->GetCount() == 0);
    return;
  }
  // What was read must come back unchanged through its own packed form.
  std::vector<uint8_t> again(image.size());
  page->SaveToImage(again.data());
  auto back = env.NewPage(keySize, unique, mode, PAGE_LEAF, fullText);
  back->LoadFromImage(again.data());
  SameEntries(*page, *back);
  if (!page->IsCompressedLeaf() || page->IsDataPage()) return;
  // The packed size kept on deletion and insertion agrees with a recount.
  try {
    if (page->GetCount() > 1) {
      page->UpdateEntryCompression(1, false);
      int32_t p = 1;
      page->DeleteEntry(p);
      const uint16_t kept = page->GetPackedSize();
      page->RecalcPackedSize();
      Check(kept == page->GetPackedSize());
    }
  } catch (const ETabraEngineError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int32_t kPageSizes[] = {1024, 1032, 4096, 16384};
  const int32_t pageSize = kPageSizes[data[0] % 4];
  uint16_t keySize = 0;
  std::memcpy(&keySize, data + 1, 2);
  const bool unique = (data[3] & 1) != 0;
  const bool fullText = (data[3] & 2) != 0;
  std::vector<uint8_t> image(data + 4, data + size);
  image.resize(static_cast<size_t>(pageSize), 0);
  TPageEnv env(pageSize);
  for (uint8_t mode = 0; mode <= 4; ++mode) Exercise(env, image, keySize, unique, fullText, mode);
  return 0;
}
