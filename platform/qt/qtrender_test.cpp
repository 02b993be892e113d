// One form with every component kind, rendered off-screen: each component has a widget whose
// geometry, text, colours and states are the component's; handlers' changes show before the
// next event; Windows-1252 text shows and comes back byte for byte; a screenshot is written.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/db/datasource.h"
#include "platform/db/testing/memdataset.h"
#include "platform/qt/qtconv.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "platform/ui/menus.h"

namespace tb {
namespace {

using TMem = ::tb::testing::TMemDataSet;

// A form whose constructor gives the controls known values, which the tests below then look for in
// the Qt widgets. Changing a caption, position or value here means changing the matching
// expectation. The constructor body runs after the members are built, so the controls already have
// their parents when they are set up.
class TfrmAllKinds : public TForm {
 public:
  TfrmAllKinds() : TForm("frmAllKinds") {
    // Strings here are Windows-1252 bytes: \x80 is the euro sign and \xE9 is e with an acute
    // accent. The tests expect them as U+20AC and U+00E9 in Qt.
    SetCaption("Every kind \x80 caf\xE9");
    SetClientSize(800, 600);
    // The fields are defined before Open and the records are added after it. The order also fixes
    // the columns of each record: code, name, amount.
    data.FieldDefs().Add("code", ftString, 10);
    data.FieldDefs().Add("name", ftString, 30);
    data.FieldDefs().Add("amount", ftFloat);
    data.Open();
    data.AppendRecord({Variant("A001"), Variant("Alpha \x80"), Variant(10.0)});
    data.AppendRecord({Variant("B002"), Variant("Bravo"), Variant(20.5)});
    data.AppendRecord({Variant("C003"), Variant("Charlie"), Variant(30.0)});
    source.SetDataSet(&data);

    menu.Items().Add("mnuFile", "&File").Add("mnuExit", "E&xit").SetShortCut(ShortCut('X', ssCtrl));
    SetMenu(&menu);

    lblName.SetBounds(8, 8, 80, 17);
    lblName.SetCaption("&Name:");
    lblName.SetFont(TFont{"Tahoma", 8, true, false, false, clRed});
    lblHtml.SetBounds(100, 8, 200, 17);
    lblHtml.SetCaption("<B>Bold</B> and <FONT color=\"#0000FF\">blue</FONT>");
    edtName.SetBounds(8, 28, 150, 21);
    edtName.SetText("caf\xE9 \x80");
    edtName.SetColor(clYellow);
    // The part before the bar is the short hint, and the tool tip is expected to show that part
    // alone.
    edtName.SetHint("Customer name|The name printed on invoices");
    edtName.SetShowHint(true);
    edtMask.SetBounds(170, 28, 100, 21);
    edtMask.SetEditMask("000-000;1;_");
    memNotes.SetBounds(8, 56, 260, 60);
    memNotes.SetText("line one\r\nline two");
    cmdOK.SetBounds(8, 124, 75, 25);
    cmdOK.SetCaption("&OK");
    cmdOK.SetDefault(true);
    cmdCancel.SetBounds(90, 124, 75, 25);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetEnabled(false);
    chkActive.SetBounds(8, 156, 100, 17);
    chkActive.SetCaption("Active");
    chkActive.SetChecked(true);
    radA.SetBounds(110, 156, 60, 17);
    radA.SetCaption("A");
    radB.SetBounds(170, 156, 60, 17);
    radB.SetCaption("B");
    // Of the two radio buttons on the form itself, the second is the checked one. The radio group
    // below keeps its own choice, so both can have a button checked at once.
    radB.SetChecked(true);
    rgpKind.SetBounds(8, 180, 260, 60);
    rgpKind.SetCaption("Kind");
    rgpKind.SetItems({"Cash", "Credit", "Cheque"});
    rgpKind.SetColumns(3);
    // Item indices count from 0, so 1 is Credit, and the test looks for the second radio button.
    rgpKind.SetItemIndex(1);
    cboTerms.SetBounds(280, 28, 120, 21);
    cboTerms.SetItems({"COD", "30 days", "60 days"});
    cboTerms.SetItemIndex(1);
    cboLookup.SetBounds(410, 28, 120, 21);
    cboLookup.SetListSource(&source);
    cboLookup.SetKeyField("code");
    cboLookup.SetListColumns({{"code", 50}, {"name", 100}});
    lstItems.SetBounds(280, 56, 120, 60);
    lstItems.SetItems({"one", "two", "three"});
    lstItems.SetItemIndex(2);
    chlItems.SetBounds(410, 56, 120, 60);
    chlItems.SetItems({"x", "y"});
    chlItems.SetChecked(1, true);
    dteDate.SetBounds(280, 124, 120, 21);
    dteDate.SetDate(EncodeDate(2024, 3, 15));
    spnCount.SetBounds(410, 124, 80, 21);
    spnCount.SetRange(0, 10);
    spnCount.SetValue(4);
    mnyAmount.SetBounds(500, 124, 100, 21);
    mnyAmount.SetValue(Currency::FromExtended(1234.5L));
    fneFile.SetBounds(280, 152, 200, 21);
    fneFile.SetText("/tmp/report.pdf");
    dreDir.SetBounds(490, 152, 200, 21);
    dreDir.SetText("/tmp");
    grpOptions.SetBounds(540, 8, 250, 100);
    grpOptions.SetCaption("Options");
    chkInGroup.SetBounds(10, 20, 150, 17);
    chkInGroup.SetCaption("Inside the group");
    pnlTop.SetBounds(280, 180, 250, 60);
    pnlTop.SetCaption("Panel caption");
    pnlTop.SetColor(RGBColor(0xA4, 0xC4, 0xEB));
    pgcPages.SetBounds(8, 250, 260, 120);
    tabOne.SetCaption("First");
    tabTwo.SetCaption("Second");
    lblOnPage.SetBounds(10, 10, 100, 17);
    lblOnPage.SetCaption("On page one");
    imgLogo.SetBounds(540, 112, 32, 32);
    prgDone.SetBounds(540, 180, 200, 17);
    prgDone.SetPosition(40);
    rbnTools.SetBounds(280, 250, 300, 60);
    // AddGroup returns the group's index, which AddButton needs to know where the button goes. The
    // narrow ribbon test adds a second group in the same way.
    const int g = rbnTools.AddGroup("Sales");
    rbnTools.AddButton(g, TToolButton{"btnInvoice", "Invoice", "New invoice", -1, true, true, {}});
    sdbSide.SetBounds(600, 250, 150, 150);
    const int s = sdbSide.AddGroup("Ledger");
    sdbSide.AddButton(s, TToolButton{"btnJournal", "Journal", "", -1, true, true, {}});
    navData.SetBounds(280, 320, 240, 25);
    navData.SetDataSource(&source);
    grdList.SetBounds(8, 380, 500, 180);
    // The grid shows the data set's fields by name, so these must match the field definitions
    // above. The third column has a number format and a summing footer.
    grdList.SetColumns({{"code", "Code", 60},
                        {"name", "Name", 150},
                        {"amount", "Amount", 80, "#,0.00", taRightJustify, true,
                         TGridEditKind::None, TFooterKind::Sum, "#,0.00"}});
    grdList.SetShowFooter(true);
    grdList.SetDataSource(&source);
    stbStatus.SetHeight(20);
    // The middle panel has no text because the gauge is placed there, at index 1. The handler test
    // rewrites the panel at index 0.
    stbStatus.SetPanels({{"Ready", 100}, {"", 120}, {"RM \x80 1,234.50", 150, taRightJustify}});
    stbStatus.SetGaugePanel(1);
    stbStatus.SetGauge(30, 100);
  }
  // Takes the links apart from the outside in: first the controls let go of the source, then the
  // source lets go of the data set, all while these members are still alive.
  ~TfrmAllKinds() override {
    grdList.SetDataSource(nullptr);
    navData.SetDataSource(nullptr);
    cboLookup.SetListSource(nullptr);
    source.SetDataSet(nullptr);
  }

