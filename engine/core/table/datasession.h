// Engine sessions and their table passwords.
//
// A TDataSession is the unit of work of one client of the engine: it owns the databases it has
// opened (TDataDirectory, datadirectory.h), the table passwords it knows, its private directory
// for temporary tables, and its progress and record-lock settings. The engine object keeps every
// session in its session list and owns it (TDataEngine::AddSession / FreeSession).
//
// A TDataPassword is one password: its text, the MD5 digest of the text and a cipher context
// keyed with that digest. An encrypted table stores its password check (the digest enciphered
// with the password's own cipher), so only the right password deciphers the check back to its
// own digest (MatchesDigest). A table opened with a password keeps a copy made by Assign, which
// borrows the cipher context of the session's password object; that is why passwords removed
// from a session stay alive, on the removed list, until the session is destroyed.
//
// A remote session (every operation a request to a database server) works through the link the
// client layer installs (remotelink.h): its databases open on the server, and a remote session
// without a link raises 11280 for anything that would send a request. The table passwords of a
// remote session go to the server's session as they are added and removed here.
//
// Threading: a session, with its databases, table objects and cursors, is used by one thread at
// a time (the thread of the client that owns it); none of its operations takes a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/table/remotelink.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

class TDataDirectory;
class TDataSession;

class TDataPassword {
public:
  explicit TDataPassword(TDataSession* session) : session_(session) {}
  // Releases the cipher context when this object owns it (never a borrowed one).
  ~TDataPassword();
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // Stores the text (at most 255 characters), its MD5 digest and a cipher context keyed with
  // the 16-byte digest (TDataEngine::CryptoInit, which may be a hook's own and may fail; the
  // object is then unchanged and the error propagates).
  void SetPassword(const std::string& text);
  // Deciphers a copy of the 16 stored bytes (two whole blocks) with this password's cipher and
  // compares the result with this password's digest. False while the password holds no cipher.
  bool MatchesDigest(const TDigest& stored);
  // The check a table encrypted with this password stores: the digest enciphered with the
  // password's own cipher. 16 zero bytes while the password holds no cipher.
  TDigest PasswordCheck();
  // Exact (case-sensitive) comparison of the texts.
  bool SameText(const std::string& text) const { return text_ == text; }
  // Copies text, digest and the other's cipher context, which stays the other's: it must outlive
  // this copy (the session keeps removed passwords alive for that).
  void Assign(const TDataPassword& other);

  TDataSession* Session() const { return session_; }
  const std::string& Text() const { return text_; }
  const TDigest& Digest() const { return digest_; }
  // The cipher keyed with the digest; nil before SetPassword or Assign.
  TCipherContext* CipherContext() const { return cipher_; }
  // True when the context belongs to this object (released with it), False when borrowed.
  bool OwnsCipher() const { return ownedCipher_ != nullptr; }

private:
  TDataSession* session_;
  std::string text_;
  TDigest digest_{};
  std::unique_ptr<TCipherContext> ownedCipher_;  // set by SetPassword; nil for a copy
  TCipherContext* cipher_ = nullptr;             // ownedCipher_ or the borrowed one
};

// Lock protocols of record editing.
enum TLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

class TDataSession : public TSessionBase {
public:
  // Asked when a table needs a password the session does not hold. The handler may add
  // passwords (AddPassword) and returns True to have the lookup tried again, False to give up.
  using TPasswordHook = std::function<bool(TDataSession& session)>;

  // A session with the defaults. Use TDataEngine::AddSession to hand it to the engine.
  explicit TDataSession(TDataEngine& engine);
  // Closes and frees every database (each rolls back its transaction), then frees every
  // password, active and removed.
  ~TDataSession() override;
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine& Engine() const { return engine_; }

  // --- Settings ---------------------------------------------------------------------------
  // Flush a table's files to disk whenever the table writes its buffers.
  bool ForceBufferFlush() const { return forceBufferFlush_; }
  void SetForceBufferFlush(bool value) { forceBufferFlush_ = value; }
  // Detect changes of other processes on every read, not only on cache misses and locks.
  bool StrictChangeDetection() const { return strictChangeDetection_; }
  void SetStrictChangeDetection(bool value) { strictChangeDetection_ = value; }
  // Record and semaphore lock attempts, and the wait between them in milliseconds.
  uint8_t LockRetryCount() const { return lockRetryCount_; }
  void SetLockRetryCount(uint8_t value) { lockRetryCount_ = value; }
  uint16_t LockWaitTime() const { return lockWaitTime_; }
  void SetLockWaitTime(uint16_t value) { lockWaitTime_ = value; }
  // When records are locked for editing.
  TLockProtocol LockProtocol() const { return lockProtocol_; }
  void SetLockProtocol(TLockProtocol value) { lockProtocol_ = value; }
  // Number of progress reports of a long operation.
  uint16_t ProgressSteps() const { return progressSteps_; }
  void SetProgressSteps(uint16_t value) { progressSteps_ = value; }
  // Percent between two progress reports: 100 div ProgressSteps, 100 when that is 0.
  uint16_t GetProgressStep() const;

