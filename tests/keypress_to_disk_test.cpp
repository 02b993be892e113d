// From a key press to the disk: a debtor form of a real company directory, rendered by the Qt
// front end off-screen, with a data-aware edit on the name and a grid whose credit-limit cells
// are edited in place. What is typed into the edit and into a grid cell reaches the table's
// files when the record is posted, and another process reads it back; Esc in a cell cancels the
// record's edit and nothing is written. The grid keeps its rows current without walking the
// table again after the post.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/schema/companytables.h"
#include "engine/components/tabratable.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/testing/qtprobe.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/form.h"
#include "platform/ui/uitypes.h"

namespace tb {
namespace {

// A company directory of its own for the test, removed afterwards.
class TCompanyDir {
 public:
  TCompanyDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tb-keypress-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    path_ = pattern;
  }
  ~TCompanyDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The debtor list: the name in an edit, and a grid of code, name and credit limit whose credit
// cells are edited in place.
class TfrmDebtors : public TForm {
 public:
  explicit TfrmDebtors(const std::string& directory) : TForm("frmDebtors") {
    SetCaption("Debtors");
    SetClientSize(520, 260);
    tblDebtors.SetDatabaseName(directory);
    tblDebtors.SetTableName("ardata");
    tblDebtors.SetIndexFieldNames("arpcode");
    dsDebtors.SetDataSet(&tblDebtors);
    lblName.SetBounds(8, 12, 60, 17);
    lblName.SetCaption("&Name");
    lblName.SetFocusControl(&edtName);
    edtName.SetBounds(72, 8, 300, 21);
    edtName.SetDataSource(&dsDebtors);
    edtName.SetDataField("arpname");
    grdDebtors.SetBounds(8, 40, 500, 210);
    grdDebtors.SetColumns({{"arpcode", "Code", 90},
                           {"arpname", "Name", 260},
                           {"arpcredit", "Credit limit", 110, "#,0", taRightJustify, true,
                            TGridEditKind::Number}});
    grdDebtors.SetEditable(true);
    grdDebtors.SetDataSource(&dsDebtors);
    tblDebtors.Open();
  }
  ~TfrmDebtors() override {
    grdDebtors.SetDataSource(nullptr);
    edtName.SetDataSource(nullptr);
    dsDebtors.SetDataSet(nullptr);
  }

  TTabraTable tblDebtors;
  TDataSource dsDebtors{nullptr};
  TLabel lblName{this, "lblName"};
  TDBEdit edtName{this, "edtName"};
  TDBGrid grdDebtors{this, "grdDebtors"};
};

// The debtors the form starts with.
void AddDebtors(const std::string& directory) {
  TTabraTable t;
  t.SetDatabaseName(directory);
  t.SetTableName("ardata");
  t.Open();
  const std::array<std::array<const char*, 3>, 3> rows{{
      {"C001", "Alpha Sdn Bhd", "1000"}, {"C002", "Beta Trading", "2000"},
      {"C003", "Gamma Enterprise", "3000"}}};
  for (const auto& row : rows) {
    t.Append();
    t.FieldByName("arpcode")->SetAsString(row[0]);
    t.FieldByName("arpname")->SetAsString(row[1]);
    t.FieldByName("arpcredit")->SetAsString(row[2]);
    t.Post();
  }
  t.Close();
}

// Another process's view of one debtor: "name|credit" as it reads them from the files.
std::string ReadBack(const std::string& directory, const std::string& code) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args{TB_READRECORD, directory, "ardata", "arpcode", code,
                                "arpname",     "arpcredit"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TB_READRECORD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  if (spawned != 0) throw std::runtime_error("readrecord did not start");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
  // "arpname=...\narpcredit=...\n" -> "name|credit"
  const size_t name = text.find("arpname=") + 8;
  const size_t nameEnd = text.find('\n', name);
  const size_t credit = text.find("arpcredit=") + 10;
  return text.substr(name, nameEnd - name) + "|" + text.substr(credit, text.find('\n', credit) - credit);
}

class KeyPressToDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tb::testing::UseOffscreenPlatform();
    frontEnd_ = new TQtFrontEnd();
  }
  static void TearDownTestSuite() {
    delete frontEnd_;
    frontEnd_ = nullptr;
  }
  void SetUp() override {
    company::CreateMissingTables(dir_.Path() + "/");
    AddDebtors(dir_.Path() + "/");
    form_ = std::make_unique<TfrmDebtors>(dir_.Path() + "/");
    form_->Show();
    tb::testing::PaintNow(FrontEnd(), *form_);
  }
  void TearDown() override { form_.reset(); }
  TQtFrontEnd& FrontEnd() { return *frontEnd_; }
  std::string Dir() const { return dir_.Path() + "/"; }
  void Screenshot(const std::string& name) {
    std::filesystem::create_directories(TB_SCREENSHOT_DIR);
    FrontEnd().SaveScreenshot(*form_, std::string(TB_SCREENSHOT_DIR) + "/" + name + ".png");
  }

