// The configuration and its file: defaults only without a file, hashed passwords, the byte-exact
// backup, address and rights decisions by pattern, user deletion taking its rights along, and a
// damaged or foreign file not read (at every cut length): the defaults apply instead.
#include "server/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"
#include "server/passwordhash.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string rather than a failure.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes can be read back at
// once. Truncation matters where a shorter text replaces a longer file.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The users made here get the cheapest password hashes: these tests are about the file and
// who may log in, and some make the default administrator hundreds of times.
class ConfigurationTest : public ::testing::Test {
protected:
  // The cost is set before a test makes its configuration, because the default administrator's
  // password and those of added users are hashed at the cost then in force.
  void SetUp() override {
    SetPasswordHashCost(CheapestPasswordHashCost());
    GetEngineHost().SetActive(true);
  }
  void TearDown() override {
    GetEngineHost().SetActive(false);
    // The cost lives outside the fixture, so it is put back for whatever runs next in the same
    // process.
    SetPasswordHashCost(ProductionPasswordHashCost());
  }

  // A configuration on `file` that records its log entries.
  std::unique_ptr<TConfiguration> Make(const std::string& file,
                                       const std::string& password = DefaultConfigPassword) {
    // The result is not loaded yet: each test calls LoadFromFile itself and can so check its
    // answer. The log callback keeps a pointer to the fixture, so the configuration must not
    // outlive the test.
    auto c = std::make_unique<TConfiguration>(
        [this](TLogCategory category, TLogEventKind kind, const std::string& message) {
          // An entry becomes "category/kind message" with both enums as numbers, for example "2/14
          // Configuration file corrupted...", the form the expectations below compare with.
          Log.push_back(std::to_string(category) + "/" + std::to_string(kind) + " " + message);
        });
    c->SetFileName(file);
    c->SetPassword(password);
    return c;
  }

  TTestTempDir dir_;
  std::string File() const { return dir_ / "zizade.scf"; }
  // Shared by all configurations a test makes, in the order of logging, so the last entry belongs
  // to the most recent failure.
  std::vector<std::string> Log;
};

TEST_F(ConfigurationTest, AFreshServerHasOnlyAdminAndWritesNothingUntilAChange) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  EXPECT_EQ(c->GetUserNames(), std::vector<std::string>{"Admin"});
  const TConfigSettings s = c->GetSettings();
  EXPECT_EQ(s.ConnectionLimit, 100);
  EXPECT_EQ(s.IdleTimeout, 300);
  EXPECT_EQ(s.SweepInterval, 30);
  EXPECT_EQ(s.DeadSessionLifetime, 43200);
  EXPECT_EQ(s.DeadSessionLimit, 64);
  EXPECT_EQ(s.AllowedAddresses, std::vector<std::string>{"*"});
  // Loading defaults does not count as a change, so this explicit save leaves no file. AddUser
  // below needs no such call, as a change saves itself.
  c->SaveToFile();
  EXPECT_FALSE(fs::exists(File()));
  ASSERT_TRUE(c->AddUser("bob", "Secret1", "", false, 5));
  EXPECT_TRUE(fs::exists(File()));
  EXPECT_TRUE(Log.empty());
}

TEST_F(ConfigurationTest, TheDefaultAdministratorMustChangeItsPassword) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  // The name is given in another case than the stored "Admin": user names are looked up without
  // regard to case, passwords are not.
  EXPECT_EQ(c->CheckLogin("admin", "QRTvelp"), TLoginResult::MustChangePassword);
  ASSERT_TRUE(c->SetPasswordOfUser("Admin", "N3w-pass"));
  EXPECT_EQ(c->CheckLogin("ADMIN", "N3w-pass"), TLoginResult::Accepted);
  EXPECT_EQ(c->CheckLogin("Admin", "QRTvelp"), TLoginResult::Rejected);
}

