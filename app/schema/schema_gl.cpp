// Company schema. General ledger, banking, financial-statement and code-list tables.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// glac: GL account (chart of accounts) with last-year and budget amounts per period.
constexpr FieldDef kGlacFields[] = {
    {"record", AutoInc, 0, {}},
    {"glcode", String, 10, "New"},
    {"glname", String, 50, "New Name"},
    {"gltype", String, 2, "PL"},
    {"glcurr", Bcd, 2, "0"},
    {"glcurr0", Bcd, 2, "0"},
    {"glcurr1", Bcd, 2, "0"},
    {"glcurr2", Bcd, 2, "0"},
    {"glcurr3", Bcd, 2, "0"},
    {"glcurr4", Bcd, 2, "0"},
    {"glcurr5", Bcd, 2, "0"},
    {"glcurr6", Bcd, 2, "0"},
    {"glcurr7", Bcd, 2, "0"},
    {"glcurr8", Bcd, 2, "0"},
    {"glcurr9", Bcd, 2, "0"},
    {"glcurr10", Bcd, 2, "0"},
    {"glcurr11", Bcd, 2, "0"},
    {"glcurr12", Bcd, 2, "0"},
    {"glcurr13", Bcd, 2, "0"},
    {"glcurr14", Bcd, 2, "0"},
    {"glcurr15", Bcd, 2, "0"},
    {"glcurr16", Bcd, 2, "0"},
    {"glcurr17", Bcd, 2, "0"},
    {"glcurr18", Bcd, 2, "0"},
    {"glcurr19", Bcd, 2, "0"},
    {"glcurr20", Bcd, 2, "0"},
    {"glcurr21", Bcd, 2, "0"},
    {"glcurr22", Bcd, 2, "0"},
    {"glcurr23", Bcd, 2, "0"},
    {"glcurr24", Bcd, 2, "0"},
    {"glast", Bcd, 2, "0"},
    {"glast0", Bcd, 2, "0"},
    {"glast1", Bcd, 2, "0"},
    {"glast2", Bcd, 2, "0"},
    {"glast3", Bcd, 2, "0"},
    {"glast4", Bcd, 2, "0"},
    {"glast5", Bcd, 2, "0"},
    {"glast6", Bcd, 2, "0"},
    {"glast7", Bcd, 2, "0"},
    {"glast8", Bcd, 2, "0"},
    {"glast9", Bcd, 2, "0"},
    {"glast10", Bcd, 2, "0"},
    {"glast11", Bcd, 2, "0"},
    {"glast12", Bcd, 2, "0"},
    {"glast13", Bcd, 2, "0"},
    {"glast14", Bcd, 2, "0"},
    {"glast15", Bcd, 2, "0"},
    {"glast16", Bcd, 2, "0"},
    {"glast17", Bcd, 2, "0"},
    {"glast18", Bcd, 2, "0"},
    {"glast19", Bcd, 2, "0"},
    {"glast20", Bcd, 2, "0"},
    {"glast21", Bcd, 2, "0"},
    {"glast22", Bcd, 2, "0"},
    {"glast23", Bcd, 2, "0"},
    {"glast24", Bcd, 2, "0"},
    {"glb1", Bcd, 2, "0"},
    {"glb2", Bcd, 2, "0"},
    {"glb3", Bcd, 2, "0"},
    {"glb4", Bcd, 2, "0"},
    {"glb5", Bcd, 2, "0"},
    {"glb6", Bcd, 2, "0"},
    {"glb7", Bcd, 2, "0"},
    {"glb8", Bcd, 2, "0"},
    {"glb9", Bcd, 2, "0"},
    {"glb10", Bcd, 2, "0"},
    {"glb11", Bcd, 2, "0"},
    {"glb12", Bcd, 2, "0"},
    {"glb13", Bcd, 2, "0"},
    {"glb14", Bcd, 2, "0"},
    {"glb15", Bcd, 2, "0"},
    {"glb16", Bcd, 2, "0"},
    {"glb17", Bcd, 2, "0"},
    {"glb18", Bcd, 2, "0"},
    {"glb19", Bcd, 2, "0"},
    {"glb20", Bcd, 2, "0"},
    {"glb21", Bcd, 2, "0"},
    {"glb22", Bcd, 2, "0"},
    {"glb23", Bcd, 2, "0"},
    {"glb24", Bcd, 2, "0"},
    {"finorder", Integer, 0, "1"},
    {"fincategory", String, 10, {}},
    {"fadepnrecno", Integer, 0, "-1"},
    {"grprecno", Integer, 0, "-1"},
    {"informat", Boolean, 0, "True"},
    {"bsplcol1", Bcd, 2, "0.00"},
    {"bsplcol2", Bcd, 2, "0.00"},
};
// The fincategory index has two key fields, so accounts of a category come sorted by finorder:
// orders 3, 1, 2 are read as 1, 2, 3. New accounts all start with finorder 1 and glcode New, and
// these non-unique indexes accept such ties. When looping over the amount fields by number, note
// that glcurr and glast run from 0 to 24 and also have an unnumbered field, while glb runs from 1
// to 24 with neither.
constexpr IndexDef kGlacIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"glcode", "glcode", kNoIndexOptions, {}, None},
    {"glname", "glname", kNoIndexOptions, {}, None},
    {"gltype", "gltype", kNoIndexOptions, {}, None},
    {"fincategory", "fincategory;finorder", kNoIndexOptions, {}, None},
    {"grprecno", "grprecno", kNoIndexOptions, {}, None},
};

