// What a person does in a rendered window reaches the components in the same order as the
// scripted front end gives it; modal runs, dialogs, worker threads, busy window and cursor.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QImage>
#include <QInputMethodEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/testing/memdataset.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "platform/ui/menus.h"
#include "platform/ui/scripted.h"
#include "platform/ui/worker.h"

namespace tb {
namespace {

using TMem = ::tb::testing::TMemDataSet;

// A form that writes every event it sees into a log.
class TfrmOrder : public TForm {
 public:
  // Fills the four-row list first, then gives the five controls the same logging handlers. An
  // entry is the control's name, a dot and the event, such as "cmdOK.Click", so the logs of two
  // runs compare as plain string vectors. The handlers capture this, so a form has to stay at the
  // address where it was built.
  TfrmOrder() : TForm("frmOrder") {
    SetClientSize(400, 300);
    data.FieldDefs().Add("code", ftString, 10);
    data.Open();
    for (const char* code : {"A", "B", "C", "D"}) data.AppendRecord({Variant(code)});
    data.First();
    source.SetDataSet(&data);
    edtCode.SetBounds(8, 8, 120, 21);
    cmdApply.SetBounds(8, 40, 75, 25);
    cmdApply.SetCaption("&Apply");
    cmdOK.SetBounds(90, 40, 75, 25);
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdCancel.SetBounds(170, 40, 75, 25);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    grdList.SetBounds(8, 80, 300, 150);
    grdList.SetColumns({{"code", "Code", 80}});
    grdList.SetDataSource(&source);
    for (TControl* c : std::initializer_list<TControl*>{&edtCode, &cmdApply, &cmdOK, &cmdCancel, &grdList}) {
      // The name is copied into the handlers because they run long after the loop variable is
      // gone.
      const std::string n = c->Name();
      c->OnEnter = [this, n](TUiComponent&) { log.push_back(n + ".Enter"); };
      c->OnExit = [this, n](TUiComponent&) { log.push_back(n + ".Exit"); };
      c->OnClick = [this, n](TUiComponent&) { log.push_back(n + ".Click"); };
      c->OnKeyDown = [this, n](TUiComponent&, uint16_t& key, TShiftState) {
        log.push_back(n + ".KeyDown " + std::to_string(key));
      };
      c->OnKeyPress = [this, n](TUiComponent&, char& key) {
        // The cast matters for characters above 127: where char is signed, 0x80 would otherwise be
        // logged as -128 instead of 128.
        log.push_back(n + ".KeyPress " + std::to_string(static_cast<unsigned char>(key)));
      };
    }
    edtCode.OnChange = [this](TUiComponent&) { log.push_back("edtCode.Change " + edtCode.Text()); };
    // Assigned after the data source is attached, so a row change reported while attaching leaves
    // no entry in the log.
    grdList.OnFocusedRowChanged = [this](TUiComponent&) {
      log.push_back("grdList.Row " + std::to_string(grdList.FocusedRow()));
    };
  }
  ~TfrmOrder() override {
    // The links are undone from the reading end: the grid lets go of the source, then the source
    // of the dataset. This body runs before the members are destroyed, so both ends of a link
    // still exist when it is cut.
    grdList.SetDataSource(nullptr);
    source.SetDataSet(nullptr);
  }

