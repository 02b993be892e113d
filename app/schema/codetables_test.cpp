// The code tables shipped with the program: every CSV row arrives as the program's own text,
// tax codes find their analysis code, and a company lacking a table gets a whole copy while the
// tables it has are never touched.
#include "app/schema/codetables.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/schema/companytables.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/os/testtempdir.h"

namespace tb::company {
namespace {

TEST(CodeTablesCsvTest, ParsesQuotesCommasAndLineBreaks) {
  const auto rows = ParseCsv("code,name\r\nA,\"x, \"\"y\"\"\"\nB,\"two\nlines\"\n\nC,\n");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"code", "name"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"A", "x, \"y\""}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"B", "two\nlines"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{""}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"C", ""}));
  EXPECT_EQ(ParseCsv("a,b").size(), 1u);  // no line end after the last row
  EXPECT_THROW(ParseCsv("a,\"b\n"), std::runtime_error);
}

class CodeTablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DefaultSession().SetKeepConnections(true);
    DefaultSession().DropConnections();
  }
  std::unique_ptr<TTabraTable> Open(const std::string& dir, const std::string& name) {
    auto t = std::make_unique<TTabraTable>();
    t->SetDatabaseName(dir);
    t->SetTableName(name);
    t->Open();
    return t;
  }
  // The field `want` of the row whose `key` field is `code`; "?" when there is none.
  std::string Lookup(const std::string& dir, const std::string& table, const std::string& key,
                     const std::string& code, const std::string& want) {
    auto t = Open(dir, table);
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName(key)->AsString() == code) return t->FieldByName(want)->AsString();
    return "?";
  }
  TTestTempDir program_;
  TTestTempDir company_;
};

TEST_F(CodeTablesTest, EveryRowOfEveryFileIsLoaded) {
  BuildCodeTables(program_.Path(), TB_CODE_DATA_DIR);
  const std::pair<const char*, int> counts[] = {
      {"taxcode", 33},    {"taxanly", 1},  {"area", 17},    {"country", 253}, {"currency", 181},
      {"indcode", 1175},  {"mdaccess", 609}, {"replist", 100}, {"conames", 0},  {"payeinv", 8},
      {"classify", 45},   {"einvtype", 8}, {"taxtype", 7},  {"umstype", 2163}, {"kdvfld", 63}};
  for (const auto& [name, rows] : counts) EXPECT_EQ(Open(program_.Path(), name)->RecordCount(), rows) << name;

  EXPECT_EQ(Lookup(program_.Path(), "country", "code", "MYS", "name"), "MALAYSIA");
  EXPECT_EQ(Lookup(program_.Path(), "currency", "code", "MYR", "name"), "Malaysian Ringgit");
  EXPECT_EQ(Lookup(program_.Path(), "taxcode", "code", "TX", "rate"), "6");
  EXPECT_EQ(Lookup(program_.Path(), "taxcode", "code", "TX-FRS", "isflatrate"), "True");
  EXPECT_EQ(Lookup(program_.Path(), "taxcode", "code", "BL", "claimable"), "False");
  // The capital-goods codes point at the analysis code CAP; a GL account absent here gives 0.
  const std::string cap = Lookup(program_.Path(), "taxanly", "code", "CAP", "record");
  EXPECT_EQ(Lookup(program_.Path(), "taxcode", "code", "TX-CG", "anlyrecno"), cap);
  EXPECT_EQ(Lookup(program_.Path(), "taxcode", "code", "TX-CG", "glrecno"), "0");
  EXPECT_EQ(Lookup(program_.Path(), "mdaccess", "module", "1000600", "modtype"), "DEBTORS");
  EXPECT_EQ(Lookup(program_.Path(), "payeinv", "name", "Credit Card", "ccard"), "True");
  // The ad-hoc query's field help, a company table the program directory holds filled.
  EXPECT_EQ(Lookup(program_.Path(), "kdvfld", "desc", "Debtor Code", "fieldname"), "arpcode");
  // Text is stored in the program's code page: the degree sign is one byte.
  bool sawDegree = false;
  auto ums = Open(program_.Path(), "umstype");
  for (ums->First(); !ums->Eof(); ums->Next())
    if (ums->FieldByName("name")->AsString().find('\xB0') != std::string::npos) sawDegree = true;
  EXPECT_TRUE(sawDegree);
}

TEST_F(CodeTablesTest, CompanyGetsOnlyTheTablesItLacks) {
  BuildCodeTables(program_.Path(), TB_CODE_DATA_DIR);
  CreateMissingTables(company_.Path());
  // The company has its own area list already.
  CreateShippedTables(company_.Path());
  {
    auto area = Open(company_.Path(), "area");
    area->AppendRecord({Variant(), Variant(std::string("KL")), Variant(std::string("Kuala Lumpur"))});
  }
  DefaultSession().DropConnections();
  for (const TableDef& def : ShippedTables()) {
    if (def.Name == "area") continue;
    auto t = std::make_unique<TTabraTable>();
    t->SetDatabaseName(company_.Path());
    t->SetTableName(std::string(def.Name));
    t->DeleteTable();
  }
  const auto copied = CopyMissingCodeTables(program_.Path(), company_.Path());
  EXPECT_EQ(copied.size(), ShippedTables().size() - 1);
  EXPECT_EQ(Open(company_.Path(), "taxcode")->RecordCount(), 33);
  EXPECT_EQ(Open(company_.Path(), "area")->RecordCount(), 1);
  EXPECT_TRUE(CopyMissingCodeTables(program_.Path(), company_.Path()).empty());
}

}  // namespace
}  // namespace tb::company
