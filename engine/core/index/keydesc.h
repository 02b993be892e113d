// Index keys: how a cursor describes the key of its active index, how a key is built from a
// record, how two keys compare and how a partial key is padded.
//
// Key of an index with key fields f1..fn (an index page entry holds it as it stands):
//
//   OFFSET      SIZE  FIELD       MEANING
//   o(i)           1  flag        1 the field has a value, 0 it is null (pseudo fields: always 1)
//   o(i) + 1    w(i)  value       the field's key form (keyencode.h), w(i) = FieldKeySize
//   o(n+1)         4  record ID   non-unique indexes only: the record's ID, EncodeInt32Key
//
// o(1) = 0 and o(i+1) = o(i) + w(i) + 1; the key size is o(n+1), plus 4 when not unique. It lies
// in 1..4106 and is at most a third of an index page's usable bytes; at most 128 key fields.
// The record ID field counts 4 + 1 bytes, the record hash 16 + 1.
//
// Full-text index (slot 31), 68 bytes, built by the full-text code:
//
//   OFFSET SIZE  FIELD
//        0    1  flag, 1
//        1    2  field number, EncodeWordKey
//        3   61  the word, upper-cased under the table's locale, zero-filled
//       64    4  record ID, EncodeInt32Key
//
// Order: keys compare field by field; a field is its flag byte and value bytewise, except that
// a narrow string field of a table whose locale is not 0 has its value compared by the locale
// (LocaleCompareStr, case-sensitive); a descending field's result is negated (so its nulls sort
// last); the record-ID suffix compares bytewise, ascending. This is the only order the B-tree
// knows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/datalocale.h"
#include "engine/storage/files/indexdef.h"

namespace tb {

struct TFieldDefinition;

// The table's definition of field number n (1 .. field count), nil for any other number.
using TFieldLookup = std::function<const TFieldDefinition*(int32_t fieldNo)>;

// One key field as the key description resolves it, from the table's field definition (or the
// pseudo definition of the record ID or record hash) when the description is loaded.
struct TKeyField {
  uint16_t FieldNo = 0;     // as the index lists it: 65535 record ID, 65534 record hash
  uint8_t DataType = 0;     // the field's type and subtype
  uint8_t SubType = 0;
  int32_t FlagOffset = -1;  // record offset of the null flag; -1 for the pseudo fields
  int32_t ValueOffset = 0;  // record offset of the stored value
  int32_t StoredSize = 0;   // bytes of the stored value
  int32_t Width = 0;        // key width: bytes of the key value after the flag
  int32_t KeyOffset = 0;    // key offset of the flag byte
  bool Descending = false;  // per-field descending flag of the definition
  bool Text = false;        // a narrow string: padded with the locale order's end characters
  bool Collated = false;    // Text and the table's locale is not 0: value compared by the locale
};

// The key description of a cursor's active index. Loaded from the slot's definition whenever
// the active index changes or its definition is replaced; with no index (slot 255) everything
// is zero. Owns nothing and refers to nothing: it stays valid until the next Load or Clear.
// Used by the one thread that uses its cursor.
class TKeyDescription {
public:
  TKeyDescription() { Clear(); }
  // Fields and comparison runs beyond those in use are always the default ones, so an
  // assignment and a Clear touch only the ones in use (a cursor copies a description at every
  // change of its active index). A new copy takes the whole object as it stands: one block
  // copy, cheaper than constructing the unused fields one by one first.
  TKeyDescription(const TKeyDescription& other) = default;
  TKeyDescription& operator=(const TKeyDescription& other);

  // No index (physical order): index number 255, every other value 0.
  void Clear();
  // Describes the index of `slot` (0..31; any other slot clears) from its definition. Fields
  // resolve through `lookup`, the record ID and record hash to their pseudo definitions.
  // localeId is the table's; order its character order table (GetLocaleOrder). recordSize is
  // the table's record size: every key field must lie within it. A definition that does not
  // describe a valid key of this table (unknown or BLOB key field, a field beyond the record, a
  // stored key size other than the one its fields give, a field count outside 1..128) raises
  // 8961 "Header information corrupt in the table '%s'" with `where`.
  void Load(int32_t slot, const TIndexDefinition& definition, const TFieldLookup& lookup,
            uint32_t localeId, const TOrderTable& order, int32_t recordSize,
            const TErrorItems& where);

