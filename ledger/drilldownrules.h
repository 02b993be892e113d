// The audit of posted transactions' rules that need no window: the four ledgers it lists (row
// query, account list, look-up kind, grid columns, whether a balance shows), which posted rows
// open their source and through which form, module codes and edit buffer, the statement that
// puts the one source record into that buffer, the refusals of Change in their order, and the
// period's balance and its colour. Pure functions and constant data, tested as tables
// (drilldownrules_test.cpp).
//
// A row opens its source when its type is exactly GLTRAN, INV, ARCN, ARDN, APINV, APCN or APDN,
// or begins with "STADJ" (the stock movements of an adjustment: "STADJINCQT", "STADJDECQT",
// "STADJWOFF", "STADJ"), and its `tranrecno` is above 0. Any other type with text (opening
// balances, receipts posted as "RT", depreciation runs ...) is an opening balance to the audit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/checks/docchange.h"
#include "app/checks/dockinds.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/uitypes.h"

namespace tb::ledger {

inline constexpr const char* SDrilldownCaption = "Audit Posted Transactions";
inline constexpr const char* SDrillOpeningBalance = "* Opening Balance *";
inline constexpr const char* SDrillCodeInvalid = "Code is not valid";
inline constexpr const char* SDrillInvalidCode = "Invalid code";
inline constexpr const char* SDrillBatchNotFound = "Batch for transaction not found";
inline constexpr const char* SDrillLockedBatch = "Changes not allowed for transactions in a LOCKED BATCH";
inline constexpr const char* SDrillTranNotFound = "Transaction not found";
inline constexpr const char* SDrillLockedTran = "Changes not allowed for LOCKED transactions";
// The current transaction type while a source form is open from the audit.
inline constexpr const char* kDrilldownTranType = "DRILLDOWN";

enum class TDrillLedger : uint8_t { General, Debtors, Creditors, Stock };

// One ledger of the audit.
struct TDrillLedgerRow {
  TDrillLedger Id = TDrillLedger::General;
  std::string_view Radio;      // "&GLedger"
  std::string_view RowQuery;   // the shared row query ("qryDrilldown")
  std::string_view RowTable;   // "gledger"
  std::string_view AccountColumn;  // "glrecno"
  std::string_view ListSql;    // the account list's statement (record, code, name)
  std::string_view CodeField;  // "glcode"
  std::string_view NameField;  // "glname"
  int32_t LookupKind = 0;
  bool ShowsBalance = false;   // the general and stock ledgers
};
const std::vector<TDrillLedgerRow>& DrillLedgers();
const TDrillLedgerRow& DrillLedgerOf(TDrillLedger id);

// One grid column of a ledger.
struct TDrillColumn {
  std::string_view Field;
  std::string_view Caption;
  enum class TWidth : uint8_t { Date, Code, Text, Amount, Short } Width = TWidth::Text;
  std::string_view Format;  // display format; "" none
  bool Right = false;       // right-aligned
  bool Check = false;       // a check box
};
std::vector<TDrillColumn> DrillColumns(TDrillLedger id);

// Whether a posted row's type opens a source (see the header comment).
bool IsOpenableTranType(std::string_view trantype);
// Change and Display enabled for the row.
bool DrillRowOpens(std::string_view trantype, int32_t tranrecno);
// "* Opening Balance *" shown for the row: a type with text that does not open.
bool ShowsOpeningBalance(std::string_view trantype);

// The source behind an openable type.
struct TDrillSource {
  std::string_view Form;        // registered screen: "TfrmGltrand", "TfrmSalesdet", "TfrmRctdet"
  int32_t ChangeCode = 0;
  int32_t DisplayCode = 0;
  std::string_view EditQuery;   // the shared browse query the form reads ("qrySales")
  const TDocKindRow* Kind = nullptr;  // the document kind; null for a GL transaction
  std::string Sql;              // selects the one record (:nBatchrecno1, :nBatchrecno2, :nRecord)
};
std::optional<TDrillSource> DrillSourceOf(std::string_view trantype);

// The refusal of Change for a row's date ("" when it may go on): before the fiscal year start
// unless updates of the previous year are allowed.
std::string DrillDateRefusal(TDateTime date, const TChangeContext& ctx);

// The start of the default range: the first of the fiscal year's first month of the current year.
TDateTime DrillDefaultStart(int32_t fiscalMonth, int32_t currentYear);

// The period's balance as the label shows it ("1,234.56", "-300.00") and its colour (green at 0
// or more, red when negative).
std::string DrillBalanceText(Currency balance);
TColor DrillBalanceColor(Currency balance);

}  // namespace tb::ledger
