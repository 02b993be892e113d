// Document numbering, code look-ups and in-use checks on a real company directory; four real
// processes drawing from one counter at once.
#include "app/services/numbering.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "engine/components/tabratable.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/schema/companytables.h"
#include "app/schema/schema.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// Counter reads the stored value with its own select on prefer, so a test can check what was
// written separately from the number that was returned.
class NumberingTest : public TCompanyTest {
 protected:
  std::string Counter(const std::string& column) {
    return Company().Scalar("select " + column + " from prefer");
  }
};

// Covers kinds that share a stem, kinds without a counter, PR and TT with and without the variant,
// and a lower-case kind that must not match.
TEST(DocumentStems, KindsMapToTheirCounters) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"PC", false, "PC"},   {"APPAY", false, "PV"}, {"RT", false, "RCT"},
      {"ARINV", false, "INV"}, {"GR", false, "GRN"}, {"APCN", false, "CCN"},
      {"CSNS", false, "CSNSALE"}, {"NA", false, "OT"}, {"PR", false, "OT"},
      {"TT", false, "OT"},   {"PR", true, "OT"},     {"TT", true, "PC"},
      {"pc", false, "OT"}};
  for (const auto& [kind, variant, stem] : cases) {
    EXPECT_EQ(DocumentStem(kind, variant), stem) << kind << " " << variant;
  }
}

// Six digits in a width of 5 stay whole, while 7 is filled up to 00007.
TEST(DocumentStems, PrefixAndPaddingAreTrimmedTheSuffixIsNot) {
  EXPECT_EQ(FormatDocumentNumber("PC", 123456, 5, ""), "PC123456");
  EXPECT_EQ(FormatDocumentNumber(" PC ", 7, 5, " /A"), "PC00007 /A");
}

TEST_F(NumberingTest, TheNumberIsDrawnAndTheCounterAdvanced) {
  Company().Exec("update prefer set pcprefix='PC', nextpcno=123456, pclpad=5, pcsuffix=''");
  EXPECT_EQ(NextDocumentNumber("PC"), "PC123456");
  EXPECT_EQ(Counter("nextpcno"), "123457");
  // Only the counter is reset; the prefix and the width of 5 set above still apply. The stored 0
  // therefore issues PC00001 and leaves 2.
  Company().Exec("update prefer set nextpcno=0");
  EXPECT_EQ(NextDocumentNumber("PC"), "PC00001");
  EXPECT_EQ(Counter("nextpcno"), "2");
}

// Type 8 is given the source document PV. Type 9 is deleted and not put back, so it takes the path
// of an unknown type and draws from OT.
TEST_F(NumberingTest, AGlTypeNumberDrawsFromItsSourceDocument) {
  Company().Exec("delete from gltype where typeno='8' or typeno='9'");
  Company().Exec("insert into gltype (typeno, srcdoc) values ('8', 'PV')");
  Company().Exec("update prefer set nextpvno=40, pvprefix='PV', nextotno=70, otprefix='OT'");
  // Only the prefix is compared, because this test sets neither the pad width nor the suffix.
  EXPECT_EQ(NextDocumentNumber("8").substr(0, 2), "PV");
  EXPECT_EQ(Counter("nextpvno"), "41");
  EXPECT_EQ(NextDocumentNumber("9").substr(0, 2), "OT");
  EXPECT_EQ(Counter("nextotno"), "71");
}

// The transaction is started without a table list and so covers prefer too. The draw joins it, and
// the rollback puts the counter back to 5.
TEST_F(NumberingTest, ARolledBackSaveGivesItsNumberBack) {
  Company().Exec("update prefer set nextjvno=5");
  TTabraDatabase& db = CompanyDatabase();
  db.StartTransaction();
  NextDocumentNumber("JV");
  db.Rollback();
  EXPECT_EQ(Counter("nextjvno"), "5");
}

TEST_F(NumberingTest, CodesAndRecordsTranslateBothWays) {
  // The doubled apostrophe is SQL quoting; the stored name has one, as in the look-ups below.
  Company().Exec("insert into sp (code, name) values ('AC', 'AH CHONG''S')");
  const int32_t record = SqlScalarInt("select record from sp where code='AC'", "record",
                                      "Default", "MyData");
  EXPECT_EQ(FindRecordByCode("AC", "sp", 0), record);
  EXPECT_EQ(FindRecordByCode("AH CHONG'S", "sp", 1), record);
  EXPECT_EQ(FindRecordByCode("AH CHONG'S", "sp", 2), 0);  // only 1 searches the names
  EXPECT_EQ(GetCodeOfRecord(record, "sp"), "AC");
  EXPECT_EQ(GetCodeOfRecord(record + 1000, "sp"), "");
}

// An area is probed in sales and in ardata. Both are cleared of references first, so that the
// first check is false and the later true comes from ardata alone.
TEST_F(NumberingTest, ARecordInUseIsFoundByItsFirstReference) {
  const int32_t area = SqlScalarInt("select record from area where code='KL'", "record",
                                    "Default", "MyData");
  Company().Exec("delete from sales");
  Company().Exec("update ardata set arparearecno=-1");
  EXPECT_FALSE(CheckInUse(area, "area"));
  Company().Exec("update ardata set arparearecno=" + std::to_string(area));
  EXPECT_TRUE(CheckInUse(area, "area"));
  EXPECT_FALSE(CheckInUse(area, "nosuchkind"));
}

