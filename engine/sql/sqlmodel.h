// The SQL statement model: one TDataQuery per parsed statement with the small records that hang
// from it (source tables, joins, result columns, ORDER BY and GROUP BY items, INSERT/UPDATE
// columns and values, CREATE/ALTER column and index clauses).
//
// The grammar fills these records as it reads the text; preparation and execution read them and
// add their own working state. Nested queries (IN sub-queries, the source query of
// INSERT ... SELECT, the operands of UNION, INTERSECT and EXCEPT) are further TDataQuery objects
// owned by the query that contains them.
//
// Ownership: a query owns every record in its lists (std::unique_ptr), every expression tree it
// holds (TExpTreePtr) and its nested queries. A record owns the trees it holds. Plain pointers
// (Statement, ParentQuery, TSourceTable back references of a result field or join) never own.
// A parse error abandons the query; the statement frees it with everything created so far.
//
// Text fields are engine short strings: at most 255 characters (ShortText cuts them). Text is
// bytes in the company code page.
//
// A query and its records are used by one thread at a time, the thread of the statement's
// session; nothing here locks.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/cursor/fieldcopy.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/indexdef.h"

namespace tb {

class TQueryStatement;
class TDataQuery;
class TSourceTable;
class TDataCursor;     // the engine core's cursor; only pointers pass through this layer
class TDataDirectory;  // the engine core's database object
class TDataSession;    // the engine core's session
class TIndexProbe;     // a join's equality probes on an index (cursorprobe.h)
class TRowConditions;  // the post-join condition's terms as checked per row (sqlrowcond.h)
struct TDataChangeTarget;  // INSERT/UPDATE/DELETE's write cursor (sqldmlexec.cpp)
struct TJoinKeyTable;     // a join target's rows by key value (sqljoins.cpp)
// How many tables of rows by key joins have built in this process (for tests).
int64_t JoinKeyTablesBuilt();

// --- Codes --------------------------------------------------------------------------------

// Statement kinds (TDataQuery::StatementKind, TQueryStatement::StatementKind).
enum class TStatementKind : uint8_t {
  None = 0,
  Select = 1,
  Insert = 2,
  Update = 3,
  Delete = 4,
  CreateTable = 5,
  AlterTable = 6,
  EmptyTable = 7,
  OptimizeTable = 8,
  ExportTable = 9,
  ImportTable = 10,
  VerifyTable = 11,
  RepairTable = 12,
  UpgradeTable = 13,
  DropTable = 14,
  RenameTable = 15,
  CreateIndex = 16,  // CREATE [UNIQUE] [NOCASE] INDEX
  DropIndex = 17,
  StartTransaction = 18,
  Rollback = 19,
  Commit = 20,
};

// TDataQuery::SubQueryRole.
enum class TSubQueryRole : uint8_t {
  None = 0,          // the statement's own query (or a set operand)
  InsertSource = 1,  // the SELECT of INSERT ... SELECT
  In = 2,            // IN (SELECT ...)
};

// TDataQuery::SetOperation of a set operand.
enum class TSetOperation : uint8_t {
  None = 0,
  Union = 1,
  UnionAll = 2,
  Intersect = 3,
  IntersectAll = 4,
  Except = 5,
  ExceptAll = 6,
};

// TJoinExpression::JoinKind, TJoin::JoinKind.
enum class TJoinKind : uint8_t {
  None = 0,  // the default CARTESIAN link of the join tree
  Inner = 1,
  LeftOuter = 2,
  RightOuter = 3,
};

// TResultField::AggregateKind.
enum class TAggregateKind : uint8_t {
  None = 0,
  Sum = 1,
  RunSum = 2,
  Min = 3,
  Max = 4,
  Avg = 5,
  StdDev = 6,
  Count = 8,
};

// TCreateIndex::Compression.
enum : uint8_t {
  INDEXCOMP_NONE = 0,
  INDEXCOMP_DUPBYTE = 1,
  INDEXCOMP_TRAILBYTE = 2,
  INDEXCOMP_FULL = 3,
};

// Limits of a statement.
constexpr size_t MAX_SHORT_TEXT = 255;        // a short string's characters
constexpr size_t MAX_RESULT_COLUMNS = 1024;   // result, ORDER BY, GROUP BY, DISTINCT columns
constexpr size_t MAX_INDEX_DEF_SLOTS = 32;    // 0 primary, 1..30 secondary, 31 text index

// The text cut to a short string's 255 characters.
inline std::string ShortText(std::string_view text) {
  return std::string(text.substr(0, MAX_SHORT_TEXT));
}

// A set of the 256 byte values (text-index SPACE CHARS and INCLUDE CHARS).
using TCharSet = std::bitset<256>;

// The index slots CREATE TABLE, ALTER TABLE and CREATE INDEX define (0 primary, 1..30
// secondary, 31 the text index). The slots (all empty at first) are made when one is first
// written: a query that defines no index holds none of their 24 KB. Reading a slot never
// written gives an empty definition.
class TNewIndexDefs {
public:
  using TSlots = std::array<TIndexDefinition, MAX_INDEX_DEF_SLOTS>;
  TIndexDefinition& operator[](size_t slot) { return Slots()[slot]; }
  const TIndexDefinition& operator[](size_t slot) const {
    return slots_ ? (*slots_)[slot] : EmptySlot();
  }
  void fill(const TIndexDefinition& definition) { Slots().fill(definition); }
  TNewIndexDefs& operator=(const TSlots& slots) {
    Slots() = slots;
    return *this;
  }
  static constexpr size_t size() { return MAX_INDEX_DEF_SLOTS; }

private:
  TSlots& Slots() {
    if (!slots_) slots_ = std::make_unique<TSlots>();  // zero-filled, as EmptyIndexDefinition
    return *slots_;
  }
  static const TIndexDefinition& EmptySlot() {
    static const TIndexDefinition empty{};
    return empty;
  }
  std::unique_ptr<TSlots> slots_;
};

// --- Records ------------------------------------------------------------------------------

// A join link of the join tree (built when a query is prepared for execution).
class TJoin {
public:
  TJoin() = default;
  ~TJoin() = default;
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable* FromTable = nullptr;
  TJoinKind JoinKind = TJoinKind::None;
  TSourceTable* ToTable = nullptr;
  TExpTreePtr Condition;   // further conditions for the same pair are ANDed onto it
  void* Filter = nullptr;  // engine filter on ToTable's cursor; dropped before Condition goes
  bool Working = false;
  // Execution (sqljoins.cpp). OptimizeLevel: the level of the condition's filter tree on the
  // target (0, 1, 2), set by TDataQuery::JoinOptimizationLevel. RecordConditionWritten: the
  // target's record condition went to the plan in this execution.
  uint8_t OptimizeLevel = 0;
  bool RecordConditionWritten = false;
  // The key route (sqljoins.cpp): a condition that is one equality of a ToTable column with a
  // column of an earlier table, both of one integral or date type or both narrow strings, is
  // served by the rows of one key on an index of ToTable led by its column (a probe of the
  // index, or for remote tables a range of the cursor), instead of a filter rebuilt for every
  // source record; the rows are taken into ToTable's KeyRows in record-number order, the order
  // the filter gives. KeyRoute: 0
  // undecided in this execution, 1 taken (ToTable's cursor has KeyIndex active), 2 not possible.
  uint8_t KeyRoute = 0;
  int32_t KeyIndex = 0;
  int16_t KeyTargetField = 0;
  TSourceTable* KeySource = nullptr;
  int16_t KeySourceField = 0;
  std::vector<uint8_t> KeyImage;  // a record image of ToTable carrying the key value
  std::shared_ptr<TIndexProbe> Probe;  // reads the key's rows (cursorprobe.h); nil: the range
  // No index of ToTable serves the key of an integral, date or text column: its records (those
  // its own filters pass) are read once in an execution, in the cursor's order, into a table of
  // rows by key value, which gives the rows of each key (sqljoins.cpp). Nil otherwise.
  std::shared_ptr<TJoinKeyTable> KeyTable;
  // Back to the filter route's starting point: ToTable read through its cursor, without range,
  // in physical order.
  void ResetKeyRoute();

