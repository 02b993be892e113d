// Order-preserving key forms of field values.
//
// A key value is written so that comparing two of them byte by byte, unsigned, the first
// difference deciding, orders them as their values: numbers big-endian with the sign bit
// inverted, floats by sign, strings as their bytes. Every encoder writes exactly the key width
// of its type (FieldKeySize): 2, 4 or 8 bytes for the fixed types, the stored size for strings
// and byte types.
//
//   TYPE                                  WIDTH  KEY FORM
//   1 string (narrow: 0, 31, 50)          size   bytes up to and including the first zero
//                                                byte, upper-cased under the locale for a
//                                                case-insensitive index; then zeros
//   1 string (wide: 32, UTF-16LE)         size   code units up to and including the first
//                                                zero code unit, upper-cased by the Unicode
//                                                simple mapping when case-insensitive; zeros
//   2 date, 6 integer, 10 time            4      EncodeInt32Key
//   5 16-bit integer                      2      EncodeSmallIntKey
//   4 boolean, 12 16-bit unsigned         2      EncodeWordKey
//   7 float (money too), 11 timestamp     8      EncodeFloatKey
//   8 BCD (34 stored bytes)               8      EncodeCurrencyKey of the value in Currency
//   18 64-bit integer                     8      EncodeInt64Key
//   9 bytes, 15 variable bytes, others    size   the stored bytes unchanged
//
// Wide strings hold a zero byte inside nearly every character, so cutting them at the first
// zero byte, as narrow strings are cut, would keep one character and give "AB" and "AC" the
// same key; they are cut at the first zero code unit instead, and their case is mapped per
// code unit rather than per byte.
#pragma once

#include <cstdint>

#include "platform/rtl/currency.h"

namespace tb {

struct TFieldDefinition;

// Signed values: big-endian with the top bit inverted, so negative values sort first.
void EncodeInt32Key(int32_t value, uint8_t* dest);     // 4 bytes
void EncodeSmallIntKey(int16_t value, uint8_t* dest);  // 2 bytes
void EncodeInt64Key(int64_t value, uint8_t* dest);     // 8 bytes
// The Currency's count of ten-thousandths as EncodeInt64Key writes it.
void EncodeCurrencyKey(Currency value, uint8_t* dest);  // 8 bytes
// Unsigned 16-bit values (and booleans, stored as 0 or 1 in 2 bytes): big-endian, unchanged.
void EncodeWordKey(uint16_t value, uint8_t* dest);  // 2 bytes
// A value that compares >= 0 (+0 and -0 alike): its IEEE bytes big-endian with the top bit set;
// anything else (negative, or NaN, which compares with nothing): all 8 bytes inverted. So -0.0
// encodes as 0.0, and a NaN lands wherever its inverted bits put it (a NaN with the sign bit set,
// the usual result of 0/0, before -infinity).
void EncodeFloatKey(double value, uint8_t* dest);  // 8 bytes

// The key form of a stored field value (`value`: the field's stored bytes, PhysicalSize of
// them) into dest (FieldKeySize bytes), as the table at the top of this file says. localeId
// and caseInsensitive matter only for strings. A BCD value beyond the Currency range, or a
// malformed one, raises the conversion error of BcdToCurrency; BLOB fields are never keyed and
// are copied as stored bytes.
void EncodeKeyValue(const TFieldDefinition& field, const uint8_t* value, uint8_t* dest,
                    uint32_t localeId, bool caseInsensitive);
// The same from the parts of a definition that the key form depends on.
void EncodeTypedKeyValue(uint8_t dataType, uint8_t subType, int32_t storedSize,
                         const uint8_t* value, uint8_t* dest, uint32_t localeId,
                         bool caseInsensitive);

}  // namespace tb
