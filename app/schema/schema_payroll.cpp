// Company schema. Employees, payroll tables, import staging rows and orders.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// employee: Employee master record.
constexpr FieldDef kEmployeeFields[] = {
    {"record", AutoInc, 0, {}},
    {"eno", String, 15, {}},
    {"ename", String, 50, {}},
    {"eadd1", String, 50, {}},
    {"eadd2", String, 50, {}},
    {"eadd3", String, 50, {}},
    {"esex", String, 1, {}},
    {"emstat", String, 2, {}},
    {"eitaxno", String, 20, {}},
    {"eitaxbranch", String, 12, {}},
    {"esocsono", String, 10, {}},
    {"eepfno", String, 10, {}},
    {"eepfnk", Integer, 0, "0"},
    {"eoldicno", String, 10, {}},
    {"enewicno", String, 15, {}},
    {"ebankno", String, 20, {}},
    {"erace", String, 2, "07"},
    {"eraceother", String, 15, {}},
    {"ebdate", Date, 0, {}},
    {"ejoin", Date, 0, {}},
    {"eleft", Date, 0, {}},
    {"eposition", String, 40, {}},
    {"ebasic", Bcd, 4, "1.00"},
    {"esra", Bcd, 4, "0.00"},
    {"ebonusrate", Bcd, 4, "0.00"},
    {"emonthsbonus", Integer, 0, "0"},
    {"eincrementdate", Date, 0, {}},
    {"esocsorate", Integer, 0, "1"},
    {"ehbyes", Boolean, 0, "False"},
    {"ehbname", String, 50, {}},
    {"ehbadd1", String, 50, {}},
    {"ehbadd2", String, 50, {}},
    {"ehbadd3", String, 50, {}},
    {"ehbitaxno", String, 20, {}},
    {"ehbitaxbranch", String, 12, {}},
    {"ehboldicno", String, 10, {}},
    {"ehbnewicno", String, 15, {}},
    {"eomit", Boolean, 0, "False"},
    {"eepfyes", Boolean, 0, "True"},
    {"eerepf", Integer, 0, "0"},
    {"eepfinit", String, 3, {}},
    {"eeaalpha", String, 2, "A"},
    {"eeadepcode", String, 4, {}},
    {"eeamatstat", String, 1, "2"},
    {"ebankcode", String, 7, {}},
    {"eaddress1", String, 25, {}},
    {"eaddress2", String, 25, {}},
    {"epostcode", String, 5, {}},
    {"etown", String, 19, {}},
    {"estate", String, 25, {}},
    {"epassport", String, 20, {}},
    {"ewifework", Boolean, 0, "False"},
    {"echownlt18", Integer, 0, "0"},
    {"echadplt18", Integer, 0, "0"},
    {"echstplt18", Integer, 0, "0"},
    {"echownmt18", Integer, 0, "0"},
    {"echadpmt18", Integer, 0, "0"},
    {"echstpmt18", Integer, 0, "0"},
    {"echhandicp", Integer, 0, "0"},
    {"ecomppcb", Boolean, 0, "True"},
    {"enewic4epf", Boolean, 0, "True"},
    {"eishbwork", Boolean, 0, "True"},
    {"enontaxallow", Bcd, 4, "0.00"},
    {"ecountrycode", String, 2, {}},
    {"enonresid", Boolean, 0, "False"},
    {"eaddchldrelief", Integer, 0, "0"},
    {"eusealtepftbl", Boolean, 0, "False"},
    {"epayviabank", Boolean, 0, "True"},
    {"edailyrate", Bcd, 4, "0.00"},
    {"eremarks", Memo, 0, {}},
    {"ebasic4ot", Bcd, 4, "0.00"},
    {"edailyrate4ot", Bcd, 4, "0.00"},
    {"eal1", Bcd, 4, "0.00"},
    {"eal2", Bcd, 4, "0.00"},
    {"eal3", Bcd, 4, "0.00"},
    {"eal4", Bcd, 4, "0.00"},
    {"eal5", Bcd, 4, "0.00"},
    {"eal6", Bcd, 4, "0.00"},
    {"eal7", Bcd, 4, "0.00"},
    {"eal8", Bcd, 4, "0.00"},
    {"eal9", Bcd, 4, "0.00"},
    {"eal10", Bcd, 4, "0.00"},
    {"eal11", Bcd, 4, "0.00"},
    {"eal12", Bcd, 4, "0.00"},
    {"esl1", Bcd, 4, "0.00"},
    {"esl2", Bcd, 4, "0.00"},
    {"esl3", Bcd, 4, "0.00"},
    {"esl4", Bcd, 4, "0.00"},
    {"esl5", Bcd, 4, "0.00"},
    {"esl6", Bcd, 4, "0.00"},
    {"esl7", Bcd, 4, "0.00"},
    {"esl8", Bcd, 4, "0.00"},
    {"esl9", Bcd, 4, "0.00"},
    {"esl10", Bcd, 4, "0.00"},
    {"esl11", Bcd, 4, "0.00"},
    {"esl12", Bcd, 4, "0.00"},
    {"eannual", Float, 0, "0.00"},
    {"emedical", Float, 0, "0.00"},
    {"euseannual", Boolean, 0, "False"},
    {"eusemedical", Boolean, 0, "False"},
    {"ehsetel", String, 15, {}},
    {"ehphone", String, 15, {}},
    {"ehbofftel", String, 15, {}},
    {"ehbhphone", String, 15, {}},
    {"subcon", Boolean, 0, "False"},
    {"evarbasic", Boolean, 0, "False"},
    {"eepfrate", Integer, 0, "11"},
    {"epaymode", String, 1, "M"},
    {"epicname", String, 50, {}},
    {"picname", String, 50, {}},
};
// `eno` and the two identity-number indexes are not unique, so a duplicate employee has to be
// caught by the code that saves the record. `eleft` has no default, so a new row stands in that
// index with an empty date, and a date-range search must decide how to treat such rows. `ebasic`
// starts at 1.00 while the other Bcd fields start at 0.00, so a test for zero does not find a row
// whose basic was never entered.
constexpr IndexDef kEmployeeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"eno", "eno", kNoIndexOptions, {}, None},
    {"ename", "ename", kNoIndexOptions, {}, None},
    {"ebdate", "ebdate", kNoIndexOptions, {}, None},
    {"ejoin", "ejoin", kNoIndexOptions, {}, None},
    {"eleft", "eleft", kNoIndexOptions, {}, None},
    {"eoldicno", "eoldicno", kNoIndexOptions, {}, None},
    {"enewicno", "enewicno", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// employer: Employer record (payroll data that no screen of the program reads or writes).
constexpr FieldDef kEmployerFields[] = {
    {"record", AutoInc, 0, {}},
    {"erecno", Integer, 0, {}},
    {"epvempname", String, 50, {}},
    {"epvempadd1", String, 50, {}},
    {"epvempadd2", String, 50, {}},
    {"epvempadd3", String, 50, {}},
    {"eprempname", String, 50, {}},
    {"eprempadd1", String, 50, {}},
    {"eprempadd2", String, 50, {}},
    {"eprempadd3", String, 50, {}},
};
// Rows are reached from the employee through `erecno`, which has no default and must be set on
// insert. The index allows several rows for one employee, so a reader cannot assume a single hit.
// The `epv` and `epr` groups repeat the same four columns within one row, and neither name is
// indexed.
constexpr IndexDef kEmployerIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"erecno", "erecno", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// eaben: Employee benefits of the yearly employee remuneration form (payroll data that no screen
// of the program reads or writes).
constexpr FieldDef kEabenFields[] = {
    {"record", AutoInc, 0, {}},
    {"erecno", Integer, 0, {}},
    {"itaxbyer", Float, 0, "0.00"},
    {"carnfuel", Float, 0, "0.00"},
    {"driver", Float, 0, "0.00"},
    {"electric", Float, 0, "0.00"},
    {"partfurn", Float, 0, "0.00"},
    {"partfurn2", Float, 0, "0.00"},
    {"fullfurn", Float, 0, "0.00"},
    {"furnfitt", Float, 0, "0.00"},
    {"kitcuten", Float, 0, "0.00"},
    {"entertain", Float, 0, "0.00"},
    {"mobileph", Float, 0, "0.00"},
    {"housekeep", Float, 0, "0.00"},
    {"foodnclot", Float, 0, "0.00"},
    {"residence", Float, 0, "0.00"},
    {"residadd", String, 50, {}},
    {"returns", Float, 0, "0.00"},
    {"lossofemp", Float, 0, "0.00"},
    {"pension", Float, 0, "0.00"},
    {"annuity", Float, 0, "0.00"},
    {"allowdesc", String, 33, {}},
    {"cardate", Date, 0, {}},
    {"cartype", String, 10, {}},
    {"caryear", Integer, 0, {}},
    {"carmodel", String, 10, {}},
    {"travelfare", Float, 0, "0.00"},
    {"balyear1", Integer, 0, {}},
    {"inctype1", String, 10, {}},
    {"amt1", Float, 0, "0"},
    {"epf1", Integer, 0, "0"},
    {"pcb1", Integer, 0, "0"},
    {"balyear2", Integer, 0, {}},
    {"inctype2", String, 10, {}},
    {"amt2", Float, 0, "0"},
    {"epf2", Integer, 0, "0"},
    {"pcb2", Integer, 0, "0"},
};
// `erecno` may repeat, and nothing in the key says which of an employee's rows is wanted, so a
// reader needs a further test. The five columns ending in 1 and the five ending in 2 are two fixed
// slots; a third entry would need new columns. `epf1`, `pcb1` and their twins are integers beside
// Float amounts, so a value such as 123.45 must be rounded before it is stored there.
constexpr IndexDef kEabenIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"erecno", "erecno", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// children: Employee's children (payroll data that no screen of the program reads or writes).
constexpr FieldDef kChildrenFields[] = {
    {"record", AutoInc, 0, {}},
    {"erecno", Integer, 0, {}},
    {"chname", String, 50, {}},
    {"chbdate", Date, 0, {}},
    {"chtype", String, 3, "OWN", kUpperCase},
};
// The index named `erecno` sorts by employee and then by `chname`, so the children of employee 4
// come out together as Ann, then Ben. A search by name alone cannot use it, as the key begins with
// `erecno`. `chtype` is the one field in these tables declared with `kUpperCase`; its default
// "OWN" is already in capitals and fills the 3 characters, so compare it with upper-case text.
constexpr IndexDef kChildrenIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"erecno", "erecno;chname", kNoIndexOptions, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// leave: Leave code (payroll data that no screen of the program reads or writes).
constexpr FieldDef kLeaveFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 50, {}},
    {"lt2", Integer, 0, "0"},
    {"bt2and5", Integer, 0, "0"},
    {"mt5", Integer, 0, "0"},
};
// Entries are looked up by `code` or `name`, and neither index is unique. `leaveemp` refers to a
// row by number and keeps its own `entitled` figure, so changing `lt2`, `bt2and5` or `mt5` here
// leaves the figures already stored for employees as they are.
constexpr IndexDef kLeaveIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// leaveemp: Leave of an employee (payroll data that no screen of the program reads or writes).
constexpr FieldDef kLeaveempFields[] = {
    {"record", AutoInc, 0, {}},
    {"erecno", Integer, 0, {}},
    {"leaverecno", Integer, 0, {}},
    {"entitled", Integer, 0, "0"},
};
// The key joins `erecno` and `leaverecno`, so it serves a search by employee or by employee and
// leave code: employee 4 with codes 1 and 3 gives two neighbouring rows. Starting from the leave
// code alone, for example before deleting one, means reading the table. The same pair can be
// stored twice, so check before inserting. Neither number has a default.
constexpr IndexDef kLeaveempIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"erecno", "erecno;leaverecno", kNoIndexOptions, {}, None},
};

