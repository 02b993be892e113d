// Altering a table's structure: the least work is chosen (descriptions only, an index rebuild,
// a full restructure), every lost value is reported with its cause, nothing is lost silently
// (the recovery table), a stop or a kill part-way leaves the original files byte for byte.
#include "engine/sql/altertable.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/testing/tablemaint_testutil.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

constexpr int32_t F_ID = 1, F_NAME = 2, F_NOTE = 3;

using mainttest::PlainField;

// t: Id INTEGER (primary), Name VARCHAR(20) ("ByName", not unique), Note MEMO.
TTableDefinition ItemsDefinition() {
  TTableDefinition d;
  d.Fields = {PlainField(F_ID, "Id", FLD_INTEGER), PlainField(F_NAME, "Name", FLD_STRING, 20),
              PlainField(F_NOTE, "Note", FLD_BLOB, 0, FLDSUB_MEMO)};
  d.Indexes[0].FieldNumbers[0] = F_ID;
  d.Indexes[1].Name.Set("ByName");
  d.Indexes[1].FieldNumbers[0] = F_NAME;
  d.SecondaryIndexCount = 1;
  d.LastAutoInc = -1;
  return d;
}

using mainttest::MakeCursor;

// Record i: Id i, Name names(i), Note "note i".
void AddItems(TDataDirectory& db, const std::string& table, int32_t from, int32_t to,
              const std::function<std::string(int32_t)>& names) {
  auto c = MakeCursor(db, table);
  c->Open();
  std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
  for (int32_t i = from; i <= to; ++i) {
    c->InitRecord(rec.data());
    const std::string name = names(i);
    const std::string note = "note " + std::to_string(i);
    c->SetField(F_ID, rec.data(), false, false, &i);
    c->SetField(F_NAME, rec.data(), false, false, name.c_str());
    c->OpenBlob(F_NOTE, rec.data(), BlobModeReadWrite, false, false, false);
    c->PutBlob(F_NOTE, rec.data(), false, 0, int32_t(note.size()), note.data());
    c->AppendRecord(rec.data());
    c->FreeAllBlobs(true, true);
  }
  c->Close();
}

std::string NameOf(int32_t i) { return "name" + std::to_string(i); }

// Every live record as field name -> value text (BLOBs read whole, NULL as "<null>"), with its
// RecordID under "#id", in physical order.
using TRow = std::map<std::string, std::string>;
std::vector<TRow> ReadRows(TDataDirectory& db, const std::string& table) {
  auto c = MakeCursor(db, table);
  c->Open();
  std::vector<TRow> rows;
  std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
  for (int32_t slot = 1; slot <= c->GetPhysicalRecordCount(); ++slot) {
    c->ReadPhysicalRecord(slot);
    std::memcpy(rec.data(), c->CurrentRecord()->Data(), rec.size());
    if (TDataCursor::GetBufferRecordStatus(rec.data()) != RECORD_IN_USE) continue;
    TRow row;
    row["#id"] = std::to_string(TDataCursor::GetBufferRecordID(rec.data()));
    for (int32_t p = 1; p <= c->GetFieldCount(); ++p) {
      const TFieldDefinition& def = *c->GetFieldDefByPosition(p);
      std::vector<uint8_t> value(size_t(def.PhysicalSize) + 8, 0);
      bool isNull = true;
      c->GetField(p, rec.data(), isNull, value.data());
      std::string text = "<null>";
      if (isNull) {
      } else if (def.DataType == FLD_BLOB) {
        const int32_t size = c->OpenBlob(p, rec.data(), BlobModeRead, false, false, false);
        text.assign(size_t(size), '\0');
        if (size > 0) c->GetBlob(p, rec.data(), false, 0, size, text.data());
        c->FreeAllBlobs(true, true);
      } else if (def.DataType == FLD_STRING) {
        text = reinterpret_cast<const char*>(value.data());
      } else if (def.DataType == FLD_INTEGER) {
        int32_t v = 0;
        std::memcpy(&v, value.data(), 4);
        text = std::to_string(v);
      } else {
        text = "?";
      }
      row[def.Name.Get()] = text;
    }
    rows.push_back(row);
  }
  c->Close();
  return rows;
}

