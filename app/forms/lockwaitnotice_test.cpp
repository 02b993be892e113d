// The program's wait for another workstation's lock: a real second process holds a company
// table's write lock for longer than the program waits; the program's read ends at its bound
// with a lock refusal, the user saw that it was waiting, and once the other workstation lets go
// the read succeeds. The bound comes from its setting; only the user-interface thread's waits
// touch the screen.
#include "app/forms/lockwaitnotice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/heldtable.h"
#include "app/services/testing/sqltest.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

using std::chrono::milliseconds;

class LockWaitNoticeTest : public TCompanyTest {};

TEST_F(LockWaitNoticeTest, AReadOfATableHeldElsewhereEndsAtTheBoundAfterTheNoticeAndReadsOnceItIsFree) {
  const TLockWaitBoundSetting bound("300");
  const TLockWaitNotice notice;
  ASSERT_EQ(notice.Bound(), milliseconds(300));
  THeldTable held(TB_DATA_PROBE, Company().DataDir(), Company().ProgramDir(), "paytype");
  ASSERT_TRUE(held.Held());
  const TCursor before = Application().Cursor();
  try {
    testing_sql::TextOf("select code from paytype");
    ADD_FAILURE() << "read a table another workstation holds";
  } catch (const std::exception& e) {
    EXPECT_TRUE(IsLockRefusal(e)) << e.what();
  }
  EXPECT_EQ(Ui().BusyMessages(), std::vector<std::string>{SWaitingForWorkstation});
  EXPECT_EQ(Ui().OpenBusyWindows(), std::vector<std::string>{}) << "the notice goes with the wait";
  const std::vector<TCursor> cursors = Ui().CursorHistory();
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), TCursor::HourGlass), cursors.end());
  EXPECT_EQ(Application().Cursor(), before);
  held.Release();
  EXPECT_NO_THROW(testing_sql::TextOf("select code from paytype"));
  EXPECT_EQ(Ui().BusyMessages().size(), 1u) << "a lock free at once shows nothing";
}

TEST(LockWaitNotice, TheBoundIsItsSettingOrThirtySecondsAndTheNoticeComesAfterTwoSecondsOrHalfOfIt) {
  struct TCase {
    const char* Setting;  // nullptr: none
    int64_t Bound, NoticeAfter;
  } cases[] = {
      {nullptr, 30000, 2000}, {"", 30000, 2000},  {"60000", 60000, 2000}, {"300", 300, 150},
      {"0", 0, 0},            {"abc", 30000, 2000}, {"-5", 30000, 2000},  {"5s", 30000, 2000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Setting == nullptr ? "(none)" : c.Setting);
    std::optional<TLockWaitBoundSetting> setting;
    if (c.Setting != nullptr) setting.emplace(c.Setting);
    else unsetenv(kLockWaitSetting);
    const TLockWaitNotice notice;
    EXPECT_EQ(notice.Bound(), milliseconds(c.Bound));
    EXPECT_EQ(notice.NoticeAfter(), milliseconds(c.NoticeAfter));
  }
}

TEST(LockWaitNotice, AWaitOnAWorkerThreadIsBoundedButShowsNothing) {
  TScriptedFrontEnd ui;
  const TLockWaitBoundSetting bound("1000");
  TLockWaitNotice notice;
  std::vector<bool> ends;
  std::thread worker([&] {
    for (const int64_t waited : {10, 600, 999, 1000}) ends.push_back(notice.Waiting(milliseconds(waited)));
    notice.WaitEnded();
  });
  worker.join();
  EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(ui.BusyMessages(), std::vector<std::string>{});
  EXPECT_EQ(ui.CursorHistory(), std::vector<TCursor>{});
  // The same wait on the user-interface thread: the notice from half the bound to the end.
  EXPECT_FALSE(notice.Waiting(milliseconds(10)));
  EXPECT_EQ(ui.BusyMessages(), std::vector<std::string>{});
  EXPECT_FALSE(notice.Waiting(milliseconds(600)));
  EXPECT_EQ(ui.OpenBusyWindows(), std::vector<std::string>{SWaitingForWorkstation});
  EXPECT_TRUE(notice.Waiting(milliseconds(1000)));
  notice.WaitEnded();
  EXPECT_EQ(ui.OpenBusyWindows(), std::vector<std::string>{});
  EXPECT_EQ(ui.BusyMessages().size(), 1u);
}

TEST(LockWaitNotice, OnlyTheEnginesLockRefusalsAreLockRefusals) {
  auto raised = [](uint16_t code) {
    try {
      RaiseEngineError(code);
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr();
  };
  for (const uint16_t code : {10221, 10222, 10223, 10224, 10225, 10226, 10227, 10228, 10229, 10230, 10241, 10258})
    EXPECT_TRUE(IsLockRefusal(raised(code))) << code;
  for (const uint16_t code : {9218, 10220, 10231, 10240, 10242, 10257, 10259, 11013})
    EXPECT_FALSE(IsLockRefusal(raised(code))) << code;
  EXPECT_FALSE(IsLockRefusal(std::make_exception_ptr(std::runtime_error("Cannot read lock the table 'x'"))));
  EXPECT_FALSE(IsLockRefusal(std::exception_ptr()));
}

}  // namespace
}  // namespace tb
