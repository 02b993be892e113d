// The update check against a local web server (Python's http.server on 127.0.0.1, serving files
// the test writes): the version answers, the download and its refusals.
#include "shell/update.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/data/settings.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/scripted.h"

namespace tb::shell {
namespace {

namespace fs = std::filesystem;

// A port nothing listens on at the moment.
int FreePort() {
  // The port in a{} stays 0, which asks the system to pick an unused one at bind.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // getsockname reads len as the size of the buffer before it writes the address, so it must be
  // set first.
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  // The address holds the port in network byte order; callers need it as a plain number for a URL
  // or command line.
  return ntohs(a.sin_port);
}

// One connection attempt, closed at once: true when something listens on the port. TLocalServer
// polls it while its server starts.
bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The web service: a static server over a directory, stopped when the test ends.
class TLocalServer {
 public:
  // The port is chosen before the fork, so the parent (Address, the waiting loop) and the child
  // (the server's command line) know the same number.
  explicit TLocalServer(const std::string& root) : port_(FreePort()) {
    pid_ = ::fork();
    // The child must never return into the test program. execl replaces it, and when that fails
    // _exit ends it without running the exit handlers or flushing the buffers copied from the
    // parent.
    if (pid_ == 0) {
      const std::string port = std::to_string(port_);
      // The server reads its working directory as it starts: stand in the folder it serves, as
      // an earlier case may have removed the folder this process stood in.
      if (::chdir(root.c_str()) != 0) ::_exit(126);
      ::execl("/usr/bin/python3", "python3", "-m", "http.server", "--bind", "127.0.0.1",
              "--directory", root.c_str(), port.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Only the parent gets here. It asks up to 200 times with 50 ms between, about 10 s in all,
    // because a request sent before the server listens would be refused.
    for (int i = 0; i < 200 && !Accepts(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~TLocalServer() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process the user may signal.
    // Waiting after the signal collects the child, so no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would stop and wait for the same process a second time in its own destructor.
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

// Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes as
// given, which the replies ending in "\r\n" rely on.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test its own temporary folder with a "program" and a "site" part, a scripted front
// end in place of the user, and a fixed program version. A test starts its server itself, so one
// without a server can be written too.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // ProgramVersion and ProgramDir are globals shared with the other tests of the process;
    // TearDown puts them back.
    savedVersion_ = ProgramVersion;
    savedDir_ = ProgramDir;
    // The replies are judged against this version: 2025.01.05 is newer, 2024.06.30 older.
    ProgramVersion = "2024.07.16";
    ProgramDir = dir_.Path() + "/program";
    fs::create_directories(ProgramDir);
    WriteFile(Site() + "/patches/cgzkbremo.exe", "MZ new program");
  }
  void TearDown() override {
    // Without this a later test would still address a server that has stopped.
    SetUpdateServiceAddress("");
    ProgramVersion = savedVersion_;
    ProgramDir = savedDir_;
  }
  std::string Site() const { return dir_.Path() + "/site"; }
  std::string UpdateFile() const { return ProgramDir + "/update/cgzkbremo.exe"; }
  // Sets the body of the version answer. The static server sends the .php file as it stands,
  // without running it. In the cases below "1" is followed by a version and "0" by a message for
  // the user.
  void Reply(const std::string& body) { WriteFile(Site() + "/myprg/getvoskver.php", body); }

  TTestTempDir dir_;
  TScriptedFrontEnd ui_;
  std::string savedVersion_, savedDir_;
};

TEST(VersionOrder, PartsCompareAsTextsInOrder) {
  struct TCase {
    const char* Latest;
    bool Newer;
  };
  // "2024.08.01" is newer although its last part is smaller, since "08" against "07" decides
  // first; "2023.12.31" is older although both later parts are larger.
  for (const TCase& c : {TCase{"2025.01.05", true}, TCase{"2024.07.20", true},
                         TCase{"2024.07.16", false}, TCase{"2024.06.30", false},
                         TCase{"2023.12.31", false}, TCase{"2024.08.01", true}}) {
    EXPECT_EQ(IsNewerVersion("2024.07.16", c.Latest), c.Newer) << c.Latest;
  }
}

TEST_F(UpdateCheckTest, RepliesDecideBetweenDownloadOfferUpToDateAndWarning) {
  TLocalServer server(Site());
  SetUpdateServiceAddress(server.Address());
  struct TCase {
    const char* Body;
    bool Offer;
    const char* Message;
    TMsgDlgType Kind;
  };
  // A line end after the version must neither show in the question nor make an equal version look
  // different, so both forms stand here.
  const TCase cases[] = {
      {"12025.01.05", true, "Version 2025.01.05 is available. Do you wish to download it?",
       TMsgDlgType::Confirmation},
      {"12025.01.05\r\n", true, "Version 2025.01.05 is available. Do you wish to download it?",
       TMsgDlgType::Confirmation},
      {"12024.07.16", false, SUpToDate, TMsgDlgType::Information},
      {"12024.07.16\r\n", false, SUpToDate, TMsgDlgType::Information},
      {"12024.06.30", false, SUpToDate, TMsgDlgType::Information},
      {"0Service closed for maintenance", false, "Service closed for maintenance",
       TMsgDlgType::Warning},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    Reply(c.Body);
    ui_.ClearMessages();
    // An answer is queued only where a question is expected; AllAnswersUsed then proves that it
    // was asked.
    if (c.Offer) ui_.Answer(TModalResult::No);
    CheckForUpdate();
    EXPECT_TRUE(ui_.AllAnswersUsed());
    // An assertion that stops the test, since the lines below read the last message.
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.LastMessage().Text, c.Message);
    EXPECT_EQ(ui_.LastMessage().Kind, c.Kind);
    EXPECT_EQ(ui_.BusyMessages().back(), SCheckingVersion);
    EXPECT_TRUE(ui_.OpenBusyWindows().empty());
    // No leaves the folder untouched.
    EXPECT_FALSE(fs::exists(ProgramDir + "/update"));
  }
}

TEST_F(UpdateCheckTest, AcceptedOfferDownloadsTheFileReplacingAnOldOne) {
  TLocalServer server(Site());
  SetUpdateServiceAddress(server.Address());
  Reply("12025.01.05");
  // The old file has other content, so the comparison below fails if it is kept or added to.
  WriteFile(UpdateFile(), "old");
  ui_.Answer(TModalResult::Yes);
  CheckForUpdate();
  std::ifstream in(UpdateFile(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "MZ new program");
  EXPECT_EQ(ui_.LastMessage().Kind, TMsgDlgType::Information);
  // rfind with position 0 tests only the start of the text; what follows is not checked.
  EXPECT_EQ(ui_.LastMessage().Text.rfind("The update file has been successfully downloaded to ", 0),
            0u);
}

TEST_F(UpdateCheckTest, MissingUpdateFileIsReportedAsNotAvailable) {
  TLocalServer server(Site());
  SetUpdateServiceAddress(server.Address());
  Reply("12025.01.05");
  fs::remove(Site() + "/patches/cgzkbremo.exe");
  CheckForUpdate();
  EXPECT_EQ(ui_.LastMessage().Text, "Version 2025.01.05 of the update file is not available");
  EXPECT_EQ(ui_.LastMessage().Kind, TMsgDlgType::Error);
}

// Writing "held" below the update file's path makes that path a folder with content, which a plain
// file delete cannot remove. The last check would fail if the folder were deleted with everything
// in it.
TEST_F(UpdateCheckTest, OldUpdateFileThatCannotBeRemovedStopsWithItsWarning) {
  TLocalServer server(Site());
  SetUpdateServiceAddress(server.Address());
  Reply("12025.01.05");
  // Held so that it cannot be deleted (a file kept open on the original platform).
  WriteFile(UpdateFile() + "/held", "x");
  ui_.Answer(TModalResult::Yes);
  CheckForUpdate();
  EXPECT_EQ(ui_.LastMessage().Text, SOldUpdateLocked);
  EXPECT_EQ(ui_.LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_TRUE(fs::exists(UpdateFile() + "/held"));
}

TEST_F(UpdateCheckTest, NoServerGivesTheConnectionMessage) {
  // FreePort has closed its socket again, so the connection is refused.
  SetUpdateServiceAddress("http://127.0.0.1:" + std::to_string(FreePort()));
  CheckForUpdate();
  // Comparing the whole list also proves that no second message follows.
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{SConnectionProblem});
  EXPECT_EQ(ui_.LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_TRUE(ui_.OpenBusyWindows().empty());
}

TEST_F(UpdateCheckTest, MissingSnapshotProgramIsReported) {
  StartSnapshot();
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{SSnapshotNotFound});
}

// The maker's web site opens through the desktop's handler; without one the user is told.
TEST_F(UpdateCheckTest, TheWebSiteOpensThroughTheDesktopHandlerOrSaysItCannot) {
  // getenv gives null for an unset variable, from which no std::string may be built.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string bin = dir_.Path() + "/bin";
  fs::create_directories(bin);
  SetUpdateServiceAddress("http://maker.example");
  setenv("PATH", bin.c_str(), 1);  // no handler anywhere
  OpenWebSite();
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Unable to start program"});
  // A handler that notes what it was given.
  const std::string noted = dir_.Path() + "/opened.txt";
  // The script writes a .part file and then renames it, so the loop below cannot find the file
  // before its line is complete.
  WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > " + noted + ".part && mv " + noted + ".part " + noted + "\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  // The test's folder comes first so that its handler wins over an installed one; the saved path
  // must follow because the script needs mv.
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  OpenWebSite();
  setenv("PATH", savedPath.c_str(), 1);
  // Still the one message of the first call: the second added none.
  EXPECT_EQ(ui_.MessageTexts().size(), 1u);
  // The handler may still be running when OpenWebSite returns, so its file is waited for.
  for (int i = 0; i < 6000 && !fs::exists(noted); ++i) usleep(10000);  // hang guard, 60 s
  std::ifstream in(noted);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "http://maker.example/");
}

}  // namespace
}  // namespace tb::shell
