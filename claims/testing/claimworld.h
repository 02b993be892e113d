// The claims test kit: a real company with two employees, a small chart of accounts (two
// expense accounts, a bank, a cash account, a debtors' control account) and helpers that write
// expense limits and saved claims straight into the tables, as the screens would leave them.
#pragma once

#include <cstdint>
#include <string>

#include "app/data/testing/companyfixture.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "app/data/settings.h"

namespace tb::claims::testing {

// Currency counts in ten-thousandths, so one cent is 100 raw units: Cents(1250) is raw 125000, or
// 12.50.
inline Currency Cents(int64_t cents) { return Currency::FromRaw(cents * 100); }

// Base fixture for tests that need employees, accounts and claims. SetUp fills the record members
// below, and the helpers write rows that refer to them, so a derived SetUp has to call this one
// before using either.
class TClaimWorldTest : public TCompanyTest {
 protected:
  void SetUp() override;
  int32_t Employee(const std::string& eno) const;
  int32_t Account(const std::string& glcode);
  // A limit of the employee on the account over the range (yyyy-mm-dd).
  int32_t Limit(int32_t emprecno, int32_t glrecno, const std::string& start, const std::string& end, Currency amt);
  // A saved claim with one line on the account, dated `date`; returns the claim's record.
  int32_t Claim(int32_t emprecno, const std::string& tranno, int32_t glrecno, const std::string& date, Currency amt);
  static TDateTime Day(const std::string& ymd);

  int32_t emp1_ = 0, emp2_ = 0;
  int32_t travel_ = 0, meals_ = 0, bank_ = 0, cash_ = 0, debtors_ = 0;
};


inline void TClaimWorldTest::SetUp() {
  // The base goes first, because everything after it works on the company it provides.
  TCompanyTest::SetUp();
  // Tests run as the user with the lowest record in mnpsmain; a screen that asks for a logged-in
  // user needs a value above 0.
  CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
  SettingsBlock[slot::UserLogOn] = Variant(true);
  // A failure reported through the user interface fails the test but does not stop it.
  Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  Company().Exec("insert into employee (eno, ename) values ('E001', 'Tan Ah Kow')");
  Company().Exec("insert into employee (eno, ename) values ('E002', 'Siti Aminah')");
  // A wide entry range, so that test documents dated from 2020 to 2030 fall inside it.
  Company().Exec("update prefer set entrydate1='2020-01-01', entrydate2='2030-12-31'");
  // Emptied first, so that the five accounts below are the whole chart.
  Company().Exec("delete from glac");
  const char* chart[][3] = {{"09100", "Travelling Expenses", "PL"}, {"09200", "Staff Meals", "PL"},
                            {"03100", "Bank Account", "BS"},        {"03200", "Petty Cash", "BS"},
                            {"03300", "Trade Debtors", "DL"}};
  for (const auto& a : chart)
    Company().Exec(std::string("insert into glac (glcode, glname, gltype) values ('") + a[0] + "', '" + a[1] + "', '" +
                   a[2] + "')");
  emp1_ = Employee("E001");
  emp2_ = Employee("E002");
  travel_ = Account("09100");
  meals_ = Account("09200");
  bank_ = Account("03100");
  cash_ = Account("03200");
  debtors_ = Account("03300");
}

inline int32_t TClaimWorldTest::Employee(const std::string& eno) const {
  // Company() cannot be called on a const object, hence the cast; only a select is run through it.
  return std::stoi(const_cast<TClaimWorldTest*>(this)->Company().Scalar("select record from employee where eno='" +
                                                                        eno + "'"));
}

inline int32_t TClaimWorldTest::Account(const std::string& glcode) {
  return std::stoi(Company().Scalar("select record from glac where glcode='" + glcode + "'"));
}

inline int32_t TClaimWorldTest::Limit(int32_t emprecno, int32_t glrecno, const std::string& start, const std::string& end,
                               Currency amt) {
  Company().Exec("insert into exlimit (emprecno, glrecno, startdate, enddate, amt) values (" +
                 std::to_string(emprecno) + ", " + std::to_string(glrecno) + ", '" + start + "', '" + end + "', " +
                 std::to_string(amt.Value / 10000) + "." + std::to_string(amt.Value / 1000 % 10) +
                 std::to_string(amt.Value / 100 % 10) + ")");
  // The row just inserted has the highest record, as records count up and the test is the only
  // writer.
  return std::stoi(Company().Scalar("select max(record) from exlimit"));
}

// Puts the same amount on the claim and on its single line, so the two agree. The claim is paid
// from bank_, which SetUp must have filled.
inline int32_t TClaimWorldTest::Claim(int32_t emprecno, const std::string& tranno, int32_t glrecno, const std::string& date,
                               Currency amt) {
  const std::string money = std::to_string(amt.Value / 10000) + "." + std::to_string(amt.Value / 1000 % 10) +
                            std::to_string(amt.Value / 100 % 10);
  Company().Exec("insert into exclaim (emprecno, tranno, trandate, sdesc, amt, payglrecno, paytype) values (" +
                 std::to_string(emprecno) + ", '" + tranno + "', '" + date + "', 'Claim', " + money + ", " +
                 std::to_string(bank_) + ", 'PV')");
  // The claim's record has to be known before the line is written, since exrecno ties the line to
  // it.
  const int32_t rec = std::stoi(Company().Scalar("select max(record) from exclaim"));
  // The zeros leave the line neither verified nor approved; a test of posting has to set
  // verifiedrecno and approvedrecno above 0 itself.
  Company().Exec("insert into exclaim2 (exrecno, glrecno, trandate, \"desc\", amt, taxamt, taxrecno, verifiedrecno, "
                 "approvedrecno, epvrecno) values (" +
                 std::to_string(rec) + ", " + std::to_string(glrecno) + ", '" + date + "', 'Line', " + money +
                 ", 0, -1, 0, 0, 0)");
  return rec;
}

inline TDateTime TClaimWorldTest::Day(const std::string& ymd) {
  // Cuts at fixed positions, so month and day need their leading zeros: "2026-01-31" is read as
  // 2026, 01 and 31.
  return EncodeDate(std::stoi(ymd.substr(0, 4)), std::stoi(ymd.substr(5, 2)), std::stoi(ymd.substr(8, 2)));
}

}  // namespace tb::claims::testing
