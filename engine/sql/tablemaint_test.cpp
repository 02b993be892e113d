// Table lifecycle: create, delete, rename, copy, empty and optimise, their refusals while the
// table is open elsewhere (another session, another process), and the claim that a failure
// part-way (a disk-full write in the middle of an optimise) leaves the original table exactly
// as it was and no partial files behind.
#include "engine/sql/tablemaint.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/testing/tablemaint_testutil.h"

namespace tb {
namespace {

// PlainField gives the fields these numbers, and the index definitions and the field and BLOB
// calls below address them by the same constants. The Fields array itself counts from 0, so
// Fields[1] is Name.
constexpr int32_t F_ID = 1, F_NAME = 2, F_NOTE = 3;

// t: Id INTEGER (primary), Name VARCHAR(40) ("ByName", not unique), Note MEMO.
TTableDefinition ItemsDefinition() {
  TTableDefinition d;
  using mainttest::PlainField;
  d.Fields = {PlainField(F_ID, "Id", FLD_INTEGER), PlainField(F_NAME, "Name", FLD_STRING, 40),
              PlainField(F_NOTE, "Note", FLD_BLOB, 0, FLDSUB_MEMO)};
  // Slot 0 is the primary index, which gets no name here and is chosen with "" when optimising.
  // Secondary indexes start at slot 1, and SecondaryIndexCount leaves the primary out, so one
  // secondary means a count of 1.
  d.Indexes[0].FieldNumbers[0] = F_ID;
  d.Indexes[1].Name.Set("ByName");
  d.Indexes[1].FieldNumbers[0] = F_NAME;
  d.SecondaryIndexCount = 1;
  return d;
}

using mainttest::MakeCursor;

// Appends the Ids from..to, both ends included. On a new table filled from 1 the engine's record
// IDs run in step with Id, which the optimise test relies on.
void AddItems(TDataDirectory& db, const std::string& table, int32_t from, int32_t to) {
  auto c = MakeCursor(db, table);
  c->Open();
  std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
  for (int32_t i = from; i <= to; ++i) {
    c->InitRecord(rec.data());
    // Id 1 becomes "n999" and Id 20 "n980". The number keeps three digits up to Id 900, and only
    // then does text order equal numeric order.
    const std::string name = "n" + std::to_string(1000 - i);  // ByName order reverses Id order
    const std::string note = "note of " + std::to_string(i);
    c->SetField(F_ID, rec.data(), false, false, &i);
    c->SetField(F_NAME, rec.data(), false, false, name.c_str());
    // The BLOB must stay open until AppendRecord, which writes it together with the record.
    // Freeing comes only after the append and leaves rec ready for the next row.
    c->OpenBlob(F_NOTE, rec.data(), BlobModeReadWrite, false, false, false);
    c->PutBlob(F_NOTE, rec.data(), false, 0, int32_t(note.size()), note.data());
    c->AppendRecord(rec.data());
    c->FreeAllBlobs(true, true);
  }
  c->Close();
}

// Id is the field the test wrote, while RecordID is the number the engine keeps in the record's
// own header. Holding both shows whether a rewrite moved a record or numbered it anew.
struct TRow {
  int32_t Id;
  std::string Note;
  int32_t RecordID;
};

// The rows in physical order (the order they were written in).
std::vector<TRow> ReadRows(TDataDirectory& db, const std::string& table) {
  auto c = MakeCursor(db, table, false);
  c->Open();
  std::vector<TRow> rows;
  std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
  // Slots count from 1 and the physical count includes freed ones, so the status check below is
  // what leaves deleted records out of the result.
  for (int32_t slot = 1; slot <= c->GetPhysicalRecordCount(); ++slot) {
    c->ReadPhysicalRecord(slot);
    std::memcpy(rec.data(), c->CurrentRecord()->Data(), rec.size());
    if (TDataCursor::GetBufferRecordStatus(rec.data()) != RECORD_IN_USE) continue;
    TRow row{};
    bool isNull = true;
    c->GetField(F_ID, rec.data(), isNull, &row.Id);
    const int32_t size = c->OpenBlob(F_NOTE, rec.data(), BlobModeRead, false, false, false);
    row.Note.resize(size_t(size));
    // An empty note has nothing to fetch: row.Note is already the empty string after the resize.
    if (size > 0) c->GetBlob(F_NOTE, rec.data(), false, 0, size, row.Note.data());
    c->FreeAllBlobs(true, true);
    row.RecordID = TDataCursor::GetBufferRecordID(rec.data());
    rows.push_back(row);
  }
  c->Close();
  return rows;
}

// Leaves tabra.lck out, since the tests compare whole sets of names and that file would upset them
// without being part of a table.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "tabra.lck") names.insert(e.path().filename().string());
  return names;
}

// Keyed by file name, so a single comparison of two maps notices a changed byte, a vanished file
// and an extra one alike.
std::map<std::string, std::string> FileBytes(const std::string& dir) {
  std::map<std::string, std::string> bytes;
  for (const std::string& name : FilesIn(dir)) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    bytes[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

// Returns 0 when f ends normally, so an expected code also fails the test if the operation wrongly
// succeeds. Exceptions of other types are not caught and reach the test framework.
uint16_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETabraEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

class TableMaint : public coretest::TDatabaseTest {
protected:
  std::string Dir() const { return dir_.Path(); }
  void Create(const std::string& name, int32_t rows = 0) {
    CreateTable(*MakeCursor(Db(), name), ItemsDefinition(), false);
    if (rows > 0) AddItems(Db(), name, 1, rows);
  }
};

TEST_F(TableMaint, CreateOverExistingTableOnlyWithReplace) {
  Create("t", 3);
  auto c = MakeCursor(Db(), "t");
  EXPECT_EQ(CodeOf([&] { CreateTable(*c, ItemsDefinition(), false); }), 13060);
  EXPECT_EQ(ReadRows(Db(), "t").size(), 3u);
  CreateTable(*c, ItemsDefinition(), true);
  // The same cursor served the refused creation and the successful one; without leaveOpen both
  // must leave it closed.
  EXPECT_FALSE(c->IsOpen());
  EXPECT_TRUE(ReadRows(Db(), "t").empty());
}

TEST_F(TableMaint, CreateRefusesSharedOrReadOnlyCursorAndBadDefinitions) {
  EXPECT_EQ(CodeOf([&] { CreateTable(*MakeCursor(Db(), "t", false), ItemsDefinition(), false); }),
            10253);
  auto readOnly = MakeCursor(Db(), "t");
  readOnly->ReadOnly = true;
  EXPECT_EQ(CodeOf([&] { CreateTable(*readOnly, ItemsDefinition(), false); }), 11013);
  // Fields[1] is Name, so this gives two fields the name "Id". The empty directory checked at the
  // end covers the two cursor refusals above as well.
  TTableDefinition bad = ItemsDefinition();
  bad.Fields[1].Name.Set("Id");
  EXPECT_EQ(CodeOf([&] { CreateTable(*MakeCursor(Db(), "t"), bad, false); }), 10038);
  EXPECT_TRUE(FilesIn(Dir()).empty());  // nothing written for a refused definition
}

TEST_F(TableMaint, DeleteAndRenameMoveTheFiles) {
  Create("t", 2);
  RenameTable(*MakeCursor(Db(), "t"), "u");
  EXPECT_EQ(FilesIn(Dir()), (std::set<std::string>{"u.dat", "u.idx", "u.blb"}));
  EXPECT_EQ(ReadRows(Db(), "u").size(), 2u);
  DeleteTable(*MakeCursor(Db(), "u"));
  EXPECT_TRUE(FilesIn(Dir()).empty());
}

TEST_F(TableMaint, EmptyTableKeepsStructure) {
  Create("t", 5);
  auto c = MakeCursor(Db(), "t");
  c->Open();
  EmptyTable(*c);
  EXPECT_TRUE(c->IsOpen());
  EXPECT_EQ(c->GetRecordCount(), 0);
  c->Close();
  // The append goes through the fields, both indexes and the BLOB file, so it shows that the
  // structure still works. A single row afterwards means none of the five old ones came back.
  AddItems(Db(), "t", 7, 7);
  ASSERT_EQ(ReadRows(Db(), "t").size(), 1u);
}

TEST_F(TableMaint, OptimiseRewritesInIndexOrderKeepingIdsBlobsAndBackups) {
  Create("t", 20);
  auto c = MakeCursor(Db(), "t");
  std::vector<int32_t> progress;
  c->OnProgress = [&](int32_t percent) { progress.push_back(percent); };
  EXPECT_EQ(OptimizeTable(*c, "ByName", false), 20);
  const std::vector<TRow> rows = ReadRows(Db(), "t");
  ASSERT_EQ(rows.size(), 20u);
  for (size_t i = 0; i < rows.size(); ++i) {  // ByName order is Id 20 down to 1
    EXPECT_EQ(rows[i].Id, 20 - int32_t(i));
    // AddItems gave record n both Id n and RecordID n. Had the rewrite numbered the records anew,
    // the first row would have Id 20 but RecordID 1.
    EXPECT_EQ(rows[i].RecordID, rows[i].Id);
    EXPECT_EQ(rows[i].Note, "note of " + std::to_string(rows[i].Id));
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(FilesIn(Dir()), (std::set<std::string>{"t.dat", "t.idx", "t.blb", "t.dbk", "t.ibk",
                                                    "t.bbk"}));
  // With noBackup set, the backups left by the first run must be gone too, not merely no new ones
  // made.
  EXPECT_EQ(OptimizeTable(*c, "", true), 20);
  EXPECT_EQ(FilesIn(Dir()), (std::set<std::string>{"t.dat", "t.idx", "t.blb"}));
  AddItems(Db(), "t", 21, 21);  // counters carried over: the next record gets RecordID 21
  EXPECT_EQ(ReadRows(Db(), "t").back().RecordID, 21);
}

TEST_F(TableMaint, OptimiseEmptyTableReportsHundred) {
  Create("t");
  auto c = MakeCursor(Db(), "t");
  std::vector<int32_t> progress;
  c->OnProgress = [&](int32_t percent) { progress.push_back(percent); };
  EXPECT_EQ(OptimizeTable(*c, "", true), 0);
  // This is a list of one element with the value 100. With no record to step through, the closing
  // report is the only one, and it must not come twice.
  EXPECT_EQ(progress, std::vector<int32_t>{100});
  EXPECT_EQ(CodeOf([&] { OptimizeTable(*c, "NoSuchIndex", true); }), 10022);
}

TEST_F(TableMaint, CopyMakesAWholeTableAndReplacesTheDestination) {
  Create("t", 4);
  // The destination starts with more rows than the source, so any left over from the old table
  // would push the count above 4.
  Create("copy", 9);
  auto c = MakeCursor(Db(), "t", false);
  c->Open();
  CopyTable(*c, "", "copy", true);
  c->Close();
  const std::vector<TRow> rows = ReadRows(Db(), "copy");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].Note, "note of 4");
  EXPECT_EQ(FilesIn(Dir()), (std::set<std::string>{"t.dat", "t.idx", "t.blb", "copy.dat",
                                                    "copy.idx", "copy.blb"}));
}

// Delete and rename read the header first: a file of another format is refused with 12036 and
// an encrypted table whose password the session cannot give with 10498; nothing is touched.
TEST_F(TableMaint, DeleteAndRenameCheckTheHeaderFirst) {
  {
    // Each temporary stream closes at the end of its statement, so the bytes are written out
    // before the engine opens the files.
    std::ofstream(Dir() + "/foreign.dat", std::ios::binary) << std::string(512, '\x07');
    std::ofstream(Dir() + "/foreign.idx", std::ios::binary) << std::string(512, '\0');
  }
  EXPECT_EQ(CodeOf([&] { DeleteTable(*MakeCursor(Db(), "foreign")); }), 12036);
  EXPECT_EQ(CodeOf([&] { RenameTable(*MakeCursor(Db(), "foreign"), "other"); }), 12036);
  EXPECT_EQ(FilesIn(Dir()), (std::set<std::string>{"foreign.dat", "foreign.idx"}));

  TTableDefinition secret = ItemsDefinition();
  secret.Encrypted = true;
  secret.Password = "s3cret";
  CreateTable(*MakeCursor(Db(), "locked"), secret, false);  // this session now knows it
  coretest::TDbUser stranger(Dir() + "/");
  EXPECT_EQ(CodeOf([&] { DeleteTable(*MakeCursor(stranger.Db(), "locked")); }), 10498);
  // Only the session's password changes between the two attempts, so the refusal before must have
  // come from the missing password.
  stranger.Session().AddPassword("s3cret");
  DeleteTable(*MakeCursor(stranger.Db(), "locked"));
  EXPECT_FALSE(FilesIn(Dir()).count("locked.dat"));
}

// Every operation on a closed table is refused with 11013 while another session has it open.
TEST_F(TableMaint, RefusedWhileAnotherSessionHasTheTableOpen) {
  Create("t", 3);
  coretest::TDbUser other(Dir() + "/");
  other.Table("t");
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"create", [&] { CreateTable(*MakeCursor(Db(), "t"), ItemsDefinition(), true); }},
      {"delete", [&] { DeleteTable(*MakeCursor(Db(), "t")); }},
      {"rename", [&] { RenameTable(*MakeCursor(Db(), "t"), "u"); }},
      {"optimise", [&] { OptimizeTable(*MakeCursor(Db(), "t"), "", true); }},
  };
  // Taken while the other session already holds the table, so the later comparison sees only what
  // the refused operations did.
  const auto before = FileBytes(Dir());
  for (const auto& [name, operation] : operations)
    EXPECT_EQ(CodeOf(operation), 11013) << name;
  EXPECT_EQ(FileBytes(Dir()), before);
  other.CloseTable("t");
}

