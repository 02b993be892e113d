// The server configuration: connection settings, allowed and blocked client addresses, users,
// databases with each user's rights, server procedures and scheduled events, kept in one file.
//
// File (little-endian; a text is an int32 length 0..255 and its characters, a count an int32):
//
//   OFFSET  SIZE  FIELD
//        0     8  version (int64, major x 10000 + minor x 100); written as 42600
//        8  rest  body, compressed at level 9 (zlib) and then enciphered in whole 8-byte blocks
//                 (shorter tail plain) with the engine cipher keyed by the MD5 digest of the
//                 configuration password
//
//   Body: AllowedAddresses (count, texts); BlockedAddresses (count, texts); LoginsDenied (1);
//   ConnectionLimit, IdleTimeout, SweepInterval, DeadSessionLifetime, DeadSessionLimit (2 each);
//   WorkDirectory (text); users (count; per user name, DisplayName, Password, Description
//   (texts), IsAdministrator (1), ConnectionLimit (2)); databases (count; per database name,
//   Description, Directory (texts), user entries (count; per entry name or pattern (text),
//   Rights (4))); procedures (count; per procedure name, Description (texts), user entries as
//   for databases); events (count; per event name, Description (texts), RunKind (1), StartDate,
//   EndDate, StartTime, EndTime (8 each), Interval (2) followed by the Sunday and Monday flags,
//   Days (7, Sunday first), MonthDay (1), Weekday (1), Months (12), LastRun (8)).
//   Older versions lack: procedures (up to 4.04), a user's ConnectionLimit (before 4.09: 100),
//   a database's Description (before 4.22), a procedure's Description (before 4.23).
//
// Passwords are stored as salted hashes (passwordhash.h); a stored plain text (older writer) is
// hashed when read. A file that exists but cannot be read (damaged, wrong password, cut short,
// a text over 255 characters, a count beyond the bytes left, older than 4.00) is logged and
// nothing of it is kept: the defaults apply, as when there is no file, and the file stays as it
// is until a change is saved (it then becomes the backup). The defaults' administrator must
// change its password before anything else. Saving copies
// the previous file byte for byte to the ".scb" backup, writes a temporary file and renames it
// over the file, so a failed save never leaves a half-written configuration.
//
// Threading: every operation takes the configuration lock for its whole run; the lock may be
// held while a log entry is written (the log lock comes after it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/derivationqueue.h"
#include "server/serverlog.h"

namespace tb {

class TCipherContext;

// A user's rights on a database: one bit each, by these bit numbers.
enum TDatabaseRight : int {
  RightRead = 0,
  RightInsert = 1,
  RightUpdate = 2,
  RightDelete = 3,
  RightCreate = 4,
  RightAlter = 5,
  RightDrop = 6,
  RightRename = 7,
  RightMaintain = 8,
  RightBackup = 9,
  RightRestore = 10,
};
inline constexpr uint32_t AllDatabaseRights = 0x7FF;  // bits 0..10
// The rights that change a table's records.
inline constexpr uint32_t RecordWriteRights =
    (1u << RightInsert) | (1u << RightUpdate) | (1u << RightDelete);
inline constexpr const char* DefaultConfigPassword = "quorvantile";
inline constexpr const char* SConfigurationDamaged =
    "Configuration file corrupted or invalid, server starting using default settings";

struct TConfigUser {
  std::string Name;
  std::string DisplayName;
  std::string Password;  // the hash
  std::string Description;
  bool IsAdministrator = false;
  uint16_t ConnectionLimit = 100;
  uint16_t ConnectionCount = 0;  // run time only
};

// Keyed by the upper-case name: maps iterate in the case-insensitive sorted order.
using TRightsEntries = std::map<std::string, std::pair<std::string, uint32_t>>;

struct TConfigDatabase {
  std::string Name;
  std::string Description;
  std::string Directory;  // as given, with "/" turned into "\"
  TRightsEntries Users;
};

struct TConfigProcedure {
  std::string Name;
  std::string Description;
  TRightsEntries Users;
};

struct TConfigEvent {
  std::string Name;
  std::string Description;
  uint8_t RunKind = 0;
  double StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  uint16_t Interval = 0;
  std::array<uint8_t, 7> Days{};
  uint8_t Weekday = 0;
  uint8_t MonthDay = 0;
  std::array<uint8_t, 12> Months{};
  double LastRun = 0;
  bool Running = false;   // run time only
  double PendingRun = 0;  // run time only
};

struct TConfigSettings {
  bool LoginsDenied = false;
  uint16_t ConnectionLimit = 100;
  uint16_t IdleTimeout = 300;
  uint16_t SweepInterval = 30;
  uint16_t DeadSessionLifetime = 43200;
  uint16_t DeadSessionLimit = 64;
  std::string WorkDirectory;
  std::vector<std::string> AllowedAddresses;
  std::vector<std::string> BlockedAddresses;
};

// Abandoned: the check never ran, its wait for a turn at the key derivations was given up.
enum class TLoginResult { Rejected, Accepted, MustChangePassword, Abandoned };

class TConfiguration {
public:
  using TLogProc =
      std::function<void(TLogCategory category, TLogEventKind kind, const std::string& message)>;

