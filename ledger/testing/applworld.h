// The invoice-application screens' world: the GL world (app/posting/testing/glworld.h) with this
// workstation's scratch-table names set and the two application lists open over the GL form's
// working tables, filtered to one line, as the GL transaction form leaves them before it opens
// the list. Not part of the product.
#pragma once

#include <string>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/posting/testing/glworld.h"
#include "engine/components/tabraquery.h"

namespace tb::ledger::testing {

class TApplWorldTest : public testing_posting::TGlWorldTest {
 protected:
  static constexpr int32_t kLine = -5;

  void SetUp() override {
    TGlWorldTest::SetUp();
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    for (int n : {1, 2, 7, 8, 9}) SettingsBlock[slot::TempTable(n)] = Variant("tbappl" + std::to_string(n));
    MakeApplicationTable("tbappl1", TPartySide::Debtors);
    MakeApplicationTable("tbappl2", TPartySide::Creditors);
    for (const auto& [name, table] : {std::pair{"qryArpgldr", "tbappl1"}, {"qryArpglcr", "tbappl2"}}) {
      TTabraQuery* q = FindSharedQuery(name);
      ASSERT_NE(q, nullptr) << name;
      q->Close();
      SetQuerySql(*q, std::string("select * from \"\\memory\\") + table + "\" ");
      q->SetRequestLive(true);  // edited live, as the GL form opens it
      q->Open();
      q->SetFilter("gltranrecno2=" + std::to_string(kLine));
      q->SetFiltered(true);
    }
    SetSide(true, Currency{});
    SettingsBlock[slot::ApplicationsDisplayOnly] = Variant(false);
  }
  void TearDown() override {
    for (const char* name : {"qryArpgldr", "qryArpglcr"}) {
      if (TTabraQuery* q = FindSharedQuery(name)) {
        q->Close();
        q->SetRequestLive(false);
        q->SetFiltered(false);
        q->SetFilter("");
      }
    }
    TGlWorldTest::TearDown();
  }
  // The line being applied: its side and amount (debit minus credit), nothing applied yet.
  static void SetSide(bool debtors, Currency lineAmount) {
    AllocationSource = debtors ? "debtor" : "creditor";
    ApplicationLineAmount = lineAmount;
    ApplicationRemaining = lineAmount;
  }
  static TTabraQuery& List(bool debtors) { return *FindSharedQuery(debtors ? "qryArpgldr" : "qryArpglcr"); }
};

}  // namespace tb::ledger::testing
