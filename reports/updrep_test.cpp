/*
 * Tests the template update at two levels: first the free functions on hand-made lists and on real
 * files in a temporary folder, then the window on a test company with its replist.dat and prefer
 * row. Each file test follows one path: write source and company files with chosen ages, run the
 * update over a list, then compare the item texts, the closing count and the bytes left on disk.
 * Ages matter because the date rule decides most copies, while the voucher texts exercise the rule
 * that goes by content instead. Item texts serve as both input and result, so a list can be run
 * again after an update. The window tests must set the folders in prefer before the form is shown,
 * and closing the form is what writes the skip list back.
 */
#include "reports/updrep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "reports/earliertemplates.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

TEST(TemplateUpdate, SkipListDefaultNamesTheKeptTemplates) {
  EXPECT_EQ(DefaultSkipList(false),
            "_REPJV.RTM_REPPVR.RTM_REPRCT.RTM_REPINV.RTM_REPARCN.RTM_REPDSTMT.RTM_REPRMD.RTM_");
  EXPECT_EQ(DefaultSkipList(true), DefaultSkipList(false) + "REPCSN.RTM_");
  // The flags are Gl, Debtors, Creditors, DebtorCsn and CreditorCsn in that order. _COM_ and _SL_
  // have no flag of their own, and here both appear with creditors off; _CL_ and _CSNC_ stay out
  // because their flags are false.
  EXPECT_EQ(UpdModuleFilter({true, true, false, true, false}), "_COM__GL__DL__SL__CSN_");
}

TEST(TemplateUpdate, SeparatorNeverCheckedAndSkippedNamesStayUnchecked) {
  // The rows come as RetrieveItems expects them, with the rep3p row first. The change from true to
  // false in the last field is where the separator goes, so three rows give four items and REPINV
  // lands at index 2.
  std::vector<ReplistRow> rows = {{"REPX.RTM", "(Special)", "_COM_", true},
                                  {"REPINV.RTM", "(Invoice)", "_DL_", false},
                                  {"REPTB.RTM", "(Trial Balance)", "_GL_", false}};
  auto items = RetrieveItems(rows, DefaultSkipList(false));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].Text, SUpdSeparator);
  EXPECT_FALSE(items[1].Checked);
  EXPECT_TRUE(items[0].Checked);
  EXPECT_FALSE(items[2].Checked);
  EXPECT_TRUE(items[3].Checked);
  // Two items are unticked, the separator and REPINV, and only REPINV may be stored. Its whole
  // text goes in, description included, unlike the bare names of the default list, so readers of
  // the skip list must cope with both forms.
  EXPECT_EQ(BuildSkipList(items), "_REPINV.RTM (Invoice)_");
}

class TemplateUpdateDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    // Within one process the tests share the path, which works because TearDown removes it after
    // each one.
    root_ = fs::temp_directory_path() / ("tb-updrep-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "dst");
  }
  void TearDown() override { fs::remove_all(root_); }
  // A larger ageSeconds means an older file. The date is set explicitly because files written one
  // after the other would otherwise differ by almost nothing, and the date rule would have nothing
  // firm to compare.
  void Write(const fs::path& p, const std::string& text, int ageSeconds) {
    std::ofstream(p) << text;
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  }
  // A file that can't be opened reads as an empty string, so a comparison with a non-empty text
  // also proves that the file is there.
  std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names of the files in a folder, sorted.
  static std::vector<std::string> Names(const fs::path& dir) {
    // directory_iterator gives no fixed order, hence the sort. Comparing the complete list of
    // names also shows that no temporary copy was left beside the templates.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
};

