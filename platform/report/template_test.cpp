// Template files: the writer is deterministic (a file it wrote reads back and writes again byte
// for byte, comments and blank lines included), and every fault names its line.
#include "platform/report/template.h"

#include <gtest/gtest.h>

#include "platform/os/testtempdir.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/strutils.h"

namespace tb::report {
namespace {

// The text must stay exactly as the writer puts it out, with lower-case keywords, two blanks of
// indentation per block level and a final newline, or the byte-for-byte test fails. The model test
// reaches elements by index, so an element inserted in the middle of a band shifts its checks.
constexpr const char* kInvoice = R"(#tallobremo-report 1
# Invoices, one document per invoice number.
report units=mm passes=2 main=pDbOPR
page paper=A4 orientation=portrait margins=10,10,12,10
font default family='Liberation Sans' size=9
font big family='Liberation Serif' size=14 bold

var total kind=sum value=pDbOPR.total reset=doc
group doc key=pDbOPR.invno newpage=yes resetpageno
  header height=30 reprint=yes
    text x=0 y=0 w=120 h=6 font=big value=pDbprefer.coname   # the company
    text x=140 y=0 w=50 h=5 align=right value={'Page ' + grouppageno() + ' of ' + grouppagecount()}
    line x=0 y=28 w=190 h=0 width=0.8
  end
  footer height=20 atbottom=yes
    text x=150 y=2 w=40 h=5 align=right format='#,0.00;-#,0.00' value=total
    memo x=0 y=10 w=140 h=5 stretch value=pDbOPR.amtinwords
    # the total's box
    rect x=148 y=1 w=42 h=7 fill=#EEEEEE
  end
end
band detail height=5 columns=1
  text x=0 w=25 value=pDbOPR.code xlscol=1
  text x=30 w=80 value='It''s {literal}' visible={pDbOPR.total <> 0}
  text x=150 w=40 align=right format='#,0.00;-#,0.00' value=pDbOPR.total xlscol=6
end
# trailing comment of the file
)";

TEST(TemplateFile, SavedAndLoadedAgainIsByteIdentical) {
  Template t = Template::FromText(kInvoice);
  EXPECT_EQ(t.ToText(), kInvoice);
  Template again = Template::FromText(t.ToText());
  EXPECT_EQ(again.ToText(), kInvoice);
  // Equal trees also mean equal attribute forms and comment placement; Statement's comparison
  // leaves only the line numbers out.
  EXPECT_EQ(again.Doc, t.Doc);
}

TEST(TemplateFile, ModelReadsLengthsFontsGroupsAndBands) {
  Template t = Template::FromText(kInvoice);
  EXPECT_EQ(t.Passes, 2);
  EXPECT_EQ(t.MainPipeline, "pDbOPR");
  EXPECT_NEAR(t.Page.Width, 595.28, 0.01);
  // Margins come as left, top, right, bottom, so the last value of 10,10,12,10 is meant: 10 mm *
  // 72 / 25.4 = 28.35 points.
  EXPECT_NEAR(t.Page.Bottom, 10 * 72 / 25.4, 0.001);
  ASSERT_EQ(t.Groups.size(), 1u);
  EXPECT_TRUE(t.Groups[0].ResetPageNo);
  ASSERT_TRUE(t.Groups[0].Header);
  EXPECT_TRUE(t.Groups[0].Header->Reprint);
  EXPECT_TRUE(t.Groups[0].Footer->AtBottom);
  // This element says only font=big, so its family and weight must come from the font statement of
  // that name.
  const Element& coname = t.Groups[0].Header->Elements[0];
  EXPECT_EQ(coname.Font.Family, "Liberation Serif");
  EXPECT_TRUE(coname.Font.Bold);
  EXPECT_NEAR(coname.W, 120 * 72 / 25.4, 0.001);
  ASSERT_TRUE(t.Detail);
  EXPECT_EQ(t.Detail->Elements[2].Alignment, Align::Right);
  EXPECT_EQ(t.Detail->Elements[2].XlsCol, 6);
  EXPECT_TRUE(t.Groups[0].Footer->Elements[1].Stretch);
  // The comment line between memo and rect is no element, so the rect is the footer's third one,
  // index 2.
  EXPECT_TRUE(t.Groups[0].Footer->Elements[2].Filled);
  EXPECT_EQ(t.Groups[0].Footer->Elements[2].Fill, 0xEEEEEEu);
  // Neither band has a name attribute: a group's block is found as group name, dot, keyword, and a
  // top-level band by its kind, in any case.
  EXPECT_NE(t.FindBand("doc.header"), nullptr);
  EXPECT_NE(t.FindBand("DETAIL"), nullptr);
}

TEST(TemplateFile, WriterQuotesValuesThatCannotStayBare) {
  Template t = Template::FromText("#tallobremo-report 1\nfont default family=Arial\n");
  // The attribute keeps the Bare form it was read with, so the writer itself has to notice the
  // blanks and switch to quotes. ToText reads Doc alone, so the edit shows without a Compile.
  t.Doc.Statements[0].Attrs[0].Value = "Times New Roman";
  t.Doc.Statements[0].Attrs.push_back({"size", "10", AttrForm::Bare});
  EXPECT_EQ(t.ToText(), "#tallobremo-report 1\nfont default family='Times New Roman' size=10\n");
  // Quoting cannot help here, because a statement is one line and the reader would end it at the
  // line feed; the writer throws instead.
  t.Doc.Statements[0].Attrs[0].Value = "two\nlines";
  EXPECT_THROW(t.ToText(), EReportError);
}

TEST(TemplateFile, NonAsciiTextIsUtf8OnDiskAnd1252InMemory) {
  std::string text = "#tallobremo-report 1\nband title height=5\n  text w=20 value='Caf\xC3\xA9 \xE2\x82\xAC'\nend\n";
  Template t = Template::FromText(text);
  // The accented letter goes from two bytes (C3 A9) to one (E9), and the euro sign from three (E2
  // 82 AC) to one (80). Attrs[1] is value, since w comes first.
  EXPECT_EQ(t.Doc.Statements[0].Children[0].Attrs[1].Value, "Caf\xE9 \x80");
  EXPECT_EQ(t.ToText(), text);
}

// One faulty text, the 1-based line its error must name, and a piece of the message that tells
// this fault from others on the same line.
struct BadTemplate {
  const char* Text;
  int Line;
  const char* Fragment;
};

TEST(TemplateFile, EveryFaultNamesItsLine) {
  const BadTemplate cases[] = {
      {"", 1, "empty"},
      {"report units=mm\n", 1, "first line"},
      {"#tallobremo-report 2\n", 1, "version"},
      {"#tallobremo-report 1\nreport units=yards\n", 2, "units"},
      {"#tallobremo-report 1\n\nband detail height=5\n  text value='open\nend\n", 4, "not closed"},
      {"#tallobremo-report 1\nband detail height=5\n  text value={a + {b}\nend\n", 3, "braces"},
      {"#tallobremo-report 1\nband detail height=5\n", 2, "'end' missing"},
      {"#tallobremo-report 1\nend\n", 2, "without a block"},
      {"#tallobremo-report 1\nband detail height=5\n  text w=5 colour=red\nend\n", 3, "unknown attribute 'colour'"},
      {"#tallobremo-report 1\nband detail height=5\n  text value={1 +}\nend\n", 3, "value expected"},
      {"#tallobremo-report 1\nband detail height=5\n  picture x=1\nend\n", 3, "unknown element"},
      {"#tallobremo-report 1\nband middle height=5\nend\n", 2, "unknown band"},
      {"#tallobremo-report 1\nband detail height=5\nend\nband detail height=5\nend\n", 4, "twice"},
      {"#tallobremo-report 1\ngroup g\nend\n", 2, "needs a key"},
      {"#tallobremo-report 1\nvar v kind=sum value=1 reset=nogroup\n", 2, "unknown group"},
      {"#tallobremo-report 1\npage paper=B9\n", 2, "unknown paper"},
      {"#tallobremo-report 1\nband detail height=5\n  text x=abc\nend\n", 3, "must be a number"},
      {"#tallobremo-report 1\nband detail height=5\n  memo h=5 value=1\nend\n", 3, "needs a width"},
      {"#tallobremo-report 1\nband detail height=5\n  memo w=5 shrink value=1\nend\n", 3, "shrinks"},
      {"#tallobremo-report 1\nband detail height=5\n  text shrink value=1\nend\n", 3, "shrinks"},
      {"#tallobremo-report 1\nband detail height=5 height=6\nend\n", 2, "given twice"},
      {"#tallobremo-report 1\nwidget x=1\n", 2, "unknown statement"},
      {"#tallobremo-report 1\n# a\rb\n", 2, "carriage return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      Template::FromText(c.Text);
      // ADD_FAILURE records the miss without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Line(), c.Line);
      EXPECT_NE(std::string(e.what()).find(c.Fragment), std::string::npos) << e.what();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.Line) + ": ", 0), 0u);
    }
  }
}

