/*
 * Pins the text rules for names by comparing each result with a literal. The cases centre on dots
 * inside folder names, mixed "\" and "/", blanks at the ends, and names that consist of separators
 * only. A doubled backslash in a literal is one character of the path.
 */
#include "engine/storage/convert/pathnames.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// The first three names have their only dot in the folder part, so they stay whole even when an
// empty ext allows any extension to go. "a.b.c" loses just its last part.
TEST(StripFileExtOnlyRemovesAnExtensionOfTheFileName, Table) {
  struct Case {
    const char *name, *ext, *expected;
  };
  const Case cases[] = {
      {"c:\\data.dir\\table", ".dat", "c:\\data.dir\\table"},
      {"c:\\data.dir\\table", "", "c:\\data.dir\\table"},
      {"c:/data.dir/table", "", "c:/data.dir/table"},
      {"customer.DAT", ".dat", "customer"},
      {"customer.idx", ".dat", "customer.idx"},
      {"customer.idx", "", "customer"},
      {"a.b.c", "", "a.b"},
      {"noext", ".dat", "noext"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripFileExt(c.name, c.ext), c.expected) << c.name;
}

TEST(ForceFileExtReplacesOnlyTheNamedExtension, Table) {
  EXPECT_EQ(ForceFileExt(" customer.dat ", ".DAT", ".idx"), "customer.idx");
  EXPECT_EQ(ForceFileExt("customer", ".dat", ".idx"), "customer.idx");
  // The extension differs from the old one, so it is kept and the new one is added behind it.
  EXPECT_EQ(ForceFileExt("customer.blb", ".dat", ".idx"), "customer.blb.idx");
  EXPECT_EQ(ForceFileExt("dir.x\\customer", ".x", ".idx"), "dir.x\\customer.idx");
}

TEST(BackslashRoutinesTrimFirstAndAcceptEitherSeparator, Table) {
  EXPECT_EQ(SlashesToBackslashes("c:/a/b\\c"), "c:\\a\\b\\c");
  EXPECT_EQ(AddTrailingBackslash(" c:\\data "), "c:\\data\\");
  EXPECT_EQ(AddTrailingBackslash("c:\\data\\"), "c:\\data\\");
  // A "/" at the end already counts as a separator and is not rewritten to "\".
  EXPECT_EQ(AddTrailingBackslash("c:/data/"), "c:/data/");
  EXPECT_EQ(AddTrailingBackslash("  "), "");
  // The blank goes first; otherwise it would hide the separators. Then only one of the two is
  // removed.
  EXPECT_EQ(RemoveTrailingBackslash("c:\\data\\\\ "), "c:\\data\\");
  EXPECT_EQ(RemoveLeadingBackslash("\\\\data"), "\\data");
  EXPECT_EQ(StripTrailingBackslashes("data\\\\/"), "data");
  EXPECT_EQ(StripLeadingBackslashes(" \\/\\data\\"), "data\\");
  EXPECT_EQ(StripBackslashes("\\\\data\\\\"), "data");
  EXPECT_EQ(StripBackslashes("\\"), "");
}

TEST(PathAndMemoryDatabaseNames, Table) {
  EXPECT_TRUE(IsPathName("c:data"));
  EXPECT_TRUE(IsPathName("\\data"));
  EXPECT_TRUE(IsPathName("data/sub"));
  EXPECT_FALSE(IsPathName("Company"));
  EXPECT_TRUE(IsMemoryDatabase("Memory"));
  EXPECT_TRUE(IsMemoryDatabase("\\MEMORY\\"));
  EXPECT_TRUE(IsMemoryDatabase(" memory "));
  EXPECT_FALSE(IsMemoryDatabase("Memory2"));
  EXPECT_FALSE(IsMemoryDatabase("c:\\memory"));
}

TEST(ExtractBareFileNameTakesThePartAfterTheLastSeparatorOrColon, Table) {
  EXPECT_EQ(ExtractBareFileName("c:\\data\\customer.dat", ".dat"), "customer");
  EXPECT_EQ(ExtractBareFileName("c:customer.dat", ""), "customer");
  EXPECT_EQ(ExtractBareFileName("/home/x/customer.DAT", ".dat"), "customer");
  EXPECT_EQ(ExtractBareFileName("customer.idx", ".dat"), "customer.idx");
  EXPECT_EQ(ExtractBareFileName("c:\\data\\", ""), "");
}

// The separator at the end decides how a dot is read: "year.2024" is a folder here and keeps it,
// while "customer.dat" loses its extension. A bare root or drive leaves an empty name.
TEST(ExtractBareNameNamesAFolderByItsOwnLastPart, Table) {
  const struct {
    const char* Path;
    const char* Bare;
  } cases[] = {
      {"c:\\data\\customer.dat", "customer"},
      {"/srv/work/priv/", "priv"},
      {"/srv/work/priv//", "priv"},
      {"c:\\data\\year.2024\\", "year.2024"},
      {"c:\\", ""},
      {"/", ""},
      {"", ""},
      {"priv", "priv"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractBareName(c.Path, ".dat"), c.Bare) << c.Path;
}

}  // namespace
}  // namespace tb
