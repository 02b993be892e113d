// Generation and layout over in-memory datasets: the footer rule (footers print on the group's
// last record, with the look-ups the scroll handler set for it), page breaks with reprinted
// headers, documents with their own page n of m, stretching memos, label columns, visibility,
// variables per group, hooks, cancel, and binding faults by template line. Every report is also
// written as PDF and its first page kept as PNG.
#include "platform/report/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/testtempdir.h"
#include "platform/report/reporterror.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/strutils.h"

namespace tb::report {
namespace {

using testing::FindText;
using testing::MemTable;
using testing::PageTexts;

// Templates measure in millimetres, pages in points: an inch is 25.4 mm or 72 points, so 10 mm is
// about 28.35.
constexpr double kMm = 72 / 25.4;

// Holds the report, its pipelines and a temporary directory for each test. A test adds its
// datasets to pipes_ first and then calls Run; the datasets are locals of the test, so they must
// live until its last print.
class ReportRun : public ::testing::Test {
 protected:
  // Prints t to <name>.pdf, keeps its first page, returns the pages.
  const PageSet& Run(const std::string& text, const std::string& name) {
    report_.SetTemplate(Template::FromText(text));
    return RunAgain(name);
  }
  // Prints with the template and settings report_ already holds, which lets a test print twice
  // with one object.
  const PageSet& RunAgain(const std::string& name) {
    report_.SetPipelines(&pipes_);
    report_.SetDevice(DeviceKind::PDFFile);
    pdf_ = dir_ / (name + ".pdf");
    report_.SetOutputFile(pdf_);
    // EXPECT, not ASSERT: the fatal macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(report_.Print());
    testing::KeepFirstPage(pdf_, name);
    return report_.Pages();
  }

  TTestTempDir dir_;
  PipelineRegistry pipes_;
  Report report_;
  std::string pdf_;
};

// Items of an invoice; the item table is a look-up the main dataset's AfterScroll moves.
struct Sales {
  // INV1 adds up to 30, INV2 to 5 and INV3 to 8.5. INV2 has a single line, so its first and last
  // record are the same.
  MemTable Lines{{{"invno", ftString}, {"code", ftString}, {"amount", ftFloat}},
                 {{Variant("INV1"), Variant("A"), Variant(10.0)},
                  {Variant("INV1"), Variant("B"), Variant(20.0)},
                  {Variant("INV2"), Variant("C"), Variant(5.0)},
                  {Variant("INV3"), Variant("D"), Variant(7.0)},
                  {Variant("INV3"), Variant("E"), Variant(1.5)}}};
  MemTable Items{{{"code", ftString}, {"name", ftString}},
                 {{Variant("A"), Variant("Alpha")},
                  {Variant("B"), Variant("Bravo")},
                  {Variant("C"), Variant("Charlie")},
                  {Variant("D"), Variant("Delta")},
                  {Variant("E"), Variant("Echo")}}};
  Sales() {
    // Keeps Items on the row that matches the current line. The handler captures this, so a Sales
    // must stay where it was built.
    Lines.Data.AfterScroll = [this](TDataSet& d) {
      Items.Data.Locate("code", d.FieldByName("code")->Value(), {});
    };
    // Runs after the handler is set, so the look-up is already in step with the first line.
    Lines.Data.First();
  }
};

// The variable names its reset group before that group is declared, and Sales.CODE is written in
// another case than the pipeline and field, so both must bind.
constexpr const char* kInvoiceList = R"(#tallobremo-report 1
report main=sales
var tot kind=sum value=sales.amount reset=inv
group inv key=sales.invno
  header height=8
    text x=0 w=60 bold value={'Invoice ' + sales.invno}
  end
  footer height=8
    text x=0 w=80 value={'Last item ' + item.name}
    text x=100 w=40 align=right format='#,0.00' value=tot
  end
end
band detail height=6
  text x=10 w=30 value=Sales.CODE
  text x=50 w=50 value=item.name
end
)";

// When the key changes, the dataset already stands on the next invoice. The footer shows Bravo
// rather than Charlie only if the walk steps back and the scroll handler moves the look-up with
// it.
TEST_F(ReportRun, FooterPrintsOnTheGroupsLastRecordWithItsLookup) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source);
  pipes_.Add("item", &s.Items.Source);
  const PageSet& pages = Run(kInvoiceList, "footer_rule");
  ASSERT_EQ(pages.PageCount(), 1);
  // The totals also prove the reset: 10 + 20 gives 30.00, then 5.00 alone, then 7 + 1.5 gives
  // 8.50.
  std::vector<std::string> want = {"Invoice INV1", "A", "Alpha", "B", "Bravo", "Last item Bravo",
                                   "30.00", "Invoice INV2", "C", "Charlie", "Last item Charlie",
                                   "5.00", "Invoice INV3", "D", "Delta", "E", "Echo",
                                   "Last item Echo", "8.50"};
  EXPECT_EQ(PageTexts(pages, 0), want);
  auto lines = testing::PdfLines(pdf_);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Invoice INV1");
  EXPECT_NE(lines[3].find("Last item Bravo"), std::string::npos);
  EXPECT_NE(lines[3].find("30.00"), std::string::npos);
}

