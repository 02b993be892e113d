/*
 * Hands the scratch mark for a table name on to the storage engine.
 */
#include "engine/components/tabrascratch.h"

#include "engine/storage/engine/scratchtables.h"

namespace tb {

void MarkScratchTable(const std::string& tableName, bool scratch) {
  SetScratchTable(tableName, scratch);
}

}  // namespace tb
