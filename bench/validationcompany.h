// The company of the ledger-maintenance benchmarks: 10,000 debtors' invoices of three lines,
// 2,000 credit notes, 5,000 GL transactions of two lines, 100,000 stock movements and 200,000
// ledger rows (150,000 GL rows, 50,000 debtors' ledger rows), all dated 15/03/2026 and all sound,
// with the accounts (bank, sales, debtors' control, creditors' control, retained earnings),
// batches, a debtor, a payment type, a salesman and an item they name. TTimedLog times the steps
// of a maintenance run's log. Not part of the product; header-only, for bench/*_bench.cpp.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/schema/shippedtables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "maintenance/ledgervalidate.h"
#include "platform/rtl/datetime.h"

namespace tb::bench {

constexpr int kInvoices = 10000, kNotes = 2000, kGlTransactions = 5000, kMovements = 100000,
              kGlRows = 150000, kDebtorRows = 50000;

// A prepared insert run once per row with its values.
class TInsert {
 public:
  TInsert(const std::string& sql) : q_(NewQuery()) {
    q_->SetSQL({sql});
    q_->Prepare();
  }
  TInsert& Set(const char* name, const Variant& v) {
    q_->ParamByName(name)->SetValue(v);
    return *this;
  }
  void Run() { q_->ExecSQL(); }

 private:
  std::unique_ptr<TTabraQuery> q_;
};

// Writes count rows, row(i) for i = 0, 1, ..., in transactions of 5,000 over the tables: the
// set-up's rows, one commit a few thousand instead of one a row.
inline void InBatches(const std::vector<std::string>& tables, int count, const std::function<void(int)>& row) {
  constexpr int kPerCommit = 5000;
  TTabraDatabase& db = CompanyDatabase();
  for (int i = 0; i < count; i += kPerCommit) {
    db.StartTransaction(tables);
    for (int j = i; j < count && j < i + kPerCommit; ++j) row(j);
    db.Commit(true);
  }
}

inline int32_t IntOf(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}
inline void Exec(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->ExecSQL();
}

class TValidationCompany : public TBenchTables {
 public:
  TValidationCompany()
      : TBenchTables([](const std::string& dir) {
          company::CreateShippedTables(dir);
          SettingsBlock[slot::DataDir] = Variant(dir);
        }) {
    Seed();
  }

 private:
  void Seed() {
    const Variant day = Variant::FromDate(EncodeDate(2026, 3, 15));
    for (const char* row : {"('310-000', 'BS')", "('500-000', 'PL')", "('300-000', 'DL')",
                            "('400-000', 'CL')", "('200-000', 'RE')"}) {
      Exec(std::string("insert into glac (glcode, gltype) values ") + row);
    }
    const int32_t bank = IntOf("select record from glac where glcode='310-000'");
    const int32_t sales = IntOf("select record from glac where glcode='500-000'");
    const int32_t dl = IntOf("select record from glac where glcode='300-000'");
    for (const char* m : {"DI", "DC", "DD", "CI", "CC", "CD", "DN", "SA", "GT"}) {
      Exec(std::string("insert into batch (batchid, module, startdate, enddate) values ('") + m +
           "', '" + m + "', '2026-01-01', '2026-12-31')");
    }
    // The debtors' control account the validation holds the debtors' ledger to.
    if (IntOf("select count(*) from prefer") == 0) Exec("insert into prefer (defdrctrl) values (0)");
    Exec("update prefer set defdrctrl=" + std::to_string(dl));
    const int32_t invoiceBatch = IntOf("select record from batch where module='DI'");
    const int32_t noteBatch = IntOf("select record from batch where module='DC'");
    const int32_t glBatch = IntOf("select record from batch where module='GT'");
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'DEBTOR')");
    const int32_t debtor = IntOf("select record from ardata");
    Exec("insert into paytype (code, name) values ('CASH', 'Cash')");
    Exec("insert into sp (code, name) values ('S1', 'Salesman')");
    const int32_t pay = IntOf("select record from paytype");
    const int32_t sp = IntOf("select record from sp");
    Exec("insert into stokdat (code, name, qtyonhand, nonstock) values ('ITEM1', 'Item', 0, False)");
    const int32_t item = IntOf("select record from stokdat");

