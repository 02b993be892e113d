// Field definitions and field values of a cursor (datacursor.h).
//
// A field slot of a record image: one null-flag byte at the definition's offset (1 value,
// 0 null), then the value (4 bytes for a BLOB field, else the physical size). The pseudo
// fields RecordID (-1) and RecordHash (-2) have no flag; their offsets point at the value.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/expeval.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// A check on this has to come before any use of a flag byte. At a pseudo field's offset the value
// itself begins, so a flag written there would overwrite the value's first byte.
bool IsPseudoField(const TFieldDefinition& def) { return def.FieldNo < 0; }

// The callers pass the cursor's localeId_, so the locale decides which names count as equal, not a
// byte comparison.
bool SameFieldName(uint32_t locale, const std::string& a, const std::string& b) {
  return LocaleCompareStr(locale, a.c_str(), b.c_str(), true, 0) == 0;
}

// The flag byte is not counted. For text the size includes the closing zero: a narrow field of
// size 5 holds at most 4 bytes of text.
int32_t ValueSize(const TFieldDefinition& def) {
  return def.DataType == FLD_BLOB ? 4 : static_cast<int32_t>(def.PhysicalSize);
}

}  // namespace

namespace {
using TOriginDatabaseText = TShortString<100>;
// SetOriginDatabase copies the whole short string over WorkArea. Were the string type to outgrow
// it, the copy would run into the members behind it, so the build stops here instead.
static_assert(sizeof(TOriginDatabaseText) <= sizeof(TFieldDefinition::WorkArea));
}  // namespace

std::string GetOriginDatabase(const TFieldDefinition& def) {
  TOriginDatabaseText text;
  std::memcpy(&text, def.WorkArea, sizeof text);
  return text.Get();
}

// Overwrites the start of WorkArea with the whole string object, so nothing else can be kept in
// those bytes of the same definition.
void SetOriginDatabase(TFieldDefinition& def, std::string_view text) {
  TOriginDatabaseText stored;
  stored.Set(text);
  std::memcpy(def.WorkArea, &stored, sizeof stored);
}

// Must not return: the lookups below end in this call with no return statement after it. The text
// names the field by whatever the caller looked for, a position, a number or a name.
void TDataCursor::RaiseFieldError(const std::string& what) const {
  GetDataEngine().RaiseError(TABRA_OUTOFRANGE, {.Database = GetDatabaseName(),
                                                .Table = GetDisplayTableName(),
                                                .Field = what});
}

// --- Lookups ---------------------------------------------------------------------------------------

TFieldDefinition* TDataCursor::GetFieldDefByPosition(int32_t position) const {
  // Positions count from 1, so with three fields both 0 and 4 raise. The vector's size is checked
  // besides the count, which keeps the index below inside the vector even if the two differ.
  if (position < 1 || position > fieldCount_ ||
      static_cast<size_t>(position) > fieldDefs_.size())
    RaiseFieldError(std::to_string(position));
  return fieldDefs_[static_cast<size_t>(position - 1)].get();
}

// Searches by FieldNo, which need not match the position in the list. The first match wins, and an
// unknown number raises.
TFieldDefinition* TDataCursor::FindFieldDefByNumber(int32_t number) const {
  for (const auto& def : fieldDefs_)
    if (def->FieldNo == number) return def.get();
  RaiseFieldError(std::to_string(number));
}

// The same integer means a field number or a position, depending on FieldNumberMode. GetField and
// SetField both resolve through here, so changing the mode changes what their argument refers to.
TFieldDefinition* TDataCursor::GetFieldDef(int32_t field) const {
  return FieldNumberMode ? FindFieldDefByNumber(field) : GetFieldDefByPosition(field);
}

// Asks the table's data file, not the cursor's own definitions. A computed column added to the
// cursor is unknown here and raises.
const TFieldDefinition* TDataCursor::GetTableFieldDefByPosition(int32_t position) const {
  const TFieldDefinition* def = OpenTable().DataFile().GetFieldByPosition(position);
  if (def == nullptr) RaiseFieldError(std::to_string(position));
  return def;
}

const TFieldDefinition* TDataCursor::FindTableFieldDefByNumber(int32_t number) const {
  const TFieldDefinition* def = OpenTable().DataFile().GetFieldByNumber(number);
  if (def == nullptr) RaiseFieldError(std::to_string(number));
  return def;
}

const TFieldDefinition* TDataCursor::GetTableFieldDef(int32_t field) const {
  return FieldNumberMode ? FindTableFieldDefByNumber(field) : GetTableFieldDefByPosition(field);
}

bool TDataCursor::FieldExists(const std::string& name) const {
  for (const auto& def : fieldDefs_)
    if (SameFieldName(localeId_, def->Name.Get(), name)) return true;
  return false;
}

