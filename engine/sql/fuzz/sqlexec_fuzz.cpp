// libFuzzer target over SQL execution: one statement prepared and executed on a real database of
// three small tables, and its whole result read forwards and backwards.
//
// Input: byte 0 chooses how the statement runs: bit 0 asks for a live result, bit 1 for the
// plan text, bit 2 limits the result to three rows, and bit 3 makes the text a short script:
// up to four statements separated by ";", each run whatever the one before gave (transactions,
// scratch tables created and then used). The rest is the text. Seeds start with a digit so that
// they stay readable: '0' a plain statement, '1' a live one, '8' a script.
//
// The database is built once per process (by SQL statements, then copied aside) and put back
// from that copy before every input, so each input sees the same three tables: `t1` (integer
// key, case-insensitive name index, float, BCD, date, memo, Boolean, small integer), `t2`
// (string key, indexed integer, BCD, large integer, time, timestamp) and `t3` (autoincrement
// key, integer, fixed string index, word, memo), with NULLs and duplicate values.
//
// Every outcome must be a result or an engine error, and every table must verify clean
// afterwards (data, indexes and BLOBs agreeing: a statement that failed half-way must have
// left nothing behind either): any other exception, a table that does not verify, a crash, a
// sanitizer report, a leak or a hang is a finding.
//
// Two kinds of statement are prepared but not executed, because running them is not about the
// engine's soundness: statements naming a table, file or database outside the fuzzing directory
// (the fuzzer may run as a privileged user and must not write elsewhere) or the engine's lock
// file (which outlives every input), and statements whose
// joined row count would make one input take seconds (a cross join of many tables is slow by
// nature, not a fault).
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablerepair.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/db/dberror.h"
#include "platform/rtl/strutils.h"

namespace fs = std::filesystem;

namespace {

// Rows of each table as built. A script keeps its own count per table (TTableSizes); a name
// it has not seen is taken for an empty or missing table.
struct TTableRows {
  const char* Name;
  uint64_t Rows;
};
constexpr TTableRows kTables[] = {{"T1", 30}, {"T2", 20}, {"T3", 12}};

// The joined rows one input may walk at most (the product of the row counts of the tables of
// each query, summed over its queries).
constexpr uint64_t kRowBudget = 30000;
constexpr size_t kMaxScriptStatements = 4;
constexpr const char* kLockFile = "tabra.lck";

std::vector<std::string> SetupStatements() {
  std::vector<std::string> sql = {
      "CREATE TABLE t1 (id INTEGER, name VARCHAR(20), amt FLOAT, price DECIMAL(10,2), "
      "day DATE, note MEMO, flag BOOLEAN, qty SMALLINT, PRIMARY KEY (id))",
      "CREATE NOCASE INDEX ix_name ON t1 (name)",
      "CREATE INDEX ix_day ON t1 (day, qty DESC)",
      "CREATE TABLE t2 (code VARCHAR(10), id INTEGER, total NUMERIC(12,4), big LARGEINT, "
      "at TIME, stamp TIMESTAMP, PRIMARY KEY (code))",
      "CREATE INDEX ix_id ON t2 (id)",
      "CREATE TABLE t3 (k AUTOINC, id INTEGER, name CHAR(8), w WORD, m MEMO, PRIMARY KEY (k))",
      "CREATE UNIQUE INDEX ix_nw ON t3 (name, w)",
  };
  static const char* const kNames[] = {"apple", "Pear", "fig", "kiwi", "APPLE", "plum", "", "fig"};
  for (int i = 1; i <= 30; ++i) {
    auto pick = [i](int every, const std::string& value) {
      return i % every == 0 ? std::string("NULL") : value;
    };
    const std::string n = std::to_string(i);
    sql.push_back("INSERT INTO t1 VALUES (" + n + ", " +
                  pick(7, "'" + std::string(kNames[i % 8]) + "'") + ", " +
                  pick(5, std::to_string(i % 6) + ".25") + ", " +
                  pick(6, std::to_string(i * 37 % 100) + ".5") + ", " +
                  pick(4, "'2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 3) +
                              "'") +
                  ", " + pick(3, "'note " + std::to_string(i % 4) + "'") + ", " +
                  pick(8, i % 2 == 0 ? "TRUE" : "FALSE") + ", " +
                  pick(9, std::to_string(i % 5 - 2)) + ")");
  }
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    sql.push_back("INSERT INTO t2 VALUES ('c" + n + "', " +
                  (i % 6 == 0 ? std::string("NULL") : std::to_string(i % 11)) + ", " +
                  (i % 7 == 0 ? std::string("NULL") : std::to_string(i * 13 % 50) + ".0625") +
                  ", " + std::to_string(int64_t(i) * 1000000007LL) + ", " +
                  (i % 5 == 0 ? std::string("NULL") : "'1" + std::to_string(i % 10) + ":30:00'") +
                  ", " + (i % 4 == 0 ? std::string("NULL") : "'2023-06-1" + n.substr(0, 1) +
                                                                 " 17:45:30.250'") +
                  ")");
  }
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    sql.push_back("INSERT INTO t3 (id, name, w, m) VALUES (" +
                  (i % 5 == 0 ? std::string("NULL") : std::to_string(i % 4)) + ", " +
                  (i % 6 == 0 ? std::string("NULL") : "'" + std::string(kNames[i % 5]) + "'") +
                  ", " + std::to_string(i * 9) + ", " +
                  (i % 3 == 0 ? std::string("NULL") : "'memo " + n + "'") + ")");
  }
  return sql;
}

