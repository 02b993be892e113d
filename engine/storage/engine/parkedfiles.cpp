// The pool of table files kept open between their users (parkedfiles.h).
#include "engine/storage/engine/parkedfiles.h"

#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// A plain mutex (not a recursive section): it is taken around fork, where the child must find
// it free.
std::mutex gPoolMutex;

// As the engine's file table compares names: trimmed, letter case ignored. Entries keep their
// names trimmed; the other name is trimmed once by the caller.
bool SameName(std::string_view kept, std::string_view trimmed) {
  return kept.size() == trimmed.size() && CompareTextShort(kept, trimmed) == 0;
}

bool StartsWithName(std::string_view kept, std::string_view directory) {
  return kept.size() >= directory.size() &&
         CompareTextShort(kept.substr(0, directory.size()), directory) == 0;
}

}  // namespace

TParkedFiles& TParkedFiles::Instance() {
  // Never destroyed: the engine object closes its files (and may keep them here) while static
  // objects are destroyed at exit, in an order no one chooses.
  static TParkedFiles* const pool = new TParkedFiles();
  return *pool;
}

TParkedFiles::TParkedFiles() {
  pthread_atfork([] { gPoolMutex.lock(); }, [] { gPoolMutex.unlock(); },
                 [] {
                   gPoolMutex.unlock();
                   ForgetInChild();
                 });
}

void TParkedFiles::ForgetInChild() {
  // The child's copies share the parent's open file descriptions: closing a copy leaves the
  // parent's handle and locks alone, while giving back a lock would take the parent's.
  TParkedFiles& pool = Instance();
  std::lock_guard<std::mutex> guard(gPoolMutex);
  for (TEntry& entry : pool.entries_) OSCloseFile(entry.File.Handle);
  pool.entries_.clear();
}

template <class Doomed>
void TParkedFiles::CloseWhere(Doomed doomed) {
  auto kept = entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (doomed(*it)) {
      OSCloseFile(it->File.Handle);
    } else {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  entries_.erase(kept, entries_.end());
}

void TParkedFiles::SetLimit(size_t limit) {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  limit_ = limit;
  while (entries_.size() > limit_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const TEntry& a, const TEntry& b) { return a.Age < b.Age; });
    OSCloseFile(oldest->File.Handle);
    entries_.erase(oldest);
  }
}

size_t TParkedFiles::Limit() const {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  return limit_;
}

void TParkedFiles::Park(TParkedFile&& file) {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  if (limit_ == 0) {
    OSCloseFile(file.Handle);
    return;
  }
  file.Name = Trim(file.Name);
  CloseWhere([&](const TEntry& e) {
    return e.File.ReadOnlyAsked == file.ReadOnlyAsked && SameName(e.File.Name, file.Name);
  });
  if (entries_.size() >= limit_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const TEntry& a, const TEntry& b) { return a.Age < b.Age; });
    OSCloseFile(oldest->File.Handle);
    entries_.erase(oldest);
  }
  entries_.push_back(TEntry{std::move(file), ++clock_});
}

bool TParkedFiles::Take(const std::string& name, bool readOnlyAsked, TParkedFile& file,
                        TOSFileStamp& now) {
  {
    std::lock_guard<std::mutex> guard(gPoolMutex);
    if (entries_.empty()) return false;
    const std::string trimmed = Trim(name);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) {
      return e.File.ReadOnlyAsked == readOnlyAsked && SameName(e.File.Name, trimmed);
    });
    if (it == entries_.end()) return false;
    file = std::move(it->File);
    entries_.erase(it);
  }
  // Outside the mutex: the handle is this caller's alone now.
  if (!OSReclaimShare(file.Handle, name, file.Stamp, now)) {
    OSCloseFile(file.Handle);
    file.Handle = INVALID_OS_HANDLE;
    return false;
  }
  if (!(now == file.Stamp)) {
    file.Prefix.clear();
    file.HeaderBytes = 0;
  }
  return true;
}

void TParkedFiles::Drop(const std::string& name) {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  if (entries_.empty()) return;
  const std::string trimmed = Trim(name);
  CloseWhere([&](const TEntry& e) { return SameName(e.File.Name, trimmed); });
}

void TParkedFiles::DropUnder(const std::string& directory) {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  if (entries_.empty() || directory.empty()) return;
  const std::string trimmed = Trim(directory);
  CloseWhere([&](const TEntry& e) { return StartsWithName(e.File.Name, trimmed); });
}

void TParkedFiles::Clear() {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  for (TEntry& entry : entries_) OSCloseFile(entry.File.Handle);
  entries_.clear();
}

void TParkedFiles::TrimImages(int64_t limit) {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  std::vector<TEntry*> holders;
  for (TEntry& entry : entries_)
    if (!entry.File.Images.Empty()) holders.push_back(&entry);
  std::sort(holders.begin(), holders.end(),
            [](const TEntry* a, const TEntry* b) { return a->Age < b->Age; });
  for (TEntry* entry : holders) {
    if (TKeptImages::ProcessBytes() <= limit) break;
    entry->File.Images.Clear();
  }
}

size_t TParkedFiles::Count() const {
  std::lock_guard<std::mutex> guard(gPoolMutex);
  return entries_.size();
}

}  // namespace tb