  std::vector<std::string> log;
  // The dataset and the source stand before the controls because members are destroyed in reverse
  // order: the grid goes first and the data last.
  TMem data;
  TDataSource source{nullptr};
  TEdit edtCode{this, "edtCode"};
  TButton cmdApply{this, "cmdApply"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TDBGrid grdList{this, "grdList"};
};

// Plays one sequence through the scripted front end and again through real Qt events, then
// compares the two logs. Each block has its own front end and form, and the form, declared second,
// is destroyed before its front end.
TEST(QtEventsTest, UserActionsReachTheComponentsAsInTheScriptedFrontEnd) {
  std::vector<std::string> scripted;
  {
    TScriptedFrontEnd fe;
    auto form = TForm::Create<TfrmOrder>();
    form->Show();
    // The component holds Windows-1252 bytes, so the euro sign is the single byte 0x80 here; the
    // rendered half types the same character as U+20AC.
    fe.Type(form->edtCode, "x\x80");
    fe.Click(form->cmdApply);
    fe.Focus(form->edtCode);
    // The keyboard is in edtCode when Return and Escape are pressed, yet the clicks expected below
    // are those of cmdOK, the default button, and cmdCancel, the cancel button.
    fe.Press(*form, VK_RETURN);
    fe.Press(*form, VK_ESCAPE);
    fe.PickRow(form->grdList, 2);
    fe.Press(*form, VK_DOWN);
    scripted = form->log;
  }
  std::vector<std::string> rendered;
  {
    TQtFrontEnd fe;
    auto form = TForm::Create<TfrmOrder>();
    form->Show();
    qttest::TypeText(fe.WidgetOf(form->edtCode), QString::fromUtf8("x\u20AC"));
    QTest::mouseClick(fe.WidgetOf(form->cmdApply), Qt::LeftButton);
    QTest::mouseClick(fe.WidgetOf(form->edtCode), Qt::LeftButton);
    // The target is looked up again for each key, since handling the one before may have moved the
    // focus.
    QTest::keyClick(fe.WidgetOf(*form->ActiveControl()), Qt::Key_Return);
    QTest::keyClick(fe.WidgetOf(*form->ActiveControl()), Qt::Key_Escape);
    auto* view = fe.WidgetOf(form->grdList)->findChild<QTableView*>();
    // The cells of a table view are drawn in its viewport, and visualRect answers in the
    // viewport's coordinates, so the click has to go there and not to the view. Rows count from 0:
    // row 2 is "C", and Down then reaches row 3, the last of the four.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(2, 0)).center());
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 3);
    rendered = form->log;
  }
  // The mouse click on the edit is a click there (the scripted Focus is not).
  std::erase(rendered, "edtCode.Click");
  EXPECT_EQ(rendered, scripted);
  // Equal logs alone would also pass if both front ends dropped the same event. These entries must
  // be there, so the comparison cannot succeed on two logs that both lack them.
  for (const char* expected : {"edtCode.Change x\x80", "cmdApply.Click", "cmdOK.Click",
                               "cmdCancel.Click", "grdList.Row 2", "grdList.Row 3"}) {
    EXPECT_NE(std::find(scripted.begin(), scripted.end(), expected), scripted.end()) << expected;
  }
}

// Two modal runs are nested here: the form's own, and the message asked from its button's handler.
// The inner answer has to come back to the handler before the handler ends the outer run with OK.
TEST(QtEventsTest, ModalDialogInsideAModalFormReturnsItsResult) {
  TQtFrontEnd fe;
  TForm outer("frmOuter");
  outer.SetClientSize(300, 200);
  TButton ask(&outer, "cmdAsk");
  ask.SetBounds(10, 10, 80, 25);
  TModalResult answer = TModalResult::None;
  ask.OnClick = [&](TUiComponent&) {
    // The answer is arranged before the question is asked, because ConfirmNo does not return until
    // its dialog is closed.
    qttest::WhenDialog([](QDialog& d) {
      auto* yes = d.findChild<QPushButton*>(QStringLiteral("Yes"));
      ASSERT_NE(yes, nullptr);
      auto* no = d.findChild<QPushButton*>(QStringLiteral("No"));
      EXPECT_TRUE(no->isDefault());  // ConfirmNo makes No the default
      QTest::mouseClick(yes, Qt::LeftButton);
    });
    answer = ConfirmNo("Delete this record?") ? TModalResult::Yes : TModalResult::No;
    outer.SetModalResult(TModalResult::OK);
  };
  // ShowModal blocks until a modal result is set, so the click is queued beforehand with a zero
  // timer, which fires once the modal event loop is running.
  QTimer::singleShot(0, [&] { QTest::mouseClick(fe.WidgetOf(ask), Qt::LeftButton); });
  EXPECT_EQ(outer.ShowModal(), TModalResult::OK);
  EXPECT_EQ(answer, TModalResult::Yes);
  EXPECT_FALSE(fe.WidgetOf(outer)->isVisible());
}

TEST(QtEventsTest, AModalFormHiddenDuringItsRunLeavesTheScreenUntilShownAgain) {
  // A company list hides itself while the log-in is asked, and shows itself again when the
  // log-in is refused: the window goes and comes back, still modal.
  TQtFrontEnd fe;
  TForm list("frmList");
  list.SetClientSize(300, 200);
  TButton select(&list, "cmdSelect");
  select.SetBounds(10, 10, 80, 25);
  QWidget* window = nullptr;
  // Starts as true, so that the false expected after the first run can only have been written
  // while the log-in message was open.
  bool shownDuringLogin = true;
  select.OnClick = [&](TUiComponent&) {
    list.Hide();
    qttest::WhenDialog([&](QDialog& d) {
      shownDuringLogin = window->isVisible();
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("No")), Qt::LeftButton);
    });
    // The dialog is answered with No, so ConfirmNo gives false: this is the refused log-in, after
    // which the list shows itself again.
    EXPECT_FALSE(ConfirmNo("Log in?"));
    list.Show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    list.Hide();  // the log-in went through: the list closes while hidden
    list.SetModalResult(TModalResult::OK);
  };
  // The same form is run twice, since being hidden at the end of the first run must not keep the
  // second from showing it, modal once more. The window is looked up afresh in each run, and
  // before the click, whose handler reads it.
  for (int run = 0; run < 2; ++run) {
    QTimer::singleShot(0, [&] {
      window = fe.WidgetOf(list);
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);  // shown afresh, modal again
      QTest::mouseClick(fe.WidgetOf(select), Qt::LeftButton);
    });
    EXPECT_EQ(list.ShowModal(), TModalResult::OK);
    EXPECT_FALSE(shownDuringLogin);
    EXPECT_FALSE(fe.WidgetOf(list)->isVisible());
  }
}

