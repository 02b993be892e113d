// The GST bad-debt records' test world on a real company: the supervisor holding the bad-debt
// codes, two debtors (D001, D002), GST of 6 % with a three-month return, the tax codes "AJS"
// and "HID" (not offered in look-ups) on a GST account, and helpers that put invoices, debit
// notes and payments into the debtors' ledger. The program date is 15/04/2026. Not part of the
// product.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/control.h"

namespace tb::testing_documents {

class TBdebtWorldTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"4000700", "4000705", "4000710", "4000715", "4000720", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = IntOf("select min(record) from mnpsmain");
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::UserLogOn] = Variant(true);
    ProgramDate = EncodeDate(2026, 4, 15);
    Run("delete from ardata; delete from arledger; delete from sales; delete from ardn; delete from taxcode; "
        "delete from bdebts; delete from userlog");
    Run("insert into ardata (arpcode, arpname) values ('D001', 'Ah Chong Trading'); "
        "insert into ardata (arpcode, arpname) values ('D002', 'Bintang Sdn Bhd')");
    Run("insert into glac (glcode, glname, gltype) values ('2150', 'GST Bad Debt Relief', 'BS')");
    const int32_t gl = IntOf("select record from glac where glcode='2150'");
    Run("insert into taxcode (type, code, desc, rate, glrecno, showinhelp) values ('PU', 'AJS', "
        "'Bad debt relief', 6, :g, True)",
        {{"g", Variant(gl)}});
    Run("insert into taxcode (type, code, desc, rate, glrecno, showinhelp) values ('PU', 'HID', 'Hidden code', 6, "
        ":g, False)",
        {{"g", Variant(gl)}});
    Run("update prefer set gstretnmonth=3, gstrate=6");
    d1_ = IntOf("select record from ardata where arpcode='D001'");
    d2_ = IntOf("select record from ardata where arpcode='D002'");
  }
  void TearDown() override {
    if (TTabraQuery* q = FindSharedQuery("qryBdebts")) q->Close();
    TCompanyTest::TearDown();
  }

  static void Run(const std::string& sql, const TSqlArgs& args = {}) { testing_sql::Exec(sql, args); }
  static std::string TextOf(const std::string& sql, const TSqlArgs& args = {}) {
    return testing_sql::TextOf(sql, args);
  }
  static int32_t IntOf(const std::string& sql, const TSqlArgs& args = {}) { return testing_sql::IntOf(sql, args); }

  // A document of the header table (sales or ardn) with its GST, and its ledger row.
  int32_t Document(const char* table, const char* trantype, int32_t party, const std::string& invref,
                   TDateTime date, double amount, double gst) {
    Run(std::string("insert into ") + table + " (invno, arprecno, date, taxamt, htaxamt, netamt) values (:c, :p, :d, "
        ":t, 0, :n)",
        {{"c", Variant(invref)}, {"p", Variant(party)}, {"d", Variant::FromDate(date)}, {"t", Variant(gst)},
         {"n", Variant(amount)}});
    const int32_t record = IntOf(std::string("select max(record) from ") + table);
    Ledger(party, invref, date, amount, trantype, record);
    return record;
  }
  int32_t Invoice(int32_t party, const std::string& invref, TDateTime date, double amount, double gst) {
    return Document("sales", "INV", party, invref, date, amount, gst);
  }
  // A ledger row of the invoice number: a payment is a negative debit.
  void Ledger(int32_t party, const std::string& invref, TDateTime date, double debit,
              const std::string& trantype, int32_t tranrecno) {
    Run("insert into arledger (arprecno, trandate, invref, debit, trantype, tranrecno) values (:p, :d, :c, :a, :t, :r)",
        {{"p", Variant(party)}, {"d", Variant::FromDate(date)}, {"c", Variant(invref)}, {"a", Variant(debit)},
         {"t", Variant(trantype)}, {"r", Variant(tranrecno)}});
  }
  void Payment(int32_t party, const std::string& invref, TDateTime date, double amount) {
    Ledger(party, invref, date, -amount, "RCT", -1);
  }

  // Types a text into a field as a person would: into the field, then out of it (its check runs).
  void Enter(TControl& field, const std::string& text, TControl& next) {
    Ui().Focus(field);
    field.SetText(text);
    Ui().Focus(next);
  }
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }

  int32_t d1_ = 0, d2_ = 0;
};

}  // namespace tb::testing_documents