    // Invoices of 30.00 (three lines of 10.00), then notes of 10.00 (one line).
    TInsert header("insert into sales (arprecno, invno, date, payrecno, sprecno, shiprecno, "
                   "ctrlrecno, grossamt, discamt, discprct, cdiscamt, taxamt, htaxamt, netamt, "
                   "cancelled, batchrecno) values (:p, :no, :d, :pay, :sp, 0, :c, 30, 0, 0, 0, 0, "
                   "0, 30, False, :b)");
    TInsert line("insert into salesdet (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, "
                 "unitp, grossamt, discamt, discprct, cdiscamt, taxrecno, taxamt, total) values "
                 "(:i, :s, :g, 'Widget', 'Blue', 1, 10, 10, 0, 0, 0, 0, 0, 10)");
    InBatches({"sales", "salesdet"}, kInvoices, [&](int i) {
      header.Set("p", Variant(debtor)).Set("no", Variant("INV" + std::to_string(i)))
          .Set("d", day).Set("pay", Variant(pay)).Set("sp", Variant(sp)).Set("c", Variant(dl))
          .Set("b", Variant(invoiceBatch)).Run();
      for (int l = 0; l < 3; ++l) {
        line.Set("i", Variant(i + 1)).Set("s", Variant(item)).Set("g", Variant(sales)).Run();
      }
    });
    TInsert note("insert into arcn (arprecno, invno, date, ctrlrecno, grossamt, discamt, "
                 "discprct, cdiscamt, taxamt, htaxamt, netamt, cancelled, batchrecno) values (:p, "
                 ":no, :d, :c, 10, 0, 0, 0, 0, 0, 10, False, :b)");
    TInsert noteLine("insert into arcn2 (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, "
                     "unitp, grossamt, discamt, discprct, cdiscamt, taxrecno, taxamt, total, "
                     "invno, invdate, remarks) values (:i, :s, :g, 'Widget', 'Blue', 1, 10, 10, "
                     "0, 0, 0, 0, 0, 10, 'INV1', :d, 'Returned')");
    InBatches({"arcn", "arcn2"}, kNotes, [&](int i) {
      note.Set("p", Variant(debtor)).Set("no", Variant("CN" + std::to_string(i))).Set("d", day)
          .Set("c", Variant(dl)).Set("b", Variant(noteBatch)).Run();
      noteLine.Set("i", Variant(i + 1)).Set("s", Variant(item)).Set("g", Variant(sales))
          .Set("d", day).Run();
    });
    TInsert tran("insert into gltran (trantype, trandate, tranno, desc, amt, cancelled, "
                 "batchrecno) values ('JV', :d, :no, 'Journal', 50, False, :b)");
    TInsert tranLine("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxrecno, "
                     "taxdebit, taxcredit, farecno, fatrnrecno, isdebit) values (:g, :a, :dr, "
                     ":cr, 0, 0, 0, 0, 0, False)");
    InBatches({"gltran", "gltran2"}, kGlTransactions, [&](int i) {
      tran.Set("d", day).Set("no", Variant("JV" + std::to_string(i))).Set("b", Variant(glBatch)).Run();
      tranLine.Set("g", Variant(i + 1)).Set("a", Variant(bank)).Set("dr", Variant(50.0))
          .Set("cr", Variant(0.0)).Run();
      tranLine.Set("g", Variant(i + 1)).Set("a", Variant(sales)).Set("dr", Variant(0.0))
          .Set("cr", Variant(50.0)).Run();
    });
    // Movements in and out that leave the item at nought.
    TInsert move("insert into stokmove (stkrecno, trandate, ref, qty, isin, ob) values (:s, :d, "
                 "'M', 1, :in, False)");
    InBatches({"stokmove"}, kMovements, [&](int i) {
      move.Set("s", Variant(item)).Set("d", day).Set("in", Variant(i % 2 == 0)).Run();
    });
    // GL rows in balanced pairs; debtors' rows that net to nought, mirrored on the control.
    TInsert gl("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, ob) "
               "values (:a, :d, 'T', :dr, :cr, 'GLTRAN', False)");
    InBatches({"gledger"}, kGlRows, [&](int i) {
      const bool debit = i % 2 == 0;
      gl.Set("a", Variant(debit ? bank : sales)).Set("d", day).Set("dr", Variant(debit ? 5.0 : 0.0))
          .Set("cr", Variant(debit ? 0.0 : 5.0)).Run();
    });
    TInsert ar("insert into arledger (arprecno, trandate, invref, debit, \"left\", discamt, "
               "trantype) values (:p, :d, 'INV', :dr, :dr, 0, 'INV')");
    InBatches({"arledger"}, kDebtorRows, [&](int i) {
      ar.Set("p", Variant(debtor)).Set("d", day).Set("dr", Variant(i % 2 == 0 ? 7.0 : -7.0)).Run();
    });
  }
};

// Times each step of the log.
class TTimedLog : public maintenance::TRunLog {
 public:
  using TClock = std::chrono::steady_clock;
  void Status(const std::string&) override {}
  void AddLine(const std::string& text) override {
    Close();
    current_ = text;
    started_ = TClock::now();
  }
  void FinishLine(const std::string&) override { Close(); }
  void Gauge(const std::string&, int64_t) override {}
  void QueryProgress(bool) override {}
  void StatementProgress(int) override {}
  void ErrorListChanged(bool) override {}
  std::vector<std::pair<std::string, double>> Steps;

 private:
  void Close() {
    if (current_.empty()) return;
    Steps.emplace_back(current_, std::chrono::duration<double>(TClock::now() - started_).count());
    current_.clear();
  }
  std::string current_;
  TClock::time_point started_;
};

// What a ledger rebuild needs around it: the data module's tables it re-posts through (as in the
// program), the scratch tables, and the switches of a run without GST.
struct TRebuildSetup {
  TRebuildSetup() {
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    On.ClearedRowsTable = "valbench";
    On.Gst = false;
  }
  TdtaQry Qry;
  TdtaQry3 Qry3;
  TdtaMod Mod;
  maintenance::TValidationSwitches On;
};

}  // namespace tb::bench
