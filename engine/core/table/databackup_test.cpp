/*
 * Exercises TDataDirectory's Backup, GetBackupInfo and Restore end to end, reading the resulting
 * backup file as raw bytes against the documented layout. The fixture runs its cases twice, with
 * the database in a directory and in memory, while the backup file itself is a real disk file in
 * both runs. Tests mostly follow one path: make tables, snapshot their files, back up, change the
 * tables or damage the backup, restore, then compare files and id sums. Tables have to be closed
 * again before a restore, because a table in use is not replaced. The last test stands apart from
 * the fixture and uses a second process to see what the locks let through.
 */
#include "engine/core/table/databackup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::ReadState;
using coretest::TDbProcess;
using coretest::TDbUser;
using coretest::TStartedEngine;
using coretest::TTableState;
using Bytes = std::vector<uint8_t>;

// --- Files -------------------------------------------------------------------------------------

Bytes DiskBytes(const std::string& name) {
  // A missing file yields an empty vector, because reading from a stream that failed to open ends
  // at once.
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteDiskBytes(const std::string& name, const Bytes& bytes) {
  // The stream is flushed and closed when the function returns, so the engine sees the complete
  // file in the next statement of the caller.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool DiskFileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// A table file's bytes through the engine (on disk or in memory); empty when it is missing.
Bytes EngineBytes(const std::string& name, bool inMemory) {
  TEngineFile file;
  file.FileName = name;
  file.InMemory = inMemory;
  if (!file.Exists()) return {};
  file.Open();
  Bytes bytes(size_t(file.GetFileSize()));
  file.Seek(0, 0);
  if (!bytes.empty()) file.Read(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

// Copies instead of casting because the value can start at an odd offset: the fields follow
// strings of varying length. The caller makes sure that four bytes remain from `at`.
int32_t Int32At(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
int64_t Int64At(const Bytes& b, size_t at) {
  int64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}
// Reads the length byte and that many characters, then moves `at` behind them, so that successive
// calls walk through the layout. "Nightly" at offset 32 leaves `at` at 32 + 1 + 7 = 40. Only the
// length byte is bounds-checked, by at().
std::string StringAt(const Bytes& b, size_t& at) {
  const size_t n = b.at(at);
  std::string s(b.begin() + long(at) + 1, b.begin() + long(at + 1 + n));
  at += 1 + n;
  return s;
}

// --- Tables ------------------------------------------------------------------------------------

// Id INTEGER, Note VARCHAR(20) and a BLOB field.
void CreateBlobTable(TDataDirectory& db, const std::string& name) {
  std::vector<TFieldDefinition> fields = coretest::SampleFields();
  TFieldDefinition blob = EmptyFieldDefinition();
  blob.FieldNo = 3;
  blob.Name.Set("Notes");
  blob.DataType = FLD_BLOB;
  CalcFieldPhysicalSize(blob);
  CopyFieldScale(blob);
  fields.push_back(blob);
  // Runs after the BLOB field has been added, so that the offsets cover the whole field list.
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  TDataTable* table = db.CreateTable(name, std::string(), settings);
  // Bytes behind the BLOB header, so that the BLOB file has contents of its own to carry.
  TBlobFile& file = table->BlobFile();
  // Writing starts at the current end, which keeps the existing BLOB header intact. The 3000
  // pieces are 13 to 16 characters long and add 46,890 bytes.
  const int64_t end = file.GetFileSize();
  std::string tail;
  for (int i = 0; i < 3000; ++i) tail += "blob bytes " + std::to_string(i) + ";";
  file.Seek(0, end);
  file.Write(tail.data(), int32_t(tail.size()));
  db.ReleaseTable(table);
}

// The three files of a table as they are on disk or in memory.
struct TTableFiles {
  Bytes Data, Index, Blob;
  // Compares all three files at once. EngineBytes gives an empty vector for a missing file as well
  // as for an empty one, so equality alone does not tell these two apart; a test that cares asks
  // FileExists.
  bool operator==(const TTableFiles&) const = default;
};

// --- Fixture -----------------------------------------------------------------------------------

// A database on disk (its own directory inside the test's, so that writes beside it show) or
// the in-memory database, with hooks that record what they are told.
class BackupTest : public ::testing::TestWithParam<bool> {
protected:
  BackupTest() {
    // The directory has to exist before the database user opens it. It is made in the memory run
    // too, where the tables do not use it.
    mkdir(DbDir().c_str(), 0700);
    user_ = InMemory() ? std::make_unique<TDbUser>("", "Memory")
                       : std::make_unique<TDbUser>(DbDir());
    // Both hooks only record, so a test can compare the whole sequence afterwards. The log hook
    // also checks that the sender is this database.
    Db().SetOnBackupLog([this](TDataDirectory& sender, const std::string& message) {
      EXPECT_EQ(&sender, &Db());
      log_.push_back(message);
    });
    Db().SetOnBackupProgress([this](TDataDirectory&, const std::string& name, int percent) {
      progress_.emplace_back(name, percent);
    });
  }

  // The test parameter: false runs the case on disk, true in memory.
  bool InMemory() const { return GetParam(); }
  std::string DbDir() const { return dir_ / "db"; }
  TDataDirectory& Db() { return user_->Db(); }
  // Lies beside the database directory, not in it, and is on disk even when the tables are in
  // memory. That is why the tests read it with DiskBytes rather than EngineBytes.
  std::string BackupName() const { return dir_ / "nightly.tbk"; }
  // Where a table's file is: the database's directory, or the in-memory file of that name.
  std::string TableFile(const std::string& table, const std::string& extension) {
    return Db().Path() + table + extension;
  }
  // Takes the extensions from the engine's settings. The result is a copy, so it stays valid as
  // the "before" picture once the tables are changed.
  TTableFiles Files(const std::string& table) {
    const TDataEngine& e = GetDataEngine();
    return {EngineBytes(TableFile(table, e.TableDataExtension), InMemory()),
            EngineBytes(TableFile(table, e.TableIndexExtension), InMemory()),
            EngineBytes(TableFile(table, e.TableBlobExtension), InMemory())};
  }
  // Closes the table before returning. Left open, it would count as in use and make a later
  // Restore fail with 11013.
  TTableState State(const std::string& table) {
    const TTableState state = ReadState(user_->Table(table));
    user_->CloseTable(table);
    return state;
  }
  void Append(const std::string& table, int32_t id) {
    AppendRecord(user_->Table(table), id);
    user_->CloseTable(table);
  }
  // "plain" without BLOBs holding 1..40, "pics" with BLOBs holding 100 and 200.
  void MakeTables() {
    CreateSampleTable(Db(), "plain");
    // The ids give the sums that the tests expect: 1 + 2 + ... + 40 = 820 for "plain", and 100 +
    // 200 = 300 for "pics".
    for (int32_t id = 1; id <= 40; ++id) Append("plain", id);
    CreateBlobTable(Db(), "pics");
    Append("pics", 100);
    Append("pics", 200);
  }
  // Builds the log line of a failed operation: the operation, the database name and the engine's
  // own message. With an unfinished message it serves as a prefix to compare against.
  std::string Error(const std::string& operation, const std::string& message) {
    return "Error during " + operation + " of database " + Db().GetDatabaseName() + " - " +
           message;
  }
  std::string InvalidBackupError(const std::string& operation) {
    return Error(operation, "TABRA Engine Error # 12036 The table or backup file '" +
                                BackupName() + "' is not valid");
  }
  // No file the restore made for itself is left in the database.
  void ExpectNoTemporaryFiles() {
    // The pattern matches kRestoreTempExtension. The streamed names.front() is evaluated only when
    // the expectation fails, that is, when the list has an element.
    std::vector<std::string> names;
    GetDataEngine().GetFileList(InMemory(), Db().Path() + "*.rtm", names, true);
    EXPECT_TRUE(names.empty()) << names.front();
  }

  // Member order matters: the engine is started first and ended last, and the user, with its open
  // database, goes before the temporary directory and the engine do.
  TStartedEngine engine_{3};
  TTestTempDir dir_;
  std::unique_ptr<TDbUser> user_;
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, int>> progress_;
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, BackupTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// --- Layout ------------------------------------------------------------------------------------

TEST_P(BackupTest, PlainBackupHasTheHeaderTableListAndEachFileVerbatim) {
  MakeTables();
  const TTableFiles plain = Files("plain");
  const TTableFiles pics = Files("pics");
  ASSERT_FALSE(pics.Blob.empty());
  const TDateTime before = Now();
  // One table is given with its data extension, to show that the stored name is the bare one.
  // Level 0 stores contents unchanged, which is what allows the byte comparison below.
  ASSERT_TRUE(Db().Backup(BackupName(), "Nightly", {"plain", "pics.dat"}, 0)) << log_.back();
  const TDateTime after = Now();

  const Bytes b = DiskBytes(BackupName());
  // 37 bytes is the smallest fixed part of a header: 16 + 8 + 8, one length byte of an empty
  // description and the 4-byte count. The fixed-offset reads below rely on it.
  ASSERT_GE(b.size(), 37u);
  const TDigest digest = MD5DigestString(TDataEngine::DefaultSignature);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), b.begin()));
  EXPECT_EQ(Int64At(b, 16), 42600);
  double stamp;
  std::memcpy(&stamp, b.data() + 24, 8);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  // From here `at` walks the file: 32 + 8 for the description gives 40, the count ends at 44,
  // "plain" at 50 and "pics" at 55, where the first table entry starts.
  size_t at = 32;
  EXPECT_EQ(StringAt(b, at), "Nightly");
  ASSERT_EQ(Int32At(b, at), 2);
  at += 4;
  EXPECT_EQ(StringAt(b, at), "plain");
  EXPECT_EQ(StringAt(b, at), "pics");  // the data extension is dropped

  // A part: name, size, the file's bytes (level 0 stores them as they are).
  auto expectPart = [&](const std::string& name, const Bytes& contents, const int32_t* flag) {
    // Consumes one part and leaves `at` at the next, so the calls must come in file order. `flag`
    // is given for data parts only, since the BLOB flag is stored just there, between name and
    // size. An ASSERT in here leaves the lambda, not the test.
    EXPECT_EQ(StringAt(b, at), name);
    if (flag != nullptr) {
      EXPECT_EQ(Int32At(b, at), *flag) << name;
      at += 4;
    }
    ASSERT_EQ(Int64At(b, at), int64_t(contents.size())) << name;
    at += 8;
    ASSERT_LE(at + contents.size(), b.size());
    EXPECT_TRUE(std::equal(contents.begin(), contents.end(), b.begin() + long(at))) << name;
    at += contents.size();
  };
  const int32_t noBlob = 0, withBlob = 1;
  expectPart("plain.dat", plain.Data, &noBlob);
  expectPart("plain.idx", plain.Index, nullptr);
  expectPart("pics.dat", pics.Data, &withBlob);
  expectPart("pics.idx", pics.Index, nullptr);
  expectPart("pics.blb", pics.Blob, nullptr);
  // The walk has to end exactly at the end of the file: nothing follows the last part.
  EXPECT_EQ(at, b.size());
}

TEST_P(BackupTest, CompressedBackupStoresTaggedChunksAndRestoresByteForByte) {
  MakeTables();
  const TTableFiles plain = Files("plain");
  const TTableFiles pics = Files("pics");
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain", "pics"}, 6));

  // The first part's contents follow the header (37 + 0 + "plain" + "pics") and its name,
  // flag and size: the compression tag and the level.
  const Bytes b = DiskBytes(BackupName());
  // The header takes 37 + 6 + 5 = 48 bytes, then come "plain.dat" with its length byte (10), the
  // flag (4) and the size (8). The contents start at 70, so the tag fills 70 to 85 and the level
  // is byte 86.
  const size_t contents = 37 + 6 + 5 + 10 + 4 + 8;
  const TDigest tag = MD5DigestString("TABRA_COMP");
  ASSERT_GT(b.size(), contents + 17);
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), b.begin() + long(contents)));
  EXPECT_EQ(b[contents + 16], 6);
  // The whole backup must be smaller than these three files, although it also holds the index and
  // the large BLOB file of "pics".
  EXPECT_LT(b.size(), plain.Data.size() + plain.Index.size() + pics.Data.size());

  // The states are read before the appends, so the restore has a real change to undo and is
  // compared with the contents at backup time.
  const TTableState plainState = State("plain"), picsState = State("pics");
  Append("plain", 1000);
  Append("pics", 3000);
  ASSERT_TRUE(Db().Restore(BackupName(), {"plain", "pics"})) << log_.back();
  EXPECT_EQ(Files("plain"), plain);
  EXPECT_EQ(Files("pics"), pics);
  EXPECT_EQ(State("plain"), plainState);
  EXPECT_EQ(State("pics"), picsState);
  ExpectNoTemporaryFiles();
}

