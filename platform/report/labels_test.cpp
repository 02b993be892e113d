// Labels: a detail band of three columns fills across, then down, and starts a new page when a
// row no longer fits; the printed sheet is kept as PNG.
#include <gtest/gtest.h>

#include "platform/os/testtempdir.h"
#include "platform/report/report.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"

namespace tb::report {
namespace {

using testing::MemTable;

TEST(Labels, ThreeColumnsFillAcrossThenDown) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 26; ++i)
    rows.push_back({Variant("Customer " + std::to_string(i)), Variant("No. " + std::to_string(i) + ", Jalan Ampang")});
  MemTable lbl({{"name", ftString}, {"addr", ftString}}, rows);
  PipelineRegistry pipes;
  pipes.Add("lbl", &lbl.Source);
  Report r;
  r.SetPipelines(&pipes);
  r.SetTemplate(Template::FromText(R"(#tallobremo-report 1
report main=lbl
page paper=A4 orientation=portrait margins=7,10,7,10
band detail height=33.9 columns=3 colwidth=66
  rect x=1 y=1 w=62 h=31 width=0.3
  text x=4 y=4 w=58 bold value=lbl.name
  text x=4 y=10 w=58 value=lbl.addr
end
)"));
  r.SetDevice(DeviceKind::PDFFile);
  TTestTempDir dir;
  std::string pdf = dir / "labels.pdf";
  r.SetOutputFile(pdf);
  ASSERT_TRUE(r.Print());
  testing::KeepFirstPage(pdf, "labels");
  const double mm = 72 / 25.4;
  // 277 mm of body hold 8 rows of 33.9 mm: 24 labels on page 1, 2 on page 2.
  ASSERT_EQ(r.Pages().PageCount(), 2);
  for (int i = 1; i <= 26; ++i) {
    int page = (i - 1) / 24, n = (i - 1) % 24;
    const TextRun* t = testing::FindText(r.Pages(), page, "Customer " + std::to_string(i));
    ASSERT_TRUE(t) << i;
    EXPECT_NEAR(t->X, (7 + 4 + 66 * (n % 3)) * mm, 0.01) << i;
    EXPECT_NEAR(t->Y, (10 + 4 + 33.9 * (n / 3)) * mm, 0.01) << i;
  }
  auto lines = testing::PdfLines(pdf);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Customer 1"), std::string::npos);
  EXPECT_NE(lines[0].find("Customer 2"), std::string::npos);
  EXPECT_NE(lines[0].find("Customer 3"), std::string::npos);
}

}  // namespace
}  // namespace tb::report
