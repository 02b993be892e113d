// Upgrading a table written in one of the older format versions (0 "1.00", 1 "1.02", 2 "1.04",
// 3 "1.08", 4 "2.00", 5 "3.00") to the current version 6 ("4.00"), in place, keeping every
// record, BLOB, index definition and table setting; a repair then rebuilds the indexes and the
// BLOB ownership.
//
// File by file, each older file is read in order, a new file of the current layout is written
// under a work name in the table's directory, the older file takes the upgrade extension (".dup",
// ".iup", ".bup"; an older file of that name is replaced) and the new file the table's name. The
// older files therefore stay beside the upgraded table. A failure part-way leaves the files
// renamed so far renamed (a data file may be upgraded while the index and BLOB files are not):
// the older files are never changed, so nothing is lost.
//
// Older data file (integers little-endian):
//
//   OFFSET                 SIZE                 DESCRIPTION
//   0                      127                  header (legacyheader.h)
//   127                    def size x fields    field definitions: 265 bytes each in versions
//                                               0 to 2, 768 in versions 3 to 5
//   127 + defs             record size x slots  slots (header bytes 13..16 minus 1), each of the
//                                               record size of header bytes 21..22
//
// Older field definition:
//
//   FIELD                          V0-2  V3-5  SIZE
//   field number                      0     0  2
//   name                              2     2  short string (cut to 60)
//   description                      33    33  short string (cut to 100)
//   data type, subtype               84    84  1 + 1
//   declared size                    86    86  1
//   declared decimals                87    87  1
//   decimals of a BCD conversion     87    89  1
//   offset in the older record       88    90  2
//   required flag                    90    92  1
//   character case                    -    93  1 (versions 4 and 5 only)
//   default, minimum, maximum        92    94  3 short strings of 51 bytes (cut to 100)
//
// Older record: the 9-byte record header (status, four bytes, record ID), then each field at its
// offset: a null flag and the value, except an auto-increment integer (4 bytes, no flag), a BLOB
// before version 5 (flag + 4-byte byte offset into the BLOB file; version 4 adds the 4-byte BLOB
// number) and a BCD before version 5 (flag + a 64-bit integer whose last decimal digit is its
// number of decimals).
//
// Older index file (optional): a header block of 2,560 bytes (versions 0-2) or 4,096 (3-5):
// byte 13 the secondary index count, from byte 14 the definitions, primary first, 76 or 120
// bytes each:
//
//   FIELD                     76-BYTE  120-BYTE
//   name                            0         0  short string
//   key size                       31        31  1 / 2 bytes
//   descending                     32        33
//   case-insensitive               33        34
//   unique                         34        35
//   compression                     -        36
//   number of index fields         35        37
//   16 field numbers x 2           36        54
//
// Bytes of the 4,096-byte block: 3891 the full-text field count (2 bytes) and 3908 its 16 field
// numbers (version 5), 3950 the first full-text settings page (version 5), 3978 the flag of a
// default RecordID primary index. Settings pages are 4,096-byte pages at page x 4,096, chained
// by the next page number at bytes 7..10.
//
// Older BLOB file: a 512-byte header (0 first word, 8 version, 9 free-block head, 13 next new
// block), then blocks of the older block size with the 18-byte block header of blobfile.h.
// Before version 5 the free head, the next new block and every prior and next link are byte
// offsets: a non-zero offset x is block (x - 512) div block size + 1.
//
// Scrambling: in an encrypted older table the field definitions (in versions 0 to 3 only their
// first length mod 65,536 bytes), each record, the index header block, each settings page, the
// BLOB header and each BLOB block (its 18-byte header and its data as two runs) are scrambled
// under the data seeds below; the header texts under the text seeds of legacyheader.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/formatsettings.h"

namespace tb {

class TDataCursor;

inline constexpr uint8_t LEGACY_DATA_SEED_LOW = 0x3C;
inline constexpr uint8_t LEGACY_DATA_SEED_HIGH = 0xC5;
inline constexpr int32_t LEGACY_SMALL_FIELD_DEF_SIZE = 265;
inline constexpr int32_t LEGACY_FIELD_DEF_SIZE = 768;
inline constexpr int32_t LEGACY_SMALL_INDEX_BLOCK = 2560;
inline constexpr int32_t LEGACY_INDEX_BLOCK = 4096;
inline constexpr int32_t LEGACY_BLOB_HEADER_SIZE = 512;

// Converts the closed table of `cursor` (exclusive, writable) to the current version and then
// repairs it (restamped BLOB owners, every index rebuilt). A current table, or one of a later
// version, is left alone with a log line. Log lines and stepped progress go to the cursor's
// callbacks, which are cleared at the end. The two option bytes are handed to a server only.
void UpgradeTable(TDataCursor& cursor, uint8_t option1, uint8_t option2);

// The current text of an older default, minimum or maximum value of a field of `dataType`,
// read in the table locale's formats `fs`: DATE, TIME and NOW become CURRENT_DATE,
// CURRENT_TIME and CURRENT_TIMESTAMP, dates, times, floats and BCD values the engine's fixed
// forms. A text that is not a valid date or time stays; a float or BCD text that does not read
// raises EConvertError.
std::string ConvertLegacyConstant(const std::string& text, uint8_t dataType,
                                  const TFormatSettings& fs);

}  // namespace tb
