// Company schema. Stock items, categories, balances, movements, receipts, adjustments and prices.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// stokdat: Stock item.
constexpr FieldDef kStokdatFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 20, "New Code"},
    {"isrm", Boolean, 0, "False"},
    {"catrecno", Integer, 0, "0"},
    {"hide", Boolean, 0, "False"},
    {"iscsnc", Boolean, 0, "False"},
    {"nonstock", Boolean, 0, "False"},
    {"taxrecno", Integer, 0, {}},
    {"purtaxrecno", Integer, 0, {}},
    {"barcode", String, 20, {}},
    {"name", String, 50, "New Name"},
    {"fulldesc", Memo, 0, {}},
    {"ums", String, 4, "PC"},
    {"baseprice", Bcd, 4, "0.0000"},
    {"baseprice1", Bcd, 4, "0.0000"},
    {"baseprice2", Bcd, 4, "0.0000"},
    {"baseprice3", Bcd, 4, "0.0000"},
    {"baseprice4", Bcd, 4, "0.0000"},
    {"baseprice5", Bcd, 4, "0.0000"},
    {"msrp", Bcd, 2, "1.00"},
    {"reorder", Bcd, 4, "0.0000"},
    {"minimum", Bcd, 4, "0.0000"},
    {"maximum", Bcd, 4, "0.0000"},
    {"lastdate", Date, 0, {}},
    {"lastcost", Bcd, 4, "0.0000"},
    {"costmethod", String, 10, "FIFO"},
    {"stdcost", Bcd, 4, "0.0000"},
    {"qtyonhand", Bcd, 4, "0.0000"},
    {"avgcost", Bcd, 4, "0.0000"},
    {"currcost", Bcd, 2, "0"},
    {"binno", String, 15, {}},
    {"supp1", String, 50, {}},
    {"supp2", String, 50, {}},
    {"supp1recno", Integer, 0, {}},
    {"supp2recno", Integer, 0, {}},
    {"packing", String, 15, {}},
    {"lot1", Bcd, 4, "0.0000"},
    {"lot2", Bcd, 4, "0.0000"},
    {"lot3", Bcd, 4, "0.0000"},
    {"lot4", Bcd, 4, "0.0000"},
    {"lot5", Bcd, 4, "0.0000"},
    {"lot6", Bcd, 4, "0.0000"},
    {"lot7", Bcd, 4, "0.0000"},
    {"lot8", Bcd, 4, "0.0000"},
    {"lot9", Bcd, 4, "0.0000"},
    {"lot10", Bcd, 4, "0.0000"},
    {"cost1", Bcd, 4, "0.0000"},
    {"cost2", Bcd, 4, "0.0000"},
    {"cost3", Bcd, 4, "0.0000"},
    {"cost4", Bcd, 4, "0.0000"},
    {"cost5", Bcd, 4, "0.0000"},
    {"cost6", Bcd, 4, "0.0000"},
    {"cost7", Bcd, 4, "0.0000"},
    {"cost8", Bcd, 4, "0.0000"},
    {"cost9", Bcd, 4, "0.0000"},
    {"cost10", Bcd, 4, "0.0000"},
    {"salerecno", Integer, 0, "0"},
    {"purrecno", Integer, 0, "0"},
    {"valerror", String, 50, {}},
    {"rfshcost", Boolean, 0, "False"},
    {"qtycount", Bcd, 4, "0.00"},
    {"gibaseprice", Bcd, 4, "0.00"},
    {"gibaseprice1", Bcd, 4, "0.00"},
    {"gibaseprice2", Bcd, 4, "0.00"},
    {"gibaseprice3", Bcd, 4, "0.00"},
    {"gibaseprice4", Bcd, 4, "0.00"},
    {"gibaseprice5", Bcd, 4, "0.00"},
    {"classifyrecno", Integer, 0, "0"},
    {"valstkeinv", String, 3, "No"},
    {"umstyperecno", Integer, 0, "0"},
};
// Unlike the other tables in this file, the primary key here is the listed column record, not
// RecordID, so the primary and the record index cover the same column. Do not copy the RecordID
// line here by habit. code cannot be unique as defined: two new rows left at their defaults both
// store New Code, and a unique index would refuse the second. Of the two tax columns only taxrecno
// is indexed, not purtaxrecno. valstkeinv looks like a flag but is text of length 3 with the
// default No, so compare it as a string.
constexpr IndexDef kStokdatIndexes[] = {
    {"", "record", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
    {"taxrecno", "taxrecno", kNoIndexOptions, {}, None},
    {"iscsnc", "iscsnc", kNoIndexOptions, {}, None},
    {"catrecno", "catrecno", kNoIndexOptions, {}, None},
    {"hide", "hide", kNoIndexOptions, {}, None},
    {"barcode", "barcode", kNoIndexOptions, {}, None},
};

// stokcat: Stock category.
constexpr FieldDef kStokcatFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
};
// Neither code nor name is unique at this level, so duplicates have to be caught by whatever
// writes the rows. The code has length 10, against 15 in cat: a 12-character code fits cat but not
// this table.
constexpr IndexDef kStokcatIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// cat: Category code list (code, name).
constexpr FieldDef kCatFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 15, {}},
    {"name", String, 50, {}},
};
// The entries equal those of stokcat one for one, yet each table has its own list, so an index can
// be added to one without touching the other. The field arrays cannot be shared, because the
// lengths of code differ.
constexpr IndexDef kCatIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// stokbal: Stock values per period.
constexpr FieldDef kStokbalFields[] = {
    {"record", AutoInc, 0, {}},
    {"copenstk", Bcd, 2, "0.00"},
    {"cclosestk1", Bcd, 2, "0.00"},
    {"cclosestk2", Bcd, 2, "0.00"},
    {"cclosestk3", Bcd, 2, "0.00"},
    {"cclosestk4", Bcd, 2, "0.00"},
    {"cclosestk5", Bcd, 2, "0.00"},
    {"cclosestk6", Bcd, 2, "0.00"},
    {"cclosestk7", Bcd, 2, "0.00"},
    {"cclosestk8", Bcd, 2, "0.00"},
    {"cclosestk9", Bcd, 2, "0.00"},
    {"cclosestk10", Bcd, 2, "0.00"},
    {"cclosestk11", Bcd, 2, "0.00"},
    {"cclosestk12", Bcd, 2, "0.00"},
    {"cclosestk13", Bcd, 2, "0.00"},
    {"cclosestk14", Bcd, 2, "0.00"},
    {"cclosestk15", Bcd, 2, "0.00"},
    {"cclosestk16", Bcd, 2, "0.00"},
    {"cclosestk17", Bcd, 2, "0.00"},
    {"cclosestk18", Bcd, 2, "0.00"},
    {"cclosestk19", Bcd, 2, "0.00"},
    {"cclosestk20", Bcd, 2, "0.00"},
    {"cclosestk21", Bcd, 2, "0.00"},
    {"cclosestk22", Bcd, 2, "0.00"},
    {"cclosestk23", Bcd, 2, "0.00"},
    {"cclosestk24", Bcd, 2, "0.00"},
    {"lopenstk", Bcd, 2, "0.00"},
    {"lclosestk1", Bcd, 2, "0.00"},
    {"lclosestk2", Bcd, 2, "0.00"},
    {"lclosestk3", Bcd, 2, "0.00"},
    {"lclosestk4", Bcd, 2, "0.00"},
    {"lclosestk5", Bcd, 2, "0.00"},
    {"lclosestk6", Bcd, 2, "0.00"},
    {"lclosestk7", Bcd, 2, "0.00"},
    {"lclosestk8", Bcd, 2, "0.00"},
    {"lclosestk9", Bcd, 2, "0.00"},
    {"lclosestk10", Bcd, 2, "0.00"},
    {"lclosestk11", Bcd, 2, "0.00"},
    {"lclosestk12", Bcd, 2, "0.00"},
    {"lclosestk13", Bcd, 2, "0.00"},
    {"lclosestk14", Bcd, 2, "0.00"},
    {"lclosestk15", Bcd, 2, "0.00"},
    {"lclosestk16", Bcd, 2, "0.00"},
    {"lclosestk17", Bcd, 2, "0.00"},
    {"lclosestk18", Bcd, 2, "0.00"},
    {"lclosestk19", Bcd, 2, "0.00"},
    {"lclosestk20", Bcd, 2, "0.00"},
    {"lclosestk21", Bcd, 2, "0.00"},
    {"lclosestk22", Bcd, 2, "0.00"},
    {"lclosestk23", Bcd, 2, "0.00"},
    {"lclosestk24", Bcd, 2, "0.00"},
    {"bopenstk", Bcd, 2, "0.00"},
    {"bclosestk1", Bcd, 2, "0.00"},
    {"bclosestk2", Bcd, 2, "0.00"},
    {"bclosestk3", Bcd, 2, "0.00"},
    {"bclosestk4", Bcd, 2, "0.00"},
    {"bclosestk5", Bcd, 2, "0.00"},
    {"bclosestk6", Bcd, 2, "0.00"},
    {"bclosestk7", Bcd, 2, "0.00"},
    {"bclosestk8", Bcd, 2, "0.00"},
    {"bclosestk9", Bcd, 2, "0.00"},
    {"bclosestk10", Bcd, 2, "0.00"},
    {"bclosestk11", Bcd, 2, "0.00"},
    {"bclosestk12", Bcd, 2, "0.00"},
    {"bclosestk13", Bcd, 2, "0.00"},
    {"bclosestk14", Bcd, 2, "0.00"},
    {"bclosestk15", Bcd, 2, "0.00"},
    {"bclosestk16", Bcd, 2, "0.00"},
    {"bclosestk17", Bcd, 2, "0.00"},
    {"bclosestk18", Bcd, 2, "0.00"},
    {"bclosestk19", Bcd, 2, "0.00"},
    {"bclosestk20", Bcd, 2, "0.00"},
    {"bclosestk21", Bcd, 2, "0.00"},
    {"bclosestk22", Bcd, 2, "0.00"},
    {"bclosestk23", Bcd, 2, "0.00"},
    {"bclosestk24", Bcd, 2, "0.00"},
};
// Periods are columns here, not rows, so there is no date or period to index and only the record
// keys remain. The layout is record plus three blocks of 25, an opening value and 24 closing
// values, which makes 76 columns. Counting from 0, cclosestkN stands at 1 + N, lclosestkN at 26 +
// N and bclosestkN at 51 + N; lclosestk3, for example, is column 29. A column inserted inside a
// block shifts all later positions, and a 25th period has no place to go.
constexpr IndexDef kStokbalIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// stokob: Opening stock balance of an item.
constexpr FieldDef kStokobFields[] = {
    {"record", AutoInc, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"trandate", Date, 0, {}},
    {"ref", String, 20, {}},
    {"desc", String, 50, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"unitamt", Bcd, 4, "0.0000"},
    {"netamt", Bcd, 2, "0.00"},
    {"expdate", Date, 0, {}},
    {"valerror", String, 50, {}},
};
// The stkrecno index accepts repeats, so one item can have several opening rows, for instance with
// different expdate values; add them up rather than stopping at the first match. trandate has no
// index, so rows in date order need a sort.
constexpr IndexDef kStokobIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// stokmove: Stock movement.
constexpr FieldDef kStokmoveFields[] = {
    {"record", AutoInc, 0, {}},
    {"stkrecno", Integer, 0, "-1"},
    {"arprecno", Integer, 0, "-1"},
    {"trandate", Date, 0, {}},
    {"ref", String, 20, {}},
    {"desc", String, 50, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"unitamt", Bcd, 4, "0.0000"},
    {"discamt", Bcd, 2, "0.00"},
    {"taxamt", Bcd, 2, "0.00"},
    {"netamt", Bcd, 2, "0.00"},
    {"avgunitcost", Bcd, 4, "0.0000"},
    {"isin", Boolean, 0, "False"},
    {"isreceipt", Boolean, 0, "False"},
    {"isbycust", Boolean, 0, "False"},
    {"istocust", Boolean, 0, "False"},
    {"istosupp", Boolean, 0, "False"},
    {"isbysupp", Boolean, 0, "False"},
    {"iswriteoff", Boolean, 0, "False"},
    {"isissue", Boolean, 0, "False"},
    {"isinv", Boolean, 0, "False"},
    {"isincqty", Boolean, 0, "False"},
    {"isdecqty", Boolean, 0, "False"},
    {"expdate", Date, 0, {}},
    {"trantype", String, 10, {}},
    {"tranrecno", Integer, 0, "-1"},
    {"tranrecno2", Integer, 0, "-1"},
    {"ob", Boolean, 0, "False"},
    {"sellprice", Bcd, 2, "0.00"},
    {"batchrecno", Integer, 0, "0"},
};
// A semicolon separates the columns of a compound key, and a search can use such a key only from
// its left end. That is why tranrecno also has an index of its own: the two compound keys start
// with trantype and cannot find a tranrecno alone. The same number, say 5, may occur under two
// trantype values, so a search on tranrecno alone can return rows of both. Beware of the names:
// the index trantype covers two columns and trantyperecno three. Rows left at the defaults share
// -1 in both record columns, so these keys cannot be unique.
constexpr IndexDef kStokmoveIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"isin", "isin", kNoIndexOptions, {}, None},
    {"trantype", "trantype;tranrecno", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"trantyperecno", "trantype;tranrecno;tranrecno2", kNoIndexOptions, {}, None},
};

