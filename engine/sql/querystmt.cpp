// The statement front end: preparing one statement and binding its parameter markers.
#include "engine/sql/querystmt.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/lockwait.h"
#include "engine/storage/convert/textutil.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {
constexpr const char* kStatementContext = "SQL statement";

// The table objects a query and its nested queries read, each once. False when a source has
// no open cursor yet: its reads would lock on their own, and a statement must not wait for one
// table's lock while it holds another's.
bool CollectSourceTables(const TDataQuery& query, std::vector<TDataTable*>& tables) {
  auto add = [&](const TSourceTable& source) {
    TDataTable* table = source.Cursor != nullptr ? source.Cursor->Table() : nullptr;
    if (table == nullptr) return false;
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    return true;
  };
  for (const auto& source : query.SourceTables)
    if (!add(*source)) return false;
  for (const auto& source : query.IdentityTables)
    if (!add(*source)) return false;
  for (const auto& sub : query.SubQueries)
    if (!CollectSourceTables(*sub, tables)) return false;
  for (const auto& operand : query.SetQueries)
    if (!CollectSourceTables(*operand, tables)) return false;
  return true;
}

// A SELECT holds the read locks of every table it reads from start to end: the rows come from
// one committed state of each table (another process's commit waits for the statement), and
// the statement's many reads and join probes take no lock and make no change check of their
// own; each table is checked for other processes' changes once, when its lock is taken.
//
// The locks are taken all or nothing, in one order (lock file, then slot), each without
// waiting: when one is refused, those taken are let go and the whole set is tried again after
// the read-lock wait, within the read-lock retries. So the statement never waits for a lock
// while holding another, and a writer that holds one of the tables and waits for another can
// always go on. A live result is read after Execute returns, and data changes lock for
// writing, so neither holds.
//
// A SELECT INTO holds as well: the table it writes was made and opened exclusively when the
// statement was prepared, so writing its rows takes no lock another process could hold, and
// the statement still never waits while it holds.
class TStatementReadHold {
public:
  explicit TStatementReadHold(const TDataQuery& query) {
    if (query.StatementKind != TStatementKind::Select || query.ResultLive) return;
    std::vector<TDataTable*> tables;
    if (!CollectSourceTables(query, tables)) return;
    std::erase_if(tables, [](TDataTable* t) { return t->LockSlot() == nullptr; });
    if (tables.empty()) return;
    std::sort(tables.begin(), tables.end(), [](TDataTable* a, TDataTable* b) {
      const TDataTableLocks& x = *a->LockSlot();
      const TDataTableLocks& y = *b->LockSlot();
      const int byFile = x.Owner().LockFileName().compare(y.Owner().LockFileName());
      return byFile != 0 ? byFile < 0 : x.SlotNumber() < y.SlotNumber();
    });
    TDataEngine& engine = GetDataEngine();
    if (!RetryLocking(engine.TableReadLockRetryCount, engine.TableReadLockWaitTime,
                      [&] { return TryTakeAll(tables); })) {
      engine.RaiseError(TABRA_READLOCK, {.Database = tables.front()->GetDatabaseName(),
                                         .Table = tables.front()->GetDisplayName()});
    }
    // Every lock is in place: now each table this hold locked is checked for changes, and the
    // table objects count the hold, so that their reads neither lock nor check again.
    try {
      for (THeld& held : held_) {
        held.Table->HoldReadLock();
        held.Counted = true;
        if (held.Took) held.Table->CheckForChanges();
      }
    } catch (...) {
      ReleaseQuietly();
      throw;
    }
  }
  // After the statement ran: a refused unlock is the statement's error.
  void Release() {
    std::vector<THeld> held = std::exchange(held_, {});
    TFirstError errors;
    for (const THeld& h : held) errors.Run([&] { ReleaseOne(h); });
    errors.Rethrow();
  }
  // On a failure the statement's own error is the one reported.
  ~TStatementReadHold() { ReleaseQuietly(); }
  TStatementReadHold(const TStatementReadHold&) = delete;
  TStatementReadHold& operator=(const TStatementReadHold&) = delete;

private:
  struct THeld {
    TDataTable* Table = nullptr;
    bool Took = false;     // this hold took the slot's read byte
    bool Counted = false;  // the table object counts the hold
  };

