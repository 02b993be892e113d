// Company schema. Report control, GST submissions and working tables, ad-hoc queries and e-mail.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// repctrl: Report control row: the parameters of one report run.
constexpr FieldDef kRepctrlFields[] = {
    {"record", AutoInc, 0, {}},
    {"reportname", String, 20, {}},
    {"coname", String, 50, {}},
    {"str1", String, 150, {}},
    {"str2", String, 150, {}},
    {"int1", Integer, 0, {}},
    {"int2", Integer, 0, {}},
    {"int3", Integer, 0, {}},
    {"int4", Integer, 0, {}},
    {"bool1", Boolean, 0, "False"},
    {"bool2", Boolean, 0, "False"},
    {"float1", Float, 0, "0.00"},
    {"sstr0", String, 50, {}},
    {"sstr1", String, 50, {}},
    {"sstr2", String, 50, {}},
    {"sstr3", String, 50, {}},
    {"sstr4", String, 50, {}},
    {"sstr5", String, 50, {}},
    {"sstr6", String, 50, {}},
    {"sstr7", String, 50, {}},
    {"sstr8", String, 50, {}},
    {"sstr9", String, 50, {}},
    {"sstr10", String, 50, {}},
    {"sstr11", String, 50, {}},
    {"sstr12", String, 50, {}},
    {"sstr13", String, 50, {}},
    {"sstr14", String, 50, {}},
    {"sstr15", String, 50, {}},
    {"sstr16", String, 50, {}},
    {"sstr17", String, 50, {}},
    {"sstr18", String, 50, {}},
    {"sstr19", String, 50, {}},
    {"sstr20", String, 50, {}},
    {"sstr21", String, 50, {}},
    {"sstr22", String, 50, {}},
    {"sstr23", String, 50, {}},
    {"sstr24", String, 50, {}},
    {"remarks", Memo, 0, {}},
    {"repdate", Date, 0, {}},
    {"prgdate", Date, 0, {}},
    {"float2", Float, 0, "0.00"},
    {"conumber", String, 15, {}},
    {"prgmodule", String, 50, {}},
    {"emailed", Boolean, 0, "False"},
};
// Rows can be sought by reportname, which is not unique, so several runs of one report may sit
// side by side and record tells them apart. In the fields, float2 stands far from float1, after
// prgdate, because the list keeps creation order; grouping it with its namesake would break that
// order.
constexpr IndexDef kRepctrlIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"reportname", "reportname", kNoIndexOptions, {}, None},
};

// repdate: Last report date range per user and module.
constexpr FieldDef kRepdateFields[] = {
    {"record", AutoInc, 0, {}},
    {"user", String, 10, {}},
    {"module", String, 10, {}},
    {"repdate1", Date, 0, {}},
    {"repdate2", Date, 0, {}},
};
// The indexes on user and module are separate, so finding the row for a pair means seeking on one
// and filtering on the other. Neither is unique: keeping a single row per pair is up to the code
// that writes it.
constexpr IndexDef kRepdateIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"user", "user", kNoIndexOptions, {}, None},
    {"module", "module", kNoIndexOptions, {}, None},
};

// gstsub: GST return submission (taxable period, date, amount, reference).
constexpr FieldDef kGstsubFields[] = {
    {"record", AutoInc, 0, {}},
    {"taxdate1", Date, 0, {}},
    {"taxdate2", Date, 0, {}},
    {"subdate", Date, 0, {}},
    {"taxamt", Bcd, 2, "1.00"},
    {"subtranno", String, 20, "*CHANGE ME*"},
    {"claimcf", Boolean, 0, "False"},
    {"remarks", Memo, 0, {}},
};
// The taxdate2 entry is the only one in this file that fills the fourth member, repeating its own
// key field there; keep it when copying or reordering entries. A row inserted without taxamt and
// subtranno gets 1.00 and the text *CHANGE ME*, not zero and blank.
constexpr IndexDef kGstsubIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"taxdate2", "taxdate2", kNoIndexOptions, "taxdate2", None},
    {"taxdate1", "taxdate1", kNoIndexOptions, {}, None},
};

