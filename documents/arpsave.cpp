#include "documents/arpsave.h"

#include <algorithm>
#include <set>

#include "app/services/sqlrun.h"
#include "documents/arpcoderules.h"
#include "platform/db/field.h"
#include "platform/db/params.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// The columns in the save's order; the type letter of each is derived below.
constexpr const char* kPartyColumns[] = {
    "arpcode",      "arpname",        "arpbrnno",     "arpgstdate",    "arpgstno",
    "arpsbappno",   "arpsbappdate",   "arpadd1",      "arpadd2",       "arpadd3",
    "arptel1",      "arptel2",        "arpfax",       "arpcp",         "arpterms",
    "arpcredit",    "arpemail",       "arpwebsite",   "arpsp",         "arpstmt",
    "arprmd",       "arparearecno",   "arpdtyperecno", "arpsprecno",   "arpstmtbyemail",
    "arpremarks",   "arppostcode",    "arpbdate",     "arphp",         "arppriceno",
    "arpcurrency",  "arpcountryrecno", "arpcurrencyrecno", "arpmsicrecno", "arptin",
    "arpicno",      "arppassportno",  "arpsstno",     "arpexsstno",    "arpeinv",
    "arpvaleinv",   "arpemailstmt",   "arpemailinv",  "arpemailcn",    "arpemaildn",
    "arpemailqt",   "arpemailpo",     "arpemailrct",  "arpemailrmd",   "arpemailpayh"};
constexpr const char* kDebtorOnlyColumns[] = {"arpstmtbydays", "arpreminder", "arpinvoice",
                                              "arpodinv",      "arpocinv",    "arpagebydays"};

char TypeLetter(const std::string& column) {
  static const std::set<std::string> dates = {"arpgstdate", "arpsbappdate", "arpbdate"};
  static const std::set<std::string> numbers = {
      "arpterms",     "arpcredit",       "arparearecno",     "arpdtyperecno", "arpsprecno",
      "arppriceno",   "arpcountryrecno", "arpcurrencyrecno", "arpmsicrecno"};
  static const std::set<std::string> logicals = {
      "arpstmt",     "arprmd",      "arpstmtbyemail", "arpeinv",       "arpemailstmt",
      "arpemailinv", "arpemailcn",  "arpemaildn",     "arpemailqt",    "arpemailpo",
      "arpemailrct", "arpemailrmd", "arpemailpayh",   "arpstmtbydays", "arpreminder",
      "arpinvoice",  "arpodinv",    "arpocinv",       "arpagebydays"};
  if (dates.contains(column)) return 'd';
  if (numbers.contains(column)) return 'n';
  if (logicals.contains(column)) return 'l';
  return 'c';
}

Variant ValueOf(const TPartyValues& values, const std::string& column) {
  const auto it = values.find(column);
  return it == values.end() ? Variant() : it->second;
}

// The value a column is written with: an empty date (before 01/01/1900) as null, a missing
// number as 0 and a missing flag as False.
Variant Written(const std::string& column, const Variant& value) {
  switch (TypeLetter(column)) {
    case 'd':
      if (value.IsNullOrEmpty() || value.AsDateTime() < EncodeDate(1900, 1, 1)) return Variant::Null();
      return value;
    case 'n': return Variant(value.IsNullOrEmpty() ? 0 : value.AsInteger());
    case 'l': return Variant(!value.IsNullOrEmpty() && value.AsBoolean());
    default: return Variant(value.IsNullOrEmpty() ? std::string() : value.AsString());
  }
}


}  // namespace

const char* PartyTable(TPartySide side) { return side == TPartySide::Debtor ? "ardata" : "apdata"; }

std::vector<std::string> PartySaveColumns(TPartySide side) {
  std::vector<std::string> columns(std::begin(kPartyColumns), std::end(kPartyColumns));
  if (side == TPartySide::Debtor) columns.insert(columns.end(), std::begin(kDebtorOnlyColumns), std::end(kDebtorOnlyColumns));
  return columns;
}

std::string PartyParameterName(const std::string& column) {
  std::string name(1, TypeLetter(column));
  name += UpperCase(column.substr(0, 1));
  name += column.substr(1);
  return name;
}

int32_t SaveParty(TPartySide side, int32_t record, const TPartyValues& values) {
  const std::string table = PartyTable(side);
  const std::string code = ValueOf(values, "arpcode").AsString();
  {
    // The code again, inside the transaction: another workstation may have taken it since the
    // field was checked.
    auto query = NewQuery();
    SetQuerySql(*query, "select record from " + table + " where arpcode=:cCode and record>0 ",
                {{"cCode", Variant(code)}});
    query->Open();
    for (query->First(); !query->Eof(); query->Next())
      if (record <= 0 || query->FieldByName("record")->AsInteger() != record) throw EDuplicatePartyCode();
  }
  const std::vector<std::string> columns = PartySaveColumns(side);
  TSqlArgs args;
  std::string names, params, pairs;
  for (const std::string& column : columns) {
    const std::string param = PartyParameterName(column);
    Variant value = column == "arpvaleinv"
                        ? Variant(EinvoiceStatusOnSave(Written("arpeinv", ValueOf(values, "arpeinv")).AsBoolean()))
                        : Written(column, ValueOf(values, column));
    args.emplace_back(param, std::move(value));
    names += (names.empty() ? "" : ", ") + column;
    params += (params.empty() ? ":" : ", :") + param;
    pairs += (pairs.empty() ? "" : ", ") + column + "=:" + param;
  }
  auto query = NewQuery();
  if (record <= 0) {
    SetQuerySqlWithNullDates(*query, "insert into " + table + " (" + names + ") values (" + params + ") ", args);
    query->ExecSQL();
    SetQuerySql(*query, "select record from " + table + " where arpcode=:cCode ", {{"cCode", Variant(code)}});
    query->Open();
    if (query->IsEmpty()) throw std::runtime_error("the party just written is not found");
    return query->FieldByName("record")->AsInteger();
  }
  args.emplace_back("nRecord", Variant(record));
  SetQuerySqlWithNullDates(*query, "update " + table + " set " + pairs + " where record=:nRecord ", args);
  query->ExecSQL();
  return record;
}