  // For the current record of FromTable: builds (first time in an execution) or refreshes the
  // filter on ToTable's cursor, then positions ToTable on its first joined row. A LEFT OUTER
  // join without a matching row succeeds with ToTable's record buffer cleared (all NULL).
  bool Execute();
};

// A table named in a statement (FROM, JOIN, INSERT INTO, UPDATE, DELETE FROM, LASTAUTOINC()).
class TSourceTable {
public:
  explicit TSourceTable(TDataQuery* query) : Query(query) {}
  ~TSourceTable();
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  TDataQuery* Query;                  // owner
  TDataDirectory* Database = nullptr; // opened with the table; one use held
  TDataCursor* Cursor = nullptr;      // the table's cursor, once opened
  int16_t JoinLevel = 0;
  int16_t TableNumber = 0;            // 1-based position in FROM (INSERT/UPDATE targets 1)
  std::string DatabaseName;           // a directory path, whole; or "Memory"
  std::string TableName;              // bare name: no path, no data-file extension
  std::string CorrelationName;        // the AS name, else TableName
  bool Exclusive = false;             // EXCLUSIVE written after the table
  uint16_t RecordSize = 0;            // size of RecordBuffer
  std::vector<uint8_t> RecordBuffer;  // one record for navigation
  std::vector<std::unique_ptr<TJoin>> Joins;  // joins from this table to later tables
  bool AtBegin = false;
  bool AtEnd = false;
  TExpTreePtr RecordCondition;        // checked on each candidate record while joining
  // This execution's WHERE terms of this table alone that no filter of its cursor took (an
  // INNER join's target, whose filter the cost rule refused): prepared copies checked on each
  // record as it is read, before any table below is joined to it (sqlwhere.cpp).
  TExpTreePtr ReadCondition;
  uint32_t Line = 0;                  // position of the table name in the text
  uint32_t Column = 0;
  // The table's field definitions in field-number order, filled when preparation describes the
  // table (TSourceTableResolver, sqlresolver.h); empty before.
  std::vector<TFieldDefinition> Fields;
  uint32_t TableLocaleId = 0;         // the table's locale, filled with Fields

  // Resolves a table name as written (a plain name, a path, a quoted \Memory\name) to
  // DatabaseName and TableName; an empty CorrelationName becomes TableName. Nothing happens
  // while the cursor is open or when the name (with "/" as "\") equals TableName.
  void SetTableName(std::string_view name);
  // Stores the name while the cursor is not open.
  void SetCorrelationName(std::string_view name);
  // Frees any buffer and allocates a zeroed one of `size` bytes; FreeRecordBuffer frees it.
  void AllocRecordBuffer(uint16_t size);
  void FreeRecordBuffer();

  // --- Execution (sqljoins.cpp, sqlexecute.cpp) ----------------------------------------------
  // Cursor and Database are owned here once opened (OpenCursor): the destructor frees the
  // cursor and closes the database use. A live result shows this cursor: the query only
  // borrows it (TDataQuery::ResultCursor).
  // Opens Database (by DatabaseName, "Memory" the in-memory one) in `session` and a source
  // cursor on the table: field-number mode, read-only unless `writable`, Exclusive as written.
  void OpenCursor(TDataSession& session, bool writable);
  // Frees the cursor and closes the database use.
  void CloseCursor();

  // Appends a join to `target` (TSourceTable.AddJoin): an existing join to that target of the
  // same kind or CARTESIAN takes the condition ANDed in and the new kind.
  void AddJoin(TJoinKind kind, TExpTreePtr condition, TSourceTable* target);

  // The rows of the current key when this table is the target of a key-route join (TJoin):
  // their record images in record-number order, the order a filter on the physical order
  // gives. KeyRowCount -1: the table is read through its cursor. KeyRowPosition: the current
  // row, -1 before the first, KeyRowCount after the last.
  std::vector<uint8_t> KeyRows;
  int32_t KeyRowCount = -1;
  int32_t KeyRowPosition = -1;

