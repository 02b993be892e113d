// Joins: the join tree of a query over several tables, its validation and re-rooting, the join
// ordering at execution, and the nested-loop navigation over the joined rows.
//
// The tree: every source table holds the joins from it to later tables (TSourceTable::Joins);
// the driver (first source table) is the root. A join turns its condition into a filter on its
// target's cursor in which the source side's values are folded into constants that are
// computed again from the source's current record for every source record (RefreshFilter), so
// an indexed join reads only matching target records. A join on one equality of two columns of
// one integral or date type, or of two narrow strings, goes the key route instead: the target's
// cursor stands on an index led by its column (ascending or descending, case-sensitive or not)
// and the index is probed with the source value's key (cursorprobe.h); the rows, put in
// record-number order, are those the filter gives, in its order. Where no index serves the
// key, the target's records are read once in the execution into a table of rows by key
// (TJoinKeyTable), in the order the filter reads them, instead of the target being read again
// for every source record (texts grouped as the target's locale compares them).
// What must hold after preparation: every table but the driver is the target of exactly one
// join, and a join's condition refers only to tables at or before its target's level.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/cursor/cursorprobe.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/expprepare.h"
#include "engine/expr/exptree.h"
#include "engine/expr/expverify.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlmodel.h"
#include "platform/os/ostext.h"

