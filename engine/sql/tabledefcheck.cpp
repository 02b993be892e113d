/*
 * Checks a table definition against the engine's limits and rewrites it in place with trimmed
 * names, stored sizes and key sizes. CheckTableSettings tests the scalar settings, then passes the
 * fields to CheckFieldDefs and the indexes to CheckIndexDefs; that order matters, because key
 * sizes are summed from the field definitions. ChooseIndexPageSize shares the index walk but runs
 * it on copies and without raising. Errors go out through Raise, which does not return, so code
 * behind a failed test can rely on the tested value.
 */
#include "engine/sql/tabledefcheck.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

[[noreturn]] void Raise(uint16_t code, const TErrorItems& where, std::string field = {},
                        std::string index = {}) {
  TErrorItems items = where;
  items.Field = std::move(field);
  items.Index = std::move(index);
  GetDataEngine().RaiseError(code, items);
}

// Field and index names start with a letter, "_" or a byte from 128 to 254.
bool IsValidFirstNameChar(const std::string& name) {
  if (name.empty()) return false;
  // Plain char may be signed, which would make bytes from 128 up negative and fail the range test.
  const auto c = static_cast<unsigned char>(name[0]);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// Trimmed and cut to the 60 characters a name slot holds.
std::string NormalName(const std::string& name) {
  // Outer blanks go first, so they do not use up the 60. Names that differ only after character 60
  // become equal here and then count as duplicates.
  std::string trimmed = Trim(name);
  if (trimmed.size() > static_cast<size_t>(MAX_FIELD_NAME_LENGTH))
    trimmed.resize(static_cast<size_t>(MAX_FIELD_NAME_LENGTH));
  return trimmed;
}

bool IsBlobType(uint8_t type) { return type == FLD_BLOB; }

const TFieldDefinition* FindByNumber(std::span<const TFieldDefinition> fields, uint16_t number) {
  for (const TFieldDefinition& f : fields)
    if (static_cast<uint16_t>(static_cast<int16_t>(f.FieldNo)) == number) return &f;
  return nullptr;
}

// How many fields bear each name (trimmed, letter case ignored) and each number: a field's
// check for another of its name or number is one look-up, not a pass over every field (a
// statement's result of a wide table checks all its columns each time it is made).
struct TFieldCounts {
  explicit TFieldCounts(std::span<const TFieldDefinition> fields) {
    names.reserve(fields.size());
    numbers.reserve(fields.size());
    for (const TFieldDefinition& def : fields) {
      ++names[UpperCase(NormalName(def.Name.Get()))];
      ++numbers[static_cast<int16_t>(def.FieldNo)];
    }
  }
  std::unordered_map<std::string, int> names;
  std::unordered_map<int16_t, int> numbers;
};

void CheckFieldName(TFieldDefinition& def, const TFieldCounts& counts, const TErrorItems& where) {
  const std::string name = NormalName(def.Name.Get());
  def.Name.Set(name);
  if (name.empty() || SameText(name, "RecordID") || SameText(name, "RecordHash") ||
      !IsValidFirstNameChar(name))
    Raise(TABRA_INVALIDFIELDNAME, where, name);
  // The count includes this field itself, so a unique name gives 1. at() finds the key because the
  // counts were built from the same names with the same NormalName and UpperCase.
  if (counts.names.at(UpperCase(name)) > 1) Raise(TABRA_INVALIDFIELDNAME, where, name);
}

void CheckFieldShape(TFieldDefinition& def, const TFieldCounts& counts, bool allowComputed,
                     const TErrorItems& where) {
  const std::string name = def.Name.Get();
  const auto number = static_cast<uint16_t>(static_cast<int16_t>(def.FieldNo));
  // Fields that carry the record ID or record hash number are left out of the duplicate test and
  // may repeat.
  if (number != INDEX_FIELD_RECORDID && number != INDEX_FIELD_RECORDHASH &&
      counts.numbers.at(static_cast<int16_t>(def.FieldNo)) > 1)
    Raise(TABRA_INVALIDFLDTYPE, where, name);
  if (def.DataType == FLD_UNKNOWN) Raise(TABRA_INVALIDFLDTYPE, where, name);
  if (FieldTypeHasSize(def.DataType)) {
    const int32_t size = def.Size;
    if (size < 1 || size > MaxFieldSize(def.DataType, def.SubType))
      Raise(TABRA_INVALIDFLDTYPE, where, name);
  } else {
    def.Size = 0;
  }
  for (const auto* text : {&def.DefaultValue, &def.MinValue, &def.MaxValue})
    if (!IsValidFieldConstant(text->Get(), def.DataType))
      Raise(TABRA_INVALIDVCHKSTRUCT, where, name);
  // 0 passes for every type, 1 to 9 for BLOBs only, and 10 is refused even there.
  if (def.Compression != 0 && (!IsBlobType(def.DataType) || def.Compression > 9))
    Raise(TABRA_INVALIDFLDTYPE, where, name);
  if (def.Calculated != 0 && !allowComputed) Raise(TABRA_INVALIDFLDTYPE, where, name);
}

// The key bytes of an index's field list and its entry count; 0 entries past the end of the
// list. Raises (when `raise`) 10023 for an unknown number or a gap, 12292 for a field the index
// cannot key (`keyable` says which).
template <class Keyable>
int32_t WalkIndexFields(const TIndexDefinition& def, std::span<const TFieldDefinition> fields,
                        const std::string& indexName, bool raise, Keyable keyable,
                        const TErrorItems& where, int32_t& count) {
  int32_t keySize = 0;
  count = 0;
  for (int32_t e = 0; e < MAX_INDEX_FIELDS; ++e) {
    const uint16_t number = def.FieldNumbers[e];
    if (number == 0) {
      // A zero ends the list; a non-zero entry right behind it is a gap, as in {1, 0, 2}. The
      // bound on e keeps the look-ahead inside the array when the zero is in the last entry.
      if (e + 1 < MAX_INDEX_FIELDS && def.FieldNumbers[e + 1] != 0 && raise)
        Raise(TABRA_INVALIDIDXDESC, where, "0", indexName);
      break;
    }
    ++count;
    if (number == INDEX_FIELD_RECORDID) {
      keySize += RECORDID_KEY_WIDTH;
    } else if (number == INDEX_FIELD_RECORDHASH) {
      keySize += RECORDHASH_KEY_WIDTH;
    } else if (const TFieldDefinition* field = FindByNumber(fields, number)) {
      if (!keyable(*field) && raise) Raise(TABRA_SEARCHCOLREQD, where, field->Name.Get(), indexName);
      // One byte more than the field's own key size: a VARCHAR(20) stores 21 bytes and adds 22.
      keySize += FieldKeySize(*field) + 1;
    } else if (raise) {
      Raise(TABRA_INVALIDIDXDESC, where, std::to_string(number), indexName);
    }
  }
  return keySize;
}

bool NotBlob(const TFieldDefinition& f) { return !IsBlobType(f.DataType); }

bool TextIndexable(const TFieldDefinition& f) {
  return f.DataType == FLD_STRING || (f.DataType == FLD_BLOB && f.SubType == FLDSUB_MEMO);
}

// The primary index loses any given name and is made unique, so CheckIndexDefs adds no record ID
// suffix to its key. Without fields the whole definition is replaced by the default, and only the
// remove mark is carried over.
void MakeDefaultPrimaryWhenEmpty(TIndexDefinition& primary) {
  primary.Name.Set("");
  primary.Unique = 1;
  if (primary.FieldNumbers[0] == 0) {
    const uint8_t removeMark = primary.RemoveMark;
    primary = DefaultPrimaryIndexDefinition();
    primary.RemoveMark = removeMark;
  }
}

void CheckSecondaryName(std::span<TIndexDefinition, INDEX_SLOT_COUNT> indexes, int32_t slot,
                        const TErrorItems& where) {
  TIndexDefinition& def = indexes[static_cast<size_t>(slot)];
  const std::string name = NormalName(def.Name.Get());
  def.Name.Set(name);
  if (!IsValidFirstNameChar(name)) Raise(TABRA_INVALIDINDEXNAME, where, {}, name);
  // Only the slots before this one are compared, so of two equal names the later index is the one
  // refused.
  for (int32_t other = 1; other < slot; ++other)
    if (SameText(NormalName(indexes[static_cast<size_t>(other)].Name.Get()), name))
      Raise(TABRA_INDEXEXISTS, where, {}, name);
}

}  // namespace

