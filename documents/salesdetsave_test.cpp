/*
 * Saves documents through SaveSalesDocument and reads the database back to check rows, balances,
 * quantities, numbers and refusals. A test usually builds its lines, has DocumentOf make the
 * input, saves it and queries the ledgers. To save the same document again it switches the input
 * to Changing and gives it the record returned by the first save, plus the number if that was
 * drawn. Lines or discounts altered after DocumentOf need a Retotal before the save. The last test
 * does the same for warranty bills, whose header row must exist beforehand.
 */
#include "documents/salesdetsave.h"

#include <gtest/gtest.h>

#include "documents/testing/saleworld.h"

namespace tb::documents {
namespace {

using testing_documents::Money;
using Id = TDocKindId;

class SalesdetSaveTest : public testing_documents::TSaleWorldTest {
 protected:
  // One line: 2 x 50.00 of the first item, GST 6.00 when taxed: net 106.00.
  TSaleWorldTest::TLineSpec Line(int32_t account, int32_t taxCode, const std::string& invoiceRef = "") {
    TLineSpec s;
    // The item is fixed, so the tests read the effect on stock from items_[0].
    s.Item = items_[0];
    s.Account = account;
    s.Qty = Currency::FromInt(2);
    s.UnitPrice = Currency::FromInt(50);
    s.TaxCode = taxCode;
    s.InvoiceRef = invoiceRef;
    return s;
  }
  // Every row of the three ledgers of a document, as text, for comparing two saves.
  std::vector<std::string> RowsOf(const std::string& trantype, int32_t record) {
    // The text leaves out the rows' own record numbers, so a second save that writes new rows with
    // the same contents still compares equal.
    std::vector<std::string> rows;
    const TSqlArgs args = {{"cType", Variant(trantype)}, {"nRec", Variant(record)}};
    // Each query sorts its rows, since SQL promises no order without it and two equal sets could
    // otherwise compare as different.
    for (const std::string& sql :
         {std::string("select glrecno, debit, credit, taxdebit, taxrecno, tranno, batchrecno from gledger where "
                      "trantype=:cType and tranrecno=:nRec order by glrecno, debit, credit"),
          std::string("select arprecno, invref, debit, taxdebit from arledger where trantype=:cType and tranrecno=:nRec "
                      "order by invref, debit"),
          // Which row of an invoice's group carries what is left is not fixed; the sum is.
          std::string("select invref, sum(\"left\") from arledger where trantype=:cType or tranrecno=:nRec group by "
                      "invref order by invref"),
          std::string("select arprecno, invref, debit, taxdebit from apledger where trantype=:cType and "
                      "tranrecno=:nRec order by invref, debit"),
          std::string("select stkrecno, qty, netamt, ref from stokmove where trantype=:cType and tranrecno=:nRec "
                      "order by stkrecno, qty")}) {
      auto q = NewQuery();
      SetQuerySql(*q, sql, args);
      q->Open();
      for (; !q->Eof(); q->Next()) {
        std::string row;
        // The bar after each field keeps neighbours apart: 1 and 23 give "1|23|", while 12 and 3
        // give "12|3|".
        for (int i = 0; i < q->FieldCount(); ++i) row += q->Fields()[i]->AsString() + "|";
        rows.push_back(row);
      }
    }
    return rows;
  }
};

// What each kind posts, by balances: the party's ledger, the control (or cash) account, the line
// account, the tax account and the item's quantity, and that every row carries the kind's
// trantype, the header's record and its batch.
TEST_F(SalesdetSaveTest, EachKindPostsItsRowsOfThePostingTable) {
  // Accounts and tax codes are given as pointers to fixture members and resolved with this->*. A
  // null ControlAccount makes the test expect an empty general ledger, and Control is then not
  // read. A null PartyBalance skips the balance check, while PartyRows is still compared.
  struct TCase {
    Id Kind;
    bool Cash, Do4Supp;
    const char* Party;
    int32_t TSaleWorldTest::*LineAccount;
    int32_t TSaleWorldTest::*TaxCode;
    int32_t TSaleWorldTest::*ControlAccount;  // nullptr: no general-ledger rows
    int32_t TSaleWorldTest::*TaxAccount;
    const char* PartyBalance;  // signed sum of the party's rows; nullptr: none
    int PartyRows;
    const char* Control;  // signed balance of the control or cash account
    int QtyDelta;
    const char* Trantype;
  };
  using W = TSaleWorldTest;
  // The amounts follow from one taxed line, 100.00 plus 6.00 GST. A debtors' invoice gives the
  // party and the control account 106.00 and takes 2 from stock; in cash the same amount goes to
  // the cash account and the party gets no row. A creditors' invoice has the opposite signs. With
  // Do4Supp just the stock moves.
  const TCase cases[] = {
      {Id::DebtorInvoice, false, false, "D001", &W::sales_, &W::sr_, &W::drCtrl_, &W::gstOut_, "106.00", 1, "106.00", -2, "INV"},
      {Id::DebtorInvoice, true, false, "D001", &W::sales_, &W::sr_, &W::cash_, &W::gstOut_, nullptr, 0, "106.00", -2, "INV"},
      {Id::DebtorInvoice, false, true, "D001", &W::sales_, &W::sr_, nullptr, nullptr, nullptr, 0, "0", -2, "INV"},
      {Id::DebtorDebit, false, false, "D001", &W::sales_, &W::sr_, &W::drCtrl_, &W::gstOut_, "106.00", 1, "106.00", -2, "ARDN"},
      {Id::DebtorCredit, false, false, "D001", &W::sales_, &W::sr_, &W::drCtrl_, &W::gstOut_, "-106.00", 1, "-106.00", 2, "ARCN"},
      {Id::CreditorInvoice, false, false, "C001", &W::purchases_, &W::tx_, &W::crCtrl_, &W::gstIn_, "-106.00", 1, "-106.00", 2, "APINV"},
      {Id::CreditorInvoice, true, false, "C001", &W::purchases_, &W::tx_, &W::cashPur_, &W::gstIn_, nullptr, 0, "-106.00", 2, "APINV"},
      {Id::CreditorCredit, false, false, "C001", &W::purchases_, &W::tx_, &W::crCtrl_, &W::gstIn_, "-106.00", 1, "-106.00", 2, "APCN"},
      {Id::CreditorDebit, false, false, "C001", &W::purchases_, &W::tx_, &W::crCtrl_, &W::gstIn_, "106.00", 1, "106.00", -2, "APDN"},
      {Id::Consignment, false, false, "D001", &W::sales_, &W::sr_, nullptr, nullptr, nullptr, 0, "0", -2, "CSN"},
      {Id::Quotation, false, false, "D001", &W::sales_, &W::sr_, nullptr, nullptr, nullptr, 0, "0", 0, ""},
      {Id::PurchaseOrder, false, false, "C001", &W::purchases_, &W::tx_, nullptr, nullptr, nullptr, 0, "0", 0, ""},
  };
  for (const TCase& c : cases) {
    const TDocKindRow& kind = DocKind(c.Kind);
    SCOPED_TRACE(std::string(kind.EntryTitle) + (c.Cash ? " cash" : "") + (c.Do4Supp ? " D/O" : ""));
    // The checks below count whole tables and expect 100 plus the case's own change on hand, so
    // what the previous case posted has to go first. Headers and lines stay, which is why those
    // are counted by record.
    Run("delete from gledger; delete from arledger; delete from apledger; delete from stokmove; "
        "update stokdat set qtyonhand=100");
    // These two kinds get a number from the test instead of a blank one. The case's index makes it
    // unique, for example "SUP-5" and "SUP-6" for the two creditors' invoices, as earlier headers
    // are still stored.
    const bool typed = c.Kind == Id::CreditorInvoice || c.Kind == Id::CreditorCredit;
    TSalesdetSaveInput in = DocumentOf(c.Kind, c.Party, {Line(this->*c.LineAccount, this->*c.TaxCode, "INV9")},
                                       typed ? "SUP-" + std::to_string(&c - cases) : "");
    in.Header.CashSale = c.Cash;
    in.Header.Do4Supp = c.Do4Supp;
    const TSalesdetSaveResult saved = SaveSalesDocument(in);
    EXPECT_GT(saved.Record, 0);
    EXPECT_EQ(Int("select count(*) from " + std::string(kind.HeaderTable) + " where record=:n",
                  {{"n", Variant(saved.Record)}}), 1);
    EXPECT_EQ(Int("select count(*) from " + std::string(kind.LineTable) + " where salerecno=:n",
                  {{"n", Variant(saved.Record)}}), 1);
    const bool debtors = kind.DebtorSide;
    const int32_t party = debtors ? Debtor(c.Party) : Creditor(c.Party);
    const std::string ledger = debtors ? "arledger" : "apledger";
    EXPECT_EQ(Rows(ledger), c.PartyRows);
    // The other side's ledger must stay empty, which catches a posting to the wrong one of the
    // two.
    EXPECT_EQ(Rows(debtors ? "apledger" : "arledger"), 0);
    if (c.PartyBalance) EXPECT_EQ(PartyBalance(debtors, party), Money(c.PartyBalance));
    EXPECT_EQ(GlTotal(), Currency{});
    if (c.ControlAccount) {
      EXPECT_EQ(GlBalance(this->*c.ControlAccount), Money(c.Control));
      // The line account takes the amount before GST, the tax account the GST, opposite the control row.
      const Currency sign = Money(c.Control) > Currency{} ? Currency::FromInt(-1) : Currency::FromInt(1);
      EXPECT_EQ(GlBalance(this->*c.LineAccount), Money("100.00") * sign);
      EXPECT_EQ(GlBalance(this->*c.TaxAccount), Money("6.00") * sign);
      EXPECT_EQ(Rows("gledger"), 3);
    } else {
      EXPECT_EQ(Rows("gledger"), 0);
    }
    EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100 + c.QtyDelta));
    EXPECT_EQ(Rows("stokmove"), c.QtyDelta == 0 ? 0 : 1);
    // Every row is the document's: its trantype, record and batch.
    const int32_t batch = c.Kind == Id::Quotation || c.Kind == Id::PurchaseOrder ? 0 : Batch(kind);
    // The c_str call gives the list a single element type, const char*, without which it would not
    // compile.
    for (const std::string table : {"gledger", ledger.c_str(), "stokmove"}) {
      // Counts the rows that differ in any of the three columns, so one stray row among good ones
      // is enough to fail.
      EXPECT_EQ(Int("select count(*) from " + table +
                        " where trantype<>:cType or tranrecno<>:nRec or batchrecno<>:nBatch",
                    {{"cType", Variant(std::string(c.Trantype))}, {"nRec", Variant(saved.Record)},
                     {"nBatch", Variant(batch)}}),
                0)
          << table;
    }
    if (c.Kind == Id::DebtorInvoice && !c.Cash && !c.Do4Supp) {
      EXPECT_EQ(Sum("select taxdebit from arledger"), Money("6.00"));
      // The line was given "INV9" as its reference, yet the invoice's own party row has to carry
      // the invoice's own number.
      EXPECT_EQ(Text("select invref from arledger"), saved.Number);
    }
  }
}

