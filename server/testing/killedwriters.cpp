// killedwriters: a manual load run of the database server (not a test): readers walk the items
// table without end while writer processes move amounts between its records in transactions,
// each writer killed (SIGKILL) at the end of every life and started again. It prints the
// commits of every writer life, the lives without any, and the records the readers read.
//
//   killedwriters [SECONDS] [READERS] [WRITERS] [LIFE_SECONDS]     (defaults 90 32 4 10)
//
// The server is the real program on a directory of its own: the items table of 300 records,
// user "bob" (with the cheapest password hash), the default dead-session lifetime (12 hours),
// so that nothing a killed writer leaves is cleared by the sweep. The writers are remoteprobe
// processes ("transfer" without end, one line per commit); the readers are remote sessions of
// this process, one thread each, reading in blocks of 40 records. The writers' kills are spread
// over their life. A life without a commit names the writer's last line (how far it got).
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/tabraengine.h"
#include "engine/core/engine/tabraeng.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "platform/os/testtempdir.h"
#include "server/configuration.h"
#include "server/passwordhash.h"
#include "server/testing/childprocess.h"
#include "server/testing/servertest_util.h"

namespace {

using namespace tb;
using Clock = std::chrono::steady_clock;

void WriteConfiguration(const std::string& file, const std::string& sales,
                        const std::string& work) {
  // The cheapest password hash: a writer's life is about its commits, not its login.
  SetPasswordHashCost(CheapestPasswordHashCost());
  TConfiguration c(nullptr);
  c.SetFileName(file);
  c.LoadFromFile();
  bool failed = false;
  c.AddDatabase("Sales", "", sales, failed);
  c.AddUser("bob", "bob-pw", "", false, 500);
  c.AddDatabaseUser("Sales", "bob", AllDatabaseRights);
  TConfigSettings s = c.GetSettings();
  s.WorkDirectory = work;
  s.ConnectionLimit = 500;
  c.ModifySettings(s);
}

struct TLife {
  int Writer = 0;
  int Number = 0;
  int Commits = 0;
  std::string Reached;  // the writer's last line before its first commit (where it got to)
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 90;
  const int readers = argc > 2 ? std::stoi(argv[2]) : 32;
  const int writers = argc > 3 ? std::stoi(argv[3]) : 4;
  const int lifeSeconds = argc > 4 ? std::stoi(argv[4]) : 10;
  signal(SIGPIPE, SIG_IGN);

  DefaultEngine().SetActive(true);
  TTestTempDir dir;
  const std::string sales = dir / "sales";
  servertest::MakeItemsIn(sales);
  WriteConfiguration(dir / "zizade.scf", sales, dir / "work");
  servertest::TChildProcess server(
      TB_TABRASRV,
      {"MainPort=0", "AdminPort=0", "ConfigFileName=" + dir / "zizade.scf",
       "LockFileName=tabra.lck"},
      dir / "server.log");
  const auto mainLine = server.ReadLine(60000);
  if (!mainLine || mainLine->rfind("main port ", 0) != 0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const int port = std::stoi(mainLine->substr(10));
  const auto end = Clock::now() + std::chrono::seconds(seconds);

  std::atomic<bool> stop{false};
  std::atomic<int64_t> recordsRead{0};
  std::atomic<int> readerFailures{0};
  std::vector<std::thread> readerThreads;
  for (int r = 0; r < readers; ++r) {
    readerThreads.emplace_back([&, r] {
      try {
        TRemoteSettings settings;
        settings.Port = port;
        settings.User = "bob";
        settings.Password = "bob-pw";
        settings.ClientName = "reader" + std::to_string(r);
        TRemoteSession session(settings);
        session.Connect();
        if (session.TryLogin("bob", "bob-pw") != 0) throw std::runtime_error("login");
        const uint32_t database = session.OpenDatabase("Sales", false);
        TRemoteCursor cursor(session, database);
        cursor.Open("items");
        std::vector<TRemoteRecord> got;
        while (!stop) {
          int32_t result = cursor.ReadFirstRecordBlock(40, got);
          for (;;) {
            recordsRead += int64_t(got.size());
            if (result != 0 || got.empty() || stop) break;
            result = cursor.ReadNextRecordBlock(40, got);
          }
        }
      } catch (const std::exception& e) {
        ++readerFailures;
        std::fprintf(stderr, "reader %d: %s\n", r, e.what());
      }
    });
  }

  std::mutex livesLock;
  std::vector<TLife> lives;
  std::vector<std::thread> writerThreads;
  for (int w = 0; w < writers; ++w) {
    writerThreads.emplace_back([&, w] {
      // The writers start one after another, so that their kills are spread over a life.
      std::this_thread::sleep_for(
          std::chrono::milliseconds(int64_t(lifeSeconds) * 1000 * w / writers));
      // Whole lives only, each as long as the others.
      for (int number = 1; Clock::now() + std::chrono::seconds(lifeSeconds) <= end; ++number) {
        const auto lifeEnd = Clock::now() + std::chrono::seconds(lifeSeconds);
        servertest::TChildProcess writer(
            TB_REMOTEPROBE,
            {std::to_string(port), "connect", "login=bob:bob-pw", "open=Sales",
             "transfer=items:0:" + std::to_string(1000 * w + number)},
            dir / ("writer" + std::to_string(w) + ".err"));
        TLife life{w, number, 0, {}};
        for (;;) {
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(lifeEnd - Clock::now());
          if (left.count() <= 0) break;
          const std::optional<std::string> line = writer.ReadLine(int(left.count()));
          if (!line) break;
          if (*line == "transfer moving") {
            ++life.Commits;
          } else if (life.Commits == 0) {
            life.Reached = *line;
          }
        }
        writer.Signal(SIGKILL);
        writer.Wait(60000);
        {
          std::lock_guard lock(livesLock);
          lives.push_back(life);
        }
      }
    });
  }
  for (std::thread& t : writerThreads) t.join();
  stop = true;
  for (std::thread& t : readerThreads) t.join();

  std::sort(lives.begin(), lives.end(), [](const TLife& a, const TLife& b) {
    return a.Writer != b.Writer ? a.Writer < b.Writer : a.Number < b.Number;
  });
  int total = 0;
  int empty = 0;
  for (const TLife& life : lives) {
    std::printf("writer %d life %d: %d commits%s\n", life.Writer, life.Number, life.Commits,
                life.Commits == 0 ? (" (reached \"" + life.Reached + "\")").c_str() : "");
    total += life.Commits;
    if (life.Commits == 0) ++empty;
  }
  std::printf("%d readers, %d writers, %d s, lives of %d s: %d commits (%.1f/s), %zu lives, "
              "%d without a commit; %lld records read (%.0f/s), %d readers failed\n",
              readers, writers, seconds, lifeSeconds, total, double(total) / seconds,
              lives.size(), empty, static_cast<long long>(recordsRead.load()),
              double(recordsRead.load()) / seconds, readerFailures.load());
  server.Signal(SIGTERM);
  const int status = server.Wait(60000);
  if (status != 0) std::printf("the server ended with %d\n", status);
  DefaultEngine().SetActive(false);
  return empty == 0 && status == 0 ? 0 : 1;
}
