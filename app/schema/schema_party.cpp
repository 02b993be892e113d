// Company schema. Debtor and creditor masters, their ledgers, applications, receipts and payments.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// ardata: Debtor (customer) master record.
constexpr FieldDef kArdataFields[] = {
    {"record", AutoInc, 0, {}},
    {"cwrecord", String, 75, {}},
    {"arpcode", String, 10, "New Code"},
    {"arpname", String, 50, "New Name"},
    {"arpbrnno", String, 30, {}},
    {"arpgstdate", Date, 0, {}},
    {"arpgstno", String, 16, {}},
    {"arpsbappno", String, 15, {}},
    {"arpsbappdate", Date, 0, {}},
    {"arpadd1", String, 50, {}},
    {"arpadd2", String, 50, {}},
    {"arpadd3", String, 50, {}},
    {"arptel1", String, 20, {}},
    {"arptel2", String, 20, {}},
    {"arpfax", String, 20, {}},
    {"arpcp", String, 50, {}},
    {"arpterms", Integer, 0, "30"},
    {"arpcredit", Integer, 0, "0"},
    {"arpemail", String, 50, {}},
    {"arpwebsite", String, 50, {}},
    {"arpsp", String, 10, {}},
    {"arpstmt", Boolean, 0, "True"},
    {"arprmd", Boolean, 0, "True"},
    {"arparearecno", Integer, 0, "-1"},
    {"arpdtyperecno", Integer, 0, "-1"},
    {"arpsprecno", Integer, 0, "-1"},
    {"arpstmtbyemail", Boolean, 0, "False"},
    {"arpremarks", Memo, 0, {}},
    {"arppostcode", String, 5, {}},
    {"arpbdate", Date, 0, {}},
    {"arphp", String, 20, {}},
    {"arppriceno", Integer, 0, "0"},
    {"arpstmtbydays", Boolean, 0, "True"},
    {"arpreminder", Boolean, 0, "True"},
    {"arpinvoice", Boolean, 0, "True"},
    {"arpodinv", Boolean, 0, "False"},
    {"arpocinv", Boolean, 0, "False"},
    {"arpcurrency", String, 4, "MYR"},
    {"arpagebydays", Boolean, 0, "True"},
    {"arptin", String, 20, {}},
    {"arpicno", String, 20, {}},
    {"arppassportno", String, 20, {}},
    {"arpsstno", String, 20, {}},
    {"arpexsstno", String, 20, {}},
    {"arpeinv", Boolean, 0, "False"},
    {"arpcountryrecno", Integer, 0, "0"},
    {"arpcurrencyrecno", Integer, 0, "0"},
    {"arpmsicrecno", Integer, 0, "0"},
    {"arpvaleinv", String, 3, "No"},
    {"arpemailstmt", Boolean, 0, "False"},
    {"arpemailinv", Boolean, 0, "False"},
    {"arpemailcn", Boolean, 0, "False"},
    {"arpemaildn", Boolean, 0, "False"},
    {"arpemailqt", Boolean, 0, "False"},
    {"arpemailpo", Boolean, 0, "False"},
    {"arpemailrct", Boolean, 0, "False"},
    {"arpemailpayh", Boolean, 0, "False"},
    {"arpemailrmd", Boolean, 0, "False"},
};
// The unnamed first entry is the primary index, and its key `RecordID` is not in the field array,
// so a check that matches index keys to fields must allow for that name. `record` has just a plain
// index. The secondary indexes carry no options, so `arpcode` is not held unique here: two new
// rows that keep the default "New Code" can stand side by side, and a lookup by code must cope
// with more than one hit.
constexpr IndexDef kArdataIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arpcode", "arpcode", kNoIndexOptions, {}, None},
    {"arpname", "arpname", kNoIndexOptions, {}, None},
    {"arpsp", "arpsp", kNoIndexOptions, {}, None},
    {"arparearecno", "arparearecno", kNoIndexOptions, {}, None},
    {"arpdtyperecno", "arpdtyperecno", kNoIndexOptions, {}, None},
    {"arpsprecno", "arpsprecno", kNoIndexOptions, {}, None},
    {"cwrecord", "cwrecord", kNoIndexOptions, {}, None},
    {"arpvaleinv", "arpvaleinv", kNoIndexOptions, {}, None},
};

