// Every generated list template parses, binds to its main pipeline's fields on a fresh company
// and prints to PDF; page 1 of each goes to report-png/ for a person to look at.
#include "reports/rtmgen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/repctrl.h"
#include "engine/components/tabraquery.h"
#include "platform/report/template.h"
#include "reports/repcon.h"

namespace tb {
namespace {

std::string Catalogue() {
  std::ifstream in(TB_TEMPLATE_CATALOG, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ListTemplateGenerator, SameCatalogueSameBytesAndFaultsNamedByLine) {
  const auto a = GenerateListTemplates(Catalogue());
  EXPECT_EQ(a, GenerateListTemplates(Catalogue()));
  EXPECT_GE(a.size(), 3u);
  try {
    GenerateListTemplates("# c\nrepx.rtm\tportrait\n");
    FAIL() << "accepted a short row";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
}

class ShippedListTemplates : public TCompanyTest {};

TEST_F(ShippedListTemplates, EveryOneBindsAndPrintsOnAFreshCompany) {
  Company().Exec("insert into glac (glcode, glname, gltype, fincategory) values ('1000', 'CASH AT BANK', 'BS', 'CA')");
  Company().Exec("insert into ardata (arpcode, arpname, arpcp) values ('D100', 'AH CHONG TRADING', 'MR TAN')");
  Company().Exec("insert into employee (eno, ename) values ('E01', 'SITI AMINAH')");
  std::unique_ptr<TdtaQry3> own3(dtaQry3 ? nullptr : new TdtaQry3());
  TfrmRepcon repcon(nullptr, dtaQry, dtaQry3);
  dtaQry3->Query("qryPrefer").Open();
  dtaQry3->Query("qryRepctrl").Open();
  const std::string pngDir = TB_REPORT_PNG_DIR;
  std::filesystem::create_directories(pngDir);
  for (const auto& [name, text] : GenerateListTemplates(Catalogue())) {
    SCOPED_TRACE(name);
    const report::Template t = report::Template::FromText(text);
    report::Pipeline* main = repcon.Pipelines().Find(t.MainPipeline);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->DataSource(), nullptr);
    auto& q = static_cast<TTabraQuery&>(*main->DataSet());
    q.Close();
    for (int i = 0; i < q.ParamCount(); ++i) {
      auto* p = q.Params().Items(i);
      p->SetAsString(p->Name().back() == '1' ? "!!" : "zz");
    }
    q.Open();
    const std::string file = Company().DataDir() + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    report::Report rep;
    rep.SetPipelines(&repcon.Pipelines());
    rep.SetTemplateFile(file);
    rep.Validate();
    rep.SetDevice(report::DeviceKind::PDFFile);
    const std::string pdf = Company().DataDir() + "/" + name + ".pdf";
    rep.SetOutputFile(pdf);
    ASSERT_TRUE(rep.Print());
    EXPECT_EQ(rep.Pages().PageCount(), 1);
    q.Close();
    const std::string base = pngDir + "/" + name.substr(0, name.size() - 4);
    const std::string cmd = "pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string txt = "pdftotext -layout '" + pdf + "' '" + pdf + ".txt'";
    ASSERT_EQ(std::system(txt.c_str()), 0);
    std::ifstream in(pdf + ".txt");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_NE(got.str().find("Page: 1 of 1"), std::string::npos) << got.str();
  }
}

}  // namespace
}  // namespace tb
