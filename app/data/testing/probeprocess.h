// Test support: a probe program run as a separate process (another workstation on the same
// company), its standard output on a pipe read line by line and its standard input on a pipe the
// test may close (CloseInput: the probe reads its end); killed and waited for when the test lets
// go of it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tb {

class TProbeProcess {
 public:
  // Starts args[0] with the rest of args as its arguments.
  explicit TProbeProcess(std::vector<std::string> args) {
    int fds[2];
    int input[2];
    if (pipe2(fds, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(input[0], STDIN_FILENO);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    close(input[0]);
    in_ = input[1];
    out_ = fdopen(fds[0], "r");
  }
  ~TProbeProcess() {
    CloseInput();
    if (pid_ > 0) Kill();
    if (out_ != nullptr) fclose(out_);
  }
  TProbeProcess(const TProbeProcess&) = delete;
  TProbeProcess& operator=(const TProbeProcess&) = delete;

  // The next line of output without its line break; "" at the end.
  std::string ReadLine() {
    char line[256];
    if (std::fgets(line, sizeof line, out_) == nullptr) return "";
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Every line up to the end of the output (or the first empty line).
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (std::string l = ReadLine(); !l.empty(); l = ReadLine()) lines.push_back(l);
    return lines;
  }
  // The probe's standard input ends.
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // The exit status (-1 when killed).
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int in_ = -1;  // the write end of the probe's standard input, -1 once closed
};

}  // namespace tb