// A directory of its own on a memory file system where there is one: every input commits and
// syncs its changes.
std::string MakeDirectory() {
  std::error_code ec;
  const char* tmp = getenv("TMPDIR");
  std::string base = fs::is_directory("/dev/shm", ec) ? std::string("/dev/shm")
                                                       : std::string(tmp != nullptr ? tmp : "/tmp");
  std::string pattern = base + "/sqlexec_fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  return pattern + "/";
}

void RemoveFilesBut(const std::string& directory, const std::string& keep) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    if (entry.path().filename() != keep) fs::remove_all(entry.path(), ec);
}

// One engine and session for the whole run; the data directory, the pristine copy of its
// tables and the session's private directory beside them.
struct TFuzzWorld {
  TFuzzWorld() {
    tb::TDataEngine& engine = tb::GetDataEngine();
    engine.LargeFileSupport = false;
    engine.Start(kLockFile);
    // Only this session works on the tables: a lock it cannot get is refused after a few
    // short waits instead of the default minutes.
    engine.TableReadLockWaitTime = engine.TableWriteLockWaitTime = engine.TableTransLockWaitTime =
        1;
    engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount =
        engine.TableTransLockRetryCount = 20;
    Root = MakeDirectory();
    Data = Root + "data/";
    Pristine = Root + "pristine/";
    fs::create_directories(Data);
    fs::create_directories(Pristine);
    fs::create_directories(Root + "private");
    Session = static_cast<tb::TDataSession*>(
        engine.AddSession(std::make_unique<tb::TDataSession>(engine)));
    Session->SetPrivateDir(Root + "private/");
    Build();
  }
  ~TFuzzWorld() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  TFuzzWorld(const TFuzzWorld&) = delete;
  TFuzzWorld& operator=(const TFuzzWorld&) = delete;

  // Builds the tables through SQL, then keeps a copy of their files.
  void Build() {
    tb::TDataDirectory* db = Session->OpenDatabase("Fuzz", Data, false, false, false);
    {
      tb::TDirectoryStatementDatabase statements(*db);
      for (const std::string& sql : SetupStatements()) {
        tb::TQueryStatement statement(&statements);
        statement.SetTableResolver(&statements);
        try {
          statement.Prepare(sql);
          statement.Execute();
        } catch (const tb::EDatabaseError& e) {
          fprintf(stderr, "sqlexec_fuzz: setup failed: %s\n%s\n", sql.c_str(), e.what());
          abort();
        }
      }
    }
    Session->CloseDatabase(db);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Data, ec))
      if (entry.path().filename() != kLockFile)
        fs::copy_file(entry.path(), Pristine + entry.path().filename().string(), ec);
  }

  // Puts the tables back as built and drops whatever the last input left.
  void Reset() {
    RemoveFilesBut(Data, kLockFile);
    RemoveFilesBut(Root + "private", "");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Pristine, ec))
      fs::copy_file(entry.path(), Data + entry.path().filename().string(), ec);
  }

  std::string Root, Data, Pristine;
  tb::TDataSession* Session = nullptr;
};

TFuzzWorld& World() {
  static TFuzzWorld world;
  return world;
}

// The database of one input: opened for it and closed after it, so that nothing an input left
// open reaches the next one.
class TInputDatabase {
public:
  explicit TInputDatabase(TFuzzWorld& world)
      : session_(*world.Session),
        db_(session_.OpenDatabase("Fuzz", world.Data, false, false, false)),
        statements_(std::make_unique<tb::TDirectoryStatementDatabase>(*db_)) {}
  ~TInputDatabase() {
    statements_.reset();
    session_.CloseDatabase(db_);
  }
  TInputDatabase(const TInputDatabase&) = delete;
  TInputDatabase& operator=(const TInputDatabase&) = delete;
  tb::TDirectoryStatementDatabase& Statements() const { return *statements_; }
  tb::TDataDirectory& Get() const { return *db_; }

private:
  tb::TDataSession& session_;
  tb::TDataDirectory* db_;
  std::unique_ptr<tb::TDirectoryStatementDatabase> statements_;
};

