// The general-insurance import on a real company: files written with pxlib in the GI system's
// field layout, read into `impgi`, validated and posted as GL transactions under an import ID.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/data/testing/companyfixture.h"
#include "company/gifile.h"
#include "company/impgirules.h"
#include "company/testing/gifixture.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

using testing_company::TFixtureRow;
using testing_company::WriteGiFile;

// Binary, because the test computes offsets into these bytes and a translated line end would shift
// them.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a whole file first, then damaged copies of its bytes through ReadGiData, so one written
// file serves all the cases.
TEST(GiFileTest, ReadsTheRowsAndStopsAtTheFirstBadOne) {
  TTestTempDir dir;
  const std::string path = dir / "gi.db";
  std::vector<TFixtureRow> rows;
  // Amounts start at 10.25 and rise by one per row. Date and type are left to the fixture's
  // defaults, which the checks below expect to be 31 July 2024 and Receipt.
  for (int i = 0; i < 300; ++i) rows.push_back({.Amount = 10.25 + i, .Dr = "BANK", .Cr = "SALES", .Desc = "Premium"});
  rows[1].Type = "Journal";
  rows[1].Cr = "";
  WriteGiFile(path, rows);
  const TGiFile file = ReadGiFile(path);
  EXPECT_EQ(file.Error, "");
  ASSERT_EQ(file.Rows.size(), 300u);
  EXPECT_EQ(file.Rows[0].Date, EncodeDate(2024, 7, 31));
  EXPECT_EQ(file.Rows[0].Type, "Receipt");
  EXPECT_DOUBLE_EQ(file.Rows[0].Amount, 10.25);
  EXPECT_EQ(file.Rows[1].Type, "Journal");
  EXPECT_EQ(file.Rows[1].CrAcno, "");
  EXPECT_EQ(file.Rows[299].Desc, "Premium");
  // Truncated inside the second data block: the rows before the cut are kept.
  const std::string bytes = ReadBytes(path);
  // The sizes are taken from the file's own header, low byte first, so the offsets below follow
  // whatever layout the writer chose.
  const size_t header = static_cast<uint8_t>(bytes[2]) | static_cast<size_t>(static_cast<uint8_t>(bytes[3])) << 8;
  const size_t record = static_cast<uint8_t>(bytes[0]) | static_cast<size_t>(static_cast<uint8_t>(bytes[1])) << 8;
  const size_t block = static_cast<size_t>(static_cast<uint8_t>(bytes[5])) * 1024;
  // Six bytes of each block are its head; the rest holds whole records.
  const size_t perBlock = (block - 6) / record;
  // Keeps two whole blocks, then the next block's head, two records and ten bytes of a third. So 2
  // * perBlock + 2 rows survive and the error names the row after them.
  const TGiFile cut = ReadGiData(std::string_view(bytes).substr(0, header + 2 * block + 6 + 2 * record + 10));
  EXPECT_NE(cut.Error.find("Row " + std::to_string(2 * perBlock + 3)), std::string::npos) << cut.Error;
  EXPECT_EQ(cut.Rows.size(), 2 * perBlock + 2);
  // A damaged amount (not a number) stops at its row.
  std::string damaged = bytes;
  // Past the header and the block head, two records are skipped, then the 4 bytes of the date and
  // the 10 of the type. Eight FF bytes lose their sign bit in decoding and leave a NaN.
  std::memset(&damaged[header + 6 + 2 * record + 4 + 10], 0xff, 8);  // third row's amount: NaN
  const TGiFile bad = ReadGiData(damaged);
  EXPECT_EQ(bad.Rows.size(), 2u);
  EXPECT_NE(bad.Error.find("Row 3"), std::string::npos) << bad.Error;
  // Shorter than the fixed part of a header, so it is refused before any field is read.
  EXPECT_NE(ReadGiData("not a table").Error, "");
}

// A company with a ledger of three accounts and one batch. Each test brings rows in through
// Import, then validates or posts them.
class GiImportTest : public TCompanyTest {
 protected:
  void SetUp() override {
    // The company must exist before the statements below can run on it.
    TCompanyTest::SetUp();
    // Emptied so that the tests can count transactions exactly.
    Company().Exec("delete from glac; delete from gltran; delete from gltran2");
    // BANK and SALES are ordinary accounts; DL1 has the type the validation must refuse as a
    // control account.
    Company().Exec("insert into glac (glcode, glname, gltype) values ('BANK', 'Bank', 'BS'); insert into glac "
                   "(glcode, glname, gltype) values ('SALES', 'Sales', 'PL'); insert into glac (glcode, glname, "
                   "gltype) values ('DL1', 'Debtors', 'DL')");
    // The entry dates span 2024, so the fixture's default date passes and a row dated 2023 does
    // not.
    Company().Exec("update prefer set entrydate1='2024-01-01', entrydate2='2024-12-31'");
    Company().Exec("insert into batch (batchid, module) values ('GIB', 'GT')");
    // The table assigns the record number, so it is read back for PostGiRows.
    batch_ = std::stoi(Company().Scalar("select record from batch where batchid='GIB'"));
  }
  // Goes through a real file, so the reader is exercised as well. A failed ASSERT here ends only
  // this helper.
  void Import(const std::vector<TFixtureRow>& rows) {
    const std::string path = dir_ / "gi.db";
    WriteGiFile(path, rows);
    ASSERT_EQ(ImportGiFile(path).Error, "");
  }
  TTestTempDir dir_;
  int32_t batch_ = 0;
};