TEST_F(SalesdetSaveTest, LineDiscountsGoToTheDiscountAccountUnlessSalesArePostedNet) {
  // Both runs charge the customer 90.40 and differ just in how the discount is shown. With the
  // setting off, sales take the full 100.00 and the discount account 10.00 + 5.00 = 15.00. With it
  // on, sales take 90.00 and just the header's 5.00 remains as discount.
  for (bool net : {false, true}) {
    SCOPED_TRACE(net ? "postnetsales on" : "postnetsales off");
    Run("delete from gledger; delete from arledger; delete from stokmove");
    Run("update prefer set postnetsales=:l", {{"l", Variant(net)}});
    TLineSpec line = Line(sales_, sr_);
    // The GST is worked on the discounted line, 6% of 90.00, and the header discount does not
    // lower it.
    line.DiscPercent = Currency::FromInt(10);  // 100.00 less 10.00, GST 5.40
    TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {line});
    // The discount stands in two places of the input, and both must be set before Retotal works
    // out the net amount.
    in.HeaderDiscount = Money("5.00");
    in.Header.DiscountAmount = Money("5.00");
    Retotal(in);  // 90.00 - 5.00 + 5.40 = 90.40
    SaveSalesDocument(in);
    EXPECT_EQ(GlBalance(drCtrl_), Money("90.40"));
    EXPECT_EQ(GlBalance(sales_), net ? Money("-90.00") : Money("-100.00"));
    EXPECT_EQ(GlBalance(discAllowed_), net ? Money("5.00") : Money("15.00"));
    EXPECT_EQ(GlBalance(gstOut_), Money("-5.40"));
    EXPECT_EQ(GlTotal(), Currency{});
    EXPECT_EQ(PartyBalance(true, Debtor("D001")), Money("90.40"));
  }
}

