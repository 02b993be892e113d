// Focus, validation, key routing and modal life cycle of forms, driven through the scripted front
// end as a person would drive them.
#include "platform/ui/form.h"

#include <gtest/gtest.h>

#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/menus.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

// A small entry form: a name that must not be blank, a code, OK and Cancel.
class TfrmEntry : public TForm {
 public:
  // The group comes first because the fields below take its address as their parent. This order is
  // also the tab order: edtName, edtHidden, edtDisabled, edtCode, cmdOK, with the hidden and
  // disabled ones passed over.
  TGroupBox grpMain{this, "grpMain"};
  TLabel lblName{&grpMain, "lblName"};
  TEdit edtName{&grpMain, "edtName"};
  TEdit edtHidden{&grpMain, "edtHidden"};
  TEdit edtDisabled{&grpMain, "edtDisabled"};
  TEdit edtCode{&grpMain, "edtCode"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  std::vector<std::string> log;
  bool okRan = false;

  TfrmEntry() : TForm("frmEntry") {
    SetCaption("Entry");
    lblName.SetCaption("&Name:");
    lblName.SetFocusControl(&edtName);
    edtHidden.SetVisible(false);
    edtDisabled.SetEnabled(false);
    cmdOK.SetCaption("&OK");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.SetModalResult(TModalResult::Cancel);
    // Without a tab stop Cancel stays out of the Tab cycle, so the control after edtCode is cmdOK.
    // Esc still reaches it through SetCancel.
    cmdCancel.SetTabStop(false);
    for (TControl* c : {static_cast<TControl*>(&edtName), static_cast<TControl*>(&edtCode)}) {
      c->OnEnter = [this](TUiComponent& s) { log.push_back(s.Name() + ".Enter"); };
      c->OnExit = [this](TUiComponent& s) { log.push_back(s.Name() + ".Exit"); };
    }
    // Replaces the plain logger that the loop just gave edtName, so it has to write the log entry
    // itself. Assigned before the loop, it would be overwritten and the field check would never
    // run on exit.
    edtName.OnExit = [this](TUiComponent& s) {
      log.push_back(s.Name() + ".Exit");
      CheckName();
    };
    cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  }

  // The field check, run on leaving the field and again by OK.
  bool CheckName() {
    if (!edtName.Text().empty()) return true;
    ShowWarning("Field cannot be blank");
    // During OnExit this call counts as a redirect, which wins over the move in progress and keeps
    // the focus here.
    edtName.SetFocus();
    return false;
  }

  void cmdOKClick() {
    // Set before the check, so a test can tell a click that never arrived (false) from one that
    // arrived and was refused by CheckName (true).
    okRan = true;
    if (!CheckName()) return;
    // Ends the run only when the form is modal. After a plain Show the value simply stays set,
    // which is how several tests read the outcome of OK.
    SetModalResult(TModalResult::OK);
  }
};

// Each test gets its own front end, built before the test body and destroyed after the forms that
// are local to it. Warnings raised by a form land in this object, where the tests read them back.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ADD_FAILURE marks the test failed but lets it run on. A test that expects a failure has to
    // install its own handler.
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  TScriptedFrontEnd fe;
};

TEST_F(FormTest, LeavingAFieldRunsExitThenEnterOfTheNext) {
  TfrmEntry f;
  // With a blank name the exit check would pull the focus back and Tab would never reach edtCode.
  f.edtName.SetText("Ali");
  f.Show();
  ASSERT_EQ(f.ActiveControl(), &f.edtName);
  // Drops whatever showing the form logged, so that only the Tab is compared below.
  f.log.clear();
  fe.Press(f, VK_TAB);
  EXPECT_EQ(f.ActiveControl(), &f.edtCode);
  EXPECT_EQ(f.log, (std::vector<std::string>{"edtName.Exit", "edtCode.Enter"}));
}

TEST_F(FormTest, ExitHandlerThatMovesFocusBackKeepsIt) {
  TfrmEntry f;
  f.Show();
  f.log.clear();
  fe.Press(f, VK_TAB);
  EXPECT_EQ(f.ActiveControl(), &f.edtName);
  // There is no second edtName.Enter: the focus never really left, so the refused move logs the
  // exit alone.
  EXPECT_EQ(f.log, (std::vector<std::string>{"edtName.Exit"}));
  EXPECT_EQ(fe.LastMessage().Text, "Field cannot be blank");
  EXPECT_EQ(fe.LastMessage().Kind, TMsgDlgType::Warning);
}

