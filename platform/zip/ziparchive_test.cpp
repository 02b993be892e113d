// Archives written here must be ordinary zip files that restore byte for byte, and nothing that
// comes out of an archive may land outside the folder it is extracted into.
#include "platform/zip/ziparchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// A file that cannot be opened reads as an empty string, with no error raised. Binary mode keeps
// NUL and CR bytes as they are, which the byte-for-byte comparisons need.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Follows symbolic links and is true for a directory as well as for a plain file.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Lists through the shell with -A, so a temporary file whose name starts with a dot is counted
// too, while "." and ".." are not. The path goes into the command unquoted, so it must hold no
// spaces or shell characters.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  std::string command = "ls -A " + directory;
  FILE* p = ::popen(command.c_str(), "r");
  char line[512];
  while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    names.push_back(s);
  }
  if (p != nullptr) ::pclose(p);
  return names;
}

// An archive holding an entry of any name, written with libzip directly (as another program could).
void WriteArchiveWithEntry(const std::string& path, const std::string& entryName) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  static const char kData[] = "payload";
  // libzip reads the buffer at zip_close and, with the last argument 0, does not free it; static
  // data lives long enough for that. The size leaves out the terminating NUL, so the entry holds 7
  // bytes.
  zip_source_t* s = zip_source_buffer(z, kData, sizeof kData - 1, 0);
  // The raw flag stores the name's bytes as given. Once the entry is added the archive owns the
  // source, so it is not freed here.
  ASSERT_GE(zip_file_add(z, entryName.c_str(), s, ZIP_FL_ENC_RAW), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// googletest builds a new fixture for each test, so each starts with its own dir_ holding a filled
// "data" and an empty "out".
class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir_ / "data").c_str(), 0755);
    ::mkdir((dir_ / "out").c_str(), 0755);
    std::string big;
    // The values run over 0..250 and repeat every 251 bytes (i = 1 gives 7919 % 251 = 138), so the
    // file holds NULs, line ends and bytes above 127, yet still deflates well. The largest
    // product, 199999 * 7919, fits in an int.
    for (int i = 0; i < 200000; ++i) big += static_cast<char>((i * 7919) % 251);
    WriteAll(dir_ / "data/glac.dat", big);
    // Starts with 4096 NULs, so code that treated the data as a C string would restore it empty.
    WriteAll(dir_ / "data/glac.idx", std::string(4096, '\0') + "index");
    WriteAll(dir_ / "data/version.chk", "2026.12\r\n");
    // An even number of seconds, because the classic zip time field counts in steps of two; an odd
    // time could come back a second off.
    struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, (dir_ / "data/glac.dat").c_str(), old, 0);
  }
  TTestTempDir dir_;
};

TEST_F(ZipArchiveTest, ArchiveRestoresEveryFileByteForByteWithItsTime) {
  const std::string archive = dir_ / "BACKUP.ZIP";
  {
    // The writer is gone before the archive is read, so what follows sees just what Commit left on
    // disk.
    TZipWriter w(archive);
    for (const char* name : {"glac.dat", "glac.idx", "version.chk"})
      w.AddFile(name, dir_ / (std::string("data/") + name));
    double last = 0;
    w.Commit([&](double f) { last = f; return true; });
    EXPECT_DOUBLE_EQ(last, 1.0);
  }
  // Another program agrees that the archive is sound.
  EXPECT_EQ(std::system(("unzip -tq " + archive + " >/dev/null").c_str()), 0);

  TZipReader r(archive);
  ASSERT_EQ(r.Entries().size(), 3u);
  r.Test();
  for (const auto& e : r.Entries()) r.ExtractEntry(e, dir_ / "out");
  for (const char* name : {"glac.dat", "glac.idx", "version.chk"})
    EXPECT_EQ(ReadAll(dir_ / (std::string("out/") + name)), ReadAll(dir_ / (std::string("data/") + name)))
        << name;
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "out/glac.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1700000000);
  EXPECT_EQ(Names(dir_ / "out").size(), 3u);  // no temporary file left behind
}