  // The data set and its source are declared ahead of the controls. Members are destroyed in
  // reverse order, so these two outlast the controls that show their data.
  TMem data;
  TDataSource source{nullptr};
  TMainMenu menu{"mnuMain"};
  TLabel lblName{this, "lblName"};
  THtmlLabel lblHtml{this, "lblHtml"};
  TEdit edtName{this, "edtName"};
  TMaskEdit edtMask{this, "edtMask"};
  TMemo memNotes{this, "memNotes"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TCheckBox chkActive{this, "chkActive"};
  TRadioButton radA{this, "radA"};
  TRadioButton radB{this, "radB"};
  TRadioGroup rgpKind{this, "rgpKind"};
  TComboBox cboTerms{this, "cboTerms"};
  TDBLookupComboBox cboLookup{this, "cboLookup"};
  TListBox lstItems{this, "lstItems"};
  TCheckListBox chlItems{this, "chlItems"};
  TDateEdit dteDate{this, "dteDate"};
  TSpinEdit spnCount{this, "spnCount"};
  TMoneyEdit mnyAmount{this, "mnyAmount"};
  TFileNameEdit fneFile{this, "fneFile"};
  TDirectoryEdit dreDir{this, "dreDir"};
  TGroupBox grpOptions{this, "grpOptions"};
  // Its parent is the group box rather than the form, so it has to be declared after grpOptions.
  // The tab sheets and the label on the first page depend on the order in the same way.
  TCheckBox chkInGroup{&grpOptions, "chkInGroup"};
  TPanel pnlTop{this, "pnlTop"};
  TPageControl pgcPages{this, "pgcPages"};
  TTabSheet tabOne{&pgcPages, "tabOne"};
  TTabSheet tabTwo{&pgcPages, "tabTwo"};
  TLabel lblOnPage{&tabOne, "lblOnPage"};
  TImage imgLogo{this, "imgLogo"};
  TProgressBar prgDone{this, "prgDone"};
  TRibbon rbnTools{this, "rbnTools"};
  TSideBar sdbSide{this, "sdbSide"};
  TDBNavigator navData{this, "navData"};
  TDBGrid grdList{this, "grdList"};
  TStatusBar stbStatus{this, "stbStatus"};
};

class QtRenderTest : public ::testing::Test {
 protected:
  // Finds the component's widget and casts it to the Qt class the test expects. A missing widget
  // is reported with the component's name, and a widget of another class comes back as null.
  template <class W>
  W* Widget(const TControl& c) {
    QWidget* w = fe.WidgetOf(c);
    EXPECT_NE(w, nullptr) << c.Name();
    return qobject_cast<W*>(w);
  }
  // Some edits are a QLineEdit themselves, while others are a larger widget with one inside. This
  // looks at the widget first and then among its children, so a test need not know which case it
  // has.
  QLineEdit* LineOf(const TControl& c) {
    QWidget* w = fe.WidgetOf(c);
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
    return w ? w->findChild<QLineEdit*>() : nullptr;
  }

