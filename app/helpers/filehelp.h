// Files and folders as the forms use them: existence and creation checks, deleting files by
// mask and whole folders, temporary names, file stamps, drives and volume labels.
//
// Names are engine names ("\" separators and drive letters allowed; platform/os OSPath rules).
// Deletion follows the operating-system layer's sharing rules: a file that any process holds
// open is not deleted. Symbolic links are never followed out of a folder being deleted: a link
// is removed as a name, whatever it points to. The root of the file system is refused by both
// deletions (False, nothing touched): a drive letter not mapped elsewhere names it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tb {

// The file exists once every double quote character is removed from the name.
bool FileExistsUnquoted(const std::string& name);
// True when the file exists, or when it can be created (it is created empty and deleted again).
bool CanCreateFile(const std::string& name);

// Deletes the files of `folder` (ending with "\" or "/") that match `mask` ("*" and "?", without
// regard to case; "*.*" matches every name), hidden and read-only ones included: a file whose
// deletion fails is made writable and deleted again. With recurse, every subfolder is made
// writable, treated the same way with the same mask, and removed when it is then empty; a
// subfolder still holding files that do not match stays, without an error. True when every
// matching file is gone (a folder that could not be read counts as a failure).
bool DeleteFiles(const std::string& folder, const std::string& mask, bool recurse);
// True at once when the folder does not exist; otherwise deletes it with all it holds, silently,
// and tells whether it is gone. A symbolic link given as the folder is removed as a link.
bool DeleteFolder(const std::string& folder);

// A new file name in `folder`: the first three characters of `prefix`, nine lower-case
// hexadecimal digits and ".tmp". The digits are this process's id and a counter of its own, so
// no two calls of one process, nor of two processes running at once on this computer, give the
// same name, even though the file is gone again; the file is created exclusively (so no other
// process or workstation has the name at that moment) and deleted again. A caller that must
// keep the name from another computer sharing the folder reserves it itself. The result is
// the name alone when nameOnly is exactly 1, else the full path (folder + name). An empty
// folder means this process's private directory. "" when no name can be made (folder missing
// or not writable).
std::string MakeTempFileName(const std::string& folder, const std::string& prefix, int nameOnly);

// The packed date-time stamp (date in the high 16 bits, time in the low 16, local time) of the
// first file matching the name or mask; 0 when none does.
int32_t FileTimeStamp(const std::string& nameOrMask);

// True when the size of drive number `drive` (1 = A, 2 = B, ...; 0 the current directory's)
// cannot be read. No dialog is ever shown.
bool IsDriveNotReady(int drive);
// The volume label of the file system that holds the root of drive `letter` (as mapped by
// SetDriveRoot); "" when it has none or it cannot be found.
std::string GetVolumeLabel(char letter);

// Changes the current directory back to dataPath when it is elsewhere (a file dialog or a
// started program may have moved it). False when the change fails.
bool RestoreDataDir(const std::string& dataPath);

// A directory as the company list compares it: "/" separators, no trailing separator, capitals.
// "\HOME\ANN\CO1" and "/home/ann/co1/" give the same key.
std::string CompanyDirectoryKey(const std::string& directory);

// A file name a company keeps (the export file of a report), as this company proposes it. A
// restored backup or a copied year brings along names inside the folder of the company it came
// from; such a name is put at the same place inside `currentDir`. The nearest folder of the name
// that is a company's decides: this company's keeps the name, another one (isCompanyFolder)
// moves it, and a name in no company's folder stays as kept. `currentDir` keeps its spelling;
// the rest of the name keeps its case and takes `currentDir`'s separator.
std::string NameInCurrentCompany(const std::string& stored, const std::string& currentDir,
                                 const std::function<bool(const std::string&)>& isCompanyFolder);

// A path with the file's own name (after the last "/" or "\") in capitals: the names the program
// writes are capitals, the folders are the system's and keep their case (names are case-sensitive
// here). "/home/u/out/sales.pdf" gives "/home/u/out/SALES.PDF".
std::string FileNameInCapitals(const std::string& path);

}  // namespace tb