TEST_F(ConfigurationTest, PasswordsAreStoredHashedAndCompareWithTheirCase) {
  {
    auto c = Make(File());
    ASSERT_TRUE(c->LoadFromFile());
    ASSERT_TRUE(c->AddUser("bob", "Tiger-Lily", "", false, 5));
  }
  // A second object after the first is destroyed: what it knows of bob can only come from the
  // file.
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  EXPECT_EQ(c->CheckLogin("BOB", "Tiger-Lily"), TLoginResult::Accepted);
  EXPECT_EQ(c->CheckLogin("bob", "tiger-lily"), TLoginResult::Rejected);
  // The file, deciphered and inflated, holds the hash, never the typed text.
  const std::string bytes = ReadFile(File());
  // The first 8 bytes are the plain version number and must be left out, or the cipher blocks
  // would be misaligned.
  std::vector<uint8_t> body(bytes.begin() + 8, bytes.end());
  TDataEngine& engine = GetDataEngine();
  const TDigest key = MD5DigestString(DefaultConfigPassword);
  auto cipher = engine.CryptoInit(key.data(), key.size());
  engine.DecryptBuffer(*cipher, body.data(), int64_t(body.size()));
  const std::vector<uint8_t> plain = engine.DecompressBuffer(body.data(), body.size());
  const std::string text(plain.begin(), plain.end());
  EXPECT_EQ(text.find("Tiger-Lily"), std::string::npos);
  // Guards the check above, which would also pass on a body that was deciphered wrongly: finding
  // the hash's prefix proves the text is really readable.
  EXPECT_NE(text.find("$argon2"), std::string::npos);
}

TEST_F(ConfigurationTest, AfterAChangeTheBackupIsThePreviousFileByteForByte) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  ASSERT_TRUE(c->AddUser("bob", "pw-one", "first", false, 5));
  // Taken after the first change, since before it there is no file to back up. The second AddUser
  // then copies exactly these bytes before replacing them.
  const std::string previous = ReadFile(File());
  ASSERT_TRUE(c->AddUser("carol", "pw-two", "second", false, 5));
  EXPECT_EQ(ReadFile(c->BackupFileName()), previous);
  EXPECT_NE(ReadFile(File()), previous);
  EXPECT_EQ(c->BackupFileName(), dir_ / "zizade.scb");
}

TEST_F(ConfigurationTest, AddressesAreDecidedByAllowedThenBlockedPatterns) {
  struct TCase {
    std::vector<std::string> Allowed, Blocked;
    std::string Address;
    bool Expected;
  } cases[] = {
      {{"192.168.1.*"}, {"192.168.1.9"}, "192.168.1.20", true},
      {{"192.168.1.*"}, {"192.168.1.9"}, "192.168.1.9", false},
      {{"192.168.1.*"}, {"192.168.1.9"}, "10.0.0.1", false},
      {{}, {}, "127.0.0.1", false},
      {{"*"}, {}, "127.0.0.1", true},
  };
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  for (const TCase& t : cases) {
    // ModifySettings takes the whole structure, so each case starts from the current settings and
    // replaces just the two lists.
    TConfigSettings s = c->GetSettings();
    s.AllowedAddresses = t.Allowed;
    s.BlockedAddresses = t.Blocked;
    c->ModifySettings(s);
    EXPECT_EQ(c->IsAddressAllowed(t.Address), t.Expected) << t.Address;
  }
}

TEST_F(ConfigurationTest, TheFirstMatchingEntryInSortedOrderGivesTheRights) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  bool failed = false;
  ASSERT_TRUE(c->AddDatabase("Sales", "", dir_ / "sales", failed));
  ASSERT_TRUE(c->AddUser("bob", "pw", "", false, 5));
  ASSERT_TRUE(c->AddDatabaseUser("Sales", "bob", 3));
  ASSERT_TRUE(c->AddDatabaseUser("Sales", "*", 1));
  // Entries are tried by upper-case name, and "*" sorts before "BOB". The pattern therefore
  // decides first and bob gets 1, not the 3 of his own entry.
  EXPECT_EQ(c->GetDatabaseRights("bob", "Sales"), 1u);
  // "*" matches Admin as well, yet an administrator gets every right whatever the entries say.
  EXPECT_EQ(c->GetDatabaseRights("Admin", "Sales"), AllDatabaseRights);
  // "nobody" is no configured user: the filter asks only whether the matching entry grants the
  // read right, here bit 0 of the value 1.
  EXPECT_EQ(c->GetDatabaseNames("nobody", true), std::vector<std::string>{"Sales"});
  // The value 2 is bit 1 alone, insert without read, so the database vanishes from carl's list and
  // its directory is refused.
  ASSERT_TRUE(c->ModifyDatabaseUser("Sales", "*", 2));
  EXPECT_TRUE(c->GetDatabaseNames("carl", true).empty());
  std::string directory;
  EXPECT_FALSE(c->GetDatabaseDirectory("carl", "Sales", directory));
  EXPECT_TRUE(c->GetDatabaseDirectory("Admin", "Sales", directory));
  EXPECT_TRUE(fs::is_directory(directory));
}

