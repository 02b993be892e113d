// Company schema. Consignment documents to debtors and from creditors, and the imported list.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// consign: Debtors' consignment delivery header.
constexpr FieldDef kConsignFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"attn", String, 60, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
    {"cashsale", Boolean, 0, "False"},
    {"do4supp", Boolean, 0, "False"},
    {"payrecno", Integer, 0, "0"},
    {"payref", String, 20, {}},
    {"pono", String, 30, {}},
    {"othrref", String, 30, {}},
    {"sprecno", Integer, 0, "0"},
    {"arearecno", Integer, 0, "0"},
    {"shiprecno", Integer, 0, "0"},
    {"ctrlrecno", Integer, 0, "-1"},
    {"grossamt", Bcd, 2, "0"},
    {"discamt", Bcd, 2, "0"},
    {"discprct", Bcd, 2, "0"},
    {"cdiscamt", Bcd, 2, "0"},
    {"taxamt", Bcd, 2, "0.00"},
    {"taxrecno", Integer, 0, "0"},
    {"htaxamt", Bcd, 2, "0.00"},
    {"netamt", Bcd, 2, "0"},
    {"remarks", Memo, 0, {}},
    {"invprinted", Boolean, 0, "False"},
    {"doprinted", Boolean, 0, "False"},
    {"locked", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"payfor", Memo, 0, {}},
    {"cancelled", Boolean, 0, "False"},
    {"userrecno", Integer, 0, "-1"},
    {"valerror", String, 50, {}},
    {"wrecno", Integer, 0, {}},
    {"batchrecno", Integer, 0, "0"},
    {"qtrecno", Integer, 0, "0"},
    {"qtno", String, 20, {}},
    {"siguserrecno", Integer, 0, "0"},
    {"csarpname", String, 50, {}},
    {"csarpadd1", String, 50, {}},
    {"csarpadd2", String, 50, {}},
    {"csarpadd3", String, 50, {}},
    {"csarpcp", String, 50, {}},
    {"csarphp", String, 20, {}},
    {"roundamt", Bcd, 2, "0.00"},
    {"inuse", Boolean, 0, "False"},
};
// The primary index has an empty name and is keyed on RecordID, which is not in the field list
// above. The record field is a separate AutoInc column whose own index carries no unique option.
// None of the secondary indexes is unique either, so two deliveries may share an invno. An unset
// link does not look the same everywhere: ctrlrecno and userrecno start at -1, payrecno and
// batchrecno at 0, and arprecno and wrecno have no default text.
constexpr IndexDef kConsignIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
    {"qtrecno", "qtrecno", kNoIndexOptions, {}, None},
};

// consign2: Debtors' consignment delivery line.
constexpr FieldDef kConsign2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"invno", String, 20, {}},
    {"invdate", Date, 0, {}},
    {"glrecno", Integer, 0, "-1"},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"adddesc", Memo, 0, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"unitp", Bcd, 4, "0.0000"},
    {"grossamt", Bcd, 2, "0.00"},
    {"discamt", Bcd, 2, "0.00"},
    {"discprct", Bcd, 2, "0.00"},
    {"cdiscamt", Bcd, 2, "0.00"},
    {"taxrecno", Integer, 0, {}},
    {"taxamt", Bcd, 2, "0.00"},
    {"total", Bcd, 2, "0.00"},
    {"remarks", String, 50, {}},
    {"valerror", String, 50, {}},
    {"wcrecno", Integer, 0, {}},
    {"wrecno", Integer, 0, {}},
    {"expdate", Date, 0, {}},
    {"gltran4dep", String, 20, {}},
    {"do4supp", String, 20, {}},
    {"impdeclform", String, 20, {}},
    {"cntryrecno", Integer, 0, "0"},
    {"currecno", Integer, 0, "0"},
    {"fxamtexgst", Float, 0, "0.00000"},
    {"fxamtgst", Float, 0, "0.00000"},
    {"qtysold", Bcd, 4, "0.0000"},
    {"qtyretn", Bcd, 4, "0.0000"},
};
// Many lines can carry the same salerecno, so its index must allow duplicates; it is the way to
// fetch one document's lines together. invno and invdate are not indexed here, so a search on them
// gets no help. Note that do4supp is a String of 20 here but a Boolean in consign, so it can't be
// copied across as it is. Bcd 4 lets qty hold 1.2345, while total keeps two decimals.
constexpr IndexDef kConsign2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// csnsale: Debtor's consignment sale header.
constexpr FieldDef kCsnsaleFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, "0"},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"invno", String, 20, {}},
    {"invrecno", Integer, 0, "0"},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"remarks", Memo, 0, {}},
    {"valerror", String, 50, {}},
};
// csncsal is built from this same pair of arrays, so a field or index added here changes both
// tables. The invrecno index sets this list apart from that of csnretn, whose fields are otherwise
// the same; the two lists can't be merged without changing one table. Rows left at the default all
// share invrecno 0, which a unique index would refuse.
constexpr IndexDef kCsnsaleIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invrecno", "invrecno", kNoIndexOptions, {}, None},
};

