// GL transaction validation and cancelling on a real company: each fault of a voucher gives its
// message and counter; a cancelled receipt gives its invoices back their amounts left, once, and
// a cancel that fails leaves every table as it was.
#include "app/checks/glvalidate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/checks/testing/checkstest.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

using testing_checks::Exec;
using testing_checks::TextOf;

struct TLine {
  const char* Account;  // "BANK", "SALES", "DL", "NONE" (glrecno 0)
  int64_t Debit, Credit, TaxDebit, TaxCredit;  // cents
  bool Taxed = false;
};

class GlValidateTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    Exec("delete from glac");
    Exec("insert into glac (glcode, gltype) values ('310-000', 'BS')");
    Exec("insert into glac (glcode, gltype) values ('500-000', 'PL')");
    Exec("insert into glac (glcode, gltype) values ('300-000', 'DL')");
    bank_ = IntOf("select record from glac where glcode='310-000'");
    sales_ = IntOf("select record from glac where glcode='500-000'");
    dl_ = IntOf("select record from glac where glcode='300-000'");
    Exec("insert into taxcode (code) values ('SR')");
    tax_ = IntOf("select record from taxcode where code='SR'");
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG''S TRADING')");
    debtor_ = IntOf("select record from ardata where arpcode='D001'");
  }

  int32_t Account(const std::string& name) const {
    return name == "BANK" ? bank_ : name == "SALES" ? sales_ : name == "DL" ? dl_ : 0;
  }

  // A voucher with its lines; its record. The line records are in lineRecords_.
  int32_t AddVoucher(const std::string& number, int64_t amt, const std::vector<TLine>& lines) {
    Exec("insert into gltran (trantype, trandate, tranno, desc, amt, cancelled, locked, "
         "valerror) values ('RV', :d, :no, 'Receipt', :amt, False, False, '')",
         {{"d", Variant::FromDate(EncodeDate(2026, 3, 15))}, {"no", Variant(number)},
          {"amt", Variant(Cents(amt))}});
    const int32_t rec = IntOf("select max(record) from gltran");
    lineRecords_.clear();
    for (const TLine& l : lines) {
      Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxrecno, taxdebit, "
           "taxcredit, farecno, isdebit) values (:g, :a, :dr, :cr, :t, :td, :tc, 0, False)",
           {{"g", Variant(rec)}, {"a", Variant(Account(l.Account))},
            {"dr", Variant(Cents(l.Debit))}, {"cr", Variant(Cents(l.Credit))},
            {"t", Variant(l.Taxed ? tax_ : 0)}, {"td", Variant(Cents(l.TaxDebit))},
            {"tc", Variant(Cents(l.TaxCredit))}});
      lineRecords_.push_back(IntOf("select max(record) from gltran2"));
    }
    return rec;
  }

  int32_t Validate(const std::string& kind = "gltran") {
    auto browse = NewQuery();
    SetQuerySql(*browse, "select * from gltran order by record");
    browse->Open();
    return ValidateGlTransaction(*browse, nullptr, nullptr, false, kind);
  }
  std::string Verdict(int32_t rec) {
    return TextOf("select valerror from gltran where record=:n", {{"n", Variant(rec)}});
  }

  // An invoice of the debtor in the debtors' ledger.
  void AddInvoice(const std::string& number, int64_t cents, int32_t record) {
    PostArApLedger({Variant(debtor_), Variant::FromDate(EncodeDate(2026, 3, 1)), Variant(number),
                    Variant(number), Variant(""), Variant(Currency{}), Variant(Cents(cents)),
                    Variant(Currency{}), Variant("INV"), Variant(record), Variant(int32_t{0}),
                    Variant(false), Variant(int32_t{0}), Variant("ar")});
  }
  // A GL receipt of 150.00 into the bank, applied to INV-A (100.00) and INV-B (50.00), posted as
  // a save of the voucher posts it.
  int32_t AddAppliedReceipt() {
    AddInvoice("INV-A", 10000, 1);
    AddInvoice("INV-B", 5000, 2);
    const int32_t rec = AddVoucher("OR-1", 15000, {{"BANK", 15000, 0, 0, 0}, {"DL", 0, 15000, 0, 0}});
    const int32_t bankLine = lineRecords_[0], dlLine = lineRecords_[1];
    for (auto [invref, cents] : {std::pair<const char*, int64_t>{"INV-A", 10000}, {"INV-B", 5000}}) {
      Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, amt, debtor) values "
           "(:g, :l, :d, :i, :a, True)",
           {{"g", Variant(rec)}, {"l", Variant(dlLine)}, {"d", Variant(debtor_)},
            {"i", Variant(invref)}, {"a", Variant(Cents(cents))}});
      PostArApLedger({Variant(debtor_), Variant::FromDate(EncodeDate(2026, 3, 15)), Variant(invref),
                      Variant("OR-1"), Variant(""), Variant(Currency{}), Variant(Cents(-cents)),
                      Variant(Currency{}), Variant("GLTRAN"), Variant(rec), Variant(dlLine),
                      Variant(false), Variant(int32_t{0}), Variant("ar")});
    }
    for (auto [account, line, debit, credit] :
         {std::tuple<int32_t, int32_t, int64_t, int64_t>{bank_, bankLine, 15000, 0},
          {dl_, dlLine, 0, 15000}}) {
      PostGeneralLedger({Variant(account), Variant::FromDate(EncodeDate(2026, 3, 15)),
                         Variant("OR-1"), Variant(""), Variant("RECEIPT"), Variant(""),
                         Variant(Cents(debit)), Variant(Cents(credit)), Variant(Currency{}),
                         Variant(Currency{}), Variant(int32_t{0}), Variant("GLTRAN"),
                         Variant(rec), Variant(line), Variant(false), Variant(int32_t{0}),
                         Variant(int32_t{1})});
    }
    return rec;
  }
  Currency Left(const std::string& invref) {
    return MoneyOf("select sum(\"left\") from arledger where invref=:i", {{"i", Variant(invref)}});
  }
  // Every value cancelling touches, as one text.
  std::string Snapshot() {
    std::string s;
    for (const char* sql :
         {"select record, amt, cancelled, locked from gltran order by record",
          "select record, debit, credit, taxrecno, taxdebit from gltran2 order by record",
          "select record, debit, credit from gledger order by record",
          "select record, invref, debit, \"left\" from arledger order by record",
          "select record, amt from arpgl order by record"}) {
      auto q = NewQuery();
      SetQuerySql(*q, sql);
      for (q->Open(); !q->Eof(); q->Next()) {
        for (TField* f : q->Fields()) s += f->AsString() + ",";
        s += "\n";
      }
      s += "--\n";
    }
    return s;
  }
  void Cancel(int32_t rec) {
    auto header = NewQuery();
    SetQuerySql(*header, "select * from gltran where record=:n", {{"n", Variant(rec)}});
    header->Open();
    CancelGlTransaction(*header, true);
  }

  std::vector<int32_t> lineRecords_;
  int32_t bank_ = 0, sales_ = 0, dl_ = 0, tax_ = 0, debtor_ = 0;
};