  // A text is trimmed and given a trailing backslash; an empty one returns to the default.
  void SetPrivateDir(const std::string& directory);
  // The stored directory; by default (never set, or set empty) this process's own temporary
  // directory, made when first asked for (so that a session that never needs it leaves nothing
  // behind), or the system's temporary directory when that cannot be made.
  std::string GetPrivateDir() const;

  // The session talks to a database server, through its link once the client layer has
  // connected it (null before).
  bool IsRemote() const { return remote_; }
  void SetRemote(bool value) { remote_ = value; }
  TSessionRemote* RemoteLink() const { return remoteLink_.get(); }
  void SetRemoteLink(std::shared_ptr<TSessionRemote> link) { remoteLink_ = std::move(link); }
  // The link of a remote session; 11280 when it has none.
  TSessionRemote& CheckedRemoteLink() const;
  // Server only: the session runs application, trigger or procedure code. Entering saves the
  // password hook, leaving restores it.
  void SetLocalContext(bool value);
  bool LocalContext() const { return localContext_; }
  // The engine runs as a server and this session serves a remote client right now.
  bool IsServerClientSession() const { return engine_.ServerMode && !localContext_; }

  // --- Passwords (texts compare case-sensitively) ------------------------------------------
  // Nothing for an empty text or one already active; a removed password of that text comes
  // back (no second cipher set-up); otherwise a new password is appended. A failing cipher
  // set-up leaves the lists unchanged and propagates.
  void AddPassword(const std::string& text);
  // Moves the first active password of that text to the removed list.
  void RemovePassword(const std::string& text);
  // Moves every active password (last to first) to the removed list.
  void RemoveAllPasswords();
  bool HasPassword(const std::string& text) const { return FindPassword(text) != nullptr; }
  // The active password of that text, or nil.
  TDataPassword* FindPassword(const std::string& text) const;
  // The first active password that deciphers a table's stored check to its own digest, or nil.
  TDataPassword* FindPasswordByDigest(const TDigest& stored) const;
  // Asks the password hook; False without one.
  bool DoPassword();
  TPasswordHook OnPassword;

  size_t PasswordCount() const { return passwords_.size(); }
  size_t RemovedPasswordCount() const { return removedPasswords_.size(); }

  // --- Databases --------------------------------------------------------------------------
  // The session's database of that directory (and, with matchName, that name), its use count
  // raised; or a new one with use count 1. The in-memory database is the name "Memory" (any
  // case); its path is the directory given, or empty. Other databases without a directory are
  // the current directory. Paths and names compare trimmed and without regard to case.
  TDataDirectory* OpenDatabase(const std::string& name, const std::string& directory,
                               bool matchName, bool localOnly, bool keepTablesOpen);
  // A remote session's database is the server's database of that name (the directory is not
  // used): opened there when the session opens it first, closed there with its last use.
  // Lowers the use count; at 0 the database is destroyed. Nothing for a database that is not
  // the session's or whose count is already 0.
  void CloseDatabase(TDataDirectory* database, bool noRequest = false);
  // Destroys every database whatever its use count (session destruction).
  void CloseAllDatabases();
  size_t DatabaseCount() const { return databases_.size(); }
  TDataDirectory* Database(size_t index) const { return databases_.at(index).get(); }

  // Created on demand by the trigger support of the dataset layer; owned and freed with the
  // session.
  std::shared_ptr<void> TriggerSession;

  // The table's last auto-increment value after this session's latest insert into a table
  // with an auto-increment field (what an application reads as the new row's identity).
  int32_t LastAutoInc = 0;

private:
  [[noreturn]] void RaiseRemote() const;
  TDataDirectory* OpenRemoteDatabase(const std::string& name, bool keepTablesOpen);

  TDataEngine& engine_;
  // Declared before the databases: they close on the server before the link goes.
  std::shared_ptr<TSessionRemote> remoteLink_;
  std::vector<std::unique_ptr<TDataDirectory>> databases_;  // in order of opening
  // Set by SetPrivateDir; until then the process's own directory, resolved on first use.
  mutable std::string privateDir_;
  mutable bool privateDirResolved_ = false;
  uint16_t progressSteps_ = 20;
  std::vector<std::unique_ptr<TDataPassword>> passwords_;         // active, in order added
  std::vector<std::unique_ptr<TDataPassword>> removedPasswords_;  // alive until destruction
  bool forceBufferFlush_ = false;
  bool strictChangeDetection_ = false;
  uint8_t lockRetryCount_ = 15;
  uint16_t lockWaitTime_ = 100;
  TLockProtocol lockProtocol_ = lpPessimistic;
  bool remote_ = false;
  bool localContext_ = false;
  TPasswordHook savedOnPassword_;  // OnPassword while in local context
};

}  // namespace tb
