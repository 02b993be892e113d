// The working tables of an open GL transaction: its lines, copied into this workstation's
// in-memory scratch table (settings slot TempTable7) and edited through the query module's
// qryGltran, and its invoice applications, copied into the scratch tables of TempTable1
// (debtors) and TempTable2 (creditors). The GL transaction form loads them; its line dialog edits
// the current line; its save reads them. Plus the few account and tax-code reads both screens make.
//
// User-interface thread; reads on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledger/gltrandrules.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

// The line working table's query (the query module's qryGltran); std::logic_error without it.
TTabraQuery& GlLines();
// Copies the lines of a transaction (none for a new one: pass its provisional number) into the
// scratch table and opens GlLines on it, ordered as stored. Each row: the gltran2 columns,
// glcode, glname, tdebit, tcredit, gltranrecno2 (the stored record) and changed (False).
void LoadGlLines(int32_t gltranrecno);
// The same for an expense-claim payment: its `expay2` lines, with the columns of a GL line (no
// GST, no asset, no voucher mark); gltranrecno2 is the stored line's record.
void LoadExpensePaymentLines(int32_t expayrecno);
// Puts back the query's own text and closes it.
void ReleaseGlLines();
// The amounts of every row, in row order (the query keeps its position).
std::vector<TGlLineAmounts> GlLineAmountsOf(TTabraQuery& lines);

// Copies the invoice applications of a transaction into the debtors' or creditors' scratch table
// (replacing what it held); the table's name, as the save and the applications form read it.
std::string LoadGlApplications(int32_t gltranrecno, bool debtors);

struct TGlAccount {
  int32_t Record = 0;
  std::string Code, Name, Type;
};
std::optional<TGlAccount> GlAccountByCode(const std::string& code);
std::optional<TGlAccount> GlAccountByRecord(int32_t record);

struct TTaxCodeRow {
  int32_t Record = 0;
  std::string Code, Desc;
  double Rate = 0;
  int32_t Glrecno = 0;
};
std::optional<TTaxCodeRow> TaxCodeByCode(const std::string& code);
std::optional<TTaxCodeRow> TaxCodeByRecord(int32_t record);

// The debtors' and creditors' control accounts of the preferences (0 when none).
struct TControlAccounts {
  int32_t Debtors = 0, Creditors = 0, DefaultGl = 0;
};
TControlAccounts ReadControlAccounts();

}  // namespace tb::ledger
