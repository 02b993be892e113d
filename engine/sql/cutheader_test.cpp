// A data file cut inside its header (its field definitions, or the header itself) has lost what
// no repair can rebuild: VERIFY and REPAIR both name the damage and say that the header cannot
// be fixed, fail as the table cannot be read, and write nothing, to the table or beside it.
// Cut anywhere else, neither crashes, and the answer is never an empty one: either the table
// reads again afterwards and verifies, or the repair said what it could not fix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/storage/files/datafile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace mainttest;

constexpr int32_t kFields = 9;

struct TStatementRun {
  int Error = 0;
  std::string Log;
  int Lines() const { return int(std::count(Log.begin(), Log.end(), '\n')); }
  bool Says(const std::string& text) const { return Log.find(text) != std::string::npos; }
};

TStatementRun Statement(const std::string& dir, const std::string& sql) {
  TStatementRun run;
  try {
    WithDatabase(dir, [&](TDataDirectory& db) {
      TDirectoryStatementDatabase statements(db);
      TQueryStatement statement(&statements);
      statement.SetTableResolver(&statements);
      statement.LogCallback = [&](const std::string& line) { run.Log += line + "\n"; };
      statement.Prepare(sql);
      statement.Execute();
    });
  } catch (const ETabraEngineError& e) {
    run.Error = e.ErrorCode();
  }
  return run;
}

