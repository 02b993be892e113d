// The dispatch frame of the real server program against a garbled request code: a connect or
// reconnect code on a connection that already holds a session (what a request whose code was
// damaged in transit looks like) is answered 11308 like any unknown code, in a reply the
// client can read, and the connection goes on as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/remote/remotesession.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

class BaseThreadTest : public TServerFixture {};

TEST_F(BaseThreadTest, AConnectCodeOnAnOpenSessionIsAnsweredAsAnUnknownRequest) {
  ASSERT_NE(StartServer(), 0);
  struct TCase {
    bool Encrypted;
    uint16_t Code;
  };
  // Bodies whose fields, read as a connect's or a reconnect's, would ask for the other
  // encryption and an old client version.
  for (const TCase c : {TCase{false, REQUEST_CONNECTPARAMS}, TCase{true, REQUEST_CONNECTPARAMS},
                        TCase{false, REQUEST_RECONNECT}, TCase{true, REQUEST_RECONNECT}}) {
    SCOPED_TRACE(std::to_string(c.Code) + (c.Encrypted ? " encrypted" : " plain"));
    TRemoteSettings settings;
    settings.Port = port_;
    settings.User = "bob";
    settings.Password = "bob-pw";
    settings.Encryption = c.Encrypted;
    TRemoteSession session(settings);
    session.Connect();
    session.Login();
    const int code = CodeOf([&] {
      TRemoteSession::TRequest r = session.Begin(c.Code);
      TRemoteMessage& m = r.Message();
      m.WriteValue<int64_t>(40000);
      if (c.Code == REQUEST_RECONNECT) m.WriteValue<uint32_t>(session.SessionHandle());
      m.WriteFlag(!c.Encrypted);
      m.WriteText("garbled");
      m.WriteValue<uint32_t>(9);
      r.Exchange();
    });
    EXPECT_EQ(code, TABRA_REMOTEINVREQUEST);
    // The replies that follow are read as before, and the session is the same one.
    EXPECT_EQ(CodeOf([&] { EXPECT_EQ(session.GetServerNameText(), "ZIZADE"); }), 0);
    EXPECT_EQ(CodeOf([&] { session.OpenDatabase("Sales", false); }), 0);
  }
}

}  // namespace
}  // namespace servertest
}  // namespace tb
