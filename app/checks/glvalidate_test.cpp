// GL transaction validation and cancelling on a real company: each fault of a voucher gives its
// message and counter; a cancelled receipt gives its invoices back their amounts left, once, and
// a cancel that fails leaves every table as it was.
#include "app/checks/glvalidate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/heldrow.h"
#include "app/posting/arappost.h"
#include "app/posting/assetpost.h"
#include "app/posting/glpost.h"
#include "app/checks/testing/checkstest.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

using testing_checks::Exec;
using testing_checks::TextOf;

// The cases fill this positionally, so field order matters: {"BANK", 9000, 0, 1000, 0, true} is a
// debit of 90.00 with 10.00 GST and a tax code. Swapping two amount fields would still compile and
// would change what the cases test.
struct TLine {
  const char* Account;  // "BANK", "SALES", "DL", "NONE" (glrecno 0)
  int64_t Debit, Credit, TaxDebit, TaxCredit;  // cents
  // Chooses between the fixture's tax code and a taxrecno of 0. It is kept apart from the amounts
  // so that a case can have GST without a tax code.
  bool Taxed = false;
  bool IsDebit = false;  // the side of a line without amounts
};

// Gives the tests three accounts, a tax code and a debtor to build vouchers from, with helpers
// that write the rows straight into the tables. Faulty vouchers can therefore be stored as they
// are, and results are read back with SQL rather than from the code under test.
class GlValidateTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // The chart is emptied first so that the lookups by glcode below can find just the rows
    // inserted here.
    Exec("delete from glac");
    Exec("insert into glac (glcode, gltype) values ('310-000', 'BS')");
    Exec("insert into glac (glcode, gltype) values ('500-000', 'PL')");
    // Type DL makes this a control account: a line posted to it needs invoice applications, which
    // the BS and PL accounts do not.
    Exec("insert into glac (glcode, gltype) values ('300-000', 'DL')");
    bank_ = IntOf("select record from glac where glcode='310-000'");
    sales_ = IntOf("select record from glac where glcode='500-000'");
    dl_ = IntOf("select record from glac where glcode='300-000'");
    Exec("insert into taxcode (code) values ('SR')");
    tax_ = IntOf("select record from taxcode where code='SR'");
    // The doubled quote is SQL's way of writing one apostrophe inside a string.
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG''S TRADING')");
    debtor_ = IntOf("select record from ardata where arpcode='D001'");
  }

  // A name that is not listed gives 0, and the "NONE" lines rely on that to name no account.
  int32_t Account(const std::string& name) const {
    return name == "BANK" ? bank_ : name == "SALES" ? sales_ : name == "DL" ? dl_ : 0;
  }

  // A voucher with its lines; its record. The line records are in lineRecords_.
  int32_t AddVoucher(const std::string& number, int64_t amt, const std::vector<TLine>& lines) {
    // The insert does not return the new record number, so it is read back as max(record). That
    // holds as long as record numbers grow and nothing else inserts in between.
    Exec("insert into gltran (trantype, trandate, tranno, desc, amt, cancelled, locked, "
         "valerror) values ('RV', :d, :no, 'Receipt', :amt, False, False, '')",
         {{"d", Variant::FromDate(EncodeDate(2026, 3, 15))}, {"no", Variant(number)},
          {"amt", Variant(Cents(amt))}});
    const int32_t rec = IntOf("select max(record) from gltran");
    // Only the latest voucher's lines are kept. A test that needs them must read them before it
    // adds another voucher.
    lineRecords_.clear();
    for (const TLine& l : lines) {
      // isdebit is stored as given, even where it disagrees with the amounts. The farecno of 0
      // ties the line to no asset; the asset tests set it afterwards.
      Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxrecno, taxdebit, "
           "taxcredit, farecno, isdebit) values (:g, :a, :dr, :cr, :t, :td, :tc, 0, :d)",
           {{"g", Variant(rec)}, {"a", Variant(Account(l.Account))},
            {"dr", Variant(Cents(l.Debit))}, {"cr", Variant(Cents(l.Credit))},
            {"t", Variant(l.Taxed ? tax_ : 0)}, {"td", Variant(Cents(l.TaxDebit))},
            {"tc", Variant(Cents(l.TaxCredit))}, {"d", Variant(l.IsDebit)}});
      lineRecords_.push_back(IntOf("select max(record) from gltran2"));
    }
    return rec;
  }

  // Runs the overload that takes a dataset, over all of `gltran` in record order and without
  // status bar or gauge. The query is new on each call, so a second run sees rows changed since
  // the first. The kind does not change the table that is browsed.
  int32_t Validate(const std::string& kind = "gltran") {
    auto browse = NewQuery();
    SetQuerySql(*browse, "select * from gltran order by record");
    browse->Open();
    return ValidateGlTransaction(*browse, nullptr, nullptr, false, kind);
  }
  // Reads the stored column and not the browse, so it proves that the verdict reached the table.
  std::string Verdict(int32_t rec) {
    return TextOf("select valerror from gltran where record=:n", {{"n", Variant(rec)}});
  }

  // An invoice of the debtor in the debtors' ledger.
  void AddInvoice(const std::string& number, int64_t cents, int32_t record) {
    // The invoice is posted as a positive amount. A receipt posts the same column negative under
    // the same invoice number, so the two cancel out when the invoice is fully paid.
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
    // Bank debit and control-account credit are both 150.00, and the applications below add up to
    // the same: 100.00 + 50.00. The receipt therefore passes validation until a test alters one of
    // its rows.
    const int32_t rec = AddVoucher("OR-1", 15000, {{"BANK", 15000, 0, 0, 0}, {"DL", 0, 15000, 0, 0}});
    // The lines keep the order in which they were passed, so index 0 is the bank and index 1 the
    // debtors' control account.
    const int32_t bankLine = lineRecords_[0], dlLine = lineRecords_[1];
    // An applied invoice needs two rows: the application in arpgl and its effect in the debtors'
    // ledger. Both carry the voucher's record and that of the control-account line, which is how
    // validation and cancelling find them again.
    for (auto [invref, cents] : {std::pair<const char*, int64_t>{"INV-A", 10000}, {"INV-B", 5000}}) {
      Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, amt, debtor) values "
           "(:g, :l, :d, :i, :a, True)",
           {{"g", Variant(rec)}, {"l", Variant(dlLine)}, {"d", Variant(debtor_)},
            {"i", Variant(invref)}, {"a", Variant(Cents(cents))}});
      // The sign is turned because a receipt lowers the debt: INV-A gets -100.00 against its
      // invoice row of 100.00.
      PostArApLedger({Variant(debtor_), Variant::FromDate(EncodeDate(2026, 3, 15)), Variant(invref),
                      Variant("OR-1"), Variant(""), Variant(Currency{}), Variant(Cents(-cents)),
                      Variant(Currency{}), Variant("GLTRAN"), Variant(rec), Variant(dlLine),
                      Variant(false), Variant(int32_t{0}), Variant("ar")});
    }
    // One general-ledger row for each voucher line, 150.00 on either side. Cancelling is expected
    // to zero these two rows and keep them.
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
  // Sums over all ledger rows of the invoice, so the result does not depend on how the amount is
  // spread between the invoice row and the receipt row. The column name is quoted because LEFT is
  // an SQL keyword.
  Currency Left(const std::string& invref) {
    return MoneyOf("select sum(\"left\") from arledger where invref=:i", {{"i", Variant(invref)}});
  }
  // Every value cancelling touches, as one text.
  std::string Snapshot() {
    // Rows come in record order with a mark after each table, so equal contents give equal text,
    // and a changed value or an added or missing row shows up as a difference. The valerror
    // columns are left out, so validating between two snapshots would not show.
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
  // Reads the header afresh each time, so a second cancel of the same record sees the cancelled
  // flag that the first one stored.
  void Cancel(int32_t rec) {
    auto header = NewQuery();
    SetQuerySql(*header, "select * from gltran where record=:n", {{"n", Variant(rec)}});
    header->Open();
    CancelGlTransaction(*header, true);
  }

  // Record numbers of the lines of the voucher added last, in the order they were passed.
  std::vector<int32_t> lineRecords_;
  int32_t bank_ = 0, sales_ = 0, dl_ = 0, tax_ = 0, debtor_ = 0;
};