// apdata: Creditor (supplier) master record; same layout family as `ardata`.
constexpr FieldDef kApdataFields[] = {
    {"record", AutoInc, 0, {}},
    {"arpcode", String, 10, "New Code"},
    {"arpname", String, 50, "New Name"},
    {"arpbrnno", String, 30, {}},
    {"arpgstdate", Date, 0, {}},
    {"arpgstno", String, 16, {}},
    {"arpsbappno", String, 15, {}},
    {"arpsbappdate", Date, 0, {}},
    {"arpadd1", String, 50, {}},
    {"arpadd2", String, 50, {}},
    {"arpadd3", String, 50, {}},
    {"arptel1", String, 20, {}},
    {"arptel2", String, 20, {}},
    {"arpfax", String, 20, {}},
    {"arpcp", String, 50, {}},
    {"arpterms", Integer, 0, "30"},
    {"arpcredit", Integer, 0, "0"},
    {"arpemail", String, 50, {}},
    {"arpwebsite", String, 50, {}},
    {"arpsp", String, 10, {}},
    {"arpstmt", Boolean, 0, "True"},
    {"arprmd", Boolean, 0, "True"},
    {"arparearecno", Integer, 0, "-1"},
    {"arpdtyperecno", Integer, 0, "-1"},
    {"arpsprecno", Integer, 0, "-1"},
    {"arpstmtbyemail", Boolean, 0, "False"},
    {"arpremarks", Memo, 0, {}},
    {"arppostcode", String, 5, {}},
    {"arpbdate", Date, 0, {}},
    {"arphp", String, 20, {}},
    {"arppriceno", Integer, 0, "0"},
    {"arpcurrency", String, 4, "MYR"},
    {"arptin", String, 20, {}},
    {"arpicno", String, 20, {}},
    {"arppassportno", String, 20, {}},
    {"arpsstno", String, 20, {}},
    {"arpexsstno", String, 20, {}},
    {"arpeinv", Boolean, 0, "False"},
    {"arpcountryrecno", Integer, 0, "0"},
    {"arpcurrencyrecno", Integer, 0, "0"},
    {"arpmsicrecno", Integer, 0, "0"},
    {"arpvaleinv", String, 3, "No"},
    {"arpemailstmt", Boolean, 0, "False"},
    {"arpemailinv", Boolean, 0, "False"},
    {"arpemailcn", Boolean, 0, "False"},
    {"arpemaildn", Boolean, 0, "False"},
    {"arpemailqt", Boolean, 0, "False"},
    {"arpemailpo", Boolean, 0, "False"},
    {"arpemailrct", Boolean, 0, "False"},
    {"arpemailpayh", Boolean, 0, "False"},
    {"arpemailrmd", Boolean, 0, "False"},
};
// Same entries as for `ardata` except `cwrecord`, which this table does not have. The creditor
// field list also leaves out `arpstmtbydays`, `arpreminder`, `arpinvoice`, `arpodinv`, `arpocinv`
// and `arpagebydays`, giving 51 fields against 58. Code that handles both masters must therefore
// go by field name, because positions already differ from the second field on, and must not expect
// those seven names here.
constexpr IndexDef kApdataIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arpcode", "arpcode", kNoIndexOptions, {}, None},
    {"arpname", "arpname", kNoIndexOptions, {}, None},
    {"arpsp", "arpsp", kNoIndexOptions, {}, None},
    {"arparearecno", "arparearecno", kNoIndexOptions, {}, None},
    {"arpdtyperecno", "arpdtyperecno", kNoIndexOptions, {}, None},
    {"arpsprecno", "arpsprecno", kNoIndexOptions, {}, None},
    {"arpvaleinv", "arpvaleinv", kNoIndexOptions, {}, None},
};