namespace tb {

using namespace sqlcond;

namespace {

constexpr const char* kJoinOptimizationError = "Internal error: join optimization error";

const char* JoinKindText(TJoinKind kind) {
  switch (kind) {
    case TJoinKind::Inner: return "INNER JOIN";
    case TJoinKind::LeftOuter: return "LEFT OUTER JOIN";
    case TJoinKind::RightOuter: return "RIGHT OUTER JOIN";
    default: return "CARTESIAN JOIN";
  }
}

const char* LevelText(uint8_t level) {
  switch (level) {
    case 2: return "OPTIMIZED";
    case 1: return "PARTIALLY-OPTIMIZED";
    default: return "UN-OPTIMIZED";
  }
}

// Every column of the target reads NULL, and so does every table joined from it; none of them
// has a further row until it is positioned again.
void ClearRows(TSourceTable& table) {
  std::fill(table.RecordBuffer.begin(), table.RecordBuffer.end(), uint8_t(0));
  table.AtEnd = true;
  table.AtBegin = true;
  for (const auto& join : table.Joins) ClearRows(*join->ToTable);
}

bool RunJoin(TJoin& join, bool forward);

// --- The key route ---------------------------------------------------------------------------

// Types whose keys are equal exactly when the values are: integers, dates and times.
bool KeyRouteType(uint8_t type) {
  switch (type) {
    case FLD_DATE:
    case FLD_SMALLINT:
    case FLD_INTEGER:
    case FLD_TIME:
    case FLD_WORD:
    case FLD_LARGEINT:
      return true;
    default:
      return false;
  }
}

bool NarrowText(const TFieldDefinition& field) {
  return field.DataType == FLD_STRING && field.SubType != FLDSUB_WIDE;
}

// How an index led by the join's target column serves the key route.
enum class TKeyIndexFit {
  None,     // not led by the column, or not an order of its values (full text)
  Range,    // ascending, keys equal exactly when the values are: the cursor's range serves too
  Probe,    // descending: only the probe, which finds the equal keys in either order
  Recheck,  // a text under a case-insensitive index: the probe reads every text that could be
            // equal to the value, which are compared again
};

TKeyIndexFit KeyIndexFit(const TIndexDefinition& definition, int16_t field, bool text) {
  if (definition.FieldNumbers[0] != uint16_t(field) || definition.FullText != 0)
    return TKeyIndexFit::None;
  if (text && definition.CaseInsensitive != 0) return TKeyIndexFit::Recheck;
  if (definition.Descending != 0 || definition.DescendingFields[0] != 0)
    return TKeyIndexFit::Probe;
  return TKeyIndexFit::Range;
}

// An index of the target led by `field`, whose keys agreeing with one value hold exactly the
// rows with that value (or, for a case-insensitive text index, every row that can have it): the
// primary index or a secondary one, the best fit first; -1 when there is none. Without the
// probe only an ascending index of exact keys serves (`probing` false). The target's cursor
// reads in physical order, as the filter route does.
int32_t KeyRouteIndex(TDataCursor& cursor, int16_t field, bool text, bool probing) {
  if (cursor.ActiveIndex() != PHYSICAL_ORDER_SLOT) return -1;
  int32_t best = -1;
  TKeyIndexFit bestFit = TKeyIndexFit::None;
  for (int32_t slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
    const TKeyIndexFit fit = KeyIndexFit(cursor.GetIndexDef(slot), field, text);
    if (fit == TKeyIndexFit::None || (!probing && fit != TKeyIndexFit::Range)) continue;
    if (best < 0 || int(fit) < int(bestFit)) {
      best = slot;
      bestFit = fit;
    }
  }
  return best;
}

// The longest stored text a text key is taken from (a narrow string field holds at most 513
// bytes).
constexpr uint16_t kMaxKeyText = 1024;

// Takes the key route for the join when its condition allows it: the target's cursor gets the
// index active. A shown plan describes the filter route, and data changes keep it too.
// `describe`: only tells whether a run without the plan reads the target into a table of rows
// by key, changing nothing.
bool ChooseKeyRoute(TDataQuery& query, TJoin& join, bool describe = false) {
  if (query.StatementKind != TStatementKind::Select || (!describe && query.PlanWanted()))
    return false;
  const TExpToken* condition = join.Condition.get();
  if (condition == nullptr || condition->Kind != EXP_BINARY || condition->Operator != OP_EQUAL ||
      condition->CaseInsensitive != 0 || condition->Left == nullptr ||
      condition->Right == nullptr || condition->Left->Kind != EXP_COLUMN ||
      condition->Right->Kind != EXP_COLUMN)
    return false;
  TSourceTable& target = *join.ToTable;
  TSourceTable* left = ColumnTable(query, *condition->Left);
  TSourceTable* right = ColumnTable(query, *condition->Right);
  const bool leftIsTarget = left == &target;
  TSourceTable* source = leftIsTarget ? right : left;
  if (source == nullptr || source == &target || (!leftIsTarget && right != &target))
    return false;
  const TExpToken& targetColumn = leftIsTarget ? *condition->Left : *condition->Right;
  const TExpToken& sourceColumn = leftIsTarget ? *condition->Right : *condition->Left;
  if (source->JoinLevel >= target.JoinLevel || source->Cursor == nullptr ||
      source->RecordBuffer.empty() || targetColumn.FieldNo <= 0 || sourceColumn.FieldNo <= 0)
    return false;
  TDataCursor& cursor = *target.Cursor;
  if (cursor.RangeActive) return false;
  const TFieldDefinition* targetField = cursor.FindTableFieldDefByNumber(targetColumn.FieldNo);
  const TFieldDefinition* sourceField =
      source->Cursor->FindTableFieldDefByNumber(sourceColumn.FieldNo);
  if (targetField == nullptr || sourceField == nullptr) return false;
  const bool text = NarrowText(*targetField) && NarrowText(*sourceField);
  if (!text && (targetField->DataType != sourceField->DataType ||
                !KeyRouteType(targetField->DataType)))
    return false;
  // Texts, descending and case-insensitive indexes are served by the probe alone; the cursor's
  // range serves tables the probe cannot read (remote ones) for ascending integral keys.
  const bool probing = TIndexProbe::Enabled() && cursor.Table() != nullptr &&
                       !cursor.Table()->IsRemote() &&
                       size_t(cursor.GetRecordSize()) == target.RecordBuffer.size();
  // A target with filters of its own (WHERE conditions on it alone): the probe reads only the
  // records they let through; the range would need them combined with itself.
  if (!cursor.Filters.empty() && !probing &&
      (text || KeyRouteIndex(cursor, targetColumn.FieldNo, false, false) >= 0))
    return false;
  if (text &&
      (sourceField->PhysicalSize > kMaxKeyText || targetField->PhysicalSize > kMaxKeyText))
    return false;
  // Without the probe an index led by a text column serves the join through the filter.
  if (text && !probing && KeyRouteIndex(cursor, targetColumn.FieldNo, true, true) >= 0)
    return false;
  const int32_t slot =
      text && !probing ? -1 : KeyRouteIndex(cursor, targetColumn.FieldNo, text, probing);
  if (slot < 0) {
    // No index: the rows by key, read from the target once (texts grouped as the table's
    // locale compares them).
    if (size_t(cursor.GetRecordSize()) != target.RecordBuffer.size()) return false;
    if (describe) return true;
    join.KeyTargetField = targetColumn.FieldNo;
    join.KeySource = source;
    join.KeySourceField = sourceColumn.FieldNo;
    join.KeyTable = std::make_shared<TJoinKeyTable>();
    return true;
  }
  if (describe) return false;
  cursor.SwitchIndex(slot);
  join.KeyIndex = slot;
  join.KeyTargetField = targetColumn.FieldNo;
  join.KeySource = source;
  join.KeySourceField = sourceColumn.FieldNo;
  join.KeyImage.assign(size_t(cursor.GetRecordSize()), 0);
  cursor.InitRecord(join.KeyImage.data());
  // The probe reads the key's rows straight from the index.
  if (probing) {
    if (!TIndexProbe::Usable(cursor)) {
      cursor.SwitchIndex(PHYSICAL_ORDER_SLOT);
      return false;
    }
    join.Probe = std::make_shared<TIndexProbe>(cursor);
  }
  return true;
}

// The most rows of one key that the key route holds in memory; a key with more hands the join
// to the filter route.
constexpr size_t kMaxKeyRows = 1024;

// The text of a narrow string field as a column reads it: NULL when the flag is 0, else the
// bytes up to the first zero, at most the field's size less one; copied to `text` (size bytes).
size_t ReadText(const TFieldDefinition& field, const uint8_t* record, char* text, bool& isNull) {
  const uint8_t* stored = record + field.Offset;
  isNull = stored[0] == 0;
  const size_t room = field.PhysicalSize;
  const size_t length =
      isNull || room == 0 ? 0 : strnlen(reinterpret_cast<const char*>(stored + 1), room - 1);
  std::memcpy(text, stored + 1, length);
  text[length] = 0;
  return length;
}

// Puts the source's current text into the target's key image as the filter route's index
// look-up keys a text constant: the text's bytes as read, without the blanks and case a stored
// value would be given, cut at the field's size (a longer text then keeps no terminator and
// agrees with no stored value); a NULL text as NULL. `text` receives the source's text. False
// when the key cannot find every row that may equal the text: a text longer than the target's
// field on a case-insensitive index under a table locale, where the first level of the
// collation can make a stored text equal to a longer one.
bool PutTextKey(TJoin& join, const TFieldDefinition& targetField, char* text, bool& isNull) {
  TSourceTable& source = *join.KeySource;
  TDataCursor& cursor = *join.ToTable->Cursor;
  const TFieldDefinition& sourceField =
      *source.Cursor->FindTableFieldDefByNumber(join.KeySourceField);
  const size_t length = ReadText(sourceField, source.RecordBuffer.data(), text, isNull);
  const size_t size = targetField.PhysicalSize;
  uint8_t* slot = join.KeyImage.data() + targetField.Offset;
  slot[0] = isNull ? 0 : 1;
  std::memset(slot + 1, 0, size);
  if (!isNull) std::memcpy(slot + 1, text, std::min(length, size));
  return isNull || length < size || !cursor.KeyDesc().CaseInsensitive() ||
         cursor.GetLocaleID() == 0;
}

// Keeps those of the first `count` rows of `rows` whose text field equals `text` (NULL only
// NULL) as the filter's comparison finds it: whole texts under the table's locale, case
// counting; returns their number.
size_t KeepEqualTexts(TDataCursor& cursor, const TFieldDefinition& field, const char* text,
                      bool isNull, std::vector<uint8_t>& rows, size_t count, size_t size) {
  const uint32_t locale = cursor.GetLocaleID();
  char stored[kMaxKeyText + 1];
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* row = rows.data() + i * size;
    bool rowNull = false;
    ReadText(field, row, stored, rowNull);
    const bool equal = rowNull || isNull ? rowNull == isNull
                                         : LocaleCompareStr(locale, stored, text, false, 0) == 0;
    if (!equal) continue;
    if (kept != i) std::memcpy(rows.data() + kept * size, row, size);
    ++kept;
  }
  return kept;
}

// The most record bytes a join's table of rows by key holds; a target with more hands the join
// to the filter route.
constexpr size_t kMaxKeyTableBytes = size_t(64) << 20;

}  // namespace

// A join target's rows by key value: the record images grouped by key, each group in the order
// the cursor read them, and where each key's group starts and how many rows it has. A NULL key
// is a key of its own (the filter's comparison of NULL with NULL finds the NULL rows). Text
// keys are grouped by the table's locale comparison (case counting), the groups in its order,
// each with the text of its first row, and found by halving.
struct TJoinKeyTable {
  bool Built = false;
  std::vector<uint8_t> Rows;
  std::unordered_map<uint64_t, std::pair<size_t, size_t>> Keys;
  std::pair<size_t, size_t> NullRows{0, 0};
  bool Text = false;
  uint32_t Locale = 0;
  std::vector<std::string> GroupTexts;
  std::vector<std::pair<size_t, size_t>> TextGroups;
};

