// The ad-hoc query window with a result shown, and its help window, rendered by the Qt front
// end. Writes adhoc_query.png, adhoc_query_details.png and adhoc_query_help.png.
#include <gtest/gtest.h>

#include <QImage>

#include "app/data/dtamod.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "reports/kdv.h"
#include "reports/kdvhelp.h"

namespace tb {
namespace {

// Signs in as the lowest-numbered user of the test company and gives that user just the two module
// codes listed. The rights are written before UserHasModuleRightFresh is called, so that call
// meets the new string and not the old one.
class KdvQt : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    Company().Exec("update mnpsmain set modules='_2009010_2009020_' where record=" +
                   std::to_string(CurrentUserRecord));
    UserHasModuleRightFresh(code::RunAdHocQueries);
  }
};

// Reads the picture back from disk: a null QImage means the file is absent or cannot be decoded.
// The look of the window is not compared with anything.
void Shoot(TQtFrontEnd& fe, TForm& form, const char* name) {
  const std::string path = qttest::ScreenshotPath(name);
  fe.SaveScreenshot(form, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull()) << name;
}

TEST_F(KdvQt, TheQueryWindowAndItsHelp) {
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH AT BANK')");
  Company().Exec("insert into glac (glcode, glname) values ('2000', 'TRADE DEBTORS')");
  Company().Exec("insert into kdvcmd (name, script, expfile) values ('Account names', "
                 "'select glcode, glname from glac order by glcode', 'KDVEXP.XLS')");
  // The doubled apostrophes are the SQL escape inside a literal, so the stored script ends in
  // arpstate='10'.
  Company().Exec("insert into kdvcmd (name, script, expfile) values ('Debtors in Selangor', "
                 "'select arpcode, arpname from ardata where arpstate=''10''', 'DEBTORS.XLS')");
  TQtFrontEnd fe;
  auto form = TForm::Create<TfrmKdv>();
  form->SetTag(code::PerformAdHocQuery);
  form->Show();
  form->cmdRunClick();
  ASSERT_TRUE(form->ResultShown());
  Shoot(fe, *form, "adhoc_query");
  form->cmdChangeClick();
  Shoot(fe, *form, "adhoc_query_details");
  form->cmdCancelClick();

  {
    // Nothing opens the table here: the query window shown above has already done so. The help
    // window lists this same shared table, so the row must be posted before that window is shown
    // and its picture taken.
    TTabraTable& t = dtaMod->tblKdvfld;
    t.Append();
    t.FieldByName("tblname")->SetAsString("ardata");
    t.FieldByName("desc")->SetAsString("Debtor Code");
    t.FieldByName("fieldname")->SetAsString("arpcode");
    t.FieldByName("param")->SetAsString("arpcode like 'A%'");
    t.Post();
  }
  auto help = TForm::Create<TfrmKdvhelp>();
  help->Show();
  Shoot(fe, *help, "adhoc_query_help");
  help->Hide();
  form->Hide();
}

}  // namespace
}  // namespace tb