  // Navigation over the joined rows below this table. Each reads through the
  // cursor with its filters (or from KeyRows) into RecordBuffer; records failing
  // RecordCondition are skipped.
  bool First();
  bool Last();
  bool Next();
  bool Prior();
  bool NextAfterDelete();   // DELETE: the cursor already stands after the deleted record
  bool NextMatching();      // next matching record of this table alone
  bool PriorMatching();
  // The next (prior) record of the cursor or of KeyRows into RecordBuffer; false past the end.
  bool ReadNext(bool forward);
  // Before the first (begin) or after the last row, of the cursor or of KeyRows.
  void PositionAtEdge(bool begin);
  // Runs every join once so that their targets read NULL (end of this table's records).
  void ClearJoinTargets();
  // True when RecordCondition and ReadCondition are absent or true for RecordBuffer.
  bool RecordConditionHolds();

private:
  bool AdvanceJoins(int index);
  bool RetreatJoins(int index);
};

// One JOIN ... ON clause.
class TJoinExpression {
public:
  explicit TJoinExpression(TDataQuery* query) : Query(query) {}
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TDataQuery* Query;
  TJoinKind JoinKind = TJoinKind::Inner;
  TSourceTable* JoinedTable = nullptr;  // the table written after JOIN; owned by SourceTables
  // The ON condition. Owned here until the join builder takes it (Condition.release()), so a
  // statement that is parsed but never executed frees it too.
  TExpTreePtr Condition;
};

// A select item, later a result column.
class TResultField {
public:
  explicit TResultField(TDataQuery* query) : Query(query) {}
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  TDataQuery* Query;
  TSourceTable* SourceTable = nullptr;  // set at preparation
  std::string ColumnName;               // plain column item; "*" for a star item
  int16_t SourceFieldNumber = 0;
  std::string TableQualifier;           // correlation name before the column (a of a.code)
  // Types: engine type codes; sizes are value sizes as the expression layer holds them (a
  // string of n characters n + 1, capped at 513 for a result column).
  uint8_t SourceDataType = 0;           // of the column, or of an aggregate's argument
  uint8_t SourceSubType = 0;
  uint16_t SourceSize = 0;
  uint8_t SourceScale = 0;
  std::string ResultName;               // the AS name, else the column name
  bool DefaultName = true;              // false once an AS name is given
  int16_t ResultFieldNumber = 0;        // 1-based position in the result
  uint8_t ResultDataType = 0;
  uint8_t ResultSubType = 0;
  uint16_t ResultSize = 0;
  uint8_t ResultScale = 0;
  bool Computed = false;                // an expression evaluated per row
  TAggregateKind AggregateKind = TAggregateKind::None;
  int16_t CountFieldNumber = 0;         // AVG and STDDEV system columns
  int16_t SumFieldNumber = 0;
  bool CountsAllRows = false;           // COUNT(*)
  bool HiddenAggregate = false;         // an aggregate found inside an expression
  bool HasAggregateInside = false;      // an expression that contains aggregates
  std::string ColumnText;               // the item as written, CR and LF removed
  TExpTreePtr Expression;               // the item
  TExpTreePtr AliasNode;                // the AS name node

  // Stores `name` when it differs; when ResultName is still empty and the name is not "*",
  // also stores it as ResultName.
  void SetColumnName(std::string_view name);
};

// An ORDER BY item (Descending used) or a GROUP BY item (Descending unused).
class TOrderByField {
public:
  explicit TOrderByField(TDataQuery* query) : Query(query) {}
  TOrderByField(const TOrderByField&) = delete;
  TOrderByField& operator=(const TOrderByField&) = delete;

  TDataQuery* Query;
  std::string ColumnName;     // an item that is a column
  std::string TableQualifier;
  int16_t ColumnNumber = 0;   // 1-based select-list position: written, or found at preparation
  bool Descending = false;    // ORDER BY only
  std::string ItemText;
  TExpTreePtr Expression;
};
using TGroupByField = TOrderByField;

// An INSERT column or UPDATE SET target. An INSERT without a column list has one named "*".
class TUpdateField {
public:
  explicit TUpdateField(TDataQuery* query) : Query(query) {}
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;

  TDataQuery* Query;
  TSourceTable* SourceTable = nullptr;  // set at preparation
  std::string ColumnName;
  int16_t FieldNumber = 0;
  std::string TableQualifier;
  uint8_t DataType = 0;                 // of the target column, set at preparation
  uint8_t SubType = 0;
  uint16_t Size = 0;
  uint8_t Scale = 0;
  std::string ItemText;
  TExpTreePtr Expression;               // the column node
};

// An INSERT value or UPDATE SET value.
class TUpdateValue {
public:
  explicit TUpdateValue(TDataQuery* query) : Query(query) {}
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;

  TDataQuery* Query;
  std::string ItemText;
  TExpTreePtr Expression;
};

// One column clause of CREATE TABLE or ALTER TABLE.
class TCreateField {
public:
  explicit TCreateField(TDataQuery* query) : Query(query) {}
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  TDataQuery* Query;
  std::string ColumnName;
  std::string NewColumnName;      // REDEFINE old new
  int16_t FieldNumber = 0;        // assigned at preparation
  uint8_t DataType = 0;           // 0: no type written (allowed for REDEFINE)
  uint8_t SubType = 0;
  int16_t Length = 0;             // strings, BYTES, VARBYTES
  uint8_t Scale = 0;              // DECIMAL/NUMERIC
  std::string Description;
  bool DescriptionGiven = false;
  bool Required = false;          // NOT NULL true, NULLABLE false
  bool NullabilityGiven = false;
  uint8_t CharCase = FLDCASE_UNCHANGED;  // 0 NOCHANGE, 1 LOWER, 2 UPPER
  bool CharCaseGiven = false;
  uint8_t CompressionLevel = 0;   // COMPRESS n
  bool CompressionGiven = false;
  std::string MinimumText;
  bool MinimumGiven = false;
  std::string MaximumText;
  bool MaximumGiven = false;
  std::string DefaultText;
  bool DefaultGiven = false;
  bool AddColumn = false;         // ALTER TABLE actions
  bool RedefineColumn = false;
  bool DropColumn = false;
  uint16_t Position = 0;          // AT n; 0 not given
  std::string ItemText;
  TExpTreePtr NameNode;           // carries the type
  TExpTreePtr NewNameNode;
  bool IfExistsFlag = false;      // REDEFINE, DROP
  bool IfNotExistsFlag = false;   // ADD
};

// One column of an index clause.
class TCreateIndexField {
public:
  explicit TCreateIndexField(TDataQuery* query) : Query(query) {}
  TCreateIndexField(const TCreateIndexField&) = delete;
  TCreateIndexField& operator=(const TCreateIndexField&) = delete;