TEST(GiFileFieldTest, NameAndChecks) {
  TTestTempDir dir_;
  std::ofstream(dir_ / "x.db") << "x";
  // This file exists, so the message about its format cannot be mistaken for the one about a
  // missing file.
  std::ofstream(dir_ / "x.txt") << "x";
  // Only the file name goes to capitals, not the folder. The next check then has to find x.db
  // under the name X.DB.
  EXPECT_EQ(GiFileFieldText(dir_ / "x.db"), dir_ / "X.DB");
  EXPECT_EQ(CheckGiFile(GiFileFieldText(dir_ / "x.db")), "");
  EXPECT_EQ(CheckGiFile(dir_ / "x.txt"), SGiFileFormat);
  EXPECT_EQ(CheckGiFile(dir_ / "none.db"), SGiFileMissing);
  // A single space counts as blank, not as a missing file.
  EXPECT_EQ(CheckGiFile(" "), SGiFileBlank);
}

TEST_F(GiImportTest, EveryRowGetsItsMessage) {
  // One fault per row, in the order of the expected messages; the last two rows are good. The
  // third row shows that JOURNAL in capitals is not taken as a journal, since it gets the message
  // for non-journals.
  Import({{.Type = "Journal", .Amount = 5, .Dr = "BANK", .Cr = "SALES"},
          {.Type = "Receipt", .Amount = 5, .Dr = "BANK"},
          {.Type = "JOURNAL", .Amount = 5, .Dr = "BANK"},
          {.Type = "Receipt", .Amount = 5, .Dr = "DL1", .Cr = "SALES"},
          {.Type = "Receipt", .Amount = 5, .Dr = "NOPE", .Cr = "SALES"},
          {.Type = "Receipt", .Amount = -1, .Dr = "BANK", .Cr = "SALES"},
          {.Y = 2023, .Type = "Receipt", .Amount = 5, .Dr = "BANK", .Cr = "SALES"},
          {.Type = "Receipt", .Amount = 5, .Dr = "BANK", .Cr = "DL1"},
          {.Type = "Receipt", .Amount = 0.1, .Dr = "BANK", .Cr = "SALES"},
          {.Type = "Receipt", .Amount = 0.2, .Dr = "BANK", .Cr = "SALES"}});
  const TGiValidation v = ValidateGiRows();
  // Index i here is the row's place in the file, which the loop below finds as the smallest record
  // number plus i.
  const std::vector<std::string> expected = {"Debit and credit accounts cannot be both filled for journals",
                                             "Debit and credit accounts must both be filled for non-journals",
                                             "Debit and credit accounts must both be filled for non-journals",
                                             "Control account not allowed",
                                             "Debit account is not valid",
                                             "Amount cannot be negative",
                                             "",  // the entry-date check's own message
                                             "Control account not allowed",
                                             "",
                                             ""};
  auto q = Company().Scalar("select count(*) from impgi");
  ASSERT_EQ(q, "10");
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string error = Company().Scalar("select error from impgi where record=" +
                                               Company().Scalar("select min(record) from impgi") + "+" +
                                               std::to_string(i));
    // Row 6 fails the entry-date check, whose wording is not fixed here; any text will do. The
    // others are compared as cut: the non-journal message breaks off right after "for " at 50
    // characters, so its trailing blank must be trimmed.
    if (i == 6)
      EXPECT_NE(error, "") << i;
    else
      EXPECT_EQ(error, TrimRight(expected[i].substr(0, 50))) << i;  // the column holds 50 characters
  }
  // 0.1 + 0.2 on both sides: no mismatch below the second decimal.
  EXPECT_FALSE(v.Mismatch);
  // Ten rows less the two good ones. The same number is then counted again from the table.
  EXPECT_EQ(v.Errors, 8);
  EXPECT_EQ(CountGiErrorRows(), 8);
  // One error reads in the singular, two in the plural.
  EXPECT_EQ(GiSummaryText(1), "Validation completed. 1 error encountered.");
  EXPECT_EQ(GiSummaryText(2), "Validation completed. 2 errors encountered.");
  EXPECT_EQ(GiMismatchText({.Debits = 1000, .Credits = 990.5}),
            "The total for debits is 1,000.00 while the total for credits is 990.50");
}

