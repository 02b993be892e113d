// The query component: script splitting, preparation, execution of every statement of a
// script with its parameters and events, and the dataset over the last result.
#include "engine/components/tabraquery.h"

#include <exception>

#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablemaint.h"
#include "platform/db/dberror.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// A name the wire carries to the server: a short string of at most 255 characters.
constexpr size_t kMaxNameLength = 255;

// The length of the SQL text the lines make (each followed by CR LF), without building it.
size_t SQLTextLength(const std::vector<std::string>& lines) {
  // Must count exactly what SQLText builds, because the run compares script positions with this
  // length to see whether text is left. The lines "SELECT 1;" and "SELECT 2" give 9 + 2 + 8 + 2 =
  // 21.
  size_t length = 0;
  for (const std::string& line : lines) length += line.size() + 2;
  return length;
}

}  // namespace

// ---------------------------------------------------------------- the master link

// The query's link to its master data source.
class TTabraQueryDataLink : public TDetailDataLink {
 public:
  explicit TTabraQueryDataLink(TTabraQuery& query) : query_(query) {}

 protected:
  // Re-run the query on a master that opened, closed or moved to another record.
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void CheckBrowseMode() override;
  TDataSet* DetailDataSet() const override;

 private:
  TTabraQuery& query_;
};

// RefreshParams looks at the master itself: one that has just closed is no longer active, so the
// query then stays open on the rows it has.
void TTabraQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.RefreshParams();
}

void TTabraQueryDataLink::RecordChanged(TField* field) {
  // Only a change of the whole record (no particular field) re-runs the query.
  if (field == nullptr && query_.Active()) query_.RefreshParams();
}

void TTabraQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

TDataSet* TTabraQueryDataLink::DetailDataSet() const { return &query_; }

// ---------------------------------------------------------------- life

TTabraQuery::TTabraQuery(TComponent* owner)
    : TTabraDBDataSet(owner),
      params_(std::make_unique<TTabraParams>(this)),
      dataLink_(std::make_unique<TTabraQueryDataLink>(*this)) {}

// An exception that left a destructor would end the program, so an error while disconnecting is
// swallowed and the rest of the teardown still runs.
TTabraQuery::~TTabraQuery() {
  Destroying();
  SwallowError([&] { Disconnect(); });
  // The link goes first: it may still call back while detaching.
  dataLink_->SetDataSource(nullptr);
}

// ---------------------------------------------------------------- properties

std::string TTabraQuery::SQLText() const {
  std::string text;
  for (const std::string& line : sql_) text += line + "\r\n";
  return text;
}

// Disconnect comes before the new lines are stored, so the old result is closed and its statement
// freed while the query still holds the text they came from.
void TTabraQuery::SetSQL(const std::vector<std::string>& lines) {
  if (lines == sql_) return;
  Disconnect();
  sql_ = lines;
  SQLChanged();
}

// A line feed ends a line, and a carriage return right before it is dropped. "a\r\n\r\nb" gives
// "a", "" and "b"; a line feed at the very end adds no empty last line, and an empty text gives no
// lines at all.
void TTabraQuery::SetSQLText(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  SetSQL(lines);
}

TDataSource* TTabraQuery::DataSource() const { return dataLink_->DataSource(); }

// The circle is checked before the link is touched, so a refused source leaves the former one in
// place. Null skips the check and detaches the query.
void TTabraQuery::SetDataSource(TDataSource* value) {
  if (value != nullptr && IsLinkedTo(value)) DatabaseError(SQueryCircularLink, this);
  dataLink_->SetDataSource(value);
}

// A statement that is already prepared gets the new limit at once; PrepareStatement hands the
// stored value to later ones.
void TTabraQuery::SetMaxRowCount(int32_t value) {
  if (value == maxRowCount_) return;
  maxRowCount_ = value;
  if (statement_) statement_->SetMaxRowCount(value);
}

// Setting the value it already has is accepted even while the query is open, since the check for a
// closed query comes after the comparison.
void TTabraQuery::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  CheckInactive();
  readOnly_ = value;
}