TEST_F(ConfigurationTest, DeletingAUserDeletesItsRightsToo) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  bool failed = false;
  ASSERT_TRUE(c->AddDatabase("Sales", "", dir_ / "sales", failed));
  ASSERT_TRUE(c->AddUser("bob", "pw", "", false, 5));
  ASSERT_TRUE(c->AddDatabaseUser("Sales", "bob", 0x7FF));
  // Entries refer to a user by name only, so one left behind would pass to the next user of that
  // name.
  ASSERT_TRUE(c->DeleteUser("BOB"));
  uint32_t rights = 0;
  EXPECT_FALSE(c->GetDatabaseUser("Sales", "bob", rights));
  // A new user of the old name starts without the old user's rights.
  ASSERT_TRUE(c->AddUser("bob", "pw2", "", false, 5));
  EXPECT_EQ(c->GetDatabaseRights("bob", "Sales"), 0u);
}

TEST_F(ConfigurationTest, AUserAtItsConnectionLimitGetsNoFurtherConnection) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  ASSERT_TRUE(c->AddUser("bob", "pw", "", false, 1));
  EXPECT_TRUE(c->AddUserConnection("bob"));
  EXPECT_FALSE(c->AddUserConnection("bob"));
  // One removal is enough to get in again, which shows that the refused attempt was not counted:
  // otherwise the count would go from 2 to 1 and still be at the limit.
  c->RemoveUserConnection("bob");
  EXPECT_TRUE(c->AddUserConnection("bob"));
}