// --- Hooks -------------------------------------------------------------------------------------

TEST_P(BackupTest, LogAndProgressTellEachStepInTheirOwnWords) {
  MakeTables();
  const TTableFiles plain = Files("plain");
  const TTableFiles pics = Files("pics");
  ASSERT_TRUE(Db().Backup(BackupName(), "x", {"plain", "pics"}, 1));
  const std::string db = Db().GetDatabaseName();
  const std::string started = "Backup of database " + db + " started at ";
  const std::string completed = "Backup of database " + db + " completed at ";
  // One started line, ten lines for the file and the tables, one completed line. The first and
  // last end in a time, so they are compared by prefix and the rest exactly.
  ASSERT_EQ(log_.size(), 12u);
  EXPECT_EQ(log_[0].substr(0, started.size()), started);
  EXPECT_GT(log_[0].size(), started.size());
  const std::vector<std::string> middle = {
      "Backup file " + BackupName() + " created",
      "Starting backup of table plain",
      "Backing up table plain (data) " + std::to_string(plain.Data.size()) + " bytes",
      "Backing up table plain (index) " + std::to_string(plain.Index.size()) + " bytes",
      "Backup of table plain completed",
      "Starting backup of table pics",
      "Backing up table pics (data) " + std::to_string(pics.Data.size()) + " bytes",
      "Backing up table pics (index) " + std::to_string(pics.Index.size()) + " bytes",
      "Backing up table pics (BLOBs) " + std::to_string(pics.Blob.size()) + " bytes",
      "Backup of table pics completed",
  };
  EXPECT_EQ(std::vector<std::string>(log_.begin() + 1, log_.end() - 1), middle);
  EXPECT_EQ(log_[11].substr(0, completed.size()), completed);

  // Every file part reports 0 first and 100 last, under its table and part name.
  auto reports = [&] {
    // Keeps only the 0 and 100 reports, because the steps between them depend on file sizes. It
    // reads progress_ when called, so the same lambda serves again after the list has been cleared
    // for the restore.
    std::vector<std::pair<std::string, int>> ends;
    for (size_t i = 0; i < progress_.size(); ++i) {
      if (progress_[i].second == 0 || progress_[i].second == 100) ends.push_back(progress_[i]);
    }
    return ends;
  };
  const std::vector<std::pair<std::string, int>> expected = {
      {"plain (data)", 0},    {"plain (data)", 100}, {"plain (indexes)", 0},
      {"plain (indexes)", 100}, {"pics (data)", 0},  {"pics (data)", 100},
      {"pics (indexes)", 0},  {"pics (indexes)", 100}, {"pics (BLOBs)", 0},
      {"pics (BLOBs)", 100}};
  EXPECT_EQ(reports(), expected);

  log_.clear();
  progress_.clear();
  // The tables are asked for in reverse, yet the expected log has "plain" first: a restore follows
  // the order of the backup file. Its log also says "(indexes)" where the backup's says "(index)",
  // while the progress names are the same for both.
  ASSERT_TRUE(Db().Restore(BackupName(), {"pics", "plain"}));
  const std::string restoreStarted = "Restore of database " + db + " started at ";
  const std::string restoreCompleted = "Restore of database " + db + " completed at ";
  ASSERT_EQ(log_.size(), 12u);
  EXPECT_EQ(log_[0].substr(0, restoreStarted.size()), restoreStarted);
  const std::vector<std::string> restoreMiddle = {
      "Backup file " + BackupName() + " read",
      "Starting restore of table plain",
      "Restoring table plain (data) " + std::to_string(plain.Data.size()) + " bytes",
      "Restoring table plain (indexes) " + std::to_string(plain.Index.size()) + " bytes",
      "Restore of table plain completed",
      "Starting restore of table pics",
      "Restoring table pics (data) " + std::to_string(pics.Data.size()) + " bytes",
      "Restoring table pics (indexes) " + std::to_string(pics.Index.size()) + " bytes",
      "Restoring table pics (BLOBs) " + std::to_string(pics.Blob.size()) + " bytes",
      "Restore of table pics completed",
  };
  EXPECT_EQ(std::vector<std::string>(log_.begin() + 1, log_.end() - 1), restoreMiddle);
  EXPECT_EQ(log_[11].substr(0, restoreCompleted.size()), restoreCompleted);
  EXPECT_EQ(reports(), expected);
}

