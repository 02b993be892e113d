#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/data/versionfile.h"
#include "app/forms/lockwaitnotice.h"
#include "app/helpers/stalelock.h"
#include "company/backupops.h"
#include "company/codirops.h"
#include "company/tblcheck.h"
#include "app/schema/codetables.h"
#include "app/schema/companytables.h"
#include "app/services/errorlist.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/preview/previewdevice.h"
#include "platform/qt/qtfrontend.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "platform/ui/timer.h"
#include "reports/repcon.h"
#include "shell/about.h"
#include "shell/crashreport.h"
#include "shell/main.h"
#include "shell/prefer.h"
#include "shell/startrules.h"

namespace tb::shell {

namespace {

// Buffers per table and file kind: counts and sizes in bytes.
constexpr int32_t kBufferCount = 0x8000;
constexpr int32_t kBufferSize = 0x20000;

std::string ParentDirectory(const std::string& dir) {
  const std::filesystem::path p(dir);
  return p.has_parent_path() ? p.parent_path().string() : dir;
}

bool FileThere(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string SecondTablePassword() {
  const char* env = std::getenv("TALLOBREMO_TABLE_PASSWORD2");
  return env && *env ? std::string(env) : std::string("baxtergulpo");
}

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return GetCurrentDirectoryStr();
  return std::filesystem::path(std::string(buf, size_t(n))).parent_path().string();
}

TProgram::TProgram(TStartupOptions options) : options_(std::move(options)) {}

TProgram::~TProgram() {
  preview::UnregisterPreviewer();
  // The main window goes first so that nothing it shows outlives the data it shows.
  if (main_) main_->SetMenu(nullptr);
  main_.reset();
  if (dtaMod) dtaMod->CloseAll();
  mod_.reset();
  repcon_.reset();
  qry3_.reset();
  qry_.reset();
  splash_.reset();
  frmAbout = nullptr;
  temp_.reset();
  DefaultSession().SetKeepConnections(false);
  DefaultSession().DropConnections();
}

void TProgram::Progress(const std::string& text) {
  progress_.push_back(text);
  if (splash_) splash_->ShowProgress(text);
}

void TProgram::ConfigureEngine() {
  TTabraEngine& engine = DefaultEngine();
  engine.SetActive(false);
  engine.SetMaxTableBlobBufferCount(kBufferCount);
  engine.SetMaxTableBlobBufferSize(kBufferSize);
  engine.SetMaxTableDataBufferCount(kBufferCount);
  engine.SetMaxTableDataBufferSize(kBufferSize);
  engine.SetMaxTableIndexBufferCount(kBufferCount);
  engine.SetMaxTableIndexBufferSize(kBufferSize);
  TTabraSession& session = DefaultSession();
  session.SetActive(true);
  session.AddPassword(TablePassword);
  session.AddPassword(SecondTablePassword());
  // The program's own bound on lock waits, and the notice while it waits.
  lockWaits_ = std::make_unique<TLockWaitNotice>();
}

void TProgram::Start() {
  // 1-2. Version, directories.
  ProgramVersion = kProgramVersion;
  ProgramDir = options_.ProgramDir.empty() ? ExecutableDirectory() : options_.ProgramDir;
  DataPath = options_.DataDir.empty() ? GetCurrentDirectoryStr() : options_.DataDir;
  while (DataPath.size() > 1 && DataPath.back() == '/') DataPath.pop_back();
  // 3. Fixed date and time formats for the whole run.
  TFormatSettings& fs = Application().FormatSettings();
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.DateSeparator = '/';
  fs.ShortTimeFormat = "hh:mm";
  // 4. A lock file left from another day goes before any table opens.
  ResetStaleLockFile(DataPath + "/tabra.lck", [] { DefaultSession().DropConnections(); });
  // 5. Unhandled exceptions are reported into the data directory.
  SetErrorListFile(DataPath + "/ERROR.LST");
  // 6.
  DefaultEngine().SetActive(false);
  DefaultEngine().SetCreateTempTablesInDatabase(true);
  TCursorGuard hourglass;
  // 7. Command line.
  const TCommandLine cmd = ParseCommandLine(options_.Args);
  forceRepair_ = cmd.ForceRepair;
  if (cmd.ForceRepair) DeleteOSFile(DataPath + "/" + VersionFileName);
  if (cmd.Resize) SettingsBlock[slot::ResizeOption] = Variant(true);
  // 8.
  Application().Title = kApplicationTitle;
  // 9. The main window (its creation handler runs now) and the database module.
  main_ = TForm::Create<TfrmMain>();
  Application().MainForm = main_.get();
  // A folder whose path leaves no room for the company's files is refused before anything is
  // made in it, whether the company is new there or opened.
  if (const std::string tooLong = CompanyFolderTooLongMessage(DataPath); !tooLong.empty()) {
    MessageDlg(tooLong, TMsgDlgType::Error, mbOK);
    RequestTerminate();
    return;
  }
  RegisterPreferCommand();
  temp_ = std::make_unique<TdtaTemp>();
  // Reports sent to the screen open the preview window; one printed from it is noted for the
  // report dialogs.
  preview::RegisterPreviewer({.OnPrinted = [] { SettingsBlock[slot::PreviewPrinted] = Variant(true); }});
  // 10-11. Engine buffers, session passwords.
  ConfigureEngine();
  // 12-13. Developer mode and the stored version.
  DeveloperMode = FileThere(DataPath + "/" + kDeveloperMarker);
  DeveloperModeParent = FileThere(ParentDirectory(DataPath) + "/" + kDeveloperMarker);
  const std::string stored =
      DeveloperMode ? ProgramVersion : ReadVersionFile(DataPath + "/" + VersionFileName);
  versionChanged_ = VersionChanged(stored, ProgramVersion, forceRepair_);
  // 14. The splash, painted once.
  splash_ = TForm::Create<TfrmAbout>();
  frmAbout = splash_.get();
  splash_->lblVersion.SetCaption(ProgramVersion);
  splash_->Repaint();
  splash_->Show();
  ProcessMessages();
  // A restore that was killed after it had committed is finished before anything opens the data;
  // one killed before that leaves the company as it was and its staging folder goes.
  FinishInterruptedRestore(DataPath);
  // 15-16. Private directory and the four databases.
  const std::string privateDir =
      PrivateDirFor(DeveloperMode, DataPath, GetProcessTempDirectory());
  DefaultSession().SetPrivateDir(privateDir);
  temp_->SetDirectories(DataPath, ProgramDir);
  // 17. The private directory, one level.
  {
    // Two workstations starting at once may both find it missing: whoever makes it, it is there.
    std::error_code ec;
    const std::filesystem::path dir(OSPath(privateDir));
    std::filesystem::create_directory(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
      MessageDlg("Unable to create temporary directory " + privateDir, TMsgDlgType::Error, mbOK);
    }
  }
  // 18. Missing tables, and the code tables and report templates the program ships for a
  // company that lacks them (a company's first start, the sample company's included; its own
  // templates are never replaced).
  if (versionChanged_) {
    company::CreateMissingTables(DataPath);
    company::CopyMissingCodeTables(ProgramDir, DataPath);
    CopyMissingReportTemplates(ProgramDir, DataPath);
  }
  // 19-21. Query modules, scratch tables, table module.
  Progress("Creating Queries ...");
  qry_ = std::make_unique<TdtaQry>();
  qry3_ = std::make_unique<TdtaQry3>();
  Progress("Creating Temporary Files ...");
  if (!AllocateTempTables("start")) {
    MessageDlg(SNoTempFiles, TMsgDlgType::Warning, mbOK);
    RequestTerminate();
  }
  Progress("Creating Common Data Module ...");
  mod_ = std::make_unique<TdtaMod>();
  // 22-23. The version path.
  if (versionChanged_) RunVersionPath();
  // 24-29.
  SettingsBlock[slot::DataDir] = Variant(DataPath);
  Progress("Opening Report Files ...");
  repcon_ = std::make_unique<TfrmRepcon>(nullptr, qry_.get(), qry3_.get());
  AccessGranted = true;
  Progress("Initialising Data Files...");
  if (versionPathFailed_) splash_->Hide();
  ProcessMessages();
  MainLoopStarted = true;
}

void TProgram::RunVersionPath() {
  versionPathRan_ = true;
  // 22. Every table test-opened (and repaired where needed), then brought to the current layout;
  // the check writes its texts into the splash's status line. A failure stops the start with
  // "version.chk" unwritten, so the next start runs the whole check again.
  SetTableCheckProgress({.SplashText = [this](const std::string& text) {
    if (splash_) splash_->ShowProgress(text);
  }});
  try {
    CheckTablesAndUpgrade(true, forceRepair_, false);
  } catch (const std::exception&) {
    SetTableCheckProgress({});
    // The engine's own text goes to the report file, for support; the user is told where.
    const std::string place =
        ErrorListPlaceText(AppendErrorReport(std::current_exception(), "ProgramStartup.CheckTablesAndUpgrade"));
    MessageDlg(SDataFilesNotUpgraded + (place.empty() ? "" : "\r\n\r\n" + place), TMsgDlgType::Error, mbOK);
    versionPathFailed_ = true;
    RequestTerminate();
    return;
  }
  SetTableCheckProgress({});
  // 23.
  Progress("Opening Data Files ...");
  if (OpenTables("all", true, true)) {
    WriteVersionFile(DataPath + "/" + VersionFileName, ProgramVersion);
    if (OpenTables("all", false, false)) return;
  }
  versionPathFailed_ = true;
  RequestTerminate();
}

namespace {

// Writes the main window once start-up has settled: after its first showing, or while the login
// dialog of the first showing waits. The program runs on; whoever asked for the picture ends it.
class TScreenshotTimer {
 public:
  TScreenshotTimer(TQtFrontEnd& ui, std::string path) : ui_(ui), path_(std::move(path)) {
    timer_.SetInterval(2000);
    timer_.OnTimer = [this](TUiComponent&) { Fire(); };
    timer_.SetEnabled(true);
  }