TEST_F(SalesdetSaveTest, ANegativeTaxSumGoesToTheOtherSide) {
  TLineSpec back = Line(sales_, sr_);
  back.Qty = Currency::FromInt(-1);  // -50.00, GST -3.00
  TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {Line(otherSales_, 0), back});
  // 100.00 + (-53.00) = 47.00
  SaveSalesDocument(in);
  EXPECT_EQ(GlBalance(gstOut_), Money("3.00"));
  // The balance alone would also be 3.00 if the tax stood as a negative credit; summing the debit
  // column shows which side it was written to.
  EXPECT_EQ(Sum("select debit from gledger where glrecno=:n", {{"n", Variant(gstOut_)}}), Money("3.00"));
  EXPECT_EQ(GlBalance(sales_), Money("50.00"));  // a negative line amount keeps its side
  // The accounts close as 47.00 + 3.00 + 50.00 - 100.00 = 0, the last being the untaxed line on
  // otherSales_.
  EXPECT_EQ(GlBalance(drCtrl_), Money("47.00"));
  EXPECT_EQ(GlTotal(), Currency{});
}

TEST_F(SalesdetSaveTest, ABlankNumberIsDrawnSkippingNumbersAlreadyHeld) {
  Run("update prefer set invprefix='INV', nextinvno=7, invlpad=5");
  TSalesdetSaveResult first = SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)}));
  // The number is the prefix followed by the counter padded to five digits, so 7 becomes "00007".
  EXPECT_EQ(first.Number, "INV00007");
  EXPECT_TRUE(first.NumberAssigned);
  EXPECT_EQ(NumberAssignedText(Id::DebtorInvoice), "Invoice number successfully assigned");
  // The save also leaves the new record in the settings block as the selected one.
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), first.Record);

  // A lower-case prefix meets a stored upper-case number: the number is drawn again.
  Run("update prefer set invprefix='inv', nextinvno=7");
  TSalesdetSaveResult second = SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)}));
  // The counter was set back to 7, so "inv00007" is drawn first. It equals the stored "INV00007"
  // when case is ignored, and the next number, 8, is taken.
  EXPECT_EQ(second.Number, "inv00008");
  // Both the skipped 7 and the used 8 have been consumed, which leaves the counter at 9.
  EXPECT_EQ(Int("select nextinvno from prefer"), 9);
  EXPECT_EQ(NumberAssignedText(Id::DebtorCredit), "Credit note number successfully assigned");
}