struct TVoucherCase {
  const char* Fault;
  int64_t Amt;
  std::vector<TLine> Lines;
  const char* Message;
  int32_t Counter;
  int32_t Rows;  // `valerror` rows: a failing header or line writes one, a total mismatch none
};

TEST_F(GlValidateTest, EachFaultOfAVoucherGivesItsMessageAndCounter) {
  const std::vector<TVoucherCase> cases = {
      {"none", 10000, {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}}, "", 0, 0},
      {"GST on the debit side", 10000,
       {{"BANK", 9000, 0, 1000, 0, true}, {"SALES", 0, 10000, 0, 0}}, "", 0, 0},
      {"GST on the credit side", 10600,
       {{"BANK", 10600, 0, 0, 0}, {"SALES", 0, 10000, 0, 600, true}}, "", 0, 0},
      {"header above the lines", 12000, {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}},
       "Header and detail amounts do not match", 1, 0},
      {"credits short", 10000, {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 9000, 0, 0}},
       "Debits and credits do not match", 1, 0},
      {"no lines", 10000, {}, "No details found", 1, 1},
      {"negative amount", -1, {{"BANK", 10000, 0, 0, 0}}, "Amount is negative", 1, 1},
      {"last line fails", 10000, {{"BANK", 10000, 0, 0, 0}, {"NONE", 0, 10000, 0, 0}},
       "Errors found in body section", 2, 1},
      {"a middle line fails", 10000,
       {{"BANK", 10000, 0, 0, 0}, {"SALES", 500, 500, 0, 0}, {"SALES", 0, 10000, 0, 0}},
       "One or more errors in details encountered", 2, 1},
      {"GST without a tax code", 10000,
       {{"BANK", 9000, 0, 1000, 0}, {"SALES", 0, 10000, 0, 0}},
       "One or more errors in details encountered", 2, 1},
      {"control account without applications", 10000,
       {{"BANK", 10000, 0, 0, 0}, {"DL", 0, 10000, 0, 0}}, "Errors found in body section", 2, 1},
  };
  for (const TVoucherCase& c : cases) {
    SCOPED_TRACE(c.Fault);
    Exec("delete from gltran");
    Exec("delete from gltran2");
    Exec("delete from valerror");
    const int32_t rec = AddVoucher("JV1", c.Amt, c.Lines);
    EXPECT_EQ(Validate(), c.Counter);
    EXPECT_EQ(Verdict(rec), c.Message);
    EXPECT_EQ(IntOf("select count(*) from valerror where trantype='GLTRAN'"), c.Rows);
  }
  EXPECT_EQ(TextOf("select valerror from gltran2 where glrecno=:a", {{"a", Variant(dl_)}}),
            "No invoice applications found for DL account");
}

