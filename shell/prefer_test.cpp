// The preferences window through the scripted front end on a real company: its field checks as
// tables, its save (gates, changed columns only, one transaction, a retried save after a failure,
// the settings block after the commit, the enciphered password) and a second real process that
// draws an invoice number while the window is open.
#include "shell/prefer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "documents/documentsscreens.h"
#include "documents/srchmsic.h"
#include "shell/testing/preferfixture.h"
#include "app/services/numbering.h"
#include "app/schema/schema.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"

namespace tb::shell {
namespace {

constexpr const char* kChildDirVariable = "TB_PREFER_CHILD_DIR";

class PreferTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    PrepareSavableCompany(Company());
    TfrmPrefer::BeforeStatement = nullptr;
  }
  void TearDown() override {
    TfrmPrefer::BeforeStatement = nullptr;
    TCompanyTest::TearDown();
  }
  void Press(TControl& control) {
    ShowPageOf(control);
    Ui().Click(control);
  }
  std::string Prefer(const std::string& column) { return Company().Scalar("select " + column + " from prefer"); }
  // Puts the text into a field as the user would and leaves it.
  void Enter(TfrmPrefer& f, TControl& field, const std::string& text) {
    ShowPageOf(field);
    Ui().Focus(field);
    if (auto* edit = dynamic_cast<TCustomEdit*>(&field)) edit->SetText(text);
    Ui().Focus(f.cmdNext);
  }
};

// The preferences of a company as its first run writes them, untouched.
class ShippedPreferTest : public TCompanyTest {};

TEST_F(ShippedPreferTest, TheFirstRunRowsPassTheCompanyPagesChecks) {
  TfrmPrefer f;
  f.Show();
  f.CheckAllFields();
  for (TControl* field : std::initializer_list<TControl*>{&f.edtConumber, &f.edtCotel1, &f.edtCotel2, &f.edtCofax,
                                                          &f.edtCoemail, &f.edtCowebsite, &f.edtCocontact}) {
    EXPECT_FALSE(f.IsMarked(*field)) << field->Name() << ": " << field->Hint();
  }
}

// --- Field checks ------------------------------------------------------------------------------

TEST_F(PreferTest, TheCompanysIdentityTakesNoMoreThanItsColumnsKeep) {
  TfrmPrefer f;
  f.Show();
  const struct {
    TEdit* field;
    size_t kept;
  } cases[] = {{&f.edtConumber, 30}, {&f.edtCoadd1, 50}, {&f.edtCocontact, 50}};
  for (const auto& c : cases) {
    ShowPageOf(*c.field);
    Ui().Focus(*c.field);
    c.field->SelectAll();
    Ui().Type(*c.field, std::string(80, 'K'));
    EXPECT_EQ(c.field->Text(), std::string(c.kept, 'K')) << c.field->Name();
  }
}

TEST_F(PreferTest, AgeingOutOfOrderMarksThePeriodLeftAndEqualNeighboursPass) {
  TfrmPrefer f;
  f.Show();
  const struct {
    int Third;
    bool Marked;
  } cases[] = {{45, true}, {60, false}};
  for (const auto& c : cases) {
    f.spnAge2.SetValue(60);
    f.spnAge4.SetValue(90);
    f.spnAge5.SetValue(120);
    Enter(f, f.spnAge3, std::to_string(c.Third));
    EXPECT_EQ(f.IsMarked(f.spnAge3), c.Marked) << c.Third;
    EXPECT_EQ(f.spnAge3.Hint(), c.Marked ? SAgeingOrder : "");
    EXPECT_EQ(f.cmdOK.Enabled(), !c.Marked);
    EXPECT_EQ(f.InvalidFieldCount(), c.Marked ? 1 : 0);  // the count is the fields marked now
  }
}