// One voucher and the outcome expected of it. Message is the header's verdict and Counter the
// number that validation returns. Counter and Rows are separate because they differ: a faulty line
// is expected to count 2 errors but leave one row.
struct TVoucherCase {
  const char* Fault;
  int64_t Amt;
  std::vector<TLine> Lines;
  const char* Message;
  int32_t Counter;
  int32_t Rows;  // `valerror` rows: a failing header or line writes one, a total mismatch none
};

// The header's message depends on where the faulty line stands. When it is the last line the
// verdict is "Errors found in body section"; when a sound line follows it, "One or more errors in
// details encountered". That is why the case without a tax code, whose fault is on the first of
// two lines, expects the second text.
TEST_F(GlValidateTest, EachFaultOfAVoucherGivesItsMessageAndCounter) {
  // GST joins the side its line is on: 90.00 + 10.00 debit balances 100.00 credit, and 100.00 +
  // 6.00 credit balances 106.00 debit. The same 6.00 in taxcredit is not counted, leaving 106.00
  // against 100.00. GST alone on a line marked as a credit gives debits of 0.00 and credits of
  // 20.00 under a header of 10.00; both totals are off, yet just the header mismatch is reported,
  // as one error.
  const std::vector<TVoucherCase> cases = {
      {"none", 10000, {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}}, "", 0, 0},
      {"GST on the debit side", 10000,
       {{"BANK", 9000, 0, 1000, 0, true}, {"SALES", 0, 10000, 0, 0}}, "", 0, 0},
      {"GST of a credit line, kept in taxdebit as the entry form keeps it", 10600,
       {{"BANK", 10600, 0, 0, 0}, {"SALES", 0, 10000, 600, 0, true}}, "", 0, 0},
      {"GST of a credit line in taxcredit, which the totals do not count", 10600,
       {{"BANK", 10600, 0, 0, 0}, {"SALES", 0, 10000, 0, 600, true}},
       "Debits and credits do not match", 1, 0},
      {"GST alone on a line marked as a debit", 1000,
       {{"BANK", 0, 0, 1000, 0, true, true}, {"SALES", 0, 1000, 0, 0}}, "", 0, 0},
      {"GST alone on a line marked as a credit", 1000,
       {{"BANK", 0, 0, 1000, 0, true, false}, {"SALES", 0, 1000, 0, 0}},
       "Header and detail amounts do not match", 1, 0},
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
    // Every case reuses the number JV1, so a voucher left from the case before would add a
    // duplicate-number error. Clearing valerror keeps the row count to this case alone.
    Exec("delete from gltran");
    Exec("delete from gltran2");
    Exec("delete from valerror");
    const int32_t rec = AddVoucher("JV1", c.Amt, c.Lines);
    EXPECT_EQ(Validate(), c.Counter);
    EXPECT_EQ(Verdict(rec), c.Message);
    EXPECT_EQ(IntOf("select count(*) from valerror where trantype='GLTRAN'"), c.Rows);
  }
  // The tables are cleared at the start of a round and not at its end, so the last case's lines
  // are still stored here. The control-account case must therefore stay last in the list.
  EXPECT_EQ(TextOf("select valerror from gltran2 where glrecno=:a", {{"a", Variant(dl_)}}),
            "No invoice applications found for DL account");
}

