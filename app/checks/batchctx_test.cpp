// The batch context: the access rule, the allowed-users text, the target check, and the batch
// look-ups on a real company with bound batch IDs.
#include "app/checks/batchctx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/checks/testing/checkstest.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"

namespace tb {
namespace {

using testing_checks::Exec;
using testing_checks::TextOf;

// The refused rows are those a bare number search would let through: 7 occurs inside "_17_" and
// "_77_". The row "_3_7_" with user 3 shows that neighbours may share one underscore.
TEST(BatchAccess, OwnerOverrideOrListedUser) {
  const struct {
    bool OwnerOrOverride;
    const char* Allowed;
    int32_t User;
    bool Expected;
  } cases[] = {
      {true, "_", 17, true},     {false, "_7_", 7, true},  {false, "_7_", 17, false},
      {false, "_17_", 7, false}, {false, "_3_7_", 3, true}, {false, "", 7, false},
      {false, "_77_", 7, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BatchAccessAllowed(c.OwnerOrOverride, c.Allowed, c.User), c.Expected)
        << c.Allowed << " user " << c.User;
  }
}

// The order is proved by rows that could earn two answers: "" comes with an open batch and two
// blanks with none, and both expect the blank message.
TEST(BatchAccess, TheTargetMessagesInOrder) {
  TBatchRow open;
  TBatchRow locked;
  locked.Locked = true;
  const struct {
    const char* Target;
    std::optional<TBatchRow> Found;
    const char* Message;
  } cases[] = {
      {"", open, "Batch ID cannot be blank"},
      {"  ", std::nullopt, "Batch ID cannot be blank"},
      {"JAN", open, "The target batch ID cannot be the same as the source batch ID"},
      {"FEB", std::nullopt, "Target batch ID not found"},
      {"FEB", locked, "Target batch ID is locked"},
      {"FEB", open, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TransferTargetMessage(c.Target, "JAN", c.Found), c.Message) << c.Target;
}

// ALI is unticked in the first list and still stored, because the owner's name matches. Ticking
// the owner as well must not add a second "3_".
TEST(BatchAccess, AllowedUsersTextHoldsTheTickedAndTheOwnerOnce) {
  const std::vector<TAllowedUser> list = {{3, "ALI", false}, {7, "BALA", true}, {9, "CHONG", false}};
  EXPECT_EQ(AllowedUsersText(list, "ALI"), "_3_7_");
  std::vector<TAllowedUser> ownerTicked = list;
  ownerTicked[0].Checked = true;
  EXPECT_EQ(AllowedUsersText(ownerTicked, "ALI"), "_3_7_");
  EXPECT_EQ(AllowedUsersText({{3, "ALI", false}}, "NOBODY"), "_");
  EXPECT_TRUE(AllowedUserTicked("_3_7_", {7, "BALA", false}, "ALI"));
  EXPECT_TRUE(AllowedUserTicked("_", {3, "ALI", false}, "ALI"));
  // Record 7 must not be found in "_37_", and BALA is not the owner, so neither half of the rule
  // holds.
  EXPECT_FALSE(AllowedUserTicked("_37_", {7, "BALA", false}, "ALI"));
}

TEST(BatchAccess, TheDescriptionShowsLocked) {
  TBatchRow b;
  b.Description = "January sales";
  EXPECT_EQ(BatchDescriptionText(b), "January sales");
  b.Locked = true;
  EXPECT_EQ(BatchDescriptionText(b), "January sales (LOCKED)");
}

// Builds a small known company before each test: four users and five batches that differ in owner,
// lock, hidden flag, module and kind of ID.
class BatchContextTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Both tables are emptied first because the tests compare whole lists and the first batch of a
    // module, which leftover rows would change.
    Exec("delete from batch");
    Exec("delete from mnpsmain");
    for (const char* name : {"OWNER", "LISTED", "OTHER", "SUPERVISOR"}) {
      Exec("insert into mnpsmain (name, realname, override) values (:cName, :cName, :lOverride)",
           {{"cName", Variant(name)}, {"lOverride", Variant(std::string(name) == "SUPERVISOR")}});
      // The insert gives no record number, so it is read back. The numbers are pushed in the order
      // of the names, which lets users_[0] stand for OWNER and users_[3] for SUPERVISOR.
      users_.push_back(std::stoi(TextOf("select record from mnpsmain where name=:cName", {{"cName", Variant(name)}})));
    }
    // JAN lists OWNER and LISTED, as in "_1_2_" for records 1 and 2. The other batches have owner
    // 0 and the empty list "_".
    const std::string listed = "_" + std::to_string(users_[0]) + "_" + std::to_string(users_[1]) + "_";
    AddBatch("DI", "JAN", users_[0], listed.c_str(), false, false);
    AddBatch("DI", "FEB", 0, "_", true, false);
    AddBatch("DI", "OLD", 0, "_", false, true);
    AddBatch("DI", "!!TEMP", 0, "_", false, false);
    AddBatch("DC", "O'NEIL", 0, "_", false, false);
  }
  void AddBatch(const char* module, const char* id, int owner, const char* allowed, bool locked, bool hide) {
    Exec("insert into batch (module, batchid, userrecno, allowedusers, locked, hide, description, startdate, "
         "enddate) values (:cModule, :cId, :nOwner, :cAllowed, :lLocked, :lHide, 'Desc', '2025-01-01', "
         "'2025-01-31')",
         {{"cModule", Variant(module)}, {"cId", Variant(id)}, {"nOwner", Variant(owner)},
          {"cAllowed", Variant(allowed)}, {"lLocked", Variant(locked)}, {"lHide", Variant(hide)}});
  }
  std::vector<int32_t> users_;  // OWNER, LISTED, OTHER, SUPERVISOR (override right)
};

// User is an index into users_, not a record. LISTED gets in by the text alone and SUPERVISOR by
// the override right alone, while OTHER has neither.
TEST_F(BatchContextTest, ListedUsersOwnerAndOverrideMayUseABatch) {
  const TBatchRow jan = *FindBatch("DI", "JAN");
  const struct {
    int User;
    bool Expected;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    // MayUseBatch reads this global, so it has to be set before each call.
    CurrentUserRecord = users_[c.User];
    EXPECT_EQ(MayUseBatch(jan), c.Expected) << "user " << c.User;
  }
}

TEST_F(BatchContextTest, SelectionSkipsTemporaryAndHiddenBatches) {
  // FEB is locked and still offered: a lock does not keep a batch out of the selection. OLD is
  // hidden and "!!TEMP" is temporary, so both are left out, yet "!!TEMP" sorts first and is the
  // answer on the next line.
  EXPECT_EQ(SelectableBatchIds("DI"), (std::vector<std::string>{"FEB", "JAN"}));
  EXPECT_EQ(FirstBatchOfModule("DI")->BatchId, "!!TEMP");
  EXPECT_FALSE(FindBatch("DC", "JAN").has_value()) << "a batch ID of another module is not found";
  // JAN exists in one module only, so the look-up without a module has a single possible answer.
  EXPECT_EQ(FindBatch("", "JAN")->Module, "DI");
  ASSERT_TRUE(FindBatch("DC", "O'NEIL").has_value()) << "a quote in a batch ID is data";
  EXPECT_TRUE(FindBatch("DI", "FEB")->Locked);
}

TEST_F(BatchContextTest, TheCurrentBatchFillsTheSixSlots) {
  const TBatchRow feb = *FindBatch("DI", "FEB");
  SetCurrentBatch(feb);
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchId].AsString(), "FEB");
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchRecord].AsInteger(), feb.Record);
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchDesc].AsString(), "Desc");
  EXPECT_TRUE(SettingsBlock[slot::CurrentBatchLocked].AsBoolean());
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchStart].AsDateTime(), EncodeDate(2025, 1, 1));
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchEnd].AsDateTime(), EncodeDate(2025, 1, 31));
  // This runs after the six checks because it overwrites the record slot. The local copy keeps its
  // own Record, which the last look-up uses.
  ClearCurrentBatchRecord();
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchRecord].AsInteger(), kNoBatchRecord);
  EXPECT_EQ(FindBatchByRecord(feb.Record)->BatchId, "FEB");
}

}  // namespace
}  // namespace tb
