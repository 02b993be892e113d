// Rows of an export that cannot be stored as written, on a real company: a code longer than its
// key column is refused, never cut into another record's key; every bad row is named by its line
// and field and refuses the whole import, so nothing of the file is written; text of UTF-8 files
// is stored in the code page; a clean file of every kind and edition counts its rows without the
// heading. The e-invoice lists refuse their bad lines the same way.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/data/testing/companyfixture.h"
#include "company/codeimport.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// Pads with zeros to four digits, so 7 becomes 0007. The number may have at most four digits: with
// five, the unsigned subtraction would wrap to a huge length and the string constructor would
// throw.
std::string Padded(int n) {
  std::string s = std::to_string(n);
  return std::string(4 - s.size(), '0') + s;
}

// A debtors' export of either edition: its heading, then `rows` rows D0001..; the rows numbered
// in `replaced` (from 1) hold the text given instead.
std::string DebtorExport(TExportDialect dialect, int rows, const std::map<int, std::string>& replaced) {
  // The first edition has four heading lines, the empty one included, and the second has one. Row
  // r therefore stands on line r + 4 or r + 1, and the line numbers expected by the tests rest on
  // this.
  const bool first = dialect == TExportDialect::First;
  std::string text = first ? "Debtor Listing\r\n\r\nPrinted 01/01/2026\r\n"
                             "Code,Name,Type,Contact,Address 1,Address 2,Address 3,Address 4,Telephone,Fax\r\n"
                           : "Code,Name,Contact,Telephone,Fax\r\n";
  for (int r = 1; r <= rows; ++r) {
    // A replacement is the whole row, code included, and still takes exactly one line, so the rows
    // after it keep their numbers.
    const auto it = replaced.find(r);
    const std::string code = "D" + Padded(r);
    text += it != replaced.end() ? it->second
            : first ? code + ",DEBTOR " + std::to_string(r) + ",T,CONTACT,LOT 1,JALAN 2,KUALA LUMPUR,MALAYSIA,03-1,03-2"
                    : code + ",DEBTOR " + std::to_string(r) + ",CONTACT,03-1,03-2";
    text += "\r\n";
  }
  return text;
}

class CodeImportRowsTest : public TCompanyTest {
 protected:
  // The name given here is the one a refusal reports, such as DR.CSV, without its directory. A
  // second call with the same name replaces the file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = files_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Debtors() { return Company().Scalar("select count(*) from ardata"); }
  TTestTempDir files_;
};

