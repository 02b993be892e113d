// CRC-32 as zlib computes it (the polynomial of zip and gzip, reflected, with the initial and
// final inversion), so that a value can be carried from one call to the next exactly as with
// zlib's crc32(). On x86-64 processors with carry-less multiplication the bulk of a long
// buffer is folded 64 bytes a step, several times faster than the table method; elsewhere,
// and for the short ends of a buffer, zlib computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tb {

// The CRC-32 of `size` bytes at `data` continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

// zlib's own, for comparison: the same value as Crc32, always by table.
uint32_t Crc32ByTable(uint32_t crc, const void* data, size_t size);

}  // namespace tb