// No batch with record 42 has to exist, since CheckInUse looks only at the referring table. The
// check on 43 shows that the value is compared, not just the presence of a delivery.
TEST_F(NumberingTest, AConsignmentDeliveryBatchIsInUseWhileADeliveryNamesIt) {
  Company().Exec("delete from consign");
  EXPECT_FALSE(CheckInUse(42, "batchdn"));
  Company().Exec("insert into consign (invno, batchrecno) values ('CSN0001', 42)");
  EXPECT_TRUE(CheckInUse(42, "batchdn"));
  EXPECT_FALSE(CheckInUse(43, "batchdn"));
}

// --- Four processes ----------------------------------------------------------------------------

constexpr int kProcesses = 4;
constexpr int kNumbersEach = 1000;

// A child drawing kNumbersEach numbers through its own "MyData" and writing them, one a line,
// to `out`. Exits 0 when all were drawn.
pid_t StartDrawer(const std::string& dir, const std::string& out) {
  // The parent returns at once with the child's process id; everything below runs in the child.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Stays 1 until the file has been written and closed without error, so an exception or a failed
  // write reaches the parent as a failed exit status.
  int code = 1;
  try {
    DefaultSession().Open();
    DefaultSession().AddPassword(company::CompanyTablePassword());
    TTabraDatabase db;
    db.SetDatabaseName("MyData");
    db.SetDirectory(dir);
    db.Open();
    std::ofstream file(out);
    for (int i = 0; i < kNumbersEach; ++i) file << DrawDocumentNumber("PC") << "\n";
    // Closing writes out what is still buffered, so the stream state tested next includes errors
    // from that last write.
    file.close();
    code = file ? 0 : 1;
  } catch (const std::exception& e) {
    fprintf(stderr, "drawer: %s\n", e.what());
  }
  // Ends the child without running exit handlers or returning into the test runner it inherited
  // from the parent.
  _exit(code);
}

// Sets up one counter starting at 1, lets four processes draw 1000 numbers each, and compares the
// numbers collected from their files with the expected range.
TEST(NumberingProcesses, FourProcessesGetDistinctNumbersWithoutAGap) {
  TTestTempDir dir;
  company::CreateMissingTables(dir.Path() + "/");
  {
    // The database object lives only in this block, so it is gone before the connections are
    // dropped and the children are started.
    DefaultSession().Open();
    DefaultSession().AddPassword(company::CompanyTablePassword());
    TTabraDatabase db;
    db.SetDatabaseName("MyData");
    db.SetDirectory(dir.Path());
    db.Open();
    db.Execute("insert into prefer (pcprefix, nextpcno, pclpad, pcsuffix) values "
               "('PC', 1, 6, '')");
  }
  // The children must share no file handle or lock with this process.
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
  std::vector<pid_t> children;
  // All children are started before the first is waited for, so that their draws can overlap.
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(StartDrawer(dir.Path(), dir.Path() + "/numbers" + std::to_string(p)));
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A set drops duplicates, so reaching 4000 entries shows that no number was issued twice.
  std::set<std::string> numbers;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(dir.Path() + "/numbers" + std::to_string(p));
    for (std::string line; std::getline(in, line);) numbers.insert(line);
  }
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kProcesses * kNumbersEach));
  // The width of 6 makes text order agree with number order, so the first and last entries are the
  // lowest and highest numbers.
  EXPECT_EQ(*numbers.begin(), "PC000001");
  EXPECT_EQ(*numbers.rbegin(), "PC004000");  // distinct and none missing: 1 to 4000
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// The stored 0 issues 1 and the blanks around FA are trimmed. Two draws on the same row leave the
// counter at 3.
TEST_F(NumberingTest, AnAssetCodeAdvancesItsCategoryCounter) {
  Company().Exec("insert into assetcat (code, catprefix, catnextno, catlpad, catsuffix) values "
                 "('CAT', ' FA ', 0, 4, '-M')");
  TTabraTable& assetcat = *Company().Mod().FindTable("tblAssetcat");
  assetcat.Open();
  // NextAssetCode works on the current row, so the table has to be placed on the category first.
  ASSERT_TRUE(assetcat.Locate("code", Variant("CAT"), TLocateOptions()));
  EXPECT_EQ(NextAssetCode(assetcat), "FA0001-M");
  EXPECT_EQ(NextAssetCode(assetcat), "FA0002-M");
  assetcat.Close();
  EXPECT_EQ(Company().Scalar("select catnextno from assetcat where code='CAT'"), "3");
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

TEST_F(NumberingTest, ACallersTransactionOverOtherTablesStillDrawsEachNumberOnce) {
  // The counter is outside that transaction: the number is used up whatever the caller does.
  Company().Exec("update prefer set jvprefix='JV', nextjvno=5, jvlpad=1");
  TTabraDatabase& db = CompanyDatabase();
  // Only sales is listed, so the rollback does not touch prefer: two draws take the counter from 5
  // to 7 and it stays there.
  db.StartTransaction({"sales"});
  EXPECT_EQ(NextDocumentNumber("JV"), "JV5");
  EXPECT_EQ(NextDocumentNumber("JV"), "JV6");
  db.Rollback();
  EXPECT_EQ(Counter("nextjvno"), "7");
}

}  // namespace
}  // namespace tb
