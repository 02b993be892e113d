/*
 * Writes and reads zip archives through libzip. The writer only collects names and paths until
 * Commit, which builds the archive under a temporary name, flushes it and renames it over the
 * target. The reader lists the entries once when it opens the archive; testing and extracting then
 * stream an entry through the same read loop. Extraction also goes through a temporary file and a
 * rename, so a failure before the rename leaves an existing target as it was. Failures are thrown
 * as EZipError.
 */
#include "platform/zip/ziparchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

namespace tb {

namespace {

// The zip program's default level: libzip's own default (the highest) takes about four times
// as long for a few per cent less.
constexpr zip_uint32_t kDeflateLevel = 6;

// "a.zip" gives ".", "/a.zip" gives "/" and "/data/a.zip" gives "/data", so the result can be
// opened as a folder in every case.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The system refused to create, write or rename `path` with errno `err`: "<what> <path>: <text>".
// `written` is the file the user knows (the archive or the extracted file, not its temporary name).
[[noreturn]] void RaiseSystemError(const char* what, const std::string& path, int err,
                                   const std::string& written) {
  throw EZipError(std::string(what) + " " + path + ": " + std::strerror(err), written, err);
}

// Makes a rename or a new file in `directory` durable.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EZipError("Cannot open the folder " + directory + ": " + std::strerror(errno));
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (rc != 0) RaiseSystemError("Cannot sync the folder", directory, err, directory);
}

// Flushes a file whose writer has already closed it. A new read-only descriptor is enough, because
// the flush concerns the file and not the descriptor that wrote it.
void SyncFile(const std::string& path, const std::string& written) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EZipError("Cannot open " + path + ": " + std::strerror(errno));
  const int rc = ::fdatasync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) RaiseSystemError("Cannot write", path, err, written);
}

std::string ArchiveError(zip_t* archive, const std::string& what) {
  return what + ": " + zip_error_strerror(zip_get_error(archive));
}

// The errno of the archive's last error when a system call failed (libzip keeps it), else 0.
int ArchiveErrno(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  return zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
}

// State handed to libzip's progress and cancel callbacks.
struct TProgressState {
  const TZipProgress* Progress = nullptr;
  bool Cancelled = false;
};

// The first false from the caller's callback sticks: it is not called again, and OnCancel then
// tells libzip to abort zip_close.
void OnProgress(zip_t*, double fraction, void* state) {
  auto* s = static_cast<TProgressState*>(state);
  if (!s->Cancelled && !(*s->Progress)(fraction)) s->Cancelled = true;
}

int OnCancel(zip_t*, void* state) { return static_cast<TProgressState*>(state)->Cancelled ? 1 : 0; }

}  // namespace

// Guards both directions: AddFile refuses such names and ExtractEntry will not write them. "a/b",
// "..", "C:x" and names with control characters fail; bytes from 0x80 up pass, so accented names
// are allowed. The limit of 255 counts bytes, not characters.
bool IsBareEntryName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, an accented letter's byte is negative and would pass for a control
    // character without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// ---- writer ----

struct TZipWriter::TImpl {
  std::string Target;
  std::vector<std::pair<std::string, std::string>> Files;  // entry name, disk path
};

TZipWriter::TZipWriter(std::string archivePath) : impl_(std::make_unique<TImpl>()) {
  impl_->Target = std::move(archivePath);
}

TZipWriter::~TZipWriter() = default;

// Only records the pair; the disk file is first looked at in Commit, so it must still exist then.
// Names are compared byte for byte, so "A.txt" and "a.txt" are different entries.
void TZipWriter::AddFile(const std::string& entryName, const std::string& diskPath) {
  if (!IsBareEntryName(entryName)) throw EZipError("Invalid archive entry name: " + entryName);
  for (const auto& f : impl_->Files)
    if (f.first == entryName) throw EZipError("Duplicate archive entry name: " + entryName);
  impl_->Files.emplace_back(entryName, diskPath);
}

size_t TZipWriter::Count() const { return impl_->Files.size(); }

