// The full-text settings chain: the stop words and the two character sets of a table's
// full-text index, stored as one stream over a chain of data pages of the index file.
//
// The data root pointer of index slot 31 names the first page; each page's next link (header
// bytes 7..10) names the following one; 0 ends the chain. Every page is of kind 4 and holds U
// stream bytes after its header (U = page size - 13). The stream, little-endian:
//
//   ITEM                          SIZE     MEANING
//   stop-word count n             4        signed, 0 or more; at offset 0 of the first page
//   n times: word length m        4        signed, 0..255 (and at most U)
//            word                 m        the word's characters
//   space-set length              4        32
//   space set                     32       bit c of byte c / 8 set: character c separates words
//   include-set length            4        32
//   include set                   32       bit c of byte c / 8 set: character c is part of words
//
// An item never straddles two pages: before each length and before each item's bytes, when
// position + size would pass U, the stream goes on at offset 0 of the next page of the chain.
// A writer that runs out of chain takes a new page and links it; pages of an older, longer
// chain stay linked behind the new content and are reused by the next write. A reader raises
// 8965 for a negative size, a size above U (a set above 32), a missing next page, a next page
// of another kind, or a chain that comes back to a page it has passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/convert/charsets.h"

namespace tb {

class TPage;

// The settings as the stream carries them; their meaning belongs to the full-text index.
struct TTextParamContent {
  std::vector<std::string> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// How a chain stream reaches its pages: implemented by the cursor over the index file's cache
// (fetches under its change rules, allocation through the free-page list). The stream pins
// one page at a time and hands each back through ReleasePage, exceptions included.
class TTextParamPages {
public:
  virtual ~TTextParamPages() = default;
  // Page n (>= 1), pinned; raises 8965 for a page that does not exist.
  virtual TPage* FetchPage(int32_t n) = 0;
  // A new page for slot 31, pinned (the stream makes it a data page and marks it modified).
  virtual TPage* AllocatePage() = 0;
  virtual void ReleasePage(TPage* page) = 0;
};

// Reads the chain that starts at page `first` (>= 1).
TTextParamContent ReadTextParamChain(TTextParamPages& pages, int32_t first);
// Writes `content` over the chain that starts at page `first`, or over a new chain when
// `first` is 0; answers the chain's first page (the caller makes a new one slot 31's data root).
// Words longer than 255 characters are cut to 255.
int32_t WriteTextParamChain(TTextParamPages& pages, int32_t first,
                            const TTextParamContent& content);

}  // namespace tb
