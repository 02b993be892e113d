// Company schema. Fixed assets, expense claims and payments, payroll mapping and warranties.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// aledger: Asset ledger: one row per posting of a fixed asset (cost, addition, depreciation,
// disposal), with its source transaction.
constexpr FieldDef kAledgerFields[] = {
    {"record", AutoInc, 0, {}},
    {"farecno", Integer, 0, "-1"},
    {"trandate", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"addref", String, 20, {}},
    {"desc", Memo, 0, {}},
    {"sdesc", String, 50, {}},
    {"debit", Float, 0, "0"},
    {"trantype", String, 10, {}},
    {"tranrecno", Integer, 0, "-1"},
    {"tranrecno2", Integer, 0, "-1"},
    {"fatrnrecno", Integer, 0, "0"},
    {"userrecno", Integer, 0, "-1"},
    {"ob", Boolean, 0, "False"},
    {"compdepn", Boolean, 0, "False"},
    {"compdepndate", Date, 0, {}},
};
// The unnamed first entry is keyed on RecordID, the engine's own row number, which is why
// kAledgerFields has no such column; "record" is a separate auto-increment column. Two indexes
// carry the name of their first column but hold two: "farecno" sorts by farecno and then trandate,
// so the postings of one asset come out in date order. Postings left at the default farecno of -1
// sort together ahead of the positive numbers. Column names are plain text here, so renaming a
// field means changing the matching key as well.
constexpr IndexDef kAledgerIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"farecno", "farecno;trandate", kNoIndexOptions, {}, None},
    {"trantype", "trantype;tranrecno", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"ob", "ob", kNoIndexOptions, {}, None},
    {"fatrnrecno", "fatrnrecno", kNoIndexOptions, {}, None},
    {"compdepn", "compdepn", kNoIndexOptions, {}, None},
    {"compdepndate", "compdepndate", kNoIndexOptions, {}, None},
};

// asset: Fixed asset.
constexpr FieldDef kAssetFields[] = {
    {"record", AutoInc, 0, {}},
    {"catrecno", Integer, 0, {}},
    {"code", String, 30, {}},
    {"name", Memo, 0, {}},
    {"sname", String, 50, {}},
    {"pdate", Date, 0, {}},
    {"keyindate", Date, 0, {}},
    {"invoice", String, 20, {}},
    {"addref", String, 20, {}},
    {"serialno", String, 30, {}},
    {"pfrom", String, 50, "*Someone*"},
    {"size", Float, 0, "0"},
    {"sizeunit", String, 10, "EA"},
    {"location", String, 50, "*Somewhere*"},
    {"owner", String, 20, "*Somebody*"},
    {"pcost", Float, 0, "1"},
    {"addcost", Float, 0, "0"},
    {"dpnbf", Float, 0, "0"},
    {"dpncurr", Float, 0, "0"},
    {"nomonth", Integer, 0, "0"},
    {"nomonthbf", Integer, 0, "0"},
    {"nomonthcurr", Integer, 0, "0"},
    {"dpnmonth", Float, 0, "0"},
    {"dpnlast", Float, 0, "0"},
    {"ob", Boolean, 0, "False"},
    {"valerror", String, 50, {}},
    {"disposed", Boolean, 0, "False"},
    {"sold", Bcd, 2, "0.00"},
    {"solddate", Date, 0, {}},
    {"trantype", String, 10, "NONE"},
    {"tranrecno", Integer, 0, "0"},
    {"assid", String, 10, {}},
    {"warranty", Date, 0, {}},
};
// Unlike aledger, trantype and tranrecno have an index each, so a search on both can seek on one
// and must then test the other. Assets that keep the defaults "NONE" and 0 all share the same
// keys, which works because neither index is unique. The code index is not unique either, so the
// table itself accepts two assets with the same code.
constexpr IndexDef kAssetIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"pdate", "pdate", kNoIndexOptions, {}, None},
    {"keyindate", "keyindate", kNoIndexOptions, {}, None},
    {"ob", "ob", kNoIndexOptions, {}, None},
    {"trantype", "trantype", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
};

