/*
 * Writes a debtor or creditor row and a debtor's shipping addresses. One column table drives the
 * party side: PartyOf reads by it, and SaveParty takes its column names, parameter names and
 * values from it, so a read and a write cannot disagree on a field. The address side first
 * compares the stored rows with the listed ones in a plan, then runs that plan as deletes, updates
 * and inserts. A new debtor has to be saved before its addresses, which carry its record. No
 * transaction is opened here, so the caller must hold one around both saves.
 */
#include "documents/arpsave.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <type_traits>
#include <variant>

#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "documents/arpcoderules.h"
#include "platform/db/field.h"
#include "platform/db/params.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// The columns in the save's order, each with the field of the party it holds (arpvaleinv with
// none: the e-invoice flag gives it); the debtor-only flags last.
using TPartyField = std::variant<std::monostate, std::string TParty::*, TDateTime TParty::*, int32_t TParty::*,
                                 bool TParty::*>;
// The type of the member pointer in Field decides the parameter's letter and how the value is read
// and written, so a new column of a known type needs just one more row in the table below. Memo
// has to be set by hand, because a memo is a plain string in TParty.
struct TPartyColumn {
  const char* Name;
  TPartyField Field;
  bool Memo = false;  // its blanks and line ends are the user's
};
// Order matters: creditors get the table without its last kDebtorOnlyCount rows. A column for both
// sides goes above the "Debtors only" mark; a new debtor flag goes below it and raises the count.
const TPartyColumn kPartyColumns[] = {
    {"arpcode", &TParty::Code},
    {"arpname", &TParty::Name},
    {"arpbrnno", &TParty::BusinessRegNo},
    {"arpgstdate", &TParty::GstVerified},
    {"arpgstno", &TParty::GstNo},
    {"arpsbappno", &TParty::SbApprovalNo},
    {"arpsbappdate", &TParty::SbApprovalDate},
    {"arpadd1", &TParty::Address1},
    {"arpadd2", &TParty::Address2},
    {"arpadd3", &TParty::Address3},
    {"arptel1", &TParty::Phone1},
    {"arptel2", &TParty::Phone2},
    {"arpfax", &TParty::Fax},
    {"arpcp", &TParty::Contact},
    {"arpterms", &TParty::Terms},
    {"arpcredit", &TParty::CreditLimit},
    {"arpemail", &TParty::Email},
    {"arpwebsite", &TParty::Website},
    {"arpsp", &TParty::SalesmanName},
    {"arpstmt", &TParty::PrintStatement},
    {"arprmd", &TParty::ReminderLetters},
    {"arparearecno", &TParty::State},
    {"arpdtyperecno", &TParty::PartyType},
    {"arpsprecno", &TParty::Salesman},
    {"arpstmtbyemail", &TParty::StatementByEmail},
    {"arpremarks", &TParty::Remarks, true},
    {"arppostcode", &TParty::Postcode},
    {"arpbdate", &TParty::BDate},
    {"arphp", &TParty::HandPhone},
    {"arppriceno", &TParty::PriceLevel},
    {"arpcurrency", &TParty::CurrencyCode},
    {"arpcountryrecno", &TParty::Country},
    {"arpcurrencyrecno", &TParty::CurrencyRecord},
    {"arpmsicrecno", &TParty::Msic},
    {"arptin", &TParty::Tin},
    {"arpicno", &TParty::IcNo},
    {"arppassportno", &TParty::PassportNo},
    {"arpsstno", &TParty::SstNo},
    {"arpexsstno", &TParty::SstExemptionNo},
    {"arpeinv", &TParty::Einvoice},
    {"arpvaleinv", std::monostate{}},
    {"arpemailstmt", &TParty::EmailStatement},
    {"arpemailinv", &TParty::EmailInvoice},
    {"arpemailcn", &TParty::EmailCreditNote},
    {"arpemaildn", &TParty::EmailDebitNote},
    {"arpemailqt", &TParty::EmailQuotation},
    {"arpemailpo", &TParty::EmailPurchaseOrder},
    {"arpemailrct", &TParty::EmailReceipt},
    {"arpemailrmd", &TParty::EmailReminder},
    {"arpemailpayh", &TParty::EmailPaymentHistory},
    // Debtors only.
    {"arpstmtbydays", &TParty::StatementByDays},
    {"arpreminder", &TParty::PrintReminders},
    {"arpinvoice", &TParty::AllowInvoicing},
    {"arpodinv", &TParty::AllowOverdueInvoicing},
    {"arpocinv", &TParty::AllowOverCreditInvoicing},
    {"arpagebydays", &TParty::AgeByDays}};
