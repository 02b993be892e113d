// The screen test kit: a real company directory made by the real creation routine, the engine
// and its default session started, the shared data modules created and pointed at it, and the
// scripted front end installed, so that a screen's test needs a few lines of set-up:
//
//   class SalesdetTest : public tb::TCompanyTest {};
//   TEST_F(SalesdetTest, SavingAnInvoicePostsItsLedgerRows) {
//     ASSERT_TRUE(tb::OpenTables("sales, salesdet", true, false));
//     TfrmSalesdet form(nullptr);
//     Ui().Type(*form.edtInvno, "INV001");
//     ...
//     EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
//   }
//
// What a fixture gives, in this order (each test starts afresh):
//   - InitialiseGlobals(); a scripted front end installed (failures of unanswered asks go to
//     ADD_FAILURE);
//   - a temporary program directory and company directory, both holding every company table
//     (CreateMissingTables; the program directory's colist, cosele, conames and mdaccess are
//     the installation's own), copied from one template made once per test program;
//   - ProgramDir, DataPath, DataDir (slot 99), ProgramVersion and the module switches set;
//   - the table password registered with the default session, the engine's buffer limits as
//     start-up sets them, dtaTemp pointed at the directories, the query modules (when linked)
//     and dtaMod created;
//   - with Options::FirstRun: AllocateTempTables("start") and OpenTables("all") then
//     OpenTables("all", false) as start-up does after a version change, so the first-run rows
//     are in place and every table is closed again; the messages of that start are cleared.
// The directories a set of options gives are made once per test program: the first test with
// those options runs the whole start on a company of its own, whose directories, once that
// company is torn down, become the template the tests with the same options copy. Each test
// then makes again what the start leaves in memory by running the same routines on its copy
// (they find their rows in place and write nothing) and by restoring the report variable the
// first run alone sets; the tests thus start from what a first run of their own would leave.
// Tear-down closes everything, frees the modules, drops the connections, stops the engine and
// removes the directories.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scripted.h"

namespace tb {

class TdtaTemp;
class TdtaMod;

struct TCompanyOptions {
  // Write the first-run rows (open "all" and close it again) before the test runs.
  bool FirstRun = true;
  // Module switches set before the first run.
  bool GlModule = true, DebtorsModule = true, CreditorsModule = true, StockModule = true,
       GstModule = true, DebtorConsignment = true, CreditorConsignment = true;
  // Rows of the program directory's module catalogue mdaccess (module, proc True); the
  // supervisor the first run creates gets every one of them.
  std::vector<std::string> CatalogueModules = {"1000100", "5000015", "5000020", "9999900"};
  // Copy the template of these options (see above); false writes the catalogue rows and runs
  // the first run on this company itself, as the template's maker does.
  bool ShareTemplate = true;
  // The company directory, made by the fixture (its parent must exist; a small file system of
  // the test's own, smalldisk.h); empty: "company" beside the program directory.
  std::string CompanyDirectory;
};

// The options of a company whose tables are still empty (no first run).
inline TCompanyOptions WithoutFirstRun() {
  TCompanyOptions options;
  options.FirstRun = false;
  return options;
}

class TCompanyFixture {
 public:
  explicit TCompanyFixture(TCompanyOptions options = {});
  ~TCompanyFixture();
  TCompanyFixture(const TCompanyFixture&) = delete;
  TCompanyFixture& operator=(const TCompanyFixture&) = delete;

  // Absolute paths without a trailing slash.
  const std::string& DataDir() const { return dataDir_; }
  const std::string& ProgramDir() const { return programDir_; }
  TScriptedFrontEnd& Ui() { return *ui_; }
  TdtaTemp& Temp();
  TdtaMod& Mod();

  // Rows of a table of the company directory through a fresh query ("select count(*) ...").
  int RowCount(const std::string& table);
  // The first column of the first row of a select, as text ('' when no row).
  std::string Scalar(const std::string& sql);
  // Runs one SQL statement or script on "MyData".
  void Exec(const std::string& sql);

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<TScriptedFrontEnd> ui_;
  std::string root_, dataDir_, programDir_;
};

// GoogleTest fixture over TCompanyFixture; override Options() to change the defaults.
class TCompanyTest : public ::testing::Test {
 protected:
  void SetUp() override { company_ = std::make_unique<TCompanyFixture>(Options()); }
  void TearDown() override { company_.reset(); }
  virtual TCompanyOptions Options() const { return {}; }

  TCompanyFixture& Company() { return *company_; }
  TScriptedFrontEnd& Ui() { return company_->Ui(); }

 private:
  std::unique_ptr<TCompanyFixture> company_;
};

}  // namespace tb
