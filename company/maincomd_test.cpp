// The company list entry form on real directories, driven through the company list window: a
// code and year end already listed are refused at once, the directory rules report in their
// order, No to the rename question puts the directory back and saves nothing, Yes renames it on
// disk, and Add stays open for the next entry with its count.
#include "company/maincomd.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "app/data/dtatemp.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "company/testing/colisttestkit.h"
#include "app/services/sqlrun.h"
#include "company/maincomp.h"
#include "app/schema/codetables.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// Follows symbolic links through stat and gives false for a missing path or a plain file. The path
// is looked up exactly as spelled, which lets a test tell "acme-books" from "ACME-BOOKS" where the
// file system respects case.
bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entries are made in the company list first, then the real list window opens the entry form, and
// a script acts on that form while both modal loops are running. Checks on the stored list or on
// disk belong after Run, once both windows have closed.
class CompanyEntryTest : public TColistTest {
 protected:
  // The base set-up has to come first, since the login builds on it. The four numbers are the
  // form's Tags for add, add from, change and display, one for each way Run opens it.
  void SetUp() override {
    TColistTest::SetUp();
    LogInWith("_5000025_5000030_5000035_5000037_");
  }
  void Add(const std::string& code, int year, const std::string& dir) { AddEntry(code, year, dir); }
  // Opens the list in manage mode on the entry `code`, clicks `button` (found by the list) and
  // runs script on the entry form.
  void Run(const std::string& code, TButton TfrmMaincomp::* button,
           const std::function<void(TfrmMaincompdet&)>& script) {
    // ShowModal does not return until the window closes, so the handler must be registered before
    // it. For the same reason the entry form's handler is registered inside this one, before the
    // click that opens that form.
    Ui().OnModal("frmMaincomp", [&](TForm& f) {
      auto& w = static_cast<TfrmMaincomp&>(f);
      // Moves the shared query to the entry, the row the clicked button then works on. An empty
      // code leaves the row where it was.
      if (!code.empty()) EXPECT_TRUE(FindSharedQuery("qryColist")->Locate("cocode", Variant(code), {}));
      Ui().OnModal("frmMaincompdet", [&](TForm& d) {
        auto& e = static_cast<TfrmMaincompdet&>(d);
        script(e);
        // A script whose save closed the form needs nothing more. A form left open must be
        // cancelled here, or its modal loop would not end.
        if (e.ModalResult() == TModalResult::None) {
          // Cancel asks about discarding when fields were changed and none is invalid. The answer
          // has to be queued before the click, and without a question to come none is queued.
          if (e.FieldsChanged() && e.InvalidFieldCount() == 0) Ui().Answer(TModalResult::Yes);  // discard
          Ui().Click(e.cmdCancel);
        }
      });
      Ui().Click(w.*button);
      // The list window may have closed itself after the entry form; it is cancelled when still
      // open so that ShowModal below returns.
      if (w.ModalResult() == TModalResult::None) Ui().Click(w.cmdCancel);
    });
    TfrmMaincomp w;
    w.SetTag(kManageCompanies);
    w.ShowModal();
  }
  // Selecting everything first makes the typed text replace the old value instead of adding to it.
  // The Tab leaves the field, which is what runs its check, so hints and the OK button can be
  // tested right after this call.
  void Enter(TCustomEdit& field, const std::string& text) {
    Ui().Focus(field);
    field.SelectAll();
    Ui().Type(field, text);
    Ui().Press(field, VK_TAB);
  }
  // The year end a new entry starts with. It is taken from ProgramDate, not the system clock: a
  // program date in 2025 gives 2026.
  static int NextYear() {
    int y = 0, m = 0, d = 0;
    DecodeDate(ProgramDate, y, m, d);
    return y + 1;
  }
  TTestTempDir other_;
};

TEST_F(CompanyEntryTest, ListedCodeAndYearEndAreRefusedAtOnce) {
  // Add starts from code NEW and next year's year end. Listing exactly that pair beforehand makes
  // the form a duplicate on opening, before a key is pressed.
  Add("NEW", NextYear(), other_ / "x");
  Run("CUR", &TfrmMaincomp::cmdAdd, [&](TfrmMaincompdet& e) {
    EXPECT_EQ(e.edtCocode.Text(), "NEW");
    EXPECT_TRUE(e.IsMarked(e.edtCocode));
    EXPECT_EQ(e.edtCocode.Hint(), "Duplicate code and year-end combination found");
    EXPECT_FALSE(e.cmdOK.Enabled());
    // The year end stays the same; a different code alone makes the pair unique, which clears the
    // mark and enables OK again.
    Enter(e.edtCocode, "FRSH");
    EXPECT_FALSE(e.IsMarked(e.edtCocode));
    EXPECT_TRUE(e.cmdOK.Enabled());
  });
}