bool TTabraQuery::GetCanModify() { return TTabraDBDataSet::GetCanModify() && !readOnly_; }

// ---------------------------------------------------------------- splitting the script

bool TTabraQuery::RebuildParams() const {
  // In the designer the parameters follow the text even when ParamCheck is off.
  return paramCheck_ || ComponentState().Contains(csDesigning);
}

// The position must go back to the start before parsing, or the new text would be entered at a
// place that belonged to the old one.
void TTabraQuery::SQLChanged() {
  position_ = TScriptPosition{};
  if (ComponentState().Contains(csReading)) {
    // Read from a stored form: the parameters come with it.
    ParseNextStatement(false);
    return;
  }
  Disconnect();
  ParseNextStatement(RebuildParams());
  DataEvent(dePropertyChange);
}

// Moves position_ past one statement and leaves its text in statementText_. savedPosition_ is
// taken at the top of each pass, so it ends up at the start of the statement that was kept, which
// is where aaRetry returns to.
void TTabraQuery::ParseNextStatement(bool rebuild) {
  const std::string text = SQLText();
  // Empty statements (";;", a leading ";") are passed over: the script goes on with the next
  // statement that says something, and only a text with nothing left ends up empty.
  do {
    savedPosition_ = position_;
    if (!rebuild) {
      statementText_ = params_->ParseSQL(text, position_, false);
      // In a do loop, continue jumps to the while condition, so blank statements are passed over
      // on this path too.
      continue;
    }
    // The new list is built apart from params_ so that values can be carried over by name before
    // the old list is cleared. Clearing first would lose what the program had set.
    TTabraParams fresh(this);
    statementText_ = fresh.ParseSQL(text, position_, true);
    fresh.AssignValues(*params_);
    params_->Clear();
    params_->Assign(&fresh);
  } while (Trim(statementText_).empty() && static_cast<size_t>(position_.Position) <= text.size());
}

// ---------------------------------------------------------------- preparing

void TTabraQuery::SetPrepared(bool value) {
  // A query that is already prepared returns here unchanged, so its statement can be run again
  // without being parsed anew. To prepare another statement, callers must first pass false.
  CheckInactive();
  if (value == Prepared()) return;
  if (!value) {
    // The statement goes before its database, because it was built on a pointer to that database.
    statement_.reset();
    statementDatabase_.reset();
    return;
  }
  // A text of blanks goes to the engine, whose parser refuses it with its coded error.
  if (sql_.empty()) DatabaseError(SNoSQLStatement, this);
  PrepareStatement();
}

// Everything is built in local variables and handed to the members only after the engine has
// accepted the text. If Prepare throws, both members are still null and Prepared stays false.
void TTabraQuery::PrepareStatement() {
  TDataDirectory* directory = Database() != nullptr ? EngineDirectoryOf(*Database()) : nullptr;
  if (directory == nullptr) DatabaseError(SDatabaseClosed, this);
  auto files = std::make_unique<TDirectoryStatementDatabase>(*directory);
  auto statement = std::make_unique<TQueryStatement>(files.get());
  statement->SetTableResolver(files.get());
  statement->RequestLive = requestLive_;
  statement->SetMaxRowCount(maxRowCount_);
  // The text is just one piece of the script, so the line and column where it starts go along with
  // it.
  statement->Prepare(statementText_, static_cast<uint32_t>(position_.StartLine),
                     static_cast<uint32_t>(position_.StartColumn));
  statementDatabase_ = std::move(files);
  statement_ = std::move(statement);
}

// The flag is raised first because it attaches the database, and PrepareStatement needs that
// database's directory. If preparing fails, the flag is lowered again, so no attachment is left
// behind.
void TTabraQuery::Prepare() {
  SetDBFlag(DB_FLAG_PREPARED, true);
  auto undo = ScopeFail([&] { SetDBFlag(DB_FLAG_PREPARED, false); });
  SetPrepared(true);
}

// SetPrepared refuses an open query, so this throws while a result is open; Disconnect closes
// first for that reason.
void TTabraQuery::UnPrepare() {
  SetPrepared(false);
  SetDBFlag(DB_FLAG_PREPARED, false);
}