// payroll: Payroll record (payroll data that no screen of the program reads or writes).
constexpr FieldDef kPayrollFields[] = {
    {"record", AutoInc, 0, {}},
    {"emprecno", Integer, 0, {}},
    {"idrecno", Integer, 0, {}},
    {"trandate", Date, 0, {}},
    {"qty", Float, 0, "1"},
    {"unitamt", Float, 0, "0"},
    {"total", Float, 0, "0"},
    {"eeepfamt", Float, 0, "0"},
    {"erepfamt", Float, 0, "0"},
    {"eesocsoamt", Float, 0, "0"},
    {"ersocsoamt", Float, 0, "0"},
    {"pcbamt", Float, 0, "0"},
    {"locked", Boolean, 0, "False"},
    {"changed", Boolean, 0, "True"},
};
// `changed` defaults to True and has an index, so new rows are at once among those found as
// changed, until code stores False. `locked` has no index and must be tested on each row. The
// employee column is `emprecno` here, not `erecno` as in the other employee tables. `total` is a
// stored column with no formula behind it, so code that edits `qty` or `unitamt` must write it as
// well.
constexpr IndexDef kPayrollIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"emprecno", "emprecno;idrecno", kNoIndexOptions, {}, None},
    {"trandate", "trandate", kNoIndexOptions, {}, None},
    {"changed", "changed", kNoIndexOptions, {}, None},
};

