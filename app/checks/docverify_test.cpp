// Document verification on a real company: a sound invoice passes, and each fault a user can
// leave in a saved document gives its one message, its counter and its `valerror` row.
#include "app/checks/docverify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/checks/testing/checkstest.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using testing_posting::IntOf;

using testing_checks::Exec;
using testing_checks::TextOf;

class DocVerifyTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    CustomerVariantB = false;
    Exec("delete from glac");
    Exec("insert into glac (glcode, gltype) values ('500-000', 'PL')");
    Exec("insert into glac (glcode, gltype) values ('300-000', 'DL')");
    Exec("insert into glac (glcode, gltype) values ('400-000', 'CL')");
    salesGl_ = IntOf("select record from glac where glcode='500-000'");
    dl_ = IntOf("select record from glac where glcode='300-000'");
    cl_ = IntOf("select record from glac where glcode='400-000'");
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG''S TRADING')");
    debtor_ = IntOf("select record from ardata where arpcode='D001'");
    Exec("insert into paytype (code, name) values ('CASH', 'Cash')");
    pay_ = IntOf("select record from paytype where code='CASH'");
    Exec("insert into sp (code, name) values ('S1', 'Salesman')");
    sp_ = IntOf("select record from sp where code='S1'");
    item_ = testing_posting::AddItem("ITEM1", testing_posting::Cents(10000));
    bangItem_ = testing_posting::AddItem("!NOTE");
  }
  void TearDown() override {
    CustomerVariantB = false;
    TCompanyTest::TearDown();
  }

  // A sound invoice of 100.00 (lines 60.00 and 40.00) in batch 0; its record.
  int32_t AddInvoice(const std::string& number, int32_t batch = 0) {
    Exec("insert into sales (arprecno, invno, date, payrecno, sprecno, shiprecno, ctrlrecno, "
        "grossamt, discamt, discprct, cdiscamt, taxamt, htaxamt, netamt, roundamt, cancelled, "
        "qtrecno, batchrecno, valerror) values (:d, :no, :dt, :p, :s, 0, :c, 100.00, 0, 0, 0, 0, "
        "0, 100.00, 0, False, 0, :b, 'OLD')",
        {{"d", Variant(debtor_)}, {"no", Variant(number)},
         {"dt", Variant::FromDate(EncodeDate(2026, 3, 15))}, {"p", Variant(pay_)},
         {"s", Variant(sp_)}, {"c", Variant(dl_)}, {"b", Variant(batch)}});
    const int32_t rec =
        IntOf("select max(record) from sales where invno=:no", {{"no", Variant(number)}});
    AddLine(rec, item_, "60.00");
    AddLine(rec, item_, "40.00");
    return rec;
  }
  void AddLine(int32_t invoice, int32_t item, const std::string& amount) {
    Exec("insert into salesdet (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, unitp, "
        "grossamt, discamt, discprct, cdiscamt, taxrecno, taxamt, total) values (:i, :s, :g, "
        "'Widget', 'Blue widget', 1, " + amount + ", " + amount + ", 0, 0, 0, 0, 0, " + amount +
            ")",
        {{"i", Variant(invoice)}, {"s", Variant(item)}, {"g", Variant(salesGl_)}});
  }

  // VerifyDocument over the invoice as the transaction manager runs it; the counter's growth.
  int32_t Verify(int32_t invoice) {
    auto party = NewQuery();
    SetQuerySql(*party, "select record, arpcode from ardata");
    party->Open();
    auto header = NewQuery();
    SetQuerySql(*header, "select * from sales where record=:n", {{"n", Variant(invoice)}});
    header->Open();
    int32_t errors = 0;
    VerifyDocument(*party, *header, errors, "invoice", TDocKind::Invoice, true);
    return errors;
  }
  std::string Verdict(int32_t invoice) {
    return TextOf("select valerror from sales where record=:n", {{"n", Variant(invoice)}});
  }
  int32_t ErrorRows(int32_t invoice) {
    return IntOf("select count(*) from valerror where tranrecno=:n", {{"n", Variant(invoice)}});
  }

  int32_t salesGl_ = 0, dl_ = 0, cl_ = 0, debtor_ = 0, pay_ = 0, sp_ = 0, item_ = 0,
          bangItem_ = 0;
};