// glaccomp: GL account amounts per period for comparison (current, last year, budget).
constexpr FieldDef kGlaccompFields[] = {
    {"record", AutoInc, 0, {}},
    {"glcode", String, 10, "New"},
    {"glname", String, 50, "New Name"},
    {"gltype", String, 2, "PL"},
    {"glcurr", Float, 0, "0"},
    {"glcurr0", Float, 0, "0"},
    {"glcurr1", Float, 0, "0"},
    {"glcurr2", Float, 0, "0"},
    {"glcurr3", Float, 0, "0"},
    {"glcurr4", Float, 0, "0"},
    {"glcurr5", Float, 0, "0"},
    {"glcurr6", Float, 0, "0"},
    {"glcurr7", Float, 0, "0"},
    {"glcurr8", Float, 0, "0"},
    {"glcurr9", Float, 0, "0"},
    {"glcurr10", Float, 0, "0"},
    {"glcurr11", Float, 0, "0"},
    {"glcurr12", Float, 0, "0"},
    {"glcurr13", Float, 0, "0"},
    {"glcurr14", Float, 0, "0"},
    {"glcurr15", Float, 0, "0"},
    {"glcurr16", Float, 0, "0"},
    {"glcurr17", Float, 0, "0"},
    {"glcurr18", Float, 0, "0"},
    {"glcurr19", Float, 0, "0"},
    {"glcurr20", Float, 0, "0"},
    {"glcurr21", Float, 0, "0"},
    {"glcurr22", Float, 0, "0"},
    {"glcurr23", Float, 0, "0"},
    {"glcurr24", Float, 0, "0"},
    {"glast", Float, 0, "0"},
    {"glast0", Float, 0, "0"},
    {"glast1", Float, 0, "0"},
    {"glast2", Float, 0, "0"},
    {"glast3", Float, 0, "0"},
    {"glast4", Float, 0, "0"},
    {"glast5", Float, 0, "0"},
    {"glast6", Float, 0, "0"},
    {"glast7", Float, 0, "0"},
    {"glast8", Float, 0, "0"},
    {"glast9", Float, 0, "0"},
    {"glast10", Float, 0, "0"},
    {"glast11", Float, 0, "0"},
    {"glast12", Float, 0, "0"},
    {"glast13", Float, 0, "0"},
    {"glast14", Float, 0, "0"},
    {"glast15", Float, 0, "0"},
    {"glast16", Float, 0, "0"},
    {"glast17", Float, 0, "0"},
    {"glast18", Float, 0, "0"},
    {"glast19", Float, 0, "0"},
    {"glast20", Float, 0, "0"},
    {"glast21", Float, 0, "0"},
    {"glast22", Float, 0, "0"},
    {"glast23", Float, 0, "0"},
    {"glast24", Float, 0, "0"},
    {"glb1", Float, 0, "0"},
    {"glb2", Float, 0, "0"},
    {"glb3", Float, 0, "0"},
    {"glb4", Float, 0, "0"},
    {"glb5", Float, 0, "0"},
    {"glb6", Float, 0, "0"},
    {"glb7", Float, 0, "0"},
    {"glb8", Float, 0, "0"},
    {"glb9", Float, 0, "0"},
    {"glb10", Float, 0, "0"},
    {"glb11", Float, 0, "0"},
    {"glb12", Float, 0, "0"},
    {"glb13", Float, 0, "0"},
    {"glb14", Float, 0, "0"},
    {"glb15", Float, 0, "0"},
    {"glb16", Float, 0, "0"},
    {"glb17", Float, 0, "0"},
    {"glb18", Float, 0, "0"},
    {"glb19", Float, 0, "0"},
    {"glb20", Float, 0, "0"},
    {"glb21", Float, 0, "0"},
    {"glb22", Float, 0, "0"},
    {"glb23", Float, 0, "0"},
    {"glb24", Float, 0, "0"},
    {"finorder", Integer, 0, "1"},
    {"fincategory", String, 10, {}},
    {"fadepnrecno", Integer, 0, "-1"},
    {"grprecno", Integer, 0, "-1"},
};
// Fields have the names and order of glac up to grprecno, but informat, bsplcol1 and bsplcol2 are
// absent, so a copy by position must stop there. The amounts are Float without a decimals setting
// instead of Bcd with two, so round before comparing them with glac figures. The index list
// repeats that of glac in a separate array; a change to one must be made in the other if they are
// to stay alike.
constexpr IndexDef kGlaccompIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"glcode", "glcode", kNoIndexOptions, {}, None},
    {"glname", "glname", kNoIndexOptions, {}, None},
    {"gltype", "gltype", kNoIndexOptions, {}, None},
    {"fincategory", "fincategory;finorder", kNoIndexOptions, {}, None},
    {"grprecno", "grprecno", kNoIndexOptions, {}, None},
};