void TTabraQuery::Disconnect() {
  Close();
  UnPrepare();
}

// Lowering the last raised flag also frees the statement, before the base class acts on the flag.
// With flags 0 and 1 raised (value 3), lowering flag 0 leaves 2 and keeps the statement; lowering
// flag 1 next leaves 0 and frees it.
bool TTabraQuery::SetDBFlag(int n, bool value) {
  if (!value) {
    const uint16_t others = static_cast<uint16_t>(DBFlags() & ~(1u << (n & 15)));
    if (others == 0 && statement_ != nullptr) {
      statement_.reset();
      statementDatabase_.reset();
    }
  }
  return TTabraDBDataSet::SetDBFlag(n, value);
}

// ---------------------------------------------------------------- running

TDataCursor* TTabraQuery::CreateHandle() {
  // When ExecSQL opens the dataset, the script has already run. Handing over its waiting cursor
  // keeps Open from executing every statement a second time.
  if (pendingResult_ != nullptr) return pendingResult_;
  return CreateResultCursor();
}

TDataCursor* TTabraQuery::CreateResultCursor() {
  if (sql_.empty()) DatabaseError(SNoSQLStatement, this);
  return ExecuteStatements();
}

// The open flag is raised for the whole run, so the database stays attached and the statement is
// not freed midway. A run without a SELECT result lowers it again, which frees the statement
// unless another flag, such as that of an explicit Prepare, is still raised.
void TTabraQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(DB_FLAG_OPEN, true);
  try {
    TDataCursor* result = CreateResultCursor();
    if (statement_ != nullptr && statement_->StatementKind == TStatementKind::Select &&
        result != nullptr) {
      pendingResult_ = result;
      // The cursor belongs to the statement, so the borrowed pointer is cleared as soon as Open
      // returns or throws. Left set, it would be handed out again at a later opening.
      auto clear = ScopeExit([&] { pendingResult_ = nullptr; });
      Open();
    } else {
      SetDBFlag(DB_FLAG_OPEN, false);
    }
  } catch (...) {
    // If the dataset did become active before the error, it still needs its flag, so the flag is
    // lowered only for a closed one.
    if (!Active()) SetDBFlag(DB_FLAG_OPEN, false);
    throw;
  }
}

void TTabraQuery::ConnectCallbacks(bool& beganTransaction) {
  TQueryStatement& s = *statement_;
  // Each callback calls the event as it stands when the engine reports (a handler may change
  // it while the statement runs).
  auto percent = [&](TProgressEvent& event) {
    // The event is a reference to a member of the query, so capturing it stays valid after this
    // helper and ConnectCallbacks have returned.
    s.ProgressCallback = [this, &event](int32_t done) {
      if (event) event(*this, done);
    };
  };
  auto stepped = [&](TSteppedProgressEvent& event, TLogEvent& logEvent) {
    s.MaintenanceProgressCallback = [this, &event](const std::string& step, int32_t done) {
      if (event) event(*this, step, done);
    };
    s.LogCallback = [this, &logEvent](const std::string& text) {
      if (logEvent) logEvent(*this, text);
    };
  };
  auto lost = [&] {
    s.DataLostCallback = [this](int32_t cause, const std::string& context, bool& continueOn,
                                bool& stopAsking) {
      if (OnDataLost)
        OnDataLost(*this, static_cast<TDataLossCause>(cause), context, continueOn, stopAsking);
    };
  };
  switch (s.StatementKind) {
    case TStatementKind::Select:
    case TStatementKind::Insert:
    case TStatementKind::Update:
    case TStatementKind::Delete:
      s.QueryProgressCallback = [this](int32_t done, bool& abort) {
        if (OnQueryProgress) OnQueryProgress(*this, done, abort);
      };
      // The handler goes first and the master second: SetParamsFromDataSource passes over bound
      // parameters, so a value the handler left bound is not replaced by the master's.
      if (params_->Count() > 0 && OnGetParams) OnGetParams(*this);
      if (DataSource() != nullptr) SetParamsFromDataSource();
      break;
    case TStatementKind::AlterTable: percent(OnAlterProgress); lost(); break;
    case TStatementKind::OptimizeTable: percent(OnOptimizeProgress); break;
    case TStatementKind::ExportTable: percent(OnExportProgress); break;
    case TStatementKind::ImportTable: percent(OnImportProgress); break;
    case TStatementKind::VerifyTable: stepped(OnVerifyProgress, OnVerifyLog); break;
    case TStatementKind::RepairTable: stepped(OnRepairProgress, OnRepairLog); break;
    case TStatementKind::UpgradeTable: stepped(OnUpgradeProgress, OnUpgradeLog); break;
    case TStatementKind::CreateIndex: percent(OnIndexProgress); lost(); break;
    case TStatementKind::StartTransaction: beganTransaction = true; break;
    case TStatementKind::Rollback:
    case TStatementKind::Commit: beganTransaction = false; break;
    default: break;
  }
}

