// The document save's test world on a real company: a chart of the accounts a document posts to
// (debtors' and creditors' control, sales, purchases, GST output and input, discounts allowed and
// received, rounding, cash sales and purchases) set as the company's default accounts, the tax
// codes SR (6 %, output) and TX (6 %, input), two debtors, two creditors, stock items with 100 on
// hand (one "!" item and one non-stock item among them), a batch per kind and a user whose name
// holds an apostrophe. Documents are made as the entry form hands them to SaveSalesDocument, and
// the ledgers are read back as balances. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/posting/testing/companysqltest.h"
#include "app/services/sqlrun.h"
#include "documents/salesdetsave.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_documents {

inline Currency Money(const std::string& text) {
  // "106.00", "-3.5": exact to the sen.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string t = negative ? text.substr(1) : text;
  const size_t dot = t.find('.');
  int64_t units = std::stoll(t.substr(0, dot));
  int64_t cents = 0;
  if (dot != std::string::npos) {
    std::string frac = (t.substr(dot + 1) + "00").substr(0, 2);
    cents = std::stoll(frac);
  }
  const Currency c = Currency::FromRaw((units * 100 + cents) * 100);
  return negative ? -c : c;
}

class TSaleWorldTest : public TCompanySqlTest {
 protected:
  struct TLineSpec {
    int32_t Item = 0;
    int32_t Account = 0;
    Currency Qty, UnitPrice;
    Currency DiscPercent;   // line discount in per cent
    int32_t TaxCode = 0;    // 0: no GST
    std::string InvoiceRef; // notes
    std::string DeliveryOrder;
  };

  void SetUp() override {
    TCompanyTest::SetUp();
    Run("delete from glac; delete from taxcode; delete from ardata; delete from apdata; delete from stokdat; "
        "delete from mnpsmain; delete from batch");
    const char* accounts[][3] = {{"1000", "Cash Sales", "BS"},      {"1010", "Cash Purchases", "BS"},
                                 {"3000", "Debtors Control", "DL"}, {"4000", "Creditors Control", "CL"},
                                 {"2100", "GST Output", "BS"},      {"2200", "GST Input", "BS"},
                                 {"5000", "Sales", "PL"},           {"5100", "Other Sales", "PL"},
                                 {"6000", "Purchases", "PL"},       {"7000", "Discount Allowed", "PL"},
                                 {"7100", "Discount Received", "PL"}, {"7200", "Rounding", "PL"}};
    for (const auto& a : accounts) {
      Run("insert into glac (glcode, glname, gltype) values (:cCode, :cName, :cType)",
          {{"cCode", Variant(a[0])}, {"cName", Variant(a[1])}, {"cType", Variant(a[2])}});
    }
    cash_ = Account("1000");
    cashPur_ = Account("1010");
    drCtrl_ = Account("3000");
    crCtrl_ = Account("4000");
    gstOut_ = Account("2100");
    gstIn_ = Account("2200");
    sales_ = Account("5000");
    otherSales_ = Account("5100");
    purchases_ = Account("6000");
    discAllowed_ = Account("7000");
    discReceived_ = Account("7100");
    rounding_ = Account("7200");
    Run("update prefer set defdrctrl=:a, defcrctrl=:b, defcashsale=:c, defcashpur=:d, defdiscallowed=:e, "
        "defdiscrcv=:f, defroundingadj=:g, postnetsales=False, invprefix='INV', nextinvno=1, invlpad=5, "
        "invsuffix='', entrydate1='2026-01-01', entrydate2='2026-12-31'",
        {{"a", Variant(drCtrl_)}, {"b", Variant(crCtrl_)}, {"c", Variant(cash_)}, {"d", Variant(cashPur_)},
         {"e", Variant(discAllowed_)}, {"f", Variant(discReceived_)}, {"g", Variant(rounding_)}});
    Run("insert into taxcode (code, \"desc\", rate, glrecno) values ('SR', 'Standard rated', 6, :nGl)",
        {{"nGl", Variant(gstOut_)}});
    Run("insert into taxcode (code, \"desc\", rate, glrecno) values ('TX', 'Taxable purchases', 6, :nGl)",
        {{"nGl", Variant(gstIn_)}});
    sr_ = Int("select record from taxcode where code='SR'");
    tx_ = Int("select record from taxcode where code='TX'");
    for (const char* code : {"D001", "D002"}) {
      Run("insert into ardata (arpcode, arpname) values (:c, :n)",
          {{"c", Variant(code)}, {"n", Variant(std::string(code) + " TRADING")}});
    }
    for (const char* code : {"C001", "C002"}) {
      Run("insert into apdata (arpcode, arpname) values (:c, :n)",
          {{"c", Variant(code)}, {"n", Variant(std::string(code) + " SUPPLY")}});
    }
    for (const char* code : {"A001", "A002", "A003"}) items_.push_back(Item(code, false));
    bangItem_ = Item("!FREIGHT", false);
    nonStock_ = Item("SERVICE", true);
    Run("insert into mnpsmain (name, realname, override, modules, password) values ('ALI', 'Ali O''Hara', True, "
        "'_', 'x')");
    CurrentUserRecord = Int("select record from mnpsmain where name='ALI'");
    CurrentUserName = "ALI";
    SettingsBlock[slot::UserLogOn] = Variant(true);
    for (const TDocKindRow& k : DocKinds()) {
      if (k.BatchModule.empty() || k.Id == TDocKindId::CreatedInvoice) continue;
      Run("insert into batch (module, batchid, userrecno, allowedusers, description, startdate, enddate) values "
          "(:m, :i, :u, '_', 'Batch', '2026-01-01', '2026-12-31')",
          {{"m", Variant(std::string(k.BatchModule))}, {"i", Variant(std::string("B1"))},
           {"u", Variant(CurrentUserRecord)}});
    }
  }

