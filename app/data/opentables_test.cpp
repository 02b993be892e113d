// Opening and closing the shared tables and queries by name lists on a real company directory.
#include "app/data/opentables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/data/dtamod.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabraquery.h"

namespace tb {
namespace {

// Installs a status panel that remembers what is written to it: status_ is the present text and
// shown_ the history in order. Tests can so check both the sequence of texts and the final
// restore.
class OpenTablesTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    SetStatusPanel({[this] { return status_; },
                    [this](const std::string& text) {
                      status_ = text;
                      shown_.push_back(text);
                    }});
  }
  void TearDown() override {
    // The panel's functions capture this, so they are taken out before the fixture goes away.
    SetStatusPanel({});
    TCompanyTest::TearDown();
  }
  // Names of the open table components.
  std::vector<std::string> OpenComponents() {
    // The names come in the order of Tables(), not in the order of opening, and the expected lists
    // below follow that order.
    std::vector<std::string> out;
    for (TTabraTable* t : Company().Mod().Tables()) {
      if (t->Active()) out.push_back(t->Name());
    }
    return out;
  }

  // A text that no entry would write, so a missing restore shows up in the comparison.
  std::string status_ = "C:\\DATA  user a";
  std::vector<std::string> shown_;
};

using Names = std::vector<std::string>;

TEST_F(OpenTablesTest, ANameListOpensOnlyItsTablesOnTheirIndexes) {
  ASSERT_TRUE(OpenTables("sales, salesdet", true, false));
  EXPECT_EQ(OpenComponents(), (Names{"tblSales", "tblSalesdet"}));
  EXPECT_EQ(Company().Mod().tblSales.IndexName(), "date");
  EXPECT_EQ(Company().Mod().tblSalesdet.IndexName(), "salerecno");
  EXPECT_EQ(status_, "C:\\DATA  user a");
  EXPECT_TRUE(shown_.size() <= 1u);  // only the restore, no "Opening" text without showStatus
  ASSERT_TRUE(OpenTables("sales, salesdet", false, false));
  EXPECT_TRUE(OpenComponents().empty());
}

