// The in-use check of GL accounts on a real company: every table that names an account by its
// record keeps that account from being deleted, the preferences' default accounts included; an
// account naming itself as its own group does not count.
#include <gtest/gtest.h>

#include <string>

#include "app/data/testing/companyfixture.h"
#include "app/services/numbering.h"

namespace tb {
namespace {

// Each test adds a fresh account to the company's database and asks CheckInUse about its record
// number as references to it come and go. The first two tests check that the new account starts
// out unused, then set one referencing column at a time and take the reference away before the
// next. The last one covers the exception, a row whose references point only at itself.
class GlacInUseTest : public TCompanyTest {
 protected:
  // The record number is read back by code, so each caller needs a code no other account has. Both
  // account references start at 0, so the new row names no account, itself included.
  int32_t AddAccount(const std::string& code) {
    Company().Exec("insert into glac (glcode, glname, gltype, grprecno, fadepnrecno) values ('" + code +
                   "', 'Account " + code + "', 'BS', 0, 0)");
    return std::stoi(Company().Scalar("select record from glac where glcode='" + code + "'"));
  }
};

TEST_F(GlacInUseTest, EveryTableNamingTheAccountKeepsItInUse) {
  // A table with several account columns has a row for each, as receipt does for three, so a
  // column the check overlooks fails under its own name.
  const struct {
    const char* Table;
    const char* Column;
  } cases[] = {
      {"gltran2", "glrecno"},   {"gledger", "glrecno"},   {"apinv", "ctrlrecno"},
      {"apinv2", "glrecno"},    {"arcn", "ctrlrecno"},    {"arcn2", "glrecno"},
      {"arinv", "ctrlrecno"},   {"arinv2", "glrecno"},    {"receipt", "bchargerecno"},
      {"receipt", "bankrecno"}, {"receipt", "ctrlrecno"}, {"receipt2", "glrecno"},
      {"sales", "ctrlrecno"},   {"salesdet", "glrecno"},  {"cwbank", "glrecno"},
      {"exlimit", "glrecno"},   {"item2inv", "glrecno"},  {"taxcode", "glrecno"},
      {"stokdat", "salerecno"}, {"stokdat", "purrecno"},  {"glac", "grprecno"},
      {"glac", "fadepnrecno"},  {"ardn", "ctrlrecno"},    {"ardn2", "glrecno"},
      {"apcn", "ctrlrecno"},    {"apcn2", "glrecno"},     {"apdn", "ctrlrecno"},
      {"apdn2", "glrecno"},     {"consign", "ctrlrecno"}, {"consign2", "glrecno"},
      {"quote", "ctrlrecno"},   {"quote2", "glrecno"},    {"porder", "ctrlrecno"},
      {"porder2", "glrecno"},   {"wcbill", "ctrlrecno"},  {"wcbill2", "glrecno"},
      {"gltran", "defglrecno"}, {"expay2", "glrecno"},    {"exclaim", "payglrecno"},
      {"exclaim2", "glrecno"},  {"wclaims", "glrecno"},
  };
  const int32_t account = AddAccount("ZZ100");
  // Stops the test here if the account already counts as used, since the checks in the loop would
  // then prove nothing.
  ASSERT_FALSE(CheckInUse(account, "glac"));
  for (const auto& c : cases) {
    const std::string table = c.Table;
    // For glac this adds a second account that points at the first, which is a real reference and
    // not the self-reference the last test allows.
    Company().Exec("insert into " + table + " (" + c.Column + ") values (" + std::to_string(account) + ")");
    EXPECT_TRUE(CheckInUse(account, "glac")) << table << "." << c.Column;
    // In glac the account's own row is kept out of the delete, as the remaining cases still need
    // it.
    Company().Exec("delete from " + table + " where " + c.Column + "=" + std::to_string(account) +
                   (table == "glac" ? " and record<>" + std::to_string(account) : ""));
    EXPECT_FALSE(CheckInUse(account, "glac")) << table << "." << c.Column << " after removal";
  }
}

TEST_F(GlacInUseTest, EveryDefaultAccountOfThePreferencesKeepsItInUse) {
  const char* columns[] = {"defsales",         "defsalesretn",   "defbcharge", "defrcvbank",
                           "defpaybank",       "defcashsale",    "defcashpur", "defpurchases",
                           "defpurchasesretn", "defdiscallowed", "defdiscrcv", "defdrctrl",
                           "defcrctrl",        "defroundingadj", "defglcode"};
  // Each column adds "name=0, ", and the last two characters are cut off again before the
  // statement runs.
  std::string clear = "update prefer set ";
  for (const char* column : columns) clear += std::string(column) + "=0, ";
  Company().Exec(clear.substr(0, clear.size() - 2));
  const int32_t account = AddAccount("ZZ200");
  ASSERT_FALSE(CheckInUse(account, "glac"));
  for (const char* column : columns) {
    Company().Exec(std::string("update prefer set ") + column + "=" + std::to_string(account));
    EXPECT_TRUE(CheckInUse(account, "glac")) << column;
    Company().Exec(std::string("update prefer set ") + column + "=0");
  }
  // The loop does not check after each reset, so this confirms that none of the columns still
  // holds the account.
  EXPECT_FALSE(CheckInUse(account, "glac"));
}

TEST_F(GlacInUseTest, AnAccountGroupedUnderItselfIsNotInUse) {
  const int32_t account = AddAccount("ZZ300");
  // The record number exists only after the insert, so the self-reference has to be set by an
  // update.
  Company().Exec("update glac set grprecno=" + std::to_string(account) + ", fadepnrecno=" +
                 std::to_string(account) + " where record=" + std::to_string(account));
  EXPECT_FALSE(CheckInUse(account, "glac"));
}

}  // namespace
}  // namespace tb