// stokrct: Stock receipt header.
constexpr FieldDef kStokrctFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"addref", String, 20, {}},
    {"desc", String, 50, {}},
    {"amt", Bcd, 2, "0.00"},
    {"userrecno", Integer, 0, {}},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"remarks", Memo, 0, {}},
    {"valerror", String, 50, {}},
};
// Receipts can be found by tranno or date, but arprecno is a column without an index, so selecting
// by it has no key to use. tranno has no default text and its index accepts duplicates, so the
// schema neither supplies nor protects the number.
constexpr IndexDef kStokrctIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
};

// stokrct2: Stock receipt line.
constexpr FieldDef kStokrct2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"tranrecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"expdate", Date, 0, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"unitamt", Bcd, 4, "0.0000"},
    {"netamt", Bcd, 2, {}},
    {"valerror", String, 50, {}},
};
// tranrecno gathers the lines of one receipt and stkrecno the receipts of one item; both repeat by
// nature. netamt has no default text, unlike qty and unitamt beside it and unlike netamt in
// stokadj2, so a row inserted without it does not get a zero from this definition.
constexpr IndexDef kStokrct2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// stokadj: Stock adjustment header.
constexpr FieldDef kStokadjFields[] = {
    {"record", AutoInc, 0, {}},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"addref", String, 20, {}},
    {"desc", String, 50, {}},
    {"amt", Bcd, 2, "0.00"},
    {"userrecno", Integer, 0, {}},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"remarks", Memo, 0, {}},
    {"valerror", String, 50, {}},
    {"batchrecno", Integer, 0, "0"},
};
// batchrecno is the last column and so has the last index, in keeping with creation order. It
// defaults to 0, so all adjustments without a batch fall under one key and duplicates must be
// allowed. The receipt header has no such column, but has arprecno, which is missing here; the two
// headers therefore cannot share arrays.
constexpr IndexDef kStokadjIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
};

