// The results a client session keeps against its memory bound, through the remote client
// library against the server program: a result that would take the session past the bound is
// built on disk (or its rows move there when something else needs the room), so no result that
// can go to disk is refused, whatever its size against the bound or what else the session
// holds; only what cannot go to disk (statement texts) is refused. The results read to the end
// as results kept in memory do. The table's rows are 4 KB wide, so that results of the size of
// the bound take a few thousand rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sql/testing/longstatement.h"
#include "engine/storage/engine/spillfile.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

// Rows of the "wide" table: results of all of them pass the engine's spill limit.
constexpr int32_t WideRows = 18000;
constexpr int64_t DefaultBoundBytes = int64_t(65536) * 1024;

// A query whose result cursor the test reads the row size of.
class TResultQuery : public TTabraQuery {
public:
  using TTabraQuery::Cursor;
};

class SessionResultsTest : public TServerFixture {
protected:
  void SetUp() override {
    TServerFixture::SetUp();
    CopyWide();
  }
  void TearDown() override {
    queries_.clear();
    session_.reset();
    TTabraSession::RemoteConnector = nullptr;
    TServerFixture::TearDown();
  }

  // The "wide" table, made once per program and copied into the test's Sales directory: Id 1
  // to WideRows, Name five letters unique to the row that sort in another order than the ids,
  // and eight CHAR(500) fillers.
  void CopyWide() {
    static TTestTempDir origin;
    static std::once_flag made;
    std::call_once(made, [] { MakeWideIn(origin.Path()); });
    for (const auto& entry : std::filesystem::directory_iterator(origin.Path())) {
      if (entry.path().filename().string().rfind("wide.", 0) != 0) continue;
      std::filesystem::copy_file(entry.path(),
                                 std::filesystem::path(SalesDir()) / entry.path().filename());
    }
  }
  static void MakeWideIn(const std::string& dir) {
    TTabraDatabase db;
    db.SetDatabaseName("Wide");
    db.SetDirectory(dir);
    db.Open();
    std::string sql =
        "CREATE TABLE digits (D INTEGER, W VARCHAR(1), PRIMARY KEY (D));"
        "CREATE TABLE wide (Id INTEGER, Name VARCHAR(30), P1 CHAR(500), P2 CHAR(500), "
        "P3 CHAR(500), P4 CHAR(500), P5 CHAR(500), P6 CHAR(500), P7 CHAR(500), P8 CHAR(500), "
        "PRIMARY KEY (Id));";
    for (int d = 0; d < 10; ++d) {
      sql += "INSERT INTO digits (D, W) VALUES (" + std::to_string(d) + ", '" +
             std::string(1, char('a' + (d * 7) % 10)) + "');";
    }
    const std::string id = "a.D * 10000 + b.D * 1000 + c.D * 100 + d.D * 10 + e.D + 1";
    sql += "INSERT INTO wide (Id, Name, P1) SELECT " + id +
           ", e.W + d.W + c.W + b.W + a.W, 'filler' FROM digits a, digits b, digits c, digits d, "
           "digits e WHERE " + id + " <= " + std::to_string(WideRows) + ";DROP TABLE digits";
    TTabraQuery q;
    q.SetDatabaseName("Wide");
    q.SetSQLText(sql);
    q.ExecSQL();
    db.Close();
  }

  // Starts the server with `settings` and logs a client session in ("Far", as bob).
  void Start(const std::vector<std::string>& settings) {
    ASSERT_NE(StartServer(settings), 0);
    InstallRemoteSessions();
    session_ = ConnectSession("Far");
  }
  // A query of the session on the Sales database, kept until the test ends.
  TResultQuery& Query(const std::string& sql) {
    auto q = std::make_unique<TResultQuery>();
    q->SetSessionName("Far");
    q->SetDatabaseName("Sales");
    q->SetSQLText(sql);
    queries_.push_back(std::move(q));
    return *queries_.back();
  }
  static std::string Sorted(int32_t rows) {
    return "SELECT * FROM wide WHERE Id <= " + std::to_string(rows) + " ORDER BY Name";
  }
  // The bytes of a row of the sorted result, as its cursor has them.
  int64_t ResultRowBytes() {
    TResultQuery& q = Query(Sorted(1));
    q.Open();
    const int64_t bytes = q.Cursor()->GetRecordSize();
    q.Close();
    return bytes;
  }
  // Reads the open result to its end: its rows must be the first `rows` ids, each once, in the
  // order of their names.
  static void ExpectSortedRows(TTabraQuery& q, int32_t rows) {
    std::vector<bool> seen(size_t(rows) + 1, false);
    std::string last;
    int32_t read = 0;
    for (q.First(); !q.Eof(); q.Next(), ++read) {
      const int32_t id = q.FieldByName("Id")->AsInteger();
      const std::string name = q.FieldByName("Name")->AsString();
      ASSERT_TRUE(id >= 1 && id <= rows && !seen[size_t(id)]) << id;
      seen[size_t(id)] = true;
      ASSERT_LT(last, name) << "row " << read;
      last = name;
    }
    EXPECT_EQ(read, rows);
  }
  // The outcome of opening the query: 0 when it answered, else the engine error.
  static int OpenCode(TTabraQuery& q) {
    return CodeOf([&] { q.Open(); });
  }
  void RecordServerMemory() {
    const int64_t peakKb = server_->StatusKb("VmHWM");
    RecordProperty("server_peak_rss_kb", std::to_string(peakKb));
    std::printf("server peak resident memory: %lld KB\n", static_cast<long long>(peakKb));
  }

