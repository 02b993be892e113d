// The users window, the user form, the rights editor and the module list on a real company
// through the scripted front end: names unique without regard to case, passwords stored as
// salted hashes, users in use kept, the signature file found through the OS layer's mapping,
// the rights text written in catalogue order with the server-only modules dropped, the last
// user able to manage users and rights kept, and "modlist.txt" with its ledger rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "app/forms/testing/nextentry.h"
#include "app/forms/testing/refusedsave.h"
#include "app/services/passwords.h"
#include "company/tblcheck.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "shell/chdmod.h"
#include "shell/module.h"
#include "shell/userdet.h"
#include "shell/users.h"

namespace tb::shell {
namespace {

// Each test gets a company of its own with one user logged on. The helpers write and read mnpsmain
// by SQL, past the forms, so that a test can compare what a form shows with what is stored.
class UserScreensTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    // The four codes from 5000060 to 5000095 are the ones HiddenCatalogueModules keeps from an
    // ordinary company; they must be in the catalogue for a test to show that they are not
    // offered.
    o.CatalogueModules = {"2007005", "2007100", "2007300", "5000060", "5000065", "5000070",
                          "5000095", "6000000", "6000005", "6000007", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    // The user with the lowest record number is taken as the supervisor and put into the globals
    // as the one logged on. This needs the company, so the base set-up runs first.
    supervisor_ = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    CurrentUserRecord = supervisor_;
    CurrentUserName = Company().Scalar("select name from mnpsmain where record=" + std::to_string(supervisor_));
    SettingsBlock[slot::UserLogOn] = Variant(true);
  }
  void TearDown() override {
    // The shared list is closed while the company still exists. The drive mapping is set back as
    // well, so that the folder chosen by the signature test does not carry over to another test.
    OpenQueries("mnpsmain", false);
    SetDriveRoot('C', "/");
    TCompanyTest::TearDown();
  }
  // The password is stored as the plain text given, without the form's hashing, so a test can tell
  // an untouched column by its old value. The record number is looked up by name, so the name must
  // not be in the table yet.
  int32_t AddUser(const std::string& name, const std::string& modules, const std::string& password = "pw") {
    Company().Exec("insert into mnpsmain (name, password, realname, modules) values ('" + name + "', '" +
                   password + "', 'Real " + name + "', '" + modules + "')");
    return std::stoi(Company().Scalar("select record from mnpsmain where name='" + name + "'"));
  }
  // Gives "" when the record is gone as well as when the column is empty; the tests of deleted
  // users rely on this.
  std::string Column(const std::string& column, int32_t record) {
    return Company().Scalar("select " + column + " from mnpsmain where record=" + std::to_string(record));
  }
  TTabraQuery& Users() { return *FindSharedQuery("qryMnpsmain"); }
  // The user form over the shared list, shown (not modal) in the mode of the code.
  std::unique_ptr<TfrmUserdet> UserForm(int32_t code, int32_t record = 0) {
    OpenQueries("mnpsmain", true);
    // The form works on the list's current row, so a change needs the list placed first; record 0
    // leaves the list where it opened, which is enough for adding.
    if (record > 0) EXPECT_TRUE(Users().Locate("record", Variant(record), {}));
    auto f = TForm::Create<TfrmUserdet>();
    // The tag carries the add or change code and is set before the form is shown.
    f->SetTag(code);
    f->Show();
    return f;
  }
  // Leaves the field (its check runs) by focusing another one.
  void Leave(TControl& field, TControl& next) {
    // The field must have the focus first, or moving on to the other one would not leave it.
    Ui().Focus(field);
    Ui().Focus(next);
  }
  int32_t supervisor_ = 0;
};

TEST_F(UserScreensTest, ANewNameDifferingOnlyInCaseIsRefused) {
  // The existing name goes in by SQL in small letters, and the form types it in capitals. The
  // refusal has to show in three places: the mark, the hint and the disabled OK button.
  AddUser("admin", "");
  auto f = UserForm(kUserAddCode);
  EXPECT_EQ(f->Caption(), "Adding User's Data (Count: 1)");
  f->edtName.SetText("ADMIN");
  Leave(f->edtName, f->edtRealname);
  EXPECT_TRUE(f->IsMarked(f->edtName));
  EXPECT_EQ(f->edtName.Hint(), SUserNameTaken);
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->Close();
}

// The user's own row must not count as a namesake, or a change of case alone could never be saved.
TEST_F(UserScreensTest, RenamingToAnotherCaseOfOnesOwnNamePassesAndKeepsThePassword) {
  const int32_t rec = AddUser("admin", "_2007005_");
  auto f = UserForm(kUserChangeCode, rec);
  EXPECT_EQ(f->Caption(), "Changing User's Data");
  f->edtName.SetText("Admin");
  Leave(f->edtName, f->edtRealname);
  EXPECT_FALSE(f->IsMarked(f->edtName)) << f->edtName.Hint();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Column("name", rec), "Admin");
  EXPECT_EQ(Column("password", rec), "pw") << "no password change: the stored value stays";
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), rec);
}

