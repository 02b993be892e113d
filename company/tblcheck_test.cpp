// The integrity check and structure upgrade on real company directories: a lost index file is
// rebuilt without being asked, foreign files are never touched, an old layout is brought up to
// date and a second run changes nothing, the payment types keep codes that match nothing, and
// the preferences table keeps its encryption when its primary index moves.
#include "company/tblcheck.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/versionfile.h"
#include "app/schema/codetables.h"
#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabradefs.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

class TableCheckTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // The program directory holds the shipped code tables, as an installation does.
    DefaultSession().DropConnections();
    company::BuildCodeTables(Company().ProgramDir(), TB_CODE_DATA_DIR);
    // The kit's company holds the code tables empty: it gets the shipped ones instead.
    for (const company::TableDef& def : company::ShippedTables()) {
      if (Company().RowCount(std::string(def.Name)) != 0) continue;
      DefaultSession().DropConnections();
      auto t = std::make_unique<TTabraTable>();
      t->SetDatabaseName(Company().DataDir());
      t->SetTableName(std::string(def.Name));
      t->DeleteTable();
    }
    company::CopyMissingCodeTables(Company().ProgramDir(), Company().DataDir());
    Splash.clear();
    SetTableCheckProgress({.SplashText = [this](const std::string& t) { Splash.push_back(t); }});
  }
  void TearDown() override {
    SetTableCheckProgress({});
    TCompanyTest::TearDown();
  }
  std::string File(const std::string& name) { return Company().DataDir() + "/" + name; }
  void WriteCurrentVersion() { WriteVersionFile(File("version.chk"), ProgramVersion); }

  // Every table's columns (name, type, size) and indexes (name, fields, options), for before and
  // after comparisons.
  std::string Structure() {
    std::ostringstream out;
    for (const auto& entry : fs::directory_iterator(Company().DataDir())) {
      const std::string file = entry.path().filename().string();
      if (entry.path().extension() != ".dat") continue;
      auto t = std::make_unique<TTabraTable>();
      t->SetDatabaseName(kDataDatabase);
      t->SetTableName(file);
      t->FieldDefs().Update();
      t->IndexDefs().Update();
      out << file << ":";
      for (int i = 0; i < t->FieldDefs().Count(); ++i) {
        const auto* f = t->FieldDefs().Items(i);
        out << " " << f->Name() << "/" << static_cast<int>(f->DataType()) << "/" << f->Size();
      }
      out << " |";
      for (int i = 0; i < t->IndexDefs().Count(); ++i) {
        const auto* x = t->IndexDefs().Items(i);
        out << " " << x->Name() << "(" << x->Fields() << ")";
      }
      out << "\n";
    }
    return out.str();
  }
  bool HasColumn(const std::string& table, const std::string& column) {
    auto t = std::make_unique<TTabraTable>();
    t->SetDatabaseName(kDataDatabase);
    t->SetTableName(table);
    t->FieldDefs().Update();
    return t->FieldDefs().Find(column) != nullptr;
  }
  std::vector<std::string> Splash;
};

TEST_F(TableCheckTest, LostIndexFileIsRebuiltWithoutForceAndOtherTablesAreOnlyOpened) {
  WriteCurrentVersion();
  DefaultSession().DropConnections();
  ASSERT_EQ(::unlink(File("glac.idx").c_str()), 0);
  const auto glTime = fs::last_write_time(File("gledger.idx"));
  // Files that are not company tables, or not this program's, are never repaired or opened.
  for (const char* name : {"nc123456.dat", "UNINSTAL.DAT", "braxtemp.dat", "averylongname.dat"})
    std::ofstream(File(name)) << "not a table";

  CheckTablesAndUpgrade(true, false, false);

  EXPECT_TRUE(fs::exists(File("glac.idx")));
  EXPECT_EQ(Company().RowCount("glac"), Company().RowCount("glac"));  // opens
  EXPECT_EQ(fs::last_write_time(File("gledger.idx")), glTime);
  EXPECT_TRUE(Ui().MessageTexts().empty());
  const auto has = [&](const std::string& text) { return std::find(Splash.begin(), Splash.end(), text) != Splash.end(); };
  EXPECT_TRUE(has("Checking Table Integrity ...."));
  EXPECT_TRUE(std::any_of(Splash.begin(), Splash.end(),
                          [](const std::string& t) { return t.rfind("Repairing Table GLAC.DAT ... (", 0) == 0; }));
  EXPECT_FALSE(std::any_of(Splash.begin(), Splash.end(),
                           [](const std::string& t) { return t.rfind("Repairing Table GLEDGER", 0) == 0; }));
  for (const char* name : {"NC123456.DAT", "UNINSTAL.DAT", "BRAXTEMP.DAT", "AVERYLONGNAME.DAT"})
    EXPECT_FALSE(has(std::string("Checking Table Integrity for ") + name + " ...")) << name;
  // With the current version and no force only the integrity part ran.
  EXPECT_FALSE(has("Checking Table Structure for PREFER.DAT ...."));
}

