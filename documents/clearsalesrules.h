// The rules of clearing invoice data that need no window: the date checks and the clearing.
//
// ClearInvoiceData deletes the `sales` headers dated within the range and then every `salesdet`
// line left without a header, in one transaction on "MyData". Nothing else is touched: ledger
// rows, stock movements and the invoices' applications stay. User-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/datetime.h"

namespace tb::documents {

inline constexpr const char* SClearConfirmWord = "YES";

// The message of the starting date ("" when right); blank: a date of 0.
std::string StartingDateMessage(TDateTime starting, TDateTime ending);
// The message of the ending date ("" when right).
std::string EndingDateMessage(TDateTime starting, TDateTime ending);
// Start is enabled: both dates right and the confirmation exactly "YES".
bool MayStartClearing(TDateTime starting, TDateTime ending, const std::string& confirmation);

// Deletes the invoice data of the range; step(1) and step(2) before each of the two deletions.
// Returns the number of headers deleted.
int32_t ClearInvoiceData(TDateTime starting, TDateTime ending, const std::function<void(int step)>& step = {});

// "1 invoice record cleared successfully", "3 invoice records cleared successfully".
std::string InvoiceRecordsClearedMessage(int32_t count);

}  // namespace tb::documents
