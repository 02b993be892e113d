// libFuzzer target over a client connection: the input becomes the byte stream a client sends,
// served by a real connection thread of a server in this process over a socket pair, to the end
// of the stream.
//
// Input: the first byte chooses the form. Odd: the remaining bytes are sent as they are. Even:
// they are cut into messages, each [code 2][compression byte 1][body length 2][body], sent with
// the right digest and a total length rounded to 8 (or, when bit 1 of the first byte is set, the
// body length field of the header taken from the input as it stands), so that the fuzzer reaches
// the handlers behind the framing.
//
// A crash, a leak, an out-of-bounds access or an allocation beyond the configured message cap
// (libFuzzer's -malloc_limit_mb) is a finding; refusals are the expected outcome.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "engine/remote/remotemessage.h"
#include "engine/remote/tcpsocket.h"
#include "engine/storage/engine/dataengine.h"
#include "server/dataserver.h"
#include "server/serverthread.h"

namespace {

constexpr size_t MaxMessage = 1 << 20;

tb::TDataServer& Server() {
  static tb::TDataServer* server = [] {
    tb::GetEngineHost().SetActive(true);
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                      "/tb-connfuzz-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    tb::TServerSettings settings;
    settings.ConfigFileName = dir + "/fuzz.scf";
    settings.MaxMessageSize = MaxMessage;
    return new tb::TDataServer(settings);
  }();
  return *server;
}

std::vector<uint8_t> Frame(const uint8_t* data, size_t size, bool rawBodyLength) {
  std::vector<uint8_t> out;
  const tb::TDigest digest = tb::GetDataEngine().SignatureDigest;
  size_t pos = 0;
  while (size - pos >= 5) {
    uint16_t code;
    std::memcpy(&code, data + pos, 2);
    const uint8_t compression = data[pos + 2];
    uint16_t length;
    std::memcpy(&length, data + pos + 3, 2);
    pos += 5;
    const size_t body = std::min<size_t>(length, size - pos);
    const size_t total = (27 + body + 7) & ~size_t(7);
    std::vector<uint8_t> m(total, 0);
    std::memcpy(m.data(), digest.data(), 16);
    const int32_t t = int32_t(total);
    std::memcpy(m.data() + 16, &t, 4);
    m[20] = compression;
    std::memcpy(m.data() + 21, &code, 2);
    const int32_t b = rawBodyLength ? int32_t(length) : int32_t(body);
    std::memcpy(m.data() + 23, &b, 4);
    std::memcpy(m.data() + 27, data + pos, body);
    pos += body;
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tb::TDataServer& server = Server();
  const std::vector<uint8_t> stream = (data[0] & 1) != 0
                                          ? std::vector<uint8_t>(data + 1, data + size)
                                          : Frame(data + 1, size - 1, (data[0] & 2) != 0);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  tb::TServerThread connection(server, std::make_unique<tb::TTcpSocket>(fds[0]));
  std::thread serve([&] { connection.Run(); });
  // Replies are read and dropped so that the server never blocks on a full socket.
  std::thread drain([&] {
    uint8_t sink[65536];
    while (read(fds[1], sink, sizeof sink) > 0) {
    }
  });
  size_t sent = 0;
  while (sent < stream.size()) {
    const ssize_t n = send(fds[1], stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  shutdown(fds[1], SHUT_WR);
  serve.join();
  connection.CloseSocket();
  drain.join();
  close(fds[1]);
  return 0;
}