 private:
  void Fire() {
    if (!frmMain || !frmMain->Visible()) return;
    timer_.SetEnabled(false);
    if (RunReported("screenshot", [this] { ui_.SaveScreenshot(*frmMain, path_); })) {
      std::printf("Screenshot written: %s\n", path_.c_str());
      std::fflush(stdout);
    }
  }

  TQtFrontEnd& ui_;
  std::string path_;
  TTimer timer_{"tmrScreenshot"};
};

}  // namespace

int ProgramStartup(int argc, char** argv) {
  TStartupOptions options;
  for (int i = 0; i < argc; ++i) options.Args.emplace_back(argv[i]);
  TQtFrontEnd ui;
  // Whatever escapes a handler the front end runs is reported as the menu commands' failures.
  Application().OnException = [](const std::exception_ptr& error) { ReportUnhandled(error, "Event handler"); };
  TProgram program(std::move(options));
  if (!RunReported("ProgramStartup", [&] { program.Start(); })) return 1;
  std::unique_ptr<TScreenshotTimer> screenshot;
  if (const char* path = std::getenv("TALLOBREMO_SCREENSHOT"); path && *path) {
    screenshot = std::make_unique<TScreenshotTimer>(ui, path);
  }
  return ui.Run();
}

}  // namespace tb::shell