TEST_F(FormTest, ClickRefusedByTheFieldCheckIsDropped) {
  TfrmEntry f;
  f.Show();
  // The click first tries to move the focus to the button. The blank name takes it back in OnExit,
  // and the click is then dropped before OnClick, so okRan stays false.
  fe.Click(f.cmdOK);
  EXPECT_FALSE(f.okRan);
  EXPECT_EQ(f.ActiveControl(), &f.edtName);
}

TEST_F(FormTest, OkHandlerRerunsTheFieldCheckWhenEnterPressesTheDefaultButton) {
  TfrmEntry f;
  f.cmdOK.SetDefault(true);
  f.Show();
  fe.Press(f.edtName, VK_RETURN);  // the field is never left
  EXPECT_TRUE(f.okRan);
  EXPECT_EQ(f.ModalResult(), TModalResult::None);
  // Exactly one message: Enter clicks the default button without moving the focus, so CheckName
  // runs from cmdOKClick but not from OnExit.
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Field cannot be blank"}));
}

TEST_F(FormTest, EnterAsTabSkipsHiddenAndDisabledControlsInTabOrder) {
  TfrmEntry f;
  f.SetEnterAsTab(true);
  f.edtName.SetText("Ali");
  f.Show();
  // No default button is set here, so the Enter is left over as a typed character, and EnterAsTab
  // turns it into a focus move past edtHidden and edtDisabled.
  fe.Press(f.edtName, VK_RETURN);
  EXPECT_EQ(f.ActiveControl(), &f.edtCode);
  fe.Press(f.edtCode, VK_RETURN);  // cmdCancel has no tab stop: OK is next
  EXPECT_EQ(f.ActiveControl(), &f.cmdOK);
}

TEST_F(FormTest, ControlsOfAHiddenGroupAreSkipped) {
  TfrmEntry f;
  // Created after the form's own members, so it follows cmdOK in the tab order. Being declared
  // after f, it is also destroyed before its parent.
  TEdit edtOther(&f, "edtOther");
  // Hiding the group alone takes edtName and edtCode out of the focus order, so the first
  // candidate left is cmdOK.
  f.grpMain.SetVisible(false);
  f.Show();
  EXPECT_EQ(f.ActiveControl(), &f.cmdOK);
  fe.Press(f, VK_TAB);
  EXPECT_EQ(f.ActiveControl(), &edtOther);
}

TEST_F(FormTest, KeyPreviewSeesTheKeyFirstAndMaySwallowIt) {
  TfrmEntry f;
  f.SetKeyPreview(true);
  std::vector<std::string> seen;
  f.OnKeyDown = [&](TUiComponent&, uint16_t& key, TShiftState) {
    seen.push_back("form");
    // Zeroing the key swallows it: F2 adds only "form" to the list, while F3 passes on and adds
    // "form" and then "edit".
    if (key == VK_F2) key = 0;
  };
  f.edtName.OnKeyDown = [&](TUiComponent&, uint16_t&, TShiftState) { seen.push_back("edit"); };
  f.OnKeyPress = [&](TUiComponent&, char& key) {
    if (key == '\r') {
      // The move runs edtName's exit check, which passes because the text is "x". Clearing the
      // character afterwards keeps the Enter from the edit.
      f.SelectNext();
      key = '\0';
    }
  };
  f.edtName.SetText("x");
  f.Show();
  fe.Press(f.edtName, VK_F2);
  EXPECT_EQ(seen, (std::vector<std::string>{"form"}));
  fe.Press(f.edtName, VK_F3);
  EXPECT_EQ(seen, (std::vector<std::string>{"form", "form", "edit"}));
  fe.Press(f.edtName, VK_RETURN);  // the form's key press moves on, the edit sees no Enter
  EXPECT_EQ(f.ActiveControl(), &f.edtCode);
}