// gstsum: Per-invoice GST summary for GST reports.
constexpr FieldDef kGstsumFields[] = {
    {"record", AutoInc, 0, {}},
    {"invno", String, 20, {}},
    {"srate", String, 10, "* 6%"},
    {"scount", Integer, 0, "0"},
    {"samt", Bcd, 2, "0.00"},
    {"sgstamt", Bcd, 2, "0.00"},
    {"zrate", String, 10, "^ 0%"},
    {"zcount", Integer, 0, "0"},
    {"zamt", Bcd, 2, "0.00"},
    {"zgstamt", Bcd, 2, "0.00"},
    {"erate", String, 10, "~ Exempt"},
    {"ecount", Integer, 0, "0"},
    {"eamt", Bcd, 2, "0.00"},
    {"egstamt", Bcd, 2, "0.00"},
};
// A row inserted with only invno is already complete: the three rate fields take their label texts
// and the counts and amounts start at zero. The 6% label lives in that default, so a row for
// another rate has to set srate explicitly.
constexpr IndexDef kGstsumIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
};

// cgacalc: Capital goods adjustment intervals of an asset.
constexpr FieldDef kCgacalcFields[] = {
    {"record", AutoInc, 0, {}},
    {"assrecno", Integer, 0, {}},
    {"date1", Date, 0, {}},
    {"date2", Date, 0, {}},
    {"interval", Integer, 0, "1"},
    {"intwords", String, 15, {}},
    {"intdate1", Date, 0, {}},
    {"intdate2", Date, 0, {}},
    {"intaxin", Bcd, 2, "0.00"},
    {"pe", Bcd, 2, "0.00"},
    {"intaxcl", Bcd, 2, "0.00"},
    {"cgabase", Bcd, 2, "0.00"},
    {"intaxadj", Bcd, 2, "0.00"},
    {"cgaprct", Bcd, 2, "0.00"},
    {"cgaamt", Bcd, 2, "0.00"},
};
// The index is named after its first field but is keyed on two, so the rows of one asset come out
// in interval order, for example (7,1), (7,2), (7,3) before (8,1). It is not unique, and interval
// defaults to 1, so rows inserted without a number all land on interval 1.
constexpr IndexDef kCgacalcIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"assrecno", "assrecno;interval", kNoIndexOptions, {}, None},
};

// xirrcomp: Scratch grid of GST return amounts for a period.
constexpr FieldDef kXirrcompFields[] = {
    {"date1", Date, 0, {}},
    {"date2", Date, 0, {}},
    {"amt11", Bcd, 2, {}},
    {"amt12", Bcd, 2, {}},
    {"amt13", Bcd, 2, {}},
    {"amt14", Bcd, 2, {}},
    {"amt15", Bcd, 2, {}},
    {"amt16", Bcd, 2, {}},
    {"amt17", Bcd, 2, {}},
    {"amt18", Bcd, 2, {}},
    {"amt19", Bcd, 2, {}},
    {"amt110", Bcd, 2, {}},
    {"amt111", Bcd, 2, {}},
    {"amt112", Bcd, 2, {}},
    {"amt113", Bcd, 2, {}},
    {"amt21", Bcd, 2, {}},
    {"amt22", Bcd, 2, {}},
    {"amt23", Bcd, 2, {}},
    {"amt24", Bcd, 2, {}},
    {"amt25", Bcd, 2, {}},
    {"amt26", Bcd, 2, {}},
    {"amt27", Bcd, 2, {}},
    {"amt28", Bcd, 2, {}},
    {"amt29", Bcd, 2, {}},
    {"amt210", Bcd, 2, {}},
    {"amt211", Bcd, 2, {}},
    {"amt212", Bcd, 2, {}},
    {"amt213", Bcd, 2, {}},
    {"amt31", Bcd, 2, {}},
    {"amt32", Bcd, 2, {}},
    {"amt33", Bcd, 2, {}},
    {"amt34", Bcd, 2, {}},
    {"amt35", Bcd, 2, {}},
    {"amt36", Bcd, 2, {}},
    {"amt37", Bcd, 2, {}},
    {"amt38", Bcd, 2, {}},
    {"amt39", Bcd, 2, {}},
    {"amt310", Bcd, 2, {}},
    {"amt311", Bcd, 2, {}},
    {"amt312", Bcd, 2, {}},
    {"amt313", Bcd, 2, {}},
    {"txn43", Bcd, 2, {}},
};
// With no record field, the table has only the primary index, and it uses Full compression where
// the permanent tables use None. In the amount names the first digit is the row and the rest the
// column: amt113 is row 1, column 13, and amt21 is row 2, column 1. Code that builds these names
// must keep that order.
constexpr IndexDef kXirrcompIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, Full},
};