TEST_F(GiImportTest, PostingNumbersGroupsAndReplacesItsOwnTransactions) {
  // This number is taken by another import, so the posting must step over it and leave the
  // transaction alone.
  Company().Exec("insert into gltran (tranno, impgid) values ('G20240731-2', 'OTHER')");
  Company().Exec("insert into gltran (tranno, impgid) values ('KEEP', '')");
  // Three receipts become a transaction each, while the five journal rows share one. The journal
  // debits, 7 + 3, equal its credits, 4 + 4 + 2, so validation finds no error.
  const auto rows = std::vector<TFixtureRow>{{.Amount = 10, .Dr = "BANK", .Cr = "SALES"},
                                             {.Amount = 20, .Dr = "BANK", .Cr = "SALES"},
                                             {.Amount = 30, .Dr = "BANK", .Cr = "SALES"},
                                             {.Type = "Journal", .Amount = 7, .Dr = "BANK"},
                                             {.Type = "Journal", .Amount = 3, .Dr = "BANK"},
                                             {.Type = "Journal", .Amount = 4, .Cr = "SALES"},
                                             {.Type = "Journal", .Amount = 4, .Cr = "SALES"},
                                             {.Type = "Journal", .Amount = 2, .Cr = "SALES"}};
  Import(rows);
  ASSERT_EQ(ValidateGiRows().Errors, 0);
  // An empty ID and a batch number of 0 are refused before anything is posted, as the count of
  // four below still holds.
  EXPECT_THROW(PostGiRows("", batch_), std::invalid_argument);
  EXPECT_THROW(PostGiRows("G20240731", 0), std::invalid_argument);
  EXPECT_EQ(PostGiRows("G20240731", batch_), 4);
  // The journal takes -1 and -2 is in use, so the receipts get -3 to -5 and the next free number
  // is -6.
  EXPECT_EQ(Company().Scalar("select count(*) from gltran where impgid='G20240731' and tranno in ('G20240731-3', "
                             "'G20240731-4', 'G20240731-5')"),
            "3");
  // A receipt has two lines, one for the debit account and one for the credit account.
  EXPECT_EQ(Company().Scalar("select count(*) from gltran2 a, gltran b where a.gltranrecno=b.record and "
                             "b.impgid='G20240731' and b.amt=20 and b.trandate='2024-07-31'"),
            "2");
  // Five journal rows: one transaction whose amount is the sum of its debits.
  const std::string journal = Company().Scalar("select record from gltran where impgid='G20240731' and amt=10 and "
                                               "tranno='G20240731-1'");
  ASSERT_NE(journal, "");
  EXPECT_EQ(Company().Scalar("select count(*) from gltran2 where gltranrecno=" + journal), "5");
  // Posting empties the import table, so the same rows cannot be posted a second time without a
  // new import.
  EXPECT_EQ(Company().Scalar("select count(*) from impgi"), "0");
  EXPECT_EQ(NextImportTranno("G20240731"), "G20240731-6");
  EXPECT_TRUE(ImportIdUsed("G20240731"));
  // Debits and credits of the posting balance.
  EXPECT_EQ(Company().Scalar("select sum(debit)-sum(credit) from gltran2"), "0");
  // Posting again with the ID replaces its own transactions only; a hostile ID owns nothing.
  Import(rows);
  ValidateGiRows();
  EXPECT_EQ(PostGiRows("G20240731", batch_), 4);
  EXPECT_EQ(Company().Scalar("select count(*) from gltran where impgid='G20240731'"), "4");
  // Three receipts of two lines and a journal of five make 11. A total of 22 would mean that the
  // first posting's lines had stayed behind.
  EXPECT_EQ(Company().Scalar("select count(*) from gltran2"), "11");
  // Put straight into the table with an empty error, which stands for a row that has passed
  // validation.
  Company().Exec("insert into impgi (\"date\", type, amount, dracno, cracno, error) values ('2024-07-31', 'Receipt', 1, "
                 "'BANK', 'SALES', '')");
  // The quotes in this ID must be matched as plain text. Were they read as part of a condition,
  // the step that removes an ID's earlier transactions would reach the others, which the next
  // checks count.
  EXPECT_EQ(PostGiRows("'OR''='", batch_), 1);
  EXPECT_EQ(Company().Scalar("select count(*) from gltran where impgid='G20240731'"), "4");
  EXPECT_EQ(Company().Scalar("select count(*) from gltran where tranno in ('KEEP', 'G20240731-2')"), "2");
  // The 11 lines from before and the two of this receipt.
  EXPECT_EQ(Company().Scalar("select count(*) from gltran2"), "13");
}

}  // namespace
}  // namespace tb
