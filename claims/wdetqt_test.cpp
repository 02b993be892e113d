// The warranty data and payroll mapping screens rendered by the Qt front end off-screen on a real
// company; each test writes its screenshots for a person to look at.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/paymap.h"
#include "claims/paymapd.h"
#include "claims/paymapd2.h"
#include "claims/testing/billworld.h"
#include "claims/wdet.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::claims {
namespace {

class WdetQtTest : public qttest::TScreenshotTest<testing::TBillWorldTest> {};

TEST_F(WdetQtTest, WarrantyPagesAndPayrollMapping) {
  const int32_t w = Warranty("W001", debtor1_);
  Company().Exec("update warranty set invoice='INV0042', dealer='Kedai Elektrik Ah Seng', serialno='SN-7781'");
  Period(w, pump_, "2", "45", "2026-12-31");
  Period(w, valve_, "5", "12.5", "2026-06-30");
  {
    auto f = TForm::Create<TfrmWdet>();
    f->WarrantyRecord = w;
    f->SetTag(code::WarrantiesChange);
    f->Show();
    shots_.Shot(*f, "wdet_details");
    f->pgcPages.SetActivePage(&f->tabLimits);
    f->Limits().Last();
    f->Limits().Edit();
    f->Limits().FieldByName("error")->SetValue(Variant(true));
    f->Limits().Post();
    f->Limits().First();  // the marked row shows in its own style
    shots_.Shot(*f, "wdet_limits");
    f->SetFieldsChanged(false);
    f->Close();
  }
  Company().Exec("insert into idcode (code, \"desc\", ums) values ('BASIC', 'Basic Pay', 'MTH')");
  Company().Exec("insert into paymap (emprecno, idrecno) values (" + std::to_string(emp1_) + ", " +
                 Company().Scalar("select record from idcode where code='BASIC'") + ")");
  const int32_t map = std::stoi(Company().Scalar("select record from paymap"));
  Company().Exec("insert into paymap2 (maprecno, startdate, enddate, unitamt, nomonth, lastunitamt) values (" +
                 std::to_string(map) + ", '2026-01-01', '2026-12-01', 100, 12, 50)");
  {
    auto f = TForm::Create<TfrmPaymap>();
    f->Show();
    shots_.Shot(*f, "paymap");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmPaymapdet>();
    f->MappingRecord = map;
    f->SetTag(PaymapChange);
    f->Show();
    shots_.Shot(*f, "paymapd_change");
    auto p = TForm::Create<TfrmPaymapdet2>(*f);
    p->SetTag(PaymapChange);
    p->Show();
    shots_.Shot(*p, "paymapd2_change");
    p->SetFieldsChanged(false);
    p->Close();
    f->SetFieldsChanged(false);
    f->Close();
  }
}

}  // namespace
}  // namespace tb::claims