// A child process's own engine runs `body` and exits with its error code (0: no error).
int RunChild(const std::function<void()>& body) {
  // The child leaves through _exit, so the exit handlers and test framework state it inherited
  // from the parent do not run a second time.
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const ETabraEngineError& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      // An exit status holds only 8 bits, so the code is folded into 1 to 250: 11013 % 250 is 13,
      // giving 14. Adding 1 keeps a multiple of 250 from looking like success, and 255 stays free
      // for other exceptions.
      code = e.ErrorCode() % 250 + 1;
    } catch (...) {
      code = 255;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which fails both the checks for 0 and those for a
  // positive code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TableMaintProcesses, RefusedWhileAnotherProcessHasTheTableOpen) {
  TTestTempDir dir;
  // The pipes order the two processes: the child sends "r" once it holds the table open, the
  // parent makes its attempts, then sends "g" to let the child close it. The fork comes before
  // either side starts its engine.
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t pid = fork();
  if (pid == 0) {  // creates the table, holds it open until told to go
    char go = 0;
    {
      // The inner block ends before _exit, which runs no destructors, so the session and the
      // engine are shut down properly first.
      coretest::TStartedEngine engine(50);
      coretest::TDbUser user(dir.Path() + "/");
      CreateTable(*MakeCursor(user.Db(), "t"), ItemsDefinition(), false);
      user.Table("t");
      (void)!write(fromChild[1], "r", 1);
      (void)!read(toChild[0], &go, 1);
      user.CloseTable("t");
    }
    _exit(0);
  }
  char ready = 0;
  ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
  {
    coretest::TStartedEngine engine(50);
    coretest::TDbUser user(dir.Path() + "/");
    EXPECT_EQ(CodeOf([&] { DeleteTable(*MakeCursor(user.Db(), "t")); }), 11013);
    EXPECT_EQ(CodeOf([&] { RenameTable(*MakeCursor(user.Db(), "t"), "u"); }), 11013);
    EXPECT_EQ(CodeOf([&] { OptimizeTable(*MakeCursor(user.Db(), "t"), "", false); }), 11013);
    EXPECT_EQ(CodeOf([&] { CreateTable(*MakeCursor(user.Db(), "t"), ItemsDefinition(), true); }),
              11013);
  }
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The exact set shows that the refused rename left no "u" files and the refused optimise, though
  // asked for backups, made none.
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"t.dat", "t.idx", "t.blb"}));
}

