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
// database and the table resolver are not owned and must outlive the statement. Every Prepare
// starts from a fresh query and clears what the text before left (its result cursor included):
// a statement prepared again runs the new text only. A failed Prepare leaves nothing to run:
// Execute raises 11950 until a Prepare succeeds.
//
// Execute runs the prepared statement on the core database object of its TStatementDatabase
// (the executor: sqlexecute.cpp and the units beside it). The result cursor of a SELECT is the
// query's: the statement frees it (or, for a live result, the source table's cursor) with the
// query.
//
// On a database of a remote session the server prepares and runs the text (through the session's
// link): Prepare fills the kind, the parameter count and the table name from its reply, and
// Execute hands out a cursor of this process over the server's result. Parameter values travel
// with the request; the reports while the statement runs are not sent.
//
// Used by one thread at a time, the thread of its session; callbacks are called synchronously on
// that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/expr/expparser.h"
#include "engine/expr/expverify.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresolver.h"
#include "engine/storage/base/safeobject.h"

namespace tb {

// The statement's reports while it runs. An empty one is not called.
using TQueryProgressCallback = std::function<void(int32_t percentDone, bool& abort)>;
using TProgressCallback = std::function<void(int32_t percentDone)>;
using TMaintenanceProgressCallback =
    std::function<void(const std::string& step, int32_t percentDone)>;
using TDataLostCallback = std::function<void(int32_t cause, const std::string& context,
                                             bool& continueOn, bool& stopAsking)>;
using TLogCallback = std::function<void(const std::string& text)>;

// Execute's message for a statement without a successful Prepare.
inline constexpr const char* SStatementNotPrepared =
    "The statement was not prepared for execution";

// An estimate of the memory a cursor holds, in bytes: the object and, while it is open, its
// record buffers, its index page and its field definitions.
int64_t EstimatedCursorBytes(const TDataCursor& cursor);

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
  TQueryProgressCallback QueryProgressCallback;
  TProgressCallback ProgressCallback;
  TMaintenanceProgressCallback MaintenanceProgressCallback;
  TDataLostCallback DataLostCallback;
  TLogCallback LogCallback;
  TStatementKind StatementKind = TStatementKind::None;
  double ExecutionSeconds = 0;
  bool RequestLive = false;              // set before Prepare: an updatable SELECT result
  int32_t MaxRowCount = -1;              // -1 no limit
  bool ResultLive = false;               // after Prepare
  bool ResultIsSourceCursor = false;
  bool SelectStar = false;
  std::string TableName;                 // after Prepare: the table the statement works on
  int32_t RowsAffected = 0;
  bool GeneratePlan = false;             // set before Execute: PlanLines are collected
  std::vector<std::string> PlanLines;    // after Execute, one entry a line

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

  // Binds parameter values to the markers in order: marker i takes the type and value of
  // params[i]. Markers beyond the values keep their NULL value; values beyond the markers are
  // ignored.
  void BindParameters(std::span<const TStatementParam> params);

  // Binds the parameters (when there are any), executes the prepared statement and fills
  // ExecutionSeconds, RowsAffected and, when GeneratePlan, PlanLines. Returns the result cursor
  // of a SELECT (else nil): the statement's, which a caller only borrows until the statement
  // is freed or runs again. False in `completed` when the query-progress callback cancelled (a
  // SELECT keeps its rows).
  TDataCursor* Execute(std::span<const TStatementParam> params = {}, bool* completed = nullptr);
  // The query's result cursor, or nil; borrowed like Execute's.
  TDataCursor* GetResultCursor() const;

  // Writes the rows of the executed SELECT's result, as its cursor sees them, as `tableName`
  // in `database` (an existing table of that name is replaced; the copy takes the name only
  // when whole), with the result's indexes where they fit. With `reportProgress` the
  // statement's ProgressCallback hears the percentage done. 11950 without a result
  // (querysave.cpp).
  void SaveToTable(TDataDirectory& database, const std::string& tableName, bool reportProgress);
  // A statement of a remote session's database: the server saves the result of the statement
  // as it ran as `tableName` of the database it knows by `database` (empty: the statement's
  // own), and the answer is true. False, with nothing done, for a statement run here.
  bool SaveResultOnServer(const std::string& database, const std::string& tableName);

  // Frees the query of the text prepared before and clears every field it left, so that the
  // statement is as a new one is before its first Prepare: its cursors, its result and every
  // table they held are closed. Execute raises 11950 until the next Prepare.
  void ForgetPreparedStatement();

  // An estimate of the memory the statement holds, in bytes, from sizes the engine knows: the
  // objects of the statement and of each query, the parser's copy of the text, the expression
  // nodes made for it, the cursors of its tables (EstimatedCursorBytes) and its result cursor
  // with, for a canned result, what its rows hold in memory (ResultRowsBytes).
  int64_t EstimatedBytes() const;
  // What the rows of the statement's canned results (its own, its subqueries' and set
  // queries') hold in memory: the memory of the files they lie in while those are in memory (a
  // result past the spill limit, or past the room its thread had, TSpillRoom, lies on disk),
  // and a window of a result on disk.
  int64_t ResultRowsBytes() const;
  // The rows of those results that are in memory moved to disk, for a caller that wants the
  // memory back (a file of a result no larger than a window on disk stays, TSpillFile::
  // MoveToDisk); they read as before. False when a disk refused some (they stay in memory).
  bool MoveResultsToDisk();

  // Engine error 11950 "SQL execution error - %s" with the database name as its context.
  [[noreturn]] void RaiseExecutionError(const std::string& message);

  // Sets the statement name ("SELECT SQL statement", ...) in both parser and verifier.
  void SetStatementName(const std::string& name);

private:
  // TExpressionStatementLink: markers and IN (SELECT ...) for the expression grammar.
  void AddParameter(TExpToken* parameter) override;
  void* CreateSubQuery(void* parent) override;
  std::string ParseSubQuery(TExpressionParser& parser, void* subQuery, void* parent) override;

  // Prepare's steps from the parse on; sets prepared_ when all went well.
  void PrepareQuery();
  // Prepare and Execute of a remote session's database.
  void PrepareRemote(TDataDirectory& database, std::string_view text, uint32_t firstLine,
                     uint32_t firstColumn);
  TDataCursor* ExecuteRemote(std::span<const TStatementParam> params, bool* completed);

  TSourceTableResolver* tableResolver_ = nullptr;
  bool prepared_ = false;  // the last Prepare succeeded
  // A remote session's database: the server's statement, and the cursor over its result
  // (declared after the statement: it goes first).
  std::unique_ptr<TStatementRemote> remote_;
  std::unique_ptr<TDataCursor> remoteResult_;
};

}  // namespace tb
