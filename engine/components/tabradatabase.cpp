/*
 * Connects a database component to an engine directory and keeps it in step with the session it
 * belongs to. The property setters normalise their text, refuse changes while connected and keep
 * names unique within the session. Opening runs BindSession first, since the engine session that
 * opens the directory is there only once the session is active; closing detaches the datasets
 * before it hands the directory back. Transactions and work scopes act on that directory, and
 * Execute runs SQL through a query bound to the database by session and database name.
 */
#include "engine/components/tabradatabase.h"

#include <algorithm>
#include <memory>

#include "engine/components/tabraquery.h"
#include "engine/storage/convert/pathnames.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// Turns slashes only and leaves trailing ones in place: "C:/data/" becomes "C:\data\", so callers
// that need none strip them afterwards.
std::string WithBackslashes(const std::string& text) {
  std::string s = text;
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

}  // namespace

// --- Life cycle --------------------------------------------------------------------------------

TTabraDatabase::TTabraDatabase(TComponent* owner) : TCustomConnection(owner) {
  auto* session = dynamic_cast<TTabraSession*>(owner);
  if (session == nullptr) session = &DefaultSession();
  sessionName_ = session->SessionName();
  JoinSession(session);
}

TTabraDatabase::~TTabraDatabase() {
  // A destructor cannot report: whatever the engine answers, the directory is let go of.
  SwallowError([&] { Close(); });
  // Comes after Close, because DoDisconnect reaches the engine session through session_. It runs
  // even when Close failed, so the session's list keeps no pointer to a destroyed database.
  JoinSession(nullptr);
}

// Moves session_, the session's list and the free notification together. Joining the present
// session does nothing, so a database is not listed twice; null only leaves.
void TTabraDatabase::JoinSession(TTabraSession* session) {
  if (session == session_) return;
  if (session_ != nullptr) {
    session_->RemoveDatabase(this);
    RemoveFreeNotification(session_);
  }
  session_ = session;
  if (session_ != nullptr) {
    session_->AddDatabase(this);
    FreeNotification(session_);
  }
}

void TTabraDatabase::Notification(TComponent* component, TOperation operation) {
  TCustomConnection::Notification(component, operation);
  if (operation != opRemove || component != session_) return;
  // The session is going away: an ordinary database falls back to "Default".
  if (session_ != &DefaultSession()) {
    // Closed while session_ is still set, as DoDisconnect needs it to return the directory.
    SwallowError([&] { Close(); });
    // Cleared before joining, so that JoinSession does not call back into the session that is
    // being destroyed.
    session_ = nullptr;
    sessionName_.clear();
    JoinSession(&DefaultSession());
  }
}

void TTabraDatabase::Loaded() {
  TCustomConnection::Loaded();
  if (!Connected()) {
    // Binding is refused for a taken name; the form still loads with the name cleared.
    BindSession(false);
  }
}

void TTabraDatabase::Refuse(const char* message) const { DatabaseError(message, this); }

void TTabraDatabase::RefuseFmt(const char* messageTemplate, const std::string& arg) const {
  DatabaseErrorFmt(messageTemplate, arg, this);
}

// --- Names -------------------------------------------------------------------------------------

void TTabraDatabase::SetDatabaseName(const std::string& value) {
  const std::string name = WithBackslashes(value);
  // While loading, the name is stored unchecked, as other properties may not have been read yet;
  // Loaded runs the free-name check through BindSession.
  if (ComponentState().Contains(csLoading)) {
    databaseName_ = name;
    return;
  }
  if (name == databaseName_) return;
  if (Connected()) Refuse(SDatabaseOpen);
  if (!name.empty() && !temporary_ && IsPathName(name)) RefuseFmt(SInvalidDatabaseName, name);
  // Checked before the assignment, so a refused name leaves the old one in place.
  CheckNameFree(name);
  databaseName_ = name;
}