// Two documents: D1 of 70 lines (two pages), D2 of 10 (one page).
struct Documents {
  MemTable Lines{{{"doc", ftString}, {"line", ftInteger}, {"amount", ftFloat}}, Rows()};
  // Static, because it is called while the member Lines is still being initialised.
  static std::vector<std::vector<Variant>> Rows() {
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= 70; ++i) rows.push_back({Variant("D1"), Variant(i), Variant(1.0)});
    for (int i = 1; i <= 10; ++i) rows.push_back({Variant("D2"), Variant(i), Variant(2.0)});
    return rows;
  }
};

// Uses two kinds of page number: grouppageno and grouppagecount restart with each document, pageno
// and pagecount run over the whole report. The group header is flagged for reprinting and the page
// footer takes its height from the body.
constexpr const char* kDocuments = R"(#tallobremo-report 1
report main=docs passes=2
page paper=A4 margins=15,10,15,10
band pageheader height=10
  text x=0 w=100 size=12 bold value='Statement of lines'
  text x=120 w=60 align=right value={'Page ' + grouppageno() + ' of ' + grouppagecount()}
  line x=0 y=8 w=180 h=0
end
group doc key=docs.doc newpage=yes resetpageno
  header height=8 reprint=yes
    text x=0 w=80 bold value={'Document ' + docs.doc}
  end
  footer height=8
    text x=0 w=80 value={'Lines ' + n}
  end
end
var n kind=count reset=doc
band detail height=6
  text x=5 w=20 align=right value=docs.line
  text x=40 w=40 align=right format='0.00' value=docs.amount
end
band pagefooter height=6
  text x=0 w=180 align=center value={'Sheet ' + pageno() + ' of ' + pagecount()}
end
)";

// About 40 lines of 6 mm fit on a page, so the 70 lines of D1 need a second page and D2 starts on
// the third.
TEST_F(ReportRun, PageBreaksReprintHeadersAndEachDocumentCountsItsPages) {
  Documents d;
  pipes_.Add("docs", &d.Lines.Source);
  const PageSet& pages = Run(kDocuments, "documents");
  ASSERT_EQ(pages.PageCount(), 3);
  // The first page is laid out before the second exists, so "of 2" can appear there only if the
  // text is finished after the layout.
  EXPECT_NE(FindText(pages, 0, "Page 1 of 2"), nullptr);
  EXPECT_NE(FindText(pages, 1, "Page 2 of 2"), nullptr);
  EXPECT_NE(FindText(pages, 2, "Page 1 of 1"), nullptr);
  for (int p = 0; p < 2; ++p) EXPECT_NE(FindText(pages, p, "Document D1"), nullptr) << p;
  EXPECT_NE(FindText(pages, 2, "Document D2"), nullptr);
  // The D1 group is closed before the page for D2 starts, so its header must not be reprinted
  // there.
  EXPECT_EQ(FindText(pages, 2, "Document D1"), nullptr);
  // The count goes on over the page break, as it resets with the group and not with the page.
  EXPECT_NE(FindText(pages, 1, "Lines 70"), nullptr);
  EXPECT_NE(FindText(pages, 2, "Lines 10"), nullptr);
  EXPECT_NE(FindText(pages, 2, "Sheet 3 of 3"), nullptr);
  // The reprinted header sits below the page header, before the page's first line.
  auto texts = PageTexts(pages, 1);
  auto header = std::find(texts.begin(), texts.end(), "Document D1");
  ASSERT_NE(header, texts.end());
  // The text after the header must be a bare whole number, that is a detail's line number.
  // Anything else fails the comparison or makes stoi throw.
  EXPECT_EQ(*(header + 1), std::to_string(std::stoi(*(header + 1))));
  EXPECT_EQ(testing::PdfInfo(pdf_, "Pages"), "3");
  auto lines = testing::PdfLines(pdf_);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("Statement of lines"), std::string::npos);
  EXPECT_NE(lines[0].find("Page 1 of 2"), std::string::npos);
  EXPECT_EQ(lines[1], "Document D1");
}

