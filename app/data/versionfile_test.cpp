// The version file's reading and writing and the export file-name rule.
#include "app/data/versionfile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// The second write has to replace the first text: the reader sees only the first line, so text
// appended to the file would still read back as the old version.
TEST(VersionFile, AMissingFileReadsAlwaysCheckAndAWrittenOneReadsBack) {
  TTestTempDir dir;
  const std::string name = dir.Path() + "/version.chk";
  EXPECT_EQ(ReadVersionFile(name), "AlwaysCheck");
  EXPECT_TRUE(WriteVersionFile(name, "2024.07.16"));
  EXPECT_EQ(ReadVersionFile(name), "2024.07.16");
  // Opened in binary because a text stream may turn CR LF into LF on some platforms, which would
  // hide the line end checked here.
  std::ifstream in(name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "2024.07.16\r\n");
  EXPECT_TRUE(WriteVersionFile(name, "2025.01.01"));  // replaces
  EXPECT_EQ(ReadVersionFile(name), "2025.01.01");
}

TEST(VersionFile, OnlyTheFirstLineCountsAndAnEmptyFileGivesEmptyText) {
  TTestTempDir dir;
  // A line end at the very start gives an empty first line, and "abc" shows that the last line
  // needs no line end.
  const struct { const char* Bytes; const char* First; } cases[] = {
      {"", ""}, {"\r\nX\r\n", ""}, {"2024.07.16\r\nold\r\n", "2024.07.16"}, {"abc", "abc"}};
  for (const auto& c : cases) {
    const std::string name = dir.Path() + "/version.chk";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the read below.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << c.Bytes;
    EXPECT_EQ(ReadVersionFile(name), c.First) << c.Bytes;
  }
}

TEST(VersionFile, AFileThatCannotBeWrittenRaises) {
  TTestTempDir dir;
  EXPECT_THROW(WriteVersionFile(dir.Path() + "/missing/version.chk", "x"), EInOutError);
}

TEST(ChangeExportExtension, FollowsTheChosenFileType) {
  // Kind 3 takes the ".PDF" branch, and "a.b.c" loses only its last part. "/home/u/out/" has no
  // name after its last slash, so the extension stands there alone.
  const struct { const char* Name; int Kind; const char* Result; } cases[] = {
      {"Sales report.pdf", 2, "SALES REPORT.XLS"},
      {"stock", 1, "STOCK.PDF"},
      {"report", 2, "REPORT.XLS"},
      {"a.b.c", 3, "A.B.PDF"},
      {"C:\\my.data\\list", 1, "C:\\my.data\\LIST.PDF"},
      {"/home/u/out/sales.pdf", 1, "/home/u/out/SALES.PDF"},
      {"/home/u/My.Reports/stock list.xls", 2, "/home/u/My.Reports/STOCK LIST.XLS"},
      {"/home/u/out/", 2, "/home/u/out/.XLS"},
      {"", 2, ".XLS"}};
  for (const auto& c : cases) EXPECT_EQ(ChangeExportExtension(c.Name, c.Kind), c.Result) << c.Name;
}

}  // namespace
}  // namespace tb
