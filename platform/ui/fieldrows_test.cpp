// Field rows: placement as tables of places, captions, values by kind, and load/change/apply.
#include "platform/ui/fieldrows.h"

#include <gtest/gtest.h>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "platform/ui/scripted.h"

namespace tb {

// Bounds in failure texts (found by the test framework through the type's namespace).
[[maybe_unused]] static void PrintTo(const TBounds& b, std::ostream* os) {
  *os << "{" << b.Left << ", " << b.Top << ", " << b.Width << ", " << b.Height << "}";
}
// The size printer stands beside the bounds printer so that a failed comparison of two TClientSize
// values, such as the one on GridClientSize below, shows width and height rather than raw bytes.
[[maybe_unused]] static void PrintTo(const TClientSize& s, std::ostream* os) {
  *os << "{" << s.Width << ", " << s.Height << "}";
}

namespace {

// --- Placement (pure) ---------------------------------------------------------------------------

TEST(FieldPlacement, FieldAndLabelBoundsFollowTheGrid) {
  // The expected numbers below are worked out by hand from these defaults, so changing a default
  // in TFieldGrid means recalculating the tables in this file that use it.
  const TFieldGrid g;  // left 10, top 10, rows 26, edits 22, labels 96 + 4, fields 180, pitch 304
  struct TCase {
    const char* what;
    TFieldPlace place;
    TBounds field;
    TBounds label;
  };
  // A field starts at 10 + 96 + 4 = 110 and its label sits 3 lower than the field's top. Row 2
  // gives 10 + 2 * 26 = 62, and column 1 adds the pitch of 304 to both lefts. A span of two is 180
  // + 304 = 484 wide, twelve units are 12 * 10 = 120, and three lines are 22 + 2 * 26 = 74 tall.
  // An own caption starts at the label's left and takes 96 + 4 + 180 = 280.
  const TCase cases[] = {
      {"first row, first column", {}, {110, 10, 180, 22}, {10, 13, 96, 16}},
      {"third row", {.Row = 2}, {110, 62, 180, 22}, {10, 65, 96, 16}},
      {"second column", {.Row = 1, .Column = 1}, {414, 36, 180, 22}, {314, 39, 96, 16}},
      {"spanning two columns", {.Span = 2}, {110, 10, 484, 22}, {10, 13, 96, 16}},
      {"a code", {.Width = TFieldWidth::Code}, {110, 10, 120, 22}, {10, 13, 96, 16}},
      {"a date", {.Width = TFieldWidth::Date}, {110, 10, 110, 22}, {10, 13, 96, 16}},
      {"an amount", {.Width = TFieldWidth::Amount}, {110, 10, 100, 22}, {10, 13, 96, 16}},
      {"short", {.Width = TFieldWidth::Short}, {110, 10, 80, 22}, {10, 13, 96, 16}},
      {"twelve units", {.Width = TFieldWidth::Units, .Units = 12}, {110, 10, 120, 22}, {10, 13, 96, 16}},
      {"three lines tall", {.Row = 1, .Lines = 3}, {110, 36, 180, 74}, {10, 39, 96, 16}},
      {"own caption fills label and field",
       {.Row = 4, .Caption = TCaptionPlace::Own}, {10, 114, 280, 22}, {10, 117, 96, 16}},
      {"own caption in the second column over two",
       {.Column = 1, .Span = 2, .Caption = TCaptionPlace::Own}, {314, 10, 584, 22}, {314, 13, 96, 16}},
      {"no caption stays in the field column",
       {.Row = 1, .Caption = TCaptionPlace::None}, {110, 36, 180, 22}, {10, 39, 96, 16}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FieldBounds(g, c.place), c.field) << c.what;
    EXPECT_EQ(LabelBounds(g, c.place), c.label) << c.what;
  }
}

// PlaceRows takes the whole list because a follower has no position of its own: its left comes
// from the right edge of the field before it, which may itself be a follower.
TEST(FieldPlacement, AFollowingFieldContinuesTheRowOfTheOneBeforeIt) {
  const TFieldGrid g;  // follow gap 6, units of 10
  struct TCase {
    const char* what;
    std::vector<TFieldPlace> places;
    TRowBounds last;
  };
  // In the first case the date ends at 110 + 110 = 220, so the caption starts 6 further on at 226,
  // is 3 * 10 = 30 wide, and the field follows after the gap of 4 at 260. The chain repeats that
  // step: 230 leads to 236 and 260, then 380 leads to 386 and 420. The check box follows straight
  // after 10 + 280 + 6 = 296 with a label of width 0.
  const TCase cases[] = {
      {"a To date with a caption of three units",
       {{.Row = 7, .Width = TFieldWidth::Date}, {.Width = TFieldWidth::Date, .LabelUnits = 3, .Follows = true}},
       {{260, 192, 110, 22}, {226, 195, 30, 16}}},
      {"a chain of three on one row",
       {{.Width = TFieldWidth::Code}, {.Width = TFieldWidth::Code, .LabelUnits = 2, .Follows = true},
        {.Width = TFieldWidth::Units, .Units = 16, .LabelUnits = 3, .Follows = true}},
       {{420, 10, 160, 22}, {386, 13, 30, 16}}},
      {"a check box following takes no caption room",
       {{.Caption = TCaptionPlace::Own}, {.Width = TFieldWidth::Units, .Units = 15,
                                                      .Caption = TCaptionPlace::Own, .Follows = true}},
       {{296, 10, 150, 22}, {296, 13, 0, 16}}},
      {"the first row cannot follow: placed as its own",
       {{.Row = 1, .Follows = true}}, {{110, 36, 180, 22}, {10, 39, 96, 16}}},
      {"a narrower caption of its own",
       {{.LabelUnits = 6}}, {{74, 10, 180, 22}, {10, 13, 60, 16}}},
  };
  for (const TCase& c : cases) {
    const std::vector<TRowBounds> placed = PlaceRows(g, c.places);
    // Each place must give one pair of bounds, and an empty result has to stop the test here
    // because back() on an empty vector is undefined.
    ASSERT_EQ(placed.size(), c.places.size()) << c.what;
    // Checking the last place is enough for a chain, since an error in an earlier width or gap
    // would shift everything after it.
    EXPECT_EQ(placed.back().Field, c.last.Field) << c.what;
    EXPECT_EQ(placed.back().Label, c.last.Label) << c.what;
  }
  // The last field of the chain ends at 420 + 160 = 580, and the right margin of 10 makes 590. The
  // height stays that of one row, 10 + 22 + 10 = 42.
  EXPECT_EQ(GridClientSize(g, cases[1].places), (TClientSize{590, 42})) << "followers widen the container";
}

// For() returns the grid to use inside a given kind of container. Of the three kinds tried here,
// the group box moves its first row down, from 10 to 24, to leave room for the caption drawn
// inside its own area.
TEST(FieldPlacement, AGroupBoxStartsItsRowsUnderItsCaption) {
  const TFieldGrid g;
  EXPECT_EQ(FieldBounds(g.For(TControlKind::GroupBox), {}).Top, 24);
  EXPECT_EQ(FieldBounds(g.For(TControlKind::TabSheet), {}).Top, 10);
  EXPECT_EQ(FieldBounds(g.For(TControlKind::Form), {}).Top, 10);
}

// The size is the furthest right edge and the lowest bottom edge of the fields, each plus a margin
// of 10, so the row that sets the width need not be the one that sets the height.
TEST(FieldPlacement, ClientSizeCoversTheWidestAndLowestRowWithMargins) {
  const TFieldGrid g;
  struct TCase {
    const char* what;
    std::vector<TFieldPlace> places;
    TClientSize size;
  };
  // Two rows reach 36 + 22 = 58 and so need 68; a second column reaches 414 + 180 = 594 and needs
  // 604. The memo starts at 36 and is 74 tall, giving 120. A short field ends at 110 + 80 = 190,
  // giving 200: the label's room is counted even when the field is narrow.
  const TCase cases[] = {
      {"no rows: the margins", {}, {20, 20}},
      {"one row", {{}}, {300, 42}},
      {"two rows", {{}, {.Row = 1}}, {300, 68}},
      {"two columns", {{}, {.Column = 1}}, {604, 42}},
      {"a span", {{.Span = 2}}, {604, 42}},
      {"a tall memo last", {{}, {.Row = 1, .Lines = 3}}, {300, 120}},
      {"narrow fields keep the label", {{.Width = TFieldWidth::Short}}, {200, 42}},
  };
  for (const TCase& c : cases) {
    const TClientSize s = GridClientSize(g, c.places);
    EXPECT_EQ(s.Width, c.size.Width) << c.what;
    EXPECT_EQ(s.Height, c.size.Height) << c.what;
  }
}

// Dialog buttons are laid out from the right edge inwards in reading order, while list buttons run
// down the right side with the last one set apart at the bottom unless the caller says there is no
// Close.
TEST(FieldPlacement, ButtonsOfADialogAndOfABrowseList) {
  const TFieldGrid g;  // buttons 80 x 28, 4 apart, 8 from the edges
  struct TCase {
    const char* what;
    std::vector<TBounds> got;
    std::vector<TBounds> want;
  };
  const TClientSize client{400, 300};
  // With a client of 400 x 300 the rightmost button starts at 400 - 8 - 80 = 312 and its top is
  // 300 - 8 - 28 = 264; the one before it is 80 + 4 further left, at 228. List buttons step by 28
  // + 4 = 32. The list ends 8 before the buttons, so it is 312 - 8 - 8 = 296 wide. The second
  // stacked block starts at 8 + 100 + 8 = 116.
  const TCase cases[] = {
      {"Save and Cancel at the bottom right", DialogButtonBounds(g, client, 2),
       {{228, 264, 80, 28}, {312, 264, 80, 28}}},
      {"one button", DialogButtonBounds(g, client, 1), {{312, 264, 80, 28}}},
      {"list: Add Change Display Delete, Close at the bottom", ListButtonBounds(g, client, 5),
       {{312, 8, 80, 28}, {312, 40, 80, 28}, {312, 72, 80, 28}, {312, 104, 80, 28}, {312, 264, 80, 28}}},
      {"list without a Close", ListButtonBounds(g, client, 2, false), {{312, 8, 80, 28}, {312, 40, 80, 28}}},
      {"the list beside the buttons", {ListGridBounds(g, client)}, {{8, 8, 296, 284}}},
      {"blocks stacked, as wide as the widest", StackBounds(g, {{300, 100}, {500, 50}}),
       {{8, 8, 500, 100}, {8, 116, 500, 50}}},
  };
  for (const TCase& c : cases) {
    // The counts must agree before the loop indexes both vectors with the same i.
    ASSERT_EQ(c.got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < c.got.size(); ++i) EXPECT_EQ(c.got[i], c.want[i]) << c.what << " #" << i;
  }
  // The button row adds 28 + 8 = 36 to the height and leaves a wide enough content width alone.
  // Content of 100 is narrower than two buttons with their gap and margins, 8 + 80 + 4 + 80 + 8 =
  // 180, so the buttons decide.
  EXPECT_EQ(DialogClientSize(g, {516, 174}, 2), (TClientSize{516, 210}));
  EXPECT_EQ(DialogClientSize(g, {100, 50}, 2), (TClientSize{180, 86})) << "the buttons set the width";
  EXPECT_EQ(PageControlSize(g, {300, 100}), (TClientSize{308, 132}));
}

// Rows of which every place is hidden close up: what stands under them moves up by as many rows;
// a row with one place still shown keeps its room, and so does a memo's row of several lines.
TEST(FieldPlacement, GridRowsWithEveryPlaceHiddenCloseUp) {
  // Lines come before the column here because more cases need a tall row than a second column;
  // at(1, 1, 1) is row 1, one line, column 1.
  const auto at = [](int row, int lines = 1, int column = 0) {
    TFieldPlace p;
    p.Row = row;
    p.Column = column;
    p.Lines = lines;
    return p;
  };
  struct Case {
    const char* What;
    std::vector<TFieldPlace> Places;
    std::vector<bool> Shown;
    std::vector<int> Rows;
  };
  // Hidden places stay in the result, so its indexes still match the input. With rows 2 and 3
  // hidden, row 4 moves up to 2 and the hidden places report row 2 as well. A hidden memo of three
  // lines closes rows 1 to 3, bringing row 4 to 1. A hidden place beside a shown tall memo closes
  // nothing, because the memo still covers that row.
  const Case cases[] = {
      {"nothing hidden", {at(0), at(1), at(2)}, {true, true, true}, {0, 1, 2}},
      {"two rows hidden in the middle", {at(0), at(1), at(2), at(3), at(4)}, {true, true, false, false, true},
       {0, 1, 2, 2, 2}},
      {"a row half hidden keeps its room", {at(0), at(1, 1, 0), at(1, 1, 1), at(2)}, {true, false, true, true},
       {0, 1, 1, 2}},
      {"a hidden memo of three lines", {at(0), at(1, 3), at(4)}, {true, false, true}, {0, 1, 1}},
      {"a shown memo over a hidden row beside it", {at(0, 3), at(1, 1, 1), at(3)}, {true, false, true}, {0, 1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int> rows;
    for (const TFieldPlace& p : ClosedUpPlaces(c.Places, c.Shown)) rows.push_back(p.Row);
    EXPECT_EQ(rows, c.Rows) << c.What;
  }
}

// ReadingOrder returns indexes into the given list, not places. A place that spans both columns
// ends the band above it, so the second column of that band is finished before Tab passes the full
// row.
TEST(FieldPlacement, TabGoesDownEachColumnWithinTheBandsThatFullRowsCut) {
  const auto at = [](int row, int column, int span = 1) {
    TFieldPlace p;
    p.Row = row;
    p.Column = column;
    p.Span = span;
    return p;
  };
  // The follower carries the row and column of the place before it, and must be read right after
  // that place rather than as a separate entry in the column.
  TFieldPlace follows = at(4, 0);
  follows.Follows = true;
  struct Case {
    const char* What;
    std::vector<TFieldPlace> Places;
    std::vector<size_t> Order;
  };
  // In the long case place 2 spans both columns and so does place 7. Between them lie rows 2 and
  // 3, read down the first column as 3, 5 and then down the second as 4, 6. Place 7 follows, and
  // the last band gives 8, 10, 9, 11 in the same way.
  const Case cases[] = {
      {"one column: top to bottom", {at(0, 0), at(1, 0), at(2, 0)}, {0, 1, 2}},
      {"two columns: down the first, then down the second",
       {at(0, 0), at(0, 1), at(1, 0), at(1, 1), at(2, 0)},
       {0, 2, 4, 1, 3}},
      // Code | Name; Address (both columns); Tel 1 | Tel 2; Fax | Hand phone; Contact (both
      // columns); E-mail | Web site; Terms | Credit limit.
      {"full rows cut bands",
       {at(0, 0), at(0, 1), at(1, 0, 2), at(2, 0), at(2, 1), at(3, 0), at(3, 1), at(4, 0, 2), at(5, 0), at(5, 1),
        at(6, 0), at(6, 1)},
       {0, 1, 2, 3, 5, 4, 6, 7, 8, 10, 9, 11}},
      {"a following field comes right after the one it follows",
       {at(3, 0), at(3, 1), at(4, 0), follows, at(5, 0)},
       {0, 2, 3, 4, 1}},
  };
  // Comparing whole index lists also catches a place that is dropped or listed twice.
  for (const Case& c : cases) EXPECT_EQ(ReadingOrder(c.Places), c.Order) << c.What;
}

// --- Rows on a form -----------------------------------------------------------------------------

class FieldRowsTest : public ::testing::Test {
 protected:
  // A failure reported by the scripted front end happens outside any EXPECT, so the handler turns
  // it into a failure of the running test.
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  // Declared first, so it is destroyed last and is still there when the form's destructor reports
  // to the front end.
  TScriptedFrontEnd fe;
  TForm f{"frmRows"};
  // Four controls live in the group box and the others directly on the form, which gives the tests
  // two containers with separate row counts. Another child added to the group box here would break
  // the check of ControlCount() against 4.
  TGroupBox grpData{&f, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TEdit edtAddr2{&grpData, "edtAddr2"};
  TCheckBox chkActive{&grpData, "chkActive"};
  TDateEdit datOpened{&f, "datOpened"};
  TRadioGroup rgpKind{&f, "rgpKind"};
  TSpinEdit spnDays{&f, "spnDays"};
  TMoneyEdit mnyLimit{&f, "mnyLimit"};
  TComboBox cboArea{&f, "cboArea"};
  TMemo memNote{&f, "memNote"};
  TFieldSet fields;  // after the controls: its labels go first

  // Shows the form with the caret in Code and presses Tab `presses` times: the controls reached.
  std::vector<std::string> TabFromCode(int presses) {
    // Showing the form already focuses the first control that takes a tab stop, and Arrange may
    // have changed which one that is, so the caret is put in Code explicitly afterwards.
    f.Show();
    edtCode.SetFocus();
    std::vector<std::string> visited;
    for (int i = 0; i < presses; ++i) {
      fe.Press(f, VK_TAB);
      // The name is taken after the press, so the starting control is not part of the list.
      visited.push_back(f.ActiveControl()->Name());
    }
    return visited;
  }
};

// The label's name is built from the control's by exchanging the prefix, edtCode giving lblCode,
// and the label is put in the control's own parent, so it moves and hides with that container.
TEST_F(FieldRowsTest, ACaptionBecomesALabelThatFocusesItsControl) {
  // The returned references are read after further rows were added, so the set has to keep
  // existing rows where they are while it grows.
  const TFieldRow& code = fields.Add("&Code:", edtCode, "code");
  const TFieldRow& blank = fields.Add("", edtAddr2, "addr2");
  const TFieldRow& active = fields.Add("&Active", chkActive, "active");
  ASSERT_NE(code.Label, nullptr);
  EXPECT_EQ(code.Label->Name(), "lblCode");
  EXPECT_EQ(code.Label->Caption(), "&Code:");
  EXPECT_EQ(code.Label->Parent(), &grpData);
  EXPECT_EQ(code.Label->FocusControl(), &edtCode);
  EXPECT_EQ(f.FindChildControl("lblCode"), code.Label);
  EXPECT_EQ(blank.Label, nullptr);
  EXPECT_EQ(blank.Place.Caption, TCaptionPlace::None);
  EXPECT_EQ(active.Label, nullptr) << "a check box shows its own caption";
  EXPECT_EQ(active.Place.Caption, TCaptionPlace::Own);
  EXPECT_EQ(chkActive.Caption(), "&Active");
  // RunMnemonic passes over controls that are not showing, so the form must be shown before the
  // letter can find the label.
  f.Show();
  // The letter belongs to the label and not to the edit; the focus arrives through the label's
  // FocusControl.
  EXPECT_TRUE(f.RunMnemonic('C'));
  EXPECT_TRUE(edtCode.Focused());
}

TEST_F(FieldRowsTest, TabFollowsTheReadingOrderOfTheRowsNotTheOrderTheControlsWereMade) {
  // Made in the order Code, Name, Addr2, Active; shown as Code | Active over Name | Addr2.
  fields.Add("&Code:", edtCode).At(0, 0);
  fields.Add("&Active", chkActive).At(0, 1);
  fields.Add("&Name:", edtName).At(1, 0);
  fields.Add("", edtAddr2).At(1, 1);
  // Arrange also rewrites the tab order of the container, which until then is the order in which
  // the controls were made.
  fields.Arrange();
  // Code and Name form the first column, so Tab goes from Code down to Name, then to the top of
  // the second column, Active, and down to Addr2.
  EXPECT_EQ(TabFromCode(3), (std::vector<std::string>{"edtName", "chkActive", "edtAddr2"}));
}

// Read across, Tab goes along each row, left to right (a full row, a following field and a row
// with only its second column taken included).
TEST_F(FieldRowsTest, ReadAcrossTabGoesAlongEachRow) {
  fields.Add("&Code:", edtCode).At(0, 0);
  fields.Add("&Active", chkActive).At(0, 1);
  // The third argument is the span: Name takes both columns of row 1.
  fields.Add("&Name:", edtName).At(1, 0, 2);
  fields.Add("", edtAddr2).At(2, 1);
  // Reading across is chosen per container and before Arrange, which is the step that applies the
  // tab order.
  fields.ReadAcross(grpData);
  fields.Arrange();
  EXPECT_EQ(TabFromCode(3), (std::vector<std::string>{"chkActive", "edtName", "edtAddr2"}));
  // Two rows of pairs: across row by row, otherwise down each column.
  std::vector<TFieldPlace> pairs(4);
  // Index i lands at row i / 2 and column i % 2, so 0 and 1 share the first row and 2 and 3 the
  // second.
  for (int i = 0; i < 4; ++i) {
    pairs[size_t(i)].Row = i / 2;
    pairs[size_t(i)].Column = i % 2;
  }
  EXPECT_EQ(ReadingOrder(pairs, true), (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(ReadingOrder(pairs), (std::vector<size_t>{0, 2, 1, 3}));
}

// A row's default position is the next free one among the rows already added for the same parent,
// so the order of the Add calls matters, as does finishing one row's chained settings before
// adding the next.
TEST_F(FieldRowsTest, RowsFollowEachOtherInTheirContainerUnlessPlaced) {
  fields.Add("&Code:", edtCode);
  // Two lines make this row occupy rows 1 and 2, which is why the next one starts at 3.
  fields.Add("&Name:", edtName).Lines(2);
  fields.Add("", edtAddr2);
  fields.Add("Opened:", datOpened);  // another container: its own first row
  fields.Add("Kind", rgpKind).At(0, 1);
  EXPECT_EQ(fields.Rows()[0].Place.Row, 0);
  EXPECT_EQ(fields.Rows()[1].Place.Row, 1);
  EXPECT_EQ(fields.Rows()[2].Place.Row, 3) << "after the two lines of the name";
  EXPECT_EQ(fields.Rows()[3].Place.Row, 0);
  EXPECT_EQ(fields.Rows()[4].Place.Column, 1);
}

TEST_F(FieldRowsTest, ArrangePlacesRowsAndSizesTheGroupBoxAroundThem) {
  // The box starts far too small, so the size checked below can only come from Arrange, while its
  // left and top must survive.
  grpData.SetBounds(8, 8, 10, 10);
  fields.Add("&Code:", edtCode).Width(TFieldWidth::Code);
  fields.Add("&Name:", edtName).At(0, 1);
  fields.Add("&Active", chkActive).At(1);
  fields.Add("Opened:", datOpened).Width(TFieldWidth::Date);
  fields.Arrange();
  // Taking the expected top from the group box's grid keeps these checks tied to GroupTop; the sum
  // further down still uses its value of 24.
  const TFieldGrid g = TFieldGrid().For(TControlKind::GroupBox);
  EXPECT_EQ(edtCode.Top(), g.GroupTop);
  EXPECT_EQ(edtCode.Left(), 110);
  EXPECT_EQ(edtCode.Width(), 120);
  EXPECT_EQ(fields.Rows()[0].Label->Left(), 10);
  EXPECT_EQ(fields.Rows()[0].Label->Top(), g.GroupTop + 3);
  EXPECT_EQ(edtName.Left(), 414);
  EXPECT_EQ(chkActive.Left(), 10);
  EXPECT_EQ(chkActive.Top(), g.GroupTop + 26);
  EXPECT_EQ(datOpened.Top(), 10) << "the form's own grid";
  EXPECT_EQ(grpData.Left(), 8) << "the group box keeps its place";
  EXPECT_EQ(grpData.Top(), 8);
  // The second column decides the width: 414 + 180 + 10 = 604.
  EXPECT_EQ(grpData.Width(), 604);
  // The terms are the caption room, one row step down to the check box, the height of that last
  // row and the bottom margin, 82 in all.
  EXPECT_EQ(grpData.Height(), 24 + 26 + 22 + 10);
  EXPECT_EQ(fields.NeededSize(grpData), (TClientSize{604, 82}));
}

TEST_F(FieldRowsTest, ArrangeNeverShrinksABoxTheScreenMadeLarger) {
  grpData.SetBounds(6, 6, 700, 400);
  fields.Add("&Code:", edtCode);
  // The argument is the width of the follower's caption in units, here 3 * 10 = 30.
  fields.Add("&To:", edtName).Follows(3);
  fields.Add("", edtAddr2);
  TLabel lblAbove(&grpData, "lblAbove");
  // A label added as a row's control is given the caption itself instead of getting a second
  // label, and stands as a follower on the line of Addr2.
  fields.Add("and above.", lblAbove).Follows().Units(7);
  fields.Arrange();
  EXPECT_EQ(lblAbove.Caption(), "and above.") << "a label row shows its caption itself";
  EXPECT_EQ(lblAbove.Left(), edtAddr2.Left() + edtAddr2.Width() + 6);
  // Text is set 3 below the top of the field, as the row labels are, so that it lines up with
  // them.
  EXPECT_EQ(lblAbove.Top(), edtAddr2.Top() + 3) << "on the captions' line";
  EXPECT_EQ(lblAbove.Height(), 16);
  // The rows need far less than 700 x 400; Arrange enlarges a box when necessary but leaves spare
  // room alone.
  EXPECT_EQ(grpData.Width(), 700);
  EXPECT_EQ(grpData.Height(), 400);
  EXPECT_EQ(edtName.Top(), edtCode.Top()) << "the follower shares the row";
  EXPECT_EQ(fields.Rows()[1].Place.Row, 0);
  EXPECT_EQ(edtAddr2.Top(), edtCode.Top() + 26) << "a follower takes no row of its own";
}

// The sheets share one client area, so the page control needs the largest width and the largest
// height found on them, even when these come from different sheets.
TEST_F(FieldRowsTest, APageControlHoldsItsLargestSheet) {
  TPageControl pages(&f, "pgcPages");
  TTabSheet tabOne(&pages, "tabOne"), tabTwo(&pages, "tabTwo");
  TEdit edtA(&tabOne, "edtA"), edtB(&tabTwo, "edtB"), edtC(&tabTwo, "edtC");
  TFieldSet local;
  local.Add("A:", edtA).At(0, 1);
  local.Add("B:", edtB);
  local.Add("C:", edtC);
  local.Arrange();
  // FitPages follows Arrange here, once the rows of both sheets have their final places.
  local.FitPages(pages);
  // Sheet one has a field in column 1, 414 + 180 + 10 = 604 wide but one row tall. Sheet two is
  // 300 wide and needs 10 + 26 + 22 + 10 = 68 for its two rows.
  const TClientSize sheet{604, 68};  // two columns wide (one), two rows tall (two)
  EXPECT_EQ(pages.Width(), PageControlSize(TFieldGrid(), sheet).Width);
  EXPECT_EQ(pages.Height(), PageControlSize(TFieldGrid(), sheet).Height);
  EXPECT_EQ(tabOne.ClientWidth(), sheet.Width);
  EXPECT_EQ(tabOne.ClientHeight(), sheet.Height);
}

TEST_F(FieldRowsTest, ABrowseFormAndADialogAreLaidOutByTheirHelpers) {
  TForm browse("frmBrowse");
  browse.SetClientSize(400, 300);
  TListBox lstRows(&browse, "lstRows");
  TButton cmdAdd(&browse, "cmdAdd"), cmdChange(&browse, "cmdChange"), cmdClose(&browse, "cmdClose");
  // The buttons are given in display order and the last one is taken as the Close that goes to the
  // bottom.
  LayoutBrowse(browse, TFieldGrid(), lstRows, {&cmdAdd, &cmdChange, &cmdClose});
  EXPECT_EQ((TBounds{lstRows.Left(), lstRows.Top(), lstRows.Width(), lstRows.Height()}), (TBounds{8, 8, 296, 284}));
  EXPECT_EQ(cmdChange.Top(), 40);
  EXPECT_EQ(cmdClose.Top(), 264) << "Close at the bottom";
  EXPECT_EQ(cmdClose.Anchors(), akRight | akBottom);
  // Nothing is laid out again after this resize: the anchors alone move the buttons and stretch
  // the list. Both sides grow by 100, so Close goes from 312 to 412 and from 264 to 364, and the
  // list from 296 to 396.
  browse.SetClientSize(500, 400);
  EXPECT_EQ(cmdClose.Left(), 412) << "the buttons keep to the right edge";
  EXPECT_EQ(cmdClose.Top(), 364);
  EXPECT_EQ(cmdChange.Top(), 40);
  EXPECT_EQ(lstRows.Width(), 396);

  // An empty box makes sure that the size LayoutDialog works with comes from the rows: 300 wide
  // and 24 + 22 + 10 = 56 tall.
  grpData.SetBounds(0, 0, 0, 0);
  TButton cmdOK(&f, "cmdOK"), cmdCancel(&f, "cmdCancel");
  fields.Add("&Code:", edtCode);
  // Arrange has to run first, because LayoutDialog stacks the box at the size it has by then and
  // fits the form around it.
  fields.Arrange();
  LayoutDialog(f, fields.Grid(), {&grpData}, {&cmdOK, &cmdCancel});
  EXPECT_EQ((TBounds{grpData.Left(), grpData.Top(), grpData.Width(), grpData.Height()}), (TBounds{8, 8, 300, 56}));
  EXPECT_EQ(f.ClientWidth(), 316);
  EXPECT_EQ(f.ClientHeight(), 8 + 56 + 8 + 28 + 8);
  EXPECT_EQ(cmdCancel.Left(), 316 - 8 - 80);
  EXPECT_EQ(cmdOK.Left(), 316 - 8 - 80 - 4 - 80);
  EXPECT_EQ(cmdOK.Top(), 72);
}

// Rows are counted and labels are created in the control's parent, so a control without one is
// refused at Add rather than later in Arrange.
TEST_F(FieldRowsTest, AddRefusesAControlWithoutAContainer) {
  TEdit loose(nullptr, "edtLoose");
  EXPECT_THROW(fields.Add("Loose:", loose), EUiError);
}

TEST_F(FieldRowsTest, TheSetOwnsItsLabelsAndTakesThemAway) {
  {
    TFieldSet local;
    local.Add("&Code:", edtCode);
    EXPECT_NE(f.FindChildControl("lblCode"), nullptr);
  }
  EXPECT_EQ(f.FindChildControl("lblCode"), nullptr);
  // The four that remain are the fixture's own children of the group box.
  EXPECT_EQ(grpData.ControlCount(), 4);
}

// --- Values -------------------------------------------------------------------------------------

TEST_F(FieldRowsTest, EveryKindReadsBackTheValueItWasGiven) {
  // The items must be in place before the values are set, since a radio group's value is an index
  // into them.
  rgpKind.SetItems({"Debtor", "Creditor", "Both"});
  cboArea.SetItems({"NORTH", "SOUTH"});
  struct TCase {
    TControl* control;
    Variant given;
    Variant read;
  };
  // Null has a different reading for each kind: empty text for an edit, false for a check box, -1
  // for a radio group with nothing chosen, and Null again for a date. The null cases for the edit,
  // the date and the radio group come straight after a real value, so they also show that the old
  // value is cleared.
  const TCase cases[] = {
      {&edtCode, Variant("D100   "), Variant("D100")},  // fixed-width columns lose trailing blanks
      {&edtCode, Variant::Null(), Variant("")},
      {&memNote, Variant("first\r\nsecond"), Variant("first\r\nsecond")},
      {&cboArea, Variant("SOUTH"), Variant("SOUTH")},
      {&chkActive, Variant(true), Variant(true)},
      {&chkActive, Variant("False"), Variant(false)},
      {&chkActive, Variant::Null(), Variant(false)},
      {&datOpened, Variant::FromDate(EncodeDate(2026, 3, 31)), Variant::FromDate(EncodeDate(2026, 3, 31))},
      {&datOpened, Variant::Null(), Variant::Null()},
      {&rgpKind, Variant(int32_t(2)), Variant(int32_t(2))},
      {&rgpKind, Variant::Null(), Variant(int32_t(-1))},
      {&spnDays, Variant(int64_t(30)), Variant(int64_t(30))},
      {&mnyLimit, Variant(Currency::FromInt(1234)), Variant(Currency::FromInt(1234))},
  };
  for (const TCase& c : cases) {
    SetControlValue(*c.control, c.given);
    EXPECT_EQ(ControlValue(*c.control), c.read) << c.control->Name() << " given " << c.given.AsString();
  }
  // A label is no value control: reading it gives an empty Variant, while writing to it throws, so
  // a wrong binding is noticed when a value is set.
  TLabel lblPlain(&f, "lblPlain");
  EXPECT_TRUE(ControlValue(lblPlain).IsEmpty());
  EXPECT_THROW(SetControlValue(lblPlain, Variant("x")), EUiError);
}

// Changes are found by comparing each bound control with the value last applied to it, not by a
// flag set on editing.
TEST_F(FieldRowsTest, LoadKeepsTheAppliedValuesSoOnlyChangedColumnsAreSaved) {
  rgpKind.SetItems({"Debtor", "Creditor"});
  fields.Add("&Code:", edtCode, "code");
  fields.Add("&Name:", edtName, "name");
  fields.Add("", edtAddr2);  // not bound
  fields.Add("&Active", chkActive, "active");
  fields.Add("Opened:", datOpened, "opened");
  fields.Add("Kind", rgpKind, "kind");
  const std::map<std::string, Variant> row = {
      {"code", Variant("D100  ")}, {"name", Variant("AH CHONG")}, {"active", Variant(true)},
      {"opened", Variant::FromDate(EncodeDate(2026, 1, 2))}, {"kind", Variant(int32_t(1))}};
  fields.Load(row);
  // The applied value is what the control gives back after loading. Comparing with the raw \"D100
  // \" instead would mark the row as changed before anyone typed.
  EXPECT_FALSE(fields.Changed()) << "trimmed text is what was applied";
  EXPECT_EQ(fields.Applied("code"), Variant("D100"));
  edtAddr2.SetText("not bound");
  EXPECT_FALSE(fields.Changed());

  edtName.SetText("AH CHONG TRADING");
  chkActive.SetChecked(false);
  EXPECT_TRUE(fields.Changed());
  // Columns are listed in the order the rows were added, whatever the order of the edits.
  EXPECT_EQ(fields.ChangedColumns(), (std::vector<std::string>{"name", "active"}));
  const TColumnValues changed = fields.ChangedValues();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].second, Variant("AH CHONG TRADING"));
  EXPECT_EQ(changed[1].second, Variant(false));

  edtName.SetText("AH CHONG");  // typed back: no longer a change
  EXPECT_EQ(fields.ChangedColumns(), (std::vector<std::string>{"active"}));
  // Apply makes the present values the new basis of comparison, so it belongs after a successful
  // save.
  fields.Apply();  // saved
  EXPECT_FALSE(fields.Changed());

  // Values gives the bound columns whether changed or not, in row order; the unbound Addr2 row is
  // skipped, so kind is at index 4 although it is the sixth row.
  const TColumnValues all = fields.Values();
  ASSERT_EQ(all.size(), 5u) << "every bound row, none for the unbound";
  EXPECT_EQ(all[0].first, "code");
  EXPECT_EQ(all[4].first, "kind");
  EXPECT_EQ(all[4].second, Variant(int32_t(1)));
}

// Maps takes two functions: the first turns the column's value into the text to show, the second
// turns the shown text back into the column's value.
TEST_F(FieldRowsTest, ARowShowingACodeForARecordNumberLoadsAndGivesTheRecord) {
  // Records 7 and 9 are the areas NORTH and SOUTH; an unknown code is record 0.
  const std::map<int32_t, std::string> areas = {{7, "NORTH"}, {9, "SOUTH"}};
  // Only the way back from code to record is counted, since that is the one that could cost a
  // query in real use.
  int lookups = 0;
  cboArea.SetItems({"NORTH", "SOUTH"});
  // Both functions capture locals of this test by reference while the set lives on in the fixture,
  // so they must not be called after the body ends.
  fields.Add("&Area:", cboArea, "arearecno")
      .Maps([&](const Variant& record) {
              // A null or empty record counts as 0, which is not in the map, so the box is shown
              // blank.
              const auto it = areas.find(record.IsNullOrEmpty() ? 0 : record.AsInteger());
              return Variant(it == areas.end() ? std::string() : it->second);
            },
            [&](const Variant& code) {
              ++lookups;
              for (const auto& [record, name] : areas) {
                if (name == code.AsString()) return Variant(record);
              }
              return Variant(int32_t{0});
            });
  fields.Add("&Name:", edtName, "name");
  fields.Load(std::map<std::string, Variant>{{"arearecno", Variant(int32_t{7})}, {"name", Variant("AH CHONG")}});
  EXPECT_EQ(cboArea.Text(), "NORTH");
  EXPECT_FALSE(fields.Changed()) << "the shown code is what was applied";
  // Changed compares the shown codes, NORTH with NORTH, and so never needs the record behind them.
  EXPECT_EQ(lookups, 0) << "judging a change looks nothing up";

  cboArea.SetText("SOUTH");
  EXPECT_EQ(fields.Value(cboArea), Variant(int32_t{9}));
  // Column names are matched without regard to case.
  EXPECT_EQ(fields.Value("AREARECNO"), Variant(int32_t{9}));
  EXPECT_EQ(fields.Value(edtName), Variant("AH CHONG"));
  // The code is turned into a record when values are asked for, so what goes to the save is 9 and
  // not SOUTH.
  EXPECT_EQ(fields.ChangedValues(), (TColumnValues{{"arearecno", Variant(int32_t{9})}}));
  EXPECT_EQ(fields.Values()[0], (std::pair<std::string, Variant>{"arearecno", Variant(int32_t{9})}));
  // A text that is not among the items can still be set, and comes back as record 0 from the
  // second function.
  cboArea.SetText("EAST");
  EXPECT_EQ(fields.Value(cboArea), Variant(int32_t{0}));

  EXPECT_THROW(fields.Value(edtCode), EUiError) << "no row holds it";
  EXPECT_THROW(fields.Value("code"), EUiError) << "no row binds it";
}

TEST_F(FieldRowsTest, AMissingColumnClearsItsControl) {
  edtCode.SetText("OLD");
  fields.Add("&Code:", edtCode, "code");
  // A bound column absent from the loaded map is treated as having no value, so a field never
  // keeps text from the record shown before.
  fields.Load(std::map<std::string, Variant>{});
  EXPECT_EQ(edtCode.Text(), "");
}

TEST_F(FieldRowsTest, APartLoadFillsOnlyItsColumnsAndAMemoMayKeepItsLineBreaks) {
  fields.Add("&Code:", edtCode, "code");
  fields.Add("&Name:", edtName, "name");
  // Without KeepsBlanks the trailing line break of the note would be cut like the padding of a
  // fixed-width column.
  fields.Add("Note:", memNote, "note").KeepsBlanks();
  fields.Load(std::map<std::string, Variant>{{"code", Variant("D100")}, {"name", Variant("AH CHONG  ")},
                                             {"note", Variant("first line\r\nsecond line\r\n")}});
  EXPECT_EQ(edtName.Text(), "AH CHONG") << "an edit's text loses its trailing blanks";
  EXPECT_EQ(memNote.Text(), "first line\r\nsecond line\r\n") << "a row keeping blanks takes the text as it is";
  EXPECT_FALSE(fields.Changed());

  edtCode.SetText("D200");  // typed, then a new entry's defaults load the name and note only
  edtName.SetText("TYPED");
  // The list limits the load to those columns. NAME finds the row bound as name, and the callback
  // is then asked with the row's own spelling, which is why its comparison succeeds. A column no
  // row binds is passed over, and the empty Variant clears the note.
  fields.Load({"NAME", "note", "nothing"}, [](const std::string& column) {
    return column == "name" ? Variant("NEW NAME") : Variant();
  });
  EXPECT_EQ(edtCode.Text(), "D200") << "a column not named stays as it stands";
  EXPECT_EQ(edtName.Text(), "NEW NAME");
  EXPECT_EQ(memNote.Text(), "");
  // Code is still compared with the D100 of the first load, while the name and note were applied
  // again by the second.
  EXPECT_EQ(fields.ChangedColumns(), (std::vector<std::string>{"code"})) << "the loaded rows are applied, the other not";
}

// A check returns its message, or an empty string when the row is right. FirstWrong goes through
// the rows in the order they were added and returns nullptr when no check complains; a row without
// a check counts as right.
TEST_F(FieldRowsTest, TheFirstWrongRowIsTheFirstWhoseCheckGivesAMessage) {
  fields.Add("&Code:", edtCode, "code").Checked([this] {
    return edtCode.Text().empty() ? std::string("Code cannot be blank") : std::string();
  });
  fields.Add("&Name:", edtName, "name").Checked([this] {
    return edtName.Text().empty() ? std::string("Name cannot be blank") : std::string();
  });
  fields.Add("", edtAddr2);  // no check
  EXPECT_EQ(fields.FirstWrong(), &fields.Rows()[0]);
  // Each correction moves the result on to the next failing row, which shows that the checks read
  // the controls afresh on each call.
  edtCode.SetText("D1");
  EXPECT_EQ(fields.FirstWrong(), &fields.Rows()[1]);
  edtName.SetText("N");
  EXPECT_EQ(fields.FirstWrong(), nullptr);
  EXPECT_EQ(fields.RowOf("NAME"), &fields.Rows()[1]);
  EXPECT_EQ(fields.RowOf(edtAddr2), &fields.Rows()[2]);
  EXPECT_EQ(fields.RowOf(""), nullptr);
}

}  // namespace
}  // namespace tb