TShipSavePlan PlanShippingSave(const std::vector<TShipAddress>& stored,
                               const std::vector<TShipAddress>& listed) {
  TShipSavePlan plan;
  std::set<int32_t> kept;
  for (const TShipAddress& address : listed) {
    if (Trim(address.Code).empty()) continue;
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const TShipAddress& s) { return address.Record > 0 && s.Record == address.Record; });
    if (it == stored.end()) {
      plan.Insert.push_back(address);
      continue;
    }
    kept.insert(address.Record);
    if (!(*it == address)) plan.Update.push_back(address);
  }
  for (const TShipAddress& s : stored)
    if (!kept.contains(s.Record)) plan.Delete.push_back(s.Record);
  return plan;
}

namespace {

TSqlArgs ShipArgs(const TShipAddress& a) {
  return {{"cShipcode", Variant(a.Code)},       {"cShipdesc", Variant(a.Desc)},
          {"cShipbrnno", Variant(a.Brnno)},     {"cShiptin", Variant(a.Tin)},
          {"cShipicno", Variant(a.IcNo)},       {"cShippassportno", Variant(a.Passport)},
          {"cShipadd1", Variant(a.Add1)},       {"cShipadd2", Variant(a.Add2)},
          {"cShipadd3", Variant(a.Add3)},       {"cShipcp", Variant(a.Contact)},
          {"cShiptel", Variant(a.Tel)}};
}

}  // namespace

int32_t RecordOfCode(const std::string& table, const std::string& column, const std::string& code) {
  auto query = NewQuery();
  SetQuerySql(*query, "select record from " + table + " where " + column + "=:cCode ", {{"cCode", Variant(code)}});
  query->Open();
  return query->IsEmpty() ? 0 : query->FieldByName("record")->AsInteger();
}

std::vector<TShipAddress> StoredShipAddresses(int32_t debtor) {
  std::vector<TShipAddress> stored;
  auto query = NewQuery();
  SetQuerySql(*query, "select * from arship where arprecno=:nArprecno order by shipcode",
              {{"nArprecno", Variant(debtor)}});
  query->Open();
  for (query->First(); !query->Eof(); query->Next()) {
    auto text = [&](const char* column) { return TrimRight(query->FieldByName(column)->AsString()); };
    stored.push_back({query->FieldByName("record")->AsInteger(), text("shipcode"), text("shipdesc"),
                      text("shipbrnno"), text("shiptin"), text("shipicno"), text("shippassportno"),
                      text("shipadd1"), text("shipadd2"), text("shipadd3"), text("shipcp"), text("shiptel")});
  }
  return stored;
}

void SaveShipAddresses(int32_t debtor, const std::vector<TShipAddress>& listed) {
  const TShipSavePlan plan = PlanShippingSave(StoredShipAddresses(debtor), listed);
  auto query = NewQuery();
  for (int32_t record : plan.Delete) {
    SetQuerySql(*query, "delete from arship where record=:nRecord", {{"nRecord", Variant(record)}});
    query->ExecSQL();
  }
  for (const TShipAddress& a : plan.Update) {
    TSqlArgs args = ShipArgs(a);
    args.emplace_back("nRecord", Variant(a.Record));
    SetQuerySql(*query,
                "update arship set shipcode=:cShipcode, shipdesc=:cShipdesc, shipbrnno=:cShipbrnno, "
                "shiptin=:cShiptin, shipicno=:cShipicno, shippassportno=:cShippassportno, "
                "shipadd1=:cShipadd1, shipadd2=:cShipadd2, shipadd3=:cShipadd3, shipcp=:cShipcp, "
                "shiptel=:cShiptel where record=:nRecord ",
                args);
    query->ExecSQL();
  }
  for (const TShipAddress& a : plan.Insert) {
    TSqlArgs args = {{"nArprecno", Variant(debtor)}};
    for (auto& arg : ShipArgs(a)) args.push_back(std::move(arg));
    SetQuerySql(*query,
                "insert into arship (arprecno, shipcode, shipdesc, shipbrnno, shiptin, shipicno, "
                "shippassportno, shipadd1, shipadd2, shipadd3, shipcp, shiptel) values (:nArprecno, "
                ":cShipcode, :cShipdesc, :cShipbrnno, :cShiptin, :cShipicno, :cShippassportno, "
                ":cShipadd1, :cShipadd2, :cShipadd3, :cShipcp, :cShiptel) ",
                args);
    query->ExecSQL();
  }
}

}  // namespace tb::documents