// csnsale2: Debtor's consignment sale line.
constexpr FieldDef kCsnsale2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"invno", String, 20, {}},
    {"invdate", Date, 0, {}},
    {"glrecno", Integer, 0, "-1"},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"adddesc", Memo, 0, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"unitp", Bcd, 4, "0.0000"},
    {"grossamt", Bcd, 2, "0.00"},
    {"discamt", Bcd, 2, "0.00"},
    {"discprct", Bcd, 2, "0.00"},
    {"cdiscamt", Bcd, 2, "0.00"},
    {"taxrecno", Integer, 0, {}},
    {"taxamt", Bcd, 2, "0.00"},
    {"total", Bcd, 2, "0.00"},
    {"remarks", String, 50, {}},
    {"valerror", String, 50, {}},
    {"wcrecno", Integer, 0, {}},
    {"wrecno", Integer, 0, {}},
    {"expdate", Date, 0, {}},
    {"gltran4dep", String, 20, {}},
    {"do4supp", String, 20, {}},
    {"impdeclform", String, 20, {}},
    {"cntryrecno", Integer, 0, "0"},
    {"currecno", Integer, 0, "0"},
    {"fxamtexgst", Float, 0, "0.00000"},
    {"fxamtgst", Float, 0, "0.00000"},
    {"csnrecno", Integer, 0, "0"},
};
// csnretn2 uses these arrays too, so an edit here reaches sale lines and return lines alike. The
// fields match consign2 up to fxamtgst; csnrecno then takes the place of qtysold and qtyretn, and
// gets an index that consign2 has no use for. Code that copies lines between the tables by
// position must therefore stop at fxamtgst.
constexpr IndexDef kCsnsale2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"csnrecno", "csnrecno", kNoIndexOptions, {}, None},
};

// csnretn: Debtor's consignment return header.
constexpr FieldDef kCsnretnFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, "0"},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"invno", String, 20, {}},
    {"invrecno", Integer, 0, "0"},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"remarks", Memo, 0, {}},
    {"valerror", String, 50, {}},
};
// Unlike csnsale, this table has no index on invrecno although the field exists, so finding
// returns by invrecno means reading through the rows. That difference is why csnretn needs its own
// index list, while its lines in csnretn2 can borrow the arrays of csnsale2.
constexpr IndexDef kCsnretnIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
};

// csncrct: Creditors' consignment receipt header.
constexpr FieldDef kCsncrctFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, "0"},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"remarks", Memo, 0, {}},
    {"valerror", String, 50, {}},
};
// Shared with csncret, so receipts and returns to a creditor change together. The header has no
// invno or invrecno, which csnsale does have. The party field is still called arprecno although
// these are creditors' documents, so the field name alone doesn't tell which kind of party a row
// refers to.
constexpr IndexDef kCsncrctIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
};