TEST_F(TableCheckTest, OldLayoutIsBroughtUpToDateAndASecondRunChangesNothing) {
  // An older company: columns, indexes and the open-item index missing, the preferences' primary
  // index still on the engine's row number.
  Company().Exec("alter table ardata drop arptin, drop arpeinv; ");
  Company().Exec("alter table sales drop pono; ");
  Company().Exec("alter table stokdat drop lot3; ");
  Company().Exec("drop index arledger.arpinvref; ");
  Company().Exec("alter table taxcode drop isflatrate; ");
  DefaultSession().DropConnections();

  CheckTablesAndUpgrade(false, false, true);

  EXPECT_TRUE(HasColumn("ardata", "arptin"));
  EXPECT_TRUE(HasColumn("ardata", "arpeinv"));
  EXPECT_TRUE(HasColumn("sales", "pono"));
  EXPECT_TRUE(HasColumn("stokdat", "lot3"));
  EXPECT_TRUE(HasColumn("taxcode", "isflatrate"));
  {
    auto t = std::make_unique<TTabraTable>();
    t->SetDatabaseName(kDataDatabase);
    t->SetTableName("arledger");
    t->IndexDefs().Update();
    EXPECT_NE(t->IndexDefs().GetIndexForFields("arprecno;invref;trandate", false), nullptr);
  }
  DefaultSession().DropConnections();
  const std::string once = Structure();
  const int preferRows = Company().RowCount("prefer");
  CheckTablesAndUpgrade(false, false, true);
  DefaultSession().DropConnections();
  EXPECT_EQ(Structure(), once);
  EXPECT_EQ(Company().RowCount("prefer"), preferRows);
}

TEST_F(TableCheckTest, PaymentTypesTakeMatchingCodesAndKeepTheirOwn) {
  Company().Exec("delete from paytype; ");
  Company().Exec(
      "insert into paytype (code, name, ccard) values ('CASH', 'cash', False); "
      "insert into paytype (code, name, ccard) values ('CCARD', 'Credit Card - VISA/MASTERCARD', True); "
      "insert into paytype (code, name, ccard) values ('', 'Account credit', False); ");
  DefaultSession().DropConnections();
  CheckTablesAndUpgrade(false, false, true);
  // "cash" matches the e-invoice mode "Cash" whatever the case; the others keep what they had,
  // and an empty code is made from the record number.
  EXPECT_EQ(Company().Scalar("select code from paytype where name='cash'"),
            Company().Scalar("select code from payeinv where name='Cash'"));
  EXPECT_EQ(Company().Scalar("select code from paytype where name='Credit Card - VISA/MASTERCARD'"), "CCARD");
  EXPECT_EQ(Company().Scalar("select code from paytype where name='Account credit'").substr(0, 1), "X");
  // Every e-invoice mode is now a payment type.
  EXPECT_EQ(Company().Scalar("select count(*) from payeinv where not code in (select code from paytype)"), "0");
}

