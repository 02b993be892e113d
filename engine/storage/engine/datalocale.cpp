#include "engine/storage/engine/datalocale.h"

#include <algorithm>
#include <numeric>

#include "platform/os/ostext.h"

namespace tb {

namespace {

// Characters below this keep their own positions in every order table.
constexpr int FirstSortedChar = 31;

TOrderTable BuildOrderTable(uint32_t localeId) {
  TOrderTable table;
  std::iota(table.begin(), table.end(), 0);
  if (localeId != 0) {
    // Characters the collation finds equal keep code order among themselves.
    std::stable_sort(table.begin() + FirstSortedChar, table.end(),
                     [localeId](unsigned char a, unsigned char b) {
                       return CompareLocaleChars(localeId, a, b) < 0;
                     });
  }
  return table;
}

}  // namespace

const TOrderTable& TDataLocale::GetOrderTable() const {
  std::call_once(orderBuilt_, [this] { order_ = BuildOrderTable(LocaleId); });
  return order_;
}

int CompareLocaleChars(uint32_t localeId, unsigned char a, unsigned char b) {
  return CompareChar(localeId, a, b);
}

}  // namespace tb
