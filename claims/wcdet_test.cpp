// The warranty claim entry form on a real company, through the scripted front end: an empty
// number takes the next free claim number, an expired warranty is refused, billing by time
// counts minutes, and the unit cost comes from the warranty's limit.
#include "claims/wcdet.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/forms/testing/nextentry.h"
#include "app/helpers/modulecodes.h"
#include "claims/testing/billworld.h"
#include "claims/wdetrules.h"

namespace tb::claims {
namespace {

class WcdetFormTest : public testing::TBillWorldTest {
 protected:
  void SetUp() override {
    TBillWorldTest::SetUp();
    Company().Exec("update prefer set wcprefix='WC', nextwcno=1, wclpad=4");
    ProgramDate = Day("2026-03-01");
    w_ = Warranty("W001", debtor1_);
    Period(w_, pump_, "2", "45", "2026-12-31");
  }
  std::unique_ptr<TfrmWcdet> Open(int32_t tag) {
    auto f = TForm::Create<TfrmWcdet>();
    f->SetTag(tag);
    f->Show();
    return f;
  }
  int32_t w_ = 0;
};

TEST_F(WcdetFormTest, AnEmptyNumberIsAssignedAndTheLimitGivesTheUnitCost) {
  WClaim(w_, pump_, "WC0001", "2026-02-01", "10");
  auto f = Open(code::WarrantyClaimsAdd);
  EXPECT_EQ(f->Caption(), "Adding Warranty Claims (Count: 1)");
  Ui().Type(f->edtWno, "W001");
  Ui().Focus(f->edtStkcode);
  Ui().Type(f->edtStkcode, "PUMP");
  Ui().Focus(f->memDesc);
  EXPECT_EQ(f->edtUnitcost.Value(), testing::Cents(4500));
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SWarrantyClaimNumberAssigned});
  EXPECT_EQ(Company().Scalar("select totalcost from wclaims where tranno='WC0002'"), "45");
  EXPECT_EQ(f->Caption(), "Adding Warranty Claims (Count: 2)");
  f->SetFieldsChanged(false);
  f->Close();
}

// The next claim after a save starts as the first did, also when saved by Save's key from a later
// field: its blank warranty number is marked, but not named under the form.
TEST_F(WcdetFormTest, TheNextNewClaimAfterASaveLooksLikeTheFirst) {
  auto f = Open(code::WarrantyClaimsAdd);
  const int height = f->ClientHeight();
  Ui().Type(f->edtWno, "W001");
  Ui().Focus(f->edtStkcode);
  Ui().Type(f->edtStkcode, "PUMP");
  Ui().Focus(f->memDesc);
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->edtUnitcost, f->edtTranno,
                                                  "Adding Warranty Claims (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SWarrantyClaimNumberAssigned});
  EXPECT_EQ(f->edtWno.Text(), "");
  EXPECT_TRUE(f->IsMarked(f->edtWno));
  f->SetFieldsChanged(false);
  f->Close();
}

TEST_F(WcdetFormTest, AnExpiredWarrantyIsRefusedAndTimeIsCountedInMinutes) {
  auto f = Open(code::WarrantyClaimsAdd);
  f->datTrandate.SetDate(Day("2027-01-05"));
  Ui().Type(f->edtWno, "W001");
  Ui().Focus(f->edtStkcode);
  EXPECT_EQ(f->edtWno.Hint(), "Warranty has already expired on 31/12/2026");
  f->datTrandate.SetDate(Day("2026-03-01"));
  Ui().Focus(f->edtWno);
  Ui().Focus(f->edtStkcode);
  EXPECT_EQ(f->edtWno.Hint(), "");
  f->chkBillbytime.SetChecked(true);
  f->BillByTimeChanged();
  f->datStartdate.SetDate(Day("2026-03-01") + 10.0 / 24);
  f->datEnddate.SetDate(Day("2026-03-01") + 11.5 / 24);
  EXPECT_EQ(f->CheckTimes(), "");
  EXPECT_EQ(f->edtQty.Value(), Currency::FromInt(90));
  f->SetFieldsChanged(false);
  f->Close();
}

}  // namespace
}  // namespace tb::claims
