// The shipping addresses of the debtor the party form edits: the list the party form shows and
// the shipping-address dialog changes. Nothing of it reaches arship before the party is saved
// (arpsave.h), and closing the party form without saving discards it.
//
// The party form owns the list for its life and publishes it (SetOpenShipList) so that the
// dialog it opens finds it; there is at most one party form open. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "documents/arpsave.h"

namespace tb::documents {

struct TShipList {
  int32_t PartyRecord = 0;    // the debtor (a negative key while it is not saved)
  std::string PartyName;      // for the dialog's caption
  std::vector<TShipAddress> Rows;  // ordered by code
  int Current = -1;           // the selected row, -1 for none
  int32_t NextTempKey = -1;   // records of addresses not stored yet: -1, -2, ...

  const TShipAddress* Selected() const;
  // True when another row than `except` (an index, -1 for none) holds the code.
  bool HoldsCode(const std::string& code, int except) const;
  // Puts the address in its place by code and selects it; a row of `index` (>= 0) is replaced.
  void Put(int index, TShipAddress address);
  void Remove(int index);
};

// The list of the party form now open (null when none).
TShipList* OpenShipList();
void SetOpenShipList(TShipList* list);

}  // namespace tb::documents
