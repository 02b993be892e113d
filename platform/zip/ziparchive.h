// Zip archives of a directory's files, over libzip.
//
// What the company backup and restore need: write an archive of chosen files, each stored under
// its bare name; list an archive's entries; check every entry's data against its CRC; and extract
// entries into a directory. An archive is written to a temporary name beside its target and
// renamed over it only when every file went in, so a failed or cancelled backup never leaves a
// half-written archive under the name the user chose (nor destroys the archive it would replace).
//
// Entry names that come out of an archive are outside input: `IsBareEntryName` decides which
// may be extracted (no directories, no "..", no absolute or drive names), and `ExtractEntry`
// refuses the rest, so nothing is ever written outside the target directory.
//
// Errors are EZipError with a message naming the archive or file; where the system refused to
// create, write or rename a file (a full disk, a folder this process may not write), it carries the
// system's error number and that file (EOSFileError). Nothing here shows anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/osfileerror.h"

namespace tb {

class EZipError : public EOSFileError {
 public:
  // A refusal of the archive or of the work (a damaged entry, a name that may not be extracted,
  // a cancel, a file that cannot be read): no system error to act on.
  explicit EZipError(const std::string& message) : EOSFileError(message, "", 0) {}
  // The system refused to create, write or rename `path` with errno `errorNumber`.
  EZipError(const std::string& message, const std::string& path, int errorNumber)
      : EOSFileError(message, path, errorNumber) {}
};

// One entry of an archive.
struct TZipEntry {
  uint64_t Index = 0;        // position in the archive's directory
  std::string Name;          // as stored (raw bytes)
  uint64_t Size = 0;         // uncompressed size
  int64_t ModTime = 0;       // seconds since the epoch, as stored
  uint32_t Crc = 0;
};

// Progress of a long archive operation: fraction done (0..1). Returning false asks the operation
// to stop; it then fails with EZipError("Cancelled") and leaves nothing behind.
using TZipProgress = std::function<bool(double fraction)>;

// True for a name that may be extracted into a directory as one plain file: not empty, no "/" or
// "\", not "." or "..", no drive letter (":"), no control characters, at most 255 bytes.
bool IsBareEntryName(const std::string& name);

// Writes a new archive. Files are added by `AddFile`; nothing is written before `Commit`.
// Destroying a writer without Commit discards the work (the target is untouched).
class TZipWriter {
 public:
  // archivePath: the archive to create (replaced at Commit when it exists).
  explicit TZipWriter(std::string archivePath);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Queues the file at diskPath under entryName (a bare name), deflated, with the file's
  // modification time. The file is read during Commit.
  void AddFile(const std::string& entryName, const std::string& diskPath);
  // Number of entries queued.
  size_t Count() const;
  // Writes the archive (calling progress as it goes), syncs it and renames it over the target.
  void Commit(const TZipProgress& progress = {});

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Reads an existing archive.
class TZipReader {
 public:
  explicit TZipReader(const std::string& archivePath);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  const std::vector<TZipEntry>& Entries() const;
  // Reads every entry's data and checks its CRC; throws EZipError naming the first bad entry.
  void Test(const TZipProgress& progress = {});
  // Writes the entry (which must have a bare name) as directory/<name>, replacing a file of that
  // name, with the entry's modification time. The data goes to a temporary file first, so a
  // failure leaves no partial file under the entry's name.
  void ExtractEntry(const TZipEntry& entry, const std::string& directory);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace tb
