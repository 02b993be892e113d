// Rules for path, database and table names as the engine and its users write them.
//
// Engine names use "\" as the path separator and may carry a drive ("c:\data\x"); the OS layer
// maps them to this system's paths when a file is opened. Users also write "/": every routine
// here that looks for a separator accepts either, and the routines that add one add "\".
// Extensions are given with their dot (".dat") and compare without regard to case.
// "Trims" means the blanks and control characters at both ends are removed first.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// Every "/" replaced by "\".
std::string SlashesToBackslashes(std::string_view path);
// Removes the extension (from the last "." when it lies after the last separator) when `ext` is
// empty or equals it ignoring case; otherwise the name is unchanged.
std::string StripFileExt(std::string_view name, std::string_view ext);
// Trims; when the name's extension equals oldExt (ignoring case) it becomes newExt, otherwise
// newExt is appended.
std::string ForceFileExt(std::string_view name, std::string_view oldExt, std::string_view newExt);
// Trims; appends "\" unless the path is empty or already ends with a separator.
std::string AddTrailingBackslash(std::string_view path);
// Trim, then remove one separator at the end, or at the start.
std::string RemoveTrailingBackslash(std::string_view path);
std::string RemoveLeadingBackslash(std::string_view path);
// Trim, then remove every separator at the end, at the start, or at both.
std::string StripTrailingBackslashes(std::string_view path);
std::string StripLeadingBackslashes(std::string_view path);
std::string StripBackslashes(std::string_view path);
// True when the name holds ":" or a separator: a path rather than a plain database or table name.
bool IsPathName(std::string_view name);
// True when the name, stripped of separators at both ends, is "Memory" ignoring case: the
// in-memory database.
bool IsMemoryDatabase(std::string_view name);
// The file-name part of the path (after the last separator or ":") with StripFileExt applied.
std::string ExtractBareFileName(std::string_view path, std::string_view ext);
// The name a file or folder goes by where its path is not shown: ExtractBareFileName, and for
// a folder (a path that ends with separators) its own last part ("c:\data\co\" gives "co").
std::string ExtractBareName(std::string_view path, std::string_view ext);

}  // namespace tb
