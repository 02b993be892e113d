// Table files kept open by the process after their last user closed them, so that the next
// statement on the same table opens its files without asking the file system for the name again
// and without reading what it read the last time (the header and the definitions behind it).
//
// The pool lives beside the engine's file table (TDataEngine), process-wide: the file objects it
// serves are process-wide (one per name), and every session, database object and remote client
// of the process opens its tables through them. A database object or session could not own it:
// two of them on the same directory share the files.
//
// A kept file (TParkedFile) is the OS handle with its sharing lock given back (osparked.h), the
// access the open obtained, the file's stamp from the last open, and the bytes its first reads
// got: the header, then what follows it contiguously (definitions), up to kMaxPrefixBytes. Another
// process's exclusive open (ALTER, OPTIMIZE, restore, DROP) is therefore never refused by a kept
// handle. Taking it back (Take) takes the sharing lock again and checks the name still names the
// same file: otherwise the entry is closed and the caller opens by name, with the errors of that.
// The bytes are handed back only when the file's stamp (size, modify and change times) is the
// one of the last open; the file object then reads the header from disk again and uses the kept
// bytes only while that header equals the kept one (enginefile.cpp).
//
// Bounds: at most Limit() entries (48 by default: a few dozen tables), the least recently kept
// closed first. Emptied by the engine when it stops, for a name this process creates, deletes,
// renames or opens exclusively, for a directory whose database object closes (DropUnder), and in
// a child process at fork (its copies are closed without touching the parent's locks).
//
// Threading: every operation takes the pool's own mutex; none holds it across a system call
// that waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/engine/keptimages.h"
#include "platform/os/osparked.h"

namespace tb {

struct TParkedFile {
  static constexpr int64_t kMaxPrefixBytes = 65536;

  std::string Name;
  bool ReadOnlyAsked = false;  // what the opener asked for: part of the key
  TOSHandle Handle = INVALID_OS_HANDLE;
  bool ReadOnly = false;           // the access the handle has
  bool ReadOnlyAttribute = false;  // the file has no write permission
  TOSFileStamp Stamp;              // at the open that read Prefix
  std::vector<uint8_t> Prefix;     // the file's first bytes as read (header, then more)
  int64_t HeaderBytes = 0;         // the first read's size: the part read from disk again
  TKeptImages Images;              // left by the file's last table object (keptimages.h)
};

class TParkedFiles {
public:
  static constexpr size_t kDefaultLimit = 48;

  // The pool of this process.
  static TParkedFiles& Instance();

  // 0: files close as they always did (every entry is closed now).
  void SetLimit(size_t limit);
  size_t Limit() const;
  bool Enabled() const { return Limit() > 0; }

  // Keeps a handle whose sharing lock its caller gave back; closes it instead when the pool is
  // off. An entry of the same name and key goes (closed); past the limit the oldest goes.
  void Park(TParkedFile&& file);
  // The entry of that name and key, removed from the pool, its sharing lock taken back and its
  // name checked (osparked.h). `now` gets the name's stamp; Prefix is emptied when it differs
  // from the entry's. False when there is none or it failed the checks (it is closed then).
  bool Take(const std::string& name, bool readOnlyAsked, TParkedFile& file, TOSFileStamp& now);
  // Closes the entries of that name (either key), letter case ignored.
  void Drop(const std::string& name);
  // Closes the entries whose names start with `directory`, letter case ignored.
  void DropUnder(const std::string& directory);
  // Closes every entry.
  void Clear();
  // Lets the kept images of the oldest entries go until the images of the whole process
  // (TKeptImages::ProcessBytes) are within `limit` or no entry keeps any.
  void TrimImages(int64_t limit);
  size_t Count() const;

private:
  TParkedFiles();
  // In a child after fork: the copies go without giving back locks the parent's handles share.
  static void ForgetInChild();
  struct TEntry {
    TParkedFile File;
    uint64_t Age = 0;
  };
  // Closes the entries `doomed` says, under the pool's mutex held by the caller.
  template <class Doomed>
  void CloseWhere(Doomed doomed);

  std::vector<TEntry> entries_;
  size_t limit_ = kDefaultLimit;
  uint64_t clock_ = 0;
};

}  // namespace tb
