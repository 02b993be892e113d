// Test support: a fresh directory per test, and a forked child that runs a check.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace tb {

// mkdtemp under $TMPDIR (or /tmp); removed with everything in it when the object goes.
class TTestTempDir {
public:
  TTestTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/tb-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TTestTempDir() {
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
         16, FTW_DEPTH | FTW_PHYS);
  }
  TTestTempDir(const TTestTempDir&) = delete;
  TTestTempDir& operator=(const TTestTempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Makes a folder below the existing folder `base` whose path is exactly `length` characters, of
// nested folders of at most 200 characters each (a name may hold 255), and returns its path;
// throws when `length` does not exceed base's by 2 or a folder cannot be made.
inline std::string MakeFolderOfLength(const std::string& base, size_t length) {
  if (length < base.size() + 2) throw std::invalid_argument("no room for a folder");
  std::string path = base;
  for (int level = 0; path.size() < length; ++level) {
    size_t part = length - path.size() - 1;
    // What a part leaves must hold a separator and one character, or nothing.
    if (part > 200) part = length - path.size() - 1 - 200 == 1 ? 199 : 200;
    path += '/';
    path += std::string(part - 1, static_cast<char>('a' + level % 26));
    path += static_cast<char>('0' + level % 10);
    if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed: " + path);
  }
  return path;
}

// Runs `check` in a forked child and returns its result (the child's exit code, 0..255), or
// -1 when the child did not exit normally. The child never returns into the test.
inline int RunInChild(const std::function<int()>& check) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(check() & 0xFF);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A forked child that runs `setup`, tells the parent it is done and waits until released
// (or destroyed); for holding a file open or locked while the parent tries its luck.
class THoldingChild {
public:
  explicit THoldingChild(const std::function<bool()>& setup) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      char ok = setup() ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char byte;
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    setupOk_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~THoldingChild() { Release(); }
  THoldingChild(const THoldingChild&) = delete;
  THoldingChild& operator=(const THoldingChild&) = delete;

  bool SetupOk() const { return setupOk_; }
  // Lets the child exit (closing everything it holds) and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

private:
  pid_t pid_ = 0;
  int release_ = -1;
  bool setupOk_ = false;
};

}  // namespace tb
