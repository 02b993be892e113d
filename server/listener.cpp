/*
 * Accepts TCP clients on one thread and runs each connection on another. The accept loop adds
 * entries to connections_ and joins those that have finished; Stop ends that loop first and then
 * takes down what is left. After Stop, Start may be called again.
 */
#include "server/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/remote/tcpsocket.h"
#include "server/basethread.h"

namespace tb {

namespace {

// How often the accept loop looks at the stop flag.
constexpr int AcceptPollMs = 200;

}  // namespace

TBindServerSocket::~TBindServerSocket() { Stop(); }

void TBindServerSocket::Start(const std::string& address, int32_t port, TThreadFactory factory) {
  // A second Start while listening changes nothing, even with another address or port.
  if (Active()) return;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!address.empty() && inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    throw std::runtime_error("Invalid address " + address);
  }
  // The cast above keeps only the low 16 bits, so 65616 would have become port 80 without this
  // check.
  if (port < 0 || port > 65535) throw std::runtime_error("Invalid port " + std::to_string(port));
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  const int one = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The system's largest backlog: a burst of clients from one office connects at once, and
  // connections the backlog cannot hold wait for their connect's retry, a second or more.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // Saved first because close may overwrite errno.
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error(why);
  }
  socklen_t len = sizeof sa;
  (void)getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  // Set only once listening has succeeded, so a failed Start leaves Active() false. The accept
  // thread reads fd_, factory_ and stopping_, so it starts last.
  fd_ = fd;
  factory_ = std::move(factory);
  stopping_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TBindServerSocket::Stop() {
  if (!Active()) return;
  stopping_ = true;
  // Joining before the close keeps the loop from polling a closed descriptor, and means no
  // connection can be added after the Terminate pass below. The wait for an idle loop is up to
  // AcceptPollMs.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(fd_);
  fd_ = -1;
  {
    std::lock_guard lock(connectionsLock_);
    for (TConnection& c : connections_) c.Connection->Terminate();
  }
  ReapFinished(true);
}

void TBindServerSocket::AcceptLoop() {
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    const int rc = poll(&p, 1, AcceptPollMs);
    // Runs on timeouts as well, so finished threads are joined even when no client arrives.
    ReapFinished(false);
    if (rc <= 0) continue;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    auto socket = std::make_unique<TTcpSocket>(client);
    std::unique_ptr<TBaseThread> connection = factory_(std::move(socket));
    if (connection == nullptr) continue;
    std::lock_guard lock(connectionsLock_);
    TConnection& c = connections_.emplace_back();
    c.Connection = std::move(connection);
    TBaseThread* raw = c.Connection.get();
    c.Thread = std::thread([raw] { raw->Run(); });
  }
}

// Entries are spliced out under the lock but joined after it is released, so a slow thread does
// not hold the lock. Each connection object outlives its thread, as `done` is destroyed after the
// joins.
void TBindServerSocket::ReapFinished(bool all) {
  std::list<TConnection> done;
  {
    std::lock_guard lock(connectionsLock_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || it->Connection->Finished()) {
        done.splice(done.end(), connections_, it++);
      } else {
        ++it;
      }
    }
  }
  for (TConnection& c : done) {
    if (c.Thread.joinable()) c.Thread.join();
  }
}

}  // namespace tb