TEST_P(BackupTest, ProgressNamesFollowTheExtensionAndOtherFilesAreNotReported) {
  // The name loses its path with either kind of slash and keeps its letter case, while the
  // extension is matched without regard to case. "customer.tbk" has no part name, so the hook is
  // not called for it.
  Db().DoBackupProgress("c:\\data\\Customer.DAT", 10);
  Db().DoBackupProgress("/data/customer.idx", 20);
  Db().DoBackupProgress("customer.blb", 30);
  Db().DoBackupProgress("customer.tbk", 40);
  const std::vector<std::pair<std::string, int>> expected = {
      {"Customer (data)", 10}, {"customer (indexes)", 20}, {"customer (BLOBs)", 30}};
  EXPECT_EQ(progress_, expected);
  // Without hooks nothing is called and nothing fails.
  Db().SetOnBackupProgress({});
  Db().SetOnBackupLog({});
  Db().DoBackupProgress("customer.dat", 50);
  Db().DoBackupLog("x");
  CreateSampleTable(Db(), "plain");
  EXPECT_TRUE(Db().Backup(BackupName(), "", {"plain"}, 0));
  EXPECT_TRUE(Db().Restore(BackupName(), {"plain"}));
  // Still the three entries from before the hooks were removed: neither the direct calls nor the
  // backup and restore added one.
  EXPECT_EQ(progress_.size(), 3u);
  EXPECT_TRUE(log_.empty());
}

