// Backup files: the data, index and BLOB files of a list of tables in one file, written and read
// by TDataDirectory::Backup, GetBackupInfo and Restore (databackup.cpp).
//
// Layout (little-endian; a string is a length byte followed by that many characters):
//
//   OFFSET  SIZE   DESCRIPTION
//   0       16     signature digest: SignatureDigest of the engine that wrote the file; a
//                  reader accepts its own engine's digest or the default signature's
//   16      8      engine version, signed fixed point with four decimals (42,600 = 4.26)
//   24      8      date and time of the backup, IEEE double (TDateTime, local time)
//   32      1+n    description, n <= 255
//   33+n    4      table count C, signed 32-bit, >= 0
//   37+n    ...    C table names without path and extension, each a string
//   then    ...    C table entries in the same order:
//
//   Table entry:
//   +0      1+k    data file name: the bare table name and the data extension, no path
//   ...     4      BLOB flag, signed 32-bit: 1 when the table has a BLOB file, else 0
//   ...     8      data file size in bytes, signed 64-bit, >= 0
//   ...     ...    the data file's contents in copy format (filecopy.h), which ends when that
//                  many uncompressed bytes have been produced
//   ...     1+k    index file name (same table name, index extension)
//   ...     8      index file size
//   ...     ...    the index file's contents in copy format
//   ...     1+k, 8, ...  only with the BLOB flag: BLOB file name (BLOB extension), size, contents
//
// Readers trust nothing in the file: a name that is not a bare table name with the engine's
// extension of its part, a flag other than 0 or 1, a negative size or count, and contents that
// do not yield the recorded size make the file invalid (12036 naming the backup file, or the
// read and uncompress errors of the copy routines). Restore checks every entry before it writes
// anything and builds each table in temporary files before it replaces the old ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

class TEngineFile;

// Temporary files of a restore, and old table files moved aside, in the database's directory.
inline constexpr const char* kRestoreTempExtension = ".rtm";

// The engine version written into every backup.
constexpr int64_t BackupFileVersion = 42600;
constexpr int BackupDigestSize = 16;

// The header of a backup file (everything before the first table entry).
struct TBackupHeader {
  int64_t Version = BackupFileVersion;
  TDateTime BackupDateTime = 0;
  std::string Description;              // cut to 255 characters when written
  std::vector<std::string> TableNames;  // bare table names, each cut to 255 when written
};

// Writes the header with the engine's current signature digest at the file's position.
void WriteBackupHeader(TEngineFile& file, const TBackupHeader& header);
// Reads the header from offset 0, filling `header` as far as it gets: 12036 naming the file
// when the digest is neither the engine's current nor its default one, or the count is
// negative or larger than the rest of the file could hold; 9217 when the file ends early.
// Leaves the file positioned at the first table entry.
void ReadBackupHeader(TEngineFile& file, TBackupHeader& header);

// One table file inside a backup, as read from its entry.
struct TBackupPart {
  std::string FileName;       // as stored: bare table name + extension
  int64_t Size = 0;           // uncompressed bytes
  int64_t ContentOffset = 0;  // where its contents start in the backup file
};

struct TBackupEntry {
  std::string TableName;  // the bare name of the data file
  TBackupPart Data;
  TBackupPart Index;
  bool HasBlob = false;
  TBackupPart Blob;  // only with HasBlob
};

// Reads one table entry at the file's position and moves past its contents, decompressing and
// so checking them; 12036 naming `backupName` for names, flag or sizes that do not fit the
// layout, 9217 / 15002 for contents that are cut off or damaged.
void ReadBackupEntry(TEngineFile& file, const std::string& backupName, TBackupEntry& entry);

// The table name of a file name read from a backup when it is a bare table name (no path,
// drive, control character or wildcard, at most 60 characters) followed by `extension`
// (compared without regard to case); empty otherwise.
std::string BackupStoredTableName(const std::string& fileName, const std::string& extension);

}  // namespace tb
