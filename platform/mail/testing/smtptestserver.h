// Test kit: a real SMTP server on 127.0.0.1 (smtpserver.py beside this header, on Debian's
// python3-aiosmtpd), plain, with implicit TLS or with STARTTLS, optionally with a user and
// password, and a self-signed certificate for 127.0.0.1 made at start. The server writes what it
// saw into its folder: log.txt ("AUTH ok|denied <user>" and "PASSWORD '<password received>'",
// "MAIL <from>", "RCPT <to>", "DATA <n>") and every received message as msg-<n>.eml. Stopped
// (killed) when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tb {

class TSmtpTestServer {
 public:
  enum class TMode { Plain, Tls, StartTls };

  // folder: an existing, empty folder for the certificate, the log and the messages.
  TSmtpTestServer(std::string folder, TMode mode, const std::string& user = "", const std::string& password = "")
      : folder_(std::move(folder)) {
    std::vector<std::string> args = {Python(), ScriptPath(), "--outdir", folder_, "--mode",
                                     mode == TMode::Plain ? "plain" : mode == TMode::Tls ? "tls" : "starttls"};
    if (mode != TMode::Plain) {
      MakeCertificate();
      args.insert(args.end(), {"--cert", CertFile(), "--key", folder_ + "/key.pem"});
    }
    if (!user.empty()) args.insert(args.end(), {"--user", user, "--password", password});
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    const bool ok = f != nullptr && std::fgets(line, sizeof line, f) != nullptr &&
                    std::sscanf(line, "PORT %d", &port_) == 1;
    if (f != nullptr) std::fclose(f);
    if (!ok) {
      Stop();
      throw std::runtime_error("the test SMTP server did not start");
    }
  }
  ~TSmtpTestServer() { Stop(); }
  TSmtpTestServer(const TSmtpTestServer&) = delete;
  TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

  int Port() const { return port_; }
  // The server's certificate (PEM), to be trusted by the client.
  std::string CertFile() const { return folder_ + "/cert.pem"; }
  std::string Log() const { return ReadFile(folder_ + "/log.txt"); }
  // The n-th message received (1-based), raw; empty when there is none.
  std::string Message(int n) const { return ReadFile(folder_ + "/msg-" + std::to_string(n) + ".eml"); }
  std::string MessagePath(int n) const { return folder_ + "/msg-" + std::to_string(n) + ".eml"; }

  static std::string Python() { return "/usr/bin/python3"; }

 private:
  static std::string ScriptPath() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/smtpserver.py";
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void MakeCertificate() const {
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                                folder_ + "/key.pem -out " + folder_ + "/cert.pem >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tb