// --- Header information ------------------------------------------------------------------------

TEST_P(BackupTest, BackupInfoGivesDescriptionDateAndTables) {
  MakeTables();
  const TDateTime before = Now();
  // The tables are named in the opposite order to their creation, so the check below shows that
  // the list keeps the caller's order.
  ASSERT_TRUE(Db().Backup(BackupName(), "Before the year end", {"pics", "plain"}, 9));
  std::string description;
  TDateTime stamp = 0;
  std::vector<std::string> names;
  ASSERT_TRUE(Db().GetBackupInfo(BackupName(), description, stamp, names));
  EXPECT_EQ(description, "Before the year end");
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, Now());
  EXPECT_EQ(names, (std::vector<std::string>{"pics", "plain"}));
}

TEST_P(BackupTest, BackupInfoIsFalseForFilesThatAreNotBackups) {
  MakeTables();
  ASSERT_TRUE(Db().Backup(BackupName(), "d", {"plain"}, 0));
  const Bytes good = DiskBytes(BackupName());
  Bytes foreign = good;
  // Byte 3 lies within the 16-byte digest, so this alone makes the file foreign while the rest
  // stays well formed.
  foreign[3] ^= 0xFF;
  // With the description "d", byte 32 is its length and byte 33 the letter, bytes 34 to 37 are the
  // count and byte 38 is the length of "plain". A cut at 33 thus keeps a length without its text,
  // and a cut at 40 keeps one letter of a five-letter name.
  const struct {
    const char* Case;
    Bytes Contents;
  } cases[] = {
      {"foreign digest", foreign},
      {"only part of the digest", Bytes(good.begin(), good.begin() + 10)},
      {"cut in the description", Bytes(good.begin(), good.begin() + 33)},
      {"cut in the table names", Bytes(good.begin(), good.begin() + 40)},
  };
  for (const auto& c : cases) {
    WriteDiskBytes(BackupName(), c.Contents);
    std::string description;
    TDateTime stamp = 0;
    std::vector<std::string> names;
    EXPECT_FALSE(Db().GetBackupInfo(BackupName(), description, stamp, names)) << c.Case;
  }
  std::string description;
  TDateTime stamp = 0;
  std::vector<std::string> names;
  EXPECT_FALSE(Db().GetBackupInfo(dir_ / "missing.tbk", description, stamp, names));
  // A file of the current signature's digest is as good as one of the default signature's.
  WriteDiskBytes(BackupName(), good);
  // The file still carries the default signature's digest, while the engine's current one now
  // differs, so acceptance rests on the default digest alone.
  GetDataEngine().SetEngineSignature("another signature");
  EXPECT_TRUE(Db().GetBackupInfo(BackupName(), description, stamp, names));
  GetDataEngine().SetEngineSignature(TDataEngine::DefaultSignature);
  EXPECT_EQ(description, "d");
}

