// An SQL statement of a remote session: the server keeps the statement object on one of the
// session's databases; this object keeps its handle and what the server told about it.
//
// Prepare sends the text and decodes the reply: the statement kind, the parser's result flags,
// the parameter count and, for a SELECT, the result cursor the server already holds (its
// database, handle, kind, table description, position, active index and, for a live result
// that does not show every column, its own field definitions). Execute sends the values of its
// parameter markers, runs it and answers the server's callbacks through the hooks below; the
// result cursor is then read with the cursor requests by its handle.
//
// Ownership: the statement frees its server statement when destroyed (errors dropped: the
// server frees it with the session). The session must outlive it. Threading: the session's
// thread; the hooks run on it, inside Execute.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/remote/remotecursor.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {

class TRemoteMessage;
class TRemoteSession;

// The result cursor of a prepared SELECT as the server describes it.
struct TRemoteResultCursor {
  bool Live = false;
  std::string DatabaseName;      // live results
  uint32_t DatabaseHandle = 0;   // live results, from servers answering clients of 4.24 or later
  uint32_t Handle = 0;
  std::string TableName;
  bool Exclusive = false;
  bool TemporaryTable = false;
  bool ResultCursor = false;
  bool CannedResult = false;
  // Sent with the first cursor of the session on the table, and always for a canned result.
  std::optional<TRemoteTableDescription> Table;
  TRemotePosition Position;
  int32_t ActiveIndex = 0;
  // A live result that does not show every column: its own definitions, each computed one with
  // its streamed expression (empty for the others).
  std::vector<TFieldDefinition> FieldDefs;
  std::vector<std::vector<uint8_t>> Expressions;
};

// The prepare reply.
struct TRemotePrepared {
  uint8_t Kind = 0;              // statement kind (1 SELECT, 2 INSERT, ...)
  bool ResultLive = false;
  bool SecondFlag = false;       // the parser's result flags, as the server forwards them
  bool ThirdFlag = false;
  int32_t ParameterCount = 0;
  std::optional<TRemoteResultCursor> Result;  // SELECT only
  std::string TargetTable;       // statements other than SELECT
};

// The execute reply.
struct TRemoteExecuted {
  double Seconds = 0;
  int32_t RowsAffected = 0;
  std::string Plan;              // when asked for
  std::optional<TRemotePosition> Position;  // of a SELECT's result cursor
  std::vector<std::string> TransactionTables;  // START TRANSACTION
};

class TRemoteStatement {
public:
  // A new statement on the database handle.
  TRemoteStatement(TRemoteSession& session, uint32_t database);
  ~TRemoteStatement();
  TRemoteStatement(const TRemoteStatement&) = delete;
  TRemoteStatement& operator=(const TRemoteStatement&) = delete;

  uint32_t Handle() const { return handle_; }

  // Prepares the text (11949 with line and column for bad text). `maxRows` -1 for no limit.
  const TRemotePrepared& Prepare(const std::string& sql, bool live = false, int32_t maxRows = -1,
                                 int32_t line = 1, int32_t column = 1);
  const TRemotePrepared& Prepared() const { return prepared_; }

  // --- Hooks for Execute: a set hook asks the server for its kind of callback ------------------
  // Progress of a data statement; set abort to stop it.
  std::function<void(int32_t percent, bool& abort)> OnQueryProgress;
  // Progress of a table statement (optimize, export, import, alter, create index).
  std::function<void(int32_t percent)> OnProgress;
  // Stepped progress and log lines of verify, repair and upgrade.
  std::function<void(const std::string& step, int32_t percent)> OnSteppedProgress;
  std::function<void(const std::string& text)> OnLog;
  // A change that loses data asks whether to go on.
  std::function<void(int32_t cause, const std::string& context, bool& continueOn,
                     bool& stopAsking)>
      OnDataLost;

  // Runs the prepared statement with the values of its parameter markers, in their order
  // (sent as the parameter block: count, a field definition each, then each value's slot and,
  // for a BLOB or memo, its bytes).
  TRemoteExecuted Execute(std::span<const TStatementParam> params, bool wantPlan = false);
  // Runs the prepared statement without parameters.
  TRemoteExecuted Execute(bool wantPlan = false) { return Execute({}, wantPlan); }
  // Saves the result of the statement as it ran as the table of the database the server knows
  // by that name (empty: the statement's own); no progress reports.
  void SaveResult(const std::string& database, const std::string& table);

private:
  // A live result is a cursor of the session on its table: counted as the session's cursors
  // are, so that the server's descriptions of that table are read as it sends them.
  void ForgetLiveResult();

  TRemoteSession& session_;
  uint32_t database_;
  uint32_t handle_ = 0;
  TRemotePrepared prepared_;
  // The prepared text is a SELECT that writes no table (no INTO): running it again changes
  // nothing.
  bool readsOnly_ = false;
  bool counted_ = false;
  uint32_t countedDatabase_ = 0;
  std::string countedTable_;
};

}  // namespace tb
