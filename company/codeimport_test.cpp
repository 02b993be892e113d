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

// Each case gives a line, the fields expected from it and the field where a quote was left open.
// Commas inside quotes belong to the field, and the quotes themselves are dropped, so "LEE, TAN &
// CO" in quotes is one field. An empty line gives no fields at all, while a comma at the end gives
// one more empty field.
TEST(ExportLineTest, FieldsAsTheExportWritesThem) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
    // Counted from 1, with 0 for no open quote. The line A006,"ACME,contact,tel opens its quote in
    // field 2, and the rest of the line, commas included, becomes that field. A quote in the
    // middle of a value opens too: AB"C,x reads as ABC,x.
    size_t openQuote;
  } cases[] = {
      {"A001,AH CHONG TRADING,Mr Ah,03-1234", {"A001", "AH CHONG TRADING", "Mr Ah", "03-1234"}, 0},
      {"\"A002\",\"LEE, TAN & CO\",x", {"A002", "LEE, TAN & CO", "x"}, 0},
      {"\"A003\";next", {"A003", "next"}, 0},  // the character after a closing quote separates
      {"A004,name,", {"A004", "name", ""}, 0},  // an empty last field is a field: rows can be counted
      {"A005,,c", {"A005", "", "c"}, 0},
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}, 0},
      {"A006,\"ACME,contact,tel", {"A006", "ACME,contact,tel"}, 2},  // a quote never closed
      {"A007,AB\"C,x", {"A007", "ABC,x"}, 2},
      {"", {}, 0},
  };
  for (const auto& c : cases) {
    const TExportLine l = ParseExportLine(c.line);
    EXPECT_EQ(l.Fields, c.fields) << c.line;
    EXPECT_EQ(l.OpenQuote, c.openQuote) << c.line;
  }
}

// The text names the file and line first, then the field when there is one. A row refused as a
// whole, such as one with 4 fields of 5, has an empty field and the text leaves out the comma
// before it.
TEST(ExportLineTest, RefusedRowsReadAsLineFileFieldAndReason) {
  const std::vector<TRefusedRow> rows = {{"DR.CSV", 501, "name (field 2)", "is too long: 80 characters where 50 fit"},
                                         {"DR.CSV", 502, "", "has 4 fields where 5 are needed"},
                                         {"GL.CSV", 3, "code (field 1)", "is empty: a row needs a code"}};
  // The second argument limits how many rows are written out, and 5 is more than the three here.
  // Line ends stand between the rows, with none after the last.
  EXPECT_EQ(RefusedRowsText(rows, 5),
            "Line 501 of DR.CSV, name (field 2): is too long: 80 characters where 50 fit\r\n"
            "Line 502 of DR.CSV: has 4 fields where 5 are needed\r\n"
            "Line 3 of GL.CSV, code (field 1): is empty: a row needs a code");
  // With a limit of 1 the other two rows are only counted, so a long list of refusals still gives
  // a short message.
  EXPECT_EQ(RefusedRowsText(rows, 1),
            "Line 501 of DR.CSV, name (field 2): is too long: 80 characters where 50 fit\r\n... and 2 more rows");
  // The three numbers are rows, added and updated, in that order; 998 and 2 make up the 1,000.
  EXPECT_EQ(ImportCountsText({1000, 998, 2}), "1,000 rows: 998 added, 2 updated");
}

TEST(EinvoiceLineTest, CodeNameAndBarLines) {
  // One object serves all the calls below, so a parser that left a member unset would show the
  // value of an earlier line.
  TCodeLine l;
  ASSERT_TRUE(ParseCodeNameLine("MYS   Malaysia X", l));
  EXPECT_EQ(l.Code, "MYS");
  EXPECT_EQ(l.Name, "Malaysia X");
  // A name is required. A single word has none, and blanks after a code do not count as one, so
  // both lines give false.
  EXPECT_FALSE(ParseCodeNameLine("NONAME", l));
  EXPECT_FALSE(ParseCodeNameLine("CODE    ", l));
  ASSERT_TRUE(ParseBarLine("KGM|kilogram|weight", l));
  EXPECT_EQ(l.Description, "weight");
  ASSERT_TRUE(ParseBarLine("EA|each", l));
  // The line parsed before left "weight" in Description. A line with two parts must clear it, or
  // EA would take over the description of KGM.
  EXPECT_EQ(l.Description, "");
  // What follows a third bar still belongs to the description: a and b are joined and the bar
  // itself is dropped.
  ASSERT_TRUE(ParseBarLine("X|y|a|b", l));
  EXPECT_EQ(l.Description, "ab");
  EXPECT_EQ(ImportedCountText(1234), "1,234 records imported");
  EXPECT_EQ(ImportedCountText(1), "1 record imported");
}

