// Damaged table headers through the REPAIR TABLE statement: each kind of damage is either
// repaired (the rows read back as they were and the table verifies) or reported in the
// repair's log as impossible to fix; never an error with nothing logged.
#include <gtest/gtest.h>

#include <utility>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/storage/files/datafile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace mainttest;

struct TStatementRun {
  int Error = 0;
  std::string Log;
};

TStatementRun RepairStatement(const std::string& dir) {
  TStatementRun run;
  try {
    WithDatabase(dir, [&](TDataDirectory& db) {
      TDirectoryStatementDatabase statements(db);
      TQueryStatement statement(&statements);
      statement.SetTableResolver(&statements);
      statement.LogCallback = [&](const std::string& line) { run.Log += line + "\n"; };
      statement.Prepare("REPAIR TABLE t");
      statement.Execute();
    });
  } catch (const ETabraEngineError& e) {
    run.Error = e.ErrorCode();
  }
  return run;
}

void MakeTable(const std::string& dir) {
  RunSql(dir,
         "CREATE TABLE t (id INTEGER, name VARCHAR(20), note MEMO, amt FLOAT, "
         "PRIMARY KEY (id))");
  for (int id = 1; id <= 5; ++id)
    RunSql(dir, "INSERT INTO t VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) +
                    "', 'memo " + std::to_string(id) + "', 1.5)");
}

enum class TOutcome { Repaired, Reported, Either };

struct TDamage {
  std::string Name;
  std::function<void(const std::string& dir)> Damage;
  TOutcome Expected;
};

std::vector<uint8_t> Junk(int seed, size_t size) {
  std::vector<uint8_t> junk(size);
  uint32_t x = uint32_t(seed) * 2654435761u;
  for (uint8_t& c : junk) {
    x = x * 1103515245u + 12345u;
    c = uint8_t(x >> 16);
  }
  return junk;
}

std::vector<TDamage> Damages() {
  std::vector<TDamage> cases;
  for (int64_t size : {0, 100, 511, 600, 1279, 3583})
    cases.push_back({"data file cut at " + std::to_string(size),
                     [size](const std::string& dir) {
                       std::filesystem::resize_file(dir + "/t.dat", size);
                     },
                     TOutcome::Reported});
  for (int p : {1, 3, 4})
    cases.push_back({"field definition " + std::to_string(p) + " zeroed",
                     [p](const std::string& dir) {
                       Patch(dir + "/t.dat", FieldAt(p),
                             std::vector<uint8_t>(sizeof(TFieldDefinition), 0));
                     },
                     TOutcome::Reported});
  for (int b : {7, 8, 9, 16, 22})
    cases.push_back({"signature byte " + std::to_string(b),
                     [b](const std::string& dir) { Patch(dir + "/t.dat", b, {0xA5}); },
                     TOutcome::Repaired});
  cases.push_back({"signature bytes 7-22",
                   [](const std::string& dir) { Patch(dir + "/t.dat", 7, Junk(3, 16)); },
                   TOutcome::Repaired});
  // The BLOB file's copy serves when the index file's is damaged too.
  cases.push_back({"signature of the data and index files",
                   [](const std::string& dir) {
                     Patch(dir + "/t.dat", 12, {0xA5});
                     Patch(dir + "/t.idx", 12, {0xA5});
                   },
                   TOutcome::Repaired});
  cases.push_back({"signature of all three files",
                   [](const std::string& dir) {
                     for (const char* file : {"/t.dat", "/t.idx", "/t.blb"})
                       Patch(dir + file, 12, {0xA5});
                   },
                   TOutcome::Reported});
  for (uint8_t v : {1, 0xFF})
    cases.push_back({"encryption byte " + std::to_string(v),
                     [v](const std::string& dir) { Patch(dir + "/t.dat", 172, {v}); },
                     TOutcome::Repaired});
  for (int seed = 1; seed <= 4; ++seed)
    cases.push_back({"field definitions garbled " + std::to_string(seed),
                     [seed](const std::string& dir) {
                       // Over the number and name, or the type, sizes and offset.
                       const int64_t at = FieldAt(1 + seed % 4) + (seed % 2 == 0 ? 0 : 160);
                       Patch(dir + "/t.dat", at, Junk(seed, 24));
                     },
                     TOutcome::Either});
  return cases;
}

// Every kind of damage: the repair statement either brings the table back whole and succeeds, or
// says in its log that it cannot fix the header and fails as the table cannot be read; an error
// with nothing logged never happens.
TEST(RepairHeaders, EachDamageIsRepairedOrReported) {
  coretest::TStartedEngine engine{50};
  for (const TDamage& c : Damages()) {
    SCOPED_TRACE(c.Name);
    TTestTempDir dir;
    MakeTable(dir.Path());
    const TTableShape sound = ShapeOf(dir.Path(), "t");
    c.Damage(dir.Path());
    const TStatementRun repair = RepairStatement(dir.Path());
    const bool reported = repair.Log.find("cannot be fixed") != std::string::npos;
    const bool back = SqlError(dir.Path(), "SELECT * FROM t") == 0;
    EXPECT_NE(reported, back) << repair.Log;
    EXPECT_EQ(repair.Error, back ? 0 : TABRA_SQLEXEC) << repair.Log;
    // A garbled name comes back under the name the repair gives it; the rows are the same.
    if (back && c.Expected == TOutcome::Repaired) EXPECT_EQ(ShapeOf(dir.Path(), "t"), sound);
    if (back) EXPECT_EQ(ShapeOf(dir.Path(), "t").Rows, sound.Rows) << repair.Log;
    if (c.Expected == TOutcome::Repaired) EXPECT_TRUE(back) << repair.Log;
    if (c.Expected == TOutcome::Reported) EXPECT_TRUE(reported) << repair.Log;
  }
}

// Verifying a table whose signature or encryption flag is damaged reports it and changes nothing.
TEST(RepairHeaders, VerifyReportsDamagedMarksAndWritesNothing) {
  coretest::TStartedEngine engine{50};
  for (const auto& [at, value] : std::vector<std::pair<int64_t, uint8_t>>{{9, 0xA5}, {172, 1}}) {
    SCOPED_TRACE(at);
    TTestTempDir dir;
    MakeTable(dir.Path());
    Patch(dir.Path() + "/t.dat", at, {value});
    const TDirFiles before = SaveDir(dir.Path());
    TStatementRun verify;
    WithDatabase(dir.Path(), [&](TDataDirectory& db) {
      TDataCursor cursor(db);
      cursor.SetTableName("t");
      cursor.Exclusive = true;
      cursor.OnLog = [&](const std::string& line) { verify.Log += line + "\n"; };
      EXPECT_FALSE(RepairTable(cursor, {.VerifyOnly = true}));
    });
    EXPECT_NE(verify.Log.find(" in table header\n"), std::string::npos) << verify.Log;
    EXPECT_TRUE(SaveDir(dir.Path()) == before);
  }
}

}  // namespace
}  // namespace tb
