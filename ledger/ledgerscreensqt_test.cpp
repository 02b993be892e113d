// The chart of accounts in both modes, the account form, the tax-code form in both modes and the
// GL transaction type form rendered by the Qt front end off-screen on a real company. Each test
// writes its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/glcode.h"
#include "ledger/glsample.h"
#include "ledger/gltypedet.h"
#include "ledger/maingl.h"
#include "ledger/taxdet.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class LedgerScreensQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    Company().Exec("delete from glac");
    WriteSampleChart();
    shots_.Start();
  }
  void TearDown() override {
    for (const char* q : {"taxcode", "taxanly", "gltype"}) OpenQueries(q, false);
    TCompanyTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(LedgerScreensQtTest, ChartBrowseAndAccountForm) {
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  ASSERT_TRUE(browse->ListQuery().Locate("glcode", Variant(std::string("01100")), {}));
  shots_.Shot(*browse, "maingl_chart");

  auto change = TForm::Create<TfrmGlcode>();
  change->SetTag(code::GlCodesChange);
  change->Show();
  EXPECT_EQ(change->lblDepnnametxt.Caption(), "Prov. for Depn. - Building");
  shots_.Shot(*change, "glcode_change");
  change->Close();

  auto add = TForm::Create<TfrmGlcode>();
  add->SetTag(code::GlCodesAdd);
  add->Show();
  add->edtGlcode.SetText("01100");
  add->MarkField(add->edtGlcode, add->CheckCode());
  shots_.Shot(*add, "glcode_add_duplicate");
  add->Close();
}

TEST_F(LedgerScreensQtTest, BankAccountsBrowse) {
  Company().Exec("insert into cwbank (glrecno, bankacno, bankname) values (" +
                 Company().Scalar("select record from glac where glcode='03100'") + ", '512-0001-22', 'First Bank')");
  auto browse = TForm::Create<TfrmMaingl>(TMainglMode::Bank);
  browse->Show();
  shots_.Shot(*browse, "maingl_bank");
  browse->Close();
}

TEST_F(LedgerScreensQtTest, TaxCodeFormsInBothModes) {
  Company().Exec("delete from taxcode");
  Company().Exec("insert into taxcode (type, code, \"desc\", rate, glrecno, gst03mapexp, gst03maptax, isflatrate) "
                 "values ('PS', 'TX-FRS', 'Flat rate purchases', 2.00, " +
                 Company().Scalar("select record from glac where glcode='04350'") + ", '6a', '6b', True)");
  OpenQueries("taxcode", true);
  ASSERT_TRUE(FindSharedQuery("qryTaxcode")->Locate("code", Variant(std::string("TX-FRS")), {}));
  auto tax = TForm::Create<TfrmTaxdet>();
  tax->SetTag(code::TaxCodesChange);
  tax->Show();
  EXPECT_TRUE(tax->edtRate.ReadOnly());
  shots_.Shot(*tax, "taxdet_taxcode");
  tax->Close();

  auto analysis = TForm::Create<TfrmTaxdet>();
  analysis->SetTag(code::TaxAnalysisCodesAdd);
  analysis->Show();
  shots_.Shot(*analysis, "taxdet_analysis");
  analysis->Close();
}

TEST_F(LedgerScreensQtTest, GlTransactionTypeForm) {
  Company().Exec("delete from gltype");
  Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('1', 'Payments', 'PV', 'PV')");
  OpenQueries("gltype", true);
  auto change = TForm::Create<TfrmGltypedet>();
  change->SetTag(code::GlTransactionTypesChange);
  change->Show();
  shots_.Shot(*change, "gltypedet_change");
  // Freed while still shown, its number field holding selected text: the dying editor's signals
  // must not reach its half-destroyed binding.
}

}  // namespace
}  // namespace tb::ledger
