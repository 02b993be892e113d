// The browse-list base on a real company through the scripted front end, on a list of sales
// areas of the tests' own with its detail form: the buttons the codes give, the detail form
// opened with the mode's code, the list read again and standing on the record the form saved
// (wherever the save moved it), delete refused while in use or without access, asked once with
// No the default, done with its log row in one transaction, and a failed delete leaving the row,
// no log row and the screen's refusal.
#include "app/forms/browseform.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/savetx.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/ui/edits.h"

namespace tb {
namespace {

// The tests' own module codes of the area list (granted to the current user by the fixture).
inline constexpr int64_t kAreaAdd = 9200005, kAreaChange = 9200010, kAreaDisplay = 9200015,
                         kAreaDelete = 9200020;
inline constexpr const char* SAreaInUse = "This area cannot be deleted because it is being used";
inline constexpr const char* SAreaNotDeleted = "This area cannot be deleted at this time. Please try again later.";
inline constexpr const char* SAreaNotSaved = "This area could not be saved at this time. Please try again later.";
inline constexpr const char* SDeleteArea = "Are you sure you want to delete this area?";

// The detail form: code and name of one area, saved in one transaction.
class TfrmAreadet : public TEntryForm {
 public:
  // The form gets only the key here. The mode arrives as the form's Tag, so everything that
  // depends on it waits for Load in the show handler.
  explicit TfrmAreadet(int32_t key) : TEntryForm("frmAreadet"), key_(key) {
    SetDialogFrame("Area");
    cmdOK.SetCaption("Sa&ve");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.SetModalResult(TModalResult::Cancel);
    SetSaveButton(cmdOK);
    AddShowHandler([this] { Load(); });
    cmdOK.OnClick = [this](TUiComponent&) { Save(); };
  }
  TEdit edtCode{this, "edtCode"};
  TEdit edtName{this, "edtName"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};

