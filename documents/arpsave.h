// Writing a debtor or creditor and a debtor's shipping addresses: the statements of the party
// form's save, run by the form inside its one transaction (SaveInTransaction).
//
// The party row is a map of column values (the row as the form loaded it, with the fields the
// user edited laid over it); the save writes the fixed column list with one bound parameter per
// column, an empty date as null, "Yes"/"No" into arpvaleinv by the e-invoice flag, and for
// debtors the six debtor-only flags. The code is looked up again inside the transaction, so that
// two workstations adding the same code cannot both succeed.
//
// Shipping addresses keep their records: documents name the ship-to by its record (shiprecno),
// so the save updates the addresses it listed by record, inserts the new ones (record 0 or
// below) and deletes only those stored for the debtor that the list no longer holds.
//
// User-interface thread (or a modal job's worker); engine errors pass on to the caller's
// transaction.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace tb::documents {

enum class TPartySide : uint8_t { Debtor, Creditor };

// "ardata" or "apdata".
const char* PartyTable(TPartySide side);

using TPartyValues = std::map<std::string, Variant>;

// The code is held by another party row (found inside the save's transaction).
class EDuplicatePartyCode : public std::runtime_error {
 public:
  EDuplicatePartyCode() : std::runtime_error("Duplicate code found") {}
};

// The columns the save writes, in order, with their parameter names (":cArpcode",
// ":dArpgstdate", ":nArpterms", ":lArpstmt"); the debtor-only flags last, for debtors only.
std::vector<std::string> PartySaveColumns(TPartySide side);
std::string PartyParameterName(const std::string& column);

// Inserts (record <= 0) or updates the party row; returns its record.
int32_t SaveParty(TPartySide side, int32_t record, const TPartyValues& values);

struct TShipAddress {
  int32_t Record = 0;  // 0 or below: not stored yet
  std::string Code, Desc, Brnno, Tin, IcNo, Passport, Add1, Add2, Add3, Contact, Tel;
  bool operator==(const TShipAddress&) const = default;
};

// What the shipping save does: the listed addresses (those with a code) that changed, those to
// insert, and the stored records the list no longer holds.
struct TShipSavePlan {
  std::vector<TShipAddress> Update;
  std::vector<TShipAddress> Insert;
  std::vector<int32_t> Delete;
};
TShipSavePlan PlanShippingSave(const std::vector<TShipAddress>& stored,
                               const std::vector<TShipAddress>& listed);

// The record of the row of a code table (table and column the program's own, the code bound);
// 0 when none.
int32_t RecordOfCode(const std::string& table, const std::string& column, const std::string& code);

// The debtor's stored addresses, by code.
std::vector<TShipAddress> StoredShipAddresses(int32_t debtor);
// Writes the listed addresses for the debtor by the plan above.
void SaveShipAddresses(int32_t debtor, const std::vector<TShipAddress>& listed);

}  // namespace tb::documents
