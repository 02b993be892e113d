// The bank reconciliation screens rendered by the Qt front end off-screen on a real company: the
// marking form with an extraction, and its print dialog. Each writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "ledger/bankrec.h"
#include "ledger/pbankrec.h"
#include "ledger/testing/glworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class BankrecQtTest : public qttest::TScreenshotTest<testing::TGlWorldTest> {};

TEST_F(BankrecQtTest, MarkingFormWithAnExtractionAndItsPrintDialog) {
  testing::Exec("update prefer set defcode4recon='310-000', defdate1recon=NULL");
  std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repBankr.rtm", Company().DataDir() + "/repBankr.rtm",
                             std::filesystem::copy_options::overwrite_existing);
  int n = 0;
  for (auto [ref, debit, credit] : {std::tuple{"CHQ 000101", 0, 30000}, {"OR-1", 1250050, 0}, {"CHQ 000102", 0, 4520},
                                    {"OR-2", 8800, 0}}) {
    PostGeneralLedger({Variant(bank_), Variant::FromDate(EncodeDate(2026, 3, 2 + 3 * n++)), Variant(ref),
                       Variant("MBB"), Variant(ref), Variant(""), Variant(testing::Money(debit)),
                       Variant(testing::Money(credit)), Variant(Currency{}), Variant(Currency{}), Variant(int32_t{0}),
                       Variant("GLTRAN"), Variant(int32_t{0}), Variant(int32_t{0}), Variant(false), Variant(jan_),
                       Variant(CurrentUserRecord)});
  }
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  f->cmdOKClick();
  f->grdGrid.UserToggleCell(1, 5);
  f->grdGrid.UserEditCell(1, 6, "20/03/2026");
  shots_.Shot(*f, "bankrec_marked");

  auto p = TForm::Create<TfrmPbankrec>(
      TBankrecPrint{.Glrecno = bank_, .Glcode = "310-000", .Glname = "BANK", .AsAt = EncodeDate(2026, 3, 31)});
  p->Show();
  shots_.Shot(*p, "pbankrec");
  p->Close();
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