// --- Restore -----------------------------------------------------------------------------------

TEST_P(BackupTest, RestoreOfListedTablesLeavesTheOthersAlone) {
  MakeTables();
  const TTableFiles pics = Files("pics");
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain", "pics"}, 3));
  Append("plain", 500);
  Append("pics", 600);
  const TTableFiles plainChanged = Files("plain");
  // The table is found despite the other letter case and the data extension, and a name that is
  // not in the backup does not make the restore fail.
  ASSERT_TRUE(Db().Restore(BackupName(), {"PICS.dat", "nosuchtable"})) << log_.back();
  EXPECT_EQ(Files("pics"), pics);
  EXPECT_EQ(Files("plain"), plainChanged);
  EXPECT_EQ(State("pics").IdSum, 300);
  EXPECT_EQ(State("plain").IdSum, 820 + 500);
  ExpectNoTemporaryFiles();
}

TEST_P(BackupTest, RestoreBringsBackDeletedTablesAndATableWithoutBlobsGetsNoBlobFile) {
  MakeTables();
  const TTableFiles plain = Files("plain");
  const TTableFiles pics = Files("pics");
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain", "pics"}, 0));
  // With the tables gone, the restore has no old files to replace and must create them all.
  Db().DeleteTable("plain");
  Db().DeleteTable("pics");
  ASSERT_TRUE(Db().Restore(BackupName(), {"plain", "pics"})) << log_.back();
  EXPECT_EQ(Files("plain"), plain);
  EXPECT_TRUE(Files("plain").Blob.empty());
  EXPECT_FALSE(GetDataEngine().FileExists(TableFile("plain", ".blb"), InMemory()));
  EXPECT_EQ(Files("pics"), pics);
  EXPECT_EQ(State("plain").Count, 40);
}

TEST_P(BackupTest, ActiveTransactionIsCommittedBeforeTheBackup) {
  MakeTables();
  Db().StartTransaction(false);
  // The record is added inside the open transaction. Backup commits it first, so 7000 is part of
  // the backup, while 8000 comes later and disappears with the restore.
  AppendRecord(user_->Table("plain"), 7000);
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain"}, 0));
  EXPECT_FALSE(Db().InTransaction());
  // The table stayed open through the backup, which allows that, but it has to be closed before
  // the restore.
  user_->CloseTable("plain");
  Append("plain", 8000);
  ASSERT_TRUE(Db().Restore(BackupName(), {"plain"})) << log_.back();
  EXPECT_EQ(State("plain").IdSum, 820 + 7000);
}

