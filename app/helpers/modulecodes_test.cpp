// The code catalogue: every name and code once, the module codes exactly those of the program
// directory's module catalogue with its captions, and names that find their rows.
#include "app/helpers/modulecodes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tb {
namespace {

// The fields of one CSV line ("..." may hold commas; "" is a quote).
std::vector<std::string> CsvFields(const std::string& line) {
  // Starts with one empty field, so even an empty line gives one, and each comma outside quotes
  // adds another.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Tested before the single quote, which would otherwise close the field. Read this way, "a
    // ""b"", c",d gives the two fields a "b", c and d.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      // A carriage return is dropped, so a file with Windows line ends leaves none in its last
      // field.
      fields.back() += c;
    }
  }
  return fields;
}

TEST(ModuleCodes, EveryNameAndEveryCodeIsListedOnce) {
  // Codes share one set across both lists, because a code alone must tell which row is meant.
  // Names are kept apart: a module and a look-up kind may have the same name.
  std::set<int32_t> codes;
  std::set<std::string_view> moduleNames, lookupNames;
  for (const TCodeRow& r : ModuleCodes()) {
    EXPECT_TRUE(codes.insert(r.Code).second) << r.Code;
    EXPECT_TRUE(moduleNames.insert(r.Name).second) << r.Name;
    EXPECT_GE(r.Code, 1000000) << r.Name;
    EXPECT_LE(r.Code, 9999999) << r.Name;
    EXPECT_FALSE(r.Caption.empty()) << r.Name;
  }
  for (const TCodeRow& r : LookupCodes()) {
    EXPECT_TRUE(codes.insert(r.Code).second) << r.Code << " is a module code and a look-up kind";
    EXPECT_TRUE(lookupNames.insert(r.Name).second) << r.Name;
    EXPECT_EQ(r.Area, "LOOKUP") << r.Name;
  }
  // The loops above would pass on empty lists, so a least size is asked for as well.
  EXPECT_GT(ModuleCodes().size(), 600u);
  EXPECT_GT(LookupCodes().size(), 60u);
}

TEST(ModuleCodes, AreTheProgramsModuleCatalogueWithItsCaptions) {
  std::ifstream in(std::string(TB_CODE_DATA_DIR) + "/mdaccess.csv");
  ASSERT_TRUE(in) << "mdaccess.csv";
  std::string line;
  std::getline(in, line);
  // Reads the heading off first, as std::stoi below would throw on it.
  ASSERT_EQ(CsvFields(line).at(0), "module");
  std::map<int32_t, std::vector<std::string>> catalogue;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = CsvFields(line);
    // Keyed by code, with the caption in field 1 and the area in field 2; a code listed twice
    // keeps its last line.
    catalogue[std::stoi(f.at(0))] = f;
  }
  for (const auto& [code, f] : catalogue) {
    const TCodeRow* row = FindModuleCode(code);
    // Ends the test at the first code without a row, since the next checks read through the
    // pointer.
    ASSERT_NE(row, nullptr) << code << " " << f.at(1) << " has no name";
    EXPECT_EQ(row->Caption, f.at(1)) << row->Name;
    EXPECT_EQ(row->Area, f.at(2)) << row->Name;
  }
  // Only the log-in and the self-running Tags are codes outside the catalogue.
  for (const TCodeRow& r : ModuleCodes())
    if (!catalogue.contains(r.Code)) EXPECT_TRUE(r.Code == code::Login || r.Code == code::AutoRun || r.Code == code::AutoRunChanged ||
                  r.Code == code::AutoValidate)
          << r.Name;
}

TEST(ModuleCodes, NamesFindTheirRows) {
  struct TCase {
    int32_t Code;
    std::string_view Name, Caption;
  };
  for (const TCase& c : {TCase{code::DebtorsInvoicesPrint, "DebtorsInvoicesPrint", "Print Debtors' Invoices"},
                         TCase{code::DebtorsInvoicesAdd, "DebtorsInvoicesAdd", "Add Debtors' Invoices"},
                         TCase{code::GlTransactionsTransfer, "GlTransactionsTransfer",
                               "Transfer GL Transactions To Another Batch"},
                         TCase{code::Login, "Login", "Log In A User"},
                         TCase{lookup::GlAccounts, "GlAccounts", "General ledger accounts"}}) {
    EXPECT_EQ(CodeName(c.Code), c.Name) << c.Code;
    // The last case is a look-up kind, which FindModuleCode does not know, so the search goes on
    // in the other list.
    const TCodeRow* row = FindModuleCode(c.Code) ? FindModuleCode(c.Code) : FindLookupCode(c.Code);
    ASSERT_NE(row, nullptr) << c.Name;
    EXPECT_EQ(row->Caption, c.Caption) << c.Name;
  }
  // The numbers are written out here so that a changed constant fails, which comparing it with its
  // own row would not show.
  EXPECT_EQ(code::DebtorsInvoicesPrint, 1000945);
  EXPECT_EQ(lookup::TaxCodes, 9000255);
  // 1234567 lies within the seven-digit range but is not listed: the finders answer null and
  // CodeName an empty text. Nor does the look-up finder answer for a module code.
  EXPECT_EQ(FindModuleCode(1234567), nullptr);
  EXPECT_EQ(FindLookupCode(code::DebtorsInvoicesPrint), nullptr);
  EXPECT_EQ(CodeName(1234567), "");
}

}  // namespace
}  // namespace tb
