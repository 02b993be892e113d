// The transaction manager's rules that need no window: which commands a loaded batch allows, the
// validation's closing message and the questions of the status commands. Pure functions, tested
// as tables (rctbrowrules_test.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "app/checks/dockinds.h"

namespace tb::documents {

// Whether the manager chooses batches (the batch box shows): batches in use, and a kind other
// than quotations, purchase orders and the invoices created from items to invoice.
bool ChoosesBatch(const TDocKindRow& kind, bool batchesOn);

// The commands enabled once a batch is loaded (or refused).
struct TManagerCommands {
  bool Add = false, AddFrom = false, Change = false, Display = false, Lock = false, Validate = false,
       Transfer = false, List = false, Print = false, Search = true;
  bool operator==(const TManagerCommands&) const = default;
};
// Add, Add From, Change, Lock and Transfer only in a batch that is not locked; while batches are
// chosen, nothing but Search without an accessible batch (record not > 0).
TManagerCommands CommandsForBatch(bool choosesBatch, int32_t batchRecord, bool batchLocked);

// "This invoice data is currently UNLOCKED. Are you sure you want to change the status to LOCKED?"
std::string LockQuestion(const TDocKindRow& kind, bool locked);
// "Are you sure you want to CREATE a new quotation from quotation # QT0001?"
std::string AddFromQuestion(const TDocKindRow& kind, const std::string& number);

}  // namespace tb::documents
