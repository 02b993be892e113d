// The OS calls of a durable commit: several syncs at once and the closes left for later, on a
// small pool of worker threads kept for the process.
#include "platform/os/oscommit.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/oserrno.h"
#include "platform/os/osnames.h"

namespace tb {
namespace {

// More workers than this bring nothing: the device flushes what is queued together anyway.
constexpr size_t kMaxWorkers = 7;

// One group being run: the caller and the workers take its syncs by index.
struct TGroupJob {
  size_t Count = 0;
  const int* Fds = nullptr;
  const bool* Directory = nullptr;
  int* Errors = nullptr;  // 0 or the errno of each sync
  std::atomic<size_t> Next{0};
};

void RunSync(TGroupJob& job, size_t i) {
  const int fd = job.Fds[i];
  int result = 0;
  do {
    result = job.Directory[i] ? fsync(fd) : fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  job.Errors[i] = result == 0 ? 0 : errno;
}

// Runs syncs of the job until none is left.
void TakeSyncs(TGroupJob& job) {
  for (size_t i = job.Next.fetch_add(1); i < job.Count; i = job.Next.fetch_add(1)) RunSync(job, i);
}

// Sleeps while `word` holds `expected` (or until a wake), straight on the kernel's futex: the
// waits here last a device round trip, and the library's waits spin first, yielding the
// processor dozens of times for nothing.
void SleepWhile(std::atomic<uint32_t>& word, uint32_t expected) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}

void WakeOne(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
          0);
}

// Each worker sleeps on a word of its own, so that a group wakes only the workers it needs;
// a group costs a wake and a sleep of each worker it wakes, and one of the caller at most.
class TSyncPool {
public:
  // Runs the job on the caller and the workers; false when another thread's job is running
  // (the caller then runs its syncs alone).
  bool Run(TGroupJob& job) {
    std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
    if (!running.owns_lock()) return false;
    size_t helpers = 0;
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      helpers = StartWorkers(std::min(job.Count - 1, kMaxWorkers));
    }
    job_.store(&job);
    pending_.store(static_cast<uint32_t>(helpers));
    for (size_t i = 0; i < helpers; ++i) {
      workers_[i]->Go.store(1);
      WakeOne(workers_[i]->Go);
    }
    TakeSyncs(job);
    // Every worker woken has left the job once it has counted itself out.
    for (uint32_t left = pending_.load(); left != 0; left = pending_.load()) SleepWhile(pending_, left);
    job_.store(nullptr);
    return true;
  }

  void CloseLater(int fd) {
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      if (!closerStarted_) {
        try {
          std::thread(&TSyncPool::Close, this).detach();
          closerStarted_ = true;
        } catch (const std::system_error&) {
        }
      }
      if (!closerStarted_) {
        close(fd);  // no thread to hand it to
        return;
      }
      closes_.push_back(fd);
      closeCount_.fetch_add(1);
    }
    WakeOne(closeCount_);
  }

  TSyncPool* Previous = nullptr;  // the pools of the parent processes (see Pool)

private:
  struct TWorker {
    std::atomic<uint32_t> Go{0};  // 1: a job is waiting for it
  };

  // Under mutex_; answers how many workers there are, up to `wanted`. A worker that cannot be
  // started leaves the work to the others and the caller.
  size_t StartWorkers(size_t wanted) {
    while (workers_.size() < wanted) {
      auto worker = std::make_unique<TWorker>();
      try {
        std::thread(&TSyncPool::Work, this, worker.get()).detach();
      } catch (const std::system_error&) {
        break;
      }
      workers_.push_back(std::move(worker));
    }
    return std::min(workers_.size(), wanted);
  }

  void Work(TWorker* self) {
    for (;;) {
      while (self->Go.load() == 0) SleepWhile(self->Go, 0);
      self->Go.store(0);
      TakeSyncs(*job_.load());
      if (pending_.fetch_sub(1) == 1) WakeOne(pending_);
    }
  }

  void Close() {
    for (;;) {
      while (closeCount_.load() == 0) SleepWhile(closeCount_, 0);
      int fd = -1;
      {
        const std::lock_guard<std::mutex> guard(mutex_);
        fd = closes_.back();
        closes_.pop_back();
        closeCount_.fetch_sub(1);
      }
      close(fd);
    }
  }

  std::mutex runMutex_;  // one group at a time
  std::mutex mutex_;     // workers_ and the closes
  std::vector<std::unique_ptr<TWorker>> workers_;  // only grows; each sleeps on its Go
  std::atomic<TGroupJob*> job_{nullptr};
  std::atomic<uint32_t> pending_{0};  // workers of the job not yet done with it
  std::vector<int> closes_;           // handles to close (CloseLater), under mutex_
  std::atomic<uint32_t> closeCount_{0};  // how many; changed under mutex_
  bool closerStarted_ = false;
};

