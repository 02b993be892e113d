/*
 * Turns a typed field value into key bytes. For the numeric types, comparing two keys byte by byte
 * from the first gives the same order as comparing the values: the most significant byte goes
 * first, and signed values are remapped so negatives come before positives. Text keeps its stored
 * unit layout, optionally upper-cased, with everything after the terminator zeroed. EncodeKeyValue
 * takes type and size from a field definition and passes them to EncodeTypedKeyValue, which picks
 * the encoder. No state is kept between calls, and the caller supplies a destination large enough
 * for the chosen encoding.
 */
#include "engine/core/index/keyencode.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"

namespace tb {

namespace {

// Fills from dest[7] down to dest[0], so 0x0102 ends as six zero bytes, then 01, 02. The index
// must be signed for the loop to stop after 0.
void StoreBig64(uint64_t bits, uint8_t* dest) {
  for (int i = 7; i >= 0; --i) {
    dest[i] = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
}

void EncodeNarrowString(const uint8_t* value, int32_t width, uint8_t* dest, uint32_t localeId,
                        bool caseInsensitive) {
  const auto* text = reinterpret_cast<const char*>(value);
  const size_t length = strnlen(text, static_cast<size_t>(width));
  // Zeroing the whole width keeps leftover bytes behind the terminator out of the key, so equal
  // strings give equal keys. It also means dest must not overlap value.
  std::memset(dest, 0, static_cast<size_t>(width));
  if (!caseInsensitive) {
    std::memcpy(dest, value, length);
    return;
  }
  std::string upper(text, length);
  LocaleUpperCase(localeId, upper);
  std::memcpy(dest, upper.data(), length);
}

// UTF-16LE code units; an odd last byte (the stored size is 2 x size + 1) is the terminator's
// room and always stays zero in the key. Case-insensitive keys are upper-cased under the table's
// locale (Turkish dotted capitals, full mappings such as a sharp s to "SS"); a mapping that grows
// the text is cut to the field's units, never in the middle of a surrogate pair.
void EncodeWideString(const uint8_t* value, int32_t width, uint8_t* dest, uint32_t localeId,
                      bool caseInsensitive) {
  std::memset(dest, 0, static_cast<size_t>(width));
  const int32_t units = width / 2;
  std::u16string text;
  for (int32_t i = 0; i < units; ++i) {
    // Building the unit from single bytes works at any alignment and on any host byte order.
    const auto unit = static_cast<char16_t>(value[2 * i] | (value[2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  if (caseInsensitive && !text.empty()) {
    std::string name = IcuLocaleName(localeId);
    // Cuts off ICU keywords after '@'; without one, find returns npos and the whole name stays.
    name = name.substr(0, name.find('@'));
    // An empty name would mean the process's default locale: locale 0 and unknown ids map
    // under the root locale instead, the same on every machine.
    if (name.empty()) name = "root";
    // Full upper-casing can turn one UTF-16 unit into at most three; the extra unit leaves room
    // for ICU's terminator.
    std::u16string upper(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(upper.data(), int32_t(upper.size()), text.data(),
                                        int32_t(text.size()), name.c_str(), &status);
    // If the mapping fails, the key is built from the text in its original case.
    if (U_SUCCESS(status)) {
      upper.resize(size_t(length));
      text = std::move(upper);
    }
  }
  // With three units, "maß" maps to "MASS" and is stored as "MAS".
  size_t keep = std::min(text.size(), size_t(std::max(units, 0)));
  // A lead surrogate in the last kept place has just lost its trail unit, so it is dropped too and
  // its two bytes stay zero.
  if (keep > 0 && keep < text.size() && U16_IS_LEAD(text[keep - 1])) --keep;
  for (size_t i = 0; i < keep; ++i) {
    dest[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    dest[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

}  // namespace

// Flipping the sign bit moves the signed range onto the unsigned one in order: -1 becomes 7F FF FF
// FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
void EncodeInt32Key(int32_t value, uint8_t* dest) {
  const uint32_t bits = static_cast<uint32_t>(value) ^ 0x80000000u;
  dest[0] = static_cast<uint8_t>(bits >> 24);
  dest[1] = static_cast<uint8_t>(bits >> 16);
  dest[2] = static_cast<uint8_t>(bits >> 8);
  dest[3] = static_cast<uint8_t>(bits);
}

void EncodeSmallIntKey(int16_t value, uint8_t* dest) {
  const uint16_t bits = static_cast<uint16_t>(static_cast<uint16_t>(value) ^ 0x8000u);
  dest[0] = static_cast<uint8_t>(bits >> 8);
  dest[1] = static_cast<uint8_t>(bits);
}

void EncodeInt64Key(int64_t value, uint8_t* dest) {
  StoreBig64(static_cast<uint64_t>(value) ^ 0x8000000000000000ull, dest);
}

void EncodeCurrencyKey(Currency value, uint8_t* dest) { EncodeInt64Key(value.Value, dest); }

// Unsigned input needs no sign flip, only the high byte first: 258 becomes 01 02.
void EncodeWordKey(uint16_t value, uint8_t* dest) {
  dest[0] = static_cast<uint8_t>(value >> 8);
  dest[1] = static_cast<uint8_t>(value);
}

// Non-negative values get the sign bit set, so 1.0 starts with BF F0. Negative ones have all bits
// inverted, because their magnitude must sort in reverse: -1.0 starts with 40 0F. Negative zero
// passes the >= 0 test and yields the same key as zero.
void EncodeFloatKey(double value, uint8_t* dest) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  StoreBig64(value >= 0 ? (bits | 0x8000000000000000ull) : ~bits, dest);
}

// storedSize matters only for strings and the default case; the other types write a fixed 2, 4 or
// 8 bytes whatever it says.
void EncodeTypedKeyValue(uint8_t dataType, uint8_t subType, int32_t storedSize,
                         const uint8_t* value, uint8_t* dest, uint32_t localeId,
                         bool caseInsensitive) {
  switch (dataType) {
    case FLD_STRING:
      if (subType == FLDSUB_WIDE)
        EncodeWideString(value, storedSize, dest, localeId, caseInsensitive);
      else
        EncodeNarrowString(value, storedSize, dest, localeId, caseInsensitive);
      return;
    case FLD_DATE:
    case FLD_INTEGER:
    case FLD_TIME:
      EncodeInt32Key(LoadUnaligned<int32_t>(value), dest);
      return;
    case FLD_SMALLINT:
      EncodeSmallIntKey(LoadUnaligned<int16_t>(value), dest);
      return;
    case FLD_BOOLEAN:
    case FLD_WORD:
      EncodeWordKey(LoadUnaligned<uint16_t>(value), dest);
      return;
    case FLD_FLOAT:
    case FLD_TIMESTAMP:
      EncodeFloatKey(LoadUnaligned<double>(value), dest);
      return;
    // The key is the 8-byte currency form, not the BCD bytes, so values that BcdToCurrency maps to
    // the same amount share a key.
    case FLD_BCD: {
      TBcd bcd;
      std::memcpy(&bcd, value, sizeof bcd);
      EncodeCurrencyKey(BcdToCurrency(bcd), dest);
      return;
    }
    case FLD_LARGEINT:
      EncodeInt64Key(LoadUnaligned<int64_t>(value), dest);
      return;
    // Remaining types are copied as stored, so their keys compare by raw bytes.
    default:
      std::memcpy(dest, value, static_cast<size_t>(storedSize));
      return;
  }
}

void EncodeKeyValue(const TFieldDefinition& field, const uint8_t* value, uint8_t* dest,
                    uint32_t localeId, bool caseInsensitive) {
  EncodeTypedKeyValue(field.DataType, field.SubType, field.PhysicalSize, value, dest, localeId,
                      caseInsensitive);
}

}  // namespace tb
