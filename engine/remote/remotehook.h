// Remote session components: installs this layer as the session component's remote connector,
// so that activating a session component of type stRemote connects to its database server and
// logs in with the component's remote settings, and deactivating it logs out.
//
// The engine session behind the component gets the link of the same connection
// (remoteengine.h): its databases open on the server, and the table and query components on them
// read and change records through it as they do locally. The connection itself
// (RemoteSessionOf) also speaks to the server directly, through TRemoteSession and TRemoteCursor.
//
// Install once, before remote sessions are activated, from the thread that owns them.
#pragma once

namespace tb {

class TRemoteSession;
class TTabraSession;

void InstallRemoteSessions();
// The connection of an active remote session component; null for any other session.
TRemoteSession* RemoteSessionOf(const TTabraSession& session);

}  // namespace tb