// A table as the company keeps them: several fields of several types, two secondary indexes,
// a memo and a graphic; and a second table beside it that no repair of the first may touch.
class CutHeader : public ::testing::Test {
protected:
  void SetUp() override {
    const char* columns =
        " (id INTEGER, code VARCHAR(10), name VARCHAR(60), amt DECIMAL(12,2), qty FLOAT, "
        "dt DATE, note MEMO, pic GRAPHIC, flag BOOLEAN, PRIMARY KEY (id))";
    for (const char* table : {"t", "u"})
      RunSqls(dir_.Path(), {std::string("CREATE TABLE ") + table + columns,
                            std::string("CREATE INDEX ix_code ON ") + table + " (code)",
                            std::string("CREATE INDEX ix_name ON ") + table + " (name)"});
    for (int id = 1; id <= 12; ++id)
      for (const char* table : {"t", "u"})
        RunSql(dir_.Path(), std::string("INSERT INTO ") + table + " VALUES (" +
                                std::to_string(id) + ", 'C" + std::to_string(id) + "', 'name " +
                                std::to_string(id) + "', 12.5, 1.5, CURRENT_DATE, 'memo " +
                                std::string(size_t(40 * id), 'x') + "', NULL, TRUE)");
    sound_ = SaveDir(dir_.Path());
    otherTable_ = ShapeOf(dir_.Path(), "u");
    ASSERT_TRUE(otherTable_.Sound);
  }
  const std::string& Dir() const { return dir_.Path(); }
  // The sound files back, then t.dat cut to `size` bytes.
  void Cut(int64_t size) {
    RestoreDir(Dir(), sound_);
    std::filesystem::resize_file(Dir() + "/t.dat", size);
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
  TDirFiles sound_;
  TTableShape otherTable_;
};

// Every length inside the header of a table like the company's: the header itself, each field
// definition's first and last byte, and the lengths of the damaged company tables (833 to 5,081
// bytes).
TEST_F(CutHeader, VerifyAndRepairNameTheCutHeaderAndSayItCannotBeFixed) {
  const int64_t headerEnd = FieldAt(kFields + 1);
  ASSERT_EQ(Statement(Dir(), "SELECT * FROM t").Error, 0);
  std::vector<int64_t> sizes = {0, 1, 8, 100, 511, 512, 513, 833, 1000, 4000, 5081, headerEnd - 1};
  for (int32_t p = 2; p <= kFields; ++p) {
    sizes.push_back(FieldAt(p) - 1);
    sizes.push_back(FieldAt(p));
    sizes.push_back(FieldAt(p) + 1);
  }
  for (const int64_t size : sizes) {
    SCOPED_TRACE("t.dat cut to " + std::to_string(size) + " bytes");
    Cut(size);
    const TDirFiles damaged = SaveDir(Dir());
    const TStatementRun verify = Statement(Dir(), "VERIFY TABLE t");
    const TStatementRun repair = Statement(Dir(), "REPAIR TABLE t");
    const TStatementRun forced = Statement(Dir(), "REPAIR TABLE t FORCEINDEXREBUILD");
    for (const TStatementRun* run : {&verify, &repair, &forced}) {
      EXPECT_TRUE(run->Says("Header of table t is incomplete, error cannot be fixed\n"))
          << run->Log;
      EXPECT_TRUE(run->Says(" of table t stopped: the table header cannot be fixed\n"))
          << run->Log;
      EXPECT_TRUE(run->Says("Table t cannot be read: ")) << run->Log;
      EXPECT_EQ(run->Error, TABRA_SQLEXEC) << run->Log;
    }
    EXPECT_TRUE(verify.Says("Verification of table t started at ")) << verify.Log;
    EXPECT_TRUE(repair.Says("Repair of table t started at ")) << repair.Log;
    // Nothing written: the cut file, the other files of the table, the table beside it.
    EXPECT_TRUE(SaveDir(Dir()) == damaged);
    EXPECT_EQ(Statement(Dir(), "SELECT * FROM t").Error, TABRA_READERR);
    EXPECT_EQ(ShapeOf(Dir(), "u"), otherTable_);
  }
}

// The lengths a sweep tries: every `stride`-th from 0 to the file's end, or every one with
// TB_CUT_SWEEP=all.
std::vector<int64_t> SweepSizes(int64_t fileSize, int64_t stride) {
  const char* all = std::getenv("TB_CUT_SWEEP");
  if (all != nullptr && std::string(all) == "all") stride = 1;
  std::vector<int64_t> sizes;
  for (int64_t size = 0; size < fileSize; size += stride) sizes.push_back(size);
  return sizes;
}

// Cut at lengths all over the file (the stride is prime, so that the cuts fall at every place
// of a definition and of a record slot): nothing crashes, VERIFY names a problem, and REPAIR
// either brings back a table that reads and verifies or says what it cannot fix.
TEST_F(CutHeader, NoCutLengthCrashesOrGetsAnEmptyAnswer) {
  const auto fileSize = static_cast<int64_t>(sound_.at("t.dat").size());
  int64_t recordSize = 0;
  WithDatabase(Dir(), [&](TDataDirectory& db) {
    TDataCursor cursor(db);
    cursor.SetTableName("t");
    cursor.Open();
    recordSize = cursor.GetRecordSize();
    cursor.Close();
  });
  ASSERT_GT(recordSize, 0);
  std::vector<int64_t> sizes = SweepSizes(fileSize, 11);
  // And at each slot's start: whole records lost, the header counting them still.
  for (int64_t size = FieldAt(kFields + 1); size < fileSize; size += recordSize)
    sizes.push_back(size);
  for (const int64_t size : sizes) {
    SCOPED_TRACE("t.dat cut to " + std::to_string(size) + " bytes");
    Cut(size);
    const TStatementRun verify = Statement(Dir(), "VERIFY TABLE t");
    EXPECT_GT(verify.Lines(), 2) << verify.Log;  // more than its start and end
    // A verify that names a problem in the data and the header alone goes to its end.
    if (size >= FieldAt(kFields + 1)) EXPECT_TRUE(verify.Says(" completed at ")) << verify.Log;
    const TStatementRun repair = Statement(Dir(), "REPAIR TABLE t");
    EXPECT_GT(repair.Lines(), 2) << repair.Log;
    const int read = Statement(Dir(), "SELECT * FROM t").Error;
    if (read == 0) {
      EXPECT_EQ(repair.Error, 0) << repair.Log;
      EXPECT_EQ(Statement(Dir(), "VERIFY TABLE t").Lines(), 2);
    } else {
      EXPECT_TRUE(repair.Says("cannot be fixed")) << repair.Log;
      EXPECT_NE(repair.Error, 0) << repair.Log;
    }
  }
}

}  // namespace
}  // namespace tb
