// The settings file of the server program ("tabrasrv.ini"): one "Name=Value" per line, "#" or
// ";" starting a comment, names ignoring case. Names are the fields of TServerSettings
// (ServerName, ServerDescription, MainAddress, MainPort, MainThreadCacheSize, AdminAddress,
// AdminPort, AdminThreadCacheSize, EncryptedOnly, EncryptionPassword, ConfigFileName,
// ConfigPassword, DefaultAdminPassword, MaxMessageSize) and LockFileName. A relative
// ConfigFileName is read against the settings file's directory. The file holds keys: keep it
// readable by the server's account only.
#pragma once

#include <string>

#include "server/dataserver.h"

namespace tb {

struct THostSettings {
  TServerSettings Server;
  std::string LockFileName = "tabra.lck";
};

// Raises std::runtime_error naming the line for an unknown name or a bad number; a missing file
// is an error too.
THostSettings LoadHostSettings(const std::string& fileName);
// Applies one "Name=Value" (also used for command-line overrides).
void ApplyHostSetting(THostSettings& settings, const std::string& name, const std::string& value);

}  // namespace tb
