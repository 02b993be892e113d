// The grid over a data source and the data-aware controls, on the framework's in-memory
// dataset: footers follow edits, incremental search positions the dataset, sorting and grouping
// keep the record under the cursor, bound edits write their fields, the look-up box refuses
// text not in its list.
#include "platform/ui/dbgrid.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/db/datasource.h"
#include "platform/db/testing/memdataset.h"
#include "platform/rtl/floatfmt.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

using TMem = ::tb::testing::TMemDataSet;

// A plain column (no edit, no footer).
TGridColumn Col(std::string field, std::string caption, int width, std::string format = "",
                TAlignment alignment = taLeftJustify) {
  TGridColumn c;
  c.FieldName = std::move(field);
  c.Caption = std::move(caption);
  c.Width = width;
  c.DisplayFormat = std::move(format);
  c.Alignment = alignment;
  return c;
}

// Three records and five columns shared by the tests, which address columns by index: 0 code, 1
// name, 2 amount with a sum footer, 3 kind with a count footer, 4 the done check box. Members are
// destroyed in reverse order of declaration, so the grid and form go before the source and dataset
// they use.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ADD_FAILURE is non-fatal: a failure reported by the front end marks the test as failed but
    // lets it run on.
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    ds.FieldDefs().Add("code", ftString, 10);
    ds.FieldDefs().Add("name", ftString, 30);
    ds.FieldDefs().Add("amount", ftFloat);
    ds.FieldDefs().Add("kind", ftString, 5);
    ds.FieldDefs().Add("done", ftBoolean);
    ds.Open();
    // The records are out of order by code, name and amount, so a sort has to change what is
    // shown. Record indexes count from 0 in this order: 0 Charlie, 1 Alpha, 2 Bravo. The amounts
    // add up to 60.50, kind A has two records and kind B one.
    ds.AppendRecord({Variant("C003"), Variant("Charlie"), Variant(30.0), Variant("B"), Variant(false)});
    ds.AppendRecord({Variant("A001"), Variant("Alpha"), Variant(10.0), Variant("A"), Variant(false)});
    ds.AppendRecord({Variant("B002"), Variant("Bravo"), Variant(20.5), Variant("A"), Variant(true)});
    src.SetDataSet(&ds);
    grid.SetColumns({
        Col("code", "Code", 60),
        Col("name", "Name", 120),
        {"amount", "Amount", 80, "#,0.00", taRightJustify, true, TGridEditKind::None,
         TFooterKind::Sum, "#,0.00"},
        {"kind", "", 40, "", taLeftJustify, true, TGridEditKind::None, TFooterKind::Count, ""},
        {"done", "Done", 40, "", taCenter, true, TGridEditKind::CheckBox, TFooterKind::None, ""},
    });
    grid.SetDataSource(&src);
    form.Show();
  }
  void TearDown() override {
    // Unbinds from the outside in: the grid lets go of the source before the source lets go of the
    // dataset.
    grid.SetDataSource(nullptr);
    src.SetDataSet(nullptr);
  }
  // Reads the dataset's own cursor, not the grid's focused row, so a test can compare the two.
  std::string Current() { return ds.FieldByName("name")->AsString(); }
  // Lists one column in display order, with group headings in brackets, such as "[A]". Group
  // footer rows go through CellText like records and read as empty text in a column without a
  // footer.
  std::vector<std::string> RowTexts(int column) {
    std::vector<std::string> out;
    for (int r = 0; r < grid.RowCount(); ++r) {
      out.push_back(grid.Row(r).Kind == TGridRowKind::Group ? "[" + grid.Row(r).GroupText + "]"
                                                             : grid.CellText(r, column));
    }
    return out;
  }

  TScriptedFrontEnd fe;
  TMem ds;
  TDataSource src{nullptr};
  TForm form{"frmList"};
  TDBGrid grid{&form, "grdList"};
};