// A handler swallows a key by setting it to zero, so a key that arrives as zero must not be taken
// for a swallowed one. Otherwise the preview would seem to have used it and the character would be
// lost.
TEST_F(FormTest, KeyThatCameInAsZeroIsNotReportedUsed) {
  TfrmEntry f;
  f.SetKeyPreview(true);
  int formSaw = 0;
  int editSaw = 0;
  f.OnKeyDown = [&](TUiComponent&, uint16_t&, TShiftState) { ++formSaw; };
  f.edtName.OnKeyDown = [&](TUiComponent&, uint16_t&, TShiftState) { ++editSaw; };
  f.Show();
  // No key code, only a character: both handlers run, nothing swallowed, the character types.
  EXPECT_FALSE(f.edtName.UserKey(0, 0, 'q'));
  EXPECT_EQ(formSaw, 1);
  EXPECT_EQ(editSaw, 1);
  EXPECT_EQ(f.edtName.Text(), "q");
}

TEST_F(FormTest, KeyReleaseReachesPreviewThenTheFocusedControl) {
  TfrmEntry f;
  f.SetKeyPreview(true);
  std::vector<std::string> seen;
  f.OnKeyUp = [&](TUiComponent&, uint16_t& key, TShiftState) {
    seen.push_back("form " + std::to_string(key));
    // F2 is key code 113 and F3 is 114. Zeroing 113 here stops the release before the edit, so the
    // edit logs only 114, together with the shift state passed to KeyUp.
    if (key == VK_F2) key = 0;
  };
  f.edtName.OnKeyUp = [&](TUiComponent&, uint16_t& key, TShiftState shift) {
    seen.push_back("edit " + std::to_string(key) + (shift & ssShift ? " shift" : ""));
  };
  f.Show();
  f.edtName.SetFocus();
  fe.KeyUp(f, VK_F2);
  fe.KeyUp(f.edtName, VK_F3, ssShift);
  EXPECT_EQ(seen, (std::vector<std::string>{"form 113", "form 114", "edit 114 shift"}));
}

TEST_F(FormTest, EscapeEndsTheModalRunWithTheCancelResult) {
  TfrmEntry f;
  // The script runs inside ShowModal and plays the user's part. Esc clicks cmdCancel, whose Cancel
  // result ends the run even though the name is still blank.
  fe.OnModal("frmEntry", [&](TForm& form) { fe.Press(form, VK_ESCAPE); });
  EXPECT_EQ(f.ShowModal(), TModalResult::Cancel);
  EXPECT_FALSE(f.Visible());
}

TEST_F(FormTest, MnemonicsFocusTheLabelTargetAndClickButtons) {
  TfrmEntry f;
  // The name must be filled twice over: to let the focus leave for edtLast, and to pass the check
  // that cmdOKClick repeats.
  f.edtName.SetText("Ali");
  TEdit edtLast(&f, "edtLast");
  f.Show();
  edtLast.SetFocus();
  // The N belongs to lblName, which cannot take the focus itself and passes it to its focus
  // control, edtName.
  fe.Press(f, 'N', ssAlt);
  EXPECT_EQ(f.ActiveControl(), &f.edtName);
  fe.Press(f, 'O', ssAlt);
  EXPECT_TRUE(f.okRan);
  EXPECT_EQ(f.ModalResult(), TModalResult::OK);
}

TEST_F(FormTest, AButtonsAcceleratorWinsOverABoxWithTheSameLetter) {
  TfrmEntry f;
  f.edtName.SetText("Ali");
  // Made before the OK button, so it comes first in the tab order.
  TCheckBox chkOnline(&f, "chkOnline");
  chkOnline.SetCaption("Print &Online");
  // Puts the box ahead of cmdOK, so a search that simply took the first match for O would tick the
  // box.
  chkOnline.SetTabOrder(0);
  f.Show();
  chkOnline.SetFocus();
  // The disabled button does not click, but it still claims the letter: the press goes to
  // OnHeldAccelerator instead of falling through to the box.
  f.cmdOK.SetEnabled(false);
  int held = 0;
  f.cmdOK.OnHeldAccelerator = [&](TUiComponent&) { ++held; };
  fe.Press(f, 'O', ssAlt);
  EXPECT_FALSE(chkOnline.Checked()) << "a disabled button still owns its letter";
  EXPECT_FALSE(f.okRan);
  EXPECT_EQ(held, 1) << "the form hears of the held button's letter";
  f.cmdOK.SetEnabled(true);
  fe.Press(f, 'O', ssAlt);
  EXPECT_FALSE(chkOnline.Checked()) << "the box sharing the button's letter stays as it was";
  EXPECT_TRUE(f.okRan);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(f.ModalResult(), TModalResult::OK);
}