// csncrct2: Creditors' consignment receipt line.
constexpr FieldDef kCsncrct2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"qtysold", Bcd, 4, "0.0000"},
    {"qtyretn", Bcd, 4, "0.0000"},
    {"valerror", String, 50, {}},
    {"csnrecno", Integer, 0, "0"},
};
// The same five indexes appear in csnsale2, csncsal2 and csncret2, but each list is declared
// separately, so a change here does not carry over to them. qtysold and qtyretn sit beside
// csnrecno in this table, whereas the debtor side has the two quantities in consign2 and csnrecno
// in csnsale2.
constexpr IndexDef kCsncrct2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"csnrecno", "csnrecno", kNoIndexOptions, {}, None},
};

// csncsal2: Sale of creditors' consignment goods: line.
constexpr FieldDef kCsncsal2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"valerror", String, 50, {}},
    {"csnrecno", Integer, 0, "0"},
    {"invno", String, 20, {}},
    {"invrecno", Integer, 0, "0"},
};
// invrecno is present on the line but not indexed; the header table csncsal does index its own
// invrecno, so a search by invoice is better started there. Lines whose csnrecno was left at 0 all
// fall under one key.
constexpr IndexDef kCsncsal2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"csnrecno", "csnrecno", kNoIndexOptions, {}, None},
};

// csncret2: Return of consignment goods to a creditor: line.
constexpr FieldDef kCsncret2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"valerror", String, 50, {}},
    {"csnrecno", Integer, 0, "0"},
};
// These fields are the first seven of csncsal2, in the same order, without invno and invrecno.
// Since the arrays are separate, a column meant for both tables has to be added to each.
constexpr IndexDef kCsncret2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"csnrecno", "csnrecno", kNoIndexOptions, {}, None},
};

// impcsn: Imported consignment invoice list.
constexpr FieldDef kImpcsnFields[] = {
    {"record", AutoInc, 0, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
    {"arpname", String, 50, {}},
    {"netamt", Bcd, 2, {}},
    {"imptype", String, 1, {}},
};
// Here the primary key is date first, then RecordID, so rows come in date order and RecordID
// separates invoices of the same day: two rows dated 5 March still have different keys. This is
// the one index in these consignment tables with Full key compression. There are no secondary
// indexes, so searches by record or invno have none to use. netamt also lacks the default text
// that the other Bcd fields have.
constexpr IndexDef kImpcsnIndexes[] = {
    {"", "date;RecordID", kPrimaryUnique, {}, Full},
};

// Tables whose fields and indexes are column for column those of another table here.
// csnretn2: as csnsale2.
// csncsal: as csnsale.
// csncret: as csncrct.

constexpr TableDef kTables[] = {
    {"consign", "Sales Table", kConsignFields, kConsignIndexes, Creation::Standard},
    {"consign2", "Sales details table", kConsign2Fields, kConsign2Indexes, Creation::Standard},
    {"csnsale", {}, kCsnsaleFields, kCsnsaleIndexes, Creation::Standard},
    {"csnsale2", {}, kCsnsale2Fields, kCsnsale2Indexes, Creation::Standard},
    {"csnretn", {}, kCsnretnFields, kCsnretnIndexes, Creation::Standard},
    {"csnretn2", {}, kCsnsale2Fields, kCsnsale2Indexes, Creation::Standard},
    {"csncrct", {}, kCsncrctFields, kCsncrctIndexes, Creation::Standard},
    {"csncrct2", {}, kCsncrct2Fields, kCsncrct2Indexes, Creation::Standard},
    {"csncsal", {}, kCsnsaleFields, kCsnsaleIndexes, Creation::Standard},
    {"csncsal2", {}, kCsncsal2Fields, kCsncsal2Indexes, Creation::Standard},
    {"csncret", {}, kCsncrctFields, kCsncrctIndexes, Creation::Standard},
    {"csncret2", {}, kCsncret2Fields, kCsncret2Indexes, Creation::Standard},
    {"impcsn", {}, kImpcsnFields, kImpcsnIndexes, Creation::Standard},
};

}  // namespace

// Returns a view of the static array, not a copy, so it stays valid for the whole run and callers
// must not try to free it. The thirteen tables come in the order of kTables and use ten pairs of
// field and index arrays, three of them twice. A new table must be entered in kTables; declaring
// its arrays alone does not make it part of the result.
std::span<const TableDef> ConsignTables() { return kTables; }

}  // namespace tb::company
