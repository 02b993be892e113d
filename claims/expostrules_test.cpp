// Posting and clearing expense claims on a real company, judged by balances: each posted claim's
// GL transaction sums to 0 with its GST on the tax account, the GL validation finds nothing on
// it, a repeated run posts nothing twice, a failing line posts nothing at all, and clearing
// removes only posted, unlocked claims up to the cut-off.
#include "claims/expostrules.h"

#include <gtest/gtest.h>

#include "app/checks/glvalidate.h"
#include "app/data/testing/heldrow.h"
#include "app/posting/glwrite.h"
#include "app/services/sqlrun.h"
#include "platform/db/dberror.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

using testing::Cents;

// Each test gets a company whose GL types, voucher numbering and tax code are known to the last
// row, then builds claims with Claim, AddLine and plain SQL, runs PostExpenseClaims or
// ClearExpenseClaims, and judges the tables through Company(). The employees and the accounts
// other than GST come from the base class.
class ExpostTest : public testing::TClaimWorldTest {
 protected:
  // The base SetUp runs first because everything here works on its company. gltype and taxcode are
  // emptied before the inserts, so type '2' is the sole PV type, '4' the sole PC type, and the
  // lookup of TX finds one record.
  void SetUp() override {
    TClaimWorldTest::SetUp();
    Company().Exec("delete from gltype");
    Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('2', 'Payment', 'PV', 'PV')");
    Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('4', 'Petty Cash', 'PC', 'PC')");
    // Prefix, next number and padding together give the voucher number: PV, 1 and 4 make PV0001,
    // and petty cash counts separately from PC0001.
    Company().Exec("update prefer set pvprefix='PV', nextpvno=1, pvlpad=4, pcprefix='PC', nextpcno=1, pclpad=4");
    Company().Exec("delete from taxcode");
    Company().Exec("insert into glac (glcode, glname, gltype) values ('04400', 'GST Input Tax', 'BS')");
    // The account has to exist before the tax code, whose glrecno is this record; posting finds
    // the GST account through it.
    gstac_ = Account("04400");
    Company().Exec("insert into taxcode (type, code, \"desc\", rate, glrecno) values ('PS', 'TX', 'Input', 6, " +
                   std::to_string(gstac_) + ")");
    tx_ = std::stoi(Company().Scalar("select record from taxcode where code='TX'"));
  }
  // Marks every line of the claim verified and approved.
  void Approve(int32_t claim) {
    // Touches only lines already in exclaim2, so call it after the claim's lines are added.
    // AddLine stamps its own rows; the line that Claim makes needs this call.
    Company().Exec("update exclaim2 set verifiedrecno=1, approvedrecno=1 where exrecno=" + std::to_string(claim));
  }
  // The amount includes the GST: amt 53 with taxamt 3 posts 50 to the expense account and 3 to the
  // tax account. A taxrecno of -1 is used for a line without a tax code, and epvrecno 0 leaves the
  // line unpaid. The claim header is not changed.
  void AddLine(int32_t claim, int32_t glrecno, const std::string& amt, const std::string& taxamt, int32_t taxrecno) {
    Company().Exec("insert into exclaim2 (exrecno, glrecno, trandate, \"desc\", amt, taxamt, taxrecno, verifiedrecno, "
                   "approvedrecno, epvrecno) values (" +
                   std::to_string(claim) + ", " + std::to_string(glrecno) + ", '2026-03-01', 'Line', " + amt + ", " +
                   taxamt + ", " + std::to_string(taxrecno) + ", 1, 1, 0)");
  }
  // Batch stays 0, so posting takes the first batch of module "GT", and cheque printing stays off
  // unless a test turns it on.
  TClaimPostOptions PostOptions() {
    TClaimPostOptions o;
    o.Date = Day("2026-03-31");
    o.User = 1;
    return o;
  }
  // A debit balance is positive and a credit balance negative. Over no rows the SQL sum is null
  // and reads as "", not "0", so an expected "0" also proves that rows exist.
  std::string Net(const std::string& where) {
    return Company().Scalar("select sum(debit)-sum(credit) from gledger where " + where);
  }
  int32_t ValidationErrors() {
    auto q = NewQuery();
    SetQuerySql(*q, "select * from gltran");
    q->Open();
    const int32_t errors = ValidateGlTransaction(*q, nullptr, nullptr, false, "gltran");
    q->Close();
    return errors;
  }
  // Every row of the statement, its values joined.
  std::string AllRows(const std::string& sql) {
    auto q = NewQuery();
    SetQuerySql(*q, sql);
    q->Open();
    std::string text;
    for (; !q->Eof(); q->Next()) {
      // The bar after each value keeps neighbours apart: 1 and 23 give "1|23|", while 12 and 3
      // give "12|3|". Rows keep the statement's order, so texts can be compared only when it has a
      // full order by.
      for (int i = 0; i < q->FieldCount(); ++i) text += q->Fields()[i]->AsString() + "|";
      text += "\n";
    }
    return text;
  }
  int32_t gstac_ = 0, tx_ = 0;
};