TEST_F(FormTest, FieldsSharingALetterTakeItInTurn) {
  TfrmEntry f;
  f.edtName.SetText("Ali");
  // "T&ype:" and "Pa&yee:" of a transaction's header share Y; Code lies between them.
  TLabel lblType(&f.grpMain, "lblType");
  TEdit edtType(&f.grpMain, "edtType");
  TLabel lblPayee(&f.grpMain, "lblPayee");
  TEdit edtPayee(&f.grpMain, "edtPayee");
  lblType.SetCaption("T&ype:");
  lblType.SetFocusControl(&edtType);
  lblPayee.SetCaption("Pa&yee:");
  lblPayee.SetFocusControl(&edtPayee);
  f.Show();
  f.edtName.SetFocus();
  // Each press goes on from the focused control to the next field with the letter and wraps at the
  // end: edtType, edtPayee, edtType.
  fe.Press(f, 'Y', ssAlt);
  EXPECT_EQ(f.ActiveControl(), &edtType);
  fe.Press(f, 'Y', ssAlt);
  EXPECT_EQ(f.ActiveControl(), &edtPayee) << "the second field with the letter is reached too";
  fe.Press(f, 'Y', ssAlt);
  EXPECT_EQ(f.ActiveControl(), &edtType) << "and from the last back to the first";
  edtType.SetEnabled(false);
  // Starts again from edtName as for the first press, so the only difference is that edtType is
  // now disabled.
  f.edtName.SetFocus();
  fe.Press(f, 'Y', ssAlt);
  EXPECT_EQ(f.ActiveControl(), &edtPayee) << "a disabled field is passed over: " << f.ActiveControl()->Name();
}

TEST_F(FormTest, ABoxOnAPageTakesTheLetterOfThePagesOwnTab) {
  TfrmEntry f;
  f.edtName.SetText("Ali");
  TPageControl pgcParty(&f, "pgcParty");
  TTabSheet tabDetails(&pgcParty, "tabDetails");
  tabDetails.SetCaption("&Details");
  TTabSheet tabControl(&pgcParty, "tabControl");
  tabControl.SetCaption("&Control");
  TCheckBox chkCredit(&tabControl, "chkCredit");
  chkCredit.SetCaption("Allow Over &Credit Invoicing");
  f.Show();
  // Both the tab "&Control" and the box "Over &Credit" answer to C. With their page already
  // showing, choosing the tab would change nothing, so the letter has to reach the box.
  pgcParty.SetActivePage(&tabControl);
  f.edtName.SetFocus();
  fe.Press(f, 'C', ssAlt);
  EXPECT_TRUE(chkCredit.Checked()) << "the shown page's tab letter does not swallow the box's";
  EXPECT_EQ(pgcParty.ActivePage(), &tabControl);
}

TEST_F(FormTest, AnItemsLetterChoosesItInItsRadioGroup) {
  TfrmEntry f;
  f.edtName.SetText("Ali");
  TRadioGroup rdgOutput(&f, "rdgOutput");
  rdgOutput.SetItems({"S&creen", "P&rinter", "&File"});
  rdgOutput.SetItemIndex(0);
  std::vector<int> clicks;
  // Attached after SetItemIndex(0), so only the key press is recorded. Reading ItemIndex inside
  // the handler shows that the new index is in place before OnClick runs: the list holds a single
  // 2.
  rdgOutput.OnClick = [&](TUiComponent&) { clicks.push_back(rdgOutput.ItemIndex()); };
  f.Show();
  f.edtName.SetFocus();
  fe.Press(f, 'F', ssAlt);
  EXPECT_EQ(rdgOutput.ItemIndex(), 2);
  EXPECT_EQ(f.ActiveControl(), &rdgOutput) << "the group takes the keyboard, as a click on the item";
  EXPECT_EQ(clicks, std::vector<int>{2});
  rdgOutput.SetItemEnabled(1, false);
  // R belongs to item 1, which is disabled, so the index stays at 2. C then picks item 0.
  fe.Press(f, 'R', ssAlt);
  EXPECT_EQ(rdgOutput.ItemIndex(), 2) << "an item shown but not choosable keeps its letter to itself";
  fe.Press(f, 'C', ssAlt);
  EXPECT_EQ(rdgOutput.ItemIndex(), 0);
}

