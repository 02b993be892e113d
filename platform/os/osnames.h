// Internal to platform/os: Linux paths of engine names.
#pragma once

#include <string>

namespace tb {

// Directory part of a Linux path: "." when it has none, "/" for names in the root.
std::string DirectoryOf(const std::string& path);

// The path itself when it names something; else, when only its last component is not found,
// the first entry of its directory whose name equals that component without regard to case
// (Windows-1252 case map); else the path unchanged, so that the caller's failure reports it.
std::string ResolveExistingPath(const std::string& path);

// Case-insensitive match of a file name against a pattern of "*" and "?"; a pattern ending in
// ".*" also matches names without an extension ("*.*" matches every name).
bool MatchesFilePattern(const std::string& pattern, const std::string& name);

// fsync of the directory holding `path` (a Linux path).
bool FlushDirectoryOf(const std::string& path);

}  // namespace tb
