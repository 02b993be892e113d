// Preparing a parsed SELECT into a checked model: the tables it names are described through the
// statement's TSourceTableResolver, column references are resolved and typed, "*" is expanded,
// the result columns are named, and the clauses are checked against the result columns.
//
// What execution needs beyond this (cursors, the live or canned decision, the join tree, the
// result table) is built by the executor on top of the checked model. Without a table resolver
// only the checks that need no table are made (HAVING without GROUP BY).
#include <algorithm>

#include "engine/expr/expverify.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// ResultSize includes the terminator, so this caps the size TypeResultColumn stores, and it is
// also the size given to a string whose own length is not usable.
constexpr int32_t kMaxResultValueSize = 513;  // a string of 512 characters and its terminator
// Counted in characters, without a terminator. Where MakeResultColumnName shortens a name to this
// length it keeps the tail, not the head.
constexpr size_t kMaxResultNameLength = 60;

// How the verifier learns what a column reference of one query names: a field of one of the
// query's source tables, RecordID or RecordHash, or the first result column of one of its IN
// sub-queries (already prepared).
class TQueryColumnResolver final : public TColumnResolver {
public:
  explicit TQueryColumnResolver(TDataQuery& query) : query_(query) {}

  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    // A token whose Owner is one of the sub-queries stands for that sub-query's value, so this
    // address test comes before any search by name.
    for (const auto& sub : query_.SubQueries)
      if (column.Owner == sub.get()) return ResolveSubQuery(*sub, result);
    // A qualified name is looked up in the named table alone. An unknown qualifier or field fails,
    // with no fallback to the other tables.
    if (!column.TableName.empty()) {
      TSourceTable* table = query_.FindSourceTable(column.TableName);
      return table != nullptr && FindField(*table, column.ColumnName, result);
    }
    // Unqualified names go to the first table in list order that has them, and a name found in two
    // tables is not an error. With FROM glac, gltran a bare amount is glac's.
    for (const auto& table : query_.SourceTables)
      if (FindField(*table, column.ColumnName, result)) return true;
    return false;
  }

  bool IsSqlStatement() const override { return true; }

  // Gives a function that reads a table by name its own table entry. It goes to IdentityTables,
  // not SourceTables, so it adds no columns to "*" and takes no part in name lookup. The query
  // keeps ownership; the returned address stays valid when the vector grows, because the vector
  // holds pointers.
  void* AddFunctionSourceTable(const std::string& tableName) override {
    auto table = std::make_unique<TSourceTable>(&query_);
    table->SetTableName(tableName);
    query_.IdentityTables.push_back(std::move(table));
    return query_.IdentityTables.back().get();
  }

private:
  static void Fill(const TFieldDefinition& field, TSourceTable& table, TResolvedColumn& result) {
    result.FieldNo = field.FieldNo;
    result.DataType = field.DataType;
    result.SubType = field.SubType;
    result.ValueSize = field.PhysicalSize;
    result.Scale = field.Scale;
    result.Source = &table;
  }

  // Looks through the table's real fields first and then the two pseudo columns, so a real field
  // of the same name wins within one table. Hidden fields are matched too, which lets a query name
  // a field that "*" leaves out.
  static bool FindField(TSourceTable& table, const std::string& name, TResolvedColumn& result) {
    const std::string wanted = Trim(name);
    for (const TFieldDefinition& field : table.Fields)
      if (CompareTextShort(field.Name.Get(), wanted) == 0) {
        Fill(field, table, result);
        return true;
      }
    for (const TFieldDefinition& pseudo : {RecordIDDefinition(), RecordHashDefinition()})
      if (CompareTextShort(pseudo.Name.Get(), wanted) == 0) {
        Fill(pseudo, table, result);
        return true;
      }
    return false;
  }

  // Takes the type from the sub-query's typed result fields, so the sub-query must have been
  // prepared first, as PrepareStatement does. The field number is 1 because hidden aggregates are
  // appended after the visible columns, making the first visible column the first of all. Returns
  // false if none is visible.
  static bool ResolveSubQuery(TDataQuery& sub, TResolvedColumn& result) {
    for (const auto& field : sub.ResultFields) {
      if (field->HiddenAggregate) continue;
      result.FieldNo = 1;
      result.DataType = field->ResultDataType;
      result.SubType = field->ResultSubType;
      result.ValueSize = field->ResultSize;
      result.Scale = field->ResultScale;
      result.Source = &sub;
      return true;
    }
    return false;
  }

  TDataQuery& query_;
};