TEST_F(OpenTablesTest, KeysMatchAsWholeWordsAndAllOnlyAsTheWholeList) {
  // "ALL" and "wperiod" match no entry and still succeed with nothing open. " arcn , arcn2 " shows
  // that blanks around the names are dropped, and glac brings its second component along.
  const struct { const char* List; Names Open; } cases[] = {
      {"sales", {"tblSales"}},
      {"salesdet", {"tblSalesdet"}},
      {"ALL", {}},
      {"all,sales", {"tblSales"}},
      {" arcn , arcn2 ", {"tblArcn", "tblArcn2"}},
      {"wperiod", {}},
      {"glac", {"tblGlac", "tblGlacref"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(OpenTables(c.List, true, false)) << c.List;
    EXPECT_EQ(OpenComponents(), c.Open) << c.List;
    // Closes everything between the cases, since a table left open by one would appear in the next
    // one's list.
    Company().Mod().CloseAll();
  }
  // The glac case runs last, so this reads the index it set; the name is still there after
  // CloseAll.
  EXPECT_EQ(Company().Mod().tblGlacref.IndexName(), "glcode");
}

TEST_F(OpenTablesTest, StatusTextsNameTheFileOrTheComponentAndAreRestored) {
  ASSERT_TRUE(OpenTables("sales, arship", true, true));
  // The list names sales first, but arship stands earlier among the entries and is opened first.
  // It shows its component name because it is not a file entry. The third text is the restore.
  EXPECT_EQ(shown_, (Names{"Opening tblArship...", "Opening SALES.DAT...", "C:\\DATA  user a"}));
  EXPECT_EQ(status_, "C:\\DATA  user a");
}

TEST_F(OpenTablesTest, AComponentEntryKeepsItsIndexAndPositionWhenOpenAlready) {
  auto& arship = Company().Mod().tblArship;
  arship.Open();
  // Sets an index other than the entry's own arprecno, so that a change made by OpenTables would
  // be seen.
  arship.SetIndexName("");
  ASSERT_TRUE(OpenTables("arship", true, false));
  EXPECT_EQ(arship.IndexName(), "");
  auto& sales = Company().Mod().tblSales;
  sales.Open();
  sales.SetIndexName("");
  ASSERT_TRUE(OpenTables("sales", true, false));
  EXPECT_EQ(sales.IndexName(), "date");  // a file entry sets it again
}

TEST_F(OpenTablesTest, ConsignmentTablesFollowTheirModuleSwitch) {
  DebtorConsignmentOn = false;
  // csncrct belongs to the creditor module, so it opens although the debtor module is off.
  ASSERT_TRUE(OpenTables("consign, csncrct", true, true));
  EXPECT_EQ(OpenComponents(), (Names{"tblCsncrct"}));
  CreditorConsignmentOn = false;
  ASSERT_TRUE(OpenTables("all", false, false));
  EXPECT_EQ(OpenComponents(), (Names{"tblCsncrct"}));  // a switched-off entry is not closed either
}

TEST_F(OpenTablesTest, AFailurePartWayShowsOneMessageAndKeepsWhatOpened) {
  // Makes the glac entry fail in the middle of the run: apdn2 is listed just before it and gledger
  // just after, which is why these two are checked below.
  std::filesystem::remove(Company().DataDir() + "/glac.dat");
  EXPECT_FALSE(OpenTables("all", true, true));
  ASSERT_EQ(Ui().MessageTexts(),
            (Names{"One or more tables could not opened. Please contact technical support."}));
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_TRUE(Company().Mod().tblPrefer.Active());
  EXPECT_TRUE(Company().Mod().tblApdn2.Active());  // the entry before glac
  EXPECT_FALSE(Company().Mod().tblGlac.Active());
  EXPECT_FALSE(Company().Mod().tblGledger.Active());
  EXPECT_EQ(status_, "C:\\DATA  user a");
  // A second run closes what the failed one left open; closing does not need the removed file.
  ASSERT_TRUE(OpenTables("all", false, false));
  EXPECT_TRUE(OpenComponents().empty());
}

TEST_F(OpenTablesTest, OpeningAndClosingAllLeavesNoTableOpen) {
  ASSERT_TRUE(OpenTables("all", true, true));
  // There are 80 entries, 12 of them for consignment, and glac adds a component. With both modules
  // off that makes 69, so passing 70 needs at least one of them on.
  EXPECT_GT(OpenComponents().size(), 70u);
  ASSERT_TRUE(OpenTables("all", false, false));
  EXPECT_TRUE(OpenComponents().empty());
}

TEST_F(OpenTablesTest, OpenTableListJoinsTheNamesUpToTheLastIndex) {
  // Index 1 is included and glac at index 2 is left out.
  ASSERT_TRUE(OpenTableList({"sales", "salesdet", "glac"}, 1, true));
  EXPECT_EQ(OpenComponents(), (Names{"tblSales", "tblSalesdet"}));
}

TEST_F(OpenTablesTest, OpenQueriesOpensTheOneQueryOfTheName) {
  ASSERT_TRUE(OpenQueries("sales", true));
  EXPECT_TRUE(FindSharedQuery("qrySales")->Active());
  // The names are compared whole for queries too, so sales does not open the query of salesdet.
  EXPECT_FALSE(FindSharedQuery("qrySalesdet")->Active());
  ASSERT_TRUE(OpenQueries("emaillog", true));
  EXPECT_TRUE(FindSharedQuery("qryEmloghdr")->Active());
  EXPECT_TRUE(OpenQueries("cwchq", true));  // no entry: nothing, True
  ASSERT_TRUE(OpenQueries("sales", false));
  EXPECT_FALSE(FindSharedQuery("qrySales")->Active());
}

TEST_F(OpenTablesTest, TheUserListIsReopenedForTheCurrentUser) {
  CurrentUserRecord = 1;
  ASSERT_TRUE(OpenQueries("userlist", true));
  TTabraQuery* users = FindSharedQuery("qryUserlist");
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(users->ParamByName("nUserrecno")->AsInteger(), 1);
  CurrentUserRecord = 7;
  // The query is still open from the first call, so the new parameter value shows that userlist
  // does not take the early return for active queries.
  ASSERT_TRUE(OpenQueries("userlist", true));
  EXPECT_EQ(users->ParamByName("nUserrecno")->AsInteger(), 7);
  EXPECT_TRUE(users->Active());
}

TEST_F(OpenTablesTest, AQueryThatFailsMakesTheResultFalseSilently) {
  std::filesystem::remove(Company().DataDir() + "/sales.dat");
  EXPECT_FALSE(OpenQueries("sales", true));
  // Unlike OpenTables, OpenQueries reports a failure through its result alone.
  EXPECT_TRUE(Ui().Messages().empty());
}

}  // namespace
}  // namespace tb