  TDataQuery* Query;
  std::string ColumnName;
  bool Descending = false;
  std::string ItemText;
  TExpTreePtr Expression;  // the column node
};

// One index clause of CREATE TABLE, ALTER TABLE or CREATE INDEX (also the TEXT INDEX).
class TCreateIndex {
public:
  explicit TCreateIndex(TDataQuery* query) : Query(query) {}
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  TDataQuery* Query;
  std::string IndexName;
  std::vector<std::unique_ptr<TCreateIndexField>> Fields;
  bool Unique = false;
  bool NoCase = false;
  uint8_t Compression = INDEXCOMP_NONE;
  bool AddIndex = false;      // ALTER TABLE actions
  bool RedefineIndex = false;
  bool DropIndex = false;
  uint32_t Line = 0;          // where the clause starts
  uint32_t Column = 0;
};

// --- The query's three parts ----------------------------------------------------------------
//
// A query's fields fall into three groups by who writes them and when: what the statement says
// (TParsedStatement, the grammar), what preparation derives from it for every execution
// (TQueryPlan) and what one execution works with (TQueryRunState). TDataQuery derives from the
// three, so every field keeps its name; the groups say what each stage may rely on. None is
// reset in place when a statement is prepared again: the statement starts from a fresh query
// (TQueryStatement::Prepare), so a plan is built once per query.

// What the statement says: its kind, the clauses with their lists (result columns, tables,
// joins, ORDER BY, GROUP BY, INSERT and UPDATE values, column and index clauses) and the options
// written in the text, plus the requests the statement sets before preparation (RequestLive,
// MaxRowCount, an IN sub-query's SubQueryRole; MaxRowCount may change between executions).
// Written by the grammar (sqlgrammar.cpp, sqlselect.cpp, sqldml.cpp, sqlddl.cpp, sqlmaint.cpp)
// while it reads the text; never reset.
// Later stages normalise some of them in place. Preparation: Distinct is dropped under GROUP BY,
// HasGroupBy set for a single group, hidden aggregates move into ResultFields and "*" expands
// there, INSERT and UPDATE columns are bound in UpdateFields, LocaleId becomes the driver
// table's when none was written, ALTER TABLE takes the table's own options where none were
// written, and the join builder trades conditions between WhereExpression and the joins (the
// WHERE split takes join and scan conditions out, an INNER join's one-table conditions go in;
// HasJoins, HasWhere). Execution: the join order decides which SourceTables entry drives, and a
// data change that starts its own transaction fills CommitInterval (when not written) and
// TransactionTables.
class TParsedStatement {
public:
  TParsedStatement(const TParsedStatement&) = delete;
  TParsedStatement& operator=(const TParsedStatement&) = delete;

  TStatementKind StatementKind = TStatementKind::None;
  TSubQueryRole SubQueryRole = TSubQueryRole::None;
  TSetOperation SetOperation = TSetOperation::None;
  std::string StatementText;           // from the first keyword to the last token
  bool Parenthesised = false;          // the SELECT began with "("
  bool RequestLive = false;
  int32_t MaxRowCount = -1;

  // SELECT.
  bool SelectIdentity = false;         // SELECT @@IDENTITY
  bool SelectStar = false;             // the select list is exactly "*"
  bool Distinct = false;
  int32_t TopCount = -1;               // TOP n; -1 none
  std::vector<std::unique_ptr<TResultField>> ResultFields;
  // Aggregates found inside select expressions. Owned here until preparation moves them into
  // ResultFields, so that a query abandoned before preparation frees them too.
  std::vector<std::unique_ptr<TResultField>> HiddenResultFields;
  bool HasAggregateExpressions = false;
  bool HasAvg = false;
  bool HasStdDev = false;
  bool HasRunSum = false;
  bool HasComputedColumns = false;
  std::vector<std::unique_ptr<TSourceTable>> SourceTables;  // the first is the driver table
  // The driver table (first source table), or nil.
  TSourceTable* DriverTable() const {
    return SourceTables.empty() ? nullptr : SourceTables.front().get();
  }
  // The source table whose correlation name is `name` (ignoring case), or nil.
  TSourceTable* FindSourceTable(std::string_view name) const;
  std::vector<std::unique_ptr<TJoinExpression>> JoinExpressions;
  bool HasJoins = false;               // a comma in FROM or a JOIN
  bool NoJoinOptimize = false;
  bool JoinOptimizeCosts = false;
  TExpTreePtr WhereExpression;
  bool HasWhere = false;
  TExpTreePtr HavingExpression;
  bool HasHaving = false;
  bool HavingWritten = false;
  bool HasOrderBy = false;             // written or implicit
  bool ImplicitOrderBy = false;        // added for an IN sub-query
  std::vector<std::unique_ptr<TOrderByField>> OrderByFields;
  bool OrderByNoCase = false;
  bool HasGroupBy = false;
  std::vector<std::unique_ptr<TGroupByField>> GroupByFields;

  // INSERT, UPDATE, DELETE.
  std::vector<std::unique_ptr<TUpdateField>> UpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> UpdateValues;
  int32_t CommitInterval = 0;
  bool CommitIntervalGiven = false;
  bool Flush = false;

  // The table statements.
  std::string TargetTableName;         // SELECT INTO, or the table of the table statements
  std::string NewTableName;            // RENAME TABLE ... TO
  std::string IndexName;               // OPTIMIZE ... ON index, DROP INDEX table.index
  bool IndexNoCase = false;            // CREATE NOCASE INDEX
  bool IndexUnique = false;            // CREATE UNIQUE INDEX
  bool IfExists = false;
  bool IfNotExists = false;
  std::vector<std::unique_ptr<TCreateField>> CreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> CreateIndexes;
  std::unique_ptr<TCreateIndex> TextIndex;  // TEXT INDEX (...)
  std::vector<std::string> TextStopWords;
  bool StopWordsGiven = false;
  TCharSet TextSpaceChars;
  bool SpaceCharsGiven = false;
  TCharSet TextIncludeChars;
  bool IncludeCharsGiven = false;
  // Table options (CREATE, ALTER; ENCRYPTED and LOCALE also of SELECT INTO).
  bool Encrypted = false;              // ENCRYPTED WITH a non-empty password
  std::string Password;
  bool EncryptionGiven = false;
  uint32_t LocaleId = 0;
  bool LocaleGiven = false;
  uint32_t IndexPageSize = 4096;
  bool IndexPageSizeGiven = false;
  uint32_t BlobBlockSize = 512;
  bool BlobBlockSizeGiven = false;
  std::string Description;
  bool DescriptionGiven = false;
  int16_t UserMajorVersion = 1;
  bool UserMajorVersionGiven = false;
  uint16_t UserMinorVersion = 0;
  bool UserMinorVersionGiven = false;
  int32_t LastAutoInc = -1;            // -1 keep
  bool NoBackup = false;
  // EXPORT, IMPORT, REPAIR, START TRANSACTION.
  std::string FileName;                // EXPORT ... TO, IMPORT ... FROM
  bool TransferExclusive = false;      // EXPORT/IMPORT ... EXCLUSIVE
  char Delimiter = ',';
  bool WithHeaders = false;
  std::unique_ptr<std::vector<std::string>> TransferColumns;  // nil: all columns
  std::string DateFormat = "yyyy-mm-dd";
  std::string TimeFormat = "hh:mm:ss.zzz ampm";
  char DecimalSeparator = '.';
  bool ForceIndexRebuild = false;
  std::unique_ptr<std::vector<std::string>> TransactionTables;  // START TRANSACTION WITH

protected:
  TParsedStatement() = default;
  ~TParsedStatement() = default;
};

// What preparation derives from the statement and keeps for every execution: the result's
// shape (live or canned, single group, BLOB columns, the aggregate columns bound), the indexes
// chosen for ORDER BY and for a lone aggregate, the WHERE terms checked per joined row (the
// scan condition left by the WHERE split; the join conditions hang on SourceTables' joins),
// the tables LASTAUTOINC() names, and the field and index definitions of CREATE and ALTER.
// Written by PrepareStatement and what it calls (sqlprepare.cpp, sqldmlprepare.cpp,
// sqlddlprepare.cpp, sqlorder.cpp, sqljoins.cpp, sqlwhere.cpp, PrepareSelectExecution), except
// the two marked; UPDATE and DELETE with joins build their part at their first execution.
// Never reset: a statement prepared again starts from a fresh query.
class TQueryPlan {
public:
  TQueryPlan(const TQueryPlan&) = delete;
  TQueryPlan& operator=(const TQueryPlan&) = delete;

