// The engine core's remote halves served by this client: a remote session's link
// (engine/core/table/remotelink.h) over one connection, and each cursor's remote half
// (engine/core/cursor/cursorremote.h) over a TRemoteCursor of it.
//
// The session component's connector installs the link on the engine session it connects, so
// that the session's databases, their transactions and their cursors (and through them the
// table and query components) work through the server.
//
// Ownership: the link shares the connection; each remote half owns its TRemoteCursor.
// Threading: the session's thread.
#pragma once

#include <memory>

#include "engine/core/table/remotelink.h"

namespace tb {

class TRemoteSession;

// The link of a remote engine session over the connection.
std::shared_ptr<TSessionRemote> NewRemoteSessionLink(std::shared_ptr<TRemoteSession> connection);

}  // namespace tb