// xouttax: Scratch output tax per industry code.
constexpr FieldDef kXouttaxFields[] = {
    {"indcode", String, 10, {}},
    {"amt", Float, 0, {}},
};
// Nothing here is keyed on indcode, so finding a code means scanning the table, and the schema
// accepts the same code twice. Code that accumulates per industry has to look for an existing row
// itself.
constexpr IndexDef kXouttaxIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, Full},
};

// xsecomp: Scratch GST return amounts per tax code.
constexpr FieldDef kXsecompFields[] = {
    {"record", AutoInc, 0, {}},
    {"type", String, 2, {}},
    {"suppexporder", Integer, 0, {}},
    {"code", String, 10, {}},
    {"rate", Bcd, 2, {}},
    {"gst03mapexp", String, 10, {}},
    {"gst03maptax", String, 10, {}},
    {"date1", Date, 0, {}},
    {"date2", Date, 0, {}},
    {"amt1", Bcd, 2, {}},
    {"amt2", Bcd, 2, {}},
    {"amt3", Bcd, 2, {}},
    {"amt4", Bcd, 2, {}},
    {"amt5", Bcd, 2, {}},
    {"amt6", Bcd, 2, {}},
    {"amt7", Bcd, 2, {}},
    {"amt8", Bcd, 2, {}},
    {"amt9", Bcd, 2, {}},
    {"amt10", Bcd, 2, {}},
    {"amt11", Bcd, 2, {}},
    {"amt12", Bcd, 2, {}},
    {"amt13", Bcd, 2, {}},
    {"txamt1", Bcd, 2, {}},
    {"txamt2", Bcd, 2, {}},
    {"txamt3", Bcd, 2, {}},
    {"txamt4", Bcd, 2, {}},
    {"txamt5", Bcd, 2, {}},
    {"txamt6", Bcd, 2, {}},
    {"txamt7", Bcd, 2, {}},
    {"txamt8", Bcd, 2, {}},
    {"txamt9", Bcd, 2, {}},
    {"txamt10", Bcd, 2, {}},
    {"txamt11", Bcd, 2, {}},
    {"txamt12", Bcd, 2, {}},
    {"txamt13", Bcd, 2, {}},
};
// The primary key also sets the reading order: by type, then by suppexporder, where 2 precedes 10
// because the field is an Integer. RecordID comes last to keep the key unique, since two rows with
// the same type and order would otherwise collide. The record field has no index here.
constexpr IndexDef kXsecompIndexes[] = {
    {"", "type;suppexporder;RecordID", kPrimaryUnique, {}, Full},
};

// kdvcmd: Saved ad-hoc query scripts.
constexpr FieldDef kKdvcmdFields[] = {
    {"record", AutoInc, 0, {}},
    {"name", String, 50, {}},
    {"script", Memo, 0, {}},
    {"expfile", String, 50, {}},
};
// Script names may repeat, because the name index is not unique; use record when exactly one
// script is meant, for instance to update or delete it.
constexpr IndexDef kKdvcmdIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// kdvfld: Field catalogue of the ad-hoc query (table, description, field, parameter).
constexpr FieldDef kKdvfldFields[] = {
    {"record", AutoInc, 0, {}},
    {"tblname", String, 10, {}},
    {"desc", String, 30, {}},
    {"fieldname", String, 15, {}},
    {"param", String, 50, {}},
};
// The tblname index also orders by fieldname, so it serves a search on the table alone or on table
// and field, but not on fieldname alone. Widths limit what can be catalogued: fieldname holds 15
// characters, and suppexporder, the longest field name in this file, takes 12.
constexpr IndexDef kKdvfldIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"desc", "desc", kNoIndexOptions, {}, None},
    {"tblname", "tblname;fieldname", kNoIndexOptions, {}, None},
};

// emailcnt: E-mail content template per document type.
constexpr FieldDef kEmailcntFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 15, {}},
    {"doctype", String, 30, {}},
    {"subject", String, 100, {}},
    {"content", Memo, 0, {}},
};
// A template can be sought by doctype or by code, each through its own index. Neither is unique,
// so a lookup must cope with more than one match.
constexpr IndexDef kEmailcntIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"doctype", "doctype", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
};

