// The admin listener with real client processes: encrypted connections and administrators
// only, logins denied to clients not keeping the administrator out, settings stored with their
// floor, reserved database names refused, and the main listener stopped from here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

class AdminThreadTest : public TServerFixture {
protected:
  // The fixture's configuration plus the administrator "root" (password "root-pw").
  void AddRoot(bool loginsDenied = false) {
    WriteConfiguration([&](TConfigSettings& s) { s.LoginsDenied = loginsDenied; });
    TConfiguration c(nullptr);
    c.SetFileName(ConfigFile());
    ASSERT_TRUE(c.LoadFromFile());
    ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 10));
  }
};

TEST_F(AdminThreadTest, AnUnencryptedAdminConnectionIsRefused) {
  AddRoot();
  ASSERT_NE(StartServer(), 0);
  ASSERT_NE(adminPort_, 0);
  EXPECT_EQ(Probe({"connect"}, adminPort_), std::vector<std::string>{"connect 11277"});
  EXPECT_EQ(Admin({"connect"})[1].rfind("connect 0", 0), 0u);
}

TEST_F(AdminThreadTest, OnlyAdministratorsLogInAndDeniedLoginsDoNotBlockThem) {
  AddRoot(true);
  ASSERT_NE(StartServer(), 0);
  const auto admin = Admin({"connect", "login=bob:bob-pw", "login=root:wrong", "login=root:root-pw",
                            "servername"});
  ASSERT_EQ(admin.size(), 6u);  // the encrypt step prints a line too
  EXPECT_EQ(admin[2], "login 11289");
  EXPECT_EQ(admin[3], "login 11287");
  EXPECT_EQ(admin[4], "login 0");
  EXPECT_EQ(admin[5], "servername 0 ZIZADE");
  // The same logins are denied to clients.
  EXPECT_EQ(Probe({"connect", "login=bob:bob-pw"})[1], "login 11281");
}

TEST_F(AdminThreadTest, SettingsAreStoredWithTheIdleFloorAndReservedNamesRefused) {
  AddRoot();
  ASSERT_NE(StartServer(), 0);
  const auto out = Admin({"connect", "login=root:root-pw", "idle=30", "idle=120", "adddb=memory",
                          "adddb=MEMORY", "adddb=", "raw=140", "raw=1171"});
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[3], "idle 0 stored=60");
  EXPECT_EQ(out[4], "idle 0 stored=120");
  EXPECT_EQ(out[5], "adddb 11293");
  EXPECT_EQ(out[6], "adddb 11293");
  EXPECT_EQ(out[7], "adddb 11293");
  // Client requests and the thread-cache codes are not served here.
  EXPECT_EQ(out[8], "raw 11308");
  EXPECT_EQ(out[9], "raw 11308");
  // The change is in the file for the next start.
  TConfiguration c(nullptr);
  c.SetFileName(ConfigFile());
  ASSERT_TRUE(c.LoadFromFile());
  EXPECT_EQ(c.GetSettings().IdleTimeout, 120);
}

TEST_F(AdminThreadTest, StoppingTheServerAnswersUptimeMinusOne) {
  AddRoot();
  ASSERT_NE(StartServer(), 0);
  const auto out = Admin({"connect", "login=root:root-pw", "uptime", "stopserver", "uptime",
                          "connected"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3].rfind("uptime 0 ", 0), 0u);
  EXPECT_NE(out[3], "uptime 0 -1");
  EXPECT_EQ(out[4], "stopserver 0");
  EXPECT_EQ(out[5], "uptime 0 -1");
  EXPECT_EQ(out[6], "connected 0 0");
  // The main listener no longer answers.
  EXPECT_EQ(Probe({"connect"})[0].rfind("connect 112", 0), 0u);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
