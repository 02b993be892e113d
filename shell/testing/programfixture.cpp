/*
 * Runs the real start-up on throwaway directories and lets a test query what the run leaves
 * behind. SetUp saves the process-wide state that a run changes and fills the program directory.
 * Start ends the previous run before it builds a new TProgram on the two paths, and Stop takes
 * that program down before it stops the engine. The statement helpers open their own query on
 * dataDir_, so they follow the directory and not the running program. The slow results sit in one
 * shared folder, made on first use through function-level statics.
 */
#include "shell/testing/programfixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/data/settings.h"
#include "app/services/access.h"
#include "app/schema/codetables.h"
#include "app/schema/companytables.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "shell/commands.h"
#include "shell/main.h"
#include "shell/startrules.h"

namespace tb::shell {

namespace {

// The test program's own folder for what its tests share; removed when the program ends (a
// forked child's exit leaves it to the parent).
std::string Shared(const std::string& name) {
  struct TShared {
    // Held by pointer because a plain member would be destroyed, and the folder with it, when a
    // forked child exits too.
    TTestTempDir* Dir = new TTestTempDir;
    pid_t Owner = ::getpid();
    ~TShared() {
      if (::getpid() == Owner) delete Dir;
    }
  };
  static TShared shared;
  return *shared.Dir / name;
}

// Everything in `from` into `to` (which exists), files of the same name replaced.
void CopyInto(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

// The installation's tables, made once: the company list tables and the code tables the build made.
const std::string& Installation() {
  // The lambda runs on the first successful call and later calls return the stored path. If it
  // throws, the static stays unset and the next call tries again.
  static const std::string dir = [] {
    const std::string d = Shared("program");
    ::mkdir(d.c_str(), 0777);
    company::CreateMissingTables(d);
    company::CopyMissingCodeTables(TB_PROGRAM_DIR, d);
    return d;
  }();
  return dir;
}

}  // namespace

void TProgramTest::MakeNewCompany() {
  const std::string made = Shared("started");
  const std::string madeData = made + "/company", madeProgram = made + "/program";
  static bool started = false;
  if (!started) {
    // Clears what an attempt that threw halfway left behind, since started is set only after Stop
    // has returned.
    std::filesystem::remove_all(made);
    ::mkdir(made.c_str(), 0777);
    ::mkdir(madeData.c_str(), 0777);
    ::mkdir(madeProgram.c_str(), 0777);
    CopyInto(Installation(), madeProgram);
    // Start reads the directories from the fixture, so the members point at the shared folder for
    // this one run and are put back before the copying.
    const std::string data = dataDir_, program = programDir_;
    dataDir_ = madeData;
    programDir_ = madeProgram;
    Start();
    Stop();
    dataDir_ = data;
    programDir_ = program;
    started = true;
  }
  CopyInto(madeData, dataDir_);
  CopyInto(madeProgram, programDir_);
  // A company listed while the first start ran is listed by this directory.
  auto q = NewQuery("Default", programDir_);
  // The match is on the full path, so rows that list other directories stay as they are.
  SetQuerySql(*q, "update colist set dirname=:cNew where dirname=:cOld",
              {{"cNew", Variant(dataDir_)}, {"cOld", Variant(madeData)}});
  q->ExecSQL();
}

void TProgramTest::SetUp() {
  // Both saved values are read before any Start can change them; TearDown puts them back.
  cwdBefore_ = std::filesystem::current_path();
  InitialiseGlobals();
  privateDirBefore_ = DefaultSession().PrivateDir();
  ui_ = std::make_unique<TScriptedFrontEnd>();
  // ADD_FAILURE is not fatal: the test is marked as failed but runs on to its end.
  ui_->SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  ResetTerminateRequest();
  ClearCommands();
  dataDir_ = root_.Path() + "/company";
  programDir_ = root_.Path() + "/program";
  ::mkdir(dataDir_.c_str(), 0777);
  ::mkdir(programDir_.c_str(), 0777);
  DefaultSession().SetActive(true);
  DefaultSession().AddPassword(TablePassword);
  CopyInto(Installation(), programDir_);
}

void TProgramTest::TearDown() {
  // The program goes first, while the front end and the globals it ran with still exist.
  Stop();
  // The next test of this program must not keep working tables in a folder that is gone.
  DefaultSession().SetPrivateDir(privateDirBefore_);
  ClearCommands();
  ui_.reset();
  FinaliseGlobals();
  std::error_code ec;
  // The error_code overload keeps a failed return to the old directory from throwing out of
  // TearDown.
  std::filesystem::current_path(cwdBefore_, ec);
}

// The returned reference lasts until the next Start or Stop, which destroys the program.
TProgram& TProgramTest::Start(std::vector<std::string> args) {
  Stop();
  InitialiseGlobals();
  program_ = std::make_unique<TProgram>(TStartupOptions{std::move(args), programDir_, dataDir_});
  program_->Start();
  return *program_;
}

// Also works when no program exists, as in the first Start of a test. A test must check
// TerminateRequested() before calling this, because the request is reset here for the next run.
void TProgramTest::Stop() {
  program_.reset();
  DefaultSession().SetKeepConnections(true);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
  ResetTerminateRequest();
}

void TProgramTest::ShowMainWindow() { program_->MainForm().Show(); }

// Only queues the answers, so call it before ShowMainWindow. The handler runs after this function
// has returned, which is why it copies password and cancel.
void TProgramTest::AnswerLogin(const std::string& password, const std::string& newPassword,
                               bool cancel) {
  TScriptedFrontEnd& ui = *ui_;
  ui.OnModal("frmAccess", [&ui, password, cancel](TForm& form) {
    auto& access = static_cast<TfrmAccess&>(form);
    if (cancel) {
      ui.Click(access.cmdCancel);
      return;
    }
    ui.Focus(access.edtName);
    ui.Type(access.edtName, "a");
    ui.Press(access.edtName, VK_TAB);
    ui.Type(access.edtPassword, password);
    ui.Press(access.edtPassword, VK_TAB);
    ui.Click(access.cmdOK);
  });
  // Queued only when the prompts for a new password will come. An answer left over, for example
  // after a cancelled login, would make AllAnswersUsed() false.
  if (!cancel && password == "a") {
    ui.AnswerInput(newPassword);
    ui.AnswerInput(newPassword);
  }
}

void TProgramTest::SetDeveloperMode() {
  std::ofstream(dataDir_ + "/" + kDeveloperMarker) << "\n";
}

void TProgramTest::Exec(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery("Default", dataDir_);
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}

std::string TProgramTest::Scalar(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery("Default", dataDir_);
  SetQuerySql(*q, sql, args);
  q->Open();
  const std::string v = q->Eof() ? std::string() : q->Fields()[0]->AsString();
  q->Close();
  return v;
}

std::vector<std::string> TProgramTest::Column(const std::string& sql, const std::string& field) {
  auto q = NewQuery("Default", dataDir_);
  SetQuerySql(*q, sql);
  q->Open();
  std::vector<std::string> out;
  for (q->First(); !q->Eof(); q->Next()) out.push_back(q->FieldByName(field)->AsString());
  q->Close();
  return out;
}

// A missing file reads as an empty string; use FileThere to tell the two apart. Binary mode keeps
// the \r\n that tests compare.
std::string TProgramTest::ReadFile(const std::string& name) const {
  std::ifstream in(dataDir_ + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TProgramTest::FileThere(const std::string& name) const {
  struct stat st {};
  return ::stat((dataDir_ + "/" + name).c_str(), &st) == 0;
}

}  // namespace tb::shell