std::map<std::string, std::string> FileBytes(const std::string& dir) {
  std::map<std::string, std::string> bytes;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "tabra.lck") continue;
    std::ifstream in(e.path(), std::ios::binary);
    bytes[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

std::set<std::string> FileNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : FileBytes(dir)) names.insert(name);
  return names;
}

// Only the files of table t (its own and its backups): no other table beside it.
bool OnlyTableFiles(const std::string& dir) {
  for (const std::string& name : FileNames(dir))
    if (name.rfind("t.", 0) != 0) return false;
  return true;
}

std::string Listing(const std::string& dir) {
  std::string text;
  for (const std::string& name : FileNames(dir)) text += name + " ";
  return text;
}

struct TLoss {
  int32_t Cause;
  std::string Context;
  bool operator==(const TLoss&) const = default;
};

class AlterTableTest : public coretest::TDatabaseTest {
protected:
  std::string Dir() const { return dir_.Path(); }
  void SetUp() override {
    CreateTable(*MakeCursor(Db(), "t"), ItemsDefinition(), false);
    AddItems(Db(), "t", 1, 5, NameOf);
  }
  // The current definition of t, as a caller would start from it.
  TTableDefinition Current() {
    auto c = MakeCursor(Db(), "t");
    c->Open();
    TTableDefinition d = ReadTableDefinition(*c);
    c->Close();
    return d;
  }
  // Alters t; each question is recorded and answered by `answer` (continue, stop asking).
  void Alter(const TTableDefinition& d,
             std::function<std::pair<bool, bool>(const TLoss&)> answer = nullptr,
             TAlterOptions options = {}) {
    auto c = MakeCursor(Db(), "t");
    c->OnLog = [&](const std::string& text) { log.push_back(text); };
    c->OnDataLost = [&](int32_t cause, const std::string& context, bool& stopAsking,
                        bool& doContinue) {
      losses.push_back({cause, context});
      if (answer) std::tie(doContinue, stopAsking) = answer(losses.back());
    };
    AlterTable(*c, d, options);
  }
  // Starts again from a fresh t with records 1..5 and nothing else in the directory.
  void Reset() {
    Db().ReleaseUnusedTables();
    for (const auto& name : FileNames(Dir())) std::filesystem::remove(Dir() + "/" + name);
    SetUp();
    losses.clear();
    log.clear();
  }
  std::vector<TLoss> losses;
  std::vector<std::string> log;
};

TEST_F(AlterTableTest, RenameAndDescriptionRewriteDefinitionsOnly) {
  const auto before = FileBytes(Dir());
  TTableDefinition d = Current();
  d.Fields[1].Name.Set("Title");
  d.Fields[1].Description.Set("the item's title");
  d.Indexes[1].Name.Set("ByTitle");
  d.Description = "items";
  Alter(d);
  EXPECT_TRUE(losses.empty());
  EXPECT_EQ(FileNames(Dir()), (std::set<std::string>{"t.dat", "t.idx", "t.blb"}));
  const auto after = FileBytes(Dir());
  // The records behind the definitions and the BLOB file are the same bytes.
  const size_t records = 512 + 3 * FIELD_DEFINITION_SIZE;
  EXPECT_EQ(after.at("t.dat").substr(records), before.at("t.dat").substr(records));
  EXPECT_EQ(after.at("t.blb"), before.at("t.blb"));
  const std::vector<TRow> rows = ReadRows(Db(), "t");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2].at("Title"), "name3");
  auto c = MakeCursor(Db(), "t");
  c->Open();
  EXPECT_TRUE(c->IndexExists("ByTitle"));
  EXPECT_EQ(c->GetDescription(), "items");
}