TEST_F(TemplateUpdateDirs, NewerSourcesAreCopiedOthersReportedAndCounted) {
  // Each item takes a different way through the update: no company copy, a newer company copy, no
  // source, an older company copy, the separator, and an unticked template.
  const fs::path src = root_ / "src", dst = root_ / "dst";
  Write(src / "REPPVR.RTM", "new pvr", 100);
  Write(src / "REPARCN.RTM", "new arcn", 100);
  Write(dst / "REPARCN.RTM", "kept arcn", 10);  // newer in the target: not copied back
  Write(src / "REPTB.RTM", "new tb", 100);
  Write(dst / "REPTB.RTM", "old tb", 5000);
  std::vector<UpdItem> items = {{"REPPVR.RTM (Payment Voucher)", true},
                                {"REPARCN.RTM (Credit Note)", true},
                                {"REPGONE.RTM (Missing)", true},
                                {"REPTB.RTM (Trial Balance)", true},
                                {SUpdSeparator, false},
                                {"REPINV.RTM (Invoice)", false}};
  const std::string done = RunTemplateUpdate(items, src.string(), dst.string());
  EXPECT_EQ(items[0].Text, "REPPVR.RTM (*Updated)");
  EXPECT_EQ(items[1].Text, "REPARCN.RTM (Skipped. Source And Target Files Are The Same)");
  EXPECT_EQ(items[2].Text, "REPGONE.RTM (Source File Not Found)");
  EXPECT_EQ(items[3].Text, "REPTB.RTM (*Updated)");
  EXPECT_EQ(items[5].Text, "REPINV.RTM (Not Selected For Processing)");
  // Six items less the separator make five; the unticked and the missing template still count in
  // the total. Only REPPVR and REPTB were copied.
  EXPECT_EQ(done, "2 Out Of 5 Files Updated");  // the separator is no file
  EXPECT_EQ(Read(dst / "REPTB.RTM"), "new tb");
  EXPECT_EQ(Read(dst / "REPARCN.RTM"), "kept arcn");
  // The copy carries the source's date, not the time of copying. The run below depends on it: the
  // source rewritten with an age of 1 second is newer than a copy dated 100 seconds back, but
  // would be older than a copy dated now and so be skipped.
  EXPECT_EQ(fs::last_write_time(dst / "REPPVR.RTM"), fs::last_write_time(src / "REPPVR.RTM"));

  // An item text without a "(" is used whole as the file name. The closing message says "File"
  // when exactly one was updated, whatever the total, and "Files" otherwise, as in "0 Out Of 1
  // Files Updated" and "1 Out Of 5 File Updated".
  std::vector<UpdItem> one = {{"REPPVR.RTM", true}};
  Write(src / "REPPVR.RTM", "newer", 1);
  EXPECT_EQ(RunTemplateUpdate(one, src.string(), dst.string()), "1 Out Of 1 File Updated");
}