// Installs a resolver in the statement's verifier for the lifetime of this object.
class TResolverScope {
public:
  // The previous resolver is read in the initializer list, before the body replaces it, so the
  // destructor can put it back, also when an exception unwinds the preparation.
  TResolverScope(TExpressionVerifier& verifier, TColumnResolver* resolver)
      : verifier_(verifier), previous_(verifier.ColumnResolver()) {
    verifier_.SetColumnResolver(resolver);
  }
  ~TResolverScope() { verifier_.SetColumnResolver(previous_); }
  TResolverScope(const TResolverScope&) = delete;
  TResolverScope& operator=(const TResolverScope&) = delete;

private:
  TExpressionVerifier& verifier_;
  TColumnResolver* previous_;
};

bool IsAggregateNode(const TExpToken& node) {
  // Relies on the aggregate functions forming one unbroken range from FN_SUM to FN_STDDEV; a
  // function code placed between them would count as an aggregate.
  return node.Kind == EXP_FUNCTION && node.Operator >= FN_SUM && node.Operator <= FN_STDDEV;
}

// A column reference outside every aggregate.
bool HasPlainColumnReference(const TExpToken* node) {
  // Stopping at an aggregate is what hides its arguments: SUM(amount) yields false, while amount *
  // 2 yields true through its left operand.
  if (node == nullptr || IsAggregateNode(*node)) return false;
  if (node->Kind == EXP_COLUMN) return true;
  if (HasPlainColumnReference(node->Left) || HasPlainColumnReference(node->Right)) return true;
  return std::any_of(node->Arguments.begin(), node->Arguments.end(),
                     [](const TExpToken* a) { return HasPlainColumnReference(a); });
}

bool IsBlobType(uint8_t dataType) { return dataType == FLD_BLOB; }

// Each prefix ends in a space because the base name is appended directly, as in "Sum Of " and
// "amount". Other kinds give an empty string, not null.
const char* AggregatePrefix(TAggregateKind kind) {
  switch (kind) {
    case TAggregateKind::Sum: return "Sum Of ";
    case TAggregateKind::RunSum: return "Running Sum Of ";
    case TAggregateKind::Min: return "Min Of ";
    case TAggregateKind::Max: return "Max Of ";
    case TAggregateKind::Avg: return "Average Of ";
    case TAggregateKind::StdDev: return "StdDev Of ";
    case TAggregateKind::Count: return "Count Of ";
    default: return "";
  }
}

size_t VisibleCount(const TDataQuery& query) {
  return size_t(std::count_if(query.ResultFields.begin(), query.ResultFields.end(),
                              [](const auto& f) { return !f->HiddenAggregate; }));
}

// The n-th (from 0) visible result column.
TResultField* VisibleColumn(const TDataQuery& query, size_t n) {
  // The order of the two tests matters: n is counted down on visible columns alone, so hidden
  // aggregates do not shift the numbering. Past the last visible column the result is null. The
  // query keeps ownership of the returned field.
  for (const auto& field : query.ResultFields)
    if (!field->HiddenAggregate && n-- == 0) return field.get();
  return nullptr;
}

}  // namespace

