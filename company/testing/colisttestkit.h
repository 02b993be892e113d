// Test kit of the company list screens: a company whose program directory holds one company
// name ("AH CHONG'S TRADING", an apostrophe on purpose) and the entry "CUR" of the company's own
// directory, statements on the program directory, and a logged-in user with given module rights.
#pragma once

#include <string>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "app/schema/codetables.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

class TColistTest : public TCompanyTest {
 protected:
  static constexpr const char* kName = "AH CHONG'S TRADING";
  void SetUp() override {
    TCompanyTest::SetUp();
    DefaultSession().DropConnections();
    company::BuildCodeTables(Company().ProgramDir(), TB_CODE_DATA_DIR);
    Prg("delete from colist");
    Prg("delete from cosele");
    corecno_ = AddName(kName);
    AddEntry("CUR", 2025, Company().DataDir());
  }
  void Prg(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  }
  std::string Scalar(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql, args);
    q->Open();
    return q->Eof() ? "" : q->Fields().Fields(0)->AsString();
  }
  int32_t AddName(const std::string& name) {
    Prg("insert into cosele (coname) values (:n)", {{"n", Variant(name)}});
    return std::stoi(Scalar("select record from cosele where coname=:n", {{"n", Variant(name)}}));
  }
  // An entry filed under the name corecno (0: the kit's name), with that name's text.
  void AddEntry(const std::string& code, int year, const std::string& dir, int32_t corecno = 0) {
    if (corecno <= 0) corecno = corecno_;
    Prg("insert into colist (cocode, yearend, corecno, coname, dirname) values (:c, :y, :r, :n, :d)",
        {{"c", Variant(code)},
         {"y", Variant(year)},
         {"r", Variant(corecno)},
         {"n", Variant(Scalar("select coname from cosele where record=:r", {{"r", Variant(corecno)}}))},
         {"d", Variant(UpperCase(dir))}});
  }
  // A user of the company whose module list is `modules` is logged in.
  void LogInWith(const std::string& modules) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into mnpsmain (name, password, access, override, modules) values ('ahchong', 'Secret', 9, "
                "True, :m)",
                {{"m", Variant(modules)}});
    q->ExecSQL();
    auto r = NewQuery();
    SetQuerySql(*r, "select record from mnpsmain where name='ahchong'");
    r->Open();
    CurrentUserRecord = r->FieldByName("record")->AsInteger();
  }
  int32_t corecno_ = 0;
};

}  // namespace tb