namespace {

std::atomic<int64_t> keyTablesBuilt{0};

// The value of integral or date field `field` of `record` as the bytes that compare equal
// exactly when the values do; false for NULL.
bool FieldKey(TDataCursor& cursor, int16_t field, const uint8_t* record, uint64_t& key) {
  alignas(8) uint8_t value[16] = {};
  bool isNull = false;
  cursor.GetField(field, record, isNull, value);
  std::memcpy(&key, value, sizeof key);
  return !isNull;
}

// The text rows of a table of rows by key: `read` (records of `size` bytes, in the order read)
// stably sorted by the text of `field` under the table's locale, NULLs first, into the table's
// rows and groups.
void GroupTextRows(TJoinKeyTable& table, const TFieldDefinition& field,
                   const std::vector<uint8_t>& read, size_t size) {
  const size_t count = size == 0 ? 0 : read.size() / size;
  std::vector<std::string> texts(count);
  std::vector<bool> nulls(count);
  char text[kMaxKeyText + 1];
  for (size_t i = 0; i < count; ++i) {
    bool isNull = false;
    const size_t length = ReadText(field, read.data() + i * size, text, isNull);
    texts[i].assign(text, length);
    nulls[i] = isNull;
  }
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  const uint32_t locale = table.Locale;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (nulls[a] || nulls[b]) return nulls[a] && !nulls[b];
    return LocaleCompareStr(locale, texts[a].c_str(), texts[b].c_str(), false, 0) < 0;
  });
  table.Rows.resize(read.size());
  for (size_t i = 0; i < count; ++i) {
    const size_t from = order[i];
    std::memcpy(table.Rows.data() + i * size, read.data() + from * size, size);
    if (nulls[from]) {
      if (table.NullRows.second == 0) table.NullRows.first = i;
      ++table.NullRows.second;
    } else if (table.TextGroups.empty() ||
               LocaleCompareStr(locale, table.GroupTexts.back().c_str(), texts[from].c_str(),
                                false, 0) != 0) {
      table.GroupTexts.push_back(texts[from]);
      table.TextGroups.emplace_back(i, 1);
    } else {
      ++table.TextGroups.back().second;
    }
  }
}

// Reads the target's records through its cursor (with its own filters) into the join's table
// of rows by key. False when they are more than the table may hold.
bool BuildKeyTable(TJoin& join) {
  TSourceTable& target = *join.ToTable;
  TDataCursor& cursor = *target.Cursor;
  TJoinKeyTable& table = *join.KeyTable;
  const size_t size = target.RecordBuffer.size();
  const TFieldDefinition& targetField = *cursor.FindTableFieldDefByNumber(join.KeyTargetField);
  table.Text = targetField.DataType == FLD_STRING;
  table.Locale = cursor.GetLocaleID();
  std::vector<uint8_t> read;
  std::vector<std::pair<uint64_t, bool>> keys;  // key, not NULL; per record read
  std::vector<uint8_t> record(size);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    if (record[0] != 0) continue;  // as the join navigation skips it
    if (read.size() + size > kMaxKeyTableBytes) return false;
    if (table.Text) {
      read.insert(read.end(), record.begin(), record.end());
      continue;
    }
    uint64_t key = 0;
    const bool present = FieldKey(cursor, join.KeyTargetField, record.data(), key);
    keys.emplace_back(key, present);
    read.insert(read.end(), record.begin(), record.end());
  }
  ++keyTablesBuilt;
  if (table.Text) {
    GroupTextRows(table, targetField, read, size);
    table.Built = true;
    return true;
  }
  // Each key's rows together, in the order read.
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return keys[a].second != keys[b].second ? keys[a].second < keys[b].second
                                            : keys[a].first < keys[b].first;
  });
  table.Rows.resize(read.size());
  for (size_t i = 0; i < order.size(); ++i) {
    std::memcpy(table.Rows.data() + i * size, read.data() + order[i] * size, size);
    const auto& [key, present] = keys[order[i]];
    auto& group = present ? table.Keys[key] : table.NullRows;
    if (group.second == 0) group.first = i;
    ++group.second;
  }
  table.Built = true;
  return true;
}

// The target's KeyRows := the rows of the join's table of rows by key with the source's current
// value. False when the target has too many records for the table.
bool ReadKeyTableRows(TJoin& join) {
  TSourceTable& target = *join.ToTable;
  if (!join.KeyTable->Built && !BuildKeyTable(join)) return false;
  const TJoinKeyTable& table = *join.KeyTable;
  TSourceTable& source = *join.KeySource;
  uint64_t key = 0;
  std::pair<size_t, size_t> group{0, 0};
  if (table.Text) {
    char text[kMaxKeyText + 1];
    bool isNull = false;
    ReadText(*source.Cursor->FindTableFieldDefByNumber(join.KeySourceField),
             source.RecordBuffer.data(), text, isNull);
    if (isNull) {
      group = table.NullRows;
    } else {
      const auto found = std::lower_bound(
          table.GroupTexts.begin(), table.GroupTexts.end(), text,
          [&](const std::string& stored, const char* value) {
            return LocaleCompareStr(table.Locale, stored.c_str(), value, false, 0) < 0;
          });
      if (found != table.GroupTexts.end() &&
          LocaleCompareStr(table.Locale, found->c_str(), text, false, 0) == 0)
        group = table.TextGroups[size_t(found - table.GroupTexts.begin())];
    }
  } else if (!FieldKey(*source.Cursor, join.KeySourceField, source.RecordBuffer.data(), key)) {
    group = table.NullRows;
  } else if (auto found = table.Keys.find(key); found != table.Keys.end()) {
    group = found->second;
  }
  const size_t size = target.RecordBuffer.size();
  target.KeyRows.assign(table.Rows.begin() + std::ptrdiff_t(group.first * size),
                        table.Rows.begin() + std::ptrdiff_t((group.first + group.second) * size));
  target.KeyRowCount = int32_t(group.second);
  target.KeyRowPosition = -1;
  return true;
}

// The target's KeyRows := its rows with the source's current value, in record-number order. A
// NULL value takes the rows whose column is NULL, as the filter's comparison with NULL does.
// False when the key has more than kMaxKeyRows rows, or when the filter must serve this value.
bool ReadJoinKeyRows(TJoin& join) {
  if (join.KeyTable) return ReadKeyTableRows(join);
  TSourceTable& source = *join.KeySource;
  TSourceTable& target = *join.ToTable;
  TDataCursor& cursor = *target.Cursor;
  target.KeyRowCount = 0;
  target.KeyRowPosition = -1;
  const TFieldDefinition& targetField = *cursor.FindTableFieldDefByNumber(join.KeyTargetField);
  const bool text = targetField.DataType == FLD_STRING;
  char textValue[kMaxKeyText + 1];
  bool isNull = false;
  if (text) {
    if (!join.Probe || !PutTextKey(join, targetField, textValue, isNull)) return false;
  } else {
    alignas(8) uint8_t value[16] = {};
    source.Cursor->GetField(join.KeySourceField, source.RecordBuffer.data(), isNull, value);
    cursor.SetField(join.KeyTargetField, join.KeyImage.data(), false, false,
                    isNull ? nullptr : value);
  }
  const size_t size = target.RecordBuffer.size();
  std::vector<uint8_t>& rows = target.KeyRows;
  size_t count = 0;
  if (join.Probe) {
    if (!join.Probe->Read(join.KeyImage.data(), 1, kMaxKeyRows, rows, count)) return false;
    // A case-insensitive index gave every text that may be equal.
    if (text && cursor.KeyDesc().CaseInsensitive())
      count = KeepEqualTexts(cursor, targetField, textValue, isNull, rows, count, size);
  } else {
    cursor.SetRange(false, join.KeyImage.data(), 1, join.KeyImage.data(), 1);
    rows.resize(size);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(rows.data() + count * size) == 0) {
      if (++count > kMaxKeyRows) return false;
      rows.resize(count * size + size);
    }
  }
  // Index order among equal keys is RecordID order; the filter route gives physical order.
  auto number = [&](size_t i) {
    return TDataCursor::GetBufferRecordNumber(rows.data() + i * size);
  };
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i) sorted = number(i - 1) < number(i);
  if (!sorted) {
    std::vector<std::pair<int32_t, size_t>> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = {number(i), i};
    std::sort(order.begin(), order.end());
    std::vector<uint8_t> ordered(count * size);
    for (size_t i = 0; i < count; ++i)
      std::memcpy(ordered.data() + i * size, rows.data() + order[i].second * size, size);
    std::memcpy(rows.data(), ordered.data(), ordered.size());
  }
  target.KeyRowCount = int32_t(count);
  return true;
}

