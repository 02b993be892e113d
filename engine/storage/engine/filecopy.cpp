// Copy, backup and restore of whole engine files (format in filecopy.h).
//
// Lock order: a file object's I/O guard is taken inside the file table's guard, never the
// other way round. The routines therefore create or open their second file before they take
// the I/O guards, and release the guards before that file's handle is closed.
#include "engine/storage/engine/filecopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/base/digest.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"

namespace tb {

namespace {

const TDigest& CompressionTag() {
  static const TDigest tag = MD5DigestString(CopyCompressionTagText);
  return tag;
}

// Holds one file object's I/O guard for the lifetime of the object.
class TSectionHold {
public:
  explicit TSectionHold(TBaseFile& file) : file_(file) { file_.EnterFileSection(); }
  ~TSectionHold() { file_.LeaveFileSection(); }
  TSectionHold(const TSectionHold&) = delete;
  TSectionHold& operator=(const TSectionHold&) = delete;

private:
  TBaseFile& file_;
};

// Closes a handle the routine opened itself, also when the routine raises.
class THandleCloser {
public:
  THandleCloser(TDataEngine& engine, TBaseFile* file, bool inMemory, int32_t handle)
      : engine_(engine), file_(file), inMemory_(inMemory), handle_(handle) {}
  ~THandleCloser() { engine_.CloseFile(file_, inMemory_, handle_); }
  THandleCloser(const THandleCloser&) = delete;
  THandleCloser& operator=(const THandleCloser&) = delete;

private:
  TDataEngine& engine_;
  TBaseFile* file_;
  bool inMemory_;
  int32_t handle_;
};

// A file object with one of its handles; transfers that fail raise 9217 / 9218 naming it.
struct TFileEnd {
  TBaseFile& File;
  int32_t Handle;

  // Up to count bytes; fewer only at the end of the data. A failed read raises: it must never
  // pass for the end of the data.
  int32_t ReadSome(void* buffer, int32_t count) {
    const int32_t n = File.Read(Handle, buffer, count);
    if (n < 0) File.Engine().RaiseError(TABRA_READERR, {.Table = File.Name()});
    return n;
  }
  void ReadExact(void* buffer, int32_t count) {
    if (File.Read(Handle, buffer, count) != count)
      File.Engine().RaiseError(TABRA_READERR, {.Table = File.Name()});
  }
  void WriteExact(const void* buffer, int32_t count) {
    if (File.Write(Handle, buffer, count) != count)
      File.Engine().RaiseError(TABRA_WRITEERR, {.Table = File.Name()});
  }
  int64_t Seek(int origin, int64_t offset) { return File.Seek(Handle, origin, offset); }
  [[noreturn]] void RaiseCutOff() {
    File.Engine().RaiseError(TABRA_READERR, {.Table = File.Name()});
  }
  [[noreturn]] void RaiseDamaged() {
    File.Engine().RaiseError(TABRA_UNCOMPRESS);
  }
};

// Progress reports: 0 first, 100 last, in between whenever the percentage grew by the step.
class TProgress {
public:
  TProgress(const TCopyProgressEvent& event, void* userData, const std::string& fileName,
            int step)
      : event_(event), userData_(userData), fileName_(fileName), step_(step) {}

