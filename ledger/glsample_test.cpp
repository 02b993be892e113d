// The sample chart on a real company: the 116 accounts with their names, the preferences'
// default accounts and the depreciation links, written all or nothing.
#include "ledger/glsample.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"

namespace tb::ledger {
namespace {

// Gives the tests short lookups that return stored values as text, so record numbers and names are
// compared as strings.
class GlSampleTest : public TCompanyTest {
 protected:
  // Column and code are spliced into the SQL as they stand, so a code holding a quote would break
  // the statement. A code without a row gives an empty string, which the replacement test uses to
  // show that an account is gone.
  std::string Of(const std::string& glcode, const std::string& column) {
    return Company().Scalar("select " + column + " from glac where glcode='" + glcode + "'");
  }
  std::string RecordOf(const std::string& glcode) { return Of(glcode, "record"); }
  std::string Prefer(const std::string& column) { return Company().Scalar("select " + column + " from prefer"); }
  // Every account row as text, in code order, to compare a chart before and after.
  std::string ChartImage() {
    std::string image;
    auto q = NewQuery();
    SetQuerySql(*q, "select * from glac order by glcode");
    q->Open();
    for (; !q->Eof(); q->Next()) {
      // The record number is part of the image, so an account deleted and inserted again under a
      // new number would show up as a change even with the same code and name.
      for (const char* column : {"record", "glcode", "glname", "gltype", "fincategory", "finorder", "fadepnrecno"})
        image += q->FieldByName(column)->AsString() + "|";
      image += "\n";
    }
    return image;
  }
};

TEST_F(GlSampleTest, AnEmptyChartGetsTheSampleWithItsDefaultsAndLinks) {
  Company().Exec("delete from glac");
  ASSERT_TRUE(SampleChartAllowed());
  WriteSampleChart();

  EXPECT_EQ(Company().RowCount("glac"), 116);
  // The 56 BS and 57 PL accounts, with the RE, DL and CL accounts below, make up the 116.
  EXPECT_EQ(Company().Scalar("select count(*) from glac where gltype='BS'"), "56");
  EXPECT_EQ(Company().Scalar("select count(*) from glac where gltype='PL'"), "57");
  EXPECT_EQ(Company().Scalar("select glcode from glac where gltype='RE'"), "06050");
  EXPECT_EQ(Company().Scalar("select glcode from glac where gltype='DL'"), "DL");
  EXPECT_EQ(Company().Scalar("select glcode from glac where gltype='CL'"), "CL");
  EXPECT_EQ(Of("06100", "glname"), "Proprietor's Current Account");
  EXPECT_EQ(Of("DL", "glname"), "Debtors' Control Account");

  EXPECT_EQ(Company().Scalar("select count(*) from glac where fadepnrecno>0"), "14");
  // A link holds the record number of the other account, not its code, so the expected value has
  // to be looked up.
  EXPECT_EQ(Of("01000", "fadepnrecno"), RecordOf("02000"));
  EXPECT_EQ(Of("01700", "fadepnrecno"), RecordOf("02700"));
  // The sample's insert does not name fadepnrecno, so -1 is what the column holds when no link was
  // set; the count above leaves such rows out by asking for values over 0.
  EXPECT_EQ(Of("01050", "fadepnrecno"), "-1");
  EXPECT_EQ(Of("01800", "fadepnrecno"), "-1");

  // Fourteen columns share eleven codes: 03100 alone serves the two bank and the two cash columns.
  const std::pair<const char*, const char*> defaults[] = {
      {"defsales", "07000"},     {"defsalesretn", "07150"},   {"defbcharge", "10150"},
      {"defrcvbank", "03100"},   {"defpaybank", "03100"},     {"defcashsale", "03100"},
      {"defcashpur", "03100"},   {"defpurchases", "09050"},   {"defpurchasesretn", "09070"},
      {"defdiscallowed", "10355"}, {"defdiscrcv", "10360"},   {"defdrctrl", "DL"},
      {"defcrctrl", "CL"},       {"defroundingadj", "11255"},
  };
  for (const auto& [column, glcode] : defaults) EXPECT_EQ(Prefer(column), RecordOf(glcode)) << column;
}

TEST_F(GlSampleTest, TheSampleReplacesAnExistingChart) {
  Company().Exec("delete from glac");
  Company().Exec("insert into glac (glcode, glname, gltype) values ('OLD1', 'Old account', 'BS')");
  WriteSampleChart();
  // Exactly 116 shows that the old account was replaced and not added to, which would give 117.
  EXPECT_EQ(Company().RowCount("glac"), 116);
  EXPECT_EQ(RecordOf("OLD1"), "");
}

TEST_F(GlSampleTest, AFailureHalfWayLeavesTheOldChartAsItWas) {
  Company().Exec("delete from glac");
  // The doubled quotes store a name with real apostrophes, so the comparison also covers text that
  // needs escaping.
  Company().Exec("insert into glac (glcode, glname, gltype, fincategory) values ('OLD1', 'Old ''one''', 'BS', 'CA')");
  Company().Exec("insert into glac (glcode, glname, gltype, fincategory) values ('OLD2', 'Old two', 'RE', 'SF')");
  // Points a preference at an old account, so the test can check that this reference survives
  // together with the chart.
  Company().Exec("update prefer set defsales=" + RecordOf("OLD1"));
  const std::string before = ChartImage();
  const std::string sales = Prefer("defsales");

  EXPECT_THROW(WriteSampleChart([](size_t written) {
                 // Throws after the 58th of 116 inserts. By then the old chart is deleted and half
                 // the sample is in, while the preferences and links have not been reached, so
                 // only a rollback can bring the old rows back.
                 if (written == 58) throw std::runtime_error("disk full");
               }),
               std::runtime_error);

  EXPECT_EQ(ChartImage(), before);
  EXPECT_EQ(Prefer("defsales"), sales);
}

TEST_F(GlSampleTest, TheSampleIsOfferedOnlyWhileNoPostingExists) {
  EXPECT_TRUE(SampleChartAllowed());
  // A single posting is enough to close the offer; the first expectation shows that the fixture
  // starts with an empty ledger.
  Company().Exec("insert into gledger (glrecno, debit) values (1, 10.00)");
  EXPECT_FALSE(SampleChartAllowed());
}

}  // namespace
}  // namespace tb::ledger