// Must equal the number of rows below the "Debtors only" mark. With 7, creditors would lose
// arpemailpayh; with 5, arpstmtbydays would be written to the creditors' table.
constexpr size_t kDebtorOnlyCount = 6;

// Gives nullptr for a name outside the table. The result points into the static table, so it stays
// valid.
const TPartyColumn* ColumnNamed(const std::string& column) {
  for (const TPartyColumn& c : kPartyColumns)
    if (column == c.Name) return &c;
  return nullptr;
}

// "d" a date, "n" a number, "l" a flag, "m" a memo, "c" text.
char TypeLetter(const std::string& column) {
  const TPartyColumn* c = ColumnNamed(column);
  if (c == nullptr) return 'c';
  // Has to come before the visit, which sees only a string field and would answer "c" for
  // arpremarks.
  if (c->Memo) return 'm';
  return std::visit(
      [](auto field) {
        using T = decltype(field);
        // The column without a field, arpvaleinv, falls to the last branch and counts as text,
        // which suits the "Yes" or "No" written to it.
        if constexpr (std::is_same_v<T, TDateTime TParty::*>) return 'd';
        else if constexpr (std::is_same_v<T, int32_t TParty::*>) return 'n';
        else if constexpr (std::is_same_v<T, bool TParty::*>) return 'l';
        else return 'c';
      },
      c->Field);
}

// The value a column is written with: a date before 01/01/1900 as null.
Variant Written(const TParty& party, const TPartyColumn& column) {
  return std::visit(
      [&](auto field) -> Variant {
        using T = decltype(field);
        if constexpr (std::is_same_v<T, std::monostate>) {
          // The status is worked out from the flag at each save, so a value loaded from the row
          // earlier has no influence.
          return Variant(EinvoiceStatusOnSave(party.Einvoice));
        } else if constexpr (std::is_same_v<T, TDateTime TParty::*>) {
          const TDateTime date = party.*field;
          // PartyOf turns a missing date into day 0, which lies before 1900, so an empty date goes
          // back to the table as null and not as a real day in 1899. 01/01/1900 itself is still
          // written.
          return date < EncodeDate(1900, 1, 1) ? Variant::Null() : Variant::FromDate(date);
        } else {
          return Variant(party.*field);
        }
      },
      column.Field);
}

}  // namespace

const char* PartyTable(TPartySide side) { return side == TPartySide::Debtor ? "ardata" : "apdata"; }

std::vector<std::string> PartySaveColumns(TPartySide side) {
  std::vector<std::string> columns;
  // The table has 56 rows, so a debtor gets 56 columns and a creditor 50. SaveParty works out the
  // same count for itself; change both together.
  const size_t count = std::size(kPartyColumns) - (side == TPartySide::Debtor ? 0 : kDebtorOnlyCount);
  for (size_t i = 0; i < count; ++i) columns.emplace_back(kPartyColumns[i].Name);
  return columns;
}

TParty PartyOf(const std::function<Variant(const std::string& column)>& get) {
  TParty party;
  // Goes through the whole table for either side, so get is also asked for the debtor-only columns
  // and for arpvaleinv. For a creditor it must answer Null or Empty for columns the row lacks; the
  // answer for arpvaleinv is ignored.
  for (const TPartyColumn& column : kPartyColumns) {
    const Variant value = get(column.Name);
    // Settled before any conversion, so the typed reads below run only on a value that is there.
    const bool none = value.IsNullOrEmpty();
    std::visit(
        [&](auto field) {
          using T = decltype(field);
          if constexpr (std::is_same_v<T, std::string TParty::*>) {
            party.*field = none ? std::string() : value.AsString();
          } else if constexpr (std::is_same_v<T, TDateTime TParty::*>) {
            party.*field = none ? TDateTime(0) : value.AsDateTime();
          } else if constexpr (std::is_same_v<T, int32_t TParty::*>) {
            // A form's edit hands over text and a loaded row a number. Text "30" gives 30, and
            // text that is no whole number gives 0.
            party.*field = none                            ? 0
                           : value.VarType() == varString ? SafeStrToInt(value.AsString())
                                                          : value.AsInteger();
          } else if constexpr (std::is_same_v<T, bool TParty::*>) {
            party.*field = !none && value.AsBoolean();
          }
        },
        column.Field);
  }
  return party;
}

std::string PartyParameterName(const std::string& column) {
  // For "arpterms" the letter is "n", then "A" and "rpterms" follow: "nArpterms". The column name
  // must not be empty, since taking its tail would throw.
  std::string name(1, TypeLetter(column));
  name += UpperCase(column.substr(0, 1));
  name += column.substr(1);
  return name;
}

