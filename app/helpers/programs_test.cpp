// Programs are started with an argument vector: names with blanks, quotes and shell characters
// arrive as one argument each, nothing is interpreted by a shell, and a missing program is an
// error at once.
#include "app/helpers/programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// A name that a shell would split, unquote, expand and run things from.
const std::string kAwkwardName = "a b \"quoted\" 'single' $(touch pwned) `touch pwned2`; & x.pdf";

class ProgramsTest : public ::testing::Test {
 protected:
  // A script that writes its own name and every argument, one per line, into `out` once done.
  void WriteRecorder(const std::string& path) {
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out_ << ".part'\n"
           << "[ -e /proc/self/fd/" << inheritable_ << " ] && echo inherited >> '" << out_
           << ".part'\n"
           << "mv '" << out_ << ".part' '" << out_ << "'\n";
    script.close();
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  // The recorded lines; waits for the started program to finish writing them.
  std::vector<std::string> Recorded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(out_.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void SetUp() override {
    // A descriptor without close-on-exec, as a library might leave one.
    // Placed high, away from the descriptors the shell of the recorder opens for itself.
    const int fd = open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 3);
    inheritable_ = fcntl(fd, F_DUPFD, 200);
    close(fd);
    ASSERT_GE(inheritable_, 200);
  }
  void TearDown() override { close(inheritable_); }

  TTestTempDir dir_;
  const std::string out_ = dir_ / "out.txt";
  int inheritable_ = -1;
};

TEST_F(ProgramsTest, ProgramPathWithBlanksAndQuotesIsOneArgument) {
  const std::string program = dir_ / "my \"prog\" 'x' $(touch pwned).sh";
  WriteRecorder(program);
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  EXPECT_TRUE(StartProgram(program));
  EXPECT_EQ(Recorded(), std::vector<std::string>{program});  // no arguments, nothing inherited
  EXPECT_NE(access((dir_ / "pwned").c_str(), F_OK), 0);
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(ProgramsTest, OpenDocumentHandsTheNameToTheOpenerUntouched) {
  WriteRecorder(dir_ / ShellOpenProgram);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath != nullptr ? oldPath : "";
  setenv("PATH", (dir_.Path() + ":" + saved).c_str(), 1);
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  const bool started = OpenDocument(kAwkwardName);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  const std::vector<std::string> lines = Recorded();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], kAwkwardName);
  ASSERT_EQ(unlink(out_.c_str()), 0);

  setenv("PATH", (dir_.Path() + ":" + saved).c_str(), 1);
  const bool optionLike = OpenDocument("--help.pdf");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(optionLike);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{dir_ / ShellOpenProgram, "./--help.pdf"}));
  EXPECT_NE(access((dir_ / "pwned").c_str(), F_OK), 0);
  EXPECT_NE(access((dir_ / "pwned2").c_str(), F_OK), 0);
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(ProgramsTest, MissingOrUnrunnableProgramFailsAtOnce) {
  const struct {
    std::string Path;
    int Errno;
  } cases[] = {
      {dir_ / "no such program", ENOENT},
      {dir_.Path(), EACCES},  // a directory
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_FALSE(StartProgram(c.Path)) << c.Path;
    EXPECT_EQ(errno, c.Errno) << c.Path;
  }
  std::ofstream(dir_ / "plain.txt") << "not a program\n";
  EXPECT_FALSE(StartProgram(dir_ / "plain.txt"));
  EXPECT_FALSE(StartDetachedProcess({}, true));

  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath != nullptr ? oldPath : "";
  setenv("PATH", dir_.Path().c_str(), 1);  // no opener there
  const bool opened = OpenDocument("file.pdf");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(opened);
}

TEST(Workstation, NameAndAddress) {
  const std::string name = ComputerNameText();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  const std::string address = GetLocalIPAddress();
  int a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  EXPECT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail), 4) << address;
  // Whatever the machine's network, the answer comes without blocking or raising.
  (void)IsInternetConnected();
}

}  // namespace
}  // namespace tb
