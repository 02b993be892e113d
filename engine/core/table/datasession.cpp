// Engine sessions and table passwords (datasession.h).
#include "engine/core/table/datasession.h"

#include <algorithm>
#include <cstring>

#include "engine/core/table/datadirectory.h"
#include "engine/storage/convert/pathnames.h"
#include "platform/os/osinfo.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr size_t kMaxPasswordLength = 255;
constexpr size_t kMaxDatabaseNameLength = 60;

// Paths of two databases are the same directory when their keys (trimmed, every separator a
// backslash) are equal without regard to case.
std::string PathKey(const std::string& path) { return SlashesToBackslashes(Trim(path)); }

}  // namespace

// --- TDataPassword ---------------------------------------------------------------------------

TDataPassword::~TDataPassword() = default;

void TDataPassword::SetPassword(const std::string& text) {
  std::string stored = text.substr(0, kMaxPasswordLength);
  const TDigest digest = MD5DigestString(stored);
  // Made before anything changes, so that a failing set-up leaves the object as it was.
  std::unique_ptr<TCipherContext> cipher = GetDataEngine().CryptoInit(digest.data(), digest.size());
  text_ = std::move(stored);
  digest_ = digest;
  ownedCipher_ = std::move(cipher);
  cipher_ = ownedCipher_.get();
}

bool TDataPassword::MatchesDigest(const TDigest& stored) {
  if (cipher_ == nullptr) return false;
  TDigest copy = stored;
  GetDataEngine().DecryptBuffer(*cipher_, copy.data(), static_cast<int64_t>(copy.size()));
  return copy == digest_;
}

TDigest TDataPassword::PasswordCheck() {
  TDigest check{};
  if (cipher_ == nullptr) return check;
  check = digest_;
  GetDataEngine().EncryptBuffer(*cipher_, check.data(), static_cast<int64_t>(check.size()));
  return check;
}

void TDataPassword::Assign(const TDataPassword& other) {
  if (&other == this) return;
  text_ = other.text_;
  digest_ = other.digest_;
  ownedCipher_.reset();
  cipher_ = other.cipher_;
}

// --- TDataSession: life cycle and settings ---------------------------------------------------

TDataSession::TDataSession(TDataEngine& engine) : engine_(engine) {}

TDataSession::~TDataSession() {
  CloseAllDatabases();
  // Tables that borrowed cipher contexts are gone with their databases.
  passwords_.clear();
  removedPasswords_.clear();
  TriggerSession.reset();
}

uint16_t TDataSession::GetProgressStep() const {
  return progressSteps_ == 0 ? 100 : static_cast<uint16_t>(100 / progressSteps_);
}

void TDataSession::SetPrivateDir(const std::string& directory) {
  // Empty means "no directory of the caller's": back to this process's own (never the current
  // directory, which temporary tables of several processes would share).
  if (Trim(directory).empty()) {
    privateDir_.clear();
    privateDirResolved_ = false;
    return;
  }
  privateDir_ = AddTrailingBackslash(Trim(directory));
  privateDirResolved_ = true;
}

std::string TDataSession::GetPrivateDir() const {
  if (!privateDirResolved_) {
    // This process's own directory, so that temporary tables of two processes never meet.
    privateDir_ = GetProcessTempDirectory();
    if (privateDir_.empty()) privateDir_ = GetTempDirectory();
    privateDirResolved_ = true;
  }
  if (!privateDir_.empty()) return privateDir_;
  return AddTrailingBackslash(Trim(GetCurrentDirectoryStr()));
}

void TDataSession::SetLocalContext(bool value) {
  if (value == localContext_) return;
  localContext_ = value;
  if (value) {
    savedOnPassword_ = OnPassword;
  } else {
    OnPassword = std::move(savedOnPassword_);
    savedOnPassword_ = nullptr;
  }
}

void TDataSession::RaiseRemote() const {
  // Nothing here sends requests for a remote session itself.
  engine_.RaiseError(TABRA_REMOTECONNECT);
}

TSessionRemote& TDataSession::CheckedRemoteLink() const {
  if (remoteLink_ == nullptr) RaiseRemote();
  return *remoteLink_;
}

// --- Passwords -------------------------------------------------------------------------------

void TDataSession::AddPassword(const std::string& text) {
  if (text.empty() || HasPassword(text)) return;
  // The server's session opens the tables; this one keeps the list the same.
  if (remote_) CheckedRemoteLink().AddPassword(text);
  auto removed = std::find_if(removedPasswords_.begin(), removedPasswords_.end(),
                              [&](const auto& p) { return p->SameText(text); });
  if (removed != removedPasswords_.end()) {
    // The same object again: tables still holding copies keep a valid cipher.
    passwords_.push_back(std::move(*removed));
    removedPasswords_.erase(removed);
    return;
  }
  auto password = std::make_unique<TDataPassword>(this);
  password->SetPassword(text);
  passwords_.push_back(std::move(password));
}