TEST_F(SalesdetSaveTest, AFailureInsideTheSaveLeavesNothing) {
  Run("update prefer set nextinvno=7");
  TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)});
  // The hook throws after the number has been drawn, so the failure comes when the counter has
  // already moved.
  in.FailAfterNumbering = [] { throw std::runtime_error("injected"); };
  // The first matching handler wins, so the one for ERefusal stands before the more general
  // std::runtime_error; a refusal is then reported as such.
  try {
    SaveSalesDocument(in);
    FAIL() << "saved";
  } catch (const ERefusal&) {
    FAIL() << "a failure is no refusal";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "injected") << "the failure passes on for the form's one save path";
  }
  for (const char* t : {"sales", "salesdet", "arledger", "gledger", "stokmove"}) EXPECT_EQ(Rows(t), 0) << t;
  // The counter is back at 7, so drawing the number is undone together with the rows and no number
  // is lost.
  EXPECT_EQ(Int("select nextinvno from prefer"), 7);
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100));
}

TEST_F(SalesdetSaveTest, SavingTheSameDocumentTwiceLeavesTheSameRows) {
  for (Id id : {Id::DebtorInvoice, Id::DebtorCredit, Id::CreditorInvoice, Id::CreditorDebit, Id::Consignment}) {
    const TDocKindRow& kind = DocKind(id);
    SCOPED_TRACE(std::string(kind.EntryTitle));
    const bool debtors = kind.DebtorSide;
    // Two lines of the same item and the same invoice reference, one taxed and one not, make rows
    // that could be merged, doubled or dropped by a second save.
    TSalesdetSaveInput in = DocumentOf(id, debtors ? "D001" : "C001",
                                       {Line(sales_, debtors ? sr_ : tx_, "INV9"), Line(otherSales_, 0, "INV9")},
                                       id == Id::CreditorInvoice ? "SUP-1" : "");
    const TSalesdetSaveResult saved = SaveSalesDocument(in);
    const std::vector<std::string> once = RowsOf(std::string(kind.TranType), saved.Record);
    // Stock is not reset between the kinds, so the quantity is compared with the one after the
    // first save and not with a fixed figure. For the debtors' invoice, 100 less two lines of 2 is
    // 96, and a second posting on top would give 92.
    const Currency qty = QtyOnHand(items_[0]);
    in.Mode = TSalesdetMode::Changing;
    in.Record = saved.Record;
    // For the kinds saved with a blank number, the input must now carry the drawn one, so that the
    // change keeps the document's number.
    in.Header.Number = saved.Number;
    SaveSalesDocument(in);
    EXPECT_EQ(RowsOf(std::string(kind.TranType), saved.Record), once);
    EXPECT_EQ(QtyOnHand(items_[0]), qty);
    // Two lines and not four: a change replaces the stored lines instead of adding to them.
    EXPECT_EQ(Int("select count(*) from " + std::string(kind.LineTable) + " where salerecno=:n",
                  {{"n", Variant(saved.Record)}}), 2);
    EXPECT_EQ(GlTotal(), Currency{});
  }
}