TEST_F(GridTest, FooterSumsFollowEditsOfTheBoundDataSet) {
  EXPECT_EQ(grid.FooterText(2), "60.50");
  EXPECT_EQ(grid.FooterText(3), "3");
  // Row 2 is Bravo, because an unsorted grid shows the records in dataset order.
  EXPECT_EQ(grid.CellText(2, 2), "20.50");
  ASSERT_TRUE(ds.Locate("code", Variant("A001"), {}));
  ds.Edit();
  ds.FieldByName("amount")->SetAsFloat(1000);
  ds.Post();
  // 30 + 1000 + 20.50: the posted amount replaces the old 10.
  EXPECT_EQ(grid.FooterText(2), "1,050.50");
  // The cursor is still on Alpha after the post, so its 1000 leaves the sum and 30 + 20.50
  // remains.
  ds.Delete();
  EXPECT_EQ(grid.FooterText(2), "50.50");
  EXPECT_EQ(grid.FooterText(3), "2");
}

TEST_F(GridTest, IncrementalSearchPositionsTheDataSet) {
  grid.SetIncSearch(true);
  grid.SetIncSearchColumn(1);
  ds.First();
  fe.Type(grid, "br");
  EXPECT_EQ(Current(), "Bravo");
  fe.Type(grid, "x");  // no name starts with "brx": the key is refused
  EXPECT_EQ(grid.SearchText(), "br");
  EXPECT_EQ(Current(), "Bravo");
  // Two Backspaces empty the search text "br"; without them "A" would extend it to "brA", which no
  // name starts with.
  fe.Press(grid, VK_BACK);
  fe.Press(grid, VK_BACK);
  fe.Type(grid, "A");
  EXPECT_EQ(Current(), "Alpha");
  // The focused row leads back to record index 1, Alpha, so the grid has followed the dataset.
  EXPECT_EQ(grid.Row(grid.FocusedRow()).Record, 1);
}

TEST_F(GridTest, SortKeepsTheRecordUnderTheCursor) {
  ASSERT_TRUE(ds.Locate("code", Variant("B002"), {}));
  // The second argument asks for descending order, as the expected codes show.
  grid.SetSort(0, true);
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"C003", "B002", "A001"}));
  EXPECT_EQ(Current(), "Bravo");
  EXPECT_EQ(grid.CellText(grid.FocusedRow(), 1), "Bravo");
  grid.UserClickHeader(2);  // by amount, ascending
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  EXPECT_EQ(Current(), "Bravo");
  // By amount the order is 10, 20.50, 30, so Down leads from Bravo to Charlie. In dataset order
  // Bravo is the last record and has no successor, which is how the two orders are told apart.
  fe.Press(grid, VK_DOWN);  // moves in display order
  EXPECT_EQ(Current(), "Charlie");
}

TEST_F(GridTest, GroupingKeepsTheRecordAndCollapses) {
  ASSERT_TRUE(ds.Locate("code", Variant("C003"), {}));
  grid.SetGroupColumn(3);
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"[A]", "Alpha", "Bravo", "[B]", "Charlie"}));
  EXPECT_EQ(Current(), "Charlie");
  // Headings count as rows: [A] is 0, Alpha 1, Bravo 2, [B] 3 and Charlie 4.
  EXPECT_EQ(grid.FocusedRow(), 4);
  // Collapsing [A] hides two rows above Charlie, so the focus index drops from 4 to 2 while the
  // record stays the same.
  grid.UserToggleGroup(0);
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"[A]", "[B]", "Charlie"}));
  EXPECT_EQ(grid.FocusedRow(), 2);
  EXPECT_EQ(Current(), "Charlie");
  grid.ExpandAll();
  EXPECT_EQ(grid.RowCount(), 5);
}

