// Creating a company directory from the schema on real tables in a temporary directory: the
// whole catalogue into an empty directory, a second run that touches nothing, a directory that
// lacks one table, the creation parameters and defaults as stored, and a failure part-way.
#include "app/schema/companytables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "app/schema/schema.h"
#include "engine/components/internal/tabrainternal.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/tablerepair.h"
#include "platform/os/testtempdir.h"

namespace tb::company {
namespace {

namespace fs = std::filesystem;

// Every regular file of a directory with its bytes and modification time.
struct FileState {
  std::string Bytes;
  fs::file_time_type Written;
  friend bool operator==(const FileState&, const FileState&) = default;
};
std::map<std::string, FileState> Snapshot(const std::string& dir) {
  std::map<std::string, FileState> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out[entry.path().filename().string()] = {std::move(bytes), entry.last_write_time()};
  }
  return out;
}

class CompanyTablesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetEngine(); }
  // A fresh engine session: it knows no table password.
  static void ResetEngine() {
    DefaultSession().SetKeepConnections(true);
    DefaultSession().DropConnections();
    DefaultEngine().SetActive(false);
  }
  std::unique_ptr<TTabraTable> Table(const std::string& name) {
    auto t = std::make_unique<TTabraTable>();
    t->SetDatabaseName(dir_.Path());
    t->SetTableName(name);
    return t;
  }
  // A database component on the directory, for engine-level cursors.
  TDataDirectory& Db() {
    if (!db_) {
      db_ = std::make_unique<TTabraDatabase>();
      db_->SetDatabaseName("Company");
      db_->SetDirectory(dir_.Path());
      db_->Open();
    }
    return *EngineDirectoryOf(*db_);
  }
  std::unique_ptr<TDataCursor> Cursor(const std::string& name) {
    auto c = std::make_unique<TDataCursor>(Db());
    c->SetTableName(name);
    c->Exclusive = true;
    return c;
  }
  int RowCount(const std::string& name) {
    auto t = Table(name);
    t->Open();
    return t->RecordCount();
  }

  TTestTempDir dir_;
  std::unique_ptr<TTabraDatabase> db_;
};

TEST_F(CompanyTablesTest, AnEmptyDirectoryGetsEveryTableAndASecondRunTouchesNothing) {
  CreateMissingTables(dir_.Path());
  const auto first = Snapshot(dir_.Path());
  ASSERT_EQ(CompanyTables().size(), 132u);
  // Data and index file always; the engine makes the BLOB file only for a table with memos.
  size_t tableFiles = 0;
  for (const TableDef* def : CompanyTables()) {
    const std::string name(def->Name);
    const bool memos = std::any_of(def->Fields.begin(), def->Fields.end(),
                                   [](const FieldDef& f) { return f.Kind == FieldKind::Memo; });
    EXPECT_TRUE(first.count(name + ".dat")) << name;
    EXPECT_TRUE(first.count(name + ".idx")) << name;
    EXPECT_EQ(first.count(name + ".blb"), memos ? 1u : 0u) << name;
    tableFiles += memos ? 3 : 2;
  }
  size_t onDisk = 0;
  for (const auto& [file, state] : first) onDisk += fs::path(file).extension() != ".lck";
  EXPECT_EQ(onDisk, tableFiles);
  for (const auto& [file, state] : first) {
    const std::string ext = fs::path(file).extension().string();
    EXPECT_TRUE(ext == ".dat" || ext == ".idx" || ext == ".blb" || ext == ".lck") << file;
  }

  CreateMissingTables(dir_.Path());
  EXPECT_EQ(Snapshot(dir_.Path()), first);

  // Every table is empty and verifies clean (the encrypted ones with the password).
  DefaultSession().AddPassword(CompanyTablePassword());
  for (const TableDef* def : CompanyTables()) {
    const std::string name(def->Name);
    EXPECT_EQ(RowCount(name), 0) << name;
    auto c = Cursor(name);
    EXPECT_TRUE(RepairTable(*c, {.VerifyOnly = true})) << name;
  }
}