TEST_F(ReportRun, StretchingMemoPushesElementsBelowItDown) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "word" + std::to_string(i) + " ";
  MemTable notes({{"id", ftInteger}, {"note", ftString}},
                 {{Variant(1), Variant(longText.substr(0, 59))}, {Variant(2), Variant("short")}});
  notes.Data.FieldDefs();  // the note is cut to the field's 60 bytes; the memo wraps it
  pipes_.Add("notes", &notes.Source);
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=notes
band detail height=12
  text x=0 y=0 w=10 value=notes.id
  memo x=20 y=0 w=25 h=5 stretch value=notes.note
  text x=20 y=6 w=60 value={'below ' + notes.id}
  text x=100 y=6 w=30 value={'beside ' + notes.id}
end
)",
                              "stretch");
  const TextRun* memo = FindText(pages, 0, longText.substr(0, 59));
  const TextRun* below = FindText(pages, 0, "below 1");
  const TextRun* beside = FindText(pages, 0, "beside 1");
  const TextRun* next = FindText(pages, 0, "2");
  ASSERT_TRUE(memo && below && beside && next);
  // The template box is 5 mm high; one point more rules out a rounding difference.
  EXPECT_GT(memo->H, 5 * kMm + 1);  // several lines
  // In the template the memo ends at 5 mm and this text starts at 6, so the gap of 1 mm must
  // remain after the memo has grown.
  EXPECT_NEAR(below->Y, memo->Y + memo->H + 1 * kMm, 0.01);
  // This text stands beside the memo's column, not under it; the push depends on height alone.
  EXPECT_NEAR(beside->Y, below->Y, 0.01);  // everything below the memo moves alike
  // The band is 12 mm high and the text starts at 6, so the next record begins 6 mm below that
  // text's top.
  EXPECT_NEAR(next->Y, below->Y + 6 * kMm, 0.01);  // the band grew by the memo's growth
  const TextRun* shortMemo = FindText(pages, 0, "short");
  ASSERT_TRUE(shortMemo);
  // A memo whose text needs less than its box keeps the height from the template.
  EXPECT_NEAR(shortMemo->H, 5 * kMm, 0.01);
}

