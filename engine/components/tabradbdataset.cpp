/*
 * Ties a dataset to a database component, runs its text and stream transfers with progress
 * reports, and serves provider transactions and statements. Attachment is driven by a bit mask:
 * opening a cursor or running provider work sets a bit through SetDBFlag, the first bit attaches
 * the database and the last one cleared releases it. Code that uses the attached database must
 * therefore hold its flag first and clear it last. Transfers pass through RunTransfer, which
 * connects the cursor's callbacks to the dataset's events for the duration of the work and then
 * restores the dataset's position.
 */
#include "engine/components/tabradbdataset.h"

#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "engine/sql/tablestream.h"
#include "engine/sql/tabletransfer.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

std::string SlashesToBackslashes(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// A text transfer's settings; the caller chooses its fields.
TTransferSettings TextTransfer(const std::string& fileName, char delimiter, bool headers,
                               const std::string& dateFormat, const std::string& timeFormat,
                               char decimalSeparator) {
  return {.FileName = fileName, .Delimiter = delimiter, .Fields = {}, .DateFormat = dateFormat,
          .TimeFormat = timeFormat, .DecimalSeparator = decimalSeparator, .Headers = headers};
}

// Every field of the cursor, in position order.
std::vector<TFieldDefinition> AllFields(TDataCursor& cursor) {
  std::vector<TFieldDefinition> fields;
  // Positions run from 1 to the field count inclusive. The definitions are copied, so the list can
  // be trimmed without touching the cursor.
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p)
    fields.push_back(*cursor.GetFieldDefByPosition(p));
  return fields;
}

}  // namespace

TTabraDBDataSet::TTabraDBDataSet(TComponent* owner) : TTabraDataSet(owner) {}

TTabraDBDataSet::~TTabraDBDataSet() {
  // Closing here runs this class's CloseCursor, which lets go of the database.
  Destroying();
  // Reached when some flag still held the database after closing. A destructor must not let an
  // exception out, hence the swallowing.
  if (database_ != nullptr) SwallowError([&] { ReleaseDatabase(); });  // nothing can act on it
}

void TTabraDBDataSet::SetDatabaseName(const std::string& value) {
  // While the component is being loaded the name is stored exactly as read: no slash conversion,
  // no checks and no event.
  if (ComponentState().Contains(csReading)) {
    databaseName_ = value;
    return;
  }
  // Converted before the comparison, so "data/x" and "data\x" count as the same name and setting
  // one over the other changes nothing.
  const std::string name = SlashesToBackslashes(value);
  if (name == databaseName_) return;
  CheckInactive();
  // Comes before the attachment check because unpreparing may itself give up a flag. If a database
  // is still attached after that, the error leaves the old name in place.
  UnprepareForNameChange();
  if (database_ != nullptr) DatabaseError(SDatabaseOpen, this);
  databaseName_ = name;
  DataEvent(dePropertyChange);
}

void TTabraDBDataSet::SetSessionName(const std::string& value) {
  if (value == sessionName_) return;
  CheckInactive();
  UnprepareForNameChange();
  sessionName_ = value;
  DataEvent(dePropertyChange);
}

void TTabraDBDataSet::Disconnect() { Close(); }

// ---------------------------------------------------------------- the database flags

void TTabraDBDataSet::RebindEarlyDatabase() {
  // Only a dataset that names both its session and its database can have such an early component.
  // Each further test leaves things alone: the session is missing or already has the database, or
  // the early one is absent or connected.
  if (databaseName_.empty() || sessionName_.empty()) return;
  TTabraSession* named = DefaultEngine().FindSession(sessionName_);
  if (named == nullptr || named->FindDatabase(databaseName_) != nullptr) return;
  TTabraDatabase* early = DefaultSession().FindDatabase(databaseName_);
  if (early == nullptr || early->Connected()) return;
  // Made before the session it names, it waited in "Default": it joins that session now.
  const std::string own = early->SessionName();
  early->SetSessionName(std::string());
  early->SetSessionName(own);
  if (early->Session() != nullptr) early->Session()->SetActive(true);
}