TEST_F(GridTest, GroupFootersHoldEachGroupsTotalsAndFollowCollapsing) {
  // The quoted part of the format is literal text. The group footer has a format of its own, so
  // the grid footer still shows a bare "60.50".
  grid.Column(2).GroupFooterFormat = "'Total: '#,0.00";
  grid.SetShowGroupFooters(true);
  grid.SetGroupColumn(3);
  // The footer rows at 3 and 6 are empty here because the name column has no footer kind.
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"[A]", "Alpha", "Bravo", "", "[B]", "Charlie", ""}));
  ASSERT_EQ(grid.Row(3).Kind, TGridRowKind::GroupFooter);
  // Alpha's 10 plus Bravo's 20.50.
  EXPECT_EQ(grid.CellText(3, 2), "Total: 30.50");
  EXPECT_EQ(grid.CellText(3, 3), "2");  // a count footer counts the group's rows
  EXPECT_EQ(grid.CellText(6, 2), "Total: 30.00");
  EXPECT_EQ(grid.RowStyle(3)->Name, grid.StyleSheet.Footer);
  EXPECT_EQ(grid.FooterText(2), "60.50");  // the grid's own footer keeps every row
  grid.UserToggleGroup(0);  // a collapsed group shows no footer
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"[A]", "[B]", "Charlie", ""}));
  grid.SetShowGroupFooters(false);
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"[A]", "[B]", "Charlie"}));
}

TEST_F(GridTest, BoldRowsKeepTheirEvenOddColours) {
  // Charlie in row 0 is of kind B and stays plain; Alpha and Bravo are of kind A. Bold therefore
  // meets both an odd and an even row, and each has to keep its own base style.
  grid.OnGetRowBold = [](TDBGrid& g, int record) { return g.RecordValue(record, "kind") == "A"; };
  EXPECT_EQ(grid.RowStyle(0)->Name, "cxStyleEven");
  EXPECT_EQ(grid.RowStyle(1)->Name, "cxStyleOddBold");
  EXPECT_EQ(grid.RowStyle(2)->Name, "cxStyleEvenBold");
  EXPECT_TRUE(grid.RowStyle(2)->Bold);
}

TEST_F(GridTest, RowStylesComeFromTheCallbackOrEvenOdd) {
  grid.OnGetRowStyle = [](TDBGrid& g, int record) {
    // An empty style name means no choice, and the row falls back to its even or odd style. Bravo
    // is the one record that is done.
    return g.RecordValue(record, "done") == "True" ? std::string("BlackOnAqua") : std::string();
  };
  EXPECT_EQ(grid.RowStyle(2)->Name, "BlackOnAqua");
  EXPECT_EQ(grid.RowStyle(2)->Background, clAqua);
  EXPECT_EQ(grid.RowStyle(0)->Name, "cxStyleEven");
  EXPECT_EQ(grid.RowStyle(1)->Name, "cxStyleOdd");
  ASSERT_NE(FindGridStyle("yellowonblack"), nullptr);
}

TEST_F(GridTest, EnterDeleteAndDoubleClickReachTheFormsHandlers) {
  std::vector<std::string> seen;
  // The handler only notes the key and the current record. Delete removes nothing by itself: row 2
  // is still there for the double click below.
  grid.OnKeyDown = [&](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) seen.push_back("enter " + Current());
    if (key == VK_DELETE) seen.push_back("delete " + Current());
  };
  grid.OnDblClick = [&](TUiComponent&) { seen.push_back("dbl " + Current()); };
  fe.PickRow(grid, 1);
  fe.Press(grid, VK_RETURN);
  fe.Press(grid, VK_DELETE);
  // The double click moves the cursor to its row before the handler runs, so the note names Bravo
  // and not Alpha.
  grid.UserDblClickRow(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter Alpha", "delete Alpha", "dbl Bravo"}));
}

TEST_F(GridTest, CheckBoxColumnWritesTheField) {
  grid.SetEditable(true);
  // Row 0 is Charlie, appended with done set to false, so one toggle has to make it true.
  grid.UserToggleCell(0, 4);
  ds.First();
  EXPECT_TRUE(ds.FieldByName("done")->AsBoolean());
  EXPECT_EQ(ds.State(), dsBrowse);
}

