// A small file system of a test's own: a tmpfs mounted in the mount namespace of a child
// process (`unshare -Urm`, which needs no privileges where the machine allows user namespaces),
// reached from the test's process through the child's root, /proc/<child>/root/<folder>. Files
// made there fill that file system alone; the child, and its file system with everything on it,
// go when the object does (its standard input closes). Not part of the product.
//
//   TSmallDisk disk("4m");
//   if (!disk.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
//   ... make the company in disk.Path() + "/co" ...
//   ASSERT_TRUE(disk.Fill(40 * 1024));   // 40 KB left
//   ... the work that meets the full disk ...
//   disk.Free();
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/testtempdir.h"

extern char** environ;

namespace tb {

class TSmallDisk {
 public:
  // size: as mount's "size=" option takes it ("4m").
  explicit TSmallDisk(const std::string& size) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = "mount -t tmpfs -o size=" + size +
                               " tmpfs \"$1\" 2>/dev/null && echo mounted && exec cat >/dev/null";
    std::vector<std::string> args = {"unshare", "-Urm", "/bin/sh", "-c", script, "sh", mountPoint_.Path()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool spawned = posix_spawn(&pid_, "/usr/bin/unshare", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (!spawned) {
      pid_ = 0;
      close(out[0]);
      return;
    }
    char said[16] = {};
    const ssize_t n = read(out[0], said, sizeof said - 1);
    close(out[0]);
    mounted_ = n > 0 && std::string(said, size_t(n)) == "mounted\n";
    path_ = "/proc/" + std::to_string(pid_) + "/root" + mountPoint_.Path();
    // Reached from here as well: the test's process sees the child's file system.
    struct statvfs fs {};
    if (mounted_ && (statvfs(path_.c_str(), &fs) != 0 || fs.f_blocks == 0)) mounted_ = false;
  }
  ~TSmallDisk() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  // Whether the file system is mounted and reachable (false: the machine allows no namespace).
  bool Mounted() const { return mounted_; }
  // The file system's root as this process reaches it.
  const std::string& Path() const { return path_; }

  // Bytes still free.
  int64_t FreeBytes() const {
    struct statvfs fs {};
    if (statvfs(path_.c_str(), &fs) != 0) return -1;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  }
  // Fills the disk with the file "filler" until no more than `leave` bytes are free (rounded to
  // the file system's blocks). False when it could not.
  bool Fill(int64_t leave) {
    std::FILE* filler = std::fopen(FillerPath().c_str(), "ab");
    if (filler == nullptr) return false;
    const std::string block(4096, 'f');
    while (FreeBytes() > leave) {
      const int64_t room = FreeBytes() - leave;
      const size_t chunk = size_t(room < int64_t(block.size()) ? room : int64_t(block.size()));
      if (std::fwrite(block.data(), 1, chunk, filler) != chunk || std::fflush(filler) != 0) break;
    }
    return std::fclose(filler) == 0 || FreeBytes() <= leave;
  }
  // Gives the filler's room back.
  void Free() { unlink(FillerPath().c_str()); }

 private:
  std::string FillerPath() const { return path_ + "/filler"; }

  TTestTempDir mountPoint_;  // the folder the child mounts over, in its own namespace
  pid_t pid_ = 0;
  int stdin_ = -1;
  bool mounted_ = false;
  std::string path_;
};

}  // namespace tb
