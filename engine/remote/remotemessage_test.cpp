// The message format both ends share: the compression byte by body size, level and peer
// version, lengths rounded to 8, encryption that leaves the digest and length readable, the
// digest rule, and every length check refusing a damaged message before it is allocated or read.
#include "engine/remote/remotemessage.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "engine/remote/tcpsocket.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

class RemoteMessageTest : public ::testing::Test {
protected:
  void SetUp() override { GetEngineHost().SetActive(true); }
  void TearDown() override { GetEngineHost().SetActive(false); }

  // A message whose body is one parameter of `size` bytes less its 4-byte length.
  static TRemoteMessage WithBody(size_t size) {
    TRemoteMessage m;
    m.WriteParam(std::string(size - 4, 'x'));
    return m;
  }
};

TEST_F(RemoteMessageTest, TheCompressionByteFollowsBodySizeLevelAndPeerVersion) {
  struct TCase {
    size_t Body;
    int Level;
    int64_t Peer;
    uint8_t Byte;
  } cases[] = {
      {10, 6, 42600, 60},  {500, 6, 42600, 61}, {5000, 6, 42600, 6},  {2000, 6, 41100, 6},
      {16, 6, 41100, 60},  {17, 6, 41100, 61},  {1024, 6, 41100, 61}, {1025, 6, 41100, 6},
      {10, 6, 41000, 6},   {10, 0, 42600, 0},   {5000, 0, 42600, 0},
  };
  for (const TCase& c : cases) {
    TRemoteMessage m = WithBody(c.Body);
    m.Pack(250, c.Level, c.Peer, nullptr);
    EXPECT_EQ(m.Header().Compression, c.Byte) << c.Body << " " << c.Level << " " << c.Peer;
    EXPECT_EQ(m.Bytes().size() % 8, 0u);
    EXPECT_GE(m.Bytes().size(), 32u);
    TRemoteMessage in;
    ASSERT_TRUE(in.Assign(m.Bytes().data(), m.Bytes().size(), DefaultMaxMessageSize));
    EXPECT_EQ(in.Unpack(nullptr, DefaultMaxMessageSize), c.Level);
    EXPECT_EQ(in.ReadParamView().size(), c.Body - 4);
  }
  // To a 4.10 client even an empty body is compressed at the level asked for.
  TRemoteMessage empty;
  empty.Pack(0, 6, 41000, nullptr);
  EXPECT_EQ(empty.Header().Compression, 6);
  EXPECT_GT(empty.Header().BodyLength, 0);
}

TEST_F(RemoteMessageTest, EncryptionLeavesDigestAndLengthReadableAndRoundTrips) {
  TDataEngine& engine = GetDataEngine();
  const TDigest key = MD5DigestString("quorvantile");
  auto cipher = engine.CryptoInit(key.data(), key.size());
  TRemoteMessage plain = WithBody(100);
  plain.Pack(60, 0, 42600, nullptr);
  TRemoteMessage secret = WithBody(100);
  secret.Pack(60, 0, 42600, cipher.get());
  ASSERT_EQ(plain.Bytes().size(), secret.Bytes().size());
  EXPECT_TRUE(std::equal(plain.Bytes().begin(), plain.Bytes().begin() + 20, secret.Bytes().begin()));
  EXPECT_FALSE(std::equal(plain.Bytes().begin() + 20, plain.Bytes().end(), secret.Bytes().begin() + 20));
  TRemoteMessage in;
  ASSERT_TRUE(in.Assign(secret.Bytes().data(), secret.Bytes().size(), DefaultMaxMessageSize));
  in.Unpack(cipher.get(), DefaultMaxMessageSize);
  EXPECT_EQ(in.Code(), 60);
  EXPECT_EQ(in.ReadParamView(), std::string(96, 'x'));
}

TEST_F(RemoteMessageTest, TheDefaultSignatureDigestIsAcceptedUnderAnotherSignature) {
  TRemoteMessage m = WithBody(8);
  m.Pack(1, 0, 42600, nullptr);
  const std::vector<uint8_t> standard = m.Bytes();
  GetEngineHost().SetActive(false);
  GetEngineHost().SetEngineSignature("OTHER_SIG");
  GetEngineHost().SetActive(true);
  TRemoteMessage in;
  EXPECT_TRUE(in.Assign(standard.data(), standard.size(), DefaultMaxMessageSize));
  std::vector<uint8_t> foreign = standard;
  foreign[3] ^= 1;
  EXPECT_FALSE(in.Assign(foreign.data(), foreign.size(), DefaultMaxMessageSize));
  GetEngineHost().SetActive(false);
  GetEngineHost().SetEngineSignature(TDataEngine::DefaultSignature);
  GetEngineHost().SetActive(true);
}

