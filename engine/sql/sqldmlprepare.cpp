// Preparing INSERT, UPDATE and DELETE into a checked model: the tables are described through the
// statement's TSourceTableResolver, the target columns are bound to the first source table (the
// target) and counted against the values, and the values, WHERE and join conditions are
// verified. Without a table resolver only what the text alone shows is checked: the number of
// named columns against the number of VALUES.
//
// The join tree, cursors and record buffers are the executor's.
#include <algorithm>

#include "engine/expr/expverify.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr const char* kCountMessage = "The number of columns must match match the number of values";

// The field of `table` named `name` (trimmed, without regard to case), or nil. The pseudo
// fields RecordID and RecordHash are not columns that can be assigned.
// The resolver of INSERT ... VALUES: no row supplies columns there, but LASTAUTOINC(t) and
// IDENT_CURRENT(t) still get their tables from the statement.
class TValuesResolver final : public TColumnResolver {
public:
  explicit TValuesResolver(TColumnResolver* statement) : statement_(statement) {}
  bool ResolveColumn(const TExpToken&, TResolvedColumn&) override { return false; }
  bool IsSqlStatement() const override {
    return statement_ != nullptr && statement_->IsSqlStatement();
  }
  void* AddFunctionSourceTable(const std::string& tableName) override {
    return statement_ != nullptr ? statement_->AddFunctionSourceTable(tableName) : nullptr;
  }

private:
  TColumnResolver* statement_;
};

const TFieldDefinition* FindTableField(const TSourceTable& table, const std::string& name) {
  const std::string wanted = Trim(name);
  for (const TFieldDefinition& field : table.Fields)
    if (CompareTextShort(field.Name.Get(), wanted) == 0) return &field;
  return nullptr;
}

// Gives a target field and its column node the column's name, number and type.
void BindField(TUpdateField& target, TSourceTable& table, const TFieldDefinition& field) {
  target.SourceTable = &table;
  target.TableQualifier = table.CorrelationName;
  target.ColumnName = field.Name.Get();
  target.FieldNumber = field.FieldNo;
  target.DataType = field.DataType;
  target.SubType = field.SubType;
  target.Size = field.PhysicalSize;
  target.Scale = field.Scale;
  TExpToken& node = *target.Expression;
  node.TableName = target.TableQualifier;
  node.ColumnName = target.ColumnName;
  node.FieldNo = field.FieldNo;
  node.Source = &table;
  node.DataType = field.DataType;
  node.SubType = field.SubType;
  node.SetValueSize(field.PhysicalSize);
  node.Scale = field.Scale;
}

// One target field per visible column of the target table, in field order, positioned at the
// "*" they stand for.
void ExpandStar(TDataQuery& query, const TUpdateField& star,
                std::vector<std::unique_ptr<TUpdateField>>& bound) {
  TSourceTable& target = *query.DriverTable();
  for (const TFieldDefinition& field : target.Fields) {
    if (field.Hidden) continue;
    auto column = std::make_unique<TUpdateField>(&query);
    TExpTreePtr node(new TExpToken);
    node->Kind = EXP_COLUMN;
    node->Text = field.Name.Get();
    node->Owner = star.Expression->Owner;
    node->Line = star.Expression->Line;
    node->Column = star.Expression->Column;
    column->Expression = std::move(node);
    column->ItemText = field.Name.Get();
    BindField(*column, target, field);
    bound.push_back(std::move(column));
  }
}

// The values of INSERT ... SELECT: a reference to each visible result column of the source
// query, typed as that column.
void TakeSourceValues(TDataQuery& query, TDataQuery& source) {
  for (const auto& result : source.ResultFields) {
    if (result->HiddenAggregate) continue;
    auto value = std::make_unique<TUpdateValue>(&query);
    value->ItemText = result->ColumnText;
    TExpTreePtr node(new TExpToken);
    node->Kind = EXP_COLUMN;
    node->Text = result->ColumnText;
    node->ColumnName = result->ResultName;
    node->TableName = result->TableQualifier;
    node->FieldNo = result->ResultFieldNumber;
    node->Source = &source;
    node->Owner = &query;
    node->DataType = result->ResultDataType;
    node->SubType = result->ResultSubType;
    node->SetValueSize(result->ResultSize);
    node->Scale = result->ResultScale;
    if (result->Expression) {
      node->Line = result->Expression->Line;
      node->Column = result->Expression->Column;
    }
    value->Expression = std::move(node);
    query.UpdateValues.push_back(std::move(value));
  }
}

