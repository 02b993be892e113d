// The window-free rules of users, rights, the module list and the reminder list, as tables: the
// rights text and its whole-code test, the catalogue rows an ordinary company never offers, the
// "modlist.txt" line and its ledger rules, the row colours by due date, the whole-entry test of
// a reminder's user list, and the per-user widths file that keeps other users' sections.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/os/testtempdir.h"
#include "shell/remindrules.h"
#include "shell/userrules.h"

namespace tb::shell {
namespace {

// Each allowed code brings its own pair of underscores, so two neighbours meet in "__" and a
// refused row between them leaves nothing behind. In "_20070051_" a 1 follows 2007005 where the
// closing underscore should be, so the whole-code test fails while the prefix test passes.
TEST(ModuleRightsTest, TwoAllowedModulesAreWrittenWithTwoUnderscoresBetweenThem) {
  EXPECT_EQ(BuildModuleRights({{"2007005", true}, {"2007100", false}, {"2007300", true}}),
            "_2007005__2007300_");
  EXPECT_EQ(BuildModuleRights({{"2007005", false}}), "");
  EXPECT_TRUE(RightsHold("_2007005__2007300_", "2007300"));
  EXPECT_FALSE(RightsHold("_20070051_", "2007005")) << "a longer code is not the code";
  EXPECT_TRUE(RightsHoldPrefix("_20070051_", "2007005")) << "clone tests the leading underscore only";
}

// With neither flag all four codes are hidden, with the second flag alone only 5000095, and with
// both flags three, so that 5000060 is offered. The vectors are compared whole, so the order of
// the codes counts too.
TEST(ModuleRightsTest, AnOrdinaryCompanyNeverOffersTheFourImportAndMigrationModules) {
  EXPECT_EQ(HiddenCatalogueModules(false, false),
            (std::vector<std::string>{"5000095", "5000065", "5000070", "5000060"}));
  EXPECT_EQ(HiddenCatalogueModules(false, true), (std::vector<std::string>{"5000095"}));
  EXPECT_EQ(HiddenCatalogueModules(true, true),
            (std::vector<std::string>{"5000095", "5000065", "5000070"}));
}

// CSNC without CL is answered with the creditors' message and QT without DL with the debtors';
// adding DL clears the latter.
TEST(ModlistTest, LineKeepsTheFixedOrderAndTokensAreWholeBetweenUnderscores) {
  TModuleChoice all;
  all.DL = all.CL = all.QT = all.CSN = all.PO = all.CSNC = all.SL = all.GST = true;
  EXPECT_EQ(BuildModlistLine(all), "_GL_DL_CL_QT_CSN_PO_CSNC_SL_GST_");
  EXPECT_EQ(BuildModlistLine(TModuleChoice{}), "_GL_");
  const TModuleChoice c = ParseModlistLine("_GL_CSNC_");
  EXPECT_TRUE(c.CSNC);
  EXPECT_FALSE(c.CSN) << "_CSN_ is not inside _CSNC_";
  EXPECT_EQ(ModlistRuleBroken(c), SCreditorsLedgerNeeded);
  TModuleChoice qt;
  qt.QT = true;
  EXPECT_EQ(ModlistRuleBroken(qt), SDebtorsLedgerNeeded);
  qt.DL = true;
  EXPECT_EQ(ModlistRuleBroken(qt), "");
}

// Grace is text, so the cases can hold an empty, a negative and an overflowing number.
struct TStyleCase {
  const char* Grace;
  int DaysLeft;
  const char* Archived;
  const char* Style;
};

TEST(ReminderRowStyleTest, ColourFollowsDaysLeftAgainstGraceDays) {
  // With 7 days of grace, 7 days left is still yellow and 8 is white; 0 is lime and -1 red. An
  // archived row is aqua whatever its days, and a grace text that gives no usable number yields no
  // style.
  const TStyleCase cases[] = {
      {"7", 3, "False", "YellowOnBlack2"},  {"7", 7, "False", "YellowOnBlack2"},
      {"7", 0, "False", "LimeOnBlack"},     {"7", -1, "False", "RedOnBlack"},
      {"7", 10, "False", "WhiteOnBlack"},   {"7", 8, "False", "WhiteOnBlack"},
      {"7", -30, "True", "AquaOnBlack2"},   {"7", 3, "True", "AquaOnBlack2"},
      {"0", 5, "False", "WhiteOnBlack"},    {"", 3, "False", ""},
      {"-1", 3, "False", ""},               {"99999999999999999999", 3, "False", ""},
  };
  for (const TStyleCase& c : cases)
    EXPECT_EQ(ReminderRowStyle(c.Grace, c.DaysLeft, c.Archived), c.Style)
        << "grace '" << c.Grace << "' days " << c.DaysLeft << " archived " << c.Archived;
}

// "12 " ends in "2 " and "21 " begins with 2, so a plain search for the digit would find user 2 in
// both.
TEST(ReminderUserListTest, AUserIsFoundOnlyAsAWholeEntry) {
  EXPECT_TRUE(ForUserListHas("3 2 ", 2));
  EXPECT_TRUE(ForUserListHas("2 ", 2));
  EXPECT_TRUE(ForUserListHas("all", 2));
  EXPECT_FALSE(ForUserListHas("12 ", 2));
  EXPECT_FALSE(ForUserListHas("21 ", 2));
  EXPECT_FALSE(ForUserListHas("", 2));
}

// Read in binary so that the "\r\n" line ends reach the comparison unchanged.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReminderWidthsTest, EachUserKeepsASectionAndAMissingSectionKeepsTheDesignWidths) {
  TTestTempDir dir;
  const std::string path = dir.Path() + "/rmdcfg.ini";
  // User 12 is saved, then user 2, then user 12 again: the last save has to replace its own
  // section and leave [U2] as it was.
  SaveReminderWidths(path, 12, {1, 2, 3, 4, 5, 6, 7});
  SaveReminderWidths(path, 2, {10, 20, 30, 40, 50, 60, 70});
  SaveReminderWidths(path, 12, {11, 22, 33, 44, 55, 66, 77});
  const std::string text = FileText(path);
  EXPECT_NE(text.find("[U2]\r\ncatname=10\r\ndesc=20\r\namt=30\r\nexpdate=40\r\ngrace=50\r\n"
                      "daysleft=60\r\ncreatedby=70\r\n"),
            std::string::npos)
      << text;
  // First and last position are the same when the section occurs once; the load below shows that
  // it is there.
  EXPECT_EQ(text.find("[U12]"), text.rfind("[U12]")) << "one section per user";
  TReminderWidths w = {0, 0, 0, 0, 0, 0, 0};
  LoadReminderWidths(path, 12, w);
  EXPECT_EQ(w, (TReminderWidths{11, 22, 33, 44, 55, 66, 77}));
  TReminderWidths design = {100, 200, 300, 400, 500, 600, 700};
  LoadReminderWidths(path, 5, design);
  EXPECT_EQ(design, (TReminderWidths{100, 200, 300, 400, 500, 600, 700}));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load. Section and key are written in the other case on purpose, and five of the seven keys are
  // left out.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[u5]\r\nCATNAME=abc\r\ndesc=250\r\n";
  LoadReminderWidths(path, 5, design);
  EXPECT_EQ(design, (TReminderWidths{100, 250, 300, 400, 500, 600, 700}))
      << "an unreadable value keeps the current width";
}

}  // namespace
}  // namespace tb::shell
