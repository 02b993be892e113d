// The PDF device: real text in the order laid out, page size and orientation per template,
// every font embedded and taken from the program's own two font packages whatever family a
// template names, Windows-1252 text arriving as the right characters, a failed output reported,
// and the renderer reused on an image surface at another scale (as the preview will).
#include "platform/report/pdfdevice.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/os/testtempdir.h"
#include "platform/report/pagerender.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportfonts.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"

namespace tb::report {
namespace {

using testing::MemTable;

// Gives each test a temporary directory and an "acc" pipeline over three accounts. The amounts add
// up to zero, and the second name holds two bytes outside ASCII, so totals, negative masks and
// character conversion can be checked from one small table.
class PdfOutput : public ::testing::Test {
 protected:
  PdfOutput()
      : accounts_({{"code", ftString}, {"name", ftString}, {"amount", ftFloat}},
                  {{Variant("1000"), Variant("Cash at bank"), Variant(1500.25)},
                   {Variant("2000"), Variant("Caf\xE9 supplies \x80"), Variant(-20.0)},
                   {Variant("3000"), Variant("Capital"), Variant(-1480.25)}}) {
    pipes_.Add("acc", &accounts_.Source);
  }

  // Prints the template through a fresh Report and returns the path of the PDF. EXPECT is used
  // because googletest's ASSERT macros cannot stand in a function that returns a value.
  std::string Print(const std::string& text, const std::string& name) {
    Report r;
    r.SetPipelines(&pipes_);
    r.SetTemplate(Template::FromText(text));
    r.SetDevice(DeviceKind::PDFFile);
    std::string pdf = dir_ / (name + ".pdf");
    r.SetOutputFile(pdf);
    EXPECT_TRUE(r.Print());
    testing::KeepFirstPage(pdf, name);
    return pdf;
  }

