// The server's log entry: a 416-byte record handed to the host's log handler and carried
// unchanged by the admin log request, so its layout is a wire format (little-endian, packed):
//
//   OFFSET  SIZE  FIELD
//        0     8  LogDateTime    date-time of the entry
//        8     1  Category       0 Information, 1 Warning, 2 Error
//        9     1  EventKind      TLogEventKind
//       10   256  Message        length byte and up to 255 characters
//      266     8  ServerVersion  version form, always 42600
//      274     8  ClientVersion  version form of the connection's client, 0 when none
//      282    61  ClientAddress  length byte and up to 60 characters
//      343     1  Encrypted      1 when the connection is encrypted
//      344    31  UserName       length byte and up to 30 characters
//      375     2  RequestCode    request being served, 0 outside a request
//      377    31  RequestName    length byte and up to 30 characters: the name of RequestCode
//      408     4  ThreadId       connection thread, 0 when none
//      412     4  SessionId      session handle, 0 when none
//
// Texts longer than their field are cut to it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/engine/enginehooks.h"

namespace tb {

enum TLogCategory : uint8_t { lcInformation = 0, lcWarning = 1, lcError = 2 };

enum TLogEventKind : uint8_t {
  leRequestError = 0,
  leServerStart = 1,
  leServerStop = 2,
  leConnect = 3,
  leReconnect = 4,
  leDisconnect = 5,
  leLogin = 6,
  leLogout = 7,
  leDeadSession = 8,
  leSessionNotFound = 9,
  leAddressBlocked = 10,
  leConnectionRejected = 11,
  leLoginRejected = 12,
  leLoginDenied = 13,
  leConfiguration = 14,
  leScheduledEvent = 15,
};

// Everything one entry carries besides its time, category, kind and message.
struct TLogContext {
  int64_t ClientVersion = 0;
  std::string ClientAddress;
  bool Encrypted = false;
  std::string UserName;
  uint16_t RequestCode = 0;
  uint32_t ThreadId = 0;
  uint32_t SessionId = 0;
};

inline constexpr size_t LogRecordSize = 416;

TServerLogRecord BuildLogRecord(double dateTime, TLogCategory category, TLogEventKind kind,
                                const std::string& message, const TLogContext& context);

// The fields of a record, for the host's display and for tests.
struct TLogRecordView {
  double LogDateTime = 0;
  uint8_t Category = 0;
  uint8_t EventKind = 0;
  std::string Message;
  int64_t ServerVersion = 0;
  int64_t ClientVersion = 0;
  std::string ClientAddress;
  bool Encrypted = false;
  std::string UserName;
  uint16_t RequestCode = 0;
  std::string RequestName;
  uint32_t ThreadId = 0;
  uint32_t SessionId = 0;
};
TLogRecordView ReadLogRecord(const TServerLogRecord& record);

}  // namespace tb