TEST_F(ZipArchiveTest, EntryNamesThatLeaveTheFolderAreNeverExtracted) {
  // Each row pairs a name with the expected verdict. Names that would leave the folder are
  // refused, and so are those that name a subfolder, a drive, nothing at all or a control
  // character; spaces are allowed.
  struct Case {
    const char* name;
    bool bare;
  } cases[] = {{"glac.dat", true}, {"../evil.dat", false}, {"/etc/evil", false}, {"sub/a.dat", false},
               {"sub\\a.dat", false}, {"C:evil.dat", false}, {"..", false}, {".", false}, {"", false},
               {"a\nb", false}, {"NAME WITH SPACE.RTM", true}};
  for (const auto& c : cases) EXPECT_EQ(IsBareEntryName(c.name), c.bare) << c.name;

  const std::string archive = dir_ / "evil.zip";
  // Written with libzip directly, since AddFile refuses such a name.
  WriteArchiveWithEntry(archive, "../evil.dat");
  TZipReader r(archive);
  ASSERT_EQ(r.Entries().size(), 1u);
  EXPECT_EQ(r.Entries()[0].Name, "../evil.dat");
  EXPECT_THROW(r.ExtractEntry(r.Entries()[0], dir_ / "out"), EZipError);
  // This is where "out/../evil.dat" would have landed.
  EXPECT_FALSE(Exists(dir_ / "evil.dat"));
  EXPECT_TRUE(Names(dir_ / "out").empty());
}

TEST_F(ZipArchiveTest, DamagedDataIsReportedByTestAndLeavesNoPartialFile) {
  const std::string archive = dir_ / "B.ZIP";
  {
    TZipWriter w(archive);
    w.AddFile("glac.dat", dir_ / "data/glac.dat");
    w.Commit();
  }
  // Flip a byte in the middle of the compressed data.
  std::string bytes = ReadAll(archive);
  // XOR with a nonzero value is sure to change the byte. The archive's directory at the end of the
  // file stays intact, so the reader still opens it and the damage shows when the data is read.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  WriteAll(archive, bytes);

  TZipReader r(archive);
  EXPECT_THROW(r.Test(), EZipError);
  EXPECT_THROW(r.ExtractEntry(r.Entries()[0], dir_ / "out"), EZipError);
  EXPECT_TRUE(Names(dir_ / "out").empty());
}

TEST_F(ZipArchiveTest, FailedOrCancelledWriteKeepsTheEarlierArchive) {
  const std::string archive = dir_ / "B.ZIP";
  WriteAll(archive, "the earlier archive");
  {
    TZipWriter w(archive);
    w.AddFile("glac.dat", dir_ / "data/glac.dat");
    // The first progress call already answers false, which cancels the work.
    EXPECT_THROW(w.Commit([](double) { return false; }), EZipError);
  }
  {
    TZipWriter w(archive);
    // Queueing a missing file succeeds because the file is read during Commit; the error is
    // expected there.
    w.AddFile("missing.dat", dir_ / "data/missing.dat");
    EXPECT_THROW(w.Commit(), EZipError);
  }
  { TZipWriter w(archive); w.AddFile("glac.dat", dir_ / "data/glac.dat"); }  // never committed
  EXPECT_EQ(ReadAll(archive), "the earlier archive");
  EXPECT_EQ(Names(dir_.Path()).size(), 3u);  // data, out, B.ZIP: no temporary archive left

  TZipWriter w(archive);
  // A refused name leaves the writer usable: the next AddFile must succeed, and a second entry of
  // the same name is then refused even though it comes from another file.
  EXPECT_THROW(w.AddFile("../x", dir_ / "data/glac.dat"), EZipError);
  w.AddFile("glac.dat", dir_ / "data/glac.dat");
  EXPECT_THROW(w.AddFile("glac.dat", dir_ / "data/glac.idx"), EZipError);
}