std::array<TIndexDefinition, INDEX_SLOT_COUNT> TTableDefinition::EmptyIndexes() {
  // The empty definition is all zero: value-initialised slots are empty ones (every table
  // definition starts with these, so they are not copied over a second time).
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> indexes{};
  return indexes;
}

int32_t RoundUpTo8(int32_t n) { return n % 8 == 0 ? n : n + (8 - n % 8); }

void CheckTableSettings(TTableDefinition& definition, const TErrorItems& where) {
  if (definition.Encrypted) {
    // Trimming serves the test only; the definition keeps the password as given.
    const std::string password = Trim(definition.Password);
    if (password.empty() || password.size() > static_cast<size_t>(MAX_TABLE_PASSWORD_LENGTH))
      Raise(TABRA_INVALIDPASSWORD, where);
  }
  if (definition.LocaleID != 0 && !IsValidLocaleId(definition.LocaleID))
    Raise(TABRA_CANNOTLOADLDDRV, where);
  if (definition.Fields.empty() || definition.Fields.size() > static_cast<size_t>(MAX_FIELD_COUNT))
    Raise(TABRA_FLDLIMIT, where);
  // The index count must be held to its limit here: CheckIndexDefs takes it as a loop bound
  // without a test of its own, and 31 would run into the full-text slot.
  if (definition.IndexPageSize < MIN_INDEX_PAGE_SIZE ||
      definition.IndexPageSize > MAX_INDEX_PAGE_SIZE ||
      definition.SecondaryIndexCount > MAX_SECONDARY_INDEXES)
    Raise(TABRA_INDEXLIMIT, where);
  if (definition.BlobBlockSize < MIN_BLOB_BLOCK_SIZE ||
      definition.BlobBlockSize > MAX_BLOB_BLOCK_SIZE)
    Raise(TABRA_BLOBLIMIT, where);
  CheckFieldDefs(definition.Fields, true, false, where);
  CheckIndexDefs(definition.IndexPageSize, definition.Indexes, definition.SecondaryIndexCount,
                 definition.Fields, where);
}

