// Start-up's window-free rules: which command-line arguments count as options, the private
// directory in and out of developer mode, and when the version path runs.
#include "shell/startrules.h"

#include <gtest/gtest.h>

namespace tb::shell {
namespace {

TEST(CommandLineTest, OptionsMatchWholeArgumentsInAnyCase) {
  struct {
    std::vector<std::string> Args;
    bool ForceRepair;
    bool Resize;
  } const cases[] = {
      {{"/opt/tallobremo"}, false, false},
      {{"tallobremo", "/fr"}, true, false},
      {{"tallobremo", "/FR"}, true, false},
      {{"tallobremo", "/Fr"}, true, false},
      {{"tallobremo", "/frx"}, false, false},
      {{"tallobremo", "fr"}, false, false},
      {{"tallobremo", " /fr"}, false, false},
      {{"tallobremo", "/RESIZE", "/fr", "/fr"}, true, true},
      {{"/fr"}, true, false},  // the program path itself is an argument too
  };
  for (const auto& c : cases) {
    const TCommandLine got = ParseCommandLine(c.Args);
    EXPECT_EQ(got.ForceRepair, c.ForceRepair) << c.Args.back();
    EXPECT_EQ(got.Resize, c.Resize) << c.Args.back();
  }
}

TEST(PrivateDirTest, DeveloperModeUsesTheWorkingDirectoryElseTheProcessOwnFolder) {
  EXPECT_EQ(PrivateDirFor(true, "/data/co1", "/tmp/tallobremo-7/"), "/data/co1\\tempdir");
  EXPECT_EQ(PrivateDirFor(false, "/data/co1", "/tmp/tallobremo-7/"), "/tmp/tallobremo-7/tempdir");
}

TEST(VersionChangedTest, ExactVersionSkipsThePathUnlessForced) {
  EXPECT_FALSE(VersionChanged("2024.07.16", "2024.07.16", false));
  EXPECT_TRUE(VersionChanged("2024.07.16", "2024.07.16", true));
  EXPECT_TRUE(VersionChanged("AlwaysCheck", "2024.07.16", false));
  EXPECT_TRUE(VersionChanged("2024.07.16 ", "2024.07.16", false));
  EXPECT_TRUE(VersionChanged("2024.07.15", "2024.07.16", false));
}

}  // namespace
}  // namespace tb::shell