// arship: Shipping address of a debtor.
constexpr FieldDef kArshipFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"shipcode", String, 10, "*NEW CODE"},
    {"shipdesc", String, 50, "*New Description"},
    {"shipadd1", String, 50, "*Change me 1"},
    {"shipadd2", String, 50, "*Change me 2"},
    {"shipadd3", String, 50, {}},
    {"shipcp", String, 50, {}},
    {"shiptel", String, 20, {}},
    {"shipbrnno", String, 30, {}},
    {"shiptin", String, 20, {}},
    {"shipicno", String, 20, {}},
    {"shippassportno", String, 20, {}},
};
// The index named `arprecno` has two key columns, split by a semicolon, so choosing it by name
// sorts by debtor and then by `shipcode`. For debtor 7 with codes A and B, the two rows stand
// together, A first. A search by code across debtors cannot use that key, as it begins with
// `arprecno`; the separate `shipcode` index serves it. Several untouched "*NEW CODE" rows of one
// debtor are accepted.
constexpr IndexDef kArshipIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno;shipcode", kNoIndexOptions, {}, None},
    {"shipcode", "shipcode", kNoIndexOptions, {}, None},
};

// arptype: Business type of debtors and creditors, linked to an industry code.
constexpr FieldDef kArptypeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
    {"indcoderecno", Integer, 0, "0"},
};
// `indcoderecno` has no index, so finding the business types of one industry means reading through
// the table. It defaults to 0, and code that follows the link must be ready for a row that still
// holds that value. The list equals those of `indtype` and `sp` entry for entry, but each is its
// own array, so a change made here does not reach them.
constexpr IndexDef kArptypeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// indtype: Industry type list (code, name).
constexpr FieldDef kIndtypeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
};
// The three fields match the first three of `arptype` in order, type and length, which is why the
// same indexes fit both. `arptype` keeps its link as an integer, not as the code text, so renaming
// a code or name here calls for no rewriting of rows there. Neither `code` nor `name` is unique by
// index.
constexpr IndexDef kIndtypeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// sp: Salesman.
constexpr FieldDef kSpFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
    {"commrate", Float, 0, "0"},
};
// `code` is a string of 10, the same length as `arpsp` in the debtor and creditor masters; keep
// the lengths equal wherever a code is copied between them. The masters also carry an integer
// `arpsprecno`, which does not change when a code is renamed, while a copied code text would have
// to be updated. `commrate` has no index.
constexpr IndexDef kSpIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// arledger: Debtors' ledger: one open-item posting per row.
constexpr FieldDef kArledgerFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, "-1"},
    {"trandate", Date, 0, {}},
    {"invref", String, 20, {}},
    {"ref", String, 20, {}},
    {"ckoref", String, 20, {}},
    {"discamt", Bcd, 2, "0"},
    {"debit", Bcd, 2, "0"},
    {"taxdebit", Bcd, 2, "0.00"},
    {"left", Bcd, 2, "0"},
    {"ocselect", Boolean, 0, "False"},
    {"opencrdt", Boolean, 0, "False"},
    {"trantype", String, 10, {}},
    {"tranrecno", Integer, 0, "-1"},
    {"tranrecno2", Integer, 0, "-1"},
    {"userrecno", Integer, 0, "-1"},
    {"ob", Boolean, 0, "False"},
    {"batchno", Integer, 0, "0"},
    {"batchrecno", Integer, 0, "0"},
};
// Used by both `arledger` and `apledger`, so an edit changes both tables. `arpinvref` keeps the
// postings of one invoice together in date order: for account 12 and invoice "INV5", a row of 1
// March comes before one of 3 March. `trantyperecno` leads from a source document to its postings;
// its key starts with `trantype` because `tranrecno` alone can repeat between document types.
// `left` is a reserved word in standard SQL, so a query must quote it.
constexpr IndexDef kArledgerIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"invref", "invref", kNoIndexOptions, {}, None},
    {"trantype", "trantype", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"ob", "ob", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"arpinvref", "arprecno;invref;trandate", kNoIndexOptions, {}, None},
    {"trantyperecno", "trantype;tranrecno;tranrecno2", kNoIndexOptions, {}, None},
};