// assetcat: Fixed-asset category with its depreciation rates and GL accounts.
constexpr FieldDef kAssetcatFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
    {"assettype", String, 1, "O"},
    {"depnrate", Float, 0, "10"},
    {"depnrated", Date, 0, {}},
    {"odepnrate", Float, 0, "0"},
    {"depnrecno", Integer, 0, {}},
    {"dprovrecno", Integer, 0, {}},
    {"assetrecno", Integer, 0, {}},
    {"assetclearrecno", Integer, 0, {}},
    {"catprefix", String, 10, {}},
    {"catsuffix", String, 10, {}},
    {"catnextno", Integer, 0, "1"},
    {"catlpad", Integer, 0, "5"},
};
// Neither code nor name is unique to the engine, so a rule that categories must differ has to be
// kept outside the table. The two rates start differently, depnrate at 10 and odepnrate at 0,
// while the account columns such as depnrecno have no default and stay null until they are set.
constexpr IndexDef kAssetcatIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// atrntype: Asset transaction type (code, name).
constexpr FieldDef kAtrntypeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 30, {}},
};
// Each of the three columns has its own index, so the rows can be read in order of number, code or
// name without a sort.
constexpr IndexDef kAtrntypeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// exlimit: Expense limit of an employee for a GL account.
constexpr FieldDef kExlimitFields[] = {
    {"record", AutoInc, 0, {}},
    {"emprecno", Integer, 0, {}},
    {"glrecno", Integer, 0, {}},
    {"startdate", Date, 0, {}},
    {"enddate", Date, 0, {}},
    {"amt", Bcd, 2, "1.00"},
};
// The key finds the limits of one employee for one account, but it leaves out startdate and
// enddate. The pair may repeat, for example 7;40 once for each of two periods, so picking the
// limit for a given day still means comparing the dates of every match. Making this index unique
// would refuse the second period.
constexpr IndexDef kExlimitIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"emprecno", "emprecno;glrecno", kNoIndexOptions, {}, None},
};

// exclaim: Expense claim header.
constexpr FieldDef kExclaimFields[] = {
    {"record", AutoInc, 0, {}},
    {"emprecno", Integer, 0, {}},
    {"tranno", String, 20, {}},
    {"trandate", Date, 0, {}},
    {"sdesc", String, 50, {}},
    {"remarks", Memo, 0, {}},
    {"locked", Boolean, 0, "False"},
    {"amt", Bcd, 2, "0.00"},
    {"posted", Boolean, 0, "False"},
    {"payglrecno", Integer, 0, {}},
    {"paytype", String, 2, "PV"},
    {"valerror", String, 50, {}},
    {"gltranrecno", Integer, 0, "0"},
};
// The state columns locked and posted have no index, so selecting on them reads through the rows.
// A new claim has gltranrecno 0, whereas the column of that name in expay2 starts at -1; a test
// for a value that was never assigned must use the right number for each table.
constexpr IndexDef kExclaimIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"emprecno", "emprecno", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
};

// exclaim2: Expense claim line.
constexpr FieldDef kExclaim2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"exrecno", Integer, 0, {}},
    {"glrecno", Integer, 0, {}},
    {"trandate", Date, 0, {}},
    {"desc", Memo, 0, {}},
    {"amt", Bcd, 2, "1.00"},
    {"taxamt", Bcd, 2, "0.00"},
    {"taxrecno", Integer, 0, {}},
    {"verifiedrecno", Integer, 0, {}},
    {"verifieddate", Date, 0, {}},
    {"approvedrecno", Integer, 0, {}},
    {"approveddate", Date, 0, {}},
    {"epvrecno", Integer, 0, {}},
    {"valerror", String, 50, {}},
};
// The exrecno key brings the lines of one claim together and says nothing about their order within
// it. A new line starts with amt 1.00 while a new claim header starts with 0.00, so the two do not
// agree until the amounts are set. The verified and approved columns have no default and are null,
// not 0, on a new line.
constexpr IndexDef kExclaim2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"exrecno", "exrecno", kNoIndexOptions, {}, None},
};

