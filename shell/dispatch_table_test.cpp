// The command table and the code catalogue agree: every code a command checks and every Tag it
// hands a form is a named module code, and the rows of the shared handlers carry the codes the
// catalogue names for them.
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "shell/dispatch.h"

namespace tb::shell {
namespace {

TEST(DispatchTable, EveryCodeAndTagIsANamedModuleCode) {
  for (const TCommandEntry& e : CommandTable()) {
    if (e.Code != 0) EXPECT_NE(FindModuleCode(e.Code), nullptr) << e.Component << " code " << e.Code;
    // TfrmAbout takes Tag 1 (its "about" mode), which is no module code.
    if (e.Tag != 0 && e.Target != "TfrmAbout")
      EXPECT_NE(FindModuleCode(e.Tag), nullptr) << e.Component << " tag " << e.Tag;
  }
}

TEST(DispatchTable, CommandsCarryTheCodesTheirCaptionsName) {
  struct TCase {
    std::string_view Component, CodeName;
  };
  for (const TCase& c : {TCase{"mnuArinv", "DebtorsInvoicesManage"}, TCase{"mnuBackup", "BackupDataFiles"},
                         TCase{"mnuTb", "TrialBalancePrint"}, TCase{"mnuLogin", "Login"},
                         TCase{"mnuUser", "UsersAndModuleAccessManage"}, TCase{"spdSo", "OpenSalesOrdersDisplay"}}) {
    const TCommandEntry* e = FindCommandEntry(c.Component);
    ASSERT_NE(e, nullptr) << c.Component;
    EXPECT_EQ(CodeName(e->Code), c.CodeName) << c.Component;
  }
  EXPECT_EQ(kAutoRunTag, code::AutoRun);
}

}  // namespace
}  // namespace tb::shell
