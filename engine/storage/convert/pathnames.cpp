/*
 * Edits names purely as text, without asking the file system whether anything exists. Extension
 * handling goes through ExtensionStart, which tells a dot in the file name from one in a folder
 * name. The separator routines work on a trimmed copy, and the two bare-name routines cut the path
 * at its last separator or colon.
 */
#include "engine/storage/convert/pathnames.h"

#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Index of the extension's "." (after the last separator), npos when the name has none.
size_t ExtensionStart(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  const size_t separator = name.find_last_of("\\/");
  // The last dot belongs to a folder: in "c:\data.dir\table" the dot is at 7 and the last
  // separator at 11, so the name has no extension.
  if (separator != std::string_view::npos && separator > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string SlashesToBackslashes(std::string_view path) {
  std::string result(path);
  for (char& c : result)
    if (c == '/') c = '\\';
  return result;
}

std::string StripFileExt(std::string_view name, std::string_view ext) {
  const size_t dot = ExtensionStart(name);
  if (dot != std::string_view::npos && (ext.empty() || AnsiSameText(name.substr(dot), ext)))
    return std::string(name.substr(0, dot));
  return std::string(name);
}

std::string ForceFileExt(std::string_view name, std::string_view oldExt, std::string_view newExt) {
  std::string result = Trim(name);
  // The dot is looked up in the trimmed copy, since the index is used to erase from that copy;
  // blanks at the end would also spoil the comparison with oldExt.
  const size_t dot = ExtensionStart(result);
  if (dot != std::string::npos && AnsiSameText(std::string_view(result).substr(dot), oldExt))
    result.erase(dot);
  result.append(newExt);
  return result;
}

std::string AddTrailingBackslash(std::string_view path) {
  std::string result = Trim(path);
  // back() is undefined on an empty string, so the empty test comes first; it also keeps a blank
  // path from turning into "\", the root.
  if (!result.empty() && !IsSeparator(result.back())) result.push_back('\\');
  return result;
}

std::string RemoveTrailingBackslash(std::string_view path) {
  std::string result = Trim(path);
  if (!result.empty() && IsSeparator(result.back())) result.pop_back();
  return result;
}

std::string RemoveLeadingBackslash(std::string_view path) {
  std::string result = Trim(path);
  if (!result.empty() && IsSeparator(result.front())) result.erase(0, 1);
  return result;
}

std::string StripTrailingBackslashes(std::string_view path) {
  std::string result = Trim(path);
  while (!result.empty() && IsSeparator(result.back())) result.pop_back();
  return result;
}

std::string StripLeadingBackslashes(std::string_view path) {
  std::string result = Trim(path);
  size_t n = 0;
  while (n < result.size() && IsSeparator(result[n])) ++n;
  result.erase(0, n);
  return result;
}

std::string StripBackslashes(std::string_view path) {
  return StripTrailingBackslashes(StripLeadingBackslashes(path));
}

bool IsPathName(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

bool IsMemoryDatabase(std::string_view name) {
  // Only separators are stripped, so "c:\memory" keeps its drive and does not match.
  return AnsiSameText(StripBackslashes(name), "Memory");
}

std::string ExtractBareFileName(std::string_view path, std::string_view ext) {
  const size_t separator = path.find_last_of(":\\/");
  const std::string_view file =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  return StripFileExt(file, ext);
}

std::string ExtractBareName(std::string_view path, std::string_view ext) {
  size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  // Nothing was dropped from the end, so the path names a file, or is empty, and the extension
  // rule applies.
  if (end == path.size()) return ExtractBareFileName(path, ext);
  // A folder keeps its whole name: a dot in it starts no extension.
  const std::string_view folder = path.substr(0, end);
  // For "c:\" the folder is "c:", the colon is its last character, and the part after it is empty.
  const size_t separator = folder.find_last_of(":\\/");
  return std::string(separator == std::string_view::npos ? folder : folder.substr(separator + 1));
}

}  // namespace tb
