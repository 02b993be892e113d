// Company schema. Users and module rights, user log, reminders, company list and scratch registry.
// Fields in creation order (type, length or decimals, default text); the primary index first,
// then the secondary indexes in creation order. Data only: transcribed once, checked by
// schema_test.cpp against the catalogue.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

using enum FieldKind;
using enum KeyCompression;

// mnpsmain: User (name, password, level, rights).
constexpr FieldDef kMnpsmainFields[] = {
    {"record", AutoInc, 0, {}},
    {"name", String, 10, {}},
    {"password", String, 128, {}},  // a salted hash (app/services/passwords.h)
    {"access", Integer, 0, "3"},
    {"override", Boolean, 0, "False"},
    {"realname", String, 20, {}},
    {"modules", Memo, 0, {}},
    {"sigfile", String, 50, {}},
};
constexpr IndexDef kMnpsmainIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// mnmodcod: Access level and name of each module code.
constexpr FieldDef kMnmodcodFields[] = {
    {"record", AutoInc, 0, {}},
    {"modcode", String, 10, {}},
    {"modcodesub", String, 10, {}},
    {"moddesc", String, 70, {}},
    {"modaccess", Integer, 0, "9"},
    {"module", String, 10, {}},
    {"modtype", String, 15, "COMMON"},
};
constexpr IndexDef kMnmodcodIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"modcode", "modcode;modcodesub", kNoIndexOptions, {}, None},
    {"module", "module", kNoIndexOptions, {}, None},
    {"modtype", "modtype;module", kNoIndexOptions, {}, None},
    {"modorder", "module", kNoIndexOptions, {}, None},
};

// userlog: User log entry.
constexpr FieldDef kUserlogFields[] = {
    {"record", AutoInc, 0, {}},
    {"computername", String, 50, {}},
    {"userrecno", Integer, 0, {}},
    {"datetime", Timestamp, 0, {}},
    {"module", String, 50, {}},
    {"action", String, 10, {}},
    {"remarks", String, 100, {}},
};
constexpr IndexDef kUserlogIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"computername", "computername", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno", kNoIndexOptions, {}, None},
    {"datetime", "datetime", kNoIndexOptions, {}, None},
};

// remind: Reminder.
constexpr FieldDef kRemindFields[] = {
    {"record", AutoInc, 0, {}},
    {"grprecno", Integer, 0, {}},
    {"desc", String, 100, "*Change Me*"},
    {"expdate", Date, 0, {}},
    {"grace", Integer, 0, "7"},
    {"retain", Boolean, 0, "False"},
    {"longdesc", Memo, 0, {}},
    {"amt", Bcd, 2, "0.00"},
    {"indesc", String, 3, {}},
    {"userrecno", Integer, 0, "-999"},
    {"foruserrecno", Integer, 0, "-999"},
    {"forallusers", Boolean, 0, "False"},
    {"currdate", String, 10, {}},
    {"foruserlist", Memo, 0, {}},
    {"isdemo", Boolean, 0, "False"},
    {"dodemo", String, 10, {}},
};
constexpr IndexDef kRemindIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"indesc", "indesc", kNoIndexOptions, {}, None},
    {"expdate", "expdate", kNoIndexOptions, {}, None},
    {"userrecno", "userrecno", kNoIndexOptions, {}, None},
    {"grprecno", "grprecno", kNoIndexOptions, {}, None},
    {"isdemo", "isdemo", kNoIndexOptions, {}, None},
};

// rmdcat: Reminder category.
constexpr FieldDef kRmdcatFields[] = {
    {"record", AutoInc, 0, {}},
    {"name", String, 30, "*Change Me*"},
};
constexpr IndexDef kRmdcatIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"name", "name", kNoIndexOptions, {}, None},
};

// colist: Company list: one row per company directory.
constexpr FieldDef kColistFields[] = {
    {"record", AutoInc, 0, {}},
    {"cocode", String, 4, "NEW"},
    {"yearend", Integer, 0, "2006"},
    {"corecno", Integer, 0, "0"},
    {"coname", String, 50, "New Company"},
    {"dirname", String, 150, {}},  // as typed: folder names are case-sensitive here
    {"altdirname", String, 150, {}},
    {"remarks", String, 50, {}},
    {"defcompany", Boolean, 0, "False"},
    {"hide", Boolean, 0, "False"},
    {"error", Boolean, 0, "False"},
};
constexpr IndexDef kColistIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"cocode", "cocode;yearend;dirname", kNoIndexOptions, {}, None},
    {"codirname", "cocode;dirname", kNoIndexOptions, {}, None},
    {"coname", "coname;yearend", kNoIndexOptions, {}, None},
    {"corecno", "corecno", kNoIndexOptions, {}, None},
};

// cosele: Company names offered when a company is added to the list.
constexpr FieldDef kCoseleFields[] = {
    {"record", AutoInc, 0, {}},
    {"coname", String, 50, {}},
};
constexpr IndexDef kCoseleIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"record", "record", kNoIndexOptions, {}, None},
    {"coname", "coname", kNoIndexOptions, {}, None},
};

// tfilelst: Registry of each workstation's scratch-table names.
constexpr FieldDef kTfilelstFields[] = {
    {"ipadd", String, 20, {}},
    {"filename", String, 15, {}},
};
constexpr IndexDef kTfilelstIndexes[] = {
    {"", "RecordID", kPrimaryUnique, {}, None},
    {"ipadd", "ipadd", kNoIndexOptions, {}, None},
};

constexpr TableDef kTables[] = {
    {"mnpsmain", "User Names And Passwords",
     kMnpsmainFields, kMnpsmainIndexes, Creation::Encrypted},
    {"mnmodcod", "Module Access", kMnmodcodFields, kMnmodcodIndexes, Creation::Encrypted},
    {"userlog", {}, kUserlogFields, kUserlogIndexes, Creation::Standard},
    {"remind", "Reminders", kRemindFields, kRemindIndexes, Creation::Standard},
    {"rmdcat", "Group table", kRmdcatFields, kRmdcatIndexes, Creation::Standard},
    {"colist", "Company Table", kColistFields, kColistIndexes, Creation::Standard},
    {"cosele", {}, kCoseleFields, kCoseleIndexes, Creation::Standard},
    {"tfilelst", {}, kTfilelstFields, kTfilelstIndexes, Creation::Standard},
};

}  // namespace

std::span<const TableDef> UserTables() { return kTables; }

}  // namespace tb::company
