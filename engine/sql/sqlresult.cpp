// The result of a SELECT: the canned result table (its place, columns, system columns and
// indexes), the live result's field descriptors, and the filling of result rows.
//
// Result table layout: the result columns in result order (field numbers 1..n), then the hidden
// system columns of AVG, STDDEV and INTERSECT; primary index from ORDER BY, else from the driver
// table's primary index, else the copy of "GroupBy", each followed by RecordID so that equal
// keys keep their insertion order. Plain generation into a temporary result appends without that
// index and then writes its tree from the keys sorted in memory (DeferResultIndexes); an ordered
// result sorts its rows in memory first and appends them in that order (TSortedResultRows), so
// that its table is written once and read front to back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/expconvert.h"
#include "engine/expr/expeval.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "engine/sql/tabledefcheck.h"
#include "engine/sql/tablemaint.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr size_t kMaxOriginText = 100;
constexpr uint16_t kRecordIDKey = INDEX_FIELD_RECORDID;
constexpr uint16_t kRecordHashKey = INDEX_FIELD_RECORDHASH;

// The source column's definition of a plain result column (RecordID and RecordHash included).
const TFieldDefinition* SourceDefinition(const TResultField& field) {
  if (field.SourceTable == nullptr || field.SourceFieldNumber == 0) return nullptr;
  if (field.SourceFieldNumber == -1) {
    static const TFieldDefinition recordID = RecordIDDefinition();
    return &recordID;
  }
  if (field.SourceFieldNumber == -2) {
    static const TFieldDefinition recordHash = RecordHashDefinition();
    return &recordHash;
  }
  for (const TFieldDefinition& def : field.SourceTable->Fields)
    if (def.FieldNo == field.SourceFieldNumber) return &def;
  return nullptr;
}

bool IsPlain(const TResultField& field) {
  return !field.Computed && field.AggregateKind == TAggregateKind::None;
}

void SetOrigin(TFieldDefinition& def, const TResultField& field, const TFieldDefinition& source) {
  const TSourceTable& table = *field.SourceTable;
  def.Origin.Set(std::string(table.TableName + "." + source.Name.Get()).substr(0, kMaxOriginText));
  def.OriginFieldNo = source.FieldNo;
  std::string database =
      table.Database != nullptr ? table.Database->GetDatabaseName() : table.DatabaseName;
  SetOriginDatabase(def, database.substr(0, kMaxOriginText));
}

// A definition of the result type alone.
TFieldDefinition ResultTypeDefinition(const TResultField& field) {
  TFieldDefinition def = EmptyFieldDefinition();
  def.DataType = field.ResultDataType;
  def.SubType = field.ResultSubType == FLDSUB_AUTOINC ? uint8_t(0) : field.ResultSubType;
  def.Scale = field.ResultScale;
  if (FieldTypeHasSize(def.DataType)) {
    int32_t size = field.ResultSize;
    if (def.DataType == FLD_STRING) size -= 1;
    size = std::clamp<int32_t>(size, 1, MaxFieldSize(def.DataType, def.SubType));
    def.Size = uint16_t(size);
  }
  return def;
}

TFieldDefinition SystemColumn(const std::string& name, uint8_t type) {
  TFieldDefinition def = EmptyFieldDefinition();
  def.Name.Set(name);
  def.DataType = type;
  def.Hidden = 1;
  return def;
}

// Creates the named result table (replacing one of that name) and opens it exclusively as a
// result: no triggers, fields addressed by number. The cursor that creates the table stays
// open on it: a result is opened once. The definition is worked on in place, not copied (its
// index slots alone are some 24 KB).
void CreateAndOpenResult(TDataCursor& cursor, TTableDefinition& definition) {
  cursor.Exclusive = true;
  cursor.ResultCursor = true;
  cursor.NoTriggers = true;
  cursor.FieldNumberMode = true;
  CreateTableFrom(cursor, definition, true, true);
}

}  // namespace

