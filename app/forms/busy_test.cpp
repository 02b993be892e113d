// The busy scope: the hourglass and the disabled form while it lives, both back however it ends
// (normally, by an error, nested), and the hourglass alone without a form.
#include "app/forms/busy.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ui/form.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

class BusyScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever the scripted front end reports as a failure fails the running test.
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  TScriptedFrontEnd fe;
  TForm form{"frmBusy"};
};

TEST_F(BusyScopeTest, TheHourglassAndTheDisabledFormLastExactlyAsLongAsTheScope) {
  struct Case {
    const char* name;
    bool withForm;
    bool fails;
  };
  const Case cases[] = {
      {"normal end", true, false},
      {"an error", true, true},
      {"hourglass alone", false, false},
      {"hourglass alone, an error", false, true},
  };
  for (const Case& c : cases) {
    // Stops the test if an earlier case left the hourglass on, since the later checks would then
    // mean nothing.
    ASSERT_EQ(Application().Cursor(), TCursor::Default) << c.name;
    try {
      TBusyScope busy(c.withForm ? &form : nullptr);
      EXPECT_EQ(Application().Cursor(), TCursor::HourGlass) << c.name;
      // In the cases without a form the scope is given null, so this form must stay enabled.
      EXPECT_EQ(form.Enabled(), !c.withForm) << c.name;
      // Unwinding destroys the scope before the handler runs, so the checks after the try see the
      // restored state in both kinds of case.
      if (c.fails) throw std::runtime_error("the job failed");
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(c.fails) << c.name << ": " << e.what();
    }
    EXPECT_EQ(Application().Cursor(), TCursor::Default) << c.name;
    EXPECT_TRUE(form.Enabled()) << c.name;
  }
}

TEST_F(BusyScopeTest, NestedScopesRestoreOnlyAtTheOutermostEnd) {
  {
    TBusyScope outer(&form);
    {
      TBusyScope inner(&form);
      EXPECT_FALSE(form.Enabled());
    }
    // The inner scope found the form disabled and puts that back; one that simply enabled the form
    // at its end would fail here.
    EXPECT_FALSE(form.Enabled()) << "the outer scope still runs";
    EXPECT_EQ(Application().Cursor(), TCursor::HourGlass);
  }
  EXPECT_TRUE(form.Enabled());
  EXPECT_EQ(Application().Cursor(), TCursor::Default);
}

TEST_F(BusyScopeTest, AFormDisabledBeforeStaysDisabledAfter) {
  form.SetEnabled(false);
  { TBusyScope busy(&form); }
  // The scope restores the state it found, which here was disabled.
  EXPECT_FALSE(form.Enabled());
}

}  // namespace
}  // namespace tb