// The duplicate is charged to both holders of the number, not just to the later one, so two
// vouchers sharing JV1 make two errors while JV2 stays without a verdict.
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
  // A blank number, a negative amount and no lines: this voucher would fail if it were checked.
  // The count of 0 and the surviving "OLD" show that it is neither checked nor written to.
  const int32_t cancelled = AddVoucher("", -5, {});
  Exec("update gltran set cancelled=True, valerror='OLD' where record=:n", {{"n", Variant(cancelled)}});
  EXPECT_EQ(Validate(), 0);
  EXPECT_EQ(Verdict(cancelled), "OLD");

  // Sound apart from its number, so the single error can come from nothing else. The cancelled
  // voucher has a blank number too, yet the verdict is "blank" and not "duplicate".
  const int32_t unnumbered =
      AddVoucher("", 10000, {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}});
  EXPECT_EQ(Validate("gltran"), 1);
  EXPECT_EQ(Verdict(unnumbered), "Transaction number is blank");

  // An expense-claim payment is checked from its own lines; it has no number until assigned.
  Exec("insert into expay (trantype, trandate, tranno, \"desc\", amt) values ('2', :d, '', 'Payment', 100)",
       {{"d", Variant::FromDate(EncodeDate(2026, 3, 15))}});
  const int32_t pay = IntOf("select max(record) from expay");
  // These amounts are plain integers in whole currency units, not cents as in TLine: the 100 on
  // either side matches the header's amt of 100.
  for (const auto& [account, debit, credit] : {std::tuple{sales_, 100, 0}, std::tuple{bank_, 0, 100}}) {
    Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:g, :a, 'Line', :dr, :cr)",
         {{"g", Variant(pay)}, {"a", Variant(account)}, {"dr", Variant(debit)}, {"cr", Variant(credit)}});
  }
  // The same open query serves both validations below. The lines are changed between them without
  // reopening it, so the second result shows that each run reads the lines anew.
  auto payments = NewQuery();
  SetQuerySql(*payments, "select * from expay order by record");
  payments->Open();
  EXPECT_EQ(ValidateGlTransaction(*payments, nullptr, nullptr, false, "expay"), 0);
  EXPECT_EQ(TextOf("select valerror from expay where record=:n", {{"n", Variant(pay)}}), "");
  // The debit still equals the header's 100, so the header check passes and the credit of 90 shows
  // as an imbalance.
  Exec("update expay2 set credit=90 where credit>0");
  EXPECT_EQ(ValidateGlTransaction(*payments, nullptr, nullptr, false, "expay"), 1);
  EXPECT_EQ(TextOf("select valerror from expay where record=:n", {{"n", Variant(pay)}}),
            "Debits and credits do not match");
}

