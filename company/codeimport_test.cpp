// Code imports on a real company: the export line parser as a table, both dialects into the
// master tables (updates, not duplicates; existing accounts keep their type; a file that fails
// part-way leaves nothing of itself), and the e-invoice lists loaded from the shipped code
// lists, keeping existing records and their links.
#include "company/codeimport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "app/data/testing/companyfixture.h"
#include "app/schema/codetables.h"
#include "platform/os/cp1252.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

TEST(ExportLineTest, FieldsAsTheExportWritesThem) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"A001,AH CHONG TRADING,Mr Ah,03-1234", {"A001", "AH CHONG TRADING", "Mr Ah", "03-1234"}},
      {"\"A002\",\"LEE, TAN & CO\",x", {"A002", "LEE, TAN & CO", "x"}},
      {"\"A003\";next", {"A003", "next"}},  // the character after a closing quote separates
      {"A004,name,", {"A004", "name"}},     // an empty last field is no field
      {"A005,,c", {"A005", "", "c"}},
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseExportLine(c.line), c.fields) << c.line;
}

TEST(EinvoiceLineTest, CodeNameAndBarLines) {
  TCodeLine l;
  ASSERT_TRUE(ParseCodeNameLine("MYS   Malaysia X", l));
  EXPECT_EQ(l.Code, "MYS");
  EXPECT_EQ(l.Name, "Malaysia X");
  EXPECT_FALSE(ParseCodeNameLine("NONAME", l));
  EXPECT_FALSE(ParseCodeNameLine("CODE    ", l));
  ASSERT_TRUE(ParseBarLine("KGM|kilogram|weight", l));
  EXPECT_EQ(l.Description, "weight");
  ASSERT_TRUE(ParseBarLine("EA|each", l));
  EXPECT_EQ(l.Description, "");
  ASSERT_TRUE(ParseBarLine("X|y|a|b", l));
  EXPECT_EQ(l.Description, "ab");
  EXPECT_EQ(ImportedCountText(1234), "1,234 records imported");
  EXPECT_EQ(ImportedCountText(1), "1 record imported");
}

class CodeImportTest : public TCompanyTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = files_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  TTestTempDir files_;
};

TEST_F(CodeImportTest, SecondDialectDebtorsFillTheirFieldsAndLeaveTheAddressAlone) {
  Company().Exec("insert into ardata (arpcode, arpname, arpadd1) values ('D100', 'OLD NAME', 'No 1, Jalan Ampang')");
  const std::string path =
      Write("dr.csv", "code,name,contact,tel,fax\r\nD100,AH CHONG'S TRADING,Mr Ah,03-1111,03-2222\r\n"
                      "D200,\"LEE, TAN & CO\",Ms Lee,03-3333,\r\n,no code,x,y,z\r\n");
  EXPECT_EQ(ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path), 4);
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D100'"), "AH CHONG'S TRADING");
  EXPECT_EQ(Company().Scalar("select arpcp from ardata where arpcode='D100'"), "Mr Ah");
  EXPECT_EQ(Company().Scalar("select arptel1 from ardata where arpcode='D100'"), "03-1111");
  EXPECT_EQ(Company().Scalar("select arpfax from ardata where arpcode='D100'"), "03-2222");
  EXPECT_EQ(Company().Scalar("select arpadd1 from ardata where arpcode='D100'"), "No 1, Jalan Ampang");
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D200'"), "LEE, TAN & CO");
  const std::string before = Company().Scalar("select count(*) from ardata");
  ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path);
  EXPECT_EQ(Company().Scalar("select count(*) from ardata"), before) << "a second import adds nothing";
}

TEST_F(CodeImportTest, AFileThatFailsPartWayLeavesItsTableAsItWas) {
  Company().Exec("insert into ardata (arpcode, arpname) values ('D100', 'OLD NAME')");
  const std::string before = Company().Scalar("select count(*) from ardata");
  const std::string path = Write("dr.csv", "code,name,contact,tel,fax\r\nD100,NEW NAME,a,b,c\r\nD101,ONE,a,b,c\r\n"
                                           "D102,TWO,a,b,c\r\nD103,THREE,a,b,c\r\n");
  // The progress of the fifth line fails: the rows of lines 2 to 4 are written by then.
  EXPECT_THROW(ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path,
                                [](int line, int) {
                                  if (line == 5) throw std::runtime_error("stopped");
                                }),
               std::runtime_error);
  EXPECT_EQ(Company().Scalar("select count(*) from ardata"), before);
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D100'"), "OLD NAME");
  EXPECT_EQ(ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path), 5) << "the file again, whole";
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D103'"), "THREE");
}

TEST_F(CodeImportTest, FirstDialectJoinsTheLastAddressLines) {
  const std::string head = "h1\r\nh2\r\nh3\r\nh4\r\n";
  const std::string path = Write("cr.csv", head + "C1,SUPPLIER ONE,x,Mr A,Lot 1,Jalan 2,Kuala Lumpur,Malaysia,03-1,03-2\r\n"
                                                  "C2,SUPPLIER TWO,x,Mr B,Lot 3,Jalan 4,Ipoh,,05-1,05-2\r\n");
  EXPECT_EQ(ImportExportFile(TExportKind::Creditors, TExportDialect::First, path), 6);
  EXPECT_EQ(Company().Scalar("select arpadd3 from apdata where arpcode='C1'"), "Kuala Lumpur, Malaysia");
  EXPECT_EQ(Company().Scalar("select arpadd3 from apdata where arpcode='C2'"), "Ipoh");
  EXPECT_EQ(Company().Scalar("select arpcp from apdata where arpcode='C2'"), "Mr B");
}