// Each change that alters the record layout or its rules rewrites the records and reports
// every value or record it loses; the old records stay in the old files, kept as backup.
TEST_F(AlterTableTest, RestructureReportsEachLossAndKeepsTheOldRecords) {
  struct TCase {
    const char* Name;
    std::function<void(TTableDefinition&)> Change;
    std::vector<TLoss> Losses;  // for records 1..5 in order (before any stop of questions)
    const char* Field;          // the field to look at afterwards
    std::vector<std::string> Values;
  };
  const std::vector<TCase> cases = {
      {"new required field",
       [](TTableDefinition& d) {
         TFieldDefinition f = PlainField(0, "Code", FLD_STRING, 5);
         f.Required = 1;
         d.Fields.push_back(f);
       },
       std::vector<TLoss>(5, TLoss{dlValidityCheckFail, "Code"}),
       "Code",
       {}},
      {"letters into an integer",
       [](TTableDefinition& d) {
         d.Fields[1].DataType = FLD_INTEGER;
         d.Fields[1].Size = 0;
         d.Indexes[1].FieldNumbers[0] = 0;
         d.SecondaryIndexCount = 0;
       },
       std::vector<TLoss>(5, TLoss{dlFieldConversion, "Name"}),
       "Name",
       {"<null>", "<null>", "<null>", "<null>", "<null>"}},
      {"shorter string",
       [](TTableDefinition& d) { d.Fields[1].Size = 4; },
       std::vector<TLoss>(5, TLoss{dlFieldConversion, "Name"}),
       "Name",
       {"name", "name", "name", "name", "name"}},
      {"memo into an integer",
       [](TTableDefinition& d) {
         d.Fields[2].DataType = FLD_INTEGER;
         d.Fields[2].SubType = 0;
       },
       std::vector<TLoss>(5, TLoss{dlFieldConversion, "Note"}),
       "Note",
       {"<null>", "<null>", "<null>", "<null>", "<null>"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    TTableDefinition d = Current();
    c.Change(d);
    Alter(d);
    EXPECT_EQ(losses, c.Losses);
    const std::vector<TRow> rows = ReadRows(Db(), "t");
    ASSERT_EQ(rows.size(), c.Values.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].at(c.Field), c.Values[i]);
      EXPECT_EQ(rows[i].at("#id"), std::to_string(i + 1));  // record IDs kept
    }
    // The old records stay in the old files, kept as backup; no other table is made.
    EXPECT_TRUE(OnlyTableFiles(Dir())) << Listing(Dir());
    EXPECT_TRUE(FileNames(Dir()).count("t.dbk"));
    EXPECT_TRUE(log.empty()) << log[0];
  }
}

TEST_F(AlterTableTest, DroppedFieldAskedOnceWhenStopAskingIsSet) {
  TTableDefinition d = Current();
  d.Fields.erase(d.Fields.begin() + 2);  // Note
  Alter(d, [](const TLoss&) { return std::pair{true, true}; }, {.NoBackup = true});
  EXPECT_EQ(losses, (std::vector<TLoss>{{dlFieldDeletion, "Note"}}));
  const std::vector<TRow> rows = ReadRows(Db(), "t");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_FALSE(rows[0].count("Note"));
  // No backup asked: nothing but the altered table.
  EXPECT_TRUE(OnlyTableFiles(Dir())) << Listing(Dir());
  EXPECT_FALSE(FileNames(Dir()).count("t.dbk"));
}

TEST_F(AlterTableTest, ContinueFalseAtFirstQuestionLeavesTheTableUntouched) {
  const auto before = FileBytes(Dir());
  TTableDefinition d = Current();
  d.Fields[1].Size = 3;
  Alter(d, [](const TLoss&) { return std::pair{false, false}; });
  EXPECT_EQ(losses.size(), 1u);
  EXPECT_EQ(FileBytes(Dir()), before);  // no work, recovery or backup file either
}

TEST_F(AlterTableTest, NewFieldNumbersAndRenumbering) {
  TTableDefinition d = Current();
  // Name dropped, a new field (number 0) in front of Note, indexed together with Note's
  // neighbour Id; the fields end up numbered by position.
  TFieldDefinition extra = PlainField(0, "Extra", FLD_INTEGER);
  extra.DefaultValue.Set("7");
  d.Fields = {d.Fields[0], extra, d.Fields[2]};
  d.Indexes[1].Name.Set("ByNote");
  d.Indexes[1].FieldNumbers[0] = F_ID;
  d.SecondaryIndexCount = 1;
  Alter(d, [](const TLoss&) { return std::pair{true, true}; });
  auto c = MakeCursor(Db(), "t");
  c->Open();
  ASSERT_EQ(c->GetTableFieldCount(), 3);
  for (int32_t p = 1; p <= 3; ++p) EXPECT_EQ(c->GetTableFieldDefByPosition(p)->FieldNo, p);
  EXPECT_EQ(std::string(c->GetTableFieldDefByPosition(2)->Name.Get()), "Extra");
  EXPECT_EQ(c->GetIndexDef(1).FieldNumbers[0], 1);
  c->Close();
  const std::vector<TRow> rows = ReadRows(Db(), "t");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].at("Extra"), "7");  // a new field takes its default
  EXPECT_EQ(rows[3].at("Note"), "note 4");
}