TEST_F(GlValidateTest, AnAppliedReceiptMatchingItsLedgerRowsPasses) {
  const int32_t rec = AddAppliedReceipt();
  EXPECT_EQ(Validate(), 0);
  EXPECT_EQ(Verdict(rec), "");
  // The ledger rows now add up to 100.00 + 40.00 = 140.00 while the line says 150.00. The
  // application rows stay as they were, so the fault can be found only by adding up what was
  // really posted.
  Exec("update arledger set debit=-40.00 where invref='INV-B' and trantype='GLTRAN'");
  EXPECT_EQ(Validate(), 2);
  EXPECT_EQ(Verdict(rec), "Errors found in body section");
  // Ordering by record puts the earliest error row first, so the mismatch text is compared and not
  // a row written after it.
  EXPECT_EQ(TextOf("select errmsg, record from valerror where tranrecno=:n order by record",
                   {{"n", Variant(rec)}}),
            "Invoice application(s) do not match");
}

TEST_F(GlValidateTest, CancellingAReceiptGivesBothInvoicesTheirAmountsLeftBackOnce) {
  const int32_t rec = AddAppliedReceipt();
  // Both invoices must be fully paid before the cancel. Without this the amounts checked
  // afterwards could be right although the cancel did nothing.
  ASSERT_EQ(Left("INV-A"), Currency{});
  ASSERT_EQ(Left("INV-B"), Currency{});
  Cancel(rec);
  EXPECT_EQ(Left("INV-A"), Cents(10000));
  EXPECT_EQ(Left("INV-B"), Cents(5000));
  EXPECT_EQ(TextOf("select cancelled from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  EXPECT_EQ(MoneyOf("select amt from gltran where record=:n", {{"n", Variant(rec)}}), Currency{});
  // A sum of zero would also fit deleted rows, so the count that follows proves that the
  // applications were kept and zeroed. The general-ledger checks below pair sums and a count for
  // the same reason.
  EXPECT_EQ(MoneyOf("select sum(amt) from arpgl"), Currency{});
  EXPECT_EQ(IntOf("select count(*) from arpgl"), 2);
  EXPECT_EQ(MoneyOf("select sum(debit) from gledger where trantype='GLTRAN'"), Currency{});
  EXPECT_EQ(MoneyOf("select sum(credit) from gledger where trantype='GLTRAN'"), Currency{});
  EXPECT_EQ(IntOf("select count(*) from gledger where trantype='GLTRAN'"), 2);
  EXPECT_EQ(IntOf("select count(*) from arledger where trantype='GLTRAN'"), 0);

  // Comparing whole snapshots shows that a second cancel does not raise the invoices' amounts left
  // again and touches no other row it could reach.
  const std::string once = Snapshot();
  Cancel(rec);
  EXPECT_EQ(Snapshot(), once);
  EXPECT_EQ(Validate(), 0);  // a cancelled voucher is no longer checked
}

// Passes only when the write throws a std::exception whose text contains 10258. Checking the text
// matters: a cancel that failed early for another reason would also leave the tables unchanged,
// and the rollback tests would then prove nothing.
void ExpectRecordLocked(const std::function<void()>& write) {
  try {
    write();
    ADD_FAILURE() << "a row another workstation holds was written";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("10258"), std::string::npos) << e.what();
  }
}

TEST_F(GlValidateTest, ACancelThatFailsPartWayLeavesEverythingAsBefore) {
  const int32_t rec = AddAppliedReceipt();
  const std::string before = Snapshot();
  {
    // The voucher's header is held elsewhere: the last step of the cancel cannot write it,
    // after the ledgers were already reversed inside the transaction.
    THeldRow held(Company().DataDir(), "gltran", rec);
    ExpectRecordLocked([&] { Cancel(rec); });
  }
  // The held row was released at the end of the block above. Equality here means that the ledger,
  // line and application changes made before the failing step were all rolled back.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Left("INV-A"), Currency{});
}

// Assets carried by GL vouchers: a purchase (JV-1) and a month's depreciation (JV-3) of asset A1
// stay; JV-2 adds to A1 and buys asset B, which JV-2 itself created.
class GlCancelAssetTest : public GlValidateTest {
 protected:
  // Builds the history in order: JV-1 and JV-3 give A1 the figures that must come back, these are
  // noted in before_, and then JV-2 changes them. JV-2 is the voucher the tests cancel.
  void SetUp() override {
    GlValidateTest::SetUp();
    Exec("delete from atrntype");
    for (const char* code : {"NEW", "ADD", "DEPN"}) {
      Exec("insert into atrntype (code, name) values (:c, :c)", {{"c", Variant(code)}});
    }
    Exec("insert into asset (code, pcost, addcost, dpnbf, dpncurr, nomonthcurr) values ('A1', 0, "
         "0, 0, 0, 0)");
    a1_ = IntOf("select record from asset where code='A1'");
    // JV-3 reuses these 1,000.00 lines under a header of 16.67. That does no harm here, as these
    // tests never validate the vouchers and A1's figures come from the asset ledger.
    const std::vector<TLine> lines = {{"SALES", 100000, 0, 0, 0}, {"BANK", 0, 100000, 0, 0}};
    PostAsset(a1_, "NEW", AddVoucher("JV-1", 100000, lines), 1000.00);
    PostAsset(a1_, "DEPN", AddVoucher("JV-3", 1667, lines), -16.67);
    Recalc(a1_);
    // Must be taken before JV-2 posts anything, because the cancel is measured against it.
    before_ = Figures(a1_);

    jv2_ = AddVoucher("JV-2", 50000, {{"SALES", 20000, 0, 0, 0}, {"SALES", 30000, 0, 0, 0},
                                      {"BANK", 0, 50000, 0, 0}});
    // The trantype and tranrecno name JV-2 as the voucher that created B. A1 has no such mark,
    // which is why the cancel removes B but keeps A1.
    Exec("insert into asset (code, pcost, trantype, tranrecno) values ('B', 0, 'GLTRAN', :n)",
         {{"n", Variant(jv2_)}});
    b_ = IntOf("select record from asset where code='B'");
    // JV-2 was the last voucher added, so lineRecords_ still holds its lines: the 200.00 line is
    // tied to A1 and the 300.00 line to B. Cancelling learns from farecno which assets to
    // recompute.
    for (auto [asset, line] : {std::pair<int32_t, int32_t>{a1_, lineRecords_[0]}, {b_, lineRecords_[1]}}) {
      Exec("update gltran2 set farecno=:a where record=:l", {{"a", Variant(asset)}, {"l", Variant(line)}});
    }
    PostAsset(a1_, "ADD", jv2_, 200.00);
    PostAsset(b_, "NEW", jv2_, 300.00);
    Recalc(a1_);
    Recalc(b_);
    // Makes sure that JV-2 really moved A1's figures; otherwise finding before_ again after the
    // cancel would prove nothing.
    ASSERT_NE(Figures(a1_), before_);
  }

  // The debit is in whole currency units, unlike the cents used for voucher lines, and is negative
  // for depreciation. The type code is turned into its atrntype record, so it must be one of those
  // inserted in SetUp.
  void PostAsset(int32_t asset, const char* type, int32_t voucher, double debit) {
    PostAssetLedger({Variant(asset),
                     Variant(IntOf("select record from atrntype where code=:c", {{"c", Variant(type)}})),
                     Variant::FromDate(EncodeDate(2026, 3, 15)), Variant("JV"), Variant(""),
                     Variant("Asset"), Variant("Asset"), Variant(debit), Variant("GLTRAN"),
                     Variant(voucher), Variant(int32_t{0}), Variant(false)});
  }
  // The balances as every writer of the asset ledger's GL rows recomputes them.
  void Recalc(int32_t asset) {
    // RecalcAssetBalances is handed only the rows query, so the asset to update is chosen by the
    // position of the shared tblAsset. The table must be open and standing on that asset before
    // the call.
    TtblAsset& table = dtaMod->tblAsset;
    // The table is left open or closed as it was found, since the tests check its state after a
    // cancel.
    const bool wasOpen = table.Active();
    if (!wasOpen) table.Open();
    ASSERT_TRUE(table.Locate("record", Variant(asset), {}));
    auto rows = NewQuery();
    // The query is passed on unopened and with nFarecno not set, so RecalcAssetBalances has to
    // supply both. The left join keeps ledger rows whose type is not in atrntype.
    SetQuerySql(*rows, "select b.code, a.trandate, a.debit from aledger a left join atrntype b on "
                       "(a.fatrnrecno=b.record) where a.farecno=:nFarecno and a.trantype='GLTRAN' ");
    RecalcAssetBalances(*rows);
    if (!wasOpen) table.Close();
  }
  // Joins the columns in the order of the select, each followed by a comma, so that a whole set of
  // balances can be compared as one text.
  std::string Figures(int32_t asset) {
    auto q = NewQuery();
    SetQuerySql(*q, "select pcost, addcost, dpnbf, dpncurr, nomonthcurr, disposed, sold from asset "
                    "where record=:n", {{"n", Variant(asset)}});
    q->Open();
    std::string s;
    for (TField* f : q->Fields()) s += f->AsString() + ",";
    return s;
  }
  int32_t LedgerRows(int32_t voucher) {
    return IntOf("select count(*) from aledger where trantype='GLTRAN' and tranrecno=:n",
                 {{"n", Variant(voucher)}});
  }

  int32_t a1_ = 0, b_ = 0, jv2_ = 0;
  std::string before_;
};

TEST_F(GlCancelAssetTest, CancellingPutsAnAssetsFiguresBackAsTheyWereBeforeTheVoucher) {
  // 1,000.00 bought, one month of 16.67 depreciated; JV-2 adds 200.00.
  EXPECT_EQ(before_, "1000,0,0,16.67,1,False,0,");
  // JV-2 shows up in addcost alone: 200 in place of 0. The ledger's -16.67 appears as a positive
  // dpncurr, with one month counted for the one DEPN row.
  EXPECT_EQ(Figures(a1_), "1000,200,0,16.67,1,False,0,");
  Cancel(jv2_);
  EXPECT_EQ(Figures(a1_), before_);
  EXPECT_EQ(MoneyOf("select addcost from asset where record=:n", {{"n", Variant(a1_)}}), Currency{});
  EXPECT_EQ(IntOf("select nomonthcurr from asset where record=:n", {{"n", Variant(a1_)}}), 1);
  // The asset the voucher created goes with it, and so do the voucher's asset-ledger rows.
  EXPECT_EQ(IntOf("select count(*) from asset where record=:n", {{"n", Variant(b_)}}), 0);
  EXPECT_EQ(LedgerRows(jv2_), 0);
  // The two rows left are those of JV-1 and JV-3, so the cancel removed JV-2's rows without
  // touching A1's older history.
  EXPECT_EQ(IntOf("select count(*) from aledger where trantype='GLTRAN'"), 2);
  EXPECT_FALSE(dtaMod->tblAsset.Active());  // opened for the cancel only
}

TEST_F(GlCancelAssetTest, ACancelFailingAfterTheAssetsWereRecomputedLeavesThemAsBefore) {
  const std::string after = Figures(a1_);
  TtblAsset& table = dtaMod->tblAsset;
  table.Open();  // the caller's asset screen shows A1
  ASSERT_TRUE(table.Locate("record", Variant(a1_), {}));
  {
    // The voucher's header is held again, so the cancel fails at its last step, when the assets
    // have already been recomputed and B deleted.
    THeldRow held(Company().DataDir(), "gltran", jv2_);
    ExpectRecordLocked([&] { Cancel(jv2_); });
  }
  EXPECT_EQ(Figures(a1_), after);
  EXPECT_EQ(IntOf("select count(*) from asset where record=:n", {{"n", Variant(b_)}}), 1);
  EXPECT_EQ(LedgerRows(jv2_), 2);
  // 200.00 for A1 and 300.00 for B: the restored rows have their amounts as well as their number.
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where tranrecno=:n", {{"n", Variant(jv2_)}}),
            Currency::FromInt(500));
  // The open table shows what is stored, not what the rolled-back cancel computed.
  EXPECT_TRUE(table.Active());
  // The re-read after the rollback must keep the caller's place on A1 and show the stored addcost
  // of 200.00, not the 0.00 worked out before the failure.
  EXPECT_EQ(table.tblAssetrecord->AsInteger(), a1_);
  EXPECT_DOUBLE_EQ(table.tblAssetaddcost->AsFloat(), 200.00);
  table.Close();

  Cancel(jv2_);  // once the row is free the cancel goes through
  EXPECT_EQ(Figures(a1_), before_);
}

