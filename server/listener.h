// A listening TCP socket (TBindServerSocket) that gives every accepted connection a thread of
// its own, running the connection object a factory makes for it.
//
// Start binds and listens (an empty address means every local address; port 0 picks a free
// port, see Port) and starts the accept thread. Stop closes the listening socket, asks every
// connection to stop, closes their sockets and waits for their threads. Finished connection
// threads are joined as new connections arrive.
//
// Threading: Start and Stop from the owner's thread; the factory runs on the accept thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tb {

class TBaseThread;
class TTcpSocket;

class TBindServerSocket {
public:
  using TThreadFactory = std::function<std::unique_ptr<TBaseThread>(std::unique_ptr<TTcpSocket>)>;

  TBindServerSocket() = default;
  ~TBindServerSocket();
  TBindServerSocket(const TBindServerSocket&) = delete;
  TBindServerSocket& operator=(const TBindServerSocket&) = delete;

  // Raises std::runtime_error with the system's reason when it cannot listen.
  void Start(const std::string& address, int32_t port, TThreadFactory factory);
  void Stop();
  bool Active() const { return fd_ >= 0; }
  // The port listened on (the one picked when 0 was asked).
  int32_t Port() const { return port_; }

private:
  struct TConnection {
    std::unique_ptr<TBaseThread> Connection;
    std::thread Thread;
  };
  void AcceptLoop();
  void ReapFinished(bool all);

  int fd_ = -1;
  int32_t port_ = 0;
  TThreadFactory factory_;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  std::mutex connectionsLock_;  // guards connections_
  std::list<TConnection> connections_;
};

}  // namespace tb
