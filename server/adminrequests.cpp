// Admin requests on the configuration: users, databases, procedures and their user entries,
// scheduled events and the connection settings. Each refusal is the engine error of its kind,
// checked in a fixed order (an empty name first, then the owner, then the entry).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"
#include "server/adminthread.h"
#include "server/dataserver.h"

namespace tb {

namespace {

// Refusals of procedures and events.
constexpr uint16_t ProcNameEmpty = 11299;
// Answers a modify, delete or get of an unknown procedure, and also the user-entry requests whose
// owning procedure is unknown.
constexpr uint16_t ProcMissing = 11300;
constexpr uint16_t ProcExists = 11301;
constexpr uint16_t ProcUserEmpty = 11302;
// Answers a modify, delete or get of one entry once the procedure itself has been found; an add
// that meets an existing entry answers ProcUserExists instead.
constexpr uint16_t ProcUserMissing = 11303;
constexpr uint16_t ProcUserExists = 11304;
constexpr uint16_t EventNameEmpty = 11305;
// Shared by modify, delete and get; an add that meets an existing name answers EventExists.
constexpr uint16_t EventMissing = 11306;
constexpr uint16_t EventExists = 11307;
// An idle time-out below this many seconds is raised to it.
constexpr uint16_t MinIdleTimeout = 60;

// Control does not come back from here, so the handlers below go on without a return after a
// refusal and may treat the checked condition as settled. The items name what was refused.
// Designated initializers must follow the declaration order of the members, which is why User
// stands before Database or Procedure at the calls.
[[noreturn]] void Refuse(uint16_t code, const TErrorItems& items = {}) {
  GetDataEngine().RaiseError(code, items);
}

// Names no configured database may take: the in-memory database and the remote query area.
bool IsReservedDatabaseName(const std::string& name) {
  // Trim serves the emptiness test alone: a name of three spaces is reserved, while a name with
  // spaces around it goes on to the configuration as it was sent.
  return Trim(name).empty() || IsMemoryDatabase(name) || SameText(name, "Remote_Query");
}

}  // namespace

// Writes the count as a 32-bit integer and then each name, the layout ReadNames takes apart. An
// empty list is just the count 0, so the client can tell it from a refusal.
void TAdminThread::WriteNames(const std::vector<std::string>& names) {
  Reply.WriteValue<int32_t>(int32_t(names.size()));
  for (const std::string& n : names) Reply.WriteText(n);
}

// Reads a list in the layout of WriteNames: a count, then that many texts.
std::vector<std::string> TAdminThread::ReadNames() {
  const int32_t count = Request.ReadValue<int32_t>();
  // The count comes from the client and drives the loop, so it is bounded before the first name is
  // read: 0 gives an empty list, 65536 still passes, -1 and 65537 are refused.
  if (count < 0 || count > 65536) Refuse(TABRA_REMOTEINVREQUEST);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(Request.ReadText());
  return names;
}

// --- Users ----------------------------------------------------------------------------------------

void TAdminThread::DoGetUserNames() { WriteNames(Server().Configuration().GetUserNames()); }

// The name is checked before the other fields are read, so a blank one is refused whatever follows
// it in the request. A false result from AddUser is answered as a duplicate.
void TAdminThread::DoAddUser() {
  const std::string name = Request.ReadText();
  if (Trim(name).empty()) Refuse(TABRA_REMOTEINVUSER, {.User = name});
  const std::string password = Request.ReadText();
  const std::string description = Request.ReadText();
  const bool administrator = Request.ReadFlag();
  // Clients below 40900 do not send this field, and reading it anyway would run past what they
  // sent. Version 40800 therefore gets the limit 100, while 40900 has its own value read. The
  // field must stay last so that both layouts share the same beginning.
  const uint16_t limit = ClientVersion >= 40900 ? Request.ReadValue<uint16_t>() : 100;
  if (!Server().Configuration().AddUser(name, password, description, administrator, limit)) {
    Refuse(TABRA_REMOTEDUPUSER, {.User = name});
  }
}

// Takes the same fields as DoAddUser. There is no check for a blank name here: a name the
// configuration cannot modify is answered as an unknown user.
void TAdminThread::DoModifyUser() {
  const std::string name = Request.ReadText();
  const std::string password = Request.ReadText();
  const std::string description = Request.ReadText();
  const bool administrator = Request.ReadFlag();
  // The same version rule as in DoAddUser: a request without the field hands 100 to ModifyUser.
  const uint16_t limit = ClientVersion >= 40900 ? Request.ReadValue<uint16_t>() : 100;
  if (!Server().Configuration().ModifyUser(name, password, description, administrator, limit)) {
    Refuse(TABRA_REMOTENOUSER, {.User = name});
  }
}

void TAdminThread::DoDeleteUser() {
  const std::string name = Request.ReadText();
  if (!Server().Configuration().DeleteUser(name)) Refuse(TABRA_REMOTENOUSER, {.User = name});
}

void TAdminThread::DoGetUser() {
  const std::string name = Request.ReadText();
  std::string description;
  bool administrator = false;
  uint16_t limit = 0;
  // The refusal comes before the first write, so the reply holds either the whole record or none
  // of its fields.
  if (!Server().Configuration().GetUser(name, description, administrator, limit)) {
    Refuse(TABRA_REMOTENOUSER, {.User = name});
  }
  // Passwords are kept only as hashes: the password field travels empty.
  Reply.WriteText("");
  Reply.WriteText(description);
  Reply.WriteFlag(administrator);
  // Mirrors the reading side: an older client does not expect the limit, so its reply ends with
  // the administrator flag.
  if (ClientVersion >= 40900) Reply.WriteValue<uint16_t>(limit);
}

// --- Databases ------------------------------------------------------------------------------------

void TAdminThread::DoGetDatabaseNames() {
  WriteNames(Server().Configuration().GetDatabaseNames("", false));
}

// Two kinds of failure leave AddDatabase: the failed flag is answered as an invalid database, a
// plain false as a duplicate name.
void TAdminThread::DoAddDatabase() {
  const std::string name = Request.ReadText();
  // Stops a blank or reserved name before the configuration is touched, with the same code that a
  // failed add gives.
  if (IsReservedDatabaseName(name)) Refuse(TABRA_REMOTEINVDB, {.Database = name});
  const std::string description = Request.ReadText();
  const std::string directory = Request.ReadText();
  bool failed = false;
  const bool added = Server().Configuration().AddDatabase(name, description, directory, failed);
  // The flag must be looked at before the result; in the other order, a failure that also returns
  // false would reach the client as a duplicate database.
  if (failed) Refuse(TABRA_REMOTEINVDB, {.Database = name});
  if (!added) Refuse(TABRA_REMOTEDUPDB, {.Database = name});
}

// Works like DoAddDatabase, except that a plain false means the database is unknown. The name
// identifies the entry, and the request has no field for a new name.
void TAdminThread::DoModifyDatabase() {
  const std::string name = Request.ReadText();
  const std::string description = Request.ReadText();
  const std::string directory = Request.ReadText();
  bool failed = false;
  const bool done = Server().Configuration().ModifyDatabase(name, description, directory, failed);
  // Tested first for the same reason as in DoAddDatabase, so that a failed change is not reported
  // as a missing database.
  if (failed) Refuse(TABRA_REMOTEINVDB, {.Database = name});
  if (!done) Refuse(TABRA_REMOTENODB, {.Database = name});
}

void TAdminThread::DoDeleteDatabase() {
  const std::string name = Request.ReadText();
  if (!Server().Configuration().DeleteDatabase(name)) Refuse(TABRA_REMOTENODB, {.Database = name});
}

// The name is not repeated in the reply, since the client sent it; description and directory
// follow in the order DoAddDatabase reads them.
void TAdminThread::DoGetDatabase() {
  const std::string name = Request.ReadText();
  std::string description, directory;
  if (!Server().Configuration().GetDatabase(name, description, directory)) {
    Refuse(TABRA_REMOTENODB, {.Database = name});
  }
  Reply.WriteText(description);
  Reply.WriteText(directory);
}

void TAdminThread::DoGetDatabaseUserNames() {
  const std::string name = Request.ReadText();
  std::vector<std::string> names;
  // The names are collected in a local list and written only after success, so an unknown database
  // leaves no count in the reply.
  if (!Server().Configuration().GetDatabaseUserNames(name, names)) {
    Refuse(TABRA_REMOTENODB, {.Database = name});
  }
  WriteNames(names);
}

// Reads the whole request first and checks afterwards. A blank user together with an unknown
// database is answered as an invalid user, because that check comes first.
void TAdminThread::DoAddDatabaseUser() {
  const std::string database = Request.ReadText();
  const std::string user = Request.ReadText();
  const uint32_t rights = Request.ReadValue<uint32_t>();
  TConfiguration& config = Server().Configuration();
  if (Trim(user).empty()) Refuse(TABRA_REMOTEINVDBUSER, {.User = user, .Database = database});
  // The owner is checked on its own so that a false result from AddDatabaseUser can be answered as
  // a duplicate entry and not be confused with a missing database.
  if (!config.DatabaseExists(database)) Refuse(TABRA_REMOTENODB, {.Database = database});
  if (!config.AddDatabaseUser(database, user, rights)) {
    Refuse(TABRA_REMOTEDUPDBUSER, {.User = user, .Database = database});
  }
}

// Replaces the rights of an existing entry: the 32-bit value is passed on whole, not merged here
// with the rights already held.
void TAdminThread::DoModifyDatabaseUser() {
  const std::string database = Request.ReadText();
  const std::string user = Request.ReadText();
  const uint32_t rights = Request.ReadValue<uint32_t>();
  TConfiguration& config = Server().Configuration();
  // Separates the two reasons for a failure: an unknown database is answered here, an unknown
  // entry in a known database below.
  if (!config.DatabaseExists(database)) Refuse(TABRA_REMOTENODB, {.Database = database});
  if (!config.ModifyDatabaseUser(database, user, rights)) {
    Refuse(TABRA_REMOTENODBUSER, {.User = user, .Database = database});
  }
}

void TAdminThread::DoDeleteDatabaseUser() {
  const std::string database = Request.ReadText();
  const std::string user = Request.ReadText();
  TConfiguration& config = Server().Configuration();
  if (!config.DatabaseExists(database)) Refuse(TABRA_REMOTENODB, {.Database = database});
  if (!config.DeleteDatabaseUser(database, user)) {
    Refuse(TABRA_REMOTENODBUSER, {.User = user, .Database = database});
  }
}

// The rights go back in the same 32-bit form in which DoAddDatabaseUser and DoModifyDatabaseUser
// receive them, so a client can read, alter and return them.
void TAdminThread::DoGetDatabaseUser() {
  const std::string database = Request.ReadText();
  const std::string user = Request.ReadText();
  TConfiguration& config = Server().Configuration();
  if (!config.DatabaseExists(database)) Refuse(TABRA_REMOTENODB, {.Database = database});
  uint32_t rights = 0;
  if (!config.GetDatabaseUser(database, user, rights)) {
    Refuse(TABRA_REMOTENODBUSER, {.User = user, .Database = database});
  }
  Reply.WriteValue<uint32_t>(rights);
}

// --- Procedures -----------------------------------------------------------------------------------

void TAdminThread::DoGetProcedureNames() {
  WriteNames(Server().Configuration().GetProcedureNames("", false));
}

// Follows the pattern of DoAddDatabase with the codes of this file, but a procedure has just a
// name and a description, and AddProcedure has one way to fail: the name is taken.
void TAdminThread::DoAddProcedure() {
  const std::string name = Request.ReadText();
  if (Trim(name).empty()) Refuse(ProcNameEmpty, {.Procedure = name});
  const std::string description = Request.ReadText();
  if (!Server().Configuration().AddProcedure(name, description)) {
    Refuse(ProcExists, {.Procedure = name});
  }
}

void TAdminThread::DoModifyProcedure() {
  const std::string name = Request.ReadText();
  const std::string description = Request.ReadText();
  if (!Server().Configuration().ModifyProcedure(name, description)) {
    Refuse(ProcMissing, {.Procedure = name});
  }
}

void TAdminThread::DoDeleteProcedure() {
  const std::string name = Request.ReadText();
  if (!Server().Configuration().DeleteProcedure(name)) Refuse(ProcMissing, {.Procedure = name});
}

void TAdminThread::DoGetProcedure() {
  const std::string name = Request.ReadText();
  std::string description;
  if (!Server().Configuration().GetProcedure(name, description)) {
    Refuse(ProcMissing, {.Procedure = name});
  }
  Reply.WriteText(description);
}

// Answers ProcMissing for an unknown procedure; a known one whose list comes back empty is
// answered with the count 0.
void TAdminThread::DoGetProcedureUserNames() {
  const std::string name = Request.ReadText();
  std::vector<std::string> names;
  if (!Server().Configuration().GetProcedureUserNames(name, names)) {
    Refuse(ProcMissing, {.Procedure = name});
  }
  WriteNames(names);
}

// The procedure twin of DoAddDatabaseUser, with the same order of fields and checks: blank user,
// unknown procedure, existing entry. A change to one of the two usually belongs in the other.
void TAdminThread::DoAddProcedureUser() {
  const std::string procedure = Request.ReadText();
  const std::string user = Request.ReadText();
  const uint32_t rights = Request.ReadValue<uint32_t>();
  TConfiguration& config = Server().Configuration();
  if (Trim(user).empty()) Refuse(ProcUserEmpty, {.User = user, .Procedure = procedure});
  if (!config.ProcedureExists(procedure)) Refuse(ProcMissing, {.Procedure = procedure});
  if (!config.AddProcedureUser(procedure, user, rights)) {
    Refuse(ProcUserExists, {.User = user, .Procedure = procedure});
  }
}

void TAdminThread::DoModifyProcedureUser() {
  const std::string procedure = Request.ReadText();
  const std::string user = Request.ReadText();
  const uint32_t rights = Request.ReadValue<uint32_t>();
  TConfiguration& config = Server().Configuration();
  // Checked apart from the entry so that ProcUserMissing tells the client that the procedure
  // itself is there.
  if (!config.ProcedureExists(procedure)) Refuse(ProcMissing, {.Procedure = procedure});
  if (!config.ModifyProcedureUser(procedure, user, rights)) {
    Refuse(ProcUserMissing, {.User = user, .Procedure = procedure});
  }
}

void TAdminThread::DoDeleteProcedureUser() {
  const std::string procedure = Request.ReadText();
  const std::string user = Request.ReadText();
  TConfiguration& config = Server().Configuration();
  if (!config.ProcedureExists(procedure)) Refuse(ProcMissing, {.Procedure = procedure});
  if (!config.DeleteProcedureUser(procedure, user)) {
    Refuse(ProcUserMissing, {.User = user, .Procedure = procedure});
  }
}

// Both lookups must succeed before the rights are written, so a rights value of 0 in the reply is
// a stored value and not a sign of a missing entry.
void TAdminThread::DoGetProcedureUser() {
  const std::string procedure = Request.ReadText();
  const std::string user = Request.ReadText();
  TConfiguration& config = Server().Configuration();
  if (!config.ProcedureExists(procedure)) Refuse(ProcMissing, {.Procedure = procedure});
  uint32_t rights = 0;
  if (!config.GetProcedureUser(procedure, user, rights)) {
    Refuse(ProcUserMissing, {.User = user, .Procedure = procedure});
  }
  Reply.WriteValue<uint32_t>(rights);
}

// --- Events ---------------------------------------------------------------------------------------

namespace {

// The statements follow the order of the fields in the message, so none may be moved alone;
// DoGetEvent writes the same sequence back. Days and Months travel as blocks without a length,
// their size taken from the arrays, so resizing either array changes the message layout. LastRun
// is not read, as clients do not send it.
void ReadSchedule(TRemoteMessage& m, TConfigEvent& e) {
  e.RunKind = m.ReadValue<uint8_t>();
  e.StartDate = m.ReadValue<double>();
  e.EndDate = m.ReadValue<double>();
  e.StartTime = m.ReadValue<double>();
  e.EndTime = m.ReadValue<double>();
  e.Interval = m.ReadValue<uint16_t>();
  m.ReadParam(e.Days.data(), e.Days.size());
  e.MonthDay = m.ReadValue<uint8_t>();
  e.Weekday = m.ReadValue<uint8_t>();
  m.ReadParam(e.Months.data(), e.Months.size());
}

}  // namespace

void TAdminThread::DoGetEventNames() { WriteNames(Server().Configuration().GetEventNames()); }

// Name and description come before the schedule, and the name is checked before the rest is read.
// The event is built locally and reaches the configuration in a single call, once it is complete.
void TAdminThread::DoAddEvent() {
  TConfigEvent e;
  e.Name = Request.ReadText();
  if (Trim(e.Name).empty()) Refuse(EventNameEmpty, {.Event = e.Name});
  e.Description = Request.ReadText();
  ReadSchedule(Request, e);
  if (!Server().Configuration().AddEvent(e)) Refuse(EventExists, {.Event = e.Name});
}

// The request carries the whole event, not just the changed fields, so a client has to send back
// the values it wants to keep.
void TAdminThread::DoModifyEvent() {
  TConfigEvent e;
  e.Name = Request.ReadText();
  e.Description = Request.ReadText();
  ReadSchedule(Request, e);
  if (!Server().Configuration().ModifyEvent(e)) Refuse(EventMissing, {.Event = e.Name});
}

void TAdminThread::DoDeleteEvent() {
  const std::string name = Request.ReadText();
  if (!Server().Configuration().DeleteEvent(name)) Refuse(EventMissing, {.Event = name});
}

// Sends the description, then the fields in the order of ReadSchedule, then LastRun. A change in
// either sequence must be made in the other and in the client.
void TAdminThread::DoGetEvent() {
  const std::string name = Request.ReadText();
  TConfigEvent e;
  if (!Server().Configuration().GetEvent(name, e)) Refuse(EventMissing, {.Event = name});
  Reply.WriteText(e.Description);
  Reply.WriteValue<uint8_t>(e.RunKind);
  Reply.WriteValue<double>(e.StartDate);
  Reply.WriteValue<double>(e.EndDate);
  Reply.WriteValue<double>(e.StartTime);
  Reply.WriteValue<double>(e.EndTime);
  Reply.WriteValue<uint16_t>(e.Interval);
  Reply.WriteParam(e.Days.data(), e.Days.size());
  Reply.WriteValue<uint8_t>(e.MonthDay);
  Reply.WriteValue<uint8_t>(e.Weekday);
  Reply.WriteParam(e.Months.data(), e.Months.size());
  // Goes last because it is the one field that DoAddEvent and DoModifyEvent do not take;
  // everything before it has the layout of their requests after the name.
  Reply.WriteValue<double>(e.LastRun);
}

// --- Settings -------------------------------------------------------------------------------------

void TAdminThread::DoModifyConfig() {
  // Starts from a copy of the current settings, so members that the request does not carry keep
  // their values when the copy is stored.
  TConfigSettings s = Server().Configuration().GetSettings();
  s.LoginsDenied = Request.ReadFlag();
  s.ConnectionLimit = Request.ReadValue<uint16_t>();
  // A request of 0 or 10 seconds is stored as 60, while 300 stays 300; DoGetConfig later shows the
  // raised value. Both arguments have to be uint16_t for std::max to compile.
  s.IdleTimeout = std::max(Request.ReadValue<uint16_t>(), MinIdleTimeout);
  s.SweepInterval = Request.ReadValue<uint16_t>();
  s.DeadSessionLifetime = Request.ReadValue<uint16_t>();
  s.DeadSessionLimit = Request.ReadValue<uint16_t>();
  s.WorkDirectory = Request.ReadText();
  // The two lists have the same form and follow each other without a mark, so only their order
  // tells allowed from blocked.
  s.AllowedAddresses = ReadNames();
  s.BlockedAddresses = ReadNames();
  // Reached after every field has been read: a list refused by ReadNames leaves the stored
  // settings as they were, since the changes so far sit in the local copy.
  Server().Configuration().ModifySettings(s);
  // Storing the settings is followed by handing the interval to the server itself, so both get the
  // same value.
  Server().SetSweepInterval(s.SweepInterval);
}

// Writes the fields in the order DoModifyConfig reads them, so a client can change one value and
// send the whole set back.
void TAdminThread::DoGetConfig() {
  const TConfigSettings s = Server().Configuration().GetSettings();
  Reply.WriteFlag(s.LoginsDenied);
  Reply.WriteValue<uint16_t>(s.ConnectionLimit);
  Reply.WriteValue<uint16_t>(s.IdleTimeout);
  Reply.WriteValue<uint16_t>(s.SweepInterval);
  Reply.WriteValue<uint16_t>(s.DeadSessionLifetime);
  Reply.WriteValue<uint16_t>(s.DeadSessionLimit);
  Reply.WriteText(s.WorkDirectory);
  WriteNames(s.AllowedAddresses);
  WriteNames(s.BlockedAddresses);
}

}  // namespace tb