// gltype: GL transaction type.
constexpr FieldDef kGltypeFields[] = {
    {"record", AutoInc, 0, {}},
    {"typeno", String, 1, "1"},
    {"desc", String, 30, "*New type"},
    {"srcdoc", String, 2, "PC"},
    {"shortcode", String, 2, "NA"},
};
// typeno holds a single character, so a value such as 10 does not fit, and its index compares text
// rather than numbers. Every new row starts as type 1; the index is not unique and so won't stop
// two rows from keeping it. desc is also an SQL keyword, so a query written by hand may have to
// quote it.
constexpr IndexDef kGltypeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"typeno", "typeno", kNoIndexOptions, {}, None},
};

// gledger: General ledger: one posting per row.
constexpr FieldDef kGledgerFields[] = {
    {"record", AutoInc, 0, {}},
    {"glrecno", Integer, 0, "-1"},
    {"trandate", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"addref", String, 20, {}},
    {"desc", Memo, 0, {}},
    {"sdesc", String, 50, {}},
    {"debit", Bcd, 2, "0"},
    {"credit", Bcd, 2, "0"},
    {"taxrecno", Integer, 0, "0"},
    {"taxdebit", Bcd, 2, "0.00"},
    {"taxcredit", Bcd, 2, "0.00"},
    {"trantype", String, 10, {}},
    {"tranrecno", Integer, 0, "-1"},
    {"tranrecno2", Integer, 0, "-1"},
    {"userrecno", Integer, 0, "-1"},
    {"cleared", Boolean, 0, "False"},
    {"cleardate", Date, 0, {}},
    {"ob", Boolean, 0, "False"},
    {"batchno", Integer, 0, "0"},
    {"batchrecno", Integer, 0, {}},
};
// Three of these indexes are named after their first field but have two. glrecno gives the
// postings of one account by date: account 7 with 1 February and 3 January reads January first.
// trantype;tranrecno leads from a transaction to its postings and needs both values, because
// tranrecno 5 can occur under several types; a search on tranrecno alone can't use that order. One
// transaction can make several postings, so the key must allow duplicates. tranrecno2, batchno and
// batchrecno have no index.
constexpr IndexDef kGledgerIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"glrecno", "glrecno;trandate", kNoIndexOptions, {}, None},
    {"cleared", "cleared;trandate", kNoIndexOptions, {}, None},
    {"trantype", "trantype;tranrecno", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"ob", "ob", kNoIndexOptions, {}, None},
};