// A shrinking heading keeps its size for a name that fits; a longer name prints smaller, whole
// in its box, but never below the minimum size (a name too wide even then is cut as before).
// Texts finished after layout (page counts) shrink alike.
TEST_F(ReportRun, ShrinkingTextFitsItsBoxDownToTheMinimumSize) {
  // Too wide for the box even at the minimum size.
  const std::string wide(50, 'W');
  MemTable names({{"id", ftInteger}, {"name", ftString}},
                 {{Variant(1), Variant("SHORT SDN BHD")},
                  {Variant(2), Variant("SYARIKAT PERNIAGAAN DAN PERDAGANGAN AM BERHAD (M)")},
                  {Variant(3), Variant(wide)}});
  pipes_.Add("names", &names.Source);
  // Each name prints twice, first shrinking and then at a fixed 14 points in an equal box as the
  // reference. The page text has a box of only 20 mm, so it has to shrink as well.
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=names passes=2
band detail height=20
  text x=0 y=0 w=130 h=7 size=14 bold shrink value=names.name
  text x=0 y=8 w=130 h=7 size=14 bold value=names.name
  text x=0 y=15 w=20 h=5 size=12 align=right shrink value={'Page ' + pageno() + ' of ' + pagecount()}
end
)",
                              "shrink");
  struct Case {
    std::string Name;
    bool Fits;        // in the heading's own size
    bool FitsSmaller; // at a size between the minimum and its own
  };
  for (const Case& c : {Case{"SHORT SDN BHD", true, false},
                        Case{"SYARIKAT PERNIAGAAN DAN PERDAGANGAN AM BERHAD (M)", false, true},
                        Case{wide, false, false}}) {
    SCOPED_TRACE(c.Name);
    std::vector<const TextRun*> runs;
    // Runs come in the order of their tops, so index 0 is the shrinking text at 0 mm and index 1
    // the plain one at 8 mm.
    for (const auto& item : pages.Pages.at(0).Items)
      if (const auto* t = std::get_if<TextRun>(&item); t && t->Text == c.Name) runs.push_back(t);
    ASSERT_EQ(runs.size(), 2U);
    const TextRun& shrunk = *runs[0];
    const TextRun& plain = *runs[1];
    const FontSpec& font = pages.Fonts.at(static_cast<size_t>(shrunk.Font));
    EXPECT_EQ(pages.Fonts.at(static_cast<size_t>(plain.Font)).Size, 14);
    EXPECT_TRUE(font.Bold);
    EXPECT_EQ(shrunk.W, plain.W);
    EXPECT_EQ(shrunk.Y + 8 * kMm, plain.Y);
    if (c.Fits) {
      // The same font index shows that a fitting text uses the element's own font and adds no new
      // entry.
      EXPECT_EQ(shrunk.Font, plain.Font);
    } else if (c.FitsSmaller) {
      EXPECT_LT(font.Size, 14);
      EXPECT_GT(font.Size, kShrinkMinimumSize);
      EXPECT_LE(testing::TextWidth(pages, shrunk), shrunk.W);
      // The largest size that fits, to a tenth of a point.
      FontSpec larger = font;
      larger.Size += 0.1;
      // One step of 0.1 point more must overflow the box; otherwise the chosen size was smaller
      // than needed.
      EXPECT_GT(MeasureTextWidth(c.Name, larger), shrunk.W);
    } else {
      EXPECT_EQ(font.Size, kShrinkMinimumSize);
      // The text still overflows here, which shows that the minimum size wins over fitting.
      EXPECT_GT(testing::TextWidth(pages, shrunk), shrunk.W);
    }
  }
  const TextRun* count = FindText(pages, 0, "Page 1 of 1");
  ASSERT_TRUE(count);
  // This text is empty during layout, so a size below 12 proves that the font is chosen again once
  // the counts are known.
  EXPECT_LT(pages.Fonts.at(static_cast<size_t>(count->Font)).Size, 12);
  EXPECT_LE(testing::TextWidth(pages, *count), count->W);
}

TEST_F(ReportRun, LabelsRunAcrossColumnsThenDown) {
  std::vector<std::vector<Variant>> rows;
  // Seven labels in three columns fill two rows and leave one label in a third row, which has to
  // be closed without being full.
  for (int i = 1; i <= 7; ++i) rows.push_back({Variant("Label " + std::to_string(i))});
  MemTable labels({{"name", ftString}}, rows);
  pipes_.Add("lbl", &labels.Source);
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=lbl
page margins=10,10,10,10
band detail height=30 columns=3
  rect x=1 y=1 w=60 h=28 width=0.3
  text x=4 y=4 w=50 size=12 value=lbl.name
end
)",
                              "labels");
  // No column width is given, so the body is divided evenly: 210 mm less two margins of 10 is 190,
  // or 63.33 mm for each of three columns.
  double colWidth = 190.0 / 3 * kMm;
  const TextRun* l1 = FindText(pages, 0, "Label 1");
  const TextRun* l2 = FindText(pages, 0, "Label 2");
  const TextRun* l4 = FindText(pages, 0, "Label 4");
  const TextRun* l7 = FindText(pages, 0, "Label 7");
  ASSERT_TRUE(l1 && l2 && l4 && l7);
  EXPECT_NEAR(l2->X - l1->X, colWidth, 0.01);
  EXPECT_NEAR(l2->Y, l1->Y, 0.01);
  EXPECT_NEAR(l4->X, l1->X, 0.01);
  // Label 4 opens the second row, one band height of 30 mm down; label 7 opens the third, at 60
  // mm.
  EXPECT_NEAR(l4->Y - l1->Y, 30 * kMm, 0.01);
  EXPECT_NEAR(l7->Y - l1->Y, 60 * kMm, 0.01);
}