// stokadj2: Stock adjustment line.
constexpr FieldDef kStokadj2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"tranrecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"qty", Bcd, 4, "0.0000"},
    {"unitamt", Bcd, 4, "0.0000"},
    {"netamt", Bcd, 2, "0.00"},
    {"isbycust", Boolean, 0, {}},
    {"istosupp", Boolean, 0, {}},
    {"isissue", Boolean, 0, {}},
    {"iswriteoff", Boolean, 0, "True"},
    {"isincqty", Boolean, 0, "False"},
    {"isdecqty", Boolean, 0, "False"},
    {"expdate", Date, 0, {}},
    {"valerror", String, 50, {}},
};
// The flags do not start alike. iswriteoff defaults to True, isincqty and isdecqty to False, while
// isbycust, istosupp and isissue have no default text. A line inserted with only its quantity is
// thus marked as a write-off, and code that records another kind has to clear iswriteoff as well
// as set its own flag. Nothing in the definition keeps two flags from being True together.
constexpr IndexDef kStokadj2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// price: Price of a stock item for a debtor or a price level.
constexpr FieldDef kPriceFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"arpsprecno", Integer, 0, {}},
    {"startdate", Date, 0, {}},
    {"enddate", Date, 0, {}},
    {"price", Float, 0, "1"},
    {"discamt", Float, 0, "0"},
    {"discprct", Float, 0, "0"},
};
// The compound key arpstksp puts startdate last, so rows with equal arprecno, stkrecno and
// arpsprecno lie in date order. With rows starting on 1 January and 1 March, a lookup for 15
// February lands on the January row. enddate is not part of the key, so whether that row has
// expired must be read from the row itself. Overlapping periods are not refused, as the key is not
// unique. price and the discounts are Float, not Bcd as elsewhere in this file, so a value such as
// 0.10 is not held exactly.
constexpr IndexDef kPriceIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
    {"startdate", "startdate", kNoIndexOptions, {}, None},
    {"arpsprecno", "arpsprecno", kNoIndexOptions, {}, None},
    {"arpstksp", "arprecno;stkrecno;arpsprecno;startdate", kNoIndexOptions, {}, None},
};

