// The connection thread of a client connection: the dispatcher of client requests and the
// session requests (connect, reconnect, login, logout, session parameters, table passwords,
// in-memory tables, own password, server information). Database and cursor requests live in
// their own units (databaserequests.cpp, cursorrequests.cpp); further request families add a
// handler there and a row to the dispatch table in serverthread.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "server/basethread.h"

namespace tb {

class TDataCursor;
class TServerSession;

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
  void DoChangePassword();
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
  void DoReadFirstRecordBlock();
  void DoReadNextRecordBlock();
  void DoReadPriorRecordBlock();
  void DoReadLastRecordBlock();

  // --- Shared blocks (replyblocks.cpp) ------------------------------------------------------
  // The cursor a request names; nil (the caller answers 11308) for a stale handle, another
  // kind of object or another session's cursor.
  TDataCursor* ReadCursorHandle();
  // Reads the bookmark triple and puts the cursor where the client saw it (once per request).
  void ReadBookmarkAndRestore(TDataCursor& cursor);
  void WritePosition(TDataCursor& cursor);
  void WriteTableDescription(TDataCursor& cursor);
  // Raises 11288 unless the cursor's database grants the right (bit 0..10).
  void CheckRight(TDataCursor& cursor, int right);

protected:
  void InitConnection() override;
  void CloseConnection() override;
  void ProcessRequest(uint16_t code) override;

private:
  void ReadBlock(uint16_t code);
  void StepRecords(bool forward);
};

}  // namespace tb
