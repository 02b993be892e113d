// The code tables a company receives as files: their layouts, their creation into a directory
// that lacks them, and that the creation routine of the company tables leaves them out.
#include "app/schema/shippedtables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/schema/companytables.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/os/testtempdir.h"

namespace tb::company {
namespace {

namespace fs = std::filesystem;

// Each test gets its own dir_. TearDown runs before the fixture's members are destroyed, so the
// connections are dropped and the engine stopped while the directory object still exists. The
// session and engine are shared, so this also keeps one test's state out of the next.
class ShippedTablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DefaultSession().SetKeepConnections(true);
    DefaultSession().DropConnections();
    DefaultEngine().SetActive(false);
  }
  TTestTempDir dir_;
};

TEST_F(ShippedTablesTest, TheyAreKnownByNameButNotCompanyTables) {
  for (const char* name : {"taxcode", "TAXANLY", "area", "country", "currency", "indcode",
                           "mdaccess", "replist", "conames", "payeinv", "classify", "einvtype",
                           "taxtype", "umstype"}) {
    // TAXANLY is in capitals to show that the lookup ignores case.
    const TableDef* def = FindShippedTable(name);
    ASSERT_NE(def, nullptr) << name;
    EXPECT_EQ(FindCompanyTable(name), nullptr) << name;
    EXPECT_EQ(FindAnyTable(name), def) << name;
    EXPECT_EQ(def->Fields.front().Name, "record") << name;
  }
  EXPECT_EQ(FindAnyTable("sales"), FindCompanyTable("sales"));
  EXPECT_EQ(FindAnyTable("nothing"), nullptr);
}

// Runs the company routine first, to show that it leaves taxcode out, then makes an area table by
// hand, to show that CreateShippedTables fills the gaps around it.
TEST_F(ShippedTablesTest, CreationMakesTheMissingOnesOnlyAndTheCompanyRoutineNone) {
  CreateMissingTables(dir_.Path());
  EXPECT_FALSE(fs::exists(dir_.Path() + "/taxcode.dat"));
  {
    // The block destroys the table object before the file's time is read, so nothing is left to
    // write to area.dat afterwards.
    TTabraTable area;
    area.SetDatabaseName(dir_.Path());
    area.SetTableName("area");
    area.FieldDefs().Add("code", ftString, {.Size = 4});
    area.CreateTable();
  }
  const auto areaWritten = fs::last_write_time(dir_.Path() + "/area.dat");
  CreateShippedTables(dir_.Path());
  for (const TableDef& def : ShippedTables()) {
    EXPECT_TRUE(fs::exists(dir_.Path() + "/" + std::string(def.Name) + ".dat")) << def.Name;
  }
  // An unchanged write time shows that the existing table was skipped, not made again.
  EXPECT_EQ(fs::last_write_time(dir_.Path() + "/area.dat"), areaWritten);
  TTabraTable taxcode;
  taxcode.SetDatabaseName(dir_.Path());
  taxcode.SetTableName("taxcode");
  taxcode.Open();
  // No fields were defined on this object, so the length and the count come from the table as
  // created.
  EXPECT_EQ(taxcode.FieldByName("desc")->Size(), 100);
  EXPECT_EQ(taxcode.FieldDefs().Count(), 14);
}

}  // namespace
}  // namespace tb::company
