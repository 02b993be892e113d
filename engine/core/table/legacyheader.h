// Data-file headers of the older table formats (versions 0 to 5), read for a closed table and
// converted in memory into the current 512-byte layout. The file itself is never changed: the
// upgrade of a table converts it for good.
//
// Older data header (127 bytes, integers little-endian):
//
//   OFFSET  SIZE  FIELD                                  CURRENT HEADER
//        0     4  first header word                      0
//        4     4  BLOB block size                        51
//        8     1  version code (0..5)                    8
//        9     4  head of the free record-slot list      25
//       13     4  number of record slots + 1             29
//       17     4  last record ID (one counter)           33 (record ID) and 37 (auto-increment)
//       21     2  record size without the record hash    45
//       23     2  field count                            47
//       25     2  BLOB field count                       49
//       27     8  last update time stamp                 63
//       35    51  description, short string (50 chars)   71
//       86     1  encrypted flag                         172 (password digest 173.. := 0)
//       87    16  password, short string (15 chars)      -
//      103     2  language id                            189 low word of the locale id
//      105     2  sort id                                189 high word of the locale id
//      107     2  user major version                     193
//      109     2  user minor version                     195
//      112     4  next BLOB number                       55
//
// The current header also gets the engine's signature digest (9), record count 0 (41) and index
// page size 4096 (59). In an encrypted table the description and password characters are stored
// scrambled (ScrambleBytes under the legacy text seeds).
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/base/digest.h"
#include "engine/storage/files/datafile.h"

namespace tb {

inline constexpr int32_t LEGACY_DATA_HEADER_SIZE = 127;

// The seeds under which an encrypted older table scrambles its header texts.
inline constexpr uint8_t LEGACY_TEXT_SEED_LOW = 0x5A;
inline constexpr uint8_t LEGACY_TEXT_SEED_HIGH = 0xA7;

// Builds the current header from the first 127 bytes of an older data file; `password` gets the
// password text the older header records (empty when it is not encrypted).
void ConvertLegacyDataHeader(const uint8_t* legacy, const TDigest& signatureDigest,
                             TDataFileHeader& header, std::string& password);

}  // namespace tb