// gltran: GL transaction header.
constexpr FieldDef kGltranFields[] = {
    {"record", AutoInc, 0, {}},
    {"trantype", String, 10, {}},
    {"trandate", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"addref", String, 20, {}},
    {"payee", String, 50, {}},
    {"desc", String, 50, {}},
    {"amt", Bcd, 2, "0"},
    {"userrecno", Integer, 0, {}},
    {"valerror", String, 50, {}},
    {"entrytype", String, 1, "N"},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"batchno", Integer, 0, "1"},
    {"batchrecno", Integer, 0, {}},
    {"prnchq", Boolean, 0, "False"},
    {"impgid", String, 10, {}},
    {"compdepn", Boolean, 0, "False"},
    {"defglrecno", Integer, 0, "0"},
};
// batchno starts at 1 here but at 0 in gledger, so a row left at its default in each table does
// not match on that field. batchrecno has no default in either. tranno is indexed on its own and
// without a unique option, so equal numbers may occur, also across values of trantype. desc is a
// String of 50 here but a Memo in gltran2 and gledger, so a longer text from there does not fit
// whole.
constexpr IndexDef kGltranIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"trantype", "trantype", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
    {"amt", "amt", kNoIndexOptions, {}, None},
    {"batchno", "batchno", kNoIndexOptions, {}, None},
    {"batchrecno", "batchrecno", kNoIndexOptions, {}, None},
    {"prnchq", "prnchq", kNoIndexOptions, {}, None},
    {"impgid", "impgid", kNoIndexOptions, {}, None},
    {"compdepn", "compdepn", kNoIndexOptions, {}, None},
};

// gltran2: GL transaction line.
constexpr FieldDef kGltran2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"gltranrecno", Integer, 0, "-1"},
    {"glrecno", Integer, 0, "-1"},
    {"desc", Memo, 0, {}},
    {"debit", Bcd, 2, "0"},
    {"credit", Bcd, 2, "0"},
    {"taxrecno", Integer, 0, "0"},
    {"taxdebit", Bcd, 2, "0.00"},
    {"taxcredit", Bcd, 2, "0.00"},
    {"farecno", Integer, 0, "0"},
    {"fatrnrecno", Integer, 0, "0"},
    {"valerror", String, 50, {}},
    {"dep4supply", Boolean, 0, "False"},
    {"bdrlf", Boolean, 0, "False"},
    {"impgoods", Boolean, 0, "False"},
    {"bdrcv", Boolean, 0, "False"},
    {"cga", Boolean, 0, "False"},
    {"ntadj", Boolean, 0, "False"},
    {"mt6", Boolean, 0, "False"},
    {"payos2cr", Boolean, 0, "False"},
    {"otinadj", Boolean, 0, "False"},
    {"oscrinvmt6", Boolean, 0, "False"},
    {"otoutadj", Boolean, 0, "False"},
    {"pvcprint", Boolean, 0, "False"},
    {"isdebit", Boolean, 0, "False"},
};
// gltranrecno collects the lines of one transaction, so many rows share its value. Unset links
// differ by field: gltranrecno and glrecno start at -1, while taxrecno, farecno and fatrnrecno
// start at 0, and a test for a missing link must use the right one. The Boolean flags all start
// False and have no index. Nothing in these definitions ties isdebit to the debit and credit
// amounts; that agreement is up to the code that writes the row.
constexpr IndexDef kGltran2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"gltranrecno", "gltranrecno", kNoIndexOptions, {}, None},
    {"glrecno", "glrecno", kNoIndexOptions, {}, None},
    {"taxrecno", "taxrecno", kNoIndexOptions, {}, None},
    {"farecno", "farecno", kNoIndexOptions, {}, None},
    {"fatrnrecno", "fatrnrecno", kNoIndexOptions, {}, None},
};