TEST_F(PreferTest, GlCodeTypeRefusedInDebtorsControlAcceptedInSales) {
  TfrmPrefer f;
  f.Show();
  const struct {
    TEdit* Edit;
    const char* Code;
    const char* Message;
  } cases[] = {
      {&f.edtDefdrctrl, "200-000", SNotDebtorsControl},
      {&f.edtDefsales, "200-000", ""},
      {&f.edtDefdrctrl, "300-000", ""},
      {&f.edtDefsales, "300-000", SNoControlCode},
      {&f.edtDefcrctrl, "400-000", ""},
      {&f.edtDefsales, "999-999", SCodeInvalid},
  };
  for (const auto& c : cases) {
    c.Edit->SetText(c.Code);  // checked on every change
    EXPECT_EQ(c.Edit->Hint(), c.Message) << c.Edit->Name() << " " << c.Code;
    EXPECT_EQ(f.IsMarked(*c.Edit), *c.Message != 0);
  }
  EXPECT_EQ(f.GlNameLabel(f.edtDefsales)->Caption(), SCodeInvalid);
  f.edtDefsales.SetText("500-000");
  EXPECT_EQ(f.GlNameLabel(f.edtDefsales)->Caption(), "Sales");
}

TEST_F(PreferTest, LogLinesAndReminderRefreshChecks) {
  TfrmPrefer f;
  f.Show();
  if (!f.chkLoguser.Checked()) Press(f.chkLoguser);  // maximum lines are open only with logging on
  EXPECT_TRUE(f.spnLoglines.Enabled());
  f.spnLoglines.SetValue(20);
  Enter(f, f.spnClearlog, "25");
  EXPECT_EQ(f.spnClearlog.Hint(), SClearLinesTooBig);
  Enter(f, f.spnLoglines, "20");
  EXPECT_EQ(f.spnLoglines.Hint(), SMaxLinesTooSmall);
  EXPECT_FALSE(f.IsMarked(f.spnClearlog));  // leaving one clears the other's mark
  Enter(f, f.spnLoglines, "25");
  EXPECT_FALSE(f.IsMarked(f.spnLoglines));
  EXPECT_EQ(f.InvalidFieldCount(), 0);

  const struct {
    const char* Text;
    bool Valid;
  } cases[] = {{"1", false}, {"2", false}, {"301", false}, {"0", true}, {"3", true}, {"300", true}};
  for (const auto& c : cases) {
    Enter(f, f.edtRmdrefresh, c.Text);
    EXPECT_EQ(f.IsMarked(f.edtRmdrefresh), !c.Valid) << c.Text;
    EXPECT_EQ(f.edtRmdrefresh.Hint(), c.Valid ? "" : SValueInvalid);
  }
  Enter(f, f.edtRmdrefresh, "");
  EXPECT_EQ(f.edtRmdrefresh.Text(), "0");
}

TEST_F(PreferTest, BatchProcessingStaysOnWhileAModuleHasTwoBatchIds) {
  Company().Exec("update prefer set batches=True");
  Company().Exec("insert into batch (module, batchid) values ('TSTA', 'B1')");
  Company().Exec("insert into batch (module, batchid) values ('TSTB', 'B1')");
  {
    TfrmPrefer f;
    f.Show();
    Press(f.chkBatches);
    EXPECT_FALSE(f.IsMarked(f.chkBatches));  // one batch ID per module
  }
  Company().Exec("insert into batch (module, batchid) values ('TSTA', 'B2')");
  TfrmPrefer f;
  f.Show();
  Press(f.chkBatches);
  EXPECT_TRUE(f.IsMarked(f.chkBatches));
  EXPECT_EQ(f.chkBatches.Hint(), SBatchesInUse);
  EXPECT_FALSE(f.cmdOK.Enabled());
  Press(f.chkBatches);  // ticked again
  EXPECT_FALSE(f.IsMarked(f.chkBatches));
  EXPECT_TRUE(f.cmdOK.Enabled());
}

