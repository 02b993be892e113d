// Pictures from files named by a field: a signature at the foot of a three-page document,
// reached through a name with "\" separators, kept in proportion inside its box, drawn into the
// PDF; a missing file is an error naming the line; an empty name draws nothing.
#include "platform/report/imageelement.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/os/testtempdir.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"

namespace tb::report {
namespace {

using testing::MemTable;

constexpr const char* kDocument = R"(#tallobremo-report 1
report main=doc
page paper=A4 orientation=portrait margins=15,15,15,15
group inv key=doc.invno
  header height=12 reprint=yes
    text x=0 w=120 size=14 bold value={'INVOICE ' + doc.invno}
    text x=130 w=50 align=right value={'Page ' + grouppageno() + ' of ' + grouppagecount()}
  end
  footer height=30 atbottom=yes
    text x=120 y=0 w=60 value='Authorised signature'
    image x=120 y=6 w=40 h=15 file=doc.sigfile visible={doc.sigfile <> ''}
    line x=120 y=22 w=60 h=0
  end
end
band detail height=6
  text x=0 w=20 value=doc.line
  text x=20 w=120 value={'Item on line ' + doc.line}
end
)";

class Pictures : public ::testing::Test {
 protected:
  // The picture is twice as wide as it is high, so in the 40 x 15 box the height is the limit and
  // centring across becomes visible.
  Pictures() {
    // A 200 x 100 signature: a blue scribble on transparency.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.6);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 10, 70);
    cairo_curve_to(cr, 50, 0, 80, 100, 120, 40);
    cairo_curve_to(cr, 150, 10, 170, 90, 190, 30);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (dir_ / "sig.png").c_str());
    cairo_surface_destroy(s);
  }

  // The rows share one invoice number and so form a single group, whose footer, with the
  // signature, is due once.
  std::vector<std::vector<Variant>> Lines(const std::string& sig, int count) {
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= count; ++i) rows.push_back({Variant("INV001"), Variant(int64_t{i}), Variant(sig)});
    return rows;
  }

  // The registry gets a pointer into data, so the table must live as long as the report is being
  // run.
  Report& Prepare(MemTable& data) {
    pipes_.Add("doc", &data.Source);
    report_.SetPipelines(&pipes_);
    report_.SetTemplate(Template::FromText(kDocument));
    return report_;
  }

  TTestTempDir dir_;
  // Declared before report_, which holds its address, and therefore destroyed after it.
  PipelineRegistry pipes_;
  Report report_;
};

TEST_F(Pictures, ASignatureNamedWithBackslashesPrintsOnceAtTheFootOfAThreePageDocument) {
  // The file was written under a "/" name. On a POSIX system "\" is an ordinary character in a
  // name, so the picture is found only if the name is mapped first.
  std::string windowsName = dir_.Path() + "\\sig.png";
  // A page has 297 - 30 = 267 mm of body, less 12 for the reprinted header, which holds 42 rows of
  // 6 mm. 100 rows split into 42, 42 and 16, and the last page still has room for the footer.
  MemTable data({{"invno", ftString}, {"line", ftInteger}, {"sigfile", ftString}}, Lines(windowsName, 100));
  Report& r = Prepare(data);
  r.SetDevice(DeviceKind::PDFFile);
  std::string pdf = dir_ / "signed.pdf";
  r.SetOutputFile(pdf);
  ASSERT_TRUE(r.Print());
  ASSERT_EQ(r.Pages().PageCount(), 3);
  std::vector<const ImageRun*> images;
  for (int p = 0; p < 3; ++p)
    for (const auto& item : r.Pages().Pages[static_cast<size_t>(p)].Items)
      if (const auto* im = std::get_if<ImageRun>(&item)) {
        EXPECT_EQ(p, 2) << "the signature belongs to the document's last page";
        images.push_back(im);
      }
  ASSERT_EQ(images.size(), 1u);
  const ImageRun& sig = *images[0];
  ASSERT_TRUE(sig.Image);
  EXPECT_EQ(sig.Image->Width, 200);
  EXPECT_EQ(sig.Image->Height, 100);
  // 40 x 15 mm box: the 2:1 picture fills the height and is centred across.
  double mm = 72 / 25.4;
  EXPECT_NEAR(sig.H, 15 * mm, 0.01);
  EXPECT_NEAR(sig.W, 30 * mm, 0.01);
  // Left margin 15, element x 120, and half of the 10 mm the picture leaves free across its box.
  EXPECT_NEAR(sig.X, (15 + 120 + 5) * mm, 0.01);
  // The body ends at 282 mm, so the footer begins at 252 and the image at 258.
  EXPECT_GT(sig.Y, 250 * mm) << "at the foot of the page";
  // The PDF holds the picture on page 3 (pdfimages lists it).
  std::string list = testing::RunTool("pdfimages -list " + testing::Quote(pdf));
  // The leading newline ties the match to the start of a row: page 3, image number 0, then the
  // size in pixels, which shows the picture was embedded at its full resolution.
  EXPECT_NE(list.find("\n   3     0 image     200   100"), std::string::npos) << list;
  auto lines = testing::PdfLines(pdf);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.find("INVOICE INV001") == 0 && l.find("Page 3 of 3") != std::string::npos;
                         }),
            lines.end());
  // Renders page 3 for viewing; no expectation depends on the result.
  testing::RunTool("pdftoppm -png -r 70 -f 3 -l 3 -singlefile " + testing::Quote(pdf) + " " +
                   testing::Quote(dir_ / "p3"));
