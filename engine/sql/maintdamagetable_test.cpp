// Damage at every region of a table's three files, each followed by VERIFY TABLE, REPAIR TABLE
// or REPAIR TABLE ... FORCEINDEXREBUILD and then a SELECT of every row and column: either the
// rows that survive the damage read back, or the statement named the problem (VERIFY lists it,
// REPAIR says it could not repair it or raises the read's error). No statement answers as if
// all were well while the next read fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace mainttest;

// Ids run from 1 to kRows. The same number is the expected result of a repair that loses no data
// record.
constexpr int kRows = 6;

struct TStatementRun {
  int Error = 0;  // the engine error the statement raised, 0 when none
  std::vector<std::string> Log;
};

// The run is declared outside the try, so lines logged before an engine error are kept next to its
// code. Only ETabraEngineError is caught; another exception leaves the function.
TStatementRun RunStatement(const std::string& dir, const std::string& sql) {
  TStatementRun run;
  try {
    WithDatabase(dir, [&](TDataDirectory& db) {
      TDirectoryStatementDatabase statements(db);
      TQueryStatement statement(&statements);
      statement.SetTableResolver(&statements);
      statement.LogCallback = [&](const std::string& line) { run.Log.push_back(line); };
      statement.Prepare(sql);
      statement.Execute();
    });
  } catch (const ETabraEngineError& e) {
    run.Error = e.ErrorCode();
  }
  return run;
}

// The rows read in primary order, every column (the memo included), or the engine error.
struct TSelect {
  int Error = 0;
  int Rows = 0;
};

// Reads the table twice: first through a cursor on index 0, which supplies the row count, then by
// SELECT *. Rows stays 0 when the cursor read fails, so a caller must look at Error before
// trusting a count of 0.
TSelect SelectAll(const std::string& dir) {
  TSelect result;
  try {
    WithDatabase(dir, [&](TDataDirectory& db) {
      TDataCursor cursor(db);
      cursor.SetTableName("t");
      cursor.FieldNumberMode = true;
      cursor.Open();
      // Set up only after Open has succeeded, so a failed Open is not followed by Close, while an
      // error during the read still closes the cursor.
      auto close = ScopeExit([&] { cursor.Close(); });
      cursor.SelectIndex(0);
      result.Rows = int(sqlexectest::CursorRows(cursor).size());
    });
  } catch (const ETabraEngineError& e) {
    result.Error = e.ErrorCode();
  }
  // The second read runs only when the first one worked, so the first error is the one reported.
  if (result.Error == 0) result.Error = SqlError(dir, "SELECT * FROM t");
  return result;
}

// Lines beyond the run's first and last one: the problems the statement found.
std::vector<std::string> Problems(const TStatementRun& run) {
  std::vector<std::string> problems;
  for (const std::string& line : run.Log)
    if (line.find(" started at ") == std::string::npos &&
        line.find(" completed at ") == std::string::npos)
      problems.push_back(line);
  return problems;
}

// A raised error counts as an admission by itself. The search is case-sensitive, which is why
// "could not" and "Could not" are both listed. An empty log without an error gives false.
bool SaysNotRepaired(const TStatementRun& run) {
  if (run.Error != 0) return true;
  for (const std::string& line : run.Log)
    if (line.find("cannot") != std::string::npos || line.find("could not") != std::string::npos ||
        line.find("Could not") != std::string::npos || line.find("stopped") != std::string::npos)
      return true;
  return false;
}

int64_t SizeOf(const std::string& file) { return int64_t(std::filesystem::file_size(file)); }

// resize_file also grows a file, filling it with zeros, so the size must be below the present one
// for this to be a cut.
void Cut(const std::string& file, int64_t size) { std::filesystem::resize_file(file, size); }

// The count must not be negative: the cast to size_t would turn it into a huge length.
void Zero(const std::string& file, int64_t at, int64_t count) {
  Patch(file, at, std::vector<uint8_t>(size_t(count), 0));
}

// Apply receives the record size because it is known only once the table exists, while the list of
// damages is built before that.
struct TDamage {
  const char* Name;
  std::function<void(const std::string& dir, int32_t recordSize)> Apply;
  // What REPAIR must bring back (-1: nothing asked, the repair may say it cannot).
  int RowsAfterRepair;
};

const int64_t kRecords = FieldAt(5);  // the data file's first record, after 4 definitions