// The amount cells edited in place: the grid's editor is the editing model of every edit, and
// the record goes into edit state with the cell, is posted by Enter and cancelled by Esc.
class GridCellEditTest : public GridTest {
 protected:
  // The base SetUp comes first, since it creates the columns changed here. Amount becomes the one
  // column with an in-place editor besides the check box, and each test starts on Alpha.
  void SetUp() override {
    GridTest::SetUp();
    grid.Column(2).EditKind = TGridEditKind::Number;
    grid.SetEditable(true);
    fe.PickRow(grid, 1);  // Alpha, 10.00
  }
  double Amount() { return ds.FieldByName("amount")->AsFloat(); }
};

TEST_F(GridCellEditTest, SpaceOnTheCheckBoxColumnTicksTheRowWithoutEditingTheCell) {
  for (int i = 0; i < 4; ++i) fe.Press(grid, VK_RIGHT);  // Code -> Done
  fe.Type(grid, " ");
  EXPECT_FALSE(grid.Editing()) << "the amount cell is not opened with a blank";
  EXPECT_EQ(Current(), "Alpha");
  EXPECT_TRUE(ds.FieldByName("done")->AsBoolean());
  // The tick is posted on its own; the amount in the same record is untouched.
  EXPECT_EQ(Amount(), 10.0);
  EXPECT_EQ(ds.State(), dsBrowse);
  fe.Type(grid, " ");
  EXPECT_FALSE(ds.FieldByName("done")->AsBoolean()) << "a second Space unticks it";
  // Typing opens the editor of the grid's edit column, amount, even though the cursor is on column
  // 3, which has no editor. The check box column differs in that Space toggles it.
  fe.Press(grid, VK_LEFT);  // on the unnamed count column a typed character still edits the amount
  fe.Type(grid, "5");
  EXPECT_TRUE(grid.Editing());
  fe.Press(grid, VK_RETURN);
  EXPECT_EQ(Amount(), 5.0);
}

TEST_F(GridCellEditTest, TypedKeysEditTheCellAndEnterPostsIt) {
  // Each case starts from the amount 10, opened as "10", and gives the keys, the editor text they
  // leave and the cell text after posting. Editor text has no display format: "42" is edited and
  // "42.00" is shown.
  const struct {
    const char* Name;
    std::function<void(TScriptedFrontEnd&, TDBGrid&)> Keys;
    const char* EditorText;
    const char* Shown;
  } cases[] = {
      {"typing replaces the selected text", [](auto& f, auto& g) { f.Type(g, "42"); }, "42",
       "42.00"},
      {"F2 keeps the text, caret keys and Backspace edit it",
       [](auto& f, auto& g) {
         f.Press(g, VK_F2);
         // The caret goes behind "10"; Backspace leaves "1" and the 5 makes it "15".
         f.Press(g, VK_END);
         f.Type(g, "\b5");
       },
       "15", "15.00"},
      {"Delete removes the byte after the caret",
       [](auto& f, auto& g) {
         f.Press(g, VK_F2);
         // From the start of "10", Delete removes the 1 and leaves "0"; the 7 goes in front of it,
         // giving "70".
         f.Press(g, VK_HOME);
         f.Press(g, VK_DELETE);
         f.Type(g, "7");
       },
       "70", "70.00"},
  };
  for (const auto& c : cases) {
    fe.PickRow(grid, 1);
    c.Keys(fe, grid);
    ASSERT_TRUE(grid.Editing()) << c.Name;
    EXPECT_EQ(grid.EditRow(), 1) << c.Name;
    EXPECT_EQ(grid.CellEditor().Text(), c.EditorText) << c.Name;
    // The record is already in edit state before Enter, not just when the value is written.
    EXPECT_EQ(ds.State(), dsEdit) << c.Name;
    fe.Press(grid, VK_RETURN);
    EXPECT_FALSE(grid.Editing()) << c.Name;
    EXPECT_EQ(ds.State(), dsBrowse) << c.Name;
    EXPECT_EQ(ds.FieldByName("amount")->AsString(), c.EditorText) << c.Name;
    EXPECT_EQ(grid.CellText(1, 2), c.Shown) << c.Name;
    // Puts 10 back, so that the next case starts from the same text.
    ds.Edit();
    ds.FieldByName("amount")->SetAsFloat(10);
    ds.Post();
  }
}