TEST_F(RemoteMessageTest, LengthsOutsideTheMessageAreRefusedBeforeTheyAreUsed) {
  TRemoteMessage m;
  m.WriteValue<int32_t>(7);
  m.WriteText("abc");
  m.Pack(250, 0, 42600, nullptr);
  const std::vector<uint8_t> good = m.Bytes();
  TRemoteMessage in;
  // A total length below the header or above the cap.
  for (int32_t total : {0, 26, -8, int32_t(good.size()) + 8}) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + 16, &total, 4);
    EXPECT_FALSE(in.Assign(bad.data(), bad.size(), DefaultMaxMessageSize)) << total;
  }
  EXPECT_FALSE(in.Assign(good.data(), good.size(), good.size() - 8));
  // A body length past the message, or negative.
  for (int32_t body : {int32_t(good.size()), -1}) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + 23, &body, 4);
    ASSERT_TRUE(in.Assign(bad.data(), bad.size(), DefaultMaxMessageSize));
    EXPECT_THROW(in.Unpack(nullptr, DefaultMaxMessageSize), ETabraEngineError) << body;
  }
  // A parameter announcing more than is left, or more than its field holds: 15002.
  ASSERT_TRUE(in.Assign(good.data(), good.size(), DefaultMaxMessageSize));
  in.Unpack(nullptr, DefaultMaxMessageSize);
  char small[2];
  EXPECT_EQ(in.ReadValue<int32_t>(), 7);
  try {
    in.ReadParam(small, sizeof small);
    FAIL() << "a 3-byte parameter went into 2 bytes";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_UNCOMPRESS);
  }
  std::vector<uint8_t> cut = good;
  const int32_t longer = 400;
  std::memcpy(cut.data() + 27 + 8, &longer, 4);
  ASSERT_TRUE(in.Assign(cut.data(), cut.size(), DefaultMaxMessageSize));
  in.Unpack(nullptr, DefaultMaxMessageSize);
  in.ReadValue<int32_t>();
  EXPECT_THROW(in.ReadText(), ETabraEngineError);
}

TEST_F(RemoteMessageTest, ABodyThatInflatesBeyondTheCapIsRefused) {
  TRemoteMessage m;
  m.WriteParam(std::string(200000, '\0'));
  m.Pack(250, 9, 42600, nullptr);
  ASSERT_LT(m.Bytes().size(), 4096u);
  TRemoteMessage in;
  ASSERT_TRUE(in.Assign(m.Bytes().data(), m.Bytes().size(), DefaultMaxMessageSize));
  EXPECT_THROW(in.Unpack(nullptr, 100000), ETabraEngineError);
}

TEST_F(RemoteMessageTest, ReceivingStopsAtAnOversizedOrForeignMessage) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  TTcpSocket reader(fds[0]);
  TRemoteMessage m = WithBody(5000);
  m.Pack(250, 0, 42600, nullptr);
  ASSERT_EQ(write(fds[1], m.Bytes().data(), m.Bytes().size()), ssize_t(m.Bytes().size()));
  TRemoteMessage in;
  EXPECT_EQ(in.Receive(reader, 1000, 1024), 2);
  // Quiet: nothing within the time.
  int more[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, more), 0);
  TTcpSocket quiet(more[0]);
  EXPECT_EQ(in.Receive(quiet, 50, DefaultMaxMessageSize), 0);
  ASSERT_EQ(write(more[1], m.Bytes().data(), m.Bytes().size()), ssize_t(m.Bytes().size()));
  EXPECT_EQ(in.Receive(quiet, 1000, DefaultMaxMessageSize), 1);
  close(fds[1]);
  close(more[1]);
}

TEST_F(RemoteMessageTest, AnAnnouncedLengthIsNotAllocatedBeforeItsBytesArrive) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  TTcpSocket reader(fds[0]);
  TRemoteMessage m = WithBody(40);
  m.Pack(250, 0, 42600, nullptr);
  std::vector<uint8_t> head = m.Bytes();
  const int32_t announced = 60 << 20;
  std::memcpy(head.data() + 16, &announced, 4);
  ASSERT_EQ(write(fds[1], head.data(), head.size()), ssize_t(head.size()));
  TRemoteMessage in;
  // The rest never comes: broken after one quiet time-out, holding one buffer step at most.
  EXPECT_EQ(in.Receive(reader, 100, DefaultMaxMessageSize), 2);
  EXPECT_LE(in.Bytes().capacity(), MessageBufferStep);
  close(fds[1]);
}