  // One pass over the tables in order; on a refusal what this pass took goes back.
  bool TryTakeAll(const std::vector<TDataTable*>& tables) {
    held_.clear();
    held_.reserve(tables.size());
    try {
      for (TDataTable* table : tables) {
        TDataTableLocks& slot = *table->LockSlot();
        // A slot this session holds already (a transaction, a write) keeps its own owner.
        const bool mine = slot.HasAnyLock();
        if (!mine && !slot.TryReadLock()) {
          ReleaseQuietly();
          return false;
        }
        held_.push_back({.Table = table, .Took = !mine});
      }
    } catch (...) {
      ReleaseQuietly();
      throw;
    }
    return true;
  }

  static void ReleaseOne(const THeld& held) {
    if (held.Counted) held.Table->ReleaseReadLockHold();
    if (held.Took) held.Table->LockSlot()->ReadUnlock();
  }

  void ReleaseQuietly() noexcept {
    std::vector<THeld> held = std::exchange(held_, {});
    for (const THeld& h : held) SwallowError([&] { ReleaseOne(h); });
  }

  std::vector<THeld> held_;
};

}  // namespace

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

int64_t EstimatedCursorBytes(const TDataCursor& cursor) {
  int64_t bytes = int64_t(sizeof(TDataCursor));
  if (!cursor.IsOpen()) return bytes;
  // The current, edit and navigation records, and one index page.
  bytes += 3 * int64_t(std::max(cursor.GetRecordSize(), 0));
  if (const TDataTable* table = cursor.Table()) bytes += std::max(table->GetIndexPageSize(), 0);
  return bytes + int64_t(cursor.GetFieldCount()) * int64_t(sizeof(TFieldDefinition));
}

namespace {

// Expression nodes as the parser makes them: the node, its share of its parent's argument
// list and the heap's own bookkeeping; a literal's value (fitted) besides.
constexpr int64_t kNodeBytes = int64_t(sizeof(TExpToken)) + 48;
// A canned result's table object with its file objects, key descriptions and the headers its
// files keep in memory.
constexpr int64_t kResultTableBytes = int64_t(sizeof(TDataTable)) + 48 * 1024;
// The window of a result that lies on disk (spillfile.h).
constexpr int64_t kSpilledResultBytes = int64_t(1) << 20;

// The files of a canned result's table that keep their bytes in memory until they spill (nil
// for a file of another kind, all nil while the result is closed).
std::array<TSpillFile*, 3> SpillingFiles(const TDataCursor& result) {
  const TDataTable* table = result.Table();
  if (table == nullptr) return {};
  auto spilling = [](const TEngineFile& file) { return dynamic_cast<TSpillFile*>(file.File()); };
  return {spilling(table->DataFile()), spilling(table->IndexFile()), spilling(table->BlobFile())};
}

// The memory a canned result's rows hold: what its spilling files hold in memory, and a window
// once any of them lies on disk; for files of another kind, its rows while they are within the
// spill limit, else the window.
int64_t ResultRowBytes(const TDataCursor& result) {
  int64_t bytes = 0;
  bool spilling = false;
  bool onDisk = false;
  for (TSpillFile* file : SpillingFiles(result)) {
    if (file == nullptr) continue;
    spilling = true;
    if (file->Spilled()) onDisk = true;
    else bytes += file->MemoryBytes();
  }
  if (spilling) return bytes + (onDisk ? kSpilledResultBytes : 0);
  const int64_t rows =
      int64_t(std::max(result.GetRecordCount(), 0)) * int64_t(std::max(result.GetRecordSize(), 0));
  return rows <= GetSpillLimit() ? rows : kSpilledResultBytes;
}

// The canned results of the query and of its subqueries and set queries, each in turn.
template <class F>
void ForEachCannedResult(const TDataQuery& query, F&& visit) {
  if (const TDataCursor* result = query.CannedResult.get()) visit(*result);
  for (const auto* list : {&query.SubQueries, &query.SetQueries}) {
    for (const auto& nested : *list) ForEachCannedResult(*nested, visit);
  }
}

int64_t QueryBytes(const TDataQuery& query) {
  int64_t bytes = int64_t(sizeof(TDataQuery));
  for (const auto* list : {&query.SourceTables, &query.IdentityTables}) {
    for (const auto& source : *list) {
      bytes += int64_t(sizeof(TSourceTable)) + int64_t(source->RecordBuffer.capacity()) +
               int64_t(source->Fields.capacity() * sizeof(TFieldDefinition));
      if (source->Cursor != nullptr) bytes += EstimatedCursorBytes(*source->Cursor);
    }
  }
  bytes += int64_t((query.ResultFields.size() + query.HiddenResultFields.size()) *
                   (sizeof(TResultField) + 32));
  if (const TDataCursor* result = query.CannedResult.get()) {
    bytes += EstimatedCursorBytes(*result) + kResultTableBytes;
    if (result->IsOpen()) bytes += ResultRowBytes(*result);
  }
  for (const auto* list : {&query.SubQueries, &query.SetQueries}) {
    for (const auto& nested : *list) bytes += QueryBytes(*nested);
  }
  return bytes;
}

}  // namespace

