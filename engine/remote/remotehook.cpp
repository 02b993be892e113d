#include "engine/remote/remotehook.h"

#include <memory>

#include "engine/components/internal/tabrainternal.h"
#include "engine/components/tabrasession.h"
#include "engine/core/table/datasession.h"
#include "engine/remote/remoteengine.h"
#include "engine/remote/remotesession.h"

namespace tb {

namespace {

std::shared_ptr<void> ConnectSession(TTabraSession& component) {
  const TTabraSession::TRemoteSettings& r = component.RemoteSettings();
  TRemoteSettings settings;
  settings.Host = r.Host;
  settings.Address = r.Address;
  settings.Port = r.Port;
  settings.User = r.User;
  settings.Password = r.Password;
  settings.Encryption = r.Encryption;
  settings.EncryptionPassword = r.EncryptionPassword;
  settings.Compression = component.RemoteCompression();
  settings.Timeout = component.RemoteTimeout();
  settings.Ping = component.RemotePing();
  settings.PingInterval = component.RemotePingInterval();
  auto session = std::make_shared<TRemoteSession>(settings);
  session->Connect();
  session->Login();
  // The engine session's databases and cursors work through the same connection.
  if (TDataSession* engineSession = EngineSessionOf(component)) {
    engineSession->SetRemoteLink(NewRemoteSessionLink(session));
    // A table the server opens for this session asks for a password it lacks here, as a
    // local one asks (the session component's OnPassword), and retries when one was added.
    session->OnPassword = [engineSession] { return engineSession->DoPassword(); };
  }
  return session;
}

}  // namespace

void InstallRemoteSessions() { TTabraSession::RemoteConnector = ConnectSession; }

TRemoteSession* RemoteSessionOf(const TTabraSession& session) {
  if (session.SessionType() != stRemote) return nullptr;
  return static_cast<TRemoteSession*>(session.RemoteConnection());
}

}  // namespace tb