// WHERE and the JOIN ... ON conditions of UPDATE and DELETE, verified against the tables.
void VerifyConditions(TDataQuery& query) {
  TExpressionVerifier& verifier = *query.Statement->Verifier;
  if (query.WhereExpression) verifier.Verify(*query.WhereExpression, true, true);
  for (const auto& join : query.JoinExpressions)
    if (join->Condition) verifier.Verify(*join->Condition, true, true);
}

}  // namespace

void TDataQuery::PrepareDataChange() {
  TExpressionVerifier& verifier = *Statement->Verifier;
  const bool withTables = Statement->TableResolver() != nullptr && !SourceTables.empty();
  if (withTables) DescribeSourceTables();

  const bool selectSource = StatementKind == TStatementKind::Insert && !SubQueries.empty();
  if (StatementKind == TStatementKind::Delete) {
    if (withTables) VerifyConditions(*this);
    return;
  }

  if (selectSource && withTables) TakeSourceValues(*this, *SubQueries.front());

  // Bind the target columns in order; "*" of an INSERT becomes every visible column.
  bool countable = withTables || !selectSource;
  std::vector<std::unique_ptr<TUpdateField>> bound;
  for (auto& field : UpdateFields) {
    const TExpToken& node = *field->Expression;
    if (field->ColumnName == "*") {
      if (StatementKind != TStatementKind::Insert) verifier.RaiseExpected(node, "column name");
      if (!withTables) {
        countable = false;
        bound.push_back(std::move(field));
        continue;
      }
      ExpandStar(*this, *field, bound);
      continue;
    }
    if (withTables) {
      TSourceTable* table = nullptr;
      const TFieldDefinition* definition = nullptr;
      if (!field->TableQualifier.empty()) {
        table = FindSourceTable(field->TableQualifier);
        if (table != nullptr) definition = FindTableField(*table, field->ColumnName);
      } else {
        for (const auto& candidate : SourceTables) {
          definition = FindTableField(*candidate, field->ColumnName);
          if (definition != nullptr) {
            table = candidate.get();
            break;
          }
        }
      }
      if (definition == nullptr) verifier.RaiseExpected(node, "column name");
      if (table != DriverTable())
        verifier.RaiseErrorAt(node.Line, node.Column,
                              "Only columns from the table being updated can be assigned a value");
      BindField(*field, *table, *definition);
    }
    bound.push_back(std::move(field));
  }
  UpdateFields = std::move(bound);

  if (countable && UpdateFields.size() != UpdateValues.size()) {
    // A table without visible columns leaves nothing to report at; the statement's start stands
    // in for the column list then.
    const TUpdateField* at = nullptr;
    if (UpdateValues.size() > UpdateFields.size())
      at = UpdateFields.empty() ? nullptr : UpdateFields.back().get();
    else
      at = UpdateFields[UpdateValues.size()].get();
    if (at == nullptr) {
      const TSourceTable& target = *DriverTable();
      verifier.RaiseErrorAt(target.Line, target.Column, kCountMessage);
    }
    verifier.RaiseErrorAt(at->Expression->Line, at->Expression->Column, kCountMessage);
  }
  UpdatesBlob = std::any_of(UpdateFields.begin(), UpdateFields.end(),
                            [](const auto& field) { return field->DataType == FLD_BLOB; });

  if (withTables) {
    for (size_t i = 0; i < UpdateFields.size() && i < UpdateValues.size(); ++i) {
      TExpToken& column = *UpdateFields[i]->Expression;
      TExpToken& value = *UpdateValues[i]->Expression;
      if (!selectSource) {
        // INSERT ... VALUES has no source row: its values are verified without columns.
        if (StatementKind == TStatementKind::Insert) {
          TColumnResolver* const resolver = verifier.ColumnResolver();
          TValuesResolver valuesResolver(resolver);
          verifier.SetColumnResolver(&valuesResolver);
          try {
            verifier.Verify(value, false, true);
          } catch (...) {
            verifier.SetColumnResolver(resolver);
            throw;
          }
          verifier.SetColumnResolver(resolver);
        } else {
          verifier.Verify(value, false, true);
        }
      }
      verifier.ConvertDateTimeConstant(column, value);
      // Column types outside the comparable ones (wide strings) are converted by the executor.
      if (tsComparable.Holds(column.DataType, column.SubType))
        verifier.CheckCompatible(column, value, true);
    }
  }
  if (withTables) VerifyConditions(*this);
}

}  // namespace tb
