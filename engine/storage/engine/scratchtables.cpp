/*
 * Keeps one process-wide set of table names, reduced to a common key on marking and on asking,
 * with a count beside it that spares queries the lock while nothing is marked.
 */
#include "engine/storage/engine/scratchtables.h"

#include <atomic>
#include <mutex>
#include <set>

#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

struct TScratchNames {
  std::mutex Guard;
  std::set<std::string> Names;
  std::atomic<size_t> Count{0};  // read without the guard: most processes mark none
};

TScratchNames& Registry() {
  static TScratchNames registry;
  return registry;
}

std::string Key(const std::string& tableName) {
  const std::string bare =
      ExtractBareFileName(Trim(tableName), GetDataEngine().TableDataExtension);
  // Trimmed again, since cutting off directory and extension can bare new blanks.
  return AnsiLowerCase(Trim(bare));
}

}  // namespace

void SetScratchTable(const std::string& tableName, bool scratch) {
  const std::string key = Key(tableName);
  if (key.empty()) return;
  TScratchNames& r = Registry();
  std::lock_guard lock(r.Guard);
  if (scratch) r.Names.insert(key);
  else r.Names.erase(key);
  // Taken from the set, not stepped: a name marked twice still counts 1, and clearing an unmarked
  // one changes nothing.
  r.Count = r.Names.size();
}

bool IsScratchTable(const std::string& tableName) {
  TScratchNames& r = Registry();
  // Leaves before the key is built.
  if (r.Count == 0) return false;
  const std::string key = Key(tableName);
  std::lock_guard lock(r.Guard);
  return r.Names.count(key) != 0;
}

}  // namespace tb
