// Writing a debtor or creditor and a debtor's shipping addresses: the statements of the party
// form's save, run by the form inside its one transaction (SaveInTransaction).
//
// The party is a typed row (TParty: one named field per column the save writes; PartyOf reads it
// from the columns of a loaded row or a form's field rows); the save writes the fixed column list
// with one bound parameter per column, an empty date as null, "Yes"/"No" into arpvaleinv by the
// e-invoice flag, and for debtors the six debtor-only flags. The code is looked up again inside the transaction, so that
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
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace tb::documents {

enum class TPartySide : uint8_t { Debtor, Creditor };

// "ardata" or "apdata".
const char* PartyTable(TPartySide side);

// A debtor or creditor as the save writes it. A date before 01/01/1900 (0) is none.
struct TParty {
  std::string Code;           // arpcode
  std::string Name;           // arpname
  std::string BusinessRegNo;  // arpbrnno
  TDateTime GstVerified = 0;  // arpgstdate
  std::string GstNo;          // arpgstno
  std::string SbApprovalNo;   // arpsbappno
  TDateTime SbApprovalDate = 0;  // arpsbappdate
  std::string Address1, Address2, Address3;  // arpadd1..3
  std::string Phone1, Phone2;  // arptel1, arptel2
  std::string Fax;             // arpfax
  std::string Contact;         // arpcp
  int32_t Terms = 0;           // arpterms (days)
  int32_t CreditLimit = 0;     // arpcredit
  std::string Email;           // arpemail
  std::string Website;         // arpwebsite
  std::string SalesmanName;    // arpsp
  bool PrintStatement = false;    // arpstmt
  bool ReminderLetters = false;   // arprmd
  int32_t State = 0;              // arparearecno
  int32_t PartyType = 0;          // arpdtyperecno
  int32_t Salesman = 0;           // arpsprecno
  bool StatementByEmail = false;  // arpstmtbyemail
  std::string Remarks;            // arpremarks
  std::string Postcode;           // arppostcode
  TDateTime BDate = 0;            // arpbdate
  std::string HandPhone;          // arphp
  int32_t PriceLevel = 0;         // arppriceno
  std::string CurrencyCode;       // arpcurrency
  int32_t Country = 0;            // arpcountryrecno
  int32_t CurrencyRecord = 0;     // arpcurrencyrecno
  int32_t Msic = 0;               // arpmsicrecno
  std::string Tin;                // arptin
  std::string IcNo;               // arpicno
  std::string PassportNo;         // arppassportno
  std::string SstNo;              // arpsstno
  std::string SstExemptionNo;     // arpexsstno
  bool Einvoice = false;          // arpeinv (arpvaleinv is written by it)
  bool EmailStatement = false;    // arpemailstmt
  bool EmailInvoice = false;      // arpemailinv
  bool EmailCreditNote = false;   // arpemailcn
  bool EmailDebitNote = false;    // arpemaildn
  bool EmailQuotation = false;    // arpemailqt
  bool EmailPurchaseOrder = false;  // arpemailpo
  bool EmailReceipt = false;      // arpemailrct
  bool EmailReminder = false;     // arpemailrmd
  bool EmailPaymentHistory = false;  // arpemailpayh
  // Debtors only.
  bool StatementByDays = false;        // arpstmtbydays
  bool PrintReminders = false;         // arpreminder
  bool AllowInvoicing = false;         // arpinvoice
  bool AllowOverdueInvoicing = false;  // arpodinv
  bool AllowOverCreditInvoicing = false;  // arpocinv
  bool AgeByDays = false;              // arpagebydays
};

// The party whose columns get(column) gives (Null or Empty: blank, 0, none or False; a number
// given as text is read as a whole number, 0 when it is not one).
TParty PartyOf(const std::function<Variant(const std::string& column)>& get);

// The code is held by another party row (found inside the save's transaction).
class EDuplicatePartyCode : public ERefusal {
 public:
  EDuplicatePartyCode() : ERefusal("Duplicate code found", {"edtArpcode"}) {}
};

// The columns the save writes, in order, with their parameter names (":cArpcode",
// ":dArpgstdate", ":nArpterms", ":lArpstmt", ":mArpremarks"); the debtor-only flags last, for debtors
// only.
std::vector<std::string> PartySaveColumns(TPartySide side);
std::string PartyParameterName(const std::string& column);

// Inserts (record <= 0) or updates the party row; returns its record.
int32_t SaveParty(TPartySide side, int32_t record, const TParty& party);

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