  // The front end is declared before the form, so it is there when the form is created and still
  // there when the form is destroyed.
  TQtFrontEnd fe;
  // The form is created but not shown, which lets a test add controls or handlers before it calls
  // Show().
  std::unique_ptr<TfrmAllKinds> form = TForm::Create<TfrmAllKinds>();
};

// Goes through the whole tree of controls and compares each with its widget, so a control added to
// the form is covered without a change here.
TEST_F(QtRenderTest, EveryKindHasAWidgetPlacedAsItsComponent) {
  form->Show();
  std::vector<TControl*> all;
  // Held in a std::function because the lambda calls itself. Parents are listed before their
  // children, and a control that is not a TWinControl ends its branch.
  std::function<void(TWinControl&)> walk = [&](TWinControl& w) {
    for (TControl* c : w.Controls()) {
      all.push_back(c);
      if (auto* sub = dynamic_cast<TWinControl*>(c)) walk(*sub);
    }
  };
  walk(*form);
  // A set, so several controls of one kind count once. Its size is compared with the numeric value
  // of TControlKind::Grid, which ties the check to the order of that enumeration as well as to the
  // controls on this form.
  std::set<TControlKind> kinds;
  for (TControl* c : all) {
    kinds.insert(c->Kind());
    QWidget* w = fe.WidgetOf(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_EQ(w->objectName().toStdString(), c->Name());
    // QTabWidget places its pages itself, so a sheet's position and state are not compared; its
    // widget and name already have been.
    if (c->Kind() == TControlKind::TabSheet) continue;
    EXPECT_EQ(w->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height())) << c->Name();
    // Asks whether the widget would be visible if its window were, which is what Showing() is
    // compared with. This also holds for controls on a tab page that is not in front.
    EXPECT_EQ(w->isVisibleTo(w->window()), c->Showing()) << c->Name();
    EXPECT_EQ(w->isEnabled(), c->IsEnabled()) << c->Name();
  }
  // Every kind but the form itself and the HTML label's base are on the test form.
  EXPECT_EQ(kinds.size(), size_t(TControlKind::Grid));
  QWidget* window = fe.WidgetOf(*form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Every kind \u20AC caf\u00E9"));
  // The client size is measured on the inner widget named client, as the window around it also has
  // to hold things such as the menu.
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("client"))->size(), QSize(800, 600));
}

TEST_F(QtRenderTest, TextColoursAndStatesAreTheComponents) {
  form->Show();
  EXPECT_EQ(LineOf(form->edtName)->text(), QString::fromUtf8("caf\u00E9 \u20AC"));
  EXPECT_EQ(Widget<QLineEdit>(form->edtName)->palette().color(QPalette::Base), QColor(Qt::yellow));
  EXPECT_EQ(Widget<QLineEdit>(form->edtName)->toolTip(), QStringLiteral("Customer name"));
  // The label drops the ampersand, while the button below keeps it, because QPushButton reads it
  // as the mark for its shortcut key.
  EXPECT_EQ(Widget<QLabel>(form->lblName)->text(), QStringLiteral("Name:"));
  EXPECT_EQ(Widget<QLabel>(form->lblName)->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_TRUE(Widget<QLabel>(form->lblName)->font().bold());
  EXPECT_EQ(Widget<QPushButton>(form->cmdOK)->text(), QStringLiteral("&OK"));
  EXPECT_TRUE(Widget<QPushButton>(form->cmdOK)->isDefault());
  EXPECT_FALSE(Widget<QPushButton>(form->cmdCancel)->isEnabled());
  EXPECT_TRUE(Widget<QCheckBox>(form->chkActive)->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(form->radA)->isChecked());
  EXPECT_TRUE(Widget<QRadioButton>(form->radB)->isChecked());
  // The group's buttons have no components of their own, so they are found as children of its
  // widget, in the order of the items.
  auto radios = fe.WidgetOf(form->rgpKind)->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 3);
  EXPECT_TRUE(radios[1]->isChecked());
  EXPECT_EQ(Widget<QComboBox>(form->cboTerms)->currentText(), QStringLiteral("30 days"));
  EXPECT_EQ(Widget<QListWidget>(form->lstItems)->currentRow(), 2);
  EXPECT_EQ(Widget<QListWidget>(form->chlItems)->item(1)->checkState(), Qt::Checked);
  // The component was given a CR LF line break, but Qt's plain text has a single line feed.
  EXPECT_EQ(Widget<QPlainTextEdit>(form->memNotes)->toPlainText(), QStringLiteral("line one\nline two"));
  // Compared with the component's own text rather than a fixed string, so the date format does not
  // matter. The money field is handled the same way.
  EXPECT_EQ(LineOf(form->dteDate)->text().toStdString(), form->dteDate.Text());
  EXPECT_EQ(LineOf(form->spnCount)->text(), QStringLiteral("4"));
  EXPECT_EQ(LineOf(form->mnyAmount)->text().toStdString(), form->mnyAmount.Text());
  EXPECT_EQ(Widget<QGroupBox>(form->grpOptions)->title(), QStringLiteral("Options"));
  EXPECT_EQ(Widget<QLabel>(form->pnlTop)->palette().color(QPalette::Window), QColor(0xA4, 0xC4, 0xEB));
  auto* tabs = Widget<QTabWidget>(form->pgcPages);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Second"));
  EXPECT_EQ(tabs->currentIndex(), 0);
  // Position 40 is expected as 400, since the widget's value is ten times the component's.
  EXPECT_EQ(Widget<QProgressBar>(form->prgDone)->value(), 400);
  auto* view = fe.WidgetOf(form->grdList)->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  // Three rows for the three records: the footer is not a row of the model.
  ASSERT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QString::fromUtf8("Alpha \u20AC"));
  EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Amount"));
  EXPECT_EQ(view->currentIndex().row(), form->grdList.FocusedRow());
}

// The ribbon is narrowed after the form is shown, so the test covers laying out again as well as
// the first layout. The size hint is the width Qt wants for a button with its caption, so a
// narrower button would cut the text.
TEST_F(QtRenderTest, ANarrowRibbonKeepsEveryCaptionWhole) {
  const int g = form->rbnTools.AddGroup("Purchases");
  for (const char* caption : {"Creditors", "Invoices", "Debit Notes"})
    form->rbnTools.AddButton(g, TToolButton{std::string("btn") + caption, caption, "", -1, true, true, {}});
  form->Show();
  form->rbnTools.SetBounds(280, 250, 120, 60);  // the window made small
  QApplication::processEvents();
  const auto buttons = fe.WidgetOf(form->rbnTools)->findChildren<QToolButton*>();
  // One button from the form's constructor and the three added here.
  ASSERT_EQ(buttons.size(), 4);
  for (QToolButton* b : buttons)
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut";
  fe.SaveScreenshot(*form, qttest::ScreenshotPath("narrow_ribbon"));
}

TEST_F(QtRenderTest, ScreenshotShowsTheForm) {
  form->Show();
  const std::string path = qttest::ScreenshotPath("all_kinds");
  fe.SaveScreenshot(*form, path);
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  QWidget* client = fe.WidgetOf(*form)->findChild<QWidget*>(QStringLiteral("client"));
  EXPECT_EQ(shot.width(), client->width());
  // The yellow edit and the blue panel are painted where the components are.
  const QPoint origin = client->mapTo(fe.WidgetOf(*form), QPoint(0, 0));
  // The edit is 150 wide and 21 high, so this point, 140 across and 10 down, is near its right
  // end, clear of the short text at the left. In the client area it is (148, 38).
  const QPoint inEdit = origin + QPoint(form->edtName.Left() + 140, form->edtName.Top() + 10);
  EXPECT_EQ(shot.pixelColor(inEdit), QColor(Qt::yellow));
  // Five pixels in from the panel's corner, which is (285, 185) in the client area.
  const QPoint inPanel = origin + QPoint(form->pnlTop.Left() + 5, form->pnlTop.Top() + 5);
  EXPECT_EQ(shot.pixelColor(inPanel), QColor(0xA4, 0xC4, 0xEB));
}

// No events are processed between the click and the checks, so the changes must already have
// reached the widgets when mouseClick returns.
TEST_F(QtRenderTest, HandlerChangesShowBeforeTheNextEvent) {
  form->cmdOK.OnClick = [this](TUiComponent&) {
    form->grpOptions.Hide();
    form->lblName.SetCaption("Changed");
    form->cmdOK.SetEnabled(false);
    form->stbStatus.SetPanelText(0, "Busy");
    form->pgcPages.SetActivePage(&form->tabTwo);
  };
  form->Show();
  QTest::mouseClick(fe.WidgetOf(form->cmdOK), Qt::LeftButton);
  EXPECT_TRUE(fe.WidgetOf(form->grpOptions)->isHidden());
  EXPECT_EQ(Widget<QLabel>(form->lblName)->text(), QStringLiteral("Changed"));
  EXPECT_FALSE(fe.WidgetOf(form->cmdOK)->isEnabled());
  EXPECT_EQ(Widget<QTabWidget>(form->pgcPages)->currentIndex(), 1);
}

// The control does not exist when the form is shown, so its widget has to be made while the
// program runs, and inside the group box's widget rather than directly on the form.
TEST_F(QtRenderTest, ControlsMadeByAHandlerGetWidgets) {
  TLabel* added = nullptr;
  form->cmdOK.OnClick = [&](TUiComponent&) {
    // Adopt takes over ownership and returns a reference, so added is just a pointer for looking
    // at the label and must not be deleted.
    added = &form->grpOptions.Adopt(std::make_unique<TLabel>(&form->grpOptions, "lblAdded"));
    added->SetBounds(10, 50, 100, 17);
    added->SetCaption("Added");
  };
  form->Show();
  QTest::mouseClick(fe.WidgetOf(form->cmdOK), Qt::LeftButton);
  ASSERT_NE(added, nullptr);
  auto* label = qobject_cast<QLabel*>(fe.WidgetOf(*added));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Added"));
  EXPECT_EQ(label->parentWidget(), fe.WidgetOf(form->grpOptions));
}

TEST(QtTextTest, EveryWindows1252ByteRoundTrips) {
  std::string all;
  // Starts at 1, leaving out the zero byte. The values include those to which Windows-1252 assigns
  // no character, and these must come back unchanged too.
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  EXPECT_EQ(qt::FromQ(qt::ToQ(all)), all);
  EXPECT_EQ(qt::ToQ("\x80\xE9"), QString::fromUtf8("\u20AC\u00E9"));
  // The em dash has a place in Windows-1252, at \x97. The Chinese character has none and becomes a
  // question mark, so this direction can lose text.
  EXPECT_EQ(qt::FromQ(QString::fromUtf8("\u20AC \u00E9 \u2014 \u4E2D")), "\x80 \xE9 \x97 ?");
}

// Typing sends the text from the widget to the component, the opposite way to the checks above.
TEST_F(QtRenderTest, TypedEuroAndAccentsComeBackAsTheSameBytes) {
  form->Show();
  // Clears the text set by the form's constructor, so that what is typed is all the field holds.
  form->edtName.SetText("");
  qttest::TypeText(LineOf(form->edtName), QString::fromUtf8("\u20AC5 caf\u00E9"));
  // The literal is split because a hex escape takes in all the hex digits that follow, so an
  // unbroken \x805 would be read as one character code.
  EXPECT_EQ(form->edtName.Text(), "\x80" "5 caf\xE9");
  EXPECT_EQ(LineOf(form->edtName)->text(), QString::fromUtf8("\u20AC5 caf\u00E9"));
  // Seven characters were typed, so the cursor must stand after the seventh. It would not if the
  // component's change were written back in a way that moved the cursor.
  EXPECT_EQ(LineOf(form->edtName)->cursorPosition(), 7);
}

}  // namespace
}  // namespace tb