class CodeImportTest : public TCompanyTest {
 protected:
  // Binary mode keeps the bytes and the \r\n line ends exactly as given. The stream is a temporary
  // that closes at the end of its statement, so the file is complete before its path is returned.
  // Writing the same name again replaces the file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = files_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // GoogleTest builds a new fixture object for each test, so files of one test are not seen
  // through this member in another.
  TTestTempDir files_;
};

// This edition has five fields and no address. An update may set only the columns the file
// carries, which the address stored beforehand proves.
TEST_F(CodeImportTest, SecondDialectDebtorsFillTheirFieldsAndLeaveTheAddressAlone) {
  Company().Exec("insert into ardata (arpcode, arpname, arpadd1) values ('D100', 'OLD NAME', 'No 1, Jalan Ampang')");
  // The apostrophe in CHONG'S would end an SQL text literal if it were not escaped, and the comma
  // in LEE, TAN & CO tests the quoted field. The second row ends in a comma, so its empty fax
  // still makes up the five fields needed.
  const std::string path =
      Write("dr.csv", "code,name,contact,tel,fax\r\nD100,AH CHONG'S TRADING,Mr Ah,03-1111,03-2222\r\n"
                      "D200,\"LEE, TAN & CO\",Ms Lee,03-3333,\r\n");
  const TCodeImportResult done = ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path);
  // ASSERT stops the test here on a refusal, because Files[0] is read next; the message lists up
  // to five refused rows.
  ASSERT_TRUE(done.Imported()) << RefusedRowsText(done.Refused, 5);
  EXPECT_EQ(done.Files[0].Rows, 2) << "the heading is no row";
  EXPECT_EQ(done.Files[0].Added, 1);
  EXPECT_EQ(done.Files[0].Updated, 1);
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D100'"), "AH CHONG'S TRADING");
  EXPECT_EQ(Company().Scalar("select arpcp from ardata where arpcode='D100'"), "Mr Ah");
  EXPECT_EQ(Company().Scalar("select arptel1 from ardata where arpcode='D100'"), "03-1111");
  EXPECT_EQ(Company().Scalar("select arpfax from ardata where arpcode='D100'"), "03-2222");
  EXPECT_EQ(Company().Scalar("select arpadd1 from ardata where arpcode='D100'"), "No 1, Jalan Ampang");
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D200'"), "LEE, TAN & CO");
  const std::string before = Company().Scalar("select count(*) from ardata");
  // Both codes exist after the first import, so the same file now counts 2 updated and the table
  // keeps its size.
  EXPECT_EQ(ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path).Files[0].Updated, 2);
  EXPECT_EQ(Company().Scalar("select count(*) from ardata"), before) << "a second import adds nothing";
}

TEST_F(CodeImportTest, AFailurePartWayLeavesEveryFileOfTheImportAsItWas) {
  Company().Exec("insert into ardata (arpcode, arpname) values ('D100', 'OLD NAME')");
  // Counts are taken before the import and compared afterwards, so the test does not depend on
  // what the company already holds.
  const std::string debtors = Company().Scalar("select count(*) from ardata");
  const std::string accounts = Company().Scalar("select count(*) from glac");
  // The order matters: the callback below picks the debtors by index 1. With the two entries
  // swapped, index 1 would be the accounts, whose single row never reaches row 3, and nothing
  // would be thrown.
  const std::vector<TExportFile> files = {
      {TExportKind::Gl, Write("gl.csv", "code,name\r\nNEWGL1,New account\r\n")},
      {TExportKind::Debtors, Write("dr.csv", "code,name,contact,tel,fax\r\nD100,NEW NAME,a,b,c\r\nD101,ONE,a,b,c\r\n"
                                             "D102,TWO,a,b,c\r\nD103,THREE,a,b,c\r\n")}};
  // The debtors' third row fails: the account and two debtors are written by then.
  EXPECT_THROW(ImportExportFiles(files, TExportDialect::Second,
                                 [](size_t file, int row, int) {
                                   if (file == 1 && row == 3) throw std::runtime_error("stopped");
                                 }),
               std::runtime_error);
  EXPECT_EQ(Company().Scalar("select count(*) from ardata"), debtors);
  EXPECT_EQ(Company().Scalar("select count(*) from glac"), accounts) << "the file written before it too";
  // Rows that updated a record must be undone as well as rows that added one. A count alone would
  // not show it, since D100 existed before.
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D100'"), "OLD NAME");
  // The same files go in again without the callback. All four debtor rows must import, so the
  // stopped run may leave nothing behind that blocks or changes a later one.
  const TCodeImportResult again = ImportExportFiles(files, TExportDialect::Second);
  ASSERT_EQ(again.Files.size(), 2u);
  EXPECT_EQ(again.Files[1].Rows, 4) << "the files again, whole";
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D103'"), "THREE");
  EXPECT_EQ(Company().Scalar("select glname from glac where glcode='NEWGL1'"), "New account");
}

