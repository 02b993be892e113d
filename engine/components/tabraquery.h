// TTabraQuery: the dataset through which the program runs SQL.
//
// It holds the SQL text, a script of one or more statements separated by ";", and the
// parameters of the statement it is on (TTabraParams). It splits the script, hands each
// statement to a TQueryStatement to prepare and execute with the parameter values, sums the
// rows affected and the execution time, relays progress, log and data-loss callbacks to its
// events, lets OnQueryError decide what happens when a statement fails (continue, retry,
// abort), and presents the result cursor of the last SELECT as an open dataset. An optional
// master DataSource supplies parameter values from the current record of another dataset and
// re-runs the query when that record changes.
//
// Lifecycle: closed and unprepared -> Prepare -> Open / ExecSQL -> Close (still prepared when
// Prepare was called explicitly: database flag 1 stays raised; else lowering the last database
// flag frees the statement) -> UnPrepare, Disconnect or a change of SQL -> unprepared. At rest
// Params describe the first statement of the script; during a run the statement being run.
//
// ReadOnly is sticky: a run whose result cursor is read-only (a live result the engine could not
// open for writing) sets it, and it stays set until the program sets it back.
//
// Ownership: the query owns its statement (which owns the result cursor: the dataset core only
// borrows it) and the statement database the statement is registered with; both go when the
// query unprepares. The master data source is borrowed (the link forgets it when it goes).
// Used by one thread at a time; every event is called synchronously on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabradbdataset.h"
#include "engine/components/tabraparams.h"

namespace tb {

class TDataSource;
class TDirectoryStatementDatabase;
class TTabraQuery;
class TTabraQueryDataLink;

inline constexpr const char* SNoSQLStatement = "No SQL statement available";
inline constexpr const char* SQueryCircularLink = "Circular data links are not allowed";
inline constexpr const char* SQueryEngineVersion = "4.26 Build 3";

// Database flag raised by an explicit Prepare.
inline constexpr int DB_FLAG_PREPARED = 1;

enum class TAbortAction : uint8_t { aaContinue = 0, aaRetry = 1, aaAbort = 2 };
using enum TAbortAction;

using TAbortProgressEvent = std::function<void(TDataSet& sender, int percentDone, bool& abort)>;
using TQueryNotifyEvent = std::function<void(TDataSet& sender)>;
using TAbortErrorEvent =
    std::function<void(TDataSet& sender, const std::exception& e, TAbortAction& action)>;

class TTabraQuery : public TTabraDBDataSet {
 public:
  explicit TTabraQuery(TComponent* owner = nullptr);
  // Disconnects (closes, unprepares).
  ~TTabraQuery() override;
  std::string ClassName() const override { return "TTabraQuery"; }

  // --- properties ---
  std::string EngineVersion() const { return SQueryEngineVersion; }
  void SetEngineVersion(const std::string&) {}
  // The SQL text as lines; Text joins them, each followed by CR LF.
  const std::vector<std::string>& SQL() const { return sql_; }
  std::string SQLText() const;
  // A text different from the current one: Disconnect, then the lines are replaced and the
  // first statement is split off (Params rebuilt when ParamCheck; values kept by name). The same
  // text changes nothing (an open query stays open).
  void SetSQL(const std::vector<std::string>& lines);
  // The text split into lines at CR LF or LF.
  void SetSQLText(const std::string& text);
  const std::vector<std::string>& Plan() const { return plan_; }
  bool GeneratePlan() const { return generatePlan_; }
  void SetGeneratePlan(bool value) { generatePlan_ = value; }
  bool Prepared() const { return statement_ != nullptr; }
  // Refused while open; preparing an empty statement: "No SQL statement available".
  void SetPrepared(bool value);
  TTabraParams& Params() { return *params_; }
  // The values of source's parameters by name.
  void SetParams(const TTabraParams& source) { params_->AssignValues(source); }
  int32_t ParamCount() const { return params_->Count(); }
  // "Parameter '%s' not found" when there is none.
  TTabraParam* ParamByName(std::string_view name) const { return params_->ParamByName(name); }
  TDataSource* DataSource() const;
  // "Circular data links are not allowed" when that source's dataset follows this query.
  void SetDataSource(TDataSource* value);
  TDataSource* GetDataSource() const override { return DataSource(); }
  bool RequestLive() const { return requestLive_; }
  // Takes effect at the next preparation.
  void SetRequestLive(bool value) { requestLive_ = value; }
  int32_t MaxRowCount() const { return maxRowCount_; }
  void SetMaxRowCount(int32_t value);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  bool ReadOnly() const { return readOnly_; }
  // A change is refused while open.
  void SetReadOnly(bool value);
  int32_t RowsAffected() const { return rowsAffected_; }
  double ExecutionTime() const { return executionTime_; }
  // The statement text of the current statement ("?" for each parameter reference).
  const std::string& StatementText() const { return statementText_; }