 private:
  void Load() {
    // A tag that is neither the add nor the change code gives display mode, which also disables
    // the save button. This has to run before SetEntryCaption and Adding, since both read the
    // mode.
    ModeFromTag({kAreaAdd, kAreaChange, kAreaDisplay});
    SetEntryCaption("Area");
    // An add has no stored row to read, so both edits stay empty.
    if (Adding()) return;
    // The end of the scope clears the form's changed mark, so filling the edits does not count as
    // work the user could lose.
    TLoadScope load(*this);
    RunSql("select code, name from area where record=:nRecord", {{"nRecord", Variant(key_)}});
    edtCode.SetText(ScratchQuery1->FieldByName("code")->AsString());
    edtName.SetText(ScratchQuery1->FieldByName("name")->AsString());
  }
  // Writes the edits back inside one transaction and closes the form only when that succeeded. The
  // record number leaves through SettingsBlock, because the modal result can only say that
  // something was saved, not which row.
  void Save() {
    // A change keeps the number it came with, even when the code is edited; only an add replaces
    // it.
    int32_t saved = key_;
    const bool ok = SaveInTransaction({"area"}, [&] {
      const TSqlArgs args = {{"cCode", Variant(edtCode.Text())}, {"cName", Variant(edtName.Text())},
                             {"nRecord", Variant(key_)}};
      if (Adding()) {
        // The insert has two parameters, so nRecord, the third argument, is left out.
        RunSql("insert into area (code, name) values (:cCode, :cName)", {args[0], args[1]});
        // The new row's number is read back as the highest in the table, within the transaction of
        // the insert.
        RunSql("select max(record) as r from area");
        saved = ScratchQuery1->FieldByName("r")->AsInteger();
      } else {
        RunSql("update area set code=:cCode, name=:cName where record=:nRecord", args);
      }
    }, SAreaNotSaved, this);
    // After a failed save the form stays open with the typed text, and SelectedRecord keeps its
    // old value.
    if (!ok) return;
    SettingsBlock[slot::SelectedRecord] = Variant(saved);
    // Cleared before the modal result is set, since the close query asks about discarding while
    // changes are still marked.
    SetFieldsChanged(false);
    SetModalResult(TModalResult::OK);
  }
  int32_t key_;
};

// The list of areas.
class TfrmAreas : public TBrowseForm {
 public:
  explicit TfrmAreas(TBrowseCodes codes = {kAreaAdd, kAreaChange, kAreaDisplay, kAreaDelete})
      : TBrowseForm("frmAreas", "Sales Areas", codes,
                    TBrowseList::Own("select record, code, name from area order by code")) {
    // The layout test repeats these widths, 90 and 220, in its expectations; change them together.
    SetListColumns({{.FieldName = "code", .Caption = "Code", .Width = 90},
                    {.FieldName = "name", .Caption = "Name", .Width = 220}});
    // LogField decides what the log row says about the deleted area: its code, which LogRows looks
    // for in the remarks.
    SetDeleteRule({.Table = "area",
                   .InUseKind = "area",
                   .InUseMessage = SAreaInUse,
                   .Question = SDeleteArea,
                   .Refusal = SAreaNotDeleted,
                   .LogModule = "Delete Area",
                   .LogField = "code"});
  }
  bool failDelete = false;  // the injected failure: the delete raises after writing
  // Each request for a detail form, in order, so that a test can check which mode and key the list
  // asked for.
  std::vector<std::pair<TEntryMode, int32_t>> opened;

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override {
    opened.emplace_back(mode, key);
    return TForm::Create<TfrmAreadet>(key);
  }
  void DeleteRecord(int32_t key) override {
    // The base deletion has to come first: with the throw before it the row would survive without
    // any rollback, and the test of the failed delete would prove nothing.
    TBrowseForm::DeleteRecord(key);
    if (failDelete) throw std::runtime_error("the disk is full");
  }
};

class BrowseFormTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    // The first four repeat the kArea constants as text and have to be kept in step with them.
    o.CatalogueModules = {"9200005", "9200010", "9200015", "9200020", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    // The tests act as the user with the lowest record number; the access test rewrites that same
    // row's modules.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    // Emptied first, so that the row counts and positions expected below depend on these four
    // areas alone. They are inserted in code order, the order the list shows.
    Company().Exec("delete from area");
    for (const char* code : {"CENTRAL", "EAST", "NORTH", "SOUTH"}) {
      Company().Exec(std::string("insert into area (code, name) values ('") + code + "', 'The " + code + "')");
    }
  }
  void TearDown() override {
    CurrentUserRecord = 0;
    TCompanyTest::TearDown();
  }
  // Asks the database and not the list, so it tells what is really stored; 0 means that no area
  // has the code.
  int32_t Record(const std::string& code) {
    const std::string r = Company().Scalar("select record from area where code='" + code + "'");
    return r.empty() ? 0 : std::stoi(r);
  }
  static std::string CurrentCode(TfrmAreas& f) { return f.ListQuery().FieldByName("code")->AsString(); }
  static void StandOn(TfrmAreas& f, const std::string& code) {
    // A failed ASSERT leaves only this helper: the calling test records the failure and goes on.
    ASSERT_TRUE(f.ListQuery().Locate("code", Variant(code), {})) << code;
  }
  int LogRows(const std::string& remarks) {
    return std::stoi(Company().Scalar("select count(*) from userlog where action='DELETE' and remarks='" +
                                      remarks + "'"));
  }
};

TEST_F(BrowseFormTest, TheButtonsAreThoseOfTheCodesGivenAndEnterChangesElseDisplays) {
  struct Case {
    const char* name;
    TBrowseCodes codes;
    bool add, change, display, del;
    TEntryMode enterOpens;
  };
  // A code of 0 means the button is not offered: {0, 0, kAreaDisplay, 0} leaves only Display of
  // the four. Close has no code and is expected in every case.
  const Case cases[] = {
      {"all", {kAreaAdd, kAreaChange, kAreaDisplay, kAreaDelete}, true, true, true, true, TEntryMode::Change},
      {"display only", {0, 0, kAreaDisplay, 0}, false, false, true, false, TEntryMode::Display},
      {"add and change", {kAreaAdd, kAreaChange, 0, 0}, true, true, false, false, TEntryMode::Change},
  };
  for (const Case& c : cases) {
    // A new form for each case starts with an empty `opened`, which the size check of 1 relies on.
    TfrmAreas f(c.codes);
    f.Show();
    EXPECT_EQ(f.cmdAdd.Visible(), c.add) << c.name;
    EXPECT_EQ(f.cmdChange.Visible(), c.change) << c.name;
    EXPECT_EQ(f.cmdDisplay.Visible(), c.display) << c.name;
    EXPECT_EQ(f.cmdDelete.Visible(), c.del) << c.name;
    EXPECT_TRUE(f.cmdClose.Visible()) << c.name;
    StandOn(f, "EAST");
    int64_t tag = 0;
    // The handler is registered before the key press that opens the modal form. It copies the tag
    // out while the detail form is certain to exist, and the checks follow afterwards.
    Ui().OnModal("frmAreadet", [&](TForm& d) {
      tag = d.Tag();
      Ui().Click(static_cast<TfrmAreadet&>(d).cmdCancel);
    });
    Ui().Press(f.grdList, VK_RETURN);
    ASSERT_EQ(f.opened.size(), 1u) << c.name;
    EXPECT_EQ(f.opened[0].first, c.enterOpens) << c.name;
    EXPECT_EQ(f.opened[0].second, Record("EAST")) << c.name;
    // For turns the mode back into its code: the display-only case expects 9200015 as the detail
    // form's tag.
    EXPECT_EQ(tag, c.codes.For(c.enterOpens)) << c.name;
    EXPECT_EQ(CurrentCode(f), "EAST") << c.name << ": nothing saved, the list stays";
    f.Close();
  }
}

TEST_F(BrowseFormTest, AnAddedRecordIsListedAndTheListStandsOnIt) {
  TfrmAreas f;
  f.Show();
  Ui().OnModal("frmAreadet", [&](TForm& form) {
    auto& d = static_cast<TfrmAreadet&>(form);
    EXPECT_EQ(d.Tag(), kAreaAdd);
    // The count belongs to the entries added in this showing of the form, not to the four areas
    // already stored.
    EXPECT_EQ(d.Caption(), "Adding Area (Count: 1)");
    d.edtCode.SetText("DELTA");
    d.edtName.SetText("The Delta");
    Ui().Click(d.cmdOK);
  });
  Ui().Click(f.cmdAdd);
  EXPECT_NE(Record("DELTA"), 0);
  // DELTA sorts between CENTRAL and EAST, so a list that merely went to its first or last row
  // would fail here.
  EXPECT_EQ(f.CurrentKey(), Record("DELTA"));
  EXPECT_EQ(f.grdList.RecordCount(), 5);
  EXPECT_EQ(f.ActiveControl(), &f.grdList);
  f.Close();
}

TEST_F(BrowseFormTest, ComingBackToTheListShowsWhatAnotherWorkstationStoredMeanwhile) {
  TfrmAreas f;
  f.Show();
  StandOn(f, "NORTH");
  EXPECT_EQ(f.grdList.RecordCount(), 4);
  Company().Exec("insert into area (code, name) values ('ALPHA', 'The Alpha')");  // elsewhere
  // The list still holds the rows it read when shown; a row inserted behind its back does not
  // appear by itself.
  EXPECT_EQ(f.grdList.RecordCount(), 4);
  f.Activate();  // the person comes back to the window
  EXPECT_EQ(f.grdList.RecordCount(), 5);
  // ALPHA sorts first and pushes NORTH from the third row to the fourth. A list that kept its row
  // number would now stand on EAST.
  EXPECT_EQ(CurrentCode(f), "NORTH") << "the list stays on its record";
  f.Close();
}

TEST_F(BrowseFormTest, AChangeThatMovesTheRecordInTheListKeepsTheListOnIt) {
  TfrmAreas f;
  f.Show();
  StandOn(f, "CENTRAL");
  // Taken before the change, because afterwards no area is called CENTRAL and Record would return
  // 0.
  const int32_t central = Record("CENTRAL");
  Ui().OnModal("frmAreadet", [&](TForm& form) {
    auto& d = static_cast<TfrmAreadet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Area");
    EXPECT_EQ(d.edtCode.Text(), "CENTRAL");
    d.edtCode.SetText("WEST");  // first in the list before, last after
    Ui().Click(d.cmdOK);
  });
  Ui().Click(f.cmdChange);
  EXPECT_EQ(f.CurrentKey(), central);
  EXPECT_EQ(CurrentCode(f), "WEST");
  EXPECT_EQ(f.grdList.CellText(f.grdList.FocusedRow(), 0), "WEST");
  // Rows count from 0: EAST, NORTH, SOUTH, WEST puts the renamed area at 3.
  EXPECT_EQ(f.grdList.FocusedRow(), 3);
  f.Close();
}

TEST_F(BrowseFormTest, ADeleteIsRefusedWhileInUseOrWithoutTheDeleteCode) {
  // A sales row pointing at NORTH is what puts the area in use.
  Company().Exec("insert into sales (arearecno) values (" + std::to_string(Record("NORTH")) + ")");
  TfrmAreas f;
  f.Show();
  StandOn(f, "NORTH");
  Ui().Click(f.cmdDelete);
  // The refusal is the only message, so the check for use comes before the question is asked.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAreaInUse});
  EXPECT_NE(Record("NORTH"), 0);

  Ui().ClearMessages();
  // Leaves the user just the add code while the list is already open, so the refusal shows that
  // access is checked at the click and not only when the form is shown.
  Company().Exec("update mnpsmain set modules='_9200005_' where record=" + std::to_string(CurrentUserRecord));
  StandOn(f, "SOUTH");
  Ui().Click(f.cmdDelete);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoModuleAccess});
  EXPECT_NE(Record("SOUTH"), 0);
  EXPECT_EQ(LogRows("SOUTH"), 0);
  f.Close();
}