TEST(QtEventsTest, EnterPressesTheDefaultButtonAndEscCancelsTheMessage) {
  TQtFrontEnd fe;
  qttest::WhenDialog([](QDialog& d) {
    EXPECT_NE(d.findChild<QLabel*>(QStringLiteral("icon")), nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Confirm"));
    // The key goes to the dialog itself and not to a button, so the answer Yes comes from the
    // default button. In the second message Yes is again the default, and Escape must still give
    // Cancel.
    QTest::keyClick(&d, Qt::Key_Return);
  });
  EXPECT_EQ(ConfirmYesNoCancel("Save changes?", TModalResult::Yes), TModalResult::Yes);
  qttest::WhenDialog([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(ConfirmYesNoCancel("Save changes?", TModalResult::Yes), TModalResult::Cancel);
}

TEST(QtEventsTest, TheLetterOfAMessageButtonPressesItWithOrWithoutAlt) {
  TQtFrontEnd fe;
  // Yes is the default in these messages, so an answer of No can only come from the letter. The
  // last case holds Shift, as someone typing a capital Y does.
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    TModalResult Want;
  } cases[] = {
      {Qt::Key_N, Qt::NoModifier, TModalResult::No},
      {Qt::Key_Y, Qt::NoModifier, TModalResult::Yes},
      {Qt::Key_N, Qt::AltModifier, TModalResult::No},
      {Qt::Key_Y, Qt::ShiftModifier, TModalResult::Yes},
  };
  for (const auto& c : cases) {
    // The key goes where a person's key goes: to the button that has the focus.
    qttest::WhenDialog([&c](QDialog& d) {
      QWidget* target = d.focusWidget() ? d.focusWidget() : &d;
      QTest::keyClick(target, c.Key, c.Modifiers);
    });
    EXPECT_EQ(ConfirmYesNoCancel("Save changes?", TModalResult::Yes), c.Want)
        << QTest::toString(c.Key);
  }
  // A letter no button carries does nothing; Esc then answers Cancel.
  qttest::WhenDialog([](QDialog& d) {
    // With no focused widget in the dialog the key goes to the dialog itself. Both keys go to the
    // same message: had Q pressed the default button, the result would be Yes and not Cancel.
    QWidget* target = d.focusWidget() ? d.focusWidget() : &d;
    QTest::keyClick(target, Qt::Key_Q);
    QTest::keyClick(target, Qt::Key_Escape);
  });
  EXPECT_EQ(ConfirmYesNoCancel("Save changes?", TModalResult::Yes), TModalResult::Cancel);
}

// A data-entry form with every kind a person tabs through: a label with an accelerator over
// its edit, a drop-down list, a look-up box, a date, a spin edit, a file name, a lines grid in a
// group with its buttons, and Save.
class TfrmKeys : public TForm {
 public:
  // Sets up the data before the controls that show it, then lays the fields out downwards. The
  // tests rely on details fixed here: "Cheque" and "PG" are the second rows of their lists, the
  // check box is the grid's third column, and the accelerators are N, A and S.
  TfrmKeys() : TForm("frmKeys") {
    SetClientSize(520, 400);
    areas.FieldDefs().Add("code", ftString, 10);
    areas.FieldDefs().Add("name", ftString, 30);
    areas.Open();
    for (const auto& [code, name] : {std::pair{"KL", "Kuala Lumpur"}, {"PG", "Penang"}}) {
      areas.AppendRecord({Variant(code), Variant(name)});
    }
    areaSource.SetDataSet(&areas);
    lines.FieldDefs().Add("glcode", ftString, 10);
    lines.FieldDefs().Add("pay", ftFloat);
    lines.FieldDefs().Add("selected", ftBoolean);
    lines.Open();
    for (const char* code : {"300-000", "500-000"})
      lines.AppendRecord({Variant(code), Variant(0.0), Variant(false)});
    lines.First();
    lineSource.SetDataSet(&lines);
    int top = 8;
    // Puts a control at the running top and moves top past it with a gap of 6. With the usual
    // height of 21 the seven fields start at 8, 35, 62, 89, 116, 143 and 170, which leaves 197 for
    // the group; it ends at 347, above Save at 360.
    auto place = [&top](TControl& c, int height = 21) {
      c.SetBounds(100, top, 160, height);
      top += height + 6;
    };
    lblName.SetBounds(8, 8, 80, 17);
    lblName.SetCaption("&Name:");
    // A label takes no input itself: this link is what sends Alt+N to edtName.
    lblName.SetFocusControl(&edtName);
    place(edtName);
    place(cboKind);
    cboKind.SetStyle(TComboStyle::DropDownList);
    cboKind.SetItems({"Cash", "Cheque", "Transfer"});
    place(lkpArea);
    lkpArea.SetKeyField("code");
    lkpArea.SetListColumns({{"code", 40}, {"name", 120}});
    lkpArea.SetListSource(&areaSource);
    place(dteDate);
    place(spnCopies);
    place(fneFile);
    place(edtLast);
    grpLines.SetBounds(8, top, 400, 150);
    grdLines.SetBounds(8, 16, 380, 90);
    // The order of the columns counts: from the first cell, Right twice passes the number column
    // "pay" and stops on the check box column "selected", index 2.
    grdLines.SetColumns({{"glcode", "GL Code", 100},
                         {"pay", "Pay This", 80, "#,0.00", taRightJustify, true, TGridEditKind::Number},
                         {"selected", "Selected", 60, "", taCenter, true, TGridEditKind::CheckBox}});
    grdLines.SetEditable(true);
    grdLines.SetDataSource(&lineSource);
    grdLines.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
      // The key comes by reference and is set to 0 once the handler has used Return. Other keys
      // are left as they are, which the tests that move through this grid with the arrows and Tab
      // need.
      if (key == VK_RETURN) {
        key = 0;
        log.push_back("change line " + std::to_string(grdLines.FocusedRow()));
      }
    };
    cmdAdd.SetBounds(8, 112, 75, 25);
    cmdAdd.SetCaption("&Add");
    cmdAdd.OnClick = [this](TUiComponent&) { log.push_back("add line"); };
    cmdSave.SetBounds(8, 360, 75, 25);
    cmdSave.SetCaption("&Save");
    cmdSave.OnClick = [this](TUiComponent&) { log.push_back("save"); };
  }
  ~TfrmKeys() override {
    // The grid and the look-up box are detached while their sources still exist; the members are
    // destroyed after this body has run.
    grdLines.SetDataSource(nullptr);
    lkpArea.SetListSource(nullptr);
  }

  std::vector<std::string> log;
  // Declared ahead of the controls, so the datasets and sources are destroyed after the controls
  // that read them.
  TMem areas, lines;
  TDataSource areaSource{nullptr}, lineSource{nullptr};
  TLabel lblName{this, "lblName"};
  TEdit edtName{this, "edtName"};
  TComboBox cboKind{this, "cboKind"};
  TDBLookupComboBox lkpArea{this, "lkpArea"};
  TDateEdit dteDate{this, "dteDate"};
  TSpinEdit spnCopies{this, "spnCopies"};
  TFileNameEdit fneFile{this, "fneFile"};
  TEdit edtLast{this, "edtLast"};
  TGroupBox grpLines{this, "grpLines"};
  // The grid and the Add button belong to the group and not to the form, so they are declared
  // after it and their bounds count from the group's corner.
  TDBGrid grdLines{&grpLines, "grdLines"};
  TButton cmdAdd{&grpLines, "cmdAdd"};
  TButton cmdSave{this, "cmdSave"};
};

// Gives each test a fresh front end and a shown TfrmKeys. Tests call Enter to put the keyboard on
// a control, send keys with PressKey to wherever the keyboard is, and then compare the form's
// ActiveControl with the control whose widget really has the focus.
struct KeysTest : ::testing::Test {
  void SetUp() override {
    form = TForm::Create<TfrmKeys>();
    form->Show();
    fe.ProcessMessages();
  }
  // Puts the keyboard on a control as a click does, and checks that it is there.
  void Enter(TControl& c) {
    c.SetFocus();
    // The window holds the keyboard again once a list that held it closed (the off-screen
    // platform leaves that to the test; a window system answers in its own time).
    fe.WidgetOf(*form)->activateWindow();
    // A fatal assertion returns from the function it stands in, which is why Enter returns void.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fe.WidgetOf(*form)));
    fe.ProcessMessages();
    ASSERT_EQ(qttest::KeyboardControl(fe, *form), &c) << c.Name();
  }
  // The front end is declared before the form, so it exists when SetUp creates the form and is
  // still there when the form is destroyed.
  TQtFrontEnd fe;
  std::unique_ptr<TfrmKeys> form;
};

// Checked for both drop-downs, with the list closed. The log must hold "save" exactly once, so an
// accelerator handled by the box and again by the window would fail here.
TEST_F(KeysTest, AnAcceleratorPressedInADropDownPressesItsButtonOrFocusesItsField) {
  for (TControl* box : std::initializer_list<TControl*>{&form->cboKind, &form->lkpArea}) {
    Enter(*box);
    qttest::PressKey(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(form->log, std::vector<std::string>{"save"}) << box->Name();
    form->log.clear();
    // The box is entered again because pressing Save may have moved the keyboard; the second
    // accelerator also has to start from the drop-down.
    Enter(*box);
    qttest::PressKey(Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(form->ActiveControl(), &form->edtName) << box->Name();
    EXPECT_EQ(qttest::KeyboardControl(fe, *form), &form->edtName) << box->Name();
  }
}

TEST_F(KeysTest, WithItsListOpenADropDownTakesTheHighlightedRowOnTabAndAnswersAccelerators) {
  struct Box {
    // A drop-down under test, a way to read its value, and the control that follows it in tab
    // order. The value is read through a function because one box answers with its text and the
    // other with its key.
    TControl* Control;
    std::function<std::string()> Value;
    TControl* Next;
  };
  const Box boxes[] = {
      {&form->cboKind, [this] { return form->cboKind.Text(); }, &form->lkpArea},
      {&form->lkpArea, [this] { return form->lkpArea.KeyValue(); }, &form->dteDate},
  };
  // Both boxes start on their first row, so one Down highlights the second: "Cheque" for the list
  // and "PG" for the look-up.
  form->cboKind.SetItemIndex(0);
  form->lkpArea.SetKeyValue("KL");
  for (const Box& b : boxes) {
    auto* combo = qobject_cast<QComboBox*>(fe.WidgetOf(*b.Control));
    ASSERT_NE(combo, nullptr) << b.Control->Name();
    // F4 opens the list on the row of the value, and the list holds the keyboard; Down
    // highlights the next row; Tab takes it, closes the list and goes on.
    Enter(*b.Control);
    qttest::PressKey(Qt::Key_F4);
    ASSERT_TRUE(combo->view()->isVisible()) << b.Control->Name();
    combo->view()->setFocus();  // as the system gives an open list the keyboard
    ASSERT_EQ(QApplication::focusWidget(), combo->view()) << b.Control->Name();
    qttest::PressKey(Qt::Key_Down);
    qttest::PressKey(Qt::Key_Tab);
    EXPECT_FALSE(combo->view()->isVisible()) << b.Control->Name();
    EXPECT_EQ(b.Value(), b.Control == &form->cboKind ? "Cheque" : "PG") << b.Control->Name();
    // Two questions are asked: which control the form holds as active, and which one has Qt's
    // keyboard focus. They can differ after a list has closed, so both are checked.
    EXPECT_EQ(form->ActiveControl(), b.Next) << b.Control->Name();
    EXPECT_EQ(qttest::KeyboardControl(fe, *form), b.Next) << b.Control->Name();
    // Alt with a letter closes the open list and presses the button with that accelerator.
    Enter(*b.Control);
    qttest::PressKey(Qt::Key_F4);
    combo->view()->setFocus();
    qttest::PressKey(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(combo->view()->isVisible()) << b.Control->Name();
    EXPECT_EQ(form->log, std::vector<std::string>{"save"}) << b.Control->Name();
    form->log.clear();
  }
}

TEST_F(KeysTest, ARowTakenFromAnOpenListByEnterOrAClickBecomesTheDropDownsValue) {
  // Qt sets the box's editor to the row taken before it reports the row: the caret moves of
  // that editor must not put the box's older value back in between.
  struct Box {
    TControl* Control;
    std::function<void()> Reset;
    std::function<std::string()> Value;
    // The value of the row at index 1, which one Down from the reset row reaches.
    std::string Second;
  };
  const Box boxes[] = {
      {&form->cboKind, [this] { form->cboKind.SetItemIndex(0); }, [this] { return form->cboKind.Text(); },
       "Cheque"},
      {&form->lkpArea, [this] { form->lkpArea.SetKeyValue("KL"); }, [this] { return form->lkpArea.KeyValue(); },
       "PG"},
  };
  // Three ways to take the highlighted row. The keypad's Enter is a key of its own in Qt, apart
  // from Return, and the click aims at the view's current row, the one Down has just highlighted.
  const std::pair<const char*, std::function<void(QAbstractItemView&)>> takes[] = {
      {"Return", [](QAbstractItemView& view) { QTest::keyClick(&view, Qt::Key_Return); }},
      {"Enter", [](QAbstractItemView& view) { QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier); }},
      {"click",
       [](QAbstractItemView& view) {
         const QPoint at = view.visualRect(view.currentIndex()).center();
         QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
       }},
  };
  for (const Box& b : boxes) {
    auto* combo = qobject_cast<QComboBox*>(fe.WidgetOf(*b.Control));
    ASSERT_NE(combo, nullptr) << b.Control->Name();
    for (const auto& [how, take] : takes) {
      // The way tried before left the box on its second row. Without the reset, Down would go on
      // to the third, and cboKind would answer "Transfer" instead of "Cheque".
      b.Reset();
      Enter(*b.Control);
      qttest::PressKey(Qt::Key_Down, Qt::AltModifier);
      ASSERT_TRUE(combo->view()->isVisible()) << b.Control->Name() << " " << how;
      combo->view()->setFocus();  // as the system gives an open list the keyboard
      QTest::keyClick(combo->view(), Qt::Key_Down);
      take(*combo->view());
      fe.ProcessMessages();
      EXPECT_FALSE(combo->view()->isVisible()) << b.Control->Name() << " " << how;
      EXPECT_EQ(b.Value(), b.Second) << b.Control->Name() << " " << how;
      // The widget's own row is checked beside the component's value, so that neither can keep the
      // older row while the other moves on.
      EXPECT_EQ(combo->currentIndex(), 1) << b.Control->Name() << " " << how;
    }
  }
}

// Takes the order from the form and walks it in pairs: Tab must go from a control to its follower,
// and Shift+Tab back again. The last control serves only as a target, so the test does not say
// where Tab goes from there.
TEST_F(KeysTest, TabAndShiftTabLeaveEveryKindOfEditForTheNextInTabOrder) {
  const std::vector<TControl*> order = form->TabSequence();
  // Written as i + 1 < size because size() is unsigned: size() - 1 would wrap round to a huge
  // number for an empty sequence.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    TControl* from = order[i];
    TControl* next = order[i + 1];
    Enter(*from);
    qttest::PressKey(Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), next) << "Tab from " << from->Name();
    EXPECT_EQ(qttest::KeyboardControl(fe, *form), next) << "Tab from " << from->Name();
    // Qt reports Shift+Tab as a key of its own, Backtab, with Shift still held.
    qttest::PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form->ActiveControl(), from) << "Shift+Tab from " << next->Name();
    EXPECT_EQ(qttest::KeyboardControl(fe, *form), from) << "Shift+Tab from " << next->Name();
  }
}