TEST_F(FormTest, CloseQueryVetoKeepsTheModalFormOpen) {
  TfrmEntry f;
  f.edtName.SetText("Ali");
  int asked = 0;
  // The first call makes asked 1, and 1 > 1 is false, a veto. The second makes it 2 and allows the
  // close.
  f.OnCloseQuery = [&](TUiComponent&, bool& canClose) { canClose = ++asked > 1; };
  std::vector<std::string> closes;
  f.OnClose = [&](TUiComponent&, TCloseAction&) { closes.push_back("close"); };
  fe.OnModal("frmEntry", [&](TForm&) {
    fe.Click(f.cmdOK);
    EXPECT_FALSE(f.ModalFinished());
    // The veto resets the result and skips OnClose, so the second click must set OK again before
    // the run can end.
    EXPECT_EQ(f.ModalResult(), TModalResult::None);
    EXPECT_TRUE(closes.empty());
    fe.Click(f.cmdOK);
    EXPECT_TRUE(f.ModalFinished());
  });
  EXPECT_EQ(f.ShowModal(), TModalResult::OK);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closes.size(), 1u);
}

TEST_F(FormTest, ModalFormWithoutScriptFailsTheTestWithItsCaption) {
  std::vector<std::string> failures;
  // Replaces the fixture's handler, which would fail this test for the very report it expects.
  fe.SetFailureHandler([&](const std::string& what) { failures.push_back(what); });
  TfrmEntry f;
  EXPECT_THROW(f.ShowModal(), EScriptError);
  // An ASSERT, because the next line indexes the first entry and must not run on an empty list.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("\"Entry\""), std::string::npos);
  EXPECT_FALSE(f.Visible());
}

TEST_F(FormTest, MenuShortcutRunsBeforeTheControlSeesTheKey) {
  TfrmEntry f;
  TMainMenu menu("mnuMain");
  int ran = 0;
  TMenuItem& file = menu.Items().Add("mnuFile", "&File");
  TMenuItem& find = file.Add("mnuFind", "&Find");
  // The shortcut belongs to a nested item, so it has to be found below the File menu and not just
  // among the top items.
  find.SetShortCut(ShortCut('F', ssCtrl));
  find.OnClick = [&](TUiComponent&) { ++ran; };
  f.SetMenu(&menu);
  f.edtName.SetText("x");
  f.Show();
  fe.Press(f, 'F', ssCtrl);
  EXPECT_EQ(ran, 1);
  find.SetVisible(false);  // hidden items take no shortcut
  fe.Press(f, 'F', ssCtrl);
  EXPECT_EQ(ran, 1);
}

TEST_F(FormTest, HiddenTopAlignedGroupLetsTheRowsBelowMoveUp) {
  TForm f("frmAlign");
  f.SetClientSize(400, 300);
  TGroupBox a(&f, "a"), b(&f, "b"), c(&f, "c");
  for (TGroupBox* g : {&a, &b, &c}) {
    g->SetHeight(50);
    g->SetAlign(TAlign::Top);
  }
  // Three groups of height 50 stack at tops 0, 50 and 100. With b hidden its 50 is given up and c
  // moves from 100 to 50.
  EXPECT_EQ(c.Top(), 100);
  b.SetVisible(false);
  EXPECT_EQ(c.Top(), 50);
  EXPECT_EQ(c.Width(), 400);
  TButton anchored(&f, "anchored");
  anchored.SetBounds(300, 250, 80, 25);
  // Anchored right and bottom but not left or top, the button keeps its size and moves with the
  // far edges. The client area grows by 100 each way, so 300 becomes 400 and 250 becomes 350.
  anchored.SetAnchors(akRight | akBottom);
  f.SetClientSize(500, 400);
  EXPECT_EQ(anchored.Left(), 400);
  EXPECT_EQ(anchored.Top(), 350);
}