TEST_F(BrowseFormTest, DeleteAsksOnceWithNoTheDefaultAndYesRemovesTheRowWithItsLogRow) {
  TfrmAreas f;
  f.Show();
  StandOn(f, "EAST");
  Ui().Answer(TModalResult::No);
  Ui().Press(f.grdList, VK_DELETE);
  // ASSERT and not EXPECT, because LastMessage on the next line needs a message to look at.
  ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDeleteArea});
  EXPECT_EQ(Ui().LastMessage().Default, TModalResult::No);
  EXPECT_NE(Record("EAST"), 0);

  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  Ui().Press(f.grdList, VK_DELETE);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDeleteArea});
  EXPECT_EQ(Record("EAST"), 0);
  // Exactly one row also shows that the attempt answered with No wrote nothing to the log.
  EXPECT_EQ(LogRows("EAST"), 1);
  EXPECT_EQ(f.grdList.RecordCount(), 3);
  EXPECT_EQ(CurrentCode(f), "NORTH") << "the list stands on the row after the deleted one";
  f.Close();
}

TEST_F(BrowseFormTest, AFailedDeleteLeavesTheRowAndNoLogRowAndShowsTheScreensRefusal) {
  TfrmAreas f;
  f.Show();
  f.failDelete = true;
  StandOn(f, "SOUTH");
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f.cmdDelete);
  // The question was answered with Yes, then the delete threw. The exception's own text, "the disk
  // is full", must not appear among the messages.
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SDeleteArea, SAreaNotDeleted}));
  EXPECT_NE(Record("SOUTH"), 0) << "the deletion was rolled back";
  EXPECT_EQ(LogRows("SOUTH"), 0) << "and its log row with it";
  EXPECT_EQ(f.grdList.RecordCount(), 4) << "the list shows what is stored";
  EXPECT_EQ(CurrentCode(f), "SOUTH");
  // The error path has to leave the form usable, not disabled as during the work.
  EXPECT_TRUE(f.Enabled());
  f.Close();
}

