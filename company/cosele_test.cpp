// The company-names windows, opened from the company list window: the last name and a name in
// use cannot be deleted, an unused name can; an empty name is saved as "NAME REQUIRED"; a repeated
// name is refused; a renamed name reaches every company list entry filed under it; typing in the
// list finds a name.
#include "company/cosele.h"

#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/data/testing/heldrow.h"
#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/forms/testing/refusedsave.h"
#include "company/testing/colisttestkit.h"
#include "company/coseled.h"
#include "company/maincomp.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// The tests drive the real windows through the scripted front end. Handlers and answers are queued
// before the click that needs them, because a modal window runs to its end inside that click. Run
// supplies the names window, OnEntry the name entry form opened from it, and both close what a
// script leaves open.
class CompanyNameWindowsTest : public TColistTest {
 protected:
  void SetUp() override {
    TColistTest::SetUp();
    LogInWith("_5000200_5000215_");
  }
  // The list window in manage mode, its "Company" button, and script on the names window.
  void Run(const std::function<void(TfrmCosele&)>& script) {
    // The handlers nest in the order the windows open: the one for the names window is registered
    // before cmdCosele is clicked, since that click does not return until the names window has
    // closed.
    Ui().OnModal("frmMaincomp", [&](TForm& f) {
      auto& w = static_cast<TfrmMaincomp&>(f);
      ASSERT_TRUE(w.cmdCosele.Visible());
      Ui().OnModal("frmCosele", [&](TForm& c) {
        auto& names = static_cast<TfrmCosele&>(c);
        script(names);
        // A script may have closed the window itself; Cancel is clicked just when no modal result
        // is set yet, so the window is not closed twice.
        if (names.ModalResult() == TModalResult::None) Ui().Click(names.cmdCancel);
      });
      Ui().Click(w.cmdCosele);
      if (w.ModalResult() == TModalResult::None) Ui().Click(w.cmdCancel);
    });
    TfrmMaincomp w;
    w.SetTag(kManageCompanies);
    w.ShowModal();
  }
  // Moves the shared query the names window works on, so the row found is the one Change and
  // Delete then act on. It needs that query registered and open, so the tests call it inside Run.
  // False means no such name.
  static bool Goto(const std::string& name) {
    return FindSharedQuery("qryCosele")->Locate("coname", Variant(name), {});
  }
  // Runs script on the name entry form opened by button.
  void OnEntry(const std::function<void(TfrmCoseled&)>& script) {
    // This just registers the handler; the script runs later, when a button opens the form. It is
    // therefore captured by copy, as the parameter may be gone by then.
    Ui().OnModal("frmCoseled", [this, script](TForm& f) {
      auto& e = static_cast<TfrmCoseled&>(f);
      script(e);
      if (e.ModalResult() == TModalResult::None) {
        // The Yes answers the question about discarding changes and has to be queued before Cancel
        // is clicked. It is left out when nothing changed or a field is invalid, so that no unused
        // answer waits for a later question.
        if (e.FieldsChanged() && e.InvalidFieldCount() == 0) Ui().Answer(TModalResult::Yes);
        Ui().Click(e.cmdCancel);
      }
    });
  }
  // Replaces the whole text the way a user would and then leaves the field with Tab, which sets
  // off the exit handler and the field check. An empty text has no keys to type, so Delete removes
  // the selection instead.
  void Enter(TEdit& field, const std::string& text) {
    Ui().Focus(field);
    field.SelectAll();
    if (text.empty())
      Ui().Press(field, VK_DELETE);
    else
      Ui().Type(field, text);
    Ui().Press(field, VK_TAB);
  }
  TTestTempDir other_;
};

