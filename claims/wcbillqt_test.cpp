// The claim billing screens rendered by the Qt front end off-screen on a real company; each test
// writes its screenshot for a person to look at.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/genwcb.h"
#include "claims/genwcbrules.h"
#include "claims/wcbill.h"
#include "claims/wcdet.h"
#include "claims/testing/billworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::claims {
namespace {

// The fixture takes its data from the billing test world and its shots_ member from the screenshot
// base.
class WcbillQtTest : public qttest::TScreenshotTest<testing::TBillWorldTest> {};

TEST_F(WcbillQtTest, ManagerAndGenerationInBothModes) {
  const int32_t w = Warranty("W001", debtor1_);
  WClaim(w, pump_, "WC1", "2026-02-01", "30");
  // The second claim belongs to another debtor, so the run makes two invoices and the error set
  // below marks just one of them.
  WClaim(Warranty("W002", debtor2_), valve_, "WC2", "2026-02-02", "20");
  TGenerateOptions o;
  o.EndDate = o.DocDate = Day("2026-12-31");
  o.Account = sales_;
  GenerateWarrantyInvoices(o);
  // The update needs the rows that generation has just made, so it has to come after it. The
  // manager then shows one invoice with an error beside one without.
  Company().Exec("update wcbill set valerror='Debtor code not found' where arprecno=" + std::to_string(debtor2_));
  {
    auto f = TForm::Create<TfrmWcbill>(code::WarrantyClaimInvoicesManage);
    f->Show();
    shots_.Shot(*f, "wcbill_warranty");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmGenwcbill>(code::GenerateWarrantyClaimInvoices);
    f->Show();
    shots_.Shot(*f, "genwcb_warranty");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmGenwcbill>(code::GenerateExpenseClaimPayments);
    f->Show();
    shots_.Shot(*f, "genwcb_expense");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmWcbill>(code::ExpenseClaimPaymentsManage);
    f->Show();
    shots_.Shot(*f, "wcbill_expense");
    f->Close();
  }
  {
    // The selected-record slot is filled before the form is created, here with the lowest claim
    // record.
    SettingsBlock[slot::SelectedRecord] = Variant(std::stoi(Company().Scalar("select min(record) from wclaims")));
    auto f = TForm::Create<TfrmWcdet>();
    f->SetTag(code::WarrantyClaimsChange);
    f->Show();
    shots_.Shot(*f, "wcdet_change");
    // The change flag is cleared before Close, so the form closes as one without edits.
    f->SetFieldsChanged(false);
    f->Close();
  }
}

}  // namespace
}  // namespace tb::claims