TEST_F(BrowseFormTest, TheListIsAsWideAsItsColumnsAndTheButtonsStandBesideItWithCloseAtTheBottom) {
  TfrmAreas f;
  // Declared after the form, so it is destroyed first, while its owner still exists.
  TButton cmdPrint(&f, "cmdPrint");
  f.AddListButton(cmdPrint, "&Print");
  const TControl& list = f.grdList;
  // The columns take 90 + 220 = 310, so the list may be 311 to 349 wide.
  EXPECT_GT(list.Width(), 90 + 220) << "the columns fit";
  EXPECT_LT(list.Width(), 90 + 220 + 40) << "and little more";
  std::vector<const TButton*> column = {&f.cmdAdd, &f.cmdChange, &f.cmdDisplay, &f.cmdDelete, &cmdPrint};
  for (size_t i = 0; i < column.size(); ++i) {
    const TButton& b = *column[i];
    EXPECT_GT(b.Left(), list.Left() + list.Width()) << b.Name();
    EXPECT_EQ(b.Left(), f.cmdClose.Left()) << b.Name();
    // The - 1 lets a button start right at the lower edge of the one above: after a button at 10
    // with height 25, a top of 35 passes and 34 fails.
    if (i > 0) EXPECT_GT(b.Top(), column[i - 1]->Top() + column[i - 1]->Height() - 1) << b.Name();
  }
  EXPECT_EQ(f.cmdClose.Top() + f.cmdClose.Height(), list.Top() + list.Height()) << "Close at the bottom";
  EXPECT_GT(f.cmdClose.Top(), cmdPrint.Top() + cmdPrint.Height());
  EXPECT_LE(f.cmdClose.Left() + f.cmdClose.Width(), f.ClientWidth());
  EXPECT_LE(list.Top() + list.Height(), f.ClientHeight());
  // Tab order: the list, the buttons down the column, Close last.
  const std::vector<TControl*> tabs = f.TabSequence();
  // front and back on an empty vector are undefined, so the test stops here if there are no tab
  // stops.
  ASSERT_FALSE(tabs.empty());
  EXPECT_EQ(tabs.front(), &f.grdList);
  EXPECT_EQ(tabs.back(), &f.cmdClose);
}

TEST_F(BrowseFormTest, EscapeClosesTheListAndLetsItGo) {
  TfrmAreas f;
  // Registered before ShowModal, which returns only once the form has closed.
  Ui().OnModal("frmAreas", [&](TForm&) { Ui().Press(f.grdList, VK_ESCAPE); });
  EXPECT_EQ(f.ShowModal(), TModalResult::Cancel);
  // The form object is still alive here, so closing it must itself have released the list.
  EXPECT_FALSE(f.ListOpen());
}

}  // namespace
}  // namespace tb