  void Report(int percent) {
    last_ = percent;
    if (event_) event_(userData_, fileName_, percent);
  }
  // The final 100 is left to Report, so that it is never given twice.
  void Advance(int64_t done, int64_t total) {
    if (total <= 0) return;
    const int64_t percent = done * 100 / total;
    if (percent < 100 && percent - last_ >= step_) Report(int(percent));
  }

private:
  const TCopyProgressEvent& event_;
  void* userData_;
  const std::string& fileName_;
  int step_;
  int last_ = 0;
};

void PutInt32LE(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

int32_t GetInt32LE(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

void CheckLevel(TDataEngine& engine, int level) {
  if (level < 0 || level > 9) engine.RaiseError(TABRA_COMPRESS);
}

// Writes the whole source in copy format at the destination's current position.
void WriteCopyForm(TDataEngine& engine, TFileEnd source, TFileEnd destination, int level,
                   TProgress& progress) {
  std::vector<uint8_t> chunk(CopyChunkSize);
  progress.Report(0);
  if (level != 0) {
    uint8_t header[17];
    std::memcpy(header, CompressionTag().data(), 16);
    header[16] = uint8_t(level);
    destination.WriteExact(header, 17);
  }
  const int64_t total = source.Seek(2, 0);
  source.Seek(0, 0);
  int64_t done = 0;
  for (;;) {
    const int32_t n = source.ReadSome(chunk.data(), CopyChunkSize);
    if (n > 0) {
      if (level == 0) {
        destination.WriteExact(chunk.data(), n);
      } else {
        const std::vector<uint8_t> packed = engine.CompressBuffer(chunk.data(), size_t(n), level);
        // Readers refuse longer chunks; a compress hook must not produce one.
        if (packed.empty() || packed.size() > size_t(CopyReadBufferSize))
          engine.RaiseError(TABRA_COMPRESS);
        uint8_t length[4];
        PutInt32LE(length, int32_t(packed.size()));
        destination.WriteExact(length, 4);
        destination.WriteExact(packed.data(), int32_t(packed.size()));
      }
      done += n;
      progress.Advance(done, total);
    }
    if (n < CopyChunkSize) break;
  }
  progress.Report(100);
}

enum class TReadMode { Copy, Restore, Skip };

// Reads one file's contents in copy format from the source's current position (Copy: from
// offset 0, to the end of the data; Restore and Skip: exactly `length` uncompressed bytes)
// and writes them into the destination from offset 0 (not for Skip).
void ReadCopyForm(TDataEngine& engine, TReadMode mode, TFileEnd source, TFileEnd* destination,
                  int64_t length, TProgress* progress) {
  std::vector<uint8_t> buffer(CopyReadBufferSize);
  if (progress) progress->Report(0);
  int64_t total = mode == TReadMode::Copy ? source.Seek(2, 0) : length;
  const int64_t start = mode == TReadMode::Copy ? 0 : source.Seek(1, 0);
  source.Seek(0, start);
  bool compressed = false;
  if (source.ReadSome(buffer.data(), 16) == 16 &&
      std::memcmp(buffer.data(), CompressionTag().data(), 16) == 0) {
    compressed = true;
    source.ReadExact(buffer.data(), 1);  // the level; reading does not need it
    if (mode == TReadMode::Copy) total -= 17;
  } else {
    source.Seek(0, start);
  }
  if (destination) destination->Seek(0, 0);

  int64_t done = 0;
  if (compressed) {
    for (;;) {
      if (mode != TReadMode::Copy && done >= length) break;
      uint8_t lengthBytes[4];
      const int32_t got = source.ReadSome(lengthBytes, 4);
      if (got != 0 && got != 4) source.RaiseCutOff();
      const int32_t n = got == 0 ? 0 : GetInt32LE(lengthBytes);
      if (mode == TReadMode::Copy) {
        if (n == 0) break;
        if (n < 0) continue;
      } else if (n < 1) {
        break;
      }
      if (n > CopyReadBufferSize) source.RaiseDamaged();
      source.ReadExact(buffer.data(), n);
      const std::vector<uint8_t> data =
          engine.DecompressBuffer(buffer.data(), size_t(n), size_t(CopyChunkSize));
      // No writer makes a chunk of more than one chunk of source, nor one that passes the
      // recorded length: such data is damaged, and must not overrun the destination.
      if (data.size() > size_t(CopyChunkSize)) source.RaiseDamaged();
      if (mode != TReadMode::Copy && done + int64_t(data.size()) > length)
        source.RaiseDamaged();
      if (destination && !data.empty()) destination->WriteExact(data.data(), int32_t(data.size()));
      done += mode == TReadMode::Copy ? int64_t(n) + 4 : int64_t(data.size());
      if (progress) progress->Advance(done, total);
    }
  } else if (mode == TReadMode::Copy) {
    for (;;) {
      const int32_t n = source.ReadSome(buffer.data(), CopyChunkSize);
      if (n > 0) destination->WriteExact(buffer.data(), n);
      done += n;
      if (progress) progress->Advance(done, total);
      if (n < CopyChunkSize) break;
    }
  } else {
    while (done < length) {
      const auto want = int32_t(std::min<int64_t>(length - done, CopyChunkSize));
      const int32_t n = source.ReadSome(buffer.data(), want);
      if (n == 0) break;
      if (destination) destination->WriteExact(buffer.data(), n);
      done += n;
      if (progress) progress->Advance(done, total);
    }
  }
  // The backup's table of contents promised `length` bytes: fewer means the backup is cut off.
  if (mode != TReadMode::Copy && done < length) source.RaiseCutOff();
  if (progress) progress->Report(100);
}

}  // namespace

int32_t TDataEngine::CopyToFile(TBaseFile& source, int32_t sourceHandle, int progressStep,
                                const TCopyProgressEvent& progress, void* userData, int level,
                                const std::string& destinationName, bool inMemory) {
  CheckLevel(*this, level);
  TBaseFile* destination = nullptr;
  const int32_t handle = CreateFile(destinationName, {.InMemory = inMemory}, destination);
  if (handle < 0) return handle;
  THandleCloser closer(*this, destination, inMemory, handle);
  TSectionHold sourceHold(source);
  TSectionHold destinationHold(*destination);
  TProgress report(progress, userData, source.Name(), progressStep);
  WriteCopyForm(*this, {source, sourceHandle}, {*destination, handle}, level, report);
  return 0;
}

int32_t TDataEngine::CopyFromFile(TBaseFile& destination, int32_t destinationHandle,
                                  int progressStep, const TCopyProgressEvent& progress,
                                  void* userData, const std::string& sourceName, bool inMemory) {
  TBaseFile* source = nullptr;
  bool readOnly = false;
  bool forcedReadOnly = false;
  const int32_t handle = OpenFile(sourceName, {.InMemory = inMemory, .Exclusive = true}, readOnly,
                                  forcedReadOnly, source);
  if (handle < 0) return handle;
  THandleCloser closer(*this, source, inMemory, handle);
  TSectionHold destinationHold(destination);
  TSectionHold sourceHold(*source);
  TProgress report(progress, userData, destination.Name(), progressStep);
  TFileEnd target{destination, destinationHandle};
  ReadCopyForm(*this, TReadMode::Copy, {*source, handle}, &target, 0, &report);
  return 0;
}

int32_t TDataEngine::BackupToFile(TBaseFile& source, int32_t sourceHandle, int progressStep,
                                  const TCopyProgressEvent& progress, void* userData, int level,
                                  TBaseFile& backup, int32_t backupHandle) {
  CheckLevel(*this, level);
  TSectionHold sourceHold(source);
  TSectionHold backupHold(backup);
  TProgress report(progress, userData, source.Name(), progressStep);
  WriteCopyForm(*this, {source, sourceHandle}, {backup, backupHandle}, level, report);
  return 0;
}

int32_t TDataEngine::RestoreFromFile(TBaseFile& destination, int32_t destinationHandle,
                                     int progressStep, const TCopyProgressEvent& progress,
                                     void* userData, int64_t uncompressedLength,
                                     TBaseFile& backup, int32_t backupHandle) {
  TSectionHold destinationHold(destination);
  TSectionHold backupHold(backup);
  TProgress report(progress, userData, destination.Name(), progressStep);
  TFileEnd target{destination, destinationHandle};
  ReadCopyForm(*this, TReadMode::Restore, {backup, backupHandle}, &target,
               std::max<int64_t>(uncompressedLength, 0), &report);
  return 0;
}

int32_t TDataEngine::SkipInBackupFile(TBaseFile& backup, int32_t backupHandle,
                                      int64_t uncompressedLength) {
  TSectionHold backupHold(backup);
  ReadCopyForm(*this, TReadMode::Skip, {backup, backupHandle}, nullptr,
               std::max<int64_t>(uncompressedLength, 0), nullptr);
  return 0;
}

}  // namespace tb