// The callbacks hold a pointer to the query and references to its events, so they are taken off
// after each execution, also when it failed.
void TTabraQuery::DisconnectCallbacks() {
  if (statement_ == nullptr) return;
  statement_->QueryProgressCallback = nullptr;
  statement_->ProgressCallback = nullptr;
  statement_->MaintenanceProgressCallback = nullptr;
  statement_->DataLostCallback = nullptr;
  statement_->LogCallback = nullptr;
}

// The scope guard is set up before the callbacks are connected, because OnGetParams runs inside
// ConnectCallbacks and may throw.
TDataCursor* TTabraQuery::ExecuteOne(bool& beganTransaction) {
  auto disconnect = ScopeExit([&] { DisconnectCallbacks(); });
  ConnectCallbacks(beganTransaction);
  if (BeforeExecute) BeforeExecute(*this);
  // Cleared for each statement, so after a script the plan is that of the last statement, and it
  // is empty when GeneratePlan is off.
  plan_.clear();
  // Built after OnGetParams, the master's values and BeforeExecute, so that whatever these
  // handlers change still reaches the engine.
  params_->BuildStatementParams(statementParams_);
  // The statement copies the values into its markers; large ones are not kept here for later.
  auto dropValues = ScopeExit([&] {
    // Swapping with an empty string gives the memory back, which clear need not do. Smaller values
    // keep their storage for the next execution.
    for (TStatementParam& p : statementParams_)
      if (p.Value.capacity() > MAX_PARAM_STRING) std::string().swap(p.Value);
  });
  statement_->GeneratePlan = generatePlan_;
  TDataCursor* result = statement_->Execute(statementParams_);
  // Totals grow over the script: statements that touch 3 and 2 rows give 5. A statement that
  // throws never gets here and adds nothing.
  rowsAffected_ += statement_->RowsAffected;
  executionTime_ += statement_->ExecutionSeconds;
  if (generatePlan_) plan_ = statement_->PlanLines;
  return result;
}

// Acts just on a transaction that the script itself began: in "START TRANSACTION; INSERT ..." a
// failing INSERT undoes the transaction, while one the program opened beforehand is left to the
// program. InTransaction is asked too, as it may have ended in the meantime.
void TTabraQuery::RollbackOwnTransaction(bool beganTransaction) {
  if (beganTransaction && Database() != nullptr && Database()->InTransaction())
    Database()->Rollback();
}

std::string TTabraQuery::StatementTargetTable() const {
  const TQueryStatement* s = statement_.get();
  if (s == nullptr || s->Query == nullptr) return {};
  if (s->StatementKind == TStatementKind::Select) return s->Query->TargetTableName;
  if (s->StatementKind == TStatementKind::Insert) return s->TableName;
  return {};
}