// The manager's own form: the shared browse qryGltran, a status bar and a progress gauge.
class GlValidateBrowseTest : public GlValidateTest {
 protected:
  // What the user would see at one moment of the walk. A copy is taken at each scroll of the
  // browse, because the walk puts all of it back before it returns.
  struct TSeen {
    std::string Status;
    int64_t Position, Max;
    TCursor Cursor;
    bool ControlsOff;
  };

  void SetUp() override {
    GlValidateTest::SetUp();
    // There are two panels so that the tests can tell that the walk writes to the first one and
    // leaves the second alone.
    bar_.SetPanels({{"Ready", 200}, {"14/12/2026", 80}});
    const std::vector<TLine> lines = {{"BANK", 10000, 0, 0, 0}, {"SALES", 0, 10000, 0, 0}};
    first_ = AddVoucher("JV1", 10000, lines);
    second_ = AddVoucher("JV2", 10000, {});  // no lines
    third_ = AddVoucher("JV3", 10000, lines);
    Exec("update gltran set cancelled=True, valerror='OLD' where record=:n", {{"n", Variant(third_)}});
    // All three vouchers go into batch 1, which the two range parameters of the shared query
    // select below.
    Exec("update gltran set batchrecno=1");
    TTabraQuery* browse = FindSharedQuery("qryGltran");
    ASSERT_NE(browse, nullptr);
    browse_ = browse;
    browse_->Close();
    browse_->ParamByName("nBatchrecno1")->SetAsInteger(1);
    browse_->ParamByName("nBatchrecno2")->SetAsInteger(1);
    browse_->Open();
    ASSERT_EQ(browse_->RecordCount(), 3);
    browse_->Next();  // the user stands on the second row
    // The record is read from the browse and not assumed to be second_, since the order of the
    // shared query's rows is not set here.
    standingOn_ = browse_->FieldByName("record")->AsInteger();
    // Hooked up only after the browse has been placed, so that seen_ starts with the walk's own
    // first move.
    browse_->AfterScroll = [this](TDataSet& ds) {
      seen_.push_back({bar_.Panel(0).Text, gauge_.Position(), gauge_.Max(),
                       Application().Cursor(), ds.ControlsDisabled()});
    };
  }
  void TearDown() override {
    // The handler captures this fixture, while the query is shared and is not owned by it. It is
    // removed before Close so that no later scroll can call into a destroyed test.
    browse_->AfterScroll = nullptr;
    browse_->Close();
    GlValidateTest::TearDown();
  }
  // Everything the walk takes over is back.
  void ExpectPutBack() {
    // With progress shown, panel 0 ends up empty; its earlier "Ready" does not come back.
    EXPECT_EQ(bar_.Panel(0).Text, "");
    EXPECT_EQ(bar_.Panel(1).Text, "14/12/2026");
    EXPECT_EQ(gauge_.Position(), 0);
    EXPECT_EQ(gauge_.Max(), 100);
    EXPECT_EQ(browse_->FieldByName("record")->AsInteger(), standingOn_);
    EXPECT_FALSE(browse_->ControlsDisabled());
    EXPECT_EQ(Application().Cursor(), TCursor::Default);
  }
  // Reads the browse's own row to show that it carries the verdict without a reopen. Locate moves
  // the browse and so can add to seen_, which means the recorded moves must be checked first.
  std::string BrowseVerdict(int32_t rec) {
    EXPECT_TRUE(browse_->Locate("record", Variant(rec), {}));
    return browse_->FieldByName("valerror")->AsString();
  }