  TTestTempDir dir_;
  // Declared before pipes_, which holds a pointer to its source, so the registry is destroyed
  // first.
  MemTable accounts_;
  PipelineRegistry pipes_;
};

// Each text names a different family so that the font mapping shows in the PDF. With 15 mm margins
// on both sides of 210 mm, the 180 mm wide elements fill the printable width.
constexpr const char* kChart = R"(#tallobremo-report 1
report main=acc
page paper=A4 orientation=portrait margins=15,12,15,12
band title height=14
  text x=0 w=180 size=16 bold family=Arial value='Chart of Accounts'
  text x=0 y=8 w=180 family='Times New Roman' italic value='as at 31/12/2024'
end
band pageheader height=8
  text x=0 w=30 bold value='Code'
  text x=30 w=90 bold value='Name'
  text x=140 w=40 bold align=right value='Amount'
  line x=0 y=6 w=180 h=0 width=0.5
end
band detail height=6
  text x=0 w=30 family='Courier New' value=acc.code
  text x=30 w=90 family=Verdana value=acc.name
  text x=140 w=40 align=right format='#,0.00;(#,0.00)' value=acc.amount family=Lato
end
band summary height=10
  rect x=100 y=1 w=80 h=7 width=0.5 fill=#E8E8E8
  text x=102 y=2 w=76 bold align=right value={'Total ' + format('#,0.00', tot)}
end
var tot kind=sum value=acc.amount
)";

TEST_F(PdfOutput, TextReadsBackInOrderWithEveryFontEmbeddedFromTheProgramsPackages) {
  std::string pdf = Print(kChart, "chart_of_accounts");
  auto lines = testing::PdfLines(pdf);
  ASSERT_EQ(lines.size(), 7u) << testing::RunTool("pdftotext -layout " + pdf + " -");
  // The title opens the report, above the first page's header.
  const char* order[] = {"Chart of Accounts", "as at 31/12/2024", "Code", "1000", "2000", "3000", "Total 0.00"};
  // The total reads 0.00 because 1500.25 - 20.00 - 1480.25 is zero.
  for (size_t i = 0; i < 7; ++i) EXPECT_NE(lines[i].find(order[i]), std::string::npos) << lines[i];
  EXPECT_NE(lines[3].find("Cash at bank"), std::string::npos);
  EXPECT_NE(lines[3].find("1,500.25"), std::string::npos);
  // The Windows-1252 bytes E9 and 80 are e-acute and the euro sign, which pdftotext gives back in
  // UTF-8 as C3 A9 and E2 82 AC.
  EXPECT_NE(lines[4].find("Caf\xC3\xA9 supplies \xE2\x82\xAC"), std::string::npos) << lines[4];
  // The part of the mask after the semicolon formats negative values, so -20 prints in brackets
  // without a minus sign.
  EXPECT_NE(lines[4].find("(20.00)"), std::string::npos);
  EXPECT_EQ(testing::PdfInfo(pdf, "Pages"), "1");
  // A4 is 210 by 297 mm; 210 * 72 / 25.4 gives 595.276 points.
  EXPECT_NE(testing::PdfInfo(pdf, "Page size").find("595.276 x 841.89"), std::string::npos);
  auto fonts = testing::PdfFonts(pdf);
  ASSERT_GE(fonts.size(), 4u);
  for (const auto& f : fonts) {
    EXPECT_TRUE(f.Embedded) << f.Name;
    EXPECT_TRUE(f.Name.find("Liberation") != std::string::npos || f.Name.find("DejaVu") != std::string::npos)
        << f.Name;
  }
  auto has = [&](const char* family) {
    for (const auto& f : fonts)
      if (f.Name.find(family) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("LiberationSans-Bold"));     // Arial
  EXPECT_TRUE(has("LiberationSerif-Italic"));  // Times New Roman
  EXPECT_TRUE(has("LiberationMono"));          // Courier New
  EXPECT_TRUE(has("DejaVuSans"));              // Verdana and families the program does not ship
  // The template asks for Lato in the amount column, so its absence shows that the family was
  // replaced and not looked up on the system.
  EXPECT_FALSE(has("Lato"));                   // installed on this machine, unseen by reports
}

TEST_F(PdfOutput, PageSizeAndOrientationFollowTheTemplate) {
  // Sizes are in points. The custom page is given in millimetres: 203 * 72 / 25.4 is 575.433 and
  // 89 * 72 / 25.4 is 252.283. Landscape A4 swaps the two sides.
  struct Case {
    const char* Page;
    const char* Size;
  } cases[] = {
      {"page paper=A4 orientation=landscape", "841.89 x 595.276"},
      {"page paper=custom width=203 height=89", "575.433 x 252.283"},
      {"page paper=Letter", "612 x 792"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    std::string text = std::string("#tallobremo-report 1\nreport main=acc\n") + c.Page +
                       " margins=10,10,10,10\nband detail height=6\n  text w=60 value=acc.name\nend\n";
    // The counter gives each case its own file name, so no case overwrites the PDF of another.
    std::string pdf = Print(text, "page_size_" + std::to_string(++n));
    EXPECT_NE(testing::PdfInfo(pdf, "Page size").find(c.Size), std::string::npos)
        << testing::PdfInfo(pdf, "Page size");
  }
}

// The output's directory does not exist, so the PDF surface cannot be created and BeginJob throws.
// The same report is then switched to the Excel device, which has to fail with the same error
// type.
TEST_F(PdfOutput, AnOutputThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
  Report r;
  r.SetPipelines(&pipes_);
  r.SetTemplate(Template::FromText(kChart));
  r.SetDevice(DeviceKind::PDFFile);
  r.SetOutputFile(dir_ / "no/such/dir/out.pdf");
  EXPECT_THROW(r.Print(), EReportError);
  r.SetDevice(DeviceKind::ExcelFile);
  EXPECT_THROW(r.Print(), EReportError);
  // Looks for the first missing directory: neither device may create the path on its own.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

// Uses Generate without a device, then draws the same page twice with one renderer, so its cached
// fonts are also used at a second scale.
TEST_F(PdfOutput, TheSameRendererPaintsAPageIntoAnImageAtAnyScale) {
  Report r;
  r.SetPipelines(&pipes_);
  r.SetTemplate(Template::FromText(kChart));
  ASSERT_TRUE(r.Generate());
  const PageSet& pages = r.Pages();
  PageRenderer renderer(pages);
  for (double scale : {0.5, 2.0}) {
    int w = static_cast<int>(pages.Pages[0].Width * scale), h = static_cast<int>(pages.Pages[0].Height * scale);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    renderer.Render(cr, 0, scale);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(s);
    // The title's ink lies in the top band of the page, at the same place for both scales.
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rows are addressed by cairo's stride, which may be larger than four bytes times the width.
    int stride = cairo_image_surface_get_stride(s);
    int dark = 0;
    // The title band starts at the 12 mm margin and its second text 8 mm lower, so 12 to 20 mm
    // holds the first title line. At scale 2 these are rows 68 to 112, at scale 0.5 rows 17 to 27.
    int top = static_cast<int>(12 * 72 / 25.4 * scale), bottom = static_cast<int>(20 * 72 / 25.4 * scale);
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < w; ++x)
        if (data[y * stride + x * 4] < 128) ++dark;
    EXPECT_GT(dark, 20) << scale;
    if (scale == 2.0) {
      // Errors in making the screenshot directory go into ec and are ignored, so the picture is a
      // by-product that cannot fail the test.
      std::error_code ec;
#ifdef TB_SCREENSHOT_DIR
      std::filesystem::create_directories(TB_SCREENSHOT_DIR, ec);
      cairo_surface_write_to_png(s, TB_SCREENSHOT_DIR "/report_image_surface.png");
#endif
    }
    cairo_surface_destroy(s);
  }
}

// Builds a page by hand, without template or generator, so the positions are exact. At scale 1 one
// pixel is one point, which lets the checks name pixel columns directly.
TEST(PageRendering, SingleLineTextIsCutAtItsBoxAndWrappedTextBreaksInIt) {
  PageSet set;
  Page page;
  page.Width = 200;
  page.Height = 100;
  int font = set.FontIndex(FontSpec{.Family = "Liberation Sans", .Size = 12});
  // Thirty Ws at 12 points are far wider than the 50 point box, which forces the clip.
  page.Items.emplace_back(TextRun{10, 10, 50, 14, font, Align::Left, false, 0, std::string(30, 'W')});
  page.Items.emplace_back(TextRun{10, 40, 50, 14, font, Align::Right, false, 0, "1.00"});
  set.Pages.push_back(page);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100);
  cairo_t* cr = cairo_create(s);
  PageRenderer(set).Render(cr, 0, 1.0);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Counts dark pixels in a rectangle whose right and bottom bounds are excluded.
  auto darkIn = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += data[y * stride + x * 4] < 128;
    return n;
  };
  EXPECT_GT(darkIn(10, 60, 10, 26), 50);  // the Ws inside the box
  EXPECT_EQ(darkIn(61, 200, 10, 26), 0);  // nothing beyond its right edge
  // At 12 points "1.00" is about 23 points wide, so it starts near x = 10 + 50 - 23 = 37 and
  // leaves the columns before 35 white.
  EXPECT_GT(darkIn(40, 60, 40, 56), 10);  // the right-aligned amount ends at the right edge
  EXPECT_EQ(darkIn(0, 35, 40, 56), 0);
  cairo_surface_destroy(s);
}

// The other tests' font expectations depend on these packages, so a machine without them is
// reported here by itself.
TEST(ReportFonts, BothFontPackagesArePresent) {
  EXPECT_TRUE(MissingReportFontPackages().empty());
}

}  // namespace
}  // namespace tb::report