  bool ResultLive = false;
  bool ResultIsSourceCursor = false;
  bool SingleGroup = false;
  bool HasPlainColumns = false;
  bool HasAggregateColumns = false;
  bool HasComputedBlob = false;
  bool UpdatesBlob = false;
  std::string HavingText;              // the HAVING condition as written, for the plan
  // The aggregate calls inside result expressions were bound to their hidden columns (the first
  // grouped execution does it, once per query).
  bool AggregateCallsReplaced = false;
  bool OrderByIndexed = false;
  uint8_t OrderByIndex = 0;
  bool OrderByComputed = false;
  bool FastAggregate = false;
  uint8_t FastAggregateIndex = 0;
  TExpTreePtr ScanCondition;
  bool HasScanCondition = false;
  void AddScanCondition(TExpTreePtr condition);  // ANDed onto ScanCondition (sqlwhere.cpp)
  std::vector<std::unique_ptr<TSourceTable>> IdentityTables;  // LASTAUTOINC, IDENT_CURRENT
  std::vector<TFieldDefinition> NewFieldDefs;  // at most 1024
  uint16_t NewIndexDefCount = 0;               // secondary indexes in NewIndexDefs
  TNewIndexDefs NewIndexDefs;
  bool RestructureNeeded = false;      // ALTER TABLE; the grammar sets it for LAST AUTOINC

protected:
  TQueryPlan() = default;
  ~TQueryPlan() = default;
};

// What one execution works with: the result's database, table and cursor, the change target,
// the filters and conditions of this execution's WHERE passes, the join order tried, the row
// buffers and the rows a set operand holds for the merge, and the counters the statement
// reports. Written by Execute and what it calls (sqlexecute.cpp, sqlresult.cpp, sqlwhere.cpp,
// sqljoins.cpp, sqlgroup.cpp, sqlsetops.cpp, sqldmlexec.cpp). ResetRunState at the start of
// each execution (through ResetFilters) clears the WHERE passes' part; the others are set where
// their work starts. The result's table and cursor and the change target are made once (at
// preparation and at the first execution) and kept for every execution: a canned result is
// emptied at each start; they go with the query.
class TQueryRunState {
public:
  TQueryRunState(const TQueryRunState&) = delete;
  TQueryRunState& operator=(const TQueryRunState&) = delete;

  // Counters of the last execution.
  double ExecutionSeconds = 0;
  int32_t RowsAffected = 0;
  bool ResultProduced = false;         // a query with this set is not parsed again

  // The result's database: INTO's, or the private directory. One use held, released when the
  // query is freed.
  TDataDirectory* TargetDatabase = nullptr;
  // The result rows: a canned result's own cursor (owned here, CannedResult) or, for a live
  // result, the driver table's cursor (its source table's). Everyone else borrows it.
  TDataCursor* ResultCursor = nullptr;
  std::unique_ptr<TDataCursor> CannedResult;
  // The canned result's table is as its creation left it: empty, nothing written, so the first
  // execution need not empty it (CreateResultTable sets it, ExecuteSelect clears it).
  bool ResultUnwritten = false;
  // The target's write cursor and buffers of INSERT, UPDATE and DELETE (sqldmlexec.cpp).
  std::shared_ptr<TDataChangeTarget> ChangeTarget;

  // The WHERE passes and joins of this execution.
  void* SubQueryFilter = nullptr;      // filter handle on the result cursor of an IN sub-query
  bool FilterCostSet = false;
  uint64_t FilterCost = 0;
  // The index optimisation level of each WHERE term as the first filter pass of an execution
  // found it, so that the second pass does not prepare and classify the term again.
  std::unordered_map<const TExpToken*, uint8_t> WhereTermLevels;
  TExpTreePtr PostJoinCondition;
  bool HasPostJoinCondition = false;
  void AddPostJoinCondition(TExpTreePtr condition);  // ANDed onto it (sqlwhere.cpp)
  // PostJoinCondition taken apart for RowQualifies, built at its first row of an execution.
  std::shared_ptr<TRowConditions> RowConditions;
  bool ScanChecked = false;            // the column-free conditions were checked this execution
  bool NoRowsQualify = false;          // a column-free scan/post-join condition is false
  std::vector<TSourceTable*> TriedDrivers;  // join ordering; items not owned

  // Row generation.
  std::vector<uint8_t> RowBuffer;      // a result-cursor record (GenerateRows and grp's loops)
  std::vector<uint8_t> SpareBuffer;
  // The source field each column node a run of rows evaluates reads (ReadSourceValue), found
  // at its first read: GenerateRows points SourceColumnReads at its own list while it runs
  // (the tables' definitions stay as they are), nil otherwise.
  struct TSourceColumnRead {
    const TExpToken* Node = nullptr;
    const void* Source = nullptr;  // the node's Source and FieldNo when it was found
    int16_t FieldNo = 0;
    const TFieldDefinition* Def = nullptr;
  };
  using TSourceColumnReads = std::vector<TSourceColumnRead>;
  TSourceColumnReads* SourceColumnReads = nullptr;
  // A set operand's plain rows, kept here for the merge instead of written to its result table
  // while RowsHeld (sqlsetops.cpp); past MaxDigestRows they are written after all.
  std::vector<uint8_t> HeldRows;
  bool RowsHeld = false;
  int64_t HeldRowCount() const;        // rows in HeldRows (sqlsetops.cpp)
  // Every row of the result table carries the digest of its columns (the set operations need
  // it): the generator computed it as it appended.
  bool ResultRowsHashed = false;
  // A set operation's merge index on the result over the rows' digests (MergeIndexActive), and
  // the marks of INTERSECT cleared (sqlsetops.cpp).
  bool MergeIndexActive = false;
  void AddMergeIndex(TSetOperation operation);
  void DropMergeIndex();
  void ClearIntersectMarks();
  // Progress of a row loop: call ReportRowProgress once per joined row.
  struct TRowProgress {
    int32_t LastRecordNo = -1;
    int32_t Moves = 0;
    int32_t LastPercent = 0;
    bool Cancelled = false;
  };