TEST_F(GridCellEditTest, EscCancelsTheRecordsEditAndNothingIsWritten) {
  fe.Type(grid, "99");
  ASSERT_TRUE(grid.Editing());
  // Esc closes the cell and also cancels the record's edit, so the dataset returns to browse state
  // with the old 10.
  fe.Press(grid, VK_ESCAPE);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Amount(), 10.0);
  EXPECT_EQ(grid.CellText(1, 2), "10.00");
}

TEST_F(GridCellEditTest, MovingToAnotherRowOrLeavingTheGridWritesTheCell) {
  // Bound to no field, this edit is here just as another control that can take the focus.
  TDBEdit edtName(&form, "edtName");
  fe.Type(grid, "11");
  // Down writes and posts the open cell before it moves the cursor.
  fe.Press(grid, VK_DOWN);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(Current(), "Bravo");
  // Back from Bravo to Alpha, to read the amount that was posted on the way out.
  ds.Prior();
  EXPECT_EQ(Amount(), 11.0);
  fe.Type(grid, "12");
  fe.Focus(edtName);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Amount(), 12.0);
}

TEST_F(GridCellEditTest, ARefusedValueKeepsTheEditorOpenAndWritesNothing) {
  fe.Type(grid, "12x");
  // The key goes straight to the grid, so that the exception arrives at EXPECT_THROW. The editor
  // accepts "12x" while it is typed; the conversion to a number on Enter refuses it.
  EXPECT_THROW(grid.DoKeyDown(VK_RETURN, 0), std::exception);
  EXPECT_TRUE(grid.Editing());
  EXPECT_EQ(grid.CellEditor().Text(), "12x");
  fe.Press(grid, VK_ESCAPE);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Amount(), 10.0);
}

TEST_F(GridCellEditTest, ARefusedPostKeepsTheEditorOpenUntilEscCancels) {
  // Makes each post fail, as a dataset would on a duplicate key. The value 13 is valid, so here it
  // is the post that fails and not the conversion.
  ds.BeforePost = [](TDataSet&) { DatabaseError("Key violation"); };
  fe.Type(grid, "13");
  EXPECT_THROW(grid.DoKeyDown(VK_RETURN, 0), EDatabaseError);
  // The editor and the edit state both survive the failed post, so the user can correct the value
  // or give up with Esc.
  EXPECT_TRUE(grid.Editing());
  EXPECT_EQ(ds.State(), dsEdit);
  ds.BeforePost = nullptr;
  fe.Press(grid, VK_ESCAPE);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Amount(), 10.0);
}

TEST_F(GridCellEditTest, ACellIsNotEditedWithoutAnEditableColumn) {
  grid.SetEditable(false);
  fe.Type(grid, "5");
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(ds.State(), dsBrowse);
  // With editing switched off there is no edit column, which is reported as -1, although the
  // amount column keeps its edit kind.
  EXPECT_EQ(grid.EditColumn(), -1);
}

