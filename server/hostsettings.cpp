/*
 * Turns the text of a settings file into a THostSettings, refusing what it cannot read exactly.
 * LoadHostSettings cuts each line into a name and a value for ApplyHostSetting, which checks
 * numbers and flags before storing them. ResolveConfigFileName is not called by the loader: call
 * it last, after any overrides, since an override may bring in a relative name again.
 */
#include "server/hostsettings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// from_chars stops at the first character that does not fit, so the end is checked too: "80x"
// parses as 80 but is refused. An empty value, or one beyond int64_t, fails through ec. Both
// bounds are themselves allowed.
int64_t Number(const std::string& name, const std::string& value, int64_t low, int64_t high) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < low || n > high) {
    throw std::runtime_error("Invalid value for " + name + ": " + value);
  }
  return n;
}

// Any other word, or an empty value, is an error rather than false, so a misspelt EncryptedOnly
// cannot quietly turn the option off.
bool Flag(const std::string& name, const std::string& value) {
  if (SameText(value, "1") || SameText(value, "true") || SameText(value, "yes")) return true;
  if (SameText(value, "0") || SameText(value, "false") || SameText(value, "no")) return false;
  throw std::runtime_error("Invalid value for " + name + ": " + value);
}

}  // namespace

// The bounds passed to Number keep the int32_t casts lossless. A refused value leaves its field as
// it was, and a name given twice keeps the last value.
void ApplyHostSetting(THostSettings& settings, const std::string& name, const std::string& value) {
  TServerSettings& s = settings.Server;
  if (SameText(name, "ServerName")) s.Name = value;
  else if (SameText(name, "ServerDescription")) s.Description = value;
  else if (SameText(name, "MainAddress")) s.MainAddress = value;
  else if (SameText(name, "MainPort")) s.MainPort = int32_t(Number(name, value, 0, 65535));
  else if (SameText(name, "MainThreadCacheSize"))
    s.MainThreadCacheSize = int32_t(Number(name, value, 0, 1000));
  else if (SameText(name, "AdminAddress")) s.AdminAddress = value;
  else if (SameText(name, "AdminPort")) s.AdminPort = int32_t(Number(name, value, 0, 65535));
  else if (SameText(name, "AdminThreadCacheSize"))
    s.AdminThreadCacheSize = int32_t(Number(name, value, 0, 1000));
  else if (SameText(name, "EncryptedOnly")) s.EncryptedOnly = Flag(name, value);
  else if (SameText(name, "EncryptionPassword")) s.EncryptionPassword = value;
  else if (SameText(name, "ConfigFileName")) s.ConfigFileName = value;
  else if (SameText(name, "ConfigPassword")) s.ConfigPassword = value;
  else if (SameText(name, "DefaultAdminPassword")) s.DefaultAdminPassword = value;
  else if (SameText(name, "BackupDirectory")) s.BackupDirectory = value;
  else if (SameText(name, "LoginTimeout"))
    s.LoginTimeout = int32_t(Number(name, value, 1, 3600));
  else if (SameText(name, "PendingLoginLimit"))
    s.PendingLoginLimit = int32_t(Number(name, value, 1, 100000));
  else if (SameText(name, "PendingLoginAddressLimit"))
    s.PendingLoginAddressLimit = int32_t(Number(name, value, 1, 100000));
  else if (SameText(name, "SessionObjectLimit"))
    s.SessionObjectLimit = int32_t(Number(name, value, 1, 10000000));
  else if (SameText(name, "SessionMemoryLimit"))
    s.SessionMemoryLimit = Number(name, value, 64, int64_t(1) << 30);
  else if (SameText(name, "LogRepeatInterval"))
    s.LogRepeatInterval = int32_t(Number(name, value, 1, 86400));
  else if (SameText(name, "MaxMessageSize"))
    s.MaxMessageSize = size_t(Number(name, value, 4096, int64_t(1) << 30));
  else if (SameText(name, "LockFileName")) settings.LockFileName = value;
  else throw std::runtime_error("Unknown setting " + name);
}

void ResolveConfigFileName(THostSettings& settings, const std::string& baseDirectory) {
  const std::filesystem::path config(settings.Server.ConfigFileName);
  if (config.is_relative()) {
    // With base "/etc/tabra", "conf/../a.scf" becomes "/etc/tabra/a.scf". A relative base is
    // resolved against the current directory at the time of the call.
    settings.Server.ConfigFileName =
        (std::filesystem::absolute(baseDirectory) / config).lexically_normal().string();
  }
}

THostSettings LoadHostSettings(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw std::runtime_error("Cannot read the settings file " + fileName);
  THostSettings settings;
  std::string line;
  // Blank and comment lines are counted too, so the number matches what an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    // Only the first '=' splits: "ConfigPassword=a=b" gives the value "a=b".
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
      throw std::runtime_error(fileName + ":" + std::to_string(number) + ": expected Name=Value");
    }
    try {
      ApplyHostSetting(settings, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(fileName + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  return settings;
}

}  // namespace tb