void TTabraDatabase::CheckNameFree(const std::string& name) {
  if (name.empty() || session_ == nullptr) return;
  // Walks backwards because deleting a database takes it out of this list. The index is tested
  // again on each pass, in case a deletion removed more than one entry.
  for (int i = session_->DatabaseCount(); i-- > 0;) {
    if (i >= session_->DatabaseCount()) continue;
    TTabraDatabase* other = session_->Databases(i);
    if (other == this || (other->DatabaseName().empty() && !other->Temporary())) continue;
    if (!AnsiSameText(other->DatabaseName(), name)) continue;
    // Names clash regardless of case, "Main" with "MAIN". A persistent database keeps its name
    // even when closed; a temporary one only while its use count is above 0.
    if (!other->Temporary() || other->UseCount() > 0) RefuseFmt(SDuplicateDatabaseName, name);
    delete other;  // an unused temporary database gives way
  }
}

void TTabraDatabase::SetDirectory(const std::string& value) {
  const std::string dir = WithBackslashes(value);
  if (ComponentState().Contains(csLoading)) {
    directory_ = dir;
    return;
  }
  if (dir == directory_) return;
  if (Connected()) Refuse(SDatabaseOpen);
  directory_ = StripTrailingBackslashes(dir);
}

void TTabraDatabase::SetRemoteDatabase(const std::string& value) {
  const std::string name = StripBackslashes(WithBackslashes(value));
  if (name == remoteDatabase_) return;
  if (Connected()) Refuse(SDatabaseOpen);
  remoteDatabase_ = name;
}

void TTabraDatabase::SetKeepConnection(bool value) {
  if (value == keepConnection_) return;
  keepConnection_ = value;
  // With datasets still counted the connection stays open; setting True opens nothing.
  if (!value && useCount_ == 0) Close();
}

void TTabraDatabase::SetKeepTablesOpen(bool value) {
  if (Connected()) Refuse(SDatabaseOpen);
  keepTablesOpen_ = value;
}

void TTabraDatabase::SetSessionName(const std::string& value) {
  if (ComponentState().Contains(csLoading)) {
    sessionName_ = value;
    return;
  }
  if (value == sessionName_) return;
  if (Connected()) Refuse(SDatabaseOpen);
  sessionName_ = value;
  BindSession(false);
}

// Without connecting, a session name that is not found is tolerated: the database stays in its
// present session until it connects.
void TTabraDatabase::BindSession(bool connecting) {
  TTabraEngine& engine = DefaultEngine();
  TTabraSession* session =
      connecting ? &engine.GetSession(sessionName_) : engine.FindSession(sessionName_);
  if (session != nullptr && session != session_) JoinSession(session);
  try {
    // Runs even when the session has not changed, since a name stored during loading has not been
    // checked yet.
    CheckNameFree(databaseName_);
  } catch (const EDatabaseError&) {
    databaseName_.clear();
    throw;
  }
  // Activated last, so a name clash does not start the session.
  if (connecting && session_ != nullptr) session_->SetActive(true);
}

bool TTabraDatabase::IsMemory() const { return IsMemoryDatabase(databaseName_); }

// --- Connecting --------------------------------------------------------------------------------

void TTabraDatabase::DoConnect() {
  // An adopted database already holds its directory, so opening it neither binds a session nor
  // opens anything.
  if (directory_obj_ != nullptr) return;
  if (databaseName_.empty() && !temporary_) Refuse(SDatabaseNameMissing);
  BindSession(true);
  TDataSession* engineSession = EngineSessionOf(*session_);
  if (engineSession == nullptr) Refuse(SSessionInactive);
  if (session_->SessionType() == stRemote) {
    // The server's database of that name (the component's own name when none is given).
    const std::string remote = remoteDatabase_.empty() ? StripBackslashes(databaseName_)
                                                       : remoteDatabase_;
    directory_obj_ = engineSession->OpenDatabase(remote.substr(0, 255), std::string(), true,
                                                 false, keepTablesOpen_);
    adopted_ = false;
    return;
  }
  const std::string name = StripBackslashes(databaseName_).substr(0, 255);
  // The folder whole: a cut path would name another folder.
  std::string dir = directory_;
  // Only the local copy is cleared; the Directory property keeps its text.
  if (IsMemoryDatabase(name)) {
    // The engine session's database-directory hook supplies nothing for a local session.
    dir.clear();
  }
  directory_obj_ = engineSession->OpenDatabase(name, dir, false, false, keepTablesOpen_);
  adopted_ = false;
}