// Each row ties a table name to its two arrays by hand. Binding stokrct to the arrays of stokrct2
// would still compile, because all field arrays have the same element type, so check the pairing
// whenever a row is copied. No arrays are shared here: eleven tables use eleven pairs. cat has an
// empty description, so code that shows descriptions must cope with that.
constexpr TableDef kTables[] = {
    {"stokdat", "Stock Data", kStokdatFields, kStokdatIndexes, Creation::Standard},
    {"stokcat", "Salesperson Table", kStokcatFields, kStokcatIndexes, Creation::Standard},
    {"cat", {}, kCatFields, kCatIndexes, Creation::Standard},
    {"stokbal", "Stock balance", kStokbalFields, kStokbalIndexes, Creation::Standard},
    {"stokob", "Stock opening balances", kStokobFields, kStokobIndexes, Creation::Standard},
    {"stokmove", "Stock movement", kStokmoveFields, kStokmoveIndexes, Creation::Standard},
    {"stokrct", "Stock receipt header", kStokrctFields, kStokrctIndexes, Creation::Standard},
    {"stokrct2", "Stock receipt detail", kStokrct2Fields, kStokrct2Indexes, Creation::Standard},
    {"stokadj", "Stock adjustment header", kStokadjFields, kStokadjIndexes, Creation::Standard},
    {"stokadj2", "Stock adjustment detail", kStokadj2Fields, kStokadj2Indexes, Creation::Standard},
    {"price", "Customer/Stock Price Table", kPriceFields, kPriceIndexes, Creation::Standard},
};

}  // namespace

// This is the only way out of the unnamed namespace, so a table becomes visible to callers by its
// row in kTables and not by its arrays. The span refers to constant static data, needs no release
// and can be kept for as long as the program runs.
std::span<const TableDef> StockTables() { return kTables; }

}  // namespace tb::company
