// TTabraDBDataSet: the base of the table and query components, bound to a session and a
// database by name.
//
// The dataset holds its database component exactly while at least one of its sixteen database
// flags is set: flag 0 while its cursor is open, flag 6 while a provider transaction or statement
// runs, further numbers for the table and query components' own operations. The first flag set
// resolves the session (SessionName; empty: the session "Default"), has it open the database
// (a database component of that name, or a temporary one it makes for a directory name) and
// registers the dataset as the database's client; the last flag cleared gives the use back, so
// that a temporary database goes when nobody needs it.
//
// Also here (as TTabraDataSet members): the data-transfer helpers the table and query
// components call, and the routing of engine reports to the dataset's events.
//
// Ownership: the database component is borrowed (free-notified); a temporary one belongs to its
// session. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/tabradataset.h"
#include "engine/components/tabratypes.h"

namespace tb {

class TParams;
class TTabraDatabase;

// Database flag numbers of this unit.
inline constexpr int DB_FLAG_OPEN = 0;
inline constexpr int DB_FLAG_PROVIDER = 6;

class TTabraDBDataSet : public TTabraDataSet,
                        public ITabraDatabaseClient,
                        public ISessionNamed {
 public:
  explicit TTabraDBDataSet(TComponent* owner);
  ~TTabraDBDataSet() override;
  std::string ClassName() const override { return "TTabraDBDataSet"; }

  const std::string& DatabaseName() const { return databaseName_; }
  // "/" becomes "\". A different name: the dataset must be closed, a query is unprepared, and
  // "Cannot perform this operation on an open database" while a database is attached.
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const override { return sessionName_; }
  // A different name: the dataset must be closed, a query is unprepared.
  void SetSessionName(const std::string& value) override;
  // The attached database component, null when none.
  TTabraDatabase* Database() const { return database_; }
  uint16_t DBFlags() const { return dbFlags_; }

  // Closes the dataset (the database's disconnect calls it).
  void Disconnect() override;
  // Flag n (0..15) to value; the flag's previous value. Setting the first flag attaches the
  // database, clearing the last one releases it; a failed attach leaves the flag clear.
  virtual bool SetDBFlag(int n, bool value);

  // --- provider support ---
  bool PSIsSQLBased() const { return false; }
  char PSGetQuoteChar() const { return '"'; }
  // The session named SessionName exists and its database named DatabaseName is in a
  // transaction.
  bool PSInTransaction() const;
  // Flag 6 set; a transaction on every table of the attached database.
  void PSStartTransaction();
  // Commit with forced flush, or roll back; flag 6 cleared also on failure.
  void PSEndTransaction(bool commit);
  // Runs one SQL text on the attached database (flag 6 held for the call, its previous state
  // restored also on failure), the framework's parameters copied into engine parameters when
  // there are any; answers the number of rows affected.
  int32_t PSExecuteStatement(const std::string& sql, const TParams* params);
  // OnUpdateRecord decides (action starting at fail); applied when it answers uaApplied. No
  // update object of the SQL kind exists in this system, so anything else is not applied.
  bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta);

 protected:
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void Notification(TComponent* component, TOperation operation) override;
  // A query component unprepares here when its database or session name changes.
  virtual void UnprepareForNameChange() {}

 private:
  // A database component of this name made before the session it names joins it now.
  void RebindEarlyDatabase();
  void AttachDatabase();
  void ReleaseDatabase();

  uint16_t dbFlags_ = 0;                // bit n: flag n
  TTabraDatabase* database_ = nullptr;  // attached exactly while dbFlags_ != 0
  std::string databaseName_;
  std::string sessionName_;
};

}  // namespace tb
