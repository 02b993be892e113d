// The full-text settings chain; its stream format is in textparamchain.h.
#include "engine/storage/files/textparamchain.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/indexpage.h"

namespace tb {

namespace {

constexpr int32_t kLengthSize = 4;
constexpr int32_t kSetSize = 32;
constexpr int32_t kMaxWordLength = 255;

// The stream's place in the chain: the one page it holds pinned and the offset in its data.
class TChainStream {
public:
  explicit TChainStream(TTextParamPages& pages) : pages_(pages) {}
  ~TChainStream() { pages_.ReleasePage(page_); }
  TChainStream(const TChainStream&) = delete;
  TChainStream& operator=(const TChainStream&) = delete;

  // Takes page `page` (already pinned) as the stream's current page, at offset 0.
  void Enter(TPage* page) {
    pages_.ReleasePage(page_);
    page_ = page;
    pos_ = 0;
    if (!page_->IsDataPage()) Corrupt();
    // A chain that comes back to a page would be read, or written, without end.
    if (!seen_.insert(page_->Number()).second) Corrupt();
  }
  void StartNew(TPage* page) {
    pages_.ReleasePage(page_);
    page_ = page;
    pos_ = 0;
    page_->SetKind(PAGE_DATA);
    page_->SetDataPageSize();
    page_->Modified = true;
    seen_.insert(page_->Number());
  }

  // Before `size` bytes are read: the rest of the page must hold them, else the stream moves
  // to the next page of the chain.
  void EnsureBytes(int32_t size) {
    if (size < 0 || size > Usable()) Corrupt();
    if (pos_ + size <= Usable()) return;
    const int32_t next = page_->GetNextPage();
    if (next <= 0) Corrupt();
    if (seen_.count(next) != 0) Corrupt();
    Enter(pages_.FetchPage(next));
  }
  // Before `size` bytes are written: as EnsureBytes, following the chain while it lasts and
  // then lengthening it.
  void ReserveBytes(int32_t size) {
    if (size < 0 || size > Usable()) Corrupt();
    if (pos_ + size <= Usable()) return;
    const int32_t next = page_->GetNextPage();
    if (next != 0) {
      if (next < 0 || seen_.count(next) != 0) Corrupt();
      Enter(pages_.FetchPage(next));
      page_->Modified = true;
      return;
    }
    TPage* fresh = pages_.AllocatePage();
    page_->SetNextPage(fresh->Number());
    StartNew(fresh);
  }

  int32_t ReadInt32() {
    EnsureBytes(kLengthSize);
    int32_t v;
    std::memcpy(&v, page_->Data() + pos_, sizeof v);
    pos_ += kLengthSize;
    return v;
  }
  // `size` bytes, after EnsureBytes(size).
  const uint8_t* TakeBytes(int32_t size) {
    const uint8_t* p = page_->Data() + pos_;
    pos_ += size;
    return p;
  }
  void WriteInt32(int32_t v) {
    ReserveBytes(kLengthSize);
    WriteBytes(&v, kLengthSize);
  }
  // `size` bytes, after ReserveBytes(size).
  void WriteBytes(const void* bytes, int32_t size) {
    if (size > 0) std::memcpy(page_->Data() + pos_, bytes, static_cast<size_t>(size));
    pos_ += size;
    page_->Modified = true;
  }

  int32_t Usable() const { return page_->GetUsableSize(); }
  void Corrupt() const { page_->IndexFile().RaiseCorrupt(); }

private:
  TTextParamPages& pages_;
  TPage* page_ = nullptr;  // pinned while the stream holds it
  int32_t pos_ = 0;        // offset in the page's U data bytes
  std::unordered_set<int32_t> seen_;
};

TCharSet ReadCharSet(TChainStream& s) {
  const int32_t size = s.ReadInt32();
  s.EnsureBytes(size);
  if (size > kSetSize) s.Corrupt();  // more than any set holds
  const uint8_t* bytes = s.TakeBytes(size);
  TCharSet set;
  for (int32_t c = 0; c < size * 8; ++c)
    if ((bytes[c / 8] >> (c % 8)) & 1) set.set(static_cast<size_t>(c));
  return set;
}

void WriteCharSet(TChainStream& s, const TCharSet& set) {
  const int32_t size = std::min(kSetSize, s.Usable());
  s.WriteInt32(size);
  s.ReserveBytes(size);
  uint8_t bytes[kSetSize] = {};
  for (int32_t c = 0; c < size * 8; ++c)
    if (set.test(static_cast<size_t>(c))) bytes[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  s.WriteBytes(bytes, size);
}

}  // namespace

TTextParamContent ReadTextParamChain(TTextParamPages& pages, int32_t first) {
  TChainStream s(pages);
  s.Enter(pages.FetchPage(first));
  TTextParamContent content;
  const int32_t n = s.ReadInt32();
  if (n < 0) s.Corrupt();
  // The count is not trusted for a reservation: only the chain's bytes bound it.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = s.ReadInt32();
    s.EnsureBytes(m);
    const auto* word = reinterpret_cast<const char*>(s.TakeBytes(m));
    content.StopWords.emplace_back(word, static_cast<size_t>(m));
  }
  content.SpaceChars = ReadCharSet(s);
  content.IncludeChars = ReadCharSet(s);
  return content;
}

int32_t WriteTextParamChain(TTextParamPages& pages, int32_t first,
                            const TTextParamContent& content) {
  TChainStream s(pages);
  if (first != 0) {
    s.Enter(pages.FetchPage(first));
  } else {
    TPage* page = pages.AllocatePage();
    first = page->Number();
    s.StartNew(page);
  }
  if (content.StopWords.size() > static_cast<size_t>(INT32_MAX)) s.Corrupt();
  s.WriteInt32(static_cast<int32_t>(content.StopWords.size()));
  for (const std::string& word : content.StopWords) {
    const auto m = static_cast<int32_t>(
        std::min<size_t>(word.size(), static_cast<size_t>(std::min(kMaxWordLength, s.Usable()))));
    s.WriteInt32(m);
    s.ReserveBytes(m);
    s.WriteBytes(word.data(), m);
  }
  WriteCharSet(s, content.SpaceChars);
  WriteCharSet(s, content.IncludeChars);
  return first;
}

}  // namespace tb