TEST_F(PreferTest, ModuleSwitchesOffHideTheirNumberingRowsAndGroups) {
  SettingsBlock[slot::QuotationsOn] = Variant(false);
  SettingsBlock[slot::SalesOrdersOn] = Variant(false);
  SettingsBlock[slot::PurchaseOrdersOn] = Variant(false);
  DebtorConsignmentOn = false;
  CreditorConsignmentOn = false;
  TfrmPrefer f;
  f.Show();
  for (const char* stem : {"inv", "cn", "dn", "cdn", "rct", "jv", "pc", "pv", "ot", "sa"}) {
    EXPECT_TRUE(f.NumberRow(stem)->Next->Visible()) << stem;
  }
  for (const char* stem : {"qt", "ord", "csn", "csnsale", "csnretn", "pos", "po", "csncretn", "csncsale"}) {
    EXPECT_FALSE(f.NumberRow(stem)->Next->Visible()) << stem;
  }
  // The shown rows close up: debit note follows credit note directly.
  EXPECT_EQ(f.NumberRow("dn")->Next->Top() - f.NumberRow("cn")->Next->Top(),
            f.NumberRow("cn")->Next->Top() - f.NumberRow("inv")->Next->Top());
  EXPECT_FALSE(f.grpSalesinv.Visible());
  EXPECT_FALSE(f.grpPurinv.Visible());
  EXPECT_EQ(f.grpGeneral.Top(), 6);
  EXPECT_FALSE(f.tabStockbal.TabVisible());
  EXPECT_FALSE(f.grpGst.Visible());
}

TEST_F(PreferTest, PurchaseOrdersAloneShowTheirGroupAtTheTop) {
  SettingsBlock[slot::QuotationsOn] = Variant(false);
  SettingsBlock[slot::PurchaseOrdersOn] = Variant(true);
  TfrmPrefer f;
  f.Show();
  EXPECT_FALSE(f.grpSalesinv.Visible());
  EXPECT_TRUE(f.grpPurinv.Visible());
  EXPECT_EQ(f.grpPurinv.Top(), 6);
  EXPECT_GT(f.grpGeneral.Top(), f.grpPurinv.Top());
  EXPECT_TRUE(f.NumberRow("po")->Next->Visible());
}

TEST_F(PreferTest, UntickingEinvoicingJudgesTheFieldsAsDisabled) {
  TfrmPrefer f;
  f.Show();
  Press(f.chkCoeinv);  // on, with TIN, I/C and passport empty
  EXPECT_TRUE(f.IsMarked(f.edtCopassportno));
  EXPECT_EQ(f.edtCopassportno.Hint(), SEinvoiceIdentity);
  EXPECT_TRUE(f.IsMarked(f.edtCobusidesc));
  EXPECT_EQ(f.InvalidFieldCount(), 2);
  Press(f.chkCoeinv);  // off again: the fields are disabled and right
  EXPECT_FALSE(f.edtCotin.Enabled());
  EXPECT_EQ(f.InvalidFieldCount(), 0);
  EXPECT_TRUE(f.cmdOK.Enabled());
}

TEST_F(PreferTest, TheMsicSearchChoosesTheCompanysCode) {
  documents::RegisterDocumentScreens();
  Company().Exec("insert into indcode (code, name) values ('ZZ901', 'Growing of test maize')");
  TfrmPrefer f;
  f.Show();
  Press(f.chkCoeinv);
  EXPECT_EQ(f.spdSrchmsic.Hint(), "Search MSIC table for code");
  ASSERT_TRUE(f.spdSrchmsic.Enabled());
  Ui().OnModal("frmSrchmsic", [&](TForm& form) {
    auto& search = static_cast<documents::TfrmSrchmsic&>(form);
    Ui().Type(search.edtWords, "TEST MAIZE");
    Ui().Click(search.cmdSearch);
    Ui().Press(search.grdMsic, VK_RETURN);
  });
  Press(f.spdSrchmsic);
  EXPECT_TRUE(Ui().AllAnswersUsed());
  ASSERT_GE(f.cboComsicrecno.ItemIndex(), 0);
  EXPECT_EQ(f.cboComsicrecno.Text().substr(0, 7), "ZZ901  ");
}

TEST_F(PreferTest, NextWrapsOverTheShownPagesAndEnterNeverSaves) {
  TfrmPrefer f;
  f.Show();
  std::vector<std::string> pages;
  for (int i = 0; i < 8; ++i) {
    Ui().Click(f.cmdNext);
    pages.push_back(f.pgcPrefer.ActivePage()->Caption());
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"GL Codes", "Source Docs", "Email", "Control", "E-Invoicing",
                                             "Miscellaneous", "Company", "GL Codes"}));
  f.pgcPrefer.SetActivePage(&f.tabCompany);
  Ui().Focus(f.edtConumber);
  f.edtConumber.SetText("999");
  Ui().Type(f.edtConumber, "\r");
  EXPECT_NE(f.ActiveControl(), &f.edtConumber);  // Enter moved on
  EXPECT_EQ(Prefer("conumber"), "123456-A");
  EXPECT_EQ(f.ModalResult(), TModalResult::None);
}

