// A small sound company for the ledger validation's tests: accounts of every type, batches of
// every module, a debtor, a creditor, a stock item with opening stock, one invoice of 100.00
// posted through the shared posting routines, and one journal of 250.00 with its GL rows. A
// validation of it finds nothing; each test then seeds the one fault it is about. Also a log
// that records what a run reports. Not part of the product.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/checks/testing/checkstest.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/posting/testing/postdocs.h"
#include "app/posting/testing/postingtest.h"
#include "maintenance/ledgervalidate.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_maintenance {

using testing_checks::Exec;
using testing_checks::TextOf;
using testing_posting::Cents;
using testing_posting::IntOf;

// A run's reports as the form would show them.
class TRecordedLog : public maintenance::TRunLog {
 public:
  void Status(const std::string& text) override { Statuses.push_back(text); }
  void AddLine(const std::string& text) override { Lines.push_back(text); }
  void FinishLine(const std::string& suffix) override {
    if (Lines.empty()) Lines.emplace_back();
    Lines.back() += "Done" + suffix;
  }
  void Gauge(const std::string&, int64_t) override {}
  void QueryProgress(bool) override {}
  void StatementProgress(int) override {}
  void ErrorListChanged(bool hasRows) override { ErrorList = hasRows ? 1 : 0; }

  // The line that starts with the text ("" when none).
  std::string LineStarting(const std::string& text) const {
    for (const std::string& line : Lines) {
      if (line.rfind(text, 0) == 0) return line;
    }
    return {};
  }

  std::vector<std::string> Statuses, Lines;
  int ErrorList = -1;  // -1: never told
};

struct TWorld {
  int32_t Bank = 0, Sales = 0, Dl = 0, Cl = 0, Re = 0, Gst = 0, Asset = 0, Provision = 0;
  int32_t Debtor = 0, Creditor = 0, Item = 0, Tax = 0;
  int32_t InvoiceBatch = 0, GlBatch = 0;
  int32_t Invoice = 0, Journal = 0;
  std::vector<int32_t> JournalLines;
};

inline TDateTime Day(int day) { return EncodeDate(2026, 3, day); }

inline int32_t AddBatch(const std::string& id, const std::string& module) {
  Exec("insert into batch (batchid, module, startdate, enddate) values (:id, :m, :a, :b)",
       {{"id", Variant(id)}, {"m", Variant(module)}, {"a", Variant::FromDate(Day(1))},
        {"b", Variant::FromDate(Day(31))}});
  return IntOf("select record from batch where batchid=:id", {{"id", Variant(id)}});
}

inline int32_t AddAccount(const std::string& code, const std::string& type) {
  Exec("insert into glac (glcode, glname, gltype) values (:c, :c, :t)",
       {{"c", Variant(code)}, {"t", Variant(type)}});
  return IntOf("select record from glac where glcode=:c", {{"c", Variant(code)}});
}

// A GL transaction of the batch with its lines (debit, credit in cents on the accounts); its
// record. The lines' records go to lines. No GL rows.
inline int32_t AddGlTransaction(int32_t batch, const std::string& number, int64_t amt,
                                const std::vector<std::tuple<int32_t, int64_t, int64_t>>& entries,
                                std::vector<int32_t>* lines = nullptr) {
  Exec("insert into gltran (trantype, trandate, tranno, desc, amt, cancelled, locked, batchrecno, "
       "valerror) values ('JV', :d, :no, 'Journal', :amt, False, False, :b, 'OLD')",
       {{"d", Variant::FromDate(Day(15))}, {"no", Variant(number)}, {"amt", Variant(Cents(amt))},
        {"b", Variant(batch)}});
  const int32_t rec = IntOf("select max(record) from gltran");
  for (const auto& [account, debit, credit] : entries) {
    Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxrecno, taxdebit, taxcredit, "
         "farecno, fatrnrecno, isdebit, valerror) values (:g, :a, :dr, :cr, 0, 0, 0, 0, 0, False, "
         "'OLD')",
         {{"g", Variant(rec)}, {"a", Variant(account)}, {"dr", Variant(Cents(debit))},
          {"cr", Variant(Cents(credit))}});
    if (lines != nullptr) lines->push_back(IntOf("select max(record) from gltran2"));
  }
  return rec;
}

inline void AddGlRow(int32_t account, int64_t debit, int64_t credit, const std::string& trantype,
                     int32_t tranrecno, bool ob = false) {
  Exec("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, tranrecno, ob) "
       "values (:a, :d, 'T', :dr, :cr, :t, :r, :ob)",
       {{"a", Variant(account)}, {"d", Variant::FromDate(Day(15))}, {"dr", Variant(Cents(debit))},
        {"cr", Variant(Cents(credit))}, {"t", Variant(trantype)}, {"r", Variant(tranrecno)},
        {"ob", Variant(ob)}});
}