TEST_F(GlValidateTest, TwoVouchersWithOneNumberBothReportTheDuplicate) {
  const std::vector<TLine> lines = {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}};
  const int32_t a = AddVoucher("JV1", 10000, lines), b = AddVoucher("JV1", 10000, lines);
  const int32_t c = AddVoucher("JV2", 10000, lines);
  EXPECT_EQ(Validate(), 2);
  EXPECT_EQ(Verdict(a), "Duplicate transaction number found");
  EXPECT_EQ(Verdict(b), "Duplicate transaction number found");
  EXPECT_EQ(Verdict(c), "");
}

TEST_F(GlValidateTest, CancelledVouchersAreSkippedAndAnEmptyNumberIsAllowedInExpenseMode) {
  EXPECT_EQ(Validate(), 0);  // an empty browse
  const int32_t cancelled = AddVoucher("", -5, {});
  Exec("update gltran set cancelled=True, valerror='OLD' where record=:n", {{"n", Variant(cancelled)}});
  EXPECT_EQ(Validate(), 0);
  EXPECT_EQ(Verdict(cancelled), "OLD");

  const int32_t unnumbered =
      AddVoucher("", 10000, {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}});
  EXPECT_EQ(Validate("expay"), 0);
  EXPECT_EQ(Verdict(unnumbered), "");
  EXPECT_EQ(Validate("gltran"), 1);
  EXPECT_EQ(Verdict(unnumbered), "Transaction number is blank");
}

TEST_F(GlValidateTest, AnAppliedReceiptMatchingItsLedgerRowsPasses) {
  const int32_t rec = AddAppliedReceipt();
  EXPECT_EQ(Validate(), 0);
  EXPECT_EQ(Verdict(rec), "");
  Exec("update arledger set debit=-40.00 where invref='INV-B' and trantype='GLTRAN'");
  EXPECT_EQ(Validate(), 2);
  EXPECT_EQ(Verdict(rec), "Errors found in body section");
  EXPECT_EQ(TextOf("select errmsg, record from valerror where tranrecno=:n order by record",
                   {{"n", Variant(rec)}}),
            "Invoice application(s) do not match");
}

TEST_F(GlValidateTest, CancellingAReceiptGivesBothInvoicesTheirAmountsLeftBackOnce) {
  const int32_t rec = AddAppliedReceipt();
  ASSERT_EQ(Left("INV-A"), Currency{});
  ASSERT_EQ(Left("INV-B"), Currency{});
  Cancel(rec);
  EXPECT_EQ(Left("INV-A"), Cents(10000));
  EXPECT_EQ(Left("INV-B"), Cents(5000));
  EXPECT_EQ(TextOf("select cancelled from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  EXPECT_EQ(MoneyOf("select amt from gltran where record=:n", {{"n", Variant(rec)}}), Currency{});
  EXPECT_EQ(MoneyOf("select sum(amt) from arpgl"), Currency{});
  EXPECT_EQ(IntOf("select count(*) from arpgl"), 2);
  EXPECT_EQ(MoneyOf("select sum(debit) from gledger where trantype='GLTRAN'"), Currency{});
  EXPECT_EQ(MoneyOf("select sum(credit) from gledger where trantype='GLTRAN'"), Currency{});
  EXPECT_EQ(IntOf("select count(*) from gledger where trantype='GLTRAN'"), 2);
  EXPECT_EQ(IntOf("select count(*) from arledger where trantype='GLTRAN'"), 0);

  const std::string once = Snapshot();
  Cancel(rec);
  EXPECT_EQ(Snapshot(), once);
  EXPECT_EQ(Validate(), 0);  // a cancelled voucher is no longer checked
}

TEST_F(GlValidateTest, ACancelThatFailsPartWayLeavesEverythingAsBefore) {
  const int32_t rec = AddAppliedReceipt();
  const std::string before = Snapshot();
  // Another workstation holds the voucher's header in edit: the last step of the cancel cannot
  // write it, after the ledgers were already reversed inside the transaction.
  TTabraSession other;
  other.SetSessionName("Other");
  other.Open();
  other.AddPassword(TablePassword);
  TTabraDatabase db;
  db.SetSessionName("Other");
  db.SetDatabaseName("OtherData");
  db.SetDirectory(Company().DataDir());
  TTabraTable held;
  held.SetSessionName("Other");
  held.SetDatabaseName("OtherData");
  held.SetTableName("gltran");
  held.Open();
  ASSERT_TRUE(held.Locate("record", Variant(rec), {}));
  held.Edit();
  try {
    Cancel(rec);
    ADD_FAILURE() << "the cancel wrote a row another workstation holds";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("10258"), std::string::npos) << e.what();
  }
  held.Cancel();
  held.Close();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Left("INV-A"), Currency{});
}

}  // namespace
}  // namespace tb
