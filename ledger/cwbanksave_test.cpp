// The cheque-writing bank save on a real company: the bank row and its numbers, numbers used on
// another workstation after the form opened stay used and linked, removed numbers go, added ones
// are inserted once, and a failure part-way leaves the stored stock as it was.
#include "ledger/cwbanksave.h"

#include <gtest/gtest.h>

#include "app/forms/savetx.h"
#include "ledger/testing/glworld.h"

namespace tb::ledger {
namespace {

class CwbankSaveTest : public testing::TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    testing::Exec("delete from cwchq");
  }
  int32_t NewBank(const std::string& start, const std::string& end) {
    TCwbank bank;
    bank.GlRecno = bank_;
    TChequeList list;
    AllocateChequeNumbers(list, start, end);
    EXPECT_TRUE(SaveInTransaction(CwbankTables(), [&] { WriteCwbank(bank, {}, list); }, SCwbankNotSaved));
    return bank.Record;
  }
  int32_t Count(int32_t bank, const std::string& where = "") {
    return testing::IntOf("select count(*) from cwchq where cwbankrecno=:b" + where, {{"b", Variant(bank)}});
  }
};

TEST_F(CwbankSaveTest, ANewBankIsStoredWithItsNumbers) {
  const int32_t bank = NewBank("000001", "000010");
  ASSERT_GT(bank, 0);
  const TCwbank read = ReadCwbank(bank);
  EXPECT_EQ(read.GlRecno, bank_);
  EXPECT_EQ(read.ChqFormat, "BANK2");
  EXPECT_EQ(read.Payee1Width, 50);
  EXPECT_EQ(Count(bank), 10);
  EXPECT_EQ(Count(bank, " and used"), 0);
  EXPECT_EQ(BanksOnAccount(bank_), std::vector<int32_t>{bank});
  EXPECT_EQ(BankGlCodeMessage("310-000", true, "BS", true, BanksOnAccount(bank_), 0), SDuplicateCode);
  EXPECT_EQ(BankGlCodeMessage("310-000", true, "BS", false, BanksOnAccount(bank_), bank), "");
  EXPECT_EQ(testing::IntOf("select count(*) from userlog where module='Add Bank Account' and action='ADD'"), 1);
}

TEST_F(CwbankSaveTest, NumbersUsedElsewhereAfterOpeningStayUsedAndLinked) {
  const int32_t bank = NewBank("000001", "000010");
  TCwbank edited = ReadCwbank(bank);
  const TChequeList opened = ReadChequeNumbers(bank);
  TChequeList list = opened;
  // Another workstation writes cheque 000003 while the form is open.
  testing::Exec("update cwchq set used=True, cwlogrecno=42 where cwbankrecno=:b and chequeno='000003'",
                {{"b", Variant(bank)}});
  AllocateChequeNumbers(list, "000008", "000012");
  DeleteChequeRange(list, "000001", "000002");
  edited.BankName = "MAYBANK";
  ASSERT_TRUE(SaveInTransaction(CwbankTables(), [&] { WriteCwbank(edited, opened, list); }, SCwbankNotSaved));

  const TChequeList stored = ReadChequeNumbers(bank);
  ASSERT_EQ(stored.size(), 10u);  // 000003 .. 000012
  EXPECT_EQ(stored.front().ChequeNo, "000003");
  EXPECT_TRUE(stored.front().Used);
  EXPECT_EQ(stored.front().CwlogRecno, 42);
  EXPECT_EQ(stored.back().ChequeNo, "000012");
  EXPECT_EQ(Count(bank, " and chequeno='000010'"), 1);  // never inserted twice
  EXPECT_EQ(ReadCwbank(bank).BankName, "MAYBANK");
}

TEST_F(CwbankSaveTest, AFailedSaveKeepsTheStoredStock) {
  const int32_t bank = NewBank("000001", "000005");
  TCwbank edited = ReadCwbank(bank);
  const TChequeList opened = ReadChequeNumbers(bank);
  TChequeList list;  // every number removed, then the save fails
  EXPECT_FALSE(SaveInTransaction(
      CwbankTables(),
      [&] {
        WriteCwbank(edited, opened, list);
        throw std::runtime_error("disk full");
      },
      SCwbankNotSaved));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SCwbankNotSaved});
  EXPECT_EQ(Count(bank), 5);
}

}  // namespace
}  // namespace tb::ledger
