// An action's work scope on a real company, seen from another workstation: while the scope is
// open a table the action used stays held, so the other side's exclusive open is refused; once
// the scope ends (by End, by an exception, or with the outermost of nested scopes) the table is
// given back and the exclusive open goes ahead.
#include "app/services/workscope.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/otherstation.h"
#include "app/services/sqlrun.h"

namespace tb {
namespace {

class CompanyWorkScopeTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    other_ = std::make_unique<TOtherWorkstation>(Company().DataDir());
  }
  void TearDown() override {
    other_.reset();
    TCompanyTest::TearDown();
  }
  bool OtherOpensArea() { return other_->OpensExclusively("area"); }
  static void TouchArea() { RunSql("update area set name=name where code='NONE'"); }

 private:
  std::unique_ptr<TOtherWorkstation> other_;
};

TEST_F(CompanyWorkScopeTest, TheTablesAnActionUsedStayHeldUntilItsScopeEnds) {
  ASSERT_TRUE(OtherOpensArea());
  TCompanyWorkScope scope;
  TouchArea();
  EXPECT_FALSE(OtherOpensArea()) << "the scope keeps what its statement opened";
  {
    TCompanyWorkScope inner;  // a part of the action with a scope of its own
    InCompanyTransaction({"area"}, [] { TouchArea(); });
  }
  EXPECT_FALSE(OtherOpensArea()) << "the outer scope still holds it";
  scope.End();
  EXPECT_TRUE(OtherOpensArea());
  scope.End();  // nothing more
  TouchArea();
  EXPECT_TRUE(OtherOpensArea()) << "without a scope a statement gives its table back";
}

TEST_F(CompanyWorkScopeTest, AScopeEndedByAnExceptionGivesItsTablesBack) {
  EXPECT_THROW(
      {
        TCompanyWorkScope scope;
        TouchArea();
        InCompanyTransaction({"area"}, [] {
          TouchArea();
          throw std::runtime_error("the action failed");
        });
      },
      std::runtime_error);
  EXPECT_FALSE(CompanyDatabase().InTransaction());
  EXPECT_TRUE(OtherOpensArea());
}

}  // namespace
}  // namespace tb