// The joins of `table` from `index` down to 0 move on to their next combination (the last join
// varying fastest); `forward` false walks backwards.
bool StepJoins(TSourceTable& table, int index, bool forward) {
  for (;;) {
    if (index < 0) return false;
    TJoin& join = *table.Joins[size_t(index)];
    if (forward ? join.ToTable->Next() : join.ToTable->Prior()) return true;
    if (!StepJoins(table, index - 1, forward)) return false;
    // The earlier joins moved on: this join starts again from its first (last) row.
    if (RunJoin(join, forward)) return true;
  }
}

bool RunAllJoins(TSourceTable& table, bool stopAtFailure, bool forward = true) {
  bool all = true;
  for (const auto& join : table.Joins)
    if (!RunJoin(*join, forward)) {
      all = false;
      if (stopAtFailure) break;
    }
  return all;
}

}  // namespace

int64_t JoinKeyTablesBuilt() { return keyTablesBuilt.load(); }

// --- TSourceTable: building --------------------------------------------------------------------

void TSourceTable::AddJoin(TJoinKind kind, TExpTreePtr condition, TSourceTable* target) {
  for (const auto& join : Joins)
    if (join->ToTable == target && (join->JoinKind == kind || join->JoinKind == TJoinKind::None)) {
      AndInto(join->Condition, std::move(condition));
      join->JoinKind = kind;
      return;
    }
  auto join = std::make_unique<TJoin>();
  join->FromTable = this;
  join->ToTable = target;
  join->JoinKind = kind;
  join->Condition = std::move(condition);
  Joins.push_back(std::move(join));
}

// --- TSourceTable: navigation ------------------------------------------------------------------

bool TSourceTable::RecordConditionHolds() {
  return (!RecordCondition || Query->EvaluateCondition(*RecordCondition)) &&
         (!ReadCondition || Query->EvaluateCondition(*ReadCondition));
}

bool TSourceTable::ReadNext(bool forward) {
  if (KeyRowCount < 0)
    return (forward ? Cursor->GetNextRecord(RecordBuffer.data())
                    : Cursor->GetPriorRecord(RecordBuffer.data())) == 0;
  KeyRowPosition = std::clamp(KeyRowPosition + (forward ? 1 : -1), int32_t(-1), KeyRowCount);
  if (KeyRowPosition < 0 || KeyRowPosition >= KeyRowCount) return false;
  std::memcpy(RecordBuffer.data(), KeyRows.data() + size_t(KeyRowPosition) * RecordBuffer.size(),
              RecordBuffer.size());
  return true;
}

void TSourceTable::PositionAtEdge(bool begin) {
  if (KeyRowCount >= 0) {
    KeyRowPosition = begin ? -1 : KeyRowCount;
    return;
  }
  // A SELECT's table with no filter walked forward reads every record once a walk: in runs of
  // slots. The driver walks once; a joined table walks again for each row it joins to, and
  // keeps its run between the walks (read again when the table changed meanwhile).
  const bool driver = Query->DriverTable() == this;
  Cursor->SetReadInRuns(begin && Query->StatementKind == TStatementKind::Select &&
                            std::none_of(Cursor->Filters.begin(), Cursor->Filters.end(),
                                         [](const auto& filter) { return filter->Active; }),
                        !driver);
  if (begin) Cursor->SetToBegin();
  else Cursor->SetToEnd();
}

bool TSourceTable::NextMatching() {
  AtEnd = false;
  for (;;) {
    if (!ReadNext(true)) {
      AtEnd = true;
      // The driver's run buffer goes; a joined table's stays for its next walk.
      if (KeyRowCount < 0 && Query->DriverTable() == this) Cursor->SetReadInRuns(false);
      return false;
    }
    if (RecordBuffer[0] == 0 && RecordConditionHolds()) return true;
  }
}

bool TSourceTable::PriorMatching() {
  AtBegin = false;
  for (;;) {
    if (!ReadNext(false)) {
      AtBegin = true;
      return false;
    }
    if (RecordBuffer[0] == 0 && RecordConditionHolds()) return true;
  }
}

void TSourceTable::ClearJoinTargets() {
  for (const auto& join : Joins) ClearRows(*join->ToTable);
}

bool TSourceTable::First() {
  PositionAtEdge(true);
  AtBegin = false;
  for (;;) {
    if (!NextMatching()) {
      ClearJoinTargets();
      return false;
    }
    if (Joins.empty() || RunAllJoins(*this, false)) return true;
  }
}

bool TSourceTable::Last() {
  PositionAtEdge(false);
  AtEnd = false;
  for (;;) {
    if (!PriorMatching()) {
      ClearJoinTargets();
      return false;
    }
    if (Joins.empty() || RunAllJoins(*this, false, false)) return true;
  }
}

bool TSourceTable::Next() {
  if (AtEnd) return false;
  if (Joins.empty()) return NextMatching();
  if (AdvanceJoins(int(Joins.size()) - 1)) return true;
  for (;;) {
    if (!NextMatching()) {
      ClearJoinTargets();
      return false;
    }
    if (RunAllJoins(*this, true)) return true;
  }
}

bool TSourceTable::Prior() {
  if (AtBegin) return false;
  if (Joins.empty()) return PriorMatching();
  if (RetreatJoins(int(Joins.size()) - 1)) return true;
  for (;;) {
    if (!PriorMatching()) {
      ClearJoinTargets();
      return false;
    }
    if (RunAllJoins(*this, true, false)) return true;
  }
}

bool TSourceTable::NextAfterDelete() {
  for (;;) {
    if (!NextMatching()) {
      ClearJoinTargets();
      return false;
    }
    if (RunAllJoins(*this, true)) return true;
  }
}

bool TSourceTable::AdvanceJoins(int index) { return StepJoins(*this, index, true); }
bool TSourceTable::RetreatJoins(int index) { return StepJoins(*this, index, false); }