struct TCase {
  const char* Fault;
  const char* Change;  // statements run on the invoice (":n" its record), ';'-free
  const char* Change2;
  const char* Message;
  int32_t Counter;
  int32_t Rows;  // `valerror` rows written
};

TEST_F(DocVerifyTest, EachFaultOfAnInvoiceGivesItsMessageCounterAndRow) {
  const TCase cases[] = {
      {"none", "", "", "", 0, 0},
      {"empty number and invalid debtor", "update sales set invno='', arprecno=9999 where record=:n",
       "", "Debtor's code is not valid", 1, 1},
      {"empty number", "update sales set invno='' where record=:n", "", "Invoice number is blank",
       1, 1},
      {"control account of the creditors' type", "update sales set ctrlrecno=CL where record=:n",
       "", "Debtors' control code is not the DL type", 1, 1},
      {"negative net", "update sales set netamt=-1 where record=:n", "",
       "Invoice amount is negative", 1, 1},
      {"payment type missing", "update sales set payrecno=9999 where record=:n", "",
       "Payment type is not valid", 1, 1},
      {"ship-to of another debtor", "update sales set shiprecno=9999 where record=:n", "",
       "Ship-to code is not valid", 1, 1},
      {"two failing lines of three", "update salesdet set qty=0 where salerecno=:n",
       "insert into salesdet (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, unitp, "
       "grossamt, discamt, discprct, cdiscamt, taxrecno, taxamt, total) values (:n, ITEM, SGL, "
       "'Widget', 'Blue', 1, 0, 0, 0, 0, 0, 0, 0, 0)",
       "Errors found in body section", 3, 1},
      {"gross of the lines 100.10", "update salesdet set grossamt=40.10 where salerecno=:n and "
       "grossamt=40.00", "", "Summed gross amount in detail does not match the header amount", 1,
       0},
      {"net minus the computed discount", "update sales set discprct=10, cdiscamt=12.00, "
       "netamt=88.00 where record=:n", "", "", 0, 0},
      {"net that ignores the computed discount", "update sales set discprct=10, cdiscamt=12.00 "
       "where record=:n", "", "Net amount is not correct", 1, 0},
      {"line posted to a control account", "update salesdet set glrecno=DL where salerecno=:n",
       "", "Errors found in body section", 3, 1},
      {"'!' line with a negative unit price", "update salesdet set stkrecno=BANG, unitp=-5 "
       "where salerecno=:n", "", "", 0, 0},
      {"no lines", "delete from salesdet where salerecno=:n", "", "No sales details found", 1, 1},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fault);
    const int32_t rec = AddInvoice("INV" + std::to_string(++n));
    for (std::string change : {std::string(c.Change), std::string(c.Change2)}) {
      if (change.empty()) continue;
      for (auto [name, value] : {std::pair<std::string, int32_t>{"=CL", cl_}, {"=DL", dl_}}) {
        if (auto at = change.find(name); at != std::string::npos) {
          change.replace(at, name.size(), "=" + std::to_string(value));
        }
      }
      for (auto [name, value] : {std::pair<std::string, int32_t>{"ITEM", item_}, {"SGL", salesGl_},
                                 {"BANG", bangItem_}}) {
        if (auto at = change.find(name); at != std::string::npos) {
          change.replace(at, name.size(), std::to_string(value));
        }
      }
      Exec(change, {{"n", Variant(rec)}});
    }
    EXPECT_EQ(Verify(rec), c.Counter);
    // The document's column holds 50 bytes; the `valerror` row the whole message.
    EXPECT_EQ(Verdict(rec), std::string(c.Message).substr(0, 50));
    EXPECT_EQ(ErrorRows(rec), c.Rows);
  }
  EXPECT_EQ(TextOf("select errmsg from valerror where errmsg like 'Debtor%'"),
            "Debtor's code is not valid");  // the apostrophe stored intact
}

TEST_F(DocVerifyTest, FailingLinesKeepTheirOwnMessagesAndPassingLinesAreCleared) {
  const int32_t rec = AddInvoice("INV1");
  Exec("update salesdet set valerror='OLD' where salerecno=:n", {{"n", Variant(rec)}});
  Exec("update salesdet set unitp=-1 where salerecno=:n and grossamt=60.00", {{"n", Variant(rec)}});
  EXPECT_EQ(Verify(rec), 2);
  EXPECT_EQ(TextOf("select valerror from salesdet where salerecno=:n and grossamt=60.00",
                   {{"n", Variant(rec)}}),
            "Unit price in detail section is negative");
  EXPECT_EQ(TextOf("select valerror from salesdet where salerecno=:n and grossamt=40.00",
                   {{"n", Variant(rec)}}),
            "");
}

