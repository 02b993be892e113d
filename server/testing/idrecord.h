// Test support: a record image of the server tests' items table with its Id (the first field)
// set and every other field null, as the tests and the probe send it or look it up.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/remote/remotecursor.h"

namespace tb {
namespace servertest {

inline std::vector<uint8_t> IdRecord(const TRemoteCursor& cursor, int32_t id) {
  const TFieldDefinition& def = cursor.FieldDefs.at(0);
  std::vector<uint8_t> record(size_t(cursor.RecordSize()), 0);
  record[def.Offset] = 1;
  std::memcpy(&record[size_t(def.Offset) + 1], &id, 4);
  return record;
}

}  // namespace servertest
}  // namespace tb
