// The list templates' generator: the same catalogue gives the same bytes; a faulty row is named
// by its line; groups, new-page rules, title lines, caption expressions and totals come out as
// the catalogue says, and columns that do not fit across the page are refused.
#include "reports/rtmgen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/report/template.h"

namespace tb {
namespace {

// Binary mode keeps the line endings as stored; the generator strips a trailing '\r' itself. If
// the path does not open, the text is empty, no template comes out and the count of 73 below
// fails.
std::string Catalogue() {
  std::ifstream in(TB_TEMPLATE_CATALOG, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An accepted catalogue gives an empty string, in which no wanted text is found, so a row that
// wrongly passes fails its case.
std::string Fault(const std::string& catalogue) {
  try {
    GenerateListTemplates(catalogue);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(ListTemplateGenerator, SameCatalogueSameBytesAndEveryTemplateParses) {
  const auto a = GenerateListTemplates(Catalogue());
  EXPECT_EQ(a, GenerateListTemplates(Catalogue()));
  // Adding or dropping a catalogue template changes this count, and with it the total of 101 in
  // the shipped templates' test.
  EXPECT_EQ(a.size(), 73u);
  for (const auto& [name, text] : a) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(report::Template::FromText(text));
  }
}

TEST(ListTemplateGenerator, FaultyRowsAreNamedByLine) {
  const struct {
    const char* Catalogue;
    const char* Want;
  } cases[] = {
      {"# c\nrepx.rtm\tportrait\n", "line 2"},
      {"repx.rtm\tportrait\tpDbtb\tT\t\tbal\tBalance\twide\t\t\t1\n", "line 1: width"},
      {"repx.rtm\tportrait\tpDbtb\tT\t\tbal\tBalance\t30\t\tyes\t1\n", "line 1: a total column"},
      {"repx.rtm\tsideways\tpDbtb\tT\t\tbal\tBalance\t30\t\t\t1\n", "line 1: repx.rtm needs"},
      {"repx.rtm\tportrait\tpDbtb\tT\tglcode newpage\tbal\tBalance\t30\t\t\t1\n", "newpage="},
      {"repx.rtm\tportrait\tpDbtb\tT\t\tglname\tName\t150\t\t\t1\n"
       "repx.rtm\t\t\t\t\tbal\tBalance\t41\t\t\t2\n", "191 mm, the page has 190 mm"},
  };
  for (const auto& c : cases) EXPECT_NE(Fault(c.Catalogue).find(c.Want), std::string::npos) << c.Catalogue;
}

// The second row leaves its template cells empty and keeps the first row's. Its memo starts at
// x=30, after the 30 mm debit column, and prints 40 - 2 = 38 mm wide because of the gap.
TEST(ListTemplateGenerator, GroupsRulesTitlesCaptionsAndTotals) {
  const auto out = GenerateListTemplates(
      "repx.rtm\tlandscape size=8\tpDbglgr\tGeneral Ledger|str2\tglcode+glname newpage=pDbrepctrl.bool1;batchno"
      "\tdebit\t={'Dr ' + pDbrepctrl.sstr1}\t30\t#,0.00\tyes\t3\n"
      "repx.rtm\t\t\t\t\t{if(pDbrepctrl.bool2,pDbglgr.desc,pDbglgr.sdesc)}\tText\t40\tmemo\t\t4\n");
  const std::string& t = out.at("repx.rtm");
  // A wanted text ending in a newline also proves that nothing follows: group g1 has no newpage
  // rule.
  for (const char* want :
       {"orientation=landscape", "size=8\n", "value='General Ledger'", "value=pDbrepctrl.str2",
        "group g0 key=pDbglgr.glcode newpage=pDbrepctrl.bool1", "value=pDbglgr.glname",
        "group g1 key=pDbglgr.batchno\n", "var g0t0 kind=sum value=pDbglgr.debit reset=g0",
        "var g1t0 kind=sum value=pDbglgr.debit reset=g1", "var tot0 kind=sum value=pDbglgr.debit reset=report",
        "value={'Dr ' + pDbrepctrl.sstr1}",
        "memo x=30 w=38 h=5 stretch value={if(pDbrepctrl.bool2,pDbglgr.desc,pDbglgr.sdesc)} xlscol=4",
        "value=g0t0 xlscol=3", "value=tot0 xlscol=3", "'Grand Total'"})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  // Parsing shows that the pieces found above also form one valid template.
  const report::Template parsed = report::Template::FromText(t);
  EXPECT_EQ(parsed.Groups.size(), 2u);
  EXPECT_EQ(parsed.MainPipeline, "pDbglgr");
}

}  // namespace
}  // namespace tb
