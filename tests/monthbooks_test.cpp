// The books of one month kept through the screens, as a bookkeeper keeps them: a new company
// takes the sample chart with a GST account, points its tax codes there, opens the month's
// batches, adds a debtor, a creditor and a stock item, and enters invoices with GST, a credit
// note against one of them, a creditors' invoice, a receipt and a payment applied automatically,
// a stock adjustment, the payment voucher and the receipt printed to files and the bank
// reconciliation statement, every one through the main window's menus and the dialogs they open.
// The books then agree with themselves: the trial balance is nil, each control account equals its
// party ledger, every open item's balance left is what its postings leave, stock quantities equal
// their movements, the validation of the ledgers finds nothing, and the audit of posted
// transactions opens the source of every row of the general ledger.
#include "tests/testing/bookkeeper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/field.h"

namespace tb {
namespace {

using testing_books::Capture;

class MonthBooksTest : public testing_books::TBookkeeperTest {};

TEST_F(MonthBooksTest, AMonthEnteredThroughTheScreensBalances) {
  MakeNewCompany();
  Start();
  AnswerLogin();
  ShowMainWindow();
  ASSERT_TRUE(AccessGranted);
  GstInstallation();

  SampleChart();
  ASSERT_FALSE(HasFailure());
  TaxCodes();
  ASSERT_FALSE(HasFailure());
  Batches();
  ASSERT_FALSE(HasFailure());
  Party("mnuArdata", "D100", "Syarikat Maju");
  ASSERT_FALSE(HasFailure());
  Party("mnuApdata", "C100", "Pembekal Jaya");
  ASSERT_FALSE(HasFailure());
  StockItem();
  ASSERT_FALSE(HasFailure());

  // Twenty widgets bought at 60.00, five and three sold at 100.00, one returned against the first
  // invoice; GST at 6% on each.
  const std::string sup = Document("mnuApinv", "apinv", "C100", "SUP-001", {{"20", "60", ""}});
  ASSERT_FALSE(HasFailure());
  const std::string inv1 = Document("mnuArinv", "sales", "D100", "INV-001", {{"5", "", ""}});
  ASSERT_FALSE(HasFailure());
  const std::string inv2 = Document("mnuArinv", "sales", "D100", "INV-002", {{"3", "", ""}});
  ASSERT_FALSE(HasFailure());
  Document("mnuArcn", "arcn", "D100", "CN-001", {{"1", "", inv1.c_str()}},
           "One widget returned damaged");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Cents("select sum(netamt) from sales"), 530'00 + 318'00);
  EXPECT_EQ(Cents("select sum(netamt) from apinv"), 1272'00);

  BankEntries({{"4 - Receipt", "OR-001", "D100", "600", true},
               {"2 - Cheque Payment", "PV-001", "C100", "1000", false}});
  ASSERT_FALSE(HasFailure());
  StockAdjustment();
  ASSERT_FALSE(HasFailure());

  const std::string receipt = Scalar("select tranno from gltran where trantype='4'");
  const std::string payment = Scalar("select tranno from gltran where trantype='2'");
  const std::vector<std::string> vouchers = Vouchers(payment, receipt);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(vouchers.size(), 2u);
  for (const std::string& s : {std::string("PAYMENT VOUCHER"), payment, std::string("Pembekal Jaya"),
                               std::string("1,000.00"), std::string("Ringgit Malaysia One Thousand Only")})
    EXPECT_NE(vouchers[0].find(s), std::string::npos) << s << "\n" << vouchers[0];
  EXPECT_EQ(vouchers[0].find(receipt), std::string::npos) << vouchers[0];
  for (const std::string& s : {receipt, std::string("600.00"), std::string("Ringgit Malaysia Six Hundred Only")})
    EXPECT_NE(vouchers[1].find(s), std::string::npos) << s << "\n" << vouchers[1];
  EXPECT_EQ(Scalar("select count(*) from gltran where printed"), "0") << "a file leaves the marks alone";

  const std::string pdf = BankReconciliation();
  ASSERT_TRUE(std::filesystem::exists(pdf)) << Messages();
  const std::string statement = Capture("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(statement.find(payment), std::string::npos) << "the payment is outstanding\n" << statement;
  EXPECT_EQ(statement.find(receipt), std::string::npos) << "the receipt has cleared\n" << statement;

  // The books by their balances.
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger"), 0) << "the trial balance";
  const auto control = [&](const char* type) {
    return Cents(std::string("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) "
                             "where b.gltype='") + type + "'");
  };
  EXPECT_EQ(control("DL"), Cents("select sum(debit) from arledger"));
  EXPECT_EQ(control("DL"), 530'00 + 318'00 - 106'00 - 600'00);
  EXPECT_EQ(control("CL"), Cents("select sum(debit) from apledger")) << "a creditor's balance is negative";
  EXPECT_EQ(control("CL"), -(1272'00 - 1000'00));
  for (const char* ledger : {"arledger", "apledger"}) {
    for (const std::string& ref : Column(std::string("select distinct invref from ") + ledger, "invref")) {
      const TSqlArgs r{{"r", Variant(ref)}};
      EXPECT_EQ(Cents(std::string("select sum(\"left\") from ") + ledger + " where invref=:r", r),
                Cents(std::string("select sum(debit+discamt) from ") + ledger + " where invref=:r", r))
          << ledger << " " << ref;
    }
  }
  EXPECT_EQ(Cents("select sum(\"left\") from arledger where invref=:r", {{"r", Variant(inv1)}}), 0) << "settled first";
  EXPECT_EQ(Cents("select sum(\"left\") from arledger where invref=:r", {{"r", Variant(inv2)}}), 318'00 - (600'00 - 424'00));
  EXPECT_EQ(Cents("select sum(\"left\") from apledger where invref=:r", {{"r", Variant(sup)}}), -272'00);
  EXPECT_EQ(Cents("select qtyonhand from stokdat where code='WIDGET'"), (20 - 5 - 3 + 1 - 2) * 100);
  EXPECT_EQ(Cents("select sum(qtyonhand) from stokdat where not nonstock and left(code,1)<>'!'"),
            Cents("select sum(if(isin,qty,-qty)) from stokmove"));

  EXPECT_TRUE(Validation().starts_with("Validation process completed without errors")) << Messages();
  EXPECT_EQ(Scalar("select count(*) from valerror"), "0") << [&] {
    std::string all;
    for (const std::string& r : Column("select trantype||' '||errmsg as x from valerror", "x")) all += r + "; ";
    return all;
  }();

  const int opened = Audit();
  EXPECT_EQ(std::to_string(opened), Scalar("select count(*) from gledger")) << "every posted row opens its source";
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

}  // namespace
}  // namespace tb
