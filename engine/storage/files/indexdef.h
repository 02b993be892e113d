// The index definition record: 768 bytes, the same image in the index file's definition area,
// in memory, and as handed in by index maintenance and table creation.
//
//   OFFSET SIZE  FIELD              MEANING
//        0   61  Name               short string, up to 60 characters; empty for the primary index
//       61    2  KeySize            bytes of one key: sum over the key fields of (key width + 1),
//                                   plus 4 (the appended record ID) for a non-unique index
//       63   63  Reserved1          0
//      126    1  Descending         descending option as defined (compared when indexes are
//                                   matched against field lists; key order follows offset 131)
//      127    1  CaseInsensitive    1: string key fields are upper-cased when keys are built
//      128    1  Unique             1: unique; the primary index always is
//      129    1  Compression        leaf key compression: 0 none, 1 leading, 2 trailing, 3 both
//      130    1  FieldCount         key fields, 1..128 (0 only in the full-text slot)
//      131  128  DescendingFields   per key field in key order: 1 = descending
//      259  256  FieldNumbers       128 x uint16 field numbers in key order, zero-terminated when
//                                   fewer; 65535 the record ID, 65534 the record hash
//      515    1  FullText           1 only for the full-text index
//      516    1  Reserved2          cleared whenever a definition is stored
//      517    1  RemoveMark         working mark of the header repair; 0 in a stored definition
//      518  250  Reserved3          0
//
// Slots: 0 the primary index, 1..30 the secondary indexes in creation order, 31 the full-text
// index; 128 and 255 are no index (a page cleared for them gets no key description).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/storage/base/shortstring.h"
#include "engine/storage/base/unaligned.h"

namespace tb {

inline constexpr int32_t INDEX_DEFINITION_SIZE = 768;
inline constexpr int32_t INDEX_SLOT_COUNT = 32;
inline constexpr int32_t PRIMARY_INDEX_SLOT = 0;
inline constexpr int32_t MAX_SECONDARY_INDEXES = 30;
inline constexpr int32_t TEXT_INDEX_SLOT = 31;
inline constexpr int32_t NO_INDEX_SLOT = 255;
inline constexpr int32_t MAX_INDEX_FIELDS = 128;
inline constexpr int32_t MAX_INDEX_NAME_LENGTH = 60;
// Key field numbers of the two pseudo fields every table has.
inline constexpr uint16_t INDEX_FIELD_RECORDID = 65535;
inline constexpr uint16_t INDEX_FIELD_RECORDHASH = 65534;
// Bytes a key field of each pseudo field takes in a key, its leading flag byte included.
inline constexpr int32_t RECORDID_KEY_WIDTH = 5;
inline constexpr int32_t RECORDHASH_KEY_WIDTH = 17;
// The largest key, whatever the page size.
inline constexpr int32_t MAX_KEY_SIZE = 4106;
// Bytes a non-unique key carries after its fields: the record ID that makes it unique.
inline constexpr int32_t KEY_RECORDID_SUFFIX = 4;

// The full-text index's fixed values.
inline constexpr const char* TEXT_INDEX_NAME = "Sys Text";
inline constexpr uint16_t TEXT_INDEX_KEY_SIZE = 68;
inline constexpr uint8_t TEXT_INDEX_COMPRESSION = 3;

// Every member has alignment 1, so the struct is the image without packing.
struct TIndexDefinition {
  TShortString<60> Name;
  TUnaligned<uint16_t> KeySize;
  uint8_t Reserved1[63];
  uint8_t Descending;
  uint8_t CaseInsensitive;
  uint8_t Unique;
  uint8_t Compression;
  uint8_t FieldCount;
  uint8_t DescendingFields[MAX_INDEX_FIELDS];
  TUnaligned<uint16_t> FieldNumbers[MAX_INDEX_FIELDS];
  uint8_t FullText;
  uint8_t Reserved2;
  uint8_t RemoveMark;
  uint8_t Reserved3[250];
};

static_assert(sizeof(TIndexDefinition) == INDEX_DEFINITION_SIZE);
static_assert(alignof(TIndexDefinition) == 1);
static_assert(std::is_trivially_copyable_v<TIndexDefinition>);
static_assert(offsetof(TIndexDefinition, KeySize) == 61);
static_assert(offsetof(TIndexDefinition, Descending) == 126);
static_assert(offsetof(TIndexDefinition, FieldCount) == 130);
static_assert(offsetof(TIndexDefinition, DescendingFields) == 131);
static_assert(offsetof(TIndexDefinition, FieldNumbers) == 259);
static_assert(offsetof(TIndexDefinition, FullText) == 515);
static_assert(offsetof(TIndexDefinition, RemoveMark) == 517);

// An all-zero definition (an unused slot).
TIndexDefinition EmptyIndexDefinition();
// The primary index of a table that defines none: empty name, key size 5, unique, the one key
// field RecordID, no compression, everything else 0.
TIndexDefinition DefaultPrimaryIndexDefinition();
// An empty full-text definition: "Sys Text", key size 68, compression 3, full-text, not
// unique, no fields.
TIndexDefinition EmptyTextIndexDefinition();

}  // namespace tb
