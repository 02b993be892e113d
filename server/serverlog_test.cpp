// The 416-byte log record: every field at its offset, texts cut to their widths, and the
// request name looked up from the code (code 0 outside a request names the connect request).
#include "server/serverlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tb {
namespace {

TEST(ServerLogTest, TheRecordLaysOutEveryFieldAtItsOffsetAndCutsTexts) {
  TLogContext c;
  c.ClientVersion = 42300;
  // Both texts are ten characters too long for their fields (70 against 60, 40 against 30), so the
  // cut is put to the test.
  c.ClientAddress = std::string(70, 'a');
  c.Encrypted = true;
  c.UserName = std::string(40, 'u');
  c.RequestCode = 250;
  c.ThreadId = 0x01020304;
  c.SessionId = 0x0A0B0C0D;
  const TServerLogRecord r = BuildLogRecord(45000.5, lcWarning, leLoginRejected, "Invalid login", c);
  static_assert(sizeof(r) == 416);
  double when;
  std::memcpy(&when, r.data(), 8);
  EXPECT_EQ(when, 45000.5);
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[9], 12);
  // The length byte sits at 10 and the 13 characters of the message follow from 11.
  EXPECT_EQ(r[10], 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[11]), 13), "Invalid login");
  int64_t v;
  std::memcpy(&v, &r[266], 8);
  EXPECT_EQ(v, 42600);
  std::memcpy(&v, &r[274], 8);
  EXPECT_EQ(v, 42300);
  EXPECT_EQ(r[282], 60);
  // The cut address ends at 282 + 1 + 60 = 343, so an intact flag here also shows that the address
  // did not run over its field.
  EXPECT_EQ(r[343], 1);
  EXPECT_EQ(r[344], 30);
  uint16_t code;
  std::memcpy(&code, &r[375], 2);
  EXPECT_EQ(code, 250);
  EXPECT_EQ(r[377], 21);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[378]), 21), "REQUEST_GETNEXTRECORD");
  uint32_t id;
  std::memcpy(&id, &r[408], 4);
  EXPECT_EQ(id, 0x01020304u);
  std::memcpy(&id, &r[412], 4);
  EXPECT_EQ(id, 0x0A0B0C0Du);
  // Reading the record back must give the cut texts, not the ones passed in.
  const TLogRecordView view = ReadLogRecord(r);
  EXPECT_EQ(view.UserName, std::string(30, 'u'));
  EXPECT_EQ(view.ClientAddress, std::string(60, 'a'));
}

TEST(ServerLogTest, AnEntryOutsideARequestNamesRequestZero) {
  // The empty context leaves code and session at 0, yet the name is still filled in, because the
  // lookup runs for code 0 like any other.
  const TLogRecordView v =
      ReadLogRecord(BuildLogRecord(0, lcInformation, leServerStart, "Starting", {}));
  EXPECT_EQ(v.RequestCode, 0);
  EXPECT_EQ(v.RequestName, "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(v.ServerVersion, 42600);
  EXPECT_EQ(v.SessionId, 0u);
}

}  // namespace
}  // namespace tb
