/*
 * Checks a client's file name first as plain text, then against the file system. The text stage
 * unifies separators, splits the name into at most two parts and compares the last with the names
 * the engine keeps for itself. The disk stage resolves links and compares the result with the
 * canonical directory. Rejections go through one helper that raises and does not return, so code
 * after a check relies on it having passed.
 */
#include "server/clientfiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/table/databackup.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsEngineFileName(const std::string& file) {
  TDataEngine& engine = GetDataEngine();
  if (SameText(file, engine.LockFileName)) return true;
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = file.substr(dot);
  std::vector<std::string> engineExtensions = TableFileExtensions();
  engineExtensions.push_back(kRestoreTempExtension);
  engineExtensions.push_back(kJournalExtension);
  return std::any_of(engineExtensions.begin(), engineExtensions.end(),
                     [&](const std::string& e) { return SameText(extension, e); });
}

// Takes an unsigned byte because the bytes of non-ASCII letters, negative as signed chars, would
// otherwise fall below 0x20 and be refused.
bool IsForbiddenCharacter(unsigned char c) {
  return c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
         c == '|';
}

[[noreturn]] void Refuse() { GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST); }

}  // namespace

std::vector<std::string> TableFileExtensions() {
  const TDataEngine& engine = GetDataEngine();
  return {engine.TableDataExtension,        engine.TableIndexExtension,
          engine.TableBlobExtension,        engine.TableDataBackupExtension,
          engine.TableIndexBackupExtension, engine.TableBlobBackupExtension,
          engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension,
          engine.TableBlobUpgradeExtension, engine.TableDataTempExtension,
          engine.TableIndexTempExtension,   engine.TableBlobTempExtension};
}

std::string ConfinedFileName(const std::string& directory, const std::string& name) {
  namespace fs = std::filesystem;
  if (Trim(directory).empty() || name.empty() || name.size() > 255) Refuse();
  std::string text = name;
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.front() == '/') Refuse();
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return IsForbiddenCharacter(static_cast<unsigned char>(c)); })) {
    Refuse();
  }
  // "exports/june.txt" gives "exports" and "june.txt"; "exports/" gives "exports" and an empty
  // part, which the loop below refuses.
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() > 2) Refuse();
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") Refuse();
  }
  if (IsEngineFileName(parts.back())) Refuse();

  std::error_code ec;
  // Canonical on both sides: without it, a directory that is itself reached through a link would
  // make its own files look outside.
  const fs::path root = fs::canonical(OSPath(directory), ec);
  if (ec || !fs::is_directory(root, ec)) Refuse();
  fs::path full = root;
  for (const std::string& part : parts) full /= part;
  // A sub-folder must exist already: the server makes no directories for its clients.
  if (parts.size() == 2 && !fs::is_directory(root / parts.front(), ec)) Refuse();
  // Symbolic links followed: the file and its folder must still be inside the directory.
  const fs::path resolved = fs::weakly_canonical(full, ec);
  if (ec) Refuse();
  // Compares whole path elements, so from /data/sales the file /data/sales2/x becomes
  // "../sales2/x" and is refused, though the strings share a prefix.
  const fs::path relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") Refuse();
  // A link may lead deeper inside the directory, so the two-part limit is checked again after
  // resolution.
  if (std::distance(relative.begin(), relative.end()) > 2) Refuse();
  return resolved.string();
}

}  // namespace tb
