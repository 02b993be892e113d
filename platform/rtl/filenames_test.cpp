/*
 * Runs a table of names through the three splitting functions and compares each part exactly,
 * covering both slashes, a bare drive colon, a trailing dot and an empty name.
 */
#include "platform/rtl/filenames.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

struct NameCase {
  const char* Name;
  const char* Ext;
  const char* File;
  const char* Path;
};

TEST(FileNameParts, SplitAtTheLastSeparatorOfEitherKind) {
  const NameCase cases[] = {
      {"c:\\data\\nc12.tmp", ".tmp", "nc12.tmp", "c:\\data\\"},
      {"/tmp/x/report.RTM", ".RTM", "report.RTM", "/tmp/x/"},
      {"dir.x\\file", "", "file", "dir.x\\"},
      {"archive.tar.gz", ".gz", "archive.tar.gz", ""},
      {"c:name.dat", ".dat", "name.dat", "c:"},
      {"noext", "", "noext", ""},
      {"trailing.", ".", "trailing.", ""},
      {"", "", "", ""},
  };
  for (const NameCase& c : cases) {
    // Adds the name to a failure message, since the loop runs several cases.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExtractFileExt(c.Name), c.Ext);
    EXPECT_EQ(ExtractFileName(c.Name), c.File);
    EXPECT_EQ(ExtractFilePath(c.Name), c.Path);
  }
}

}  // namespace
}  // namespace tb
