// Holds the company schema to its catalogue and to the conventions every company table follows,
// so that a table added, dropped, reordered or mistyped in one place cannot drift unnoticed.
#include "app/schema/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tb::company {
namespace {

// Returns a lower-case copy. The cast to unsigned char is needed because std::tolower is undefined
// for a negative char value other than EOF.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits an index's field list at each semicolon and keeps empty parts. "date;RecordID" has 13
// characters: the first pass ends at 4 and gives "date", the second starts at 5, finds no
// separator, ends at 13 and gives "RecordID"; start is then 14 and the loop stops. An empty list
// gives one empty string, not an empty vector.
std::vector<std::string> SplitFields(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    // find returns npos after the last separator; min turns that into the end of the list, so the
    // last part needs no code of its own.
    const size_t end = std::min(list.find(';', start), list.size());
    out.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Compares names without regard to case and returns the address of the first match inside the
// table's own Fields, or null. Callers rely on that address being the element itself, as the
// record test compares it with the address of Fields[0].
const FieldDef* FindField(const TableDef& table, std::string_view name) {
  for (const FieldDef& field : table.Fields) {
    if (Lower(field.Name) == Lower(name)) return &field;
  }
  return nullptr;
}

// Looks up a table that a test names outright. A missing name throws, which GoogleTest reports as
// a failure of that test, so callers can use the reference without a null check. ASSERT macros
// cannot do this here, as they need a function returning void.
const TableDef& Table(std::string_view name) {
  const TableDef* table = FindCompanyTable(name);
  if (table == nullptr) throw std::logic_error("no table " + std::string(name));
  return *table;
}

// The insert catches exact duplicates and the Lower check rejects capitals, so together they also
// rule out two names that differ only in case.
TEST(CompanySchema, CatalogueHas132DistinctLowerCaseNamesOfAtMostEightCharacters) {
  const auto catalogue = CompanyCatalogue();
  EXPECT_EQ(catalogue.size(), 132u);
  std::set<std::string> names;
  for (const CatalogueEntry& entry : catalogue) {
    EXPECT_TRUE(names.insert(std::string(entry.Name)).second) << entry.Name;
    EXPECT_LE(entry.Name.size(), 8u) << entry.Name;
    EXPECT_EQ(Lower(entry.Name), entry.Name);
  }
}

// Checks the groups against the catalogue in both directions, then checks that CompanyTables lists
// the tables in catalogue order. The first loop finds a catalogued table defined zero times or
// twice; the second finds a defined table the catalogue lacks.
TEST(CompanySchema, EveryCatalogueTableIsDefinedExactlyOnceWithItsDescription) {
  std::map<std::string, int> definitions;
  for (std::span<const TableDef> group : SchemaGroups()) {
    for (const TableDef& table : group) ++definitions[std::string(table.Name)];
  }
  std::set<std::string> catalogued;
  for (const CatalogueEntry& entry : CompanyCatalogue()) {
    catalogued.insert(std::string(entry.Name));
    // operator[] adds a missing name with count 0, so an undefined table fails here as 0 against
    // 1. The added key does no harm in the next loop, because the same name has just gone into
    // catalogued.
    EXPECT_EQ(definitions[std::string(entry.Name)], 1) << entry.Name;
  }
  for (const auto& [name, count] : definitions) {
    EXPECT_TRUE(catalogued.contains(name)) << name << " is defined but not catalogued";
  }

  const auto& tables = CompanyTables();
  const auto catalogue = CompanyCatalogue();
  // Fatal on purpose: the loop below uses one index for both lists, so their lengths must agree
  // first.
  ASSERT_EQ(tables.size(), catalogue.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]->Name, catalogue[i].Name) << "position " << i;
    EXPECT_EQ(tables[i]->Description, catalogue[i].Description) << catalogue[i].Name;
  }
}