// The payment voucher as the program shipped it before its invoice amount printed as owed, and
// the current one.
std::string EarlierVoucherText() {
  // Read in binary because the text is recognised by its digest, so every byte has to arrive
  // unchanged.
  std::ifstream in(std::string(TB_FORM_TEMPLATE_DIR) + "/../testdata/repPvr-shipped-2026-12-17.rtm", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string CurrentVoucherText() {
  std::ifstream in(std::string(TB_FORM_TEMPLATE_DIR) + "/repPvr.rtm", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TemplateUpdate, AnEarlierShippedTextIsKnownByNameAndDigestAndTheCurrentIsNot) {
  const std::string earlier = EarlierVoucherText();
  // A test data file that can't be opened would give an empty text; stopping here tells that apart
  // from a text that isn't recognised.
  ASSERT_FALSE(earlier.empty());
  EXPECT_TRUE(IsEarlierShippedTemplate("REPPVR.RTM", earlier));
  // The name is matched without regard to case, since the list holds REPPVR.RTM while the shipped
  // file is repPvr.rtm.
  EXPECT_TRUE(IsEarlierShippedTemplate("repPvr.rtm", earlier));
  EXPECT_FALSE(IsEarlierShippedTemplate("REPRCT.RTM", earlier));  // another template's name
  EXPECT_FALSE(IsEarlierShippedTemplate("REPPVR.RTM", earlier + " "));  // changed by the user
  EXPECT_FALSE(IsEarlierShippedTemplate("REPPVR.RTM", CurrentVoucherText()));
  // No current text of a shipped template is listed as earlier.
  for (const auto& entry : fs::directory_iterator(TB_FORM_TEMPLATE_DIR)) {
    // If a current text were listed as earlier, an untouched up-to-date copy would count as
    // outdated, so every .rtm file of the shipped folder is checked here. Whoever adds a digest of
    // a text still being shipped will see this loop fail.
    if (entry.path().extension() != ".rtm") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    EXPECT_FALSE(IsEarlierShippedTemplate(entry.path().filename().string(),
                                          std::string(std::istreambuf_iterator<char>(in), {})))
        << entry.path();
  }
}

// A company copy that is an earlier shipped text is replaced whatever its date; one the user
// changed is left as the date rule says, even when ticked.
TEST_F(TemplateUpdateDirs, AnEarlierShippedCopyIsReplacedWhateverItsDateAChangedOneIsNot) {
  const fs::path src = root_ / "src", dst = root_ / "dst";
  // By date alone this pair would be skipped: the source is 5000 seconds old and the company's
  // copy 10. Both files are spelled repPvr.rtm while the item says REPPVR.RTM, so the update must
  // also find them in another case.
  Write(src / "repPvr.rtm", CurrentVoucherText(), 5000);
  Write(dst / "repPvr.rtm", EarlierVoucherText(), 10);  // newer by date than the source
  EXPECT_TRUE(CopyIsEarlierShipped(src.string(), dst.string(), "REPPVR.RTM"));
  std::vector<UpdItem> items = {{"REPPVR.RTM (Payment Voucher)", true}};
  EXPECT_EQ(RunTemplateUpdate(items, src.string(), dst.string()), "1 Out Of 1 File Updated");
  EXPECT_EQ(items[0].Text, "REPPVR.RTM (*Updated)");
  // The new file takes the item's spelling and the old repPvr.rtm is gone. On a file system that
  // tells case apart, leaving it would give the company two copies of one template. It is an
  // ASSERT because the read below needs that exact name.
  ASSERT_EQ(Names(dst), std::vector<std::string>{"REPPVR.RTM"});
  EXPECT_EQ(Read(dst / "REPPVR.RTM"), CurrentVoucherText());
  EXPECT_FALSE(CopyIsEarlierShipped(src.string(), dst.string(), "REPPVR.RTM"));  // now the current one

  // One added line changes the digest, so only the date rule is left, and 10 seconds against 5000
  // keeps the company's copy. With a source newer than the copy, a ticked template would be
  // replaced even though the user had changed it.
  const std::string changed = EarlierVoucherText() + "# our own footer\n";
  Write(dst / "REPPVR.RTM", changed, 10);
  EXPECT_FALSE(CopyIsEarlierShipped(src.string(), dst.string(), "REPPVR.RTM"));
  std::vector<UpdItem> again = {{"REPPVR.RTM (Payment Voucher)", true}};
  EXPECT_EQ(RunTemplateUpdate(again, src.string(), dst.string()), "0 Out Of 1 Files Updated");
  EXPECT_EQ(Read(dst / "REPPVR.RTM"), changed);
}

// A company template made read-only and one held open (here by a handle of this process) keep
// their content and are reported not updated; nothing is left beside them.
TEST_F(TemplateUpdateDirs, ReadOnlyOrOpenTemplatesKeepTheirContentAndAreNotCounted) {
  const fs::path src = root_ / "src", dst = root_ / "dst";
  Write(src / "REPTB.RTM", "new tb", 100);
  Write(dst / "REPTB.RTM", "old tb", 5000);
  // Set after Write, which has to open the file for writing and then date it.
  ASSERT_TRUE(SetFileReadOnlyState((dst / "REPTB.RTM").string(), true));
  Write(src / "REPGL.RTM", "new gl", 100);
  Write(dst / "REPGL.RTM", "old gl", 5000);
  const TOSHandle open = OSOpenFile((dst / "REPGL.RTM").string(), true, false, false, false);
  // Without a valid handle REPGL would be an ordinary older copy and would be updated, so the test
  // can't go on.
  ASSERT_NE(open, INVALID_OS_HANDLE);
  std::vector<UpdItem> items = {{"REPTB.RTM (Trial Balance)", true}, {"REPGL.RTM (General Ledger)", true}};
  EXPECT_EQ(RunTemplateUpdate(items, src.string(), dst.string()), "0 Out Of 2 Files Updated");
  OSCloseFile(open);
  EXPECT_EQ(items[0].Text, "REPTB.RTM (Not Updated. Target File May Be Opened)");
  EXPECT_EQ(items[1].Text, "REPGL.RTM (Not Updated. Target File May Be Opened)");
  EXPECT_EQ(Read(dst / "REPTB.RTM"), "old tb");
  EXPECT_EQ(Read(dst / "REPGL.RTM"), "old gl");
  // A return of 1 means read-only and 0 writable. The update may not clear the attribute on the
  // company's file to get its copy through.
  EXPECT_EQ(GetFileReadOnlyState((dst / "REPTB.RTM").string()), 1) << "the user's choice stays";
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"REPGL.RTM", "REPTB.RTM"}));
  // Once let go, the open one is updated.
  EXPECT_EQ(RunTemplateUpdate(items, src.string(), dst.string()), "1 Out Of 2 File Updated");
  // The second run gets the same items, whose texts now end in "(Not Updated. ...)". Everything
  // from the first "(" is dropped before the new result is written, so results don't pile up.
  // REPTB is still read-only, which makes the count 1 of 2.
  EXPECT_EQ(items[1].Text, "REPGL.RTM (*Updated)");
  EXPECT_EQ(Read(dst / "REPGL.RTM"), "new gl");
}