// Since the label's text carries no sign of the accelerator, the underline is found by comparing
// two pictures: one with the caption "&Name:" and one with "Name:". The pixels that differ are the
// underline.
TEST_F(KeysTest, ALabelShowsItsAcceleratorUnderlinedAndAltWithItFocusesItsField) {
  auto* label = qobject_cast<QLabel*>(fe.WidgetOf(form->lblName));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Name:"));  // the caption as read
  // The picture: the first letter's underline is drawn under "N" only, in the text's colour.
  const QImage drawn = label->grab().toImage();
  form->lblName.SetCaption("Name:");
  fe.ProcessMessages();
  const QImage plain = label->grab().toImage();
  // The loops below read both pictures at the same coordinates, so the sizes have to match.
  ASSERT_EQ(drawn.size(), plain.size());
  const int nWidth = label->fontMetrics().horizontalAdvance(QLatin1Char('N'));
  int changed = 0, changedPastN = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (drawn.pixel(x, y) == plain.pixel(x, y)) continue;
      ++changed;
      // One pixel of spill past the letter is allowed. If the N were 9 pixels wide, differences at
      // x = 0 to 10 would pass and those from 11 on would count as running past it.
      if (x > nWidth + 1) ++changedPastN;
    }
  }
  EXPECT_GT(changed, 0) << "no underline drawn";
  EXPECT_EQ(changedPastN, 0) << "the underline runs past the N";
  // The accelerator goes back into the caption, both for the screenshot and because Alt+N below
  // depends on it.
  form->lblName.SetCaption("&Name:");
  fe.SaveScreenshot(*form, qttest::ScreenshotPath("qtevents_keys"));
  Enter(form->edtLast);
  qttest::PressKey(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(qttest::KeyboardControl(fe, *form), &form->edtName);
}

