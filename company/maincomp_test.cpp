// The company list window on real company directories: selecting the current directory changes
// nothing, a hidden entry is refused, a switch whose log-in fails puts everything back, a switch
// with a log-in works in the new directory, the current company cannot be deleted from the list,
// and the list does not close while entries have no valid company name.
#include "company/maincomp.h"

#include <gtest/gtest.h>

#include "app/data/dtatemp.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/access.h"
#include "app/services/sqlrun.h"
#include "app/schema/codetables.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// Each test starts with one company name and one entry, CUR, which points at the directory the
// program is already in. Tests add their own entries and drive the window through Run.
class CompanyListTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Connections are dropped before the code tables in the program directory are built anew.
    DefaultSession().DropConnections();
    company::BuildCodeTables(Company().ProgramDir(), TB_CODE_DATA_DIR);
    Prg("delete from colist");
    Prg("delete from cosele");
    // The doubled apostrophe is SQL quoting; the stored name has one and so equals the text that
    // Add passes as a parameter.
    Prg("insert into cosele (coname) values ('AH CHONG''S TRADING')");
    corecno_ = std::stoi(PrgScalar("select record from cosele"));
    Add("CUR", Company().DataDir(), false);
  }
  void Prg(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  }
  std::string PrgScalar(const std::string& sql) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql);
    q->Open();
    return q->Eof() ? "" : q->Fields().Fields(0)->AsString();
  }
  // A negative corecno stands for the valid one from SetUp; a number such as 999 makes an entry
  // that points at no company name.
  void Add(const std::string& code, const std::string& dir, bool hide, int32_t corecno = -1) {
    Prg("insert into colist (cocode, yearend, corecno, coname, dirname, hide) values (:c, 2025, :r, :n, :d, :h)",
        {{"c", Variant(code)},
         {"r", Variant(corecno < 0 ? corecno_ : corecno)},
         {"n", Variant(std::string("AH CHONG'S TRADING"))},
         {"d", Variant(dir)},
         {"h", Variant(hide)}});
  }
  // Runs the window; script acts on it while it is shown.
  TModalResult Run(int32_t tag, const std::function<void(TfrmMaincomp&)>& script) {
    // The script runs inside ShowModal. If it leaves no modal result, Close is clicked, so that a
    // test cannot hang in the open window.
    Ui().OnModal("frmMaincomp", [&](TForm& f) {
      auto& w = static_cast<TfrmMaincomp&>(f);
      script(w);
      if (w.ModalResult() == TModalResult::None) Ui().Click(w.cmdCancel);
    });
    TfrmMaincomp w;
    // Set before showing, because FormShow reads the tag to choose the mode.
    w.SetTag(tag);
    return w.ShowModal();
  }
  bool Goto(TfrmMaincomp&, const std::string& code) {
    // Moves the shared query that the window itself uses, so its Current() returns this row
    // afterwards.
    return FindSharedQuery("qryColist")->Locate("cocode", Variant(code), {});
  }
  int32_t corecno_ = 0;
  TTestTempDir other_;
};

TEST_F(CompanyListTest, SelectingTheCurrentDirectoryChangesNothing) {
  const std::string before = DataPath;
  EXPECT_EQ(Run(kSelectCompany, [&](TfrmMaincomp& w) {
              ASSERT_TRUE(Goto(w, "CUR"));
              Ui().Click(w.cmdSelect);
            }),
            TModalResult::Cancel);
  EXPECT_EQ(DataPath, before);
  // No message either: choosing the current company is not treated as a mistake.
  EXPECT_TRUE(Ui().MessageTexts().empty());
}

TEST_F(CompanyListTest, HiddenEntryIsRefused) {
  Add("HID", other_ / "hidden", true);
  // Manage mode is needed here, since select mode filters the hidden entry out and Goto would not
  // find it.
  Run(kManageCompanies, [&](TfrmMaincomp& w) {
    ASSERT_TRUE(Goto(w, "HID"));
    Ui().Click(w.cmdSelect);
  });
  EXPECT_EQ(Ui().MessageTexts().front(), "Hidden company data cannot be selected");
}

TEST_F(CompanyListTest, TheHideColumnIsACheckBoxNotAWord) {
  Run(kManageCompanies, [&](TfrmMaincomp& w) {
    const int hide = w.grdGrid.ColumnByField("hide");
    ASSERT_GE(hide, 0);
    EXPECT_EQ(w.grdGrid.Column(hide).EditKind, TGridEditKind::CheckBox);
    EXPECT_FALSE(w.grdGrid.Editable()) << "shown, never ticked here";
  });
}