void TDataQuery::PrepareStatement() {
  // Inner queries go first because the outer one reads their finished result columns:
  // ResolveSubQuery for an IN predicate, CheckSetOperands for a UNION and its kin.
  for (const auto& sub : SubQueries) sub->PrepareStatement();
  for (const auto& operand : SetQueries) operand->PrepareStatement();
  switch (StatementKind) {
    case TStatementKind::Select:
      PrepareSelect();
      break;
    case TStatementKind::Insert:
    case TStatementKind::Update:
    case TStatementKind::Delete: {
      // The resolver is declared before the scope so that it is destroyed after it; the verifier
      // has its former resolver back before this one goes away.
      TQueryColumnResolver resolver(*this);
      TResolverScope scope(*Statement->Verifier, &resolver);
      PrepareDataChange();
      break;
    }
    case TStatementKind::CreateTable:
    case TStatementKind::AlterTable:
    case TStatementKind::CreateIndex:
      PrepareTableDefinition();
      break;
    default:
      // The table and transaction statements need only their target's name, which the
      // statement resolves; their executors open the target.
      break;
  }
}

void TDataQuery::PrepareSelect() {
  // Without a data directory the statement is checked but no cursor is opened and no execution is
  // built.
  const bool executable = Statement->Database->GetDataDirectory() != nullptr;
  // An identity query skips table description and column checks altogether, and leaves before a
  // resolver is installed.
  if (SelectIdentity) {
    if (executable) PrepareSelectExecution();
    return;
  }
  TExpressionVerifier& verifier = *Statement->Verifier;
  // Must stand before SingleGroup is worked out, since that step also sets HasGroupBy. Here the
  // flag still means a written GROUP BY, so DISTINCT survives beside a lone SUM(amount).
  if (Distinct && HasGroupBy) Distinct = false;
  const bool withTables = Statement->TableResolver() != nullptr;
  TQueryColumnResolver resolver(*this);
  TResolverScope scope(verifier, &resolver);

  // A preparation refused before its execution is built lets go of the tables it opened: a
  // statement that cannot run must not hold them against another process's exclusive use.
  auto releaseTables = ScopeFail([&] {
    // The lists are walked as they stand at the moment of failure, which takes in tables that
    // functions added while expressions were being verified. The failure may come from opening the
    // tables, so some may not have been opened yet.
    for (const auto& table : SourceTables) table->CloseCursor();
    for (const auto& table : IdentityTables) table->CloseCursor();
  });
  if (withTables) {
    // The cursors the statement runs on are opened first and described from: each table is
    // opened once for the statement's life, not once to describe and again to run.
    if (executable) OpenSourceTables(RequestLive);
    // Describing fills each table's Fields, from which the next call expands "*" and resolves
    // names.
    DescribeSourceTables();
    ResolveResultColumns();
  }
  // Has to run before the implicit group below sets HasGroupBy; after it, SELECT SUM(amount) with
  // a HAVING and no GROUP BY would pass.
  if (HavingWritten && !HasGroupBy)
    verifier.RaiseNodeError(*HavingExpression,
                            "A GROUP BY clause must exist in order to use the HAVING clause");
  if (!HasGroupBy) {
    // The whole input is one group when there are aggregates and no plain column references. A
    // constant is not a reference, so SUM(amount), 5 still makes a single group.
    SingleGroup = HasAggregateColumns && !HasPlainColumns;
    // From here HasGroupBy can be true while GroupByFields is empty, so code that needs the
    // written items must test the list, as CheckClauseColumns does.
    if (SingleGroup) HasGroupBy = true;
  }
  if (!withTables) return;

  // The order of these checks decides which error is reported when a statement has several: ORDER
  // BY, GROUP BY and DISTINCT first, then WHERE, HAVING and the join conditions.
  CheckClauseColumns();
  if (WhereExpression) verifier.Verify(*WhereExpression, true, true);
  if (HavingExpression) verifier.Verify(*HavingExpression, true, true);
  for (const auto& join : JoinExpressions)
    if (join->Condition) verifier.Verify(*join->Condition, true, true);
  // The checks have passed, so a later failure while execution is built no longer closes the
  // tables through this guard.
  releaseTables.Dismiss();
  // Cursors, the live/canned decision, the join tree and the result table (sqlexecute.cpp).
  if (executable) PrepareSelectExecution();
}