// The lines of 100 and 53 (GST 3) become debits of 100 travel, 50 meals and 3 GST against a credit
// of 153 to the bank: 100 + 50 + 3 - 153 = 0.
TEST_F(ExpostTest, AClaimPostsOneBalancedTransactionOnceAndTheValidationFindsNothing) {
  const int32_t c = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));
  AddLine(c, meals_, "53", "3", tx_);
  // AddLine wrote only the line, so the header's total is set here to 100 + 53.
  Company().Exec("update exclaim set amt=153 where record=" + std::to_string(c));
  Approve(c);
  const TClaimPostOutcome out = PostExpenseClaims(PostOptions());
  EXPECT_EQ(out.Message, "1 claim posted successfully");
  EXPECT_FALSE(out.Refused);
  const std::string r = Company().Scalar("select gltranrecno from exclaim");
  EXPECT_EQ(Company().Scalar("select posted from exclaim"), "True");
  EXPECT_EQ(Company().Scalar("select record from gltran"), r);
  EXPECT_EQ(Company().Scalar("select amt from gltran"), "153");
  // Counts the rows that carry another type or another transaction's record, so 0 means that none
  // strays.
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trantype<>'GLTRAN' or tranrecno<>" + r), "0");
  EXPECT_EQ(Net("1=1"), "0");
  EXPECT_EQ(Net("glrecno=" + std::to_string(gstac_)), "3");
  EXPECT_EQ(Net("glrecno=" + std::to_string(meals_)), "50");
  EXPECT_EQ(Net("glrecno=" + std::to_string(travel_)), "100");
  EXPECT_EQ(Net("glrecno=" + std::to_string(bank_)), "-153");
  EXPECT_EQ(Company().Scalar("select taxdebit from gltran2 where glrecno=" + std::to_string(meals_)), "3");
  EXPECT_EQ(ValidationErrors(), 0);
  // The claim is now marked posted and is no longer selected; the second run therefore reports
  // nothing to post and the GL transaction count stays at 1.
  EXPECT_EQ(PostExpenseClaims(PostOptions()).Message, SNoClaimsToPost);
  EXPECT_EQ(Company().RowCount("gltran"), 1);
}

// The good claim would pass on its own, yet it is not written either, because every claim is
// checked before the first is posted. The message counts failing claims, not lines.
TEST_F(ExpostTest, OneZeroLinePostsNothingAndMarksLineAndHeader) {
  const int32_t good = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));
  const int32_t bad = Claim(emp2_, "EX2", travel_, "2026-03-01", Cents(10000));
  AddLine(bad, meals_, "0", "0", -1);
  AddLine(bad, meals_, "20", "0", -1);
  Approve(good);
  Approve(bad);
  const TClaimPostOutcome out = PostExpenseClaims(PostOptions());
  EXPECT_EQ(out.Message, "1 error encountered");
  EXPECT_EQ(Company().RowCount("gltran"), 0);
  EXPECT_EQ(Company().RowCount("gledger"), 0);
  EXPECT_EQ(Company().Scalar("select valerror from exclaim where record=" + std::to_string(bad)),
            "Amount is zero or negative");
  // Only the zero line is marked; the line of 20 in the same claim keeps no such message, though
  // the header repeats its line's error.
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim2 where valerror='Amount is zero or negative'"), "1");
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim where posted"), "0");
}

