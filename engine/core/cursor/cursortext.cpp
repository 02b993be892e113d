// The full-text index of a table (index slot 31): which words of which texts become keys, how the
// keys follow appends, changes and deletions of records, how a repair checks and rebuilds them,
// and how one record's text answers a search.
//
// Key (68 bytes, the index's key size; compared as keydesc.h says):
//
//   OFFSET SIZE  FIELD
//        0    1  not-null flag, always 1
//        1    2  field number (position in FieldNumberMode), EncodeWordKey (big-endian)
//        3   61  the word upper-cased under the table's locale, zero-filled (a word has at most
//                60 characters, so byte 63 is always 0)
//       64    4  the record's RecordID, EncodeInt32Key
//
// The entry's record pointer is the record's physical record number.
//
// The words of a stored text: the text filter hook's result (the text itself without a hook),
// split without wildcard into a list sorted and free of duplicates ignoring case. Stop words get
// no key. Keys of old words are built with the RecordID they were inserted under.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/keyencode.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/engine/compression.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"
#include "platform/os/ostext.h"

namespace tb {

namespace {

constexpr size_t TEXT_KEY_FIELD = 1;
constexpr size_t TEXT_KEY_WORD = 3;
constexpr size_t TEXT_KEY_WORD_ROOM = 60;  // bytes 3..62; byte 63 ends every word
constexpr size_t TEXT_KEY_ID = 64;

using TTextKey = std::array<uint8_t, TEXT_INDEX_KEY_SIZE>;

TTextKey BuildTextKey(uint32_t localeId, int32_t fieldNo, std::string_view word,
                      int32_t recordId) {
  TTextKey key{};
  key[0] = 1;
  EncodeWordKey(static_cast<uint16_t>(fieldNo), key.data() + TEXT_KEY_FIELD);
  std::string upper(word.substr(0, TEXT_KEY_WORD_ROOM));
  LocaleUpperCase(localeId, upper);
  std::memcpy(key.data() + TEXT_KEY_WORD, upper.data(), std::min(upper.size(), TEXT_KEY_WORD_ROOM));
  EncodeInt32Key(recordId, key.data() + TEXT_KEY_ID);
  return key;
}

// Narrow strings only: a wide string's text is not Windows-1252 bytes.
bool IsStringText(const TFieldDefinition& def) {
  return def.DataType == FLD_STRING && def.SubType != FLDSUB_WIDE;
}

bool IsMemo(const TFieldDefinition& def) {
  return def.DataType == FLD_BLOB && def.SubType == FLDSUB_MEMO;
}

bool IsNullField(const TFieldDefinition& def, const uint8_t* record) {
  return record[def.Offset] == 0;
}

// A string field's text: its bytes up to the first zero.
std::string_view StringText(const TFieldDefinition& def, const uint8_t* record) {
  const char* value = reinterpret_cast<const char*>(record + def.Offset + 1);
  return std::string_view(value, strnlen(value, def.PhysicalSize));
}

std::string_view BytesText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool EndsInWildcard(const std::string& word) { return !word.empty() && word.back() == '*'; }

// One text-indexed field of the table: its definition and the field number its keys carry.
struct TTextField {
  int32_t Listed = 0;  // as slot 31 lists it (the field argument of the BLOB routines)
  int32_t KeyField = 0;
  const TFieldDefinition* Def = nullptr;
};

}  // namespace

// --- Fields and words -----------------------------------------------------------------------

bool TDataCursor::IsTextIndexedField(int32_t fieldNo) const {
  if (fieldNo <= 0) return false;
  const TIndexDefinition& def = GetIndexDef(TEXT_INDEX_SLOT);
  for (int32_t i = 0; i < MAX_INDEX_FIELDS; ++i) {
    const uint16_t n = def.FieldNumbers[i];
    if (n == 0) break;
    if (n == fieldNo) return true;
  }
  return false;
}

namespace {

// Slot 31's key fields in key-field order (the list ends at its first 0 or after 128).
std::vector<TTextField> TextFields(const TDataCursor& cursor) {
  const TIndexDefinition& index = cursor.GetIndexDef(TEXT_INDEX_SLOT);
  std::vector<TTextField> fields;
  for (int32_t i = 0; i < MAX_INDEX_FIELDS; ++i) {
    const uint16_t n = index.FieldNumbers[i];
    if (n == 0) break;
    TTextField field;
    field.Listed = n;
    field.Def = cursor.GetTableFieldDef(n);
    field.KeyField = cursor.FieldNumberMode ? int32_t(field.Def->Position) : int32_t(n);
    fields.push_back(field);
  }
  return fields;
}

// The words of a stored text (see the top of this file).
void StoredTextWords(TDataCursor& cursor, const TFieldDefinition& def, std::string_view text,
                     TTextIndexWords& words) {
  const std::string fieldName = def.Name.Get();
  std::string storage;
  const std::string_view filtered =
      GetDataEngine().DoTextIndexFilter(cursor.TableName(), fieldName, text, storage);
  cursor.SplitTextWords(cursor.TableName(), fieldName, false, false, words, filtered);
}

bool IsStopWord(TDataCursor& cursor, const std::string& word) {
  return cursor.GetTextIndexStopWords().IndexOf(word) >= 0;
}

// Selects the full-text index and hands f the key (under recordId) of each word of the stored
// text, stop words left out when skipStopWords, until f answers false; answers whether f took
// every key.
template <class F>
bool ForEachTextKey(TDataCursor& cursor, uint32_t localeId, int32_t fieldNo,
                    const TFieldDefinition& def, int32_t recordId, std::string_view text,
                    bool skipStopWords, F&& f) {
  cursor.SelectIndex(TEXT_INDEX_SLOT);
  TTextIndexWords words;
  StoredTextWords(cursor, def, text, words);
  for (const std::string& word : words.Words.Items()) {
    if (skipStopWords && IsStopWord(cursor, word)) continue;
    const TTextKey key = BuildTextKey(localeId, fieldNo, word, recordId);
    if (!f(key)) return false;
  }
  return true;
}

// The modified open BLOBs of the cursor that hold values of that field.
std::vector<TBlobBuffer*> ModifiedBlobsOf(const TDataCursor& cursor, const TFieldDefinition& def) {
  std::vector<TBlobBuffer*> buffers;
  for (const auto& buffer : cursor.OpenBlobs)
    if (buffer && buffer->Modified && buffer->FieldDef.FieldNo == def.FieldNo)
      buffers.push_back(buffer.get());
  return buffers;
}

}  // namespace

void TDataCursor::SplitTextWords(const std::string& tableName, const std::string& fieldName,
                                 bool wildcard, bool countMode, TTextIndexWords& words,
                                 std::string_view text) {
  GetTextIndexParams();
  words.Words.SetLocaleID(localeId_);
  GetDataEngine().ParseTextIndexWords(tableName, fieldName, wildcard, countMode, includeChars_,
                                      spaceChars_, words, text);
}

// --- Keys of one text -------------------------------------------------------------------------

void TDataCursor::InsertTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordNo,
                                 int32_t recordId, std::string_view text) {
  ForEachTextKey(*this, localeId_, fieldNo, def, recordId, text, true, [&](const TTextKey& key) {
    InsertKey(key.data(), recordNo);
    return true;
  });
}