TEST_P(BackupTest, FailedBackupLogsTheErrorAndLeavesNoBackupFile) {
  MakeTables();
  // An older file of the same name is already there. After the failed backup no file of that name
  // is left, neither the old one nor a partial one.
  WriteDiskBytes(BackupName(), Bytes(100, 7));
  TDataDirectory::TBackupFailure failure;
  EXPECT_FALSE(Db().Backup(BackupName(), "", {"plain", "missing"}, 0, &failure));
  EXPECT_FALSE(DiskFileExists(BackupName()));
  const std::string prefix = Error("backup", "TABRA Engine Error # ");
  EXPECT_EQ(log_.back().substr(0, prefix.size()), prefix);
  EXPECT_NE(log_.back().find("missing"), std::string::npos) << log_.back();
  // Told to the caller too: the error and the table it stopped at.
  EXPECT_EQ(failure.Table, "missing");
  EXPECT_EQ(log_.back(), Error("backup", failure.Message));
  EXPECT_EQ(GetErrorCode(failure.Error), TABRA_OSENOENT);

  log_.clear();
  // Level 12 is not accepted and surfaces as a compression error. It goes through the same path:
  // log line, false, and no file left.
  EXPECT_FALSE(Db().Backup(BackupName(), "", {"plain"}, 12));
  EXPECT_EQ(log_.back(), Error("backup", "TABRA Engine Error # 15001 Error compressing data"));
  EXPECT_FALSE(DiskFileExists(BackupName()));
}

TEST_P(BackupTest, NotABackupIsRefusedWithTheLogLine) {
  MakeTables();
  const TTableFiles plain = Files("plain");
  Bytes junk(4096);
  // Fills the file with 0, 7, 14 and so on, modulo 256, so the place of the digest holds neither
  // signature's digest.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7);
  WriteDiskBytes(BackupName(), junk);
  EXPECT_FALSE(Db().Restore(BackupName(), {"plain"}));
  EXPECT_EQ(log_.back(), InvalidBackupError("restore"));
  EXPECT_EQ(Files("plain"), plain);

  log_.clear();
  EXPECT_FALSE(Db().Restore(dir_ / "missing.tbk", {"plain"}));
  const std::string prefix = Error("restore", "TABRA Engine Error # ");
  EXPECT_EQ(log_.back().substr(0, prefix.size()), prefix);
}

// --- Damaged backups ---------------------------------------------------------------------------

// A backup whose stored file names are rewritten: the same length, so the rest stays in place.
TEST_P(BackupTest, CraftedFileNamesNeitherWriteOutsideTheDatabaseNorChangeATable) {
  // The four-letter name is chosen for patching: "abcd.dat" has eight characters, just like
  // "../x.dat" and "c:xx.dat", so the length bytes and all later offsets stay right.
  CreateSampleTable(Db(), "abcd");
  for (int32_t id = 1; id <= 5; ++id) Append("abcd", id);
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"abcd"}, 0));
  const Bytes good = DiskBytes(BackupName());
  // Changes the table after the backup. If a refused restore replaced anything, the record 99
  // would be missing from the files compared below.
  Append("abcd", 99);
  const TTableFiles before = Files("abcd");

  // Replaces the n-th stored occurrence of `from` (0: the list in the header).
  auto patched = [&](const std::string& from, const std::string& to, int occurrence) {
    // `at` ends one past the start of the match, so a further search would begin behind it and at
    // - 1 is the place to overwrite. The header lists the bare "abcd", so the first "abcd.dat"
    // found is the name in the table entry.
    Bytes b = good;
    size_t at = 0;
    for (int seen = -1; seen < occurrence; ++seen) {
      auto it = std::search(b.begin() + long(at), b.end(), from.begin(), from.end());
      EXPECT_NE(it, b.end());
      at = size_t(it - b.begin()) + 1;
    }
    std::copy(to.begin(), to.end(), b.begin() + long(at - 1));
    return b;
  };
  // `Asked` is either the table that the patched name would suggest or the real one, since the
  // restore must be refused both ways. "abce.idx" is a well-formed name and fails only because it
  // belongs to a different table than the data file.
  const struct {
    const char* Case;
    Bytes Contents;
    std::vector<std::string> Asked;
  } cases[] = {
      {"parent directory", patched("abcd.dat", "../x.dat", 0), {"x"}},
      {"parent directory, table asked", patched("abcd.dat", "../x.dat", 0), {"abcd"}},
      {"backslash path", patched("abcd.dat", "..\\x.dat", 0), {"x"}},
      {"drive", patched("abcd.dat", "c:xx.dat", 0), {"xx"}},
      {"index name of another table", patched("abcd.idx", "../x.idx", 0), {"abcd"}},
      {"index of another table", patched("abcd.idx", "abce.idx", 0), {"abcd"}},
      {"not the data extension", patched("abcd.dat", "abcd.idx", 0), {"abcd"}},
  };
  for (const auto& c : cases) {
    WriteDiskBytes(BackupName(), c.Contents);
    log_.clear();
    EXPECT_FALSE(Db().Restore(BackupName(), c.Asked)) << c.Case;
    EXPECT_EQ(log_.back(), InvalidBackupError("restore")) << c.Case;
    // Looks where the names would lead if they were followed: "../x.dat" from the database
    // directory is beside it, and "c:xx.dat" without its drive would be xx.dat inside it. The
    // in-memory file name is checked too.
    EXPECT_FALSE(DiskFileExists(dir_ / "x.dat")) << c.Case;
    EXPECT_FALSE(DiskFileExists(dir_ / "x.idx")) << c.Case;
    EXPECT_FALSE(DiskFileExists(DbDir() + "/xx.dat")) << c.Case;
    EXPECT_FALSE(GetDataEngine().FileExists("../x.dat", InMemory())) << c.Case;
    EXPECT_EQ(Files("abcd"), before) << c.Case;
  }
  EXPECT_EQ(State("abcd").IdSum, 15 + 99);
  ExpectNoTemporaryFiles();
}