// Four variables restart with each group while one runs through the report. The two detail texts
// have opposite conditions, so exactly one prints per record.
TEST_F(ReportRun, VisibilityAndVariablesResetPerGroup) {
  MemTable t({{"kind", ftString}, {"amount", ftFloat}},
             {{Variant("A"), Variant(5.0)}, {Variant("A"), Variant(50.0)}, {Variant("A"), Variant(12.0)},
              {Variant("B"), Variant(3.0)}, {Variant("B"), Variant(30.0)}});
  pipes_.Add("t", &t.Source);
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=t
var sum kind=sum value=t.amount reset=k
var cnt kind=count reset=k
var lo kind=min value=t.amount reset=k
var hi kind=max value=t.amount reset=k
var all kind=sum value=t.amount
group k key=t.kind
  header height=6
    text w=40 value={'Kind ' + t.kind}
  end
  footer height=6
    text w=190 value={'n=' + cnt + ' sum=' + sum + ' min=' + lo + ' max=' + hi}
  end
end
band detail height=6
  text x=10 w=40 value={'big ' + t.amount} visible={t.amount > 10}
  text x=60 w=40 value={'small ' + t.amount} visible={not (t.amount > 10)}
end
band summary height=6 visible={all > 0}
  text w=60 value={'Total ' + all}
end
)",
                              "variables");
  // Group A has 5, 50 and 12: count 3, sum 67, smallest 5, largest 50. Group B has 3 and 30, sum
  // 33. The variable without a reset reaches 67 + 33 = 100 and makes the summary visible.
  std::vector<std::string> want = {"Kind A", "small 5", "big 50", "big 12",
                                   "n=3 sum=67 min=5 max=50", "Kind B", "small 3", "big 30",
                                   "n=2 sum=33 min=3 max=30", "Total 100"};
  EXPECT_EQ(PageTexts(pages, 0), want);
}

TEST_F(ReportRun, HooksHostFunctionsAndOverridesReachTheBands) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source);
  pipes_.Add("item", &s.Items.Source);
  int headers = 0;
  // At 6 percent, 10 gives 0.60, 20 gives 1.20, 5 gives 0.30, 7 gives 0.42 and 1.5 gives 0.09.
  report_.RegisterHostFunction("tax", [](std::span<const Variant> a) { return Variant(a[0].AsDouble() * 0.06); });
  // The handler sets the text of an element in the very band it is called for, so it must run
  // before that band is evaluated. The counter in the text shows one call for each header.
  report_.SetBeforeGenerate("inv.header", [&](const Band&) {
    ++headers;
    report_.SetElementText("caption", "Header " + std::to_string(headers));
  });
  // Set before the run and not by a handler, so the codes are missing from the whole first print.
  report_.SetElementVisible("code", false);
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=sales
group inv key=sales.invno
  header height=6
    text w=40 name=caption value='unchanged'
  end
end
band detail height=6
  text x=0 w=20 name=code value=sales.code
  text x=30 w=40 format='0.00' value={tax(sales.amount)}
end
)",
                              "hooks");
  std::vector<std::string> want = {"Header 1", "0.60", "1.20", "Header 2", "0.30",
                                   "Header 3", "0.42", "0.09"};
  EXPECT_EQ(PageTexts(pages, 0), want);
  // Reset forgets the overrides; a second run of the same object starts afresh.
  report_.SetBeforeGenerate("inv.header", nullptr);
  report_.Reset();
  RunAgain("hooks_again");
  auto texts = PageTexts(report_.Pages(), 0);
  ASSERT_GE(texts.size(), 2u);
  // The template's own caption is back, and the code hidden in the first run prints again.
  EXPECT_EQ(texts[0], "unchanged");
  EXPECT_EQ(texts[1], "A");
}

TEST_F(ReportRun, AnchoredFooterSitsAtTheBottomOfTheBody) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source);
  pipes_.Add("item", &s.Items.Source);
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=sales
page margins=10,10,10,10
group inv key=sales.invno newpage=yes
  footer height=20 atbottom=yes
    text w=60 value={'Total of ' + sales.invno}
  end
end
band detail height=6
  text w=20 value=sales.code
end
band pagefooter height=10
  text w=60 value='footer'
end
)",
                              "atbottom");
  // One page per invoice. The first group also asks for a new page, but the body is still empty,
  // so no blank page comes before it.
  ASSERT_EQ(pages.PageCount(), 3);
  const TextRun* total = FindText(pages, 0, "Total of INV1");
  ASSERT_TRUE(total);
  // The page is 297 mm high; less the margin of 10, the page footer of 10 and the group footer's
  // own 20, the top lies at 257 mm, however few lines the invoice has.
  EXPECT_NEAR(total->Y, (297 - 10 - 10 - 20) * kMm, 0.01);
  EXPECT_NE(FindText(pages, 2, "Total of INV3"), nullptr);
}

