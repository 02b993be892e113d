// Damaged table headers: a SELECT never reads outside its buffers (the definitions are checked
// against the record size before any read), and REPAIR brings back what can be brought back
// (a BLOB file's signature from the data file's, a field's stored size from its type) and says
// "cannot be fixed" where nothing can be done, writing nothing then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/storage/files/datafile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace mainttest;

struct TRepairRun {
  bool Result = false;
  std::string Log;
};

TRepairRun Repair(const std::string& dir) {
  TRepairRun run;
  WithDatabase(dir, [&](TDataDirectory& db) {
    TDataCursor cursor(db);
    cursor.SetTableName("t");
    cursor.Exclusive = true;
    cursor.OnLog = [&](const std::string& line) { run.Log += line + "\n"; };
    run.Result = RepairTable(cursor, {});
  });
  return run;
}

struct TDamageCase {
  const char* Name;
  std::function<void(const std::string& dir)> Damage;
  int SelectBefore;        // engine error of SELECT * on the damaged table
  const char* RepairSays;  // a line of the repair's log
  int SelectAfter;         // engine error of SELECT * after the repair (0: the rows are back)
};

TEST(MaintDamage, RepairBringsBackWhatItCanAndSaysWhatItCannot) {
  coretest::TStartedEngine engine{50};
  const TDamageCase cases[] = {
      {"stored size of a string field",
       [](const std::string& dir) { Patch(dir + "/t.dat", FieldAt(2) + 169, {200, 0}); },
       TABRA_HEADERCORRUPT, "Invalid physical field length for field name in table header",
       0},
      {"stored size of the last field past the record",
       [](const std::string& dir) { Patch(dir + "/t.dat", FieldAt(4) + 169, {0xB0, 0x36}); },
       TABRA_HEADERCORRUPT, "Invalid physical field length for field amt in table header", 0},
      {"BLOB file signature",
       [](const std::string& dir) { Patch(dir + "/t.blb", 9, {0x55}); }, TABRA_BADSIGNATURE,
       "Invalid BLOB file header signature, error fixed", 0},
      {"BLOB file format version",
       [](const std::string& dir) { Patch(dir + "/t.blb", 8, {0x55}); }, TABRA_BADSIGNATURE,
       "Invalid BLOB file header signature, error fixed", 0},
      {"zeroed field definition",
       [](const std::string& dir) {
         Patch(dir + "/t.dat", FieldAt(3), std::vector<uint8_t>(sizeof(TFieldDefinition), 0));
       },
       TABRA_HEADERCORRUPT, "the table header cannot be fixed", TABRA_HEADERCORRUPT},
      {"data file cut inside its header",
       [](const std::string& dir) { std::filesystem::resize_file(dir + "/t.dat", 700); },
       TABRA_READERR, "Header of table t is incomplete, error cannot be fixed", TABRA_READERR},
  };
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestTempDir dir;
    RunSql(dir.Path(),
           "CREATE TABLE t (id INTEGER, name VARCHAR(20), note MEMO, amt FLOAT, "
           "PRIMARY KEY (id))");
    for (int id = 1; id <= 5; ++id)
      RunSql(dir.Path(), "INSERT INTO t VALUES (" + std::to_string(id) + ", 'n" +
                             std::to_string(id) + "', 'memo " + std::to_string(id) + "', 1.5)");
    const TTableShape sound = ShapeOf(dir.Path(), "t");
    c.Damage(dir.Path());
    const std::vector<std::string> files = FileNames(dir.Path());
    EXPECT_EQ(SqlError(dir.Path(), "SELECT * FROM t"), c.SelectBefore);
    EXPECT_EQ(SqlError(dir.Path(), "SELECT name, amt FROM t WHERE id > 2"), c.SelectBefore);
    const TRepairRun repair = Repair(dir.Path());
    EXPECT_NE(repair.Log.find(c.RepairSays), std::string::npos) << repair.Log;
    EXPECT_FALSE(repair.Result);
    EXPECT_EQ(SqlError(dir.Path(), "SELECT * FROM t"), c.SelectAfter);
    if (c.SelectAfter == 0) {
      EXPECT_EQ(ShapeOf(dir.Path(), "t"), sound);
    } else {
      EXPECT_EQ(FileNames(dir.Path()), files);  // nothing was written beside the table
    }
  }
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// A header whose locale this system lacks, and a record that duplicates another's unique key:
// the repair moves the duplicate to its recovery table (made without that locale) and the
// table verifies afterwards.
TEST(MaintDamage, DuplicateGoesToTheRecoveryTableWhateverTheLocale) {
  coretest::TStartedEngine engine{50};
  TTestTempDir dir;
  RunSql(dir.Path(), "CREATE TABLE t (id INTEGER, code INTEGER, PRIMARY KEY (id))");
  RunSql(dir.Path(), "CREATE UNIQUE INDEX ix_code ON t (code)");
  for (int id = 1; id <= 4; ++id)
    RunSql(dir.Path(), "INSERT INTO t VALUES (" + std::to_string(id) + ", " +
                           std::to_string(id * 10) + ")");
  int32_t recordSize = 0, codeOffset = 0;
  WithDatabase(dir.Path(), [&](TDataDirectory& db) {
    TDataCursor cursor(db);
    cursor.SetTableName("t");
    cursor.Open();
    recordSize = cursor.GetRecordSize();
    codeOffset = cursor.GetTableFieldDefByPosition(2)->Offset;
    cursor.Close();
  });
  const int64_t records = FieldAt(3);  // after the two definitions
  // Record 3's code becomes record 1's (10); the header names a locale nobody has.
  Patch(dir.Path() + "/t.dat", records + 2 * int64_t{recordSize} + codeOffset + 1, {10, 0, 0, 0});
  Patch(dir.Path() + "/t.dat", 189, {0x99, 0x99, 0, 0});
  const TRepairRun repair = Repair(dir.Path());
  EXPECT_NE(repair.Log.find("copied to table t_recovered"), std::string::npos) << repair.Log;
  TRepairRun verify;
  WithDatabase(dir.Path(), [&](TDataDirectory& db) {
    TDataCursor cursor(db);
    cursor.SetTableName("t");
    cursor.Exclusive = true;
    cursor.OnLog = [&](const std::string& line) { verify.Log += line + "\n"; };
    verify.Result = RepairTable(cursor, {.VerifyOnly = true});
  });
  EXPECT_TRUE(verify.Result) << verify.Log;
}

}  // namespace
}  // namespace tb