// --- Save ------------------------------------------------------------------------------------

TEST_F(PreferTest, AnUntestedMailPortChangeRefusesAndWritesNothing) {
  TfrmPrefer f;
  f.Show();
  Enter(f, f.edtEmailsmtpport, "587");
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SEmailNotTested});
  EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabEmail);
  EXPECT_EQ(Prefer("emailport"), "25");
  EXPECT_FALSE(FormSaved);
}

TEST_F(PreferTest, ServerDashSavesWithoutTestAndStoresUntested) {
  Company().Exec("update prefer set emailtested=True");
  TfrmPrefer f;
  f.Show();
  Enter(f, f.edtEmailsvr, "-");
  Enter(f, f.edtEmailsmtpport, "587");
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(FormSaved);
  EXPECT_EQ(Prefer("emailsvr"), "-");
  EXPECT_EQ(Prefer("emailport"), "587");
  EXPECT_EQ(Prefer("emailtested"), "False");
  FormSaved = false;
}

TEST_F(PreferTest, EinvoicingWithoutTinIcOrPassportOrMsicIsRefused) {
  Company().Exec("update prefer set cobusidesc='Trading', comsicrecno=0");
  TfrmPrefer f;
  f.Show();
  Press(f.chkCoeinv);
  // TIN, I/C and passport all empty: the field is marked and Save refuses.
  EXPECT_EQ(f.edtCopassportno.Hint(), SEinvoiceIdentity);
  EXPECT_FALSE(f.cmdOK.Enabled());
  f.cmdOKClick();  // as a click that got through would
  EXPECT_EQ(Prefer("coeinv"), "False");
  // With a TIN but no MSIC code the save's own gate speaks.
  Enter(f, f.edtCotin, "C2584563200");
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SEinvoiceIncomplete});
  EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabCompany);
  EXPECT_EQ(Prefer("coeinv"), "False");
  EXPECT_EQ(Prefer("cotin"), "");
}

// Save's key with a wrong field on another page: that page comes up, the caret goes into the
// field and the line under the form says why; nothing is saved.
TEST_F(PreferTest, SavesKeyHeldBackByAFieldOnAnotherPageShowsAndNamesIt) {
  Company().Exec("update prefer set cobusidesc='Trading'");
  TfrmPrefer f;
  f.Show();
  Press(f.chkCoeinv);
  ASSERT_FALSE(f.cmdOK.Enabled());
  Ui().Click(f.cmdNext);
  ASSERT_NE(f.pgcPrefer.ActivePage(), &f.tabEinvoice);
  Ui().Press(f, 'V', ssAlt);
  EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabEinvoice);
  ASSERT_NE(f.ActiveControl(), nullptr);
  EXPECT_TRUE(f.IsMarked(*f.ActiveControl())) << f.ActiveControl()->Name();
  ASSERT_NE(f.FieldMessageLine(), nullptr);
  EXPECT_TRUE(f.FieldMessageLine()->Visible());
  EXPECT_TRUE(f.FieldMessageLine()->Caption().ends_with(SEinvoiceIdentity)) << f.FieldMessageLine()->Caption();
  EXPECT_EQ(Prefer("coeinv"), "False");
  EXPECT_EQ(f.ModalResult(), TModalResult::None);
}

