// An expense-claim payment changed and shown through the GL transaction form as the claim billing
// manager opens it (SelectedRecord = the payment): its header and lines come from the payment's
// own tables, a line changed keeps its record and claim link, a line deleted frees its claim
// line, the save posts the payment again as the rebuild would, and the validation finds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/checks/glvalidate.h"
#include "app/forms/screens.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltrand.h"
#include "ledger/gltrand2.h"
#include "ledger/gltranlines.h"
#include "ledger/gltrandsave.h"
#include "ledger/ledgerscreens.h"
#include "ledger/testing/expayworld.h"
#include "platform/db/field.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {
namespace {

using testing::CentsOf;
using testing::Exec;
using testing::IntOf;
using testing::TextOf;

class GltrandPaymentTest : public testing::TExpayWorldTest {
 protected:
  void TearDown() override {
    ClearScreens();
    TExpayWorldTest::TearDown();
  }
  std::unique_ptr<TfrmGltrand> Open(int32_t code) {
    SettingsBlock[slot::SelectedRecord] = Variant(payment_);
    auto form = TForm::Create<TfrmGltrand>();
    form->SetTag(code);
    form->Show();
    return form;
  }
  // The line working table's row of that stored line (or the first row on that account).
  static void StandOnLine(int32_t record) { ASSERT_TRUE(GlLines().Locate("gltranrecno2", Variant(record), {})); }
  void ChangeLine(TfrmGltrand& f, double debit, double credit) {
    Ui().OnModal("frmGltrand2", [&](TForm& form) {
      auto& dlg = static_cast<TfrmGltrand2&>(form);
      EXPECT_FALSE(dlg.edtTaxcode.Visible()) << "a payment line has no GST";
      dlg.edtDebit.SetValue(Currency::FromExtended(static_cast<Extended>(debit)));
      dlg.edtCredit.SetValue(Currency::FromExtended(static_cast<Extended>(credit)));
      Ui().Click(dlg.cmdOK);
    });
    Ui().Click(f.cmdChange);
  }
  int32_t Validate() {
    auto browse = NewQuery();
    SetQuerySql(*browse, "select * from expay");
    browse->Open();
    return ValidateGlTransaction(*browse, nullptr, nullptr, false, "expay");
  }
};

TEST_F(GltrandPaymentTest, AChangeKeepsTheClaimLinksFreesADeletedLineAndPostsAsTheRebuildWould) {
  ASSERT_EQ(PostedRows().size(), 3u);
  auto f = Open(code::ExpenseClaimPaymentsChange);
  EXPECT_EQ(f->Caption().find("Expense Claim Payments") != std::string::npos, true) << f->Caption();
  EXPECT_EQ(f->edtTranno.Text(), "EXP001");
  EXPECT_EQ(f->edtPayee.Text(), "SITI AMINAH");
  EXPECT_EQ(f->CheckTranno(), "") << "its own number";
  EXPECT_EQ(GlLines().RecordCount(), 3);
  EXPECT_FALSE(f->grdGridGltran2.Columns()[0].Visible) << "no voucher mark";
  EXPECT_FALSE(f->grdGridGltran2.Columns()[5].Visible) << "no GST";
  EXPECT_FALSE(f->cmdApply.Enabled());
  // A number of a GL transaction or of another payment is refused.
  AddTran("PV-9", jan_, EncodeDate(2026, 3, 1), {{expenses_, 100, 0}, {bank_, 0, 100}}, "2");
  f->edtTranno.SetText("PV-9");
  EXPECT_EQ(f->CheckTranno(), SRefDuplicateGl);
  f->edtTranno.SetText("EXP002");
  EXPECT_EQ(f->CheckTranno(), "");

  // Taxi 100.00 -> 120.00, parking taken out, the bank line 150.00 -> 120.00.
  StandOnLine(lines_[0]);
  ChangeLine(*f, 120, 0);
  StandOnLine(lines_[1]);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  StandOnLine(lines_[2]);
  ChangeLine(*f, 0, 120);
  f->edtDesc.SetText("Claims of March");
  f->ComputeTotals();
  ASSERT_TRUE(f->cmdOK.Enabled()) << f->InvalidFieldCount();
  Ui().ClearMessages();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_FALSE(f->Visible()) << "a change closes the form";
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), payment_);

  const TSqlArgs p{{"p", Variant(payment_)}};
  EXPECT_EQ(TextOf("select tranno from expay where record=:p", p), "EXP002");
  EXPECT_EQ(TextOf("select \"desc\" from expay where record=:p", p), "Claims of March");
  EXPECT_EQ(CentsOf("select amt from expay where record=:p", p), 12000);
  EXPECT_EQ(IntOf("select count(*) from gltran"), 1) << "nothing written among the GL transactions";
  // The lines kept their records and the claim line its link; the parking claim is free again.
  EXPECT_EQ(IntOf("select count(*) from expay2 where gltranrecno=:p", p), 2);
  EXPECT_EQ(IntOf("select exclaim2recno from expay2 where record=:r", {{"r", Variant(lines_[0])}}), claims_[0]);
  EXPECT_EQ(CentsOf("select debit from expay2 where record=:r", {{"r", Variant(lines_[0])}}), 12000);
  EXPECT_EQ(CentsOf("select credit from expay2 where record=:r", {{"r", Variant(lines_[2])}}), 12000);
  EXPECT_EQ(IntOf("select epvrecno from exclaim2 where record=:r", {{"r", Variant(claims_[0])}}), payment_);
  EXPECT_EQ(IntOf("select epvrecno from exclaim2 where record=:r", {{"r", Variant(claims_[1])}}), -1);
  // The books: the payment's rows are what the rebuild posts, and they balance.
  EXPECT_EQ(PostedRows(), RebuiltRows());
  EXPECT_EQ(PostedRows().size(), 2u);
  EXPECT_EQ(CentsOf("select sum(debit-credit) from gledger"), 0);
  EXPECT_EQ(CentsOf("select sum(debit-credit) from gledger where trantype='EXPAY' and glrecno=:b", {{"b", Variant(bank_)}}),
            -12000);
  EXPECT_EQ(TextOf("select tranno from gledger where trantype='EXPAY' and tranrecno=:p", p), "EXP002");
  EXPECT_EQ(Validate(), 0) << TextOf("select valerror from expay where record=:p", p);
  EXPECT_EQ(TextOf("select module||'/'||action||'/'||remarks as x, record from userlog order by record desc"),
            "Change Expense Claims/CHANGE/EXP002");
}

