// The stock movements of a debtors' invoice generated from consignment sales. Each invoice line
// taken from a consignment sale line (salesdet.csnsalerecno > 0) first brings its goods back from
// the customer's consignment stock: one "CSNS" movement of the line's quantity, dated with the
// invoice, for the invoice's debtor, referring to the consignment sale's number and described by
// the debtor's name, with the invoice and its line as source records. The invoice's own "INV"
// movements (PostDocument) then issue them, so the pair leaves the quantity on hand as it was.
//
// The invoice generation posts through here as it writes each invoice, and the ledger rebuild
// as it posts the invoice again; both inside their own transaction.
#pragma once

#include <cstdint>

namespace tb {

// Posts the "CSNS" movements of the invoice's consignment lines (none when it has none); the
// number posted.
int32_t PostConsignmentSaleReturns(int32_t invoice);

}  // namespace tb