void TDataQuery::DescribeSourceTables() {
  TSourceTableResolver& tables = *Statement->TableResolver();
  for (const auto& table : SourceTables)
    tables.DescribeColumns(*table, table->Fields, table->TableLocaleId);
  // Comes after the loop because describing the first table is what fills its TableLocaleId. A
  // locale written in the statement is kept.
  if (!LocaleGiven && !SourceTables.empty()) LocaleId = SourceTables.front()->TableLocaleId;
}

void TDataQuery::ResolveResultColumns() {
  TExpressionVerifier& verifier = *Statement->Verifier;
  // Hidden aggregates go behind the written columns, and expanding "*" keeps that order. This
  // makes a visible column's position equal to its result number, which the ORDER BY and GROUP BY
  // binding depends on.
  for (auto& hidden : HiddenResultFields) ResultFields.push_back(std::move(hidden));
  // Moving the elements out leaves null pointers behind, so the list has to be emptied as well.
  HiddenResultFields.clear();

  // "*" and a.* become one column per visible column of every (or the named) source table.
  std::vector<std::unique_ptr<TResultField>> expanded;
  for (auto& field : ResultFields) {
    // COUNT(*) also carries "*" as its column name; its aggregate kind keeps it from being
    // expanded.
    if (field->AggregateKind != TAggregateKind::None || field->ColumnName != "*" ||
        field->Computed) {
      expanded.push_back(std::move(field));
      continue;
    }
    // This field is not moved out, so the reference stays valid until ResultFields is replaced
    // after the loop.
    const TExpToken& star = *field->Expression;
    if (!field->DefaultName)
      verifier.RaiseErrorAt(star.Line, star.Column,
                            "Invalid use of column correlation name " + field->ResultName);
    std::vector<TSourceTable*> tables;
    if (field->TableQualifier.empty()) {
      for (const auto& table : SourceTables) tables.push_back(table.get());
    } else {
      TSourceTable* named = FindSourceTable(field->TableQualifier);
      // Relies on the raise not returning; otherwise a null table would be added to the list and
      // dereferenced below.
      if (named == nullptr) verifier.RaiseExpected(star, "column name");
      tables.push_back(named);
    }
    for (TSourceTable* table : tables)
      for (const TFieldDefinition& definition : table->Fields) {
        if (definition.Hidden) continue;
        auto column = std::make_unique<TResultField>(this);
        const std::string name = definition.Name.Get();
        column->SetColumnName(name);
        // The qualifier ties the column to its own table. Without it, the second amount of two
        // joined tables would resolve to the first table's field.
        column->TableQualifier = table->CorrelationName;
        column->ColumnText = name;
        TExpTreePtr node(new TExpToken);
        node->Kind = EXP_COLUMN;
        node->Text = name;
        node->ColumnName = name;
        node->TableName = table->CorrelationName;
        node->Owner = this;
        // Expanded columns take the position of the "*", so an error in one of them points at text
        // the user wrote.
        node->Line = star.Line;
        node->Column = star.Column;
        column->Expression = std::move(node);
        expanded.push_back(std::move(column));
      }
  }
  ResultFields = std::move(expanded);

  // Counted after expansion and with the hidden aggregates included. The error points at the first
  // column over the limit.
  if (ResultFields.size() > MAX_RESULT_COLUMNS)
    verifier.RaiseNodeError(*ResultFields[MAX_RESULT_COLUMNS]->Expression,
                            "Maximum number of columns (1024) exceeded");

  // All columns are typed in a pass of their own, so a bad expression in a late column is reported
  // before a missing GROUP BY or a wrong column count.
  for (auto& field : ResultFields) TypeResultColumn(*field);

  // Names, positions and the plain/aggregate flags.
  for (size_t i = 0; i < ResultFields.size(); ++i) {
    TResultField& field = *ResultFields[i];
    // A name that was not written by the user counts as no alias, so that the final name is built
    // from the column or the aggregate.
    const std::string alias = field.DefaultName ? std::string() : field.ResultName;
    // COUNT(*) keeps its "*" as base and becomes "Count Of *"; other computed columns have no base
    // and get a generic name.
    const bool hasBase = !field.Computed || field.ColumnName == "*";
    field.ResultName = MakeResultColumnName(alias, hasBase ? field.ColumnName : std::string(),
                                            field.AggregateKind, i);
    field.ResultFieldNumber = static_cast<int16_t>(i + 1);
    // A hidden aggregate sets the flag for the expression it was taken from. For AVG(amount) / 2
    // the hidden AVG counts as the aggregate and the visible expression does not count as plain,
    // so alone it forms a single group.
    if (field.AggregateKind != TAggregateKind::None) HasAggregateColumns = true;
    else if (!field.HasAggregateInside && HasPlainColumnReference(field.Expression.get()))
      HasPlainColumns = true;
  }

  if (HasAggregateColumns && HasPlainColumns && !HasGroupBy)
    for (const auto& field : ResultFields)
      if (field->AggregateKind != TAggregateKind::None)
        verifier.RaiseNodeError(
            *field->Expression,
            "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");

  // Hidden aggregates do not count here. The error points at the second visible column, the first
  // one too many.
  if (SubQueryRole == TSubQueryRole::In && VisibleCount(*this) > 1)
    verifier.RaiseNodeError(*VisibleColumn(*this, 1)->Expression,
                            "The number of columns in an IN sub-query cannot be more than 1");
  CheckSetOperands();
}

