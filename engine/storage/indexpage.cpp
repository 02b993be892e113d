// An index page as a block of the index file's cache; layout in indexpage.h.
#include "engine/storage/indexpage.h"

#include <cstring>
#include <memory>

#include "engine/storage/dataengine.h"
#include "engine/storage/indexfile.h"

namespace tb {

TPage::TPage(TIndexFile& file) : TBuffer(file), indexFile_(file) {}

// The header and key description are members of the page, so they are copied apart from the base
// buffer. A source that is not a page leaves both as they were.
void TPage::Assign(const TBuffer& other) {
  SetSize(other.Size());
  TBuffer::Assign(other);
  if (const auto* page = dynamic_cast<const TPage*>(&other)) {
    header_ = page->header_;
    key_ = page->key_;
  }
}

// A slot outside 0 to INDEX_SLOT_COUNT - 1 has no definition to look up and leaves the default key
// description.
void TPage::Clear(int32_t slot) {
  TBuffer::Clear(slot);
  header_ = TPageHeader{};
  key_ = TPageKeyDescription{};
  if (slot >= 0 && slot < INDEX_SLOT_COUNT) {
    const TIndexDefinition& def = indexFile_.GetIndexDef(slot);
    key_.KeySize = def.KeySize;
    key_.Unique = def.Unique;
    key_.FullText = def.FullText;
    key_.Compression = def.Compression;
  }
}

// Fills the header and data only; the image carries no key description, so key_ keeps what Clear
// or Assign gave it.
void TPage::LoadFromImage(const uint8_t* image) {
  const int32_t pageSize = indexFile_.GetBufferSize();
  // Must precede the subtraction: a size below the header's would wrap to a huge size_t.
  if (!IsValidIndexPageSize(pageSize)) indexFile_.RaiseCorrupt();
  const size_t dataSize = static_cast<size_t>(pageSize - PAGE_HEADER_SIZE);
  std::unique_ptr<uint8_t[]> plain;
  // The image is const, so decryption works on a private copy of the whole page, header included.
  if (TCipherContext* cipher = indexFile_.CipherContext()) {
    plain = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(pageSize));
    std::memcpy(plain.get(), image, static_cast<size_t>(pageSize));
    GetDataEngine().DecryptBuffer(*cipher, plain.get(), pageSize);
    image = plain.get();
  }
  std::memcpy(&header_, image, PAGE_HEADER_SIZE);
  Reserve(dataSize);
  std::memcpy(Data(), image + PAGE_HEADER_SIZE, dataSize);
  Modified = false;
}

void TPage::SaveToImage(uint8_t* image) {
  const int32_t pageSize = indexFile_.GetBufferSize();
  if (!IsValidIndexPageSize(pageSize)) indexFile_.RaiseCorrupt();
  const size_t dataSize = static_cast<size_t>(pageSize - PAGE_HEADER_SIZE);
  std::memcpy(image, &header_, PAGE_HEADER_SIZE);
  Reserve(dataSize);
  std::memcpy(image + PAGE_HEADER_SIZE, Data(), dataSize);
  // Encrypts only the caller's image, once header and data are both in it; the page in memory
  // stays plain.
  if (TCipherContext* cipher = indexFile_.CipherContext())
    GetDataEngine().EncryptBuffer(*cipher, image, pageSize);
  Modified = false;
}

// Like the setters below, marks the page modified only on a real change; an equal value leaves the
// mark as it stands.
void TPage::SetKind(uint8_t kind) {
  if (header_.Kind == kind) return;
  header_.Kind = kind;
  Modified = true;
}

void TPage::SetCount(uint16_t count) {
  if (header_.Count == count) return;
  header_.Count = count;
  Modified = true;
}

void TPage::SetPriorPage(int32_t page) {
  if (header_.PriorPage == page) return;
  header_.PriorPage = page;
  Modified = true;
}

void TPage::SetNextPage(int32_t page) {
  if (header_.NextPage == page) return;
  header_.NextPage = page;
  Modified = true;
}

}  // namespace tb
