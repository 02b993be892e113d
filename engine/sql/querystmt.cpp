// The statement front end: preparing one statement and binding its parameter markers.
#include "engine/sql/querystmt.h"

#include <climits>
#include <cstring>

#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/textutil.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {
constexpr const char* kStatementContext = "SQL statement";
}

TQueryStatement::TQueryStatement(TStatementDatabase* database) : Database(database) {
  Database->AddStatement(*this);
  Query = std::make_unique<TDataQuery>(this);
  Parser = std::make_unique<TExpressionParser>(this);
  Verifier = std::make_unique<TExpressionVerifier>(this);
}

TQueryStatement::~TQueryStatement() {
  Database->RemoveStatement(*this);
  Query.reset();
  ParameterMarkers.clear();
  Parser.reset();
  Verifier.reset();
  PlanLines.clear();
}

void TQueryStatement::SetMaxRowCount(int32_t n) {
  if (n == MaxRowCount) return;
  MaxRowCount = n;
  Query->MaxRowCount = n;
}

void TQueryStatement::SetStatementName(const std::string& name) {
  Parser->ContextText = name;
  Verifier->ContextText = name;
}

void TQueryStatement::Prepare(std::string_view text, uint32_t firstLine, uint32_t firstColumn) {
  // A statement is prepared once; a second Prepare (after a failed one, say) must not add to a
  // half-filled model, so it starts from a fresh query unless the result was already produced.
  if (!Query->ResultProduced && Query->StatementKind != TStatementKind::None) {
    ParameterMarkers.clear();
    Query = std::make_unique<TDataQuery>(this);
    Query->MaxRowCount = MaxRowCount;
  }
  const std::string databaseName = Database->GetDatabaseName();

  Parser->Owner = this;
  Parser->StatementLink = this;
  Parser->ParseErrorCode = TABRA_SQLPARSE;
  Parser->DatabaseName = databaseName;
  Parser->TableName.clear();
  Parser->CurrentQuery = Query.get();
  Parser->SetText(text, firstLine, firstColumn);
  Parser->ContextText = kStatementContext;
  Parser->NextToken();

  Verifier->ParseErrorCode = TABRA_SQLPARSE;
  Verifier->DatabaseName = databaseName;
  Verifier->TableName.clear();
  Verifier->ContextText = kStatementContext;

  ParameterMarkers.clear();
  Query->ParseStatement(nullptr);

  StatementKind = Query->StatementKind;
  if (StatementKind == TStatementKind::Select) {
    Query->RequestLive = RequestLive;
    Query->MaxRowCount = MaxRowCount;
  } else {
    Query->RequestLive = true;
    Query->MaxRowCount = -1;
  }

  Query->PrepareStatement();

  ResultLive = Query->ResultLive;
  ResultIsSourceCursor = Query->ResultIsSourceCursor;
  SelectStar = Query->SelectStar;
  ParameterCount = static_cast<int32_t>(ParameterMarkers.size());

  if (StatementKind >= TStatementKind::Insert && StatementKind <= TStatementKind::Delete) {
    const TSourceTable* first = Query->DriverTable();
    TableName = first != nullptr ? first->TableName : std::string();
  } else if (StatementKind >= TStatementKind::CreateTable &&
             StatementKind <= TStatementKind::DropIndex) {
    // The target cursor does not exist before execution is built; its table name is the
    // resolved bare name of TargetTableName.
    TSourceTable target(Query.get());
    target.SetTableName(Query->TargetTableName);
    TableName = target.TableName;
  } else {
    TableName.clear();
  }
}

void TQueryStatement::BindParameters(uint32_t count, const TFieldDefinition* const* definitions,
                                     const uint8_t* buffer) {
  const size_t supplied = count & 0xFFFF;
  for (size_t i = 0; i < supplied && i < ParameterMarkers.size(); ++i) {
    TExpToken& node = *ParameterMarkers[i];
    const TFieldDefinition& definition = *definitions[i];
    const uint8_t* slot = buffer + definition.Offset;
    node.DataType = definition.DataType;
    node.SubType = definition.SubType;
    node.IsNull = slot[0] == 0 ? 1 : 0;
    if (definition.DataType != FLD_BLOB) {
      const int32_t size = definition.PhysicalSize;
      node.SetValueSize(size);
      node.Scale = definition.PhysicalScale;
      if (size > 0) std::memcpy(node.ValueData(), slot + 1, size_t(size));
      continue;
    }
    uint32_t length = 0;
    std::memcpy(&length, slot + 1, sizeof length);
    const uint8_t* bytes = nullptr;
    std::memcpy(&bytes, slot + 1 + sizeof length, sizeof bytes);
    // A length that no value buffer can hold is refused before anything is copied.
    if (length >= uint32_t(INT32_MAX)) GetDataEngine().RaiseError(TABRA_INVALIDBLOBLEN);
    const bool memo = definition.SubType == FLDSUB_MEMO;
    node.SetValueSize(int32_t(length) + (memo ? 1 : 0));
    node.Scale = 0;
    if (length > 0 && bytes != nullptr) std::memcpy(node.ValueData(), bytes, length);
    if (memo) node.ValueData()[length] = 0;
  }
}

TDataCursor* TQueryStatement::Execute(uint32_t count, const TFieldDefinition* const* definitions,
                                      const uint8_t* buffer, bool generatePlan,
                                      std::string* planText, bool* completed) {
  GeneratePlan = generatePlan;
  PlanLines.clear();
  if ((count & 0xFFFF) != 0) BindParameters(count, definitions, buffer);
  TDataCursor* result = nullptr;
  bool done = false;
  try {
    done = Query->Execute(result);
  } catch (const EMathError& e) {
    // Arithmetic that leaves its type fails the statement like any other execution failure.
    RaiseExecutionError(e.what());
  }
  ExecutionSeconds = Query->ExecutionSeconds;
  RowsAffected = Query->RowsAffected;
  if (completed != nullptr) *completed = done;
  if (planText != nullptr) {
    planText->clear();
    if (GeneratePlan)
      for (size_t i = 0; i < PlanLines.size(); ++i) {
        if (i > 0) *planText += "\r\n";
        *planText += PlanLines[i];
      }
  }
  return result;
}

TDataCursor* TQueryStatement::GetResultCursor() const { return Query->ResultCursor; }

void TQueryStatement::RaiseExecutionError(const std::string& message) {
  GetDataEngine().RaiseError(TABRA_SQLEXEC,
                             {.Database = Database->GetDatabaseName(), .Message = message});
}

void TQueryStatement::AddParameter(TExpToken* parameter) { ParameterMarkers.push_back(parameter); }

void* TQueryStatement::CreateSubQuery(void* parent) {
  auto query = std::make_unique<TDataQuery>(this);
  query->RequestLive = true;
  query->SubQueryRole = TSubQueryRole::In;
  return static_cast<TDataQuery*>(parent)->AddSubQuery(std::move(query));
}

std::string TQueryStatement::ParseSubQuery(TExpressionParser& parser, void* subQuery,
                                           void* parent) {
  (void)parser;
  auto* query = static_cast<TDataQuery*>(subQuery);
  query->ParseStatement(static_cast<TDataQuery*>(parent));
  return RemoveLineBreaks(query->StatementText);
}

}  // namespace tb
