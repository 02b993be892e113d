// The fixed index definitions; layout in indexdef.h.
#include "engine/storage/files/indexdef.h"

#include <cstring>

namespace tb {

// Builds the fixed definitions from one all-zero image, so each builder sets only the fields that
// differ from zero.
TIndexDefinition EmptyIndexDefinition() {
  TIndexDefinition def;
  std::memset(&def, 0, sizeof def);
  return def;
}

TIndexDefinition DefaultPrimaryIndexDefinition() {
  TIndexDefinition def = EmptyIndexDefinition();
  // No KEY_RECORDID_SUFFIX is added: the index is unique, so the key stays 5 bytes, not 9.
  def.KeySize = static_cast<uint16_t>(RECORDID_KEY_WIDTH);
  def.Unique = 1;
  def.FieldCount = 1;
  // HasDefaultPrimaryIndex tests this entry alone; the zero after it ends the list.
  def.FieldNumbers[0] = INDEX_FIELD_RECORDID;
  return def;
}

TIndexDefinition EmptyTextIndexDefinition() {
  TIndexDefinition def = EmptyIndexDefinition();
  def.Name.Set(TEXT_INDEX_NAME);
  def.KeySize = TEXT_INDEX_KEY_SIZE;
  def.Compression = TEXT_INDEX_COMPRESSION;
  def.FullText = 1;
  return def;
}

}  // namespace tb
