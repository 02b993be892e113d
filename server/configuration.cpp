/*
 * Keeps a server's settings, users, databases, procedures and scheduled events in memory and in
 * one compressed, encrypted file. Callers set the file name and password first and then load;
 * after that, the methods that add, modify or delete entries work under lock_ and end in Changed,
 * which rewrites the whole file. Methods call one another with lock_ held, so the same thread must
 * be able to take it again. Entries are found by upper-case name, while the spelling as given is
 * kept for display. Connection counts and the running state of events live in memory only.
 */
#include "server/configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/remote/remotemessage.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/convert/patterns.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/strutils.h"
#include "server/passwordhash.h"
#include "server/scheduledevents.h"

namespace tb {

namespace fs = std::filesystem;

namespace {

// A configuration file beyond this is not one of ours; its body may not inflate beyond the
// second figure.
constexpr size_t MaxConfigFileSize = size_t(16) << 20;
constexpr size_t MaxConfigBodySize = size_t(64) << 20;
// LoadFromFile refuses a file stamped below this or above RemoteEngineVersion; the version tests
// in ReadBody cover the layouts in between.
constexpr int64_t OldestReadableVersion = 40000;

// Looked up through Key, so an account spelled "ADMIN" counts as this one.
const char* const DefaultAdminName = "Admin";
const char* const DefaultAdminDisplayName = "Server Administrator";
const char* const DefaultAdminDescription =
    "Default Administrator - For security reasons please remove after establishing existing "
    "users and administrators";

// Every map lookup and insertion has to go through this form: "Sales" and "SALES" are then one
// entry. A raw name used as a key would miss the entry.
std::string Key(const std::string& name) { return UpperCase(name); }

// The user entries of a database or procedure (maps of TConfigDatabase or TConfigProcedure by
// upper-case name): false when the owner is missing or the entry is (add) or is not there.
template <class M>
bool AddEntryUser(M& owners, const std::string& owner, const std::string& user, uint32_t rights) {
  const auto it = owners.find(Key(owner));
  if (it == owners.end() || it->second.Users.count(Key(user)) != 0) return false;
  // The pair is the name as typed, cut to the 255 characters a text in the file may have, and the
  // rights bits.
  it->second.Users.emplace(Key(user), std::make_pair(user.substr(0, 255), rights));
  return true;
}

// The pointer leads into the map itself, so a caller can change the rights in place. It holds only
// while lock_ is held and the entry is not erased; null stands for a missing owner as well as a
// missing entry.
template <class M>
std::pair<std::string, uint32_t>* FindEntryUser(M& owners, const std::string& owner,
                                                const std::string& user) {
  const auto it = owners.find(Key(owner));
  if (it == owners.end()) return nullptr;
  const auto entry = it->second.Users.find(Key(user));
  return entry == it->second.Users.end() ? nullptr : &entry->second;
}

// Removes only the entry stored under exactly this name. Another entry whose pattern matches the
// same user stays and goes on giving its rights.
template <class M>
bool DeleteEntryUser(M& owners, const std::string& owner, const std::string& user) {
  const auto it = owners.find(Key(owner));
  return it != owners.end() && it->second.Users.erase(Key(user)) != 0;
}

// On an unknown owner `names` is left as it was; otherwise its old content is replaced, with an
// empty list for an owner without entries.
template <class M>
bool GetEntryUserNames(M& owners, const std::string& owner, std::vector<std::string>& names) {
  const auto it = owners.find(Key(owner));
  if (it == owners.end()) return false;
  names.clear();
  for (const auto& [key, entry] : it->second.Users) names.push_back(entry.first);
  return true;
}

// The body buffer while saving.
class TBodyWriter {
public:
  // Appends the value's raw bytes in the machine's own byte order, without padding. Callers name T
  // explicitly because it alone fixes the width in the file, which must equal that of the matching
  // Get.
  template <class T>
  void Put(T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof value);
  }
  // A text is a 4-byte length followed by its bytes, with no terminator: "Admin" takes 4 + 5 = 9
  // bytes. The cut at 255 matches the limit that TBodyReader::Text enforces, so a longer text
  // cannot make the saved file unreadable.
  void Text(const std::string& text) {
    const std::string cut = text.substr(0, 255);
    Put<int32_t>(int32_t(cut.size()));
    bytes_.insert(bytes_.end(), cut.begin(), cut.end());
  }
  void Bytes(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
  // Not const, so that WriteBody can move the buffer out instead of copying it; the writer is
  // finished after that.
  std::vector<uint8_t>& Result() { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
};

// The body while loading: every read is checked against what is left.
class TBodyReader {
public:
  // Keeps a reference, not a copy: the body has to outlive the reader.
  explicit TBodyReader(const std::vector<uint8_t>& body) : body_(body) {}
  template <class T>
  T Get() {
    T value;
    Take(&value, sizeof value);
    return value;
  }
  void Take(void* out, size_t n) {
    // pos_ never passes the size, so the subtraction cannot wrap. Comparing with what is left,
    // rather than adding n to pos_, also keeps a huge n from overflowing.
    if (n > body_.size() - pos_) Damaged("the file ends too early");
    std::memcpy(out, body_.data() + pos_, n);
    pos_ += n;
  }
  std::string Text() {
    const int32_t n = Get<int32_t>();
    // Tested before the string is made, since a negative length would turn into an enormous
    // size_t.
    if (n < 0 || n > 255) Damaged("a text is longer than 255 characters");
    std::string text(size_t(n), '\0');
    Take(text.data(), size_t(n));
    return text;
  }
  // A count of entries, each at least `minEntry` bytes long.
  size_t Count(size_t minEntry) {
    const int32_t n = Get<int32_t>();
    // Bounds the loops that follow by the bytes really present. With 20 bytes left and entries of
    // at least 8, 20 / 8 allows 2 entries, so a count of 3 is refused before anything is read.
    // Dividing avoids the overflow a multiplication could have; `minEntry` must not be zero.
    if (n < 0 || size_t(n) > (body_.size() - pos_) / minEntry) Damaged("a count is out of range");
    return size_t(n);
  }
  // Static, so that LoadFromFile can refuse a bad header the same way before there is a reader.
  // The exception ends in the handler there, which falls back to the defaults.
  [[noreturn]] static void Damaged(const std::string& why) { throw std::runtime_error(why); }

private:
  const std::vector<uint8_t>& body_;
  size_t pos_ = 0;
};

// Only the name as typed is written; ReadRights derives the map key from it again.
void WriteRights(TBodyWriter& w, const TRightsEntries& users) {
  w.Put<int32_t>(int32_t(users.size()));
  for (const auto& [key, entry] : users) {
    w.Text(entry.first);
    w.Put<uint32_t>(entry.second);
  }
}

void ReadRights(TBodyReader& r, TRightsEntries& users) {
  // The smallest entry has an empty name: 4 bytes of length and 4 bytes of rights.
  const size_t n = r.Count(8);
  for (size_t i = 0; i < n; ++i) {
    std::string name = r.Text();
    const uint32_t rights = r.Get<uint32_t>();
    std::string key = Key(name);  // before the name is moved into the entry
    // emplace leaves an existing entry alone, so of two names that differ only in letter case the
    // first in the file wins.
    users.emplace(std::move(key), std::make_pair(std::move(name), rights));
  }
}

// The rights of the first entry (in sorted order) whose pattern matches the user.
uint32_t MatchRights(const TRightsEntries& users, const std::string& user) {
  // The entry's name is the pattern and the user's name the text, so one entry can serve many
  // users. The search ends at the first match: rights of several matching entries are not
  // combined, and a user who matches none gets 0.
  for (const auto& [key, entry] : users) {
    if (WildcardMatch(user, entry.first, false, false, "")) return entry.second;
  }
  return 0;
}

// `exists` lets the caller tell a first start, which is no error, from a file that is there but
// unreadable, which throws.
std::string ReadWholeFile(const std::string& name, bool& exists) {
  // A name that is there but cannot be opened (a folder, no access) is an unreadable file, not
  // a missing one.
  std::error_code error;
  // The error code is deliberately not tested: when the status cannot be determined the type is
  // something other than not_found, and the open below then reports the trouble.
  exists = std::filesystem::status(name, error).type() != std::filesystem::file_type::not_found;
  if (!exists) return {};
  if (std::filesystem::is_directory(name, error)) throw std::runtime_error("the name is a folder");
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("the file cannot be opened");
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which the test for a negative size catches before the value is used
  // to allocate.
  const std::streamoff size = in.tellg();
  if (size < 0 || size_t(size) > MaxConfigFileSize) {
    throw std::runtime_error("the file is larger than a configuration file can be");
  }
  in.seekg(0);
  std::string bytes(size_t(size), '\0');
  // An empty file passes here and comes back as an empty string with `exists` set, so LoadFromFile
  // refuses it as too short instead of taking it for a first start.
  if (!in.read(bytes.data(), size)) throw std::runtime_error("the file cannot be read");
  return bytes;
}

// Writes the bytes to `name` by way of a temporary file in the same directory, synced, then
// renamed over it.
void WriteFileAtomically(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The same directory means the same file system, without which rename could not replace the
  // target in one step. The process id keeps two processes from sharing a temporary file.
  const std::string temp = name + ".tmp" + std::to_string(::getpid());
  // Mode 0600 because the content includes password hashes; the renamed file keeps this mode.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
  size_t done = 0;
  bool ok = true;
  // write may take only part of the bytes, so each round goes on from `done`. An interrupted call
  // is repeated, while a result of 0 counts as failure so that the loop cannot spin forever.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  const int err = errno;
  // The data must be on disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  // The rename is tried only when all bytes were written and synced. On failure the old file is
  // still in place and just the temporary one is removed.
  if (!ok || ::rename(temp.c_str(), name.c_str()) != 0) {
    const std::string why = std::strerror(ok ? errno : err);
    ::unlink(temp.c_str());
    throw std::runtime_error(name + ": " + why);
  }
  // Syncing the directory makes the rename itself last through a crash. A bare file name has no
  // parent path, hence the "." below.
  const std::string dir = fs::path(name).parent_path().string();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failure here is not reported: the new file is already in place under its name.
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

TConfiguration::TConfiguration(TLogProc log) : log_(std::move(log)) {
  settings_.WorkDirectory = GetTempDirectory();
  // The cipher is built at once from the initial password_, because LoadFromFile and SaveToFile
  // dereference cipher_ without a test even if SetPassword is never called.
  const TDigest key = MD5DigestString(password_);
  cipher_ = GetDataEngine().CryptoInit(key.data(), key.size());
}

TConfiguration::~TConfiguration() = default;

// An empty log_ simply drops the message. Loading and saving call this with lock_ held, so a log
// procedure must not wait for another thread that needs the configuration.
void TConfiguration::Log(TLogCategory category, const std::string& message) {
  if (log_) log_(category, leConfiguration, message);
}

// Only stores the name; nothing is read until LoadFromFile. Relative directories are resolved
// against this file's folder, so a new name also changes where they point.
void TConfiguration::SetFileName(const std::string& fileName) {
  std::lock_guard lock(lock_);
  fileName_ = fileName;
}

// Takes no lock of its own; SaveToFile calls it with lock_ held.
std::string TConfiguration::BackupFileName() const {
  return ForceFileExt(fileName_, ".scf", ".scb");
}

// This password encrypts the file and has nothing to do with user logins. It must be set before
// LoadFromFile reads a file written with it. A file already on disk keeps its old key until the
// next save.
void TConfiguration::SetPassword(const std::string& password) {
  std::lock_guard lock(lock_);
  // Any difference, letter case included, is a different key.
  if (password == password_) return;
  const TDigest key = MD5DigestString(password);
  cipher_ = GetDataEngine().CryptoInit(key.data(), key.size());
  // Assigned last: if making the cipher throws, password_ and cipher_ still belong together.
  password_ = password;
}

// Takes effect when SetDefaults creates the administrator, so it belongs before LoadFromFile. An
// account that already exists keeps its stored hash, but CheckLogin and DefaultAdminPasswordInUse
// compare with the new value from now on.
void TConfiguration::SetDefaultAdminPassword(const std::string& password) {
  std::lock_guard lock(lock_);
  defaultAdminPassword_ = password;
}

bool TConfiguration::Modified() const { return modified_; }

// Called with lock_ held, after the change is complete in memory, because the save writes whatever
// the maps hold at that moment. SaveToFile logs its failures and does not pass them on, so the
// calling method still returns true and the change stays in memory.
void TConfiguration::Changed() {
  modified_ = true;
  SaveToFile();
}

// --- Defaults -----------------------------------------------------------------------------

void TConfiguration::AddDefaultAdministrator() {
  // Relies on the caller for lock_ and for the check that the account is not there yet.
  TConfigUser admin;
  admin.Name = DefaultAdminName;
  admin.DisplayName = DefaultAdminDisplayName;
  admin.Password = HashPassword(defaultAdminPassword_);
  admin.Description = DefaultAdminDescription;
  admin.IsAdministrator = true;
  admin.ConnectionLimit = 100;
  // Reading admin.Name beside std::move(admin) is fine in either order: std::move is only a cast,
  // and emplace takes the contents after both arguments are evaluated.
  users_.emplace(Key(admin.Name), std::move(admin));
}

// Fills settings and the administrator but neither marks nor saves a change. After a start without
// a file, nothing is written until the first real modification.
void TConfiguration::SetDefaults() {
  std::lock_guard lock(lock_);
  settings_.LoginsDenied = false;
  settings_.ConnectionLimit = 100;
  settings_.IdleTimeout = 300;
  settings_.SweepInterval = 30;
  settings_.DeadSessionLifetime = 43200;
  settings_.DeadSessionLimit = 64;
  settings_.WorkDirectory = GetTempDirectory();
  settings_.AllowedAddresses.push_back("*");
  // Existing users are left alone; an Admin account that is already there keeps its password and
  // rights.
  if (users_.find(Key(DefaultAdminName)) == users_.end()) AddDefaultAdministrator();
}

// Makes sure the work directory can be used, creating it if need be, and falls back to the
// temporary directory otherwise. Changed is not called, so the fallback reaches the file only with
// a later save.
void TConfiguration::CheckWorkDirectory() {
  std::lock_guard lock(lock_);
  const std::string full = FullPath(settings_.WorkDirectory);
  std::error_code ec;
  if (fs::is_directory(full, ec)) return;
  fs::create_directories(full, ec);
  if (ec || !fs::is_directory(full, ec)) settings_.WorkDirectory = GetTempDirectory();
}

// Turns a stored directory into an absolute path with forward slashes and one at the end. With the
// configuration file in /srv/db, "data\sales" becomes "/srv/db/data/sales/" and "..\data" becomes
// "/srv/data/". An absolute path is only normalised.
std::string TConfiguration::FullPath(const std::string& directory) const {
  std::string path = directory;
  // Directories of databases are stored with backslashes, which would be ordinary characters in a
  // file name here.
  std::replace(path.begin(), path.end(), '\\', '/');
  fs::path p(path);
  if (p.is_relative()) {
    // Relative directories are read against the configuration file's directory, never the
    // process's current directory.
    fs::path base = fs::path(fileName_).parent_path();
    if (base.empty() || base.is_relative()) base = fs::absolute(base);
    p = base / p;
  }
  // The normalisation works on the text alone: the directory need not exist, and symbolic links
  // are not followed.
  std::string full = p.lexically_normal().string();
  // The closing slash lets a caller append a file name directly.
  if (!full.empty() && full.back() != '/') full += '/';
  return full;
}

// --- File ---------------------------------------------------------------------------------

bool TConfiguration::LoadFromFile(std::string* reason) {
  std::lock_guard lock(lock_);
  TDataEngine& engine = GetDataEngine();
  try {
    bool exists = false;
    const std::string bytes = ReadWholeFile(fileName_, exists);
    if (!exists) {
      SetDefaults();
      modified_ = false;
      return true;
    }
    if (bytes.size() < 8) TBodyReader::Damaged("the file is too short");
    // The first 8 bytes are the version in plain form, so an unsupported file is recognised before
    // any decryption. It is copied out because the buffer need not be aligned for an int64_t.
    int64_t version;
    std::memcpy(&version, bytes.data(), 8);
    if (version < OldestReadableVersion || version > RemoteEngineVersion) {
      TBodyReader::Damaged("the file version " + std::to_string(version) + " is not supported");
    }
    // A separate, writable copy, because decryption works in place.
    std::vector<uint8_t> body(bytes.begin() + 8, bytes.end());
    // The steps of SaveToFile in reverse: decrypt, then decompress. A wrong file password has no
    // check of its own; it can show only as data that does not decompress or parse, and is then
    // handled like damage.
    engine.DecryptBuffer(*cipher_, body.data(), int64_t(body.size()));
    std::vector<uint8_t> plain = engine.DecompressBuffer(body.data(), body.size(),
                                                         MaxConfigBodySize);
    ReadBody(plain, version);
  } catch (const std::exception& e) {
    // Nothing of a damaged file is kept: the server starts on the defaults, whose administrator
    // must change the built-in password before anything else. The file itself is not written
    // until something changes, and then it is kept as the backup.
    users_.clear();
    // ReadBody stores nothing when it fails, so on a second load the maps would still hold the
    // previous configuration without these calls.
    databases_.clear();
    procedures_.clear();
    events_.clear();
    // Starts from fresh settings because SetDefaults appends "*" to the allowed addresses and does
    // not touch the blocked ones.
    settings_ = TConfigSettings{};
    SetDefaults();
    modified_ = false;
    const std::string why = std::string(SConfigurationDamaged) + " (" + fileName_ + ": " +
                            e.what() + ")";
    Log(lcError, SConfigurationDamaged);
    Log(lcError, why);
    if (reason != nullptr) *reason = why;
    return false;
  }
  modified_ = false;
  return true;
}

// Parses everything into local variables and assigns the members only at the end, so an exception
// midway leaves them as they were. The fields carry no tags: order and widths must follow
// WriteBody exactly. The version decides which fields exist; in a file of version 42000 users have
// a connection limit and procedures are present, but neither databases nor procedures have a
// description.
void TConfiguration::ReadBody(const std::vector<uint8_t>& body, int64_t version) {
  TBodyReader r(body);
  TConfigSettings s;
  // The allowed list comes first in the file; swapping the two would turn blocked addresses into
  // allowed ones.
  for (std::vector<std::string>* list : {&s.AllowedAddresses, &s.BlockedAddresses}) {
    const size_t n = r.Count(4);
    for (size_t i = 0; i < n; ++i) list->push_back(r.Text());
  }
  s.LoginsDenied = r.Get<uint8_t>() != 0;
  s.ConnectionLimit = r.Get<uint16_t>();
  s.IdleTimeout = r.Get<uint16_t>();
  s.SweepInterval = r.Get<uint16_t>();
  s.DeadSessionLifetime = r.Get<uint16_t>();
  s.DeadSessionLimit = r.Get<uint16_t>();
  s.WorkDirectory = r.Text();
  std::map<std::string, TConfigUser> users;
  // 17 is the smallest user in the oldest layout: four empty texts of 4 bytes and the
  // administrator byte. The connection limit is left out of it because files before 40900 lack
  // that field.
  for (size_t i = 0, n = r.Count(17); i < n; ++i) {
    TConfigUser u;
    u.Name = r.Text();
    u.DisplayName = r.Text();
    u.Password = r.Text();
    u.Description = r.Text();
    u.IsAdministrator = r.Get<uint8_t>() != 0;
    u.ConnectionLimit = version >= 40900 ? r.Get<uint16_t>() : 100;
    // A password an older writer kept as typed is hashed now and written back hashed.
    if (!IsPasswordHash(u.Password)) u.Password = HashPassword(u.Password);
    // Of two users whose names differ only in letter case, the first is kept.
    users.emplace(Key(u.Name), std::move(u));
  }
  std::map<std::string, TConfigDatabase> databases;
  // Two empty texts and the count of rights make 12 bytes; the description, present from 42200 on,
  // is not counted.
  for (size_t i = 0, n = r.Count(12); i < n; ++i) {
    TConfigDatabase d;
    d.Name = r.Text();
    if (version >= 42200) d.Description = r.Text();
    d.Directory = r.Text();
    ReadRights(r, d.Users);
    databases.emplace(Key(d.Name), std::move(d));
  }
  std::map<std::string, TConfigProcedure> procedures;
  // Up to and including 40400 the section is absent altogether, its count too. Reading a count
  // there would consume the one that belongs to the events.
  if (version > 40400) {
    // An empty name and a rights count, 4 bytes each.
    for (size_t i = 0, n = r.Count(8); i < n; ++i) {
      TConfigProcedure p;
      p.Name = r.Text();
      if (version >= 42300) p.Description = r.Text();
      ReadRights(r, p.Users);
      procedures.emplace(Key(p.Name), std::move(p));
    }
  }
  std::map<std::string, TConfigEvent> events;
  // 74 bytes is an event with both texts empty: 8 for their lengths, 1 for RunKind, 32 for four
  // doubles, 2 for Interval, 2 skipped, 19 for Days and Months together, 2 for MonthDay and
  // Weekday, and 8 for LastRun.
  for (size_t i = 0, n = r.Count(74); i < n; ++i) {
    TConfigEvent e;
    e.Name = r.Text();
    e.Description = r.Text();
    e.RunKind = r.Get<uint8_t>();
    e.StartDate = r.Get<double>();
    e.EndDate = r.Get<double>();
    e.StartTime = r.Get<double>();
    e.EndTime = r.Get<double>();
    e.Interval = r.Get<uint16_t>();
    (void)r.Get<uint16_t>();  // the Sunday and Monday flags again, read whole below
    r.Take(e.Days.data(), e.Days.size());
    e.MonthDay = r.Get<uint8_t>();
    e.Weekday = r.Get<uint8_t>();
    r.Take(e.Months.data(), e.Months.size());
    e.LastRun = r.Get<double>();
    events.emplace(Key(e.Name), std::move(e));
  }
  // Nothing below reads the file any more, so the whole configuration changes over together.
  settings_ = std::move(s);
  users_ = std::move(users);
  databases_ = std::move(databases);
  procedures_ = std::move(procedures);
  events_ = std::move(events);
}

// Always writes the newest layout, without version tests, since SaveToFile stamps the file with
// RemoteEngineVersion. A field added here needs its counterpart at the same place in ReadBody,
// behind a version test so that older files stay readable. The caller holds lock_.
std::vector<uint8_t> TConfiguration::WriteBody() const {
  TBodyWriter w;
  for (const std::vector<std::string>* list : {&settings_.AllowedAddresses,
                                               &settings_.BlockedAddresses}) {
    w.Put<int32_t>(int32_t(list->size()));
    for (const std::string& a : *list) w.Text(a);
  }
  w.Put<uint8_t>(settings_.LoginsDenied ? 1 : 0);
  w.Put<uint16_t>(settings_.ConnectionLimit);
  w.Put<uint16_t>(settings_.IdleTimeout);
  w.Put<uint16_t>(settings_.SweepInterval);
  w.Put<uint16_t>(settings_.DeadSessionLifetime);
  w.Put<uint16_t>(settings_.DeadSessionLimit);
  w.Text(settings_.WorkDirectory);
  w.Put<int32_t>(int32_t(users_.size()));
  // ConnectionCount is not written: it describes open connections and means nothing after a
  // restart.
  for (const auto& [key, u] : users_) {
    w.Text(u.Name);
    w.Text(u.DisplayName);
    w.Text(u.Password);
    w.Text(u.Description);
    w.Put<uint8_t>(u.IsAdministrator ? 1 : 0);
    w.Put<uint16_t>(u.ConnectionLimit);
  }
  w.Put<int32_t>(int32_t(databases_.size()));
  for (const auto& [key, d] : databases_) {
    w.Text(d.Name);
    w.Text(d.Description);
    w.Text(d.Directory);
    WriteRights(w, d.Users);
  }
  w.Put<int32_t>(int32_t(procedures_.size()));
  for (const auto& [key, p] : procedures_) {
    w.Text(p.Name);
    w.Text(p.Description);
    WriteRights(w, p.Users);
  }
  w.Put<int32_t>(int32_t(events_.size()));
  // Running and PendingRun are left out, as they belong to a run in progress.
  for (const auto& [key, e] : events_) {
    w.Text(e.Name);
    w.Text(e.Description);
    w.Put<uint8_t>(e.RunKind);
    w.Put<double>(e.StartDate);
    w.Put<double>(e.EndDate);
    w.Put<double>(e.StartTime);
    w.Put<double>(e.EndTime);
    w.Put<uint16_t>(e.Interval);
    // The first two day flags are written twice because ReadBody skips two bytes before it reads
    // the full set.
    w.Bytes(e.Days.data(), 2);
    w.Bytes(e.Days.data(), e.Days.size());
    w.Put<uint8_t>(e.MonthDay);
    w.Put<uint8_t>(e.Weekday);
    w.Bytes(e.Months.data(), e.Months.size());
    w.Put<double>(e.LastRun);
  }
  return std::move(w.Result());
}

// Does nothing unless a change was marked. Errors end here as a log entry and never reach the
// caller.
void TConfiguration::SaveToFile() {
  std::lock_guard lock(lock_);
  if (!modified_) return;
  TDataEngine& engine = GetDataEngine();
  try {
    std::error_code ec;
    if (fs::exists(fileName_, ec)) {
      // The previous file is copied before anything is replaced. If the copy fails the save is
      // given up, so the only good file is not overwritten without a backup.
      fs::copy_file(fileName_, BackupFileName(), fs::copy_options::overwrite_existing, ec);
      if (ec) throw std::runtime_error(BackupFileName() + ": " + ec.message());
    }
    const std::vector<uint8_t> body = WriteBody();
    // Compression has to come before encryption, because encrypted data hardly compresses.
    std::vector<uint8_t> packed = engine.CompressBuffer(body.data(), body.size(), 9);
    engine.EncryptBuffer(*cipher_, packed.data(), int64_t(packed.size()));
    // The version goes in front unencrypted, where LoadFromFile reads it first.
    std::vector<uint8_t> file(8);
    const int64_t version = RemoteEngineVersion;
    std::memcpy(file.data(), &version, 8);
    file.insert(file.end(), packed.begin(), packed.end());
    WriteFileAtomically(fileName_, file);
  } catch (const std::exception& e) {
    Log(lcError, std::string("Server could not save configuration file to disk - ") + e.what());
  }
}

// --- Addresses and users ------------------------------------------------------------------

bool TConfiguration::IsAddressAllowed(const std::string& address) {
  // A blocked pattern outweighs an allowed one: with "*" allowed and one address blocked, that
  // address alone is refused. An empty allowed list refuses everybody.
  std::lock_guard lock(lock_);
  auto matches = [&](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& pattern) {
      return WildcardMatch(address, pattern, false, false, "");
    });
  };
  return matches(settings_.AllowedAddresses) && !matches(settings_.BlockedAddresses);
}

// Copies what it needs under lock_, then does the slow check without it. `wait` is handed on to
// VerifyPassword; when that returns without having checked the password, the result is Abandoned,
// which says nothing about whether it was right.
TLoginResult TConfiguration::CheckLogin(const std::string& user, const std::string& password,
                                        const TDerivationWait& wait) {
  std::string stored;
  std::string builtIn;
  {
    std::lock_guard lock(lock_);
    const auto it = users_.find(Key(user));
    if (it != users_.end()) stored = it->second.Password;
    builtIn = defaultAdminPassword_;
  }
  // The hash is checked outside the lock: a stream of wrong passwords must not hold up every
  // other reader of the configuration. An unknown user costs the same work as a known one, so
  // that user names cannot be told apart by the time a refusal takes.
  const bool known = !stored.empty();
  bool checked = false;
  const bool match = VerifyPassword(known ? stored : UnknownUserHash(), password, wait, &checked);
  // Must come before the test of `match`, which has no meaning if nothing was checked.
  if (!checked) return TLoginResult::Abandoned;
  if (!known || !match) return TLoginResult::Rejected;
  // The built-in password is known to everyone who has the program: it opens nothing but the
  // change of itself.
  if (password == builtIn) return TLoginResult::MustChangePassword;
  return TLoginResult::Accepted;
}

bool TConfiguration::IsDefaultAdminPassword(const std::string& password) {
  std::lock_guard lock(lock_);
  return password == defaultAdminPassword_;
}

// Looks only at the Admin account: false if it was deleted, whatever passwords other users have.
// As in CheckLogin, the hash is verified after lock_ is released.
bool TConfiguration::DefaultAdminPasswordInUse() {
  std::string stored;
  std::string builtIn;
  {
    std::lock_guard lock(lock_);
    const auto it = users_.find(Key(DefaultAdminName));
    if (it == users_.end()) return false;
    stored = it->second.Password;
    builtIn = defaultAdminPassword_;
  }
  return VerifyPassword(stored, builtIn);
}

bool TConfiguration::IsAdministrator(const std::string& user) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(user));
  return it != users_.end() && it->second.IsAdministrator;
}