// Verifies one result column's expression and takes its source and result types.
void TDataQuery::TypeResultColumn(TResultField& field) {
  TExpressionVerifier& verifier = *Statement->Verifier;
  TExpToken& root = *field.Expression;
  // Verification resolves the references and sets the type, size and scale on the nodes, which
  // everything below reads.
  verifier.Verify(root, false, true);

  const TExpToken* source = &root;
  if (field.AggregateKind != TAggregateKind::None) {
    // For an aggregate the source type is that of its argument and the result type that of the
    // call: COUNT(code) has a string source and an integer result. Without an argument the call
    // itself serves as source.
    const TExpToken* argument = root.GetArgument(0);
    source = argument != nullptr ? argument : &root;
  }
  field.SourceDataType = source->DataType;
  field.SourceSubType = source->SubType;
  field.SourceSize = static_cast<uint16_t>(std::clamp<int32_t>(source->ValueSize, 0, 65535));
  field.SourceScale = source->Scale;
  // The "*" of COUNT(*) names no field, so it is sent on to the branch that picks a table for its
  // rows.
  if (source->Kind == EXP_COLUMN && source->ColumnName != "*") {
    field.SourceTable = static_cast<TSourceTable*>(source->Source);
    field.SourceFieldNumber = source->FieldNo;
  } else if (field.AggregateKind != TAggregateKind::None) {
    // COUNT(*) and aggregates of an expression count the rows of the named table, else of
    // the driver table.
    TSourceTable* named = field.TableQualifier.empty() ? nullptr
                                                       : FindSourceTable(field.TableQualifier);
    field.SourceTable = named != nullptr ? named : DriverTable();
  }

  int32_t size = root.ValueSize;
  // An expression whose type stays unknown, such as a bare NULL, cannot become a result column.
  if (root.DataType == FLD_UNKNOWN) verifier.RaiseNodeError(root, "Invalid column expression");
  if (root.DataType == FLD_STRING) {
    // A size of 1 or less holds no character beyond the terminator, so '' gets 513. A 10 character
    // field arrives as 11 and is kept, and 600 is cut to 513.
    if (size > kMaxResultValueSize || size <= 1) size = kMaxResultValueSize;
  } else if (root.DataType == FLD_BYTES || root.DataType == FLD_VARBYTES) {
    // Unlike strings, byte values that are too long are refused instead of shortened. A size of 0
    // is widened to the maximum.
    if (size > MAX_STRING_FIELD_SIZE)
      verifier.RaiseNodeError(
          root, "Maximum field size (512) exceeded for column expression " + field.ColumnText);
    if (size == 0) size = MAX_STRING_FIELD_SIZE;
  }
  // Also keeps the narrowing to uint16_t below from wrapping on a negative size.
  size = std::clamp<int32_t>(size, 0, kMaxResultValueSize);
  field.ResultDataType = root.DataType;
  field.ResultSubType = root.SubType;
  field.ResultSize = static_cast<uint16_t>(size);
  field.ResultScale = root.Scale;
  if (IsBlobType(root.DataType)) {
    UpdatesBlob = true;
    if (field.Computed) HasComputedBlob = true;
  }
}