// A disk-full failure (the file-size limit of a child process) in the middle of an optimise or
// a copy: the original files keep every byte and no work, backup or partial file remains.
TEST(TableMaintProcesses, DiskFullPartWayLeavesOriginalAndNoPartialFiles) {
  TTestTempDir dir;
  // The table is built in a child as well, so this test starts no engine in the parent that later
  // children would inherit.
  ASSERT_EQ(RunChild([&] {
              coretest::TStartedEngine engine(50);
              coretest::TDbUser user(dir.Path() + "/");
              CreateTable(*MakeCursor(user.Db(), "t"), ItemsDefinition(), false);
              AddItems(user.Db(), "t", 1, 300);
            }),
            0);
  const auto before = FileBytes(dir.Path());
  // Rewriting all 300 records needs a data file of about the size of t.dat, so with half of that
  // allowed the operation runs out of room part-way.
  const auto limit = static_cast<rlim_t>(before.at("t.dat").size() / 2);
  const std::vector<std::pair<const char*, std::function<void(TDataDirectory&)>>> operations = {
      {"optimise", [](TDataDirectory& db) { OptimizeTable(*MakeCursor(db, "t"), "ByName", true); }},
      {"copy",
       [](TDataDirectory& db) {
         auto c = MakeCursor(db, "t", false);
         c->Open();
         CopyTable(*c, "", "t2", true);
       }},
  };
  for (const auto& entry : operations) {
    const char* name = entry.first;
    const auto& operation = entry.second;
    const int code = RunChild([&] {
      // By default SIGXFSZ kills the process. Ignored, it lets the write that passes the limit
      // fail with an error the engine can handle and clean up after.
      std::signal(SIGXFSZ, SIG_IGN);
      coretest::TStartedEngine engine(50);
      coretest::TDbUser user(dir.Path() + "/");
      const rlimit small{limit, limit};
      // Set only after the engine and session have started, so that the limit strikes the
      // operation itself. It ends with the child, and the next operation begins without it.
      setrlimit(RLIMIT_FSIZE, &small);
      operation(user.Db());
    });
    // Above 0 rules out both success and -1, a child killed by a signal.
    EXPECT_GT(code, 0) << name << ": the operation must fail";
    EXPECT_NE(code, 255) << name << ": an engine error is expected";
    // Both operations are compared with the same first snapshot, so the copy must leave no trace
    // of "t2" either.
    EXPECT_EQ(FileBytes(dir.Path()), before) << name;
  }
}

}  // namespace
}  // namespace tb