// --- TJoin ---------------------------------------------------------------------------------

bool TJoin::Execute() { return RunJoin(*this, true); }

namespace {

// TJoin.Execute, positioning the target on its first (forward) or last joined row.
bool RunJoin(TJoin& join, bool forward) {
  TDataQuery& query = *join.FromTable->Query;
  TSourceTable& target = *join.ToTable;
  auto& Condition = join.Condition;
  auto& Filter = join.Filter;
  if (Condition && join.KeyRoute == 0) join.KeyRoute = ChooseKeyRoute(query, join) ? 1 : 2;
  if (Condition && join.KeyRoute == 1 && !ReadJoinKeyRows(join)) {
    // Too many rows for one key: the filter serves the join for the rest of this execution.
    join.ResetKeyRoute();
    join.KeyRoute = 2;
  }
  if (Condition && join.KeyRoute == 1) {
    // KeyRows hold the joined rows.
  } else if (Condition) {
    auto* filter = static_cast<TFilter*>(Filter);
    if (filter == nullptr) {
      const bool keyTableNote = query.PlanWanted() && ChooseKeyRoute(query, join, true);
      TExpTreePtr tree = query.BuildJoinFilter(*Condition, target);
      TExpToken* root = tree.get();
      filter = target.Cursor->AddFilter(std::string(), {.EstimateCosts = query.JoinOptimizeCosts},
                                        nullptr, root, std::move(tree));
      Filter = filter;
      if (query.PlanWanted()) {
        if (ExprHasTextSearch(Condition.get()))
          for (const char* line : {"NOTE: Optimized TEXTSEARCH() conditions do not use statistics "
                                   "and will show zero (0) for any I/O costs",
                                   ""})
            query.WritePlanLine(line);
        if (ExprHasNot(Condition.get()))
          for (const char* line :
               {"NOTE: Using a NOT operator will force an optimized condition to be "
                "partially-optimized due to the need for an additional record scan to remove "
                "deleted records",
                ""})
            query.WritePlanLine(line);
        query.WritePlanLine("The expression:");
        query.WritePlanLine("");
        query.WritePlanLine(ExpressionToText(Condition.get()));
        query.WritePlanLine("");
        std::string line = std::string(filter->Reordered ? "has been rewritten and is " : "is ") +
                           LevelText(filter->OptimizationLevel);
        if (query.JoinOptimizeCosts)
          line += " and is estimated to cost " +
                  std::to_string(filter->ExpressionTree->EstimatedCost) +
                  " bytes per candidate row";
        query.WritePlanLine(line);
        query.WritePlanLine("");
        if (keyTableNote) {
          query.WritePlanLine("NOTE: Run without a plan, the join reads the " + target.TableName +
                              " table (" + target.CorrelationName +
                              ") once into its rows by key value and takes the rows of each "
                              "source row from them instead of applying the expression");
          query.WritePlanLine("");
        }
      }
      target.Cursor->ActivateFilter(filter);
    } else {
      target.Cursor->RefreshFilter(filter, &TDataQuery::ReadSourceValue, nullptr, &query);
    }
  }
  if (target.RecordCondition && !join.RecordConditionWritten) {
    join.RecordConditionWritten = true;
    for (const std::string& line : {std::string("The expression:"), std::string(),
                                    ExpressionToText(target.RecordCondition.get()), std::string(),
                                    std::string("is UN-OPTIMIZED"), std::string()})
      query.WritePlanLine(line);
  }
  if (forward ? target.First() : target.Last()) return true;
  if (join.JoinKind != TJoinKind::LeftOuter) return false;
  ClearRows(target);
  return true;
}

}  // namespace

void TJoin::ResetKeyRoute() {
  // The table of rows by key left the cursor's order and range as they were.
  if (KeyRoute == 1 && !KeyTable && ToTable != nullptr && ToTable->Cursor != nullptr) {
    ToTable->Cursor->ResetRange();
    ToTable->Cursor->SwitchIndex(PHYSICAL_ORDER_SLOT);
  }
  if (ToTable != nullptr) ToTable->KeyRowCount = -1;
  Probe.reset();
  KeyTable.reset();
  KeyRoute = 0;
}

// --- Building the tree (preparation) ----------------------------------------------------------

void TDataQuery::LinkSourceTables() {
  for (size_t i = 0; i + 1 < SourceTables.size(); ++i)
    SourceTables[i]->AddJoin(TJoinKind::None, nullptr, SourceTables[i + 1].get());
}

TSourceTable* TDataQuery::FindJoinSource(TExpToken& condition, TSourceTable* joined) {
  if (IsNot(condition) && condition.Left != nullptr) return FindJoinSource(*condition.Left, joined);
  if (IsComparison(condition)) {
    if (!ExprHasColumn(condition.Left) || !ExprHasColumn(condition.Right)) return nullptr;
    TSourceTable* left = SingleTable(*this, condition.Left);
    if (left != nullptr && left != joined) return left;
    TSourceTable* right = SingleTable(*this, condition.Right);
    if (right != nullptr && right != joined) {
      SwapOperands(condition);
      return right;
    }
    return nullptr;
  }
  if (IsAnd(condition) || IsOr(condition)) {
    TSourceTable* a = condition.Left ? FindJoinSource(*condition.Left, joined) : nullptr;
    TSourceTable* b = condition.Right ? FindJoinSource(*condition.Right, joined) : nullptr;
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    return a->JoinLevel > b->JoinLevel ? a : b;
  }
  std::vector<TExpToken*> parts(condition.Arguments.begin(), condition.Arguments.end());
  if (condition.Left != nullptr) parts.push_back(condition.Left);
  if (condition.Right != nullptr) parts.push_back(condition.Right);
  for (TExpToken* part : parts) {
    std::set<TSourceTable*> tables;
    bool several = false;
    CollectTables(*this, part, tables, several);
    for (TSourceTable* table : tables)
      if (table != joined) return table;
  }
  return nullptr;
}

void TDataQuery::ApplyJoinClauses() {
  TExpressionVerifier& verifier = *Statement->Verifier;
  for (const auto& clause : JoinExpressions) {
    if (!clause->Condition) continue;
    TSourceTable* joined = clause->JoinedTable;
    TSourceTable* source = FindJoinSource(*clause->Condition, joined);
    if (source == nullptr)
      verifier.RaiseNodeError(*clause->Condition, "JOIN clause expression for table " +
                                                      joined->CorrelationName + " is invalid");
    if (source->JoinLevel >= joined->JoinLevel ||
        !ConditionFitsLevel(clause->Condition.get(), joined->JoinLevel))
      verifier.RaiseNodeError(*clause->Condition, "Table correlation name " +
                                                      source->CorrelationName +
                                                      " in JOIN clause expression is invalid");
    source->AddJoin(clause->JoinKind, std::move(clause->Condition), joined);
    HasJoins = true;
  }
}

