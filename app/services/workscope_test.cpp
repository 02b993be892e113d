// An action's work scope on a real company, seen from another workstation: while the scope is
// open a table the action used stays held, so the other side's exclusive open is refused; once
// the scope ends (by End, by an exception, or with the outermost of nested scopes) the table is
// given back and the exclusive open goes ahead. A statement kept prepared for the scope still sees
// what the other side commits; a run written in batches of pieces commits every few pieces and
// loses, on a failure, only the pieces since its last commit, and commits a transaction held
// longer than its limit at the next piece or tick.
#include "app/services/workscope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/otherstation.h"
#include "app/data/dtatemp.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"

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
  // A statement run by the other workstation.
  static void OtherRuns(const std::string& sql) {
    TTabraQuery q;
    q.SetSessionName("Other");
    q.SetDatabaseName("OtherData");
    q.SetSQL({sql});
    q.ExecSQL();
  }
  static std::string NameOfArea(const std::string& code) {
    TScopeStatement q("select name from area where code=:cCode", {{"cCode", Variant(code)}});
    q->Open();
    std::string name = q->Eof() ? std::string("(none)") : Trim(q->Fields()[0]->AsString());
    q->Close();
    return name;
  }
  static int AreasLike(const std::string& prefix) {
    return static_cast<int>(SqlScalarInt("select count(*) as n from area where code like :cLike", "n", "Default",
                                         kDataDatabase, {{"cLike", Variant(prefix + "%")}}));
  }
  static void AddArea(const std::string& code) {
    RunSql("insert into area (code, name) values (:cCode, :cCode)", {{"cCode", Variant(code)}});
  }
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

TEST_F(CompanyWorkScopeTest, AStatementKeptForTheScopeSeesOtherWorkstationsAndIsGivenBackAtItsEnd) {
  AddArea("ZQ");
  TTabraQuery* kept = nullptr;
  {
    TCompanyWorkScope scope;
    EXPECT_EQ(NameOfArea("ZQ"), "ZQ");
    kept = &*TScopeStatement("select name from area where code=:cCode");
    EXPECT_EQ(&*TScopeStatement("select name from area where code=:cCode"), kept) << "one query for the scope";
    EXPECT_TRUE(kept->Prepared());
    {
      TScopeStatement first("select name from area where code=:cCode");
      TScopeStatement second("select name from area where code=:cCode");
      EXPECT_NE(&*first, &*second) << "a text still in use gets a query of its own";
    }
    EXPECT_FALSE(OtherOpensArea());
    OtherRuns("update area set name='Zed Quay' where code='ZQ'");
    EXPECT_EQ(NameOfArea("ZQ"), "Zed Quay") << "the kept statement reads the other side's commit";
    OtherRuns("delete from area where code='ZQ'");
    EXPECT_EQ(NameOfArea("ZQ"), "(none)");
  }
  EXPECT_TRUE(OtherOpensArea()) << "the scope's end gives back what its statements held";
  EXPECT_NE(&*TScopeStatement("select name from area where code=:cCode"), nullptr);
  EXPECT_TRUE(OtherOpensArea()) << "outside a scope a statement keeps nothing";
}

TEST_F(CompanyWorkScopeTest, BatchedPiecesCommitEveryFewAndAFailureLosesOnlyThoseSinceTheLastCommit) {
  TCompanyWorkScope scope;
  {
    TCompanyBatchedTransaction batch({"area"}, 2);
    batch.Run([] { AddArea("ZB1"); });
    EXPECT_TRUE(CompanyDatabase().InTransaction());
    batch.Run([] { AddArea("ZB2"); });
    EXPECT_FALSE(CompanyDatabase().InTransaction()) << "committed after two pieces";
    batch.Run([] { AddArea("ZB3"); });
    EXPECT_THROW(batch.Run([] {
      AddArea("ZB4");
      throw std::runtime_error("the piece failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(CompanyDatabase().InTransaction());
  }
  EXPECT_EQ(AreasLike("ZB"), 2) << "the third and fourth pieces were rolled back";
  {
    TCompanyBatchedTransaction batch({"area"}, 5);
    batch.Run([] { AddArea("ZC1"); });
    batch.Commit();
    EXPECT_FALSE(CompanyDatabase().InTransaction());
    batch.Run([] { AddArea("ZC2"); });
  }  // never committed: given up with the batch
  EXPECT_EQ(AreasLike("ZC"), 1);
  InCompanyTransaction({"area"}, [] {
    TCompanyBatchedTransaction batch({"area"}, 1);
    batch.Run([] { AddArea("ZD1"); });
    batch.Commit();
    EXPECT_TRUE(CompanyDatabase().InTransaction()) << "inside a caller's transaction the pieces are the caller's";
  });
  EXPECT_EQ(AreasLike("ZD"), 1);
}

TEST_F(CompanyWorkScopeTest, BatchedPiecesHeldLongerThanTheLimitAreCommittedAtTheNextTick) {
  TCompanyWorkScope scope;
  TCompanyBatchedTransaction batch({"area"}, 1000, std::chrono::milliseconds(1));
  batch.Tick();
  EXPECT_FALSE(CompanyDatabase().InTransaction()) << "nothing run: no transaction to commit";
  batch.Run([] { AddArea("ZE1"); });
  // The limit is 1 ms: after a sleep of 5 ms the transaction is open longer than that, however
  // slowly the machine runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  batch.Tick();
  EXPECT_FALSE(CompanyDatabase().InTransaction()) << "held past the limit: committed";
  // A piece that itself ran past the limit is committed at once; on a busy machine that may
  // happen to any piece, so pieces are run until one leaves its transaction open.
  int added = 1;
  do {
    const std::string code = "ZE" + std::to_string(++added);
    batch.Run([&code] { AddArea(code); });
  } while (!CompanyDatabase().InTransaction() && added < 50);
  ASSERT_TRUE(CompanyDatabase().InTransaction()) << "no piece ran within 1 ms in 49 tries";
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  batch.Run([] { AddArea("ZF"); });
  EXPECT_FALSE(CompanyDatabase().InTransaction()) << "a piece after the limit commits too";
  EXPECT_EQ(AreasLike("ZE") + AreasLike("ZF"), added + 1);
}

}  // namespace
}  // namespace tb
