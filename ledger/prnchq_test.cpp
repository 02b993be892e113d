// The cheque-writing dialog driven as a person would on a real company, printing through devices
// that write PDF files: the screen test consumes nothing; the printer writes, skips, meets a
// failing printer and runs out of numbers; a second run never offers a row that has a cheque; a
// manual item is logged as manual; a missing template is made from the master or the dialog
// closes.
#include "ledger/prnchq.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "ledger/chqform.h"
#include "ledger/chqwriterules.h"
#include "ledger/manchq.h"
#include "ledger/testing/chqworld.h"
#include "ledger/testing/pdfprinter.h"
#include "platform/db/field.h"
#include "platform/report/testing/reporttest.h"

namespace tb::ledger {
namespace {

using testing::Exec;
using testing::IntOf;
using testing::TextOf;

// As long as a GL payee may be: it fits the payee width of 50 and stands alone on the second line.
const std::string kLongPayee = "SYARIKAT PEMBINAAN DAN KEJURUTERAAN TIMUR JAYA SDN";

// Fixture in which each test gets a fresh company, a printer that writes files and two
// unpaid-by-cheque payments. Amounts are given in cents: 250075 appears on the cheque as 2,500.75.
// The tests run the real form and then read the database and the printed files, so a message alone
// never counts as proof that a number was claimed or left alone.
class PrnchqTest : public testing::TChqWorldTest {
 protected:
  void SetUp() override {
    TChqWorldTest::SetUp();
    // Comes after the base SetUp because the printer writes into the company's data directory,
    // which exists only then. TearDown releases the two in the reverse order.
    printer_ = std::make_unique<testing::TPdfPrinter>(Company().DataDir());
    ReportVariables[repvar::coname] = Variant(std::string("TALLO TRADING SDN BHD"));
    pv1_ = AddPayment("PV-1", 15000, "AH CHONG HARDWARE");
    pv2_ = AddPayment("PV-2", 250075, kLongPayee);
  }
  void TearDown() override {
    printer_.reset();
    TChqWorldTest::TearDown();
  }
  // Shows the form before the code is checked, because the work list opens at the first showing.
  // The check's result, empty for a valid code, goes to the field's mark and so to its hint.
  std::unique_ptr<TfrmPrnchq> Open(const std::string& glcode = "310-000") {
    auto f = TForm::Create<TfrmPrnchq>();
    f->Show();
    f->edtGlcode.SetText(glcode);
    f->MarkField(f->edtGlcode, f->CheckGlcode());
    return f;
  }
  // The next facsimile presses this button.
  void OnFacsimile(const char* button, std::string* shownNumber = nullptr) {
    // Handlers queue up: calling this twice before a run serves two facsimiles in that order. The
    // number is stored through the pointer while the run is going on, so the caller's string must
    // outlive the run. A button name other than Write or Skip presses Cancel.
    Ui().OnModal("frmChqform", [this, button, shownNumber](TForm& form) {
      auto& c = dynamic_cast<TfrmChqform&>(form);
      if (shownNumber != nullptr) *shownNumber = c.lblChequeno.Caption();
      TButton& b = std::string(button) == "Write" ? c.cmdOK : std::string(button) == "Skip" ? c.cmdSkip : c.cmdCancel;
      Ui().Click(b);
    });
  }
  void WriteToPrinter(TfrmPrnchq& f) {
    f.rdbPrinter.SetChecked(true);
    // The answer and the facsimile handlers must be queued before the click, because cmdOKClick
    // returns only when the whole run is over.
    Ui().Answer(TModalResult::Yes);  // the checklist question
    f.cmdOKClick();
  }

