/*
 * Builds, frames and takes apart the messages exchanged over a remote connection, all in one
 * growing buffer whose front is reserved for the header. A sender resets, writes length-prefixed
 * params and calls Pack, which compresses, pads, fills in the header and encrypts in place. A
 * receiver fills the buffer through Receive or Assign, then calls Unpack to decrypt and decompress
 * before reading params in the order they were written. The read, write and body-end positions are
 * shared by these steps, so the order matters. The functions at the end carry an exception across
 * as params and raise it again on the other side.
 */
#include "engine/remote/remotemessage.h"

#include <algorithm>
#include <utility>

#include "engine/remote/tcpsocket.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Rounds up to a multiple of 8: 37 gives 40, and 40 stays 40.
size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }

// Accepts the engine's current signature or the default one, so a peer still on the default is
// understood; Pack sends only the current one.
bool KnownDigest(const TDigest& d) {
  const TDataEngine& engine = GetDataEngine();
  return d == engine.SignatureDigest || d == MD5DigestString(TDataEngine::DefaultSignature);
}

}  // namespace

// The fields are packed without gaps, so the code at 21 and the body length at 23 are misaligned
// and need the unaligned loads. The length isn't checked here: the caller must supply a whole
// header, already decrypted.
TMessageHeader ReadMessageHeader(const uint8_t* bytes) {
  TMessageHeader h;
  std::memcpy(h.Signature.data(), bytes, 16);
  h.TotalLength = LoadUnaligned<int32_t>(bytes + 16);
  h.Compression = bytes[20];
  h.Code = LoadUnaligned<uint16_t>(bytes + 21);
  h.BodyLength = LoadUnaligned<int32_t>(bytes + 23);
  return h;
}

void WriteMessageHeader(const TMessageHeader& h, uint8_t* bytes) {
  std::memcpy(bytes, h.Signature.data(), 16);
  StoreUnaligned(bytes + 16, h.TotalLength);
  bytes[20] = h.Compression;
  StoreUnaligned(bytes + 21, h.Code);
  StoreUnaligned(bytes + 23, h.BodyLength);
}

// The one error for a malformed frame or param. Callers go on as if the data were good after this
// call, so it must throw.
void TRemoteMessage::RaiseDamaged() { GetDataEngine().RaiseError(TABRA_UNCOMPRESS); }

// Makes the buffer at least this long and never shortens it; code that needs an exact size clears
// or resizes first. Capacity goes up in whole steps, so one byte beyond a step reserves two.
// Growth may move the buffer, which invalidates views from ReadParamView.
void TRemoteMessage::Grow(size_t size) {
  if (bytes_.size() >= size) return;
  if (bytes_.capacity() < size) {
    bytes_.reserve((size + MessageBufferStep - 1) / MessageBufferStep * MessageBufferStep);
  }
  bytes_.resize(size);
}

// Starts an empty body behind the space kept for the header. Old bytes may remain past writePos_;
// Pack later cuts the buffer to the message's length.
void TRemoteMessage::Reset() {
  Grow(MessageHeaderSize);
  writePos_ = MessageHeaderSize;
  readPos_ = MessageHeaderSize;
  bodyEnd_ = MessageHeaderSize;
  paramStart_ = 0;
  header_.BodyLength = 0;
}

// Gives back the memory of a large message by moving to a one-step buffer. Content beyond that
// step is lost and the positions are clamped to what remains, so call it only when the message is
// finished with.
void TRemoteMessage::Shrink() {
  if (bytes_.capacity() > MessageBufferStep) {
    std::vector<uint8_t> smaller;
    smaller.reserve(MessageBufferStep);
    smaller.assign(bytes_.begin(),
                   bytes_.begin() + std::ptrdiff_t(std::min(bytes_.size(), MessageBufferStep)));
    bytes_.swap(smaller);
    writePos_ = std::min(writePos_, bytes_.size());
    readPos_ = std::min(readPos_, bytes_.size());
    bodyEnd_ = std::min(bodyEnd_, bytes_.size());
  }
}