// The error a client raises for the reply `out` (its parameters written) with `code`, once it
// came over the wire from a server of this version named "srv".
ETabraEngineError RaisedForReply(TRemoteMessage& out, uint16_t code) {
  out.Pack(code, 0, 42600, nullptr);
  TRemoteMessage in;
  EXPECT_TRUE(in.Assign(out.Bytes().data(), out.Bytes().size(), DefaultMaxMessageSize));
  in.Unpack(nullptr, DefaultMaxMessageSize);
  try {
    RaiseReplyError(in, 42600, "srv");
  } catch (const ETabraEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return ETabraEngineError(TErrorContext{});
}

// An error reply of code 11279 that names what it concerns (a database whose transaction the
// server rolled back) reaches the caller in the server's words; one that names nothing (a failure
// the server could not name) is the unknown error that wraps its text.
TEST_F(RemoteMessageTest, AnUnknownErrorReplyKeepsTheServersWordsWhenItNamesItsDatabase) {
  struct TCase {
    std::exception_ptr error;
    std::string text;
  };
  TErrorContext named;
  named.Code = TABRA_REMOTEUNKNOWN;
  named.Items = {.Database = "Sales", .Message = "The transaction was rolled back"};
  const TCase cases[] = {
      {std::make_exception_ptr(ETabraEngineError(named)), "The transaction was rolled back"},
      {std::make_exception_ptr(std::runtime_error("out of handles")),
       "An unknown error ('out of handles') occurred with the connection to the database server "
       "at 'srv', please check the server log"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TRemoteMessage out;
    const uint16_t code = WriteErrorParams(out, c.error, 42600);
    const ETabraEngineError e = RaisedForReply(out, code);
    EXPECT_EQ(e.ErrorCode(), TABRA_REMOTEUNKNOWN);
    EXPECT_EQ(e.ErrorText(), c.text);
    EXPECT_EQ(e.ContextServerAddress(), "srv");
  }
}

// A file error travels with its cause and names what it concerns without the server's path: a
// file by its bare name, a folder by its own last part. The client's text says that the full
// disk (or the size limit) is the server's; an unknown system error shows the server's
// system's number.
TEST_F(RemoteMessageTest, AFileErrorReachesTheClientWithItsCauseAndBareNames) {
  const struct {
    uint16_t Code;
    const char* Table;
    const char* Cause;
    const char* Text;
  } cases[] = {
      {TABRA_WRITEERR, "/srv/tabra/work/priv/", "the disk holding it is full",
       "Error writing to the table or backup file 'priv' on the database server at 'srv' - the "
       "disk holding it is full"},
      {TABRA_WRITEERR, "/srv/tabra/sales/tabra.jnl", "the disk holding its folder 'sales' is full",
       "Error writing to the table or backup file 'tabra.jnl' on the database server at 'srv' - "
       "the disk holding its folder 'sales' is full"},
      {TABRA_WRITEERR, "/srv/tabra/sales/items.idx",
       "the file reached the size limit this process may write",
       "Error writing to the table or backup file 'items.idx' on the database server at 'srv' - "
       "the file reached the size limit this process may write"},
      {TABRA_WRITEERR, "/srv/tabra/sales/items.dat", "",
       "Error writing to the table or backup file 'items'"},
      {TABRA_OSUNKNOWN, "/srv/tabra/sales/items.dat", "5",
       "An unknown operating system error 5 occurred with the table or backup file 'items'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TErrorContext error;
    error.Code = c.Code;
    error.Items = {.Database = "Sales", .Table = c.Table, .Message = c.Cause};
    TRemoteMessage out;
    const uint16_t code = WriteErrorParams(out, std::make_exception_ptr(ETabraEngineError(error)),
                                           42600);
    const ETabraEngineError e = RaisedForReply(out, code);
    EXPECT_EQ(e.ErrorCode(), c.Code);
    EXPECT_EQ(e.ErrorText(), c.Text);
    EXPECT_EQ(e.ContextTableName().find('/'), std::string::npos) << e.ContextTableName();
    EXPECT_EQ(e.ContextMessage(), c.Cause);
  }
}

// A connection the server refused before serving it is told the server's reason; the same
// refusal without one (the limit on logged-in connections) keeps its own words.
TEST_F(RemoteMessageTest, AConnectionRefusedWithAReasonIsToldTheReason) {
  const struct {
    bool Reason;
    const char* Text;
  } cases[] = {
      {true,
       "A connection to the database server at 'srv' cannot be established, the server refused "
       "it because too many connections from this address are waiting to log in"},
      {false,
       "A connection to the database server at 'srv' cannot be established, the maximum number "
       "of server or user connections has been reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TRemoteMessage out;
    if (c.Reason) {
      (void)WriteErrorParams(
          out, std::make_exception_ptr(std::runtime_error(SRefusedAddressWaiting)), 42600);
    }
    const ETabraEngineError e = RaisedForReply(out, TABRA_REMOTEMAXCONNECT);
    EXPECT_EQ(e.ErrorCode(), TABRA_REMOTEMAXCONNECT);
    EXPECT_EQ(e.ErrorText(), c.Text);
  }
}

}  // namespace
}  // namespace tb
