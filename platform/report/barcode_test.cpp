// Barcodes drawn as vectors decode back to their text with an independent reader (zbarimg on
// the PDF's page rendered by pdftoppm): Code 128 by default, EAN-13 when asked; a value the
// symbology cannot take is an error naming the template line; an empty value draws nothing.
#include "platform/report/barcode.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/testtempdir.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"

namespace tb::report {
namespace {

using testing::MemTable;

constexpr const char* kLabels = R"(#tallobremo-report 1
report main=bc
page paper=A4 orientation=portrait margins=15,15,15,15
band detail height=40
  barcode x=0 y=0 w=70 h=18 value=bc.code128
  text x=0 y=19 w=70 align=center value=bc.code128
  barcode x=90 y=0 w=50 h=22 type=ean13 value=bc.ean
  text x=90 y=23 w=50 align=center value=bc.ean
end
)";

class Barcodes : public ::testing::Test {
 protected:
  std::string Print(MemTable& data, const std::string& name) {
    PipelineRegistry pipes;
    pipes.Add("bc", &data.Source);
    Report r;
    r.SetPipelines(&pipes);
    r.SetTemplate(Template::FromText(kLabels));
    r.SetDevice(DeviceKind::PDFFile);
    std::string pdf = dir_ / (name + ".pdf");
    r.SetOutputFile(pdf);
    r.Print();
    testing::KeepFirstPage(pdf, name);
    return pdf;
  }
  // What zbarimg reads on the first page at 300 dpi, one "TYPE:text" a line, sorted.
  std::vector<std::string> Decode(const std::string& pdf) {
    std::string png = dir_ / "page";
    testing::RunTool("pdftoppm -png -r 300 -f 1 -l 1 -singlefile " + testing::Quote(pdf) + " " +
                     testing::Quote(png));
    std::istringstream in(testing::RunTool("zbarimg -q " + testing::Quote(png + ".png")));
    std::vector<std::string> found;
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) found.push_back(line);
    std::sort(found.begin(), found.end());
    return found;
  }
  TTestTempDir dir_;
};

TEST_F(Barcodes, Code128AndEan13DecodeBackToTheirText) {
  MemTable data({{"code128", ftString}, {"ean", ftString}},
                {{Variant("TB-12345/x"), Variant("5901234123457")},
                 {Variant("ITEM 0042"), Variant("400638133393")}});  // check digit added: 1
  auto found = Decode(Print(data, "barcodes"));
  std::vector<std::string> expected = {"CODE-128:ITEM 0042", "CODE-128:TB-12345/x",
                                       "EAN-13:4006381333931", "EAN-13:5901234123457"};
  EXPECT_EQ(found, expected);
}

TEST_F(Barcodes, AValueTheSymbologyCannotTakeNamesTheLine) {
  MemTable data({{"code128", ftString}, {"ean", ftString}},
                {{Variant("A1"), Variant("5901234123458")}});  // wrong check digit
  try {
    Print(data, "bad_barcode");
    ADD_FAILURE() << "printed";
  } catch (const EReportError& e) {
    EXPECT_NE(std::string(e.what()).find("line 7"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("5901234123458"), std::string::npos) << e.what();
  }
}

TEST_F(Barcodes, AnEmptyValueDrawsNoBars) {
  MemTable data({{"code128", ftString}, {"ean", ftString}}, {{Variant(""), Variant("")}});
  PipelineRegistry pipes;
  pipes.Add("bc", &data.Source);
  Report r;
  r.SetPipelines(&pipes);
  r.SetTemplate(Template::FromText(kLabels));
  ASSERT_TRUE(r.Generate());
  for (const auto& item : r.Pages().Pages[0].Items) EXPECT_FALSE(std::holds_alternative<RectRun>(item));
}

TEST(BarcodeTemplate, AnUnknownTypeIsRefusedWhenTheTemplateIsRead) {
  EXPECT_THROW(Template::FromText("#tallobremo-report 1\nband detail height=5\n"
                                  "  barcode w=10 h=5 type=qr value='x'\nend\n"),
               ETemplateError);
}

}  // namespace
}  // namespace tb::report