TEST_F(ReportRun, CancelPartWayWritesNothingAndKeepsTheOldFile) {
  Documents d;
  pipes_.Add("docs", &d.Lines.Source);
  // A complete print first, so there is an old file that the cancelled one could damage.
  Run(kDocuments, "cancel");
  std::ifstream in(pdf_, std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(in)), {});
  int seen = 0;
  report_.OnProgress = [&](int records, int) {
    seen = records;
    // False for the first time at the fifth of 80 records, in the middle of the first document.
    return records < 5;
  };
  EXPECT_FALSE(report_.Print());
  // A count above 5 would mean that the walk went on after being told to stop.
  EXPECT_EQ(seen, 5);
  std::ifstream again(pdf_, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(after, before);
  // Looks for leftovers too: a temporary file with another extension would fail here.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
}

TEST_F(ReportRun, MissingFieldIsAnErrorNamingTheTemplateLine) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source);
  report_.SetPipelines(&pipes_);
  report_.SetDevice(DeviceKind::PDFFile);
  report_.SetOutputFile(dir_ / "never.pdf");
  report_.SetTemplate(Template::FromText(
      "#tallobremo-report 1\nreport main=sales\nband detail height=5\n  text w=10 value=sales.code\n"
      "  text x=20 w=10 value=sales.nosuch\nend\n"));
  try {
    report_.Print();
    // Reached only when Print did not throw.
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Report template is not valid: line 5: field 'nosuch' not found in pipeline "
              "'sales'");
  }
  // Binding comes before the layout, so the error leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "never.pdf"));
  // From a file, the path is named.
  Template::FromText("#tallobremo-report 1\nreport main=sales\nband detail height=5\n  text w=10 value=nosuch.code\nend\n")
      .SaveFile(dir_ / "rep.rtm");
  report_.SetTemplateFile(dir_ / "rep.rtm");
  try {
    report_.Print();
    ADD_FAILURE();
  } catch (const EReportError& e) {
    // A template loaded from a file is named by its path, while one set in memory gets the general
    // wording above.
    EXPECT_EQ(std::string(e.what()), "Report file " + (dir_ / "rep.rtm") +
                                         " is not valid: line 4: unknown pipeline 'nosuch'");
  }
}

TEST_F(ReportRun, EmptyDataPrintsTitleAndSummaryOnOnePage) {
  // The field exists but there are no rows: binding succeeds and the walk over the records is
  // skipped.
  MemTable t({{"code", ftString}}, {});
  pipes_.Add("t", &t.Source);
  const PageSet& pages = Run(R"(#tallobremo-report 1
report main=t
band title height=10
  text w=80 size=14 value='Nothing to list'
end
band detail height=5
  text w=20 value=t.code
end
band summary height=6
  text w=80 value={'Records: ' + n}
end
var n kind=count
)",
                              "empty");
  ASSERT_EQ(pages.PageCount(), 1);
  // The count is 0 and not blank, as no record has updated the variable. It is declared after the
  // band that uses it, which must bind all the same.
  EXPECT_EQ(PageTexts(pages, 0), (std::vector<std::string>{"Nothing to list", "Records: 0"}));
}

TEST_F(ReportRun, CurrentRecordRangePrintsOnlyThatRecord) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source, PipelineRange::CurrentRecord);
  // Two steps from the first record lead to the third, code C. A report that started again with
  // First would print A.
  s.Lines.Data.Next();
  s.Lines.Data.Next();
  const PageSet& pages = Run("#tallobremo-report 1\nreport main=sales\nband detail height=5\n  text w=20 value=sales.code\nend\n", "cheque");
  EXPECT_EQ(PageTexts(pages, 0), std::vector<std::string>{"C"});
}