// Counts a connection if the limit leaves room. With a limit of 100, the count goes from 99 to
// 100, and the next attempt fails because 101 > 100; a limit of 0 admits nobody. Each true needs
// one later RemoveUserConnection. Changed is not called, as the count is not stored.
bool TConfiguration::AddUserConnection(const std::string& user) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(user));
  if (it == users_.end() || it->second.ConnectionCount + 1 > it->second.ConnectionLimit) {
    return false;
  }
  ++it->second.ConnectionCount;
  return true;
}

void TConfiguration::RemoveUserConnection(const std::string& user) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(user));
  // The test for a positive count keeps it from wrapping below zero, for instance when the user
  // was deleted and added again while a connection was open.
  if (it != users_.end() && it->second.ConnectionCount > 0) --it->second.ConnectionCount;
}

uint16_t TConfiguration::UserConnectionCount(const std::string& user) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(user));
  return it == users_.end() ? 0 : it->second.ConnectionCount;
}

// Sorted by the upper-case key but returned in the spelling given when the user was added.
std::vector<std::string> TConfiguration::GetUserNames() {
  std::lock_guard lock(lock_);
  std::vector<std::string> names;
  for (const auto& [key, u] : users_) names.push_back(u.Name);
  return names;
}

// False means the name is taken, in whatever letter case. Texts are cut to 255 as in the file, so
// that memory and a later load agree.
bool TConfiguration::AddUser(const std::string& name, const std::string& password,
                             const std::string& description, bool administrator,
                             uint16_t connectionLimit) {
  std::lock_guard lock(lock_);
  if (users_.count(Key(name)) != 0) return false;
  TConfigUser u;
  u.Name = name.substr(0, 255);
  u.Password = HashPassword(password);
  u.Description = description.substr(0, 255);
  u.IsAdministrator = administrator;
  u.ConnectionLimit = connectionLimit;
  users_.emplace(Key(u.Name), std::move(u));
  Changed();
  return true;
}

