// The database module: the four database names and their directories, the spare table
// component, the grid styles, and one instance at a time.
#include "app/data/dtatemp.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/data/testing/companyfixture.h"

namespace tb {
namespace {

class DatabaseModuleTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override { return WithoutFirstRun(); }
};

TEST_F(DatabaseModuleTest, TheFourDatabasesNameTheCompanyAndProgramDirectories) {
  TdtaTemp& t = Company().Temp();
  EXPECT_EQ(dtaTemp, &t);
  EXPECT_EQ(t.dbaData.DatabaseName(), "MyData");
  EXPECT_EQ(t.dbaTempdata.DatabaseName(), "MyTempData");
  EXPECT_EQ(t.dbaMain.DatabaseName(), "MyMainData");
  EXPECT_EQ(t.dbaPrgdir.DatabaseName(), "MyPrgdir");
  EXPECT_TRUE(t.dbaData.Connected());
  EXPECT_EQ(t.dbaMain.Directory(), t.dbaData.Directory());
  EXPECT_NE(t.dbaPrgdir.Directory(), t.dbaData.Directory());
  EXPECT_EQ(t.dtsTemp.DataSet(), &t.tblTemp);
  // The spare table is pointed at any table at run time.
  t.tblTemp.SetTableName("prefer");
  t.tblTemp.Open();
  EXPECT_EQ(t.tblTemp.RecordCount(), 0);
  t.tblTemp.Close();
  EXPECT_THROW(TdtaTemp second, std::logic_error);
}

TEST_F(DatabaseModuleTest, ACompanySwitchMovesTheCompanyDatabasesOnly) {
  TdtaTemp& t = Company().Temp();
  const std::string program = t.dbaPrgdir.Directory();
  t.SetDataDirectory(Company().ProgramDir());
  EXPECT_EQ(t.dbaData.Directory(), program);
  EXPECT_EQ(t.dbaTempdata.Directory(), program);
  EXPECT_EQ(t.dbaPrgdir.Directory(), program);
  EXPECT_TRUE(t.dbaData.Connected());
}

TEST_F(DatabaseModuleTest, TheStyleRepositoryHoldsTheListViewStyles) {
  const TdtaTemp& t = Company().Temp();
  EXPECT_EQ(t.StyleSheet().Header, "cxStyleHeader");
  EXPECT_EQ(t.StyleSheet().Selection, "cxStyle14");
  bool manualCheque = false;
  for (const TGridStyle& style : t.Styles()) manualCheque |= style.Name == "ManualChq";
  EXPECT_TRUE(manualCheque);
}

}  // namespace
}  // namespace tb
