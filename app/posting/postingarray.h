// The posting arrays: one ordered array of dynamically typed values per ledger row, built by the
// caller in the order its primitive fixes (gledger 17 values, arledger/apledger 14, stokmove 18,
// aledger 12). The readers here convert each element as the dynamic-value conversion does, and
// read amounts and quantities as Currency (ten-thousandths), so that a stored amount never passes
// through binary floating point inside the primitives: a caller handing a double gets it rounded
// to ten-thousandths once, here, and the 2- and 4-decimal columns store that value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace tb {

using TPostingArray = std::vector<Variant>;

// std::invalid_argument "<routine>: the posting array needs <n> values, got <m>" when shorter.
void CheckPostingArray(const TPostingArray& values, size_t needed, const char* routine);

int32_t PostingInt(const TPostingArray& values, size_t i);
std::string PostingText(const TPostingArray& values, size_t i);
Currency PostingMoney(const TPostingArray& values, size_t i);
TDateTime PostingDate(const TPostingArray& values, size_t i);
bool PostingBool(const TPostingArray& values, size_t i);

// True when the whole word key occurs in list ("INV" in "_INV_WCINV_"): both wrapped in "_".
bool InNameList(const std::string& key, const std::string& list);

}  // namespace tb
