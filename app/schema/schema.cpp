// Lookups over the company schema: the catalogue resolved to definitions, the creation
// parameters of each table and the table password setting.
#include "app/schema/schema.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/rtl/strutils.h"

namespace tb::company {
namespace {

// The built-in value of the table password setting. It is the key the encrypted tables of
// every existing company directory were created with, so it cannot change; it lives here only.
constexpr std::string_view kBuiltInTablePassword = "mopelrutin7";

// The placeholder mail password of a new preferences row, which the user replaces with the
// real one; built in for the same compatibility reason.
constexpr std::string_view kBuiltInMailPassword = "grevontu";

constexpr int kUnitedKingdomLocale = 2057;

std::string SettingOr(std::string_view name, std::string_view builtIn) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value != nullptr && *value != '\0') return value;
  return std::string(builtIn);
}

}  // namespace

std::string_view SqlTypeName(FieldKind kind) {
  switch (kind) {
    case FieldKind::AutoInc: return "autoinc";
    case FieldKind::Integer: return "integer";
    case FieldKind::String: return "varchar";
    case FieldKind::Bcd: return "decimal";
    case FieldKind::Float: return "float";
    case FieldKind::Boolean: return "boolean";
    case FieldKind::Date: return "date";
    case FieldKind::Timestamp: return "timestamp";
    case FieldKind::Memo: return "memo";
  }
  throw std::logic_error("Unknown company field kind");
}

std::string CompanyTablePassword() {
  return SettingOr(kTablePasswordSetting, kBuiltInTablePassword);
}

std::string DefaultValue(const FieldDef& field) {
  if (!field.DefaultIsSetting) return std::string(field.Default);
  if (field.Default == kMailPasswordSetting) return SettingOr(field.Default, kBuiltInMailPassword);
  throw std::logic_error("Unknown default setting '" + std::string(field.Default) + "'");
}

CreationParams CreationParamsFor(const TableDef& table) {
  CreationParams params;
  params.Description = std::string(table.Description);
  switch (table.CreationKind) {
    case Creation::Standard:
      break;
    case Creation::Encrypted:
      params.Encrypted = true;
      params.Password = CompanyTablePassword();
      break;
    case Creation::UkLocaleVersion0:
      params.Locale = kUnitedKingdomLocale;
      params.UserMajorVersion = 0;
      params.UserMinorVersion = 0;
      break;
  }
  return params;
}

std::vector<std::span<const TableDef>> SchemaGroups() {
  return {GlTables(),    PartyTables(),  SalesTables(), PurchaseTables(),
          StockTables(), ConsignTables(), ReportTables(), PreferTables(),
          UserTables(),  AssetTables(),   PayrollTables()};
}

const TableDef* FindCompanyTable(std::string_view name) {
  for (std::span<const TableDef> group : SchemaGroups()) {
    for (const TableDef& table : group) {
      if (SameText(table.Name, name)) return &table;
    }
  }
  return nullptr;
}

const std::vector<const TableDef*>& CompanyTables() {
  static const std::vector<const TableDef*> tables = [] {
    std::vector<const TableDef*> ordered;
    for (const CatalogueEntry& entry : CompanyCatalogue()) {
      const TableDef* table = FindCompanyTable(entry.Name);
      if (table == nullptr) {
        throw std::logic_error("Company table '" + std::string(entry.Name) + "' has no definition");
      }
      ordered.push_back(table);
    }
    return ordered;
  }();
  return tables;
}

}  // namespace tb::company
