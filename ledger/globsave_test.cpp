// The opening-balance save on a real company, judged by the books: the GL opening rows balance,
// each control account equals its ledger's opening items, the rows carry their source marks and
// dates, outstanding amounts follow applied receipts, and a failure part-way or a workstation
// killed while it saves leaves one whole set of opening rows.
#include "ledger/globsave.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/forms/savetx.h"
#include "ledger/globrules.h"
#include "ledger/testing/obworld.h"

namespace tb::ledger {
namespace {


class GlobSaveTest : public testing::TObWorldTest {
 protected:
  TOpeningBalances Books() {
    TOpeningBalances b;
    b.Date = EncodeDate(2026, 4, 1);
    b.Caption = GlobCaption(true, true);
    const auto gl = [this](const char* code, const char* debit, const char* credit) {
      return TGlOpeningLine{.Account = Account(code), .Tranno = "*B/F*", .ShortDesc = "Opening Balance",
                            .Desc = "Opening Balance", .Debit = ObAmountOfText(debit), .Credit = ObAmountOfText(credit)};
    };
    b.Gl = {gl("01100", "10000.00", "0"), gl("DL", "5000.00", "0"), gl("CL", "0", "3000.00"),
            gl("06050", "0", "12000.00")};
    const int32_t d1 = Party("ardata", "D001"), d2 = Party("ardata", "D002"), c1 = Party("apdata", "C001");
    b.Debtors = {{.Party = d1, .Date = EncodeDate(2026, 1, 5), .InvoiceRef = "INV-A", .Debit = ObAmountOfText("3000")},
                 {.Party = d2, .Date = EncodeDate(2026, 2, 6), .InvoiceRef = "INV-B", .Ref = "PO 7",
                  .CheckOffRef = "RCT 1", .Debit = ObAmountOfText("2000"), .TaxDebit = ObAmountOfText("113.21")}};
    b.Creditors = {{.Party = c1, .Date = EncodeDate(2026, 3, 7), .InvoiceRef = "SUP-9", .Debit = ObAmountOfText("-3000")}};
    return b;
  }
};

TEST_F(GlobSaveTest, TheSavedOpeningBooksBalanceAndMatchTheirControlAccounts) {
  StoreGl("10650", 99, 0);  // yesterday's opening rows, replaced whole
  StoreItem("arledger", Party("ardata", "D001"), "OLD-1", 99);
  ASSERT_TRUE(SaveInTransaction(OpeningBalanceTables(), [&] { WriteOpeningBalances(Books()); }, SObNotSaved));

  EXPECT_EQ(Cents("select sum(debit-credit) from gledger where ob"), 0);
  EXPECT_EQ(Cents("select sum(debit) from gledger where ob"), 15000'00);
  EXPECT_EQ(Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype='DL'"),
            Cents("select sum(debit) from arledger"));
  EXPECT_EQ(Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype='CL'"),
            Cents("select sum(debit) from apledger"));
  EXPECT_EQ(Cents("select sum(\"left\") from arledger"), Cents("select sum(debit) from arledger"));
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where glrecno=" + std::to_string(Account("10650"))), "0");
  EXPECT_EQ(Company().Scalar("select count(*) from arledger where invref='OLD-1'"), "0");
}

TEST_F(GlobSaveTest, GlRowsTakeTheOpeningDateAndPartyRowsKeepTheirOwn) {
  ASSERT_TRUE(SaveInTransaction(OpeningBalanceTables(), [&] { WriteOpeningBalances(Books()); }, SObNotSaved));
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trantype='GLOB' and tranrecno=-1 and "
                             "batchrecno=0 and trandate='2026-04-01' and ob"),
            "4");
  EXPECT_EQ(Company().Scalar("select count(*) from arledger where trantype='OB' and batchrecno=-1 and ob"), "2");
  EXPECT_EQ(Company().Scalar("select trandate from arledger where invref='INV-B'"), "06/02/2026");
  EXPECT_EQ(Company().Scalar("select ckoref from arledger where invref='INV-B'"), "RCT 1");
  EXPECT_EQ(Company().Scalar("select trandate from apledger where invref='SUP-9'"), "07/03/2026");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where action='OPENBAL'"), "2");
  // The form's caption is the log row's module, cut to the column's 50 characters.
  EXPECT_EQ(Company().Scalar("select module from userlog where action='UPDATE'"), GlobCaption(true, true).substr(0, 50));
}

TEST_F(GlobSaveTest, AReceiptAppliedToAnOpeningInvoiceLowersWhatIsLeft) {
  const int32_t d1 = Party("ardata", "D001");
  Company().Exec("insert into arledger (arprecno, trandate, invref, debit, trantype, tranrecno, ob, batchrecno) values (" +
                 std::to_string(d1) + ", '2026-04-10', 'INV-A', -100.00, 'RT', 5, False, 1)");
  ASSERT_TRUE(SaveInTransaction(OpeningBalanceTables(), [&] { WriteOpeningBalances(Books()); }, SObNotSaved));
  EXPECT_EQ(Cents("select sum(\"left\") from arledger where invref='INV-A'"), 2900'00);
  EXPECT_EQ(Cents("select \"left\" from arledger where invref='INV-A' and ob"), 2900'00);
}

TEST_F(GlobSaveTest, AFailurePartWayLeavesTheOldOpeningRowsWhole) {
  StoreGl("01100", 700, 0);
  StoreGl("06050", 0, 700);
  StoreItem("apledger", Party("apdata", "C001"), "OLD-SUP", -50);
  const int32_t held = std::stoi(Company().Scalar("select record from apledger where invref='OLD-SUP'"));
  {
    THeldRow other(Company().DataDir(), "apledger", held);  // the creditors' delete cannot run
    EXPECT_FALSE(SaveInTransaction(OpeningBalanceTables(), [&] { WriteOpeningBalances(Books()); }, SObNotSaved));
  }
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SObNotSaved});
  EXPECT_EQ(Cents("select sum(debit) from gledger where ob"), 700'00);
  EXPECT_EQ(Company().Scalar("select count(*) from gledger"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from arledger"), "0");
  EXPECT_EQ(Company().Scalar("select count(*) from apledger where invref='OLD-SUP'"), "1");
}

// A workstation killed while it saves: a child process runs the save and is killed after a
// growing delay, before, during and after its commit. Each time the opening books are whole:
// either yesterday's rows untouched or the new ones complete, never a mixture.
TEST_F(GlobSaveTest, AProcessKilledDuringTheSaveLeavesOneWholeSetOfOpeningRows) {
  StoreGl("01100", 700, 0);
  StoreGl("06050", 0, 700);
  StoreItem("arledger", Party("ardata", "D001"), "OLD-1", 99);
  const TOpeningBalances books = Books();
  int oldSeen = 0, newSeen = 0;
  // The last child (-1) is left to finish.
  for (int delayMs : {0, 5, 20, 50, 100, 200, 400, 800, -1}) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool saved = SaveInTransaction(OpeningBalanceTables(), [&] { WriteOpeningBalances(books); }, SObNotSaved);
      _exit(saved ? 0 : 1);
    }
    if (delayMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Read what the files hold, not what this process remembers.
    DefaultSession().DropConnections();
    const int64_t gl = Cents("select sum(debit) from gledger where ob");
    const std::string glRows = Company().Scalar("select count(*) from gledger where ob");
    const std::string old = Company().Scalar("select count(*) from arledger where invref='OLD-1'");
    const std::string items = Company().Scalar("select count(*) from arledger where ob");
    if (old == "1") {
      ++oldSeen;
      EXPECT_EQ(gl, 700'00) << delayMs;
      EXPECT_EQ(glRows, "2") << delayMs;
      EXPECT_EQ(items, "1") << delayMs;
    } else {
      ++newSeen;
      EXPECT_EQ(gl, 15000'00) << delayMs;
      EXPECT_EQ(glRows, "4") << delayMs;
      EXPECT_EQ(items, "2") << delayMs;
      EXPECT_EQ(Cents("select sum(debit-credit) from gledger where ob"), 0) << delayMs;
      break;  // the new books are in: later kills would only repeat this
    }
  }
  EXPECT_GT(oldSeen, 0) << "the child killed at once has not committed";
  EXPECT_EQ(newSeen, 1) << "the child left alone finishes its save";
}

}  // namespace
}  // namespace tb::ledger