// race: Race code (payroll data that no screen of the program reads or writes).
constexpr FieldDef kRaceFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 10, {}},
    {"name", String, 20, {}},
};
// `code` allows 10 characters, but `erace` in `employee` holds 2, so a code meant for that field
// must not be longer. These are texts, not numbers: the default "07" there does not match a code
// written as "7". `name` has no index, so a search by name reads the table.
constexpr IndexDef kRaceIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
};

// idcode: Income and deduction code for payroll mapping.
constexpr FieldDef kIdcodeFields[] = {
    {"record", AutoInc, 0, {}},
    {"code", String, 15, "*New Code*"},
    {"desc", String, 50, "*Change Me*"},
    {"ums", String, 10, "EACH"},
    {"iseeepf", Boolean, 0, "True"},
    {"iserepf", Boolean, 0, "True"},
    {"iseesocso", Boolean, 0, "True"},
    {"isersocso", Boolean, 0, "True"},
    {"ispcb", Boolean, 0, "True"},
    {"isincome", Boolean, 0, "True"},
    {"gldrrecno", Integer, 0, {}},
    {"glcrrecno", Integer, 0, {}},
};
// The six flags default to True, so a fresh code counts as income and is subject to every
// contribution until changed; a deduction needs `isincome` set to False. `gldrrecno` and
// `glcrrecno` have no default, so test them before posting. Untouched rows share the code "*New
// Code*", which the index accepts. `desc` is a reserved word in standard SQL and must be quoted in
// a query.
constexpr IndexDef kIdcodeIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"code", "code", kNoIndexOptions, {}, None},
};

