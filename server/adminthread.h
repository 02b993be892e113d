// The connection thread of an administrator: encrypted connections only, administrators only,
// and the admin request catalogue (users, databases, procedures and their user rights,
// scheduled events, the connection settings, the log, the main listener and the client
// sessions). Admin sessions are kept in a list of their own, outside the client counters and
// the dead-session sweep; they fire no server events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/basethread.h"
#include "server/serversession.h"

namespace tb {

// Request codes only the admin listener serves (the shared ones are in remotesession.h).
enum : uint16_t {
  REQUEST_GETUSERNAMES = 850,
  REQUEST_ADDUSER = 860,
  REQUEST_MODIFYUSER = 870,
  REQUEST_DELETEUSER = 880,
  REQUEST_GETUSER = 890,
  REQUEST_ADDDB = 910,
  REQUEST_ADDPROC = 911,
  REQUEST_MODIFYDB = 920,
  REQUEST_MODIFYPROC = 921,
  REQUEST_DELETEDB = 930,
  REQUEST_DELETEPROC = 931,
  REQUEST_GETDB = 940,
  REQUEST_GETPROC = 941,
  REQUEST_GETDBUSERNAMES = 950,
  REQUEST_GETPROCUSERNAMES = 951,
  REQUEST_ADDDBUSER = 960,
  REQUEST_ADDPROCUSER = 961,
  REQUEST_MODIFYDBUSER = 970,
  REQUEST_MODIFYPROCUSER = 971,
  REQUEST_DELETEDBUSER = 980,
  REQUEST_DELETEPROCUSER = 981,
  REQUEST_GETPROCUSER = 991,
  REQUEST_GETEVENTNAMES = 1000,
  REQUEST_ADDEVENT = 1010,
  REQUEST_MODIFYEVENT = 1020,
  REQUEST_DELETEEVENT = 1030,
  REQUEST_GETEVENT = 1040,
  REQUEST_MODIFYCONFIG = 1050,
  REQUEST_GETCONFIG = 1060,
  REQUEST_GETLOGCOUNT = 1070,
  REQUEST_GETLOGRECORD = 1080,
  REQUEST_STARTSERVER = 1110,
  REQUEST_STOPSERVER = 1120,
  REQUEST_GETUPTIME = 1130,
  REQUEST_GETMEMORYUSAGE = 1140,
  REQUEST_GETMAINPORT = 1150,
  REQUEST_GETADMINPORT = 1160,
  REQUEST_GETMAINADDRESS = 1170,
  REQUEST_GETADMINADDRESS = 1180,
  REQUEST_GETSESSIONS = 1190,
  REQUEST_GETCONNECTEDSESSIONS = 1200,
  REQUEST_GETSESSIONINFO = 1210,
  REQUEST_DISCONNECTSESSION = 1220,
  REQUEST_REMOVESESSION = 1230,
};

// An administrator's session: no server events, nothing of the engine.
class TAdminSession : public TBaseSession {
public:
  using TBaseSession::TBaseSession;
};

class TAdminThread : public TBaseThread {
public:
  TAdminThread(TDataServer& server, std::unique_ptr<TTcpSocket> socket);

  // --- Connection (adminthread.cpp) ---------------------------------------------------------
  void DoConnect();
  void DoReconnect();
  void DoLogin();
  void DoLogout();
  // --- Server and sessions (adminthread.cpp) ------------------------------------------------
  void DoGetLogCount();
  void DoGetLogRecord();
  void DoStartServer();
  void DoStopServer();
  void DoGetUptime();
  void DoGetMemoryUsage();
  void DoGetMainPort();
  void DoGetAdminPort();
  void DoGetMainAddress();
  void DoGetAdminAddress();
  void DoGetSessions();
  void DoGetConnectedSessions();
  void DoGetSessionInfo();
  void DoDisconnectSession();
  void DoRemoveSession();
  void DoGetServerName();
  void DoGetServerDescription();
  void DoGetDateTime();
  void DoGetUtcDateTime();
  // --- Configuration (adminrequests.cpp) ----------------------------------------------------
  void DoGetUserNames();
  void DoAddUser();
  void DoModifyUser();
  void DoDeleteUser();
  void DoGetUser();
  void DoGetDatabaseNames();
  void DoGetProcedureNames();
  void DoAddDatabase();
  void DoAddProcedure();
  void DoModifyDatabase();
  void DoModifyProcedure();
  void DoDeleteDatabase();
  void DoDeleteProcedure();
  void DoGetDatabase();
  void DoGetProcedure();
  void DoGetDatabaseUserNames();
  void DoGetProcedureUserNames();
  void DoAddDatabaseUser();
  void DoAddProcedureUser();
  void DoModifyDatabaseUser();
  void DoModifyProcedureUser();
  void DoDeleteDatabaseUser();
  void DoDeleteProcedureUser();
  void DoGetDatabaseUser();
  void DoGetProcedureUser();
  void DoGetEventNames();
  void DoAddEvent();
  void DoModifyEvent();
  void DoDeleteEvent();
  void DoGetEvent();
  void DoModifyConfig();
  void DoGetConfig();

protected:
  void CloseConnection() override;
  void ProcessRequest(uint16_t code) override;

private:
  void WriteNames(const std::vector<std::string>& names);
  std::vector<std::string> ReadNames();
};

}  // namespace tb
