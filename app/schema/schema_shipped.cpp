// Company schema. The code tables that come with a company directory as files (shippedtables.h).
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes. Data only.
#include "app/schema/shippedtables.h"

#include "platform/rtl/strutils.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// taxcode: GST tax code with its rate, analysis code, GL account and return mapping.
constexpr FieldDef kTaxcodeFields[] = {
    {"record", AutoInc, 0, {}},
    {"type", String, 2, "PS"},
    {"code", String, 10, {}},
    {"desc", String, 100, {}},
    {"rate", Bcd, 2, "0.00"},
    {"anlyrecno", Integer, 0, "0"},
    {"glrecno", Integer, 0, "0"},
    {"showinhelp", Boolean, 0, "True"},
    {"suppexporder", Integer, 0, "1"},
    {"gst03mapexp", String, 10, {}},
    {"gst03maptax", String, 10, {}},
    {"valerror", String, 70, {}},
    {"claimable", Boolean, 0, "True"},
    {"isflatrate", Boolean, 0, "False"},
};
constexpr IndexDef kTaxcodeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"type", "type;code", kNoIndexOptions, {}, None},
};

// A code list: code and name (area, country, currency, einvtype, taxtype), indexed by code.
constexpr FieldDef kCodeNameFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 200, {}},
};
constexpr IndexDef kCodeNameIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// taxanly: analysis codes of the tax codes (type I input tax, O output tax, A additional
// information; reptype OT others, CD credit/debit notes, BD bad debts).
constexpr FieldDef kTaxanlyFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"desc", String, 100, {}},
    {"type", String, 1, {}},
    {"claimable", Boolean, 0, "True"},
    {"grp", String, 10, {}},
    {"sortorder", Integer, 0, "0"},
    {"reptype", String, 2, {}},
};
constexpr IndexDef kCodeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
};

// indcode: industry (MSIC) codes; indcoderecno is the industry row a code reports under.
constexpr FieldDef kIndcodeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 200, {}},
    {"indcoderecno", Integer, 0, "0"},
};

// classify: e-invoice classification codes; the whole description is kept in fulldesc (the
// longest official one passes the name's length).
constexpr FieldDef kClassifyFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 200, {}},
    {"fulldesc", Memo, 0, {}},
};

// umstype: units of measure, with a description of their own.
constexpr FieldDef kUmstypeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 200, {}},
    {"description", String, 100, {}},
};

// mdaccess: the module catalogue (one row per module code; proc: the module is in use).
constexpr FieldDef kMdaccessFields[] = {
    {"record", AutoInc, 0, {}},
    {"modcode", String, 10, {}},
    {"modcodesub", String, 10, {}},
    {"moddesc", String, 70, {}},
    {"modaccess", Integer, 0, "9"},
    {"module", String, 10, {}},
    {"modtype", String, 15, "COMMON"},
    {"proc", Boolean, 0, "True"},
    {"web", Boolean, 0, "False"},
};
constexpr IndexDef kMdaccessIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"module", "module", kNoIndexOptions, {}, None},
    {"modcode", "modcode;modcodesub", kNoIndexOptions, {}, None},
};

// replist: the report templates (file name, description, shipped-template flag, module).
constexpr FieldDef kReplistFields[] = {
    {"record", AutoInc, 0, {}},
    {"repname", String, 50, {}},
    {"repdesc", String, 100, {}},
    {"rep3p", Boolean, 0, "False"},
    {"module", String, 5, "GL"},
};
constexpr IndexDef kReplistIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"rep3p", "rep3p;repname", kNoIndexOptions, {}, None},
    {"repname", "repname", kNoIndexOptions, {}, None},
    {"module", "module", kNoIndexOptions, {}, None},
};

// conames: the company names of an installation.
constexpr FieldDef kConamesFields[] = {
    {"record", AutoInc, 0, {}},
    {"coname", String, 50, {}},
};
constexpr IndexDef kConamesIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"coname", "coname", kNoIndexOptions, {}, None},
};

// payeinv: e-invoice payment modes.
constexpr FieldDef kPayeinvFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
    {"ccard", Boolean, 0, "False"},
};
constexpr IndexDef kPayeinvIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
};

constexpr TableDef kTables[] = {
    {"taxcode", {}, kTaxcodeFields, kTaxcodeIndexes, Creation::Standard},
    {"taxanly", {}, kTaxanlyFields, kCodeIndexes, Creation::Standard},
    {"area", {}, kCodeNameFields, kCodeNameIndexes, Creation::Standard},
    {"country", {}, kCodeNameFields, kCodeNameIndexes, Creation::Standard},
    {"currency", {}, kCodeNameFields, kCodeNameIndexes, Creation::Standard},
    {"indcode", {}, kIndcodeFields, kCodeNameIndexes, Creation::Standard},
    {"mdaccess", {}, kMdaccessFields, kMdaccessIndexes, Creation::Standard},
    {"replist", {}, kReplistFields, kReplistIndexes, Creation::Standard},
    {"conames", {}, kConamesFields, kConamesIndexes, Creation::Standard},
    {"payeinv", {}, kPayeinvFields, kPayeinvIndexes, Creation::Standard},
    {"classify", {}, kClassifyFields, kCodeNameIndexes, Creation::Standard},
    {"einvtype", {}, kCodeNameFields, kCodeNameIndexes, Creation::Standard},
    {"taxtype", {}, kCodeNameFields, kCodeNameIndexes, Creation::Standard},
    {"umstype", {}, kUmstypeFields, kCodeNameIndexes, Creation::Standard},
};

}  // namespace

std::span<const TableDef> ShippedTables() { return kTables; }

const TableDef* FindShippedTable(std::string_view name) {
  for (const TableDef& table : kTables) {
    if (SameText(table.Name, name)) return &table;
  }
  return nullptr;
}

const TableDef* FindAnyTable(std::string_view name) {
  const TableDef* table = FindCompanyTable(name);
  return table != nullptr ? table : FindShippedTable(name);
}

}  // namespace tb::company