// The pool lives as long as the process: its workers wait on it until the process ends. A child
// made by fork has none of them: it starts a pool of its own, the parent's copy left as it was
// (its mutexes may have been held by threads the child does not have), still reachable through
// the new one.
std::atomic<TSyncPool*> pool{nullptr};
std::atomic<TSyncPool*> parentPools{nullptr};
std::once_flag poolAtFork;

void ForgetPoolInChild() {
  if (TSyncPool* parents = pool.exchange(nullptr)) {
    parents->Previous = parentPools.load();
    parentPools.store(parents);
  }
}

TSyncPool& Pool() {
  std::call_once(poolAtFork, [] { pthread_atfork(nullptr, nullptr, &ForgetPoolInChild); });
  TSyncPool* current = pool.load();
  if (current == nullptr) {
    auto* made = new TSyncPool;
    made->Previous = parentPools.load();
    if (pool.compare_exchange_strong(current, made)) return *made;
    delete made;
  }
  return *current;
}

}  // namespace

TOSHandle OSCreateNewFileExact(const std::string& name, bool syncDirectory) {
  return CreateNewFileAt(OSPath(name), syncDirectory);
}

void OSCloseFileLater(TOSHandle handle) {
  if (handle < 0) return;
  ForgetHandleMarks(handle);
  Pool().CloseLater(handle);
}

bool OSFlushTogether(const std::vector<TOSSync>& syncs, size_t* failed) {
  const size_t count = syncs.size();
  std::vector<int> fds(count, -1);
  std::unique_ptr<bool[]> directory(new bool[count]());
  std::vector<int> errors(count, 0);
  std::vector<std::string> directories(count);
  bool ok = true;
  size_t opened = 0;
  for (; opened < count; ++opened) {
    const TOSSync& sync = syncs[opened];
    if (sync.Handle != INVALID_OS_HANDLE) {
      fds[opened] = sync.Handle;
      continue;
    }
    directory[opened] = true;
    directories[opened] = DirectoryOf(OSPath(sync.DirectoryOf));
    fds[opened] = open(directories[opened].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds[opened] < 0) {
      errors[opened] = errno;
      ok = false;
      break;
    }
  }
  if (ok && count > 0) {
    TGroupJob job;
    job.Count = count;
    job.Fds = fds.data();
    job.Directory = directory.get();
    job.Errors = errors.data();
    if (count == 1 || !Pool().Run(job)) TakeSyncs(job);
  }
  for (size_t i = 0; i < opened; ++i) {
    if (directory[i]) close(fds[i]);
  }
  if (!ok) {  // a directory that could not be opened: nothing was synced
    if (failed != nullptr) *failed = opened;
    return SetErrnoError(errors[opened], directories[opened]);
  }
  for (size_t i = 0; i < count; ++i) {
    int err = errors[i];
    // File systems that cannot sync a directory keep their entries without it.
    if (directory[i] && (err == EINVAL || err == EROFS)) err = 0;
    if (err != 0) {
      if (failed != nullptr) *failed = i;
      return SetErrnoError(err, directory[i] ? directories[i] : std::string());
    }
    if (directory[i]) {
      NotifyOSFileEvent(TOSFileEvent::SyncDirectory, -1, directories[i]);
    } else {
      NotifyOSFileEvent(TOSFileEvent::Sync, fds[i], std::string());
    }
  }
  return true;
}

}  // namespace tb