void TZipWriter::Commit(const TZipProgress& progress) {
  // Lies beside the target because rename works only within one file system. Process 4711 writes
  // "a.zip" as "a.zip.tmp4711"; a leftover of that name is removed first, or ZIP_EXCL would refuse
  // to create the file.
  const std::string temp = impl_->Target + ".tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  int err = 0;
  zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (archive == nullptr) {
    // Without an archive there is no object to ask for the error, so the text is made from the
    // bare code.
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw EZipError("Cannot create " + impl_->Target + ": " + text);
  }
  // Never returns. The callers build the message before the call, while the archive that holds the
  // error text still exists.
  auto fail = [&](const std::string& message, int err = 0) {
    zip_discard(archive);
    ::unlink(temp.c_str());
    throw EZipError(message, err != 0 ? impl_->Target : std::string(), err);
  };
  for (const auto& [name, path] : impl_->Files) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      fail("Cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EINVAL));
    // Start 0 and length -1 take the whole file. libzip reads the data only in zip_close, so a
    // file that becomes unreadable after this point fails there.
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (source == nullptr) fail(ArchiveError(archive, "Cannot read " + path));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
      // to free.
      zip_source_free(source);
      fail(ArchiveError(archive, "Cannot add " + path));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), st.st_mtime, 0) != 0)
      fail(ArchiveError(archive, "Cannot add " + path));
  }
  TProgressState state{&progress};
  // Without a callback nothing is registered, so OnProgress never calls an empty one. With one,
  // libzip reports in steps of about one per cent.
  if (progress) {
    zip_register_progress_callback_with_state(archive, 0.01, OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(archive, OnCancel, nullptr, &state);
  }
  // All compression and writing happens here. On success libzip frees the archive; on failure it
  // stays open and fail must discard it.
  if (zip_close(archive) != 0) {
    // Tested first, because a cancelled close also comes back as an error.
    if (state.Cancelled) fail("Cancelled");
    // A file that could not be read is no write error: its errno tells nothing of the target.
    fail(ArchiveError(archive, "Cannot write " + impl_->Target),
         zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_READ ? 0 : ArchiveErrno(archive));
  }
  // An archive without entries is not written by libzip at all; give the user an empty one.
  if (impl_->Files.empty()) {
    static const unsigned char kEmpty[22] = {0x50, 0x4B, 0x05, 0x06};
    // A short write does not set errno, so a value left from earlier would be mistaken for its
    // cause.
    errno = 0;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, kEmpty, sizeof kEmpty) != static_cast<ssize_t>(sizeof kEmpty)) {
      const int writeError = errno != 0 ? errno : ENOSPC;  // a short write: no room for the rest
      if (fd >= 0) ::close(fd);
      ::unlink(temp.c_str());
      RaiseSystemError("Cannot write", impl_->Target, writeError, impl_->Target);
    }
    ::close(fd);
  }
  // The order matters: the data reaches the disk before the name points to it, so a crash leaves
  // the old archive or the complete new one. If only the folder sync fails, the exception is still
  // thrown although the new archive is already in place.
  try {
    SyncFile(temp, impl_->Target);
    if (::rename(temp.c_str(), impl_->Target.c_str()) != 0)
      RaiseSystemError("Cannot write", impl_->Target, errno, impl_->Target);
    SyncDirectory(DirectoryOf(impl_->Target));
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

// ---- reader ----

struct TZipReader::TImpl {
  std::string Path;
  zip_t* Archive = nullptr;
  std::vector<TZipEntry> Entries;
};

TZipReader::TZipReader(const std::string& archivePath) : impl_(std::make_unique<TImpl>()) {
  impl_->Path = archivePath;
  int err = 0;
  // ZIP_CHECKCONS makes libzip compare the archive's directory with the entries' own headers and
  // refuse an inconsistent file.
  impl_->Archive = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (impl_->Archive == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw EZipError("Cannot open " + archivePath + ": " + text);
  }
  const zip_int64_t count = zip_get_num_entries(impl_->Archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->Archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      const std::string message = ArchiveError(impl_->Archive, "Cannot read " + archivePath);
      // The destructor does not run when the constructor throws, so the archive is released here,
      // after its error text was taken.
      zip_discard(impl_->Archive);
      throw EZipError(message);
    }
    TZipEntry entry;
    entry.Index = static_cast<uint64_t>(i);
    // libzip marks which fields it could fill in; the others get neutral values. An entry without
    // a name gets an empty one, which ExtractEntry refuses, and a time of 0 means that none is set
    // on the extracted file.
    entry.Name = (st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr ? st.name : "";
    entry.Size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    entry.ModTime = (st.valid & ZIP_STAT_MTIME) != 0 ? static_cast<int64_t>(st.mtime) : 0;
    entry.Crc = (st.valid & ZIP_STAT_CRC) != 0 ? st.crc : 0;
    impl_->Entries.push_back(std::move(entry));
  }
}

TZipReader::~TZipReader() {
  if (impl_->Archive != nullptr) zip_discard(impl_->Archive);
}

const std::vector<TZipEntry>& TZipReader::Entries() const { return impl_->Entries; }

namespace {

// Streams one entry's data to `sink`; libzip checks the CRC when the data ends.
template <class Sink>
void ReadEntry(zip_t* archive, const std::string& path, const TZipEntry& entry, Sink&& sink) {
  // Opened by index rather than by name, so two entries of the same name stay distinct.
  zip_file_t* file = zip_fopen_index(archive, entry.Index, 0);
  if (file == nullptr) throw EZipError(ArchiveError(archive, "Cannot read " + entry.Name + " of " + path));
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) {
      const std::string message = std::string("The archive entry ") + entry.Name + " of " + path +
                                  " is damaged: " + zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      throw EZipError(message);
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    try {
      sink(buffer.data(), static_cast<size_t>(n));
    } catch (...) {
      // The sink may throw, for instance on a full disk; the entry is closed before the exception
      // goes on.
      zip_fclose(file);
      throw;
    }
  }
  zip_fclose(file);
  // The bytes delivered must add up to the size listed when the archive was opened.
  if (total != entry.Size)
    throw EZipError("The archive entry " + entry.Name + " of " + path + " is damaged: wrong size");
}

}  // namespace