// Two workstations on one company open the same user for change: this one types a new real name;
// the other one (a real second process) runs the statement and commits; then this one saves.
TEST_F(UserScreensTest, AUserChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // Message picks the outcome: with a text the save is refused and the form stays open, with "" it
  // goes through and the form closes. Realname and Override are read from the table afterwards, so
  // the deleted user has "" for both.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    const char* Realname, *Override;  // as stored after the save
  } cases[] = {
      {"its override", "update mnpsmain set override=True where name='admin'", SRecordChangedElsewhere, "Real admin",
       "True"},
      {"deleted", "delete from mnpsmain where name='admin'", SRecordDeletedElsewhere, "", ""},
      // Its rights are the rights editor's, not this form's: the change saves and keeps them.
      {"its rights", "update mnpsmain set modules='_2007100_' where name='admin'", "", "Mine", "False"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A case before this one may have left its user behind, and the name must be free for AddUser.
    Company().Exec("delete from mnpsmain where name='admin'");
    const int32_t rec = AddUser("admin", "_2007005_");
    OpenQueries("mnpsmain", false);  // the list opens again with the user
    Ui().ClearMessages();
    auto f = UserForm(kUserChangeCode, rec);
    // The form has read the user and holds an unsaved change before the other process writes, so
    // what it read is out of date by the time OK is clicked.
    f->edtRealname.SetText("Mine");
    Leave(f->edtRealname, f->edtName);
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f->cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(Column("realname", rec), c.Realname);
    EXPECT_EQ(Column("override", rec), c.Override);
    if (message.empty()) {
      // The rights written by the other workstation are still there, so the save of the real name
      // did not write back the "_2007005_" read earlier.
      EXPECT_EQ(Column("modules", rec), "_2007100_");
      EXPECT_FALSE(f->Visible());
      continue;
    }
    EXPECT_TRUE(f->Visible());
    // A refused save drops the typed changes, which is why the Close below needs no answer queued.
    EXPECT_FALSE(f->FieldsChanged());
    // Only a user who still exists can be shown again: "Mine" gives way to the stored name, and
    // the override set elsewhere is ticked.
    if (message == SRecordChangedElsewhere) {
      EXPECT_EQ(f->edtRealname.Text(), "Real admin") << "the user as stored";
      EXPECT_TRUE(f->chkOverride.Checked());
    }
    f->Close();
  }
}

