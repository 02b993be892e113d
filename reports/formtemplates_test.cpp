// Golden tests of the hand-written form templates on small fixtures: their texts, their page
// counts, and page 1 as PNG in report-png/ for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/report.h"
#include "platform/report/testing/memtable.h"
#include "platform/rtl/datetime.h"
#include "reports/repcon.h"

namespace tb {
namespace {

using report::testing::MemTable;

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(FormTemplates, TrendReportOneChartPerAccountWithItsTotal) {
  std::vector<std::pair<std::string, TFieldType>> fields = {
      {"glcode", ftString}, {"glname", ftString}, {"fincategory", ftString}, {"ttype", ftString},
      {"fiscal1", ftInteger}, {"fiscal2", ftInteger}, {"cbalance", ftFloat}};
  for (int m = 1; m <= 3; ++m) fields.emplace_back("c" + std::to_string(m), ftFloat);
  auto S = [](const char* s) { return Variant(std::string(s)); };
  MemTable trend(fields, {{S("4000"), S("SALES"), S("IN"), S(""), Variant(1), Variant(3),
                           Variant(-1234.0), Variant(-400.0), Variant(-500.0), Variant(-334.0)},
                          {S("5000"), S("RENT"), S("EX"), S(""), Variant(1), Variant(3),
                           Variant(300.0), Variant(100.0), Variant(100.0), Variant(100.0)}});
  MemTable ctrl({{"reportname", ftString}, {"coname", ftString}, {"repdate", ftDate},
                 {"sstr1", ftString}, {"sstr2", ftString}, {"sstr3", ftString}},
                {{S("reptrend"), S("TALLO TRADING SDN BHD"), Variant::FromDate(EncodeDate(2024, 3, 31)),
                  S("Jan-24"), S("Feb-24"), S("Mar-24")}});
  TfrmRepcon repcon(nullptr, nullptr, nullptr);
  repcon.Pipelines().Add("pDbtrend", &trend.Source);
  repcon.Pipelines().Add("pDbrepctrl", &ctrl.Source);

  const std::string dir = std::string(TB_REPORT_PNG_DIR);
  std::filesystem::create_directories(dir);
  report::Report rep;
  rep.SetPipelines(&repcon.Pipelines());
  rep.SetTemplateFile(std::string(TB_FORM_TEMPLATE_DIR) + "/reptrend.rtm");
  repcon.AttachTrend(rep, "grpHeader");
  rep.SetDevice(report::DeviceKind::PDFFile);
  const std::string pdf = dir + "/reptrend.pdf";
  rep.SetOutputFile(pdf);
  ASSERT_TRUE(rep.Print());
  EXPECT_EQ(rep.Pages().PageCount(), 2);
  const std::string text = Capture("pdftotext -layout '" + pdf + "' -");
  for (const char* want : {"TALLO TRADING SDN BHD", "Trend Analysis Report", "Date:", "Page:",
                           "4000", "SALES", "Total For Period: 1,234.00", "RENT",
                           "Total For Period: 300.00", "Fiscal Periods", "Amounts", "Jan-24"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + dir +
                         "/reptrend'").c_str()),
            0);
}

}  // namespace
}  // namespace tb
