// The server program's memory while clients abuse it, read from /proc (MiB):
//
//   BM_LoginFlood: 32 connections each send wrong logins of an unknown user of its own (each
//   refusal one key derivation at the production cost, 64 MiB) while a real user logs in and
//   reads the server's name. Reports the server's resident memory before the flood, its peak
//   (VmHWM) and whether the real user got in.
//   BM_LargeRequestsBeforeLogin: 20 connections each send one 60 MB request without a connect.
//   Reports the server's resident memory two seconds after every connection had its answer (or
//   was closed), and its peak.
//
// Each benchmark runs once on a server program of its own, started on free ports: the program
// built here, or the one named by the environment variable TABRASRV (another build to compare).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/tabraengine.h"
#include "engine/remote/remotemessage.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/tcpsocket.h"
#include "platform/os/testtempdir.h"
#include "server/configuration.h"
#include "server/testing/childprocess.h"

namespace tb {
namespace {

using servertest::TChildProcess;

constexpr int FloodConnections = 32;
constexpr int GuessesEach = 3;  // fewer than the failures the throttle lets pass without delay
constexpr int LargeClients = 20;
constexpr size_t LargeRequest = size_t(60) << 20;

double Mib(int64_t kb) { return double(kb) / 1024.0; }

// A server program over a configuration with the real user "bob", listening on free ports.
struct TServer {
  TTestTempDir Dir;
  std::unique_ptr<TChildProcess> Program;
  int Port = 0;

  TServer() {
    DefaultEngine().SetActive(true);
    const std::string config = Dir / "bench.scf";
    {
      TConfiguration c(nullptr);
      c.SetFileName(config);
      c.LoadFromFile();
      c.AddUser("bob", "bob-pw", "", false, 10);
      TConfigSettings s = c.GetSettings();
      s.ConnectionLimit = 1000;
      s.WorkDirectory = Dir / "work";
      c.ModifySettings(s);
    }
    const char* other = std::getenv("TABRASRV");
    Program = std::make_unique<TChildProcess>(
        other != nullptr ? other : TB_TABRASRV,
        std::vector<std::string>{"MainPort=0", "AdminPort=0", "ConfigFileName=" + config,
                                 "LockFileName=tabra.lck", "LoginTimeout=3600"},
        Dir / "server.log");
    const auto main = Program->ReadLine(60000);
    if (!main || main->rfind("main port ", 0) != 0) throw std::runtime_error("no server");
    Port = std::stoi(main->substr(10));
    (void)Program->ReadLine(60000);  // the admin port
  }
};

TRemoteSettings At(int port) {
  TRemoteSettings s;
  s.Port = port;
  s.Timeout = 600;
  return s;
}

void BM_LoginFlood(benchmark::State& state) {
  for (auto _ : state) {
    TServer server;
    const int64_t startKb = server.Program->StatusKb("VmRSS");
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> flood;
    for (int i = 0; i < FloodConnections; ++i) {
      flood.emplace_back([&, i] {
        TRemoteSession session(At(server.Port));
        session.Connect();
        ++ready;
        while (!go) std::this_thread::yield();
        for (int g = 0; g < GuessesEach; ++g) (void)session.TryLogin("ghost" + std::to_string(i), "guess");
      });
    }
    while (ready < FloodConnections) std::this_thread::yield();
    go = true;
    TRemoteSession real(At(server.Port));
    real.Connect();
    const bool gotIn = real.TryLogin("bob", "bob-pw") == 0 && real.GetServerNameText() == "ZIZADE";
    for (std::thread& t : flood) t.join();
    state.counters["start_rss_mib"] = Mib(startKb);
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
    state.counters["real_user_in"] = gotIn ? 1 : 0;
  }
}
BENCHMARK(BM_LoginFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeRequestsBeforeLogin(benchmark::State& state) {
  TRemoteMessage large;
  large.WriteParam(std::string(LargeRequest, 'x'));
  large.Pack(REQUEST_GETSERVERNAME, 0, RemoteEngineVersion, nullptr);
  for (auto _ : state) {
    TServer server;
    const int64_t startKb = server.Program->StatusKb("VmRSS");
    std::atomic<int> closed = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < LargeClients; ++i) {
      clients.emplace_back([&] {
        TTcpSocket socket;
        if (!socket.Connect("127.0.0.1", server.Port, 5000)) return;
        (void)socket.SendAll(large.Bytes().data(), large.Bytes().size());
        TRemoteMessage reply;
        if (reply.Receive(socket, 600000, DefaultMaxMessageSize) != 1) ++closed;
      });
    }
    for (std::thread& t : clients) t.join();
    // The connection threads give their buffers back after they answer: a moment for the last.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["start_rss_mib"] = Mib(startKb);
    state.counters["after_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
    state.counters["closed"] = double(closed.load());
  }
}
BENCHMARK(BM_LargeRequestsBeforeLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tb
