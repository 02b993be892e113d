// Test and benchmark support: a client that sends a connect and a login on a connection of its
// own and closes it without waiting for the login's answer, as a client does that gives up, dies
// or only wants to make the server work; raw connections from a chosen loopback address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/remote/remotemessage.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/tcpsocket.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace servertest {

// A connection to `port` on 127.0.0.1 from the loopback address `from` (any of 127.0.0.0/8, so
// that a test can be many clients of many addresses); nil when it could not be made.
inline std::unique_ptr<TTcpSocket> ConnectFrom(const std::string& from, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TTcpSocket>(fd);
}

// The connect request of a client that asks for no encryption.
inline TRemoteMessage ConnectMessage(const std::string& identity) {
  TRemoteMessage m;
  m.WriteValue<int64_t>(RemoteEngineVersion);
  m.WriteFlag(false);
  m.WriteText(identity);
  m.WriteValue<uint32_t>(0);
  m.Pack(REQUEST_CONNECTPARAMS, 0, RemoteEngineVersion, nullptr);
  return m;
}

// The login request of `user` and `password`, its block enciphered with `encryptionPassword` as
// every client enciphers it.
inline TRemoteMessage LoginMessage(const std::string& user, const std::string& password,
                                   const std::string& encryptionPassword = "quorvantile") {
  std::string block = LoginBlock(user, password);
  TDataEngine& engine = GetDataEngine();
  const TDigest key = MD5DigestString(encryptionPassword);
  const auto cipher = engine.CryptoInit(key.data(), key.size());
  engine.EncryptBuffer(*cipher, block.data(), int64_t(block.size()));
  TRemoteMessage m;
  m.WriteValue<int32_t>(int32_t(block.size()));
  m.WriteParam(block);
  m.Pack(REQUEST_LOGIN, 0, RemoteEngineVersion, nullptr);
  return m;
}

// Connects to `port`, sends the connect and the login and closes the connection without reading
// the login's answer: false when the connection could not be made. `awaitConnect`: reads the
// connect's answer first, and sends the login with the end of the stream in the same segment, so
// that the server finds the client gone once it has read the login.
inline bool SendAbandonedLogin(int port, const TRemoteMessage& connect,
                               const TRemoteMessage& login, bool awaitConnect) {
  TTcpSocket socket;
  if (!socket.Connect("127.0.0.1", port, 10000)) return false;
  if (awaitConnect) {
    if (!socket.SendAll(connect.Bytes().data(), connect.Bytes().size())) return false;
    TRemoteMessage reply;
    if (reply.Receive(socket, 60000, DefaultMaxMessageSize) != 1) return false;
    const int one = 1;
    (void)setsockopt(socket.Descriptor(), IPPROTO_TCP, TCP_CORK, &one, sizeof one);
    if (!socket.SendAll(login.Bytes().data(), login.Bytes().size())) return false;
  } else {
    std::vector<uint8_t> both = connect.Bytes();
    both.insert(both.end(), login.Bytes().begin(), login.Bytes().end());
    if (!socket.SendAll(both.data(), both.size())) return false;
  }
  socket.Close();
  return true;
}

}  // namespace servertest
}  // namespace tb
