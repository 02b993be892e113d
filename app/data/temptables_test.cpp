// The workstation scratch tables on a real company directory, with a second and third process
// standing in for other workstations.
#include "app/data/temptables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/filehelp.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// Runs scratch-table starts against a company directory copied for each test and checks the rows
// of tfilelst, the settings slots and the files left on disk. The test process acts as one
// workstation by setting its address, while further workstations are probe processes started
// through a pipe, whose printed names are read back. Settings slots and the address are state of
// the process, so they carry over from one start to the next within a test. A process that was
// started must be read to its end before its names and exit status count.
class TempTablesTest : public TCompanyTest {
 protected:
  // Without a first run tfilelst starts empty, so the tests can compare its row counts exactly.
  TCompanyOptions Options() const override { return WithoutFirstRun(); }
  void TearDown() override {
    // The address outlives the company object. Left set, it would also enter the template key of
    // the next test's company, which would then build a template of its own.
    SetWorkstationAddress("");
    TCompanyTest::TearDown();
  }
  std::vector<std::string> Slots() {
    std::vector<std::string> out;
    // Slots are asked for by table number, 1 to 11, because the slot numbers behind them are not
    // one unbroken run.
    for (int i = 1; i <= 11; ++i) out.push_back(SettingsBlock[slot::TempTable(i)].AsString());
    return out;
  }
  // Another workstation's start, in its own process; Names reads the eleven names it got.
  struct TOtherWorkstation {
    std::string Command;
    FILE* Pipe = nullptr;
  };
  // popen returns without waiting for the command, so several calls in a row give starts that
  // overlap. The directories are quoted for the shell but the address is not, so it must hold no
  // blanks or shell characters.
  TOtherWorkstation StartOtherWorkstation(const std::string& address) {
    TOtherWorkstation other;
    other.Command = std::string(TB_DATA_PROBE) + " '" + Company().DataDir() + "' '" +
                    Company().ProgramDir() + "' alloc " + address;
    other.Pipe = popen(other.Command.c_str(), "r");
    EXPECT_NE(other.Pipe, nullptr) << other.Command;
    return other;
  }
  static std::vector<std::string> Names(TOtherWorkstation& other) {
    std::vector<std::string> names;
    std::array<char, 256> line{};
    // Reads until the process closes its output, which also keeps it from blocking on a full pipe.
    while (other.Pipe != nullptr && std::fgets(line.data(), line.size(), other.Pipe) != nullptr) {
      std::string text = line.data();
      if (!text.empty() && text.back() == '\n') text.pop_back();
      names.push_back(text);
    }
    // pclose waits for the process and returns its status: a probe that fails exits with 1, and a
    // pipe that never opened counts as -1, so both fail here.
    EXPECT_EQ(other.Pipe != nullptr ? pclose(other.Pipe) : -1, 0) << other.Command;
    // Cleared so that a second call cannot close the same pipe again.
    other.Pipe = nullptr;
    return names;
  }
  std::vector<std::string> OtherWorkstation(const std::string& address) {
    TOtherWorkstation other = StartOtherWorkstation(address);
    return Names(other);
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
  // Blanked so that the comparison below proves the second start filled the slots again, rather
  // than finding the first start's values still there.
  for (int i = 1; i <= 11; ++i) SettingsBlock[slot::TempTable(i)] = Variant("");
  ASSERT_TRUE(AllocateTempTables("start"));
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst"), "11");
  EXPECT_EQ(Slots(), first);
  EXPECT_FALSE(AllocateTempTables("middle"));
  // Under the hourglass, and back to the arrow.
  const auto cursors = Ui().CursorHistory();
  // Must hold before back() is called, which is undefined on an empty history.
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), TCursor::HourGlass), cursors.end());
  EXPECT_EQ(cursors.back(), TCursor::Default);
}

TEST_F(TempTablesTest, AWorkstationWithMoreRowsUsesTheFirstElevenAndEndDropsThemAll) {
  SetWorkstationAddress("10.0.0.6");
  // Fourteen rows, nc100 to nc113: the slots take nc100 to nc110, and the last three belong to the
  // workstation without having a slot.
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
  // nc113 is in no slot, so its file goes only if "end" works from the rows and not from the
  // slots.
  for (const char* name : {"nc100", "nc113"}) {
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/" + name + ".dat")) << name;
  }
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst"), "14");  // the rows stay
}

TEST_F(TempTablesTest, TwoWorkstationsGetDifferentScratchTables) {
  // Each call reads its process to the end, so these two starts run one after the other; the next
  // test covers overlapping ones.
  const auto a = OtherWorkstation("10.0.0.21");
  const auto b = OtherWorkstation("10.0.0.22");
  ASSERT_EQ(a.size(), 11u);
  ASSERT_EQ(b.size(), 11u);
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 22u);
  EXPECT_EQ(OtherWorkstation("10.0.0.21"), a);  // the same workstation again: the same names
}