// batch: Transaction batch of a module.
constexpr FieldDef kBatchFields[] = {
    {"record", AutoInc, 0, {}},
    {"batchid", String, 6, "NEW"},
    {"batchno", Integer, 0, "0"},
    {"module", String, 10, {}},
    {"userrecno", Integer, 0, {}},
    {"startdate", Date, 0, {}},
    {"enddate", Date, 0, {}},
    {"locked", Boolean, 0, "False"},
    {"description", String, 50, "*Change Me*"},
    {"recurring", Boolean, 0, "False"},
    {"allowedusers", Memo, 0, {}},
    {"hide", Boolean, 0, "False"},
};
// Two index names, modulebatchno and modulebatchid, are not field names, so code that picks an
// index by name must use them exactly. With module first, batch 1 of one module is kept apart from
// batch 1 of another. The two orders differ: batchno is an Integer, so 9 comes before 10, while
// batchid is text, so the string 10 comes before 9. Neither key is unique.
constexpr IndexDef kBatchIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"modulebatchno", "module;batchno", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno", kNoIndexOptions, {}, None},
    {"modulebatchid", "module;batchid", kNoIndexOptions, {}, None},
};

// glformat: GL report format.
constexpr FieldDef kGlformatFields[] = {
    {"record", AutoInc, 0, {}},
    {"formname", String, 50, "*Change Me*"},
    {"formcontent", Memo, 0, {}},
    {"formlines", Memo, 0, {}},
    {"gltype", String, 50, {}},
    {"created", Timestamp, 0, {}},
};
// The formname index sorts formats by name and accepts equal names, which matters because each new
// row starts with the same placeholder. gltype is a String of 50 here against 2 in glac, so its
// content can't be assumed to fit the account field.
constexpr IndexDef kGlformatIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"formname", "formname", kNoIndexOptions, {}, None},
};

// bspl: Financial-statement format control: title, column formulas and options.
constexpr FieldDef kBsplFields[] = {
    {"record", AutoInc, 0, {}},
    {"name", String, 50, "*New Format Control*"},
    {"is12months", Boolean, 0, "False"},
    {"skipallzero", Boolean, 0, "True"},
    {"grouping", Boolean, 0, "False"},
    {"capsonpltext", Boolean, 0, "True"},
    {"showvar", Boolean, 0, "False"},
    {"showvarprct", Boolean, 0, "False"},
    {"reporttitle", String, 50, "*NEW TITLE*"},
    {"col1form", String, 10, "1MTDCY"},
    {"col2form", String, 10, "YTDCY"},
    {"pl", Boolean, 0, "False"},
};
// The pl index puts the rows of one pl value together and sorts them by name: with pl False,
// formats B and A read as A, B. The separate name index gives one sorted list across both values.
// Not every option starts off: skipallzero and capsonpltext are True in a new row, and the other
// Booleans are False.
constexpr IndexDef kBsplIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
    {"pl", "pl;name", kNoIndexOptions, {}, None},
};