// This edition has ten fields, two more for the address than there are columns to hold it. Fields
// 7 and 8 share arpadd3, joined by a comma and a blank.
TEST_F(CodeImportTest, FirstDialectJoinsTheLastAddressLines) {
  // Four heading lines stand before the first row in this edition, where the other has one. With a
  // different number of lines here, headings would be read as rows or rows lost as headings.
  const std::string head = "h1\r\nh2\r\nh3\r\nh4\r\n";
  const std::string path = Write("cr.csv", head + "C1,SUPPLIER ONE,x,Mr A,Lot 1,Jalan 2,Kuala Lumpur,Malaysia,03-1,03-2\r\n"
                                                  "C2,SUPPLIER TWO,x,Mr B,Lot 3,Jalan 4,Ipoh,,05-1,05-2\r\n");
  const TCodeImportResult done = ImportExportFile(TExportKind::Creditors, TExportDialect::First, path);
  EXPECT_EQ(ImportCountsText(done.Files[0]), "2 rows: 1 added, 1 updated") << "the first creditor C1 is there";
  EXPECT_EQ(Company().Scalar("select arpadd3 from apdata where arpcode='C1'"), "Kuala Lumpur, Malaysia");
  // Field 8 is empty for C2, so the joined text must not end in a comma and a blank.
  EXPECT_EQ(Company().Scalar("select arpadd3 from apdata where arpcode='C2'"), "Ipoh");
  // The contact is the fourth field; the x in the third is not stored in its place.
  EXPECT_EQ(Company().Scalar("select arpcp from apdata where arpcode='C2'"), "Mr B");
}

TEST_F(CodeImportTest, ExistingAccountsKeepTheirTypeNewOnesAreBalanceSheet) {
  // RE and XX differ from the values a new account gets, BS and IN, so an update that wrote those
  // defaults over an existing account would show.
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
  // The price must stand in quotes because of its comma. ITEM2 has a lone dash for its price,
  // which is stored as 0 and does not refuse the row.
  const std::string path = Write("st.csv", "h\r\nITEM1,Long description,Short name,extra,\"1,234.50\"\r\nITEM2,d,n,e,-\r\n");
  ImportExportFile(TExportKind::Stock, TExportDialect::Second, path);
  EXPECT_EQ(Company().Scalar("select baseprice from stokdat where code='ITEM1'"), "1234.5");
  EXPECT_EQ(Company().Scalar("select baseprice from stokdat where code='ITEM2'"), "0");
  // The fourth field of this row is the word extra, yet the unit stored is EA, so in this edition
  // the unit is not taken from that field.
  EXPECT_EQ(Company().Scalar("select ums from stokdat where code='ITEM1'"), "EA");
  // The name comes from the third field, not from the long description in the second.
  EXPECT_EQ(Company().Scalar("select name from stokdat where code='ITEM1'"), "Short name");
}