// Raises for an unknown name. Callers that merely want to ask use FieldExists, which compares
// names the same way.
TFieldDefinition* TDataCursor::FieldDefByName(const std::string& name) const {
  for (const auto& def : fieldDefs_)
    if (SameFieldName(localeId_, def->Name.Get(), name)) return def.get();
  RaiseFieldError(name);
}

// Null means that the column has no table field behind it (OriginFieldNo 0). An unknown name does
// not give null, it raises in FieldDefByName.
const TFieldDefinition* TDataCursor::GetSourceFieldDef(const std::string& name) const {
  const TFieldDefinition* def = FieldDefByName(name);
  if (def->OriginFieldNo == 0) return nullptr;
  return OpenTable().DataFile().GetFieldByNumber(def->OriginFieldNo);
}

// Unlike the lookup by number or position, an unknown name gives null here and the caller has to
// test for it.
const TFieldDefinition* TDataCursor::FindTableFieldDef(const std::string& name) const {
  return OpenTable().DataFile().FindFieldByName(name);
}

int32_t TDataCursor::GetTableFieldPosition(const std::string& name) const {
  return OpenTable().DataFile().GetFieldIndex(name);
}

const TIndexDefinition& TDataCursor::GetIndexDef(int32_t indexNo) const {
  return OpenTable().IndexFile().GetIndexDef(indexNo);
}

// Changes the table's definition and leaves the cursor's fieldDefs_ as they are, so after a rename
// the cursor still finds the field under its old name.
void TDataCursor::UpdateTableFieldDef(int32_t position, const TFieldDefinition& definition) {
  CheckWritable();
  TDataTable& table = OpenTable();
  // A shared table: other sessions learn of the change from the header's update counter, so
  // header and definitions reach the file together under the write lock. Otherwise the next
  // flush (or the commit) writes both.
  const bool shared = !table.Exclusive && !table.InTransaction();
  if (!shared) {
    table.DataFile().ChangeFieldDefinition(position, definition);
    table.MarkHeadersChanged({.Data = true});
    return;
  }
  table.WriteLockAndCheck();
  // Releases the lock on every way out, also when the change or the flush raises. It runs after
  // the flush below, so the file is written while the lock is still held.
  auto unlock = ScopeExit([&table] { table.WriteUnlock(); });
  table.DataFile().ChangeFieldDefinition(position, definition);
  table.FlushBuffers({.ForceDataHeader = true});
}

// --- Values ------------------------------------------------------------------------------------------

void TDataCursor::GetField(int32_t field, const uint8_t* record, bool& isNull,
                           void* value) const {
  ReadFieldValue(*GetFieldDef(field), record, isNull, value);
}

void TDataCursor::SetField(int32_t field, uint8_t* record, bool blobFlag, bool allowComputed,
                           const void* value) {
  WriteFieldValue(*GetFieldDef(field), record, blobFlag, allowComputed, value);
}

// The table's definition supplies the offset, yet the record is the cursor's image. This works
// because the table fields lie at the same offsets in both.
void TDataCursor::GetTableField(int32_t field, const uint8_t* record, bool& isNull,
                                void* value) const {
  ReadFieldValue(*GetTableFieldDef(field), record, isNull, value);
}

void TDataCursor::SetTableField(int32_t field, uint8_t* record, bool blobFlag,
                                const void* value) {
  WriteFieldValue(*GetTableFieldDef(field), record, blobFlag, false, value);
}

// A null `value` asks for the null state alone. Otherwise the buffer needs room for ValueSize
// bytes, or PhysicalSize for a pseudo field.
void TDataCursor::ReadFieldValue(const TFieldDefinition& def, const uint8_t* record,
                                 bool& isNull, void* value) const {
  const int32_t offset = def.Offset;
  if (IsPseudoField(def)) {
    isNull = false;
    if (value != nullptr) std::memcpy(value, record + offset, def.PhysicalSize);
    return;
  }
  // Exactly 1 means a value, and any other byte reads as null: 1 ^ 1 is 0, while 0 gives 1 and 2
  // gives 3.
  isNull = (record[offset] ^ 1) != 0;
  // The bytes are copied for a null field too, so the caller has to look at isNull before using
  // them.
  if (value != nullptr) std::memcpy(value, record + offset + 1, size_t(ValueSize(def)));
}

