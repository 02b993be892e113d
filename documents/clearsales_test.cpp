// Clearing invoice data: the date rules as a table, and the form driven through the scripted
// front end on a real company (Start only with "YES" and right dates, the headers of the range
// and every orphan line deleted, Backup with the flag the backup window reads).
#include "documents/clearsales.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/screens.h"
#include "documents/clearsalesrules.h"
#include "documents/testing/itemworld.h"

namespace tb::documents {
namespace {

// Each row gives two dates and a confirmation with the expected messages and the expected answer
// for Start. Equal dates pass because the range includes both ends. A date of 0 draws a message on
// its own side only, since the order is not judged while one date is blank.
TEST(ClearsalesRulesTest, TheDatesAndTheConfirmation) {
  const TDateTime jan1 = EncodeDate(2020, 1, 1), jan31 = EncodeDate(2020, 1, 31);
  const struct {
    TDateTime Start, End;
    const char* Yes;
    const char* StartMessage;
    const char* EndMessage;
    bool Start_;
  } cases[] = {
      {jan1, jan31, "YES", "", "", true},
      {jan1, jan1, "YES", "", "", true},
      {jan1, jan31, "YE", "", "", false},
      {jan1, jan31, "yes", "", "", false},
      {0, jan31, "YES", "Date cannot be blank", "", false},
      {jan1, 0, "YES", "", "Date cannot be blank", false},
      {jan31, jan1, "YES", "Starting date must be earlier than or equal to the ending date",
       "Ending date must be later than or equal to the starting date", false},
  };
  // The rows have no names, so the inputs are printed to tell which one failed.
  for (const auto& c : cases) {
    EXPECT_EQ(StartingDateMessage(c.Start, c.End), c.StartMessage) << c.Start << " " << c.End;
    EXPECT_EQ(EndingDateMessage(c.Start, c.End), c.EndMessage) << c.Start << " " << c.End;
    EXPECT_EQ(MayStartClearing(c.Start, c.End, c.Yes), c.Start_) << c.Start << " " << c.End << " " << c.Yes;
  }
  // Covers both sides of the plural rule, which drops the "s" for exactly 1.
  EXPECT_EQ(InvoiceRecordsClearedMessage(1), "1 invoice record cleared successfully");
  EXPECT_EQ(InvoiceRecordsClearedMessage(2), "2 invoice records cleared successfully");
}

class ClearsalesTest : public testing_documents::TItemWorldTest {
 protected:
  // Removes the screen a test registered. Its handler refers to a local variable of that test and
  // must not outlive it.
  void TearDown() override {
    ClearScreens();
    TItemWorldTest::TearDown();
  }
  // Adds a header with one line and returns the header's record number, so a test can tell which
  // invoice survived.
  int32_t Invoice(const char* number, const char* date) {
    Run("insert into sales (invno, date, arprecno) values (:n, :d, 1)",
        {{"n", Variant(number)}, {"d", Variant(std::string(date))}});
    // Reads back the row just inserted, which relies on record numbers rising with each insert.
    const int32_t record = Int("select max(record) from sales");
    Run("insert into salesdet (salerecno, maindesc) values (:s, 'x')", {{"s", Variant(record)}});
    return record;
  }
};

// Sets up three invoices and a stray line, drives the form from wrong dates to right ones, then
// checks what the run deleted and how it left the form.
TEST_F(ClearsalesTest, StartClearsTheInvoicesOfTheRangeAndEveryOrphanLine) {
  Invoice("INV1", "2020-01-01");
  Invoice("INV2", "2020-01-31");
  // Dated one day after the range used below, while the first two invoices lie exactly on its
  // ends.
  const int32_t kept = Invoice("INV3", "2020-02-01");
  // No header has record 99999, so this line must go although no date ties it to the range.
  Run("insert into salesdet (salerecno, maindesc) values (99999, 'orphan')");
  Run("insert into arledger (arprecno, invref, trantype, debit) values (1, 'INV1', 'INV', 5.00)");
  auto f = TForm::Create<TfrmClearsales>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Clear Invoice Data");
  EXPECT_EQ(f->datStarting.Date(), ProgramDate);
  // The dates are right at this point; only the confirmation is missing.
  EXPECT_FALSE(f->cmdOK.Enabled());
  // Puts the dates in the wrong order first, so that both hints appear and Start stays disabled
  // even with the right confirmation.
  f->datStarting.SetDate(EncodeDate(2020, 1, 31));
  f->datEnding.SetDate(EncodeDate(2020, 1, 1));
  Ui().Type(f->edtYes, "yes");
  EXPECT_EQ(f->edtYes.Text(), "YES") << "typing is upper case";
  EXPECT_EQ(f->datStarting.Hint(), "Starting date must be earlier than or equal to the ending date");
  EXPECT_EQ(f->datEnding.Hint(), "Ending date must be later than or equal to the starting date");
  EXPECT_FALSE(f->cmdOK.Enabled());
  // The confirmation is already in place, so correcting the dates alone must enable Start.
  f->datStarting.SetDate(EncodeDate(2020, 1, 1));
  f->datEnding.SetDate(EncodeDate(2020, 1, 31));
  EXPECT_EQ(f->datStarting.Hint(), "");
  EXPECT_TRUE(f->cmdOK.Enabled());

  f->cmdOK.Click();
  // The message counts headers only: 2, although 3 of the 4 lines are deleted as well.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"2 invoice records cleared successfully"});
  EXPECT_EQ(Int("select count(*) from sales"), 1);
  EXPECT_EQ(Int("select count(*) from salesdet"), 1);
  EXPECT_EQ(Int("select salerecno from salesdet"), kept);
  EXPECT_EQ(Int("select count(*) from arledger"), 1) << "ledger rows stay";
  // The confirmation is emptied after a run, so a second one needs it typed again.
  EXPECT_EQ(f->edtYes.Text(), "");
  EXPECT_FALSE(f->cmdOK.Enabled());
  EXPECT_TRUE(f->cmdCancel.Enabled());
  EXPECT_EQ(f->staMsg.Panel(0).Text, "Ready");
  f->Close();
}

TEST_F(ClearsalesTest, BackupOpensTheBackupWindowWithItsFlag) {
  std::vector<std::pair<int32_t, bool>> opened;
  // Stands in for the backup window and notes the flag at the moment of opening, as it is reset
  // before Click returns.
  RegisterScreen("TfrmBackup", [&](int32_t tag) { opened.emplace_back(tag, OpenedFromForm); });
  auto f = TForm::Create<TfrmClearsales>();
  f->Show();
  f->cmdBackup.Click();
  EXPECT_EQ(opened, (std::vector<std::pair<int32_t, bool>>{{code::BackupDataFiles, true}}));
  EXPECT_FALSE(OpenedFromForm);
  f->Close();
}

}  // namespace
}  // namespace tb::documents
