// A save that meets a full company disk, on a small file system of the test's own: the user
// reads the screen's words and then the cause, naming the file and its folder, and what to do;
// the error list has the whole error; nothing of the save stays; the same save goes through once
// there is room. A save refused because another workstation holds the table keeps the screen's
// words alone ("try again later" is the truth there) and writes nothing into the error list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/otherstation.h"
#include "app/forms/savetx.h"
#include "app/forms/testing/fulldisk.h"
#include "app/services/sqlrun.h"
#include "app/services/errorlist.h"
#include "app/services/userlog.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

inline constexpr const char* SAreaNotSaved = "This area could not be saved at this time. Please try again later.";

class SaveOnAFullDiskTest : public TFullDiskCompanyTest {
 protected:
  void SetUp() override {
    TFullDiskCompanyTest::SetUp();
    if (IsSkipped()) return;
    SettingsBlock[slot::UserLogOn] = Variant(true);
    form_.Show();
    edtName_.SetFocus();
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

  TForm form_{"frmArea"};
  TEdit edtCode_{&form_, "edtCode"};
  TEdit edtName_{&form_, "edtName"};
};

TEST_F(SaveOnAFullDiskTest, TheRefusalKeepsTheScreensWordsAddsTheCauseAndTheErrorListHasIt) {
  const int areaRows = Rows("area"), logRows = Rows("userlog");
  ASSERT_TRUE(Disk().Fill(40 * 1024)) << "40 KB left, as a bookkeeper met it";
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
  const std::string list = ErrorList();
  RecordProperty("error_list", list);
  EXPECT_NE(list.find(std::string("Where: ") + SAreaNotSaved + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Message: TABRA Engine Error # 9218 Error writing to the table or backup file '"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("' - the disk holding its folder 'co' is full\r\n"), std::string::npos) << list;

  // Nothing of the save stays, and with room made the same save goes through.
  Disk().Free();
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
  EXPECT_EQ(ErrorList(), "") << "nothing for whoever looks after the computer";
  EXPECT_EQ(Rows("area"), areaRows);
  Ui().ClearMessages();
  EXPECT_TRUE(SaveAreas(1)) << "once the other workstation lets go";
}

// The error list where the program keeps it, in the company's folder: on the full disk itself.
// Its second place is a folder of the test's own on another file system.
class ErrorListOnTheFullDiskTest : public SaveOnAFullDiskTest {
 protected:
  void SetUp() override {
    SaveOnAFullDiskTest::SetUp();
    if (IsSkipped()) return;
    SetErrorListFile(List());
    SetFallbackErrorListFile(Fallback());
  }
  void TearDown() override {
    SetFallbackErrorListFile("");
    SaveOnAFullDiskTest::TearDown();
  }
  std::string List() { return Company().DataDir() + "/ERROR.LST"; }
  std::string Fallback() const { return elsewhere_ / "ERROR.LST"; }

 private:
  TTestTempDir elsewhere_;
};

TEST_F(ErrorListOnTheFullDiskTest, TwoSavesRefusedWithNoByteLeftAreBothListedInTheSecondPlaceAndToldWhere) {
  auto room = ScopeExit([&] { Disk().Free(); });
  ASSERT_TRUE(Disk().Fill(0));
  ASSERT_EQ(Disk().FreeBytes(), 0) << "not a byte left for the company or its list";
  const std::string told = "\r\n\r\nThe details were written to '" + Fallback() +
                           "', as the error list in the company's folder could not be written.";
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    Ui().ClearMessages();
    EXPECT_FALSE(SaveAreas(400));
    ASSERT_EQ(Ui().Messages().size(), 1u);
    const std::string text = Ui().LastMessage().Text;
    RecordProperty("message_" + std::to_string(save), text);
    EXPECT_TRUE(text.starts_with(std::string(SAreaNotSaved) + "\r\n\r\nError writing to the table or backup file '"))
        << text;
    EXPECT_NE(text.find("free some space on that disk"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(told)) << text;
  }
  const std::string fallback = FileText(Fallback());
  RecordProperty("second_place", fallback);
  const std::vector<std::string> parts = {"===== ", std::string("Where: ") + SAreaNotSaved + "\r\n",
                                          "Engine error: 9218\r\n"};
  for (const std::string& part : parts) {
    size_t n = 0;
    for (size_t at = fallback.find(part); at != std::string::npos; at = fallback.find(part, at + 1)) ++n;
    EXPECT_EQ(n, 2u) << part << fallback;
  }
  EXPECT_EQ(FileText(List()).find("Where: "), std::string::npos) << "no part of an entry on the full disk";
  // With room made, the same save goes through and nothing more is listed.
  Disk().Free();
  Ui().ClearMessages();
  EXPECT_TRUE(SaveAreas(400));
  EXPECT_TRUE(Ui().MessageTexts().empty());
}

}  // namespace
}  // namespace tb