void TDataQuery::DeferResultIndexes() {
  TDataCursor& result = *ResultCursor;
  result.DeferredIndexes = 0;
  // TOP over an order the rows are gathered and sorted for keeps its first rows as they come;
  // any other TOP keeps its rows by searching the primary index while it fills. A table named
  // by INTO outlives the statement: one that a crash cuts short must still be a sound table.
  if (!TargetTableName.empty()) return;
  if (TopCount >= 0 && !(CutsSortedTop() && TSortedResultRows::CanGather(result))) return;
  if (result.GetIndexDef(PRIMARY_INDEX_SLOT).FieldCount == 0) return;
  result.DeferredIndexes = 1u << PRIMARY_INDEX_SLOT;
  const int32_t previous = result.ActiveIndex();
  result.SelectIndex(PRIMARY_INDEX_SLOT);
  result.DeferredKeys = std::make_shared<TSortedKeys>(result.KeyDesc());
  result.SelectIndex(previous);
}

bool TDataQuery::DeferDistinctIndexes() {
  TDataCursor& result = *ResultCursor;
  result.DeferredIndexes = 0;
  if (!TargetTableName.empty() || RowsHeld || !SetQueries.empty() ||
      SetOperation != TSetOperation::None || !TSortedResultRows::CanGather(result))
    return false;
  int32_t distinct = -1;
  for (int32_t slot = 1; slot <= result.GetIndexCount() && distinct < 0; ++slot)
    if (CompareTextShort(result.GetIndexDef(slot).Name.Get(), "Distinct") == 0) distinct = slot;
  if (distinct < 0 || distinct >= 32) return false;
  uint32_t deferred = 1u << uint32_t(distinct);
  const int32_t previous = result.ActiveIndex();
  result.SelectIndex(PRIMARY_INDEX_SLOT);
  if (result.GetIndexDef(PRIMARY_INDEX_SLOT).FieldCount > 0) {
    deferred |= 1u << PRIMARY_INDEX_SLOT;
    result.DeferredKeys = std::make_shared<TSortedKeys>(result.KeyDesc());
  }
  result.SelectIndex(previous);
  result.DeferredIndexes = deferred;
  return true;
}

void TQueryRunState::BuildDeferredResultIndexes() {
  TDataCursor& result = *ResultCursor;
  if (result.DeferredIndexes == 0) return;
  const int32_t previous = result.ActiveIndex();
  result.BuildDeferredIndexes();
  result.SwitchIndex(previous);
}

