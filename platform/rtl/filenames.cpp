/*
 * Splits a file name at its last separator, with one shared search giving the cut point for path,
 * name and extension.
 */
#include "platform/rtl/filenames.h"

namespace tb {

namespace {

// Index just after the last separator, 0 when there is none.
size_t NameStart(std::string_view name) {
  size_t pos = name.find_last_of("\\/:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}

}  // namespace

std::string ExtractFileExt(std::string_view name) {
  size_t start = NameStart(name);
  size_t dot = name.rfind('.');
  // A dot left of start belongs to a folder, as in "a.b/c", and gives no extension.
  if (dot == std::string_view::npos || dot < start) return {};
  return std::string(name.substr(dot));
}

std::string ExtractFileName(std::string_view name) {
  return std::string(name.substr(NameStart(name)));
}

std::string ExtractFilePath(std::string_view name) {
  return std::string(name.substr(0, NameStart(name)));
}

}  // namespace tb
