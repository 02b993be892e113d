// libFuzzer target over the journal reader and recovery: the input is a journal, parsed from
// memory, then (always when complete, else for one input in eight) written as the journal of a
// scratch database directory holding one small table file, a.dat, and recovered from there.
//
// Parsing must never read outside the input and, when it accepts the input, must list only
// records that lie inside it. Recovery must end in None, Replayed or Dropped, or raise an
// engine error; any other exception, a crash, a leak or an out-of-bounds access is a finding.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/journal.h"

namespace {

class TInputSource final : public tb::TJournalSource {
public:
  TInputSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Size() override { return static_cast<int64_t>(size_); }
  bool ReadAt(void* buffer, int32_t count, int64_t offset) override {
    if (count < 0 || offset < 0 || offset > Size() - count) __builtin_trap();  // reader bug
    std::memcpy(buffer, data_ + offset, static_cast<size_t>(count));
    return true;
  }

private:
  const uint8_t* data_;
  size_t size_;
};

bool WriteFile(const std::string& path, const void* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  return ok;
}

// The scratch directory of this process, made on first use and removed at exit (the name
// outlives every static destructor, so the exit handler can still use it).
const std::string& ScratchDirectory() {
  static const std::string& directory = *new std::string([] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tb-journal-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return pattern;
  }());
  return directory;
}

void RemoveScratch() {
  const std::string& directory = ScratchDirectory();
  unlink((directory + "/a.dat").c_str());
  unlink((directory + "/tabra.jnl").c_str());
  rmdir(directory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // keep single runs fast
  TInputSource source(data, size);
  std::vector<tb::TWriteJournal::TEntry> entries;
  const bool complete = tb::ParseJournal(source, entries);
  if (complete) {
    for (const auto& entry : entries) {
      if (entry.DataOffset < 0 || entry.Count < 0 ||
          entry.DataOffset > static_cast<int64_t>(size) - entry.Count || entry.Name.empty())
        __builtin_trap();
    }
  }
  // Recovery from disk costs file creation and directory syncs: it runs for every complete
  // journal and, chosen by the input's last byte, for one input in eight of the rest.
  if (!complete && (size == 0 || (data[size - 1] & 7) != 0)) return 0;

  static const bool registered = atexit(RemoveScratch) == 0;
  (void)registered;
  const std::string& directory = ScratchDirectory();
  const uint8_t table[64] = {};
  if (!WriteFile(directory + "/a.dat", table, sizeof table) ||
      !WriteFile(directory + "/tabra.jnl", data, size)) {
    return 0;
  }
  try {
    tb::RecoverJournal(directory, false);
  } catch (const tb::ETabraEngineError&) {
    // A journal naming a missing file, or a replay the file system refuses, is reported.
  }
  unlink((directory + "/tabra.jnl").c_str());
  return 0;
}
