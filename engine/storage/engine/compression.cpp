// The engine's compression operations and the full-text word splitting (declared on
// TDataEngine; types in compression.h).
#include "engine/storage/engine/compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "engine/storage/convert/charclass.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

int TTextIndexWords::Add(std::string_view word) {
  const int before = Words.Count();
  const int index = Words.Add(word);
  if (Words.Count() > before) Numbers.insert(Numbers.begin() + index, 0);
  return index;
}

const std::vector<std::string>& DefaultTextIndexStopWords() {
  static const std::vector<std::string> words = {
      "A",  "AN", "AND",  "BE",  "FOR",  "HOW", "IN",  "IS",   "IT",   "OF",    "ON",
      "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  return words;
}

TCharSet DefaultTextIndexSpaceChars() {
  TCharSet set;
  for (int c = 1; c <= 32; ++c) set.set(size_t(c));
  for (int c = 0; c < 256; ++c)
    if (IsTextIndexSpaceSymbol(static_cast<unsigned char>(c))) set.set(size_t(c));
  return set;
}

TCharSet DefaultTextIndexIncludeChars() {
  TCharSet set;
  for (int c = 0; c < 256; ++c)
    if (IsIdentChar(static_cast<unsigned char>(c))) set.set(size_t(c));
  return set;
}

namespace {

std::vector<uint8_t> ZlibCompress(const void* input, size_t length, int level) {
  if (level < 0 || level > 9) throw std::invalid_argument("compression level");
  uLongf size = compressBound(uLong(length));
  std::vector<uint8_t> output(size);
  // compress2 needs a non-null source even for zero bytes.
  static const Bytef empty = 0;
  const Bytef* source = length == 0 ? &empty : static_cast<const Bytef*>(input);
  if (compress2(output.data(), &size, source, uLong(length), level) != Z_OK)
    throw std::runtime_error("deflate");
  output.resize(size);
  return output;
}

// Exactly one zlib stream: truncated data, a bad checksum, bytes after the stream's end and
// output beyond `limit` all fail (the output is never grown past the limit).
std::vector<uint8_t> ZlibDecompress(const void* input, size_t length, size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit");
  std::vector<uint8_t> output;
  const auto* next = static_cast<const Bytef*>(input);
  size_t remaining = length;
  int result = Z_OK;
  // One byte past the limit is room enough to tell that the data is too long.
  const size_t cap = limit < SIZE_MAX ? limit + 1 : SIZE_MAX;
  try {
    while (result != Z_STREAM_END) {
      if (stream.avail_in == 0 && remaining > 0) {
        const size_t piece = std::min<size_t>(remaining, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = uInt(piece);
        next += piece;
        remaining -= piece;
      }
      const size_t used = output.size();
      if (used >= cap) throw std::runtime_error("too long");
      output.resize(std::min<size_t>(
          std::max<size_t>(used * 2, std::max<size_t>(length * 2, 1024)), cap));
      stream.next_out = output.data() + used;
      stream.avail_out = uInt(std::min<size_t>(output.size() - used, UINT_MAX));
      const uInt room = stream.avail_out;
      result = inflate(&stream, Z_NO_FLUSH);
      output.resize(used + (room - stream.avail_out));
      if (result == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0)
        throw std::runtime_error("truncated");
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        throw std::runtime_error("inflate");
    }
    if (stream.avail_in != 0 || remaining != 0) throw std::runtime_error("trailing data");
  } catch (...) {
    inflateEnd(&stream);
    throw;
  }
  inflateEnd(&stream);
  return output;
}

}  // namespace

std::vector<uint8_t> TDataEngine::CompressBuffer(const void* input, size_t length, int level) {
  try {
    if (Hooks.OnCompress) {
      std::vector<uint8_t> output;
      Hooks.OnCompress(input, length, level, output);
      return output;
    }
    return ZlibCompress(input, length, level);
  } catch (...) {
    // Whatever failed, zlib or a hook, the caller hears the engine's own code.
    RaiseError(TABRA_COMPRESS);
  }
}

std::vector<uint8_t> TDataEngine::DecompressBuffer(const void* input, size_t length,
                                                   size_t limit) {
  try {
    if (Hooks.OnDecompress) {
      std::vector<uint8_t> output;
      Hooks.OnDecompress(input, length, output);
      if (output.size() > limit) throw std::runtime_error("too long");
      return output;
    }
    std::vector<uint8_t> output = ZlibDecompress(input, length, limit);
    if (output.size() > limit) throw std::runtime_error("too long");
    return output;
  } catch (...) {
    // Whatever failed, zlib or a hook, the caller hears the engine's own code.
    RaiseError(TABRA_UNCOMPRESS);
  }
}

void TDataEngine::GetDefaultTextIndexParams(std::vector<std::string>& stopWords,
                                           TCharSet& spaceChars, TCharSet& includeChars) {
  const auto& defaults = DefaultTextIndexStopWords();
  stopWords.reserve(stopWords.size() + defaults.size());
  stopWords.insert(stopWords.end(), defaults.begin(), defaults.end());
  spaceChars = DefaultTextIndexSpaceChars();
  includeChars = DefaultTextIndexIncludeChars();
}

// One pass over the text. A separator ends the current word; an included character (or "*"
// in wildcard mode) joins it while it is shorter than the limit; anything else is dropped
// without ending the word. Letter case is kept: folding and stop words are the index's.
void TDataEngine::ParseTextIndexWords(const std::string& tableName, const std::string& fieldName,
                                      bool wildcard, bool countMode,
                                      const TCharSet& includeChars, const TCharSet& spaceChars,
                                      TTextIndexWords& words, std::string_view text) {
  words.Clear();
  std::string word;
  uint32_t position = 0;
  auto emit = [&] {
    if (DoTextIndexTokenFilter(tableName, fieldName, word)) {
      const int index = words.Add(word);
      uint32_t& number = words.Numbers[size_t(index)];
      if (countMode) {
        if (number < MaxTextIndexWordCount) ++number;
      } else {
        number = position;
      }
    }
    word.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool star = c == '*' && wildcard;
    if (spaceChars.test(c) && !star) {
      if (!word.empty()) emit();
      continue;
    }
    if ((includeChars.test(c) || star) && word.size() < MaxTextIndexWordLength) {
      if (word.empty()) position = uint32_t(i);
      word.push_back(char(c));
    }
  }
  if (!word.empty()) emit();
}

std::string_view TDataEngine::DoTextIndexFilter(const std::string& tableName,
                                                const std::string& fieldName,
                                                std::string_view text, std::string& storage) {
  if (!Hooks.OnTextIndexFilter) return text;
  try {
    std::string value(text);
    Hooks.OnTextIndexFilter(tableName, fieldName, value);
    storage = std::move(value);
    return storage;
  } catch (...) {
    return text;  // a failing filter leaves the text as it was
  }
}

bool TDataEngine::DoTextIndexTokenFilter(const std::string& tableName,
                                         const std::string& fieldName, const std::string& word) {
  if (!Hooks.OnTextIndexTokenFilter) return true;
  bool include = true;
  try {
    Hooks.OnTextIndexTokenFilter(tableName, fieldName, word, include);
  } catch (...) {
    return true;  // a failing filter must not lose words from the index
  }
  return include;
}

}  // namespace tb
