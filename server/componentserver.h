// The database server of the engine component's server mode: the component made active with
// EngineType etServer makes one through the factory installed here, with its server settings,
// and frees it when made inactive. The standalone server program makes its TDataServer itself.
#pragma once

#include <memory>

#include "engine/components/tabraengine.h"
#include "server/dataserver.h"

namespace tb {

class TComponentServer : public TTabraEngine::TEngineServer {
public:
  // Makes the server, then starts the admin listener and the main listener.
  explicit TComponentServer(const TServerSettings& settings);
  TDataServer& Server() { return server_; }

private:
  TDataServer server_;
};

// The server settings of the component's settings (the others keep their defaults).
TServerSettings ServerSettingsOf(const TTabraEngine::TServerSettings& component);

// The factory the component uses (installed when the server library is part of the program).
std::unique_ptr<TTabraEngine::TEngineServer> MakeComponentServer(
    const TTabraEngine::TServerSettings& settings);

}  // namespace tb