// impgi: Staging rows of the general-insurance import.
constexpr FieldDef kImpgiFields[] = {
    {"record", AutoInc, 0, {}},
    {"date", Date, 0, {}},
    {"type", String, 10, {}},
    {"amount", Bcd, 2, {}},
    {"dracno", String, 10, {}},
    {"cracno", String, 10, {}},
    {"rctno", String, 10, {}},
    {"paypart", String, 20, {}},
    {"desc", String, 100, {}},
    {"customer", String, 60, {}},
    {"error", String, 50, {}},
};
// `type` lets one kind of row be handled at a time, and `record` gives the order in which rows
// were added. `amount` has no default, unlike the other Bcd fields in these tables, so a row
// without an amount is not silently given 0.00. `error` holds 50 characters, so longer messages
// must be cut, and it has no index for finding failed rows.
constexpr IndexDef kImpgiIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"type", "type", kNoIndexOptions, {}, None},
};

// impubs: Staging rows of the CSV import (eight text columns).
constexpr FieldDef kImpubsFields[] = {
    {"record", AutoInc, 0, {}},
    {"col1", String, 20, {}},
    {"col2", String, 50, {}},
    {"col3", String, 50, {}},
    {"col4", String, 20, {}},
    {"col5", String, 20, {}},
    {"col6", String, 20, {}},
    {"col7", String, 20, {}},
    {"col8", String, 20, {}},
};
// Rows can be read back through `record` in the order they were added, which is the one order
// offered here. The columns are all text, so dates and numbers have to be converted and checked by
// the code that reads them. `col2` and `col3` take 50 characters and the others 20; a longer value
// does not fit. There is no column for an error message.
constexpr IndexDef kImpubsIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
};