  // The result's deferred indexes (DeferResultIndexes) built from its rows (sqlresult.cpp).
  void BuildDeferredResultIndexes();
  // Writes `value` (a node holding a value of the column's result type, or NULL) into the
  // result column of `row`; a BLOB goes through the result cursor's BLOB access (sqlresult.cpp).
  void WriteResultValue(TResultField& field, TExpToken& value, uint8_t* row);
  // Writes the contribution of one non-NULL source value (in `value`) of an aggregate column
  // into `row` (AVG and STDDEV also fill their system columns). COUNT's NULL rule is the
  // caller's (FillResultRow / EvaluateResultExpressions). sqlgroup.cpp.
  void WriteAggregateContribution(TResultField& field, TExpToken& value, uint8_t* row);

  // The WHERE passes' state back to "nothing applied yet": filter costs, the post-join
  // condition and the once-only check of the column-free conditions. The filters themselves are
  // the caller's to drop (ResetFilters: the sub-query's on the result cursor, clearing
  // SubQueryFilter at once, and the tables' on theirs).
  void ResetRunState() {
    FilterCost = 0;
    FilterCostSet = false;
    RowConditions.reset();
    PostJoinCondition.reset();
    HasPostJoinCondition = false;
    ScanChecked = false;
    NoRowsQualify = false;
  }

protected:
  TQueryRunState() = default;
  ~TQueryRunState() = default;
};

// --- The query ----------------------------------------------------------------------------

// One query of a statement: the three parts above, the links of the query tree, and the
// routines of every stage. The links are set when the query is created and by the grammar, and
// never reset.
class TDataQuery : public TParsedStatement, public TQueryPlan, public TQueryRunState {
public:
  // `statement` gives the parser, verifier, database and parameter markers; it must outlive
  // the query (it owns the statement's own query, which owns every nested one).
  explicit TDataQuery(TQueryStatement* statement);
  virtual ~TDataQuery();
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // --- The query tree -------------------------------------------------------------------------
  TQueryStatement* Statement;
  TDataQuery* ParentQuery = nullptr;   // the query whose parse created this one
  std::vector<std::unique_ptr<TDataQuery>> SubQueries;  // IN sub-queries, INSERT's SELECT
  std::vector<std::unique_ptr<TDataQuery>> SetQueries;  // right-hand set operands, in order

  // --- Ownership -----------------------------------------------------------------------------
  // Append; the query then owns `query` and becomes its parent.
  TDataQuery* AddSubQuery(std::unique_ptr<TDataQuery> query);
  TDataQuery* AddSetQuery(std::unique_ptr<TDataQuery> query);

  // --- Grammar (sqlgrammar.cpp, sqlselect.cpp and the grammar files of the other kinds) ------
  // Parses one statement into this query from the parser's current token; `parent` is the
  // query whose grammar asked for it (nil for the statement's own query). Returns at once when
  // the SELECT result has already been produced.
  void ParseStatement(TDataQuery* parent);

  // Grammars of the kinds, called by ParseStatement with the parser on the token after the
  // statement's keywords. Each reads up to and including its end of statement (where it has
  // one).
  void ParseSelect();
  void ParseInsert();            // kind 2
  void ParseUpdate();            // kind 3
  void ParseDelete();            // kind 4
  void ParseCreateTable();       // kind 5
  void ParseAlterTable();        // kind 6
  void ParseCreateIndex();       // kind 16
  void ParseTableStatement();    // kinds 7 to 15 and 17
  void ParseTransactionStatement();  // kinds 18 to 20

  // Shared clause readers.
  // A table name: a name token, optionally "\" and a second name token. Kept whole, as every
  // table name the statements take is: one holding a path would name another folder if cut.
  std::string ParseTableName();
  // A source table entry: table name, correlation name (AS name, or a following name token
  // that is not one of `stopWords`), EXCLUSIVE, duplicate check. Appends it to SourceTables.
  TSourceTable* ParseSourceTable(std::initializer_list<std::string_view> stopWords);
  // The joins after a FROM table; `openParens` is the running count of "(" written before the
  // FROM tables of this list.
  void ParseJoinList(int& openParens);
  // ";" or the end of the text; anything else is expected "end of statement".
  void ParseEndOfStatement();

  // --- Preparation (sqlprepare.cpp) -------------------------------------------------------
  // Prepares every sub-query and set operand (recursively, in list order), then this query.
  void PrepareStatement();

  // The result column an ORDER BY or GROUP BY item names (by qualifier and name), or 0.
  int16_t FindResultColumn(const TOrderByField& item) const;

  // --- Execution ----------------------------------------------------------------------------
  // SELECT execution (sqlexecute.cpp, sqlresult.cpp), WHERE (sqlwhere.cpp) and joins
  // (sqljoins.cpp); grouping, DISTINCT, ORDER BY, set operations and the plan text
  // (sqlgroup.cpp, sqlorder.cpp, sqlsetops.cpp, sqlplan.cpp) and INSERT/UPDATE/DELETE and the
  // table statements (sqldmlexec.cpp, sqltableexec.cpp) are the members below.
  //
  // Execution needs the core database object (TStatementDatabase::GetDataDirectory); a
  // statement prepared without one (grammar tests) prepares but cannot execute.

  // TDataQuery.Execute: every sub-query, then every set operand, then this statement by
  // kind; sets RowsAffected and ExecutionSeconds; `result` is set for a SELECT only. False when
  // the caller cancelled through the query-progress callback.
  bool Execute(TDataCursor*& result);
  bool ExecuteSelect();
  bool ExecuteDataChange();        // kinds 2, 3, 4 (sqldmlexec.cpp)
  bool ExecuteTableStatement();    // kinds 5 .. 20 (sqltableexec.cpp, sqlddlexec.cpp, sqlmaintexec.cpp)
  // INSERT, UPDATE and DELETE (sqldmlexec.cpp). Each sets RowsAffected; the three that
  // change many rows run in a transaction of their own restricted to the target when the
  // database has none, with intermediate commits every CommitInterval rows. False when the
  // query-progress callback cancelled.
  void ExecuteInsertValues();
  bool ExecuteInsertSelect();
  bool ExecuteUpdate();
  bool ExecuteDelete();
  // Sets or clears the no-refresh mark on every source cursor of the target table.
  void SetRefreshSuppressed(bool flag);
  // UPDATE and DELETE: filters, joins and the WHERE split of this execution, as a canned SELECT
  // sets them up, with the target kept as the driver and refresh suppressed (sqldmlexec.cpp).
  void PrepareRowSearch();
  // EMPTY, DROP and RENAME TABLE, DROP INDEX; START TRANSACTION, ROLLBACK, COMMIT
  // (sqltableexec.cpp).
  void ExecuteTableOperation();
  void ExecuteTransactionStatement();
  // [alt] CREATE TABLE, ALTER TABLE, CREATE INDEX (sqlddlexec.cpp); [maint] OPTIMIZE, EXPORT,
  // IMPORT, VERIFY, REPAIR, UPGRADE TABLE (sqlmaintexec.cpp). Called by ExecuteTableStatement.
  bool ExecuteTableDefinition();
  bool ExecuteMaintenanceStatement();

