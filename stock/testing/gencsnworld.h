// The consignment world with what invoicing a debtor consignment sale needs: the default sales,
// debtors' control and rounding accounts, a GST account and tax code, a DI batch and uninvoiced
// consignment sales against a delivery, and the balance reads of the generated invoices.
// Not part of the product.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stock/gencsnrules.h"
#include "stock/testing/csnworld.h"

namespace tb::stock::testing {

class TGencsnTest : public TConsignTest {
 protected:
  int32_t sales = 0, control = 0, rounding = 0, gst = 0, tax = 0, batch = 0;

  void SetUp() override {
    TConsignTest::SetUp();
    sales = Account("500-000", "PL");
    control = Account("300-000", "DL");
    rounding = Account("900-000", "PL");
    gst = Account("400-000", "BS");
    Run("update prefer set defsales=:s, defdrctrl=:c, defroundingadj=:r, invprefix='I', nextinvno=1, invlpad=4, "
        "invsuffix=''",
        {{"s", Variant(sales)}, {"c", Variant(control)}, {"r", Variant(rounding)}});
    Run("insert into taxcode (code, rate, glrecno) values ('TSR', 6, :g)", {{"g", Variant(gst)}});
    tax = Int("select record from taxcode where code='TSR'");
    Run("delete from batch where module='DI'");
    Run("insert into batch (batchid, description, module, startdate, enddate) values ('B1', 'BATCH', 'DI', :a, :b)",
        {{"a", Variant::FromDate(Day(1))}, {"b", Variant::FromDate(Day(28))}});
    batch = Int("select record from batch where batchid='B1'");
  }

  int32_t Account(const std::string& code, const std::string& type) {
    Run("insert into glac (glcode, glname, gltype) values (:c, :c, :t)", {{"c", Variant(code)}, {"t", Variant(type)}});
    return Int("select record from glac where glcode=:c", {{"c", Variant(code)}});
  }

  struct TSold {
    int32_t Delivery, Item;
    int64_t Qty, UnitCents;
    int64_t TaxCents = 0;  // with the tax code when not 0
  };
  // An uninvoiced consignment sale of the debtor numbered tranno on the day; its record.
  int32_t Sell(int32_t party, const std::string& tranno, const std::vector<TSold>& lines, int day = 3) {
    Run("insert into csnsale (arprecno, date, tranno, remarks) values (:p, :d, :t, 'FROM CSN')",
        {{"p", Variant(party)}, {"d", Variant::FromDate(Day(day))}, {"t", Variant(tranno)}});
    const int32_t record = LastAutoIncRecord("csnsale");
    for (const TSold& l : lines) {
      const Currency gross = Cents(l.Qty * l.UnitCents);
      Run("insert into csnsale2 (salerecno, stkrecno, maindesc, qty, unitp, grossamt, taxrecno, taxamt, total, "
          "csnrecno) values (:s, :k, 'ITEM', :q, :u, :g, :tr, :t, :tot, :c)",
          {{"s", Variant(record)}, {"k", Variant(l.Item)}, {"q", Variant(Units(l.Qty))},
           {"u", Variant(Cents(l.UnitCents))}, {"g", Variant(gross)},
           {"tr", Variant(l.TaxCents != 0 ? tax : 0)}, {"t", Variant(Cents(l.TaxCents))},
           {"tot", Variant(gross + Cents(l.TaxCents))}, {"c", Variant(l.Delivery)}});
      RecomputeDeliveryInUse(l.Delivery);
    }
    return record;
  }

  TGencsnCriteria Criteria(int day = 5) const {
    TGencsnCriteria c;
    c.Date1 = Day(1);
    c.Date2 = Day(28);
    c.InvoiceDate = Day(day);
    c.Batch = batch;
    return c;
  }

  // Sum of debit - credit of the invoice's GL rows.
  Currency GlImbalanceOf(int32_t invoice) {
    return Sum("select sum(debit-credit) from gledger where trantype='INV' and tranrecno=:n", {{"n", Variant(invoice)}});
  }
  Currency InvoiceOf(const std::string& column, int32_t invoice) {
    return Sum("select " + column + " from sales where record=:n", {{"n", Variant(invoice)}});
  }
  // A row count of a table.
  int32_t Count(const std::string& table) { return Int("select count(*) from " + table); }
};

}  // namespace tb::stock::testing