namespace {

// A table that is the target of a RIGHT OUTER join, or nil.
TSourceTable* RightJoinTarget(const TDataQuery& query) {
  for (const auto& source : query.SourceTables)
    for (const auto& join : source->Joins)
      if (join->JoinKind == TJoinKind::RightOuter) return join->ToTable;
  return nullptr;
}

}  // namespace

void TDataQuery::ResolveRightJoins() {
  for (TSourceTable* target = RightJoinTarget(*this); target != nullptr;
       target = RightJoinTarget(*this)) {
    if (StatementKind == TStatementKind::Update || StatementKind == TStatementKind::Delete)
      Statement->Verifier->RaiseErrorAt(target->Line, target->Column,
                                        target->TableName +
                                            " table cannot be the target of a RIGHT OUTER JOIN");
    ReRootJoins(TJoinKind::RightOuter, target);
    NumberSourceTables();
  }
}

void TDataQuery::ReRootJoins(TJoinKind kind, TSourceTable* table, size_t depth) {
  TJoin* incoming = IncomingJoin(*this, table, kind);
  if (incoming == nullptr && kind != TJoinKind::Inner)
    incoming = IncomingJoin(*this, table, TJoinKind::Inner);
  if (incoming == nullptr) incoming = IncomingJoin(*this, table, TJoinKind::None);
  if (incoming == nullptr) return;
  // A way up longer than the tables are many goes round a cycle and never reaches a root.
  if (depth >= SourceTables.size()) Statement->RaiseExecutionError(kJoinOptimizationError);
  TSourceTable* parent = incoming->FromTable;
  ReRootJoins(kind, parent, depth + 1);

  auto& list = parent->Joins;
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const auto& join) { return join->ToTable == table; });
  if (found == list.end()) Statement->RaiseExecutionError(kJoinOptimizationError);
  const bool parentHadSeveral = list.size() > 1;
  std::unique_ptr<TJoin> join = std::move(*found);
  list.erase(found);
  join->FromTable = table;
  join->ToTable = parent;
  MirrorComparisons(join->Condition.get());
  if (join->JoinKind == TJoinKind::RightOuter) join->JoinKind = TJoinKind::LeftOuter;
  table->Joins.push_back(std::move(join));
  MoveSourceTable(table, parent, parentHadSeveral);
}

void TDataQuery::MoveSourceTable(TSourceTable* table, TSourceTable* parent,
                                 bool parentHadSeveral) {
  (void)parentHadSeveral;
  (void)parent;
  // The new root goes first; the others follow in the order a walk of the tree from it meets
  // them, so that every table comes after the table that joins it.
  auto position = std::find_if(SourceTables.begin(), SourceTables.end(),
                               [&](const auto& t) { return t.get() == table; });
  if (position == SourceTables.end()) Statement->RaiseExecutionError(kJoinOptimizationError);
  std::vector<std::unique_ptr<TSourceTable>> ordered;
  std::vector<TSourceTable*> pending{table};
  std::vector<bool> taken(SourceTables.size(), false);
  auto take = [&](TSourceTable* t) {
    for (size_t i = 0; i < SourceTables.size(); ++i)
      if (!taken[i] && SourceTables[i].get() == t) {
        taken[i] = true;
        ordered.push_back(std::move(SourceTables[i]));
        return true;
      }
    return false;
  };
  for (size_t next = 0; next < pending.size(); ++next) {
    if (!take(pending[next])) continue;
    for (const auto& join : pending[next]->Joins) pending.push_back(join->ToTable);
  }
  for (size_t i = 0; i < SourceTables.size(); ++i)
    if (!taken[i]) ordered.push_back(std::move(SourceTables[i]));
  SourceTables = std::move(ordered);
}

void TDataQuery::CheckJoinTree() const {
  std::vector<const TSourceTable*> reached{DriverTable()};
  for (size_t next = 0; next < reached.size(); ++next)
    for (const auto& join : reached[next]->Joins) {
      if (std::find(reached.begin(), reached.end(), join->ToTable) != reached.end())
        Statement->RaiseExecutionError(kJoinOptimizationError);
      reached.push_back(join->ToTable);
    }
  if (reached.size() != SourceTables.size())
    Statement->RaiseExecutionError(kJoinOptimizationError);
}

void TDataQuery::SortSourceTables() {
  std::stable_sort(SourceTables.begin(), SourceTables.end(),
                   [](const auto& a, const auto& b) { return a->JoinLevel < b->JoinLevel; });
}

void TDataQuery::NumberSourceTables() {
  int16_t level = 1;
  for (const auto& table : SourceTables) table->JoinLevel = level++;
}

void TDataQuery::CheckJoinTargets() {
  for (const auto& source : SourceTables) {
    for (size_t i = source->Joins.size(); i-- > 0;) {
      TJoin& join = *source->Joins[i];
      bool targetedElsewhere = false;
      for (const auto& other : SourceTables)
        for (const auto& otherJoin : other->Joins)
          if (otherJoin.get() != &join && otherJoin->ToTable == join.ToTable &&
              otherJoin->JoinKind != TJoinKind::None)
            targetedElsewhere = true;
      const bool cartesian = join.JoinKind == TJoinKind::None;
      if (targetedElsewhere && !cartesian) {
        const TExpToken* at = join.Condition.get();
        const std::string message = "Table correlation name " + join.ToTable->CorrelationName +
                                    " is the target of multiple join conditions in the WHERE "
                                    "or JOIN clause";
        if (at != nullptr) Statement->Verifier->RaiseNodeError(*at, message);
        Statement->Verifier->RaiseErrorAt(join.ToTable->Line, join.ToTable->Column, message);
      }
      if ((targetedElsewhere && cartesian) || (cartesian && join.ToTable->JoinLevel == 1))
        source->Joins.erase(source->Joins.begin() + std::ptrdiff_t(i));
    }
  }
}

namespace {

// Splits one join condition: two-table comparisons stay; other parts over several tables go
// to the target's record condition; for an INNER join the one-table parts go to WHERE (an
// OUTER join keeps them: they restrict which target rows match, not the result).
TExpToken* SplitJoinConjunct(TDataQuery& query, TJoin& join, TExpToken* node) {
  if (IsTwoTableComparison(query, *node)) return node;
  if (RefersToSeveral(query, node)) {
    AndInto(join.ToTable->RecordCondition, TExpTreePtr(node));
    return nullptr;
  }
  if (join.JoinKind == TJoinKind::Inner) {
    AndInto(query.WhereExpression, TExpTreePtr(node));
    query.HasWhere = true;
    return nullptr;
  }
  return node;
}

}  // namespace

void TDataQuery::SplitJoinConditions() {
  for (const auto& table : SourceTables)
    for (const auto& join : table->Joins)
      if (join->Condition)
        join->Condition.reset(SplitConjuncts(join->Condition.release(), [&](TExpToken* node) {
          return SplitJoinConjunct(*this, *join, node);
        }));
}

