// The posting of a stock receipt (`stokrct` and its lines `stokrct2`): goods handed to a debtor
// against a receipt, one "STRCT" stock movement per line (an outgoing movement: the kind's flags
// are stockpost.h's). The receipt's save and the ledger rebuild post through here, so a rebuilt
// stock ledger holds the movements the save wrote.
//
// Each movement carries the receipt's debtor, date, number and description, the line's item,
// expiry date, quantity, unit amount and net amount, and names the receipt (tranrecno) and its
// line (tranrecno2). A cancelled receipt posts nothing; an item whose code begins with "!" or a
// non-stock item moves no stock (PostStockMovement).
//
// Runs in the caller's transaction on "MyData".
#pragma once

#include <cstdint>

namespace tb {

inline constexpr const char* kStockReceiptKind = "STRCT";

// Posts the movements of the stored receipt from its stored lines; the number of lines posted.
int PostStockReceipt(int32_t receipt);

}  // namespace tb