// arpgl: Application of a GL transaction line on a control account to an invoice of a debtor or
// creditor (`debtor` tells which).
constexpr FieldDef kArpglFields[] = {
    {"record", AutoInc, 0, {}},
    {"gltranrecno", Integer, 0, "-1"},
    {"gltranrecno2", Integer, 0, "-1"},
    {"arprecno", Integer, 0, "-1"},
    {"invref", String, 20, "New Invoice"},
    {"invdate", Date, 0, {}},
    {"invamt", Bcd, 2, "0.00"},
    {"amt", Bcd, 2, "0.00"},
    {"debtor", Boolean, 0, "True"},
    {"test", String, 5, {}},
};
// One table serves debtors and creditors, so `arprecno` 5 is ambiguous until `debtor` is tested
// with it. `debtor` defaults to True, so a creditor application must store False itself or it will
// be read as a debtor's. `gltranrecno` and `gltranrecno2` have separate indexes, not a joint key:
// a search on both can use one and must compare the other row by row. `arprecno` and `invref` have
// no index.
constexpr IndexDef kArpglIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"gltranrecno", "gltranrecno", kNoIndexOptions, {}, None},
    {"debtor", "debtor", kNoIndexOptions, {}, None},
    {"gltranrecno2", "gltranrecno2", kNoIndexOptions, {}, None},
};

// arcninv: Application of a debtors' credit note to a customer invoice.
constexpr FieldDef kArcninvFields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, "-1"},
    {"invref", String, 20, "New Invoice"},
    {"amt", Bcd, 2, "0.00"},
    {"invdate", Date, 0, {}},
    {"invamt", Bcd, 2, "0.00"},
};
constexpr IndexDef kArcninvIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
};

// apcninv: Application of a creditors' credit note to a supplier invoice.
constexpr FieldDef kApcninvFields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, "-1"},
    {"invref", String, 20, "New Invoice"},
    {"invdate", Date, 0, {}},
    {"invamt", Bcd, 2, "0.00"},
    {"amt", Bcd, 2, "0.00"},
};
// The indexes equal those of `arcninv`, but the fields do not stand in the same order, which is
// why this table has its own arrays. `amt` is the sixth field here and the fourth there, where
// `invdate` and `invamt` follow it. Copying rows between the two by position would put a date
// where an amount belongs, so copy by field name.
constexpr IndexDef kApcninvIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
};

// arinv: Header of a debtors' invoice posted to GL lines (no stock lines).
constexpr FieldDef kArinvFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, "-1"},
    {"tranno", String, 20, {}},
    {"date", Date, 0, {}},
    {"addref", String, 20, {}},
    {"amt", Float, 0, "0.00"},
    {"ctrlrecno", Integer, 0, "-1"},
    {"remarks", Memo, 0, {}},
    {"userrecno", Integer, 0, "-1"},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"valerror", String, 50, {}},
    {"batchno", Integer, 0, "1"},
};
// `arptranno` finds a document number within one debtor, while `tranno` finds it across debtors;
// if debtors 3 and 8 both have "A100", the first index tells them apart and the second returns
// both. Neither is unique, so a check for repeated numbers has to be made by the code that saves
// the invoice. `batchno` defaults to 1 here but to 0 in the ledger, so the two defaults must not
// be compared as equal.
constexpr IndexDef kArinvIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"arptranno", "arprecno;tranno", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"batchno", "batchno", kNoIndexOptions, {}, None},
};

// arinv2: GL line of an `arinv` invoice.
constexpr FieldDef kArinv2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"tranrecno", Integer, 0, "-1"},
    {"glrecno", Integer, 0, "-1"},
    {"amt", Float, 0, "0"},
    {"desc", String, 50, {}},
    {"valerror", String, 50, {}},
};
// `tranrecno` gathers the lines of one invoice and `glrecno` the lines of one account. These
// definitions hold no relation between tables, so code that deletes a header must delete its lines
// too. Line amounts are Float, whereas the ledger's amounts are Bcd with 2 decimals: 33.333 can
// stand on a line but not unchanged in the ledger, so round before comparing or posting.
constexpr IndexDef kArinv2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"glrecno", "glrecno", kNoIndexOptions, {}, None},
};

