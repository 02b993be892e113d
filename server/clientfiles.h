// Files that clients name on the server: backup files, and the text files of imports and
// exports. A client never names a path of the server's machine; it names a file inside one
// directory the server chooses for the request (tablerequests.cpp):
//   - backup, backup information and restore: the server's BackupDirectory setting when it is
//     set, else the directory of the database the request names;
//   - import and export: the directory of the cursor's database.
// The in-memory database has no directory of its own: its requests need BackupDirectory, and
// its imports and exports are refused.
//
// Accepted names: a file name, optionally after one sub-folder that already exists in that
// directory ("june.txt", "exports\june.txt" or "exports/june.txt"). Refused, with 11308: an
// empty name, an absolute path, a drive, more than one separator, a "." or ".." part, a control,
// wildcard or other character Windows forbids in names, and a name the engine uses for the
// files of a database (the table, backup and upgrade extensions, the restore work files, the
// lock file and the commit journal), so that no request overwrites a table behind its rights.
// The resolved path, every symbolic link followed, must still lie inside the directory.
#pragma once

#include <string>
#include <vector>

namespace tb {

// The Linux path of `name` inside `directory` (an engine path: "\" separators allowed), or
// 11308 as above. An empty directory refuses every name.
std::string ConfinedFileName(const std::string& directory, const std::string& name);

// The extensions, as the engine is set now, of a table's files: data, index and BLOB files and
// their backup, upgrade and temporary forms.
std::vector<std::string> TableFileExtensions();

}  // namespace tb