namespace {

// The join leading to `table` (of any kind), or nil.
TJoin* AnyIncomingJoin(const TDataQuery& query, const TSourceTable* table) {
  for (const auto& source : query.SourceTables)
    for (const auto& join : source->Joins)
      if (join->ToTable == table) return join.get();
  return nullptr;
}

void MarkReached(const TSourceTable* table, std::set<const TSourceTable*>& reached) {
  if (!reached.insert(table).second) return;
  for (const auto& join : table->Joins) MarkReached(join->ToTable, reached);
}

// Every table hangs from the driver. The FROM order's CARTESIAN links that stay after the
// conditions made their joins lead to the tops of the trees those joins form; when the link to
// a top comes from inside its own tree (the conditions turned the tree around), that tree
// hangs from nothing the driver reaches and closes a cycle. Such a link is replaced by one
// from the last table the driver reaches: a CARTESIAN link carries no condition, so any table
// above may lead to the tree. The tables are then put in the order a walk from the driver
// meets them, so that every table comes after the table that joins it.
void ConnectToDriver(TDataQuery& query) {
  bool moved = false;
  for (size_t round = 0; round < query.SourceTables.size(); ++round) {
    std::set<const TSourceTable*> reached;
    MarkReached(query.DriverTable(), reached);
    TSourceTable* stray = nullptr;
    TSourceTable* last = query.DriverTable();
    for (const auto& table : query.SourceTables) {
      if (reached.count(table.get()) != 0) last = table.get();
      else if (stray == nullptr) stray = table.get();
    }
    if (stray == nullptr) break;
    // Up from the stray table to the top of its tree, or round its cycle.
    std::set<const TSourceTable*> seen;
    TSourceTable* top = stray;
    for (TJoin* up = AnyIncomingJoin(query, top); up != nullptr && seen.insert(top).second;
         up = AnyIncomingJoin(query, top))
      top = up->FromTable;
    if (AnyIncomingJoin(query, top) != nullptr) {
      // A cycle: it is opened at its CARTESIAN link, whose target is the top of a tree.
      TJoin* link = nullptr;
      for (TSourceTable* walk = top; link == nullptr;) {
        TJoin* up = AnyIncomingJoin(query, walk);
        if (up->JoinKind == TJoinKind::None) link = up;
        walk = up->FromTable;
        if (walk == top && link == nullptr)
          query.Statement->RaiseExecutionError(kJoinOptimizationError);
      }
      top = link->ToTable;
      auto& list = link->FromTable->Joins;
      list.erase(std::find_if(list.begin(), list.end(),
                              [&](const auto& join) { return join.get() == link; }));
    }
    last->AddJoin(TJoinKind::None, nullptr, top);
    moved = true;
  }
  if (!moved) return;
  std::vector<std::unique_ptr<TSourceTable>> ordered;
  std::vector<TSourceTable*> pending{query.DriverTable()};
  for (size_t next = 0; next < pending.size(); ++next) {
    if (pending.size() > query.SourceTables.size())
      query.Statement->RaiseExecutionError(kJoinOptimizationError);
    for (const auto& join : pending[next]->Joins) pending.push_back(join->ToTable);
  }
  if (pending.size() != query.SourceTables.size())
    query.Statement->RaiseExecutionError(kJoinOptimizationError);
  for (TSourceTable* table : pending)
    for (auto& owned : query.SourceTables)
      if (owned.get() == table) ordered.push_back(std::move(owned));
  query.SourceTables = std::move(ordered);
  query.NumberSourceTables();
}

}  // namespace

void TDataQuery::BuildJoinTree() {
  for (const auto& table : SourceTables) table->JoinLevel = table->TableNumber;
  LinkSourceTables();
  ApplyJoinClauses();
  ResolveRightJoins();
  if (WhereExpression) ExtractJoinConditions();
  SortSourceTables();
  NumberSourceTables();
  CheckJoinTargets();
  ConnectToDriver(*this);
  SplitJoinConditions();
  if (WhereExpression) ExtractJoinConditions();
}

// --- Join filters ----------------------------------------------------------------------------

TExpTreePtr TDataQuery::BuildJoinFilter(TExpToken& condition, TSourceTable& target) {
  const uint32_t locale = LocaleId;
  auto fold = [&](const TExpToken& model, TExpToken& operand, bool comparand) {
    TExpTreePtr constant =
        comparand ? FoldToComparand(model, operand, nullptr, locale, &ReadSourceValue, this)
                  : FoldToConstant(model, operand, nullptr, locale, &ReadSourceValue, this);
    constant->FoldedFrom = &operand;
    return constant;
  };
  if (IsComparison(condition)) {
    std::set<TSourceTable*> leftTables, rightTables;
    bool several = false;
    CollectTables(*this, condition.Left, leftTables, several);
    CollectTables(*this, condition.Right, rightTables, several);
    const bool leftIsTarget = leftTables.count(&target) != 0;
    const bool rightIsTarget = rightTables.count(&target) != 0;
    if (leftIsTarget != rightIsTarget) {
      TExpToken& targetSide = leftIsTarget ? *condition.Left : *condition.Right;
      TExpToken& otherSide = leftIsTarget ? *condition.Right : *condition.Left;
      TExpTreePtr node = CopyExpressionTree(&condition);
      FreeExpressionTree(node->Left);
      FreeExpressionTree(node->Right);
      node->Left = PrepareExpressionTree(targetSide, this, &ReadSourceValue, true, false, locale)
                       .release();
      node->Right = fold(targetSide, otherSide, true).release();
      if (!leftIsTarget) MirrorComparison(*node);
      const bool upper = targetSide.Kind == EXP_FUNCTION && otherSide.Kind == EXP_FUNCTION &&
                         targetSide.Operator == otherSide.Operator &&
                         (targetSide.Operator == FN_UPPER || targetSide.Operator == FN_LOWER);
      if (upper) node->CaseInsensitive = 1;
      PointColumnsAt(node->Left, target.Cursor);
      return node;
    }
    if (!leftIsTarget && !rightIsTarget) {
      TExpTreePtr node = CopyExpressionTree(&condition);
      FreeExpressionTree(node->Left);
      FreeExpressionTree(node->Right);
      node->Left = fold(*condition.Left, *condition.Left, false).release();
      node->Right = fold(*condition.Left, *condition.Right, true).release();
      return node;
    }
  }
  if (IsAnd(condition) || IsOr(condition) || IsNot(condition)) {
    TExpTreePtr node = CopyExpressionTree(&condition);
    FreeExpressionTree(node->Left);
    FreeExpressionTree(node->Right);
    if (condition.Left) node->Left = BuildJoinFilter(*condition.Left, target).release();
    if (condition.Right) node->Right = BuildJoinFilter(*condition.Right, target).release();
    return node;
  }
  if (ExprHasColumn(&condition) && !RefersToSeveral(*this, &condition) &&
      SingleTable(*this, &condition) != &target) {
    // A predicate of earlier tables only: its operands' values for the current source record.
    TExpTreePtr node = CopyExpressionTree(&condition);
    FreeExpressionTree(node->Left);
    FreeExpressionTree(node->Right);
    if (condition.Left) node->Left = fold(*condition.Left, *condition.Left, false).release();
    if (condition.Right) node->Right = fold(*condition.Right, *condition.Right, false).release();
    for (size_t i = 0; i < node->Arguments.size(); ++i) {
      FreeExpressionTree(node->Arguments[i]);
      if (condition.Arguments[i] != nullptr)
        node->Arguments[i] =
            fold(*condition.Arguments[i], *condition.Arguments[i], false).release();
    }
    return node;
  }
  TExpTreePtr prepared = PrepareExpressionTree(condition, this, &ReadSourceValue, true, false,
                                               locale);
  PointColumnsAt(prepared.get(), target.Cursor);
  return prepared;
}

