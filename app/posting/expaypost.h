// The general-ledger rows of an expense-claim payment (`expay` header, `expay2` lines), typed
// "EXPAY": one row per line, on the line's account, with its debit and credit rounded to cents,
// the header's date, number and reference, the line's description (the header's when the
// line's is empty) and the header's description as the short one, `tranrecno` the header's
// record. The billing manager posts a payment through this once its number is assigned; the
// ledger rebuild can post the stored payments again through it.
//
// Runs in the caller's transaction on "MyData" (ExpensePaymentPostingTables); one call at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/posting/ledgerrows.h"

namespace tb {

// The rows a payment posts, in line order; empty when the payment does not exist.
std::vector<TGlRow> ExpensePaymentRows(int32_t record);

// Writes the rows through PostGlRow; the number of rows written.
int PostExpensePayment(int32_t record);

// The tables the posting reads and writes.
const std::vector<std::string>& ExpensePaymentPostingTables();

}  // namespace tb