// order: Order header keyed by a text record key.
constexpr FieldDef kOrderFields[] = {
    {"record", String, 75, {}},
    {"date", Date, 0, {}},
    {"tranno", String, 20, {}},
    {"arprecno", Integer, 0, {}},
    {"gross", Bcd, 2, "0.00"},
    {"discamt", Bcd, 2, "0.00"},
    {"taxamt", Bcd, 2, "0.00"},
    {"roundadj", Bcd, 2, "0.00"},
    {"net", Bcd, 2, "0.00"},
    {"remarks", Memo, 0, {}},
    {"userrecno", Integer, 0, "0"},
    {"cancelled", Boolean, 0, "False"},
    {"printed", Boolean, 0, "False"},
    {"complete", Boolean, 0, "False"},
};
// Here the primary key is `record` itself, not `RecordID`, and it is text of up to 75 characters,
// not AutoInc. The code that inserts an order must supply the key, and the unique primary index
// refuses one already in use. `record` also has a named index, so it can be selected by name as in
// the other tables. ORDER is a reserved word in standard SQL, so the table name needs quoting in a
// query.
constexpr IndexDef kOrderIndexes[] = {
    {"", "record", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"date", "date", kNoIndexOptions, {}, None},
    {"tranno", "tranno", kNoIndexOptions, {}, None},
    {"arprecno", "arprecno", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno", kNoIndexOptions, {}, None},
    {"cancelled", "cancelled", kNoIndexOptions, {}, None},
    {"complete", "complete", kNoIndexOptions, {}, None},
};

// orderdet: Order line keyed by a text record key.
constexpr FieldDef kOrderdetFields[] = {
    {"record", String, 75, {}},
    {"tranrecno", String, 75, {}},
    {"stkrecno", Integer, 0, {}},
    {"maindesc", String, 50, {}},
    {"adddesc", Memo, 0, {}},
    {"qty", Bcd, 2, "1.00"},
    {"unitp", Bcd, 2, "0.00"},
    {"discprct", Bcd, 2, "0.00"},
    {"discamt", Bcd, 2, "0.00"},
    {"cdiscamt", Bcd, 2, "0.00"},
    {"gross", Bcd, 2, "0.00"},
    {"taxrecno", Integer, 0, {}},
    {"taxamt", Bcd, 2, "0.00"},
    {"net", Bcd, 2, "0.00"},
    {"remarks", Memo, 0, {}},
};
// `tranrecno` is a string of 75 to match `record` in `order`; change the two lengths together, or
// a long order key will no longer fit on its lines. The index gathers the lines of one order but
// does not number them, and no field holds a line position, so entry order can be recovered only
// if the text keys sort that way. `record` must be supplied and unique, as for the order.
constexpr IndexDef kOrderdetIndexes[] = {
    {"", "record", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"tranrecno", "tranrecno", kNoIndexOptions, {}, None},
    {"stkrecno", "stkrecno", kNoIndexOptions, {}, None},
};

// Each entry gives the table name, its description (empty for five of the 13), its fields, its
// indexes and the way it is created. Field arrays and index arrays have the same types from table
// to table, so pairing the fields of one with the indexes of another would still compile; keep the
// two names in step when adding an entry. No table here shares another's arrays, so an edit to one
// stays with that table.
constexpr TableDef kTables[] = {
    {"employee", "Employee data", kEmployeeFields, kEmployeeIndexes, Creation::Standard},
    {"employer", "Employer table", kEmployerFields, kEmployerIndexes, Creation::Standard},
    {"eaben", "EA Benefits Table", kEabenFields, kEabenIndexes, Creation::Standard},
    {"children", "Children table", kChildrenFields, kChildrenIndexes, Creation::Standard},
    {"leave", "Leave Table", kLeaveFields, kLeaveIndexes, Creation::Standard},
    {"leaveemp", "Leave Table", kLeaveempFields, kLeaveempIndexes, Creation::Standard},
    {"payroll", "Payroll Table", kPayrollFields, kPayrollIndexes, Creation::Standard},
    {"race", {}, kRaceFields, kRaceIndexes, Creation::Standard},
    {"idcode", "Income/Deduction Codes Definition",
     kIdcodeFields, kIdcodeIndexes, Creation::Standard},
    {"impgi", {}, kImpgiFields, kImpgiIndexes, Creation::Standard},
    {"impubs", {}, kImpubsFields, kImpubsIndexes, Creation::Standard},
    {"order", {}, kOrderFields, kOrderIndexes, Creation::Standard},
    {"orderdet", {}, kOrderdetFields, kOrderdetIndexes, Creation::Standard},
};

}  // namespace

// The returned span is a view of constant data that lasts for the whole program, so it can be
// stored or walked again without copying, and the caller owns nothing. `kTables` sits in an
// unnamed namespace, which is why the party tables can use the same name without a clash at link
// time; this function is the way to reach it from elsewhere.
std::span<const TableDef> PayrollTables() { return kTables; }

}  // namespace tb::company
