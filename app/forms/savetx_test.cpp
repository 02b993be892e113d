// The one save path on a real company: work that fails after writing a row leaves nothing and
// shows the screen's refusal as a warning, work that runs is committed, and
// inside a transaction the caller holds a failure passes on for the caller to roll back.
#include "app/forms/savetx.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

inline constexpr const char* SAreaNotSaved = "This area could not be saved at this time. Please try again later.";

class SaveInTransactionTest : public TCompanyTest {
 protected:
  int Areas(const std::string& code) {
    return std::stoi(Company().Scalar("select count(*) from area where code='" + code + "'"));
  }
  static void InsertArea(const std::string& code) {
    RunSql("insert into area (code, name) values (:cCode, :cName)",
           {{"cCode", Variant(code)}, {"cName", Variant(std::string("AREA ") + code)}});
  }
  TForm form{"frmSaving"};
};

TEST_F(SaveInTransactionTest, AFailureAfterARowWasWrittenLeavesNothingAndShowsTheScreensRefusal) {
  const bool saved = SaveInTransaction(
      {"area"},
      [&] {
        InsertArea("NORTH");
        EXPECT_FALSE(form.Enabled()) << "the form is disabled while the work runs";
        throw std::runtime_error("disk full");  // the injected failure
      },
      SAreaNotSaved, &form);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Areas("NORTH"), 0) << "the row written before the failure was rolled back";
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAreaNotSaved});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Application().Cursor(), TCursor::Default);
  EXPECT_TRUE(form.Enabled());
}

TEST_F(SaveInTransactionTest, WorkThatRunsIsCommittedAndNothingIsShown) {
  EXPECT_TRUE(SaveInTransaction({"area"}, [] { InsertArea("SOUTH"); }, SAreaNotSaved, &form));
  EXPECT_EQ(Areas("SOUTH"), 1);
  EXPECT_TRUE(Ui().MessageTexts().empty());
  EXPECT_TRUE(form.Enabled());
}

TEST_F(SaveInTransactionTest, InsideTheCallersTransactionAFailurePassesOnAndTheCallerRollsBackAll) {
  EXPECT_THROW(InCompanyTransaction({"area"},
                                    [] {
                                      InsertArea("EAST");
                                      SaveInTransaction(
                                          {"area"},
                                          [] {
                                            InsertArea("WEST");
                                            throw std::runtime_error("refused");
                                          },
                                          SAreaNotSaved);
                                    }),
               std::runtime_error);
  EXPECT_EQ(Areas("EAST"), 0);
  EXPECT_EQ(Areas("WEST"), 0);
  EXPECT_TRUE(Ui().MessageTexts().empty()) << "the caller decides what to show";
}

}  // namespace
}  // namespace tb