// The next user needs a password: its boxes are marked, but not named under the form, also when
// the user before was saved by Save's key from a later field.
TEST_F(UserScreensTest, ANewUsersPasswordIsStoredAsASaltedHashAndTheFormIsReadyForTheNext) {
  auto f = UserForm(kUserAddCode);
  // Taken before any entry, as the measure for the next one: a message shown under the form would
  // change the height.
  const int height = f->ClientHeight();
  f->edtName.SetText("clerk");
  f->edtRealname.SetText("Clerk One");
  EXPECT_TRUE(f->cmdOK.Enabled()) << "nothing is marked before a field was left";
  f->edtNewpass.SetText("secret");
  Leave(f->edtNewpass, f->edtVerifypass);
  f->edtVerifypass.SetText("secret");
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->edtVerifypass, f->edtName,
                                                  "Adding User's Data (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  const std::string stored = Company().Scalar("select password from mnpsmain where name='clerk'");
  // A salted hash differs from one save to the next, so the stored text cannot be compared with a
  // fixed value. The test checks its form and then that the password matches it.
  EXPECT_TRUE(IsPasswordHash(stored)) << stored;
  EXPECT_TRUE(PasswordMatches("secret", stored));
  EXPECT_EQ(f->Caption(), "Adding User's Data (Count: 2)");
  EXPECT_TRUE(f->IsMarked(f->edtNewpass)) << "the next user needs a password";
  EXPECT_FALSE(f->cmdOK.Enabled());
  // The user's own refusal is still named once the field is left wrong.
  Leave(f->edtNewpass, f->edtVerifypass);
  EXPECT_EQ(formtest::FieldMessageShown(*f), std::string("New: ") + SFieldBlank);
  f->Close();
}

TEST_F(UserScreensTest, ThreeUsersAddedInOneRunAreListedAndTheListReopensOnTheLast) {
  auto users = TForm::Create<TfrmUsers>();
  users->Show();
  // The script is registered before the click on Add, because that click returns only after the
  // modal form has closed. All three users are entered in the same showing of the form.
  Ui().OnModal("frmUserdet", [&](TForm& form) {
    auto& f = static_cast<TfrmUserdet&>(form);
    for (const char* name : {"one", "two", "three"}) {
      f.edtName.SetText(name);
      f.edtRealname.SetText(std::string("Real ") + name);
      f.edtNewpass.SetText("pw");
      Leave(f.edtNewpass, f.edtVerifypass);
      f.edtVerifypass.SetText("pw");
      Leave(f.edtVerifypass, f.edtName);
      Ui().Click(f.cmdOK);
    }
    // The count names the entry being typed, not the users saved: it starts at 1, so after three
    // saves it stands at 4.
    EXPECT_EQ(f.Caption(), "Adding User's Data (Count: 4)");
    Ui().Click(f.cmdCancel);
  });
  Ui().Click(users->cmdAdd);
  for (const char* name : {"one", "two", "three"})
    EXPECT_FALSE(Company().Scalar(std::string("select record from mnpsmain where name='") + name + "'").empty()) << name;
  // The form is left by Cancel on an empty fourth entry, and the list still stands on the third
  // user, the last one saved.
  EXPECT_EQ(Users().FieldByName("name")->AsString(), "three");
  users->Close();
}

TEST_F(UserScreensTest, ChangingAPasswordNeedsTheExistingOneUnlessResetAndStoresTheHash) {
  const int32_t rec = AddUser("boss", "", "old");
  auto f = UserForm(kUserChangeCode, rec);
  // Ticking the box starts a password change; without it the stored password stays, as the
  // renaming test shows.
  Ui().Click(f->chkChgpass);
  f->edtPassword.SetText("wrong");
  Leave(f->edtPassword, f->edtNewpass);
  EXPECT_EQ(f->edtPassword.Hint(), SExistingPasswordWrong);
  // Reset takes away the need for the existing password: the mark goes although "wrong" was never
  // corrected.
  Ui().Click(f->cmdReset);
  EXPECT_FALSE(f->IsMarked(f->edtPassword));
  f->edtNewpass.SetText("new1");
  f->edtVerifypass.SetText("new2");
  // "new2" differs from "new1", and the difference is reported at the second box when it is left.
  Leave(f->edtVerifypass, f->edtSigfile);
  EXPECT_EQ(f->edtVerifypass.Hint(), SVerifyPasswordDiffers);
  f->edtVerifypass.SetText("new1");
  Leave(f->edtVerifypass, f->edtSigfile);
  Ui().Click(f->cmdOK);
  EXPECT_TRUE(PasswordMatches("new1", Column("password", rec)));
  EXPECT_FALSE(PasswordMatches("old", Column("password", rec)));
}