  // Preparation of a SELECT for execution (after the checks of PrepareSelect): cursors, the
  // live/canned decision, join tree, WHERE split and the result table.
  void PrepareSelectExecution();
  // UPDATE and DELETE with joins (sqldmlexec.cpp): cursors of their tables, record
  // buffers and the join tree; the driver stays first (the statement's target).
  void PrepareDataChangeExecution(bool targetWritable);
  void OpenSourceTables(bool writable);
  // A table named by INTO outlives the statement: its rows carry their record hash, as the rows
  // of every stored table do. Temporary results go without.
  bool HashesResultRows() const { return !TargetTableName.empty(); }
  // Cursors of the tables LASTAUTOINC() and IDENT_CURRENT() name (read-only).
  void OpenIdentityTables();
  bool AllowsLiveResult() const;
  void SetLiveFieldDescriptors();
  void OpenResultTarget();         // TargetDatabase: INTO's database or the private directory
  void CreateResultTable();        // ResultCursor: created, opened exclusively, empty
  void CreateIdentityResultTable();
  // The result table's definition: fields, system columns, primary, "GroupBy", "Distinct".
  // grp may call it; the field numbers of the system columns are stored in the result fields.
  // `indexes` must arrive with every slot empty (as a new TTableDefinition's are).
  void BuildResultDefinition(std::vector<TFieldDefinition>& fields,
                             std::array<TIndexDefinition, MAX_INDEX_DEF_SLOTS>& indexes,
                             uint8_t& secondaryCount);

  // Per execution.
  void ResetFilters();             // join, table and sub-query filters; FilterCost; post-join
  void RefreshSourceTables();      // "Tables Involved" and LASTAUTOINC/IDENT_CURRENT tables
  void ReverifyConditions();       // after parameter binding
  // Converts a bound parameter value to the type of the operand it meets under `op`.
  void ConvertParameterValue(TExpToken& marker, const TExpToken& partner, uint8_t op);
  void SelectResultIndex();        // the result cursor's index for generation
  // Plain row generation into a temporary result without TOP leaves the result's primary index
  // alone while it appends (nothing searches it then); BuildDeferredResultIndexes builds its
  // tree from the rows afterwards (sqlresult.cpp).
  void DeferResultIndexes();
  // DISTINCT into a temporary result whose rows it appends: the primary index (its keys kept,
  // so that an ordered result is gathered and sorted) and the "Distinct" digest index are
  // built after the rows, while the repeated rows are found in memory. False, nothing deferred,
  // for a table named by INTO, rows held for a set operation and a result with BLOB columns.
  bool DeferDistinctIndexes();
  bool RowLimitReached(int32_t rowsSoFar) const;
  // TOP over an ORDER BY that no index of the driver gives: every row is looked at, and only
  // the first TopCount in that order are kept (through TSortedResultRows when the result's
  // primary index is deferred, else through TopInsert).
  bool CutsSortedTop() const;
  void TopInsert(uint8_t* row, uint8_t* spare);
  // Sizes RowBuffer and SpareBuffer to a result record, keeps record IDs when one source fills a
  // result keyed by them, puts the driver on the ORDER BY index; true when TOP cuts the rows of
  // a sorted order (CutsSortedTop).
  bool StartRowGeneration();
  // The result columns that copy a stored value unchanged (FillResultRow's plain columns): the
  // source field's definition and the copy into the result field, planned once for a run of
  // rows; other columns' entries are empty. Good while the tables and the result stay open as
  // they were when it was made.
  struct TPlainResultColumn {
    const TFieldDefinition* Source = nullptr;
    TFieldCopy Copy;  // into the result field
  };
  using TPlainResultColumns = std::vector<TPlainResultColumn>;
  TPlainResultColumns PlanPlainResultColumns() const;
  // The computed result columns of whole-number arithmetic, planned once for a run of rows as
  // the plain ones: + and * over INTEGER fields of the source tables and whole constants, every
  // step typed INTEGER, into an INTEGER result column. Their steps (operands before operators)
  // are worked out on the stored values as the evaluator works them out; a row with a NULL
  // operand or a step beyond INTEGER is evaluated as before (which reports the overflow).
  struct TWholeStep {
    enum TOp : uint8_t { Column, Constant, Add, Multiply };
    TOp Op = Constant;
    const TSourceTable* Table = nullptr;  // Column: the field's table and offset
    uint16_t Offset = 0;
    int64_t Value = 0;  // Constant
  };
  struct TWholeResultColumn {
    std::vector<TWholeStep> Steps;  // empty: the column is evaluated
    uint16_t Offset = 0;            // the result field's (written, not computed)
  };
  using TWholeResultColumns = std::vector<TWholeResultColumn>;  // one per result column
  TWholeResultColumns PlanWholeResultColumns() const;
  // Fills `row` with the result row of the current joined row (`plain`, `whole`: the plans of
  // this run of rows, or nil).
  void MakeResultRow(uint8_t* row, const TPlainResultColumns* plain = nullptr,
                     const TWholeResultColumns* whole = nullptr);
  bool GenerateRows();
  bool GenerateIdentityRow();
  // Joined rows of the statement: the once-only check of column-free scan and post-join
  // conditions, then the driver's First; NextJoinedRow the driver's Next. RowQualifies checks
  // the scan condition and then the post-join condition on the current joined row.
  bool FirstJoinedRow();
  bool NextJoinedRow();
  bool RowQualifies();
  // Progress of a row loop (TRowProgress): call once per joined row; false when the caller
  // cancelled.
  bool ReportRowProgress(TRowProgress& progress);
  void FinishRowProgress(TRowProgress& progress);
  // Result rows: `row` is a result-cursor record buffer, initialised with InitRecord.
  void FillResultRow(uint8_t* row, const TPlainResultColumns* plain = nullptr);
  void EvaluateResultExpressions(uint8_t* row, const TWholeResultColumns* whole = nullptr);
  // The value of a source column for the current joined row, read into `node` (the
  // source-value reader; also the provider for TExpToken columns bound to a TSourceTable).
  static void ReadSourceValue(void* providerObject, void* context, TExpToken& column);
  // TEXTSEARCH and TEXTOCCURS of a source table's column for its current record, asked of the
  // table's cursor (its text-index settings), with or without a text index.
  static bool SearchSourceText(void* providerObject, void* context, const TExpToken& column,
                               bool occurs, std::string_view text, std::string_view words,
                               int32_t& result);
  // Evaluates a verified tree against the current joined row (Boolean: true only when TRUE).
  bool EvaluateCondition(TExpToken& condition);
  void EvaluateValue(TExpToken& expression);
  uint32_t ResultLocale() const { return LocaleId; }

