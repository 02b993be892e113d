// The shell's test kit: a program directory and a company directory in a temporary folder, the
// scripted front end, and the real start-up (TProgram) run on them, as often as a test restarts
// the program. The program directory holds the installation's own tables; the company directory
// starts empty, as a new company does, unless the test fills it first or asks for MakeNewCompany.
//
// Making the installation's tables and a company's first start are the slow part of a test, so
// each is done once per test program and its result copied: the installation into every
// test's program directory, the first-started company (and what that start wrote into the
// program directory) by MakeNewCompany, for tests whose subject is not the first start itself.
//
//   class StartupTest : public tb::shell::TProgramTest {};
//   TEST_F(StartupTest, ...) {
//     Start();                       // start-up up to the message loop
//     LogInOnShow();                 // the login dialog the first showing opens
//     ShowMainWindow();              // the first showing
//     ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/scripted.h"
#include "shell/startup.h"

namespace tb::shell {

class TProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Start-up on the directories with that command line (the program path first).
  TProgram& Start(std::vector<std::string> args = {"tallobremo"});
  // Ends the run (frees what start-up made, stops the engine) so the next Start is a new run.
  void Stop();
  // Leaves in the (still empty) directories what a first Start and Stop on them leaves: the
  // company with every table, its code tables, templates and version file, and the installation
  // with the company listed. Copied from one such start made once per test program.
  void MakeNewCompany();
  TProgram& Program() { return *program_; }
  TScriptedFrontEnd& Ui() { return *ui_; }

  // Shows the main window: its first showing runs.
  void ShowMainWindow();
  // Answers the next login dialog with the supervisor's name and password; a first login with
  // the default password chooses newPassword. With cancel, the dialog is cancelled.
  void AnswerLogin(const std::string& password = "a", const std::string& newPassword = "secret9",
                   bool cancel = false);
  // Writes the developer marker into the company directory.
  void SetDeveloperMode();

  // One statement on the company directory (a program need not be running).
  void Exec(const std::string& sql, const TSqlArgs& args = {});
  // The first column of the first row, as text ('' without a row).
  std::string Scalar(const std::string& sql, const TSqlArgs& args = {});
  // Every row of one column, as text.
  std::vector<std::string> Column(const std::string& sql, const std::string& field);

  const std::string& DataDir() const { return dataDir_; }
  // Points the fixture (the next Start and the statements) at another company directory.
  void SetDataDir(const std::string& dir) { dataDir_ = dir; }
  const std::string& ProgramDir() const { return programDir_; }
  std::string ReadFile(const std::string& name) const;  // a file of the company directory
  bool FileThere(const std::string& name) const;

 private:
  TTestTempDir root_;
  std::string dataDir_, programDir_;
  std::unique_ptr<TScriptedFrontEnd> ui_;
  std::unique_ptr<TProgram> program_;
  // The session's private directory before the test: a start-up points it into this test's
  // folders, which go with the test.
  std::string privateDirBefore_;
  // The working directory before the test: start-up and some commands stand the process in the
  // company's folder, which goes with the test; the cases after it (and the programs they start)
  // must find a working directory.
  std::filesystem::path cwdBefore_;
};

}  // namespace tb::shell
