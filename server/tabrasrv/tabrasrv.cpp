// tabrasrv: the database server program.
//
//   tabrasrv [--settings FILE] [Name=Value ...]
//
// Reads the settings file (default "tabrasrv.ini" beside the program when it exists), applies
// Name=Value overrides from the command line (a relative configuration file name is taken in
// the settings file's directory, else in the program's), starts the engine and the server, prints
// "main port N" and "admin port N" on standard output once both listen, writes every server log
// entry as one line on standard error, and stops cleanly on SIGINT or SIGTERM. Exit status 1
// when the server cannot start (an unreadable configuration file among other reasons).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "engine/core/engine/tabraeng.h"
#include "platform/rtl/datetime.h"
#include "server/dataserver.h"
#include "server/hostsettings.h"
#include "server/serverlog.h"

namespace {

const char* const CategoryNames[] = {"Information", "Warning", "Error"};

void PrintLogRecord(const tb::TServerLogRecord& record) {
  const tb::TLogRecordView v = tb::ReadLogRecord(record);
  std::string line = std::string(v.Category < 3 ? CategoryNames[v.Category] : "?") + " kind " +
                     std::to_string(v.EventKind) + ": " + v.Message;
  if (!v.UserName.empty()) line += " user=" + v.UserName;
  if (!v.ClientAddress.empty()) line += " address=" + v.ClientAddress;
  if (v.SessionId != 0) line += " session=" + std::to_string(v.SessionId);
  if (v.RequestCode != 0) line += " request=" + v.RequestName;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

int Run(int argc, char** argv) {
  std::string settingsFile;
  std::vector<std::pair<std::string, std::string>> overrides;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--settings" && i + 1 < argc) {
      settingsFile = argv[++i];
    } else if (const size_t eq = arg.find('='); eq != std::string::npos && eq > 0) {
      overrides.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      std::fprintf(stderr, "usage: tabrasrv [--settings FILE] [Name=Value ...]\n");
      return 2;
    }
  }
  if (settingsFile.empty()) {
    const auto beside = std::filesystem::path(argv[0]).parent_path() / "tabrasrv.ini";
    if (std::filesystem::exists(beside)) settingsFile = beside.string();
  }
  tb::THostSettings settings;
  if (!settingsFile.empty()) settings = tb::LoadHostSettings(settingsFile);
  for (const auto& [name, value] : overrides) tb::ApplyHostSetting(settings, name, value);
  const std::filesystem::path program = std::filesystem::absolute(argv[0]);
  tb::ResolveConfigFileName(settings, settingsFile.empty()
                                          ? program.parent_path().string()
                                          : std::filesystem::absolute(settingsFile).parent_path().string());

  // Signals are taken by sigwait below, on this thread only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  tb::TEngineHost& host = tb::GetEngineHost();
  host.ServerEvents.OnServerLogEvent = PrintLogRecord;
  host.SetLockFileName(settings.LockFileName);
  host.SetActive(true);
  {
    tb::TDataServer server(settings.Server);
    server.StartAdminServer();
    server.StartServer();
    std::printf("main port %d\nadmin port %d\n", server.MainPort(), server.AdminPort());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
  }
  host.SetActive(false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tabrasrv: %s\n", e.what());
    return 1;
  }
}