TEST(TemplateFile, LoadNamesThePathInUpperCase) {
  TTestTempDir dir;
  // This has to run before the first SaveFile, while the directory holds no such file.
  try {
    Template::LoadFile(dir / "repinv.rtm");
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "Report file " + (dir / "repinv.rtm") + " not found");
  }
  Template t = Template::FromText(kInvoice);
  t.SaveFile(dir / "repinv.rtm");
  // Names compare without regard to case.
  EXPECT_EQ(Template::LoadFile(dir / "REPINV.RTM").ToText(), kInvoice);
  // FromText would refuse the bad element, so a valid template is parsed first and the fault is
  // then put into its Doc.
  Template bad = Template::FromText("#tallobremo-report 1\nband detail height=5\nend\n");
  // The added statement's own Line stays 0. The 3 expected below comes from reading the saved
  // file: header line, band, then this text.
  bad.Doc.Statements[0].Children.push_back(Statement{.Keyword = "text", .Attrs = {{"x", "zz", AttrForm::Bare}}});
  bad.SaveFile(dir / "bad.rtm");
  try {
    Template::LoadFile(dir / "bad.rtm");
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "Report file " + (dir / "bad.rtm") +
                                         " is not valid: line 3: 'x' must be a number from 0 to "
                                         "10000, not 'zz'");
  }
}

}  // namespace
}  // namespace tb::report