// emaillog: One e-mail sent to a party.
constexpr FieldDef kEmaillogFields[] = {
    {"record", AutoInc, 0, {}},
    {"datesent", Timestamp, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"docrecno", Integer, 0, {}},
    {"arpemail", String, 50, {}},
    {"userrecno", Integer, 0, {}},
    {"status", String, 10, {}},
    {"creditor", Boolean, 0, "False"},
};
// Since datesent is a Timestamp, mail of one day needs a range, from midnight up to but excluding
// the next midnight; comparing with the bare date finds only midnight itself. The creditor flag is
// not part of the arprecno index, so a search for party 12 returns rows with either flag value and
// must filter on it.
constexpr IndexDef kEmaillogIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"datesent", "datesent", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"docrecno", "docrecno", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno", kNoIndexOptions, {}, None},
};

// pdfemlst: PDF document queued for e-mailing to a party.
constexpr FieldDef kPdfemlstFields[] = {
    {"record", AutoInc, 0, {}},
    {"batch", String, 20, {}},
    {"arpcode", String, 10, {}},
    {"arpname", String, 50, {}},
    {"arpemail", String, 50, {}},
    {"arpcp", String, 50, {}},
    {"filename", String, 100, {}},
    {"docno", String, 20, {}},
    {"enddate", Date, 0, {}},
};
// Here batch precedes record, unlike in the other tables, because the list keeps creation order;
// do not sort it to match. Many rows may share a batch value, which lets one seek collect a whole
// batch.
constexpr IndexDef kPdfemlstIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"batch", "batch", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// defefile: Export file name last used per user and module.
constexpr FieldDef kDefefileFields[] = {
    {"record", AutoInc, 0, {}},
    {"userrecno", Integer, 0, {}},
    {"module", String, 10, {}},
    {"expfilename", String, 100, {}},
};
// One seek on userrecno and module finds the remembered name, where repdate needs a seek and a
// filter. Ask for the index by the name userrecno, although its key has two fields. It is not
// unique, so a writer should update an existing row before inserting.
constexpr IndexDef kDefefileIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno;module", kNoIndexOptions, {}, None},
};

// Only repctrl has a description; the empty second member on the other rows means code that
// displays it needs the table name to fall back on. The array stands last because its rows refer
// to the arrays above. Adding a field and an index array is not enough: without a row here the
// table never reaches callers.
constexpr TableDef kTables[] = {
    {"repctrl", "Report Control", kRepctrlFields, kRepctrlIndexes, Creation::Standard},
    {"repdate", {}, kRepdateFields, kRepdateIndexes, Creation::Standard},
    {"gstsub", {}, kGstsubFields, kGstsubIndexes, Creation::Standard},
    {"gstsum", {}, kGstsumFields, kGstsumIndexes, Creation::Standard},
    {"cgacalc", {}, kCgacalcFields, kCgacalcIndexes, Creation::Standard},
    {"xirrcomp", {}, kXirrcompFields, kXirrcompIndexes, Creation::Standard},
    {"xouttax", {}, kXouttaxFields, kXouttaxIndexes, Creation::Standard},
    {"xsecomp", {}, kXsecompFields, kXsecompIndexes, Creation::Standard},
    {"kdvcmd", {}, kKdvcmdFields, kKdvcmdIndexes, Creation::Standard},
    {"kdvfld", {}, kKdvfldFields, kKdvfldIndexes, Creation::Standard},
    {"emailcnt", {}, kEmailcntFields, kEmailcntIndexes, Creation::Standard},
    {"emaillog", {}, kEmaillogFields, kEmaillogIndexes, Creation::Standard},
    {"pdfemlst", {}, kPdfemlstFields, kPdfemlstIndexes, Creation::Standard},
    {"defefile", {}, kDefefileFields, kDefefileIndexes, Creation::Standard},
};

}  // namespace

// Returns a view of static constant data that callers neither free nor modify. The array shares
// the name kTables with the one for purchases in the same outer namespace; the unnamed namespace
// keeps the two apart, so each function returns its own list.
std::span<const TableDef> ReportTables() { return kTables; }

}  // namespace tb::company