// bspltemp: Scratch rows of a printed financial statement.
constexpr FieldDef kBspltempFields[] = {
    {"record", AutoInc, 0, {}},
    {"col1", String, 50, {}},
    {"col2", String, 26, {}},
    {"col3", String, 26, {}},
    {"col4", String, 26, {}},
    {"col5", String, 26, {}},
    {"col6", String, 26, {}},
    {"col7", String, 26, {}},
    {"col8", String, 26, {}},
    {"col9", String, 26, {}},
    {"col10", String, 26, {}},
    {"col11", String, 26, {}},
    {"col12", String, 26, {}},
    {"col13", String, 26, {}},
    {"coltotal", String, 26, {}},
};
// All the columns of a row are text, amounts included, so figures must be formatted before they
// are stored and can't be summed from here without converting them back. col1 takes 50 characters
// and the others 26. Apart from the primary key, record is the sole index, so the order in which
// rows are written is the order that can be read back by key.
constexpr IndexDef kBspltempIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// finstmt: Line of a financial-statement format.
constexpr FieldDef kFinstmtFields[] = {
    {"record", AutoInc, 0, {}},
    {"glformrecno", Integer, 0, {}},
    {"subgroup", Integer, 0, "1"},
    {"linedesc", String, 70, {}},
    {"col1", String, 20, {}},
    {"col2", String, 20, {}},
    {"col3", String, 20, {}},
    {"col4", String, 20, {}},
    {"col5", String, 20, {}},
    {"col6", String, 20, {}},
    {"eject", String, 10, {}},
    {"cols", Integer, 0, "1"},
    {"amt1", Bcd, 2, "0.00"},
    {"amt2", Bcd, 2, "0.00"},
    {"amt3", Bcd, 2, "0.00"},
    {"amt4", Bcd, 2, "0.00"},
    {"amt5", Bcd, 2, "0.00"},
    {"amt6", Bcd, 2, "0.00"},
    {"cpramt", Float, 0, "0.00"},
    {"amtrow", Boolean, 0, "False"},
};
// glformrecno brings the lines of one format together, but the key has no second field to order
// them; a reader that needs a fixed line order has to sort, for example by record. col1 to col6
// are text and amt1 to amt6 are Bcd with two decimals. cpramt is a Float, so its 0.00 default does
// not mean that it is held to two decimals.
constexpr IndexDef kFinstmtIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"glformrecno", "glformrecno", kNoIndexOptions, {}, None},
};

// cwbank: Bank account for cheque writing.
constexpr FieldDef kCwbankFields[] = {
    {"record", AutoInc, 0, {}},
    {"bankname", String, 30, "Bank Name"},
    {"bankaddress", String, 30, "Malaysia"},
    {"bankacno", String, 20, "1-2345678-90"},
    {"chqprefix", String, 4, "MBB"},
    {"chqformat", String, 5, "BANK2", kUpperCase},
    {"payee1width", Integer, 0, "50"},
    {"word1width", Integer, 0, "70"},
    {"glrecno", Integer, 0, "0"},
};
// chqformat is the one field in these ledger tables with a fifth value, kUpperCase; the other
// entries leave it out. Its default already fills the five characters, so a name like BANK10 would
// not fit. glrecno starts at 0 here, while in gledger and gltran2 the field of that name starts at
// -1, so a check for an unlinked bank must not reuse theirs.
constexpr IndexDef kCwbankIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"glrecno", "glrecno", kNoIndexOptions, {}, None},
};

// cwchq: Cheque number of a cheque-writing bank account.
constexpr FieldDef kCwchqFields[] = {
    {"record", AutoInc, 0, {}},
    {"cwbankrecno", Integer, 0, "0"},
    {"chequeno", String, 6, {}},
    {"used", Boolean, 0, "False"},
    {"cwlogrecno", Integer, 0, "0"},
};
// Keyed on bank and then number, so the cheques of one bank come in chequeno order although the
// index is named cwbankrecno alone. chequeno is text: 000099 sorts before 000100, but without the
// zeros 99 sorts after 100, so numbers need padding to a common width. The index does not refuse
// the same number twice for a bank, and used is not part of the key.
constexpr IndexDef kCwchqIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"cwbankrecno", "cwbankrecno;chequeno", kNoIndexOptions, {}, None},
};

// cwlog: Cheque written.
constexpr FieldDef kCwlogFields[] = {
    {"record", AutoInc, 0, {}},
    {"batchrecno", Integer, 0, {}},
    {"tranno", String, 20, {}},
    {"payee", String, 50, {}},
    {"credit", Bcd, 2, "0.00"},
    {"chqdate", Date, 0, {}},
    {"chqno", String, 15, {}},
    {"manual", Boolean, 0, {}},
    {"cwbankrecno", Integer, 0, "0"},
    {"userrecno", Integer, 0, "0"},
};
// Despite its name, cwbankrecno has one key field here, not two as in cwchq, so it gives no order
// by cheque number. chqno allows 15 characters against 6 for chequeno, so a value taken from here
// may not fit there. manual is the one Boolean in these ledger tables without a default text, so
// the writer should set it explicitly.
constexpr IndexDef kCwlogIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"cwbankrecno", "cwbankrecno", kNoIndexOptions, {}, None},
    {"chqdate", "chqdate", kNoIndexOptions, {}, None},
};

