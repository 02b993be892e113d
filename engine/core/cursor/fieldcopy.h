// A copy of a stored field value planned once for a run of records (TDataCursor::PlanFieldCopy,
// TDataCursor::CopyField): what the copy comes to for the two definitions and where the fields
// lie, so that a record's copy looks at neither definition.
#pragma once

#include <cstdint>

#include "engine/storage/convert/fieldtypes.h"

namespace tb {

struct TFieldCopy {
  enum TKind : uint8_t { General, Fixed, Text };
  const TFieldDefinition* Target = nullptr;
  const TFieldDefinition* Source = nullptr;
  TKind Kind = General;  // General: TDataCursor::CopyFieldValue itself
  bool Trims = false;    // Text: trailing blanks dropped (not CHAR)
  uint16_t TargetOffset = 0, SourceOffset = 0;
  uint16_t Size = 0;  // the target's value bytes
};

}  // namespace tb