// Checks the code, builds the statement from the column table and runs it as an insert or an
// update. A throw leaves the undoing to the caller's transaction.
int32_t SaveParty(TPartySide side, int32_t record, const TParty& party) {
  const std::string table = PartyTable(side);
  const std::string& code = party.Code;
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
  const size_t count = std::size(kPartyColumns) - (side == TPartySide::Debtor ? 0 : kDebtorOnlyCount);
  TSqlArgs args;
  std::string names, params, pairs;
  // Three texts grow side by side, the first two for the insert and the third for the update.
  // After two columns they are "arpcode, arpname", ":cArpcode, :cArpname" and "arpcode=:cArpcode,
  // arpname=:cArpname".
  for (size_t i = 0; i < count; ++i) {
    const std::string column = kPartyColumns[i].Name;
    const std::string param = PartyParameterName(column);
    const Variant value = Written(party, kPartyColumns[i]);
    args.push_back(kPartyColumns[i].Memo ? SqlMemo(param, value) : TSqlArg(param, value));
    names += (names.empty() ? "" : ", ") + column;
    params += (params.empty() ? ":" : ", :") + param;
    pairs += (pairs.empty() ? "" : ", ") + column + "=:" + param;
  }
  auto query = NewQuery();
  if (record <= 0) {
    // The variant for null dates is used here and in the update because Written may hand over a
    // null for a date column.
    SetQuerySqlWithNullDates(*query, "insert into " + table + " (" + names + ") values (" + params + ") ", args);
    query->ExecSQL();
    // The insert names no record, so the new row's number is read back by its code. This leans on
    // the duplicate check above: a second row with the code would make the answer ambiguous.
    SetQuerySql(*query, "select record from " + table + " where arpcode=:cCode ", {{"cCode", Variant(code)}});
    query->Open();
    // Stops the save here, since a made-up record would let the caller attach addresses to the
    // wrong party.
    if (query->IsEmpty()) throw std::runtime_error("the party just written is not found");
    return query->FieldByName("record")->AsInteger();
  }
  // Added only on this path, because the insert statement has no such parameter.
  args.emplace_back("nRecord", Variant(record));
  SetQuerySqlWithNullDates(*query, "update " + table + " set " + pairs + " where record=:nRecord ", args);
  query->ExecSQL();
  return record;
}

TShipSavePlan PlanShippingSave(const std::vector<TShipAddress>& stored,
                               const std::vector<TShipAddress>& listed) {
  TShipSavePlan plan;
  // The stored records the list still holds, changed or not; whatever is missing from it at the
  // end is deleted.
  std::set<int32_t> kept;
  for (const TShipAddress& address : listed) {
    // Skipped before it can be marked as kept, so clearing the code of a stored address deletes
    // that address.
    if (Trim(address.Code).empty()) continue;
    // Matched by record and not by code, so a renamed address keeps its row. A positive record
    // that is no longer stored finds no match and is inserted as a new row.
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const TShipAddress& s) { return address.Record > 0 && s.Record == address.Record; });
    if (it == stored.end()) {
      plan.Insert.push_back(address);
      continue;
    }
    kept.insert(address.Record);
    // An address equal in every field is kept but costs no statement.
    if (!(*it == address)) plan.Update.push_back(address);
  }
  for (const TShipAddress& s : stored)
    if (!kept.contains(s.Record)) plan.Delete.push_back(s.Record);
  return plan;
}

namespace {

// Leaves out the record and the debtor; the update adds the first and the insert the second.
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
    // Trailing blanks are cut so that padding from the table does not make an untouched address
    // look changed in the plan's comparison.
    auto text = [&](const char* column) { return TrimRight(query->FieldByName(column)->AsString()); };
    // Filled by position, so the order must follow the members of TShipAddress; all the texts
    // share one type and a swap would compile.
    stored.push_back({query->FieldByName("record")->AsInteger(), text("shipcode"), text("shipdesc"),
                      text("shipbrnno"), text("shiptin"), text("shipicno"), text("shippassportno"),
                      text("shipadd1"), text("shipadd2"), text("shipadd3"), text("shipcp"), text("shiptel")});
  }
  return stored;
}

void SaveShipAddresses(int32_t debtor, const std::vector<TShipAddress>& listed) {
  const TShipSavePlan plan = PlanShippingSave(StoredShipAddresses(debtor), listed);
  auto query = NewQuery();
  // Deletes run before inserts, so a code moved from a removed address to a new one is not held by
  // two rows on the way. The record alone is enough in the condition, as the plan takes it from
  // this debtor's stored rows.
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
    // The address's own record, 0 or a placeholder such as -3, is not written; the engine numbers
    // the new row.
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