std::string TDataQuery::MakeResultColumnName(const std::string& alias, const std::string& base,
                                             TAggregateKind aggregateKind, size_t count) const {
  // An alias replaces the whole name, so no aggregate prefix is put before it.
  std::string name = alias.size() > kMaxResultNameLength
                         ? alias.substr(alias.size() - kMaxResultNameLength)
                         : alias;
  if (name.empty()) {
    if (!base.empty())
      name = aggregateKind == TAggregateKind::None ? base : AggregatePrefix(aggregateKind) + base;
    else
      name = aggregateKind == TAggregateKind::None ? "Expression"
                                       : AggregatePrefix(aggregateKind) + std::string("Expr");
  }
  auto clashes = [&](const std::string& candidate) {
    // The pseudo column names are reserved, so even a selected RecordID is named "RecordID_1".
    // ORDER BY RecordID still finds it through its column name.
    if (CompareTextShort(candidate, "RecordID") == 0 ||
        CompareTextShort(candidate, "RecordHash") == 0)
      return true;
    // Compares with the columns before this one, whose names are final; later ones are not renamed
    // yet. The earlier column thus keeps the name and the later one gets the suffix.
    for (size_t i = 0; i < count && i < ResultFields.size(); ++i)
      if (CompareTextShort(ResultFields[i]->ResultName, candidate) == 0) return true;
    return false;
  };
  std::string candidate = name;
  for (int counter = 1; clashes(candidate); ++counter) {
    const std::string suffix = "_" + IntToStr(counter);
    // Each try starts again from the original name, giving amount_1 and then amount_2, not
    // amount_1_2.
    std::string stem = name;
    // Room for the suffix is taken from the front: a 60 character name with "_1" keeps its last 58
    // characters and is 60 long again.
    if (stem.size() + suffix.size() > kMaxResultNameLength)
      stem = stem.substr(stem.size() - (kMaxResultNameLength - suffix.size()));
    candidate = stem + suffix;
  }
  return candidate;
}

void TDataQuery::CheckSetOperands() {
  TExpressionVerifier& verifier = *Statement->Verifier;
  const size_t count = VisibleCount(*this);
  for (const auto& operand : SetQueries) {
    const size_t theirs = VisibleCount(*operand);
    if (theirs != count) {
      // Points at the operand's first surplus column, or at its last column when it has too few.
      // With 1 column here and 2 there the index is 1. With no visible column, theirs - 1 wraps to
      // a huge index, the lookup gives null, and the error is raised at 0, 0.
      TResultField* at = VisibleColumn(*operand, std::min(count, theirs));
      if (at == nullptr) at = VisibleColumn(*operand, theirs - 1);
      const std::string message =
          "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT "
          "operation must match";
      if (at == nullptr) verifier.RaiseErrorAt(0, 0, message);
      verifier.RaiseNodeError(*at->Expression, message);
    }
    const bool withoutAll = operand->SetOperation == TSetOperation::Union ||
                            operand->SetOperation == TSetOperation::Intersect ||
                            operand->SetOperation == TSetOperation::Except;
    // The counts are equal by now, so neither lookup can give null. Each operand is compared with
    // this query's columns, not with the other operands.
    for (size_t i = 0; i < count; ++i) {
      TResultField& mine = *VisibleColumn(*this, i);
      TResultField& other = *VisibleColumn(*operand, i);
      if (withoutAll && IsBlobType(mine.ResultDataType))
        verifier.RaiseNodeError(*mine.Expression,
                                "You cannot perform a UNION, INTERSECT, or EXCEPT operation "
                                "without the ALL clause on queries containing BLOB columns");
      // When just one side is a BLOB, the check is given the expression of the side that is not.
      if (IsBlobType(mine.ResultDataType) != IsBlobType(other.ResultDataType)) {
        verifier.CheckBlobType(IsBlobType(mine.ResultDataType) ? *other.Expression
                                                               : *mine.Expression,
                               true);
      }
      verifier.CheckCompatible(*mine.Expression, *other.Expression, true);
    }
  }
}

