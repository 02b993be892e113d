// The recoverable swap of a table's files: a finished work table takes the table's name, the
// table's old files becoming its backups, so that a process killed at any point leaves the
// table wholly old or wholly new for the next process that opens it.
//
// A small swap journal "<table>.swj" in the database directory covers the whole restructure:
//   1. Begin, while the caller holds the table exclusively and before the work table exists:
//      the journal is created (never over an existing one) naming the work table, the target
//      and whether the backups stay, and is synced. Its creator keeps it open alone for as long
//      as it exists, so "held" means "its writer is alive".
//   2. Seal, once the work table is complete and closed: its files are synced, the target's
//      older backups deleted, and the journal's phase byte becomes "sealed" (one synced byte).
//      Before the seal a dead writer's work is rolled back (the work files deleted); from the
//      seal on it is rolled forward.
//   3. Swap, after the caller let go of the table: per file the target goes to its backup name
//      and the work file to the target name (renames that never replace), then the backups go
//      unless kept, then the journal.
// Every step of the roll forward can be repeated: a file of the work table that still exists
// has not been moved yet, and the target's file beside it is then still the old one.
//
// Openers (TDataTable::OpenFiles) call RecoverTableSwap before they open the data file and
// again before they open the index file: a journal held by a live process refuses the open with
// 11013, one left by a dead process is rolled back or forward first. A journal's names are bare
// file names of its own directory: one naming anything else is taken for an incomplete journal
// and dropped, nothing it names touched; one of another table is refused (9217).
//
// The in-memory database dies with its process and keeps no journal: its swap is the renames
// alone. So does a work table that no crash need keep (scratchtables.h): its swap is the
// renames alone, none of them synced, and the work table is marked as such while it is built.
#pragma once

#include <string>

namespace tb {

class TTableDatabase;

class TTableSwap {
public:
  // Step 1. 11013 when another live process holds a journal of the table; a dead process's
  // journal is recovered first.
  TTableSwap(TTableDatabase& db, std::string workName, std::string target, bool keepBackup);
  // A swap neither sealed nor finished rolls back: the work table's files and the journal go.
  ~TTableSwap();
  TTableSwap(const TTableSwap&) = delete;
  TTableSwap& operator=(const TTableSwap&) = delete;

  // Step 2; the work table must be closed.
  void Seal();
  // Step 3; the target must not be open anywhere in this process. Renames refused because
  // another process has a file open a moment (an opener that is about to see the journal) are
  // tried again for a while.
  void Swap();

  const std::string& WorkName() const { return workName_; }

private:
  void RollBack() noexcept;

  TTableDatabase& db_;
  std::string workName_;  // bare names, lower case
  std::string target_;
  bool keepBackup_;
  int handle_ = -1;  // the journal; -1 in memory, for a scratch target, or once removed
  bool scratch_ = false;  // the target is a table that no crash need keep
  bool sealed_ = false;
  bool finished_ = false;
};

// The same journal guards an index file rebuilt in place (a repair): once a complete copy of
// the index file is under its backup name, the journal is made in the phase "restore index";
// a process killed before Commit leaves it, and the next opener puts the copy back over the
// index file. Commit (after the table was closed and its files written) syncs the index file,
// removes the copy, then the journal (a journal without its copy restores nothing). Destroyed
// without Commit, the copy is put back the same way at once.
class TIndexRebuildGuard {
public:
  // The index file's copy must exist under the backup name already. Nothing in memory.
  TIndexRebuildGuard(TTableDatabase& db, std::string table);
  ~TIndexRebuildGuard();
  TIndexRebuildGuard(const TIndexRebuildGuard&) = delete;
  TIndexRebuildGuard& operator=(const TIndexRebuildGuard&) = delete;

  // The rebuilt index file is on disk and the table closed.
  void Commit();

private:
  TTableDatabase& db_;
  std::string table_;
  int handle_ = -1;  // the journal; -1 in memory or once removed
  bool committed_ = false;
};

// The journal's name for a table of `directory` (with its trailing separator).
std::string TableSwapJournalName(const std::string& directory, const std::string& tableName);

// Recovers the table's swap journal left by a dead process; nothing when there is none, 11013
// while a live process holds it.
void RecoverTableSwap(const std::string& directory, const std::string& tableName);

}  // namespace tb
