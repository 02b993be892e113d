// The opening bytes that the headers of a table's three files (data, index, BLOB) share, and
// the test that decides whether this engine may open a file carrying them.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  update counter, unsigned; advanced by every header write or marked change
//        4     4  reserved
//        8     1  table format version: TABLE_FORMAT_VERSION
//        9    16  signature digest: MD5 of the signature text of the engine that made the file
//
// Each file's own header continues at byte 25 (layouts beside the file classes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

constexpr int32_t TABLE_FILE_HEADER_SIZE = 512;
constexpr uint8_t TABLE_FORMAT_VERSION = 6;
constexpr size_t TABLE_HEADER_VERSION_OFFSET = 8;
constexpr size_t TABLE_HEADER_SIGNATURE_OFFSET = 9;
constexpr size_t TABLE_HEADER_COMMON_SIZE = 25;

// 0 when a header of this version and signature digest can be opened; otherwise the code to
// raise: TABRA_OLDVERSION for a version the engine knows as older (it must be upgraded first),
// TABRA_BADSIGNATURE for any other version or for a digest that is neither the engine's
// current one nor the one of its default signature.
inline uint16_t TableHeaderFormatError(const TDataEngine& engine, uint8_t version,
                                       const TDigest& signatureDigest) {
  if (version != TABLE_FORMAT_VERSION)
    return TDataEngine::IsValidTableVersion(version) ? TABRA_OLDVERSION : TABRA_BADSIGNATURE;
  if (signatureDigest != engine.SignatureDigest &&
      signatureDigest != engine.DefaultSignatureDigest)
    return TABRA_BADSIGNATURE;
  return TABRA_NONE;
}

// The same test on a header image of `size` bytes; an image too short to hold the common part
// is not a table file of this engine.
inline uint16_t TableHeaderFormatError(const TDataEngine& engine, const uint8_t* header,
                                       size_t size) {
  if (header == nullptr || size < TABLE_HEADER_COMMON_SIZE) return TABRA_BADSIGNATURE;
  TDigest digest;
  std::memcpy(digest.data(), header + TABLE_HEADER_SIGNATURE_OFFSET, digest.size());
  return TableHeaderFormatError(engine, header[TABLE_HEADER_VERSION_OFFSET], digest);
}

// Marks a new header image (at least 25 bytes) as this engine's: current version and the
// digest of the engine's current signature.
inline void StampTableHeader(const TDataEngine& engine, uint8_t* header) {
  header[TABLE_HEADER_VERSION_OFFSET] = TABLE_FORMAT_VERSION;
  std::memcpy(header + TABLE_HEADER_SIGNATURE_OFFSET, engine.SignatureDigest.data(),
              engine.SignatureDigest.size());
}

}  // namespace tb