TEST_F(KeysTest, TheKeyboardReachesALinesGridInAGroupAndItsButtons) {
  // Tab from the field before the group goes into the grid; the arrow keys move its row;
  // Enter runs the form's handler on it; Tab goes on to the group's button.
  Enter(form->edtLast);
  qttest::PressKey(Qt::Key_Tab);
  ASSERT_EQ(qttest::KeyboardControl(fe, *form), &form->grdLines);
  qttest::PressKey(Qt::Key_Down);
  EXPECT_EQ(form->grdLines.FocusedRow(), 1);
  qttest::PressKey(Qt::Key_Return);
  EXPECT_EQ(form->log, std::vector<std::string>{"change line 1"});
  qttest::PressKey(Qt::Key_Up);
  EXPECT_EQ(form->grdLines.FocusedRow(), 0);
  qttest::PressKey(Qt::Key_Tab);
  EXPECT_EQ(qttest::KeyboardControl(fe, *form), &form->cmdAdd);
  // Space presses Add because it has the keyboard, and Alt+A presses it by its accelerator, hence
  // the two "add line" entries.
  qttest::PressKey(Qt::Key_Space);
  qttest::PressKey(Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(form->log, (std::vector<std::string>{"change line 1", "add line", "add line"}));
}

// Two Rights lead from the first column to the check boxes. Space ticks row 0, Down keeps the
// column, and Space ticks row 1. The amounts must still be 0.0 afterwards: a Space that landed in
// the number column would have opened its editor.
TEST_F(KeysTest, TheArrowKeysReachAGridsCheckBoxColumnAndSpaceTicksRowAfterRow) {
  Enter(form->edtLast);
  qttest::PressKey(Qt::Key_Tab);
  ASSERT_EQ(qttest::KeyboardControl(fe, *form), &form->grdLines);
  qttest::PressKey(Qt::Key_Right);
  qttest::PressKey(Qt::Key_Right);
  auto* view = fe.WidgetOf(form->grdLines)->findChild<QTableView*>(QStringLiteral("view"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->currentIndex().column(), 2) << "the current cell shows the column the keys reached";
  qttest::PressKey(Qt::Key_Space);
  qttest::PressKey(Qt::Key_Down);
  qttest::PressKey(Qt::Key_Space);
  EXPECT_FALSE(form->grdLines.Editing()) << "Pay This is not opened with a blank";
  // The keys moved the dataset's current record, so the check goes back to the first one and steps
  // on with Next in time with row.
  form->lines.First();
  for (int row = 0; row < 2; ++row, form->lines.Next()) {
    EXPECT_TRUE(form->lines.FieldByName("selected")->AsBoolean()) << "row " << row;
    EXPECT_EQ(form->lines.FieldByName("pay")->AsFloat(), 0.0) << "row " << row;
  }
}

TEST(QtEventsTest, InputBoxReturnsTheTypedTextAsWindows1252) {
  TQtFrontEnd fe;
  qttest::WhenDialog([](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("value"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("old"));
    // The dialog works in Unicode and the answer in Windows-1252: U+00E9 comes back as the byte
    // 0xE9 and U+20AC as 0x80.
    edit->setText(QString::fromUtf8("caf\u00E9 \u20AC"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
  });
  // InputQuery takes this by reference: it fills the editor at first and holds the answer after
  // OK. InputBox returns its answer instead, and on Cancel gives back the text it was called with.
  std::string value = "old";
  EXPECT_TRUE(InputQuery("Password", "Enter the name", value));
  EXPECT_EQ(value, "caf\xE9 \x80");
  qttest::WhenDialog([](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
  });
  EXPECT_EQ(InputBox("Name", "Enter the name", "kept"), "kept");
}

TEST(QtEventsTest, InputBoxRefusesTextItsAnswerCannotHoldAndKeepsWhatItHad) {
  TQtFrontEnd fe;
  QString warning;
  qttest::WhenDialog([&warning](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("value"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "ab");
    // The warning opens on top of the input box while the key event is being delivered, so its
    // answer is arranged from inside the first dialog, just before the key is sent.
    qttest::WhenDialog([&warning](QDialog& told) {
      warning = told.findChild<QLabel*>(QStringLiteral("text"))->text();
      QTest::keyClick(&told, Qt::Key_Return);
    });
    // The key code is 0 and the text alone carries the character, as with a key that has no code
    // in Qt. The three bytes are the UTF-8 form of one character outside Windows-1252.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xE4\xB8\xAD"));
    // sendEvent returns after the event has been handled, by which time the warning has been shown
    // and closed, so the text can be checked at once.
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
  });
  std::string value;
  EXPECT_TRUE(InputQuery("Name", "Enter the name", value));
  EXPECT_EQ(value, "ab");
  EXPECT_EQ(warning, QString::fromUtf8("The character \"\xE4\xB8\xAD\" cannot be stored, and was not entered."));
}

// The worker asks three times for a step on the GUI thread while that thread is inside ShowModal.
// This works as long as the modal loop also serves the worker's requests; otherwise the run would
// not reach OnFinish, which ends it.
TEST(QtEventsTest, WorkerSynchronisedCallRunsOnTheGuiThreadDuringAModalRun) {
  TQtFrontEnd fe;
  const std::thread::id gui = std::this_thread::get_id();
  TForm form("frmJob");
  form.SetClientSize(300, 100);
  TLabel progress(&form, "lblProgress");
  progress.SetBounds(10, 10, 200, 17);
  TWorkerThread worker(&form, "thdJob");
  std::vector<bool> onGui;
  worker.OnExecute = [&](TUiComponent&) {
    for (int i = 1; i <= 3; ++i) {
      // The step number is copied and the rest is captured by reference. onGui needs no lock,
      // because the calls that fill it are expected on the GUI thread, and the test reads it there
      // after the run.
      worker.Synchronize([&, i] {
        onGui.push_back(std::this_thread::get_id() == gui);
        progress.SetCaption("Step " + std::to_string(i));
      });
    }
  };
  worker.OnFinish = [&](TUiComponent&) { form.SetModalResult(TModalResult::OK); };
  // The worker starts from OnShow because ShowModal blocks: a Start placed after it would not be
  // reached before the form closed.
  form.OnShow = [&](TUiComponent&) { worker.Start(); };
  EXPECT_EQ(form.ShowModal(), TModalResult::OK);
  EXPECT_EQ(onGui, std::vector<bool>({true, true, true}));
  EXPECT_EQ(qobject_cast<QLabel*>(fe.WidgetOf(progress))->text(), QStringLiteral("Step 3"));
}

TEST(QtEventsTest, BusyWindowAndHourglass) {
  TQtFrontEnd fe;
  {
    TBusyWindowGuard busy("Posting the batch, please wait...");
    // The busy window belongs to no form, so it is looked for among the application's top-level
    // widgets by its object name. If none is visible the search gives null, the cast passes that
    // on, and the assertion below reports it.
    auto* shown = qobject_cast<QLabel*>(QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("busy") && w->isVisible()) return w;
      }
      return static_cast<QWidget*>(nullptr);
    }());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(400, 164));
    EXPECT_EQ(shown->text(), QStringLiteral("Posting the batch, please wait..."));
    // Declared after the busy guard, so at the end of the block the cursor is restored first and
    // the window goes after it.
    TCursorGuard hourglass;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // A hidden busy window may still be among the widgets; what matters is that it is no longer
    // visible.
    EXPECT_FALSE(w->objectName() == QStringLiteral("busy") && w->isVisible());
  }
}

