// The version file of a data directory and the export file-name rule of the report dialogs.
//
// "version.chk" holds, on its first line, the version text of the program that last verified
// the directory's tables; a directory without it always counts as not verified.
#pragma once

#include <stdexcept>
#include <string>

namespace tb {

// A file that cannot be opened, read, created or written.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What ReadVersionFile gives for a missing file: never equal to a version text.
inline constexpr const char* kVersionAlwaysCheck = "AlwaysCheck";

// The first line of the file (without its line end; an empty file gives ''), or
// kVersionAlwaysCheck when the file does not exist. An unreadable file raises EInOutError.
std::string ReadVersionFile(const std::string& fileName);
// Creates or replaces the file with version and CR LF as its only line; whether the file exists
// afterwards. A file that cannot be written raises EInOutError.
bool WriteVersionFile(const std::string& fileName, const std::string& version);

// The export file name for the file type chosen in the report dialog (kind counted from 1; 2 is
// the spreadsheet): the file's name in capitals, cut before its last ".", with ".XLS" for kind 2
// and ".PDF" otherwise ("Sales report.pdf", 2 -> "SALES REPORT.XLS"). The folders keep their
// case and their dots ("/home/u/my.out/sales.pdf", 1 -> "/home/u/my.out/SALES.PDF").
std::string ChangeExportExtension(const std::string& fileName, int kind);

}  // namespace tb
