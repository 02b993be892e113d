// The front end of one SQL statement: created on one database, it takes the text of exactly one
// statement, parses and prepares it with its own parser and verifier, and binds positional
// parameter values to the "?" markers found in the text.
//
// A script of several statements is split by the query component; each statement gets its own
// TQueryStatement, and Prepare is told the line and column at which the statement starts inside
// the script so that every error position refers to the script.
//
// Ownership: the statement owns its parser, verifier, query (which owns every nested query and
// record) and plan lines. ParameterMarkers points into the query's expression trees. The
// database and the table resolver are not owned and must outlive the statement. A failed
// Prepare leaves the statement unusable; the caller frees it.
//
// Execute runs the prepared statement on the core database object of its TStatementDatabase
// (the executor: sqlexecute.cpp and the units beside it). The result cursor of a SELECT is the
// query's: the statement frees it (or, for a live result, the source table's cursor) with the
// query.
//
// Used by one thread at a time, the thread of its session; callbacks are called synchronously on
// that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expparser.h"
#include "engine/expr/expverify.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresolver.h"
#include "engine/storage/base/safeobject.h"

namespace tb {

// Callback routines; each is stored with an opaque data object handed back on every call. An
// unset routine is not called.
using TQueryProgressRoutine = void (*)(void* data, int32_t percentDone, bool& abort);
using TProgressRoutine = void (*)(void* data, int32_t percentDone);
using TMaintenanceProgressRoutine = void (*)(void* data, const std::string& step,
                                             int32_t percentDone);
using TDataLostRoutine = void (*)(void* data, int32_t cause, const std::string& context,
                                  bool& continueOn, bool& stopAsking);
using TLogRoutine = void (*)(void* data, const std::string& text);

template <class Routine>
struct TStatementCallback {
  void* Data = nullptr;
  Routine Call = nullptr;
};

class TQueryStatement : public TSafeObject, private TExpressionStatementLink {
public:
  // Registers with `database` (AddStatement), then creates the query, the parser and the
  // verifier. `database` must not be nil.
  explicit TQueryStatement(TStatementDatabase* database);
  // Unregisters from the database, then frees the query, the markers, the parser, the
  // verifier and the plan lines.
  ~TQueryStatement() override;

  // --- Fields -------------------------------------------------------------------------------
  TStatementDatabase* const Database;
  std::unique_ptr<TExpressionParser> Parser;
  std::unique_ptr<TExpressionVerifier> Verifier;
  std::unique_ptr<TDataQuery> Query;
  int32_t ParameterCount = 0;            // markers found by the last Prepare
  std::vector<TExpToken*> ParameterMarkers;  // in order of appearance; nodes owned by Query
  TStatementCallback<TQueryProgressRoutine> QueryProgressCallback;
  TStatementCallback<TProgressRoutine> ProgressCallback;
  TStatementCallback<TMaintenanceProgressRoutine> MaintenanceProgressCallback;
  TStatementCallback<TDataLostRoutine> DataLostCallback;
  TStatementCallback<TLogRoutine> LogCallback;
  TStatementKind StatementKind = TStatementKind::None;
  double ExecutionSeconds = 0;
  bool RequestLive = false;              // set before Prepare: an updatable SELECT result
  int32_t MaxRowCount = -1;              // -1 no limit
  bool ResultLive = false;               // after Prepare
  bool ResultIsSourceCursor = false;
  bool SelectStar = false;
  std::string TableName;                 // after Prepare: the table the statement works on
  int32_t RowsAffected = 0;
  bool GeneratePlan = false;
  std::vector<std::string> PlanLines;

  // --- Operations ---------------------------------------------------------------------------
  // Does nothing when n equals MaxRowCount; else stores it in the statement and its query.
  void SetMaxRowCount(int32_t n);

  // Describes the tables the statement names during Prepare. Without one, Prepare builds and
  // checks the model from the text alone: column references stay unresolved and the checks
  // that need result columns (ORDER BY and GROUP BY names and numbers, DISTINCT and BLOB
  // columns) are left to the executor's preparation.
  void SetTableResolver(TSourceTableResolver* resolver) { tableResolver_ = resolver; }
  TSourceTableResolver* TableResolver() const { return tableResolver_; }

  // Parses and prepares one statement. `firstLine` and `firstColumn` are the 1-based position
  // of the text's first character in the caller's script. Raises engine error 11949 with the
  // line and column of the offending token on bad text.
  void Prepare(std::string_view text, uint32_t firstLine = 1, uint32_t firstColumn = 1);

  // Binds parameter values to the markers in order: for i below both `count` (its low 16 bits)
  // and the number of markers, marker i takes the type of definitions[i] and its value from
  // `buffer` at the definition's Offset: a flag byte (0 NULL, 1 a value), then PhysicalSize
  // bytes; for a BLOB, after the flag byte a 32-bit length L and the address of the L bytes
  // (a native pointer, unaligned). Markers beyond the definitions keep their NULL value;
  // definitions beyond the markers are ignored.
  void BindParameters(uint32_t count, const TFieldDefinition* const* definitions,
                      const uint8_t* buffer);

  // Binds the parameters (when the low 16 bits of `count` are not 0), executes the prepared
  // statement and fills ExecutionSeconds and RowsAffected. Returns the result cursor of a
  // SELECT (else nil); `planText` gets PlanLines joined by CR LF when `generatePlan`. False
  // in `completed` when the query-progress callback cancelled (a SELECT keeps its rows).
  TDataCursor* Execute(uint32_t count = 0, const TFieldDefinition* const* definitions = nullptr,
                       const uint8_t* buffer = nullptr, bool generatePlan = false,
                       std::string* planText = nullptr, bool* completed = nullptr);
  // The query's result cursor, or nil.
  TDataCursor* GetResultCursor() const;

  // Engine error 11950 "SQL execution error - %s" with the database name as its context.
  [[noreturn]] void RaiseExecutionError(const std::string& message);

  void SetQueryProgressCallback(void* data, TQueryProgressRoutine routine) {
    QueryProgressCallback = {data, routine};
  }
  void SetProgressCallback(void* data, TProgressRoutine routine) {
    ProgressCallback = {data, routine};
  }
  void SetMaintenanceProgressCallback(void* data, TMaintenanceProgressRoutine routine) {
    MaintenanceProgressCallback = {data, routine};
  }
  void SetDataLostCallback(void* data, TDataLostRoutine routine) {
    DataLostCallback = {data, routine};
  }
  void SetLogCallback(void* data, TLogRoutine routine) { LogCallback = {data, routine}; }

  // Sets the statement name ("SELECT SQL statement", ...) in both parser and verifier.
  void SetStatementName(const std::string& name);

private:
  // TExpressionStatementLink: markers and IN (SELECT ...) for the expression grammar.
  void AddParameter(TExpToken* parameter) override;
  void* CreateSubQuery(void* parent) override;
  std::string ParseSubQuery(TExpressionParser& parser, void* subQuery, void* parent) override;

  TSourceTableResolver* tableResolver_ = nullptr;
};

}  // namespace tb
