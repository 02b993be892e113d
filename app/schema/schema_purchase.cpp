// Company schema. Creditors' documents: invoices, credit and debit notes, purchase orders.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// apinv: Creditors' invoice header.
constexpr FieldDef kApinvFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
    {"cashsale", Boolean, 0, "False"},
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
    {"porecno", Integer, 0, "0"},
    {"batchno", Integer, 0, "1"},
};
// The empty name marks the primary index, which is listed first. Its key RecordID is not among the
// fields above and is a different thing from the AutoInc field record, so any check that matches
// keys to declared fields has to allow for it. Only this entry is marked unique. The porecno index
// must stay non-unique: the field defaults to 0, so two invoices inserted without a value both
// hold key 0. The same goes for batchrecno, default 0, and batchno, default 1.
constexpr IndexDef kApinvIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
    {"porecno", "porecno", kNoIndexOptions, {}, None},
    {"batchno", "batchno", kNoIndexOptions, {}, None},
};

// apinv2: Creditors' invoice line.
constexpr FieldDef kApinv2Fields[] = {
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
    {"impdeclform", String, 30, {}},
    {"cntryrecno", Integer, 0, "0"},
    {"currecno", Integer, 0, "0"},
    {"fxamtexgst", Float, 0, "0.00000"},
    {"fxamtgst", Float, 0, "0.00000"},
    {"mancalc", Boolean, 0, "False"},
};
// Lines are found through salerecno or stkrecno; invno is repeated on the line but has no index in
// this table, unlike in apcn2. Mind the scales when writing amounts: qty and unitp keep four
// decimals, grossamt only two, so a product such as 1.2500 x 0.3333 = 0.416625 has to be rounded
// before it fits. The two fxamt fields are Float, where the third member stays 0 and the five
// places appear only in the default text.
constexpr IndexDef kApinv2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// apcn: Creditors' credit note header.
constexpr FieldDef kApcnFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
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
};
// The credit note header is the apinv header without cashsale, porecno and batchno, so the last
// two indexes of apinv have no counterpart here. Code that handles both headers through one path
// must not ask for those three fields or for the porecno and batchno indexes. The remaining 31
// fields come in the same order as in apinv, with the same types, sizes and defaults.
constexpr IndexDef kApcnIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
};

// apcn2: Creditors' credit note line.
constexpr FieldDef kApcn2Fields[] = {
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
    {"mancalc", Boolean, 0, "False"},
};
// Both apcn2 and apdn2 point at this array and at kApcn2Fields, so one edit changes the credit
// note and the debit note lines together. If only one of them is to differ, give it arrays of its
// own and change its row in kTables. Compared with apinv2 the invno index is extra, while
// impdeclform, cntryrecno, currecno, fxamtexgst and fxamtgst are absent from the fields. The invno
// index comes last because the list follows creation order.
constexpr IndexDef kApcn2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
};

// apdn: Creditors' debit note header.
constexpr FieldDef kApdnFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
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
    {"siguserrecno", Integer, 0, "0"},
    {"attn", String, 60, {}},
};
// Same index list as apcn, but held in a separate array because the header fields differ:
// siguserrecno and attn are added at the end, which makes 33 fields against 31. Neither of the two
// is indexed. The lines of this table have no arrays of their own and use those of apcn2, so a
// change to the header here does not touch them, and a change to the lines must be made there.
constexpr IndexDef kApdnIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
};

// porder: Purchase order header.
constexpr FieldDef kPorderFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"attn", String, 60, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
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
    {"siguserrecno", Integer, 0, "0"},
};
// The purchase order header has the same 33 fields as apdn, yet the two field arrays cannot be
// merged: attn is third here and last in apdn, and the lists record creation order. Code that
// copies rows between these tables should therefore match fields by name and not by position. By
// position, the third value would be attn here but date in apdn. The index lists of the two tables
// are identical.
constexpr IndexDef kPorderIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
};

// porder2: Purchase order line.
constexpr FieldDef kPorder2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"glrecno", Integer, 0, "-1"},
    {"stkrecno", Integer, 0, {}},
    {"invno", String, 20, {}},
    {"invdate", Date, 0, {}},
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
    {"mancalc", Boolean, 0, "False"},
};
// The field set equals that of apcn2, but glrecno and stkrecno come before invno and invdate here,
// and there is no invno index, so apcn2 cannot stand for both. In kTables each row names its field
// array and its index array separately. Every field array has one element type and every index
// array another, so the compiler accepts a row that pairs the fields of one table with the indexes
// of a different one; check both names when adding or copying a row.
constexpr IndexDef kPorder2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// Tables whose fields and indexes are column for column those of another table here.
// apdn2: as apcn2.

constexpr TableDef kTables[] = {
    {"apinv", "Sales Table", kApinvFields, kApinvIndexes, Creation::Standard},
    {"apinv2", "Sales details table", kApinv2Fields, kApinv2Indexes, Creation::Standard},
    {"apcn", "Sales Table", kApcnFields, kApcnIndexes, Creation::Standard},
    {"apcn2", "Sales details table", kApcn2Fields, kApcn2Indexes, Creation::Standard},
    {"apdn", "Sales Table", kApdnFields, kApdnIndexes, Creation::Standard},
    {"apdn2", "Sales details table", kApcn2Fields, kApcn2Indexes, Creation::Standard},
    {"porder", "Sales Table", kPorderFields, kPorderIndexes, Creation::Standard},
    {"porder2", "Sales details table", kPorder2Fields, kPorder2Indexes, Creation::Standard},
};

}  // namespace

// Hands out a view of the eight rows, not a copy. The array is constexpr with static storage, so
// the span stays valid for the whole run, the caller frees nothing, and it can be called even
// while other static objects are being initialised. Identify a table by its first member, the
// table name: the descriptions repeat, with "Sales Table" on four rows and "Sales details table"
// on the other four. A new table becomes visible to callers only once it has a row in kTables.
std::span<const TableDef> PurchaseTables() { return kTables; }

}  // namespace tb::company
