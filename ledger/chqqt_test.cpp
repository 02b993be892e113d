// The cheque-writing screens rendered by the Qt front end off-screen on a real company: the bank
// form with its numbers, the writing dialog with its list, and the facsimile of a cheque. Each
// writes its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "engine/components/tabratable.h"
#include "ledger/chqform.h"
#include "ledger/chqwriterules.h"
#include "ledger/cwbank.h"
#include "ledger/prnchq.h"
#include "ledger/testing/chqworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

// Joins the screenshot support to the cheque company's data, so one test can add payments and take
// pictures of the forms.
class ChqQtTest : public qttest::TScreenshotTest<testing::TChqWorldTest> {};

TEST_F(ChqQtTest, BankFormWithItsNumbers) {
  // Comparing the numbers as text works because they are zero-padded to one length. Seven must
  // remain unused, as the caption check below expects.
  testing::Exec("update cwchq set used=True, cwlogrecno=1 where chequeno<='000003'");
  TTabraTable* banks = Company().Mod().FindTable("tblCwbank");
  banks->Open();
  auto f = TForm::Create<TfrmCwbank>();
  f->SetTag(code::BankAccountsChange);
  f->Show();
  EXPECT_EQ(f->lblUnused.Caption(), "7");
  shots_.Shot(*f, "cwbank_change");
  f->edtChqformat.SetText("BANK");
  // The message is put on the field directly, without moving the focus out of it.
  f->MarkField(f->edtChqformat, ChequeFormatMessage(f->edtChqformat.Text()));
  shots_.Shot(*f, "cwbank_refused_format");
  // Clears the changed flag so that the edited format does not count as an unsaved change on
  // closing.
  f->SetFieldsChanged(false);
  f->Close();
  banks->Close();
}

TEST_F(ChqQtTest, WritingDialogWithItsListAndTheFacsimile) {
  AddPayment("PV-1", 15000, "AH CHONG HARDWARE");
  AddPayment("PV-2", 250075, "SYARIKAT PEMBINAAN DAN KEJURUTERAAN TIMUR JAYA SDN");
  auto f = TForm::Create<TfrmPrnchq>();
  f->Show();
  f->edtGlcode.SetText("310-000");
  f->MarkField(f->edtGlcode, f->CheckGlcode());
  // SetCurrentMark acts on the current row, so the list is first moved to a known one.
  f->List().First();
  f->SetCurrentMark(true);
  shots_.Shot(*f, "prnchq_list");

  // This name has 54 characters, more than the 50 passed to SplitPayee, which gives the second
  // payee line something to show.
  const TChequeLines payee = SplitPayee("SYARIKAT PEMBINAAN DAN KEJURUTERAAN TIMUR JAYA SDN BHD", 50);
  const TChequeLines words = AmountWordLines(testing::Money(250075), 70);
  // Both callbacks are stubs that do not run here, since the test never presses Write; the form is
  // only shown and pictured.
  auto c = TForm::Create<TfrmChqform>(
      TChequeFace{.BankName = "MAYBANK", .BankAddress = "KUALA LUMPUR", .BankAcno = "5141-2345 678",
                  .Payee1 = payee.First, .Payee2 = payee.Second, .Words1 = words.First, .Words2 = words.Second,
                  .Credit = testing::Money(250075), .ChqDate = EncodeDate(2026, 3, 10),
                  .CompanyName = "TALLO TRADING SDN BHD"},
      "000001", [](const std::string&) { return TWrittenCheque{}; }, [](const std::string&) { return std::string(); });
  c->Show();
  EXPECT_EQ(c->lblChequeno.Caption(), "0 0 0 0 0 1");
  shots_.Shot(*c, "chqform_facsimile");
  c->Close();
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
