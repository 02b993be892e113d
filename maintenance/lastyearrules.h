// The rules of the last year's balances form that need no window: which account a typed code
// reaches, and the save of an account's 25 last-year balances.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"

namespace tb::maintenance {

// glast0 (brought forward) and glast1 .. glast24 (the fiscal periods).
inline constexpr int kLastYearColumns = 25;
using TLastYearBalances = std::array<Currency, kLastYearColumns>;

// The record of the account with that code; the first account by code when the code is blank or
// no account has it; 0 when there is no account.
int32_t AccountOrFirst(const std::string& code);

// Writes the 25 last-year balances of the account in one statement (bound values) and logs
// "CHANGE" with the code, in one transaction.
void SaveLastYearBalances(int32_t record, const TLastYearBalances& values, const std::string& code,
                          const std::string& module);

}  // namespace tb::maintenance