TEST(QtEventsTest, MenusRunTheirItemsByMouseShortcutAndMnemonic) {
  TQtFrontEnd fe;
  TForm form("frmMain");
  form.SetClientSize(300, 200);
  TEdit edit(&form, "edtAny");
  edit.SetBounds(10, 10, 100, 21);
  TMainMenu menu("mnuMain");
  // Add returns the new item, so the second call puts Exit under File and the reference is to
  // Exit.
  TMenuItem& exit = menu.Items().Add("mnuFile", "&File").Add("mnuExit", "E&xit");
  exit.SetShortCut(ShortCut('X', ssCtrl));
  int clicks = 0;
  exit.OnClick = [&](TUiComponent&) { ++clicks; };
  form.SetMenu(&menu);
  form.Show();
  auto* bar = fe.WidgetOf(form)->findChild<QMenuBar*>(QStringLiteral("menu"));
  ASSERT_NE(bar, nullptr);
  auto* file = bar->findChild<QMenu*>(QStringLiteral("mnuFile"));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->actions().size(), 1);
  // Qt menus draw what follows the tab character in the shortcut column, so the key is shown as
  // part of the text.
  EXPECT_EQ(file->actions()[0]->text(), QStringLiteral("E&xit\tCtrl+X"));
  file->actions()[0]->trigger();
  EXPECT_EQ(clicks, 1);
  // The key is sent to the edit, where Ctrl+X would normally mean cut. The menu's shortcut has to
  // win even while a field has the keyboard.
  QTest::keyClick(fe.WidgetOf(edit), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(edit.Text(), "");  // the shortcut typed nothing
  QTest::keyClick(fe.WidgetOf(edit), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(bar->activeAction(), file->menuAction());
}

// What escapes a handler goes to the program's report when it installed one (which tells the
// user itself); the silent abort goes nowhere.
TEST(QtEventsTest, AFailureEscapingAHandlerGoesToTheApplicationsExceptionHandler) {
  TQtFrontEnd fe;
  TForm form("frmMain");
  form.SetClientSize(300, 200);
  TMainMenu menu("mnuMain");
  TMenuItem& fail = menu.Items().Add("mnuFile", "&File").Add("mnuFail", "&Fail");
  bool abort = false;
  // One handler plays both failures: the flag is false for the first trigger, which throws an
  // ordinary error, and true for the second, which throws EAbort.
  fail.OnClick = [&](TUiComponent&) {
    if (abort) throw EAbort();
    throw std::runtime_error("Cannot go on");
  };
  form.SetMenu(&menu);
  form.Show();
  std::vector<std::string> reported;
  Application().OnException = [&](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported.push_back(e.what());
    }
  };
  auto* file = fe.WidgetOf(form)->findChild<QMenuBar*>(QStringLiteral("menu"))->findChild<QMenu*>(QStringLiteral("mnuFile"));
  ASSERT_NE(file, nullptr);
  file->actions()[0]->trigger();
  abort = true;
  file->actions()[0]->trigger();
  // The handler refers to the local list of reports, so it is taken out before that list goes
  // away. The single entry expected shows that the first failure was reported and the abort was
  // not.
  Application().OnException = nullptr;
  EXPECT_EQ(reported, std::vector<std::string>{"Cannot go on"});
}

