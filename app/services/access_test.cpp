// The module access check and the log-in dialog, driven through the scripted front end on a real
// company directory: tries and their messages, levels, module rights, password hashing and the
// default supervisor's first log-in.
#include "app/services/access.h"

#include <gtest/gtest.h>

#include "app/data/firstrun.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/moduleaccess.h"
#include "app/services/passwords.h"
#include "app/services/userlog.h"
#include "platform/ui/application.h"
#include "platform/ui/uitypes.h"

namespace tb {
namespace {

// Adds one known user to the company that TCompanyTest sets up: ahchong, level 3, with module
// 1000600 in the list. A test passes its keystrokes as a script, which runs while
// CheckModuleAccess is still busy with the dialog. What the dialog itself shows is therefore
// checked inside the script, and the verdict and the current user after the call returns.
class AccessTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // The password goes in as plain text with a blank on each side, so a log-in has to ignore
    // those blanks and has an unhashed value to replace.
    Company().Exec("insert into mnpsmain (name, password, access, override, modules) values "
                   "('ahchong', ' Secret ', 3, False, '_1000600_')");
    // The insert names no record number, so the one the table gave the row is read back, to be
    // compared with CurrentUserRecord.
    userRecord_ = std::stoi(Company().Scalar("select record from mnpsmain where name='ahchong'"));
  }

  // Runs the log-in dialog for code with script as the person at the keyboard.
  bool Dialog(int32_t code, bool logIn, const std::function<void(TfrmAccess&)>& script) {
    // The handler holds script by reference, so it is meant to run only during the
    // CheckModuleAccess call below. The cast relies on the handler being registered under the
    // dialog's own form name.
    Ui().OnModal("frmAccess", [&](TForm& form) { script(static_cast<TfrmAccess&>(form)); });
    return CheckModuleAccess(code, logIn, "");
  }
  // Types into a box and leaves it with Tab.
  void Enter(TEdit& box, const std::string& text) {
    // Emptied first so that text from an earlier try does not mix with the new. The Tab matters as
    // much as the text, because leaving the box is what starts its check.
    box.SetText("");
    Ui().Type(box, text);
    Ui().Press(box, VK_TAB);
  }

  int32_t userRecord_ = 0;
};

// The script never presses Escape, so the call returns only because the third refusal closes the
// dialog. The count shown is what remains after the try: 2, 1 (with the singular "try"), then 0.
TEST_F(AccessTest, ThreeUnknownNamesUseUpTheTriesAndRefuse) {
  const bool granted = Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    for (int i = 0; i < 3; ++i) Enter(f.edtName, "nobody");
  });
  EXPECT_FALSE(granted);
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{"Name is not valid. You have 2 tries left.",
                                      "Name is not valid. You have 1 try left.",
                                      "Name is not valid. You have 0 tries left."}));
  EXPECT_EQ(CurrentUserRecord, -1);
}

TEST_F(AccessTest, ARightPasswordLogsInWritesLoginAndStoresAHash) {
  const bool granted = Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    Enter(f.edtName, "AHCHONG");  // found whatever its case
    Enter(f.edtPassword, "Secret");  // blanks around the stored password do not count
    EXPECT_TRUE(f.cmdOK.Enabled());
    Ui().Click(f.cmdOK);
  });
  ASSERT_TRUE(granted);
  EXPECT_EQ(CurrentUserRecord, userRecord_);
  EXPECT_EQ(CurrentUserName, "AHCHONG");  // as typed
  EXPECT_EQ(CurrentUserLevel, 3);
  // WriteUserLog is given the user's name but not the record, so finding the row by userrecno
  // shows that the entry was filed under the user who has just logged in.
  WriteUserLog("Login User", "LOGIN", CurrentUserName);  // what the main window then does
  EXPECT_EQ(Company().Scalar("select action from userlog where userrecno=" +
                             std::to_string(userRecord_)),
            "LOGIN");
  // The column held ' Secret ' as plain text before the log-in. Now it must hold a hash that still
  // accepts "Secret" and still tells upper case from lower.
  const std::string stored = Company().Scalar("select password from mnpsmain where name='ahchong'");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(PasswordMatches("Secret", stored));
  EXPECT_FALSE(PasswordMatches("secret", stored));
}