  int32_t IndexNo() const { return indexNo_; }  // 0 primary, 1..30, 31 full-text, 255 none
  bool HasIndex() const { return indexNo_ != NO_INDEX_SLOT; }
  const std::string& IndexName() const { return indexName_; }  // empty for the primary
  // Bytes of a key of the active index; 4 when no index is active (positions are then record
  // numbers).
  int32_t GetKeySize() const { return HasIndex() ? keySize_ : 4; }
  int32_t FieldCount() const { return fieldCount_; }
  const TKeyField& Field(int32_t i) const { return fields_[static_cast<size_t>(i)]; }
  bool DescendingOption() const { return descendingOption_; }  // definition byte 126
  bool CaseInsensitive() const { return caseInsensitive_; }
  bool Unique() const { return unique_; }
  uint8_t Compression() const { return compression_; }
  bool FullText() const { return fullText_; }
  uint32_t LocaleId() const { return localeId_; }
  // The locale order's first (lowest) and last (highest sorting) character.
  unsigned char LowestChar() const { return lowestChar_; }
  unsigned char HighestChar() const { return highestChar_; }

  // Bytes taken by the first `count` key fields (flags included); count is cut to 0..fields.
  // The record-ID suffix starts at FieldsLength(FieldCount()).
  int32_t FieldsLength(int32_t count) const;
  // Compare length of a partial search: the first fieldCount key fields, plus, when
  // partialLength > 0, the next field's flag and its first partialLength characters (two bytes
  // each in a wide string), never more than that field's width.
  int32_t PartialKeyLength(int32_t fieldCount, int32_t partialLength) const;

  // Builds the active index's key from a record image (recordSize bytes) into key (GetKeySize
  // bytes): zero-filled, then per field its flag and key value (a null field's value encoded
  // from the bytes the record stores for it), then the record ID of a non-unique index. Not for
  // the full-text index nor without an index (std::logic_error).
  void BuildKey(const uint8_t* record, uint8_t* key) const;

  // -1, 0 or 1: key a before, equal to or after key b over their first n bytes (cut to the key
  // size; the full-text index always compares whole keys). Every descent of a B-tree compares
  // here, so the rule is laid out once per description (Load) as runs of bytes: a key with no
  // descending and no locale-compared field is one ascending run, compared in place.
  int CompareKeys(const uint8_t* a, const uint8_t* b, int32_t n) const {
    if (plainBytes_) return CompareKeyBytes(a, b, n < keySize_ ? n : keySize_);
    return CompareKeyRuns(a, b, n);
  }
  // -1, 0 or 1: the first `count` bytes of a and b as unsigned bytes in order (memcmp's order),
  // by machine words for the short spans keys are made of.
  static int CompareKeyBytes(const uint8_t* a, const uint8_t* b, int32_t count);
  // The same order over the first fieldCount fields, by the rule of an equality probe (as a
  // filter's look-up keys a constant): two NULL fields agree whatever bytes they hold, and with
  // `loose` collated texts compare at the locale's first level (case ignored).
  int CompareLeadingFields(const uint8_t* a, const uint8_t* b, int32_t fieldCount,
                           bool loose) const;

