// A company's tables served by the database server program the test starts: sessions pointed at
// the server open a company table and a query through the table and query components, one edits
// a record, and the other sees the change; the encrypted tables open with the company's table
// password given to the session.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/schema/companytables.h"
#include "app/schema/schema.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "engine/remote/remotehook.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace {

class RemoteCompanyTest : public servertest::TServerFixture {
protected:
  void SetUp() override {
    TServerFixture::SetUp();
    // The server's "Sales" database holds a company's tables.
    company::CreateMissingTables(SalesDir());
    ASSERT_NE(StartServer(), 0);
    InstallRemoteSessions();
  }
  void TearDown() override {
    TTabraSession::RemoteConnector = nullptr;
    TServerFixture::TearDown();
  }
  // A session of the program through the server, knowing the company's table password.
  std::unique_ptr<TTabraSession> Station(const std::string& name) {
    std::unique_ptr<TTabraSession> session = ConnectSession(name);
    session->AddPassword(company::CompanyTablePassword());
    return session;
  }
  static std::unique_ptr<TTabraTable> Table(const std::string& session, const std::string& name) {
    auto table = std::make_unique<TTabraTable>();
    table->SetSessionName(session);
    table->SetDatabaseName("Sales");
    table->SetTableName(name);
    table->Open();
    return table;
  }
  static std::string Scalar(const std::string& session, const std::string& sql) {
    TTabraQuery q;
    q.SetSessionName(session);
    q.SetDatabaseName("Sales");
    q.SetSQLText(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
  }
};

TEST_F(RemoteCompanyTest, AStationEditsACompanyTableAndAnotherSeesTheChange) {
  auto first = Station("First");
  auto second = Station("Second");
  auto mine = Table("First", "stokdat");
  mine->Append();
  mine->FieldByName("code")->SetAsString("A100");
  mine->FieldByName("name")->SetAsString("Widget");
  mine->Post();
  // The defaults of the company table's definition came from the server's file.
  EXPECT_EQ(mine->FieldByName("hide")->AsBoolean(), false);
  EXPECT_EQ(Scalar("Second", "select name from stokdat where code='A100'"), "Widget");

  auto theirs = Table("Second", "stokdat");
  ASSERT_TRUE(theirs->Locate("code", Variant(std::string("A100")), {}));
  theirs->Edit();
  theirs->FieldByName("name")->SetAsString("Gadget");
  theirs->Post();
  mine->Refresh();
  EXPECT_EQ(mine->FieldByName("name")->AsString(), "Gadget");
  EXPECT_EQ(Scalar("First", "select name from stokdat where code='A100'"), "Gadget");

  // An encrypted company table opens with the password the sessions gave the server.
  auto prefer = Table("First", "prefer");
  EXPECT_EQ(prefer->RecordCount(), 0);
  EXPECT_EQ(Scalar("Second", "select count(*) from prefer"), "0");
}

}  // namespace
}  // namespace tb
