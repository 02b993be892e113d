/*
 * Saves real documents into a test database, runs the cancel, uncancel and delete commands on
 * them, and compares ledgers, stock and headers with the expected state. The fixture builds the
 * lines, the list row and the change context that the commands take. Stock starts at 100 per item,
 * so a test can tell a full reversal (100) from a sale that still stands (98). The refusal rules
 * are mostly tested on hand-made facts without saving a document.
 */
#include "documents/doccancel.h"

#include <gtest/gtest.h>

#include "app/posting/ledgerrows.h"
#include "documents/rctdetrules.h"
#include "documents/salesdetsave.h"
#include "documents/testing/saleworld.h"

namespace tb::documents {
namespace {

using testing_documents::Money;
using Id = TDocKindId;

// Supplies the inputs the commands need; the accounts, tax codes, items and database helpers come
// from the base class.
class DocCancelTest : public testing_documents::TSaleWorldTest {
 protected:
  // Two units at 50 make a line of 100 before tax and move stock from 100 to 98 when sold. Pass an
  // invoiceRef for a note line that names an invoice.
  TLineSpec Line(int32_t item, int32_t taxCode, const std::string& invoiceRef = "") {
    TLineSpec s;
    s.Item = item;
    s.Account = sales_;
    s.Qty = Currency::FromInt(2);
    s.UnitPrice = Currency::FromInt(50);
    s.TaxCode = taxCode;
    s.InvoiceRef = invoiceRef;
    return s;
  }
  // Builds the row as the manager's list would. The party is read from the stored header, but the
  // date is fixed and flags such as Printed or Locked are not loaded, so a test that needs them
  // must set them in Facts.
  TDocRow RowOf(Id id, const TSalesdetSaveResult& saved) {
    const TDocKindRow& kind = DocKind(id);
    TDocRow row;
    row.Record = saved.Record;
    row.Number = saved.Number;
    row.Party = Int("select arprecno from " + std::string(kind.HeaderTable) + " where record=:n",
                    {{"n", Variant(saved.Record)}});
    row.Facts.Date = EncodeDate(2026, 3, 2);
    row.Facts.Owner = CurrentUserRecord;
    return row;
  }
  // A context in which a document of 2 March 2026 passes: inside the entry range and the fiscal
  // year, with override granted. HasRight refuses, so a printed document is stopped unless
  // ChangeAfterPrint is set.
  TChangeContext Context() {
    TChangeContext ctx;
    ctx.EntryFrom = EncodeDate(2026, 1, 1);
    ctx.EntryTo = EncodeDate(2026, 12, 31);
    ctx.FiscalYearStart = EncodeDate(2026, 1, 1);
    ctx.MayOverride = [](int32_t) { return true; };
    ctx.HasRight = [](int32_t) { return false; };
    return ctx;
  }
  std::string Header(const std::string& table, const std::string& column, int32_t record) {
    return Text("select " + column + " from " + table + " where record=:n", {{"n", Variant(record)}});
  }
};

TEST_F(DocCancelTest, CancellingAnInvoiceReversesItAndUncancelOnlyClearsTheMark) {
  // The quotation must exist before the save so that the invoice can link to it; the link is
  // checked for removal later.
  Run("insert into quote (invno, arprecno) values ('QT1', 1)");
  TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {Line(items_[0], sr_)});
  in.Header.QuoteNo = "QT1";
  const TSalesdetSaveResult saved = SaveSalesDocument(in);
  // The flags are raised first, otherwise finding them False after the cancel would prove nothing.
  // The refusal check below does not see them because RowOf does not load them.
  Run("update sales set printed=True, invprinted=True, doprinted=True");
  const TDocKindRow& kind = DocKind(Id::DebtorInvoice);
  const TDocRow row = RowOf(Id::DebtorInvoice, saved);
  EXPECT_EQ(CancelRefusal(kind, row.Facts, Context()), "");
  CancelDocument(kind, row, "Manage Debtors' Invoices");