void TRemoteMessage::SwapWith(TRemoteMessage& other) noexcept {
  std::swap(bytes_, other.bytes_);
  std::swap(header_, other.header_);
  std::swap(writePos_, other.writePos_);
  std::swap(readPos_, other.readPos_);
  std::swap(bodyEnd_, other.bodyEnd_);
  std::swap(paramStart_, other.paramStart_);
}

// Writes a four-byte length, then the bytes. The data must not lie in this message's own buffer,
// since Grow may move that before the copy.
void TRemoteMessage::WriteParam(const void* data, size_t length) {
  // Subtracting, rather than adding length to writePos_, keeps the test itself from overflowing.
  if (length > size_t(INT32_MAX) - writePos_) GetDataEngine().RaiseError(TABRA_COMPRESS);
  Grow(writePos_ + 4 + length);
  StoreUnaligned(bytes_.data() + writePos_, int32_t(length));
  if (length > 0) std::memcpy(bytes_.data() + writePos_ + 4, data, length);
  writePos_ += 4 + length;
}

// Leaves a four-byte gap for a length not yet known, to be filled by EndParam. There is one
// paramStart_, so these params can't be nested.
void TRemoteMessage::BeginParam() {
  Grow(writePos_ + 4);
  paramStart_ = writePos_;
  writePos_ += 4;
}

void TRemoteMessage::AppendToParam(const void* data, size_t length) {
  Grow(writePos_ + length);
  if (length > 0) std::memcpy(bytes_.data() + writePos_, data, length);
  writePos_ += length;
}

void TRemoteMessage::EndParam() {
  // The gap itself isn't counted: begun at 40 and ended at 60, the param holds 16 bytes.
  StoreUnaligned(bytes_.data() + paramStart_, int32_t(writePos_ - paramStart_ - 4));
  paramStart_ = 0;
}

// Finishes the message in place for sending. The body is then compressed and perhaps encrypted, so
// it can't be packed a second time or extended; Reset starts the next one.
void TRemoteMessage::Pack(uint16_t code, int askedLevel, int64_t peerVersion,
                          TCipherContext* cipher) {
  TDataEngine& engine = GetDataEngine();
  const size_t body = BodyLength();
  int used = askedLevel;
  // For peers from this version on, bodies up to 16 bytes go uncompressed and those up to 1024 at
  // level 1, whatever level was asked. Older peers get the asked level unchanged.
  if (peerVersion >= 41100 && used != 0) {
    if (body <= 16) used = 0;
    else if (body <= 1024) used = 1;
  }
  if (used != 0) {
    std::vector<uint8_t> packed =
        engine.CompressBuffer(bytes_.data() + MessageHeaderSize, body, used);
    // Compressed data can be longer than its source, so room is made before copying it back.
    Grow(MessageHeaderSize + packed.size());
    std::memcpy(bytes_.data() + MessageHeaderSize, packed.data(), packed.size());
    writePos_ = MessageHeaderSize + packed.size();
  }
  header_.Signature = engine.SignatureDigest;
  header_.Code = code;
  // When the levels differ, the tens digit carries the asked level and the units digit the used
  // one: asked 6 with a 500-byte body gives 61, with a 10-byte body 60. Unpack splits them again.
  header_.Compression = uint8_t(used == askedLevel ? used : used + 10 * askedLevel);
  header_.BodyLength = int32_t(writePos_ - MessageHeaderSize);
  const size_t total = RoundUp8(writePos_);
  header_.TotalLength = int32_t(total);
  Grow(total);
  // Grow doesn't shorten, so this cuts off what an earlier or uncompressed body left behind.
  bytes_.resize(total);
  // The padding may still hold bytes of the uncompressed body; zeroing keeps them from being sent.
  // BodyLength excludes it, so the receiver can tell it from the body.
  std::fill(bytes_.begin() + std::ptrdiff_t(writePos_), bytes_.end(), uint8_t(0));
  WriteMessageHeader(header_, bytes_.data());
  // The signature and total length stay in clear, because Receive needs them to find the message's
  // end before anything is decrypted.
  if (cipher != nullptr) engine.EncryptBuffer(*cipher, bytes_.data() + 20, int64_t(total - 20));
}