  explicit TConfiguration(TLogProc log);
  ~TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // --- File ---------------------------------------------------------------------------------
  void SetFileName(const std::string& fileName);
  const std::string& FileName() const { return fileName_; }
  // The ".scb" backup beside the file.
  std::string BackupFileName() const;
  // Any change of the text (letter case included) re-keys the file cipher.
  void SetPassword(const std::string& password);
  // The default administrator's password (a host setting; its hash is what is kept).
  void SetDefaultAdminPassword(const std::string& password);
  // No file: defaults. A file that cannot be read: Error entries of kind Configuration (the
  // fixed message, then the reason, which also goes to `reason`), the defaults, false.
  bool LoadFromFile(std::string* reason = nullptr);
  // Writes when something changed since the load; a failure is logged, the change stays.
  void SaveToFile();
  void SetDefaults();
  // Creates a missing WorkDirectory, or falls back to the system temporary directory.
  void CheckWorkDirectory();
  bool Modified() const;

  // --- Addresses and users ------------------------------------------------------------------
  bool IsAddressAllowed(const std::string& address);
  // The password is checked outside the lock, with the same work for an unknown user, once the
  // check's turn at the key derivations comes (VerifyPassword, waiting as `wait` says; a wait it
  // gives up answers Abandoned).
  TLoginResult CheckLogin(const std::string& user, const std::string& password,
                          const TDerivationWait& wait = {});
  bool IsDefaultAdminPassword(const std::string& password);
  // Whether the default administrator still logs in with the built-in password.
  bool DefaultAdminPasswordInUse();
  bool IsAdministrator(const std::string& user);
  bool AddUserConnection(const std::string& user);
  void RemoveUserConnection(const std::string& user);
  uint16_t UserConnectionCount(const std::string& user);
  std::vector<std::string> GetUserNames();
  bool AddUser(const std::string& name, const std::string& password,
               const std::string& description, bool administrator, uint16_t connectionLimit);
  // An empty password keeps the stored one.
  bool ModifyUser(const std::string& name, const std::string& password,
                  const std::string& description, bool administrator, uint16_t connectionLimit);
  bool SetPasswordOfUser(const std::string& name, const std::string& password);
  // Also removes the user's own (exact-name) entries on every database and procedure.
  bool DeleteUser(const std::string& name);
  // The stored password is never handed out.
  bool GetUser(const std::string& name, std::string& description, bool& administrator,
               uint16_t& connectionLimit);