void TTabraDBDataSet::AttachDatabase() {
  // Must precede the lookup below, or the named session would not yet own the waiting component
  // when it is asked to open the database.
  RebindEarlyDatabase();
  TTabraSession& session = DefaultEngine().GetSession(sessionName_);
  TTabraDatabase& database = session.OpenDatabase(databaseName_);
  // Stored only once OpenDatabase has succeeded. If that call throws, the pointer stays null and
  // SetDBFlag has not set its bit yet, so both still agree.
  database_ = &database;
  database.FreeNotification(this);
  database.RegisterClient(this);
}

void TTabraDBDataSet::ReleaseDatabase() {
  TTabraDatabase* database = database_;
  // Cleared before the calls below, so that whatever they trigger already sees a dataset without a
  // database. The local pointer carries the rest of the work.
  database_ = nullptr;
  database->UnRegisterClient(this);
  database->RemoveFreeNotification(this);
  // Last, because closing may destroy a temporary database, and the pointer must not be used
  // afterwards.
  database->Session()->CloseDatabase(*database);
}

bool TTabraDBDataSet::SetDBFlag(int n, bool value) {
  // Flag n is bit n, so flag 6 is 64. The mask with 15 keeps the shift inside the 16 bits; 16
  // would wrap round to flag 0.
  const uint16_t bit = static_cast<uint16_t>(1u << (n & 15));
  const bool previous = (dbFlags_ & bit) != 0;
  if (previous == value) return previous;
  if (value) {
    // Attaches before the bit is stored, so a failure leaves the mask at 0. With flags 0 and 6 the
    // mask goes 0, 1, 65; closing the cursor leaves 64 and the database attached, and clearing
    // flag 6 gives 0 and releases it.
    if (dbFlags_ == 0) AttachDatabase();
    dbFlags_ = static_cast<uint16_t>(dbFlags_ | bit);
  } else {
    dbFlags_ = static_cast<uint16_t>(dbFlags_ & ~bit);
    if (dbFlags_ == 0 && database_ != nullptr) ReleaseDatabase();
  }
  return previous;
}

void TTabraDBDataSet::Notification(TComponent* component, TOperation operation) {
  TTabraDataSet::Notification(component, operation);
  // The database is being destroyed, so nothing is released through it. Zeroing the mask as well
  // makes later attempts to clear a flag return early in SetDBFlag.
  if (operation == opRemove && component == database_) {
    database_ = nullptr;
    dbFlags_ = 0;
  }
}

void TTabraDBDataSet::OpenCursor(bool infoQuery) {
  // The flag comes first because the base class needs the database attached to open its cursor.
  const bool previous = SetDBFlag(DB_FLAG_OPEN, true);
  if (!infoQuery) {
    TTabraDataSet::OpenCursor(false);
    return;
  }
  // Definitions only: the cursor goes again at once, and with it this use of the database.
  auto release = ScopeExit([&] { SetDBFlag(DB_FLAG_OPEN, previous); });
  TTabraDataSet::OpenCursor(true);
}

void TTabraDBDataSet::CloseCursor() {
  // The cursor goes first, while its database is still attached; clearing the flag may close that
  // database.
  TTabraDataSet::CloseCursor();
  SetDBFlag(DB_FLAG_OPEN, false);
}

// ---------------------------------------------------------------- engine reports