TEST_F(AlterTableTest, AddingAnIndexBuildsOnlyTheNewIndex) {
  TTableDefinition d = Current();
  d.Indexes[2].Name.Set("ById2");
  d.Indexes[2].FieldNumbers[0] = F_ID;
  d.Indexes[2].Unique = 1;
  d.SecondaryIndexCount = 2;
  auto before = MakeCursor(Db(), "t");
  before->Open();
  const int32_t rootPrimary = before->Table()->IndexFile().GetRootPage(0);
  const int32_t rootByName = before->Table()->IndexFile().GetRootPage(1);
  before->Close();
  const auto bytes = FileBytes(Dir());
  Alter(d);
  EXPECT_TRUE(losses.empty());
  const std::string now = FileBytes(Dir()).at("t.dat");
  const std::string was = bytes.at("t.dat");
  ASSERT_EQ(now.size(), was.size());
  for (size_t i = 512 + 3 * FIELD_DEFINITION_SIZE; i < now.size(); ++i)
    ASSERT_EQ(now[i], was[i]) << "data file byte " << i;
  EXPECT_TRUE(FileNames(Dir()).count("t.ibk"));
  EXPECT_FALSE(FileNames(Dir()).count("t.dbk"));
  auto c = MakeCursor(Db(), "t");
  c->Open();
  EXPECT_EQ(c->Table()->IndexFile().GetRootPage(0), rootPrimary);
  EXPECT_EQ(c->Table()->IndexFile().GetRootPage(1), rootByName);
  c->SetIndexName("ById2");
  EXPECT_EQ(c->GetRecordCount(), 5);
}

// A new unique index that existing records violate: the duplicates leave the table (never
// in place: the table is rewritten); they stay in the old files, kept as backup.
TEST_F(AlterTableTest, NewUniqueIndexDropsDuplicatesKeptOnlyInTheBackup) {
  AddItems(Db(), "t", 6, 7, [](int32_t) { return std::string("name1"); });
  TTableDefinition d = Current();
  d.Indexes[1].Unique = 1;
  Alter(d);
  EXPECT_EQ(losses, (std::vector<TLoss>(2, TLoss{dlKeyViolation, "ByName"})));
  EXPECT_EQ(ReadRows(Db(), "t").size(), 5u);
  EXPECT_TRUE(OnlyTableFiles(Dir())) << Listing(Dir());
  EXPECT_TRUE(FileNames(Dir()).count("t.dbk"));
}

TEST_F(AlterTableTest, ChangingThePasswordCopiesEveryRecord) {
  TTableDefinition d = Current();
  d.Encrypted = true;
  d.Password = "p4ss";
  Alter(d);
  EXPECT_TRUE(FileNames(Dir()).count("t.dbk"));
  Session().AddPassword("p4ss");
  EXPECT_EQ(ReadRows(Db(), "t").size(), 5u);
}

