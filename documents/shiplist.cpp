/*
 * Keeps the shipping addresses sorted by code with one of them selected, and holds the pointer
 * through which the dialog finds the party form's list.
 */
#include "documents/shiplist.h"

#include <algorithm>

namespace tb::documents {

namespace {
TShipList* openList = nullptr;
}

const TShipAddress* TShipList::Selected() const {
  return Current >= 0 && Current < static_cast<int>(Rows.size()) ? &Rows[static_cast<size_t>(Current)] : nullptr;
}

bool TShipList::HoldsCode(const std::string& code, int except) const {
  for (size_t i = 0; i < Rows.size(); ++i)
    if (static_cast<int>(i) != except && Rows[i].Code == code) return true;
  return false;
}

// Removing the old row first lets a changed code move to its new place.
void TShipList::Put(int index, TShipAddress address) {
  if (index >= 0 && index < static_cast<int>(Rows.size())) Rows.erase(Rows.begin() + index);
  // A new address gets -1, then -2 and so on; an existing key is kept.
  if (address.Record == 0) address.Record = NextTempKey--;
  const auto at = std::lower_bound(Rows.begin(), Rows.end(), address.Code,
                                   [](const TShipAddress& a, const std::string& code) { return a.Code < code; });
  Current = static_cast<int>(Rows.insert(at, std::move(address)) - Rows.begin());
}

void TShipList::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(Rows.size())) return;
  Rows.erase(Rows.begin() + index);
  // The following row becomes selected, or the new last one: removing row 2 of three selects row
  // 1.
  Current = Rows.empty() ? -1 : std::min(index, static_cast<int>(Rows.size()) - 1);
}

TShipList* OpenShipList() { return openList; }
void SetOpenShipList(TShipList* list) { openList = list; }

}  // namespace tb::documents