void TDataQuery::BuildResultDefinition(std::vector<TFieldDefinition>& fields,
                                       std::array<TIndexDefinition, MAX_INDEX_DEF_SLOTS>& indexes,
                                       uint8_t& secondaryCount) {
  // The slots arrive empty (a new table definition's, all zero): only those filled here are
  // written, and nothing clears the 24 KB once more.
  fields.clear();
  secondaryCount = 0;
  // Each definition is built where it stays (they are large: a wide result's would otherwise
  // be copied again and again as the list grows); the system columns come after them.
  fields.reserve(2 * ResultFields.size() + 1);
  for (const auto& result : ResultFields) {
    TResultField& field = *result;
    const TFieldDefinition* source = SourceDefinition(field);
    if (IsPlain(field) && source != nullptr)
      fields.push_back(*source);
    else
      fields.push_back(ResultTypeDefinition(field));
    TFieldDefinition& def = fields.back();
    def.FieldNo = field.ResultFieldNumber;
    def.Name.Set(field.ResultName);
    def.Calculated = 0;
    def.Expression = 0u;
    def.CharCase = 0;
    def.Required = 0;
    def.DefaultValue.Set("");
    def.MinValue.Set("");
    def.MaxValue.Set("");
    def.Compression = 0;
    def.Offset = 0;
    def.Hidden = field.HiddenAggregate ? 1 : 0;
    def.Origin.Set("");
    def.OriginFieldNo = 0;
    if (def.DataType == FLD_INTEGER && def.SubType == FLDSUB_AUTOINC && !IsPlain(field))
      def.SubType = 0;
    if (!field.Computed && source != nullptr && field.SourceFieldNumber > 0)
      SetOrigin(def, field, *source);
  }
  // System columns, numbered on from the result columns.
  auto add = [&](const std::string& stem, uint8_t type) {
    const int16_t number = int16_t(fields.size() + 1);
    TFieldDefinition def = SystemColumn(stem + IntToStr(number), type);
    def.FieldNo = number;
    fields.push_back(def);
    return number;
  };
  for (const auto& result : ResultFields) {
    if (result->AggregateKind == TAggregateKind::Avg)
      result->CountFieldNumber = add("Sys__Avg__Count", FLD_INTEGER);
    if (result->AggregateKind == TAggregateKind::StdDev) {
      result->CountFieldNumber = add("Sys__StdDev__Count", FLD_INTEGER);
      result->SumFieldNumber = add("Sys__StdDev__Sum", FLD_FLOAT);
    }
  }
  if (std::any_of(SetQueries.begin(), SetQueries.end(), [](const auto& operand) {
        return operand->SetOperation == TSetOperation::Intersect ||
               operand->SetOperation == TSetOperation::IntersectAll;
      }))
    add("Sys__Intersect__Mark", FLD_BOOLEAN);

  // Visible result column n (1-based) -> its field number.
  auto visibleField = [&](int16_t n) -> int16_t {
    for (const auto& result : ResultFields)
      if (!result->HiddenAggregate && --n == 0) return result->ResultFieldNumber;
    return 0;
  };
  TIndexDefinition& primary = indexes[0];
  int count = 0;
  auto addKey = [&](TIndexDefinition& index, uint16_t fieldNo, bool descending) {
    index.FieldNumbers[size_t(count)] = fieldNo;
    index.DescendingFields[size_t(count)] = descending ? 1 : 0;
    ++count;
  };
  TIndexDefinition groupBy = EmptyIndexDefinition();
  if (HasGroupBy && !GroupByFields.empty()) {
    count = 0;
    groupBy.Name.Set("GroupBy");
    groupBy.Compression = INDEXCOMP_FULL;
    for (const auto& item : GroupByFields) {
      if (count >= int(MAX_INDEX_FIELDS)) break;
      addKey(groupBy, uint16_t(visibleField(item->ColumnNumber)), false);
    }
    indexes[size_t(++secondaryCount)] = groupBy;
  }
  count = 0;
  if (HasOrderBy && !OrderByFields.empty()) {
    bool allDescending = true;
    for (const auto& item : OrderByFields) {
      if (count >= int(MAX_INDEX_FIELDS) - 1) break;
      addKey(primary, uint16_t(visibleField(item->ColumnNumber)), item->Descending);
      allDescending = allDescending && item->Descending;
    }
    primary.CaseInsensitive = OrderByNoCase ? 1 : 0;
    // The engine orders by the per-field flags; the overall flag only records the option.
    if (allDescending) primary.Descending = 1;
  } else if (HasGroupBy && !GroupByFields.empty()) {
    primary = groupBy;
    primary.Name.Set("");
    for (count = 0; count < int(MAX_INDEX_FIELDS) && primary.FieldNumbers[size_t(count)] != 0;)
      ++count;
  } else if (DriverTable() != nullptr && DriverTable()->Cursor != nullptr) {
    const TIndexDefinition& driverKey = DriverTable()->Cursor->GetIndexDef(0);
    for (int k = 0; k < int(MAX_INDEX_FIELDS) && driverKey.FieldNumbers[size_t(k)] != 0; ++k) {
      const int16_t sourceField = int16_t(uint16_t(driverKey.FieldNumbers[size_t(k)]));
      for (const auto& result : ResultFields)
        if (result->SourceTable == DriverTable() && !result->Computed &&
            result->SourceFieldNumber == sourceField && sourceField > 0 &&
            count < int(MAX_INDEX_FIELDS) - 1)
          addKey(primary, uint16_t(result->ResultFieldNumber),
                 driverKey.DescendingFields[size_t(k)] != 0 || driverKey.Descending != 0);
    }
  }
  if (count > 0) {
    addKey(primary, kRecordIDKey, false);
    primary.Unique = 1;
    primary.Compression = INDEXCOMP_FULL;
    primary.Name.Set("");
  }
  if (Distinct) {
    TIndexDefinition& distinct = indexes[size_t(++secondaryCount)];
    distinct.Name.Set("Distinct");
    distinct.Compression = INDEXCOMP_DUPBYTE;
    distinct.FieldNumbers[0] = kRecordHashKey;
  }
}