// Storage settings and stored rules rewrite every record into new files (the old ones kept as
// backups); nothing is lost, record IDs stay.
TEST_F(AlterTableTest, StorageChangesCopyEveryRecord) {
  const std::vector<std::pair<const char*, std::function<void(TTableDefinition&)>>> changes = {
      {"index page size", [](TTableDefinition& d) { d.IndexPageSize = 8192; }},
      {"BLOB block size", [](TTableDefinition& d) { d.BlobBlockSize = 1024; }},
      {"default", [](TTableDefinition& d) { d.Fields[1].DefaultValue.Set("none"); }},
      {"integer to auto-increment",
       [](TTableDefinition& d) { d.Fields[0].SubType = FLDSUB_AUTOINC; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Reset();
    const std::vector<TRow> before = ReadRows(Db(), "t");
    TTableDefinition d = Current();
    change(d);
    Alter(d);
    EXPECT_TRUE(losses.empty());
    EXPECT_TRUE(FileNames(Dir()).count("t.dbk"));
    EXPECT_EQ(ReadRows(Db(), "t"), before);
  }
  // The auto-increment counter is above the values the records kept.
  auto c = MakeCursor(Db(), "t");
  c->Open();
  EXPECT_GE(c->GetLastAutoInc(), 5);
}

TEST_F(AlterTableTest, InMemoryTableKeepsNoBackup) {
  TDataDirectory* memory = Session().OpenDatabase("Memory", "", false, false, false);
  auto close = ScopeExit([&] { Session().CloseDatabase(memory); });
  CreateTable(*MakeCursor(*memory, "m"), ItemsDefinition(), false);
  AddItems(*memory, "m", 1, 3, NameOf);
  TTableDefinition d = ItemsDefinition();
  d.Fields[1].Size = 40;
  auto c = MakeCursor(*memory, "m");
  AlterTable(*c, d);
  EXPECT_EQ(ReadRows(*memory, "m").size(), 3u);
  EXPECT_FALSE(memory->TableExists("m", false, false) &&
               GetDataEngine().FileExists(memory->Path() + "m.dbk", true));
}

TEST_F(AlterTableTest, RefusalsBeforeAnythingChanges) {
  const auto before = FileBytes(Dir());
  const TTableDefinition same = Current();
  auto open = MakeCursor(Db(), "t");
  open->Open();
  EXPECT_EQ(coretest::RaisedCode([&] { AlterTable(*open, same); }), 10031);
  open->Close();
  TTableDefinition bad = Current();
  bad.Indexes[1].FieldNumbers[0] = 9;
  EXPECT_EQ(coretest::RaisedCode([&] { AlterTable(*MakeCursor(Db(), "t"), bad); }), 10023);
  EXPECT_EQ(FileBytes(Dir()), before);
}

// A restructure killed part-way (a real process, killed at half its records) leaves the
// original table's files byte for byte.
TEST(AlterTableProcesses, KilledPartWayLeavesTheOriginal) {
  TTestTempDir dir;
  const auto inChild = [](const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  const int made = inChild([&] {
    coretest::TStartedEngine engine(50);
    coretest::TDbUser user(dir.Path() + "/");
    CreateTable(*MakeCursor(user.Db(), "t"), ItemsDefinition(), false);
    AddItems(user.Db(), "t", 1, 2000, NameOf);
  });
  ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
  // A full restructure (a wider Name) and an index rebuild (a new index over Name and Id).
  const std::vector<std::pair<const char*, std::function<void(TTableDefinition&)>>> changes = {
      {"restructure", [](TTableDefinition& d) { d.Fields[1].Size = 30; }},
      {"index rebuild",
       [](TTableDefinition& d) {
         d.Indexes[2].Name.Set("ByNameId");
         d.Indexes[2].FieldNumbers[0] = F_NAME;
         d.Indexes[2].FieldNumbers[1] = F_ID;
         d.Indexes[2].Unique = 1;
         d.SecondaryIndexCount = 2;
       }},
  };
  const auto before = FileBytes(dir.Path());
  for (const auto& entry : changes) {
    SCOPED_TRACE(entry.first);
    const auto& change = entry.second;  // a lambda cannot capture a structured binding (clang 14)
    const int killed = inChild([&] {
      coretest::TStartedEngine engine(50);
      // A small index cache: the build's pages must leave it long before the end.
      GetDataEngine().MaxTableIndexBufferSize = 20000;
      coretest::TDbUser user(dir.Path() + "/");
      auto c = MakeCursor(user.Db(), "t");
      c->OnProgress = [](int32_t percent) {
        if (percent >= 50) raise(SIGKILL);
      };
      TTableDefinition d = ItemsDefinition();
      change(d);
      AlterTable(*c, d);
    });
    ASSERT_TRUE(WIFSIGNALED(killed));
    const auto after = FileBytes(dir.Path());
    for (const char* file : {"t.dat", "t.idx", "t.blb"})
      EXPECT_TRUE(after.at(file) == before.at(file)) << file;
  }
  coretest::TStartedEngine engine(50);
  coretest::TDbUser user(dir.Path() + "/");
  EXPECT_EQ(ReadRows(user.Db(), "t").size(), 2000u);
}

}  // namespace
}  // namespace tb