void TTabraDatabase::DoDisconnect() {
  if (directory_obj_ == nullptr) return;
  while (DataSetCount() > 0) {
    TDataSet* dataSet = DataSets(DataSetCount() - 1);
    if (auto* client = dynamic_cast<ITabraDatabaseClient*>(dataSet)) {
      client->Disconnect();
    } else {
      dataSet->Close();
    }
    // A dataset that stayed attached is let go of here, so that the loop ends.
    if (DataSetCount() > 0 && DataSets(DataSetCount() - 1) == dataSet) UnRegisterClient(dataSet);
  }
  // The member is cleared before the engine is called, so the component already counts as
  // disconnected if CloseDatabase throws.
  TDataDirectory* dir = directory_obj_;
  directory_obj_ = nullptr;
  useCount_ = 0;
  if (adopted_) {
    adopted_ = false;
  } else if (session_ != nullptr && EngineSessionOf(*session_) != nullptr) {
    EngineSessionOf(*session_)->CloseDatabase(dir);
  }
}

// --- Work scopes ---------------------------------------------------------------------------------

TTabraWorkScope::TTabraWorkScope(TTabraDatabase& database) : database_(database) {
  database_.Open();
  directory_ = database_.EngineDirectory();
  if (directory_ != nullptr) directory_->BeginWorkScope();
}

TTabraWorkScope::~TTabraWorkScope() {
  try {
    End();
  } catch (...) {
    // Closing shared tables writes nothing; a failure here has no caller to go to, and the
    // tables are closed with the database at the latest.
  }
}

void TTabraWorkScope::End() {
  TDataDirectory* directory = directory_;
  directory_ = nullptr;
  // The pointer is cleared first, so a second End, or the destructor after a failed one, does
  // nothing. If the database has since dropped this directory, the old pointer is compared but not
  // followed.
  if (directory != nullptr && database_.EngineDirectory() == directory) directory->EndWorkScope();
}

int32_t TTabraDatabase::Execute(const std::string& sql, const TTabraParams* params,
                                TTabraQuery* query) {
  Open();
  std::unique_ptr<TTabraQuery> made;
  if (query == nullptr) {
    made = std::make_unique<TTabraQuery>(nullptr);
    query = made.get();
  }
  // A query passed in stays the caller's and remains bound to this database afterwards; one made
  // here is freed even when ExecSQL throws.
  query->Close();
  query->SetSessionName(sessionName_);
  query->SetDatabaseName(databaseName_);
  query->SetSQLText(sql);
  if (params != nullptr) query->Params().Assign(params);
  query->ExecSQL();
  return query->RowsAffected();
}

// Sets the directory directly, bypassing DoConnect and its name checks; adopted_ makes
// DoDisconnect skip CloseDatabase.
void TTabraDatabase::Adopt(TDataDirectory& directory) {
  directory_obj_ = &directory;
  adopted_ = true;
  databaseName_ = directory.Name();
  directory_ = StripTrailingBackslashes(directory.Path());
}

// --- Transactions ------------------------------------------------------------------------------

bool TTabraDatabase::InTransaction() const {
  return directory_obj_ != nullptr && directory_obj_->InTransaction();
}

// Commit and Rollback want a transaction, StartTransaction wants none. Starting a second one
// therefore compares true with false and is refused with SActiveTransaction: transactions do not
// nest.
void TTabraDatabase::CheckConnectedAndName(bool wantTransaction) const {
  if (directory_obj_ == nullptr) Refuse(SDatabaseClosed);
  if (directory_obj_->InTransaction() != wantTransaction) {
    RefuseFmt(wantTransaction ? SNoActiveTransaction : SActiveTransaction, databaseName_);
  }
}

void TTabraDatabase::StartTransaction(const std::vector<std::string>& tables) {
  CheckConnectedAndName(false);
  directory_obj_->StartTransaction(false, tables);
}

void TTabraDatabase::Commit(bool forceFlush) {
  CheckConnectedAndName(true);
  directory_obj_->Commit({.ForceFlush = forceFlush, .End = true});
}

// After a Commit that succeeded this is refused, so code that may run in either case asks
// InTransaction first.
void TTabraDatabase::Rollback() {
  CheckConnectedAndName(true);
  directory_obj_->Rollback();
}

}  // namespace tb