// A file the system refuses to write carries the system's error number and the file the caller
// knows (the archive, the extracted file), never a temporary name: met in a child whose files may
// not grow past 8 KB (its signal ignored, the write fails with EFBIG). A refusal of the archive
// or of a file to be read carries no number.
TEST_F(ZipArchiveTest, AWriteTheSystemRefusesCarriesItsErrorAndTheFileAndADamagedEntryDoesNot) {
  // 64 KB that do not compress.
  std::string noise;
  // A linear congruential generator with unsigned wraparound, so the bytes are the same on each
  // run. The top byte is taken because the low bits repeat after short periods; the first step
  // gives x = 1103527590, whose top byte is 65.
  for (uint32_t x = 1; noise.size() < 65536;) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  WriteAll(dir_ / "data/noise.dat", noise);
  const std::string archive = dir_ / "B.ZIP";
  {
    // Written by the parent, before the size limit exists, so that the child has a good archive to
    // extract from.
    TZipWriter w(archive);
    w.AddFile("noise.dat", dir_ / "data/noise.dat");
    w.Commit();
  }
  // A failed expectation in the child would not be seen by the parent's test run, so the child
  // sends its results as text through this pipe. It leaves by _exit, which skips the fixture's
  // destructors and the exit handlers inherited from the parent.
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(said[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit stays in the child and governs files, not the pipe. The 64 KB of noise cannot fit
    // in 8192 bytes, deflated or extracted.
    const struct rlimit limit = {8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string told;
    const auto attempt = [&](const auto& work) {
      try {
        work();
        told += "written\n";
      } catch (const EZipError& e) {
        told += std::to_string(e.code().value()) + " " + e.Path() + "\n";
      }
    };
    attempt([&] {
      TZipWriter w(dir_ / "C.ZIP");
      w.AddFile("noise.dat", dir_ / "data/noise.dat");
      w.Commit();
    });
    attempt([&] {
      TZipReader r(archive);
      r.ExtractEntry(r.Entries()[0], dir_ / "out");
    });
    const bool sent = ::write(said[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(said[1]);
  std::string told;
  char buffer[512];
  // read returns 0 once no process holds the write end, so the parent had to close its own copy
  // first or this loop would wait for ever.
  for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
  ::close(said[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(told, std::to_string(EFBIG) + " " + (dir_ / "C.ZIP") + "\n" + std::to_string(EFBIG) + " " +
                      (dir_ / "out/noise.dat") + "\n");
  EXPECT_FALSE(Exists(dir_ / "C.ZIP"));
  EXPECT_TRUE(Names(dir_ / "out").empty()) << "no part of the file left";

  std::string bytes = ReadAll(archive);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  WriteAll(archive, bytes);
  TZipReader r(archive);
  try {
    r.ExtractEntry(r.Entries()[0], dir_ / "out");
    ADD_FAILURE() << "a damaged entry was extracted";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.code().value(), 0) << e.what();
    EXPECT_EQ(e.Path(), "") << e.what();
  }
}

TEST_F(ZipArchiveTest, EmptyArchiveIsValid) {
  const std::string archive = dir_ / "EMPTY.ZIP";
  // With no entries a zip file is just its end record; Commit must still create it, and the reader
  // must open and test it.
  TZipWriter(archive).Commit();
  TZipReader r(archive);
  EXPECT_TRUE(r.Entries().empty());
  r.Test();
}

TEST_F(ZipArchiveTest, NotAnArchiveIsAnError) {
  WriteAll(dir_ / "x.zip", "not a zip file at all");
  EXPECT_THROW(TZipReader(dir_ / "x.zip"), EZipError);
  EXPECT_THROW(TZipReader(dir_ / "none.zip"), EZipError);
}

}  // namespace
}  // namespace tb
