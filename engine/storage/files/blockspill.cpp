// Changed blocks of a transaction kept on disk (blockspill.h).
#include "engine/storage/files/blockspill.h"

#include <functional>
#include <limits>
#include <string>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osinfo.h"

namespace tb {

TBlockSpill::TBlockSpill() = default;

TBlockSpill::~TBlockSpill() { Clear(); }

std::string TBlockSpill::FileName() const { return file_ ? file_->Name() : std::string(); }

bool TBlockSpill::Open(const std::string& directory) {
  if (file_) return true;
  // The session's directory, else the process's own, else the system's. Each is asked for only
  // when the one before gave no file: the process's own is made by asking.
  const std::function<std::string()> candidates[] = {
      [&] { return directory; }, [] { return GetProcessTempDirectory(); },
      [] { return GetTempDirectory(); }};
  for (const auto& candidate : candidates) {
    std::string dir = candidate();
    if (dir.empty()) continue;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    // Limit 0: on disk from the start, the whole point being to leave memory.
    auto file = std::make_unique<TSpillFile>(GetDataEngine(), 0);
    file->NoSync = true;
    file->Exclusive = true;
    // The name the file has on disk where the file system has no files without names.
    file->SetName(OwnedScratchName(dir));
    const int32_t handle = file->CreateHandle();
    if (handle > 0) {
      file_ = std::move(file);
      handle_ = handle;
      return true;
    }
  }
  return false;
}

bool TBlockSpill::ReadAt(int64_t offset, uint8_t* dest, int64_t bytes) {
  if (!file_ || bytes <= 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
  if (file_->Seek(handle_, 0, offset) != offset) return false;
  return file_->Read(handle_, dest, static_cast<int32_t>(bytes)) == bytes;
}

bool TBlockSpill::WriteAt(int64_t offset, const uint8_t* source, int64_t bytes) {
  if (!file_ || bytes <= 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
  if (file_->Seek(handle_, 0, offset) != offset) return false;
  return file_->Write(handle_, source, static_cast<int32_t>(bytes)) == bytes;
}

bool TBlockSpill::Store(const std::string& directory, int32_t blockSize, const int32_t* numbers,
                        const uint8_t* images, size_t count) {
  if (count == 0) return true;
  if (blockSize <= 0 || (blockSize_ != 0 && blockSize != blockSize_)) return false;
  if (!Open(directory)) return false;
  blockSize_ = blockSize;
  // The slots first, recorded only once every image is written.
  std::vector<int64_t> slots(count);
  int64_t next = slots_;
  for (size_t i = 0; i < count; ++i) {
    const int64_t held = SlotOf(numbers[i]);
    slots[i] = held >= 0 ? held : next++;
  }
  if (next > std::numeric_limits<int32_t>::max()) return false;  // slot + 1 fits the map
  for (size_t first = 0; first < count;) {
    size_t end = first + 1;
    while (end < count && slots[end] == slots[end - 1] + 1) ++end;
    if (!WriteAt(slots[first] * blockSize, images + first * size_t(blockSize),
                 int64_t(end - first) * blockSize))
      return false;
    first = end;
  }
  for (size_t i = 0; i < count; ++i) {
    const auto n = static_cast<size_t>(numbers[i]);
    const size_t p = n / kPageEntries;
    if (p >= pages_.size()) pages_.resize(p + 1);
    if (pages_[p] == nullptr) pages_[p] = std::make_unique<int32_t[]>(kPageEntries);
    int32_t& entry = pages_[p][n % kPageEntries];
    if (entry == 0) ++count_;
    entry = static_cast<int32_t>(slots[i] + 1);
  }
  slots_ = next;
  return true;
}

bool TBlockSpill::Load(int32_t n, uint8_t* dest) {
  const int64_t slot = SlotOf(n);
  return slot >= 0 && ReadAt(slot * blockSize_, dest, blockSize_);
}

int32_t TBlockSpill::RunFrom(int32_t n, int32_t limit) const {
  const int64_t slot = SlotOf(n);
  if (slot < 0) return 0;
  int32_t run = 1;
  while (run < limit && n <= std::numeric_limits<int32_t>::max() - run &&
         SlotOf(n + run) == slot + run)
    ++run;
  return run;
}

bool TBlockSpill::LoadRun(int32_t n, int32_t count, uint8_t* dest) {
  const int64_t slot = SlotOf(n);
  return slot >= 0 && ReadAt(slot * blockSize_, dest, int64_t(count) * blockSize_);
}

void TBlockSpill::Clear() {
  pages_.clear();
  count_ = 0;
  slots_ = 0;
  blockSize_ = 0;
  if (file_) {
    // A scratch file: closing its handle and letting the object go deletes it.
    file_->CloseHandle(handle_);
    file_->Delete();
    file_.reset();
    handle_ = 0;
  }
}

}  // namespace tb