// expay: Expense-claim payment header.
constexpr FieldDef kExpayFields[] = {
    {"record", AutoInc, 0, {}},
    {"trantype", String, 10, {}},
    {"trandate", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"addref", String, 20, {}},
    {"payee", String, 50, {}},
    {"desc", String, 50, {}},
    {"amt", Float, 0, "0"},
    {"userrecno", Integer, 0, {}},
    {"valerror", String, 50, {}},
    {"entrytype", String, 1, "N"},
    {"locked", Boolean, 0, "False"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"batchno", Integer, 0, "1"},
    {"trannoassigned", Boolean, 0, "False"},
};
// The amt key is an 8-byte float, so an exact search can miss a computed amount: 0.1 + 0.2 is not
// stored as the same value as 0.3. A small range around the amount finds both. The batchno default
// of 1 puts rows that are given no other number under one key.
constexpr IndexDef kExpayIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"trantype", "trantype", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
    {"amt", "amt", kNoIndexOptions, {}, None},
    {"batchno", "batchno", kNoIndexOptions, {}, None},
};

// expay2: Expense-claim payment line.
constexpr FieldDef kExpay2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"gltranrecno", Integer, 0, "-1"},
    {"glrecno", Integer, 0, "-1"},
    {"desc", Memo, 0, {}},
    {"debit", Float, 0, "0"},
    {"credit", Float, 0, "0"},
    {"valerror", String, 50, {}},
    {"exclaim2recno", Integer, 0, {}},
};
// Lines that keep the default -1 in gltranrecno or glrecno gather at the low end of that index,
// ahead of the positive numbers. The exclaim2recno column has no index, so going from a claim line
// to its payment line reads through the table.
constexpr IndexDef kExpay2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"gltranrecno", "gltranrecno", kNoIndexOptions, {}, None},
    {"glrecno", "glrecno", kNoIndexOptions, {}, None},
};

// paymap: Employee-to-payroll-code mapping header.
constexpr FieldDef kPaymapFields[] = {
    {"record", AutoInc, 0, {}},
    {"emprecno", Integer, 0, {}},
    {"idrecno", Integer, 0, {}},
};
// The order of the two columns matters. Keys such as 3;1, 3;2 and 4;1 keep the codes of employee 3
// side by side, so a search on emprecno alone can use this index, but a search on idrecno alone
// cannot. The pair is not unique, so the engine accepts the same mapping twice.
constexpr IndexDef kPaymapIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"emprecno", "emprecno;idrecno", kNoIndexOptions, {}, None},
};

// paymap2: Employee-to-payroll-code mapping detail.
constexpr FieldDef kPaymap2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"maprecno", Integer, 0, {}},
    {"startdate", Date, 0, {}},
    {"unitamt", Float, 0, "1"},
    {"nomonth", Integer, 0, "12"},
    {"lastunitamt", Float, 0, "1"},
    {"enddate", Date, 0, {}},
    {"dateforever", Boolean, 0, "False"},
    {"computeonly", Boolean, 0, "False"},
    {"maprecno2", Integer, 0, {}},
    {"hourly", Boolean, 0, "False"},
    {"daily", Boolean, 0, "False"},
};
// Only maprecno is indexed; maprecno2 is not, despite the similar name. The dates are outside the
// key, so finding the detail that applies on a given day means checking each row of the mapping. A
// new row has a null enddate and dateforever False, so it starts with neither an end date nor the
// flag.
constexpr IndexDef kPaymap2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"maprecno", "maprecno", kNoIndexOptions, {}, None},
};

// warranty: Warranty of a sold item.
constexpr FieldDef kWarrantyFields[] = {
    {"record", AutoInc, 0, {}},
    {"invrecno2", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"wno", String, 30, "*Change Me*"},
    {"witemname", String, 50, "*Change Me*"},
    {"pdate", Date, 0, {}},
    {"enddate", Date, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"invoice", String, 15, "*Change Me*"},
    {"addref", String, 20, {}},
    {"serialno", String, 30, {}},
    {"location", String, 50, {}},
    {"pcost", Float, 0, "1"},
    {"dealer", String, 50, "Self"},
    {"locked", Boolean, 0, "False"},
};
// The wno index must accept duplicates because the column defaults to "*Change Me*": with a unique
// index, a second warranty saved before its number was filled in would be refused. That default is
// 11 characters long and so fits the shortest column that uses it, invoice with 15.
constexpr IndexDef kWarrantyIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"wno", "wno", kNoIndexOptions, {}, None},
    {"pdate", "pdate", kNoIndexOptions, {}, None},
};

