// Company schema. Debtors' documents: invoices, quotations, credit and debit notes, items to bill.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// sales: Debtors' invoice header.
constexpr FieldDef kSalesFields[] = {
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
    {"fromcsn", Boolean, 0, "False"},
    {"csncproc", Boolean, 0, "False"},
    {"sono", String, 20, {}},
};
// The primary entry has an empty name and is keyed on RecordID, which is not among the fields
// listed above; the AutoInc column record gets its own secondary index under the name record. Only
// the primary carries kPrimaryUnique, so no index here stops two invoices from having the same
// invno. batchrecno and qtrecno default to 0, so all rows left at the default share one key, which
// a unique index would refuse. qtrecno, fromcsn and csncproc are absent from kQuoteFields, so this
// list cannot serve the quotation layout.
constexpr IndexDef kSalesIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
    {"qtrecno", "qtrecno", kNoIndexOptions, {}, None},
    {"fromcsn", "fromcsn", kNoIndexOptions, {}, None},
    {"csncproc", "csncproc", kNoIndexOptions, {}, None},
};

// salesdet: Debtors' invoice line.
constexpr FieldDef kSalesdetFields[] = {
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
    {"impdeclform", String, 30, {}},
    {"cntryrecno", Integer, 0, "0"},
    {"currecno", Integer, 0, "0"},
    {"fxamtexgst", Float, 0, "0.00000"},
    {"fxamtgst", Float, 0, "0.00000"},
    {"csnrecno", Integer, 0, "0"},
    {"csnsalerecno", Integer, 0, "0"},
};
// Many lines can carry the same salerecno, so that index must accept duplicates. The lines repeat
// invno and invdate, but neither is indexed here, whereas arcn2 and ardn2 do index invno. Take
// care with do4supp, which is a String of 20 here and a Boolean in sales. qty and unitp keep four
// decimals and the amounts two, so 3 x 1.2345 = 3.7035 has to be rounded before grossamt can hold
// it. fxamtexgst and fxamtgst are Float, so no number of decimals is fixed for them.
constexpr IndexDef kSalesdetIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"csnrecno", "csnrecno", kNoIndexOptions, {}, None},
    {"csnsalerecno", "csnsalerecno", kNoIndexOptions, {}, None},
};

// quote: Quotation header.
constexpr FieldDef kQuoteFields[] = {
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
// This list and kQuoteFields serve three tables, because kTables also binds arcn and ardn to them.
// A column or index added here therefore appears in quotations, credit notes and debit notes
// alike; a change meant for one of them needs separate arrays. The layout is the sales header
// without 14 of its 47 columns, among them cashsale, qtrecno, the csarp group and roundamt, which
// leaves 33. As in sales, invno is indexed without a uniqueness option, so equal numbers are
// accepted.
constexpr IndexDef kQuoteIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
};

// quote2: Quotation line.
constexpr FieldDef kQuote2Fields[] = {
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
};
// quote2 has the same 22 columns as ardn2 but in another order: glrecno and stkrecno come before
// invno and invdate, where ardn2 has them after. Field order is part of the definition, so the two
// field arrays cannot be merged, and the third column is glrecno in one and invno in the other.
// The index lists differ too, since invno is not indexed here. Finding the lines of one quotation
// goes through salerecno, which accepts repeated values.
constexpr IndexDef kQuote2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// arcn2: Debtors' credit note line.
constexpr FieldDef kArcn2Fields[] = {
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
    {"csnrecno", Integer, 0, "0"},
};
// The first 22 columns match ardn2 in order, type and default, and csnrecno is added as the 23rd,
// with its index placed last to follow creation order. Its default is 0, so every line that leaves
// it alone shares that key and the index has to allow duplicates. Unlike the invoice and quotation
// lines, these can be searched by invno directly, without going through salerecno. The header
// table arcn has no arrays of its own and uses those of quote.
constexpr IndexDef kArcn2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
    {"csnrecno", "csnrecno", kNoIndexOptions, {}, None},
};

// ardn2: Debtors' debit note line.
constexpr FieldDef kArdn2Fields[] = {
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
};
// These are the first five entries of the arcn2 list; the sixth, csnrecno, has no column to refer
// to in this table. The 22 columns are also the first 22 of salesdet, so a field copied by
// position from an invoice line lands in the same place up to expdate, and nothing after that has
// a counterpart. glrecno defaults to -1 rather than 0, while stkrecno and taxrecno have no default
// text at all.
constexpr IndexDef kArdn2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
};

// item2inv: Item to be invoiced later to a debtor.
constexpr FieldDef kItem2invFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"date", Date, 0, {}},
    {"invno", String, 20, {}},
    {"invdate", Date, 0, {}},
    {"ref", String, 20, {}},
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
    {"invoiced", Boolean, 0, "False"},
    {"recurring", Boolean, 0, "False"},
    {"dnote", Boolean, 0, "False"},
    {"consol", Boolean, 0, "True"},
};
// An item here has no salerecno; it carries its own arprecno and date, and those are indexed in
// its place. The columns from glrecno to expdate repeat the 18 of ardn2 in the same order. A row
// inserted with defaults starts with invoiced, recurring and dnote False but consol True, so an
// item not meant to have consol set must say so. The indexes on recurring and invoiced hold very
// few distinct values, so each key covers many rows and neither could be unique.
constexpr IndexDef kItem2invIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"recurring", "recurring", kNoIndexOptions, {}, None},
    {"invoiced", "invoiced", kNoIndexOptions, {}, None},
};

// Tables whose fields and indexes are column for column those of another table here.
// arcn: as quote.
// ardn: as quote.

constexpr TableDef kTables[] = {
    {"sales", "Sales Table", kSalesFields, kSalesIndexes, Creation::Standard},
    {"salesdet", "Sales details table", kSalesdetFields, kSalesdetIndexes, Creation::Standard},
    {"quote", "Sales Table", kQuoteFields, kQuoteIndexes, Creation::Standard},
    {"quote2", "Sales details table", kQuote2Fields, kQuote2Indexes, Creation::Standard},
    {"arcn", "Sales Table", kQuoteFields, kQuoteIndexes, Creation::Standard},
    {"arcn2", "Sales details table", kArcn2Fields, kArcn2Indexes, Creation::Standard},
    {"ardn", "Sales Table", kQuoteFields, kQuoteIndexes, Creation::Standard},
    {"ardn2", "Sales details table", kArdn2Fields, kArdn2Indexes, Creation::Standard},
    {"item2inv", "Sales details table", kItem2invFields, kItem2invIndexes, Creation::Standard},
};

}  // namespace

// The returned span views the constant array and copies nothing; the array has static storage, so
// the span and the entries behind it stay valid for the whole run, and callers cannot alter them.
// A table defined above but not listed in kTables is not seen by callers. The nine entries use
// seven field arrays, since quote, arcn and ardn share one. Identify a table by its name and not
// by its description: four entries say Sales Table and the other five Sales details table.
std::span<const TableDef> SalesTables() { return kTables; }

}  // namespace tb::company