// The claim is not selected, as its line lacks both stamps, but the stale message on its header
// must still go.
TEST_F(ExpostTest, NothingToPostStillClearsTheHeadersMessages) {
  const int32_t c = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));  // not approved
  Company().Exec("update exclaim set valerror='old' where record=" + std::to_string(c));
  EXPECT_EQ(PostExpenseClaims(PostOptions()).Message, SNoClaimsToPost);
  EXPECT_EQ(Company().Scalar("select valerror from exclaim"), "");
}

// Two claims with different pay types go through one run, which shows that numbering, cheque
// marking and reference are decided per claim.
TEST_F(ExpostTest, ChequesUsedNumbersPaidLinesAndPettyCash) {
  const int32_t pv = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));
  AddLine(pv, meals_, "40", "0", -1);
  Company().Exec("update exclaim2 set epvrecno=9 where exrecno=" + std::to_string(pv) +
                 " and glrecno=" + std::to_string(meals_));  // paid through a payment
  const int32_t pc = Claim(emp2_, "EX2", travel_, "2026-03-01", Cents(2000));
  Company().Exec("update exclaim set paytype='PC', payglrecno=" + std::to_string(cash_) +
                 " where record=" + std::to_string(pc));
  Approve(pv);
  Approve(pc);
  // Takes the number that prefer would give next, so the bank-paid claim has to move on to PV0002.
  // The petty cash series is unaffected and starts at PC0001.
  Company().Exec("insert into gltran (trantype, tranno, trandate) values ('2', 'PV0001', '2026-01-01')");
  TClaimPostOptions o = PostOptions();
  o.PrintCheques = true;
  EXPECT_EQ(PostExpenseClaims(o).Message, "2 claims posted successfully");
  // The cheque option marks only the bank-paid claim. That transaction has an empty addref, while
  // the petty cash one carries its claim number there.
  EXPECT_EQ(Company().Scalar("select prnchq from gltran where tranno='PV0002'"), "True");
  EXPECT_EQ(Company().Scalar("select addref from gltran where tranno='PV0002'"), "");
  EXPECT_EQ(Company().Scalar("select \"desc\" from gltran where tranno='PV0002'"), "EX1: Claim");
  EXPECT_EQ(Company().Scalar("select amt from gltran where tranno='PV0002'"), "100");  // the paid line stays out
  EXPECT_EQ(Company().Scalar("select prnchq from gltran where tranno='PC0001'"), "False");
  EXPECT_EQ(Company().Scalar("select addref from gltran where tranno='PC0001'"), "EX2");
  EXPECT_EQ(Company().Scalar("select trantype from gltran where tranno='PC0001'"), "4");
  EXPECT_EQ(Net("1=1"), "0");
  // The empty string means no ledger row at all on the meals account, since its one line was
  // already paid.
  EXPECT_EQ(Net("glrecno=" + std::to_string(meals_)), "");
}

// The claim itself is ready to post, so the missing GL type is the only ground for refusal, and
// the claim must stay unposted.
TEST_F(ExpostTest, NoPaymentTypeRefusesTheRun) {
  Company().Exec("delete from gltype");
  Approve(Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000)));
  const TClaimPostOutcome out = PostExpenseClaims(PostOptions());
  EXPECT_EQ(out.Message, SNoGlTypeForClaims);
  EXPECT_TRUE(out.Refused);
  EXPECT_EQ(Company().RowCount("gltran"), 0);
  EXPECT_EQ(Company().Scalar("select posted from exclaim"), "False");
}

