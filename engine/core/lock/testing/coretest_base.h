// Test support shared by every part of the core layer: a started engine with short lock waits,
// the engine error of a call, a file's bytes, and a child process driven by text commands.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace coretest {

// Engine settings the tests change, restored by the destructor. The engine is started (lock
// layout) and lock waits are short.
class TStartedEngine {
public:
  explicit TStartedEngine(uint16_t retries = 32768)
      : e_(GetDataEngine()),
        saved_{e_.TableReadLockWaitTime,    e_.TableReadLockRetryCount,
               e_.TableWriteLockWaitTime,   e_.TableWriteLockRetryCount,
               e_.TableTransLockWaitTime,   e_.TableTransLockRetryCount} {
    e_.LargeFileSupport = false;
    e_.Start("tabra.lck");
    SetRetries(retries);
  }
  ~TStartedEngine() {
    e_.FreeSessions();
    e_.Stop();
    e_.TableReadLockWaitTime = saved_[0];
    e_.TableReadLockRetryCount = saved_[1];
    e_.TableWriteLockWaitTime = saved_[2];
    e_.TableWriteLockRetryCount = saved_[3];
    e_.TableTransLockWaitTime = saved_[4];
    e_.TableTransLockRetryCount = saved_[5];
  }
  TStartedEngine(const TStartedEngine&) = delete;
  TStartedEngine& operator=(const TStartedEngine&) = delete;

  // Every table lock waits 1 ms between attempts and gives up after `retries` more.
  void SetRetries(uint16_t retries) {
    e_.TableReadLockWaitTime = e_.TableWriteLockWaitTime = e_.TableTransLockWaitTime = 1;
    e_.TableReadLockRetryCount = e_.TableWriteLockRetryCount = e_.TableTransLockRetryCount =
        retries;
  }

private:
  TDataEngine& e_;
  uint16_t saved_[6];
};

// The whole content of a file (empty when it cannot be read).
inline std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Engine error code of a call as a negative number, 0 when it succeeds.
template <class F>
int32_t ErrorOf(F&& f) {
  try {
    f();
  } catch (const ETabraEngineError& e) {
    return -static_cast<int32_t>(e.ErrorCode());
  }
  return 0;
}

// The engine error code a call raises, 0 when it succeeds.
inline int RaisedCode(const std::function<void()>& f) { return testing_support::RaisedCode(f); }

// The message of the engine error a call raises, empty when it succeeds.
inline std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETabraEngineError& e) {
    return e.what();
  }
  return {};
}

// A forked child process driven by text commands over a pipe, each answered with a number:
// the result (>= 0), minus the engine error code, or INT64_MIN + 1 for any other failure
// (INT64_MIN when the answer is lost). A derived class holds the state its commands build
// (only the child's copy is ever used) and calls Start at the end of its constructor. Fork it
// before the test opens any file, so that it shares no file handle (nor any lock) with the
// parent.
class TCommandProcess {
public:
  virtual ~TCommandProcess() {
    if (pid_ < 0) return;
    auto& ends = ParentEnds();
    ends.erase(std::remove_if(ends.begin(), ends.end(),
                              [this](int fd) { return fd == command_ || fd == answer_; }),
               ends.end());
    close(command_);
    close(answer_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TCommandProcess(const TCommandProcess&) = delete;
  TCommandProcess& operator=(const TCommandProcess&) = delete;

  // A command without waiting for its answer, and the answer apart.
  void Send(const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    if (write(command_, &n, 4) != 4 || write(command_, text.data(), n) != static_cast<ssize_t>(n))
      throw std::runtime_error("command lost");
  }
  int64_t Answer() {
    int64_t result = INT64_MIN;
    if (read(answer_, &result, sizeof result) != sizeof result) return INT64_MIN;
    return result;
  }
  int64_t Do(const std::string& text) {
    Send(text);
    return Answer();
  }

protected:
  TCommandProcess() = default;

  // Forks the child, which serves commands until the parent closes the pipe.
  void Start() {
    int command[2], answer[2];
    if (pipe(command) != 0 || pipe(answer) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(command[1]);
      close(answer[0]);
      // The other children's pipe ends stay with the test, or they would never see their end.
      for (int fd : ParentEnds()) close(fd);
      Serve(command[0], answer[1]);
    }
    close(command[0]);
    close(answer[1]);
    command_ = command[1];
    answer_ = answer[0];
    ParentEnds().push_back(command_);
    ParentEnds().push_back(answer_);
  }

  // In the child: one command's result; engine errors and other failures are answered by the
  // caller.
  virtual int64_t Run(const std::string& text) = 0;
  // In the child, after the last command: releases what the commands built.
  virtual void Finish() = 0;
  // In the child, from Run: sends the command's answer at once, so that the parent goes on
  // while the command finishes (Run's own result is then not sent).
  void AnswerNow(int64_t result) {
    if (write(answerOut_, &result, sizeof result) != sizeof result) _exit(1);
    answered_ = true;
  }

private:
  // The test's ends of the pipes of every child still running.
  static std::vector<int>& ParentEnds() {
    static std::vector<int> ends;
    return ends;
  }

  int64_t RunCaught(const std::string& text) {
    try {
      return Run(text);
    } catch (const ETabraEngineError& e) {
      return -static_cast<int64_t>(e.ErrorCode());
    } catch (...) {
      return INT64_MIN + 1;
    }
  }

  [[noreturn]] void Serve(int in, int out) {
    answerOut_ = out;
    for (;;) {
      uint32_t n = 0;
      if (read(in, &n, 4) != 4) break;
      std::string text(n, '\0');
      if (n > 0 && read(in, text.data(), n) != static_cast<ssize_t>(n)) _exit(1);
      answered_ = false;
      const int64_t result = RunCaught(text);
      if (!answered_ && write(out, &result, sizeof result) != sizeof result) _exit(1);
    }
    Finish();
    _exit(0);
  }

  pid_t pid_ = -1;
  int command_ = -1;
  int answer_ = -1;
  int answerOut_ = -1;     // the child's end of the answer pipe
  bool answered_ = false;  // the child answered the running command already
};

}  // namespace coretest
}  // namespace tb
