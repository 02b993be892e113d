// The workstation scratch tables on a real company directory, with a second and third process
// standing in for other workstations.
#include "app/data/temptables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"

namespace tb {
namespace {

class TempTablesTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override { return WithoutFirstRun(); }
  void TearDown() override {
    SetWorkstationAddress("");
    TCompanyTest::TearDown();
  }
  std::vector<std::string> Slots() {
    std::vector<std::string> out;
    for (int i = 1; i <= 11; ++i) out.push_back(SettingsBlock[slot::TempTable(i)].AsString());
    return out;
  }
  // The eleven names another workstation gets, from its own process.
  std::vector<std::string> OtherWorkstation(const std::string& address) {
    const std::string command = std::string(TB_DATA_PROBE) + " '" + Company().DataDir() + "' '" +
                                Company().ProgramDir() + "' alloc " + address;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> names;
    std::array<char, 256> line{};
    while (pipe != nullptr && std::fgets(line.data(), line.size(), pipe) != nullptr) {
      std::string text = line.data();
      if (!text.empty() && text.back() == '\n') text.pop_back();
      names.push_back(text);
    }
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << command;
    return names;
  }
};

TEST_F(TempTablesTest, TheFirstStartRegistersElevenNamesAndASecondReusesThem) {
  SetWorkstationAddress("10.0.0.5");
  ASSERT_TRUE(AllocateTempTables("start"));
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst where ipadd='10.0.0.5'"), "11");
  const auto first = Slots();
  for (const std::string& name : first) {
    EXPECT_EQ(name.substr(0, 2), "nc") << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".dat") << name;
  }
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 11u);
  for (int i = 1; i <= 11; ++i) SettingsBlock[slot::TempTable(i)] = Variant("");
  ASSERT_TRUE(AllocateTempTables("start"));
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst"), "11");
  EXPECT_EQ(Slots(), first);
  EXPECT_FALSE(AllocateTempTables("middle"));
  // Under the hourglass, and back to the arrow.
  const auto cursors = Ui().CursorHistory();
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), TCursor::HourGlass), cursors.end());
  EXPECT_EQ(cursors.back(), TCursor::Default);
}

TEST_F(TempTablesTest, AWorkstationWithMoreRowsUsesTheFirstElevenAndEndDropsThemAll) {
  SetWorkstationAddress("10.0.0.6");
  for (int i = 0; i < 14; ++i) {
    Company().Exec("insert into tfilelst (ipadd, filename) values ('10.0.0.6', 'nc" +
                   std::to_string(100 + i) + ".dat')");
  }
  ASSERT_TRUE(AllocateTempTables("start"));
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst"), "14");
  EXPECT_EQ(Slots().front(), "nc100.dat");
  EXPECT_EQ(Slots().back(), "nc110.dat");
  // Scratch tables built from the names, the fourteenth included.
  for (const char* name : {"nc100", "nc113"}) {
    Company().Exec(std::string("select * into \"") + name + ".dat\" from area");
    EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/" + name + ".dat"));
  }
  ASSERT_TRUE(AllocateTempTables("end"));
  for (const char* name : {"nc100", "nc113"}) {
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/" + name + ".dat")) << name;
  }
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst"), "14");  // the rows stay
}

TEST_F(TempTablesTest, TwoWorkstationsGetDifferentScratchTables) {
  const auto a = OtherWorkstation("10.0.0.21");
  const auto b = OtherWorkstation("10.0.0.22");
  ASSERT_EQ(a.size(), 11u);
  ASSERT_EQ(b.size(), 11u);
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 22u);
  EXPECT_EQ(OtherWorkstation("10.0.0.21"), a);  // the same workstation again: the same names
}

TEST_F(TempTablesTest, AScratchNameCannotLeaveTheDataDirectory) {
  EXPECT_THROW(DropScratchTable("../prefer.dat"), std::invalid_argument);
  EXPECT_THROW(DropScratchTable("/etc/passwd"), std::invalid_argument);
  EXPECT_NO_THROW(DropScratchTable("ncnone.dat"));
  EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/prefer.dat"));
}

}  // namespace
}  // namespace tb
