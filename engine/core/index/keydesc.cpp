/*
 * Resolves an index definition into field offsets and widths, then builds, measures and pads keys
 * from them. Load looks up the key fields, adds up their widths and accepts the definition only
 * when the sum equals the stored key size. After that BuildKey, FillKey and the length methods
 * need no definition or lookup, only the loaded description. AssignIndexKeySize does the same sum
 * for a definition that has no size yet, so the two must count alike. The cache keeps one loaded
 * description per slot and reloads it when the definition, locale or record size differs.
 */
#include "engine/core/index/keydesc.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/core/index/keyencode.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexpage.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Depends on RaiseError throwing: returning from a [[noreturn]] function is undefined behaviour,
// and Load goes straight on to use the values it has just checked.
[[noreturn]] void RaiseCorruptDefinition(const TErrorItems& where) {
  GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, where);
}

// The key field for a field number, or false when the number names nothing keyable that fits
// in the record.
bool ResolveKeyField(uint16_t number, const TFieldLookup& lookup, int32_t recordSize,
                     TKeyField& field) {
  // The record ID and hash lie in the record header and have no null flag there. FlagOffset -1
  // tells BuildKey to write 1 as the flag, and a record that holds the header holds the value.
  if (number == INDEX_FIELD_RECORDID || number == INDEX_FIELD_RECORDHASH) {
    const TFieldDefinition d =
        number == INDEX_FIELD_RECORDID ? RecordIDDefinition() : RecordHashDefinition();
    field.DataType = d.DataType;
    field.SubType = d.SubType;
    field.FlagOffset = -1;
    field.ValueOffset = d.Offset;
    field.StoredSize = d.PhysicalSize;
    field.Width = FieldKeySize(d);
    return recordSize >= RECORD_HEADER_SIZE;
  }
  const TFieldDefinition* d = lookup ? lookup(number) : nullptr;
  if (d == nullptr || d->DataType == FLD_BLOB || d->Calculated != 0) return false;
  const int32_t fixed = FixedTypeSize(d->DataType);
  // A type with a fixed size must be stored at just that size; a FixedTypeSize of 0 leaves the
  // stored size to the bounds test below.
  if (fixed != 0 && d->PhysicalSize != fixed) return false;
  field.DataType = d->DataType;
  field.SubType = d->SubType;
  field.FlagOffset = d->Offset;
  field.ValueOffset = d->Offset + 1;
  field.StoredSize = d->PhysicalSize;
  field.Width = FieldKeySize(*d);
  // The flag may not lie inside the header, while the value may end exactly at the last byte of
  // the record.
  return field.FlagOffset >= RECORD_HEADER_SIZE &&
         field.ValueOffset + field.StoredSize <= recordSize;
}

}  // namespace

namespace {
// Keeps copy and fill lengths inside fields_ for whatever count is passed: 129 gives 128, -1 gives
// 0.
size_t FieldsInUse(int32_t fieldCount) {
  return size_t(std::clamp(fieldCount, 0, MAX_INDEX_FIELDS));
}
}  // namespace

// Going from five fields to two copies entries 0 and 1 and resets 2 to 4, which keeps the unused
// entries at their defaults. Members are copied by hand here, so a new one must be added to this
// list and to Clear.
TKeyDescription& TKeyDescription::operator=(const TKeyDescription& other) {
  if (this == &other) return *this;
  const size_t used = FieldsInUse(other.fieldCount_);
  // Taken before fieldCount_ is overwritten, since it says how far the old entries reach. The old
  // runCount_ is used in the same way below.
  const size_t mine = FieldsInUse(fieldCount_);
  std::copy_n(other.fields_.begin(), used, fields_.begin());
  if (mine > used)
    std::fill(fields_.begin() + std::ptrdiff_t(used), fields_.begin() + std::ptrdiff_t(mine),
              TKeyField{});
  indexNo_ = other.indexNo_;
  indexName_ = other.indexName_;
  keySize_ = other.keySize_;
  fieldCount_ = other.fieldCount_;
  descendingOption_ = other.descendingOption_;
  caseInsensitive_ = other.caseInsensitive_;
  unique_ = other.unique_;
  compression_ = other.compression_;
  fullText_ = other.fullText_;
  localeId_ = other.localeId_;
  lowestChar_ = other.lowestChar_;
  highestChar_ = other.highestChar_;
  std::copy_n(other.runs_.begin(), other.runCount_, runs_.begin());
  if (runCount_ > other.runCount_)
    std::fill(runs_.begin() + std::ptrdiff_t(other.runCount_),
              runs_.begin() + std::ptrdiff_t(runCount_), TCompareRun{});
  runCount_ = other.runCount_;
  plainBytes_ = other.plainBytes_;
  return *this;
}