void TDataQuery::OpenResultTarget() {
  TDataSession& session = Statement->Database->GetDataDirectory()->Session();
  if (TargetDatabase != nullptr) return;
  if (TargetTableName.empty()) {
    TargetDatabase = session.OpenDatabase(std::string(), session.GetPrivateDir(), false, true,
                                          false);
    Statement->Database->RetainResultDatabase(*TargetDatabase);
    return;
  }
  TSourceTable target(this);
  target.SetTableName(TargetTableName);
  TargetDatabase = target.DatabaseName == "Memory"
                       ? session.OpenDatabase("Memory", std::string(), false, true, false)
                       : session.OpenDatabase(std::string(), target.DatabaseName, false, true,
                                              false);
}

void TDataQuery::CreateResultTable() {
  // The index slots are built where the creation reads them (slots past the secondary ones,
  // the full-text slot included, stay empty).
  static_assert(MAX_INDEX_DEF_SLOTS == INDEX_SLOT_COUNT);
  TTableDefinition definition;
  uint8_t secondary = 0;
  BuildResultDefinition(definition.Fields, definition.Indexes, secondary);
  definition.SecondaryIndexCount = secondary;
  definition.LocaleID = LocaleId;
  definition.UserMajorVersion = uint16_t(UserMajorVersion);
  definition.UserMinorVersion = UserMinorVersion;
  definition.Description = Description;
  int32_t blockSize = int32_t(BlobBlockSize);
  for (const auto& field : ResultFields)
    if (field->SourceTable != nullptr && field->SourceTable->Cursor != nullptr &&
        field->ResultDataType == FLD_BLOB)
      blockSize = std::max(blockSize, field->SourceTable->Cursor->GetBlobBlockSize());
  definition.BlobBlockSize = blockSize;
  {
    // Offsets are assigned by the check; the page size follows from the key lengths.
    std::vector<TFieldDefinition> sized = definition.Fields;
    for (TFieldDefinition& def : sized) {
      CalcFieldPhysicalSize(def);
      CopyFieldScale(def);
    }
    definition.IndexPageSize =
        ChooseIndexPageSize(sized, std::span<const TIndexDefinition>(definition.Indexes.data(),
                                                                     definition.Indexes.size()),
                            secondary);
  }
  TDataSession& session = TargetDatabase->Session();
  const bool addedPassword = Encrypted && !session.HasPassword(Password);
  if (Encrypted) {
    definition.Encrypted = true;
    definition.Password = Password;
    session.AddPassword(Password);
  }
  auto removePassword = ScopeExit([&] {
    if (addedPassword) session.RemovePassword(Password);
  });

  auto cursor = std::make_unique<TDataCursor>(*TargetDatabase);
  std::string name;
  if (TargetTableName.empty()) {
    name = TargetDatabase->GetTempTableName(true);
    cursor->TemporaryTable = true;
  } else {
    TSourceTable target(this);
    target.SetTableName(TargetTableName);
    name = target.TableName;
  }
  cursor->SetTableName(name);
  if (TargetTableName.empty()) cursor->SetDisplayTableName("query (" + cursor->TableName() + ")");
  // The hidden mark is working state of a definition, not kept in the table file: the cursor's
  // copies get it again, so that "*", the field lists and the row digests leave them out.
  std::vector<int16_t> hidden;
  for (const TFieldDefinition& def : definition.Fields)
    if (def.Hidden != 0) hidden.push_back(def.FieldNo);
  CreateAndOpenResult(*cursor, definition);
  for (const int16_t fieldNo : hidden) cursor->FindFieldDefByNumber(fieldNo)->Hidden = 1;
  CannedResult = std::move(cursor);
  ResultCursor = CannedResult.get();
  ResultUnwritten = true;
}

void TDataQuery::CreateIdentityResultTable() {
  OpenResultTarget();
  TTableDefinition definition;
  TFieldDefinition identity = EmptyFieldDefinition();
  identity.FieldNo = 1;
  identity.Name.Set("Identity");
  identity.DataType = FLD_INTEGER;
  definition.Fields.push_back(identity);
  auto cursor = std::make_unique<TDataCursor>(*TargetDatabase);
  cursor->TemporaryTable = true;
  cursor->SetTableName(TargetDatabase->GetTempTableName(true));
  cursor->SetDisplayTableName("query (" + cursor->TableName() + ")");
  CreateAndOpenResult(*cursor, definition);
  CannedResult = std::move(cursor);
  ResultCursor = CannedResult.get();
}