// A text column edits as the number column does; the field's OnSetText has the last word.
TEST_F(GridTest, ATextColumnIsEditedAndItsFieldDecidesWhatIsStored) {
  grid.Column(3).EditKind = TGridEditKind::Text;
  grid.SetEditable(true);
  // The plain fixture gives amount no editor, so kind is the edit column.
  EXPECT_EQ(grid.EditColumn(), 3);
  // Stores "a" and "b" in upper case, for instance 'b' - 'a' + 'A' = 'B', and any other text as
  // empty.
  ds.FieldByName("kind")->OnSetText = [](TField& f, const std::string& text) {
    f.SetAsString(text == "a" || text == "b" ? std::string(1, static_cast<char>(text[0] - 'a' + 'A')) : "");
  };
  fe.PickRow(grid, 0);
  fe.Press(grid, VK_F2);
  // The "b" has to replace the "B" already in the cell: a mixture such as "Bb" would be stored as
  // empty text.
  fe.Type(grid, "b");
  fe.Press(grid, VK_RETURN);
  EXPECT_EQ(grid.CellText(0, 3), "B");
  grid.UserEditCell(0, 3, "x");
  EXPECT_EQ(grid.CellText(0, 3), "");
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(GridTest, SuspendedUpdatesRebuildOnceAtTheEnd) {
  grid.BeginUpdate();
  ds.AppendRecord({Variant("D004"), Variant("Delta"), Variant(1.0), Variant("B"), Variant(false)});
  // The dataset already holds four records, but the suspended grid still shows the three it had.
  EXPECT_EQ(grid.RowCount(), 3);
  grid.EndUpdate();
  EXPECT_EQ(grid.RowCount(), 4);
  // 60.50 plus Delta's 1.00: EndUpdate brings the footer up to date as well as the rows.
  EXPECT_EQ(grid.FooterText(2), "61.50");
}

TEST_F(GridTest, DataSourceDestroyedFirstLeavesTheControlsUnbound) {
  TDBGrid other(&form, "grdOther");
  TDBEdit edt(&form, "edtCode");
  {
    // Destroyed at the closing brace while the grid and the edit are still bound to it; both have
    // to drop their pointers then.
    TDataSource shortLived(nullptr);
    shortLived.SetDataSet(&ds);
    other.SetColumns({Col("code", "Code", 60)});
    other.SetDataSource(&shortLived);
    edt.SetDataSource(&shortLived);
    edt.SetDataField("code");
    EXPECT_EQ(other.RowCount(), 3);
  }
  EXPECT_EQ(other.DataSource(), nullptr);
  EXPECT_EQ(edt.DataSource(), nullptr);
  // A refresh without a source must work and leaves the grid with no rows.
  other.Refresh();
  EXPECT_EQ(other.RowCount(), 0);
}

TEST_F(GridTest, BoundEditWritesItsFieldWhenLeft) {
  TDBEdit edtName(&form, "edtName");
  edtName.SetDataSource(&src);
  edtName.SetDataField("name");
  ds.First();
  EXPECT_EQ(edtName.Text(), "Charlie");
  fe.Focus(edtName);
  // With the whole text selected, the first key replaces "Charlie" instead of adding to it.
  edtName.SelectAll();
  fe.Type(edtName, "Carl");
  // The first key typed puts the record into edit state, although the field itself still has its
  // old value.
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(Current(), "Charlie");  // written on leaving
  // Leaving the edit writes the field but does not post; the record stays in edit until the Post
  // below.
  fe.Focus(grid);
  EXPECT_EQ(Current(), "Carl");
  ds.Post();
  EXPECT_EQ(grid.CellText(0, 1), "Carl");
  // The edit follows the cursor: it shows the name of the next record, Alpha.
  ds.Next();
  EXPECT_EQ(edtName.Text(), "Alpha");
}

TEST_F(GridTest, LookupComboRefusesTextNotInTheList) {
  TMem kinds;
  kinds.FieldDefs().Add("kind", ftString, 5);
  kinds.FieldDefs().Add("descr", ftString, 20);
  kinds.Open();
  kinds.AppendRecord({Variant("A"), Variant("Asset")});
  kinds.AppendRecord({Variant("B"), Variant("Bank")});
  TDataSource kindSrc(nullptr);
  kindSrc.SetDataSet(&kinds);
  TDBLookupComboBox cbo(&form, "cboKind");
  cbo.SetKeyField("kind");
  cbo.SetListColumns({{"kind", 40}, {"descr", 120}});
  // The list comes from a dataset of its own, while the chosen key is written to the grid's
  // dataset through src.
  cbo.SetListSource(&kindSrc);
  cbo.SetDataSource(&src);
  cbo.SetDataField("kind");
  ds.First();  // Charlie, kind B
  EXPECT_EQ(cbo.KeyValue(), "B");
  EXPECT_EQ(cbo.ListCell(1, 1), "Bank");
  fe.Focus(cbo);
  cbo.SelectAll();
  // No list row has the key "Z", so on leaving, the box goes back to "B" and the field is not
  // changed.
  fe.Type(cbo, "Z");
  fe.Focus(grid);
  EXPECT_EQ(cbo.Text(), "B");
  EXPECT_EQ(ds.FieldByName("kind")->AsString(), "B");
  // A choice from the list is written at once, without leaving the box. Index 0 is the row "A",
  // "Asset".
  cbo.UserSelect(0);
  EXPECT_EQ(ds.FieldByName("kind")->AsString(), "A");
  ds.Post();
  // The links are cut while both ends still exist; the locals are then destroyed in reverse order,
  // the box first and the list dataset last.
  cbo.SetDataSource(nullptr);
  cbo.SetListSource(nullptr);
  kindSrc.SetDataSet(nullptr);
}

TEST_F(GridTest, NavigatorButtonsFollowTheDataSet) {
  TDBNavigator nav(&form, "navFormat");
  nav.SetDataSource(&src);
  ds.First();
  // On the first record there is nothing before it, so Prior is off; after Last the same holds for
  // Next.
  EXPECT_FALSE(nav.ButtonEnabled(TNavigateBtn::Prior));
  EXPECT_TRUE(nav.ButtonEnabled(TNavigateBtn::Next));
  nav.UserClickButton(TNavigateBtn::Last);
  EXPECT_EQ(Current(), "Bravo");
  EXPECT_FALSE(nav.ButtonEnabled(TNavigateBtn::Next));
  // The answer is given beforehand, because the Delete button asks for confirmation while the
  // click is still running.
  fe.Answer(TModalResult::OK);
  nav.UserClickButton(TNavigateBtn::Delete);
  EXPECT_EQ(fe.LastMessage().Text, "Delete record?");
  EXPECT_EQ(ds.RecordCount(), 2);
  nav.SetDataSource(nullptr);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// The in-memory dataset counting the records it reads into its buffers.
class TCountingMem : public ::tb::testing::TMemDataSet {
 public:
  // Counts before calling the base, so a call that finds no record counts as a read too.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    ++Reads;
    return TMemDataSet::GetRecord(buffer, mode, doCheck);
  }
  int Reads = 0;
};

// A hundred thousand records, with limits on how many of them may be read. SetUp leaves the grid
// unbound, so that a test can reset the counter first and measure the binding itself.
class LargeGridTest : public ::testing::Test {
 protected:
  static constexpr int kRecords = 100000;
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    ds.FieldDefs().Add("code", ftString, 10);
    ds.FieldDefs().Add("amount", ftFloat);
    ds.Open();
    for (int i = 0; i < kRecords; ++i) {
      // Adding 100000 keeps each code six digits long, so their text order is also the record
      // order: C100000 to C199999.
      ds.AppendRecord({Variant("C" + std::to_string(100000 + i)), Variant(i * 1.5)});
    }
    // Puts the cursor on the first record before the source is attached, so that binding starts
    // from RecNo 1.
    ds.First();
    src.SetDataSet(&ds);
    grid.SetColumns({Col("code", "Code", 60), Col("amount", "Amount", 80, "0.00", taRightJustify)});
    form.Show();
  }
  void TearDown() override {
    grid.SetDataSource(nullptr);
    src.SetDataSet(nullptr);
  }
  TScriptedFrontEnd fe;
  TCountingMem ds;
  TDataSource src{nullptr};
  TForm form{"frmList"};
  TDBGrid grid{&form, "grdList"};
};