TEST_F(UserScreensTest, AnOlderCompanysNarrowPasswordColumnIsWidenedAndNeverGetsACutHash) {
  // The user table of an older company: a password column of 10 characters.
  OpenQueries("mnpsmain", false);
  // The list is closed and the connections are dropped first, so that nothing of this session
  // holds the table while its column is redefined.
  DefaultSession().DropConnections();
  Company().Exec("alter table mnpsmain redefine password varchar(10)");
  // "old" fits into 10 characters, but a password hash does not.
  const int32_t rec = AddUser("boss", "", "old");
  // The same change is tried before and after the upgrade, so the width of the column is all that
  // differs between the two attempts.
  auto change = [&](const std::string& password) {
    auto f = UserForm(kUserChangeCode, rec);
    Ui().Click(f->chkChgpass);
    f->edtPassword.SetText("old");
    Leave(f->edtPassword, f->edtNewpass);
    f->edtNewpass.SetText(password);
    f->edtVerifypass.SetText(password);
    Leave(f->edtVerifypass, f->edtSigfile);
    Ui().Click(f->cmdOK);
  };
  change("new1");
  EXPECT_EQ(Column("password", rec), "old") << "refused, not cut";
  OpenQueries("mnpsmain", false);  // the upgrade runs at start-up, before anything is open
  DefaultSession().DropConnections();
  CheckTablesAndUpgrade(false, false, true);
  EXPECT_EQ(Column("password", rec), "old") << "the upgrade keeps the row";
  change("new1");
  EXPECT_TRUE(PasswordMatches("new1", Column("password", rec))) << "the user logs in with it";
}

TEST_F(UserScreensTest, SignatureFileIsUpperCasedGivenJpgAndFoundThroughTheDriveMapping) {
  // Drive C now stands for the company's data folder, so "c:\sig\boss" is looked for in its SIG
  // folder.
  SetDriveRoot('C', Company().DataDir());
  auto f = UserForm(kUserChangeCode, supervisor_);
  f->edtSigfile.SetText("c:\\sig\\boss");
  Leave(f->edtSigfile, f->edtName);
  // The added ".jpg" stays in small letters because the text is upper-cased before the ending is
  // put on.
  EXPECT_EQ(f->edtSigfile.Text(), "C:\\SIG\\BOSS.jpg");
  EXPECT_EQ(f->edtSigfile.Hint(), SFileNotFound);
  std::filesystem::create_directory(Company().DataDir() + "/SIG");
  // The file on disk is "boss.jpg" while the field says "BOSS.jpg", so the mapping has to find it
  // without regard to case.
  std::ofstream(Company().DataDir() + "/SIG/boss.jpg") << "x";
  // The text has not changed, yet leaving the field checks it again and clears the mark now that
  // the file exists.
  Leave(f->edtSigfile, f->edtName);
  EXPECT_FALSE(f->IsMarked(f->edtSigfile)) << f->edtSigfile.Hint();
  f->edtSigfile.SetText("");
  Leave(f->edtSigfile, f->edtName);
  EXPECT_FALSE(f->IsMarked(f->edtSigfile)) << "no signature file is allowed";
  // The form asks about the unsaved text on closing, so the answer must be queued before Close.
  Ui().Answer(TModalResult::Yes);  // discard the changes
  f->Close();
}

TEST_F(UserScreensTest, AUserWithLogRowsIsKeptAndAnUnusedOneGoesWithItsLogRow) {
  const int32_t used = AddUser("used", "");
  const int32_t unused = AddUser("unused", "");
  // One log row that names the user is enough to count as use.
  Company().Exec("insert into userlog (userrecno, action) values (" + std::to_string(used) + ", 'LOGIN')");
  auto f = TForm::Create<TfrmUsers>();
  f->Show();
  ASSERT_TRUE(Users().Locate("record", Variant(used), {}));
  Ui().Click(f->cmdDelete);
  // The refusal is the only message and no answer was queued: a user in use is turned down before
  // the delete question is asked.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SUserInUse});
  EXPECT_EQ(Column("name", used), "used");

  Ui().ClearMessages();
  ASSERT_TRUE(Users().Locate("record", Variant(unused), {}));
  // The answer to the delete question is queued before the click, since the click runs the whole
  // delete.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Column("name", unused), "");
  EXPECT_FALSE(Users().Locate("record", Variant(unused), {}));
  // The delete rule names "name" as its log field, so the remarks hold the name and not the real
  // name.
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='DELETE'"), "unused");
  f->Close();
}

