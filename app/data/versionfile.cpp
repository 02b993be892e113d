/*
 * Keeps a version text in a small file and derives export file names. The reader and the writer
 * both turn the given name into a path with OSPath and use that path for file access, while their
 * errors quote the name as given. A missing file is an ordinary answer when reading; a failed
 * stream ends in RaiseIo.
 */
#include "app/data/versionfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/helpers/filehelp.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

[[noreturn]] void RaiseIo(const std::string& what, const std::string& fileName) {
  throw EInOutError(what + " '" + fileName + "': " + std::strerror(errno));
}

}  // namespace

std::string ReadVersionFile(const std::string& fileName) {
  const std::string path = OSPath(fileName);
  if (!OSFileExists(path)) return kVersionAlwaysCheck;
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseIo("Cannot open", fileName);
  std::string line;
  // getline also fails at the end of an empty file, so only bad() counts as a read error.
  if (!std::getline(in, line) && in.bad()) RaiseIo("Cannot read", fileName);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool WriteVersionFile(const std::string& fileName, const std::string& version) {
  const std::string path = OSPath(fileName);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) RaiseIo("Cannot create", fileName);
    out << version << "\r\n";
    out.flush();
    if (!out) RaiseIo("Cannot write", fileName);
  }
  return OSFileExists(path);
}

std::string ChangeExportExtension(const std::string& fileName, int kind) {
  std::string name = FileNameInCapitals(fileName);
  const size_t slash = name.find_last_of("/\\");
  // In "/home/u/my.out/sales" the dot at 10 lies before the slash at 14, so nothing is cut.
  const size_t dot = name.rfind('.');
  // A dot of a folder is no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + (kind == 2 ? ".XLS" : ".PDF");
}

}  // namespace tb