TEST_F(SalesdetSaveTest, ACreatedInvoiceIsSavedWithoutPosting) {
  TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)}, "!?");
  // With this flag the number "!?" is kept as given, none is drawn, and neither the adding nor the
  // changing save posts to the ledgers.
  in.FromItemsToInvoice = true;
  const TSalesdetSaveResult saved = SaveSalesDocument(in);
  EXPECT_FALSE(saved.NumberAssigned);
  EXPECT_EQ(saved.Number, "!?");
  in.Mode = TSalesdetMode::Changing;
  in.Record = saved.Record;
  // Adds an untaxed 100.00 to the first 106.00, hence the 206.00 expected in the header at the
  // end.
  in.Lines.push_back(LineOf(Line(otherSales_, 0)));
  Retotal(in);
  SaveSalesDocument(in);
  EXPECT_EQ(Int("select count(*) from salesdet where salerecno=:n", {{"n", Variant(saved.Record)}}), 2);
  for (const char* t : {"arledger", "gledger", "stokmove"}) EXPECT_EQ(Rows(t), 0) << t;
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100));
  EXPECT_EQ(Sum("select netamt from sales"), Money("206.00"));
}

TEST_F(SalesdetSaveTest, ANumberAnotherDocumentHoldsRefusesTheSave) {
  SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)}, "INV0001"));
  try {
    // The number differs from the stored one by case alone and belongs to another debtor, so
    // uniqueness ignores case and spans parties.
    SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D002", {Line(sales_, sr_)}, "inv0001"));
    FAIL() << "saved";
  } catch (const ERefusal& e) {
    EXPECT_STREQ(e.what(), "Duplicate invoice number found");
    // Besides the message, the refusal names the field at fault, here the number.
    EXPECT_EQ(e.Fields, kSalesdetNumberField);
  }
  // One header, one party row and 106.00 in the control account are the first invoice's; the
  // refused one has added nothing.
  EXPECT_EQ(Rows("sales"), 1);
  EXPECT_EQ(Rows("arledger"), 1);
  EXPECT_EQ(GlBalance(drCtrl_), Money("106.00"));
}