// Both existing codes are exactly 10 characters, the full width of the key. Cut to that width,
// ACMETRADIN-2 would overwrite ACME TRADING, while LONGCODE0001 and LONGCODE0002 would both become
// LONGCODE00 and merge into one debtor.
TEST_F(CodeImportRowsTest, LongerCodesAreRefusedNeverCutIntoAnotherDebtorsKey) {
  Company().Exec("insert into ardata (arpcode, arpname, arpcp, arptel1) values ('ACMETRADIN', 'ACME TRADING', "
                 "'MR ACME', '03-9999')");
  Company().Exec("insert into ardata (arpcode, arpname) values ('DR00000001', 'FIRST DEBTOR')");
  const std::string before = Debtors();
  // Four bad rows among 1,000. Rows 700 and 701 follow each other to show that a refusal does not
  // hide the one right after it.
  const std::string path = Write("DR.CSV", DebtorExport(TExportDialect::Second, 1000,
                                                        {{250, "ACMETRADIN-2,NEW PARTY,CONTACT,03-1,03-2"},
                                                         {500, "DR00000001X99,ROW FIVE HUNDRED,C,03-1,03-2"},
                                                         {700, "LONGCODE0001,FIRST LONG,C,03-1,03-2"},
                                                         {701, "LONGCODE0002,SECOND LONG,C,03-1,03-2"}}));
  const TCodeImportResult result = ImportExportFile(TExportKind::Debtors, TExportDialect::Second, path);
  EXPECT_FALSE(result.Imported());
  std::vector<int> lines;
  for (const TRefusedRow& r : result.Refused) {
    lines.push_back(r.Line);
    EXPECT_EQ(r.File, "DR.CSV");
    EXPECT_EQ(r.Field, "code (field 1)");
    EXPECT_EQ(r.Reason, "is too long: " + std::to_string(r.Line == 501 ? 13 : 12) + " characters where 10 fit");
  }
  EXPECT_EQ(lines, (std::vector<int>{251, 501, 701, 702})) << "line numbers count the heading";
  EXPECT_EQ(Debtors(), before) << "no debtor of the file added";
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='ACMETRADIN'"), "ACME TRADING");
  EXPECT_EQ(Company().Scalar("select arpcp from ardata where arpcode='ACMETRADIN'"), "MR ACME");
  EXPECT_EQ(Company().Scalar("select arptel1 from ardata where arpcode='ACMETRADIN'"), "03-9999");
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='DR00000001'"), "FIRST DEBTOR");
  // Looks for the start of the code, so it would also find a debtor stored under the shortened key
  // LONGCODE00.
  EXPECT_EQ(Company().Scalar("select count(*) from ardata where arpcode like 'LONGCODE%'"), "0");

  // A shorter code is its own debtor, not the first one it begins.
  const TCodeImportResult shorter = ImportExportFile(
      TExportKind::Debtors, TExportDialect::Second,
      Write("DR2.CSV", "Code,Name,Contact,Telephone,Fax\r\nACME,ACME (SHORT),C,03-1,03-2\r\n"));
  ASSERT_TRUE(shorter.Imported()) << RefusedRowsText(shorter.Refused, 5);
  // ACME is how ACMETRADIN begins. A search that accepted a partial match would count an update
  // here and rename the wrong debtor.
  EXPECT_EQ(shorter.Files[0].Added, 1);
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='ACMETRADIN'"), "ACME TRADING");
}

// Each case puts one bad row among 999 good ones, and that one row must be enough to keep the
// whole file out.
TEST_F(CodeImportRowsTest, EachBadRowIsRefusedWithItsLineAndFieldAndNothingIsWritten) {
  // The length must be given, since a plain C string would end at the zero byte after 8
  // characters. The 17 are 8 for D0500,AB, one for the zero byte, 2 for CD and 6 for the last
  // three fields with their commas.
  const std::string nul("D0500,AB\0CD,C,T,F", 17);
  const struct {
    const char* name;
    TExportDialect dialect;
    std::string row;  // row 500, line 501 (second edition) or 504 (first)
    // Empty when the number of fields is wrong, because then no single field can be named.
    std::string field;
    std::string reason;
  } cases[] = {
      {"a name of 80 characters", TExportDialect::Second, "D0500," + std::string(80, 'N') + ",C,T,F", "name (field 2)",
       "is too long: 80 characters where 50 fit"},
      {"an unclosed quote", TExportDialect::Second, "D0500,\"ACME TRADING,CONTACT,03-1,03-2", "name (field 2)",
       "has a quote that is not closed"},
      {"a UTF-8 letter the code page lacks", TExportDialect::Second, "D0500,KEDAI \xE9\x99\x88,C,T,F",
       "name (field 2)", "holds a character the program cannot store (U+9648)"},
      {"a byte the code page leaves undefined", TExportDialect::Second, "D0500,AB\x81,C,T,F", "name (field 2)",
       "holds a byte that is no character of the program's code page (0x81)"},
      {"a zero byte", TExportDialect::Second, nul, "name (field 2)", "holds a zero byte (NUL)"},
      {"no code", TExportDialect::Second, ",NO CODE,C,T,F", "code (field 1)", "is empty: a row needs a code"},
      {"a blank code", TExportDialect::Second, "   ,NO CODE,C,T,F", "code (field 1)", "is empty: a row needs a code"},
      {"too few fields", TExportDialect::Second, "D0500,NAME,C,T", "", "has 4 fields where 5 are needed"},
      {"a comma outside quotes", TExportDialect::Second, "D0500,ACME, TRADING,C,T,F", "",
       "has 6 fields where the heading has 5 (a value holding a comma must stand in quotes)"},
      {"too few fields, first edition", TExportDialect::First, "D0500,NAME,T,C,A1,A2,A3,A4,TEL", "",
       "has 9 fields where 10 are needed"},
      {"a contact of 51 characters, first edition", TExportDialect::First,
       "D0500,NAME,T," + std::string(51, 'C') + ",A1,A2,A3,A4,TEL,FAX", "contact (field 4)",
       "is too long: 51 characters where 50 fit"},
      {"address lines 3 and 4 too long together", TExportDialect::First,
       "D0500,NAME,T,C,A1,A2," + std::string(30, 'K') + "," + std::string(25, 'M') + ",TEL,FAX",
       "address 3 (fields 7 and 8)", "is too long: 57 characters where 50 fit"},
  };
  // D0001 is also the first row of each file. Were rows written before the bad one is met, this
  // name would change to DEBTOR 1.
  Company().Exec("insert into ardata (arpcode, arpname) values ('D0001', 'OLD NAME')");
  // Taken once for all cases: as no case may write anything, the count must hold from the first to
  // the last.
  const std::string before = Debtors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("DR.CSV", DebtorExport(c.dialect, 1000, {{500, c.row}}));
    const TCodeImportResult result = ImportExportFile(TExportKind::Debtors, c.dialect, path);
    // One bad row gives exactly one refusal. The row with the unclosed quote also ends up with 2
    // fields where 5 are needed, but only the quote is reported, as the cause.
    ASSERT_EQ(result.Refused.size(), 1u);
    const TRefusedRow& r = result.Refused[0];
    EXPECT_EQ(r.Line, c.dialect == TExportDialect::First ? 504 : 501);
    EXPECT_EQ(r.Field, c.field);
    EXPECT_EQ(r.Reason, c.reason);
    EXPECT_EQ(Debtors(), before) << "none of the 999 good rows";
    EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D0001'"), "OLD NAME");
  }
}