TEST_F(ExpostTest, ClearingTakesPostedUnlockedClaimsUpToTheCutOff) {
  for (const char* d : {"2026-01-10", "2026-02-10", "2026-03-10"}) Claim(emp1_, std::string("A") + d, travel_, d, Cents(100));
  const int32_t locked = Claim(emp1_, "L", travel_, "2026-01-05", Cents(100));
  const int32_t later = Claim(emp1_, "Z", travel_, "2026-05-05", Cents(100));
  // All five claims are posted, so only the lock on L and the May date of Z can spare a claim from
  // the March cut-off.
  Company().Exec("update exclaim set posted=True");
  Company().Exec("update exclaim set locked=True where record=" + std::to_string(locked));
  // The first cut-off lies before every claim date and clears none. The second takes the January,
  // February and March claims, leaving two claims with one line each.
  EXPECT_EQ(ClaimsClearedText(ClearExpenseClaims(Day("2025-12-31"), "Clear")), "0 expense claims cleared");
  EXPECT_EQ(ClaimsClearedText(ClearExpenseClaims(Day("2026-03-31"), "Clear")), "3 expense claims cleared");
  EXPECT_EQ(Company().RowCount("exclaim"), 2);
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim2"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim where record in (" + std::to_string(locked) + ", " +
                             std::to_string(later) + ")"),
            "2");
  EXPECT_EQ(ClaimsClearedText(1), "1 expense claim cleared");
}

TEST_F(ExpostTest, ALedgerRebuildReproducesThePostedRows) {
  const int32_t c = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));
  AddLine(c, meals_, "53", "3", tx_);
  Approve(c);
  // An assertion rather than an expectation, because the rest of the test needs the posted
  // transaction's record.
  ASSERT_FALSE(PostExpenseClaims(PostOptions()).Refused);
  // The ledger's own record numbers are left out, since rebuilt rows are new rows. Sorting by
  // account, debit and credit makes the comparison independent of the order of writing.
  const std::string rows =
      "select glrecno, debit, credit, tranno, trantype, tranrecno from gledger order by glrecno, debit, credit";
  const std::string before = AllRows(rows);
  const int32_t r = std::stoi(Company().Scalar("select gltranrecno from exclaim"));
  // Deletion and reposting share one transaction, so the ledger is never committed empty. The
  // company has this one GL transaction, so reposting it must bring back every row.
  InCompanyTransaction(GlWriteTables(), [&] {
    RunSql("delete from gledger");
    RepostGlTransaction(r);
  });
  EXPECT_EQ(AllRows(rows), before);
  EXPECT_EQ(Net("1=1"), "0");
}

TEST_F(ExpostTest, ARunStoppedByALockPostsEachClaimOnceWhenRepeated) {
  const int32_t a = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));
  const int32_t b = Claim(emp2_, "EX2", meals_, "2026-03-01", Cents(2000));
  Approve(a);
  Approve(b);
  {
    // The lock lasts until the end of this block; it must be released before the repeated run
    // below can update the second claim.
    THeldRow held(Company().DataDir(), "exclaim", b);  // another workstation holds the second claim
    EXPECT_THROW(PostExpenseClaims(PostOptions()), std::exception);
  }
  // The claims committed before the failure (the run commits claims a few at a time) are posted
  // whole, each with its one transaction; the others are untouched.
  const int posted = std::stoi(Company().Scalar("select count(*) from exclaim where posted"));
  // The held claim cannot be posted, so the count is 0 or 1, depending on whether the first claim
  // was committed before the failure.
  EXPECT_LT(posted, 2);
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim where posted and gltranrecno>0"), std::to_string(posted));
  EXPECT_EQ(Company().RowCount("gltran"), posted);
  // With no ledger rows Net would return "" instead of "0", so this case checks the row count.
  if (posted == 0) {
    EXPECT_EQ(Company().RowCount("gledger"), 0);
  } else {
    EXPECT_EQ(Net("1=1"), "0");
  }
  // The repeat reports only the claims it posts itself, which is 2 less those already committed.
  EXPECT_EQ(PostExpenseClaims(PostOptions()).Message,
            posted == 0 ? "2 claims posted successfully" : "1 claim posted successfully");
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim where posted and gltranrecno>0"), "2");
  EXPECT_EQ(Company().RowCount("gltran"), 2);
  EXPECT_EQ(Net("1=1"), "0");
  EXPECT_EQ(ValidationErrors(), 0);
}

}  // namespace
}  // namespace tb::claims