  std::unique_ptr<testing::TPdfPrinter> printer_;
  int32_t pv1_ = 0, pv2_ = 0;
};

TEST_F(PrnchqTest, TheBankCodeFillsTheNextNumberAndMakesTheTemplateFromTheMaster) {
  auto f = Open("600-000");
  EXPECT_EQ(f->edtGlcode.Hint(), SBankNotForCheques);
  EXPECT_EQ(f->staGlname.Caption(), SCodeNotValid);
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtGlcode.SetText("310-000");
  f->MarkField(f->edtGlcode, f->CheckGlcode());
  EXPECT_EQ(f->staGlname.Caption(), "MAYBANK");
  EXPECT_EQ(f->edtNextchqno.Text(), "000001");
  EXPECT_EQ(f->TemplateName(), "chqMBB1.rtm");
  EXPECT_TRUE(std::filesystem::exists(Company().DataDir() + "/chqMBB1.rtm"));
  EXPECT_EQ(f->grpOutput.Caption(), "Output Options (CHQMBB1.RTM)");
  EXPECT_EQ(f->List().RecordCount(), 2);
  EXPECT_EQ(f->lblCount.Caption(), "0/2");
  // Checking a valid code also publishes the bank's record in the settings.
  EXPECT_EQ(SettingsBlock[slot::ReturnedRecord].AsInteger(), cwbank_);
  // No row is marked yet, so the run stops at a message.
  f->cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, SNothingToWrite);
  f->Close();
}

TEST_F(PrnchqTest, ScreenOutputPreviewsEveryMarkedChequeAndConsumesNothing) {
  auto f = Open();
  f->cmdAllClick(true);
  EXPECT_EQ(f->lblCount.Caption(), "2/2");
  f->cmdOKClick();
  // Two marked rows give one preview file that holds both cheques.
  ASSERT_EQ(printer_->ScreenFiles.size(), 1u);
  std::string text;
  for (const std::string& l : report::testing::PdfLines(printer_->ScreenFiles[0])) text += l + "\n";
  EXPECT_NE(text.find("AH CHONG HARDWARE"), std::string::npos) << text;
  EXPECT_NE(text.find("** SYARIKAT PEMBINAAN"), std::string::npos) << text;
  EXPECT_NE(text.find("**2,500.75"), std::string::npos) << text;
  EXPECT_NE(text.find("TALLO TRADING SDN BHD"), std::string::npos) << text;
  EXPECT_EQ(UsedCount(), 0);
  EXPECT_EQ(LogCount(), 0);
  EXPECT_EQ(AddrefOf(pv1_), "");
  // The log notes the next number and the output even though a screen test uses up no number.
  EXPECT_EQ(TextOf("select remarks from userlog where module='Print Cheques'"), "310-000: Next Chq No. 000001, SCR");
  // The rows were laid out for the leaf: the long payee over two lines, the short one on the second.
  f->List().First();
  EXPECT_EQ(TrimRight(f->List().FieldByName("payee1")->AsString()), "");
  EXPECT_EQ(TrimRight(f->List().FieldByName("payee2")->AsString()), "** AH CHONG HARDWARE **");
  f->List().Next();
  // The name is exactly 50 characters and the asterisks bring it to 56, yet it still goes whole to
  // the second line and leaves the first one empty.
  EXPECT_EQ(TrimRight(f->List().FieldByName("payee1")->AsString()), "");
  EXPECT_EQ(TrimRight(f->List().FieldByName("payee2")->AsString()), "** " + kLongPayee + " **");
  f->Close();
}

TEST_F(PrnchqTest, PrinterSkipOffersTheSameNumberToTheNextRowAndASecondRunOffersNoWrittenRow) {
  auto f = Open();
  f->cmdAllClick(true);
  std::string first, second;
  OnFacsimile("Skip", &first);
  OnFacsimile("Write", &second);
  WriteToPrinter(*f);
  // Both facsimiles show 000001: the skipped PV-1 did not use it up, so PV-2 gets it. The caption
  // spaces the digits out.
  EXPECT_EQ(first, "0 0 0 0 0 1");
  EXPECT_EQ(second, "0 0 0 0 0 1");
  EXPECT_EQ(AddrefOf(pv1_), "");
  EXPECT_EQ(AddrefOf(pv2_), "MBB 000001");
  EXPECT_EQ(printer_->PrinterFiles.size(), 1u);
  EXPECT_EQ(LogCount(), 1);
  // The claimed number must point at the log row of the same cheque, which ties the two tables
  // together.
  EXPECT_EQ(IntOf("select cwlogrecno from cwchq where chequeno='000001' and used"),
            IntOf("select record from cwlog where chqno='MBB 000001'"));

  // The same opening: All marks only the row without a cheque, and only it is offered.
  f->cmdAllClick(true);
  // PV-2 stays in the list with its cheque number, so the total is still 2 while only PV-1 can be
  // marked.
  EXPECT_EQ(f->lblCount.Caption(), "1/2");
  OnFacsimile("Write", &first);
  WriteToPrinter(*f);
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_EQ(first, "0 0 0 0 0 2");
  EXPECT_EQ(AddrefOf(pv1_), "MBB 000002");
  EXPECT_EQ(AddrefOf(pv2_), "MBB 000001");
  EXPECT_EQ(LogCount(), 2);
  EXPECT_EQ(UsedCount(), 2);
  f->cmdAllClick(true);
  f->cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, SNothingToWrite);
  f->Close();
}