  static TQtFrontEnd* frontEnd_;
  TCompanyDir dir_;
  std::unique_ptr<TfrmDebtors> form_;
};

TQtFrontEnd* KeyPressToDisk::frontEnd_ = nullptr;

TEST_F(KeyPressToDisk, TypingIntoTheEditAndACellThenPostingWritesTheRecord) {
  TfrmDebtors& f = *form_;
  ASSERT_EQ(f.tblDebtors.FieldByName("arpcode")->AsString(), "C001");
  const int walks = f.grdDebtors.Walks();

  // The name: the edit selects its text on entry, so typing replaces it.
  tb::testing::TypeText(FrontEnd(), f.edtName, "Alpha Holdings");
  EXPECT_EQ(f.edtName.Text(), "Alpha Holdings");
  EXPECT_EQ(f.tblDebtors.State(), dsEdit);

  // The credit limit: typing on the grid edits the focused row's credit cell in place.
  tb::testing::TypeText(FrontEnd(), f.grdDebtors, "7500");
  ASSERT_TRUE(f.grdDebtors.Editing());
  EXPECT_EQ(f.grdDebtors.CellEditor().Text(), "7500");
  EXPECT_TRUE(tb::testing::GridCellEditorShown(FrontEnd(), f.grdDebtors));
  EXPECT_EQ(tb::testing::GridCellEditorText(FrontEnd(), f.grdDebtors), "7500");
  Screenshot("keypress_to_disk_editing");
  EXPECT_EQ(ReadBack(Dir(), "C001"), "Alpha Sdn Bhd|1000") << "nothing written before the post";

  // Enter writes the cell and posts the record, name and all.
  tb::testing::SendKey(FrontEnd(), f.grdDebtors, VK_RETURN);
  EXPECT_FALSE(f.grdDebtors.Editing());
  EXPECT_FALSE(tb::testing::GridCellEditorShown(FrontEnd(), f.grdDebtors));
  EXPECT_EQ(f.tblDebtors.State(), dsBrowse);
  EXPECT_EQ(ReadBack(Dir(), "C001"), "Alpha Holdings|7500");

  // The grid shows the posted values, read again for the rows on screen only.
  tb::testing::PaintNow(FrontEnd(), f);
  EXPECT_EQ(f.grdDebtors.CellText(0, 1), "Alpha Holdings");
  EXPECT_EQ(f.grdDebtors.CellText(0, 2), "7,500");
  EXPECT_TRUE(f.grdDebtors.ReadsByRecordNumber());
  EXPECT_EQ(f.grdDebtors.Walks(), walks) << "the post made the grid walk the table";
  Screenshot("keypress_to_disk_posted");
}

TEST_F(KeyPressToDisk, EscInACellCancelsTheEditAndNothingIsWritten) {
  TfrmDebtors& f = *form_;
  tb::testing::SendKey(FrontEnd(), f.grdDebtors, VK_DOWN);
  ASSERT_EQ(f.tblDebtors.FieldByName("arpcode")->AsString(), "C002");

  tb::testing::TypeText(FrontEnd(), f.grdDebtors, "99");
  ASSERT_TRUE(f.grdDebtors.Editing());
  EXPECT_EQ(f.tblDebtors.State(), dsEdit);
  tb::testing::SendKey(FrontEnd(), f.grdDebtors, VK_ESCAPE);

  EXPECT_FALSE(f.grdDebtors.Editing());
  EXPECT_EQ(f.tblDebtors.State(), dsBrowse);
  EXPECT_EQ(f.tblDebtors.FieldByName("arpcredit")->AsInteger(), 2000);
  EXPECT_EQ(f.grdDebtors.CellText(1, 2), "2,000");
  EXPECT_EQ(ReadBack(Dir(), "C002"), "Beta Trading|2000");
  // The dataset is free to move on, and nothing is pending for a later post.
  tb::testing::SendKey(FrontEnd(), f.grdDebtors, VK_DOWN);
  EXPECT_EQ(f.tblDebtors.FieldByName("arpcode")->AsString(), "C003");
  EXPECT_EQ(ReadBack(Dir(), "C002"), "Beta Trading|2000");
}

}  // namespace
}  // namespace tb