// Returns 1 with one whole message in the buffer, still encrypted and compressed as sent, ready
// for Unpack. A result of 2 means the connection is lost, the wait was stopped or the bytes aren't
// an acceptable message.
int TRemoteMessage::Receive(TTcpSocket& socket, int timeoutMs, size_t maxMessage,
                            const std::function<bool()>& stopped) {
  if (!socket.WaitReadable(timeoutMs)) return socket.Connected() ? 0 : 2;
  uint8_t head[20];
  if (!socket.ReceiveAll(head, 16, timeoutMs)) return 2;
  TDigest digest;
  std::memcpy(digest.data(), head, 16);
  if (!KnownDigest(digest)) return 2;
  if (!socket.WaitReadable(timeoutMs)) return socket.Connected() ? 0 : 2;
  if (!socket.ReceiveAll(head + 16, 4, timeoutMs)) return 2;
  const int32_t total = LoadUnaligned<int32_t>(head + 16);
  // The announced length is checked before anything is allocated for it.
  if (total < int32_t(MessageHeaderSize) || size_t(total) > maxMessage) return 2;
  // The buffer grows with what arrives, a step at a time: a peer that announces a large message
  // and sends little holds little memory.
  bytes_.clear();
  // The buffer was cleared so that its size is exact here: a longer one left from an earlier
  // message would let the loop below read into the next message.
  Grow(std::min(size_t(total), MessageBufferStep));
  std::memcpy(bytes_.data(), head, 20);
  size_t got = 20;
  while (got < size_t(total)) {
    if (stopped && stopped()) return 2;
    // A peer that stops in the middle of a message for a whole time-out is treated as gone.
    if (!socket.WaitReadable(timeoutMs)) return 2;
    // Doubling (capped at the announced length) keeps the copies of a large message few.
    if (got == bytes_.size()) {
      // A message of five steps is received in buffers of one, two, four and then five steps.
      Grow(std::min(size_t(total), std::max(got + MessageBufferStep, got * 2)));
    }
    const ptrdiff_t n = socket.Receive(bytes_.data() + got, bytes_.size() - got);
    if (n <= 0) return 2;
    got += size_t(n);
  }
  return 1;
}

// Takes a message already in memory, with the same checks as Receive. Bytes after the announced
// length are ignored, and a refusal leaves the current content untouched.
bool TRemoteMessage::Assign(const void* data, size_t length, size_t maxMessage) {
  if (length < 20) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  TDigest digest;
  std::memcpy(digest.data(), p, 16);
  const int32_t total = LoadUnaligned<int32_t>(p + 16);
  if (!KnownDigest(digest) || total < int32_t(MessageHeaderSize) ||
      size_t(total) > maxMessage || size_t(total) > length)
    return false;
  bytes_.clear();
  Grow(size_t(total));
  std::memcpy(bytes_.data(), p, size_t(total));
  return true;
}