inline TWorld MakeSoundCompany() {
  TWorld w;
  for (const char* table : {"glac", "taxcode", "batch", "ardata", "apdata", "stokdat", "paytype",
                            "sp", "gledger", "arledger", "apledger", "stokmove", "stokob"}) {
    Exec(std::string("delete from ") + table);
  }
  w.Bank = AddAccount("310-000", "BS");
  w.Sales = AddAccount("500-000", "PL");
  w.Dl = AddAccount("300-000", "DL");
  w.Cl = AddAccount("400-000", "CL");
  w.Re = AddAccount("200-000", "RE");
  w.Gst = AddAccount("350-000", "BS");
  w.Asset = AddAccount("150-000", "BS");
  w.Provision = AddAccount("160-000", "BS");
  Exec("update prefer set gstrate=6, flatgstrate=0");
  Exec("insert into taxcode (code, desc, rate, glrecno, isflatrate) values ('SR', 'Standard', 6, "
       ":g, False)",
       {{"g", Variant(w.Gst)}});
  w.Tax = IntOf("select record from taxcode where code='SR'");
  w.InvoiceBatch = AddBatch("DI1", "DI");
  w.GlBatch = AddBatch("GT1", "GT");
  for (const char* module : {"DC", "DD", "CI", "CC", "CD", "DN", "SA"}) AddBatch(module, module);
  Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG''S TRADING')");
  w.Debtor = IntOf("select record from ardata where arpcode='D001'");
  Exec("insert into apdata (arpcode, arpname) values ('C001', 'SYARIKAT BEKALAN')");
  w.Creditor = IntOf("select record from apdata where arpcode='C001'");
  Exec("insert into paytype (code, name) values ('CASH', 'Cash')");
  Exec("insert into sp (code, name) values ('S1', 'Salesman')");
  // Ten in opening stock, in the table and as a movement.
  w.Item = testing_posting::AddItem("ITEM1", Cents(1000));
  Exec("insert into stokob (stkrecno, trandate, ref, qty, valerror) values (:s, :d, 'OB1', 10, "
       "'')",
       {{"s", Variant(w.Item)}, {"d", Variant::FromDate(Day(1))}});
  Exec("insert into stokmove (stkrecno, trandate, ref, qty, isin, ob, trantype) values (:s, :d, "
       "'OB1', 10, True, True, 'OB')",
       {{"s", Variant(w.Item)}, {"d", Variant::FromDate(Day(1))}});

  // The invoice: 2 units for 60.00 and 40.00.
  Exec("insert into sales (arprecno, invno, date, payrecno, sprecno, shiprecno, ctrlrecno, "
       "grossamt, discamt, discprct, cdiscamt, taxamt, htaxamt, netamt, cancelled, batchrecno, "
       "valerror) values (:p, 'INV-1', :d, :pay, :sp, 0, :c, 100.00, 0, 0, 0, 0, 0, 100.00, False, :b, "
       "'OLD')",
       {{"p", Variant(w.Debtor)}, {"d", Variant::FromDate(Day(15))}, {"c", Variant(w.Dl)},
        {"b", Variant(w.InvoiceBatch)},
        {"pay", Variant(IntOf("select record from paytype where code='CASH'"))},
        {"sp", Variant(IntOf("select record from sp where code='S1'"))}});
  w.Invoice = IntOf("select record from sales where invno='INV-1'");
  for (const char* amount : {"60.00", "40.00"}) {
    Exec(std::string("insert into salesdet (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, "
                     "unitp, grossamt, discamt, discprct, cdiscamt, taxrecno, taxamt, total, "
                     "valerror) values (:i, :s, :g, 'Widget', 'Blue widget', 1, ") +
             amount + ", " + amount + ", 0, 0, 0, 0, 0, " + amount + ", 'OLD')",
         {{"i", Variant(w.Invoice)}, {"s", Variant(w.Item)}, {"g", Variant(w.Sales)}});
  }
  testing_posting::TInvoice invoice;
  invoice.Record = w.Invoice;
  invoice.Number = "INV-1";
  invoice.Party = w.Debtor;
  invoice.Date = Day(15);
  invoice.SalesAccount = w.Sales;
  invoice.ControlAccount = w.Dl;
  invoice.Lines = {{w.Item, Cents(100), Cents(6000)}, {w.Item, Cents(100), Cents(4000)}};
  testing_posting::PostInvoiceRows(invoice);

  // A journal moving 250.00 from sales to the bank, with its GL rows.
  w.Journal = AddGlTransaction(w.GlBatch, "JV-1", 25000, {{w.Bank, 25000, 0}, {w.Sales, 0, 25000}},
                               &w.JournalLines);
  AddGlRow(w.Bank, 25000, 0, "GLTRAN", w.Journal);
  AddGlRow(w.Sales, 0, 25000, "GLTRAN", w.Journal);
  return w;
}

// Every module on, GST on, this workstation's scratch table.
inline maintenance::TValidationSwitches AllOn() {
  maintenance::TValidationSwitches on;
  on.ClearedRowsTable = SettingsBlock[slot::TempTable1].AsString();
  return on;
}

}  // namespace tb::testing_maintenance