  // --- Databases ----------------------------------------------------------------------------
  std::vector<std::string> GetDatabaseNames(const std::string& user, bool filter);
  bool AddDatabase(const std::string& name, const std::string& description,
                   const std::string& directory, bool& directoryFailed);
  bool ModifyDatabase(const std::string& name, const std::string& description,
                      const std::string& directory, bool& directoryFailed);
  bool DeleteDatabase(const std::string& name);
  bool GetDatabase(const std::string& name, std::string& description, std::string& directory);
  bool GetDatabaseDirectory(const std::string& user, const std::string& database,
                            std::string& directory);
  uint32_t GetDatabaseRights(const std::string& user, const std::string& database);
  bool AddDatabaseUser(const std::string& database, const std::string& user, uint32_t rights);
  bool ModifyDatabaseUser(const std::string& database, const std::string& user, uint32_t rights);
  bool DeleteDatabaseUser(const std::string& database, const std::string& user);
  bool GetDatabaseUser(const std::string& database, const std::string& user, uint32_t& rights);
  bool GetDatabaseUserNames(const std::string& database, std::vector<std::string>& names);
  bool DatabaseExists(const std::string& name);

  // --- Procedures ---------------------------------------------------------------------------
  std::vector<std::string> GetProcedureNames(const std::string& user, bool filter);
  bool AddProcedure(const std::string& name, const std::string& description);
  bool ModifyProcedure(const std::string& name, const std::string& description);
  bool DeleteProcedure(const std::string& name);
  bool CanExecuteProcedure(const std::string& user, const std::string& procedure);
  bool AddProcedureUser(const std::string& procedure, const std::string& user, uint32_t rights);
  bool ModifyProcedureUser(const std::string& procedure, const std::string& user, uint32_t rights);
  bool DeleteProcedureUser(const std::string& procedure, const std::string& user);
  bool GetProcedureUser(const std::string& procedure, const std::string& user, uint32_t& rights);
  bool GetProcedureUserNames(const std::string& procedure, std::vector<std::string>& names);
  bool GetProcedure(const std::string& name, std::string& description);
  bool ProcedureExists(const std::string& name);

  // --- Events -------------------------------------------------------------------------------
  std::vector<std::string> GetEventNames();
  bool AddEvent(const TConfigEvent& event);
  bool ModifyEvent(const TConfigEvent& event);
  bool DeleteEvent(const std::string& name);
  bool GetEvent(const std::string& name, TConfigEvent& event);
  // Under one hold of the lock: false when the event is gone or already running; else marks it
  // running with the LastRun a completed run started at `now` gives (PendingRun).
  bool StartEventRun(const std::string& name, double now);
  // Clears Running (nothing for an event deleted meanwhile).
  void EndEventRun(const std::string& name);
  // LastRun := PendingRun, saved (nothing for an event deleted meanwhile).
  void SetEventLastRun(const std::string& name);

  // --- Settings -----------------------------------------------------------------------------
  TConfigSettings GetSettings();
  void ModifySettings(const TConfigSettings& settings);
  uint16_t IdleTimeout();
  // WorkDirectory as a full path (a relative one is read against the configuration file's
  // directory).
  std::string WorkDirectoryPath();

private:
  void Changed();  // modified flag, then save
  std::string FullPath(const std::string& directory) const;
  bool AcceptDirectory(const std::string& directory);
  std::vector<uint8_t> WriteBody() const;
  void ReadBody(const std::vector<uint8_t>& body, int64_t version);
  void AddDefaultAdministrator();
  void Log(TLogCategory category, const std::string& message);

  TLogProc log_;
  std::recursive_mutex lock_;  // every operation, for its whole run
  std::string password_ = DefaultConfigPassword;
  std::unique_ptr<TCipherContext> cipher_;
  std::string fileName_;
  std::string defaultAdminPassword_ = "QRTvelp";
  TConfigSettings settings_;
  std::map<std::string, TConfigUser> users_;
  std::map<std::string, TConfigDatabase> databases_;
  std::map<std::string, TConfigProcedure> procedures_;
  std::map<std::string, TConfigEvent> events_;
  bool modified_ = false;
};

}  // namespace tb
