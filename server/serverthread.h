// The connection thread of a client connection: the dispatcher of client requests and the
// session requests (connect, reconnect, login, logout, session parameters, table passwords,
// in-memory tables, own password, server information). Database and cursor requests live in
// their own units (databaserequests.cpp, cursorrequests.cpp); further request families add a
// handler there and a row to the dispatch table in serverthread.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/basethread.h"

namespace tb {

class TDataCursor;
class TDataDirectory;
class TServerSession;
struct TRecordBlock;
struct TSessionDatabase;
struct TSessionStatement;
struct TStatementParam;

// The message of the error a client gets for a transaction the server rolled back when the
// client's connection was lost: on its commit, and on changes it makes before it ends the
// transaction.
inline constexpr const char* SLostTransaction =
    "The transaction was rolled back when the connection to the server was lost; none of its "
    "changes were saved";

// The message of the error a client gets for a cursor the server closed while the client's
// connection was lost, because another client's work needed the table alone (%s: the table).
inline constexpr const char* SClosedWhileLost =
    "The table '%s' was closed while the connection to the server was lost, for work of another "
    "user that needed the table alone; open it again";

class TServerThread : public TBaseThread {
public:
  TServerThread(TDataServer& server, std::unique_ptr<TTcpSocket> socket);

  TServerSession* ServerSession() const;

  // --- Session requests (serverthread.cpp) --------------------------------------------------
  void DoConnect();
  void DoReconnect();
  void DoLogin();
  void DoLogout();
  void DoSessionParams();
  void DoDeleteAllMemoryTables();
  void DoAddPassword();
  void DoRemovePassword();
  void DoRemoveAllPasswords();
  void DoGetDatabaseNames();
  void DoGetProcedureNames();
  void DoGetDatabaseUser();
  void DoGetServerName();
  void DoGetServerDescription();
  void DoGetDateTime();
  void DoGetUtcDateTime();

  // --- Database requests (databaserequests.cpp) ---------------------------------------------
  void DoOpenDatabase();
  void DoCloseDatabase();
  void DoGetTableNames();
  void DoStartTransaction();
  void DoCommitTransaction();
  void DoRollbackTransaction();
  void DoTableExists();
  void DoTableSize();

  // --- Cursor requests (cursorrequests.cpp) -------------------------------------------------
  void DoCreateCursor();
  void DoOpenCursor();
  void DoCloseCursor();
  void DoFreeCursor();
  void DoSetIndexName();
  void DoSetToBegin();
  void DoSetToEnd();
  void DoGetNextRecord();
  void DoGetPriorRecord();
  void DoFind();
  void DoLocate();
  void DoSetRange();
  void DoReadFirstRecordBlock();
  void DoReadNextRecordBlock();
  void DoReadPriorRecordBlock();
  void DoReadLastRecordBlock();

  // --- Record, BLOB and block-write requests (recordrequests.cpp) ----------------------------
  void DoSetToRecNo();
  void DoSetToCursor();
  void DoGetCurrentRecord();
  void DoCloneCurrentRecord();
  void DoAppendRecord();
  void DoModifyRecord();
  void DoDeleteRecord();
  void DoCancelRecord();
  void DoFlushBuffers();
  void DoFlushOSBuffers();
  void DoRefresh();
  void DoSetToBookmark();
  void DoResetRange();
  void DoLockTable();
  void DoUnlockTable();
  void DoUnlockRecord();
  void DoLockSemaphore();
  void DoUnlockSemaphore();
  void DoOpenBlob();
  void DoFreeBlob();
  void DoFreeAllBlobs();
  void DoGetBlob();
  void DoPutBlob();
  void DoTruncateBlob();
  void DoGetBlobSize();
  void DoReadAbsoluteRecordBlock();
  void DoReadBookmarkRecordBlock();
  void DoRefreshRecordBlock();
  void DoAddRecordBlock();
  void DoUpdateRecordBlock();
  void DoDeleteRecordBlock();

  // --- SQL statement requests (statementrequests.cpp) ---------------------------------------
  void DoCreateStatement();
  void DoPrepareStatement();
  void DoExecuteStatement();
  void DoFreeStatement();

  // --- Backup, data header and table-maintenance requests (tablerequests.cpp) ---------------
  void DoBackup();
  void DoBackupInfo();
  void DoRestore();
  void DoGetDataHeader();
  void DoCreateTable();
  void DoAlterTable();
  void DoRepairTable();
  void DoUpgradeTable();
  void DoEmptyTable();
  void DoDeleteTable();
  void DoRenameTable();
  void DoOptimizeTable();
  void DoCopyTable();
  void DoImportTable();
  void DoExportTable();
  void DoLoadFromStream();
  void DoSaveToStream();
  void DoAddPrimaryIndex();
  void DoAddSecondaryIndex();
  void DoDeleteIndex();
  void DoDeleteAllIndexes();
  void DoTextIndexParams();

  // --- Filter, save-result and server procedure requests (filterrequests.cpp) ---------------
  void DoAddExpressionFilter();
  void DoAddCallbackFilter();
  void DoDropFilter();
  void DoActivateFilter();
  void DoDeactivateFilter();
  void DoSaveResult();
  void DoProcedure();