  // Declared before the bar and the gauge because both are constructed with its address; it is
  // then also destroyed after them.
  TForm form_{"frmGltran"};
  TStatusBar bar_{&form_, "stbMain"};
  TProgressBar gauge_{&form_, "prgValidate"};
  TTabraQuery* browse_ = nullptr;
  int32_t first_ = 0, second_ = 0, third_ = 0, standingOn_ = 0;
  std::vector<TSeen> seen_;
};

TEST_F(GlValidateBrowseTest, TheWalkShowsItsProgressAndPutsBrowseGaugeStatusAndCursorBack) {
  EXPECT_EQ(ValidateGlTransaction(&bar_, &gauge_, true, "gltran"), 1);
  ExpectPutBack();
  // First, then two moves on (a cancelled row still counts on the gauge); the last scroll is
  // the return to the user's row, after the status and gauge were reset.
  ASSERT_EQ(seen_.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen_[i].Status, "Validating...");
    // The gauge counts finished rows: it shows 0 on reaching the first row and 2 on reaching the
    // third, out of 3.
    EXPECT_EQ(seen_[i].Position, static_cast<int64_t>(i));
    EXPECT_EQ(seen_[i].Max, 3);
    EXPECT_EQ(seen_[i].Cursor, TCursor::HourGlass);
    EXPECT_TRUE(seen_[i].ControlsOff);
  }
  EXPECT_EQ(seen_[3].Status, "");
  EXPECT_EQ(seen_[3].Max, 100);
  // The grid shows the verdicts without a reopen.
  EXPECT_EQ(BrowseVerdict(second_), "No details found");
  EXPECT_EQ(BrowseVerdict(first_), "");
  EXPECT_EQ(BrowseVerdict(third_), "OLD");
  EXPECT_EQ(Verdict(second_), "No details found");
}