// E-mail blank on the first page and Save's key on "Control": the first page comes up with the
// caret in E-mail and the line under the form names it, whether the user emptied the field (Save
// held back) or the company was stored without one (Save enabled, its checks refuse); nothing
// is saved.
TEST_F(PreferTest, SavesKeyOnAnotherPageBringsUpTheBlankFieldOfTheFirstPage) {
  for (const bool storedBlank : {false, true}) {
    SCOPED_TRACE(storedBlank ? "stored without an e-mail" : "e-mail emptied");
    Company().Exec(storedBlank ? "update prefer set coemail=''" : "update prefer set coemail='accounts@example.com'");
    TfrmPrefer f;
    f.Show();
    if (!storedBlank) Enter(f, f.edtCoemail, "");
    ASSERT_EQ(f.cmdOK.Enabled(), storedBlank);
    f.pgcPrefer.UserSelectPage(f.tabControl.PageIndex());
    ASSERT_EQ(f.pgcPrefer.ActivePage(), &f.tabControl);
    Ui().Press(f, 'V', ssAlt);
    EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabCompany);
    EXPECT_EQ(f.ActiveControl(), &f.edtCoemail);
    ASSERT_NE(f.FieldMessageLine(), nullptr);
    EXPECT_TRUE(f.FieldMessageLine()->Visible());
    EXPECT_EQ(f.FieldMessageLine()->Caption(), "E-Mail: Field cannot be blank");
    EXPECT_EQ(Prefer("coemail"), storedBlank ? "" : "accounts@example.com") << "nothing saved";
    EXPECT_EQ(f.ModalResult(), TModalResult::None);
    EXPECT_FALSE(FormSaved);
    f.SetFieldsChanged(false);
  }
}

TEST_F(PreferTest, AFailureInTheThirdUpdateRollsBackAndASecondSaveWritesAgain) {
  SettingsBlock[slot::DecimalPlaces] = Variant(int32_t(2));
  TfrmPrefer f;
  f.Show();
  Enter(f, f.edtConumber, "777777-X");      // statement 1
  Enter(f, f.edtCodesignate, "Manager");    // statement 2
  Enter(f, f.spnDecplaces, "3");            // statement 3
  Enter(f, f.edtCotin, "C2584563200");      // statement 4
  TfrmPrefer::BeforeStatement = [](int statement) {
    if (statement == 3) throw std::runtime_error("injected failure");
  };
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SPreferSaveFailed});
  EXPECT_EQ(Prefer("conumber"), "123456-A");
  EXPECT_EQ(Prefer("codesignate"), "Director");
  EXPECT_EQ(Prefer("decplaces"), "2");
  EXPECT_EQ(SettingsBlock[slot::DecimalPlaces].AsInteger(), 2);  // refreshed only after a commit
  EXPECT_FALSE(FormSaved);
  EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabCompany);

  TfrmPrefer::BeforeStatement = nullptr;
  Ui().ClearMessages();
  Ui().Click(f.cmdOK);  // the retried save writes
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(FormSaved);
  EXPECT_EQ(Prefer("conumber"), "777777-X");
  EXPECT_EQ(Prefer("codesignate"), "Manager");
  EXPECT_EQ(Prefer("decplaces"), "3");
  EXPECT_EQ(Prefer("cotin"), "C2584563200");
  EXPECT_EQ(SettingsBlock[slot::DecimalPlaces].AsInteger(), 3);
  FormSaved = false;
}

TEST_F(PreferTest, SavingWithLoggingSwitchedOnWritesTheChangeRow) {
  SettingsBlock[slot::UserLogOn] = Variant(false);
  Company().Exec("update prefer set loguser=False");
  const int before = Company().RowCount("userlog");
  TfrmPrefer f;
  f.Show();
  Press(f.chkLoguser);
  Ui().Click(f.cmdOK);
  EXPECT_TRUE(FormSaved);
  EXPECT_EQ(Company().RowCount("userlog"), before + 1);
  EXPECT_EQ(Company().Scalar("select action from userlog where action='CHGPREFER'"), "CHGPREFER");
  EXPECT_TRUE(SettingsBlock[slot::UserLogOn].AsBoolean());
  FormSaved = false;
}

TEST_F(PreferTest, TheMailPasswordIsStoredEnciphered) {
  TfrmPrefer f;
  f.Show();
  Enter(f, f.edtEmailsvr, "-");
  Enter(f, f.edtEmailpass, "Secret-Pass-123");
  Ui().Click(f.cmdOK);
  ASSERT_TRUE(FormSaved);
  const std::string stored = Prefer("emailpass");
  EXPECT_EQ(stored.find("Secret"), std::string::npos);
  EXPECT_EQ(DecipherMailPassword(stored), "Secret-Pass-123");
  TfrmPrefer again;
  again.Show();
  EXPECT_EQ(again.edtEmailpass.Text(), "Secret-Pass-123");
  FormSaved = false;
}