// --- Join ordering (execution) -----------------------------------------------------------------

uint8_t TDataQuery::JoinOptimizationLevel() {
  uint8_t level = FILTER_FULLY_OPTIMIZED;
  for (const auto& table : SourceTables)
    for (const auto& join : table->Joins) {
      if (!join->Condition) continue;
      // The folded values need a current source record; a cleared one folds to NULL, which
      // does not change which indexes serve the comparison.
      TExpTreePtr tree = BuildJoinFilter(*join->Condition, *join->ToTable);
      join->OptimizeLevel = join->ToTable->Cursor->OptimizeExpression(tree.get(), false);
      level = TDataCursor::AndOptimizeLevel(level, join->OptimizeLevel);
    }
  return level;
}

bool TDataQuery::CanReorderJoins(TSourceTable*& candidate) {
  candidate = nullptr;
  if (NoJoinOptimize) return false;
  for (const auto& table : SourceTables)
    if (table->RecordCondition) return false;
  const bool dataChange = StatementKind == TStatementKind::Update ||
                          StatementKind == TStatementKind::Delete;
  int32_t fewest = 0;
  for (const auto& table : SourceTables) {
    TSourceTable* t = table.get();
    if (IncomingJoin(*this, t, TJoinKind::Inner) == nullptr) continue;
    if (std::find(TriedDrivers.begin(), TriedDrivers.end(), t) != TriedDrivers.end()) continue;
    if (dataChange) continue;
    bool outerAbove = false;
    for (TSourceTable* walk = t; walk != nullptr;) {
      if (IncomingJoin(*this, walk, TJoinKind::LeftOuter) != nullptr) outerAbove = true;
      TJoin* up = IncomingJoin(*this, walk, TJoinKind::Inner);
      walk = up != nullptr ? up->FromTable : nullptr;
    }
    if (outerAbove) continue;
    const int32_t count = t->Cursor->GetRecordCount();
    if (candidate == nullptr || count < fewest) {
      candidate = t;
      fewest = count;
    }
  }
  return candidate != nullptr && candidate != DriverTable() &&
         fewest < DriverTable()->Cursor->GetRecordCount();
}

TSourceTable* TDataQuery::ReorderJoins() {
  TSourceTable* candidate = nullptr;
  if (!CanReorderJoins(candidate)) return nullptr;
  TSourceTable* oldDriver = DriverTable();
  ReRootJoins(TJoinKind::Inner, candidate);
  NumberSourceTables();
  return oldDriver;
}

void TDataQuery::RestoreDriver(TSourceTable* oldDriver) {
  ReRootJoins(TJoinKind::Inner, oldDriver);
  NumberSourceTables();
}

bool TDataQuery::ConditionFitsLevel(const TExpToken* condition, int16_t level) const {
  if (condition == nullptr) return true;
  if (condition->Kind == EXP_COLUMN) {
    for (const auto& sub : SubQueries)
      if (condition->Source == sub.get()) return true;
    const TSourceTable* table = ColumnTable(*this, *condition);
    return table != nullptr && table->JoinLevel <= level;
  }
  if (!ConditionFitsLevel(condition->Left, level) || !ConditionFitsLevel(condition->Right, level))
    return false;
  for (const TExpToken* argument : condition->Arguments)
    if (!ConditionFitsLevel(argument, level)) return false;
  return true;
}

bool TDataQuery::JoinConditionsValid() const {
  for (const auto& table : SourceTables)
    for (const auto& join : table->Joins)
      if (!ConditionFitsLevel(join->Condition.get(), join->ToTable->JoinLevel)) return false;
  return true;
}

std::string TDataQuery::JoinDescription() const {
  const TSourceTable* driver = DriverTable();
  std::string text = "The driver table is the " + driver->TableName + " table (" +
                     driver->CorrelationName + ")";
  for (const auto& table : SourceTables)
    for (const auto& join : table->Joins) {
      const TSourceTable& target = *join->ToTable;
      text += "\r\n\r\nThe " + table->TableName + " table (" + table->CorrelationName +
              ") is joined to the " + target.TableName + " table (" + target.CorrelationName +
              ")";
      const TExpToken* condition = join->Condition.get();
      if (condition == nullptr) condition = target.RecordCondition.get();
      if (join->JoinKind == TJoinKind::None && condition == nullptr) {
        text += " with a CARTESIAN JOIN";
        continue;
      }
      text += std::string(" with the ") + JoinKindText(join->JoinKind) + " expression:\r\n\r\n" +
              ExpressionToText(condition);
      if (join->Condition && target.RecordCondition)
        text += " AND " + ExpressionToText(target.RecordCondition.get());
    }
  return text;
}

void TDataQuery::OrderJoins() {
  CheckJoinTree();
  const uint8_t before = JoinOptimizationLevel();
  if (PlanWanted()) {
    for (const std::string& line : {std::string("Join Ordering"), std::string("-------------"),
                                    std::string(), JoinDescription(), std::string()})
      WritePlanLine(line);
    if (!NoJoinOptimize)
      for (const char* line :
           {"Optimizer will attempt to re-order the joins to a more optimal order",
            "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the "
            "optimizer to leave the joins in their declared order",
            ""})
        WritePlanLine(line);
  }
  TriedDrivers.clear();
  bool attempted = false;
  bool accepted = false;
  for (size_t i = 0; i < SourceTables.size() && !accepted; ++i) {
    TSourceTable* oldDriver = ReorderJoins();
    if (oldDriver == nullptr) continue;
    attempted = true;
    TriedDrivers.push_back(DriverTable());
    const uint8_t after = JoinOptimizationLevel();
    const bool worse = (before == 2 && after < 2) || (before == 1 && after == 0) ||
                       !JoinConditionsValid();
    if (worse) {
      RestoreDriver(oldDriver);
      continue;
    }
    accepted = true;
  }
  if (!PlanWanted()) return;
  if (accepted) {
    for (const std::string& line :
         {std::string("Optimized Join Ordering"), std::string("-----------------------"),
          std::string(), JoinDescription(), std::string()})
      WritePlanLine(line);
  } else if (!attempted && NoJoinOptimize) {
    WritePlanLine("The joins have not been attempted to be optimized due to the inclusion of "
                  "the NOJOINOPTIMIZE clause");
    WritePlanLine("");
  } else {
    WritePlanLine("The joins are already in optimal order and cannot be optimized any further");
    WritePlanLine("");
  }
}

}  // namespace tb
