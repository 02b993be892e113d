// Start-up's window-free rules: which command-line arguments count as options, the private
// directory in and out of developer mode, when the version path runs, and which company folder
// leaves no room for the company's files.
#include "shell/startrules.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST(CompanyFolderTooLongTest, AFolderLeavingNoRoomForTheCompanysFilesIsRefusedInWords) {
  const std::string refused = "The company folder cannot be used: ";
  const std::string move = ". Please move the company to a folder with a shorter path.";
  // A path of `length` characters of names of at most 199.
  const auto nested = [](size_t length) {
    std::string path;
    while (path.size() < length) path += "/" + std::string(std::min<size_t>(199, length - path.size() - 1), 'p');
    return path;
  };
  const struct {
    std::string Folder;
    std::string Message;
  } cases[] = {
      {"/home/ann/co1", ""},
      {nested(4030), ""},  // the longest taken
      {nested(4031),
       refused + "its path has 4031 characters, and a company folder's may have at most 4030 "
                 "(the system allows 4095 in a path, the names of the company's files included)" + move},
      {"/home/" + std::string(255, 'n') + "/co1", ""},
      {"/home/" + std::string(256, 'n') + "/co1",
       refused + "a name in its path has 256 characters, and the system allows 255 in one name" + move},
      {"C:\\" + std::string(256, 'n'),
       refused + "a name in its path has 256 characters, and the system allows 255 in one name" + move},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompanyFolderTooLongMessage(c.Folder), c.Message) << c.Folder.size();
}

}  // namespace
}  // namespace tb::shell
