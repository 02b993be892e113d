// An exception that escapes a handler while the error list's folder takes nothing more (a full
// disk): the user's error message keeps the exception's text and then says where the report went
// instead, or that it could not be written anywhere; with the list working it says no more.
#include "shell/crashreport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/errorlist.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/scripted.h"

namespace tb::shell {
namespace {

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorListFile(company_ / "ERROR.LST");
    SetFallbackErrorListFile(temp_ / "ERROR.LST");
  }
  void TearDown() override {
    SetOSDirectoryFaults("", {});
    SetErrorListFile("ERROR.LST");
    SetFallbackErrorListFile("");
  }
  // What the user reads of a failure of the handler "TfrmMain.mnuGlcode".
  std::string Told() {
    ui_.ClearMessages();
    EXPECT_FALSE(RunReported("TfrmMain.mnuGlcode", [] { throw std::runtime_error("table glac is damaged"); }));
    return ui_.MessageTexts().size() == 1 ? ui_.MessageTexts()[0] : "";
  }

  TScriptedFrontEnd ui_;
  TTestTempDir company_;
  TTestTempDir temp_;
};

TEST_F(CrashReportTest, AReportTheListCannotTakeIsToldWhereItWentOrThatItWentNowhere) {
  EXPECT_EQ(Told(), "table glac is damaged");
  SetOSDirectoryFaults(company_.Path(), {.Full = true});
  EXPECT_EQ(Told(), "table glac is damaged\r\n\r\nThe details were written to '" + temp_ / "ERROR.LST" +
                        "', as the error list in the company's folder could not be written.");
  SetFallbackErrorListFile(temp_ / "gone/ERROR.LST");
  EXPECT_EQ(Told(), "table glac is damaged\r\n\r\nThe details could not be written down: neither the error "
                    "list in the company's folder nor a second one in the temporary folder could be written.");
}

}  // namespace
}  // namespace tb::shell