// The same name in three encodings must end up as the same six bytes: CAF, C9, a blank and 80. In
// UTF-8 the last letter of CAFÉ is C3 89 and the euro sign is E2 82 AC.
TEST_F(CodeImportRowsTest, TextIsStoredInTheCodePageAndBlankLinesAreNoRows) {
  const struct {
    const char* name;
    // The literal with the byte order mark is split after BF because the C of Code is a hex digit
    // and would otherwise be read as part of the escape. The third text is not valid UTF-8, since
    // C9 is followed by a blank, so its bytes must be stored unchanged.
    std::string text;
  } cases[] = {
      {"UTF-8 without a mark", "Code,Name,Contact,Telephone,Fax\r\nD1,CAF\xC3\x89 \xE2\x82\xAC,C,T,F\r\n"},
      {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" "Code,Name,Contact,Telephone,Fax\r\nD1,CAF\xC3\x89 \xE2\x82\xAC,C,T,F\r\n"},
      {"the code page itself", "Code,Name,Contact,Telephone,Fax\r\n\r\n   \r\nD1,CAF\xC9 \x80,C,T,F\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TCodeImportResult result =
        ImportExportFile(TExportKind::Debtors, TExportDialect::Second, Write("DR.CSV", c.text));
    ASSERT_TRUE(result.Imported()) << RefusedRowsText(result.Refused, 5);
    // The third text has an empty line and one of blanks before its row and an empty one after it;
    // none of them is counted or refused for lack of a code.
    EXPECT_EQ(result.Files[0].Rows, 1);
    EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='D1'"), "CAF\xC9 \x80");
  }
}

// Every kind in both editions: a code one character longer than its key column is refused; the
// clean file updates the code that exists and adds the other, its heading not counted.
TEST_F(CodeImportRowsTest, EveryKindAndEditionRefusesALongCodeAndCountsACleanFile) {
  // One record with the name OLD in each table is the code that exists for the cases below. The
  // loop depends on this state and puts it back after each case.
  Company().Exec("insert into glac (glcode, glname) values ('G1', 'OLD')");
  Company().Exec("insert into ardata (arpcode, arpname) values ('P1', 'OLD')");
  Company().Exec("insert into apdata (arpcode, arpname) values ('P1', 'OLD')");
  Company().Exec("insert into stokdat (code, name) values ('S1', 'OLD')");
  // Three lines only. Each case of the first edition adds the fourth heading itself, and the loop
  // adds the line end after it.
  const std::string headings4 = "h1\r\nh2\r\nh3\r\n";
  const struct {
    TExportKind kind;
    TExportDialect dialect;
    const char* table;
    const char* key;
    const char* nameColumn;
    std::string heading;
    // These begin with a comma because the loop puts the code in front: G1 and ,NEW make the row
    // G1,NEW.
    std::string existing, added;  // rows after the code
    const char* existingCode;
    // The width of the key column: 10 for accounts, debtors and creditors, 20 for stock.
    int keySize;
  } cases[] = {
      {TExportKind::Gl, TExportDialect::First, "glac", "glcode", "glname", headings4 + "Code,Name", ",NEW", ",ADDED", "G1", 10},
      {TExportKind::Gl, TExportDialect::Second, "glac", "glcode", "glname", "Code,Name", ",NEW", ",ADDED", "G1", 10},
      {TExportKind::Debtors, TExportDialect::First, "ardata", "arpcode", "arpname", headings4 + "h4",
       ",NEW,T,C,A1,A2,A3,A4,TEL,FAX", ",ADDED,T,C,A1,A2,A3,,TEL,FAX", "P1", 10},
      {TExportKind::Debtors, TExportDialect::Second, "ardata", "arpcode", "arpname", "Code,Name,Contact,Tel,Fax",
       ",NEW,C,TEL,FAX", ",ADDED,C,TEL,", "P1", 10},
      {TExportKind::Creditors, TExportDialect::First, "apdata", "arpcode", "arpname", headings4 + "h4",
       ",NEW,T,C,A1,A2,A3,A4,TEL,FAX", ",ADDED,T,C,A1,A2,A3,A4,TEL,FAX", "P1", 10},
      {TExportKind::Creditors, TExportDialect::Second, "apdata", "arpcode", "arpname", "Code,Name,Contact,Tel,Fax",
       ",NEW,C,TEL,FAX", ",ADDED,C,TEL,FAX", "P1", 10},
      {TExportKind::Stock, TExportDialect::First, "stokdat", "code", "name", headings4 + "h4", ",G,NEW,LINE 2,EA,1.50",
       ",G,ADDED,LINE 2,EA,2", "S1", 20},
      {TExportKind::Stock, TExportDialect::Second, "stokdat", "code", "name", "Code,Desc,Name,Unit,Price",
       ",DESC,NEW,EA,1.50", ",DESC,ADDED,EA,2", "S1", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.dialect == TExportDialect::First ? " first" : " second") + " edition");
    const std::string count = Company().Scalar(std::string("select count(*) from ") + c.table);
    // One character too long, given that the existing codes have two: G1 and nine X make 11 for a
    // width of 10, S1 and nineteen X make 21 for a width of 20.
    const std::string longCode = std::string(c.existingCode) + std::string(c.keySize - 1, 'X');
    // The good row comes first, so the name OLD checked afterwards shows that a row before the bad
    // one is not written either.
    const std::string refusedPath =
        Write("LONG.CSV", c.heading + "\r\n" + c.existingCode + c.existing + "\r\n" + longCode + c.added + "\r\n");
    const TCodeImportResult refused = ImportExportFile(c.kind, c.dialect, refusedPath);
    ASSERT_EQ(refused.Refused.size(), 1u);
    EXPECT_EQ(RefusedRowText(refused.Refused[0]),
              "Line " + std::to_string(c.dialect == TExportDialect::First ? 6 : 3) +
                  " of LONG.CSV, code (field 1): is too long: " + std::to_string(c.keySize + 1) + " characters where " +
                  std::to_string(c.keySize) + " fit");
    EXPECT_EQ(Company().Scalar(std::string("select ") + c.nameColumn + " from " + c.table + " where " + c.key + "='" +
                               c.existingCode + "'"),
              "OLD");

    const std::string cleanPath =
        Write("CLEAN.CSV", c.heading + "\r\n" + c.existingCode + c.existing + "\r\nNEW2" + c.added + "\r\n");
    const TCodeImportResult clean = ImportExportFile(c.kind, c.dialect, cleanPath);
    ASSERT_TRUE(clean.Imported()) << RefusedRowsText(clean.Refused, 5);
    EXPECT_EQ(ImportCountsText(clean.Files[0]), "2 rows: 1 added, 1 updated");
    EXPECT_EQ(Company().Scalar(std::string("select count(*) from ") + c.table), std::to_string(std::stoi(count) + 1));
    EXPECT_EQ(Company().Scalar(std::string("select ") + c.nameColumn + " from " + c.table + " where " + c.key + "='" +
                               c.existingCode + "'"),
              "NEW");
    // Both editions of a kind use the same table and codes. Without this reset the next case would
    // find NEW where it expects OLD, and with NEW2 still there it would count 2 updated and none
    // added.
    Company().Exec(std::string("update ") + c.table + " set " + c.nameColumn + "='OLD' where " + c.key + "='" +
                   c.existingCode + "'");
    Company().Exec(std::string("delete from ") + c.table + " where " + c.key + "='NEW2'");
  }
}

TEST_F(CodeImportRowsTest, AnEinvoiceListWithABadLineRefusesEveryListAndSkipsWhatTheFormatSkips) {
  Company().Exec("insert into country (code, name) values ('MYS', 'OLD NAME')");
  // These pointers are used after the loop that sets them, so EinvoiceLists() has to return a
  // reference to a list that lasts, not a temporary.
  const TEinvoiceList* country = nullptr;
  const TEinvoiceList* units = nullptr;
  const TEinvoiceList* msic = nullptr;
  for (const TEinvoiceList& l : EinvoiceLists()) {
    // As a std::string, so that == compares the characters even if File is a char pointer.
    const std::string file = l.File;
    if (file == "country.txt") country = &l;
    if (file == "umstype.txt") units = &l;
    if (file == "msic.txt") msic = &l;
  }
  const std::string countryPath = Write("country.txt", "MYS Malaysia\r\n\r\nNONAME\r\n");
  const std::string msicPath = Write("msic.txt", "A  AGRICULTURE\r\n01111 Growing of maize\r\n");
  const std::string unitsPath = Write("umstype.txt", "EA|each|" + std::string(110, 'd') + "\r\nKGM|kilo\xE9\r\n"
                                      "XX|y\x81\r\n" + std::string(11, 'C') + "|too long\r\n");
  // The two good lists come before the bad one, so the checks that follow show that a refusal in
  // the last list keeps the earlier ones out too.
  const TEinvoiceImportResult refused =
      ImportEinvoiceLists({{country, countryPath}, {msic, msicPath}, {units, unitsPath}});
  ASSERT_EQ(refused.Refused.size(), 3u) << RefusedRowsText(refused.Refused, 5);
  EXPECT_EQ(RefusedRowsText(refused.Refused, 5),
            "Line 1 of umstype.txt, description: is too long: 110 characters where 100 fit\r\n"
            "Line 3 of umstype.txt, name: holds a byte that is no character of the program's code page (0x81)\r\n"
            "Line 4 of umstype.txt, code: is too long: 11 characters where 10 fit");
  EXPECT_EQ(Company().Scalar("select name from country where code='MYS'"), "OLD NAME") << "no list imported";
  EXPECT_EQ(Company().Scalar("select count(*) from indcode where code='01111'"), "0");

  // Replaces the file at the same path, so unitsPath still holds. A description of exactly 100
  // characters is the longest that fits.
  Write("umstype.txt", "EA|each|" + std::string(100, 'd') + "\r\nKGM|kilo\xE9\r\n");
  const TEinvoiceImportResult done = ImportEinvoiceLists({{country, countryPath}, {msic, msicPath}, {units, unitsPath}});
  ASSERT_TRUE(done.Imported()) << RefusedRowsText(done.Refused, 5);
  // The counts follow the order in which the lists were passed: country, msic, units.
  EXPECT_EQ(done.Counts, (std::vector<int>{1, 1, 2})) << "the heading, the empty line and the line without a name skipped";
  EXPECT_EQ(Company().Scalar("select name from country where code='MYS'"), "Malaysia");
  EXPECT_EQ(Company().Scalar("select name from umstype where code='KGM'"), "kilo\xE9");
}

}  // namespace
}  // namespace tb