void TDataCursor::DeleteTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordId,
                                 std::string_view text) {
  ForEachTextKey(*this, localeId_, fieldNo, def, recordId, text, false, [&](const TTextKey& key) {
    if (KeyExists(key.data())) DeleteKey(key.data());
    return true;
  });
}

bool TDataCursor::UpdateTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordNo,
                                 int32_t oldId, int32_t newId, std::string_view oldText,
                                 std::string_view newText) {
  SelectIndex(TEXT_INDEX_SLOT);
  TTextIndexWords newWords, oldWords;
  StoredTextWords(*this, def, newText, newWords);
  StoredTextWords(*this, def, oldText, oldWords);
  // A word of both texts keeps its key, unless the key must carry another RecordID.
  const bool sameId = oldId == newId;
  std::vector<std::string> gone, come;
  for (const std::string& word : oldWords.Words.Items())
    if (!(sameId && newWords.Words.IndexOf(word) >= 0) && !IsStopWord(*this, word))
      gone.push_back(word);
  for (const std::string& word : newWords.Words.Items())
    if (!(sameId && oldWords.Words.IndexOf(word) >= 0) && !IsStopWord(*this, word))
      come.push_back(word);
  // The old keys were inserted under the old RecordID; DeleteKey raises 8965 for a missing one.
  for (const std::string& word : gone) {
    const TTextKey key = BuildTextKey(localeId_, fieldNo, word, oldId);
    DeleteKey(key.data());
  }
  for (const std::string& word : come) {
    const TTextKey key = BuildTextKey(localeId_, fieldNo, word, newId);
    InsertKey(key.data(), recordNo);
  }
  return !gone.empty() || !come.empty();
}

bool TDataCursor::VerifyTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordNo,
                                 int32_t recordId, std::string_view text) {
  return ForEachTextKey(*this, localeId_, fieldNo, def, recordId, text, true,
                        [&](const TTextKey& key) { return VerifyIndexKey(key.data(), recordNo); });
}

// --- Keys of one record -----------------------------------------------------------------------
//
// Memo values come from the cursor's open BLOBs: the data of a modified buffer is the value being
// posted, its read copy the value the index holds. Once the keys follow the data, the read copy
// becomes the data, so that a buffer the caller keeps open after the post (or posts again after a
// failure later in the post) is taken out of the index by the words the index now holds.