// wperiod: Warranty period of a stock item under a warranty.
constexpr FieldDef kWperiodFields[] = {
    {"record", AutoInc, 0, {}},
    {"wrecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"maxqty", Float, 0, "12"},
    {"unitcost", Float, 0, "1"},
    {"enddate", Date, 0, {}},
    {"remarks", Memo, 0, {}},
};
// All periods of one warranty share a wrecno key. The stock item is not part of it, so finding the
// period for one item means testing stkrecno on each row of that warranty.
constexpr IndexDef kWperiodIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"wrecno", "wrecno", kNoIndexOptions, {}, None},
};

// wclaims: Warranty claim.
constexpr FieldDef kWclaimsFields[] = {
    {"record", AutoInc, 0, {}},
    {"tranno", String, 20, {}},
    {"wrecno", Integer, 0, {}},
    {"stkrecno", Integer, 0, {}},
    {"trandate", Date, 0, {}},
    {"startdate", Timestamp, 0, {}},
    {"enddate", Timestamp, 0, {}},
    {"billbytime", Boolean, 0, "False"},
    {"qty", Float, 0, "1"},
    {"unitcost", Float, 0, "1"},
    {"totalcost", Float, 0, "1"},
    {"desc", Memo, 0, {}},
    {"tobill", Boolean, 0, "True"},
    {"glrecno", Integer, 0, {}},
    {"billed", Boolean, 0, "False"},
    {"invrecno", Integer, 0, "-1"},
    {"extinvno", String, 20, {}},
    {"extinvdate", Date, 0, {}},
    {"locked", Boolean, 0, "False"},
};
// The trandate column is a Date, so claims of the same day have equal keys, and the times of day
// in startdate and enddate play no part in the order. A new claim starts with tobill True, billed
// False and invrecno -1; the other flags, billbytime and locked, also start False.
constexpr IndexDef kWclaimsIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"wrecno", "wrecno", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
};

// wcbill: Warranty-claim invoice header.
constexpr FieldDef kWcbillFields[] = {
    {"record", AutoInc, 0, {}},
    {"arprecno", Integer, 0, {}},
    {"date", Date, 0, {}},
    {"datetime", Timestamp, 0, {}},
    {"invno", String, 20, {}},
    {"payrecno", Integer, 0, "0"},
    {"payref", String, 20, {}},
    {"othrref", String, 30, {}},
    {"sprecno", Integer, 0, "0"},
    {"arearecno", Integer, 0, "0"},
    {"ctrlrecno", Integer, 0, "-1"},
    {"ccardtype", String, 10, {}},
    {"ccardno", String, 20, {}},
    {"ccardexpmonth", Integer, 0, "1"},
    {"ccardexpyear", Integer, 0, "2009"},
    {"ccardbank", String, 15, {}},
    {"ccardname", String, 30, {}},
    {"grossamt", Float, 0, "0"},
    {"discamt", Float, 0, "0"},
    {"discprct", Float, 0, "0"},
    {"cdiscamt", Float, 0, "0"},
    {"netamt", Float, 0, "0"},
    {"remarks", Memo, 0, {}},
    {"invprinted", Boolean, 0, "False"},
    {"doprinted", Boolean, 0, "False"},
    {"locked", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"billto", String, 50, {}},
    {"email", String, 50, {}},
    {"hpno", String, 12, {}},
    {"payfor", Memo, 0, {}},
    {"country", String, 2, "MY"},
    {"approvalcode", String, 20, {}},
    {"approvaldatetime", Timestamp, 0, {}},
    {"cancelled", Boolean, 0, "False"},
    {"userrecno", Integer, 0, "-1"},
    {"valerror", String, 50, {}},
    {"wrecno", Integer, 0, {}},
    {"invnoassigned", Boolean, 0, "False"},
};
// The table holds both a date and a datetime column, and only date is indexed, so a search by day
// should use date to benefit from it. The record-number defaults are mixed: payrecno, sprecno and
// arearecno start at 0, ctrlrecno and userrecno at -1, and arprecno and wrecno are null. A test
// for an unassigned link has to follow the column.
constexpr IndexDef kWcbillIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"invno", "invno", kNoIndexOptions, {}, None},
};

