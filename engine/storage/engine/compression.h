// Buffer compression and the full-text index's word splitting: the types the engine object's
// CompressBuffer, DecompressBuffer, GetDefaultTextIndexParams, ParseTextIndexWords,
// DoTextIndexFilter and DoTextIndexTokenFilter work with (implemented in compression.cpp).
//
// Compression runs the engine hooks OnCompress / OnDecompress when set, otherwise zlib (stream
// format with its header and Adler-32 trailer, default window and memory settings). Failures of
// either become 15001 "Error compressing data" / 15002 "Error uncompressing data".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/convert/charsets.h"
#include "engine/storage/convert/localestringlist.h"

namespace tb {

// Longest full-text word; further characters of a longer word are dropped.
constexpr size_t MaxTextIndexWordLength = 60;
// Highest occurrence count a word's entry can carry.
constexpr uint32_t MaxTextIndexWordCount = 65535;
constexpr size_t DefaultStopWordCount = 22;

// The words of one text as ParseTextIndexWords gives them: a sorted list that ignores
// duplicates (in the locale the caller set on Words) with one number per entry, the
// occurrence count (count mode) or the 0-based position of the word (position mode).
// Numbers[i] belongs to Words[i] at all times. One thread at a time.
struct TTextIndexWords {
  TLocaleStringList Words;
  std::vector<uint32_t> Numbers;

  // Index of the entry for `word`, a new one with number 0 when the list had none.
  int Add(std::string_view word);
  void Clear() {
    Words.Clear();
    Numbers.clear();
  }
  int Count() const { return Words.Count(); }
};

// The default stop words in their order, and the default character sets.
const std::vector<std::string>& DefaultTextIndexStopWords();
TCharSet DefaultTextIndexSpaceChars();
TCharSet DefaultTextIndexIncludeChars();

}  // namespace tb