// A copy that fails part-way (a write past the file-size limit of the process, as on a full
// disk) leaves the company's template as it was and says so.
TEST_F(TemplateUpdateDirs, ACopyThatFailsPartWayLeavesTheOldTemplate) {
  const fs::path src = root_ / "src", dst = root_ / "dst";
  // 12288 bytes against the limit of 4096 set below, so the copy starts normally and fails after a
  // third of the content.
  Write(src / "REPTB.RTM", std::string(3 * 4096, 'n'), 100);
  Write(dst / "REPTB.RTM", "old tb", 5000);
  // setrlimit acts on the whole process, and an ordinary process can't raise a lowered hard limit
  // again, so later tests would inherit it. The lambda reports by number: 100 when the limit
  // couldn't be set, 1 for a wrong count, 2 for a wrong item text, 0 when all is as expected.
  const int result = RunInChild([&] {
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error, which is the case the update has to handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    std::vector<UpdItem> items = {{"REPTB.RTM (Trial Balance)", true}};
    if (RunTemplateUpdate(items, src.string(), dst.string()) != "0 Out Of 1 Files Updated") return 1;
    return items[0].Text == "REPTB.RTM (Not Updated. Target File May Be Opened)" ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(dst / "REPTB.RTM"), "old tb");
  EXPECT_EQ(Names(dst), std::vector<std::string>{"REPTB.RTM"});
}

// Read-only templates in the program's folder give the company writable copies, so every later
// update of them goes through.
TEST_F(TemplateUpdateDirs, AReadOnlySourceGivesAWritableCopyThatLaterUpdatesReplace) {
  const fs::path src = root_ / "src", dst = root_ / "dst";
  Write(src / "REPTB.RTM", "first tb", 100);
  // Were the attribute copied along with the content, the company's file would be read-only and
  // the second update below would be refused, as in the read-only test above.
  ASSERT_TRUE(SetFileReadOnlyState((src / "REPTB.RTM").string(), true));
  std::vector<UpdItem> items = {{"REPTB.RTM (Trial Balance)", true}};
  EXPECT_EQ(RunTemplateUpdate(items, src.string(), dst.string()), "1 Out Of 1 File Updated");
  EXPECT_EQ(Read(dst / "REPTB.RTM"), "first tb");
  EXPECT_EQ(GetFileReadOnlyState((dst / "REPTB.RTM").string()), 0);
  EXPECT_EQ(fs::last_write_time(dst / "REPTB.RTM"), fs::last_write_time(src / "REPTB.RTM"));

  // The attribute is lifted only so that Write can replace the content, then set again so the
  // second run also copies from a read-only source. The age of 1 second makes it newer than the
  // copy, which took the date of 100 seconds ago.
  ASSERT_TRUE(SetFileReadOnlyState((src / "REPTB.RTM").string(), false));
  Write(src / "REPTB.RTM", "second tb", 1);
  ASSERT_TRUE(SetFileReadOnlyState((src / "REPTB.RTM").string(), true));
  EXPECT_EQ(RunTemplateUpdate(items, src.string(), dst.string()), "1 Out Of 1 File Updated");
  EXPECT_EQ(items[0].Text, "REPTB.RTM (*Updated)");
  EXPECT_EQ(Read(dst / "REPTB.RTM"), "second tb");
  EXPECT_EQ(GetFileReadOnlyState((dst / "REPTB.RTM").string()), 0);
  EXPECT_EQ(Names(dst), std::vector<std::string>{"REPTB.RTM"});
}

TEST_F(TemplateUpdateDirs, DirectoryChecksInOrder) {
  const std::string src = (root_ / "src").string(), dst = (root_ / "dst").string();
  EXPECT_EQ(CheckUpdDirectory("", dst, true), "Directory cannot be blank");
  EXPECT_EQ(CheckUpdDirectory(dst, dst, false),
            "Directory cannot be the same as the source directory");
  // The source folder is still empty here, yet the answer is about the equal folders: that
  // comparison comes before the look for the key templates.
  EXPECT_EQ(CheckUpdDirectory(src, src, true),
            "Directory cannot be the same as the target directory");
  Write(root_ / "src" / "REPPVR.RTM", "x", 10);
  // One of the two key templates isn't enough; the source passes only once REPARCN.RTM is there
  // too.
  EXPECT_EQ(CheckUpdDirectory(src, dst, true), "Directory does not contain the report files");
  Write(root_ / "src" / "REPARCN.RTM", "x", 10);
  EXPECT_EQ(CheckUpdDirectory(src, dst, true), "");
  // The target folder is empty and passes, because the key templates are required of the source
  // alone.
  EXPECT_EQ(CheckUpdDirectory(dst, src, false), "");
  EXPECT_EQ(CheckUpdDirectory(dst + "/NOWHERE", src, false), "Directory does not exist");
}

// The window on a real company: the program directory's replist.dat, the folders of prefer and
// real files in them.
class UpdreportWindow : public TCompanyTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the company it sets up supplies the path for root_ and the
    // replist.dat to fill. TearDown goes the other way round.
    TCompanyTest::SetUp();
    root_ = fs::path(Company().DataDir()).parent_path() / "upd";
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "dst");
    const std::string replist = "\"" + Company().ProgramDir() + "\\replist.dat\"";
    // The rows are inserted out of name order and with the rep3p flag on one only, so the list's
    // order must come from reading them. REPGONE never gets a source file, and REPNODESC has no
    // description, which keeps it out of the list.
    for (const char* row : {"'REPX.RTM', '(Special)', 'COM', True",
                            "'REPPVR.RTM', '(Payment Voucher)', 'GL', False",
                            "'REPARCN.RTM', '(Credit Note)', 'DL', False",
                            "'REPTB.RTM', '(Trial Balance)', 'GL', False",
                            "'REPGONE.RTM', '(Missing)', 'COM', False",
                            "'REPNODESC.RTM', '', 'COM', False"})
      Company().Exec("insert into " + replist + " (repname, repdesc, module, rep3p) values (" +
                     row + ")");
  }
  void TearDown() override {
    fs::remove_all(root_);
    TCompanyTest::TearDown();
  }
  void Write(const fs::path& p, int ageSeconds) {
    std::ofstream(p) << p.filename().string();
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  }
  // Clearing skiprep makes the window start from the default skip list. Call this before FormShow,
  // which takes the folders and the skip list from prefer.
  void Folders(const fs::path& src, const fs::path& dst) {
    Company().Exec("update prefer set srcrepdir='" + src.string() + "', updrepdir='" +
                   dst.string() + "', skiprep=''");
  }
  fs::path root_;
};