TEST_F(GltrandPaymentTest, AnUnnumberedPaymentIsChangedWithoutPostingAndDisplayWritesNothing) {
  Exec("update expay set tranno='', trannoassigned=False where record=:p", {{"p", Variant(payment_)}});
  Exec("delete from gledger");
  {
    auto f = Open(code::ExpenseClaimPaymentsChange);
    EXPECT_FALSE(f->edtTranno.Enabled()) << "the number comes from Assign";
    StandOnLine(lines_[0]);
    ChangeLine(*f, 80, 0);
    StandOnLine(lines_[2]);
    ChangeLine(*f, 0, 130);
    f->ComputeTotals();
    ASSERT_TRUE(f->cmdOK.Enabled());
    Ui().Click(f->cmdOK);
  }
  EXPECT_EQ(CentsOf("select amt from expay where record=:p", {{"p", Variant(payment_)}}), 13000);
  EXPECT_EQ(IntOf("select count(*) from gledger"), 0) << "posted once its number is assigned";
  EXPECT_EQ(IntOf("select count(*) from exclaim2 where epvrecno=:p", {{"p", Variant(payment_)}}), 2);

  auto shown = Open(code::ExpenseClaimPaymentsDisplay);
  EXPECT_FALSE(shown->cmdOK.Visible());
  EXPECT_EQ(GlLines().RecordCount(), 3);
  shown->Close();
  EXPECT_EQ(IntOf("select count(*) from expay2"), 3);
}

// The billing manager opens payments by name: the registry now opens the form for both Tags.
TEST_F(GltrandPaymentTest, TheRegisteredFormOpensForThePaymentTags) {
  RegisterLedgerScreens();
  for (int32_t code : {code::ExpenseClaimPaymentsDisplay, code::ExpenseClaimPaymentsChange}) {
    bool opened = false;
    Ui().OnModal("frmGltrand", [&](TForm& form) {
      opened = static_cast<TfrmGltrand&>(form).edtTranno.Text() == "EXP001";
      form.Close();
    });
    SettingsBlock[slot::SelectedRecord] = Variant(payment_);
    RunScreen("TfrmGltrand", code);
    EXPECT_TRUE(opened) << code;
  }
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tb::ledger