TEST_F(CompanyNameWindowsTest, LastNameAndNameInUseAreNotDeleted) {
  Run([&](TfrmCosele& w) {
    EXPECT_FALSE(w.cmdDelete.Enabled());
    // Calls the handler directly, past the disabled button, to show that the rule is also kept in
    // the method and not just by the button's state.
    w.cmdDeleteClick();
  });
  EXPECT_EQ(Ui().MessageTexts().back(), "Deletion is not allowed if there is only one company name present");
  AddName("SPARE NAME");
  Run([&](TfrmCosele& w) {
    ASSERT_TRUE(Goto(kName));
    // The button is enabled for a name in use as well, once there are two names; being in use is
    // found out on the click and answered with a message.
    ASSERT_TRUE(w.cmdDelete.Enabled());
    Ui().Click(w.cmdDelete);
    EXPECT_EQ(Ui().MessageTexts().back(), "This company name cannot be deleted currently because it is being used");
    ASSERT_TRUE(Goto("SPARE NAME"));
    Ui().Answer(TModalResult::Yes);
    Ui().Click(w.cmdDelete);
    EXPECT_EQ(Ui().MessageTexts().back(), "Are you sure you want to delete this company name?");
  });
  EXPECT_EQ(Scalar("select count(*) from cosele"), "1");
  EXPECT_EQ(Scalar("select coname from cosele"), kName);
}

TEST_F(CompanyNameWindowsTest, AFailedDeleteKeepsTheNameAndSaysSo) {
  AddName("SPARE NAME");
  const int32_t spare = std::stoi(Scalar("select record from cosele where coname='SPARE NAME'"));
  // Keeps the row held until the test ends, so the delete fails although the user has confirmed
  // it.
  THeldRow held(Company().ProgramDir(), "cosele", spare);  // another workstation edits it
  Run([&](TfrmCosele& w) {
    ASSERT_TRUE(Goto("SPARE NAME"));
    Ui().Answer(TModalResult::Yes);
    Ui().Click(w.cmdDelete);
  });
  EXPECT_EQ(Ui().MessageTexts().back(), "This record cannot be deleted at this time. Please try again later.");
  EXPECT_EQ(Scalar("select count(*) from cosele where coname='SPARE NAME'"), "1");
  // A delete that fails must leave no DELETE row in the user log either.
  EXPECT_EQ(Scalar("select count(*) from userlog where action='DELETE'"), "0");
}

TEST_F(CompanyNameWindowsTest, EmptyNameIsSavedAsNameRequiredAndRepeatsAreRefused) {
  Run([&](TfrmCosele& w) {
    OnEntry([&](TfrmCoseled& e) {
      EXPECT_EQ(e.Caption(), "Adding Company Names (Count: 1)");
      EXPECT_EQ(e.edtConame.Text(), kNewCompanyName);
      Enter(e.edtConame, kName);
      EXPECT_EQ(e.edtConame.Hint(), "Duplicate company name found");
      EXPECT_FALSE(e.cmdOK.Enabled());
      Enter(e.edtConame, "");
      EXPECT_EQ(e.edtConame.Text(), "NAME REQUIRED");
      ASSERT_TRUE(e.cmdOK.Enabled());
      Ui().Click(e.cmdOK);
      // The wording differs from the first caption, "Names" against "Name": the first is set when
      // the form is shown, this one by cmdOKClick after a save. The count goes from 1 to 2 with
      // the first name saved.
      EXPECT_EQ(e.Caption(), "Adding Company Name (Count: 2)");
      EXPECT_EQ(e.edtConame.Text(), kNewCompanyName);
    });
    Ui().Click(w.cmdAdd);
    // Once the entry form is closed the list stands on the name just saved, not on the one that
    // was current before Add.
    EXPECT_EQ(FindSharedQuery("qryCosele")->FieldByName("coname")->AsString(), "NAME REQUIRED");
    EXPECT_TRUE(w.cmdDelete.Enabled());
  });
  EXPECT_EQ(Scalar("select count(*) from cosele where coname='NAME REQUIRED'"), "1");
}

TEST_F(CompanyNameWindowsTest, RenamingReachesEveryLinkedEntry) {
  AddEntry("AHC", 2026, other_ / "ahc2026");
  const int32_t other = AddName("OTHER CO");
  AddEntry("OTH", 2026, other_ / "oth2026", other);
  const std::string renamed = "AH CHONG'S TRADING SDN BHD";
  Run([&](TfrmCosele& w) {
    ASSERT_TRUE(Goto(kName));
    OnEntry([&](TfrmCoseled& e) {
      EXPECT_EQ(e.Caption(), "Changing Company Names");
      Enter(e.edtConame, "OTHER CO");
      EXPECT_EQ(e.edtConame.Hint(), "Company name already entered");
      Enter(e.edtConame, renamed);
      EXPECT_TRUE(e.cmdOK.Enabled()) << e.edtConame.Hint();
      Ui().Click(e.cmdOK);
      EXPECT_EQ(e.ModalResult(), TModalResult::Cancel) << "a change closes the form";
    });
    Ui().Click(w.cmdChange);
  });
  // The two entries are AHC and the one the fixture already has under kName; OTH is filed under
  // another record and keeps its name.
  EXPECT_EQ(Scalar("select count(*) from colist where coname=:n", {{"n", Variant(renamed)}}), "2");
  EXPECT_EQ(Scalar("select coname from colist where cocode='OTH'"), "OTHER CO");
  EXPECT_EQ(Scalar("select count(*) from cosele where coname=:n", {{"n", Variant(renamed)}}), "1");
}