TEST_F(PrnchqTest, AFailingPrinterWritesNothingAndNoNumberLeftEndsTheRun) {
  auto f = Open();
  f->List().First();
  f->SetCurrentMark(true);
  // The failure comes after Write is pressed on the facsimile, so this covers the undoing of a
  // cheque already under way, not a run refused at the start.
  printer_->FailPrinter = true;
  OnFacsimile("Write");
  WriteToPrinter(*f);
  EXPECT_EQ(Ui().LastMessage().Text, std::string(SChequeNotWritten) + "The printer is not responding");
  EXPECT_EQ(UsedCount(), 0);
  EXPECT_EQ(LogCount(), 0);
  EXPECT_EQ(AddrefOf(pv1_), "");

  printer_->FailPrinter = false;
  // The row kept its mark after the failure, so the second run gets as far as looking for a
  // number. No facsimile is queued, because the run must end before one is shown.
  Exec("update cwchq set used=True");
  WriteToPrinter(*f);
  EXPECT_EQ(Ui().LastMessage().Text, SNoUnusedCheques);
  EXPECT_EQ(LogCount(), 0);
  f->Close();
}

TEST_F(PrnchqTest, AManualItemIsLoggedAsManualAndTouchesNoGlRow) {
  auto f = Open();
  Ui().OnModal("frmManchq", [this](TForm& form) {
    auto& m = dynamic_cast<TfrmManchq&>(form);
    EXPECT_EQ(m.Caption(), "Adding Manual Transactions To Write Cheques (Count: 1)");
    EXPECT_EQ(m.edtPayee.Text(), "Some Payee");
    // A zero amount must be refused before the item can be added.
    m.edtCredit.SetValue(Currency());
    EXPECT_FALSE(m.CheckAllFields());
    EXPECT_EQ(m.edtCredit.Hint(), SAmountNotPositive);
    m.edtPayee.SetText("PETTY CASH");
    m.edtCredit.SetValue(testing::Money(8050));
    m.cmdOKClick();
    // OK adds the item and keeps the dialog open for the next one, so the count moves from 1 to 2
    // and Cancel is what ends the adding.
    EXPECT_EQ(m.Caption(), "Adding Manual Transactions To Write Cheques (Count: 2)");
    EXPECT_FALSE(m.FieldsChanged());
    Ui().Click(m.cmdCancel);
  });
  f->cmdAddClick(false);
  EXPECT_EQ(f->List().RecordCount(), 3);
  // Nothing was marked by hand, so the 8050 cents showing as 80.50 proves that a manual item
  // arrives already marked. The two payments stay unmarked, and one facsimile is enough for the
  // run.
  EXPECT_EQ(f->lblTopay.Caption(), "80.50");
  OnFacsimile("Write");
  WriteToPrinter(*f);
  EXPECT_EQ(IntOf("select count(*) from cwlog where manual and payee='PETTY CASH' and chqno='MBB 000001'"), 1);
  EXPECT_EQ(AddrefOf(pv1_), "");
  EXPECT_EQ(AddrefOf(pv2_), "");
  EXPECT_EQ(IntOf("select count(*) from gltran where addref<>''"), 0);
  f->Close();
}

TEST_F(PrnchqTest, TheFormatButtonOpensTheDesignerOnTheBanksTemplate) {
  // The flag is global: it is set before the form opens, so that the button shows, and cleared
  // again below, so that later tests do not inherit it.
  ReportDesignUnlocked = true;
  auto f = Open();
  EXPECT_TRUE(f->cmdFormat.Visible());
  bool designed = false;
  Ui().OnModal("frmDesigner", [&](TForm& d) {
    designed = true;
    d.Close();
  });
  f->cmdFormatClick();
  ReportDesignUnlocked = false;
  EXPECT_TRUE(designed);
  EXPECT_EQ(TextOf("select remarks from userlog where module='Change Cheque Format' and action='CHGCHQFORM'"),
            "CHQMBB1.RTM");
  f->Close();
}

TEST_F(PrnchqTest, AMissingMasterTemplateClosesTheDialog) {
  // The bank's own template does not exist yet either, so there is nothing to copy it from.
  std::filesystem::remove(Company().DataDir() + "/chqbank.rtm");
  auto f = Open();
  EXPECT_EQ(Ui().LastMessage().Text, "Unable to create file CHQMBB1.RTM");
  EXPECT_EQ(f->ModalResult(), TModalResult::Cancel);
}

TEST_F(PrnchqTest, ATemplateThatCannotBeLoadedClosesTheDialog) {
  // A template file that exists is used as it stands and not made again from the master, so the
  // broken text reaches the loader.
  std::ofstream(Company().DataDir() + "/chqMBB1.rtm") << "not a report\n";
  auto f = Open();
  EXPECT_NE(Ui().LastMessage().Text.find("is not valid"), std::string::npos) << Ui().LastMessage().Text;
  EXPECT_EQ(f->ModalResult(), TModalResult::Cancel);
  EXPECT_EQ(LogCount(), 0);
}

}  // namespace
}  // namespace tb::ledger
