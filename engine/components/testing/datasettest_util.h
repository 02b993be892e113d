// Test support of the dataset core: the "items" table on a fresh database, and an engine dataset
// whose cursor opens that table directly through a core session (the table and query
// components supply their cursors the same way through their databases).
//
// The items table:
//   field 1 Id     INTEGER       primary index, unique
//   field 2 Name   VARCHAR(30)   secondary index "ByName", not unique, case-insensitive
//   field 3 Amount FLOAT
//   field 4 Born   DATE
//   field 5 Note   MEMO
//   field 6 Code   CHAR(4)
// The "plain" table has the same fields and only the default RecordID primary index.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabradataset.h"
#include "engine/components/tabrasession.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/tablemaint.h"
#include "platform/db/fieldkinds.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace dsctest {

constexpr int32_t F_ID = 1, F_NAME = 2, F_AMOUNT = 3, F_BORN = 4, F_NOTE = 5, F_CODE = 6;

inline TTableDefinition ItemsDefinition(bool keyed = true) {
  using coretest::Field;
  TTableDefinition d;
  d.Fields = {Field(F_ID, "Id", FLD_INTEGER), Field(F_NAME, "Name", FLD_STRING, 30),
              Field(F_AMOUNT, "Amount", FLD_FLOAT), Field(F_BORN, "Born", FLD_DATE),
              Field(F_NOTE, "Note", FLD_BLOB, 0, FLDSUB_MEMO),
              Field(F_CODE, "Code", FLD_STRING, 4, FLDSUB_FIXED)};
  if (keyed) {
    d.Indexes[0].FieldNumbers[0] = F_ID;
    d.Indexes[0].Unique = 1;
    d.Indexes[1].Name.Set("ByName");
    d.Indexes[1].FieldNumbers[0] = F_NAME;
    d.Indexes[1].CaseInsensitive = 1;
    d.SecondaryIndexCount = 1;
  }
  return d;
}

inline void CreateItemsTable(TDataDirectory& db, const std::string& name, bool keyed = true) {
  TDataCursor c(db);
  c.SetTableName(name);
  c.Exclusive = true;
  CreateTable(c, ItemsDefinition(keyed), true);
}

// An engine dataset over one table of a core database; CreateHandle opens the cursor.
class TTestDataSet : public TTabraDataSet {
 public:
  TTestDataSet(TDataDirectory& db, std::string table)
      : TTabraDataSet(nullptr), db_(db), table_(std::move(table)) {}
  ~TTestDataSet() override { Destroying(); }

  bool Exclusive = false;
  // Records the cursors handed out (the last one stays valid while open).
  TDataCursor* LastCursor = nullptr;

  void ImportTable(const std::string&, char, bool, const std::vector<std::string>&,
                   const std::string&, const std::string&, char) override {
    DatabaseErrorFmt(SNotImplemented, ClassName(), this);
  }
  void ExportTable(const std::string&, char, bool, const std::vector<std::string>&,
                   const std::string&, const std::string&, char) override {
    DatabaseErrorFmt(SNotImplemented, ClassName(), this);
  }
  void LoadFromStream(TStream&) override { DatabaseErrorFmt(SNotImplemented, ClassName(), this); }
  void SaveToStream(TStream&) override { DatabaseErrorFmt(SNotImplemented, ClassName(), this); }

 protected:
  TDataCursor* CreateHandle() override {
    auto c = std::make_unique<TDataCursor>(db_);
    c->SetTableName(table_);
    c->Exclusive = Exclusive;
    c->Open();
    LastCursor = c.get();
    return OwnHandle(std::move(c));
  }

 private:
  TDataDirectory& db_;
  std::string table_;
};

// The values of one field over the whole dataset, in its order (the dataset is left at its end).
inline std::vector<std::string> Column(TDataSet& ds, const std::string& field) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName(field)->AsString());
    ds.Next();
  }
  return out;
}

// Ends the default session's databases, kept ones included, and stops the engine, so the next
// test starts with a cold engine.
inline void ResetDefaultSession() {
  DefaultSession().SetKeepConnections(true);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
}

// Components over a temporary directory that holds the items table (made through a database
// component named "Setup" that is gone again when the test starts).
class TItemsDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TTabraDatabase setup;
    setup.SetDatabaseName("Setup");
    setup.SetDirectory(dir_.Path());
    setup.Open();
    CreateItemsTable(*EngineDirectoryOf(setup), "items");
  }
  void TearDown() override { ResetDefaultSession(); }

  TTestTempDir dir_;
};

// A started engine, a fresh directory with the items table, and a session on it.
class TDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateItemsTable(Db(), "items");
    CreateItemsTable(Db(), "plain", false);
  }
  TDataDirectory& Db() { return user_.Db(); }
  TDataSession& Session() { return user_.Session(); }

  std::unique_ptr<TTestDataSet> Open(const std::string& table = "items",
                                     TDataDirectory* db = nullptr) {
    auto ds = std::make_unique<TTestDataSet>(db != nullptr ? *db : Db(), table);
    ds->Open();
    return ds;
  }
  // Appends records with Id i, Name names[i - 1], Amount 10 x i, Note "note i".
  static void Fill(TDataSet& ds, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t id = static_cast<int32_t>(i + 1);
      ds.Append();
      ds.FieldByName("Id")->SetAsInteger(id);
      ds.FieldByName("Name")->SetAsString(names[i]);
      ds.FieldByName("Amount")->SetAsFloat(10.0 * id);
      ds.FieldByName("Note")->SetAsString("note " + std::to_string(id));
      ds.Post();
    }
  }
  // The values of one field over the whole dataset, in its order.
  static std::vector<std::string> Column(TDataSet& ds, const std::string& field) {
    return dsctest::Column(ds, field);
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
  coretest::TDbUser user_{dir_.Path() + "/"};
};

// The engine code of what fn raises (0 when nothing, -1 for other exceptions).
inline int32_t EngineCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ETabraEngineError& e) {
    return e.ErrorCode();
  } catch (...) {
    return -1;
  }
  return 0;
}

// The message of the framework refusal fn raises ("" when none).
inline std::string RefusalOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ETabraEngineError&) {
    throw;
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return std::string();
}

// Fails the test unless action is refused with an EDatabaseError (or a subclass) carrying
// exactly message.
inline void ExpectRefusal(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "accepted; expected: " << message;
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

}  // namespace dsctest
}  // namespace tb