TEST_F(UpdreportWindow, ListFollowsReplistAndSkipListDefaultsSeparatorNeverTicked) {
  Folders(root_ / "src", root_ / "dst");
  TfrmUpdreport w;
  w.FormShow();
  EXPECT_EQ(w.Caption(), "Update Report Files");
  const std::vector<std::string> texts = {
      "REPX.RTM (Special)", SUpdSeparator, "REPARCN.RTM (Credit Note)", "REPGONE.RTM (Missing)",
      "REPPVR.RTM (Payment Voucher)", "REPTB.RTM (Trial Balance)"};
  // Six rows were inserted and five are offered, plus the separator. After the rep3p row the
  // templates stand in name order, REPARCN before REPPVR.
  EXPECT_EQ(w.lstReports.Items(), texts);
  // REPPVR and REPARCN are kept by the default skip list.
  const std::vector<bool> ticks = {true, false, false, true, false, true};
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(w.lstReports.Checked(int(i)), ticks[i]) << i;
  // An empty skiprep gives the default list in its longer form, with REPCSN.RTM, as for a company
  // with the debtors' consignment module on.
  EXPECT_EQ(w.SkipList(), DefaultSkipList(true));
  w.cmdSelallClick(true);
  EXPECT_FALSE(w.lstReports.Checked(1));
  EXPECT_TRUE(w.lstReports.Checked(4));
  // A tick made by hand on the separator must be undone as well, not just passed over by the
  // select-all button.
  w.lstReports.UserToggle(1);
  EXPECT_FALSE(w.lstReports.Checked(1));
  w.cmdSelallClick(false);
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_FALSE(w.lstReports.Checked(int(i)));
}