// receipt: Debtors' receipt header.
constexpr FieldDef kReceiptFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, "0"},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"amt", Float, 0, "0"},
    {"addref", String, 20, {}},
    {"bcharge", Float, 0, "0"},
    {"bchargerecno", Integer, 0, "0"},
    {"bankrecno", Integer, 0, "0"},
    {"ctrlrecno", Integer, 0, "0"},
    {"remarks", Memo, 0, {}},
    {"userrecno", Integer, 0, "-1"},
    {"printed", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"locked", Boolean, 0, "False"},
    {"valerror", String, 50, {}},
};
// Shared with `payment`, so an index added here appears in both tables. The entries follow
// creation order, with `record` fourth and not second as in most lists here; sorting them to look
// alike would change the order in which the indexes are created. `arprecno` defaults to 0, not -1
// as in `arinv`, so a common test for a missing account has to know both values. `userrecno` and
// `bankrecno` have no index.
constexpr IndexDef kReceiptIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
};

// receipt2: Debtors' receipt line applied to an invoice.
constexpr FieldDef kReceipt2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"tranrecno", Integer, 0, {}},
    {"glrecno", Integer, 0, "-1"},
    {"invno", String, 20, {}},
    {"paid", Float, 0, "0"},
    {"discamt", Float, 0, "0"},
    {"netamt", Float, 0, "0"},
    {"valerror", String, 50, {}},
};
// Shared with `payment2`. AutoInc numbers run separately in each table, so `tranrecno` 5 means one
// document in `receipt2` and another in `payment2`; keep the table along with the number.
// `tranrecno` has no default, so the header must have its number before a line can be linked to
// it. `invno` has no index, so listing the receipts of one invoice reads through the table.
constexpr IndexDef kReceipt2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// bdebts: GST bad-debt relief or recovery record of one debtor invoice.
constexpr FieldDef kBdebtsFields[] = {
    {"record", AutoInc, 0, {}},
    {"claim", Boolean, 0, "True"},
    {"arprecno", Integer, 0, {}},
    {"invref", String, 15, {}},
    {"invdate", Date, 0, {}},
    {"invamt", Bcd, 2, "0.00"},
    {"gstpaid", Bcd, 2, "0.00"},
    {"taxperiodpaid1", Date, 0, {}},
    {"taxperiodpaid2", Date, 0, {}},
    {"invpaid", Bcd, 2, "0.00"},
    {"invbal", Bcd, 2, "0.00"},
    {"gstclaimed", Bcd, 2, "0.00"},
    {"taxperiodclaim1", Date, 0, {}},
    {"taxperiodclaim2", Date, 0, {}},
    {"invage", Integer, 0, "0"},
    {"taxrecno", Integer, 0, "0"},
    {"rcvdate", Date, 0, {}},
};
// An invoice may have several rows, since no index here makes `arprecno` with `invref` unique. The
// index on `arprecno` narrows a search to one debtor, after which `invref` must be compared row by
// row. `taxperiodclaim1` can be searched by range, but conditions on `taxperiodclaim2`, the two
// paid-period dates or `claim` have no index to use. The date fields have no default and stay
// empty until written.
constexpr IndexDef kBdebtsIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"taxperiodclaim1", "taxperiodclaim1", kNoIndexOptions, {}, None},
};