void TKeyDescription::Clear() {
  indexNo_ = NO_INDEX_SLOT;
  indexName_.clear();
  keySize_ = 0;
  // The fills here and for runs_ use the old counts, so each must come before its count is set to
  // 0.
  std::fill_n(fields_.begin(), FieldsInUse(fieldCount_), TKeyField{});
  fieldCount_ = 0;
  descendingOption_ = false;
  caseInsensitive_ = false;
  unique_ = false;
  compression_ = 0;
  fullText_ = false;
  localeId_ = 0;
  lowestChar_ = 0;
  highestChar_ = 0;
  std::fill_n(runs_.begin(), runCount_, TCompareRun{});
  runCount_ = 0;
  plainBytes_ = false;
}

void TKeyDescription::Load(int32_t slot, const TIndexDefinition& definition,
                           const TFieldLookup& lookup, uint32_t localeId,
                           const TOrderTable& order, int32_t recordSize,
                           const TErrorItems& where) {
  Clear();
  if (slot < 0 || slot >= INDEX_SLOT_COUNT) return;
  // Loaded into a copy so that a refused definition leaves the description cleared.
  TKeyDescription d;
  d.indexNo_ = slot;
  d.indexName_ = definition.Name.Get();
  d.keySize_ = definition.KeySize;
  d.fieldCount_ = definition.FieldCount;
  d.descendingOption_ = definition.Descending != 0;
  d.caseInsensitive_ = definition.CaseInsensitive != 0;
  d.unique_ = definition.Unique != 0;
  d.compression_ = definition.Compression;
  // Slot 31 is full-text even when the definition's own flag is not set.
  d.fullText_ = slot == TEXT_INDEX_SLOT || definition.FullText != 0;
  d.localeId_ = localeId;
  d.lowestChar_ = order.front();
  d.highestChar_ = order.back();
  // Must precede both loops, which index fields_ and FieldNumbers up to this count.
  if (d.fieldCount_ > MAX_INDEX_FIELDS) RaiseCorruptDefinition(where);

  if (d.fullText_) {
    // The text-indexed fields; the key layout is fixed and does not depend on them.
    if (d.keySize_ != TEXT_INDEX_KEY_SIZE) RaiseCorruptDefinition(where);
    // Just the numbers are set. No lookup takes place, so a BLOB field is accepted here though it
    // is refused as an ordinary key field.
    for (int32_t i = 0; i < d.fieldCount_; ++i)
      d.fields_[static_cast<size_t>(i)].FieldNo = definition.FieldNumbers[i];
    *this = d;
    // No runs are built: plainBytes_ stays false, so CompareKeys goes to CompareKeyRuns, which
    // hands full-text keys to CompareTextKeys.
    return;
  }

  if (d.fieldCount_ < 1) RaiseCorruptDefinition(where);
  int32_t offset = 0;
  for (int32_t i = 0; i < d.fieldCount_; ++i) {
    TKeyField& field = d.fields_[static_cast<size_t>(i)];
    field.FieldNo = definition.FieldNumbers[i];
    // A 0 ends the list of field numbers, so one inside the count means that count and list
    // disagree.
    if (field.FieldNo == 0 || !ResolveKeyField(field.FieldNo, lookup, recordSize, field))
      RaiseCorruptDefinition(where);
    // For widths 6 and 4 the flags fall at 0 and 7 and the fields end at 12; a non-unique key is
    // then 16 bytes.
    field.KeyOffset = offset;
    field.Descending = definition.DescendingFields[i] != 0;
    field.Text = field.DataType == FLD_STRING && field.SubType != FLDSUB_WIDE;
    field.Collated = field.Text && localeId != 0;
    offset += field.Width + 1;
  }
  if (!d.unique_) offset += KEY_RECORDID_SUFFIX;
  if (offset != d.keySize_ || offset > MAX_KEY_SIZE) RaiseCorruptDefinition(where);
  // Needs the final offsets, widths, directions and keySize_, so it runs after the size check.
  d.BuildCompareRuns();
  *this = d;
}