  EXPECT_EQ(Rows("arledger"), 0);
  EXPECT_EQ(Rows("gledger"), 3);  // kept with zero amounts
  // Debit and credit are added, not subtracted: a balanced posting has a difference of zero
  // anyway, while the sum reaches zero here once the amounts are cleared.
  EXPECT_EQ(Sum("select sum(debit+credit) from gledger"), Currency{});
  EXPECT_EQ(Sum("select sum(qty) from stokmove"), Currency{});
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100));
  EXPECT_EQ(Sum("select sum(\"total\"+qty) from salesdet"), Currency{});
  for (const char* column : {"cancelled", "locked"}) EXPECT_EQ(Header("sales", column, saved.Record), "True") << column;
  for (const char* column : {"printed", "invprinted", "doprinted"}) {
    EXPECT_EQ(Header("sales", column, saved.Record), "False") << column;
  }
  EXPECT_EQ(Header("sales", "qtrecno", saved.Record), "0");
  EXPECT_EQ(Sum("select netamt from sales"), Currency{});
  EXPECT_EQ(Text("select action from userlog where action='CANCEL'"), "CANCEL");

  // The same row can be used again because uncancelling needs just the record and the number.
  UncancelDocument(kind, row, "Manage Debtors' Invoices");
  EXPECT_EQ(Header("sales", "cancelled", saved.Record), "False");
  // The lock and the zero amounts survive, which shows that nothing was posted again.
  EXPECT_EQ(Header("sales", "locked", saved.Record), "True");
  EXPECT_EQ(Sum("select netamt from sales"), Currency{});
  EXPECT_EQ(Rows("arledger"), 0);
  EXPECT_EQ(GlTotal(), Currency{});
}

// Walks down the rules by lifting one obstacle and raising the next, with facts and context
// carried over from step to step. Inserting a step in the middle therefore changes what the later
// ones test.
TEST_F(DocCancelTest, TheCommandsRefuseInTheirOrder) {
  const TDocKindRow& di = DocKind(Id::DebtorInvoice);
  TDocFacts facts;
  facts.Date = EncodeDate(2026, 3, 2);
  TChangeContext ctx = Context();
  facts.Locked = true;
  EXPECT_EQ(CancelRefusal(di, facts, ctx), "Cancellation status changes not allowed for LOCKED invoice transactions");
  facts.Locked = false;
  facts.Printed = true;
  EXPECT_EQ(CancelRefusal(di, facts, ctx),
            "Cancellation status changes not allowed for invoice transactions after they have been printed");
  // Printed stays true from here on; this setting is what lets the document past the printed rule.
  ctx.ChangeAfterPrint = true;
  ctx.GstLockOn = true;
  ctx.GstLockDate = EncodeDate(2026, 3, 31);
  EXPECT_EQ(CancelRefusal(di, facts, ctx), "Cancellation status changes not allowed for GST locked transactions");
  ctx.GstLockOn = false;
  // One day before the fiscal year starts, the nearest date that is refused.
  facts.Date = EncodeDate(2025, 12, 31);
  EXPECT_EQ(CancelRefusal(di, facts, ctx),
            "Cancellation status changes not allowed for transactions with dates earlier than 01/01/2026");
  // The same old date passes for a quotation, which is exempt from the fiscal-year rule.
  EXPECT_EQ(CancelRefusal(DocKind(Id::Quotation), facts, ctx), "");
  ctx.MayOverride = [](int32_t) { return false; };
  EXPECT_EQ(CancelRefusal(DocKind(Id::Quotation), facts, ctx),
            "You are not authorised to change the cancellation status of this transaction if you are not the "
            "user-in-charge or have override status");
  EXPECT_EQ(DeleteQuestion(di), "Are you sure you want to DELETE this invoice?\r\nThe transaction numbers will not be running!");
  EXPECT_EQ(CancelQuestion(DocKind(Id::DebtorCredit)), "Are you sure you want to CANCEL this credit note?");
  EXPECT_EQ(UncancelQuestion(di),
            "This invoice data is currently CANCELLED. Are you sure you want to REMOVE the cancelled status?");

  TDocRow quote;
  quote.Facts.Date = EncodeDate(2026, 3, 2);
  quote.Facts.TakenOverBy = "INV0001";
  EXPECT_EQ(DeleteRefusal(DocKind(Id::Quotation), quote, Context()),
            "This quotation number is linked to invoice INV0001 and cannot be deleted");
  // The link to INV0001 is still set, so this also shows that the date range is tested before the
  // link. The date is one day past the end of the range.
  quote.Facts.Date = EncodeDate(2027, 1, 1);
  EXPECT_EQ(DeleteRefusal(DocKind(Id::Quotation), quote, Context()),
            "Deletions not allowed for quotation transactions outside the allowed date range");
}

