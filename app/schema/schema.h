// The company schema as data: every table a company directory holds, with its fields, its
// indexes and the parameters it is created with. The definitions are written once here (one
// schema_*.cpp per group of tables) and read by whatever creates, checks or upgrades a company
// directory; nothing else repeats a table's layout.
//
// Everything is static, constant data: the spans and pointers handed out stay valid for the life
// of the program and are never freed.
//
// Typical use:
//   for (const TableDef* table : CompanyTables()) {
//     for (const FieldDef& field : table->Fields) ...   // in creation order
//     for (const IndexDef& index : table->Indexes) ...  // primary index first
//     const CreationParams params = CreationParamsFor(*table);
//   }
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tb::company {

// The column types a company table uses. Size (FieldDef::Size) is the length of a String and
// the number of decimals of a Bcd (2 or 4); 0 for every other kind.
enum class FieldKind : uint8_t {
  AutoInc,    // auto-increment integer, numbered by the engine per table
  Integer,    // 32-bit signed integer
  String,     // text of at most Size bytes
  Bcd,        // BCD decimal number with Size decimal places
  Float,      // 8-byte floating point
  Boolean,    // logical
  Date,       // date
  Timestamp,  // date and time
  Memo,       // text BLOB
};

// The engine's SQL type name of a kind, as the structure upgrade statements write it
// ("varchar", "decimal", ...; without the length).
std::string_view SqlTypeName(FieldKind kind);

enum class CharCase : uint8_t { NoChange, Upper };
inline constexpr CharCase kUpperCase = CharCase::Upper;

// One column. Every column is created with no minimum, maximum or compression; Required and
// Description are kept for completeness and are off/empty on every company column.
struct FieldDef {
  std::string_view Name;
  FieldKind Kind;
  int Size;
  // The default as text, converted by the engine to the column's type on insert; empty: none.
  // With DefaultIsSetting it is the name of the setting that holds the default (a built-in
  // secret is never written into a row): read it through DefaultValue.
  std::string_view Default;
  CharCase Case = CharCase::NoChange;
  bool Required = false;
  std::string_view Description{};
  bool DefaultIsSetting = false;
};

// The default a column is created with, settings resolved.
std::string DefaultValue(const FieldDef& field);

enum class KeyCompression : uint8_t { None, Full };

struct IndexOptions {
  bool Primary = false;
  bool Unique = false;
  friend constexpr bool operator==(IndexOptions, IndexOptions) = default;
};
inline constexpr IndexOptions kPrimaryUnique{.Primary = true, .Unique = true};
inline constexpr IndexOptions kNoIndexOptions{};

// One index. The primary index is unnamed; Fields and DescFields are ";"-separated column
// lists in key order ("RecordID" is the engine's own row number every table carries).
struct IndexDef {
  std::string_view Name;
  std::string_view Fields;
  IndexOptions Options;
  std::string_view DescFields;  // the columns that sort descending; empty: none
  KeyCompression Compression = KeyCompression::None;
};

// Which set of creation parameters a table takes (see CreationParamsFor).
enum class Creation : uint8_t {
  Standard,          // locale 0, user version 1.0, not encrypted
  Encrypted,         // as Standard, encrypted with the company table password
  UkLocaleVersion0,  // locale 2057 (English, United Kingdom), user version 0.0
};

struct TableDef {
  std::string_view Name;         // lower case, at most eight characters
  std::string_view Description;  // stored in the table's header; empty: none
  std::span<const FieldDef> Fields;    // in creation order
  std::span<const IndexDef> Indexes;   // the primary index first, then the secondary ones
  Creation CreationKind;
};

// Everything a table is created with beyond its fields and indexes. Full-text index fields,
// stop words, space and include characters are always empty and so not held here.
struct CreationParams {
  int Locale = 0;
  int UserMajorVersion = 1;
  int UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;  // empty unless Encrypted
  std::string Description;
  int IndexPageSize = 4096;
  int BlobBlockSize = 512;
  int LastAutoIncValue = 0;
};

CreationParams CreationParamsFor(const TableDef& table);

// Built-in secrets are program settings: the environment variable of the setting's name
// replaces the built-in value when set and non-empty.
//
// The password of the encrypted company tables. The same value must be registered with the
// session that opens these tables.
inline constexpr std::string_view kTablePasswordSetting = "TALLOBREMO_TABLE_PASSWORD";
std::string CompanyTablePassword();
// The placeholder mail password a new preferences row starts with.
inline constexpr std::string_view kMailPasswordSetting = "TALLOBREMO_DEFAULT_MAIL_PASSWORD";

// One row of the catalogue: the tables in creation order with their description text.
struct CatalogueEntry {
  std::string_view Name;
  std::string_view Description;
};
std::span<const CatalogueEntry> CompanyCatalogue();

// The definitions, one group per file, each in the order its tables are written there.
std::span<const TableDef> GlTables();        // ledger, banking, financial statements
std::span<const TableDef> PartyTables();     // debtors, creditors, ledgers, receipts, payments
std::span<const TableDef> SalesTables();     // debtors' documents
std::span<const TableDef> PurchaseTables();  // creditors' documents
std::span<const TableDef> StockTables();     // stock and prices
std::span<const TableDef> ConsignTables();   // consignment documents
std::span<const TableDef> ReportTables();    // report control, GST, ad-hoc queries, e-mail
std::span<const TableDef> PreferTables();    // preferences
std::span<const TableDef> UserTables();      // users, rights, logs, reminders, company list
std::span<const TableDef> AssetTables();     // assets, expense claims, warranties
std::span<const TableDef> PayrollTables();   // employees, payroll, imports, orders

// Every group above, in the order listed.
std::vector<std::span<const TableDef>> SchemaGroups();

// The company tables in catalogue order, each resolved to its definition. Throws
// std::logic_error naming the table when a catalogue entry has no definition (a build fault).
const std::vector<const TableDef*>& CompanyTables();

// The definition of a table by name (case-insensitive); null when the schema has none.
const TableDef* FindCompanyTable(std::string_view name);

}  // namespace tb::company