void CheckFieldDefs(std::span<TFieldDefinition> fields, bool assignOffsets, bool allowComputed,
                    const TErrorItems& where) {
  int32_t offset = RECORD_HEADER_SIZE;
  const TFieldCounts counts(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDefinition& def = fields[i];
    CheckFieldName(def, counts, where);
    CheckFieldShape(def, counts, allowComputed, where);
    // Settled before the two calls below work out the stored size and decimals; only BCD fields
    // keep a declared scale.
    if (def.DataType != FLD_BCD) def.Scale = 0;
    CalcFieldPhysicalSize(def);
    CopyFieldScale(def);
    // An INTEGER at 25 with 4 stored bytes puts the next field at 25 + 4 + 1 = 30. Computed
    // columns take no room and keep the offset they came with.
    if (assignOffsets && def.Calculated == 0) {
      def.Offset = static_cast<uint16_t>(offset);
      offset += def.PhysicalSize + 1;
    }
  }
}

void CheckIndexDefs(int32_t indexPageSize, std::span<TIndexDefinition, INDEX_SLOT_COUNT> indexes,
                    int32_t secondaryIndexCount, std::span<const TFieldDefinition> fields,
                    const TErrorItems& where) {
  // Page size 1024 gives 1011 / 3 = 337 bytes and 4096 gives 1361. At 16384 the quotient is 5457,
  // so MAX_KEY_SIZE decides.
  const int32_t keyLimit = std::min(MAX_KEY_SIZE, (indexPageSize - 13) / 3);
  for (int32_t slot = 0; slot <= secondaryIndexCount; ++slot) {
    TIndexDefinition& def = indexes[static_cast<size_t>(slot)];
    if (slot == PRIMARY_INDEX_SLOT)
      MakeDefaultPrimaryWhenEmpty(def);
    else
      CheckSecondaryName(indexes, slot, where);
    const std::string indexName = slot == PRIMARY_INDEX_SLOT ? "Primary" : def.Name.Get();
    int32_t count = 0;
    int32_t keySize = WalkIndexFields(def, fields, indexName, true, NotBlob, where, count);
    // A secondary index without fields ends here with size 0; the primary cannot, having been
    // given its default. The limit is tested before the suffix is added, so the stored size of a
    // non-unique key may be 4 bytes over it.
    if (keySize == 0 || keySize > keyLimit) Raise(TABRA_INVALIDKEY, where, {}, indexName);
    if (def.Unique == 0) keySize += KEY_RECORDID_SUFFIX;
    def.FieldCount = static_cast<uint8_t>(count);
    def.KeySize = static_cast<uint16_t>(keySize);
  }
  TIndexDefinition& text = indexes[TEXT_INDEX_SLOT];
  text.Name.Set(TEXT_INDEX_NAME);
  text.KeySize = TEXT_INDEX_KEY_SIZE;
  text.Compression = TEXT_INDEX_COMPRESSION;
  text.FullText = 1;
  int32_t count = 0;
  // The key size of this index is fixed, so the sum is dropped; the walk is made for its checks
  // and the count. An empty list is accepted and leaves a count of 0.
  WalkIndexFields(text, fields, TEXT_INDEX_NAME, true, TextIndexable, where, count);
  text.FieldCount = static_cast<uint8_t>(count);
}

int32_t ChooseIndexPageSize(std::span<const TFieldDefinition> fields,
                            std::span<const TIndexDefinition> indexes,
                            int32_t secondaryIndexCount) {
  int32_t largest = 0;
  // The span may hold fewer slots than the count asks for, so the loop stops at its end. An empty
  // span gives -1, no pass and page size 4096.
  const int32_t last = std::min(secondaryIndexCount, static_cast<int32_t>(indexes.size()) - 1);
  for (int32_t slot = 0; slot <= last; ++slot) {
    // A copy, so that the default primary does not reach the caller's definition.
    TIndexDefinition def = indexes[static_cast<size_t>(slot)];
    if (slot == PRIMARY_INDEX_SLOT) MakeDefaultPrimaryWhenEmpty(def);
    int32_t count = 0;
    int32_t keySize = WalkIndexFields(def, fields, {}, false, NotBlob, {}, count);
    // Here the suffix counts towards the size compared: a VARCHAR(254) key has 256 bytes and gets
    // a 4096 page when unique, 260 bytes and 8192 when not.
    if (def.Unique == 0) keySize += KEY_RECORDID_SUFFIX;
    largest = std::max(largest, keySize);
  }
  if (largest <= 256) return 4096;
  if (largest <= 512) return 8192;
  return 16384;
}

}  // namespace tb