// A log-in style dialog: Enter moves on (the form's key press), a wrong name is counted in the
// exit handler, which keeps the focus and on the third failure closes the dialog itself.
class TfrmLogin : public TForm {
 public:
  TEdit edtName{this, "edtName"};
  TEdit edtPassword{this, "edtPassword"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  int tries = 3;

  TfrmLogin() : TForm("frmLogin") {
    SetCaption("Module Access Verification");
    // Needed for the form's OnKeyPress and OnKeyDown below: without preview, keys go straight to
    // the focused edit.
    SetKeyPreview(true);
    edtPassword.SetPasswordChar('*');
    cmdCancel.SetTabStop(false);
    cmdCancel.SetModalResult(TModalResult::Cancel);
    OnKeyPress = [this](TUiComponent&, char& key) {
      if (key == '\r') {
        key = '\0';
        SelectNext();
      }
    };
    OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
      // cmdCancel is not marked as the cancel button here, so Esc ends the dialog through this
      // handler. On a modal form Close sets the Cancel result.
      if (key == VK_ESCAPE) Close();
    };
    edtName.OnExit = [this](TUiComponent&) { edtNameExit(); };
  }

  void edtNameExit() {
    // SameText ignores case, so both "a" and "A" are accepted and the focus may move on.
    if (SameText(edtName.Text(), "a")) return;
    // Counted down before the message, so the three failures report 2, 1 and 0 left.
    --tries;
    ShowWarning("Name is not valid. You have " + IntToStr(tries) + " tr" + (tries == 1 ? "y" : "ies") +
                " left.");
    if (tries > 0) {
      edtName.SetFocus();
    } else {
      // Does not take the focus back. Close only sets the result of the modal form, and the run
      // ends after this handler has returned.
      Close();
    }
  }
};

TEST_F(FormTest, ExitHandlerMayCloseTheModalDialogItself) {
  TfrmLogin f;
  fe.OnModal("frmLogin", [&](TForm&) {
    fe.Type(f.edtName, "x\r");
    EXPECT_EQ(f.ActiveControl(), &f.edtName);
    // Selects the old letter so that the next one typed replaces it.
    f.edtName.SelectAll();
    fe.Type(f.edtName, "y\r");
    f.edtName.SelectAll();
    fe.Type(f.edtName, "z\r");
  });
  EXPECT_EQ(f.ShowModal(), TModalResult::Cancel);
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Name is not valid. You have 2 tries left.",
                                                         "Name is not valid. You have 1 try left.",
                                                         "Name is not valid. You have 0 tries left."}));
}

TEST_F(FormTest, EscapeThroughKeyPreviewClosesWithCancel) {
  TfrmLogin f;
  fe.OnModal("frmLogin", [&](TForm&) {
    fe.Type(f.edtName, "A\r");
    EXPECT_EQ(f.ActiveControl(), &f.edtPassword);
    fe.Press(f.edtPassword, VK_ESCAPE);
  });
  EXPECT_EQ(f.ShowModal(), TModalResult::Cancel);
  EXPECT_TRUE(fe.Messages().empty());
}

// A renderer sees every property change of a shown form through its one observer.
class TRecordingObserver : public TControlObserver {
 public:
  // Holds copies of the names in the order the changes arrive, so entries do not depend on the
  // controls staying alive.
  std::vector<std::pair<std::string, TChange>> changes;
  void ControlChanged(TControl& c, TChange what) override { changes.emplace_back(c.Name(), what); }
  void ControlDestroyed(TControl&) override {}
};

TEST_F(FormTest, ObserverHearsChangesOfTypedText) {
  TfrmEntry f;
  TRecordingObserver obs;
  f.SetObserver(&obs);
  f.Show();
  obs.changes.clear();
  fe.Type(f.edtName, "A");
  EXPECT_EQ(f.edtName.Text(), "A");
  const auto textChange = std::make_pair(std::string("edtName"), TChange::Text);
  // Looks for the one pair instead of comparing the whole list, since typing may report other
  // changes as well.
  EXPECT_NE(std::find(obs.changes.begin(), obs.changes.end(), textChange), obs.changes.end());
  // The observer is declared after the form and dies first, so it is detached before the form's
  // own destruction could call it.
  f.SetObserver(nullptr);
}

}  // namespace
}  // namespace tb