// Sizes, defaults and names that a transcription slip would break.
TEST(CompanySchema, FieldsAreUniqueAndTheirSizesAndDefaultsFitTheirTypes) {
  for (const TableDef* table : CompanyTables()) {
    SCOPED_TRACE(std::string(table->Name));
    ASSERT_FALSE(table->Fields.empty());
    std::set<std::string> names;
    for (const FieldDef& field : table->Fields) {
      SCOPED_TRACE(std::string(field.Name));
      // Names are compared in lower case because FindField ignores case; of two fields differing
      // only in case it could reach just the first.
      EXPECT_TRUE(names.insert(Lower(field.Name)).second) << "duplicate field";
      EXPECT_FALSE(field.Required);
      EXPECT_TRUE(field.Description.empty());
      // DefaultValue gives the effective default, so for a field whose default is a setting an
      // override in the environment is what gets measured here.
      const std::string value = DefaultValue(field);
      // What Size means depends on the kind: a length for String, a number of decimals for Bcd,
      // and nothing for the other kinds, which must leave it 0.
      switch (field.Kind) {
        case FieldKind::String:
          EXPECT_GE(field.Size, 1);
          EXPECT_LE(field.Size, 512);
          // A default must fit its own column: "NEW" takes 3 of the 4 characters of colist.cocode.
          EXPECT_LE(value.size(), static_cast<size_t>(field.Size)) << "default longer than field";
          break;
        case FieldKind::Bcd:
          EXPECT_TRUE(field.Size == 2 || field.Size == 4) << field.Size;
          break;
        default:
          EXPECT_EQ(field.Size, 0);
      }
      // Empty text stands for no default, which is allowed for every kind, so only a given default
      // is parsed below.
      if (value.empty()) continue;
      switch (field.Kind) {
        case FieldKind::Integer: {
          int number = 0;
          // from_chars must succeed and also use up the whole text. "-999" passes; "1.5" stops at
          // the point and fails the end check, and a number too large for int fails through ec.
          const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
          EXPECT_TRUE(ec == std::errc() && end == value.data() + value.size()) << value;
          break;
        }
        case FieldKind::Bcd:
        case FieldKind::Float: {
          double number = 0;
          const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
          EXPECT_TRUE(ec == std::errc() && end == value.data() + value.size()) << value;
          break;
        }
        case FieldKind::Boolean:
          // Case is ignored because the tables write the value as "False".
          EXPECT_TRUE(Lower(value) == "true" || Lower(value) == "false") << value;
          break;
        // Any text is valid for a String, and its length was checked above.
        case FieldKind::String:
          break;
        // The remaining kinds, such as AutoInc, Date, Timestamp and Memo, must carry no default at
        // all.
        default:
          ADD_FAILURE() << "default on a field of this kind: " << value;
      }
    }
  }
}

// Sorts the tables into three cases: four have no record field, two have a text one of 75
// characters, and the rest start with an AutoInc one. A new table falls into the last case unless
// it is added to one of the two sets.
TEST(CompanySchema, RecordIsTheFirstFieldButWhereTheConventionsExceptIt) {
  const std::set<std::string> withoutRecord = {"stmtage", "tfilelst", "xirrcomp", "xouttax"};
  const std::set<std::string> textRecord = {"order", "orderdet"};
  for (const TableDef* table : CompanyTables()) {
    const std::string name(table->Name);
    SCOPED_TRACE(name);
    const FieldDef* record = FindField(*table, "record");
    if (withoutRecord.contains(name)) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    // Compares addresses, so record must be the very first element and not merely present. A null
    // record fails here too, and as the check is fatal the lines below can dereference it.
    ASSERT_EQ(&table->Fields[0], record);
    if (textRecord.contains(name)) {
      EXPECT_EQ(record->Kind, FieldKind::String);
      EXPECT_EQ(record->Size, 75);
    } else {
      EXPECT_EQ(record->Kind, FieldKind::AutoInc);
    }
  }
  // orderdet.tranrecno is held to the same kind and length as the text record fields, so changing
  // that length means changing all three fields and this test.
  EXPECT_EQ(FindField(Table("orderdet"), "tranrecno")->Kind, FieldKind::String);
  EXPECT_EQ(FindField(Table("orderdet"), "tranrecno")->Size, 75);
}