  int32_t Account(const std::string& code) {
    return Int("select record from glac where glcode=:c", {{"c", Variant(code)}});
  }
  int32_t Item(const std::string& code, bool nonstock) {
    Run("insert into stokdat (code, name, qtyonhand, nonstock, rfshcost) values (:c, :c, 100, :n, False)",
        {{"c", Variant(code)}, {"n", Variant(nonstock)}});
    return Int("select record from stokdat where code=:c", {{"c", Variant(code)}});
  }
  int32_t Batch(const TDocKindRow& kind) {
    return Int("select record from batch where module=:m", {{"m", Variant(std::string(kind.BatchModule))}});
  }

  // Balances.
  Currency GlTotal() { return Sum("select sum(debit-credit) from gledger"); }
  Currency GlBalance(int32_t account) {
    return Sum("select sum(debit-credit) from gledger where glrecno=:n", {{"n", Variant(account)}});
  }
  Currency PartyBalance(bool debtors, int32_t party) {
    return Sum(std::string("select sum(debit) from ") + (debtors ? "arledger" : "apledger") + " where arprecno=:n",
               {{"n", Variant(party)}});
  }
  Currency QtyOnHand(int32_t item) {
    return Sum("select qtyonhand from stokdat where record=:n", {{"n", Variant(item)}});
  }
  int32_t Debtor(const std::string& code) {
    return Int("select record from ardata where arpcode=:c", {{"c", Variant(code)}});
  }
  int32_t Creditor(const std::string& code) {
    return Int("select record from apdata where arpcode=:c", {{"c", Variant(code)}});
  }
  int32_t Rows(const std::string& table) { return Int("select count(*) from " + table); }

  // A line as the line dialog leaves it in the buffer: gross = qty x price, the percentage
  // discount computed, GST at 6 % of the amount after discount.
  documents::TSalesLine LineOf(const TLineSpec& s) {
    const Currency gross = Round2(s.Qty * s.UnitPrice);
    const Currency disc = Round2(gross * s.DiscPercent / 100);
    const Currency tax = s.TaxCode == 0 ? Currency{} : Round2((gross - disc) * 6 / 100);
    documents::TSalesLine l{.Account = s.Account, .Item = s.Item, .MainDesc = "Item", .Qty = s.Qty,
                            .UnitPrice = s.UnitPrice, .Gross = gross, .DiscountPercent = s.DiscPercent,
                            .Discount = disc, .Total = gross - disc + tax, .Tax = tax, .TaxCode = s.TaxCode};
    if (!s.InvoiceRef.empty()) {
      l.InvoiceRef = s.InvoiceRef;
      l.InvoiceDate = EncodeDate(2026, 3, 1);
    }
    l.DeliveryOrder = s.DeliveryOrder;
    return l;
  }
  static Currency Round2(Currency c) {
    // Half away from zero to the sen.
    const int64_t raw = c.Value;
    const int64_t step = 100;
    const int64_t r = raw >= 0 ? (raw + step / 2) / step * step : -((-raw + step / 2) / step * step);
    return Currency::FromRaw(r);
  }

  // A document of the kind as the form hands it to the save, its totals worked out as the form
  // does; number blank (drawn) unless given.
  documents::TSalesdetSaveInput DocumentOf(TDocKindId id, const std::string& party, const std::vector<TLineSpec>& lines,
                                           const std::string& number = "") {
    const TDocKindRow& kind = DocKind(id);
    documents::TSalesdetSaveInput in;
    in.Kind = id;
    in.Mode = documents::TSalesdetMode::Adding;
    in.Tag = kind.Codes.Add;
    in.LogModule = std::string(kind.EntryTitle);
    in.Header = {.Number = number, .Date = EncodeDate(2026, 3, 2), .PartyCode = party, .Salesman = 1, .PayType = 1,
                 .OtherRef = "REF1"};
    if (id != TDocKindId::Quotation && id != TDocKindId::PurchaseOrder) in.Header.Batch = Batch(kind);
    for (const TLineSpec& s : lines) in.Lines.push_back(LineOf(s));
    Retotal(in);
    return in;
  }
  // The working totals from the lines and the header's discount, GST and rounding.
  static void Retotal(documents::TSalesdetSaveInput& in) {
    Currency gross, tax;
    for (const documents::TSalesLine& l : in.Lines) {
      gross += l.Gross - l.Discount;
      tax += l.Tax;
    }
    in.Gross = gross;
    in.LineTax = tax;
    in.Net = gross - in.HeaderDiscount + tax + in.HeaderTax + in.Rounding;
  }

 public:  // the accounts, codes and items, named by the tests' tables
  int32_t cash_ = 0, cashPur_ = 0, drCtrl_ = 0, crCtrl_ = 0, gstOut_ = 0, gstIn_ = 0, sales_ = 0, otherSales_ = 0;
  int32_t purchases_ = 0, discAllowed_ = 0, discReceived_ = 0, rounding_ = 0;
  int32_t sr_ = 0, tx_ = 0;
  std::vector<int32_t> items_;
  int32_t bangItem_ = 0, nonStock_ = 0;
};

}  // namespace tb::testing_documents