// Reads every entry and drops the data, so the checks in ReadEntry do the work; the first damaged
// entry ends the test. Progress counts unpacked bytes: entries of 100 and 300 report 0.25 and then
// 1.0. If all entries are empty, 1.0 is reported instead of dividing by zero.
void TZipReader::Test(const TZipProgress& progress) {
  uint64_t all = 0, done = 0;
  for (const auto& e : impl_->Entries) all += e.Size;
  for (const auto& e : impl_->Entries) {
    ReadEntry(impl_->Archive, impl_->Path, e, [](const char*, size_t) {});
    done += e.Size;
    if (progress && !progress(all == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(all)))
      throw EZipError("Cancelled");
  }
}

void TZipReader::ExtractEntry(const TZipEntry& entry, const std::string& directory) {
  if (!IsBareEntryName(entry.Name))
    throw EZipError("The archive entry \"" + entry.Name + "\" is not a plain file name and was not extracted");
  const std::string target = directory + "/" + entry.Name;
  const std::string temp = directory + "/.unzip" + std::to_string(::getpid()) + ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) RaiseSystemError("Cannot create", temp, errno, target);
  // Tells the handler below whether the descriptor is still ours to close.
  bool open = true;
  try {
    ReadEntry(impl_->Archive, impl_->Path, entry, [&](const char* data, size_t size) {
      // write may take only part of the block: if 40000 of 65536 bytes go out, the loop goes on
      // with the other 25536. An interrupted call is simply repeated.
      while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
          const int err = errno;
          if (err == EINTR) continue;
          RaiseSystemError("Cannot write", target, err, target);
        }
        data += n;
        size -= static_cast<size_t>(n);
      }
    });
    if (::fdatasync(fd) != 0) RaiseSystemError("Cannot write", target, errno, target);
    // Set after the last write, which would otherwise change the time again.
    if (entry.ModTime != 0) {
      const struct timespec times[2] = {{entry.ModTime, 0}, {entry.ModTime, 0}};
      ::futimens(fd, times);  // a time that cannot be set leaves the file's data intact
    }
    // Cleared before close, because Linux releases the descriptor even when close reports an
    // error, and a second close could hit another thread's file.
    open = false;
    if (::close(fd) != 0) RaiseSystemError("Cannot write", target, errno, target);
    if (::rename(temp.c_str(), target.c_str()) != 0) RaiseSystemError("Cannot write", target, errno, target);
  } catch (...) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // Outside the try block: the file already has its final name, so a failure here is reported but
  // leaves it in place.
  SyncDirectory(directory);
}

}  // namespace tb