int64_t TQueryStatement::EstimatedBytes() const {
  int64_t bytes = int64_t(sizeof(TQueryStatement) + sizeof(TExpressionParser) +
                          sizeof(TExpressionVerifier));
  bytes += int64_t(Parser->TextBytes()) + int64_t(Parser->NodesMade()) * kNodeBytes;
  if (Query) bytes += QueryBytes(*Query);
  for (const std::string& line : PlanLines) bytes += int64_t(line.capacity());
  return bytes;
}

int64_t TQueryStatement::ResultRowsBytes() const {
  int64_t bytes = 0;
  if (Query) {
    ForEachCannedResult(*Query, [&](const TDataCursor& result) {
      if (result.IsOpen()) bytes += ResultRowBytes(result);
    });
  }
  return bytes;
}

bool TQueryStatement::MoveResultsToDisk() {
  bool moved = true;
  if (Query) {
    ForEachCannedResult(*Query, [&](const TDataCursor& result) {
      for (TSpillFile* file : SpillingFiles(result)) {
        if (file != nullptr && !file->MoveToDisk()) moved = false;
      }
    });
  }
  return moved;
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

void TQueryStatement::ForgetPreparedStatement() {
  // The markers point into the old query's trees: they go first. Freeing the old query closes
  // its cursors and frees its result.
  ParameterMarkers.clear();
  ParameterCount = 0;
  remoteResult_.reset();
  Query = std::make_unique<TDataQuery>(this);
  Query->MaxRowCount = MaxRowCount;
  StatementKind = TStatementKind::None;
  ResultLive = false;
  ResultIsSourceCursor = false;
  SelectStar = false;
  TableName.clear();
  RowsAffected = 0;
  ExecutionSeconds = 0;
  PlanLines.clear();
  prepared_ = false;
  // Nor does it keep the text and the count of nodes made for it.
  Parser->ClearText();
}

void TQueryStatement::Prepare(std::string_view text, uint32_t firstLine, uint32_t firstColumn) {
  // A new text replaces everything the statement kept of the one before: the model, its
  // cursors and result, the markers and every field Prepare and Execute fill. Reusing a query
  // that has run (or failed half-way through a parse) would keep the old statement in it.
  ForgetPreparedStatement();
  if (TDataDirectory* directory = Database->GetDataDirectory();
      directory != nullptr && directory->IsRemote())
    return PrepareRemote(*directory, text, firstLine, firstColumn);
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
  try {
    PrepareQuery();
  } catch (...) {
    // The half-built query stays (its errors may point into it) but reports no kind.
    StatementKind = TStatementKind::None;
    throw;
  }
}

void TQueryStatement::PrepareQuery() {
  Query->ParseStatement(nullptr);
  Parser->ForgetNodeDepths();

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
  prepared_ = true;
}

void TQueryStatement::BindParameters(std::span<const TStatementParam> params) {
  for (size_t i = 0; i < params.size() && i < ParameterMarkers.size(); ++i) {
    TExpToken& node = *ParameterMarkers[i];
    const TStatementParam& param = params[i];
    // A length that no value buffer can hold is refused before anything is copied.
    if (param.Value.size() >= size_t(INT32_MAX)) GetDataEngine().RaiseError(TABRA_INVALIDBLOBLEN);
    const auto length = int32_t(param.Value.size());
    node.DataType = param.DataType;
    node.SubType = param.SubType;
    node.IsNull = param.IsNull ? 1 : 0;
    // A memo's text is followed by the zero byte its readers stop at.
    const bool memo = param.DataType == FLD_BLOB && param.SubType == FLDSUB_MEMO;
    node.SetValueSize(length + (memo ? 1 : 0));
    node.Scale = param.DataType == FLD_BLOB ? 0 : param.Scale;
    if (length > 0) std::memcpy(node.ValueData(), param.Value.data(), size_t(length));
    if (memo) node.ValueData()[length] = 0;
  }
}

void TQueryStatement::PrepareRemote(TDataDirectory& database, std::string_view text,
                                    uint32_t firstLine, uint32_t firstColumn) {
  if (remote_ == nullptr)
    remote_ = database.Session().CheckedRemoteLink().NewStatement(database.RemoteHandle());
  const TRemotePreparedStatement p =
      remote_->Prepare(std::string(text), RequestLive, MaxRowCount, int32_t(firstLine),
                       int32_t(firstColumn));
  StatementKind = static_cast<TStatementKind>(p.Kind);
  ResultLive = p.ResultLive;
  ParameterCount = p.ParameterCount;
  TableName = p.TableName;
  prepared_ = true;
}

TDataCursor* TQueryStatement::ExecuteRemote(std::span<const TStatementParam> params,
                                            bool* completed) {
  remoteResult_.reset();
  TDataDirectory& database = *Database->GetDataDirectory();
  // A transaction statement runs on the server's database; this one keeps the state it
  // leaves, as a transaction begun here does, without a request of its own. A COMMIT or a
  // ROLLBACK ends it here whatever the server answered: a commit that fails there rolls back.
  auto endTransaction = ScopeExit([&] {
    if (StatementKind == TStatementKind::Commit) database.Commit({}, true);
    if (StatementKind == TStatementKind::Rollback) database.Rollback(true);
  });
  // A table statement's reports come from the server. A data statement's abortable progress
  // is not asked for: each report would cost a round trip, for every statement.
  TRemoteReports reports{.Progress = ProgressCallback,
                         .SteppedProgress = MaintenanceProgressCallback,
                         .Log = LogCallback,
                         .DataLost = {}};
  if (DataLostCallback) {
    reports.DataLost = [this](int32_t cause, const std::string& context, bool& stopAsking,
                              bool& continueOn) {
      DataLostCallback(cause, context, continueOn, stopAsking);
    };
  }
  const TRemoteExecutedStatement e = remote_->Execute(params, GeneratePlan, reports);
  if (StatementKind == TStatementKind::StartTransaction) database.StartTransaction(true);
  ExecutionSeconds = e.Seconds;
  RowsAffected = e.RowsAffected;
  if (GeneratePlan) {
    size_t start = 0;
    while (start < e.Plan.size()) {
      size_t end = e.Plan.find('\n', start);
      if (end == std::string::npos) end = e.Plan.size();
      std::string line = e.Plan.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      PlanLines.push_back(std::move(line));
      start = end + 1;
    }
  }
  if (completed != nullptr) *completed = true;
  if (StatementKind != TStatementKind::Select) return nullptr;
  auto result = std::make_unique<TDataCursor>(database);
  result->OpenRemoteResult(remote_->ResultCursor(*result), remote_->ResultTableName());
  remoteResult_ = std::move(result);
  return remoteResult_.get();
}

TDataCursor* TQueryStatement::Execute(std::span<const TStatementParam> params, bool* completed) {
  PlanLines.clear();
  // A statement whose last preparation failed has nothing to run (its query is half built).
  if (!prepared_) RaiseExecutionError(SStatementNotPrepared);
  if (remote_ != nullptr) return ExecuteRemote(params, completed);
  if (!params.empty()) BindParameters(params);
  TDataCursor* result = nullptr;
  bool done = false;
  try {
    TStatementReadHold hold(*Query);
    done = Query->Execute(result);
    hold.Release();
  } catch (const EMathError& e) {
    // Arithmetic that leaves its type fails the statement like any other execution failure.
    RaiseExecutionError(e.what());
  }
  ExecutionSeconds = Query->ExecutionSeconds;
  RowsAffected = Query->RowsAffected;
  if (completed != nullptr) *completed = done;
  return result;
}

TDataCursor* TQueryStatement::GetResultCursor() const {
  return remote_ != nullptr ? remoteResult_.get() : Query->ResultCursor;
}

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