// Covers the way in by keyboard alone: Return in the name box moves on to the password, and Return
// on a right password ends the dialog without a click on OK.
TEST_F(AccessTest, OneEnterAfterTheRightPasswordLogsIn) {
  const bool granted = Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    Ui().Type(f.edtName, "ahchong");
    Ui().Press(f.edtName, VK_RETURN);
    ASSERT_EQ(f.ActiveControl(), &f.edtPassword);
    Ui().Type(f.edtPassword, "wrong");
    Ui().Press(f.edtPassword, VK_RETURN);  // refused: the box is cleared and keeps the focus
    EXPECT_FALSE(f.ModalFinished());
    // Typed without clearing the box first, unlike in Enter. This works only because the refusal
    // emptied it; otherwise "wrong" would still be in front of the new text.
    Ui().Type(f.edtPassword, "Secret");
    Ui().Press(f.edtPassword, VK_RETURN);
    EXPECT_TRUE(f.ModalFinished());
  });
  EXPECT_TRUE(granted);
  EXPECT_EQ(CurrentUserRecord, userRecord_);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Password is not correct. You have 2 tries left."});
}

TEST_F(AccessTest, AWrongPasswordIsRefusedAndTheClickAfterTheRefusalDoesNothing) {
  const bool granted = Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    Enter(f.edtName, "ahchong");
    ASSERT_EQ(f.ActiveControl(), &f.edtPassword);
    Enter(f.edtPassword, "wrong");
    EXPECT_EQ(f.ActiveControl(), &f.edtPassword);
    // Asserted because a click on a disabled button would also do nothing, and the test would then
    // pass without trying the dropped click.
    ASSERT_TRUE(f.cmdOK.Enabled());
    Ui().Type(f.edtPassword, "secret");  // the case differs
    Ui().Click(f.cmdOK);  // leaving the box refuses the password: the click is dropped
    EXPECT_EQ(f.ActiveControl(), &f.edtPassword);
    EXPECT_FALSE(f.ModalFinished());
    EXPECT_FALSE(AccessGranted);
    // "wrong" took the count from 3 to 2 and "secret" from 2 to 1. Had the click run the check as
    // well, a third try would be gone and the count would be 0.
    EXPECT_EQ(f.PasswordTries(), 1);
    Ui().Press(f, VK_ESCAPE);
  });
  EXPECT_FALSE(granted);
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{"Password is not correct. You have 2 tries left.",
                                      "Password is not correct. You have 1 try left."}));
  EXPECT_EQ(CurrentUserRecord, -1);
}

// SetText and a direct call of cmdOKClick move no focus, so the exit check of the box does not
// run. The second try (3 to 2 for "first", 2 to 1 for "wrong") must then come from the check that
// OK makes itself.
TEST_F(AccessTest, OkReachedWithoutLeavingTheBoxStillChecksThePassword) {
  const bool granted = Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    Enter(f.edtName, "ahchong");
    Enter(f.edtPassword, "first");  // refused: OK is enabled, the box emptied
    ASSERT_TRUE(f.cmdOK.Enabled());
    f.edtPassword.SetText("wrong");
    f.cmdOKClick();  // as a mnemonic would, with the focus still in the box
    EXPECT_FALSE(AccessGranted);
    EXPECT_EQ(f.PasswordTries(), 1);
    EXPECT_FALSE(f.ModalFinished());
    Ui().Press(f, VK_ESCAPE);
  });
  EXPECT_FALSE(granted);
}

// Setting CurrentUserRecord is enough to count as logged in, so the answers come from the user's
// module list and no dialog is scripted. The list is '_1000600_': 1000605 is not in it, and 100060
// is the start of a listed code, which a search without the underscores would accept by mistake.
TEST_F(AccessTest, ALoggedInUserIsRefusedAModuleNotInTheList) {
  CurrentUserRecord = userRecord_;
  EXPECT_TRUE(CheckModuleAccess(1000600, false, ""));
  EXPECT_FALSE(CheckModuleAccess(1000605, false, ""));
  EXPECT_EQ(Ui().LastMessage().Text, SNoModuleAccess);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_FALSE(CheckModuleAccess(100060, false, ""));
}

TEST_F(AccessTest, ALevelAboveTheModulesIsToldWithoutUsingATry) {
  // Module level 1 against the user's level 3 forces the refusal. The description is in lower case
  // to show that the caption capitalises each word.
  Company().Exec("insert into mnmodcod (module, modaccess, moddesc) values "
                 "('5000500', 1, 'delete batch')");
  const bool granted = Dialog(5000500, false, [&](TfrmAccess& f) {
    EXPECT_EQ(f.staModule.Caption(), "Delete Batch");
    Enter(f.edtName, "ahchong");
    EXPECT_EQ(Ui().LastMessage().Text, SAccessNotAllowed);
    EXPECT_EQ(f.NameTries(), 3);
    EXPECT_EQ(f.ActiveControl(), &f.edtName);
    Ui().Press(f, VK_ESCAPE);
  });
  EXPECT_FALSE(granted);
}