// The name only finds the user and cannot be changed here. DisplayName and the count of open
// connections stay; a lowered limit closes nothing and only affects new connections.
bool TConfiguration::ModifyUser(const std::string& name, const std::string& password,
                                const std::string& description, bool administrator,
                                uint16_t connectionLimit) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(name));
  if (it == users_.end()) return false;
  // A client that read the user (whose password travels empty) and sends it back unchanged
  // keeps the stored password; only a password given replaces it.
  if (!password.empty()) it->second.Password = HashPassword(password);
  it->second.Description = description.substr(0, 255);
  it->second.IsAdministrator = administrator;
  it->second.ConnectionLimit = connectionLimit;
  Changed();
  return true;
}

// Unlike ModifyUser, this stores whatever it is given, so an empty password is hashed too and does
// not mean "keep the old one".
bool TConfiguration::SetPasswordOfUser(const std::string& name, const std::string& password) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(name));
  if (it == users_.end()) return false;
  it->second.Password = HashPassword(password);
  Changed();
  return true;
}

bool TConfiguration::DeleteUser(const std::string& name) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(name));
  if (it == users_.end()) return false;
  users_.erase(it);
  // A later user of the same name must not inherit the rights of the deleted one.
  for (auto& [key, d] : databases_) d.Users.erase(Key(name));
  // Only entries under exactly this name go; entries that match the name as a pattern remain in
  // both maps.
  for (auto& [key, p] : procedures_) p.Users.erase(Key(name));
  Changed();
  return true;
}