// An invoice a note of the same debtor names cannot be deleted, even when the note is cancelled;
// one named by another debtor's note can.
TEST_F(DocCancelTest, AnInvoiceNamedByANoteOfTheSameDebtorIsInUse) {
  const TDocKindRow& di = DocKind(Id::DebtorInvoice);
  // The apostrophe in the number checks that the in-use query binds it as a parameter.
  const TSalesdetSaveResult inv = SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(items_[0], sr_)}, "IN'V1"));
  const TSalesdetSaveResult note = SaveSalesDocument(DocumentOf(Id::DebtorCredit, "D001", {Line(items_[0], 0, "IN'V1")}));
  // Cancelling zeroes the note's lines but keeps the invoice number on them, so the invoice
  // remains in use.
  CancelDocument(DocKind(Id::DebtorCredit), RowOf(Id::DebtorCredit, note), "Manage Debtors' Credit Notes");
  EXPECT_EQ(DeleteRefusal(di, RowOf(Id::DebtorInvoice, inv), Context()),
            "This invoice number is currently in use by another module and cannot be deleted");
  const TSalesdetSaveResult other = SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D002", {Line(items_[0], sr_)}, "INV2"));
  // The note belongs to D001 and the invoice to D002, so the number matches but the party does
  // not.
  SaveSalesDocument(DocumentOf(Id::DebtorDebit, "D001", {Line(items_[0], 0, "INV2")}));
  EXPECT_EQ(DeleteRefusal(di, RowOf(Id::DebtorInvoice, other), Context()), "");
}

// Deleting any posting kind brings every balance back to where it was before the save.
TEST_F(DocCancelTest, DeletingADocumentBringsEveryBalanceBack) {
  for (Id id : {Id::DebtorInvoice, Id::DebtorCredit, Id::DebtorDebit, Id::CreditorInvoice, Id::CreditorCredit,
                Id::CreditorDebit, Id::Consignment, Id::Quotation, Id::PurchaseOrder}) {
    const TDocKindRow& kind = DocKind(id);
    SCOPED_TRACE(std::string(kind.EntryTitle));
    const bool debtors = kind.DebtorSide;
    // One taxed and one untaxed line on different items, with the party and tax code chosen for
    // the debtor or creditor side.
    const TSalesdetSaveResult saved = SaveSalesDocument(
        DocumentOf(id, debtors ? "D001" : "C001", {Line(items_[0], debtors ? sr_ : tx_, "X1"), Line(items_[1], 0, "X1")},
                   id == Id::CreditorInvoice || id == Id::CreditorCredit ? "SUP1" : ""));
    DeleteDocument(kind, RowOf(id, saved), std::string(kind.Caption));
    // Whole tables are counted, which works because each pass leaves them empty for the next; a
    // leftover row would make the following kinds fail too.
    for (const char* t : {"arledger", "apledger", "gledger", "stokmove"}) EXPECT_EQ(Rows(t), 0) << t;
    EXPECT_EQ(Rows(std::string(kind.HeaderTable)), 0);
    EXPECT_EQ(Rows(std::string(kind.LineTable)), 0);
    EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100));
    EXPECT_EQ(QtyOnHand(items_[1]), Currency::FromInt(100));
  }
}