// Holds each table's index list to its layout: the primary index comes first and has no name, and
// each later one has a name unique within its table, no options and no compression. Other tests
// rely on this order when they take Indexes[0] as the primary index.
TEST(CompanySchema, IndexesNameExistingFieldsWithThePrimaryIndexFirst) {
  for (const TableDef* table : CompanyTables()) {
    SCOPED_TRACE(std::string(table->Name));
    ASSERT_FALSE(table->Indexes.empty());
    std::set<std::string> names;
    for (size_t i = 0; i < table->Indexes.size(); ++i) {
      const IndexDef& index = table->Indexes[i];
      SCOPED_TRACE(std::string(index.Fields));
      if (i == 0) {
        EXPECT_TRUE(index.Name.empty());
        EXPECT_EQ(index.Options, kPrimaryUnique);
      } else {
        EXPECT_FALSE(index.Name.empty());
        EXPECT_TRUE(names.insert(Lower(index.Name)).second) << "duplicate index name";
        EXPECT_EQ(index.Options, kNoIndexOptions);
        EXPECT_EQ(index.Compression, KeyCompression::None);
      }
      for (const std::string& field : SplitFields(index.Fields)) {
        // RecordID is accepted by name because it is not among a table's Fields; tfilelst, for
        // one, is keyed on it but lists only ipadd and filename. This comparison is exact, while
        // FindField ignores case.
        EXPECT_TRUE(field == "RecordID" || FindField(*table, field) != nullptr) << field;
      }
      // The guard is needed because SplitFields turns an empty list into one empty name, which
      // would then be sought among the index's fields and fail.
      if (!index.DescFields.empty()) {
        for (const std::string& field : SplitFields(index.DescFields)) {
          const auto listed = SplitFields(index.Fields);
          // A field can sort descending only if the index contains it. The search is
          // case-sensitive, so both lists must spell the name alike.
          EXPECT_NE(std::find(listed.begin(), listed.end(), field), listed.end()) << field;
        }
      }
    }
  }
}

// A table not in the map must have an uncompressed primary index on RecordID alone, so a change to
// a primary index anywhere has to be entered here as well.
TEST(CompanySchema, NineTablesHaveExceptionalPrimaryIndexes) {
  struct Primary {
    std::string_view Fields;
    KeyCompression Compression;
  };
  const std::map<std::string_view, Primary> exceptions = {
      {"prefer", {"record", KeyCompression::None}},
      {"stokdat", {"record", KeyCompression::None}},
      {"order", {"record", KeyCompression::None}},
      {"orderdet", {"record", KeyCompression::None}},
      {"stmtage", {"RecordID", KeyCompression::Full}},
      {"xirrcomp", {"RecordID", KeyCompression::Full}},
      {"xouttax", {"RecordID", KeyCompression::Full}},
      {"impcsn", {"date;RecordID", KeyCompression::Full}},
      {"xsecomp", {"type;suppexporder;RecordID", KeyCompression::Full}},
  };
  int exceptional = 0;
  for (const TableDef* table : CompanyTables()) {
    SCOPED_TRACE(std::string(table->Name));
    const IndexDef& primary = table->Indexes[0];
    const auto it = exceptions.find(table->Name);
    const Primary expected =
        it == exceptions.end() ? Primary{"RecordID", KeyCompression::None} : it->second;
    // The comparison adds 1 for a table found in the map and 0 otherwise.
    exceptional += it != exceptions.end();
    EXPECT_EQ(primary.Fields, expected.Fields);
    EXPECT_EQ(primary.Compression, expected.Compression);
  }
  // Proves that each of the nine keys was met. A misspelt key or a dropped table would never be
  // looked up and would otherwise go unnoticed; here the count would fall to 8.
  EXPECT_EQ(exceptional, 9);
  // impcsn and the three scratch tables with a compressed primary index have no other index.
  for (std::string_view name : {"impcsn", "xirrcomp", "xouttax", "xsecomp"}) {
    EXPECT_EQ(Table(name).Indexes.size(), 1u) << name;
  }
}

// Works in two steps: the count shows that a single index in the whole schema has descending
// fields, and the checks on gstsub show that it is this one.
TEST(CompanySchema, OnlyGstsubTaxdate2SortsDescending) {
  int descending = 0;
  for (const TableDef* table : CompanyTables()) {
    for (const IndexDef& index : table->Indexes) descending += !index.DescFields.empty();
  }
  EXPECT_EQ(descending, 1);
  // After the primary index and record, as its table lists it.
  const IndexDef& index = Table("gstsub").Indexes[2];
  EXPECT_EQ(index.Name, "taxdate2");
  EXPECT_EQ(index.Fields, "taxdate2");
  EXPECT_EQ(index.DescFields, "taxdate2");
}