TEST_F(CompanyTablesTest, OnlyTheMissingTableIsCreatedAndOtherRowsStay) {
  CreateMissingTables(dir_.Path());
  {
    auto glac = Table("glac");
    glac->Open();
    glac->Append();
    glac->FieldByName("glcode")->SetAsString("1000");
    glac->Post();
  }
  {
    auto gledger = Table("gledger");
    gledger->SetExclusive(true);
    gledger->DeleteTable();
  }
  ResetEngine();
  db_.reset();
  auto before = Snapshot(dir_.Path());
  ASSERT_FALSE(before.count("gledger.dat"));
  CreateMissingTables(dir_.Path());
  auto after = Snapshot(dir_.Path());
  for (const char* ext : {".dat", ".idx", ".blb"}) {
    EXPECT_TRUE(after.count(std::string("gledger") + ext)) << ext;
    after.erase(std::string("gledger") + ext);
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(RowCount("glac"), 1);
  EXPECT_EQ(RowCount("gledger"), 0);
  EXPECT_EQ(Table("gledger")->Exists(), true);
}

TEST_F(CompanyTablesTest, CreationParametersAreStored) {
  CreateMissingTables(dir_.Path());
  DefaultSession().AddPassword(CompanyTablePassword());
  for (const TableDef* def : CompanyTables()) {
    const std::string name(def->Name);
    const bool uk = def->CreationKind == Creation::UkLocaleVersion0;
    auto c = Cursor(name);
    c->Open();
    EXPECT_EQ(c->GetLocaleID(), uk ? 2057u : 0u) << name;
    EXPECT_EQ(c->GetUserMajorVersion(), uk ? 0 : 1) << name;
    EXPECT_EQ(c->GetUserMinorVersion(), 0) << name;
    EXPECT_EQ(c->GetEncrypted(), def->CreationKind == Creation::Encrypted) << name;
    EXPECT_EQ(c->GetDescription(), std::string(def->Description)) << name;
  }
  // The exceptional indexes as the engine holds them.
  auto gstsub = Table("gstsub");
  gstsub->IndexDefs().Update();
  const TTabraIndexDef* taxdate2 = gstsub->IndexDefs().Find("taxdate2");
  EXPECT_TRUE(taxdate2->Options().Contains(ixDescending));
  auto xsecomp = Table("xsecomp");
  xsecomp->IndexDefs().Update();
  const TTabraIndexDef* primary = xsecomp->IndexDefs().Items(0);
  EXPECT_EQ(primary->Fields(), "type;suppexporder;RecordID");
  EXPECT_TRUE(primary->Options().Contains(ixPrimary));
  EXPECT_EQ(primary->Compression(), icFull);
}

// Every table as the engine reads it back: its columns and indexes are the schema's.
TEST_F(CompanyTablesTest, FieldsAndIndexesReadBackAsTheSchemaWritesThem) {
  CreateMissingTables(dir_.Path());
  DefaultSession().AddPassword(CompanyTablePassword());
  for (const TableDef* def : CompanyTables()) {
    const std::string name(def->Name);
    auto t = Table(name);
    t->InitTableFieldDefs();
    TTabraFieldDefs& fields = t->FieldDefs();
    ASSERT_EQ(fields.Count(), static_cast<int>(def->Fields.size())) << name;
    for (int i = 0; i < fields.Count(); ++i) {
      const FieldDef& want = def->Fields[static_cast<size_t>(i)];
      const TTabraFieldDef* got = fields.Items(i);
      SCOPED_TRACE(name + "." + std::string(want.Name));
      EXPECT_EQ(got->Name(), want.Name);
      EXPECT_EQ(got->Size(), want.Size);
      EXPECT_EQ(got->DefaultValue(), DefaultValue(want));
      EXPECT_EQ(got->CharCase(), want.Case == CharCase::Upper ? fcUpperCase : fcNoChange);
    }
    t->IndexDefs().Update();
    TTabraIndexDefs& indexes = t->IndexDefs();
    ASSERT_EQ(indexes.Count(), static_cast<int>(def->Indexes.size())) << name;
    for (int i = 0; i < indexes.Count(); ++i) {
      const IndexDef& want = def->Indexes[static_cast<size_t>(i)];
      const TTabraIndexDef* got = indexes.Items(i);
      SCOPED_TRACE(name + " index " + std::to_string(i));
      EXPECT_EQ(got->Name(), want.Name);
      EXPECT_EQ(got->Fields(), want.Fields);
      EXPECT_EQ(got->Options().Contains(ixPrimary), want.Options.Primary);
      EXPECT_EQ(got->Options().Contains(ixDescending), !want.DescFields.empty());
      EXPECT_EQ(got->Compression(), want.Compression == KeyCompression::Full ? icFull : icNone);
    }
  }
}

TEST_F(CompanyTablesTest, EncryptedTablesOpenOnlyWithTheTablePassword) {
  CreateMissingTables(dir_.Path());
  ResetEngine();  // the creating session knew the password
  for (const char* name : {"prefer", "mnpsmain", "mnmodcod"}) {
    EXPECT_THROW(Table(name)->Open(), ETabraEngineError) << name;
  }
  DefaultSession().AddPassword(CompanyTablePassword());
  for (const char* name : {"prefer", "mnpsmain", "mnmodcod", "glac"}) {
    EXPECT_EQ(RowCount(name), 0) << name;
  }
}

TEST_F(CompanyTablesTest, APreferRowTakesTheDefaults) {
  CreateMissingTables(dir_.Path());
  auto prefer = Table("prefer");
  prefer->Open();
  prefer->Append();
  prefer->Post();
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"invprefix", "IV"}, {"nextinvno", "1"}, {"invlpad", "5"},    {"csnretnprefix", "CSNR"},
      {"age1", "30"},      {"age2", "60"},     {"age3", "90"},       {"age4", "120"},
      {"age5", "150"}};
  for (const auto& [field, value] : expected) {
    TField* f = prefer->FindField(field);
    if (f == nullptr) {
      ADD_FAILURE() << "no field " << field;
      continue;
    }
    EXPECT_EQ(f->AsString(), value) << field;
  }
  // The company list's directory keeps the case it is given (folder names are case-sensitive).
  auto colist = Table("colist");
  colist->Open();
  colist->Append();
  colist->FieldByName("dirname")->SetAsString("acme\\data");
  colist->Post();
  colist->Close();
  colist->Open();
  EXPECT_EQ(colist->FieldByName("dirname")->AsString(), "acme\\data");
}

// A table whose creation fails part-way leaves none of its files and ends the run with the
// engine's error naming it; the tables before it stay, the later ones are not created.
TEST_F(CompanyTablesTest, AFailurePartWayLeavesNoPartialFiles) {
  // The third table's index file cannot be written: a directory stands where it would go
  // (a read-only directory does not stop a privileged user).
  fs::create_directory(fs::path(dir_.Path()) / "apcn2.idx");
  try {
    CreateMissingTables(dir_.Path());
    FAIL() << "no error";
  } catch (const ETabraEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("apcn2"), std::string::npos) << e.what();
  }
  const auto files = Snapshot(dir_.Path());
  EXPECT_TRUE(files.count("aledger.dat"));
  EXPECT_TRUE(files.count("apcn.dat"));
  EXPECT_FALSE(files.count("apcn2.dat"));
  EXPECT_FALSE(files.count("apcn2.blb"));
  EXPECT_FALSE(files.count("apcninv.dat"));
}

}  // namespace
}  // namespace tb::company