// With logIn false the dialog only vouches for a user at one module. Access is granted, yet the
// current user stays nobody: record -1, name "Unknown".
TEST_F(AccessTest, VerificationWhileNobodyIsLoggedInChangesNoUser) {
  const bool granted = Dialog(1000600, false, [&](TfrmAccess& f) {
    EXPECT_EQ(f.staModule.Caption(), "Unknown");  // not in the module catalogue: level 9
    Enter(f.edtName, "ahchong");
    Enter(f.edtPassword, "Secret");
    Ui().Click(f.cmdOK);
  });
  EXPECT_TRUE(granted);
  EXPECT_EQ(CurrentUserRecord, -1);
  EXPECT_EQ(CurrentUserName, "Unknown");
}

// DefaultSupervisorName serves as both the name and the default password. The two answers are
// queued before the dialog runs because the new password and its repetition are asked for during
// the click on OK.
TEST_F(AccessTest, TheDefaultSupervisorMustChooseANewPasswordAtTheFirstLogIn) {
  const std::string letter = DefaultSupervisorName();
  Ui().AnswerInput("Kopi0 Susu");
  Ui().AnswerInput("Kopi0 Susu");
  ASSERT_TRUE(Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    Enter(f.edtName, letter);
    Enter(f.edtPassword, letter);
    Ui().Click(f.cmdOK);
  }));
  ASSERT_EQ(Ui().Inputs().size(), 2u);
  EXPECT_TRUE(Ui().Inputs()[0].Password);
  const std::string stored =
      Company().Scalar("select password from mnpsmain where name='" + letter + "'");
  EXPECT_TRUE(PasswordMatches("Kopi0 Susu", stored));
  EXPECT_FALSE(PasswordMatches(letter, stored));
  // The default password no longer logs in.
  EXPECT_FALSE(Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    // The same name and password as before, but the stored hash is now that of the new password,
    // so the dialog stays open until Escape ends it without access.
    Enter(f.edtName, letter);
    Enter(f.edtPassword, letter);
    Ui().Press(f, VK_ESCAPE);
  }));
}

TEST_F(AccessTest, TheLogInAtStartUpIsNamedAsTheLogInNotAsAnUnknownModule) {
  std::string shown;
  EXPECT_FALSE(Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    shown = f.staModule.Caption();
    Ui().Press(f, VK_ESCAPE);
  }));
  EXPECT_EQ(shown, "User Login");
}

// The nullopt answer stands for a cancelled input box. The default password itself was right, so
// the refusal comes from the cancelled change alone.
TEST_F(AccessTest, CancellingTheNewPasswordRefusesTheLogIn) {
  const std::string letter = DefaultSupervisorName();
  Ui().AnswerInput(std::nullopt);
  EXPECT_FALSE(Dialog(kLoginModule, true, [&](TfrmAccess& f) {
    Enter(f.edtName, letter);
    Enter(f.edtPassword, letter);
    Ui().Click(f.cmdOK);
  }));
  EXPECT_EQ(CurrentUserRecord, -1);
}

TEST_F(AccessTest, ALogInBeforeTheMainLoopHidesTheMainWindowAndShowsItAgain) {
  TForm main("frmMain");
  main.Show();
  Application().MainForm = &main;
  bool hiddenMeanwhile = false;
  std::string shown;
  Ui().OnModal("frmAccess", [&](TForm& form) {
    auto& f = static_cast<TfrmAccess&>(form);
    // Read inside the script, because the main window is visible again by the time
    // CheckModuleAccess returns.
    hiddenMeanwhile = !main.Visible();
    shown = f.staModule.Caption();
    Ui().Press(f, VK_ESCAPE);
  });
  EXPECT_FALSE(CheckModuleAccess(kLoginModule, true, "Login New User"));
  // The main form is a local of this test, so the application's pointer to it is cleared before it
  // goes out of scope.
  Application().MainForm = nullptr;
  EXPECT_TRUE(hiddenMeanwhile);
  EXPECT_EQ(shown, "Login New User");
  EXPECT_TRUE(main.Visible());
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// Only the outer blanks of " New Pass " are dropped; the inner one belongs to the password.
// Because of the salt, two hashes of one password differ, so a check has to go through
// PasswordMatches and cannot compare hashes.
TEST_F(AccessTest, AStoredPasswordIsAHashThatOnlyTheRightPasswordMatches) {
  ASSERT_TRUE(StoreUserPassword(userRecord_, " New Pass "));
  const std::string stored = Company().Scalar("select password from mnpsmain where name='ahchong'");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_EQ(stored.find("New Pass"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("New Pass", stored));
  EXPECT_FALSE(PasswordMatches("new pass", stored));
  EXPECT_NE(HashPassword("New Pass"), HashPassword("New Pass"));  // a new salt each time
}

}  // namespace
}  // namespace tb