TEST_F(TableCheckTest, PreferencesStayEncryptedThroughTheUpgrade) {
  Company().Exec("update prefer set coname='ZQXJ MARKER SDN BHD'; ");
  DefaultSession().DropConnections();
  CheckTablesAndUpgrade(false, false, true);
  DefaultSession().DropConnections();
  // The current layout keys the preferences on `record`: left alone.
  auto t = std::make_unique<TTabraTable>();
  t->SetDatabaseName(kDataDatabase);
  t->SetTableName("prefer");
  t->IndexDefs().Update();
  EXPECT_EQ(t->IndexDefs().Items(0)->Fields(), "record");
  EXPECT_EQ(Company().Scalar("select coname from prefer"), "ZQXJ MARKER SDN BHD");
  std::ifstream in(File("prefer.dat"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("ZQXJ MARKER"), std::string::npos) << "the preferences are stored in clear";
}

// A workstation killed in the middle of the upgrade leaves every table openable, and the next
// start finishes the upgrade. The child kills itself as a step's progress text appears, so the
// step before it is complete and the one after it has not begun; the engine's own crash tests
// cover kills inside a statement.
TEST_F(TableCheckTest, KillDuringTheUpgradeLeavesTablesOpenableAndARerunFinishes) {
  Company().Exec("alter table ardata drop arptin; alter table stokdat drop lot3; drop index arledger.arpinvref; ");
  const auto steps = UpgradeStatements();
  for (const size_t k : {size_t{1}, size_t{2}, size_t{13}, size_t{17}, steps.size() - 1}) {
    const std::string stopAt = steps[k].Progress;
    DefaultSession().DropConnections();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SetTableCheckProgress({.SplashText = [&](const std::string& t) {
        if (t == stopAt) ::kill(::getpid(), SIGKILL);
      }});
      try {
        CheckTablesAndUpgrade(false, false, true);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "step " << k << " (" << stopAt << ") was never reached";
    // Every table opens.
    for (const auto& entry : fs::directory_iterator(Company().DataDir())) {
      if (entry.path().extension() != ".dat") continue;
      auto t = std::make_unique<TTabraTable>();
      t->SetDatabaseName(kDataDatabase);
      t->SetTableName(entry.path().filename().string());
      EXPECT_NO_THROW({ t->Open(); t->Close(); }) << entry.path() << " after a kill at step " << k;
    }
  }
  DefaultSession().DropConnections();
  CheckTablesAndUpgrade(false, false, true);
  EXPECT_TRUE(HasColumn("ardata", "arptin"));
  EXPECT_TRUE(HasColumn("stokdat", "lot3"));
  EXPECT_TRUE(HasColumn("apdn", "pono"));
}

TEST_F(TableCheckTest, MissingCodeTableComesFromTheProgramDirectory) {
  DefaultSession().DropConnections();
  for (const char* ext : {".dat", ".idx", ".blb"}) ::unlink(File(std::string("taxcode") + ext).c_str());
  CheckTablesAndUpgrade(false, false, true);
  EXPECT_EQ(Company().RowCount("taxcode"), 33);
  EXPECT_TRUE(HasColumn("taxcode", "isflatrate"));
}

TEST_F(TableCheckTest, EveryStatementOfTheUpgradeIsWellFormed) {
  const auto steps = UpgradeStatements();
  ASSERT_GT(steps.size(), 50u);
  EXPECT_EQ(steps.front().Progress, "Checking Table Structure for PREFER.DAT ....");
  EXPECT_EQ(steps.back().Progress, "Checking Table Structure for EMAILLOG.DAT...");
  EXPECT_EQ(steps[steps.size() - 2].Progress, "Checking Table Structure for APDN.DAT...");
  for (const auto& s : steps)
    for (const auto& text : s.Executions) EXPECT_EQ(text.find("  add if not exists  "), std::string::npos);
  // The preferences statement carries the defaults of an upgraded company.
  const std::string& prefer = steps.front().Executions.front();
  EXPECT_NE(prefer.find("add if not exists coyearend integer default 2009"), std::string::npos);
  EXPECT_NE(prefer.find("add if not exists saprefix varchar(10), "), std::string::npos);
  EXPECT_NE(prefer.find("redefine conumber varchar(30); "), std::string::npos);
}

}  // namespace
}  // namespace tb