void TTabraDataSet::AttachReports(TDataCursor& cursor, TEngineReport kind) {
  // Holds the addresses of the events and not copies of them, so a handler assigned while the work
  // runs is still found.
  TProgressEvent* percentEvent = nullptr;
  TSteppedProgressEvent* stepEvent = nullptr;
  TLogEvent* logEvent = nullptr;
  switch (kind) {
    // Verify, repair and upgrade report named steps and a log; the remaining kinds report a bare
    // percentage.
    case erVerify: stepEvent = &OnVerifyProgress; logEvent = &OnVerifyLog; break;
    case erRepair: stepEvent = &OnRepairProgress; logEvent = &OnRepairLog; break;
    case erUpgrade: stepEvent = &OnUpgradeProgress; logEvent = &OnUpgradeLog; break;
    case erIndex: percentEvent = &OnIndexProgress; break;
    case erCopy: percentEvent = &OnCopyProgress; break;
    case erOptimize: percentEvent = &OnOptimizeProgress; break;
    case erAlter: percentEvent = &OnAlterProgress; break;
    case erImport: percentEvent = &OnImportProgress; break;
    case erExport: percentEvent = &OnExportProgress; break;
    case erLoadFromStream: percentEvent = &OnLoadFromStreamProgress; break;
    case erSaveToStream: percentEvent = &OnSaveToStreamProgress; break;
  }
  // The callbacks are set whatever the kind, and those without an event do nothing. They capture
  // this, so they must not stay on the cursor longer than the dataset lives.
  cursor.OnProgress = [this, percentEvent](int32_t percent) {
    if (percentEvent != nullptr && *percentEvent) (*percentEvent)(*this, percent);
  };
  cursor.OnSteppedProgress = [this, stepEvent](const std::string& step, int32_t percent) {
    if (stepEvent != nullptr && *stepEvent) (*stepEvent)(*this, step, percent);
  };
  cursor.OnLog = [this, logEvent](const std::string& text) {
    if (logEvent != nullptr && *logEvent) (*logEvent)(*this, text);
  };
  cursor.OnDataLost = [this](int32_t cause, const std::string& context, bool& stopAsking,
                             bool& doContinue) {
    // The event takes doContinue before stopAsking, the reverse of the cursor's order. Both are
    // bool references, so the compiler would not notice a swap. Without a handler both keep the
    // values the cursor passed in.
    if (OnDataLost) OnDataLost(*this, static_cast<TDataLossCause>(cause), context, doContinue,
                               stopAsking);
  };
}

void TTabraDataSet::DetachReports(TDataCursor& cursor) {
  cursor.OnProgress = nullptr;
  cursor.OnSteppedProgress = nullptr;
  cursor.OnLog = nullptr;
  cursor.OnDataLost = nullptr;
}

// ---------------------------------------------------------------- data transfer

void TTabraDataSet::RunTransfer(TDataCursor& cursor, TEngineReport kind, bool resync,
                                const std::function<void()>& work) {
  AttachReports(cursor, kind);
  // Runs when the work throws as well. Detaching comes before the Active test, so a cursor used
  // with a closed dataset is also cleared.
  auto after = ScopeExit([&] {
    DetachReports(cursor);
    if (!Active()) return;
    // The work has moved the cursor, so the remembered position is dropped first and the cursor is
    // then put back on the dataset's record. Resync rereads the records and is asked for only
    // where the work can change them.
    CursorPosChanged();
    UpdateCursorPos();
    if (resync) Resync({});
  });
  work();
}

void TTabraDataSet::ImportFromText(TDataCursor& cursor, const std::string& fileName,
                                   char delimiter, bool firstLineNames,
                                   const std::vector<std::string>& fieldNames,
                                   const std::string& dateFormat, const std::string& timeFormat,
                                   char decimalSeparator) {
  // Settles a pending edit first, since the transfer moves the cursor and adds records beneath the
  // dataset.
  if (Active()) CheckBrowseMode();
  TTransferSettings settings = TextTransfer(fileName, delimiter, firstLineNames, dateFormat,
                                            timeFormat, decimalSeparator);
  // With a heading line the field list stays empty and fieldNames is not consulted. Without one,
  // the given names say which field each column fills, and no names at all means every field in
  // position order.
  if (!firstLineNames && fieldNames.empty()) {
    settings.Fields = AllFields(cursor);
  } else if (!firstLineNames) {
    // A name the cursor does not know leaves an empty entry: that column is skipped.
    for (const std::string& name : fieldNames)
      settings.Fields.push_back(cursor.FieldExists(name) ? *cursor.FieldDefByName(name)
                                                         : EmptyFieldDefinition());
  }
  if (settings.Fields.size() > size_t(MAX_FIELD_COUNT)) settings.Fields.resize(MAX_FIELD_COUNT);
  RunTransfer(cursor, erImport, true, [&] { tb::ImportTable(cursor, settings); });
}