TEST_F(TempTablesTest, FourWorkstationsStartingAtOnceRegisterFortyFourDistinctNames) {
  constexpr int kRounds = 20;
  constexpr int kWorkstations = 4;
  std::set<std::string> everyName;
  for (int round = 0; round < kRounds; ++round) {
    // All four are started before any is read, so that they compete for names. The round is part
    // of the address, so each round registers 4 x 11 = 44 new rows instead of reusing old ones.
    std::vector<TOtherWorkstation> others;
    for (int w = 1; w <= kWorkstations; ++w) {
      others.push_back(StartOtherWorkstation("10.1." + std::to_string(round) + "." +
                                             std::to_string(w)));
    }
    std::set<std::string> slots;
    for (TOtherWorkstation& other : others) {
      const std::vector<std::string> names = Names(other);
      EXPECT_EQ(names.size(), 11u) << "round " << round;
      slots.insert(names.begin(), names.end());
    }
    EXPECT_EQ(slots.size(), 44u) << "round " << round;
    // The dot before the percent sign keeps round 1 from matching the addresses of rounds 10 to
    // 19.
    const std::string like = "'10.1." + std::to_string(round) + ".%'";
    EXPECT_EQ(Company().Scalar("select count(*) from tfilelst where ipadd like " + like), "44")
        << "round " << round;
    everyName.insert(slots.begin(), slots.end());
  }
  // No name was given twice over all the rounds either, and none is still held on disk.
  EXPECT_EQ(everyName.size(), size_t(kRounds * 44));
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst"), std::to_string(kRounds * 44));
  // The file that holds a name during registration must be gone once its row is in.
  for (const std::string& name : everyName) {
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/" + name)) << name;
  }
}

// The names this process's next temporary names will have: its counter goes up by one a name.
std::vector<std::string> NextScratchNames(const std::string& folder, int count) {
  const std::string first = MakeTempFileName(folder, "nc", 1);  // "nc" + 9 digits + ".tmp"
  // Skips "nc" and reads the nine digits as hexadecimal.
  const uint64_t value = std::stoull(first.substr(2, 9), nullptr, 16);
  // The counter is the low fourteen bits. It wraps within them and leaves the upper bits alone:
  // after 3ffe come 3fff, 0000 and 0001.
  constexpr uint64_t kCounter = (1u << 14) - 1;
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09llx",
                  static_cast<unsigned long long>((value & ~kCounter) | ((value + i) & kCounter)));
    names.push_back(std::string("nc") + digits + ".dat");
  }
  return names;
}

TEST_F(TempTablesTest, AStartPassesOverNamesThatARowOrAFileAlreadyHolds) {
  // The forecast holds only while this process makes no other temporary name before the start
  // below.
  const std::vector<std::string> next = NextScratchNames(Company().DataDir(), 3);
  // The first is another workstation's row (in other letters), the second has an index file
  // left, the third a data file.
  Company().Exec("insert into tfilelst (ipadd, filename) values ('10.0.0.9', '" +
                 UpperCase(next[0]) + "')");
  const std::string base1 = next[1].substr(0, next[1].size() - 4);
  { std::ofstream(Company().DataDir() + "/" + base1 + ".idx") << "x"; }
  { std::ofstream(Company().DataDir() + "/" + next[2]) << "x"; }
  SetWorkstationAddress("10.0.0.7");
  ASSERT_TRUE(AllocateTempTables("start"));
  const auto slots = Slots();
  EXPECT_EQ(std::set<std::string>(slots.begin(), slots.end()).size(), 11u);
  // Had the start not passed over them, these three would have been the first names it made.
  for (const std::string& taken : next) {
    EXPECT_EQ(std::count(slots.begin(), slots.end(), taken), 0) << taken;
  }
  EXPECT_EQ(Company().Scalar("select count(*) from tfilelst where ipadd='10.0.0.7'"), "11");
  // The files that were there stay; nothing else was left behind.
  EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/" + base1 + ".idx"));
  EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/" + next[2]));
  for (const std::string& name : slots) {
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/" + name)) << name;
  }
}

TEST_F(TempTablesTest, AScratchNameCannotLeaveTheDataDirectory) {
  EXPECT_THROW(DropScratchTable("../prefer.dat"), std::invalid_argument);
  EXPECT_THROW(DropScratchTable("/etc/passwd"), std::invalid_argument);
  EXPECT_NO_THROW(DropScratchTable("ncnone.dat"));
  // Also catches a drop that merely cuts "../prefer.dat" down to its last part and deletes that
  // table here.
  EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/prefer.dat"));
}

}  // namespace
}  // namespace tb