std::vector<std::string> TTabraQuery::ScriptTargetTables() {
  CheckInactive();
  std::vector<std::string> names;
  const size_t length = SQLTextLength(sql_);
  const bool wasPrepared = Prepared();
  SetPrepared(false);
  // Keeps one database flag raised during the walk, so the database stays attached while
  // statements are freed and prepared in turn.
  SetDBFlag(DB_FLAG_PREPARED, true);
  // Runs on every way out, so the parameters and the text describe the first statement again. The
  // flag is lowered only if it was this call that raised it.
  auto rewind = ScopeExit([&] {
    SetPrepared(false);
    position_ = TScriptPosition{};
    ParseNextStatement(RebuildParams());
    if (!wasPrepared) SetDBFlag(DB_FLAG_PREPARED, false);
  });
  for (;;) {
    try {
      SetPrepared(true);
    } catch (const std::exception&) {
      break;
    }
    if (std::string target = StatementTargetTable(); !target.empty()) names.push_back(std::move(target));
    if (static_cast<size_t>(position_.Position) > length) break;
    ParseNextStatement(RebuildParams());
    if (Trim(statementText_).empty()) break;
    // Without this, the next SetPrepared(true) would find a statement in place and return at once,
    // and the same target would be listed again.
    SetPrepared(false);
  }
  return names;
}

// Runs the script statement by statement: prepare, execute, let the error handler decide, then
// split off the next one. The returned cursor is that of the last statement run; it belongs to
// statement_, which is why the loop leaves before unpreparing that one.
TDataCursor* TTabraQuery::ExecuteStatements() {
  rowsAffected_ = 0;
  executionTime_ = 0;
  const size_t length = SQLTextLength(sql_);
  TAbortAction action = aaContinue;
  bool beganTransaction = false;
  bool several = false;
  TDataCursor* result = nullptr;
  // Left describing the first statement of its script again, also when an error propagates.
  auto rewind = ScopeExit([&] {
    if (!several) return;
    position_ = TScriptPosition{};
    ParseNextStatement(RebuildParams());
  });
  for (;;) {
    try {
      result = nullptr;
      SetPrepared(true);
      if (static_cast<size_t>(position_.Position) <= length) several = true;
      result = ExecuteOne(beganTransaction);
    } catch (const std::exception& e) {
      // A failed statement yields no cursor, so one that fails last does not leave the result of
      // an earlier SELECT to be opened.
      result = nullptr;
      if (!OnQueryError || ComponentState().Contains(csDesigning)) {
        RollbackOwnTransaction(beganTransaction);
        throw;
      }
      OnQueryError(*this, e, action);
      if (action == aaAbort) {
        RollbackOwnTransaction(beganTransaction);
        Abort();
      }
      // Moving back to the start of the failed statement makes the parse below deliver it again.
      // It also puts the position back within the text, so a failed last statement does not end
      // the loop.
      if (action == aaRetry) position_ = savedPosition_;
    }
    // Also called after an error that the handler chose to continue from or to retry.
    if (AfterExecute) AfterExecute(*this);
    if (static_cast<size_t>(position_.Position) > length) break;
    ParseNextStatement(RebuildParams());
    if (Trim(statementText_).empty()) break;
    // Frees the statement just run, and its cursor with it, so that the next pass prepares the new
    // text.
    SetPrepared(false);
  }
  if (result != nullptr && result->ReadOnly) readOnly_ = true;
  return result;
}

void TTabraQuery::SetParamsFromDataSource() {
  TDataSet* master = DataSource()->DataSet();
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int i = 0; i < params_->Count(); ++i) {
    TTabraParam* param = params_->RawItems(i);
    // Bound parameters carry a value the program gave and are not taken from the master.
    if (param->Bound()) continue;
    const std::string name = param->Name();
    param->AssignField(*master->FieldByName(name));
    // The name and the unbound state are put back after the field is assigned. A parameter left
    // bound would be skipped by the check above at the next run and keep the value of the old
    // master record.
    param->SetName(name);
    param->SetBound(false);
  }
}

// Reopening is enough to fetch the new values, since the run reads the master's current record in
// ConnectCallbacks. Controls are held off in between so they do not show the closed state, and
// they are released even if Open throws.
void TTabraQuery::RefreshParams() {
  DisableControls();
  auto enable = ScopeExit([&] { EnableControls(); });
  TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master != nullptr && master->Active() && master->State() != dsSetKey) {
    Close();
    Open();
  }
}

