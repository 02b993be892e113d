// What a table object needs of the database that holds it.
//
// A table object (datatable.h) names its files from the database's path, takes its lock slot
// from the database's lock manager and its passwords from the database's session, and keeps its
// files open after the last user when the database asks so. The database object (datadirectory.h)
// implements this; the table object sees nothing else of it, so the two need not include each
// other.
//
// Ownership: the database owns its table objects, so the database a table object refers to
// outlives it.
#pragma once

#include <string>

namespace tb {

class TDataDirectoryLocks;
class TDataSession;

// How a commit goes on, by name: `Commit({.End = true})`.
struct TCommitOptions {
  bool ForceFlush = false;  // the written files are synced whatever the session's setting
  bool End = false;         // the transaction ends; without, it goes on with its locks
};

class TTableDatabase {
public:
  // The session that opened the database.
  virtual TDataSession& Session() const = 0;
  // The directory, with its trailing backslash (empty for the in-memory database opened
  // without directory).
  virtual const std::string& Path() const = 0;
  // The in-memory database: its files live in the engine's in-memory file table.
  virtual bool IsMemory() const = 0;
  // The database in error messages.
  virtual std::string GetDatabaseName() const = 0;
  // The lock manager; nullptr when the database is used without locks.
  virtual TDataDirectoryLocks* Locks() const = 0;
  // Table objects without users stay open until the database closes.
  virtual bool KeepsTablesOpen() const = 0;
  // A transaction's changes could not leave memory for its spill: True only the first time in
  // the current transaction (and again after each commit, which empties the spills), so that
  // the warning is given once however many tables and files the transaction spans.
  virtual bool FirstSpillFailureOfTransaction() = 0;

protected:
  TTableDatabase() = default;
  TTableDatabase(const TTableDatabase&) = default;
  TTableDatabase& operator=(const TTableDatabase&) = default;
  ~TTableDatabase() = default;
};

}  // namespace tb
