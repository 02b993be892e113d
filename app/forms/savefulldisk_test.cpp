// A save that meets a full company disk, on a small file system of the test's own: the user
// reads the screen's words and then the cause, naming the file and its folder, and what to do;
// the error list has the whole error; nothing of the save stays; the same save goes through once
// there is room. A save refused because another workstation holds the table keeps the screen's
// words alone ("try again later" is the truth there) and writes nothing into the error list.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/otherstation.h"
#include "app/data/testing/smalldisk.h"
#include "app/forms/savetx.h"
#include "app/services/errorlist.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

inline constexpr const char* SAreaNotSaved = "This area could not be saved at this time. Please try again later.";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SaveOnAFullDiskTest : public TCompanyTest {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
    TCompanyTest::SetUp();
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SetErrorListFile(errorList_);
    form_.Show();
    edtName_.SetFocus();
  }
  void TearDown() override {
    SetErrorListFile("ERROR.LST");
    TCompanyTest::TearDown();
  }
  TCompanyOptions Options() const override {
    TCompanyOptions options;
    options.CompanyDirectory = disk_.Path() + "/co";
    return options;
  }
  // The save of a screen: area rows and the user log, in one transaction.
  bool SaveAreas(int count) {
    return SaveInTransaction(
        {"area", "userlog"},
        [&] {
          for (int i = 0; i < count; ++i)
            RunSql("insert into area (code, name) values (:cCode, :cName)",
                   {{"cCode", Variant("A" + std::to_string(i))},
                    {"cName", Variant("AREA NUMBER " + std::to_string(i) + std::string(40, 'x'))}});
          WriteUserLog("Add Area", "ADD", "A0");
        },
        ERefusal(SAreaNotSaved, {"edtName"}), &form_);
  }
  int Rows(const std::string& table) { return Company().RowCount(table); }

  TSmallDisk disk_{"24m"};
  TTestTempDir listDir_;
  const std::string errorList_ = listDir_ / "ERROR.LST";
  TForm form_{"frmArea"};
  TEdit edtCode_{&form_, "edtCode"};
  TEdit edtName_{&form_, "edtName"};
};

TEST_F(SaveOnAFullDiskTest, TheRefusalKeepsTheScreensWordsAddsTheCauseAndTheErrorListHasIt) {
  const int areaRows = Rows("area"), logRows = Rows("userlog");
  ASSERT_TRUE(disk_.Fill(40 * 1024)) << "40 KB left, as a bookkeeper met it";
  EXPECT_FALSE(SaveAreas(400));
  ASSERT_EQ(Ui().Messages().size(), 1u);
  const TRecordedMessage& told = Ui().LastMessage();
  RecordProperty("message", told.Text);
  EXPECT_EQ(told.Kind, TMsgDlgType::Warning);
  // The screen's words, then the cause naming the file in the company's folder, then what to do.
  EXPECT_TRUE(told.Text.starts_with(std::string(SAreaNotSaved) + "\r\n\r\nError writing to the table or backup file '"))
      << told.Text;
  EXPECT_NE(told.Text.find("' - the disk holding its folder 'co' is full.\r\n"), std::string::npos) << told.Text;
  EXPECT_NE(told.Text.find("free some space on that disk"), std::string::npos) << told.Text;
  EXPECT_EQ(told.Text.find("TABRA"), std::string::npos) << "no engine code for the user: " << told.Text;
  ASSERT_NE(form_.ActiveControl(), nullptr);
  EXPECT_EQ(form_.ActiveControl()->Name(), "edtName") << "the screen's field";

  // The error list: where (the screen's words), the engine's code and its whole text.
  const std::string list = ReadWhole(errorList_);
  RecordProperty("error_list", list);
  EXPECT_NE(list.find(std::string("Where: ") + SAreaNotSaved + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Message: TABRA Engine Error # 9218 Error writing to the table or backup file '"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("' - the disk holding its folder 'co' is full\r\n"), std::string::npos) << list;

  // Nothing of the save stays, and with room made the same save goes through.
  disk_.Free();
  EXPECT_EQ(Rows("area"), areaRows);
  EXPECT_EQ(Rows("userlog"), logRows);
  Ui().ClearMessages();
  EXPECT_TRUE(SaveAreas(400));
  EXPECT_TRUE(Ui().MessageTexts().empty());
  EXPECT_EQ(Rows("area"), areaRows + 400);
  EXPECT_EQ(Rows("userlog"), logRows + 1);
}

TEST_F(SaveOnAFullDiskTest, ARefusalForAnotherWorkstationsHoldKeepsTryAgainLaterAlone) {
  const int areaRows = Rows("area");
  TOtherWorkstation other(Company().DataDir());
  {
    const std::unique_ptr<TTabraTable> held = other.OpenExclusively("area");
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(SaveAreas(1));
  }
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAreaNotSaved});
  EXPECT_EQ(ReadWhole(errorList_), "") << "nothing for whoever looks after the computer";
  EXPECT_EQ(Rows("area"), areaRows);
  Ui().ClearMessages();
  EXPECT_TRUE(SaveAreas(1)) << "once the other workstation lets go";
}

}  // namespace
}  // namespace tb
