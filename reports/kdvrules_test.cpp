// The ad-hoc query rules over a real company: the INTO targets as the engine parses them, a test
// run whose changes are undone, a real run's rows, the export file name, the proposed query
// names, and a result exported to a workbook read back by an independent reader.
#include "reports/kdvrules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/report/datasetxlsx.h"
#include "platform/report/testing/xlsxread.h"

namespace tb {
namespace {

// A name already ending in .xls, in either case, keeps its folder and only the file part is put in
// capitals. With another extension, or none, the folder is dropped too: C:\OUT\DATA.TXT gives
// plain DATA.XLS.
TEST(KdvExportFileNameTest, AnyOtherExtensionBecomesTheBareNameWithXls) {
  EXPECT_EQ(KdvExportFileName("C:\\OUT\\DATA.TXT"), "DATA.XLS");
  EXPECT_EQ(KdvExportFileName("C:\\OUT\\DATA.XLS"), "C:\\OUT\\DATA.XLS");
  EXPECT_EQ(KdvExportFileName("c:\\out\\data.xls"), "c:\\out\\DATA.XLS") << "the folder keeps its case";
  EXPECT_EQ(KdvExportFileName("/tmp/Out/data.xls"), "/tmp/Out/DATA.XLS");
  EXPECT_EQ(KdvExportFileName("report"), "REPORT.XLS");
}

class KdvRulesTest : public TCompanyTest {};

TEST_F(KdvRulesTest, IntoTargetsAreCheckedAsTheEngineParsesThem) {
  struct Case {
    const char* Script;
    bool Allowed;
  };
  // The scripts that a plain search for "into" would judge wrongly: the word inside a text
  // literal, a target after a line break and tab, a quoted target, and a bad target in the second
  // statement only. An insert names its target with "into" as well, so glac is refused there.
  const Case cases[] = {
      {"select * into zzsales from glac", true},
      {"select glcode into ZZcodes from glac; select * from glac", true},
      {"select * from glac where glname='put into sales'", true},
      {"update glac set glname=glname where 1=0", true},
      {"select * into sales2 from glac", false},
      {"select *\ninto\tsales from glac", false},
      {"select * into \"sales\" from glac", false},
      {"select * into zzok from glac; select * into sales3 from glac", false},
      {"insert into glac (glcode) values ('X')", false},
  };
  // An empty answer means the script is allowed; otherwise the answer is the message to show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    EXPECT_EQ(KdvScriptCheck(c.Script), c.Allowed ? "" : SKdvIntoNotZz);
  }
  EXPECT_EQ(KdvScriptCheck("  \n "), "Field cannot be blank");
  // The names come from allowed and refused scripts alike, so a check that ran a script to judge
  // it would be caught by the file left behind.
  for (const char* table : {"zzsales", "sales2", "zzcodes", "sales3"})
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/" + table + ".dat")) << table << ": the check makes no table";
}

TEST_F(KdvRulesTest, ATestRunChangesNothingAndARealRunDoes) {
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH')");
  Company().Exec("insert into glac (glcode, glname) values ('2000', 'BANK')");
  auto q = NewQuery();
  // The last argument asks for a test run. The count is still that of the rows the update touched,
  // 2, though the next query finds none of them changed.
  EXPECT_EQ(RunKdvScript(*q, "update glac set glname='CHANGED'", true), 2);
  EXPECT_EQ(Company().Scalar("select count(*) from glac where glname='CHANGED'"), "0");
  // Made outside the test run with the two rows of glac, so the insert undone below must leave 2
  // and not 3.
  Company().Exec("select glcode into zzkept from glac");
  EXPECT_GT(RunKdvScript(*q, "select glcode into zzcopy from glac; insert into zzkept (glcode) values ('3')", true), 0);
  EXPECT_EQ(Company().Scalar("select count(*) from zzkept"), "2") << "a table there before stays, unchanged";
  EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/zzcopy.dat")) << "the test's table is dropped";
  EXPECT_THROW(RunKdvScript(*q, "select glcode into zzok from glac; select * into glcopy from zzok", false),
               std::exception)
      << "a refused target is stopped at run time too";
  // A select returns its row count and leaves the query open on the result, so it is closed before
  // the next script.
  EXPECT_EQ(RunKdvScript(*q, "select glcode, glname from glac order by glcode", false), 2);
  EXPECT_TRUE(q->Active());
  q->Close();
  // No matching row is a plain 0, not an error.
  EXPECT_EQ(RunKdvScript(*q, "select glcode from glac where glcode='none'", false), 0);
  EXPECT_EQ(RunKdvScript(*q, "update glac set glname='CHANGED' where glcode='1000'", false), 1);
  EXPECT_EQ(Company().Scalar("select glname from glac where glcode='1000'"), "CHANGED");
}

TEST_F(KdvRulesTest, NewQueryNamesTakeTheFirstFreeNumberUpToTen) {
  EXPECT_EQ(NewKdvQueryName(), "New Query 1");
  // Leaves a gap at 3, which must be taken before the 5 that follows the highest number in use.
  for (int n : {1, 2, 4})
    Company().Exec("insert into kdvcmd (name, script) values ('New Query " + std::to_string(n) + "', 'x')");
  EXPECT_EQ(NewKdvQueryName(), "New Query 3");
  for (int n : {3, 5, 6, 7, 8, 9, 10})
    Company().Exec("insert into kdvcmd (name, script) values ('New Query " + std::to_string(n) + "', 'x')");
  // With all ten numbers in use the search stops and gives the tenth name again, so the proposed
  // name is not sure to be free.
  EXPECT_EQ(NewKdvQueryName(), "New Query 10");
}

TEST_F(KdvRulesTest, TheResultGoesToAWorkbookWithTitlesDatesAndTruths) {
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH')");
  auto q = NewQuery();
  // One glac row gives one result row with a text, a date, two truth values and a decimal. The
  // check is an ASSERT because the export needs this open result.
  ASSERT_EQ(RunKdvScript(*q,
                         "select glcode, cast('2024-03-05' as date) as day, True as yes, False as no, "
                         "cast(1234.5 as decimal(12,2)) as amt from glac",
                         false),
            1);
  const std::string path = Company().DataDir() + "/KDVEXP.XLS";
  ExportDataSetToXlsx(*q, path);
  q->Close();
  // The reader goes by the extension: the same bytes under an .xlsx name.
  std::filesystem::copy_file(path, path + "x.xlsx");
  // Keyed "row:column", both from 1, with the titles in row 1 and the data from row 2. A cell
  // absent from the workbook reads as a blank one and fails its comparison.
  std::map<std::string, report::testing::XlsxCell> cells;
  for (const auto& c : report::testing::ReadXlsxCells(path + "x.xlsx"))
    cells[std::to_string(c.Row) + ":" + std::to_string(c.Col)] = c;
  EXPECT_EQ(cells["1:1"].Value, "glcode");
  EXPECT_EQ(cells["1:2"].Value, "day");
  EXPECT_EQ(cells["2:1"].Value, "1000");
  // The date must arrive as a real date cell: its value is separate from the format that shows it
  // day first.
  EXPECT_EQ(cells["2:2"].Type, 'd');
  EXPECT_EQ(cells["2:2"].Value, "2024-03-05");
  EXPECT_EQ(cells["2:2"].Format, "dd/mm/yyyy");
  EXPECT_EQ(cells["2:3"].Value, "True");
  EXPECT_EQ(cells["2:4"].Value, "False");
  // The cell holds the bare number; the second decimal and the thousands comma come from the
  // format alone.
  EXPECT_EQ(cells["2:5"].Value, "1234.5");
  EXPECT_EQ(cells["2:5"].Format, "#,##0.00");
}

}  // namespace
}  // namespace tb