void TDataQuery::SetLiveFieldDescriptors() {
  TSourceTable& driver = *DriverTable();
  std::vector<TFieldDefinition> definitions;
  for (const auto& result : ResultFields) {
    TResultField& field = *result;
    TFieldDefinition def;
    const TFieldDefinition* source = SourceDefinition(field);
    if (IsPlain(field) && source != nullptr) {
      def = field.SourceFieldNumber > 0 ? *driver.Cursor->FindTableFieldDefByNumber(
                                              field.SourceFieldNumber)
                                        : *source;
      def.Name.Set(field.ResultName);
      if (field.SourceFieldNumber != -1) def.FieldNo = field.ResultFieldNumber;
      if (field.SourceFieldNumber > 0) SetOrigin(def, field, *source);
    } else {
      def = ResultTypeDefinition(field);
      def.FieldNo = field.ResultFieldNumber;
      def.Name.Set(field.ResultName);
      CalcFieldPhysicalSize(def);
      CopyFieldScale(def);
      def.Calculated = 1;
      def.Expression = driver.Cursor->AddComputedExpression(*field.Expression);
    }
    def.Position = uint16_t(definitions.size() + 1);
    definitions.push_back(def);
  }
  driver.Cursor->SetFieldDescriptors(int32_t(definitions.size()), definitions.data());
}

// --- Result rows -------------------------------------------------------------------------------

void TQueryRunState::WriteResultValue(TResultField& field, TExpToken& value, uint8_t* row) {
  TDataCursor& result = *ResultCursor;
  const int32_t fieldNo = field.ResultFieldNumber;
  if (value.IsNull != 0) {
    result.SetField(fieldNo, row, false, false, nullptr);
    return;
  }
  if (field.ResultDataType == FLD_BLOB) {
    int32_t size = value.ValueSize;
    if ((value.DataType == FLD_BLOB && value.SubType == FLDSUB_MEMO) ||
        value.DataType == FLD_STRING)
      size = std::max(size - 1, 0);
    result.OpenBlob(fieldNo, row, 2, false, false, false);
    result.PutBlob(fieldNo, row, false, 0, size, value.ValueData());
    return;
  }
  result.SetField(fieldNo, row, false, false, value.ValueData());
}

TDataQuery::TPlainResultColumns TDataQuery::PlanPlainResultColumns() const {
  TPlainResultColumns plain(ResultFields.size());
  for (size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& field = *ResultFields[i];
    const TSourceTable* table = field.SourceTable;
    if (field.Computed || field.CountsAllRows || field.AggregateKind != TAggregateKind::None ||
        table == nullptr || table->Cursor == nullptr || field.SourceFieldNumber == 0)
      continue;
    // A definition not found is left to the row's own look-up, which reports it.
    try {
      const TFieldDefinition* source =
          field.SourceFieldNumber > 0
              ? table->Cursor->FindTableFieldDefByNumber(field.SourceFieldNumber)
              : SourceDefinition(field);
      if (source == nullptr || source->DataType == FLD_BLOB) continue;
      plain[i] = {source, TDataCursor::PlanFieldCopy(
                              *ResultCursor->GetFieldDef(field.ResultFieldNumber), *source)};
    } catch (const std::exception&) {
      plain[i] = {};
    }
  }
  return plain;
}