// With widths 6 and 4, counts 1, 2 and 9 give 7, 12 and 12. A full-text key has no per-field
// layout and gives 0.
int32_t TKeyDescription::FieldsLength(int32_t count) const {
  count = std::clamp(count, 0, fullText_ ? 0 : fieldCount_);
  if (count == 0) return 0;
  const TKeyField& last = fields_[static_cast<size_t>(count - 1)];
  return last.KeyOffset + last.Width + 1;
}

int32_t TKeyDescription::PartialKeyLength(int32_t fieldCount, int32_t partialLength) const {
  const int32_t length = FieldsLength(fieldCount);
  if (partialLength <= 0 || fullText_ || fieldCount < 0 || fieldCount >= fieldCount_)
    return length;
  const TKeyField& next = fields_[static_cast<size_t>(fieldCount)];
  const int32_t characterSize =
      (next.DataType == FLD_STRING && next.SubType == FLDSUB_WIDE) ? 2 : 1;
  // Computed in 64 bits because doubling a large partialLength would overflow int32_t before the
  // cut to the field's width.
  const int64_t bytes = int64_t(partialLength) * characterSize;
  return length + 1 + static_cast<int32_t>(std::min<int64_t>(bytes, next.Width));
}

void TKeyDescription::BuildKey(const uint8_t* record, uint8_t* key) const {
  if (!HasIndex() || fullText_)
    throw std::logic_error("BuildKey needs an active index other than the full-text index");
  // Bytes that no later step writes are then 0 and not leftovers of the caller's buffer.
  std::memset(key, 0, static_cast<size_t>(keySize_));
  for (int32_t i = 0; i < fieldCount_; ++i) {
    const TKeyField& field = fields_[static_cast<size_t>(i)];
    // Any non-zero stored flag becomes 1, since flags are compared as bytes and two present values
    // must not differ there.
    key[field.KeyOffset] = (field.FlagOffset < 0 || record[field.FlagOffset] != 0) ? 1 : 0;
    EncodeTypedKeyValue(field.DataType, field.SubType, field.StoredSize,
                        record + field.ValueOffset, key + field.KeyOffset + 1, localeId_,
                        caseInsensitive_);
  }
  if (!unique_) {
    // Copied out because the record image promises no alignment. ID 42 is encoded as 80 00 00 2A,
    // so negative IDs sort before positive ones bytewise.
    int32_t recordId;
    std::memcpy(&recordId, record + offsetof(TRecordHeader, RecordID), sizeof recordId);
    EncodeInt32Key(recordId, key + FieldsLength(fieldCount_));
  }
}

void TKeyDescription::FillKey(uint8_t* key, int32_t p, bool high) const {
  p = std::max(p, 0);
  if (!HasIndex()) return;
  if (fullText_) {
    constexpr int32_t wordStart = 3, wordEnd = 63, idStart = 64;
    // Here p counts the flag and the word's characters but not the two field-number bytes: p = 3
    // keeps two characters, at 3 and 4, and fills from 5. With p = 64 nothing of the word is
    // filled.
    const int32_t from = p == 0 ? wordStart : p + 2;
    if (from <= wordEnd)
      std::memset(key + from, high ? highestChar_ : lowestChar_, size_t(wordEnd - from + 1));
    std::memset(key + idStart, high ? 0xFF : 0x00, size_t(TEXT_INDEX_KEY_SIZE - idStart));
    return;
  }
  for (int32_t i = 0; i < fieldCount_; ++i) {
    const TKeyField& field = fields_[static_cast<size_t>(i)];
    const int32_t last = field.KeyOffset + field.Width;
    if (last < p) continue;
    // When p lies before this field its flag is padded too, so the bound also takes in null
    // values.
    const int32_t from = std::max(p, field.KeyOffset);
    const bool highest = high != field.Descending;
    const unsigned char fill = field.Text ? (highest ? highestChar_ : lowestChar_)
                                          : (highest ? 0xFF : 0x00);
    std::memset(key + from, fill, static_cast<size_t>(last - from + 1));
  }
  const int32_t suffix = std::max(p, FieldsLength(fieldCount_));
  if (suffix < keySize_)
    std::memset(key + suffix, high ? 0xFF : 0x00, static_cast<size_t>(keySize_ - suffix));
}