// Returns a result number from 1, or 0 for no match. The first column that fits wins, by result
// name or by underlying column name: with name AS code, code AS c, the item code means column 1.
int16_t TDataQuery::FindResultColumn(const TOrderByField& item) const {
  const std::string name = Trim(item.ColumnName);
  for (const auto& field : ResultFields) {
    if (field->HiddenAggregate) continue;
    const bool nameMatches = CompareTextShort(field->ResultName, name) == 0 ||
                             (!field->Computed && field->AggregateKind == TAggregateKind::None &&
                              CompareTextShort(field->ColumnName, name) == 0);
    if (!nameMatches) continue;
    if (!item.TableQualifier.empty()) {
      // A qualifier fits if it was written on the column or is the correlation name of its source
      // table, so ORDER BY g.code finds a bare code selected from glac g.
      const bool qualifierMatches =
          CompareTextShort(field->TableQualifier, item.TableQualifier) == 0 ||
          (field->SourceTable != nullptr &&
           CompareTextShort(field->SourceTable->CorrelationName, item.TableQualifier) == 0);
      if (!qualifierMatches) continue;
    }
    return field->ResultFieldNumber;
  }
  return 0;
}

// ORDER BY, GROUP BY and DISTINCT against the result columns, each list in item order.
void TDataQuery::CheckClauseColumns() {
  TExpressionVerifier& verifier = *Statement->Verifier;
  const size_t visible = VisibleCount(*this);
  auto checkItems = [&](std::vector<std::unique_ptr<TOrderByField>>& items, const char* clause) {
    const std::string word = clause;
    for (size_t i = 0; i < items.size(); ++i) {
      TOrderByField& item = *items[i];
      const TExpToken& node = *item.Expression;
      if (i >= MAX_RESULT_COLUMNS)
        verifier.RaiseNodeError(node,
                                "Maximum number of " + word + " columns (1024) exceeded");
      // Remembered before ColumnNumber is overwritten, because the BLOB message below says whether
      // the item was given by number or by name.
      const bool byNumber = item.ColumnNumber != 0;
      if (byNumber) {
        // The cast turns a negative number into a huge one, so it is refused as out of range too.
        if (size_t(item.ColumnNumber) > visible) verifier.RaiseExpected(node, "column number");
      } else {
        item.ColumnNumber = FindResultColumn(item);
        if (item.ColumnNumber == 0) verifier.RaiseExpected(node, "column name");
      }
      // Number and visible position agree because the hidden aggregates stand last.
      const TResultField* column = VisibleColumn(*this, size_t(item.ColumnNumber - 1));
      if (column != nullptr && IsBlobType(column->ResultDataType))
        verifier.RaiseNodeError(node, "Invalid " + word + " BLOB column " +
                                          (byNumber ? "number" : "name"));
    }
  };
  if (HasOrderBy) checkItems(OrderByFields, "ORDER BY");
  if (!GroupByFields.empty()) checkItems(GroupByFields, "GROUP BY");
  // DISTINCT covers every visible column, so one BLOB among them is enough to refuse the query.
  if (Distinct && GroupByFields.empty()) {
    for (size_t i = 0; i < visible; ++i) {
      const TResultField& column = *VisibleColumn(*this, i);
      if (i >= MAX_RESULT_COLUMNS)
        verifier.RaiseNodeError(*column.Expression,
                                "Maximum number of DISTINCT columns (1024) exceeded");
      if (IsBlobType(column.ResultDataType))
        verifier.RaiseNodeError(*column.Expression, "Invalid DISTINCT BLOB column");
    }
  }
}

}  // namespace tb
