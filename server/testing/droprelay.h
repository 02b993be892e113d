// A relay between client processes and the server, for tests of replies lost in the network:
// every connection made to its port is passed on to the server's port byte for byte, until it is
// told to lose a reply. Then it lets the request with the given code through to the server and,
// once the server's reply to it starts to come (the server has done the work), closes both sides
// instead of passing the reply on.
//
//   TDropRelay relay(port_);
//   relay.DropReplyTo(REQUEST_EXECUTESTMT);      // the next statement run loses its reply
//   Probe({..., "exec=UPDATE ..."}, relay.Port());
//   EXPECT_EQ(relay.Dropped(), 1);
//
// Requests are read as the protocol frames them (total length at offset 16, code at 21): the
// relay serves unencrypted connections only. Threading: one thread accepts, one thread per
// connection passes bytes both ways; the destructor stops and joins them all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tb {
namespace servertest {

class TDropRelay {
public:
  explicit TDropRelay(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    if (listener_ < 0 || stop_ < 0 || ::bind(listener_, Address(a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, Address(a), &size) != 0) {
      throw std::runtime_error("relay: cannot listen");
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~TDropRelay() {
    const uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    acceptor_.join();
    for (std::thread& t : pumps_) t.join();
    ::close(listener_);
    ::close(stop_);
  }
  TDropRelay(const TDropRelay&) = delete;
  TDropRelay& operator=(const TDropRelay&) = delete;

  int Port() const { return port_; }

  // Loses the reply to the `nth` request with `code` from now on (counting on every connection).
  void DropReplyTo(uint16_t code, int nth = 1) {
    std::lock_guard lock(mutex_);
    armedCode_ = code;
    armedLeft_ = nth;
  }
  // Replies lost so far.
  int Dropped() {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static sockaddr* Address(sockaddr_in& a) { return reinterpret_cast<sockaddr*>(&a); }

  static bool SendAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
      const ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes += n;
      count -= size_t(n);
    }
    return true;
  }

  void Accept() {
    for (;;) {
      pollfd p[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents != 0) return;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      pumps_.emplace_back([this, client] { Pump(client); });
    }
  }

  // Whether the request just passed on is the one whose reply is to be lost.
  bool TakeArmed(uint16_t code) {
    std::lock_guard lock(mutex_);
    if (armedLeft_ == 0 || code != armedCode_) return false;
    return --armedLeft_ == 0;
  }

  void Pump(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(serverPort_);
    if (server < 0 || ::connect(server, Address(a), sizeof a) != 0) {
      if (server >= 0) ::close(server);
      ::close(client);
      return;
    }
    std::vector<uint8_t> request;  // the client's bytes not yet passed on: a partial message
    bool loseReply = false;
    uint8_t buffer[65536];
    for (bool open = true; open;) {
      pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(p, 3, -1) < 0) continue;
      if (p[2].revents != 0) break;
      if (p[0].revents != 0) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.insert(request.end(), buffer, buffer + n);
        // Whole messages go on one by one, each looked at for its code.
        while (request.size() >= 27) {
          int32_t total = 0;
          std::memcpy(&total, &request[16], 4);
          if (total < 27 || request.size() < size_t(total)) break;
          uint16_t code = 0;
          std::memcpy(&code, &request[21], 2);
          open = SendAll(server, request.data(), size_t(total));
          request.erase(request.begin(), request.begin() + total);
          if (TakeArmed(code)) loseReply = true;
        }
      }
      if (open && p[1].revents != 0) {
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        if (loseReply) {
          std::lock_guard lock(mutex_);
          ++dropped_;
          break;
        }
        open = SendAll(client, buffer, size_t(n));
      }
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    ::close(client);
    ::close(server);
  }

  int serverPort_;
  int listener_ = -1;
  int stop_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> pumps_;  // touched by the acceptor, joined after it ended
  std::mutex mutex_;
  uint16_t armedCode_ = 0;
  int armedLeft_ = 0;
  int dropped_ = 0;
};

}  // namespace servertest
}  // namespace tb