TEST_F(PreferTest, ANarrowPasswordColumnOfAnOlderDirectoryIsWidenedBeforeTheCipherIsWritten) {
  Company().Exec("alter table prefer redefine emailpass varchar(30)");
  TfrmPrefer f;
  f.Show();
  Enter(f, f.edtEmailsvr, "-");
  Enter(f, f.edtEmailpass, "A-Password-Of-30-Characters!!!");
  Ui().Click(f.cmdOK);
  ASSERT_TRUE(FormSaved);
  EXPECT_EQ(DecipherMailPassword(Prefer("emailpass")), "A-Password-Of-30-Characters!!!");
  FormSaved = false;
}

// The child: draws one invoice number from the company directory named by the environment.
TEST(PreferChildProcess, DrawsAnInvoiceNumber) {
  const char* dir = std::getenv(kChildDirVariable);
  if (dir == nullptr) GTEST_SKIP() << "run by PreferTest as a second process";
  DefaultSession().Open();
  DefaultSession().AddPassword(company::CompanyTablePassword());
  TTabraDatabase db;
  db.SetDatabaseName("MyData");
  db.SetDirectory(dir);
  db.Open();
  EXPECT_EQ(DrawDocumentNumber("INV"), "IV00041");
  db.Close();
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
}

TEST_F(PreferTest, AnInvoiceNumberTakenByAnotherProcessMeanwhileSurvivesTheSave) {
  TfrmPrefer f;
  f.Show();
  Enter(f, f.edtConumber, "888888-Y");
  // Another workstation draws invoice 41 while the window is open.
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kChildDirVariable, Company().DataDir().c_str(), 1);
    for (const char* v : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) unsetenv(v);
    execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=PreferChildProcess.DrawsAnInvoiceNumber", nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(Prefer("nextinvno"), "42");
  Ui().Click(f.cmdOK);
  EXPECT_TRUE(FormSaved);
  EXPECT_EQ(Prefer("conumber"), "888888-Y");
  EXPECT_EQ(Prefer("nextinvno"), "42");  // not written back as 41
  FormSaved = false;
}

// Two workstations on one company open the preferences: this one types a new company number;
// the other one (a real second process) runs the statement and commits; then this one saves.
TEST_F(PreferTest, APreferenceChangedAtAnotherWorkstationIsNotOverwrittenAndTheOthersSurvive) {
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    const char* Conumber;  // as stored after the save
    const char* Coadd1;
  } cases[] = {
      {"the company number too", "update prefer set conumber='999999-Z'", SRecordChangedElsewhere, "999999-Z",
       "1 Jalan Satu"},
      // A column this save does not write: the other's change stays and the save goes through.
      {"the address", "update prefer set coadd1='2 Jalan Dua'", "", "777777-X", "2 Jalan Dua"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Company().Exec("update prefer set conumber='123456-A', coadd1='1 Jalan Satu'");
    Ui().ClearMessages();
    FormSaved = false;
    TfrmPrefer f;
    f.Show();
    Enter(f, f.edtConumber, "777777-X");
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f.cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(Prefer("conumber"), c.Conumber);
    EXPECT_EQ(Prefer("coadd1"), c.Coadd1);
    EXPECT_EQ(FormSaved, message.empty());
    if (message.empty()) continue;
    // The window shows the preferences as stored; typed again over them, the number saves.
    EXPECT_FALSE(f.FieldsChanged());
    EXPECT_EQ(f.edtConumber.Text(), "999999-Z");
    EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabCompany);
    Ui().ClearMessages();
    Enter(f, f.edtConumber, "777777-X");
    Ui().Click(f.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_TRUE(FormSaved);
    EXPECT_EQ(Prefer("conumber"), "777777-X");
  }
  FormSaved = false;
}

}  // namespace
}  // namespace tb::shell
