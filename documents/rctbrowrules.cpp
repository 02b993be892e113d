/*
 * Decides from the document kind and the state of the loaded batch alone which commands the
 * manager enables, and words the questions asked before Lock and Add From.
 */
#include "documents/rctbrowrules.h"

namespace tb::documents {

bool ChoosesBatch(const TDocKindRow& kind, bool batchesOn) {
  return batchesOn && kind.ValidateAndTransfer && kind.Id != TDocKindId::CreatedInvoice;
}

TManagerCommands CommandsForBatch(bool choosesBatch, int32_t batchRecord, bool batchLocked) {
  TManagerCommands c;
  const bool open = !batchLocked;
  c.Add = c.AddFrom = c.Change = c.Lock = c.Transfer = open;
  c.Display = c.Validate = c.List = c.Print = true;
  // Overrides everything set above: with batches chosen, record 0 leaves only Search, even if the
  // batch is not locked. Without batch choice the record is ignored.
  if (choosesBatch && batchRecord <= 0) {
    c = TManagerCommands{};
    c.Search = true;
  }
  return c;
}

std::string LockQuestion(const TDocKindRow& kind, bool locked) {
  return "This " + std::string(kind.Noun) + " data is currently " + (locked ? "LOCKED" : "UNLOCKED") +
         ". Are you sure you want to change the status to " + (locked ? "UNLOCKED" : "LOCKED") + "?";
}

std::string AddFromQuestion(const TDocKindRow& kind, const std::string& number) {
  const std::string noun(kind.Noun);
  return "Are you sure you want to CREATE a new " + noun + " from " + noun + " # " + number + "?";
}

}  // namespace tb::documents
