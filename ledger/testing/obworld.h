// The opening-balance tests' world on a real company: the sample chart, one user holding the
// opening-balance and budget rights, a debtor and a creditor, the fiscal year starting
// 01/04/2026, and helpers to read sums and rows. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/heldrow.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "ledger/glsample.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

namespace tb::ledger::testing {

// Works through the company fixture's own Exec and Scalar with plain SQL text. Tests store opening
// rows with StoreGl and StoreItem and compare the results in cents.
class TObWorldTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"2007105", "2007110", "2007115", "2007120", "2007125", "2007155", "1009010", "1009020",
                          "1009025", "1009030", "1009035", "2001110", "2001120", "2001125", "2001130", "2001135",
                          "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    // The user with the lowest record becomes the current one. std::stoi throws on empty text, so
    // a company without users stops the test here.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SettingsBlock[slot::GstOn] = Variant(true);
    // Failures reported by the user interface are recorded as test failures. ADD_FAILURE does not
    // end the test, so the code after it still runs.
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // Must come before the sample chart is written, or the chart itself would be deleted.
    Company().Exec("delete from glac; delete from gledger; delete from arledger; delete from apledger; "
                   "delete from ardata; delete from apdata");
    WriteSampleChart();
    // The fiscal year is held both in the preferences and in the settings, and the two must agree:
    // month 4 of 2026 here, 1 April 2026 below. The program date falls two weeks into that year.
    Company().Exec("update prefer set fiscalmonth1=4, currentyear=2026");
    SettingsBlock[slot::FiscalYearStart] = Variant(EncodeDate(2026, 4, 1));
    ProgramDate = EncodeDate(2026, 4, 15);
    DebtorsModuleOn = true;
    CreditorsModuleOn = true;
    Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'Ah Chong Trading'); "
                   "insert into ardata (arpcode, arpname) values ('D002', 'Bintang Sdn Bhd'); "
                   "insert into apdata (arpcode, arpname) values ('C001', 'Cahaya Supplies')");
  }
  // An unknown code makes std::stoi throw instead of returning 0, so a misspelt account shows up
  // at once.
  int32_t Account(const std::string& glcode) {
    return std::stoi(Company().Scalar("select record from glac where glcode='" + glcode + "'"));
  }
  // `table` is `ardata` for debtors or `apdata` for creditors; the codes are looked up separately
  // in each.
  int32_t Party(const std::string& table, const std::string& code) {
    return std::stoi(Company().Scalar("select record from " + table + " where arpcode='" + code + "'"));
  }
  // A sum as cents, so that comparisons are exact ("" sums as 0).
  int64_t Cents(const std::string& sql) {
    // For example, 1250.50 is raw 12505000 in ten-thousandths, and dividing by 100 gives 125050
    // cents.
    const std::string s = Company().Scalar(sql);
    return s.empty() ? 0 : StrToCurr(s, DefaultFormatSettings()).Value / 100;
  }
  // Stored opening rows: one GL line of an account, one party item.
  void StoreGl(const std::string& glcode, double debit, double credit) {
    // Dated 31 March 2026, the last day before the fiscal year starts, and flagged `ob`. The
    // account must already be in the chart, since Account throws otherwise.
    Company().Exec("insert into gledger (glrecno, trandate, tranno, sdesc, \"desc\", debit, credit, trantype, "
                   "tranrecno, ob, batchrecno) values (" + std::to_string(Account(glcode)) +
                   ", '2026-03-31', '*B/F*', 'Opening Balance', 'Opening Balance', " + std::to_string(debit) + ", " +
                   std::to_string(credit) + ", 'GLOB', -1, True, 0)");
  }
  void StoreItem(const std::string& ledger, int32_t party, const std::string& invref, double debit) {
    // `debit` also fills "left", so the item starts wholly outstanding. `party` is a record
    // number, as Party returns it, and must come from the table that matches `ledger`.
    Company().Exec("insert into " + ledger + " (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno, ob, "
                   "batchrecno) values (" + std::to_string(party) + ", '2026-02-10', '" + invref + "', " +
                   std::to_string(debit) + ", " + std::to_string(debit) + ", 'OB', -1, True, -1)");
  }
};

}  // namespace tb::ledger::testing