void AssignIndexKeySize(TIndexDefinition& definition, bool primary, const TFieldLookup& lookup,
                        int32_t indexPageSize, const TErrorItems& where) {
  TErrorItems items = where;
  items.Index = primary ? "Primary" : definition.Name.Get();
  int32_t fieldsLength = 0;
  int32_t count = 0;
  for (; count < MAX_INDEX_FIELDS; ++count) {
    const uint16_t number = definition.FieldNumbers[count];
    if (number == 0) break;
    if (number == INDEX_FIELD_RECORDID) {
      // The two pseudo widths already include the flag byte, whereas FieldKeySize needs 1 added.
      fieldsLength += RECORDID_KEY_WIDTH;
    } else if (number == INDEX_FIELD_RECORDHASH) {
      fieldsLength += RECORDHASH_KEY_WIDTH;
    } else {
      const TFieldDefinition* field = lookup ? lookup(number) : nullptr;
      if (field == nullptr) {
        items.Field = IntToStr(number);
        GetDataEngine().RaiseError(TABRA_SEARCHCOLREQD, items);
      }
      fieldsLength += FieldKeySize(*field) + 1;
    }
  }
  // The record-ID suffix is part of every key the pages and the cursor's key buffers hold, so
  // the limits apply to the key with it.
  const int32_t keySize = fieldsLength + ((primary || definition.Unique != 0) ? 0 : 4);
  // The division rounds down: a page of 3097 bytes with a 13-byte header allows 1028, one of 3096
  // only 1027.
  if (fieldsLength == 0 || keySize > MAX_KEY_SIZE ||
      keySize > (indexPageSize - PAGE_HEADER_SIZE) / 3)
    GetDataEngine().RaiseError(TABRA_INVALIDKEY, items);
  definition.KeySize = static_cast<uint16_t>(keySize);
  definition.FieldCount = static_cast<uint8_t>(count);
}

}  // namespace tb

namespace tb {

// `order` must be the order table of `localeId`, because Find does not compare it.
const TKeyDescription& TKeyDescriptionCache::Get(int32_t slot,
                                                 const TIndexDefinition& definition,
                                                 const TFieldLookup& lookup, uint32_t localeId,
                                                 const TOrderTable& order, int32_t recordSize,
                                                 const TErrorItems& where) {
  if (const TKeyDescription* cached = Find(slot, definition, localeId, recordSize))
    return *cached;
  std::unique_ptr<TEntry>& made = entries_.at(size_t(slot));
  if (!made) made = std::make_unique<TEntry>();
  TEntry& entry = *made;
  // Load may throw; the entry then stays invalid and the next Get loads it again.
  entry.Valid = false;
  entry.Key.Load(slot, definition, lookup, localeId, order, recordSize, where);
  entry.Definition = definition;
  entry.LocaleId = localeId;
  entry.RecordSize = recordSize;
  entry.Valid = true;
  return entry.Key;
}

const TKeyDescription* TKeyDescriptionCache::Find(int32_t slot,
                                                  const TIndexDefinition& definition,
                                                  uint32_t localeId, int32_t recordSize) const {
  if (slot < 0 || slot > TEXT_INDEX_SLOT) return nullptr;
  if (!entries_[size_t(slot)]) return nullptr;
  const TEntry& entry = *entries_[size_t(slot)];
  // The definitions are compared as raw bytes, so a change in any byte forces a reload, even one
  // that the key does not depend on.
  if (!entry.Valid || entry.LocaleId != localeId || entry.RecordSize != recordSize ||
      std::memcmp(&entry.Definition, &definition, sizeof definition) != 0)
    return nullptr;
  return &entry.Key;
}

// Entries are only marked invalid, not freed, so descriptions already handed out stay in place
// until their slot is loaded again.
void TKeyDescriptionCache::Clear() {
  for (const std::unique_ptr<TEntry>& entry : entries_)
    if (entry) entry->Valid = false;
}

}  // namespace tb