  // --- Shared blocks (replyblocks.cpp) ------------------------------------------------------
  // The cursor a request names; nil (the caller answers 11308) for a stale handle, another
  // kind of object or another session's cursor.
  TDataCursor* ReadCursorHandle();
  // The same for a request that works on the cursor's records or position: a cursor not open
  // (never opened, or closed) is refused like a stale handle.
  TDataCursor* ReadOpenCursorHandle();
  // Reads the bookmark triple and puts the cursor where the client saw it (once per request).
  void ReadBookmarkAndRestore(TDataCursor& cursor);
  void WritePosition(TDataCursor& cursor);
  void WriteTableDescription(TDataCursor& cursor);
  // Raises 11288 unless the cursor's database grants the right (bit 0..10).
  void CheckRight(TDataCursor& cursor, int right);
  // Raises 11288 unless the cursor's database grants one of the two rights.
  void CheckAnyRight(TDataCursor& cursor, int first, int second);
  // The records one reply may carry of those wanted (the message cap's half at most).
  int32_t CapRecords(int32_t wanted, const TDataCursor& cursor);
  TSessionDatabase* ReadDatabaseHandle();
  TSessionStatement* ReadStatementHandle();
  // 11308 for a table name that reaches outside its database (separators, "..").
  void CheckTableName(const std::string& name);

  // While a transaction of the session is marked lost (rolled back when the connection was
  // lost, not yet ended by the client), a request that would change that database's records
  // (record and block writes, statements other than SELECT) is refused with SLostTransaction,
  // so that nothing the client meant as part of the transaction is saved on its own. A START
  // TRANSACTION or ROLLBACK statement ends the mark; a COMMIT statement ends it and is refused.
  void RefuseLostTransactionWork(uint16_t code);
  [[noreturn]] static void RaiseLostTransaction(const TSessionDatabase& entry);

  // Work that needs the table `table` of `database` alone: sessions without a connection let go
  // of it first (TDataServer::CloseTableOfLostConnections).
  void TakeTableFromLostConnections(const TDataDirectory& database, const std::string& table);
  // A cursor or statement handle of a request, whose cursor the server closed while the client's
  // connection was lost (TServerSession::CloseTableForLostConnection): opening the cursor or
  // preparing the statement starts afresh and closing or freeing lets go of it; any other request
  // is refused with 11279 and SClosedWhileLost, so that the client does not take the closed
  // cursor for a stale handle of its own.
  void RefuseClosedWhileLost(uint32_t handle);
  // TakeTableFromLostConnections for the table of a statement that needs it alone.
  void TakeStatementTableFromLostConnections(TSessionStatement& entry,
                                             const std::string& ownDirectory);
  // An ordinary open (not exclusive) that `open` does: when it is refused with 11013 and
  // `freeHolds` finds that sessions without a connection held the table exclusively and let go
  // of it (TTableHold::Exclusive), the open is tried once more; otherwise the refusal stands.
  // Nothing is asked of the other sessions while opens succeed.
  void OpenFreeingLostExclusiveHolds(const std::function<void()>& open,
                                     const std::function<bool()>& freeHolds);
  // freeHolds of the table `table` of `database`.
  bool FreeLostExclusiveHolds(const TDataDirectory& database, const std::string& table);
  // freeHolds of a statement: every table it names (plain names in `ownDirectory`); the table a
  // SELECT ... INTO replaces is let go of however it is held (TTableHold::Any).
  bool FreeStatementTablesOfLostExclusiveHolds(TSessionStatement& entry,
                                               const std::string& ownDirectory);

  // The cursor, statement or database handle the request names first (0: none).
  uint32_t NamedHandle(uint16_t code) const;
  // A request that arrives while the requests being served wait for the client's callback
  // answer may not end the session or a database, nor touch a cursor or statement they work on
  // (the statement of a result cursor and the result of a statement count as one): it would
  // free or move what they go on with once answered.
  bool RefusedWhileCallingBack(uint16_t code, uint32_t named);
  // What each request being served names, the outermost first: more than one while a callback
  // waits for its answer.
  std::vector<uint32_t> serving_;

protected:
  void InitConnection() override;
  void CloseConnection() override;
  void ProcessRequest(uint16_t code) override;

private:
  void ReadBlock(uint16_t code);
  void StepRecords(bool forward);
  std::vector<uint8_t> ReadRecordParam(TDataCursor& cursor);
  static int32_t EditedRecord(const TDataCursor& cursor);
  // A write on a table whose lock was given back when the client's connection was lost, and
  // that the client has neither locked again nor unlocked since, is refused with the engine's
  // table-lock error (10241): the client wrote as if it still held the table alone.
  void RefuseWriteWithoutTableLock(const TDataCursor& cursor);
  // The same for an INSERT, UPDATE or DELETE on such a table, before it runs.
  void RefuseStatementWithoutTableLock(TSessionStatement& entry);
  // A search key or record (at least MAX_KEY_SIZE long); isKey false for a whole record.
  std::vector<uint8_t> ReadSearchKey(TDataCursor& cursor, bool& isKey);
  void ReadBlobBuffers(TDataCursor& cursor, uint8_t* record);
  // fresh: the record is new (an empty BLOB is left null without a buffer).
  void ReadFieldValues(TDataCursor& cursor, uint8_t* record, bool fresh);
  void WriteBlockReply(TDataCursor& cursor, int32_t result, const TRecordBlock& block);
  void WriteRecordBlock(bool add);
  void ReadRecordsAndBookmarks(TDataCursor& cursor, int32_t count, std::vector<uint8_t>& records,
                               std::vector<uint8_t>& bookmarks);
  std::vector<TStatementParam> ReadParameterBlock();
  // The prepare reply's account of a SELECT's result cursor.
  void WriteResultCursor(TSessionStatement& entry, TDataCursor& result);
  // The cursor description of a statement's result: handle, table name, exclusive flag and the
  // temporary-table, result-cursor and canned-result flags.
  void WriteCursorDescription(const TSessionStatement& entry, TDataCursor& result);
  // A live result's own field definitions, each computed one followed by its expression.
  void WriteResultFieldDefinitions(const TSessionStatement& entry, TDataCursor& result);
};

}  // namespace tb
