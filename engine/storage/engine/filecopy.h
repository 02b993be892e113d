// Copies of whole engine files, plain or compressed, and the same form stored one after the
// other inside a backup file. The routines are members of the engine object (TDataEngine::
// CopyToFile, CopyFromFile, BackupToFile, RestoreFromFile, SkipInBackupFile; filecopy.cpp).
//
// Copy format. Level 0 is the exact bytes of the source. Levels 1..9 (little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    compression tag: MD5 digest of the text "TABRA_COMP"
//   16      1     compression level used, 1..9
//   17      ...   chunks, one per 65,536 source bytes or fewer (the last), in order:
//     +0    4       n, signed: length of the chunk's zlib data, 1..CopyReadBufferSize
//     +4    n       the chunk compressed by CompressBuffer; it inflates to 1..65,536 bytes
//
// A reader takes the data as compressed when its first 16 bytes equal the tag, as plain from
// its first byte otherwise. A copy file ends with its last chunk; inside a backup file the
// entry ends when the uncompressed length recorded in the backup's table of contents has been
// produced (an empty entry in the compressed form is the 17 bytes of tag and level).
//
// Readers check every length against what can be read: a chunk length beyond the buffer, a
// chunk that inflates to more than one chunk of source, data that ends before the recorded
// length, all raise an engine error (9217 read error, 15002 uncompress error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tb {

// Source bytes per chunk; also the plain transfer size.
constexpr int32_t CopyChunkSize = 65536;
// The reading buffer: room for the compressed form of any chunk.
constexpr int32_t CopyReadBufferSize = 131072;
constexpr const char* CopyCompressionTagText = "TABRA_COMP";

// Progress of a copy: the caller's user value, the name of the file being copied, backed up or
// restored (the file object handed to the routine), and a percentage: 0 first, 100 last.
using TCopyProgressEvent =
    std::function<void(void* userData, const std::string& fileName, int percent)>;

}  // namespace tb