  // Pad a key whose first p bytes are given so that it sorts before (Low) or after (High)
  // every key that agrees with it over those p bytes: each key field ending after p is filled
  // from max(p, its flag) to its end with 0 (Low) or 255 (High), a descending field the other
  // way round, a narrow string field with the locale order's first or last character; the
  // record-ID suffix with 0 or 255.
  void FillKeyLow(uint8_t* key, int32_t p) const { FillKey(key, p, false); }
  void FillKeyHigh(uint8_t* key, int32_t p) const { FillKey(key, p, true); }

private:
  // A stretch of the key compared by one rule: bytes ascending or descending (neighbouring
  // plain fields of one direction and the record-ID suffix merge into one run), or one
  // locale-compared field (its flag byte, then its value through the locale).
  enum class TRunKind : uint8_t { Bytes, BytesDescending, Collated, CollatedDescending };
  struct TCompareRun {
    uint16_t Start = 0;
    uint16_t Length = 0;
    TRunKind Kind = TRunKind::Bytes;
  };

  void FillKey(uint8_t* key, int32_t p, bool high) const;
  int CompareTextKeys(const uint8_t* a, const uint8_t* b) const;
  int CompareKeyRuns(const uint8_t* a, const uint8_t* b, int32_t n) const;
  void BuildCompareRuns();

  int32_t indexNo_ = NO_INDEX_SLOT;
  std::string indexName_;
  int32_t keySize_ = 0;
  int32_t fieldCount_ = 0;
  std::array<TKeyField, MAX_INDEX_FIELDS> fields_{};
  bool descendingOption_ = false;
  bool caseInsensitive_ = false;
  bool unique_ = false;
  uint8_t compression_ = 0;
  bool fullText_ = false;
  uint32_t localeId_ = 0;
  unsigned char lowestChar_ = 0;
  unsigned char highestChar_ = 0;
  // The comparison's layout (BuildCompareRuns): runs_[0 .. runCount_ - 1] cover the key from
  // byte 0 to the key size in order; plainBytes_ when they are one ascending run.
  int32_t runCount_ = 0;
  bool plainBytes_ = false;
  std::array<TCompareRun, MAX_INDEX_FIELDS + 1> runs_{};
};

// The key size and field count of a definition about to be added as an index: the sum over its
// field numbers (up to the first 0, at most 128) of key width + 1 (record ID 5, record hash 17),
// plus 4 when a secondary index is not unique. A field number that names no field of the table
// raises 12292 "Invalid field '%s' specified for the index '%s' in the table '%s'" (BLOB
// fields are counted here and refused by the index file when the definition is added). A key of 0
// bytes, or one above 4106 or above (indexPageSize - 13) / 3 (the record-ID suffix included),
// raises 10026 "Invalid key size specified in the index '%s' for the table '%s'". Both name
// "Primary" for slot 0, else the definition's name, with the database and table of `where`.
// On success sets definition.KeySize and definition.FieldCount.
void AssignIndexKeySize(TIndexDefinition& definition, bool primary, const TFieldLookup& lookup,
                        int32_t indexPageSize, const TErrorItems& where);

// Key descriptions of the slots a cursor selects, loaded once: a record operation looks at every
// index of the table in turn for each record. An entry is used again only while the slot's
// definition, the locale and the record size are those it was loaded from.
class TKeyDescriptionCache {
public:
  // The slot's cached description itself when the entry fits, nil when Get must load it. It
  // stays as it is until the slot's next Get, which reloads it only for another definition.
  const TKeyDescription* Find(int32_t slot, const TIndexDefinition& definition,
                              uint32_t localeId, int32_t recordSize) const;
  // The slot's (0..31) cached description, loaded first when the entry does not fit.
  const TKeyDescription& Get(int32_t slot, const TIndexDefinition& definition,
                             const TFieldLookup& lookup, uint32_t localeId,
                             const TOrderTable& order, int32_t recordSize,
                             const TErrorItems& where);
  void Clear();

private:
  struct TEntry {
    bool Valid = false;
    TIndexDefinition Definition{};
    uint32_t LocaleId = 0;
    int32_t RecordSize = 0;
    TKeyDescription Key;
  };
  // Made at a slot's first load: a cache (one per cursor) costs nothing for the slots its
  // cursor never activates.
  std::array<std::unique_ptr<TEntry>, TEXT_INDEX_SLOT + 1> entries_;
};

}  // namespace tb
