// One message of the remote protocol, request or reply, as both ends build, pack, receive and
// read it. All integers are little-endian.
//
//   OFFSET  SIZE         FIELD
//        0    16         signature digest: MD5 of the engine signature (a receiver also accepts
//                        the digest of the default signature "TABRA_SIG")
//       16     4         total length of the message as sent, header and padding included,
//                        rounded up to a multiple of 8 (signed)
//       20     1         compression byte: below 10 one level for both directions (0 = body not
//                        compressed); from 10 on, units = level of this body, tens = level the
//                        sender works at and asks for the answer
//       21     2         code: the request code; in a reply 0, an engine error code, or 11284
//                        for a server callback (unsigned)
//       23     4         body length as transmitted, after compression (signed)
//       27     body      parameters, each a signed 32-bit length N and N bytes, in order
//   27+body    ..total   padding, ignored
//
// Encryption, when a connection uses it, covers bytes 20 to the total length in whole 8-byte
// blocks (a shorter tail stays plain); the digest and the total length are always readable.
//
// What a receiver checks before it allocates or reads (a message failing any check is broken and
// its connection closed): the digest; a total length of at least the header and at most the
// receiver's cap; a body length that is not negative and lies within the message; a
// decompressed body within the same cap. Reading a parameter checks its announced length
// against the bytes left (15002) and against the field it fills (15002 too): nothing is ever
// copied beyond either.
//
// Threading: a message object belongs to one connection and its one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/storage/base/digest.h"

namespace tb {

class TCipherContext;
class TTcpSocket;

// The version form of the protocol: major x 10000 + minor x 100 (4.26).
inline constexpr int64_t RemoteEngineVersion = 42600;
inline constexpr size_t MessageHeaderSize = 27;
inline constexpr size_t MessageBufferStep = 65536;
inline constexpr uint16_t RemoteCallbackCode = 11284;
// The largest message a receiver accepts unless configured otherwise.
inline constexpr size_t DefaultMaxMessageSize = size_t(64) << 20;

struct TMessageHeader {
  TDigest Signature{};
  int32_t TotalLength = 0;
  uint8_t Compression = 0;
  uint16_t Code = 0;
  int32_t BodyLength = 0;
};

class TRemoteMessage {
public:
  TRemoteMessage() { Reset(); }

  // --- Building ---------------------------------------------------------------------------
  // An empty body: write position 27, body length 0.
  void Reset();
  void WriteParam(const void* data, size_t length);
  void WriteParam(std::string_view bytes) { WriteParam(bytes.data(), bytes.size()); }
  template <class T>
  void WriteValue(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    WriteParam(&value, sizeof value);
  }
  void WriteFlag(bool value) { WriteValue<uint8_t>(value ? 1 : 0); }
  // The characters only, cut to 255.
  void WriteText(std::string_view text) { WriteParam(text.substr(0, 255)); }
  // Several raw pieces as one parameter.
  void BeginParam();
  void AppendToParam(const void* data, size_t length);
  void EndParam();

  // Fills the header, compresses at the level the peer's version allows and, with a cipher,
  // enciphers from byte 20. `askedLevel` is the level this end works at (0-9); the level used
  // is 0 for a body of at most 16 bytes and 1 for at most 1,024 bytes when the peer is 4.11 or
  // later and askedLevel is not 0. Afterwards Bytes() holds the whole message as sent.
  void Pack(uint16_t code, int askedLevel, int64_t peerVersion, TCipherContext* cipher);

  // --- Receiving ----------------------------------------------------------------------------
  // 0 nothing arrived within timeoutMs, 1 a complete message (not yet unpacked), 2 broken (wrong
  // digest, a length outside [27, maxMessage], a cut stream, a stop asked for).
  int Receive(TTcpSocket& socket, int timeoutMs, size_t maxMessage,
              const std::function<bool()>& stopped = {});
  // Deciphers (with a cipher) from byte 20, takes the header, checks the body length and
  // decompresses a compressed body (at most maxBody bytes); the read position goes to 27.
  // Returns the level the sender asked for. Raises 15002 for a damaged message.
  int Unpack(TCipherContext* cipher, size_t maxBody);
  // Takes bytes already in memory as a received message (length checks as Receive).
  bool Assign(const void* data, size_t length, size_t maxMessage);

  // --- Reading ------------------------------------------------------------------------------
  // The next parameter copied into dest (capacity bytes at most): its length. 15002 when the
  // announced length passes the end of the body or the capacity.
  size_t ReadParam(void* dest, size_t capacity);
  // The next parameter in place (valid until the message changes).
  std::string_view ReadParamView();
  // The next parameter without moving on; empty when none is left whole.
  std::string_view PeekParamView() const;
  // A parameter of at most sizeof(T) bytes, zero-extended.
  template <class T>
  T ReadValue() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    ReadParam(&value, sizeof value);
    return value;
  }
  bool ReadFlag() { return ReadValue<uint8_t>() != 0; }
  // A text of at most 255 characters (a longer one is refused with 15002).
  std::string ReadText();
  bool AtEnd() const { return readPos_ >= bodyEnd_; }

  // --- State --------------------------------------------------------------------------------
  const TMessageHeader& Header() const { return header_; }
  uint16_t Code() const { return header_.Code; }
  void SetCode(uint16_t code) { header_.Code = code; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t BodyLength() const { return writePos_ - MessageHeaderSize; }
  // Back to one buffer step of capacity.
  void Shrink();
  // The whole state, for keeping a reply under construction around a callback.
  void SwapWith(TRemoteMessage& other) noexcept;

private:
  void Grow(size_t size);
  [[noreturn]] static void RaiseDamaged();

  std::vector<uint8_t> bytes_;
  TMessageHeader header_;
  size_t writePos_ = MessageHeaderSize;
  size_t readPos_ = MessageHeaderSize;
  size_t bodyEnd_ = MessageHeaderSize;
  size_t paramStart_ = 0;  // BeginParam's length slot, 0 = none open
};

// The header fields at the start of a message image.
TMessageHeader ReadMessageHeader(const uint8_t* bytes);
void WriteMessageHeader(const TMessageHeader& header, uint8_t* bytes);

// A server's reasons for refusing a connection before serving it, sent as the message item of
// the reply 11282 to the client's first request.
inline constexpr const char* SRefusedAddressWaiting =
    "too many connections from this address are waiting to log in";
inline constexpr const char* SRefusedAllWaiting = "too many connections are waiting to log in";
// 11282 with such a reason (%s: the server, then the reason).
inline constexpr const char* SConnectionRefusedBecause =
    "A connection to the database server at '%s' cannot be established, the server refused it "
    "because %s";

// The error parameters of an exception: for an engine error its user, database, table (file
// name without path and data extension), field, index, message, procedure and event texts, for
// any other exception five empty texts, its message and two empty texts; then, for a peer of
// 4.09 or later, line and column. Returns the reply code: the engine code, or 11279.
uint16_t WriteErrorParams(TRemoteMessage& message, const std::exception_ptr& error,
                          int64_t peerVersion);
// Eight empty texts and, for 4.09 or later, two zeros (the invalid-request reply).
void WriteEmptyErrorParams(TRemoteMessage& message, int64_t peerVersion);
// Raises the engine error of a failed reply with the context it carries and the server's name.
// A refusal of a connection (11282) that carries a message item (the server's reason, one of
// the SRefused texts above) is worded with it (SConnectionRefusedBecause).
[[noreturn]] void RaiseReplyError(TRemoteMessage& reply, int64_t serverVersion,
                                  const std::string& serverName);

}  // namespace tb