// Stores a value and its flag, then brings the computed columns up to date. A null `value` stores
// null, and so does a text that ends up empty.
void TDataCursor::WriteFieldValue(const TFieldDefinition& def, uint8_t* record, bool blobFlag,
                                  bool allowComputed, const void* value) {
  const bool computed = def.Calculated != 0;
  // Such a write is dropped silently, not raised. CalculateFields is the caller that passes
  // allowComputed to get its results in.
  if ((computed && !allowComputed) || IsPseudoField(def)) return;
  uint8_t* flag = record + static_cast<int32_t>(def.Offset);
  uint8_t* data = flag + 1;
  const int32_t size = ValueSize(def);
  if (value == nullptr) {
    // Clearing the value as well as the flag keeps the old content out of the record.
    std::memset(data, 0, size_t(size));
    *flag = 0;
  } else if (def.DataType == FLD_STRING) {
    // Wide strings are whole UTF-16 units; the byte rules below apply to narrow text.
    std::memset(data, 0, size_t(size));
    if (def.SubType == FLDSUB_WIDE) {
      const auto* units = static_cast<const char16_t*>(value);
      size_t n = 0;
      // Leaves room for the closing zero: a size of 10 gives (10 - 1) / 2 = 4 units, and the last
      // two bytes stay zero from the memset above.
      const size_t max = size_t(size - 1) / 2;
      while (n < max && units[n] != 0) ++n;
      std::memcpy(data, units, n * 2);
      *flag = n > 0 ? 1 : 0;
    } else {
      const char* text = static_cast<const char*>(value);
      // Reads at most size - 1 bytes, so the value may lack a closing zero. Longer text is cut:
      // "abcdef" into a field of size 5 becomes "abcd".
      size_t length = strnlen(text, size_t(size - 1));
      // Trimming follows the cut, so blanks that the cut leaves at the end go too. A text of
      // blanks shrinks to nothing and is stored as null, while fixed text keeps its blanks and
      // counts as a value.
      if (def.SubType != FLDSUB_FIXED) {
        while (length > 0 && text[length - 1] == ' ') --length;
      }
      if (def.CharCase == 1 || def.CharCase == 2) {
        std::string s(text, length);
        if (def.CharCase == 1) LocaleLowerCase(localeId_, s);
        else LocaleUpperCase(localeId_, s);
        // Case conversion can change the number of bytes in some encodings, so the length is
        // limited again to keep the closing zero.
        s.resize(std::min(s.size(), size_t(size - 1)));
        std::memcpy(data, s.data(), s.size());
      } else {
        // The text goes in as it is: no copy of it on the way.
        std::memcpy(data, text, length);
      }
      *flag = data[0] != 0 ? 1 : 0;
    }
  } else if (def.DataType == FLD_BLOB) {
    // Goes through a local because `value` may point into a record, where a 4-byte integer need
    // not be aligned.
    int32_t reference = 0;
    std::memcpy(&reference, value, 4);
    std::memcpy(data, &reference, 4);
    // For a negative reference the caller decides: blobFlag true marks the field null, false marks
    // it present. Zero is null and a positive reference is a value. The reference itself is stored
    // in each case.
    if (reference < 0) *flag = blobFlag ? 0 : 1;
    else *flag = reference > 0 ? 1 : 0;
  } else {
    std::memcpy(data, value, size_t(size));
    if (def.DataType == FLD_BOOLEAN) {
      // Any nonzero word becomes 1, so a 2 passed in is stored as 1 and equal booleans have equal
      // bytes.
      uint16_t word = 0;
      std::memcpy(&word, data, 2);
      word = word != 0 ? 1 : 0;
      std::memcpy(data, &word, 2);
    }
    *flag = 1;
  }
  // Runs after the value is in place, so the expressions see the new one. A computed column's own
  // write skips it, since it comes from the calculation itself.
  if (!computed) CalculateFields(record);
}

// Gives the same target bytes as ReadFieldValue followed by WriteFieldValue, but skips the
// intermediate buffer where the source holds enough bytes for the write to read in place.
void TDataCursor::CopyFieldValue(const TFieldDefinition& def, uint8_t* record,
                                 const TFieldDefinition& sourceDef, const uint8_t* sourceRecord) {
  const int32_t size = ValueSize(def);
  const int32_t sourceSize = ValueSize(sourceDef);
  // The write reads at most the first `size` bytes of the value (wide text as aligned units).
  if (!IsPseudoField(sourceDef) && sourceSize >= size &&
      !(def.DataType == FLD_STRING && def.SubType == FLDSUB_WIDE)) {
    const uint8_t* stored = sourceRecord + static_cast<int32_t>(sourceDef.Offset);
    WriteFieldValue(def, record, false, false, stored[0] == 1 ? stored + 1 : nullptr);
    return;
  }
  // A value shorter than the field reads as zeros past its end.
  alignas(8) uint8_t value[2 * MAX_STRING_FIELD_SIZE + 64];
  const int32_t read = IsPseudoField(sourceDef) ? int32_t(sourceDef.PhysicalSize) : sourceSize;
  // Both lengths are checked before anything goes into the fixed buffer, as the fill and the read
  // write up to the larger of the two.
  if (std::max(read, size) > int32_t(sizeof(value))) RaiseFieldError(sourceDef.Name.Get());
  // A 2-byte 3 copied into a 4-byte integer field arrives as 3, 0, 0, 0. The bytes are extended
  // with zeros, not converted by type.
  if (read < size) std::memset(value + read, 0, size_t(size - read));
  bool isNull = true;
  ReadFieldValue(sourceDef, sourceRecord, isNull, value);
  WriteFieldValue(def, record, false, false, isNull ? nullptr : value);
}