// A name the statement writes or reads as a file: a bare name inside the data directory.
bool IsBareName(const std::string& name) {
  return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// An upper bound of the rows of each table while a script runs, by upper-case name.
class TTableSizes {
public:
  TTableSizes() {
    for (const TTableRows& t : kTables) rows_[t.Name] = t.Rows;
  }
  uint64_t Of(const std::string& name) const {
    const auto found = rows_.find(tb::UpperCase(name));
    return found != rows_.end() ? found->second : 1;
  }
  // What a statement about to run may leave in the tables it names, whether it then succeeds or
  // fails half-way inside a transaction: `walked` (the joined rows it may walk) bounds the rows
  // it can add.
  void Expect(const tb::TDataQuery& query, uint64_t walked) {
    const std::string target = tb::UpperCase(
        query.TargetTableName.empty() && !query.SourceTables.empty()
            ? query.SourceTables.front()->TableName
            : query.TargetTableName);
    switch (query.StatementKind) {
      case tb::TStatementKind::Insert: Set(target, Of(target) + std::max<uint64_t>(walked, 1)); break;
      case tb::TStatementKind::Select:
        if (!query.TargetTableName.empty()) Set(target, walked);
        break;
      case tb::TStatementKind::CreateTable:
        if (rows_.find(target) == rows_.end()) Set(target, 0);
        break;
      case tb::TStatementKind::RenameTable:
        Set(tb::UpperCase(query.NewTableName), std::max(Of(target), Of(query.NewTableName)));
        break;
      // An import may bring any number of rows: later statements on the table are not run.
      case tb::TStatementKind::ImportTable: Set(target, kRowBudget + 1); break;
      default: break;
    }
  }

private:
  void Set(const std::string& name, uint64_t rows) {
    rows_[name] = std::min<uint64_t>(rows, kRowBudget + 1);
  }
  std::map<std::string, uint64_t> rows_;
};

// Adds the joined rows of `query` and its nested queries to `rows`; false when a name reaches
// outside the data directory.
bool Screen(const tb::TDataQuery& query, const std::string& directory, const TTableSizes& sizes,
            uint64_t& rows) {
  for (const std::string* name : {&query.TargetTableName, &query.NewTableName, &query.FileName})
    if (!IsBareName(*name)) return false;
  if (tb::SameText(tb::Trim(query.FileName), kLockFile)) return false;
  if (query.TransactionTables)
    for (const std::string& name : *query.TransactionTables)
      if (!IsBareName(name)) return false;
  uint64_t product = 1;
  for (const auto& table : query.SourceTables) {
    if (!tb::SameText(table->DatabaseName, directory) || !IsBareName(table->TableName))
      return false;
    product = std::min<uint64_t>(product * sizes.Of(table->TableName), kRowBudget + 1);
  }
  for (const auto& table : query.IdentityTables)
    if (!tb::SameText(table->DatabaseName, directory) || !IsBareName(table->TableName))
      return false;
  rows = std::min<uint64_t>(rows + product, kRowBudget + 1);
  for (const auto& sub : query.SubQueries)
    if (!Screen(*sub, directory, sizes, rows)) return false;
  for (const auto& set : query.SetQueries)
    if (!Screen(*set, directory, sizes, rows)) return false;
  return true;
}

// Reads every field of the current record, BLOBs included.
void ReadRecord(tb::TDataCursor& cursor, uint8_t* record) {
  std::vector<uint8_t> value;
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
    const tb::TFieldDefinition& def = *cursor.GetFieldDefByPosition(p);
    bool isNull = true;
    if (def.DataType == tb::FLD_BLOB) {
      cursor.ReadFieldValue(def, record, isNull, nullptr);
      if (isNull) continue;
      const int32_t field = cursor.FieldNumberMode ? def.FieldNo : def.Position;
      const int32_t size = cursor.OpenBlob(field, record, 1, false, false, false);
      value.assign(size_t(std::max(size, 0)) + 1, 0);
      if (size > 0) cursor.GetBlob(field, record, false, 0, size, value.data());
      cursor.FreeBlob(field, record, false, false);
      continue;
    }
    value.assign(size_t(std::max<int32_t>(def.PhysicalSize, 8)) + 8, 0);
    cursor.ReadFieldValue(def, record, isNull, value.data());
  }
}