// Relies on the buffer being exactly the message's length, as Receive and Assign leave it. Returns
// the level the sender asked for, which can be higher than the one used on this body.
int TRemoteMessage::Unpack(TCipherContext* cipher, size_t maxBody) {
  TDataEngine& engine = GetDataEngine();
  if (bytes_.size() < MessageHeaderSize) RaiseDamaged();
  const size_t total = bytes_.size();
  // Decryption comes first because the compression byte, code and body length are within the
  // encrypted part.
  if (cipher != nullptr) engine.DecryptBuffer(*cipher, bytes_.data() + 20, int64_t(total - 20));
  header_ = ReadMessageHeader(bytes_.data());
  if (header_.BodyLength < 0 ||
      size_t(header_.BodyLength) > total - MessageHeaderSize)
    RaiseDamaged();
  const uint8_t c = header_.Compression;
  // 61 gives a body level of 1 and an asked level of 6; 60 means an uncompressed body. A value
  // below 10 stands for both.
  const int bodyLevel = c < 10 ? c : c % 10;
  const int askedLevel = c < 10 ? c : (c / 10) % 10;
  size_t body = size_t(header_.BodyLength);
  if (bodyLevel != 0) {
    std::vector<uint8_t> plain =
        engine.DecompressBuffer(bytes_.data() + MessageHeaderSize, body, maxBody);
    body = plain.size();
    bytes_.resize(MessageHeaderSize);
    Grow(MessageHeaderSize + body);
    if (body > 0) std::memcpy(bytes_.data() + MessageHeaderSize, plain.data(), body);
  }
  // The lengths now describe the plain body, while Compression keeps the value that was received.
  header_.BodyLength = int32_t(body);
  header_.TotalLength = int32_t(MessageHeaderSize + body);
  readPos_ = MessageHeaderSize;
  bodyEnd_ = MessageHeaderSize + body;
  writePos_ = bodyEnd_;
  return askedLevel;
}

// Returns a view into the buffer, not a copy: it lasts until the buffer is changed or moved.
std::string_view TRemoteMessage::ReadParamView() {
  if (bodyEnd_ - readPos_ < 4) RaiseDamaged();
  const int32_t n = LoadUnaligned<int32_t>(bytes_.data() + readPos_);
  // Compared with what is left of the body, so a param can't reach into the padding: with 10 bytes
  // left, the length may be at most 6.
  if (n < 0 || size_t(n) > bodyEnd_ - readPos_ - 4) RaiseDamaged();
  const char* start = reinterpret_cast<const char*>(bytes_.data() + readPos_ + 4);
  readPos_ += 4 + size_t(n);
  return {start, size_t(n)};
}

// Doesn't advance or raise. A missing or damaged param looks the same as an empty one.
std::string_view TRemoteMessage::PeekParamView() const {
  if (readPos_ + 4 > bodyEnd_) return {};
  const int32_t n = LoadUnaligned<int32_t>(bytes_.data() + readPos_);
  if (n < 0 || size_t(n) > bodyEnd_ - readPos_ - 4) return {};
  return {reinterpret_cast<const char*>(bytes_.data() + readPos_ + 4), size_t(n)};
}

// A param shorter than the capacity leaves the rest of dest as it was, so the caller must use the
// returned length.
size_t TRemoteMessage::ReadParam(void* dest, size_t capacity) {
  const std::string_view v = ReadParamView();
  if (v.size() > capacity) RaiseDamaged();
  if (!v.empty()) std::memcpy(dest, v.data(), v.size());
  return v.size();
}

std::string TRemoteMessage::ReadText() {
  const std::string_view v = ReadParamView();
  if (v.size() > 255) RaiseDamaged();
  return std::string(v);
}

// --- Error replies ------------------------------------------------------------------------

