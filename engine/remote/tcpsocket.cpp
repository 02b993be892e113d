/*
 * Wraps one stream descriptor whose end comes in two steps: closed_ stops further traffic, and the
 * destructor releases the descriptor. Connect tries the resolved addresses in turn until one
 * answers. ReceiveAll alternates WaitReadable and Receive until it has its bytes, and SendAll
 * repeats send. An end of stream or an error met while receiving or sending also sets closed_,
 * after which waits, reads and sends fail at once.
 */
#include "engine/remote/tcpsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tb {

TTcpSocket::TTcpSocket(int fd) : fd_(fd) {
  // Turns off Nagle's delay, so that a small message leaves without waiting for earlier data to be
  // acknowledged.
  const int one = 1;
  (void)setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TTcpSocket::~TTcpSocket() {
  // The only release of a connected descriptor: were Close to do it, the number could be reused
  // while another thread still reads from it.
  if (fd_ >= 0) ::close(fd_);
}

bool TTcpSocket::Connect(const std::string& host, int32_t port, int timeoutMs) {
  // Close leaves fd_ set, so an object connects successfully at most once.
  if (fd_ >= 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // The port is tested first, so 70000 fails without a lookup; a bad port and a failed lookup both
  // report EHOSTUNREACH.
  if (port <= 0 || port > 65535 ||
      getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    lastError_ = EHOSTUNREACH;
    return false;
  }
  // The time-out holds for each address: with 5000 ms and two silent addresses the call can take
  // about 10 seconds.
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // Non-blocking only for the connect itself, so that it ends within the time-out.
    const int flags = fcntl(fd, F_GETFL);
    (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = -1;
      // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
      // succeeded.
      if (poll(&p, 1, timeoutMs) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
        else errno = err != 0 ? err : ETIMEDOUT;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (rc == 0) {
      (void)fcntl(fd, F_SETFL, flags);
      const int one = 1;
      (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fd_ = fd;
      closed_ = false;
      freeaddrinfo(found);
      return true;
    }
    // Saved before the close, which may change errno.
    lastError_ = errno;
    ::close(fd);
  }
  freeaddrinfo(found);
  return false;
}

void TTcpSocket::Close() {
  // Set before the shutdown, so a reader it wakes already finds the socket closed.
  closed_ = true;
  // Once, also after a read found the end: the peer learns that this end is done.
  if (fd_ < 0 || shutDown_.exchange(true)) return;
  (void)::shutdown(fd_, SHUT_RDWR);
}

bool TTcpSocket::PeerGone() const {
  if (!Connected()) return true;
  // A peer that ended (its process died, say) has sent the end of its stream or a reset.
  pollfd p{fd_, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TTcpSocket::WaitReadable(int timeoutMs) {
  if (!Connected()) return false;
  if (hasReadDeadline_) {
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                          readDeadline_ - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    // The shorter limit wins: with 300 ms left, a time-out of 1000 or -1 becomes 300, while 100
    // stays.
    if (timeoutMs < 0 || left < timeoutMs) timeoutMs = int(left);
  }
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int rc = poll(&p, 1, timeoutMs);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) {
      lastError_ = errno;
      return false;
    }
  }
}

ptrdiff_t TTcpSocket::Receive(void* buffer, size_t count) {
  if (!Connected()) return -1;
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, std::min(count, MaxTransfer), 0);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) lastError_ = errno;
    // Reached at the end of the stream too, where n is 0 and lastError_ keeps its former value.
    closed_ = true;
    return n;
  }
}

bool TTcpSocket::ReceiveAll(void* buffer, size_t count, int timeoutMs) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // The time-out starts anew for each piece; only a read deadline bounds the whole. On false,
    // the pieces already read are gone from the stream.
    if (!WaitReadable(timeoutMs)) return false;
    const ptrdiff_t n = Receive(p, count);
    if (n <= 0) return false;
    p += n;
    count -= size_t(n);
  }
  return true;
}

bool TTcpSocket::SendAll(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    if (!Connected()) return false;
    const ssize_t n = ::send(fd_, p, std::min(count, MaxTransfer), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lastError_ = errno;
      closed_ = true;
      return false;
    }
    // send may take less than offered, so the loop goes on from what was taken: 150000 bytes need
    // at least three calls, of 65536, 65536 and 18928.
    p += n;
    count -= size_t(n);
  }
  return true;
}

std::string TTcpSocket::PeerAddress() const {
  if (fd_ < 0) return {};
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  // Long enough for either family's text and its closing zero.
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
  } else {
    // A local stream (socket pair) has no address of its own.
    return "127.0.0.1";
  }
  return text;
}

}  // namespace tb