TEST_F(DocCancelTest, ACreatedInvoiceIsDeletedWithoutTouchingAnyLedger) {
  // A posted invoice with the same record number must keep its rows.
  SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(items_[0], sr_)}, "INV1"));
  TSalesdetSaveInput in = DocumentOf(Id::DebtorInvoice, "D001", {Line(items_[0], sr_)}, "!?");
  in.FromItemsToInvoice = true;
  const TSalesdetSaveResult created = SaveSalesDocument(in);
  // Points the posted invoice's rows at the created invoice's record. If the delete ran Reverse
  // for this kind, it would now find and remove them.
  Run("update stokmove set tranrecno=:n; update gledger set tranrecno=:n; update arledger set tranrecno=:n",
      {{"n", Variant(created.Record)}});
  DeleteDocument(DocKind(Id::CreatedInvoice), RowOf(Id::CreatedInvoice, created), "Manage");
  EXPECT_EQ(Rows("sales"), 1);
  EXPECT_EQ(Rows("salesdet"), 1);
  EXPECT_EQ(Rows("arledger"), 1);
  EXPECT_EQ(Rows("gledger"), 3);
  // Still 98: the two units of the posted invoice remain sold.
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(98));
}

TEST_F(DocCancelTest, DeletingAStockAdjustmentReversesItsQuantities) {
  // The adjustment, its line and its movement are written directly, each tied to the others by the
  // header's record.
  Run("insert into stokadj (tranno, date, amt) values ('SA1', '2026-03-02', 10)");
  const int32_t adj = Int("select record from stokadj");
  Run("insert into stokadj2 (tranrecno, stkrecno, qty, isincqty) values (:r, :s, 5, True)",
      {{"r", Variant(adj)}, {"s", Variant(items_[0])}});
  TStockRow move;
  move.Item = items_[0];
  move.Date = EncodeDate(2026, 3, 2);
  move.Qty = Currency::FromInt(5);
  // Any stored kind would do, since the deletion goes through the whole list.
  move.Trantype = StoredMovementKinds().front();
  move.Tranrecno = adj;
  PostStockRow(move);
  const Currency after = QtyOnHand(items_[0]);
  // Makes sure the movement really changed the stock; without that, the final check for 100 would
  // pass on its own.
  ASSERT_NE(after, Currency::FromInt(100));
  // Cleared so that the True at the end must come from the deletion.
  Run("update prefer set rfshcost=False");
  // Facts keep their defaults because DeleteDocument does not consult the refusal rules.
  TDocRow row;
  row.Record = adj;
  row.Number = "SA1";
  DeleteDocument(DocKind(Id::StockAdjustment), row, "Manage Stock Adjustments");
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100));
  EXPECT_EQ(Rows("stokmove") + Rows("stokadj") + Rows("stokadj2"), 0);
  EXPECT_EQ(Text("select rfshcost from prefer"), "True");
}

TEST_F(DocCancelTest, AFailedCommandLeavesEverything) {
  const TSalesdetSaveResult saved = SaveSalesDocument(DocumentOf(Id::DebtorInvoice, "D001", {Line(items_[0], sr_)}));
  // In DeleteDocumentRows the wrong table name is not used until after Reverse, so the command
  // cannot finish and its postings must be found intact.
  TDocKindRow broken = DocKind(Id::DebtorInvoice);
  broken.LineTable = "nosuchtable";
  try {
    DeleteDocument(broken, RowOf(Id::DebtorInvoice, saved), "Manage");
    FAIL() << "deleted";
  } catch (const ERefusal& e) {
    EXPECT_STREQ(e.what(), "This transaction could not be deleted at this time. Please try again later.");
  }
  EXPECT_EQ(Rows("arledger"), 1);
  // The receivable is still the full invoice: 2 x 50 = 100 plus 6 tax.
  EXPECT_EQ(GlBalance(drCtrl_), Money("106.00"));
  EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(98));
  EXPECT_EQ(Rows("salesdet"), 1);
}

}  // namespace
}  // namespace tb::documents