  // --- operations ---
  // Database flag 1 raised (attaches the database), then prepared.
  void Prepare();
  // Unprepared, then database flag 1 lowered.
  void UnPrepare();
  // Runs the whole script; a last SELECT leaves the query open on its result. Refused while
  // open.
  void ExecSQL();
  // The table the prepared statement writes by name: the new table of SELECT ... INTO, the table
  // of INSERT INTO; empty for any other statement and while unprepared.
  std::string StatementTargetTable() const;
  // The same for each statement of the script in turn, each prepared and none run (the query
  // must be closed; it is left unprepared on its first statement). Preparing a SELECT ... INTO
  // makes its new table: a caller that wants none drops it. A statement that cannot be prepared
  // before the earlier ones have run (it reads a table they make) ends the list.
  std::vector<std::string> ScriptTargetTables();
  // Copies the open result to a table (databaseName: a database name or a folder; each name
  // cut to 255 characters). Does nothing without a statement and a cursor. Progress to
  // OnSaveProgress.
  void SaveToTable(const std::string& databaseName, const std::string& tableName);
  // Closed and re-opened, when the master data source's dataset is open and not setting a key.
  void RefreshParams();
  // Master fields of the parameters' names, and this query's fields of the same names.
  void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

  void Disconnect() override;
  bool SetDBFlag(int n, bool value) override;

  // --- transfers on the open result ---
  void ImportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                   const std::vector<std::string>& fieldNames, const std::string& dateFormat,
                   const std::string& timeFormat, char decimalSeparator) override;
  void ExportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                   const std::vector<std::string>& fieldNames, const std::string& dateFormat,
                   const std::string& timeFormat, char decimalSeparator) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // --- events ---
  TAbortProgressEvent OnQueryProgress;
  TProgressEvent OnSaveProgress;
  TQueryNotifyEvent OnGetParams, BeforeExecute, AfterExecute;
  TAbortErrorEvent OnQueryError;

 protected:
  TDataCursor* CreateHandle() override;
  bool GetCanModify() override;
  void UnprepareForNameChange() override { UnPrepare(); }

 private:
  friend struct TTabraInternals;
  friend class TTabraQueryDataLink;
  // The prepared statement, null while unprepared (engine/components/internal/).
  TQueryStatement* Statement() const { return statement_.get(); }
  // The SQL text changed: back to the script's start and the first statement split off.
  void SQLChanged();
  // Splits off the statement at the script position (rebuild: new Params, values kept).
  void ParseNextStatement(bool rebuild);
  bool RebuildParams() const;
  void PrepareStatement();
  // "No SQL statement available" without lines, else the run's result cursor.
  TDataCursor* CreateResultCursor();
  TDataCursor* ExecuteStatements();
  // Runs the prepared statement once (steps of one statement: callbacks, events, execution).
  TDataCursor* ExecuteOne(bool& beganTransaction);
  // Connects the statement's callbacks for its kind, runs OnGetParams and takes master values.
  void ConnectCallbacks(bool& beganTransaction);
  void DisconnectCallbacks();
  void RollbackOwnTransaction(bool beganTransaction);
  void SetParamsFromDataSource();
  // The folder (or "Memory") of a database name for the engine's copy.
  std::string EngineDatabaseName(const std::string& name) const;
  // The name the server knows a database of this remote session by.
  std::string ServerDatabaseName(const std::string& name) const;
  // The open result cursor, or "Cannot perform this operation on a closed dataset".
  TDataCursor& OpenResult();
  std::unique_ptr<TDirectoryStatementDatabase> statementDatabase_;  // while prepared
  std::unique_ptr<TQueryStatement> statement_;                       // while prepared
  std::vector<std::string> plan_;
  std::vector<std::string> sql_;
  std::unique_ptr<TTabraParams> params_;
  // The statement's form of params_, rebuilt in place before every execution (storage kept).
  std::vector<TStatementParam> statementParams_;
  std::unique_ptr<TTabraQueryDataLink> dataLink_;
  std::string statementText_;
  TScriptPosition position_;
  TScriptPosition savedPosition_;
  TDataCursor* pendingResult_ = nullptr;  // set only inside ExecSQL
  int32_t maxRowCount_ = -1;
  int32_t rowsAffected_ = 0;
  double executionTime_ = 0;
  bool generatePlan_ = false;
  bool requestLive_ = false;
  bool paramCheck_ = true;
  bool readOnly_ = false;
};

}  // namespace tb