TEST_P(BackupTest, BackupCutOffInsideATableChangesNoTable) {
  for (const int level : {0, 5}) {
    SCOPED_TRACE(level);
    // Tables are made afresh for each level and deleted at the end of the pass, so the second pass
    // starts from the same contents.
    MakeTables();
    ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain", "pics"}, level));
    Append("plain", 1000);
    Append("pics", 2000);
    const TTableFiles plain = Files("plain"), pics = Files("pics");

    // Cut in the middle of the second table's data contents.
    int64_t cut = 0;
    {
      // Finds the cut by reading the entries in order; each call leaves the file at the next
      // entry. The block ends the use of the file before it is rewritten below.
      TEngineFile backup;
      backup.FileName = BackupName();
      backup.Open();
      TBackupHeader header;
      ReadBackupHeader(backup, header);
      TBackupEntry first, second;
      ReadBackupEntry(backup, BackupName(), first);
      ReadBackupEntry(backup, BackupName(), second);
      EXPECT_EQ(first.TableName, "plain");
      EXPECT_EQ(second.TableName, "pics");
      EXPECT_TRUE(second.HasBlob);
      // Forty bytes in is past the tag and level (17) and the first chunk's length (4) of
      // compressed contents, so the cut falls in the data itself. The assertion below makes sure
      // that it also comes before the index contents.
      cut = second.Data.ContentOffset + 40;
      ASSERT_LT(cut, second.Index.ContentOffset);
    }
    Bytes b = DiskBytes(BackupName());
    b.resize(size_t(cut));
    WriteDiskBytes(BackupName(), b);

    log_.clear();
    EXPECT_FALSE(Db().Restore(BackupName(), {"plain", "pics"}));
    const std::string prefix = Error("restore", "TABRA Engine Error # ");
    EXPECT_EQ(log_.back().substr(0, prefix.size()), prefix);
    // The entry of "plain" is complete in the cut file, yet the table must keep its changed
    // contents: all entries are checked before the first table is replaced.
    EXPECT_EQ(Files("plain"), plain);
    EXPECT_EQ(Files("pics"), pics);
    EXPECT_EQ(State("plain").IdSum, 820 + 1000);
    EXPECT_EQ(State("pics").IdSum, 300 + 2000);
    ExpectNoTemporaryFiles();
    Db().DeleteTable("plain");
    Db().DeleteTable("pics");
  }
}