void TDataQuery::FillResultRow(uint8_t* row, const TPlainResultColumns* plain) {
  TDataCursor& result = *ResultCursor;
  // The planned plain columns first: the stored values, unchanged (each column writes bytes of
  // its own, so the order of the columns changes nothing).
  bool others = plain == nullptr;
  if (plain != nullptr) {
    for (size_t i = 0; i < ResultFields.size(); ++i) {
      const TResultField& field = *ResultFields[i];
      if (const TPlainResultColumn& column = (*plain)[i]; column.Source != nullptr)
        result.CopyField(column.Copy, row, field.SourceTable->RecordBuffer.data());
      else if (!field.Computed)
        others = true;
    }
  }
  if (!others) return;
  // A value node only for the columns that need one (aggregates, BLOBs): a row of plain
  // columns copies stored values and allocates nothing.
  std::optional<TExpToken> scratchNode;
  for (size_t i = 0; i < ResultFields.size(); ++i) {
    TResultField& field = *ResultFields[i];
    if (field.Computed || (plain != nullptr && (*plain)[i].Source != nullptr)) continue;
    TSourceTable* table = field.SourceTable;
    if (field.CountsAllRows) {
      if (!scratchNode.has_value()) scratchNode.emplace();
      TExpToken& scratch = *scratchNode;
      scratch.IsNull = 0;
      scratch.DataType = FLD_INTEGER;
      WriteAggregateContribution(field, scratch, row);
      continue;
    }
    if (table == nullptr || field.SourceFieldNumber == 0) continue;
    const TFieldDefinition* source =
        field.SourceFieldNumber > 0 ? table->Cursor->FindTableFieldDefByNumber(field.SourceFieldNumber)
                                    : SourceDefinition(field);
    if (field.AggregateKind == TAggregateKind::None && source->DataType != FLD_BLOB) {
      // A plain column: the stored value, unchanged.
      result.CopyFieldValue(*result.GetFieldDef(field.ResultFieldNumber), row, *source,
                            table->RecordBuffer.data());
      continue;
    }
    if (!scratchNode.has_value()) scratchNode.emplace();
    TExpToken& scratch = *scratchNode;
    scratch.Kind = EXP_COLUMN;
    scratch.FieldNo = source->FieldNo;
    scratch.Source = table;
    table->Cursor->SupplyColumnValue(table->RecordBuffer.data(), scratch);
    scratch.DataType = source->DataType;
    scratch.SubType = source->SubType;
    scratch.Scale = source->Scale;
    if (field.AggregateKind == TAggregateKind::None) {
      WriteResultValue(field, scratch, row);
    } else if (scratch.IsNull != 0) {
      if (field.AggregateKind == TAggregateKind::Count) {
        const int32_t zero = 0;
        result.SetField(field.ResultFieldNumber, row, false, false, &zero);
      } else {
        result.SetField(field.ResultFieldNumber, row, false, false, nullptr);
      }
    } else {
      WriteAggregateContribution(field, scratch, row);
    }
  }
}

namespace {

// Steps of a planned whole-number column at most: its operands stack no deeper than this.
constexpr size_t kMaxWholeSteps = 16;

// Appends the steps of `node` (operands first); false when the node is not whole-number
// arithmetic the plan takes.
bool AddWholeSteps(const TDataQuery& query, const TExpToken& node,
                   std::vector<TDataQuery::TWholeStep>& steps) {
  using TStep = TDataQuery::TWholeStep;
  if (steps.size() >= kMaxWholeSteps) return false;
  switch (node.Kind) {
    case EXP_BINARY: {
      // The evaluator writes a step of two INTEGER operands as INTEGER; typed INTEGER, its
      // value is read back as the same four bytes.
      if (node.DataType != FLD_INTEGER || (node.Operator != OP_ADD && node.Operator != OP_MULTIPLY) ||
          node.Left == nullptr || node.Right == nullptr ||
          !AddWholeSteps(query, *node.Left, steps) || !AddWholeSteps(query, *node.Right, steps) ||
          steps.size() >= kMaxWholeSteps)
        return false;
      steps.push_back({.Op = node.Operator == OP_ADD ? TStep::Add : TStep::Multiply});
      return true;
    }
    case EXP_COLUMN: {
      const TSourceTable* table = sqlcond::ColumnTable(query, node);
      if (node.DataType != FLD_INTEGER || node.FieldNo <= 0 || table == nullptr ||
          table->Cursor == nullptr)
        return false;
      const TFieldDefinition* def = table->Cursor->FindTableFieldDefByNumber(node.FieldNo);
      if (def == nullptr || def->FieldNo <= 0 || def->DataType != FLD_INTEGER ||
          def->PhysicalSize != 4 || size_t(def->Offset) + 5 > table->RecordBuffer.size())
        return false;
      steps.push_back({.Op = TStep::Column, .Table = table, .Offset = def->Offset});
      return true;
    }
    case EXP_CONSTANT:
      if (node.IsNull != 0 || node.DataType != FLD_INTEGER || node.ValueData() == nullptr ||
          node.ValueCapacity < 4)
        return false;
      steps.push_back({.Op = TStep::Constant, .Value = LargeIntValueOf(node.DataType, node.ValueData())});
      return true;
    default:
      return false;
  }
}

// The value of a planned whole-number column for the current joined row; false when the row
// has a NULL operand or a step beyond INTEGER (the evaluator's own work then).
bool WholeValue(const std::vector<TDataQuery::TWholeStep>& steps, int32_t& value) {
  using TStep = TDataQuery::TWholeStep;
  std::array<int64_t, kMaxWholeSteps> stack;
  size_t top = 0;
  for (const TStep& step : steps) {
    switch (step.Op) {
      case TStep::Column: {
        const uint8_t* stored = step.Table->RecordBuffer.data() + step.Offset;
        if (stored[0] != 1) return false;
        int32_t operand = 0;
        std::memcpy(&operand, stored + 1, sizeof operand);
        stack[top++] = operand;
        break;
      }
      case TStep::Constant:
        stack[top++] = step.Value;
        break;
      default: {
        // Operands of INTEGER steps: neither sum nor product leaves 64 bits.
        const int64_t right = stack[--top];
        const int64_t v = step.Op == TStep::Add ? stack[top - 1] + right : stack[top - 1] * right;
        if (v < INT32_MIN || v > INT32_MAX) return false;
        stack[top - 1] = v;
        break;
      }
    }
  }
  value = int32_t(stack[0]);
  return true;
}

}  // namespace

