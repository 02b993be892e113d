// A stored priced document read back as the TDocument its save posted: the header row and its
// lines (by `salerecno`, in record order) of the kind's tables, with the accounts resolved as the
// save resolves them, except the control account: the one the header names (`ctrlrecno`, the
// default of the save's day), or today's default when it names none. The ledger rebuild posts
// every stored document through this and PostDocument, so a rebuilt ledger holds what the saves
// wrote.
//
// Reads only; "MyData", session "Default". User-interface thread or a modal job's worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/posting/document.h"

namespace tb {

// The header and line tables of a kind ("sales"/"salesdet", "arcn"/"arcn2", ... "wcbill"/
// "wcbill2", "consign"/"consign2"); quotations and purchase orders have none here ("").
struct TDocumentTables {
  const char* Header;
  const char* Lines;
};
TDocumentTables DocumentTablesOf(TDocumentKind kind);

// The document of that kind and record; none when the header does not exist. The party name is
// empty when the party no longer exists.
std::optional<TDocument> LoadDocument(TDocumentKind kind, int32_t record);

}  // namespace tb