TEST(QtEventsTest, F4AndAltDownOpenADropDownAndCloseItAgain) {
  TQtFrontEnd fe;
  TForm form("frmDrop");
  form.SetClientSize(300, 200);
  TComboBox box(&form, "cboKind");
  box.SetBounds(10, 10, 150, 21);
  box.SetStyle(TComboStyle::DropDownList);
  box.SetItems({"Cash", "Cheque", "Transfer"});
  form.Show();
  box.SetFocus();
  fe.ProcessMessages();
  auto* combo = qobject_cast<QComboBox*>(fe.WidgetOf(box));
  ASSERT_NE(combo, nullptr);
  // Each of the two keys opens the list from the box, and F4 sent to the open list closes it.
  // Component and widget are asked each time, so DroppedDown cannot drift from what is on the
  // screen.
  for (const auto& [key, modifiers] :
       {std::pair<int, Qt::KeyboardModifiers>{Qt::Key_F4, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}}) {
    QTest::keyClick(combo, Qt::Key(key), modifiers);
    fe.ProcessMessages();
    EXPECT_TRUE(box.DroppedDown()) << key;
    EXPECT_TRUE(combo->view()->isVisible()) << key;
    QTest::keyClick(combo->view(), Qt::Key_F4);  // pressed in the open list: it closes
    fe.ProcessMessages();
    EXPECT_FALSE(combo->view()->isVisible()) << key;
    EXPECT_FALSE(box.DroppedDown()) << key;
  }
  // The open list shows the box's items.
  QTest::keyClick(combo, Qt::Key_F4);
  fe.ProcessMessages();
  ASSERT_TRUE(combo->view()->isVisible());
  EXPECT_EQ(combo->view()->model()->rowCount(), 3);
  QTest::keyClick(combo->view(), Qt::Key_F4);
  fe.ProcessMessages();
  EXPECT_FALSE(box.DroppedDown());
}