  std::unique_ptr<TTabraSession> session_;
  std::vector<std::unique_ptr<TResultQuery>> queries_;
};

TEST_F(SessionResultsTest, AtDefaultSettingsNoSortedResultAroundTheSpillLimitIsRefusedBesideFiftyKeptStatements) {
  Start({});
  // Ordinary prepared statements, kept: what they hold narrowed the room for results.
  for (int i = 1; i <= 50; ++i) {
    Query("SELECT Id, Name FROM wide WHERE Id = " + std::to_string(i)).Prepare();
  }
  const int64_t rowBytes = ResultRowBytes();
  // The most rows the engine keeps in memory below its spill limit: results up to there were
  // counted in full against a bound of the same size, those past it as on disk.
  const auto fit = int32_t(DefaultSpillLimit / rowBytes);
  ASSERT_LT(fit + 200, WideRows);
  const int32_t bounds[] = {fit / 2, fit * 9 / 10, fit - 400, fit - 200, fit - 25, fit - 5,
                            fit,     fit + 5,      fit + 200, WideRows};
  for (const int32_t rows : bounds) {
    SCOPED_TRACE(rows);
    TTabraQuery& q = Query(Sorted(rows));
    ASSERT_EQ(OpenCode(q), 0);
    EXPECT_EQ(q.RecordCount(), rows);
    q.Close();
  }
  // The band's middle read to the end, as built past the room.
  TTabraQuery& q = Query(Sorted(fit - 5));
  q.Open();
  ExpectSortedRows(q, fit - 5);
  RecordServerMemory();
}

TEST_F(SessionResultsTest, AtDefaultSettingsThreeLargeSortedResultsAreKeptOpenAtOnceAndEachReadsToTheEnd) {
  Start({});
  // Each of them about 60% of the bound: the first fits in memory, the others do not beside it.
  const auto rows = int32_t(DefaultBoundBytes * 6 / 10 / ResultRowBytes());
  std::vector<TTabraQuery*> kept;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TTabraQuery& q = Query(Sorted(rows - i));
    ASSERT_EQ(OpenCode(q), 0);
    kept.push_back(&q);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectSortedRows(*kept[size_t(i)], rows - i);
  }
  RecordServerMemory();
}

TEST_F(SessionResultsTest, AtALowBoundResultsOfEverySizeAnswerAndStatementTextsAloneAreRefused) {
  constexpr int64_t LimitKb = 12288;
  Start({"SessionMemoryLimit=" + std::to_string(LimitKb)});
  const auto boundRows = int32_t(LimitKb * 1024 / ResultRowBytes());
  // From a tenth of the bound to four times it, every one answers and reads to the end.
  for (const int32_t rows : {boundRows / 10, boundRows * 3 / 4, boundRows - 5, boundRows + 5,
                             boundRows * 4}) {
    SCOPED_TRACE(rows);
    TTabraQuery& q = Query(Sorted(rows));
    ASSERT_EQ(OpenCode(q), 0);
    ExpectSortedRows(q, rows);
    q.Close();
  }
  // Statement texts cannot go to disk: statements of 64 KB of text each, kept until one is
  // refused for the bound, in a session holding nothing else...
  const std::string text = sqlexectest::LongInStatement();
  auto preparedUntilRefused = [&] {
    int prepared = 0;
    for (;; ++prepared) {
      const int code = CodeOf([&] { Query(text).Prepare(); });
      if (code == TABRA_REMOTESESSIONMEMORY) break;
      EXPECT_EQ(code, 0);
      if (code != 0 || prepared > 1000) break;
    }
    return prepared;
  };
  queries_.clear();
  session_.reset();
  session_ = ConnectSession("Far");
  const int alone = preparedUntilRefused();
  ASSERT_GE(alone, 2);
  // ...and in one that keeps a result of three quarters of the bound open: its rows go to disk
  // for the texts, and it still reads to the end.
  queries_.clear();
  session_.reset();
  session_ = ConnectSession("Far");
  TTabraQuery& kept = Query(Sorted(boundRows * 3 / 4));
  ASSERT_EQ(OpenCode(kept), 0);
  EXPECT_GE(preparedUntilRefused(), alone - 1);
  ExpectSortedRows(kept, boundRows * 3 / 4);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