TEST_F(CompanyListTest, FailedLogInAfterASwitchPutsEverythingBack) {
  Add("NEW", other_ / "newco", false);
  const std::string dataPath = DataPath, dir = dtaTemp->dbaData.Directory(), name = CompanyDisplayName;
  // A marker value: a switch empties this slot, so finding B1 afterwards shows that the snapshot
  // was put back.
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string("B1"));
  // Cancelling the log-in makes the access check fail after the databases have already moved.
  Ui().OnModal("frmAccess", [&](TForm& f) { Ui().Click(static_cast<TfrmAccess&>(f).cmdCancel); });
  // Cancel comes from the closing click in Run; the failed switch itself leaves the window open.
  EXPECT_EQ(Run(kSelectCompany, [&](TfrmMaincomp& w) {
              ASSERT_TRUE(Goto(w, "NEW"));
              Ui().Click(w.cmdSelect);
            }),
            TModalResult::Cancel);
  EXPECT_EQ(DataPath, dataPath);
  EXPECT_EQ(dtaTemp->dbaData.Directory(), dir);
  EXPECT_EQ(CompanyDisplayName, name);
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchId].AsString(), "B1");
}

TEST_F(CompanyListTest, SwitchWithALogInWorksInTheNewDirectory) {
  const std::string target = other_ / "newco";
  Add("NEW", target, false);
  // Creates the directory and its tables ahead of the switch, so there is a place to store the
  // user who logs in.
  ASSERT_TRUE(CompanyDirectoryOperation(0, false, "", target, kCompanyAdd));
  {
    auto q = NewQuery("Default", kTempDataDatabase);
    SetQuerySql(*q, "insert into mnpsmain (name, password, access, override, modules) values ('ahchong', 'Secret', 9, "
                    "True, '')");
    // The temporary database is moved to the target before the statement runs, so the user lands
    // in the new company's table and not in the current one.
    dtaTemp->dbaTempdata.Close();
    dtaTemp->dbaTempdata.SetDirectory(target);
    q->ExecSQL();
  }
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string("B1"));
  // Tab after each entry leaves the field, as a user would, before OK is clicked.
  Ui().OnModal("frmAccess", [&](TForm& f) {
    auto& a = static_cast<TfrmAccess&>(f);
    Ui().Type(a.edtName, "ahchong");
    Ui().Press(a.edtName, VK_TAB);
    Ui().Type(a.edtPassword, "Secret");
    Ui().Press(a.edtPassword, VK_TAB);
    Ui().Click(a.cmdOK);
  });
  EXPECT_EQ(Run(kSelectCompany, [&](TfrmMaincomp& w) {
              ASSERT_TRUE(Goto(w, "NEW"));
              Ui().Click(w.cmdSelect);
            }),
            TModalResult::OK);
  EXPECT_EQ(DataPath, target);
  EXPECT_EQ(OSPath(dtaTemp->dbaData.Directory()), target);
  EXPECT_EQ(CompanyDisplayName, "AH CHONG'S TRADING");
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchId].AsString(), "") << "the old company's batch is not current";
}

TEST_F(CompanyListTest, CurrentCompanyCannotBeDeletedAndInvalidNamesKeepTheListOpen) {
  Run(kManageCompanies, [&](TfrmMaincomp& w) {
    ASSERT_TRUE(Goto(w, "CUR"));
    Ui().Click(w.cmdDelete);
  });
  EXPECT_EQ(Ui().MessageTexts().front(), "Cannot delete record whose directory you are currently in");
  Ui().ClearMessages();
  Add("BAD1", other_ / "b1", false, 999);
  Add("BAD2", other_ / "b2", false, 998);
  // The text must be changed as well; with the valid name still there, FormCloseQuery would find
  // its number and repair both entries.
  Prg("update colist set coname='NO SUCH NAME' where corecno>=998");
  Run(kManageCompanies, [&](TfrmMaincomp& w) {
    Ui().Click(w.cmdCancel);
    // The refused close resets the result to None. The numbers are then corrected, so the closing
    // click in Run succeeds.
    EXPECT_EQ(w.ModalResult(), TModalResult::None);
    Prg("update colist set corecno=:r where corecno>=998", {{"r", Variant(corecno_)}});
  });
  // Two invalid entries, hence the plural "names".
  EXPECT_EQ(Ui().MessageTexts().front(), "Please correct the invalid company names found");
}

}  // namespace
}  // namespace tb