// The whole result, first to last and back again.
void ReadResult(tb::TDataCursor& cursor) {
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  int32_t forward = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    ReadRecord(cursor, record.data());
    ++forward;
  }
  int32_t backward = 0;
  cursor.SetToEnd();
  while (cursor.GetPriorRecord(record.data()) == 0) ++backward;
  if (forward != backward) {
    fprintf(stderr, "sqlexec_fuzz: %d rows forwards, %d backwards\n", forward, backward);
    __builtin_trap();
  }
  cursor.GetRecordCount();
}

// The statements of a script: the text cut at each ";" outside quotes and brackets.
std::vector<std::string> SplitScript(const std::string& text) {
  std::vector<std::string> statements(1);
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == ';') {
      if (statements.size() == kMaxScriptStatements) break;
      statements.emplace_back();
      continue;
    }
    statements.back() += c;
  }
  return statements;
}

void Run(TInputDatabase& database, uint8_t mode, const std::string& text, TTableSizes& sizes) {
  tb::TQueryStatement statement(&database.Statements());
  statement.SetTableResolver(&database.Statements());
  statement.RequestLive = (mode & 1) != 0;
  if (mode & 4) statement.SetMaxRowCount(3);
  statement.Prepare(text);
  uint64_t rows = 0;
  if (!Screen(*statement.Query, database.Statements().GetDirectory(), sizes, rows) ||
      rows > kRowBudget)
    return;
  sizes.Expect(*statement.Query, rows);
  statement.GeneratePlan = (mode & 2) != 0;
  tb::TDataCursor* result = statement.Execute();
  if (result != nullptr) ReadResult(*result);
}

// True for a line of a verify that reports a damage. Progress lines are not, nor are the two
// counters at the largest 32-bit value: the verify rejects them by rule, yet an input reaches
// them soundly (LAST AUTOINC 2147483646 and one insert).
bool ReportsDamage(const std::string& line) {
  static const char* const kSound[] = {"Verification of table ",
                                       "Invalid next available auto-increment value of 2147483647",
                                       "Invalid next available record ID of 2147483647"};
  for (const char* prefix : kSound)
    if (line.rfind(prefix, 0) == 0) return false;
  return true;
}

// Verifies every table the input left in the data directory. A table that cannot be opened for
// it (an encrypted one, one still locked by an open transaction) is skipped.
void VerifyTables(TInputDatabase& database, const std::string& directory) {
  std::vector<std::string> tables;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    if (entry.path().extension() == ".dat") tables.push_back(entry.path().stem().string());
  std::sort(tables.begin(), tables.end());
  for (const std::string& name : tables) {
    tb::TDataCursor cursor(database.Get());
    cursor.SetTableName(name);
    cursor.Exclusive = true;
    std::vector<std::string> lines;
    cursor.OnLog = [&lines](const std::string& line) { lines.push_back(line); };
    bool sound = true;
    try {
      sound = tb::RepairTable(cursor, {.VerifyOnly = true});
    } catch (const tb::EDatabaseError& e) {
      if (getenv("SQLEXEC_FUZZ_VERBOSE") != nullptr)
        fprintf(stderr, "not verified: %s: %s\n", name.c_str(), e.what());
    }
    if (!sound && std::any_of(lines.begin(), lines.end(), ReportsDamage)) {
      for (const std::string& line : lines) fprintf(stderr, "verify %s: %s\n", name.c_str(), line.c_str());
      __builtin_trap();  // the statements left a damaged table
    }
  }
}

void Report(const char* kind, const std::exception& e) {
  if (getenv("SQLEXEC_FUZZ_VERBOSE") != nullptr) fprintf(stderr, "%s: %s\n", kind, e.what());
}

// One statement; an engine error ends it.
void RunChecked(TInputDatabase& database, uint8_t mode, const std::string& text,
                TTableSizes& sizes) {
  try {
    Run(database, mode, text, sizes);
  } catch (const tb::EDatabaseError& e) {
    Report("refused", e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TFuzzWorld& world = World();
  world.Reset();
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    TInputDatabase database(world);
    TTableSizes sizes;
    if (mode & 8) {
      for (const std::string& statement : SplitScript(text))
        RunChecked(database, mode, statement, sizes);
    } else {
      RunChecked(database, mode, text, sizes);
    }
    VerifyTables(database, world.Data);
  } catch (const tb::EDatabaseError& e) {
    Report("refused", e);  // opening or closing the database
  }
  return 0;
}