TEST_F(UserScreensTest, TheLastUserWhoMayManageUsersAndRightsCanNeitherBeDeletedNorLoseThoseRights) {
  auto f = TForm::Create<TfrmUsers>();
  f->Show();
  ASSERT_TRUE(Users().Locate("record", Variant(supervisor_), {}));
  // The refusal comes from DeleteRefusal in the users window; the second half of the test reaches
  // the same rule through the editor's save.
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SLastSupervisor});
  EXPECT_FALSE(Column("name", supervisor_).empty());

  Ui().ClearMessages();
  // Kept to compare with after the editor closes, because the refused save must leave the column
  // exactly as it was.
  const std::string before = Column("modules", supervisor_);
  Ui().OnModal("frmModule", [&](TForm& form) {
    auto& m = static_cast<TfrmModule&>(form);
    Ui().Click(m.cmdNone);
    Ui().Click(m.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SLastSupervisor});
    // After this refusal the cleared ticks are still unsaved, so Cancel asks. This differs from a
    // refusal over a change made elsewhere, where the editor closes without asking.
    Ui().Answer(TModalResult::Yes);  // discard
    Ui().Click(m.cmdCancel);
  });
  Ui().Click(f->cmdModules);
  EXPECT_EQ(Column("modules", supervisor_), before);
  f->Close();
}

// Opens the editor directly on the shared list, without the users window and its reloads before
// and after.
class ModuleEditorTest : public UserScreensTest {
 protected:
  // Runs the editor for the user; the script works on the shown form.
  void Edit(int32_t record, const std::function<void(TfrmModule&)>& script) {
    OpenQueries("mnpsmain", true);
    // A failed ASSERT leaves only this helper, not the test that called it; the script then does
    // not run and the checks after the call still do.
    ASSERT_TRUE(Users().Locate("record", Variant(record), {}));
    Ui().OnModal("frmModule", [&](TForm& form) { script(static_cast<TfrmModule&>(form)); });
    auto m = TForm::Create<TfrmModule>();
    m->ShowModal();
  }
  // Lists the codes in the order of the editor's rows, so the comparisons check the catalogue
  // order along with the ticks.
  static std::vector<std::string> Allowed(const TfrmModule& m) {
    std::vector<std::string> codes;
    for (const TModuleRight& r : m.Rights())
      if (r.Allow) codes.push_back(r.Module);
    return codes;
  }
};

TEST_F(ModuleEditorTest, TwoRightsOpenTickedAndAreSavedBackInCatalogueOrder) {
  // Stored with the higher code first on purpose: saving without touching a tick must still bring
  // the two into catalogue order.
  const int32_t rec = AddUser("clerk", "_2007300__2007005_");
  Edit(rec, [&](TfrmModule& m) {
    EXPECT_EQ(Allowed(m), (std::vector<std::string>{"2007005", "2007300"}));
    // The groups are still collapsed when OK is clicked, so the rights saved must also include
    // rows that are not on view.
    m.mnuCollapse->Click();
    EXPECT_EQ(m.grdGrid.Row(0).Kind, TGridRowKind::Group);
    EXPECT_FALSE(m.grdGrid.Row(0).Expanded);
    EXPECT_EQ(m.Caption(), "Manage Module Access For Real clerk");
    Ui().Click(m.cmdOK);
  });
  EXPECT_EQ(Column("modules", rec), "_2007005__2007300_");
  // The log row names the user by real name, unlike the row of a delete.
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Manage Module Access'"), "Real clerk");
}

// With no right allowed the stored text is "" and not a lone underscore; the users window marks
// such a user by testing for just that empty text.
TEST_F(ModuleEditorTest, AllowNoneSavesTheEmptyText) {
  const int32_t rec = AddUser("clerk", "_2007005_");
  Edit(rec, [&](TfrmModule& m) {
    Ui().Click(m.cmdNone);
    Ui().Click(m.cmdOK);
  });
  EXPECT_EQ(Column("modules", rec), "");
  EXPECT_TRUE(Users().Locate("record", Variant(rec), {}));
  EXPECT_EQ(Users().FieldByName("modules")->AsString(), "") << "the list shows the new rights";
}