uint16_t WriteErrorParams(TRemoteMessage& message, const std::exception_ptr& error,
                          int64_t peerVersion) {
  // Stays the answer for exceptions that aren't the engine's own. The caller gets the code back to
  // send in the header, since the params don't include it.
  uint16_t code = TABRA_REMOTEUNKNOWN;
  int32_t line = 0;
  int32_t column = 0;
  try {
    std::rethrow_exception(error);
  } catch (const ETabraEngineError& e) {
    const TErrorItems& items = e.Context().Items;
    code = e.ErrorCode();
    line = e.ContextLine();
    column = e.ContextColumn();
    message.WriteText(items.User);
    message.WriteText(items.Database);
    // The table by its bare name, never the server's path; a folder (sort runs, a spill, a
    // lock file's directory) by its own last part, not the nothing after its separator.
    message.WriteText(ExtractBareName(items.Table, GetDataEngine().TableDataExtension));
    message.WriteText(items.Field);
    message.WriteText(items.Index);
    message.WriteText(items.Message);
    message.WriteText(items.Procedure);
    message.WriteText(items.Event);
  } catch (const std::exception& e) {
    // Five empty items keep the message text in sixth place, where RaiseReplyError reads it.
    for (int i = 0; i < 5; ++i) message.WriteText({});
    message.WriteText(e.what());
    message.WriteText({});
    message.WriteText({});
  } catch (...) {
    for (int i = 0; i < 5; ++i) message.WriteText({});
    message.WriteText("Unknown exception");
    message.WriteText({});
    message.WriteText({});
  }
  // Both sides must test the same version, or the reader would look for numbers that weren't sent.
  if (peerVersion >= 40900) {
    message.WriteValue<int32_t>(line);
    message.WriteValue<int32_t>(column);
  }
  return code;
}

void WriteEmptyErrorParams(TRemoteMessage& message, int64_t peerVersion) {
  for (int i = 0; i < 8; ++i) message.WriteText({});
  if (peerVersion >= 40900) {
    message.WriteValue<int32_t>(0);
    message.WriteValue<int32_t>(0);
  }
}

// Doesn't return normally: each path ends in a raise. The reads must follow the order in which
// WriteErrorParams writes, and items read before a cut are kept.
void RaiseReplyError(TRemoteMessage& reply, int64_t serverVersion, const std::string& serverName) {
  TErrorItems items;
  items.Server = serverName;
  int32_t line = 0;
  int32_t column = 0;
  // A reply without its context still raises its code.
  bool complete = true;
  try {
    items.User = reply.ReadText();
    items.Database = reply.ReadText();
    items.Table = reply.ReadText();
    items.Field = reply.ReadText();
    items.Index = reply.ReadText();
    items.Message = reply.ReadText();
    items.Procedure = reply.ReadText();
    items.Event = reply.ReadText();
    if (serverVersion >= 40900) {
      line = reply.ReadValue<int32_t>();
      column = reply.ReadValue<int32_t>();
    }
  } catch (const ETabraEngineError&) {
    // The context is cut short; the code is what the caller must see.
    complete = false;
    items.Message = items.Message.empty() ? "(reply context incomplete)" : items.Message;
  }
  // 11279 is also what a server answers for a failure it cannot name (its message item is then
  // all it sends), shown as an unknown error that points at the server log. One that names what
  // it concerns (the database whose transaction the server rolled back) is an error of the
  // server's own, and reaches the caller in the server's words like every other.
  // The server's error carries its own cause (a write error's message item): a failed system
  // call of this thread's is no part of it.
  TDataEngine::LastSystemError = 0;
  // The message item is left out, as it alone doesn't say what the error concerns.
  const bool named = !items.User.empty() || !items.Database.empty() || !items.Table.empty() ||
                     !items.Field.empty() || !items.Index.empty() || !items.Procedure.empty() ||
                     !items.Event.empty();
  // Completeness is required because a cut context may hold the placeholder text, which would
  // otherwise be shown as the server's reason for refusing.
  if (reply.Code() == TABRA_REMOTEMAXCONNECT && complete && !items.Message.empty()) {
    GetDataEngine().RaiseWordedError(
        reply.Code(), Format(SConnectionRefusedBecause, {serverName, items.Message}), items,
        line, column);
  }
  if (reply.Code() == TABRA_REMOTEUNKNOWN && named && !items.Message.empty()) {
    GetDataEngine().RaiseWordedError(reply.Code(), items.Message, items, line, column);
  }
  GetDataEngine().RaiseError(reply.Code(), items, line, column);
}

}  // namespace tb