void TDataCursor::IndexNewRecordText(uint8_t* record) {
  const std::vector<TTextField> fields = TextFields(*this);
  if (fields.empty()) return;
  SelectIndex(TEXT_INDEX_SLOT);
  // An appended record's image keeps bytes 1..4 at 0; its slot is the new record buffer's number.
  int32_t recordNo = GetBufferRecordNumber(record);
  if (recordNo == 0 && newRecord_) recordNo = newRecord_->Number();
  const int32_t recordId = GetBufferRecordID(record);
  for (const TTextField& field : fields) {
    const TFieldDefinition& def = *field.Def;
    if (IsStringText(def)) {
      if (!IsNullField(def, record))
        InsertTextKeys(field.KeyField, def, recordNo, recordId, StringText(def, record));
    } else if (IsMemo(def)) {
      for (TBlobBuffer* buffer : ModifiedBlobsOf(*this, def)) {
        InsertTextKeys(field.KeyField, def, recordNo, recordId, BytesText(buffer->Data));
        buffer->SaveReadCopy();
      }
    }
  }
}

bool TDataCursor::ReindexRecordText(uint8_t* newRecord, uint8_t* oldRecord) {
  const std::vector<TTextField> fields = TextFields(*this);
  if (fields.empty()) return false;
  SelectIndex(TEXT_INDEX_SLOT);
  const int32_t recordNo = GetBufferRecordNumber(oldRecord);
  const int32_t oldId = GetBufferRecordID(oldRecord);
  const int32_t newId = GetBufferRecordID(newRecord);
  // Any field's change counts: the caller writes the index file only when told it changed.
  bool changed = false;
  for (const TTextField& field : fields) {
    const TFieldDefinition& def = *field.Def;
    if (IsStringText(def)) {
      const bool oldNull = IsNullField(def, oldRecord);
      const bool newNull = IsNullField(def, newRecord);
      if (oldNull && newNull) continue;
      const std::string_view oldText = oldNull ? std::string_view() : StringText(def, oldRecord);
      const std::string_view newText = newNull ? std::string_view() : StringText(def, newRecord);
      if (UpdateTextKeys(field.KeyField, def, recordNo, oldId, newId, oldText, newText))
        changed = true;
    } else if (IsMemo(def)) {
      for (TBlobBuffer* buffer : ModifiedBlobsOf(*this, def)) {
        if (UpdateTextKeys(field.KeyField, def, recordNo, oldId, newId,
                           BytesText(buffer->ReadCopy), BytesText(buffer->Data)))
          changed = true;
        buffer->SaveReadCopy();
      }
    }
  }
  return changed;
}

void TDataCursor::UnindexRecordText(uint8_t* record) {
  const std::vector<TTextField> fields = TextFields(*this);
  if (fields.empty()) return;
  SelectIndex(TEXT_INDEX_SLOT);
  const int32_t recordId = GetBufferRecordID(record);
  for (const TTextField& field : fields) {
    const TFieldDefinition& def = *field.Def;
    if (IsStringText(def)) {
      if (!IsNullField(def, record))
        DeleteTextKeys(field.KeyField, def, recordId, StringText(def, record));
    } else if (IsMemo(def)) {
      for (TBlobBuffer* buffer : ModifiedBlobsOf(*this, def)) {
        DeleteTextKeys(field.KeyField, def, recordId, BytesText(buffer->ReadCopy));
        buffer->SaveReadCopy();
      }
    }
  }
}

namespace {

// A stored record's memo value, read through a BLOB opened for the duration.
std::string ReadStoredMemo(TDataCursor& cursor, int32_t field, uint8_t* record) {
  const int32_t size = cursor.OpenBlob(field, record, BlobModeReadWrite, true, true, false);
  std::string data;
  try {
    data.resize(size_t(std::max(size, 0)));
    if (size > 0) data.resize(size_t(cursor.GetBlob(field, record, true, 0, size, data.data())));
  } catch (...) {
    cursor.FreeBlob(field, record, true, false);
    throw;
  }
  cursor.FreeBlob(field, record, true, false);
  return data;
}

}  // namespace

void TDataCursor::IndexRecordText(uint8_t* record) {
  const std::vector<TTextField> fields = TextFields(*this);
  if (fields.empty()) return;
  SelectIndex(TEXT_INDEX_SLOT);
  const int32_t recordNo = GetBufferRecordNumber(record);
  const int32_t recordId = GetBufferRecordID(record);
  for (const TTextField& field : fields) {
    const TFieldDefinition& def = *field.Def;
    if (IsNullField(def, record)) continue;
    if (IsStringText(def))
      InsertTextKeys(field.KeyField, def, recordNo, recordId, StringText(def, record));
    else if (IsMemo(def))
      InsertTextKeys(field.KeyField, def, recordNo, recordId,
                     ReadStoredMemo(*this, field.Listed, record));
  }
}

