// The look-up helpers and one-shot SQL on a real company directory: the "not found" results, a
// dataset left as it was found, and the empty SELECT.
#include "app/services/dslookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// The tests share one table object, the data module's tblArea, so a test that opens it also closes
// it at its end.
class DsLookupTest : public TCompanyTest {
 protected:
  TTabraTable& Area() { return *Company().Mod().FindTable("tblArea"); }
};

TEST_F(DsLookupTest, AbsentKeysGiveTheirNotFoundResults) {
  TTabraTable& area = Area();
  // The two integer look-ups report an absent key differently: -1 from the key look-up, 0 from the
  // Locate look-up and from the empty SELECT below. Exchanging one for another changes the value a
  // caller has to test for.
  EXPECT_EQ(FindKeyInteger(Variant("NOWHERE"), area, "code", "record", false), -1);
  EXPECT_EQ(FindKeyString(Variant("NOWHERE"), area, "code", "name", false), "");
  EXPECT_FALSE(FindKeyBoolean(Variant("NOWHERE"), area, "code", "record", false));
  EXPECT_EQ(FindKeyFloat(Variant("NOWHERE"), area, "code", "record", false), 0.0);
  EXPECT_EQ(FindKeyDate(Variant("NOWHERE"), area, "code", "record", false),
            EncodeDate(1900, 1, 1));
  EXPECT_EQ(LookupInteger(Variant("NOWHERE"), area, "code", "record", false), 0);
  EXPECT_EQ(LookupString(Variant("NOWHERE"), area, "code", "name", false), "");
  EXPECT_EQ(SqlScalarInt("select record from area where code='NOWHERE'", "record", "Default",
                         "MyData"),
            0);
}

TEST_F(DsLookupTest, AClosedTableIsLeftClosedOnItsIndex) {
  TTabraTable& area = Area();
  ASSERT_FALSE(area.Active());
  // The table starts on another index than the look-up's "code". On the same index, the check of
  // IndexName would pass even if nothing had been put back.
  area.SetIndexName("record");
  EXPECT_NE(FindKeyInteger(Variant("KL"), area, "code", "record", false), -1);
  EXPECT_FALSE(area.Active());
  EXPECT_EQ(area.IndexName(), "record");
}

TEST_F(DsLookupTest, KeepPutsAnOpenTableBackOnItsRecord) {
  // A second area makes sure that the first and last records differ, which the rest of the test
  // depends on. The doubled apostrophe is SQL's way to write one inside a literal.
  Company().Exec("insert into area (code, name) values ('AH', 'AH CHONG''S AREA')");
  TTabraTable& area = Area();
  area.SetIndexName("code");
  area.Open();
  area.First();
  const std::string before = area.FieldByName("code")->AsString();
  area.Last();
  const std::string last = area.FieldByName("code")->AsString();
  ASSERT_NE(before, last);
  // The table stands on its last record while both look-ups search for the first one's key, so a
  // look-up that forgot to restore the position would show in the next check.
  EXPECT_EQ(FindKeyString(Variant(before), area, "code", "name", true),
            LookupString(Variant(before), area, "code", "name", true));
  EXPECT_EQ(area.FieldByName("code")->AsString(), last);
  EXPECT_EQ(LookupString(Variant("AH"), area, "code", "name", false), "AH CHONG'S AREA");
  EXPECT_EQ(area.FieldByName("code")->AsString(), "AH");  // without keep: on the row found
  area.Close();
}

TEST_F(DsLookupTest, BoundValuesKeepApostrophes) {
  // Bound values are not part of the SQL text, so the apostrophe needs no doubling here, unlike in
  // a literal.
  ExecSql("insert into area (code, name) values (:cCode, :cName)", "Default", "MyData",
          {{"cCode", Variant("AC")}, {"cName", Variant("AH CHONG'S TRADING")}});
  EXPECT_EQ(SqlScalarString("select name from area where code=:cCode", "name", "Default",
                            "MyData", {{"cCode", Variant("AC")}}),
            "AH CHONG'S TRADING");
}

TEST_F(DsLookupTest, PostTableOnABrowsingTablePostsTheRecordUnchanged) {
  TTabraTable& area = Area();
  area.Open();
  area.First();
  const std::string code = area.FieldByName("code")->AsString();
  // The table is browsing, so PostTable has to enter edit state before it can post; afterwards it
  // must be browsing again on the same record.
  PostTable(area);
  EXPECT_EQ(area.State(), dsBrowse);
  EXPECT_EQ(area.FieldByName("code")->AsString(), code);
  area.Close();
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

TEST_F(DsLookupTest, DropMemoryTableDeletesTheScratchFilesOfTheNamesBase) {
  for (const char* ext : {".tmp", ".dat", ".idx", ".blb"}) {
    // The stream is a temporary, closed at the end of the statement, so no file is still held open
    // when the deletion runs.
    std::ofstream(Company().DataDir() + "/nc12" + ext) << "x";
  }
  std::ofstream(Company().DataDir() + "/nc13.dat") << "x";
  // Only the base "nc12" of this path counts: its folder is ignored and the files are deleted in
  // the company's data directory. The neighbour nc13.dat shows that other bases stay.
  DropMemoryTable("c:\\somewhere\\nc12.tmp");
  for (const char* ext : {".tmp", ".dat", ".idx", ".blb"}) {
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/nc12" + ext)) << ext;
  }
  EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/nc13.dat"));
  DropMemoryTable("c:\\somewhere\\");  // no file-name part: nothing
}

}  // namespace
}  // namespace tb
