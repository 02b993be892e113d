/*
 * Translates the header bytes of an older table into the current header structure, reading each
 * number from its fixed offset with unaligned loads. The two texts go through one helper that
 * limits their length and unscrambles them if the table is encrypted. Results go only to the
 * header and password arguments; the input bytes stay as they are.
 */
#include "engine/core/table/legacyheader.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/base/cipher.h"
#include "engine/storage/base/unaligned.h"

namespace tb {

namespace {

// A short string of at most `capacity` characters at `offset`, unscrambled when asked.
std::string ReadLegacyText(const uint8_t* legacy, int32_t offset, int32_t capacity,
                           bool scrambled) {
  // The limit keeps a damaged length byte from reaching into the next fields: a length of 200 at
  // offset 35 is cut to 50, so reading ends before the flag at 86.
  const int32_t length = std::min<int32_t>(legacy[offset], capacity);
  std::string text(reinterpret_cast<const char*>(legacy + offset + 1), size_t(length));
  if (scrambled && !text.empty())
    ScrambleBytes(text.data(), text.size(), LEGACY_TEXT_SEED_LOW, LEGACY_TEXT_SEED_HIGH);
  return text;
}

}  // namespace

void ConvertLegacyDataHeader(const uint8_t* legacy, const TDigest& signatureDigest,
                             TDataFileHeader& header, std::string& password) {
  // Clearing comes first, so that fields not assigned below, such as the password digest, are
  // zero.
  std::memset(&header, 0, sizeof header);
  header.UpdateCount = LoadUnaligned<uint32_t>(legacy + 0);
  header.BlobBlockSize = LoadUnaligned<int32_t>(legacy + 4);
  header.Version = legacy[8];
  std::memcpy(header.SignatureDigest, signatureDigest.data(), signatureDigest.size());
  header.FirstFreeSlot = LoadUnaligned<int32_t>(legacy + 9);
  header.NextSlot = LoadUnaligned<int32_t>(legacy + 13);
  const int32_t lastID = LoadUnaligned<int32_t>(legacy + 17);
  header.LastRecordID = lastID;
  // Both current counters continue from the single older one, so neither hands out a number it
  // already covered.
  header.LastAutoInc = lastID;
  header.RecordCount = 0;
  header.RecordSize = LoadUnaligned<uint16_t>(legacy + 21);
  header.FieldCount = LoadUnaligned<uint16_t>(legacy + 23);
  header.BlobFieldCount = LoadUnaligned<uint16_t>(legacy + 25);
  header.LastBlobID = LoadUnaligned<int32_t>(legacy + 112);
  header.IndexPageSize = 4096;
  header.LastUpdated = LoadUnaligned<double>(legacy + 27);
  // Needed before the description is read, as it decides whether the text must be unscrambled.
  const bool encrypted = legacy[86] != 0;
  header.Description.Set(ReadLegacyText(legacy, 35, 50, encrypted));
  header.Encrypted = encrypted ? 1 : 0;
  // Assigned in both cases, so a password left in the caller's string does not survive for an
  // unencrypted table.
  password = encrypted ? ReadLegacyText(legacy, 87, 15, true) : std::string();
  // Each half is widened to 32 bits before the shift. Language 0x0409 with sort 1 gives
  // 0x00010409.
  header.LocaleID = uint32_t(LoadUnaligned<uint16_t>(legacy + 103)) |
                    (uint32_t(LoadUnaligned<uint16_t>(legacy + 105)) << 16);
  header.UserMajorVersion = LoadUnaligned<uint16_t>(legacy + 107);
  header.UserMinorVersion = LoadUnaligned<uint16_t>(legacy + 109);
}

}  // namespace tb
