// ProgramStartup: the program's entry point. It prepares the process-wide state, configures the
// engine and its default session, shows the splash, points the databases at the company data
// directory (the working directory) and the program directory (the executable's), brings the
// company's tables up to date when the program version changed since the data was last opened,
// creates the shared data modules and runs the message loop; the main window's first showing
// completes start-up with the login.
//
// TProgram holds what start-up creates, in creation order, for the life of the run; tests drive
// it with the scripted front end (Start, then show the main window themselves).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tb {
class TdtaTemp;
class TdtaQry;
class TdtaQry3;
class TfrmRepcon;
class TdtaMod;
class TLockWaitNotice;
}  // namespace tb

namespace tb::shell {

class TfrmMain;
class TfrmAbout;

// The tables could not be checked or brought to the program's layout: start-up stops. What failed
// is written to the report file ("ERROR.LST"), not shown.
inline constexpr const char* SDataFilesNotUpgraded =
    "The company's data files could not be brought up to date: the details were written to ERROR.LST. "
    "Please contact technical support.";

struct TStartupOptions {
  std::vector<std::string> Args;  // the command line, the program path first
  std::string ProgramDir;         // empty: the executable's directory
  std::string DataDir;            // empty: the working directory
};

class TProgram {
 public:
  explicit TProgram(TStartupOptions options);
  // Frees what start-up created, last first.
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Start-up up to the message loop (a front end must be installed).
  void Start();

  TfrmMain& MainForm() const { return *main_; }
  TfrmAbout& Splash() const { return *splash_; }
  // The splash progress texts, in the order shown.
  const std::vector<std::string>& Progress() const { return progress_; }
  bool VersionPathRan() const { return versionPathRan_; }
  bool VersionPathFailed() const { return versionPathFailed_; }

 private:
  void Progress(const std::string& text);
  void ConfigureEngine();
  void RunVersionPath();

  TStartupOptions options_;
  // How the program waits for another workstation's locks; goes last, after every screen.
  std::unique_ptr<TLockWaitNotice> lockWaits_;
  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<TdtaTemp> temp_;
  std::unique_ptr<TfrmAbout> splash_;
  std::unique_ptr<TdtaQry> qry_;
  std::unique_ptr<TdtaQry3> qry3_;
  std::unique_ptr<TdtaMod> mod_;
  // The report container: its pipelines read the query modules, so it is freed before them.
  std::unique_ptr<TfrmRepcon> repcon_;
  std::vector<std::string> progress_;
  bool versionChanged_ = false;
  bool forceRepair_ = false;
  bool versionPathRan_ = false;
  bool versionPathFailed_ = false;
};

// The second password the default session tries on encrypted tables (a program setting:
// TALLOBREMO_TABLE_PASSWORD2 overrides the built-in value).
std::string SecondTablePassword();

// The directory of the running executable, without a trailing separator.
std::string ExecutableDirectory();

// The entry point: the Qt front end, start-up and the message loop. With the environment
// variable TALLOBREMO_SCREENSHOT naming a PNG file, the main window is written there once
// start-up has settled (used to check a start without a display; the program runs on).
int ProgramStartup(int argc, char** argv);

}  // namespace tb::shell
