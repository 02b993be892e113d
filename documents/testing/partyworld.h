// The party and code-table screens' test world on a real company: one user holding every right
// these screens check, the code lists a party needs (state "14", countries MYS and SGP,
// currencies MYR and USD, two MSIC codes, a salesman, a classification and a UMS type) and GST
// on. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/ui/control.h"

namespace tb::testing_documents {

class TPartyWorldTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    Run("delete from ardata; delete from apdata; delete from arship; delete from area; delete from country; "
        "delete from currency; delete from indcode; delete from sp; delete from mnpsmain");
    Run("insert into area (code, name) values ('14', 'WILAYAH PERSEKUTUAN KUALA LUMPUR'); "
        "insert into area (code, name) values ('10', 'SELANGOR'); "
        "insert into country (code, name) values ('MYS', 'MALAYSIA'); "
        "insert into country (code, name) values ('SGP', 'SINGAPORE'); "
        "insert into currency (code, name) values ('MYR', 'Malaysian Ringgit'); "
        "insert into currency (code, name) values ('USD', 'US Dollar'); "
        "insert into indcode (code, name) values ('01111', 'Growing of maize'); "
        "insert into indcode (code, name) values ('46510', 'Wholesale of computer hardware'); "
        "insert into sp (code, name, commrate) values ('AC', 'AH CHONG', 5)");
    std::string modules = "_";
    for (int32_t code : {1000100, 1000105, 1000110, 1000115, 1000120, 1000600, 1000605, 1000610, 1000615, 1000620,
                         1000630, 1000635, 1000640, 1000645, 1000650, 2000005, 2000010, 2000015, 2000020, 2000025,
                         2000030, 1000675, 1000680, 1000685, 1000695, 1000700, 1000705, 1000707, 1000710, 1000715,
                         1000720, 1000725, 1000730, 4000500, 4000505, 4000510, 4000515, 4000520, 2007300, 2007305,
                         2007310, 2007315, 5001015, 5001505, 5001605})
      modules += std::to_string(code) + "_";
    Run("insert into mnpsmain (name, realname, modules, password) values ('ALI', 'Ali Hassan', :cModules, 'x')",
        {{"cModules", Variant(modules)}});
    CurrentUserRecord = Int("select record from mnpsmain where name='ALI'");
    CurrentUserName = "ALI";
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::UserLogOn] = Variant(true);
  }

  static void Run(const std::string& sql, const TSqlArgs& args = {}) { testing_sql::Exec(sql, args); }
  static std::string Text(const std::string& sql, const TSqlArgs& args = {}) { return testing_sql::TextOf(sql, args); }
  static int32_t Int(const std::string& sql, const TSqlArgs& args = {}) { return testing_sql::IntOf(sql, args); }
  // Types a text into a field as a person would: into the field, then out of it (its check runs).
  void Enter(TControl& field, const std::string& text, TControl& next) {
    Ui().Focus(field);
    field.SetText(text);
    Ui().Focus(next);
  }
};

}  // namespace tb::testing_documents