TEST_F(CompanyEntryTest, ANewCompanysFolderIsProposedBesideTheCurrentOneNotInsideIt) {
  // With the current company in /a/cur and next year 2026, the proposal expected for ACME is
  // /a/ACME2026.
  const std::string parent = std::filesystem::path(DataPath).parent_path().string();
  Run("CUR", &TfrmMaincomp::cmdAdd, [&](TfrmMaincompdet& e) {
    Enter(e.edtCocode, "ACME");
    EXPECT_EQ(e.edtDirname.Text(), parent + "/ACME" + std::to_string(NextYear()));
    Enter(e.edtDirname, "");
    EXPECT_EQ(e.edtDirname.Text(), parent + "/ACME" + std::to_string(NextYear())) << "an emptied field";
    // rfind from position 0 gives npos unless the text starts with the prefix. The added slash
    // keeps a sibling folder whose name merely begins like the current one from counting as inside
    // it.
    EXPECT_EQ(e.edtDirname.Text().rfind(DataPath + "/", 0), std::string::npos);
  });
}

TEST_F(CompanyEntryTest, DirectoryRulesReportInTheirOrder) {
  const std::string source = UpperCase(other_ / "src2025");
  Add("SRC", 2025, source);
  // Takes the very year Add From will propose. A directory that passes the path rules then runs
  // into the duplicate message, which shows that those rules accepted it and that they come first.
  Add("SRC", 2026, other_ / "taken");
  struct Case {
    std::string typed, message;
  };
  // Add From on SRC 2025: the new entry is SRC 2026, which is listed already.
  const Case cases[] = {
      {"RELATIVE/DIR", "Directory must be prefixed with drive letter and colon"},
      {source, "Source and target directory names cannot be the same"},
      {"C:\\COMPANY\\SRC2026", "Duplicate code and year-end combination found"},
      {"\\\\SERVER\\SHARE\\SRC2026", "Duplicate code and year-end combination found"},
      {other_ / "elsewhere", "Duplicate code and year-end combination found"},
  };
  Run("SRC", &TfrmMaincomp::cmdAddfrom, [&](TfrmMaincompdet& e) {
    EXPECT_EQ(e.Caption(), "Add Company Data From");
    EXPECT_EQ(e.edtDirnameFrom.Text(), source);
    // The relative path stops at the first rule and the source path at the second. The drive,
    // share and absolute forms pass both and reach the duplicate check, so no folder has to exist
    // for them.
    for (const Case& c : cases) {
      Enter(e.edtDirname, c.typed);
      EXPECT_EQ(e.edtDirname.Hint(), c.message) << c.typed;
    }
  });
  // The current company's directory cannot move.
  Run("CUR", &TfrmMaincomp::cmdChange, [&](TfrmMaincompdet& e) {
    EXPECT_EQ(e.Caption(), "Changing Company Selection Data");
    // CUR is the company the program is running in, so even a valid, unused path is refused for
    // it.
    Enter(e.edtDirname, other_ / "moved");
    EXPECT_EQ(e.edtDirname.Hint(), "The directory name cannot be changed if you are running within it");
    EXPECT_FALSE(e.cmdOK.Enabled());
  });
}

// The list keeps a folder in 150 characters: a longer one set into the field (a chosen folder,
// the default beside a company in a long folder) is refused in words, never saved cut.
TEST_F(CompanyEntryTest, AFolderLongerThanTheListHoldsIsRefusedNotSavedCut) {
  // The 200 letters alone exceed the limit of 150, whatever the length of the temporary folder in
  // front of them.
  const std::string folder = other_ / std::string(200, 'x');
  Run("CUR", &TfrmMaincomp::cmdAdd, [&](TfrmMaincompdet& e) {
    Enter(e.edtCocode, "LONG");
    Ui().Focus(e.edtDirname);
    // The text is set directly instead of typed, as a chosen folder would be. Focus before and Tab
    // after it still make the field's exit check run.
    e.edtDirname.SetText(folder);
    Ui().Press(e.edtDirname, VK_TAB);
    EXPECT_EQ(e.edtDirname.Hint(), "The company list holds a directory name of at most 150 characters; this one has " +
                                       std::to_string(folder.size()) + ".");
    EXPECT_FALSE(e.cmdOK.Enabled());
  });
  EXPECT_EQ(Scalar("select count(*) from colist where cocode='LONG'"), "0");
}