// Two workstations open the same company name for change: this one types a new name; the other
// one (a real second process) runs the statement on the company names and commits; then this one
// saves.
TEST_F(CompanyNameWindowsTest, ANameChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's, on the company names
    const char* Message;  // "" for none: saved
    const char* Name;     // as stored after the save ("" when gone)
  } cases[] = {
      {"renamed", "update cosele set coname='THEIRS' where coname='SPARE NAME'", SRecordChangedElsewhere, "THEIRS"},
      {"deleted", "delete from cosele where coname='SPARE NAME'", SRecordDeletedElsewhere, ""},
      {"another name added", "insert into cosele (coname) values ('THEIRS')", "", "MINE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case leaves names behind, such as THEIRS after the first and MINE after the third;
    // without this they would be met as duplicates by the next case.
    Prg("delete from cosele where coname in ('SPARE NAME', 'THEIRS', 'MINE')");
    const int32_t spare = AddName("SPARE NAME");
    Ui().ClearMessages();
    Run([&](TfrmCosele& w) {
      ASSERT_TRUE(Goto("SPARE NAME"));
      OnEntry([&](TfrmCoseled& e) {
        Enter(e.edtConame, "MINE");
        // The order matters: the form has loaded SPARE NAME and holds the typed text before the
        // other process commits, so the conflict is first met by the click on OK.
        RunOnOtherWorkstationsCompanyList(TB_DATA_PROBE, Company(), c.Sql);
        Ui().Click(e.cmdOK);
        const std::string message = c.Message;
        if (!formtest::ExpectSaveRefusedWith(e, Ui().MessageTexts(), message)) return;
        if (message == SRecordChangedElsewhere) EXPECT_EQ(e.edtConame.Text(), "THEIRS") << "the name as stored";
      });
      Ui().Click(w.cmdChange);
    });
    // Looks the row up by its record, as the name is what changes; a deleted row is expected to
    // read as an empty text.
    EXPECT_EQ(Scalar("select coname from cosele where record=:n", {{"n", Variant(spare)}}), c.Name);
  }
}

TEST_F(CompanyNameWindowsTest, TypingInTheListFindsTheName) {
  AddName("BETA SDN BHD");
  AddName("BINTANG ENTERPRISE");
  AddName("CAHAYA TRADING");
  Run([&](TfrmCosele& w) {
    const auto current = [] { return FindSharedQuery("qryCosele")->FieldByName("coname")->AsString(); };
    // Starts on a name that does not begin with B, so the first letter has to move the row.
    ASSERT_TRUE(Goto(kName));
    Ui().Focus(w.grdGrid);
    struct {
      const char* Typed;
      const char* Found;
    } const steps[] = {{"B", "BETA SDN BHD"}, {"I", "BINTANG ENTERPRISE"}, {"X", "BINTANG ENTERPRISE"}};
    for (const auto& step : steps) {
      Ui().Type(w.grdGrid, step.Typed);
      EXPECT_EQ(current(), step.Found) << "after " << step.Typed;
    }
    EXPECT_EQ(w.grdGrid.SearchText(), "BI") << "a letter that matches nothing is not kept";
    Ui().Press(w.grdGrid, VK_BACK);
    EXPECT_EQ(w.grdGrid.SearchText(), "B");
    Ui().Press(w.grdGrid, VK_ESCAPE);
    EXPECT_EQ(w.grdGrid.SearchText(), "");
    EXPECT_EQ(w.ModalResult(), TModalResult::None) << "Esc first ends the search, not the window";
  });
}

}  // namespace
}  // namespace tb
