// The save of a cheque-writing bank: the `cwbank` row, its user-log row and the changes to its
// cheque numbers, in the caller's one transaction.
//
// Only the numbers the form added are inserted (and only when no row for that number exists by
// now) and only those it removed are deleted; every stored number keeps the `used` and
// `cwlogrecno` that cheque writing gave it, even when another workstation used it after the form
// opened.
//
// WriteCwbank raises on any failure, leaving the rollback to the caller (SaveInTransaction over
// CwbankTables()). User-interface thread, session "Default".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ledger/cwbankrules.h"
#include "platform/rtl/variant.h"

namespace tb::ledger {

struct TCwbank {
  int32_t Record = 0;  // 0: a new bank
  int32_t GlRecno = 0;
  std::string BankName = "Bank Name", BankAddress = "Malaysia", BankAcno = "1-2345678-90", ChqPrefix = "MBB",
              ChqFormat = "BANK2";
  int32_t Payee1Width = 50, Word1Width = 70;
};

std::vector<std::string> CwbankTables();

// The bank's row (Record 0 when there is none).
TCwbank ReadCwbank(int32_t record);
// The columns of the bank's row that WriteCwbank writes, by name: what the form compares with the
// row as stored before it writes over it (its cheque numbers merge and are not compared).
std::map<std::string, Variant> CwbankColumns(const TCwbank& bank);
// The bank's numbers in number order, marked Stored.
TChequeList ReadChequeNumbers(int32_t cwbankRecord);
// The banks on an account (the duplicate test of the GL code).
std::vector<int32_t> BanksOnAccount(int32_t glrecno);

// Writes the bank (inserting it when Record is 0, which then takes the new record), logs the
// change and applies the list's changes against `opened` (the list as read when the form opened).
void WriteCwbank(TCwbank& bank, const TChequeList& opened, const TChequeList& list);

}  // namespace tb::ledger