// bankname: Bank name list (code, name).
constexpr FieldDef kBanknameFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
};
// cctype is built from these same arrays, so a column or index added for banks also appears in the
// credit card type table. To change one of them alone, give it its own pair of arrays first.
// Neither code nor name is unique, so a lookup by code can find more than one row.
constexpr IndexDef kBanknameIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// paytype: Payment type list (code, name, credit-card flag).
constexpr FieldDef kPaytypeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
    {"ccard", Boolean, 0, "False"},
};
// paytype has the bankname columns plus ccard, which is why it can't share those arrays. ccard has
// no index, so picking out the card types means reading the list.
constexpr IndexDef kPaytypeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// valerror: Validation error of a transaction.
constexpr FieldDef kValerrorFields[] = {
    {"record", AutoInc, 0, {}},
    {"trantype", String, 10, {}},
    {"tranrecno", Integer, 0, {}},
    {"ref", String, 30, {}},
    {"errmsg", String, 150, {}},
};
// There is no index on trantype and tranrecno, so finding the errors of one transaction means
// reading the table, unlike gledger, which indexes that pair. errmsg takes 150 characters, while
// the valerror field in gltran and gltran2 takes 50; a message of 80 characters fits here but not
// there.
constexpr IndexDef kValerrorIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// Tables whose fields and indexes are column for column those of another table here.
// cctype: as bankname.

constexpr TableDef kTables[] = {
    {"glac", "GL Codes", kGlacFields, kGlacIndexes, Creation::Standard},
    {"glaccomp", "GL Codes", kGlaccompFields, kGlaccompIndexes, Creation::Standard},
    {"gltype", {}, kGltypeFields, kGltypeIndexes, Creation::Standard},
    {"gledger", "General Ledger", kGledgerFields, kGledgerIndexes, Creation::Standard},
    {"gltran", "GL Transactions", kGltranFields, kGltranIndexes, Creation::Standard},
    {"gltran2", "GL Transaction Details", kGltran2Fields, kGltran2Indexes, Creation::Standard},
    {"batch", "Batch Table", kBatchFields, kBatchIndexes, Creation::Standard},
    {"glformat", "GL Formats", kGlformatFields, kGlformatIndexes, Creation::Standard},
    {"bspl", "Financial Statement Format", kBsplFields, kBsplIndexes, Creation::Standard},
    {"bspltemp", "BSPL Table", kBspltempFields, kBspltempIndexes, Creation::Standard},
    {"finstmt", "Financial Statement", kFinstmtFields, kFinstmtIndexes, Creation::Standard},
    {"cwbank", "Bank account data", kCwbankFields, kCwbankIndexes, Creation::Standard},
    {"cwchq", {}, kCwchqFields, kCwchqIndexes, Creation::Standard},
    {"cwlog", {}, kCwlogFields, kCwlogIndexes, Creation::Standard},
    {"bankname", "Bank name table", kBanknameFields, kBanknameIndexes, Creation::Standard},
    {"cctype", "Credit card type table", kBanknameFields, kBanknameIndexes, Creation::Standard},
    {"paytype", "Payment Type Table", kPaytypeFields, kPaytypeIndexes, Creation::Standard},
    {"valerror", "Verification Table", kValerrorFields, kValerrorIndexes, Creation::Standard},
};

}  // namespace

// Gives a view of static constant data, so the result can be kept for the whole run and used even
// while other statics are being initialised. It covers eighteen tables in kTables order; bankname
// and cctype share one pair of arrays. Look tables up by name, not by description: glac and
// glaccomp are both described as GL Codes, and some descriptions are empty. The kTables of the
// consignment tables is a separate array, since each sits in an unnamed namespace.
std::span<const TableDef> GlTables() { return kTables; }

}  // namespace tb::company
