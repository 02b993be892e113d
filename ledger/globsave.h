// The save of the opening balances: every GL, debtors' and creditors' opening row replaced by the
// working sets, all three in the caller's one transaction.
//
// The GL rows ("GLOB", tranrecno -1, batch 0) all take the form's opening date; the party rows
// ("OB", tranrecno -1, batch -1) keep their own dates. After the party rows are written, every
// invoice reference whose stored outstanding amount (`left`) no longer matches its rows is
// recomputed, on both sides, so receipts and notes applied to an opening invoice stay right.
//
// WriteOpeningBalances runs inside the caller's transaction (SaveInTransaction over
// OpeningBalanceTables()); it raises on any failure, leaving the rollback to the caller.
// User-interface thread (or a modal job's worker), session "Default".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

// One GL opening line (a row of the GL working set).
struct TGlOpeningLine {
  int32_t Account = 0;  // glrecno
  std::string Tranno, AddRef, ShortDesc, Desc;
  Currency Debit, Credit;
};

// One opening item of a debtor or creditor (signed as in the party ledgers).
struct TPartyOpeningLine {
  int32_t Party = 0;  // arprecno
  TDateTime Date = 0;
  std::string InvoiceRef, Ref, CheckOffRef;
  Currency Debit, TaxDebit;
};

struct TOpeningBalances {
  TDateTime Date = 0;   // the form's opening date: every GL row's date
  std::string Caption;  // the form's caption: the module of its user-log row
  std::vector<TGlOpeningLine> Gl;
  std::vector<TPartyOpeningLine> Debtors, Creditors;
};

// How the save reports its phases (either may be empty).
struct TOpeningProgress {
  std::function<void(const std::string& text)> Status;
  std::function<void(int64_t done, int64_t total)> Gauge;
};

// The tables the save writes.
std::vector<std::string> OpeningBalanceTables();
// The columns of a debtor's or creditor's opening row the save writes from the working set (the
// outstanding amount it recomputes).
std::vector<std::string> PartyOpeningColumns();

void WriteOpeningBalances(const TOpeningBalances& balances, const TOpeningProgress& progress = {});

}  // namespace tb::ledger