TEST_F(CodeImportTest, ExistingAccountsKeepTheirTypeNewOnesAreBalanceSheet) {
  Company().Exec("insert into glac (glcode, glname, gltype, fincategory) values ('RE1', 'Retained', 'RE', 'XX')");
  const std::string path = Write("gl.csv", "code,name\r\nRE1,Retained Earnings\r\nNEW1,New Account\r\n");
  ImportExportFile(TExportKind::Gl, TExportDialect::Second, path);
  EXPECT_EQ(Company().Scalar("select glname from glac where glcode='RE1'"), "Retained Earnings");
  EXPECT_EQ(Company().Scalar("select gltype from glac where glcode='RE1'"), "RE");
  EXPECT_EQ(Company().Scalar("select fincategory from glac where glcode='RE1'"), "XX");
  EXPECT_EQ(Company().Scalar("select gltype from glac where glcode='NEW1'"), "BS");
  EXPECT_EQ(Company().Scalar("select fincategory from glac where glcode='NEW1'"), "IN");
}

TEST_F(CodeImportTest, StockPricesReadWithoutThousandsCommas) {
  const std::string path = Write("st.csv", "h\r\nITEM1,Long description,Short name,extra,\"1,234.50\"\r\nITEM2,d,n,e,-\r\n");
  ImportExportFile(TExportKind::Stock, TExportDialect::Second, path);
  EXPECT_EQ(Company().Scalar("select baseprice from stokdat where code='ITEM1'"), "1234.5");
  EXPECT_EQ(Company().Scalar("select baseprice from stokdat where code='ITEM2'"), "0");
  EXPECT_EQ(Company().Scalar("select ums from stokdat where code='ITEM1'"), "EA");
  EXPECT_EQ(Company().Scalar("select name from stokdat where code='ITEM1'"), "Short name");
}

// The nine lists written from the shipped code lists, as the tax authority publishes them.
TEST_F(CodeImportTest, EinvoiceListsKeepExistingRecordsAndTheirLinks) {
  const std::string data = TB_CODE_DATA_DIR;
  auto rows = [&](const std::string& csv) {
    std::ifstream in(data + "/" + csv);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return company::ParseCsv(all);
  };
  const std::pair<const char*, const char*> simple[] = {{"classify.csv", "classify.txt"}, {"country.csv", "country.txt"},
                                                        {"currency.csv", "currency2.txt"}, {"einvtype.csv", "einvtype.txt"},
                                                        {"payeinv.csv", "paymode.txt"},   {"area.csv", "state.txt"},
                                                        {"taxtype.csv", "taxtype.txt"}};
  for (const auto& [csv, txt] : simple) {
    std::string text;
    const auto r = rows(csv);
    for (size_t i = 1; i < r.size(); ++i)
      if (r[i].size() >= 2) text += Utf8ToCp1252(r[i][0] + "   " + r[i][1]) + "\r\n";
    Write(txt, text);
  }
  std::string msic = "A  AGRICULTURE, FORESTRY AND FISHING\r\n";
  for (const auto& r : rows("indcode.csv"))
    if (r.size() >= 2 && r[0] != "code") msic += Utf8ToCp1252(r[0] + " " + r[1]) + "\r\n";
  msic += "01111 A repeated code\r\n";
  Write("msic.txt", msic);
  std::string ums;
  for (const auto& r : rows("umstype.csv"))
    if (r.size() >= 2 && r[0] != "code") ums += Utf8ToCp1252(r[0] + "|" + r[1]) + "\r\n";
  Write("umstype.txt", ums);

  // A debtor linked to Malaysia before the import.
  Company().Exec("insert into country (code, name) values ('MYS', 'MALAYSIA (OLD NAME)')");
  const std::string mys = Company().Scalar("select record from country where code='MYS'");
  Company().Exec("insert into ardata (arpcode, arpname, arpcountryrecno) values ('D1', 'X', " + mys + ")");
  Company().Exec("insert into paytype (code, name, ccard) values ('OWN', 'My own payment type', False)");

  for (const auto& list : EinvoiceLists()) {
    const int n = ImportEinvoiceList(list, files_ / list.File);
    EXPECT_GT(n, 0) << list.File;
  }
  EXPECT_EQ(Company().Scalar("select count(*) from country where code='MYS'"), "1");
  EXPECT_EQ(Company().Scalar("select record from country where code='MYS'"), mys);
  EXPECT_EQ(Company().Scalar("select c.code from ardata a, country c where a.arpcountryrecno=c.record and "
                             "a.arpcode='D1'"),
            "MYS");
  EXPECT_EQ(Company().Scalar("select name from country where code='MYS'"), "MALAYSIA");
  EXPECT_EQ(Company().Scalar("select count(*) from paytype where code='OWN'"), "1");
  EXPECT_EQ(Company().Scalar("select ccard from paytype where name='Credit Card'"), "True");
  EXPECT_EQ(Company().Scalar("select count(*) from indcode where code='01111'"), "1");
  EXPECT_NE(Company().Scalar("select name from indcode where code='01111'"), "A repeated code");
  EXPECT_EQ(Company().Scalar("select count(*) from indcode where code='A'"), "0");
}

}  // namespace
}  // namespace tb