void TDataSession::RemovePassword(const std::string& text) {
  auto it = std::find_if(passwords_.begin(), passwords_.end(),
                         [&](const auto& p) { return p->SameText(text); });
  if (it == passwords_.end()) return;
  if (remote_) CheckedRemoteLink().RemovePassword(text);
  removedPasswords_.push_back(std::move(*it));
  passwords_.erase(it);
}

void TDataSession::RemoveAllPasswords() {
  if (remote_) CheckedRemoteLink().RemoveAllPasswords();
  while (!passwords_.empty()) {
    removedPasswords_.push_back(std::move(passwords_.back()));
    passwords_.pop_back();
  }
}

TDataPassword* TDataSession::FindPassword(const std::string& text) const {
  for (const auto& p : passwords_) {
    if (p->SameText(text)) return p.get();
  }
  return nullptr;
}

TDataPassword* TDataSession::FindPasswordByDigest(const TDigest& stored) const {
  for (const auto& p : passwords_) {
    if (p->MatchesDigest(stored)) return p.get();
  }
  return nullptr;
}

bool TDataSession::DoPassword() { return OnPassword ? OnPassword(*this) : false; }

// --- Databases -------------------------------------------------------------------------------

TDataDirectory* TDataSession::OpenDatabase(const std::string& name, const std::string& directory,
                                           bool matchName, bool localOnly,
                                           bool keepTablesOpen) {
  if (remote_ && !localOnly) return OpenRemoteDatabase(name, keepTablesOpen);
  // Statements open their database by name each time: the trimmed forms are made once here,
  // not once per use and per database compared.
  const std::string trimmedName = Trim(name);
  const std::string trimmedDirectory = Trim(directory);
  std::string path;
  if (CompareTextShort(trimmedName, "Memory") == 0) {
    path = trimmedDirectory.empty() ? std::string() : AddTrailingBackslash(trimmedDirectory);
  } else {
    path = AddTrailingBackslash(trimmedDirectory.empty() ? Trim(GetCurrentDirectoryStr())
                                                         : trimmedDirectory);
  }
  const std::string wantedPath = PathKey(path);
  for (const auto& db : databases_) {
    if (CompareTextShort(PathKey(db->Path()), wantedPath) != 0) continue;
    if (matchName && CompareTextShort(Trim(db->Name()), trimmedName) != 0) continue;
    ++db->UseCount;
    return db.get();
  }
  auto db = std::make_unique<TDataDirectory>(*this, path, name.substr(0, kMaxDatabaseNameLength));
  db->UseCount = 1;
  db->KeepTablesOpen = keepTablesOpen;
  databases_.push_back(std::move(db));
  return databases_.back().get();
}

TDataDirectory* TDataSession::OpenRemoteDatabase(const std::string& name, bool keepTablesOpen) {
  TSessionRemote& link = CheckedRemoteLink();
  const std::string trimmedName = Trim(name);
  for (const auto& db : databases_) {
    if (CompareTextShort(Trim(db->Name()), trimmedName) != 0) continue;
    ++db->UseCount;
    return db.get();
  }
  bool noLocks = false;
  const uint32_t handle = link.OpenDatabase(trimmedName, keepTablesOpen, noLocks);
  auto db = std::make_unique<TDataDirectory>(*this, std::string(),
                                             name.substr(0, kMaxDatabaseNameLength));
  db->AttachRemote(handle, noLocks);
  db->UseCount = 1;
  db->KeepTablesOpen = keepTablesOpen;
  databases_.push_back(std::move(db));
  return databases_.back().get();
}

void TDataSession::CloseDatabase(TDataDirectory* database, bool noRequest) {
  auto it = std::find_if(databases_.begin(), databases_.end(),
                         [database](const auto& db) { return db.get() == database; });
  if (it == databases_.end() || (*it)->UseCount == 0) return;
  if (--(*it)->UseCount > 0) return;
  // Out of the list before it is destroyed, so that its destructor sees a consistent session.
  std::unique_ptr<TDataDirectory> doomed = std::move(*it);
  databases_.erase(it);
  const uint32_t remoteHandle = doomed->RemoteHandle();
  doomed.reset();
  // The server closes it too (it also closes whatever the session leaves open when it goes).
  if (remote_ && !noRequest && remoteLink_ != nullptr && remoteHandle != 0)
    remoteLink_->CloseDatabase(remoteHandle);
}

void TDataSession::CloseAllDatabases() {
  while (!databases_.empty()) {
    std::unique_ptr<TDataDirectory> doomed = std::move(databases_.back());
    databases_.pop_back();
    doomed.reset();
  }
}

}  // namespace tb
