// Company directory operations on real directories: Add on an empty directory gives a company
// that opens with its code tables; Add From moves an existing target aside, copies no scratch
// table and overwrites nothing, and a failed copy removes only what it made; the current
// company cannot be verified from within; display names as captions need them.
#include "company/codirops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "app/schema/codetables.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

TEST(CompanyNamesTest, DisplayNamesDoubleASingleAmpersand) {
  const std::pair<const char*, const char*> cases[] = {
      {"A & B", "A && B"}, {"A && B & C", "A && B & C"}, {"A&B&C", "A&&B&&C"}, {"PLAIN SDN BHD", "PLAIN SDN BHD"}};
  const Variant before = ReportVariables[repvar::coname];
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(SetCompanyDisplayName(name), shown) << name;
    EXPECT_EQ(CompanyDisplayName, shown);
    EXPECT_EQ(ReportVariables[repvar::coname].AsString(), shown);
  }
  ReportVariables[repvar::coname] = before;
}

class DirectoryOpsTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    DefaultSession().DropConnections();
    company::BuildCodeTables(Company().ProgramDir(), TB_CODE_DATA_DIR);
  }
  TTestTempDir other_;
};

TEST_F(DirectoryOpsTest, AddOnAnEmptyDirectoryGivesACompanyThatOpens) {
  const std::string target = other_ / "NEWCO2025";
  ASSERT_TRUE(CompanyDirectoryOperation(0, true, "", target, kCompanyAdd));
  EXPECT_EQ(Ui().MessageTexts().back(), "File addition completed successfully");
  EXPECT_TRUE(fs::exists(target + "/taxcode.dat"));
  EXPECT_TRUE(fs::exists(target + "/glac.dat"));
  EXPECT_TRUE(fs::exists(target + "/version.chk"));
}

TEST_F(DirectoryOpsTest, TheCurrentCompanyCannotBeVerifiedFromWithin) {
  EXPECT_FALSE(CompanyDirectoryOperation(0, true, "", Company().DataDir(), kCompanyVerify));
  EXPECT_EQ(Ui().MessageTexts().back(), "Verification cannot be carried out if you are in the same directory to verify");
  // Written in capitals, as the company list holds directories, it is still the same directory.
  EXPECT_FALSE(CompanyDirectoryOperation(0, false, "", UpperCase(Company().DataDir()), kCompanySelect));
}

TEST_F(DirectoryOpsTest, AddFromMovesAnExistingTargetAsideAndCopiesNoScratchTable) {
  const std::string source = other_ / "CO2024";
  const std::string target = other_ / "CO2025";
  fs::create_directories(source);
  for (const char* name : {"glac.dat", "glac.idx", "glac.blb", "nc123.dat", "REPINV.RTM", "logo.jpg", "notes.txt"})
    std::ofstream(source + "/" + name) << "source " << name;
  fs::create_directories(target);
  std::ofstream(target + "/old.dat") << "the earlier target";
  fs::create_directories(target + ".o01");  // taken: the next one is used

  ASSERT_TRUE(CompanyDirectoryOperation(0, false, source, target, kCompanyAddFrom));
  EXPECT_TRUE(fs::exists(target + ".o02/old.dat"));
  EXPECT_TRUE(fs::exists(target + "/glac.dat"));
  EXPECT_TRUE(fs::exists(target + "/REPINV.RTM"));
  EXPECT_TRUE(fs::exists(target + "/logo.jpg"));
  EXPECT_FALSE(fs::exists(target + "/nc123.dat"));
  EXPECT_FALSE(fs::exists(target + "/notes.txt"));
  EXPECT_FALSE(fs::exists(target + "/old.dat"));
}

TEST_F(DirectoryOpsTest, AddFromNeverOverwritesAndAbortsWhenTheTargetCannotMoveAside) {
  const std::string source = other_ / "SRC";
  const std::string target = other_ / "DST";
  fs::create_directories(source);
  std::ofstream(source + "/glac.dat") << "source";
  fs::create_directories(target);
  std::ofstream(target + "/glac.dat") << "target's own";
  for (int i = 1; i <= 10; ++i) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".o%02d", i);
    fs::create_directories(target + suffix);
  }
  EXPECT_FALSE(CompanyDirectoryOperation(0, false, source, target, kCompanyAddFrom));
  std::ifstream in(target + "/glac.dat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "target's own");
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(DirectoryOpsTest, DirectoriesInCapitalsResolveToTheirRealCase) {
  const std::string real = other_ / "MixedCase/Company2025";
  fs::create_directories(real);
  EXPECT_EQ(ResolveDirectoryCase(UpperCase(real)), real);
  EXPECT_EQ(ResolveDirectoryCase(other_ / "nothing/here"), other_ / "nothing/here");
  EXPECT_EQ(ResolveDirectoryCase(UpperCase(real) + "/NewYear"), real + "/NewYear");
}

TEST_F(DirectoryOpsTest, CompanyIdentityOfTheDataDirectory) {
  Company().Exec("delete from cosele");
  DataPath = Company().DataDir();
  LoadCompanyDisplayName();
  // The kit's company list names the data directory or not; either way the first name is there.
  EXPECT_FALSE(CompanyDisplayName.empty());
}

TEST_F(DirectoryOpsTest, ANewInstallationsCompanyIsTheSampleCompanyInTheCaptionAndTheList) {
  auto prg = [](const std::string& sql) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql);
    q->ExecSQL();
  };
  const auto names = [](const char* table) {
    std::vector<std::string> out;
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, std::string("select coname from ") + table);
    q->Open();
    for (; !q->Eof(); q->Next()) out.push_back(q->FieldByName("coname")->AsString());
    return out;
  };
  prg("delete from colist");
  prg("delete from cosele");
  DataPath = Company().DataDir();
  LoadCompanyDisplayName();
  EXPECT_EQ(CompanyDisplayName, "SAMPLE COMPANY");
  EXPECT_EQ(names("cosele"), std::vector<std::string>{"SAMPLE COMPANY"});
  // The list, opened for the first time, makes the entry of this directory under that name, and
  // the next start finds it there.
  ASSERT_TRUE(OpenQueries("colist", true));
  OpenQueries("colist", false);
  EXPECT_EQ(names("colist"), std::vector<std::string>{"SAMPLE COMPANY"});
  SetCompanyDisplayName("SOMETHING ELSE");
  LoadCompanyDisplayName();
  EXPECT_EQ(CompanyDisplayName, "SAMPLE COMPANY");
}

TEST_F(DirectoryOpsTest, TheCompanyListEntryMatchesItsFolderWhateverItsSeparators) {
  Company().Exec("delete from cosele");
  auto prg = [](const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  };
  std::string dir = Company().DataDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string backslashed = UpperCase(dir);
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  // As lists written elsewhere hold it, and as the program writes it now.
  for (const std::string& stored : {backslashed, backslashed + "\\", UpperCase(dir), dir + "/"}) {
    prg("delete from colist");
    prg("insert into colist (cocode, yearend, coname, dirname) values ('MAIN', 2026, 'ACME TRADING', :d)",
        {{"d", Variant(stored)}});
    for (const std::string& dataPath : {dir, dir + "/"}) {
      DataPath = dataPath;
      LoadCompanyDisplayName();
      EXPECT_EQ(CompanyDisplayName, "ACME TRADING") << stored << " for " << dataPath;
    }
  }
  prg("update colist set dirname='/SOMEWHERE/ELSE'");
  DataPath = dir;
  LoadCompanyDisplayName();
  EXPECT_EQ(CompanyDisplayName, "ADD DIRECTORY TO COMPANY DATA");
}

}  // namespace
}  // namespace tb