TEST_F(SalesdetSaveTest, RefusalsBeforeTheTransaction) {
  TSalesdetSaveInput empty = DocumentOf(Id::DebtorCredit, "D001", {});
  // The inner handler checks the text and field and then throws again, so EXPECT_THROW also fails
  // when the save goes through without a refusal.
  EXPECT_THROW(
      {
        try {
          SaveSalesDocument(empty);
        } catch (const ERefusal& e) {
          EXPECT_STREQ(e.what(), "Credit note transaction cannot be saved if there are no details");
          EXPECT_EQ(e.Fields, kSalesdetLinesField);
          throw;
        }
      },
      ERefusal);
  TLineSpec back = Line(sales_, sr_);
  // The document comes to -50.00 and -3.00 GST, that is -53.00 in total.
  back.Qty = Currency::FromInt(-1);
  for (Id id : {Id::DebtorInvoice, Id::Consignment}) {
    try {
      SaveSalesDocument(DocumentOf(id, "D001", {back}));
      FAIL() << "saved";
    } catch (const ERefusal& e) {
      EXPECT_STREQ(e.what(), id == Id::Consignment ? "The consignment amount cannot be negative"
                                                   : "The invoice amount cannot be negative");
    }
  }
  EXPECT_EQ(Rows("sales") + Rows("consign") + Rows("arcn"), 0);
}

TEST_F(SalesdetSaveTest, TheSignerAndTheLinkedDocumentsAreFoundWithBoundValues) {
  // The doubled quote is SQL's way of writing one apostrophe, so the stored number is QT'1, the
  // same as set in the header below.
  Run("insert into quote (invno, arprecno) values ('QT''1', 1)");
  TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)});
  in.Header.Signer = "Ali O'Hara";
  // An apostrophe would end a quoted literal if the value were pasted into the statement, so
  // finding the right records shows that the lookups take it as plain data.
  in.Header.QuoteNo = "QT'1";
  const TSalesdetSaveResult saved = SaveSalesDocument(in);
  const TSqlArgs rec = {{"n", Variant(saved.Record)}};
  EXPECT_EQ(Int("select siguserrecno from sales where record=:n", rec), CurrentUserRecord);
  // The input gave just the quotation's number; its record was looked up during the save and
  // stored with the invoice.
  EXPECT_EQ(Int("select qtrecno from sales where record=:n", rec), Int("select record from quote"));
  EXPECT_EQ(Text("select qtno from sales where record=:n", rec), "QT'1");
}