  // WHERE (sqlwhere.cpp).
  void ExtractJoinConditions();
  void WriteWhereHeader();
  void ApplyWhere(int pass);
  void ApplyTableCondition(int pass, TExpToken& condition, TSourceTable& table);
  int64_t ApplySubQueryFilter(TExpToken& inNode);
  // The source table a condition refers to: nil for none; `several` when more than one.
  TSourceTable* ConditionTable(const TExpToken* condition, bool& several) const;
  // The join level of `table`, or of the outer-join target above it.
  bool IsOuterJoinTarget(const TSourceTable& table) const;

  // Joins (sqljoins.cpp).
  void LinkSourceTables();
  void ApplyJoinClauses();
  void ResolveRightJoins();
  void SortSourceTables();
  void NumberSourceTables();
  void CheckJoinTargets();
  void SplitJoinConditions();
  void BuildJoinTree();            // the preparation steps above, in order, with the WHERE split
  void OrderJoins();               // join ordering at execution
  uint8_t JoinOptimizationLevel();
  bool CanReorderJoins(TSourceTable*& candidate);
  TSourceTable* ReorderJoins();
  void RestoreDriver(TSourceTable* oldDriver);
  bool JoinConditionsValid() const;
  bool ConditionFitsLevel(const TExpToken* condition, int16_t level) const;
  // Turns the joins on the way up from `table` around so that it becomes the root; `depth`
  // counts the steps taken (a cycle raises the join optimization error instead of recursing).
  void ReRootJoins(TJoinKind kind, TSourceTable* table, size_t depth = 0);
  // Every table is reached exactly once on the way down the joins from the driver; otherwise
  // (a cycle, a table joined twice or by none) raises the join optimization error.
  void CheckJoinTree() const;
  void MoveSourceTable(TSourceTable* table, TSourceTable* parent, bool parentHadSeveral);
  TSourceTable* FindJoinSource(TExpToken& condition, TSourceTable* joined);
  TExpTreePtr BuildJoinFilter(TExpToken& condition, TSourceTable& target);
  std::string JoinDescription() const;

  // Grouping, aggregates, DISTINCT, ORDER BY, set operations.
  void FindOrderIndex();           // OrderByIndexed, OrderByIndex, OrderByComputed
  void FindFastAggregate();        // FastAggregate, FastAggregateIndex
  void ResolveHaving();            // HAVING aggregates bound to result columns
  bool GenerateSingleGroup();
  bool GenerateGroupedRows();
  bool GenerateDistinctRows();
  void MergeSetQueries();
  // Plan text: one line; nothing unless a plan was asked for.
  bool PlanWanted() const;
  void WritePlanLine(const std::string& line);
  void WritePlanHeader();
  void WritePlanFooter();
  // SELECT plan sections: "Tables Involved" and "Result Set Generation" (after the source
  // cursors were refreshed), then "Scan Expression Execution" and "Join Execution" (canned,
  // after the WHERE passes, before the rows are generated). sqlplan.cpp.
  // `target`: the write cursor of INSERT, UPDATE or DELETE, standing in for the driver table
  // when that has no cursor of its own.
  void WriteTablesInvolvedPlan(TDataCursor* target = nullptr);
  void WriteResultSetPlan();
  void WriteRowGenerationPlan();

  // Group rows (sqlgroup.cpp): `stored` and `row` are result-cursor record buffers.
  void ReplaceAggregateCalls();    // once per query: aggregate calls -> hidden columns
  void MergeGroupRow(const uint8_t* row, uint8_t* stored);
  void FinishGroupStatistics(uint8_t* row);
  void AddRunningSums(uint8_t* row, std::vector<uint8_t>& totals, bool first);
  void EvaluateAggregateExpressions(uint8_t* row);
  bool HavingAccepts(uint8_t* row);
  static void ReadResultValue(void* providerObject, void* context, TExpToken& column);
  // Set operations (sqlsetops.cpp): a set operand's held rows (HeldRows while RowsHeld).
  bool HoldsOperandRows() const;
  void SpillHeldRows();  // the held rows into the result table; RowsHeld ends
  // The set operations are UNIONs whose digests memory holds: the merge only appends to the
  // result and drops repeats in memory, so its deferred indexes can wait until the end.
  bool UnionsOnlyAppend();

private:
  // SELECT grammar pieces (sqlselect.cpp).
  void ParseSelectItem();
  void SetUpAggregate(TResultField& field, const TExpToken& aggregate, uint32_t line,
                      uint32_t column);
  void CollectHiddenAggregates(const TExpToken& node, uint32_t line, uint32_t column);
  void ParseFromList();
  void ParseOrderOrGroupItems(bool orderBy);
  void ParseTrailingOptions();
  void ParseLocale();
  void ParseEncryption();
  void ParseSetOperations();
  void AddImplicitOrderBy();
  void CheckDuplicateCorrelation(const TSourceTable& table);

  // Preparation pieces (sqlprepare.cpp).
  void PrepareSelect();
  void DescribeSourceTables();
  void ResolveResultColumns();
  void TypeResultColumn(TResultField& field);
  void CheckClauseColumns();
  void CheckSetOperands();
  std::string MakeResultColumnName(const std::string& alias, const std::string& base,
                                   TAggregateKind aggregateKind, size_t count) const;

  // Preparation of INSERT, UPDATE and DELETE (sqldmlprepare.cpp): describes the source tables,
  // binds the target columns and checks them against the values, verifies the values, WHERE
  // and the join conditions. Runs with the query's column resolver installed.
  void PrepareDataChange();
  // Preparation of CREATE TABLE, ALTER TABLE and CREATE INDEX (sqlddlprepare.cpp): builds
  // NewFieldDefs and NewIndexDefs (and RestructureNeeded for ALTER TABLE).
  void PrepareTableDefinition();
};

}  // namespace tb