bool TDataCursor::VerifyRecordText(uint8_t* record) {
  const std::vector<TTextField> fields = TextFields(*this);
  if (fields.empty()) return true;
  SelectIndex(TEXT_INDEX_SLOT);
  const int32_t recordNo = GetBufferRecordNumber(record);
  const int32_t recordId = GetBufferRecordID(record);
  for (const TTextField& field : fields) {
    const TFieldDefinition& def = *field.Def;
    if (IsNullField(def, record)) continue;
    bool complete = true;
    if (IsStringText(def))
      complete = VerifyTextKeys(field.KeyField, def, recordNo, recordId, StringText(def, record));
    else if (IsMemo(def))
      complete = VerifyTextKeys(field.KeyField, def, recordNo, recordId,
                                ReadStoredMemo(*this, field.Listed, record));
    if (!complete) return false;
  }
  return true;
}

// --- Search in one record's text ---------------------------------------------------------------
//
// The record's text goes through the text filter hook, the search text does not. A search word
// ending in "*" asks for a text word starting with its other characters; any other search word
// that is not a stop word must be a word of the text. A search text without searchable words
// (empty, or stop words only) therefore matches every record and counts 0.

namespace {

// The words of the search text (with wildcards) and of the record's text after the text filter
// hook (with occurrence counts when countMode).
void SplitSearchAndText(TDataCursor& cursor, const std::string& fieldName,
                        const std::string& text, const std::string& searchText, bool countMode,
                        TTextIndexWords& search, TTextIndexWords& found) {
  cursor.SplitTextWords(cursor.TableName(), fieldName, true, false, search, searchText);
  std::string storage;
  const std::string_view filtered =
      GetDataEngine().DoTextIndexFilter(cursor.TableName(), fieldName, text, storage);
  cursor.SplitTextWords(cursor.TableName(), fieldName, false, countMode, found, filtered);
}

}  // namespace

bool TDataCursor::TextSearchMatch(const std::string& fieldName, const std::string& text,
                                  const std::string& searchText) {
  TTextIndexWords search, found;
  SplitSearchAndText(*this, fieldName, text, searchText, false, search, found);
  for (const std::string& word : search.Words.Items()) {
    if (EndsInWildcard(word)) {
      const std::string_view prefix(word.data(), word.size() - 1);
      int lower = 0;
      if (!found.Words.FindPartial(prefix, lower, int(prefix.size()))) return false;
    } else if (!IsStopWord(*this, word) && found.Words.IndexOf(word) < 0) {
      return false;
    }
  }
  return true;
}

int32_t TDataCursor::TextOccursCount(const std::string& fieldName, const std::string& text,
                                     const std::string& searchText) {
  TTextIndexWords search, found;
  SplitSearchAndText(*this, fieldName, text, searchText, true, search, found);
  int64_t total = 0;
  for (const std::string& word : search.Words.Items()) {
    if (EndsInWildcard(word)) {
      const std::string_view prefix(word.data(), word.size() - 1);
      for (int lower = 0;
           lower < found.Count() && found.Words.FindPartial(prefix, lower, int(prefix.size()));
           ++lower)
        total += found.Numbers[size_t(lower)];
    } else if (!IsStopWord(*this, word)) {
      const int index = found.Words.IndexOf(word);
      if (index >= 0) total += found.Numbers[size_t(index)];
    }
  }
  return int32_t(std::min<int64_t>(total, INT32_MAX));
}

bool TDataCursor::SearchCursorColumn(void* providerObject, void* context,
                                     const TExpToken& column, bool occurs, std::string_view text,
                                     std::string_view words, int32_t& result) {
  (void)context;
  // Only a live cursor is asked: the column's own, else the cursor evaluating the expression
  // (a filter or computed field of that cursor, whose columns a statement bound to its source
  // table and whose values the same cursor supplies). Anything else has no search to offer.
  auto liveCursor = [](void* candidate) -> TDataCursor* {
    auto* object = static_cast<TSafeObject*>(candidate);
    if (candidate == nullptr || !TSafeObject::IsValidObject(object)) return nullptr;
    auto* found = dynamic_cast<TDataCursor*>(object);
    return found != nullptr && found->IsOpen() ? found : nullptr;
  };
  TDataCursor* cursor = liveCursor(column.Source);
  if (cursor == nullptr) cursor = liveCursor(providerObject);
  if (cursor == nullptr) return false;
  const std::string searched(text), searchText(words);
  result = occurs ? cursor->TextOccursCount(column.ColumnName, searched, searchText)
                  : (cursor->TextSearchMatch(column.ColumnName, searched, searchText) ? 1 : 0);
  return true;
}

}  // namespace tb
