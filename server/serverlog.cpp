/*
 * Turns a log entry's parts into the fixed-size record and back. One table of offsets and widths
 * serves both directions, so BuildLogRecord and ReadLogRecord cannot disagree about where a field
 * lies. Numbers are copied as raw bytes in the machine's own order, which gives the documented
 * little-endian layout on a little-endian host.
 */
#include "server/serverlog.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine/requestnames.h"
#include "engine/remote/remotemessage.h"

namespace tb {

namespace {

struct TField {
  size_t Offset;
  size_t Width;  // for a short string: the bytes after the length byte
};
constexpr TField kDateTime{0, 8};
constexpr TField kCategory{8, 1};
constexpr TField kKind{9, 1};
constexpr TField kMessage{10, 255};
constexpr TField kServerVersion{266, 8};
constexpr TField kClientVersion{274, 8};
// A text takes one byte more than its Width: 282 + 1 + 60 = 343, where the next field starts.
constexpr TField kClientAddress{282, 60};
constexpr TField kEncrypted{343, 1};
constexpr TField kUserName{344, 30};
constexpr TField kRequestCode{375, 2};
constexpr TField kRequestName{377, 30};
constexpr TField kThreadId{408, 4};
constexpr TField kSessionId{412, 4};
// Ties the end of the last field (412 + 4) to the record size; a gap or overlap between earlier
// fields would not be noticed here.
static_assert(kSessionId.Offset + kSessionId.Width == LogRecordSize);

void PutText(TServerLogRecord& r, TField f, const std::string& text) {
  const size_t n = std::min(text.size(), f.Width);
  r[f.Offset] = uint8_t(n);
  std::memcpy(r.data() + f.Offset + 1, text.data(), n);
}

std::string GetText(const TServerLogRecord& r, TField f) {
  // The stored length is capped too: a record from elsewhere with length 200 in a 30-byte field
  // yields 30 bytes instead of running into the next fields.
  const size_t n = std::min<size_t>(r[f.Offset], f.Width);
  return std::string(reinterpret_cast<const char*>(r.data() + f.Offset + 1), n);
}

template <class T>
void Put(TServerLogRecord& r, TField f, T value) {
  // The type of the value, not f.Width, decides how many bytes are written, so callers must pass a
  // type as wide as the field.
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  std::memcpy(r.data() + f.Offset, &value, sizeof value);
}

template <class T>
T Get(const TServerLogRecord& r, TField f) {
  T value;
  // Offsets such as 266 and 375 are not aligned for their types, so the value is copied out rather
  // than read through a cast pointer.
  std::memcpy(&value, r.data() + f.Offset, sizeof value);
  return value;
}

}  // namespace

TServerLogRecord BuildLogRecord(double dateTime, TLogCategory category, TLogEventKind kind,
                                const std::string& message, const TLogContext& context) {
  // Starts zeroed, so the bytes behind a short text are zero and not leftovers of the stack.
  TServerLogRecord r{};
  Put(r, kDateTime, dateTime);
  Put(r, kCategory, uint8_t(category));
  Put(r, kKind, uint8_t(kind));
  PutText(r, kMessage, message);
  Put(r, kServerVersion, RemoteEngineVersion);
  Put(r, kClientVersion, context.ClientVersion);
  PutText(r, kClientAddress, context.ClientAddress);
  Put(r, kEncrypted, uint8_t(context.Encrypted ? 1 : 0));
  PutText(r, kUserName, context.UserName);
  Put(r, kRequestCode, context.RequestCode);
  PutText(r, kRequestName, GetRequestName(context.RequestCode));
  Put(r, kThreadId, context.ThreadId);
  Put(r, kSessionId, context.SessionId);
  return r;
}

TLogRecordView ReadLogRecord(const TServerLogRecord& r) {
  TLogRecordView v;
  v.LogDateTime = Get<double>(r, kDateTime);
  v.Category = r[kCategory.Offset];
  v.EventKind = r[kKind.Offset];
  v.Message = GetText(r, kMessage);
  v.ServerVersion = Get<int64_t>(r, kServerVersion);
  v.ClientVersion = Get<int64_t>(r, kClientVersion);
  v.ClientAddress = GetText(r, kClientAddress);
  v.Encrypted = r[kEncrypted.Offset] != 0;
  v.UserName = GetText(r, kUserName);
  v.RequestCode = Get<uint16_t>(r, kRequestCode);
  v.RequestName = GetText(r, kRequestName);
  v.ThreadId = Get<uint32_t>(r, kThreadId);
  v.SessionId = Get<uint32_t>(r, kSessionId);
  return v;
}

}  // namespace tb
