// Test support of table maintenance run by other processes: a statement run in a session of its
// own, a forked child that runs statements and is killed at a crash point (the journal's crash
// hook, which the table swap and the work-table copies pass too), the shape of a table (fields,
// indexes, rows) and whether it verifies, and a directory saved and put back byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablerepair.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/files/datafile.h"
#include "platform/rtl/cleanup.h"

namespace tb::mainttest {

constexpr int kCrashExit = 222;    // the crash hook ended the child
constexpr int kChildFailed = 250;  // the child failed otherwise (its error code is lost)
constexpr int kChildError = 251;   // the child's statement raised an engine error

// A session of its own on the database in `dir` for the length of `body`.
inline void WithDatabase(const std::string& dir, const std::function<void(TDataDirectory&)>& body) {
  TDataEngine& e = GetDataEngine();
  auto* session = static_cast<TDataSession*>(e.AddSession(std::make_unique<TDataSession>(e)));
  auto freeSession = ScopeExit([&] { e.FreeSession(session); });
  std::filesystem::create_directories(dir + "/private");
  session->SetPrivateDir(dir + "/private/");
  TDataDirectory* db = session->OpenDatabase("Data", dir + "/", false, false, false);
  body(*db);
}

// Runs statements one after another in one session on the database in `dir`.
inline void RunSqls(const std::string& dir, const std::vector<std::string>& sqls) {
  WithDatabase(dir, [&](TDataDirectory& db) {
    TDirectoryStatementDatabase statements(db);
    for (const std::string& sql : sqls) {
      TQueryStatement statement(&statements);
      statement.SetTableResolver(&statements);
      statement.Prepare(sql);
      statement.Execute();
    }
  });
}

// Runs one statement on the database in `dir`.
inline void RunSql(const std::string& dir, const std::string& sql) { RunSqls(dir, {sql}); }

// The engine error code of running `sql` (0 when it succeeds).
inline int SqlError(const std::string& dir, const std::string& sql) {
  try {
    RunSql(dir, sql);
  } catch (const ETabraEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

inline int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Forks a process with its own engine state that runs `work`, ended by the crash hook after
// `crashAt` points (0: never). It exits with the number of points passed (at most
// kChildFailed - 1), kCrashExit, kChildError or kChildFailed. Fork before the test holds any
// file open.
inline pid_t StartDying(int64_t crashAt, const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = kChildFailed;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    JournalCrashHook.ExitCode = kCrashExit;
    JournalCrashHook.Points = 0;
    JournalCrashHook.Countdown = crashAt;
    work();
    code = static_cast<int>(std::min<int64_t>(JournalCrashHook.Points.load(), kChildFailed - 1));
  } catch (const ETabraEngineError&) {
    code = kChildError;
  } catch (...) {
    code = kChildFailed;
  }
  _exit(code);
}

// Fields, indexes and rows (in primary order) of a table as text, and whether it verifies.
struct TTableShape {
  sqlexectest::TLines Fields, Indexes, Rows;
  bool Sound = false;
  bool operator==(const TTableShape&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TTableShape& s) {
  out << (s.Sound ? "sound" : "NOT SOUND") << "\n fields:";
  for (const std::string& f : s.Fields) out << " " << f;
  out << "\n indexes:";
  for (const std::string& i : s.Indexes) out << " [" << i << "]";
  out << "\n rows: " << s.Rows.size();
  for (size_t r = 0; r < std::min<size_t>(s.Rows.size(), 5); ++r) out << " " << s.Rows[r];
  return out;
}

inline TTableShape ReadShape(TDataDirectory& db, const std::string& table) {
  TTableShape shape;
  {
    TDataCursor cursor(db);
    cursor.SetTableName(table);
    cursor.Exclusive = true;
    shape.Sound = RepairTable(cursor, {.VerifyOnly = true});
  }
  TDataCursor cursor(db);
  cursor.SetTableName(table);
  cursor.FieldNumberMode = true;
  cursor.Open();
  auto close = ScopeExit([&] { cursor.Close(); });
  for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p) {
    const TFieldDefinition& f = *cursor.GetTableFieldDefByPosition(p);
    shape.Fields.push_back(std::string(f.Name.Get()) + ":" + std::to_string(f.DataType) + ":" +
                           std::to_string(f.Size));
  }
  for (int32_t slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
    const TIndexDefinition& d = cursor.GetIndexDef(slot);
    std::string text = std::string(d.Name.Get()) + (d.Unique ? " u" : " n");
    for (int32_t e = 0; e < d.FieldCount; ++e) text += " " + std::to_string(d.FieldNumbers[e]);
    shape.Indexes.push_back(text);
  }
  std::string text = "text";
  const TIndexDefinition& words = cursor.GetIndexDef(TEXT_INDEX_SLOT);
  for (int32_t e = 0; e < words.FieldCount; ++e) text += " " + std::to_string(words.FieldNumbers[e]);
  shape.Indexes.push_back(text);
  cursor.SelectIndex(0);
  shape.Rows = sqlexectest::CursorRows(cursor);
  return shape;
}

// The fields of a table opened shared, as ReadShape names them; 0 or the open's error code.
inline int FieldsOf(const std::string& dir, const std::string& table,
                    sqlexectest::TLines& fields) {
  fields.clear();
  try {
    WithDatabase(dir, [&](TDataDirectory& db) {
      TDataCursor cursor(db);
      cursor.SetTableName(table);
      cursor.Open();
      auto close = ScopeExit([&] { cursor.Close(); });
      for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p) {
        const TFieldDefinition& f = *cursor.GetTableFieldDefByPosition(p);
        fields.push_back(std::string(f.Name.Get()) + ":" + std::to_string(f.DataType) + ":" +
                         std::to_string(f.Size));
      }
    });
  } catch (const ETabraEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

inline TTableShape ShapeOf(const std::string& dir, const std::string& table) {
  TTableShape shape;
  WithDatabase(dir, [&](TDataDirectory& db) { shape = ReadShape(db, table); });
  return shape;
}

// The plain files of a directory (not its sub-directories), by name.
using TDirFiles = std::map<std::string, std::vector<uint8_t>>;

inline TDirFiles SaveDir(const std::string& dir) {
  TDirFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

inline std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline void RestoreDir(const std::string& dir, const TDirFiles& files) {
  for (const std::string& name : FileNames(dir)) std::filesystem::remove(dir + "/" + name);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

// The crash points to try of `points`: every one up to `budget`, else `budget` spread evenly
// over them (always the first and the last). TB_MAINT_CRASH_SWEEP=all tries every point.
inline std::vector<int> CrashPointsToTry(int points, int budget) {
  const char* all = std::getenv("TB_MAINT_CRASH_SWEEP");
  std::vector<int> chosen;
  if (points <= budget || (all != nullptr && std::string(all) == "all")) {
    for (int k = 1; k <= points; ++k) chosen.push_back(k);
    return chosen;
  }
  for (int i = 0; i < budget; ++i) {
    const int k = 1 + static_cast<int>(static_cast<int64_t>(i) * (points - 1) / (budget - 1));
    if (chosen.empty() || chosen.back() != k) chosen.push_back(k);
  }
  return chosen;
}

// Writes `bytes` over `file` at offset `at` (damage made by a test).
inline void Patch(const std::string& file, int64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Offset of the definition of field `position` (1-based) in the data file.
inline int64_t FieldAt(int32_t position) {
  return DATA_HEADER_SIZE + int64_t{position - 1} * int64_t{sizeof(TFieldDefinition)};
}

}  // namespace tb::mainttest