// Records the buffer window reads when the walk starts and when it puts the cursor back.
constexpr int kWindowReads = 16;

TEST_F(LargeGridTest, BindingReadsOnlyTheWindowAndCellsOnDemand) {
  ds.Reads = 0;
  grid.SetDataSource(&src);
  // At most 32 reads for 100000 records: the row count is known without walking through them.
  EXPECT_LE(ds.Reads, 2 * kWindowReads);
  EXPECT_TRUE(grid.ReadsByRecordNumber());
  EXPECT_EQ(grid.Walks(), 0);
  EXPECT_EQ(grid.RowCount(), kRecords);
  EXPECT_EQ(grid.FocusedRow(), 0);
  EXPECT_EQ(ds.RecNo(), 1);

  // A cell far down reads its own block of records, not the whole dataset, and leaves the
  // cursor where it was.
  ds.Reads = 0;
  // Row 70000 holds 100000 + 70000, and the next row's amount is 70001 * 1.5 = 105001.50. Both
  // reads together must stay within 96 records.
  EXPECT_EQ(grid.CellText(70000, 0), "C170000");
  EXPECT_EQ(grid.CellText(70001, 1), "105001.50");
  EXPECT_LE(ds.Reads, 64 + 2 * kWindowReads);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(grid.FocusedRow(), 0);

  // Sorting needs every value: one more pass, then the order is by the column.
  grid.SetSort(0, true);
  EXPECT_EQ(grid.CellText(0, 0), "C199999");
  EXPECT_EQ(ds.RecNo(), 1);
  // The cursor stays on C100000, which descending order puts in the last row.
  EXPECT_EQ(grid.FocusedRow(), kRecords - 1);
}