TEST_P(BackupTest, DamagedChunkLengthsAreEngineErrorsAndChangeNoTable) {
  MakeTables();
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain"}, 5));
  Append("plain", 1000);
  const TTableFiles plain = Files("plain");
  const Bytes good = DiskBytes(BackupName());
  // The first chunk's length follows the header, name, flag, size, tag and level.
  const size_t sizeAt = 37 + 6 + 10 + 4;
  // The size field is at 37 + 6 + 10 + 4 = 57. Behind its 8 bytes come the 16-byte tag and the
  // level byte, which puts the first chunk's length at 82.
  const size_t lengthAt = sizeAt + 8 + 17;
  ASSERT_GT(Int32At(good, lengthAt), 0);
  // Zero and negative lengths count as contents that end early (9217), excessive ones as damaged
  // data (15002).
  const struct {
    int32_t Length;
    uint16_t Code;
  } cases[] = {{-5, 9217}, {0, 9217}, {131073, 15002}, {INT32_MAX, 15002}};
  for (const auto& c : cases) {
    Bytes b = good;
    std::memcpy(b.data() + lengthAt, &c.Length, 4);
    WriteDiskBytes(BackupName(), b);
    log_.clear();
    EXPECT_FALSE(Db().Restore(BackupName(), {"plain"})) << c.Length;
    // The blank after the code belongs to the prefix, so that a longer number starting with the
    // same digits would not match.
    const std::string prefix =
        Error("restore", "TABRA Engine Error # " + std::to_string(c.Code) + " ");
    EXPECT_EQ(log_.back().substr(0, prefix.size()), prefix) << log_.back();
    EXPECT_EQ(Files("plain"), plain);
  }
  // A chunk that inflates beyond what the table of contents promised.
  Bytes b = good;
  // The recorded size is one byte less than the contents yield, while the chunks themselves are
  // undamaged. Only the comparison with the size can catch this.
  const int64_t shorter = Int64At(good, sizeAt) - 1;
  std::memcpy(b.data() + sizeAt, &shorter, 8);
  WriteDiskBytes(BackupName(), b);
  EXPECT_FALSE(Db().Restore(BackupName(), {"plain"}));
  EXPECT_EQ(Files("plain"), plain);
  ExpectNoTemporaryFiles();
}

TEST_P(BackupTest, TableInUseIsNotReplacedAndKeepsItsContents) {
  MakeTables();
  ASSERT_TRUE(Db().Backup(BackupName(), "", {"plain"}, 0));
  Append("plain", 1000);
  const TTableFiles plain = Files("plain");
  // Holding the table open is what makes the restore fail with 11013. The same reference is read
  // afterwards to show that the open table still works and has its newer record.
  TDataTable& open = user_->Table("plain");
  EXPECT_FALSE(Db().Restore(BackupName(), {"plain"}));
  const std::string prefix = Error("restore", "TABRA Engine Error # 11013 ");
  EXPECT_EQ(log_.back().substr(0, prefix.size()), prefix) << log_.back();
  EXPECT_EQ(ReadState(open).IdSum, 820 + 1000);
  user_->CloseTable("plain");
  EXPECT_EQ(Files("plain"), plain);
  ExpectNoTemporaryFiles();
}

// --- Other processes ---------------------------------------------------------------------------

TEST(BackupProcessTest, OthersReadButDoNotWriteDuringBackupAndNeitherDuringRestore) {
  TStartedEngine engine(3);
  TTestTempDir dir;
  TDbProcess other(dir.Path());  // forked before this process opens any file
  TDbUser user(dir.Path());
  CreateSampleTable(user.Db(), "plain");
  AppendRecord(user.Table("plain"), 5);
  user.CloseTable("plain");
  ASSERT_EQ(other.Do("open"), 0);
  // The hook below waits for the other process in the middle of a backup, which cannot go on and
  // give up its locks until the hook returns. A blocked command therefore has to come back with an
  // error rather than wait.
  ASSERT_EQ(other.Do("retries 2"), 0);
  ASSERT_EQ(other.Do("sum plain"), 5);
  ASSERT_EQ(other.Do("release plain"), 0);

  std::vector<int64_t> during;
  user.Db().SetOnBackupProgress([&](TDataDirectory&, const std::string& name, int percent) {
    // Lets through just the first report of the data part, so the three commands run once per
    // operation, while its locks are held. The same name is reported by backup and restore, so one
    // hook serves both.
    if (name != "plain (data)" || percent != 0) return;
    during.push_back(other.Do("sum plain"));
    during.push_back(other.Do("append plain 6"));
    // Releases the table that the sum opened. Still open in the other process, it would be in use
    // later on.
    during.push_back(other.Do("release plain"));
  });
  const std::string backup = dir / "b.tbk";
  ASSERT_TRUE(user.Db().Backup(backup, "", {"plain"}, 0));
  ASSERT_EQ(during.size(), 3u);
  EXPECT_EQ(during[0], 5);
  EXPECT_LT(during[1], 0);  // a lock error
  // The append refused during the backup now succeeds, so the lock ended with the backup. The
  // table is then released to let the restore replace it.
  ASSERT_EQ(other.Do("append plain 6"), 0);
  ASSERT_EQ(other.Do("release plain"), 0);

  during.clear();
  ASSERT_TRUE(user.Db().Restore(backup, {"plain"}));
  ASSERT_EQ(during.size(), 3u);
  EXPECT_LT(during[0], 0);
  EXPECT_LT(during[1], 0);
  // Record 6 was added after the backup, so the sum is 5 again and not 11: the other process sees
  // the restored file.
  EXPECT_EQ(other.Do("sum plain"), 5);
  ASSERT_EQ(other.Do("close"), 0);
}

}  // namespace
}  // namespace tb