// Hands out no password, not even its hash. The outputs are untouched when the user is unknown.
bool TConfiguration::GetUser(const std::string& name, std::string& description,
                             bool& administrator, uint16_t& connectionLimit) {
  std::lock_guard lock(lock_);
  const auto it = users_.find(Key(name));
  if (it == users_.end()) return false;
  description = it->second.Description;
  administrator = it->second.IsAdministrator;
  connectionLimit = it->second.ConnectionLimit;
  return true;
}

// --- Databases ----------------------------------------------------------------------------

namespace {

// The names of a list in order; with the filter, for a user who is no administrator, only those
// whose rights for the user have bit 0.
template <class TList>
std::vector<std::string> VisibleNames(const TList& list, const std::string& user, bool filter,
                                      bool administrator) {
  std::vector<std::string> names;
  for (const auto& [key, entry] : list) {
    // Rights of 5 (binary 101) have bit 0 and show the entry; rights of 6 (binary 110) do not.
    if (!filter || administrator || (MatchRights(entry.Users, user) & 1) != 0) {
      names.push_back(entry.Name);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> TConfiguration::GetDatabaseNames(const std::string& user, bool filter) {
  // Without `filter` every name is listed, whoever the user is. IsAdministrator takes lock_ a
  // second time on this thread.
  std::lock_guard lock(lock_);
  return VisibleNames(databases_, user, filter, IsAdministrator(user));
}

// Accepts a blank directory without touching the disk. Any other is created if it does not exist,
// so a true result can leave new folders behind.
bool TConfiguration::AcceptDirectory(const std::string& directory) {
  if (Trim(directory).empty()) return true;
  std::error_code ec;
  const std::string full = FullPath(directory);
  if (fs::is_directory(full, ec)) return true;
  fs::create_directories(full, ec);
  return !ec && fs::is_directory(full, ec);
}

// `directoryFailed` separates the two reasons for false: set, the directory could not be used;
// clear, the name is already taken.
bool TConfiguration::AddDatabase(const std::string& name, const std::string& description,
                                 const std::string& directory, bool& directoryFailed) {
  std::lock_guard lock(lock_);
  directoryFailed = false;
  if (databases_.count(Key(name)) != 0) return false;
  // Comes after the test for a duplicate, so that a refused name creates no folders.
  if (!AcceptDirectory(directory)) {
    directoryFailed = true;
    return false;
  }
  TConfigDatabase d;
  d.Name = name.substr(0, 255);
  d.Description = description.substr(0, 255);
  // Stored with backslashes and as given, relative or not; FullPath converts and resolves it at
  // each use.
  d.Directory = SlashesToBackslashes(directory).substr(0, 255);
  databases_.emplace(Key(d.Name), std::move(d));
  Changed();
  return true;
}

bool TConfiguration::ModifyDatabase(const std::string& name, const std::string& description,
                                    const std::string& directory, bool& directoryFailed) {
  std::lock_guard lock(lock_);
  directoryFailed = false;
  const auto it = databases_.find(Key(name));
  if (it == databases_.end()) return false;
  // Checked before the first assignment, so a refused directory leaves the database as it was.
  if (!AcceptDirectory(directory)) {
    directoryFailed = true;
    return false;
  }
  it->second.Description = description.substr(0, 255);
  it->second.Directory = SlashesToBackslashes(directory).substr(0, 255);
  Changed();
  return true;
}

bool TConfiguration::DeleteDatabase(const std::string& name) {
  std::lock_guard lock(lock_);
  if (databases_.erase(Key(name)) == 0) return false;
  Changed();
  return true;
}

bool TConfiguration::DatabaseExists(const std::string& name) {
  std::lock_guard lock(lock_);
  return databases_.count(Key(name)) != 0;
}

bool TConfiguration::GetDatabase(const std::string& name, std::string& description,
                                 std::string& directory) {
  std::lock_guard lock(lock_);
  const auto it = databases_.find(Key(name));
  if (it == databases_.end()) return false;
  description = it->second.Description;
  directory = it->second.Directory;
  return true;
}

// An unknown database and one the user may not open give the same false, with `directory`
// untouched. On success it is the resolved path, unlike the stored text that GetDatabase returns.
bool TConfiguration::GetDatabaseDirectory(const std::string& user, const std::string& database,
                                          std::string& directory) {
  std::lock_guard lock(lock_);
  const auto it = databases_.find(Key(database));
  if (it == databases_.end()) return false;
  if (!IsAdministrator(user) && (MatchRights(it->second.Users, user) & 1) == 0) return false;
  directory = FullPath(it->second.Directory);
  return true;
}

uint32_t TConfiguration::GetDatabaseRights(const std::string& user, const std::string& database) {
  std::lock_guard lock(lock_);
  // Tested before the lookup: an administrator gets all rights even for a name that does not
  // exist, so this is no test of existence.
  if (IsAdministrator(user)) return AllDatabaseRights;
  const auto it = databases_.find(Key(database));
  return it == databases_.end() ? 0 : MatchRights(it->second.Users, user);
}

bool TConfiguration::AddDatabaseUser(const std::string& database, const std::string& user,
                                     uint32_t rights) {
  std::lock_guard lock(lock_);
  if (!AddEntryUser(databases_, database, user, rights)) return false;
  Changed();
  return true;
}

bool TConfiguration::ModifyDatabaseUser(const std::string& database, const std::string& user,
                                        uint32_t rights) {
  std::lock_guard lock(lock_);
  auto* entry = FindEntryUser(databases_, database, user);
  if (entry == nullptr) return false;
  // Writes through the pointer straight into the map, which is why lock_ stays held until after
  // Changed.
  entry->second = rights;
  Changed();
  return true;
}

bool TConfiguration::DeleteDatabaseUser(const std::string& database, const std::string& user) {
  std::lock_guard lock(lock_);
  if (!DeleteEntryUser(databases_, database, user)) return false;
  Changed();
  return true;
}

bool TConfiguration::GetDatabaseUser(const std::string& database, const std::string& user,
                                     uint32_t& rights) {
  std::lock_guard lock(lock_);
  const auto* entry = FindEntryUser(databases_, database, user);
  if (entry == nullptr) return false;
  rights = entry->second;
  return true;
}

bool TConfiguration::GetDatabaseUserNames(const std::string& database,
                                          std::vector<std::string>& names) {
  std::lock_guard lock(lock_);
  return GetEntryUserNames(databases_, database, names);
}

// --- Procedures ---------------------------------------------------------------------------

std::vector<std::string> TConfiguration::GetProcedureNames(const std::string& user, bool filter) {
  std::lock_guard lock(lock_);
  return VisibleNames(procedures_, user, filter, IsAdministrator(user));
}

bool TConfiguration::AddProcedure(const std::string& name, const std::string& description) {
  std::lock_guard lock(lock_);
  if (procedures_.count(Key(name)) != 0) return false;
  TConfigProcedure p;
  p.Name = name.substr(0, 255);
  p.Description = description.substr(0, 255);
  procedures_.emplace(Key(p.Name), std::move(p));
  Changed();
  return true;
}

bool TConfiguration::ModifyProcedure(const std::string& name, const std::string& description) {
  std::lock_guard lock(lock_);
  const auto it = procedures_.find(Key(name));
  if (it == procedures_.end()) return false;
  it->second.Description = description.substr(0, 255);
  Changed();
  return true;
}

bool TConfiguration::DeleteProcedure(const std::string& name) {
  std::lock_guard lock(lock_);
  if (procedures_.erase(Key(name)) == 0) return false;
  Changed();
  return true;
}

bool TConfiguration::CanExecuteProcedure(const std::string& user, const std::string& procedure) {
  std::lock_guard lock(lock_);
  const auto it = procedures_.find(Key(procedure));
  // Comes before the administrator test, so a procedure that does not exist is refused to
  // administrators as well.
  if (it == procedures_.end()) return false;
  return IsAdministrator(user) || (MatchRights(it->second.Users, user) & 1) != 0;
}

bool TConfiguration::AddProcedureUser(const std::string& procedure, const std::string& user,
                                      uint32_t rights) {
  std::lock_guard lock(lock_);
  if (!AddEntryUser(procedures_, procedure, user, rights)) return false;
  Changed();
  return true;
}

bool TConfiguration::ModifyProcedureUser(const std::string& procedure, const std::string& user,
                                         uint32_t rights) {
  std::lock_guard lock(lock_);
  auto* entry = FindEntryUser(procedures_, procedure, user);
  if (entry == nullptr) return false;
  entry->second = rights;
  Changed();
  return true;
}

bool TConfiguration::DeleteProcedureUser(const std::string& procedure, const std::string& user) {
  std::lock_guard lock(lock_);
  if (!DeleteEntryUser(procedures_, procedure, user)) return false;
  Changed();
  return true;
}

bool TConfiguration::GetProcedureUser(const std::string& procedure, const std::string& user,
                                      uint32_t& rights) {
  std::lock_guard lock(lock_);
  const auto* entry = FindEntryUser(procedures_, procedure, user);
  if (entry == nullptr) return false;
  rights = entry->second;
  return true;
}

bool TConfiguration::GetProcedureUserNames(const std::string& procedure,
                                           std::vector<std::string>& names) {
  std::lock_guard lock(lock_);
  return GetEntryUserNames(procedures_, procedure, names);
}

bool TConfiguration::GetProcedure(const std::string& name, std::string& description) {
  std::lock_guard lock(lock_);
  const auto it = procedures_.find(Key(name));
  if (it == procedures_.end()) return false;
  description = it->second.Description;
  return true;
}

bool TConfiguration::ProcedureExists(const std::string& name) {
  std::lock_guard lock(lock_);
  return procedures_.count(Key(name)) != 0;
}

// --- Events -------------------------------------------------------------------------------

std::vector<std::string> TConfiguration::GetEventNames() {
  std::lock_guard lock(lock_);
  std::vector<std::string> names;
  for (const auto& [key, e] : events_) names.push_back(e.Name);
  return names;
}

// The run state in `event` is ignored: a new event starts as never run and not running, whatever
// the caller filled in.
bool TConfiguration::AddEvent(const TConfigEvent& event) {
  std::lock_guard lock(lock_);
  if (events_.count(Key(event.Name)) != 0) return false;
  TConfigEvent e = event;
  e.Name = e.Name.substr(0, 255);
  e.Description = e.Description.substr(0, 255);
  e.LastRun = 0;
  e.Running = false;
  e.PendingRun = 0;
  events_.emplace(Key(e.Name), std::move(e));
  Changed();
  return true;
}

bool TConfiguration::ModifyEvent(const TConfigEvent& event) {
  std::lock_guard lock(lock_);
  const auto it = events_.find(Key(event.Name));
  if (it == events_.end()) return false;
  TConfigEvent e = event;
  // The stored spelling of the name and the run state are carried over. Otherwise an edit during a
  // run would clear Running and let StartEventRun start the event a second time.
  e.Name = it->second.Name;
  e.Description = e.Description.substr(0, 255);
  e.LastRun = it->second.LastRun;
  e.Running = it->second.Running;
  e.PendingRun = it->second.PendingRun;
  it->second = std::move(e);
  Changed();
  return true;
}

bool TConfiguration::DeleteEvent(const std::string& name) {
  std::lock_guard lock(lock_);
  if (events_.erase(Key(name)) == 0) return false;
  Changed();
  return true;
}

bool TConfiguration::GetEvent(const std::string& name, TConfigEvent& event) {
  std::lock_guard lock(lock_);
  const auto it = events_.find(Key(name));
  if (it == events_.end()) return false;
  event = it->second;
  return true;
}

// Testing and setting Running under one lock means that only one caller gets true until
// EndEventRun. PendingRun is fixed at the start, for SetEventLastRun to use later. Nothing is
// saved, so a restart forgets the claim.
bool TConfiguration::StartEventRun(const std::string& name, double now) {
  std::lock_guard lock(lock_);
  const auto it = events_.find(Key(name));
  if (it == events_.end() || it->second.Running) return false;
  it->second.Running = true;
  it->second.PendingRun = PendingRunOf(it->second, now);
  return true;
}

// Gives the event free again without touching LastRun, so a run that ends without SetEventLastRun
// is not recorded. An event deleted meanwhile is ignored.
void TConfiguration::EndEventRun(const std::string& name) {
  std::lock_guard lock(lock_);
  const auto it = events_.find(Key(name));
  if (it != events_.end()) it->second.Running = false;
}

void TConfiguration::SetEventLastRun(const std::string& name) {
  std::lock_guard lock(lock_);
  const auto it = events_.find(Key(name));
  if (it == events_.end()) return;
  // Records the value worked out when the run started, not the time it finished. It must be called
  // before the next StartEventRun, which overwrites PendingRun.
  it->second.LastRun = it->second.PendingRun;
  Changed();
}

// --- Settings -----------------------------------------------------------------------------

TConfigSettings TConfiguration::GetSettings() {
  // Returns a copy, so the caller sees one consistent state and may edit it without the lock.
  std::lock_guard lock(lock_);
  return settings_;
}

// Replaces all settings at once: a caller who wants to change one should start from GetSettings,
// or the others are lost. The work directory is neither created nor checked here;
// CheckWorkDirectory does that.
void TConfiguration::ModifySettings(const TConfigSettings& settings) {
  std::lock_guard lock(lock_);
  settings_ = settings;
  settings_.WorkDirectory = settings_.WorkDirectory.substr(0, 255);
  Changed();
}

std::string TConfiguration::WorkDirectoryPath() {
  std::lock_guard lock(lock_);
  return FullPath(settings_.WorkDirectory);
}

uint16_t TConfiguration::IdleTimeout() {
  std::lock_guard lock(lock_);
  return settings_.IdleTimeout;
}

}  // namespace tb
