// A blocking TCP stream socket with a readiness wait, for both ends of the remote protocol.
//
// The client opens one with Connect; the server's listener hands each accepted connection to a
// socket made from its descriptor. Every read and write moves at most 65,536 bytes and never
// raises SIGPIPE. Close may be called from another thread than the one reading (a reconnecting
// client displaces the old connection that way): it shuts the stream down, which wakes a reader,
// and the descriptor itself is released by the owner's destructor.
//
// Ownership: the socket owns its descriptor. Threading: one thread reads and writes; any thread
// may Close.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tb {

class TTcpSocket {
public:
  TTcpSocket() = default;
  // Takes over an accepted (or otherwise connected) descriptor.
  explicit TTcpSocket(int fd);
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Opens a connection to host (a name or dotted address) and port; false on any failure, with
  // the system error kept as LastError.
  bool Connect(const std::string& host, int32_t port, int timeoutMs);
  // Shuts the stream down in both directions; later reads and writes fail. Safe from any thread.
  void Close();
  bool Connected() const { return fd_ >= 0 && !closed_.load(); }

  // Whether data (or the end of the stream) can be read within timeoutMs milliseconds (a
  // negative value: without a limit), and before the read deadline when one is set.
  bool WaitReadable(int timeoutMs);
  // From now on every wait for data (WaitReadable, and so ReceiveAll) ends at `deadline` at the
  // latest, however much arrives before it: a peer that sends a byte now and then cannot stretch
  // a bounded wait. The reading thread's own setting.
  void SetReadDeadline(std::chrono::steady_clock::time_point deadline) {
    readDeadline_ = deadline;
    hasReadDeadline_ = true;
  }
  void ClearReadDeadline() { hasReadDeadline_ = false; }
  // Whether the peer has closed or reset the connection, or this end was closed; asked without
  // waiting and without reading, so data still unread stays for the reader.
  bool PeerGone() const;
  // Reads up to `count` bytes (at most 65,536): the number read, 0 at the end of the stream,
  // -1 on an error. A read at the end or on an error marks the socket closed.
  ptrdiff_t Receive(void* buffer, size_t count);
  // Reads exactly `count` bytes, waiting at most timeoutMs for each piece; false when the stream
  // ended, failed or went quiet for that long.
  bool ReceiveAll(void* buffer, size_t count, int timeoutMs);
  // Sends every byte in pieces of at most 65,536 bytes; false when the stream failed.
  bool SendAll(const void* buffer, size_t count);

  // The peer's dotted IPv4 (or IPv6) address; empty when unknown.
  std::string PeerAddress() const;
  int LastError() const { return lastError_; }
  int Descriptor() const { return fd_; }

  static constexpr size_t MaxTransfer = 65536;

private:
  int fd_ = -1;
  std::atomic<bool> closed_{false};    // no more reads or writes
  std::atomic<bool> shutDown_{false};  // the stream was shut down
  int lastError_ = 0;
  bool hasReadDeadline_ = false;
  std::chrono::steady_clock::time_point readDeadline_;
};

}  // namespace tb
