// Validation and normalisation of a whole table definition before a table is created or
// restructured, and the index page size of a query result table.
//
// Every writer of a table (CREATE TABLE, restructuring, copies, optimisation, result tables)
// hands its definition through here, so what reaches the files always holds:
//   - 1 to 1024 fields with unique numbers and unique, well-formed names (never RecordID or
//     RecordHash), sizes within their type's limits, stored sizes and decimals computed, and,
//     when asked, null-flag offsets assigned from 25 on;
//   - a primary index (the default RecordID index when none was given), up to 30 secondary
//     indexes with unique, well-formed names, each naming existing non-BLOB fields, with a key
//     that fits three to an index page;
//   - the full-text index definition in slot 31 over string and memo fields only.
// The checks run in one fixed order and raise the first error found (engine errors naming the
// table and its database); definitions checked before the failing one may already be
// normalised, and nothing is written anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/indexfile.h"

namespace tb {

inline constexpr int32_t MIN_BLOB_BLOCK_SIZE = 64;
inline constexpr int32_t MAX_BLOB_BLOCK_SIZE = 65536;
inline constexpr int32_t MAX_TABLE_PASSWORD_LENGTH = 128;

// Everything a table is created with; every restructuring or copy re-creates it.
struct TTableDefinition {
  std::vector<TFieldDefinition> Fields;  // 1 to 1024, in field-number order
  // Slot 0 the primary index (no field: the default RecordID index), 1..SecondaryIndexCount the
  // secondary ones, 31 the full-text index (its field list; the rest is filled in).
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> Indexes = EmptyIndexes();
  uint8_t SecondaryIndexCount = 0;  // at most 30
  uint32_t LocaleID = 0;            // 0 or an installed locale
  uint16_t UserMajorVersion = 1;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;     // 1 to 128 characters after trimming when Encrypted
  std::string Description;  // up to 100 characters
  int32_t IndexPageSize = 4096;  // rounded up to a multiple of 8 by the caller, 1024..16384
  int32_t BlobBlockSize = 512;   // rounded up to a multiple of 8 by the caller, 64..65536
  int32_t LastAutoInc = 0;
  // Full-text settings: the engine's defaults unless given. A given stop-word list (also an
  // empty one) replaces the default list; a non-empty character set replaces its default.
  bool StopWordsGiven = false;
  std::vector<std::string> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;

  static std::array<TIndexDefinition, INDEX_SLOT_COUNT> EmptyIndexes();
};

// n rounded up to a multiple of 8 (the page and block sizes a caller hands on).
int32_t RoundUpTo8(int32_t n);

// The checks of a whole definition, in order: password (10015), locale (15878), field count
// (9492), index page size and secondary index count (9487), BLOB block size (9498), then
// CheckFieldDefs with offsets assigned and computed columns refused, then CheckIndexDefs.
// `where` names the table and its database in the errors.
void CheckTableSettings(TTableDefinition& definition, const TErrorItems& where);

// Validates and normalises each field in order: names trimmed and cut to 60 characters (10038
// for an empty, reserved, badly starting or duplicate name), unique numbers and a known type
// (10000), sizes within their type's limits (10000; types without a declared size get 0), valid
// default, minimum and maximum texts (10006), compression for BLOBs only and computed columns
// only when allowed (10000); then decimals, stored size and stored decimals, and, with
// assignOffsets, the null-flag offset of each stored field from 25 on.
void CheckFieldDefs(std::span<TFieldDefinition> fields, bool assignOffsets, bool allowComputed,
                    const TErrorItems& where);

// Validates the primary index and the secondary ones (10022 bad name, 10027 duplicate name,
// 10023 unknown field number or a gap in the list, 12292 BLOB key field, 10026 key size 0,
// above 4106 or above (indexPageSize - 13) / 3) and fills in their field counts and key sizes
// (+4 for a non-unique index), the default primary index and the full-text definition in slot
// 31 (its fields strings or memos, else 12292). `indexes` holds all 32 slots.
void CheckIndexDefs(int32_t indexPageSize, std::span<TIndexDefinition, INDEX_SLOT_COUNT> indexes,
                    int32_t secondaryIndexCount, std::span<const TFieldDefinition> fields,
                    const TErrorItems& where);

// The index page size of a query result table: the largest key of its primary (the default
// RecordID index when it has no field) and secondary indexes, computed without raising, picks
// 4096 (up to 256 bytes), 8192 (up to 512) or 16384.
int32_t ChooseIndexPageSize(std::span<const TFieldDefinition> fields,
                            std::span<const TIndexDefinition> indexes,
                            int32_t secondaryIndexCount);

}  // namespace tb