TDataQuery::TWholeResultColumns TDataQuery::PlanWholeResultColumns() const {
  TWholeResultColumns whole(ResultFields.size());
  for (size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& field = *ResultFields[i];
    if (!field.Computed || field.HasAggregateInside || field.AggregateKind != TAggregateKind::None ||
        field.Expression == nullptr || field.ResultDataType != FLD_INTEGER)
      continue;
    // A definition not found leaves the column to the evaluation, which reports it.
    try {
      const TFieldDefinition* result = ResultCursor->GetFieldDef(field.ResultFieldNumber);
      std::vector<TWholeStep> steps;
      if (result->DataType != FLD_INTEGER || result->PhysicalSize != 4 || result->FieldNo < 0 ||
          result->Calculated != 0 || field.Expression->Kind != EXP_BINARY ||
          !AddWholeSteps(*this, *field.Expression, steps))
        continue;
      whole[i] = {std::move(steps), result->Offset};
    } catch (const std::exception&) {
      whole[i] = {};
    }
  }
  return whole;
}

void TDataQuery::EvaluateResultExpressions(uint8_t* row, const TWholeResultColumns* whole) {
  for (size_t i = 0; i < ResultFields.size(); ++i) {
    TResultField& field = *ResultFields[i];
    if (!field.Computed || field.HasAggregateInside) continue;
    if (whole != nullptr) {
      int32_t value = 0;
      if (const TWholeResultColumn& planned = (*whole)[i];
          !planned.Steps.empty() && WholeValue(planned.Steps, value)) {
        // As WriteResultValue writes the evaluated INTEGER into the written field.
        uint8_t* flag = row + planned.Offset;
        std::memcpy(flag + 1, &value, sizeof value);
        *flag = 1;
        if (ResultCursor->HasComputedFields) ResultCursor->CalculateFields(row);
        continue;
      }
    }
    TExpToken* expression = field.Expression.get();
    if (field.AggregateKind != TAggregateKind::None && expression->GetArgument(0) != nullptr)
      expression = expression->GetArgument(0);
    EvaluateValue(*expression);
    if (field.AggregateKind == TAggregateKind::None) {
      WriteResultValue(field, *expression, row);
    } else if (expression->IsNull != 0) {
      const int32_t zero = 0;
      ResultCursor->SetField(field.ResultFieldNumber, row, false, false,
                             field.AggregateKind == TAggregateKind::Count ? &zero : nullptr);
    } else {
      WriteAggregateContribution(field, *expression, row);
    }
  }
}

}  // namespace tb
