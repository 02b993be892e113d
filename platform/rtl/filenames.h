// Parts of file names as the runtime splits them.
//
// Names may be written with "\" (the program's own texts, drive letters) or "/" separators;
// both count, and so does the ":" after a drive letter. Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The extension with its dot: from the last "." that comes after the last separator, else "".
// "c:\data\nc12.tmp" -> ".tmp"; "dir.x\file" -> "".
std::string ExtractFileExt(std::string_view name);
// The part after the last separator: "c:\data\nc12.tmp" -> "nc12.tmp".
std::string ExtractFileName(std::string_view name);
// Everything up to and including the last separator: "c:\data\nc12.tmp" -> "c:\data\".
std::string ExtractFilePath(std::string_view name);

}  // namespace tb
