/*
 * Lets the engine component run a database server: its settings are converted, and the server
 * built from them is listening by the time the factory returns it.
 */
#include "server/componentserver.h"

namespace tb {

TComponentServer::TComponentServer(const TServerSettings& settings) : server_(settings) {
  server_.StartAdminServer();
  server_.StartServer();
}

// Copied field by field, so a setting added to both structures must be added here too, or the
// server keeps its default.
TServerSettings ServerSettingsOf(const TTabraEngine::TServerSettings& c) {
  TServerSettings s;
  s.Name = c.Name;
  s.Description = c.Description;
  s.MainAddress = c.MainAddress;
  s.MainPort = c.MainPort;
  s.MainThreadCacheSize = c.MainThreadCacheSize;
  s.AdminAddress = c.AdminAddress;
  s.AdminPort = c.AdminPort;
  s.AdminThreadCacheSize = c.AdminThreadCacheSize;
  s.EncryptedOnly = c.EncryptedOnly;
  s.EncryptionPassword = c.EncryptionPassword;
  s.ConfigFileName = c.ConfigFileName;
  s.ConfigPassword = c.ConfigPassword;
  return s;
}

std::unique_ptr<TTabraEngine::TEngineServer> MakeComponentServer(
    const TTabraEngine::TServerSettings& settings) {
  return std::make_unique<TComponentServer>(ServerSettingsOf(settings));
}

}  // namespace tb