TEST_F(LargeGridTest, APostReadsTheRowsOnScreenAgainNotTheDataSet) {
  grid.SetDataSource(&src);
  grid.Column(1).EditKind = TGridEditKind::Number;
  grid.SetEditable(true);
  // Goes to the last record, whose amount is 99999 * 1.5 = 149998.50.
  fe.Press(grid, VK_END);
  EXPECT_EQ(grid.CellText(kRecords - 1, 1), FormatFloat("0.00", (kRecords - 1) * 1.5, ds.FormatSettings()));
  ds.Reads = 0;
  // The trailing "\r" is Enter, so this one call opens the cell, replaces the amount with 7 and
  // posts it.
  fe.Type(grid, "7\r");
  EXPECT_EQ(ds.FieldByName("amount")->AsFloat(), 7.0);
  EXPECT_EQ(grid.CellText(kRecords - 1, 1), "7.00");
  EXPECT_EQ(grid.FocusedRow(), kRecords - 1);
  EXPECT_EQ(grid.Walks(), 0);
  // The limit of 128 reads does not grow with the number of records.
  EXPECT_LE(ds.Reads, 64 + 4 * kWindowReads);
}

TEST_F(LargeGridTest, PageKeysMoveByTheVisibleRows) {
  grid.SetDataSource(&src);
  struct {
    int visible;
    // With a visible row count of 0, a page is ten rows; otherwise it is the count given.
    int after;
  } const cases[] = {{0, 10}, {25, 25}};
  for (const auto& c : cases) {
    grid.SetFocusedRow(0);
    grid.SetVisibleRowCount(c.visible);
    fe.Press(grid, VK_NEXT);
    EXPECT_EQ(grid.FocusedRow(), c.after) << c.visible;
    // Rows count from 0 and record numbers from 1.
    EXPECT_EQ(ds.RecNo(), c.after + 1);
    fe.Press(grid, VK_PRIOR);
    EXPECT_EQ(grid.FocusedRow(), 0);
  }
  fe.Press(grid, VK_END);
  EXPECT_EQ(ds.RecNo(), kRecords);
  // Page Down on the last row stays there instead of running past the end.
  fe.Press(grid, VK_NEXT);
  EXPECT_EQ(grid.FocusedRow(), kRecords - 1);
}

}  // namespace
}  // namespace tb