TEST_F(DocVerifyTest, CancelledOrPlaceholderDocumentsAreLeftAlone) {
  const int32_t cancelled = AddInvoice("INV1");
  Exec("update sales set cancelled=True, arprecno=9999 where record=:n", {{"n", Variant(cancelled)}});
  const int32_t placeholder = AddInvoice("!?");
  Exec("update sales set arprecno=9999 where record=:n", {{"n", Variant(placeholder)}});
  for (int32_t rec : {cancelled, placeholder}) {
    EXPECT_EQ(Verify(rec), 0);
    EXPECT_EQ(Verdict(rec), "OLD");
    EXPECT_EQ(ErrorRows(rec), 0);
  }
}

// The rebuild's variant: table objects edited in place, and the batch's date range.
class DocVerifyRebuildTest : public DocVerifyTest {
 protected:
  int32_t VerifyOnRebuild(int32_t invoice, const std::string& kindText) {
    TTabraTable party, header, lines;
    for (auto [table, name] : {std::pair<TTabraTable*, const char*>{&party, "ardata"},
                               {&header, "sales"}, {&lines, "salesdet"}}) {
      table->SetDatabaseName("MyData");
      table->SetTableName(name);
      table->Open();
    }
    EXPECT_TRUE(header.Locate("record", Variant(invoice), {}));
    int32_t errors = 0;
    VerifyDocumentOnRebuild(party, header, lines, errors, kindText, TDocKind::Invoice, true);
    EXPECT_EQ(lines.IndexName(), "");
    return errors;
  }
  int32_t AddBatch() {
    Exec("insert into batch (batchid, startdate, enddate) values ('B1', :a, :b)",
        {{"a", Variant::FromDate(EncodeDate(2026, 1, 1))},
         {"b", Variant::FromDate(EncodeDate(2026, 1, 31))}});
    return IntOf("select record from batch where batchid='B1'");
  }
};

TEST_F(DocVerifyRebuildTest, DateOutsideTheBatchFailsUnlessTheCompanyVariantIsSet) {
  const int32_t batch = AddBatch();
  const int32_t outside = AddInvoice("INV1", batch);
  EXPECT_EQ(VerifyOnRebuild(outside, "debtors' invoice"), 1);
  EXPECT_EQ(Verdict(outside), "Date is not within the allowed batch dates");
  EXPECT_EQ(ErrorRows(outside), 1);

  CustomerVariantB = true;
  EXPECT_EQ(VerifyOnRebuild(outside, "debtors' invoice"), 0);
  EXPECT_EQ(Verdict(outside), "");
}

TEST_F(DocVerifyRebuildTest, TheTransactionManagerNeverChecksBatchDates) {
  const int32_t outside = AddInvoice("INV1", AddBatch());
  EXPECT_EQ(Verify(outside), 0);
  EXPECT_EQ(Verdict(outside), "");
}

TEST_F(DocVerifyRebuildTest, LinesAreWalkedThroughTheTableAndMessagesUseTheRebuildsKindText) {
  const int32_t rec = AddInvoice("INV1");
  const int32_t other = AddInvoice("INV2");  // its lines must keep their verdicts
  Exec("update salesdet set valerror='KEEP' where salerecno=:n", {{"n", Variant(other)}});
  Exec("update salesdet set qty=-1 where salerecno=:n", {{"n", Variant(rec)}});
  EXPECT_EQ(VerifyOnRebuild(rec, "debtors' invoice"), 3);
  EXPECT_EQ(Verdict(rec), "Errors found in body section");
  EXPECT_EQ(IntOf("select count(*) from salesdet where valerror='Quantity in detail section is "
                  "zero or negative'"),
            2);
  EXPECT_EQ(IntOf("select count(*) from salesdet where valerror='KEEP'"), 2);

  const int32_t negative = AddInvoice("INV3");
  Exec("update sales set netamt=-5 where record=:n", {{"n", Variant(negative)}});
  EXPECT_EQ(VerifyOnRebuild(negative, "debtors' invoice"), 1);
  EXPECT_EQ(Verdict(negative), "Debtors' Invoice amount is negative");
}

}  // namespace
}  // namespace tb