void TTabraDataSet::ExportToText(TDataCursor& cursor, const std::string& fileName,
                                 char delimiter, bool firstLineNames,
                                 const std::vector<std::string>& fieldNames,
                                 const std::string& dateFormat, const std::string& timeFormat,
                                 char decimalSeparator) {
  if (Active()) CheckBrowseMode();
  TTransferSettings settings = TextTransfer(fileName, delimiter, firstLineNames, dateFormat,
                                            timeFormat, decimalSeparator);
  // Headings do not affect the choice of fields here, unlike in an import: only an empty name list
  // selects them all.
  if (fieldNames.empty()) {
    settings.Fields = AllFields(cursor);
  } else {
    for (const std::string& name : fieldNames)
      settings.Fields.push_back(*cursor.FieldDefByName(name));
  }
  if (settings.Fields.size() > size_t(MAX_FIELD_COUNT)) settings.Fields.resize(MAX_FIELD_COUNT);
  // No resync, because an export only reads the records; the cursor's position is still restored.
  RunTransfer(cursor, erExport, false, [&] { tb::ExportTable(cursor, settings); });
}

void TTabraDataSet::LoadTableFromStream(TDataCursor& cursor, TStream& stream) {
  if (Active()) CheckBrowseMode();
  RunTransfer(cursor, erLoadFromStream, true, [&] {
    // The stream is read whole from its start, wherever the caller left its position.
    stream.SetPosition(0);
    const std::string bytes = stream.ReadAll();
    tb::LoadFromStream(cursor, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  });
}

void TTabraDataSet::SaveTableToStream(TDataCursor& cursor, TStream& stream) {
  if (Active()) CheckBrowseMode();
  RunTransfer(cursor, erSaveToStream, false, [&] {
    // The block is built completely before the stream is emptied, so if building it fails the
    // stream still has its former contents.
    const std::vector<uint8_t> block = tb::SaveToStream(cursor, 0);
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  });
}

// ---------------------------------------------------------------- provider support

bool TTabraDBDataSet::PSInTransaction() const {
  // Only looks the session up and opens nothing, so asking has no side effects; an unknown session
  // means no transaction.
  TTabraSession* session = DefaultEngine().FindSession(sessionName_);
  if (session == nullptr) return false;
  for (int i = 0; i < session->DatabaseCount(); ++i) {
    TTabraDatabase* db = session->Databases(i);
    // Unnamed persistent databases are not looked at.
    if (db->DatabaseName().empty()) continue;
    // Letter case is ignored, and the first database with a matching name decides the answer.
    if (AnsiSameText(db->DatabaseName(), databaseName_)) return db->InTransaction();
  }
  return false;
}

void TTabraDBDataSet::PSStartTransaction() {
  // Attaches the database if nothing else has, which is what makes database_ usable two lines
  // below. On success the flag stays set until PSEndTransaction, so closing the cursor in between
  // does not release the database.
  SetDBFlag(DB_FLAG_PROVIDER, true);
  auto undo = ScopeFail([&] { SetDBFlag(DB_FLAG_PROVIDER, false); });
  database_->StartTransaction();
}

void TTabraDBDataSet::PSEndTransaction(bool commit) {
  // Given back only after the commit or rollback has run, since clearing the flag can release the
  // database the transaction belongs to.
  auto release = ScopeExit([&] { SetDBFlag(DB_FLAG_PROVIDER, false); });
  // The component may have been destroyed since the transaction began; Notification has then
  // cleared the pointer.
  if (database_ == nullptr) return;
  if (commit) database_->Commit(true);
  else database_->Rollback();
}

int32_t TTabraDBDataSet::PSExecuteStatement(const std::string& sql, const TParams* params) {
  const bool wasSet = SetDBFlag(DB_FLAG_PROVIDER, true);
  // Restores the former state and does not simply clear it: inside a provider transaction flag 6
  // was already set and has to stay set until that transaction ends.
  auto restore = ScopeExit([&] { SetDBFlag(DB_FLAG_PROVIDER, wasSet); });
  if (params == nullptr || params->Count() == 0) return database_->Execute(sql);
  TTabraParams engineParams(this);
  // The values are assigned to engine parameters of this call's own, so the caller's list is left
  // as it was.
  for (int i = 0; i < params->Count(); ++i) engineParams.AddParam()->Assign(params->Items(i));
  return database_->Execute(sql, &engineParams);
}

bool TTabraDBDataSet::PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) {
  (void)delta;
  // Starting at fail means that without a handler, or with one that leaves the action alone, the
  // answer is false and the update counts as not applied.
  TUpdateAction action = uaFail;
  if (OnUpdateRecord) OnUpdateRecord(*this, updateKind, action);
  return action == uaApplied;
}

}  // namespace tb