TEST_F(ModuleEditorTest, CloningOneselfIsRefusedAndCloningAnotherCopiesItsStoredRights) {
  const int32_t rec = AddUser("clerk", "_2007005_");
  AddUser("other", "_2007100__2007300_");
  Edit(rec, [&](TfrmModule& m) {
    // The user being edited is left out of the names offered, but the name can still be typed, so
    // the clone button has to refuse it too.
    EXPECT_EQ(std::count(m.cboUsername.Items().begin(), m.cboUsername.Items().end(), "clerk"), 0);
    m.cboUsername.SetText("clerk");
    Ui().Click(m.cmdClone);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SCloneSameUser});
    EXPECT_EQ(Allowed(m), std::vector<std::string>{"2007005"});
    m.cboUsername.SetText("other");
    Ui().Click(m.cmdClone);
    // Cloning replaces the ticks instead of adding to them: 2007005, which only the clerk had, is
    // gone.
    EXPECT_EQ(Allowed(m), (std::vector<std::string>{"2007100", "2007300"}));
    Ui().Click(m.cmdOK);
  });
  EXPECT_EQ(Column("modules", rec), "_2007100__2007300_");
}

// Two workstations on one company: this one opens a user's rights and allows none; the other one
// (a real second process) runs the statement and commits; then this one saves.
TEST_F(ModuleEditorTest, RightsChangedAtAnotherWorkstationAfterTheEditorOpenedAreNotOverwritten) {
  // Shown is compared only when the rights were changed elsewhere; in the other two cases there
  // are no stored rights to show again.
  struct TCase {
    const char* What;
    const char* Sql;       // the other workstation's
    const char* Message;   // "" for none: saved
    const char* Modules;   // as stored after the save
    std::vector<std::string> Shown;  // the ticks after a refusal
  } cases[] = {
      {"its rights", "update mnpsmain set modules='_2007100_' where name='clerk'", SRecordChangedElsewhere,
       "_2007100_", {"2007100"}},
      {"deleted", "delete from mnpsmain where name='clerk'", SRecordDeletedElsewhere, "", {}},
      // The user form's columns are not the editor's: the rights are saved.
      {"its real name", "update mnpsmain set realname='Renamed' where name='clerk'", "", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Company().Exec("delete from mnpsmain where name='clerk'");
    // The log is emptied so that the count at the end belongs to this case alone.
    Company().Exec("delete from userlog");
    const int32_t rec = AddUser("clerk", "_2007005_");
    OpenQueries("mnpsmain", false);  // the list opens again with the user
    Ui().ClearMessages();
    Edit(rec, [&](TfrmModule& m) {
      // All ticks are cleared before the other process writes, so the editor holds a change based
      // on rights that are then out of date.
      Ui().Click(m.cmdNone);
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
      Ui().Click(m.cmdOK);
      const std::string message = c.Message;
      // The rest of the script is for an editor that is still open after a refusal; a save that
      // went through has nothing to cancel.
      if (!formtest::ExpectSaveRefusedWith(m, Ui().MessageTexts(), message)) return;
      if (message == SRecordChangedElsewhere) EXPECT_EQ(Allowed(m), c.Shown) << "the rights as stored";
      Ui().Click(m.cmdCancel);  // closes without asking
    });
    EXPECT_EQ(Column("modules", rec), c.Modules);
    // The modules column reads "" both for the deleted user and for rights saved as none, so the
    // log tells the two apart: one row for a save, none for a refusal.
    const std::string logged = Company().Scalar("select count(*) from userlog where module='Manage Module Access'");
    EXPECT_EQ(logged, std::string(*c.Message == '\0' ? "1" : "0"));
  }
}

TEST_F(ModuleEditorTest, ServerOnlyModulesNeverAppearForAnOrdinaryCompanyAndAreDroppedOnSave) {
  // The stored text holds the four hidden codes, as if they had been granted before. The saved
  // text is built from the rows offered, so they fall out although no tick was touched.
  const int32_t rec = AddUser("clerk", "_2007005__5000060__5000065__5000070__5000095_");
  Edit(rec, [&](TfrmModule& m) {
    std::vector<std::string> offered;
    for (const TModuleRight& r : m.Rights()) offered.push_back(r.Module);
    for (const char* hidden : {"5000060", "5000065", "5000070", "5000095"})
      EXPECT_EQ(std::count(offered.begin(), offered.end(), hidden), 0) << hidden;
    Ui().Click(m.cmdOK);
  });
  EXPECT_EQ(Column("modules", rec), "_2007005_");
}

std::string FileText(const std::string& path) {
  // Binary mode keeps the "\r\n" that the tests expect at the end of the line.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ModuleListTest : public TCompanyTest {
 protected:
  void Run(const std::function<void(TfrmChgmod&)>& script) {
    // The script is registered first, because ShowModal returns only when the script has closed
    // the form; the file can be checked as soon as Run is back.
    Ui().OnModal("frmChgmod", [&](TForm& f) { script(static_cast<TfrmChgmod&>(f)); });
    auto f = TForm::Create<TfrmChgmod>();
    f->ShowModal();
  }
  std::string Path() { return Company().DataDir() + "/modlist.txt"; }
};

TEST_F(ModuleListTest, AllWritesEveryTokenAndNoneWritesGlAlone) {
  Run([&](TfrmChgmod& f) {
    EXPECT_TRUE(f.chkGL.Checked());
    EXPECT_FALSE(f.chkDL.Checked()) << "no file: GL alone";
    Ui().Click(f.cmdAll);
    Ui().Click(f.cmdOK);
  });
  // The file ends the line with "\r\n", while the setting checked next holds the same text without
  // it.
  EXPECT_EQ(FileText(Path()), "_GL_DL_CL_QT_CSN_PO_CSNC_SL_GST_\r\n");
  EXPECT_EQ(SettingsBlock[slot::ModuleList].AsString(), "_GL_DL_CL_QT_CSN_PO_CSNC_SL_GST_");
  // Saving takes effect at once and not only in the file: the flags of the running program follow
  // the new choice, and the second run turns the debtors' flag off again.
  EXPECT_TRUE(DetailModified);
  EXPECT_TRUE(CreditorConsignmentOn);
  Run([&](TfrmChgmod& f) {
    // The second form starts from the file the first one wrote, so CSNC is ticked without a click.
    EXPECT_TRUE(f.chkCsnc.Checked());
    Ui().Click(f.cmdNone);
    // None still leaves the general ledger ticked, so the shortest line is "_GL_" and never an
    // empty one.
    EXPECT_TRUE(f.chkGL.Checked());
    Ui().Click(f.cmdOK);
  });
  EXPECT_EQ(FileText(Path()), "_GL_\r\n");
  EXPECT_FALSE(DebtorsModuleOn);
}

TEST_F(ModuleListTest, QuotationsWithoutTheDebtorsLedgerIsRefusedBeforeAnythingIsWritten) {
  Run([&](TfrmChgmod& f) {
    // On a company without a file only GL is ticked, so adding QT alone breaks the debtors' rule.
    Ui().Click(f.chkQT);
    Ui().Click(f.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDebtorsLedgerNeeded});
    Ui().Click(f.cmdCancel);
  });
  EXPECT_FALSE(std::filesystem::exists(Path()));
  // A line that already breaks a rule is opened as it stands, and the rule is applied only on OK.
  std::ofstream(Path(), std::ios::binary) << "_GL_CSNC_\r\n";
  // Without this the debtors' message of the first run would still be in the list compared below.
  Ui().ClearMessages();
  Run([&](TfrmChgmod& f) {
    EXPECT_TRUE(f.chkCsnc.Checked());
    EXPECT_FALSE(f.chkCsn.Checked());
    Ui().Click(f.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SCreditorsLedgerNeeded});
    Ui().Click(f.cmdCancel);
  });
  // The refused save leaves the file as it was, byte for byte; it is neither corrected nor
  // emptied.
  EXPECT_EQ(FileText(Path()), "_GL_CSNC_\r\n");
}

}  // namespace
}  // namespace tb::shell