// Counts OnActivate while the states a window system would report are sent by hand. Coming back
// counts once, whether the window is still active when the program is told or becomes active
// afterwards; a change of window with no absence before it does not count.
TEST(QtEventsTest, ComingBackFromAnotherProgramActivatesTheWindowInFront) {
  TQtFrontEnd fe;
  TForm form("frmFront");
  form.SetClientSize(200, 100);
  int activations = 0;
  form.OnActivate = [&](TUiComponent&) { ++activations; };
  form.Show();
  ASSERT_TRUE(qttest::ActivateWindow(fe, form));
  // Showing and activating the form has already run the handler, so later counts are measured from
  // here.
  const int shown = activations;
  QApplicationStateChangeEvent away(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(qApp, &away);
  EXPECT_EQ(activations, shown);
  QApplicationStateChangeEvent back(Qt::ApplicationActive);
  QCoreApplication::sendEvent(qApp, &back);
  EXPECT_EQ(activations, shown + 1);
  // As on X11: the program is told it is active while no window of it is yet; the window's own
  // activation, which follows, activates the form, once.
  QApplication::setActiveWindow(nullptr);
  QCoreApplication::sendEvent(qApp, &away);
  QCoreApplication::sendEvent(qApp, &back);
  EXPECT_EQ(activations, shown + 1);
  QApplication::setActiveWindow(fe.WidgetOf(form));
  EXPECT_EQ(activations, shown + 2);
  QApplication::setActiveWindow(nullptr);
  QApplication::setActiveWindow(fe.WidgetOf(form));  // within the program: no coming back
  EXPECT_EQ(activations, shown + 2);
  form.Hide();
}

// F2 types nothing, so its release is reported with its key code. A puts "a" into the edit, and
// its release must not appear in the list.
TEST(QtEventsTest, KeyReleaseReachesOnKeyUpButTypedTextDoesNot) {
  TQtFrontEnd fe;
  TForm form("frmKeys");
  form.SetClientSize(200, 100);
  TEdit edit(&form, "edtAny");
  edit.SetBounds(10, 10, 100, 21);
  std::vector<uint16_t> ups;
  edit.OnKeyUp = [&](TUiComponent&, uint16_t& key, TShiftState) { ups.push_back(key); };
  form.Show();
  QTest::keyClick(fe.WidgetOf(edit), Qt::Key_F2);
  QTest::keyClick(fe.WidgetOf(edit), Qt::Key_A);
  EXPECT_EQ(ups, std::vector<uint16_t>{VK_F2});
  EXPECT_EQ(edit.Text(), "a");
}

// A key of another script and an input method's word reach the component as typed text: what
// the code page holds goes in, anything else is refused whole with a warning that names the
// characters, and the field keeps its text and the focus. The warning is kept as a picture.
TEST(QtEventsTest, TextFromOutsideTheCodePageIsRefusedWithAWarningNamingItsCharacters) {
  TQtFrontEnd fe;
  TForm form("frmUnstorable");
  form.SetClientSize(320, 80);
  TEdit edit(&form, "edtEmailfrom");
  edit.SetBounds(10, 10, 280, 21);
  form.Show();
  QWidget* line = fe.WidgetOf(edit);
  line->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(line, "Kedai Chen ");
  const QString chen = QString::fromUtf8("\xE9\x99\x88\xE8\xAE\xB0");  // two Chinese characters
  std::vector<QString> told;
  // Arranges the answer to one warning: it notes the text, saves a picture if asked and closes the
  // message with Return. It is called before each event that should be refused, since the warning
  // opens while that event is being delivered.
  const auto answer = [&](bool picture) {
    qttest::WhenDialog([&told, picture](QDialog& d) {
      told.push_back(d.findChild<QLabel*>(QStringLiteral("text"))->text());
      if (picture) d.grab().save(QString::fromStdString(qttest::ScreenshotPath("unstorable_text_warning")));
      QTest::keyClick(&d, Qt::Key_Return);
    });
  };
  // An input method's word.
  answer(true);
  QInputMethodEvent word;
  word.setCommitString(chen);
  QApplication::sendEvent(line, &word);
  // A key typing one such character.
  answer(false);
  // Each of the two characters is one UTF-16 unit in a QString, so left(1) gives a whole
  // character. The warning then uses the singular: "character", "was".
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, chen.left(1));
  QApplication::sendEvent(line, &press);
  // An input method's word the code page holds.
  QInputMethodEvent accented;
  accented.setCommitString(QString::fromUtf8("caf\xC3\xA9"));
  QApplication::sendEvent(line, &accented);
  // Two warnings for three inputs: the accented word was accepted without one.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], QString::fromUtf8("The characters \"") + chen + QString::fromUtf8("\" cannot be stored, and were not entered."));
  EXPECT_EQ(told[1], QString::fromUtf8("The character \"") + chen.left(1) + QString::fromUtf8("\" cannot be stored, and was not entered."));
  // The accent is one byte, 0xE9, in the component and U+00E9 in the widget, which the next check
  // spells in UTF-8.
  EXPECT_EQ(edit.Text(), "Kedai Chen caf\xE9") << "never a '?'";
  EXPECT_EQ(qobject_cast<QLineEdit*>(line)->text(), QString::fromUtf8("Kedai Chen caf\xC3\xA9"));
  EXPECT_EQ(form.ActiveControl(), &edit);
}

TEST(QtEventsTest, CtrlASelectsTheWholeTextOfAnEditAndADateSoTypingReplacesIt) {
  TQtFrontEnd fe;
  TForm form("frmSelect");
  form.SetClientSize(300, 100);
  TEdit edit(&form, "edtAny");
  edit.SetBounds(10, 10, 120, 21);
  TDateEdit date(&form, "dteDate");
  date.SetBounds(10, 40, 120, 21);
  form.Show();
  edit.SetText("old text");
  date.SetDate(EncodeDate(2026, 1, 15));
  for (TCustomEdit* box : {static_cast<TCustomEdit*>(&edit), static_cast<TCustomEdit*>(&date)}) {
    QWidget* w = fe.WidgetOf(*box);
    // The widget of a control may be the line edit itself or a composite that contains one, so
    // both are tried.
    QLineEdit* line = qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w) : w->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr) << box->Name();
    line->setFocus();
    QApplication::processEvents();
    // End puts the caret behind the text with nothing selected. If Ctrl+A then did nothing, typing
    // would append and give "old text20/02/2026".
    QTest::keyClick(line, Qt::Key_End);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "20/02/2026");
    EXPECT_EQ(box->Text(), "20/02/2026") << box->Name();
  }
}

TEST(QtEventsTest, ResizingTheWindowResizesTheFormAndItsAnchoredControls) {
  TQtFrontEnd fe;
  TForm form("frmSized");
  form.SetClientSize(300, 200);
  TButton ok(&form, "cmdOK");
  ok.SetBounds(200, 160, 80, 25);
  ok.SetAnchors(akRight | akBottom);
  form.Show();
  // The window grows by 100 by 60. The button is anchored right and bottom, so it keeps its size
  // of 80 by 25 and moves by the same amounts: from 200 to 300 and from 160 to 220.
  fe.WidgetOf(form)->resize(400, 260);
  EXPECT_EQ(form.ClientWidth(), 400);
  EXPECT_EQ(form.ClientHeight(), 260);
  EXPECT_EQ(ok.Left(), 300);
  EXPECT_EQ(fe.WidgetOf(ok)->geometry(), QRect(300, 220, 80, 25));
}

TEST(QtEventsTest, AFormThatNamesNoPlaceOpensInTheMiddleOfTheScreenAndAPlacedOneWhereItSays) {
  // Screens are laid out without pixels, so most name no place of their own: such a form opens
  // in the middle of the screen, not in its top left corner over the main window's title bar.
  TQtFrontEnd fe;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  TForm unplaced("frmUnplaced");
  unplaced.SetClientSize(300, 200);
  unplaced.Show();
  const QRect frame = fe.WidgetOf(unplaced)->frameGeometry();
  // The centres are compared with some slack, more of it vertically, so that a title bar or
  // rounding does not fail the test.
  EXPECT_NEAR(frame.center().x(), screen.center().x(), 20);
  EXPECT_NEAR(frame.center().y(), screen.center().y(), 40);
  TForm placed("frmPlaced");
  // SetBounds names a place while SetClientSize above gives a size alone, and that is the
  // difference between the two forms.
  placed.SetBounds(40, 30, 300, 200);
  placed.Show();
  EXPECT_EQ(fe.WidgetOf(placed)->pos(), QPoint(40, 30));
}

}  // namespace
}  // namespace tb
