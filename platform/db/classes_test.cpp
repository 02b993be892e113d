// Components free what they own and tell who asked; collections bracket their changes.
#include "platform/db/classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/testing/memdataset.h"
#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// Records its own destruction and the removals it hears of.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::vector<std::string>& log, std::string tag)
      : TComponent(owner), log_(log), tag_(std::move(tag)) {}
  ~Probe() override { log_.push_back("~" + tag_); }
  TComponent* watched = nullptr;

 protected:
  // The base call keeps the free-notification list right. Only the watched pointer is logged, so
  // the removal of another component leaves no entry.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove && c == watched) {
      log_.push_back(tag_ + " heard");
      watched = nullptr;
    }
  }

 private:
  // A reference: each test declares the log before its probes so that it outlives their
  // destructors.
  std::vector<std::string>& log_;
  std::string tag_;
};

TEST(Component, OwnerFreesOwnedLastCreatedFirst) {
  std::vector<std::string> log;
  auto form = std::make_unique<TComponent>();
  new Probe(form.get(), log, "a");
  auto* b = new Probe(form.get(), log, "b");
  b->SetName("cmdOK");
  EXPECT_EQ(form->FindComponent("CMDOK"), b);
  EXPECT_EQ(form->ComponentCount(), 2);
  form.reset();
  // The owner deletes from the back of its list, so b, created second, goes first.
  EXPECT_EQ(log, (std::vector<std::string>{"~b", "~a"}));
}

TEST(Component, DeletingAnOwnedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  TComponent form;
  auto* a = new Probe(&form, log, "a");
  delete a;
  // The destructor took a off the form's list; otherwise the form would delete it a second time at
  // the end of the scope.
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(Component, FreeNotificationTellsTheWatcher) {
  std::vector<std::string> log;
  Probe watcher(nullptr, log, "w");
  auto target = std::make_unique<Probe>(nullptr, log, "t");
  watcher.watched = target.get();
  // The watcher asks, but the link is stored on both sides, so the target's destructor finds it.
  watcher.FreeNotification(target.get());
  target.reset();
  EXPECT_EQ(watcher.watched, nullptr);
  // The body of ~Probe logs before ~TComponent sends the notifications, hence this order.
  EXPECT_EQ(log, (std::vector<std::string>{"~t", "w heard"}));
}

TEST(Component, NamesAreIdentifiersUniqueInTheOwner) {
  TComponent form;
  auto* a = new TComponent(&form);
  auto* b = new TComponent(&form);
  a->SetName("tblSales");
  // Differs from a's name only in case; the next two break the identifier rule with a leading
  // digit and a space.
  EXPECT_THROW(b->SetName("TBLSALES"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("_x1");
  b->SetTag(42);
  EXPECT_EQ(b->Tag(), 42);
}

class Item : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  std::string ClassName() const override { return "Item"; }
  // Changed is protected; Touch opens it to the test.
  void Touch() { Changed(false); }
};

TEST(Collection, UpdateBracketsDeferOneChange) {
  TCollection items([](TCollection* c) -> TCollectionItem* { return new Item(c); });
  int changes = 0;
  items.OnChange = [&](TCollection&, TCollectionItem*) { ++changes; };
  // The Item constructor joins the collection and InsertItem reports it: one change, outside a
  // bracket.
  items.Add();
  EXPECT_EQ(changes, 1);
  items.BeginUpdate();
  items.BeginUpdate();
  auto* second = static_cast<Item*>(items.Add());
  second->Touch();
  // updateCount_ goes from 2 to 1 here, so Add and Touch stay pending. The next EndUpdate reaches
  // 0 and makes a single Update for both, taking changes from 1 to 2.
  items.EndUpdate();
  EXPECT_EQ(changes, 1);
  items.EndUpdate();
  EXPECT_EQ(changes, 2);
  second->SetIndex(0);
  EXPECT_EQ(items.Items(0), second);
  EXPECT_EQ(second->Index(), 0);
  delete second;
  EXPECT_EQ(items.Count(), 1);
  EXPECT_THROW(items.Items(5), std::out_of_range);
  // Null is not a collection, so the base Assign refuses it before anything is cleared.
  EXPECT_THROW(items.Assign(nullptr), EConvertError);
}

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream s;
  s.WriteBuffer("hello", 5);
  EXPECT_EQ(s.Size(), 5);
  s.SetPosition(1);
  char buf[3];
  s.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "ell");
  // The position is 4 of 5, so one byte is left and the short read is refused. It still moves the
  // position to 5, which SetSize(2) then pulls back to 2.
  EXPECT_THROW(s.ReadBuffer(buf, 3), EStreamError);
  s.SetSize(2);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadAll(), "he");
}

// A connection that needs a login.
class Conn : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
  std::string user;

 protected:
  bool GetConnected() override { return connected_; }
  void DoConnect() override { connected_ = true; }
  void DoDisconnect() override { connected_ = false; }
  void SetLoginParams(const std::string& u, const std::string&) override { user = u; }

 private:
  bool connected_ = false;
};

TEST(Connection, ConnectRunsEventsAndLoginAndListsItsDatasets) {
  Conn conn(nullptr);
  std::vector<std::string> log;
  conn.BeforeConnect = [&](TCustomConnection&) { log.push_back("before"); };
  conn.AfterConnect = [&](TCustomConnection&) { log.push_back("after"); };
  // The handler fills u by reference; SetConnected then hands it to SetLoginParams, which is how
  // conn.user becomes ADMIN.
  conn.OnLogin = [&](TCustomConnection&, std::string& u, std::string&) { u = "ADMIN"; };
  conn.SetLoginPrompt(true);
  conn.Open();
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(conn.user, "ADMIN");
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
  {
    // The inner scope destroys ds while conn lives on; the free notification set up by
    // RegisterClient empties the list.
    testing::TMemDataSet ds;
    conn.RegisterClient(&ds);
    EXPECT_EQ(conn.DataSetCount(), 1);
  }
  EXPECT_EQ(conn.DataSetCount(), 0);
  conn.Close();
  EXPECT_FALSE(conn.Connected());
}

}  // namespace
}  // namespace tb
