// The claim billing test kit: the claims world with a debtor, stock items, a sales account, the
// debtors' control account as the default, the invoice and payment-voucher series, and helpers
// that write warranties, their cost limits and claims straight into the tables, as the screens
// would leave them.
#pragma once

#include <cstdint>
#include <string>

#include "app/posting/testing/postingtest.h"
#include "claims/testing/claimworld.h"

namespace tb::claims::testing {

class TBillWorldTest : public TClaimWorldTest {
 protected:
  void SetUp() override {
    TClaimWorldTest::SetUp();
    Company().Exec("insert into glac (glcode, glname, gltype) values ('05000', 'Warranty Recoveries', 'PL')");
    sales_ = Account("05000");
    Company().Exec("update prefer set defdrctrl=" + std::to_string(debtors_) + ", defsales=" +
                   std::to_string(sales_) + ", defpaybank=" + std::to_string(bank_) +
                   ", invprefix='INV', nextinvno=1, invlpad=4, pvprefix='PV', nextpvno=1, pvlpad=4, "
                   "chgafterprint=False");
    Company().Exec("delete from gltype");
    Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('2', 'Payment', 'PV', 'PV')");
    debtor1_ = Debtor("D001", "Ah Chong Trading");
    debtor2_ = Debtor("D002", "Bintang Sdn Bhd");
    pump_ = testing_posting::AddItem("PUMP", Currency::FromInt(10));
    valve_ = testing_posting::AddItem("VALVE", Currency::FromInt(10));
  }
  int32_t Debtor(const std::string& code, const std::string& name) {
    Company().Exec("insert into ardata (arpcode, arpname) values ('" + code + "', '" + name + "')");
    return std::stoi(Company().Scalar("select record from ardata where arpcode='" + code + "'"));
  }
  int32_t Warranty(const std::string& wno, int32_t debtor) {
    Company().Exec("insert into warranty (wno, arprecno, stkrecno, pdate, enddate) values ('" + wno + "', " +
                   std::to_string(debtor) + ", " + std::to_string(pump_) + ", '2026-01-01', '2026-12-31')");
    return std::stoi(Company().Scalar("select max(record) from warranty"));
  }
  // A cost limit of maxqty x unitcost on the item, cover until end ('' for none).
  void Period(int32_t warranty, int32_t item, const std::string& maxqty, const std::string& unitcost,
              const std::string& end) {
    Company().Exec("insert into wperiod (wrecno, stkrecno, maxqty, unitcost, enddate) values (" +
                   std::to_string(warranty) + ", " + std::to_string(item) + ", " + maxqty + ", " + unitcost + ", " +
                   (end.empty() ? std::string("null") : "'" + end + "'") + ")");
  }
  int32_t WClaim(int32_t warranty, int32_t item, const std::string& tranno, const std::string& date,
                 const std::string& cost, bool tobill = true) {
    Company().Exec("insert into wclaims (tranno, wrecno, stkrecno, trandate, qty, unitcost, totalcost, \"desc\", "
                   "tobill, invrecno) values ('" + tranno + "', " + std::to_string(warranty) + ", " +
                   std::to_string(item) + ", '" + date + "', 1, " + cost + ", " + cost + ", 'Repair', " +
                   (tobill ? "True" : "False") + ", -1)");
    return std::stoi(Company().Scalar("select max(record) from wclaims"));
  }

  int32_t sales_ = 0, debtor1_ = 0, debtor2_ = 0, pump_ = 0, valve_ = 0;
};

}  // namespace tb::claims::testing