TEST_F(GlValidateBrowseTest, WithoutProgressTheStatusBarAndCursorAreLeftAlone) {
  EXPECT_EQ(ValidateGlTransaction(&bar_, &gauge_, false, "gltran"), 1);
  // The text is untouched, while a run with progress would have left the panel empty. The gauge
  // passed in must still end with its maximum of 100.
  EXPECT_EQ(bar_.Panel(0).Text, "Ready");
  EXPECT_EQ(gauge_.Max(), 100);
  for (const TSeen& s : seen_) EXPECT_EQ(s.Cursor, TCursor::Default);
  EXPECT_EQ(browse_->FieldByName("record")->AsInteger(), standingOn_);

  // A status bar without panels has nowhere to show the walk; the walk still runs.
  TStatusBar bare(&form_, "stbBare");
  EXPECT_EQ(ValidateGlTransaction(&bare, nullptr, true, "gltran"), 1);
  EXPECT_EQ(Application().Cursor(), TCursor::Default);
}

TEST_F(GlValidateBrowseTest, AnErrorDuringTheWalkStillPutsEverythingBack) {
  {
    // Writing the second voucher's verdict fails: another workstation holds its row.
    THeldRow held(Company().DataDir(), "gltran", second_);
    // The first voucher has been dealt with by then, so the error strikes in mid-walk, with the
    // hourglass showing, the controls off and the gauge under way. ExpectPutBack then makes the
    // same demands as after a normal run.
    ExpectRecordLocked([&] { ValidateGlTransaction(&bar_, &gauge_, true, "gltran"); });
  }
  ExpectPutBack();
  EXPECT_EQ(Verdict(first_), "");
}

}  // namespace
}  // namespace tb
