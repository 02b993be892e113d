// The settings file of the server program ("tabrasrv.ini"): one "Name=Value" per line, "#" or
// ";" starting a comment, names ignoring case. Names are the fields of TServerSettings
// (ServerName, ServerDescription, MainAddress, MainPort, MainThreadCacheSize, AdminAddress,
// AdminPort, AdminThreadCacheSize, EncryptedOnly, EncryptionPassword, ConfigFileName,
// ConfigPassword, DefaultAdminPassword, BackupDirectory, LoginTimeout, PendingLoginLimit,
// PendingLoginAddressLimit, SessionObjectLimit, SessionMemoryLimit (KB), LogRepeatInterval,
// MaxMessageSize) and LockFileName. The file holds keys: keep it readable by the server's
// account only.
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
// Makes a relative ConfigFileName one in `baseDirectory` (the settings file's, else the
// program's): the server never depends on the current directory.
void ResolveConfigFileName(THostSettings& settings, const std::string& baseDirectory);
// Applies one "Name=Value" (also used for command-line overrides).
void ApplyHostSetting(THostSettings& settings, const std::string& name, const std::string& value);

}  // namespace tb