// stmtage: Ageing buckets of one debtor for statements.
constexpr FieldDef kStmtageFields[] = {
    {"arprecno", Integer, 0, {}},
    {"days1", Float, 0, "0.00"},
    {"days2", Float, 0, "0.00"},
    {"days3", Float, 0, "0.00"},
    {"days4", Float, 0, "0.00"},
    {"days5", Float, 0, "0.00"},
    {"days6", Float, 0, "0.00"},
    {"month1", Float, 0, "0.00"},
    {"month2", Float, 0, "0.00"},
    {"month3", Float, 0, "0.00"},
    {"month4", Float, 0, "0.00"},
    {"month5", Float, 0, "0.00"},
    {"month6", Float, 0, "0.00"},
    {"month7", Float, 0, "0.00"},
    {"month8", Float, 0, "0.00"},
    {"month9", Float, 0, "0.00"},
    {"month10", Float, 0, "0.00"},
    {"month11", Float, 0, "0.00"},
    {"month12", Float, 0, "0.00"},
    {"month13", Float, 0, "0.00"},
    {"month14", Float, 0, "0.00"},
    {"ttl", Float, 0, "0.00"},
};
// This is the one table here without a `record` field, so its rows are found through `arprecno`.
// That index is not unique: code that recomputes a debtor must replace the old row, or the lookup
// will find two. No field holds the date the buckets were worked out for, so a stored row cannot
// show whether it is still current. The primary index is also the one here with Full compression.
constexpr IndexDef kStmtageIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, Full},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
};

// Tables whose fields and indexes are column for column those of another table here.
// apledger: as arledger.
// ardninv: as arcninv.
// apdninv: as arcninv.
// payment: as receipt.
// payment2: as receipt2.

constexpr TableDef kTables[] = {
    {"ardata", "Debtors Data", kArdataFields, kArdataIndexes, Creation::Standard},
    {"apdata", "Debtors Data", kApdataFields, kApdataIndexes, Creation::Standard},
    {"arship", {}, kArshipFields, kArshipIndexes, Creation::Standard},
    {"arptype", "Industry Type Table", kArptypeFields, kArptypeIndexes, Creation::Standard},
    {"indtype", "Industry Type Table", kIndtypeFields, kIndtypeIndexes, Creation::Standard},
    {"sp", "Salesperson Table", kSpFields, kSpIndexes, Creation::Standard},
    {"arledger", "Debtors Ledger", kArledgerFields, kArledgerIndexes, Creation::Standard},
    {"apledger", "Debtors Ledger", kArledgerFields, kArledgerIndexes, Creation::Standard},
    {"arpgl", "Invoice Applications", kArpglFields, kArpglIndexes, Creation::Standard},
    {"arcninv", "Invoice Applications", kArcninvFields, kArcninvIndexes, Creation::Standard},
    {"ardninv", "Invoice Applications", kArcninvFields, kArcninvIndexes, Creation::Standard},
    {"apcninv", "Invoice Applications", kApcninvFields, kApcninvIndexes, Creation::Standard},
    {"apdninv", "Invoice Applications", kArcninvFields, kArcninvIndexes, Creation::Standard},
    {"arinv", "Debtors Invoice Header", kArinvFields, kArinvIndexes, Creation::Standard},
    {"arinv2", "Debtors Invoice Detail", kArinv2Fields, kArinv2Indexes, Creation::Standard},
    {"receipt", "Receipt Header", kReceiptFields, kReceiptIndexes, Creation::UkLocaleVersion0},
    {"receipt2", "Receipt Details Table",
     kReceipt2Fields, kReceipt2Indexes, Creation::UkLocaleVersion0},
    {"payment", "Receipt Header", kReceiptFields, kReceiptIndexes, Creation::UkLocaleVersion0},
    {"payment2", "Receipt Details Table",
     kReceipt2Fields, kReceipt2Indexes, Creation::UkLocaleVersion0},
    {"bdebts", {}, kBdebtsFields, kBdebtsIndexes, Creation::Standard},
    {"stmtage", {}, kStmtageFields, kStmtageIndexes, Creation::Standard},
};

}  // namespace

// The span points at the constant array above, which lives as long as the program, so callers may
// keep it and must not free it. It covers 21 tables built from 16 field arrays, as five tables
// borrow the layout of another. A new table becomes visible to callers only once it has an entry
// in `kTables`; defining its arrays is not enough. Each entry must pair fields with indexes that
// name them, which the compiler does not check.
std::span<const TableDef> PartyTables() { return kTables; }

}  // namespace tb::company