// The order of fields decides how an index sorts, and the test of index fields checks only that
// they exist, so a swap would pass there. With "cocode;yearend;dirname" the companies sort by
// code, then year; with the last two exchanged, years would no longer be in sequence within a
// code.
TEST(CompanySchema, CompoundIndexesKeepTheirFieldOrder) {
  struct Case {
    std::string_view Table, Index, Fields;
  };
  // modorder has a single field, the same as that table's index named module; listing it here
  // fixes that the two are alike.
  const Case cases[] = {
      {"glac", "fincategory", "fincategory;finorder"},
      {"arledger", "arpinvref", "arprecno;invref;trandate"},
      {"apledger", "arpinvref", "arprecno;invref;trandate"},
      {"price", "arpstksp", "arprecno;stkrecno;arpsprecno;startdate"},
      {"colist", "cocode", "cocode;yearend;dirname"},
      {"mnmodcod", "modorder", "module"},
  };
  for (const Case& c : cases) {
    const auto& indexes = Table(c.Table).Indexes;
    const auto it = std::find_if(indexes.begin(), indexes.end(),
                                 [&](const IndexDef& index) { return index.Name == c.Index; });
    // Fatal because the next line dereferences the iterator. The remaining cases are then not run,
    // so a single missing index can hide later failures.
    ASSERT_NE(it, indexes.end()) << c.Table << "." << c.Index;
    EXPECT_EQ(it->Fields, c.Fields) << c.Table << "." << c.Index;
  }
}

// Tests the parameters derived from a table's Creation value against two separate groups of names.
// Tables in neither group must get no password, locale 0 and user version 1.0.
TEST(CompanySchema, CreationParametersFollowTheTwoExceptionGroups) {
  const std::set<std::string_view> encrypted = {"prefer", "mnpsmain", "mnmodcod"};
  const std::set<std::string_view> ukLocale = {"payment", "payment2", "receipt", "receipt2"};
  for (const TableDef* table : CompanyTables()) {
    SCOPED_TRACE(std::string(table->Name));
    const CreationParams params = CreationParamsFor(*table);
    const bool isEncrypted = encrypted.contains(table->Name);
    const bool isUk = ukLocale.contains(table->Name);
    EXPECT_EQ(params.Encrypted, isEncrypted);
    // Only an encrypted table carries the password; for the others it must be empty. The expected
    // value comes from CompanyTablePassword, so the check also holds while a setting overrides the
    // built-in one.
    EXPECT_EQ(params.Password, isEncrypted ? CompanyTablePassword() : "");
    EXPECT_EQ(params.Locale, isUk ? 2057 : 0);
    EXPECT_EQ(params.UserMajorVersion, isUk ? 0 : 1);
    EXPECT_EQ(params.UserMinorVersion, 0);
    EXPECT_EQ(params.Description, table->Description);
    EXPECT_EQ(params.IndexPageSize, 4096);
    EXPECT_EQ(params.BlobBlockSize, 512);
    EXPECT_EQ(params.LastAutoIncValue, 0);
  }
}