// The nine lists written from the shipped code lists, as the tax authority publishes them.
TEST_F(CodeImportTest, EinvoiceListsKeepExistingRecordsAndTheirLinks) {
  const std::string data = TB_CODE_DATA_DIR;
  auto rows = [&](const std::string& csv) {
    std::ifstream in(data + "/" + csv);
    // The parentheses around the first iterator are needed: without them C++ would read this line
    // as the declaration of a function.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return company::ParseCsv(all);
  };
  // Each pair is a shipped list and the text file made from it. The second name must match the
  // File of a list in EinvoiceLists(), because the import loop below finds its files by that name;
  // some differ from their source, such as area.csv and state.txt.
  const std::pair<const char*, const char*> simple[] = {{"classify.csv", "classify.txt"}, {"country.csv", "country.txt"},
                                                        {"currency.csv", "currency2.txt"}, {"einvtype.csv", "einvtype.txt"},
                                                        {"payeinv.csv", "paymode.txt"},   {"area.csv", "state.txt"},
                                                        {"taxtype.csv", "taxtype.txt"}};
  for (const auto& [csv, txt] : simple) {
    std::string text;
    const auto r = rows(csv);
    // Row 0 is the heading. Code and name are joined by three blanks, the form that
    // ParseCodeNameLine splits, and converted to the code page.
    for (size_t i = 1; i < r.size(); ++i)
      if (r[i].size() >= 2) text += Utf8ToCp1252(r[i][0] + "   " + r[i][1]) + "\r\n";
    Write(txt, text);
  }
  // A section heading with a letter for its code. The import must skip it, which the count of 0
  // for code A checks at the end.
  std::string msic = "A  AGRICULTURE, FORESTRY AND FISHING\r\n";
  for (const auto& r : rows("indcode.csv"))
    if (r.size() >= 2 && r[0] != "code") msic += Utf8ToCp1252(r[0] + " " + r[1]) + "\r\n";
  // Comes after the list's own 01111, so the code stands twice in the file. One record must
  // result, and the later name must not replace the earlier one.
  msic += "01111 A repeated code\r\n";
  Write("msic.txt", msic);
  std::string ums;
  // This list takes the bar format. Only code and name are written, so these lines have no
  // description part.
  for (const auto& r : rows("umstype.csv"))
    if (r.size() >= 2 && r[0] != "code") ums += Utf8ToCp1252(r[0] + "|" + r[1]) + "\r\n";
  Write("umstype.txt", ums);

  // A debtor linked to Malaysia before the import.
  Company().Exec("insert into country (code, name) values ('MYS', 'MALAYSIA (OLD NAME)')");
  // The debtor's link holds this record number, not the code. The import must therefore update the
  // country in place: deleting and adding it again could give it another number and leave the
  // debtor without a country.
  const std::string mys = Company().Scalar("select record from country where code='MYS'");
  Company().Exec("insert into ardata (arpcode, arpname, arpcountryrecno) values ('D1', 'X', " + mys + ")");
  // A user's own record that the import must leave alone, even though it adds to and updates the
  // same table.
  Company().Exec("insert into paytype (code, name, ccard) values ('OWN', 'My own payment type', False)");

  for (const auto& list : EinvoiceLists()) {
    const TEinvoiceImportResult n = ImportEinvoiceList(list, files_ / list.File);
    ASSERT_TRUE(n.Imported()) << RefusedRowsText(n.Refused, 5);
    // One list is passed in each call, so its count is the first and only one.
    EXPECT_GT(n.Counts[0], 0) << list.File;
  }
  EXPECT_EQ(Company().Scalar("select count(*) from country where code='MYS'"), "1");
  EXPECT_EQ(Company().Scalar("select record from country where code='MYS'"), mys);
  EXPECT_EQ(Company().Scalar("select c.code from ardata a, country c where a.arpcountryrecno=c.record and "
                             "a.arpcode='D1'"),
            "MYS");
  EXPECT_EQ(Company().Scalar("select name from country where code='MYS'"), "MALAYSIA");
  EXPECT_EQ(Company().Scalar("select count(*) from paytype where code='OWN'"), "1");
  // The lines written to paymode.txt hold only a code and a name, so this flag does not come from
  // the file.
  EXPECT_EQ(Company().Scalar("select ccard from paytype where name='Credit Card'"), "True");
  EXPECT_EQ(Company().Scalar("select count(*) from indcode where code='01111'"), "1");
  EXPECT_NE(Company().Scalar("select name from indcode where code='01111'"), "A repeated code");
  EXPECT_EQ(Company().Scalar("select count(*) from indcode where code='A'"), "0");
  // A classification's name longer than its column: the column keeps what fits, fulldesc all.
  EXPECT_EQ(Company().Scalar("select count(*) from classify where code='038'"), "1");
  // More than 200 here and exactly 200 in name below show that a long name is cut in this list,
  // not refused as it is in an export.
  EXPECT_GT(Company().Scalar("select fulldesc from classify where code='038'").size(), 200u);
  EXPECT_EQ(Company().Scalar("select name from classify where code='038'").size(), 200u);
}

}  // namespace
}  // namespace tb