TEST_F(CompanyEntryTest, NoToTheRenameQuestionRestoresTheDirectoryAndSavesNothing) {
  const std::string dir = other_ / "old2025";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  Add("OLD", 2025, dir);
  Run("OLD", &TfrmMaincomp::cmdChange, [&](TfrmMaincompdet& e) {
    // A second, harmless change goes along with the directory. Finding the remarks still empty
    // afterwards proves that No drops the whole save, not just the rename.
    Enter(e.edtRemarks, "KEPT?");
    Enter(e.edtDirname, other_ / "new2025");
    Ui().Answer(TModalResult::No);
    Ui().Click(e.cmdOK);
    EXPECT_EQ(Ui().LastMessage().Text, "Are you sure you want to rename the directory?");
    // The field returns to the directory as shown on opening, which is in upper case here although
    // the folder was made from the path in dir.
    EXPECT_EQ(e.edtDirname.Text(), UpperCase(dir));
    EXPECT_EQ(e.ModalResult(), TModalResult::None);
  });
  EXPECT_EQ(Scalar("select remarks from colist where cocode='OLD'"), "");
  EXPECT_TRUE(IsDir(dir));
}

// Two workstations open the same entry of the company list for change: this one types new
// remarks; the other one (a real second process) runs the statement on the list and commits; then
// this one saves.
TEST_F(CompanyEntryTest, AnEntryChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  const std::string dir = other_ / "old2025";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  // The first two cases touch the entry being edited and must stop the save. The third changes a
  // different entry and must not, so the check has to look at the one row and not at the whole
  // list.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's, on the company list
    const char* Message;  // what the save tells
    bool Saved;
    const char* Remarks;  // as stored after the save ("" for none)
  } cases[] = {
      {"its remarks", "update colist set remarks='THEIRS' where cocode='OLD'", SRecordChangedElsewhere, false,
       "THEIRS"},
      {"deleted", "delete from colist where cocode='OLD'", SRecordDeletedElsewhere, false, ""},
      {"another entry", "update colist set remarks='THEIRS' where cocode='CUR'",
       "File verification completed successfully", true, "MINE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The case before may have changed or deleted the entry, so it is listed afresh. Clearing the
    // messages lets the exact comparison below see just this case's.
    Prg("delete from colist where cocode='OLD'");
    Add("OLD", 2025, dir);
    Ui().ClearMessages();
    Run("OLD", &TfrmMaincomp::cmdChange, [&](TfrmMaincompdet& e) {
      Enter(e.edtRemarks, "MINE");
      // The order matters: the form has loaded the entry and holds unsaved remarks when the other
      // process commits, and the save comes after that.
      RunOnOtherWorkstationsCompanyList(TB_DATA_PROBE, Company(), c.Sql);
      Ui().Click(e.cmdOK);
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{c.Message});
      if (c.Saved) return;
      EXPECT_EQ(e.ModalResult(), TModalResult::None) << "the form stays";
      // The refused save drops what was typed, so "MINE" no longer counts as a change and Run can
      // cancel without a discard question.
      EXPECT_FALSE(e.FieldsChanged());
      if (std::string(c.Message) == SRecordChangedElsewhere) {
        EXPECT_EQ(e.edtRemarks.Text(), "THEIRS") << "the entry as stored";
      }
    });
    // After the deletion no row is left, and Scalar gives an empty string for that.
    EXPECT_EQ(Scalar("select remarks from colist where cocode='OLD'"), c.Remarks);
  }
}

