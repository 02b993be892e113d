// Memo placeholders: the reminder letter's stored body ("&odamt" and its kin) filled from the
// data as the memo prints, longest words first, never inside a longer word, case kept; a memo
// without fills prints its text as stored; a fill without a word is refused with its line.
#include "platform/report/memofill.h"

#include <gtest/gtest.h>

#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"

namespace tb::report {
namespace {

using testing::MemTable;

constexpr const char* kLetter = R"(#tallobremo-report 1
report main=rmd
band detail height=30
  text x=0 w=100 value=rmd.arpname
  memo name=body x=0 y=6 w=150 h=5 stretch value=pref.rmdtext fill.odamt={format('#,0.00', rmd.odamt)} fill.odbydays=days fill.odbyamt='(none)'
  text x=0 y=14 w=100 value='Yours faithfully'
end
var days kind=max value=60
)";

TEST(MemoPlaceholders, TheLettersWordsAreFilledFromTheDataOfEachRecord) {
  MemTable rmd({{"arpname", ftString}, {"odamt", ftFloat}},
               {{Variant("Kedai Runcit Ali"), Variant(1234.5)}, {Variant("Syarikat Baru"), Variant(88.0)}});
  MemTable pref({{"rmdtext", ftString}},
                {{Variant("&odamt by &odbydays (&odbyamt) &ODAMT &odamtx &odamt.")}});
  PipelineRegistry pipes;
  pipes.Add("rmd", &rmd.Source);
  pipes.Add("pref", &pref.Source);
  Report r;
  r.SetPipelines(&pipes);
  r.SetTemplate(Template::FromText(kLetter));
  ASSERT_TRUE(r.Generate(true));
  auto texts = testing::PageTexts(r.Pages(), 0);
  std::vector<std::string> expected = {
      "Kedai Runcit Ali",
      "1,234.50 by 60 ((none)) &ODAMT &odamtx 1,234.50.",
      "Yours faithfully",
      "Syarikat Baru",
      "88.00 by 60 ((none)) &ODAMT &odamtx 88.00.",
      "Yours faithfully"};
  EXPECT_EQ(texts, expected);
  // The spreadsheet gets the filled text too.
  EXPECT_EQ(r.Pages().Pages[0].Bands[0].Cells[1].Value.AsString(), expected[1]);
}

TEST(MemoPlaceholders, FillsBelongToMemosAndNeedAWord) {
  auto parse = [](const char* line) {
    return Template::FromText(std::string("#tallobremo-report 1\nband detail height=5\n  ") + line + "\nend\n");
  };
  EXPECT_NO_THROW(parse("memo w=50 value='x' fill.a='1'"));
  EXPECT_THROW(parse("text w=50 value='x' fill.a='1'"), ETemplateError);
  EXPECT_THROW(parse("memo w=50 value='x' fill.a-b='1'"), ETemplateError);
  EXPECT_THROW(parse("memo w=50 value='x' fill.a"), ETemplateError);
}

}  // namespace
}  // namespace tb::report