TEST_F(ReportRun, GroupHeaderKeepsWithItsFirstDetail) {
  // Group A fills the page to 17 mm above its bottom: B's header (10 mm) would fit there, its
  // first detail (10 mm) no longer would.
  std::vector<std::vector<Variant>> rows;
  // The body is 277 mm high. A's header and 25 details of 10 mm take 260, which leaves the 17 mm.
  for (int i = 0; i < 25; ++i) rows.push_back({Variant("A"), Variant(i)});
  for (int i = 0; i < 3; ++i) rows.push_back({Variant("B"), Variant(i)});
  MemTable t({{"g", ftString}, {"n", ftInteger}}, rows);
  pipes_.Add("t", &t.Source);
  // Runs both settings, so the test also shows that the header's place depends on the flag and not
  // on the page simply being full.
  for (const char* keep : {"yes", "no"}) {
    SCOPED_TRACE(keep);
    const PageSet& pages = Run(std::string(R"(#tallobremo-report 1
report main=t
page margins=10,10,10,10
group g key=t.g keepwithdetail=)") + keep + R"(
  header height=10
    text w=40 value={'Group ' + t.g}
  end
end
band detail height=10
  text x=10 w=40 value={t.g + t.n}
end
)",
                                std::string("keep_") + keep);
    ASSERT_EQ(pages.PageCount(), 2);
    bool kept = std::string(keep) == "yes";
    // B's header and first detail together need 20 mm. Kept together they both move to the second
    // page; otherwise the header stays behind on the first.
    EXPECT_EQ(FindText(pages, kept ? 1 : 0, "Group B") != nullptr, true);
    EXPECT_NE(FindText(pages, 1, "B0"), nullptr);
  }
}

TEST_F(ReportRun, BandStreamCarriesTypedValuesAndColumnsForSpreadsheets) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source);
  pipes_.Add("item", &s.Items.Source);
  report_.SetPipelines(&pipes_);
  report_.SetTemplate(Template::FromText(R"(#tallobremo-report 1
report main=sales
group inv key=sales.invno
  header height=6
    text w=40 bold name=inv value=sales.invno xlscol=1
  end
end
band detail height=6
  text x=10 w=20 value=sales.code xlscol=2
  text x=50 w=30 align=right format='#,0.00' value=sales.amount xlscol=3 xlsnumber
end
band pagefooter height=6
  text w=40 value={'Page ' + pageno()}
end
)"));
  ASSERT_TRUE(report_.Generate(true));
  const auto& bands = report_.Pages().Pages.at(0).Bands;
  ASSERT_EQ(bands.size(), 9u);  // 3 headers, 5 details, the page footer
  EXPECT_EQ(bands[0].Kind, BandKind::GroupHeader);
  // A group band carries the name of its group in the stream.
  EXPECT_EQ(bands[0].Name, "inv");
  EXPECT_TRUE(bands[0].Cells[0].Bold);
  EXPECT_EQ(bands[1].Kind, BandKind::Detail);
  const BandCell& amount = bands[1].Cells[1];
  // The value keeps its type from the dataset although the text beside it is formatted, so a
  // spreadsheet can store a number.
  EXPECT_EQ(amount.Value.VarType(), varDouble);
  EXPECT_EQ(amount.Value.AsDouble(), 10.0);
  EXPECT_EQ(amount.Text, "10.00");
  EXPECT_EQ(amount.Format, "#,0.00");
  EXPECT_EQ(amount.XlsCol, 3);
  EXPECT_TRUE(amount.XlsNumber);
  // Three headers and five details take indexes 0 to 7. The page footer comes last because it
  // prints when the page is finished.
  EXPECT_EQ(bands[8].Kind, BandKind::PageFooter);
  EXPECT_EQ(bands[8].Cells[0].Text, "Page 1");  // finished after the layout
}

TEST_F(ReportRun, ValidateBindsWithoutReadingData) {
  Sales s;
  pipes_.Add("sales", &s.Lines.Source);
  report_.SetPipelines(&pipes_);
  report_.SetTemplate(Template::FromText(
      "#tallobremo-report 1\nreport main=sales\nband detail height=5\n  text w=10 value={sales.code + tax(1)}\nend\n"));
  int scrolls = 0;
  // Replaces the look-up handler of Sales, so that any movement of the dataset is counted. Set
  // after construction, it does not see the First made there.
  s.Lines.Data.AfterScroll = [&](TDataSet&) { ++scrolls; };
  try {
    report_.Validate();
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "Report template is not valid: line 4: unknown function 'tax'");
  }
  // Registered in upper case but written in lower case in the template: function names match
  // without regard to case.
  report_.RegisterHostFunction("TAX", [](std::span<const Variant>) { return Variant(1); });
  EXPECT_NO_THROW(report_.Validate());
  // Covers both the failed and the successful check; neither may move the dataset.
  EXPECT_EQ(scrolls, 0);
}

}  // namespace
}  // namespace tb::report