TEST_F(CompanyEntryTest, YesToTheRenameQuestionMovesTheDirectoryOnDisk) {
  const std::string dir = other_ / "old2025";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  Add("OLD", 2025, dir);
  Run("OLD", &TfrmMaincomp::cmdChange, [&](TfrmMaincompdet& e) {
    Enter(e.edtDirname, other_ / "new2025");
    Ui().Answer(TModalResult::Yes);
    Ui().Click(e.cmdOK);
    EXPECT_EQ(e.ModalResult(), TModalResult::Cancel) << "a change closes the form";
  });
  // The old folder must be gone as well as the new one present, which tells a rename from a copy.
  EXPECT_FALSE(IsDir(dir));
  // The name is asked for in upper case though "new2025" was typed; ResolveDirectoryCase finds the
  // folder as it is spelled on disk.
  EXPECT_TRUE(IsDir(ResolveDirectoryCase(other_ / "NEW2025")));
  EXPECT_EQ(Scalar("select dirname from colist where cocode='OLD'"), other_ / "new2025") << "as typed";
}

TEST_F(CompanyEntryTest, AddStaysOpenAndCountsEachSavedEntry) {
  Run("CUR", &TfrmMaincomp::cmdAdd, [&](TfrmMaincompdet& e) {
    EXPECT_EQ(e.Caption(), "Adding Company Selection Data (Count: 1)");
    // The caption counts the entry being typed, not those saved: it opens at 1, and two saves
    // bring it to 3. Each code gets its own directory.
    for (const char* code : {"AC1", "AC2"}) {
      Enter(e.edtCocode, code);
      Enter(e.edtDirname, other_ / code);
      ASSERT_TRUE(e.cmdOK.Enabled()) << e.edtDirname.Hint();
      Ui().Click(e.cmdOK);
    }
    EXPECT_EQ(e.Caption(), "Adding Company Selection Data (Count: 3)");
    EXPECT_EQ(e.edtCocode.Text(), "AC2") << "the next entry starts from the code just saved";
    EXPECT_EQ(e.cboConame.Text(), "AH CHONG'S TRADING");
  });
  const std::vector<std::string> messages = Ui().MessageTexts();
  // Other messages may appear between the saves, so the completion message is counted instead of
  // comparing the whole list.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "File addition completed successfully"), 2);
  for (const char* code : {"AC1", "AC2"}) {
    EXPECT_EQ(Scalar("select coname from colist where cocode=:c", {{"c", Variant(std::string(code))}}),
              "AH CHONG'S TRADING");
    EXPECT_TRUE(IsDir(ResolveDirectoryCase(other_ / code))) << code;
    // The file shows that the company's tables were created in the new folder, not just the folder
    // itself.
    EXPECT_TRUE(OSFileExists(ResolveDirectoryCase(other_ / code) + "/prefer.dat")) << code;
  }
}

TEST_F(CompanyEntryTest, ANewCompanyIsNamedByTypingAndItsFolderKeepsTheCaseTyped) {
  Run("CUR", &TfrmMaincomp::cmdAdd, [&](TfrmMaincompdet& e) {
    Enter(e.edtCocode, "ACME");
    Enter(e.cboConame, "Acme Trading Sdn Bhd");
    // Company names turn to upper case as they are entered, while the directory typed below keeps
    // its small letters.
    EXPECT_EQ(e.cboConame.Text(), "ACME TRADING SDN BHD");
    EXPECT_FALSE(e.IsMarked(e.cboConame)) << e.cboConame.Hint();
    Enter(e.edtDirname, other_ / "acme-books");
    EXPECT_EQ(e.edtDirname.Text(), other_ / "acme-books");
    ASSERT_TRUE(e.cmdOK.Enabled()) << e.edtDirname.Hint();
    Ui().Click(e.cmdOK);
    EXPECT_EQ(e.cboConame.Text(), "ACME TRADING SDN BHD") << "the next entry keeps the name, now listed";
    // Enter has selected the whole name, so the backspace deletes all of it and leaves the field
    // blank.
    Enter(e.cboConame, "\b");
    EXPECT_EQ(e.cboConame.Hint(), "Field cannot be blank");
    EXPECT_FALSE(e.cmdOK.Enabled());
  });
  // The entry refers to its company name by record: corecno in colist must equal the record of the
  // new row in cosele. The assertion stops an empty result from being compared.
  const std::string name = Scalar("select record from cosele where coname='ACME TRADING SDN BHD'");
  ASSERT_FALSE(name.empty()) << "the typed name joined the company names";
  EXPECT_EQ(Scalar("select corecno from colist where cocode='ACME'"), name);
  EXPECT_EQ(Scalar("select coname from colist where cocode='ACME'"), "ACME TRADING SDN BHD");
  EXPECT_EQ(Scalar("select dirname from colist where cocode='ACME'"), other_ / "acme-books");
  EXPECT_TRUE(IsDir(other_ / "acme-books")) << "made in the case typed";
  EXPECT_FALSE(IsDir(other_ / "ACME-BOOKS"));
  EXPECT_TRUE(OSFileExists(other_ / "acme-books/prefer.dat"));
}