// wcbill2: Warranty-claim invoice line.
constexpr FieldDef kWcbill2Fields[] = {
    {"record", AutoInc, 0, {}},
    {"salerecno", Integer, 0, {}},
    {"glrecno", Integer, 0, "-1"},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"adddesc", Memo, 0, {}},
    {"qty", Float, 0, "0.00"},
    {"unitp", Float, 0, "0.00"},
    {"grossamt", Float, 0, "0.00"},
    {"discamt", Float, 0, "0.00"},
    {"discprct", Float, 0, "0.00"},
    {"cdiscamt", Float, 0, "0.00"},
    {"total", Float, 0, "0.00"},
    {"valerror", String, 50, {}},
    {"wcrecno", Integer, 0, {}},
};
// Lines are found by salerecno or stkrecno; wcrecno has no index. The "0.00" defaults do not make
// the amounts fixed-point: the columns are Float with Size 0, and the engine converts the text to
// the same zero that "0" would give. Totals are therefore subject to binary rounding, unlike the
// Bcd amounts of the claim tables.
constexpr IndexDef kWcbill2Indexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"salerecno", "salerecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// Each row ties a table name to its arrays by position, so a swapped pair such as kExpayFields
// with kExpay2Indexes would still compile. The order here does not decide the order of creation:
// CompanyTables follows the catalogue and looks each name up, so a table added here also needs a
// catalogue entry before CreateMissingTables will create it. Creation::Standard gives locale 0,
// user version 1.0 and no encryption. The description goes into the table when it is created, so
// editing it here leaves existing tables as they are.
constexpr TableDef kTables[] = {
    {"aledger", "Asset ledger", kAledgerFields, kAledgerIndexes, Creation::Standard},
    {"asset", "Asset Table", kAssetFields, kAssetIndexes, Creation::Standard},
    {"assetcat", "Asset Categories Table", kAssetcatFields, kAssetcatIndexes, Creation::Standard},
    {"atrntype", {}, kAtrntypeFields, kAtrntypeIndexes, Creation::Standard},
    {"exlimit", "Expense Limits", kExlimitFields, kExlimitIndexes, Creation::Standard},
    {"exclaim", "Expense Claims Table", kExclaimFields, kExclaimIndexes, Creation::Standard},
    {"exclaim2", "Expense Claims Details Table",
     kExclaim2Fields, kExclaim2Indexes, Creation::Standard},
    {"expay", "Expense Claim Payment Table", kExpayFields, kExpayIndexes, Creation::Standard},
    {"expay2", "Expenses Claims Payment Table", kExpay2Fields, kExpay2Indexes, Creation::Standard},
    {"paymap", "Employee/Payroll Mapping Table", kPaymapFields, kPaymapIndexes, Creation::Standard},
    {"paymap2", "Employee/Payroll Mapping Details",
     kPaymap2Fields, kPaymap2Indexes, Creation::Standard},
    {"warranty", "Warranty Table", kWarrantyFields, kWarrantyIndexes, Creation::Standard},
    {"wperiod", "Warranty Period Table", kWperiodFields, kWperiodIndexes, Creation::Standard},
    {"wclaims", "Warranty Claims Table", kWclaimsFields, kWclaimsIndexes, Creation::Standard},
    {"wcbill", "Sales Table", kWcbillFields, kWcbillIndexes, Creation::Standard},
    {"wcbill2", "Sales details table", kWcbill2Fields, kWcbill2Indexes, Creation::Standard},
};

}  // namespace

// The span refers to a constant array with static storage, so it, and the pointers
// FindCompanyTable takes into it, stay valid for the life of the program.
std::span<const TableDef> AssetTables() { return kTables; }

}  // namespace tb::company