TEST_F(ConfigurationTest, ASavedFileReadsBackWhole) {
  {
    auto c = Make(File());
    ASSERT_TRUE(c->LoadFromFile());
    bool failed = false;
    ASSERT_TRUE(c->AddDatabase("Sales", "the sales", "sales/data", failed));
    // 9 is read and delete (bits 0 and 3), 5 below is read and update (bits 0 and 2). The values
    // differ so that mixed-up entries would show.
    ASSERT_TRUE(c->AddDatabaseUser("Sales", "b*", 9));
    ASSERT_TRUE(c->AddDatabaseUser("Sales", "carl", 5));
    ASSERT_TRUE(c->AddProcedure("Close", "month end"));
    TConfigEvent e;
    e.Name = "Nightly";
    e.Interval = 77;
    e.Days = {1, 0, 1, 0, 1, 0, 1};
    e.Months[11] = 1;
    // MonthDay and Weekday are neighbouring single bytes in the file. Different values reveal a
    // writer and reader that disagree on their order.
    e.MonthDay = 3;
    e.Weekday = 5;
    ASSERT_TRUE(c->AddEvent(e));
    TConfigSettings s = c->GetSettings();
    s.IdleTimeout = 17;
    s.BlockedAddresses = {"10.*"};
    c->ModifySettings(s);
  }
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  std::string description, directory;
  ASSERT_TRUE(c->GetDatabase("SALES", description, directory));
  EXPECT_EQ(description, "the sales");
  // The slash is turned into a backslash, but the path stays relative, as it was given.
  EXPECT_EQ(directory, "sales\\data");
  // No user bill exists. The name matches the pattern "b*", whose case does not matter either.
  EXPECT_EQ(c->GetDatabaseRights("bill", "Sales"), 9u);
  EXPECT_EQ(c->GetDatabaseRights("carl", "Sales"), 5u);
  EXPECT_EQ(c->GetProcedureNames("Admin", true), std::vector<std::string>{"Close"});
  TConfigEvent e;
  ASSERT_TRUE(c->GetEvent("nightly", e));
  EXPECT_EQ(e.Interval, 77);
  EXPECT_EQ(e.Days, (std::array<uint8_t, 7>{1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(e.Months[11], 1);
  EXPECT_EQ(e.MonthDay, 3);
  EXPECT_EQ(e.Weekday, 5);
  EXPECT_EQ(c->GetSettings().IdleTimeout, 17);
  EXPECT_EQ(c->GetSettings().BlockedAddresses, std::vector<std::string>{"10.*"});
}

TEST_F(ConfigurationTest, AFileThatCannotBeReadGivesTheDefaultsAtEveryCutAndWithAnotherPassword) {
  {
    auto c = Make(File());
    ASSERT_TRUE(c->LoadFromFile());
    ASSERT_TRUE(c->AddUser("bob", "pw", "", false, 5));
  }
  const std::string whole = ReadFile(File());
  // Tries each length from 0 to 24, covering the version and the first two cipher blocks, then
  // every eleventh (35, 46, ...). As 11 is no multiple of 8, those cuts fall at changing places
  // within a block. The whole length is never reached.
  for (size_t n = 0; n < whole.size(); n += n < 24 ? 1 : 11) {
    WriteFile(File(), whole.substr(0, n));
    auto c = Make(File());
    std::string reason;
    EXPECT_FALSE(c->LoadFromFile(&reason)) << "cut at " << n;
    EXPECT_NE(reason.find("corrupted or invalid"), std::string::npos);
    // Nothing of a refused file: the defaults, with the administrator who must change the
    // built-in password.
    EXPECT_EQ(c->GetUserNames(), std::vector<std::string>{"Admin"});
    // Checked for the empty file only, as each login costs a password check. An empty file counts
    // as damaged, not as missing.
    if (n == 0) EXPECT_EQ(c->CheckLogin("Admin", "QRTvelp"), TLoginResult::MustChangePassword);
  }
  // The complete file is put back, so that the refusal below can only come from the other
  // password.
  WriteFile(File(), whole);
  auto other = Make(File(), "QUORVANTILE");
  EXPECT_FALSE(other->LoadFromFile());
  ASSERT_FALSE(Log.empty());
  // Searching backwards from position 0 can match only there, so this tests how the entry begins.
  // The reason logged after the fixed message may vary.
  EXPECT_EQ(Log.back().rfind("2/14 ", 0), 0u) << Log.back();
}

TEST_F(ConfigurationTest, APasswordThatDiffersOnlyInCaseIsADifferentKey) {
  auto c = Make(File());
  ASSERT_TRUE(c->LoadFromFile());
  c->SetPassword("QUORVANTILE");
  // The new password takes effect in the file with this save, which is the first one and enciphers
  // with the key set just before.
  ASSERT_TRUE(c->AddUser("bob", "pw", "", false, 5));
  EXPECT_FALSE(Make(File(), "quorvantile")->LoadFromFile());
  EXPECT_TRUE(Make(File(), "QUORVANTILE")->LoadFromFile());
}

TEST_F(ConfigurationTest, PasswordHashesVerifyOnlyTheirOwnText) {
  const std::string h = HashPassword("abc");
  EXPECT_TRUE(IsPasswordHash(h));
  EXPECT_TRUE(VerifyPassword(h, "abc"));
  EXPECT_FALSE(VerifyPassword(h, "ABC"));
  // A stored text that is no hash never verifies, even when equal to the typed one. This is why
  // plain passwords from older files must be hashed on reading.
  EXPECT_FALSE(VerifyPassword("abc", "abc"));
}

TEST_F(ConfigurationTest, AHashNamesTheCostItWasMadeWithAndIsCheckedWithIt) {
  const std::string cheap = HashPassword("abc");  // at this fixture's cost
  SetPasswordHashCost(ProductionPasswordHashCost());
  const std::string usual = HashPassword("abc");
  EXPECT_EQ(PasswordHashParameters(usual), "$argon2id$v=19$m=65536,t=2,p=1");
  // Without this difference the next check would prove nothing: it must verify a hash whose cost
  // is not the one now set.
  EXPECT_NE(PasswordHashParameters(cheap), PasswordHashParameters(usual));
  EXPECT_TRUE(VerifyPassword(cheap, "abc"));
  EXPECT_FALSE(VerifyPassword(cheap, "ABC"));
  // The unknown user's hash has the production cost whatever a program chose.
  EXPECT_EQ(PasswordHashParameters(UnknownUserHash()), PasswordHashParameters(usual));
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

TEST_F(ConfigurationTest, ANameThatIsThereButCannotBeOpenedIsAnUnreadableFileNotAMissingOne) {
  // A folder where the file should be: the defaults, logged as an unreadable file.
  std::filesystem::create_directories(File());
  auto c = Make(File());
  std::string reason;
  EXPECT_FALSE(c->LoadFromFile(&reason));
  EXPECT_NE(reason.find("Configuration file corrupted or invalid, server starting using default "
                        "settings"),
            std::string::npos);
  ASSERT_FALSE(Log.empty());
  // The fixed message comes first and alone in its entry, while `reason` is searched for it
  // because it may hold more text.
  EXPECT_EQ(Log[0], "2/14 Configuration file corrupted or invalid, server starting using "
                    "default settings");
  EXPECT_EQ(c->GetUserNames(), std::vector<std::string>{"Admin"});
  EXPECT_EQ(c->CheckLogin("Admin", "QRTvelp"), TLoginResult::MustChangePassword);
}

}  // namespace
}  // namespace tb