TEST_F(CompanyEntryTest, RenamingTheCurrentCompanySavesWithoutVerifyingTheFolderItRunsIn) {
  Run("CUR", &TfrmMaincomp::cmdChange, [&](TfrmMaincompdet& e) {
    Enter(e.cboConame, "AH CHONG TRADING SDN BHD");
    ASSERT_TRUE(e.cmdOK.Enabled());
    Ui().Click(e.cmdOK);
    EXPECT_EQ(e.ModalResult(), TModalResult::Cancel) << "a change closes the form";
  });
  // The save may give other messages; what must not appear is the refusal to verify a folder that
  // is in use.
  for (const std::string& m : Ui().MessageTexts())
    EXPECT_EQ(m.find("Verification cannot be carried out"), std::string::npos) << m;
  EXPECT_EQ(Scalar("select coname from colist where cocode='CUR'"), "AH CHONG TRADING SDN BHD");
  // The name shown by the running program has to follow the save without a new login.
  EXPECT_EQ(CompanyDisplayName, "AH CHONG TRADING SDN BHD") << "the company the program runs in";
}

TEST_F(CompanyEntryTest, AddFromCopiesTheSourceIntoTheNewYearAndCloses) {
  const std::string source = other_ / "src2025";
  ASSERT_EQ(::mkdir(source.c_str(), 0755), 0);
  // Plain text stands in for real tables, as the copy is judged by file name. Of the two, glac.dat
  // must reach the new year and ncwork.dat must stay behind.
  for (const char* name : {"glac.dat", "ncwork.dat"}) {
    FILE* f = std::fopen((source + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("rows", f);
    std::fclose(f);
  }
  Add("SRC", 2025, source);
  Run("SRC", &TfrmMaincomp::cmdAddfrom, [&](TfrmMaincompdet& e) {
    // The source's year end plus one, 2025 to 2026, independent of the program date.
    EXPECT_EQ(e.spnYearend.Text(), "2026");
    EXPECT_EQ(e.cboConame.Text(), "AH CHONG'S TRADING");
    Enter(e.edtDirname, other_ / "src2026");
    ASSERT_TRUE(e.cmdOK.Enabled()) << e.edtDirname.Hint();
    Ui().Click(e.cmdOK);
    EXPECT_EQ(e.ModalResult(), TModalResult::Cancel) << "a copy closes the form";
  });
  // The last message is the one tested, so earlier ones do not matter.
  EXPECT_EQ(Ui().MessageTexts().back(), "File copying completed successfully");
  const std::string target = ResolveDirectoryCase(other_ / "SRC2026");
  EXPECT_TRUE(OSFileExists(target + "/glac.dat"));
  EXPECT_FALSE(OSFileExists(target + "/ncwork.dat"));
  EXPECT_EQ(Scalar("select count(*) from colist where cocode='SRC' and yearend=2026"), "1");
}

TEST_F(CompanyEntryTest, DisplayOnlyShowsAndFollowsTheNavigator) {
  Add("AAA", 2024, other_ / "aaa");
  Run("AAA", &TfrmMaincomp::cmdDisplay, [&](TfrmMaincompdet& e) {
    EXPECT_EQ(e.Caption(), "Displaying Company Selection Data");
    EXPECT_FALSE(e.cmdOK.Visible());
    EXPECT_TRUE(e.dbNav.Visible());
    EXPECT_FALSE(e.grpTo.Enabled());
    EXPECT_EQ(e.cmdCancel.Caption(), "Close");
    EXPECT_EQ(e.edtCocode.Text(), "AAA");
    // The list holds AAA and CUR in that order, so Last moves from the entry opened to CUR, and
    // the fields must follow the query's row.
    e.dbNav.UserClickButton(TNavigateBtn::Last);
    EXPECT_EQ(e.edtCocode.Text(), "CUR");
  });
  // Still the entry from the fixture and the one added above: moving through the list wrote no new
  // row.
  EXPECT_EQ(Scalar("select count(*) from colist"), "2");
}

}  // namespace
}  // namespace tb