TEST_F(UpdreportWindow, SourceWithoutTheKeyTemplatesIsRefusedUntilMended) {
  Folders(root_ / "src", root_ / "dst");
  TfrmUpdreport w;
  // Cleared before the form is shown, so that the messages counted below are only those of this
  // window.
  Ui().ClearMessages();
  w.FormShow();
  EXPECT_EQ(w.edtSource.Hint(), "Directory does not contain the report files");
  EXPECT_EQ(w.edtSource.Color(), clYellow);
  EXPECT_FALSE(w.cmdUpdate.Enabled());
  // The refusal is told, naming the folder and why; leaving the field again unchanged does not
  // repeat it.
  const std::string told = "Source directory \"" + (root_ / "src").string() +
                           "\" cannot be used: Directory does not contain the report files "
                           "(REPPVR.RTM and REPARCN.RTM).";
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{told});
  w.edtSourceExit(true);
  EXPECT_EQ(Ui().MessageTexts().size(), 1u);
  // A different folder is told anew although the reason is the same, because the refusal is
  // remembered by folder and reason together.
  w.edtSource.SetText((root_ / "nowhere").string());
  w.edtSourceExit(true);
  // A source folder that doesn't exist gets the message about the key templates, whereas a target
  // that doesn't exist is told "Directory does not exist".
  EXPECT_EQ(Ui().MessageTexts().back(), "Source directory \"" + (root_ / "nowhere").string() +
                                            "\" cannot be used: Directory does not contain the report files "
                                            "(REPPVR.RTM and REPARCN.RTM).");
  w.edtSource.SetText((root_ / "src").string());
  Write(root_ / "src" / "REPPVR.RTM", 100);
  Write(root_ / "src" / "REPARCN.RTM", 100);
  w.edtSourceExit(true);
  EXPECT_EQ(w.edtSource.Hint(), "");
  EXPECT_TRUE(w.cmdUpdate.Enabled());
  // The source is good by now, so this shows that Update needs both fields to pass: one blank
  // target is enough to disable it.
  w.edtTarget.SetText("");
  w.edtSourceExit(false);
  EXPECT_EQ(w.edtTarget.Hint(), "Directory cannot be blank");
  EXPECT_FALSE(w.cmdUpdate.Enabled());
}

