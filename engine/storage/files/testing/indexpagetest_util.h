// Shared by the index page, key compression and settings chain tests: a page of a chosen key
// description over an index file that is never opened, and small helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/indexpage.h"
#include "engine/storage/files/testing/testtable.h"

namespace tb::pagetest {

// The table object as a page sees it through its file: page size and cipher only.
using TPageTable = filetest::TTestTable;

// A page whose key description the test chooses.
class TTestPage final : public TPage {
public:
  using TPage::TPage;
  void Describe(uint16_t keySize, bool unique, uint8_t compression, bool fullText = false) {
    key_.KeySize = keySize;
    key_.Unique = unique ? 1 : 0;
    key_.Compression = compression;
    key_.FullText = fullText ? 1 : 0;
  }
};

// An index file of the table's geometry, never opened: enough for pages to be built,
// packed and unpacked.
struct TPageEnv {
  explicit TPageEnv(int32_t pageSize = 1024) {
    Table.PageSize = pageSize;
    File = std::make_unique<TIndexFile>(Table);
  }
  std::unique_ptr<TTestPage> NewPage(uint16_t keySize, bool unique, uint8_t compression,
                                     uint8_t kind, bool fullText = false) {
    auto page = std::make_unique<TTestPage>(*File);
    page->Clear(NO_INDEX_SLOT);
    page->Describe(keySize, unique, compression, fullText);
    page->SetKind(kind);
    return page;
  }
  int32_t Usable() const { return Table.PageSize - PAGE_HEADER_SIZE; }

  TPageTable Table;
  std::unique_ptr<TIndexFile> File;
};

// The engine error code `fn` raises, 0 when it raises none.
inline uint16_t RaisedCode(const std::function<void()>& fn, std::string* text = nullptr) {
  try {
    fn();
  } catch (const ETabraEngineError& e) {
    if (text != nullptr) *text = e.ErrorText();
    return e.ErrorCode();
  }
  return 0;
}

// Bytes from a hex text; blanks and line breaks are ignored.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\n') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Appends an entry after the last one: key, pointer, compression kept right.
inline void AppendEntry(TPage& page, const std::vector<uint8_t>& key, int32_t pointer,
                        int32_t keyCount = 0) {
  int32_t p = page.GetCount();
  page.InsertEntry(key.data(), p);
  page.SetEntryPointer(p, pointer);
  page.SetEntryCount(p, keyCount);
  page.UpdateEntryCompression(p, true);
}

inline std::vector<uint8_t> KeyOf(const TPage& page, int32_t n) {
  const uint8_t* k = page.GetEntryKey(n);
  return {k, k + page.KeyDescription().KeySize};
}

// The page's P-byte image.
inline std::vector<uint8_t> ImageOf(TPage& page) {
  std::vector<uint8_t> image(static_cast<size_t>(page.IndexFile().GetBufferSize()), 0xEE);
  page.SaveToImage(image.data());
  return image;
}

// The first n bytes of the page's image, in hex.
inline std::string ImageHead(TPage& page, size_t n) {
  const std::vector<uint8_t> image = ImageOf(page);
  return ToHex(image.data(), n);
}

}  // namespace tb::pagetest
