// Writing one stock item row: the insert or update of the stock item form, in the caller's
// transaction, with the code checked for duplicates again inside it (the field check ran before
// the transaction, and another workstation may have taken the code since). The cost columns,
// `qtyonhand` and `rfshcost` are never written here.
//
// User-interface thread (or a modal job's worker), inside a transaction over "stokdat".
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/currency.h"

namespace tb::stock {

// The code belongs to another item: "Duplicate code found", on the code field.
class EDuplicateStockCode : public ERefusal {
 public:
  EDuplicateStockCode();
};

// The columns the form edits; `nonstock` and `valstkeinv` are derived when written.
struct TStockItemRow {
  std::string Code, Name, Fulldesc, Barcode, Ums, Binno, Packing;
  std::string Costmethod = "FIFO";
  int32_t Classifyrecno = 0, Umstyperecno = 0, Catrecno = 0;
  int32_t Taxrecno = 0, Purtaxrecno = 0, Supp1recno = 0, Supp2recno = 0, Salerecno = 0, Purrecno = 0;
  std::array<Currency, 6> Prices{};  // baseprice, baseprice1 .. baseprice5
  Currency Reorder, Minimum, Maximum, Msrp, Stdcost;
  bool Iscsnc = false, Hide = false;
};

// Inserts (adding) or updates the item `record`; returns the record written. Raises
// EDuplicateStockCode, writing nothing, when another item has the code.
int32_t WriteStockItem(const TStockItemRow& item, bool adding, int32_t record);
// The columns WriteStockItem writes (an item's quantities and costs are the postings', never the
// form's).
const std::vector<std::string>& StockItemSaveColumns();

}  // namespace tb::stock