#ifdef TB_SCREENSHOT_DIR
  testing::RunTool("cp " + testing::Quote(dir_ / "p3.png") + " " +
                   testing::Quote(std::string(TB_SCREENSHOT_DIR) + "/report_signature_page3.png"));
#endif
}

TEST_F(Pictures, AMissingFileNamesTheTemplateLineAndAnEmptyNameDrawsNothing) {
  MemTable missing({{"invno", ftString}, {"line", ftInteger}, {"sigfile", ftString}},
                   Lines(dir_ / "nosuch.png", 2));
  Report& r = Prepare(missing);
  try {
    r.Generate();
    ADD_FAILURE() << "generated";
  } catch (const EReportError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("line 11"), std::string::npos) << what;
    EXPECT_NE(what.find("nosuch.png not found"), std::string::npos) << what;
  }
  MemTable empty({{"invno", ftString}, {"line", ftInteger}, {"sigfile", ftString}}, Lines("", 2));
  // The fixture's registry already has "doc" bound to the other table, so this half uses its own
  // registry and report.
  PipelineRegistry pipes;
  pipes.Add("doc", &empty.Source);
  Report blank;
  blank.SetPipelines(&pipes);
  // Unlike kDocument, this template has no visible condition, so the empty name reaches the
  // image's Emit, which returns before any file is looked up.
  blank.SetTemplate(Template::FromText(
      R"(#tallobremo-report 1
report main=doc
band detail height=20
  image w=40 h=15 file=doc.sigfile
end
)"));
  ASSERT_TRUE(blank.Generate());
  for (const auto& item : blank.Pages().Pages[0].Items) EXPECT_FALSE(std::holds_alternative<ImageRun>(item));
}

// The .png ending does not help: the content matches no picture format, so the size check is
// passed over and the decoding itself fails.
TEST(PictureFiles, ATextFileIsNotAPicture) {
  TTestTempDir dir;
  std::string path = dir / "note.png";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("not a picture", f);
  std::fclose(f);
  EXPECT_THROW(LoadImageFile(path), EReportError);
}

TEST(PictureFiles, APictureTooLargeForAPageIsRefusedBeforeDecoding) {
  TTestTempDir dir;
  // A PNG header announcing 6,400 x 6,400 pixels (nothing after it is read).
  std::string path = dir / "huge.png";
  // 6400 x 6400 is 40,960,000 pixels, just over the limit of 40,000,000. At one bit a pixel the
  // surface takes about 5 MB here, where ARGB32 would need about 164.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, 6400, 6400);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  try {
    LoadImageFile(path);
    ADD_FAILURE() << "decoded";
  } catch (const EReportError& e) {
    // The dimensions in the message tell this refusal from a failed decode, which raises the same
    // exception type.
    EXPECT_NE(std::string(e.what()).find("too large (6400 x 6400 pixels)"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tb::report