// A note that used to settle one invoice and is changed to settle another gives the first its
// whole amount back.
TEST_F(SalesdetSaveTest, ChangingANoteRecomputesTheInvoicesItUsedToSettle) {
  SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)}, "INVA"));
  SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(sales_, sr_)}, "INVB"));
  TLineSpec part = Line(sales_, 0, "INVA");
  // One unit at 50.00 without tax settles part of the first invoice, leaving 106.00 - 50.00 =
  // 56.00.
  part.Qty = Currency::FromInt(1);  // 50.00
  TSalesdetSaveInput note = DocumentOf(Id::DebtorCredit, "D001", {part});
  const TSalesdetSaveResult saved = SaveSalesDocument(note);
  // Sums the whole group, since it is not fixed which of its rows carries the amount left.
  auto left = [&](const char* invref) {
    return Sum("select sum(\"left\") from arledger where invref=:c", {{"c", Variant(invref)}});
  };
  EXPECT_EQ(left("INVA"), Money("56.00"));
  note.Mode = TSalesdetMode::Changing;
  note.Record = saved.Record;
  note.Header.Number = saved.Number;
  // The note now has 100.00 against the second invoice and no line for the first. The save must
  // therefore also recompute invoices named by the old lines, or INVA would stay at 56.00.
  note.Lines = {LineOf(Line(sales_, 0, "INVB"))};
  note.Lines.back().Item = items_[1];
  Retotal(note);
  SaveSalesDocument(note);
  EXPECT_EQ(left("INVA"), Money("106.00"));
  EXPECT_EQ(left("INVB"), Money("6.00"));
  // Two invoices of 106.00 less the note's 100.00 make 112.00, and the control account has to
  // agree with the party.
  EXPECT_EQ(PartyBalance(true, Debtor("D001")), Money("112.00"));
  EXPECT_EQ(GlBalance(drCtrl_), Money("112.00"));
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

// A fixture of its own, without the Line helper, so its test fills in the line specification
// itself.
class SalesdetWarrantyTest : public testing_documents::TSaleWorldTest {};

// A warranty-claim bill posts as a debtors' invoice ("WCINV") once its number is assigned, and
// only rewrites its lines before.
TEST_F(SalesdetWarrantyTest, ABillPostsOnlyWithItsNumberAssigned) {
  // A bill is saved here as a change, so its header has to be in the table first.
  Run("insert into wcbill (invno, arprecno, invnoassigned) values ('WC1', 1, False)");
  const int32_t bill = Int("select record from wcbill");
  TLineSpec line;
  line.Item = items_[0];
  line.Account = sales_;
  line.Qty = Currency::FromInt(2);
  line.UnitPrice = Currency::FromInt(50);
  line.TaxCode = sr_;
  TSalesdetSaveInput in = DocumentOf(TDocKindId::Quotation, "D001", {line}, "WC1");
  // The flag outweighs the kind passed to DocumentOf: a quotation posts nothing, but this document
  // goes to the wcbill tables and can post.
  in.WarrantyBill = true;
  in.Mode = TSalesdetMode::Changing;
  in.Record = bill;
  in.Tag = 2012010;
  in.Header.NumberAssigned = false;
  SaveSalesDocument(in);
  // Saving twice shows that the stored line is replaced: one row in wcbill2, not two.
  SaveSalesDocument(in);
  EXPECT_EQ(Rows("wcbill2"), 1);
  EXPECT_EQ(Rows("arledger") + Rows("gledger") + Rows("stokmove"), 0);
  in.Header.NumberAssigned = true;
  SaveSalesDocument(in);
  // The second save with the number assigned must first take back what the one before posted;
  // otherwise the debtor would owe 212.00 and stock would fall to 96.
  SaveSalesDocument(in);
  EXPECT_EQ(Rows("wcbill2"), 1);
  EXPECT_EQ(Sum("select sum(debit) from arledger where trantype='WCINV'"), testing_documents::Money("106.00"));
  EXPECT_EQ(GlBalance(drCtrl_), testing_documents::Money("106.00"));
  EXPECT_EQ(GlTotal(), Currency{});
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(98));
  EXPECT_EQ(Sum("select netamt from wcbill"), testing_documents::Money("106.00"));
}

}  // namespace
}  // namespace tb::documents