// Decides once per pair of definitions what CopyField then does for each record. The plan keeps
// pointers to both definitions, so they must outlive it.
TFieldCopy TDataCursor::PlanFieldCopy(const TFieldDefinition& def,
                                                   const TFieldDefinition& sourceDef) {
  TFieldCopy copy{.Target = &def, .Source = &sourceDef};
  const int32_t size = ValueSize(def);
  // Only where CopyFieldValue writes the stored bytes themselves, into a field the write fills
  // without a conversion of its own (booleans are normalised, cased text converted, wide text
  // read in units, a computed or pseudo field not written): those go through it.
  if (IsPseudoField(sourceDef) || ValueSize(sourceDef) < size || IsPseudoField(def) ||
      def.Calculated != 0 || def.DataType == FLD_BLOB || def.DataType == FLD_BOOLEAN)
    return copy;
  if (def.DataType == FLD_STRING) {
    if (def.SubType == FLDSUB_WIDE || def.CharCase == 1 || def.CharCase == 2 || size < 1)
      return copy;
    copy.Kind = TFieldCopy::Text;
    // Follows the write's rule: trailing blanks are dropped except for fixed text.
    copy.Trims = def.SubType != FLDSUB_FIXED;
  } else {
    // The source may be the larger field. A LARGEINT copied into an INTEGER passes on its first 4
    // bytes, as the write would.
    copy.Kind = TFieldCopy::Fixed;
  }
  copy.TargetOffset = def.Offset;
  copy.SourceOffset = sourceDef.Offset;
  copy.Size = uint16_t(size);
  return copy;
}

// Returns a reference counted from 1 for the definition's Expression, which leaves 0 to mean no
// expression. The cursor keeps just the address, so the tree must stay alive as long as records
// are computed.
uint32_t TDataCursor::AddComputedExpression(TExpToken& tree) {
  computedExpressions_.push_back(&tree);
  return static_cast<uint32_t>(computedExpressions_.size());
}

namespace {

// Sets a running flag for one scope; the flag is known false on entry.
class TRunningFlag {
public:
  explicit TRunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  // Clearing in the destructor matters when an evaluation raises: a flag left set would turn off
  // later calculations or operand reads.
  ~TRunningFlag() { flag_ = false; }
  TRunningFlag(const TRunningFlag&) = delete;
  TRunningFlag& operator=(const TRunningFlag&) = delete;

private:
  bool& flag_;
};

// The evaluator's column-value provider of computed columns: the provider object is the
// cursor, the context the record image.
void SupplyComputedOperand(void* cursor, void* record, TExpToken& operand) {
  static_cast<TDataCursor*>(cursor)->ReadComputedOperand(static_cast<const uint8_t*>(record),
                                                         operand);
}

}  // namespace

// Evaluates the computed columns in definition order and writes the results into the same record
// image. Without computed columns it returns at once, so ordinary writes cost little.
void TDataCursor::CalculateFields(uint8_t* record) {
  if (!HasComputedFields || computing_) return;
  TRunningFlag running(computing_);
  for (const auto& def : fieldDefs_) {
    if (def->Calculated == 0 || def->Expression == 0u) continue;
    const uint32_t reference = def->Expression;
    // Valid references run from 1 to the size of the list. The check comes before the index below,
    // and the error names the column.
    if (reference > computedExpressions_.size()) RaiseFieldError(def->Name.Get());
    TExpToken& tree = *computedExpressions_[reference - 1];
    TEvalContext eval;
    eval.Context = record;
    eval.ProviderObject = this;
    eval.Locale = localeId_;
    eval.Provider = &SupplyComputedOperand;
    eval.TextSearch = &TDataCursor::SearchCursorColumn;
    EvaluateExpression(tree, eval);
    // Passes allowComputed, without which the write would be dropped. A null result is stored as a
    // null column.
    WriteFieldValue(*def, record, false, true, tree.IsNull != 0 ? nullptr : tree.ValueData());
  }
}

// A nested call made while an operand is being read returns with the operand untouched, which ends
// the recursion.
void TDataCursor::ReadComputedOperand(const uint8_t* record, TExpToken& operand) {
  if (readingOperand_) return;
  TRunningFlag reading(readingOperand_);
  SupplyColumnValue(record, operand);
}

}  // namespace tb