TEST_F(UpdreportWindow, UpdateCopiesNewerReportsEachResultAndTheCountClosingKeepsSkipList) {
  const fs::path src = root_ / "src", dst = root_ / "dst";
  Folders(src, dst);
  Write(src / "REPPVR.RTM", 100);
  Write(src / "REPARCN.RTM", 100);
  Write(src / "REPX.RTM", 100);
  Write(src / "REPTB.RTM", 100);
  Write(dst / "REPTB.RTM", 10);  // newer in the company: not copied back
  // The handler has to be registered before ShowModal, which returns only when the form is closed.
  // It plays the user: Update, look at the results, then Cancel.
  Ui().OnModal("frmUpdreport", [&](TForm& f) {
    auto& w = static_cast<TfrmUpdreport&>(f);
    EXPECT_TRUE(w.cmdUpdate.Enabled());
    Ui().Click(w.cmdUpdate);
    const std::vector<std::string> texts = {
        "REPX.RTM (*Updated)", SUpdSeparator, "REPARCN.RTM (Not Selected For Processing)",
        "REPGONE.RTM (Source File Not Found)", "REPPVR.RTM (Not Selected For Processing)",
        "REPTB.RTM (Skipped. Source And Target Files Are The Same)"};
    EXPECT_EQ(w.lstReports.Items(), texts);
    // The total is the six lines less the separator. REPX alone is copied; REPGONE has no source,
    // REPTB is newer in the company, and two are unticked.
    EXPECT_EQ(Ui().LastMessage().Text, "1 Out Of 5 File Updated");
    EXPECT_EQ(w.staBar.Panel(0).Text, "Ready");
    Ui().Click(w.cmdCancel);
  });
  TfrmUpdreport w;
  w.ShowModal();
  EXPECT_TRUE(fs::exists(dst / "REPX.RTM"));
  EXPECT_FALSE(fs::exists(dst / "REPPVR.RTM"));
  // The skip list is built from the texts as the update left them, so it holds the results in
  // place of the descriptions. REPGONE and REPTB were ticked and stay out, although neither was
  // copied.
  EXPECT_EQ(Company().Scalar("select skiprep from prefer"),
            "_REPARCN.RTM (Not Selected For Processing)_REPPVR.RTM (Not Selected For Processing)_");
  EXPECT_EQ(Company().Scalar("select updrepdir from prefer"), dst.string());
  EXPECT_EQ(Company().Scalar("select srcrepdir from prefer"), src.string());
  // The kept templates stay unticked when the window opens again.
  TfrmUpdreport again;
  // Shows that the names are still recognised in entries such as "_REPPVR.RTM (Not Selected For
  // Processing)_" when the list is read back.
  again.FormShow();
  EXPECT_FALSE(again.lstReports.Checked(2));
  EXPECT_FALSE(again.lstReports.Checked(4));
  EXPECT_TRUE(again.lstReports.Checked(5));
}

// The window with its defaults on a company holding the voucher as an earlier version shipped
// it: the voucher is ticked though the skip list keeps it, updated by Update, and kept in the
// skip list for the user's later changes; a voucher the user changed stays unticked and as it is.
TEST_F(UpdreportWindow, TheDefaultsTickAndUpdateAnEarlierShippedVoucherButNotAChangedOne) {
  const fs::path src = root_ / "src", dst = root_ / "dst";
  Folders(src, dst);
  std::ofstream(src / "REPPVR.RTM", std::ios::binary) << CurrentVoucherText();
  // Needed only to let the source folder pass its check; without it Update would be disabled.
  Write(src / "REPARCN.RTM", 100);
  // Neither voucher is given an age, and the company's is written last, so its date is no older
  // than the source's. The update below therefore has to come from the content rule.
  std::ofstream(dst / "REPPVR.RTM", std::ios::binary) << EarlierVoucherText();
  {
    TfrmUpdreport w;
    w.FormShow();
    ASSERT_EQ(w.lstReports.Items()[4], "REPPVR.RTM (Payment Voucher)");
    EXPECT_TRUE(w.lstReports.Checked(4));
    EXPECT_FALSE(w.lstReports.Checked(2));  // REPARCN: kept by the skip list, no copy in the company
    w.cmdUpdateClick();
    EXPECT_EQ(w.lstReports.Items()[4], "REPPVR.RTM (*Updated)");
    // Closing stores the skip list, so this must come before prefer is read.
    w.FormClose();
  }
  std::ifstream in(dst / "REPPVR.RTM", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), CurrentVoucherText());
  const std::string kept = Company().Scalar("select skiprep from prefer");
  // The voucher was ticked, so the unticked items alone would drop it from the skip list. It is
  // added as a bare name, which is why the search is for "_REPPVR.RTM_" without a text in
  // brackets.
  EXPECT_NE(kept.find("_REPPVR.RTM_"), std::string::npos) << kept;

  // Changed by the user afterwards: never ticked, never replaced.
  const std::string changed = CurrentVoucherText() + "# our own footer\n";
  std::ofstream(dst / "REPPVR.RTM", std::ios::binary | std::ios::trunc) << changed;
  TfrmUpdreport w;
  w.FormShow();
  // The added line matches no shipped digest, so the skip list alone decides and the box stays
  // empty. An unticked template isn't compared or copied at all, which keeps the user's footer.
  EXPECT_FALSE(w.lstReports.Checked(4));
  w.cmdUpdateClick();
  EXPECT_EQ(w.lstReports.Items()[4], "REPPVR.RTM (Not Selected For Processing)");
  std::ifstream again(dst / "REPPVR.RTM", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), changed);
}

}  // namespace
}  // namespace tb