TEST(MaintDamageTable, NoStatementAnswersOkWhileTheNextReadFails) {
  coretest::TStartedEngine engine{50};
  // Damage to the index or BLOB file must still give back all kRows rows. Damage to the data file
  // asks for the records left whole in front of a cut, or for nothing (-1).
  const TDamage damages[] = {
      // The data file.
      {"data header cut", [](const std::string& d, int32_t) { Cut(d + "/t.dat", 200); }, -1},
      {"data file cut in its field definitions",
       [](const std::string& d, int32_t) { Cut(d + "/t.dat", FieldAt(1) + 321); }, -1},
      {"data file cut in its first record",
       [](const std::string& d, int32_t) { Cut(d + "/t.dat", kRecords + 10); }, 0},
      {"data file cut mid-record",
       [](const std::string& d, int32_t size) {
         // Leaves three whole records and half of the fourth: with a record size of 100 the file
         // would end 350 bytes after kRecords, so 3 rows are expected.
         Cut(d + "/t.dat", kRecords + 3 * size + size / 2);
       },
       3},
      {"data header zeroed", [](const std::string& d, int32_t) { Zero(d + "/t.dat", 64, 96); }, -1},
      {"field definition zeroed",
       [](const std::string& d, int32_t) { Zero(d + "/t.dat", FieldAt(2), 200); }, -1},
      {"first record zeroed",
       [](const std::string& d, int32_t size) { Zero(d + "/t.dat", kRecords, size); }, -1},
      // The index file.
      {"index header cut", [](const std::string& d, int32_t) { Cut(d + "/t.idx", 200); }, kRows},
      {"index file cut in its definitions",
       [](const std::string& d, int32_t) { Cut(d + "/t.idx", INDEX_HEADER_SIZE + 1000); }, kRows},
      {"index file cut in its first page",
       [](const std::string& d, int32_t) { Cut(d + "/t.idx", INDEX_PAGES_OFFSET + 100); }, kRows},
      {"index header zeroed", [](const std::string& d, int32_t) { Zero(d + "/t.idx", 32, 200); },
       kRows},
      {"index definition zeroed",
       [](const std::string& d, int32_t) { Zero(d + "/t.idx", INDEX_HEADER_SIZE, 300); }, kRows},
      {"index page zeroed",
       [](const std::string& d, int32_t) { Zero(d + "/t.idx", INDEX_PAGES_OFFSET, 256); }, kRows},
      // The BLOB file.
      {"BLOB header cut", [](const std::string& d, int32_t) { Cut(d + "/t.blb", 100); }, kRows},
      {"BLOB file cut in its first block",
       [](const std::string& d, int32_t) { Cut(d + "/t.blb", 512 + 20); }, kRows},
      {"BLOB file cut mid-block",
       [](const std::string& d, int32_t) { Cut(d + "/t.blb", SizeOf(d + "/t.blb") - 30); }, kRows},
      {"BLOB header zeroed", [](const std::string& d, int32_t) { Zero(d + "/t.blb", 20, 100); },
       kRows},
      {"first BLOB block zeroed",
       [](const std::string& d, int32_t) { Zero(d + "/t.blb", 512, 64); }, kRows},
  };
  const char* statements[] = {"VERIFY TABLE t", "REPAIR TABLE t",
                              "REPAIR TABLE t FORCEINDEXREBUILD"};
  TTestTempDir dir;
  RunSql(dir.Path(),
         "CREATE TABLE t (Id INTEGER, Name VARCHAR(40), Amount FLOAT, Note MEMO, "
         "PRIMARY KEY (Id))");
  for (int id = 1; id <= kRows; ++id)
    RunSql(dir.Path(), "INSERT INTO t VALUES (" + std::to_string(id) + ", 'name " +
                           std::to_string(id) + "', " + std::to_string(id) + ".5, 'note " +
                           std::to_string(id) + "')");
  // Taken while the table is still sound, since a damaged one may not open.
  int32_t recordSize = 0;
  WithDatabase(dir.Path(), [&](TDataDirectory& db) {
    TDataCursor cursor(db);
    cursor.SetTableName("t");
    cursor.Open();
    recordSize = cursor.GetTableRecordSize();
    cursor.Close();
  });
  // Ties the offsets used by the damages to the real layout: the file must be exactly the headers
  // plus six records. A column added to the table without adapting kRecords stops the test here,
  // before damage lands in the wrong region.
  ASSERT_EQ(SizeOf(dir.Path() + "/t.dat"), kRecords + kRows * int64_t{recordSize});
  const TDirFiles sound = SaveDir(dir.Path());
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    for (const char* sql : statements) {
      SCOPED_TRACE(sql);
      // Every statement starts from the sound files with one damage applied. Without this, damages
      // would pile up and a repair would hide the damage from the next statement.
      RestoreDir(dir.Path(), sound);
      damage.Apply(dir.Path(), recordSize);
      const TStatementRun run = RunStatement(dir.Path(), sql);
      const TSelect after = SelectAll(dir.Path());
      std::string log;
      for (const std::string& line : run.Log) log += line + "\n";
      // rfind from position 0 can match only at the start, so this is a prefix test: true for
      // "VERIFY TABLE t", false for both REPAIR statements.
      const bool verify = std::string(sql).rfind("VERIFY", 0) == 0;
      // Nothing is asked of the statement's log when the read works, so VERIFY may list problems
      // in a table whose rows still read.
      if (after.Error != 0) {
        if (verify)
          EXPECT_TRUE(run.Error != 0 || !Problems(run).empty()) << "SELECT " << after.Error << "\n"
                                                                << log;
        else
          EXPECT_TRUE(SaysNotRepaired(run)) << "SELECT " << after.Error << "\n" << log;
      }
      // Here admitting failure is not enough: the rows must be back. An expected 0 is checked too,
      // and needs the error test beside it, because a failed read can also leave Rows at 0.
      if (!verify && damage.RowsAfterRepair >= 0) {
        EXPECT_EQ(after.Error, 0) << log;
        EXPECT_EQ(after.Rows, damage.RowsAfterRepair) << log;
      }
    }
  }
}

}  // namespace
}  // namespace tb