void TTabraQuery::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                      std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr) return;
  for (int i = 0; i < params_->Count(); ++i) {
    const std::string& name = params_->RawItems(i)->Name();
    TField* field = master->FindField(name);
    if (field == nullptr) continue;
    masterFields.push_back(field);
    // A master field is listed even when the query has no field of that name, so the two lists can
    // differ in length and must not be paired by index.
    if (TField* own = FindField(name)) detailFields.push_back(own);
  }
}

// ---------------------------------------------------------------- the result

void TTabraQuery::SaveToTable(const std::string& databaseName, const std::string& tableName) {
  if (statement_ == nullptr || Cursor() == nullptr) return;
  // A remote session's result is saved by the server, into a database it knows by the name a
  // database component of the session gives (or the name as it stands).
  if (statement_->SaveResultOnServer(ServerDatabaseName(databaseName.substr(0, kMaxNameLength)),
                                     tableName.substr(0, kMaxNameLength))) {
    return;
  }
  TDataCursor* cursor = statement_->GetResultCursor();
  if (cursor == nullptr) cursor = Cursor();
  const bool progress = static_cast<bool>(OnSaveProgress);
  cursor->OnProgress = [this, progress](int32_t percent) {
    if (progress) OnSaveProgress(*this, percent);
  };
  // The cursor lives on after this call, so the callback is removed even when the copy fails.
  auto detach = ScopeExit([&] { cursor->OnProgress = nullptr; });
  // The folder and name whole: cut, they would name another file.
  CopyTable(*cursor, EngineDatabaseName(databaseName), tableName, true);
  // The copy walked the cursor: the dataset's own position is read again.
  CursorPosChanged();
  UpdateCursorPos();
  Resync({});
}

std::string TTabraQuery::EngineDatabaseName(const std::string& name) const {
  // The engine copies into a folder (or "Memory"): a database component's name, and no name
  // at all (the query's own database), become that database's folder. A canned result's own
  // cursor lives in a scratch database, which is never meant here.
  TTabraDatabase* named = Database();
  if (!name.empty()) {
    named = Database() != nullptr && Database()->Session() != nullptr
                ? Database()->Session()->FindDatabase(name)
                : nullptr;
  }
  // A name no connected database component answers to is returned as given and so taken as a
  // folder.
  if (named == nullptr || !named->Connected()) return name;
  return named->IsMemory() ? std::string("Memory") : named->Directory();
}

std::string TTabraQuery::ServerDatabaseName(const std::string& name) const {
  if (name.empty() || Database() == nullptr || Database()->Session() == nullptr) return name;
  const TTabraDatabase* named = Database()->Session()->FindDatabase(name);
  if (named == nullptr || named->RemoteDatabase().empty()) return name;
  return named->RemoteDatabase();
}

// The check throws on a closed query, so the cursor is dereferenced only while there is one. Every
// import, export and stream transfer below goes through here and works directly on the open
// result.
TDataCursor& TTabraQuery::OpenResult() {
  CheckActive();
  return *Cursor();
}

void TTabraQuery::ImportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                              const std::vector<std::string>& fieldNames,
                              const std::string& dateFormat, const std::string& timeFormat,
                              char decimalSeparator) {
  ImportFromText(OpenResult(), fileName, delimiter, firstLineNames, fieldNames, dateFormat,
                 timeFormat, decimalSeparator);
}

void TTabraQuery::ExportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                              const std::vector<std::string>& fieldNames,
                              const std::string& dateFormat, const std::string& timeFormat,
                              char decimalSeparator) {
  ExportToText(OpenResult(), fileName, delimiter, firstLineNames, fieldNames, dateFormat,
               timeFormat, decimalSeparator);
}

void TTabraQuery::LoadFromStream(TStream& stream) { LoadTableFromStream(OpenResult(), stream); }

void TTabraQuery::SaveToStream(TStream& stream) { SaveTableToStream(OpenResult(), stream); }

}  // namespace tb
