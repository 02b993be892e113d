// Remote session components: installs this layer as the session component's remote connector,
// so that activating a session component of type stRemote connects to its database server and
// logs in with the component's remote settings, and deactivating it logs out.
//
// What such a session can do beyond that is what the engine core serves for remote sessions: its
// databases and datasets still answer 11280 (the core's cursors have no remote branch); the
// connection (RemoteSessionOf) speaks to the server directly, through TRemoteSession and
// TRemoteCursor.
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