// The built-in values are not repeated here; their shape and the setting's override are.
TEST(CompanySchema, BuiltInSecretsAreSettings) {
  // Kept for comparison after the override is removed. The checks of shape expect neither setting
  // in the environment at the start, since a value found there would be returned instead of the
  // built-in one.
  const std::string password = CompanyTablePassword();
  ASSERT_EQ(password.size(), 11u);
  // Ten lower-case letters followed by one digit. The fatal size check above makes end() - 1 and
  // back() valid.
  EXPECT_TRUE(std::all_of(password.begin(), password.end() - 1,
                          [](char c) { return c >= 'a' && c <= 'z'; }));
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(password.back())));

  const FieldDef* mailPassword = FindField(Table("prefer"), "emailpass");
  ASSERT_NE(mailPassword, nullptr);
  EXPECT_TRUE(mailPassword->DefaultIsSetting);
  const std::string builtInMail = DefaultValue(*mailPassword);
  EXPECT_EQ(builtInMail.size(), 8u);

  ::setenv(std::string(kTablePasswordSetting).c_str(), "other", 1);
  ::setenv(std::string(kMailPasswordSetting).c_str(), "mailother", 1);
  // The same calls as before now give the new values, so the settings must be read on each call
  // and not cached at start-up.
  EXPECT_EQ(CompanyTablePassword(), "other");
  EXPECT_EQ(CreationParamsFor(Table("mnpsmain")).Password, "other");
  EXPECT_EQ(DefaultValue(*mailPassword), "mailother");
  ::unsetenv(std::string(kTablePasswordSetting).c_str());
  ::unsetenv(std::string(kMailPasswordSetting).c_str());
  // With the settings removed the built-in values must return. Only non-fatal checks stand between
  // setenv and unsetenv, so a failed one still lets the environment be restored for later tests in
  // this process.
  EXPECT_EQ(CompanyTablePassword(), password);
  EXPECT_EQ(DefaultValue(*mailPassword), builtInMail);
}

// Compares defaults as text, not as values: "0.0000" does not match "0", and "False" does not
// match "false".
TEST(CompanySchema, ListedDefaultsAreTranscribed) {
  struct Case {
    std::string_view Table, Field, Default;
  };
  const Case cases[] = {
      {"prefer", "invprefix", "IV"},       {"prefer", "nextinvno", "1"},
      {"prefer", "invlpad", "5"},          {"prefer", "age1", "30"},
      {"prefer", "age2", "60"},            {"prefer", "age3", "90"},
      {"prefer", "age4", "120"},           {"prefer", "age5", "150"},
      {"prefer", "csnretnprefix", "CSNR"}, {"glac", "glcode", "New"},
      {"glac", "glname", "New Name"},      {"glac", "gltype", "PL"},
      {"batch", "batchid", "NEW"},         {"batch", "batchno", "0"},
      {"batch", "description", "*Change Me*"},
      {"gltran", "entrytype", "N"},        {"gltran", "batchno", "1"},
      {"sales", "ctrlrecno", "-1"},        {"sales", "userrecno", "-1"},
      {"salesdet", "glrecno", "-1"},       {"salesdet", "qty", "0.0000"},
      {"stokdat", "code", "New Code"},     {"stokdat", "name", "New Name"},
      {"stokdat", "ums", "PC"},            {"remind", "userrecno", "-999"},
      {"remind", "foruserrecno", "-999"},  {"children", "chtype", "OWN"},
      {"aledger", "farecno", "-1"},        {"aledger", "ob", "False"},
  };
  for (const Case& c : cases) {
    const FieldDef* field = FindField(Table(c.Table), c.Field);
    ASSERT_NE(field, nullptr) << c.Table << "." << c.Field;
    EXPECT_EQ(DefaultValue(*field), c.Default) << c.Table << "." << c.Field;
  }
}

// Gathers each upper-case field as table.field and compares whole sets, so an extra field and a
// missing one both fail and the output shows which.
TEST(CompanySchema, ExactlyTwoFieldsStoreUpperCase) {
  std::set<std::string> upper;
  for (const TableDef* table : CompanyTables()) {
    for (const FieldDef& field : table->Fields) {
      if (field.Case != CharCase::Upper) continue;
      upper.insert(std::string(table->Name) + "." + std::string(field.Name));
    }
  }
  // Not the company list's directory: folder names are case-sensitive here.
  const std::set<std::string> expected = {"children.chtype", "cwbank.chqformat"};
  EXPECT_EQ(upper, expected);
}

TEST(CompanySchema, FindCompanyTableIgnoresCaseAndKnowsOnlyCompanyTables) {
  // Equal addresses show that the lookup ignores case and returns the one stored definition rather
  // than a copy.
  EXPECT_EQ(FindCompanyTable("GLedger"), &Table("gledger"));
  EXPECT_EQ(FindCompanyTable("taxcode"), nullptr);  // comes with the directory as files
  EXPECT_EQ(SqlTypeName(FieldKind::String), "varchar");
  EXPECT_EQ(SqlTypeName(FieldKind::Bcd), "decimal");
}

}  // namespace
}  // namespace tb::company
