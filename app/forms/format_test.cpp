// The report-format lock: the exact code opens it, a trailing blank does not, Escape leaves it.
#include "app/forms/format.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

class FormatLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseGlobals();
    ReportDesignCode = "abcdef";
  }
  // Types text into the dialog and ends it with the key (Enter or Escape).
  void Run(const std::string& text, uint16_t endKey) {
    ui_.OnModal("frmFormat", [&](TForm& f) {
      auto& d = static_cast<TfrmFormat&>(f);
      ui_.Type(d.edtFormatpassword, text);
      if (endKey == VK_RETURN) {
        ui_.Type(d.edtFormatpassword, "\r");
      } else {
        ui_.Press(d, endKey);
      }
    });
    ShowReportFormatLock("Report Format Access Control");
  }
  TScriptedFrontEnd ui_;
};

TEST_F(FormatLockTest, ExactCodeOpensTheLockAndNothingElseDoes) {
  Run("abcdef ", VK_RETURN);
  EXPECT_FALSE(ReportDesignUnlocked);
  Run("ABCDEF", VK_RETURN);
  EXPECT_FALSE(ReportDesignUnlocked);
  Run("abcdef", VK_ESCAPE);
  EXPECT_FALSE(ReportDesignUnlocked);
  Run("abcdef", VK_RETURN);
  EXPECT_TRUE(ReportDesignUnlocked);
  Run("zzz", VK_ESCAPE);
  EXPECT_TRUE(ReportDesignUnlocked) << "Escape leaves the lock as it was";
}

}  // namespace
}  // namespace tb
