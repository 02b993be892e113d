// Document verification on a real company: a sound invoice passes, and each fault a user can
// leave in a saved document gives its one message, its counter and its `valerror` row.
#include "app/checks/docverify.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>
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

// What the tests need of each kind: its tables, the party master, the kind text the
// transaction manager passes and the label of its `valerror` rows.
struct TKindData {
  // The kind is repeated in each row for the reader and for the cases' trace; the lookup in DataOf
  // goes by position, not by this field.
  TDocKind Kind;
  const char* Header;
  const char* Lines;
  const char* Number;
  const char* Party;
  bool DebtorSide;
  // Shown proper-cased in the messages about the amount: "credit note" is expected back as "Credit
  // Note amount is negative".
  const char* KindText;
  // Must equal the trantype that the verification stores, or ErrorRows would find nothing.
  const char* Label;
};
// The rows must follow the order of TDocKind, since DataOf uses the enum's value as the index.
// Table names and labels are spelled out here again, so a wrong entry in the verifier's own table
// makes a case fail. A stock adjustment has no party; ardata stands there because the call needs
// some party dataset, and the rules for that kind do not read it.
constexpr TKindData kKindData[] = {
    {TDocKind::Invoice, "sales", "salesdet", "invno", "ardata", true, "invoice", "INV"},
    {TDocKind::Consignment, "consign", "consign2", "invno", "ardata", true, "consignment", "CSN"},
    {TDocKind::ArCreditNote, "arcn", "arcn2", "invno", "ardata", true, "credit note", "ARCN"},
    {TDocKind::ArDebitNote, "ardn", "ardn2", "invno", "ardata", true, "debit note", "ARDN"},
    {TDocKind::ApInvoice, "apinv", "apinv2", "invno", "apdata", false, "invoice", "APINV"},
    {TDocKind::ApCreditNote, "apcn", "apcn2", "invno", "apdata", false, "credit note", "APCN"},
    {TDocKind::ApDebitNote, "apdn", "apdn2", "invno", "apdata", false, "debit note", "APDN"},
    {TDocKind::StockReceipt, "stokrct", "stokrct2", "tranno", "apdata", false, "stock receipt",
     "STKRCT"},
    {TDocKind::StockAdjust, "stokadj", "stokadj2", "tranno", "ardata", false, "stock adjustment",
     "STKADJ"},
};
const TKindData& DataOf(TDocKind kind) { return kKindData[static_cast<int>(kind)]; }
// Runs the statement with those of the values it names (":name").
void ExecNamed(const std::string& sql, const TSqlArgs& values) {
  // Collects the arguments the statement really names, so that AddDoc and AddLine can build one
  // list and use it with inserts that name different columns.
  TSqlArgs used;
  for (const auto& [name, value] : values) {
    const std::string mark = ":" + name;
    for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + 1)) {
      const size_t end = at + mark.size();
      // A name counts only if it ends here. Looking for ":p" in a text with ":party" first hits
      // the longer name, sees the letter a after the mark and searches on from the next position;
      // at the end of the text a name is complete as well.
      if (end == sql.size() || !std::isalnum(static_cast<unsigned char>(sql[end]))) {
        used.emplace_back(name, value);
        // One entry is enough even when the text uses the name more than once.
        break;
      }
    }
  }
  Exec(sql, used);
}

bool IsStock(TDocKind kind) { return kind == TDocKind::StockReceipt || kind == TDocKind::StockAdjust; }
std::string LinkOf(TDocKind kind) { return IsStock(kind) ? "tranrecno" : "salerecno"; }

// Sets up a company with one record for each thing a document has to name. A test then works in
// steps: AddDoc stores a document that passes, Change spoils it, Verify runs the rules, and
// Verdict, ErrorRows and LinesWith read back what was stored. The record numbers kept in the
// fields are valid once SetUp has run.
class DocVerifyTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // A global switch that turns the batch date rule off. It is cleared both here and in TearDown,
    // so a test that sets it cannot change the outcome of another.
    CustomerVariantB = false;
    // Emptied first, so that the three accounts below are the only ones and each select by code
    // finds a single row.
    Exec("delete from glac");
    // One account for each case the rules tell apart: DL and CL are the control types for debtors
    // and creditors, and PL is neither, so lines may be posted to it.
    Exec("insert into glac (glcode, gltype) values ('500-000', 'PL')");
    Exec("insert into glac (glcode, gltype) values ('300-000', 'DL')");
    Exec("insert into glac (glcode, gltype) values ('400-000', 'CL')");
    salesGl_ = IntOf("select record from glac where glcode='500-000'");
    dl_ = IntOf("select record from glac where glcode='300-000'");
    cl_ = IntOf("select record from glac where glcode='400-000'");
    // The doubled apostrophe is SQL's way of writing one inside a text.
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG''S TRADING')");
    debtor_ = IntOf("select record from ardata where arpcode='D001'");
    Exec("delete from apdata");
    Exec("insert into apdata (arpcode, arpname) values ('C001', 'SYARIKAT BEKALAN')");
    creditor_ = IntOf("select record from apdata where arpcode='C001'");
    Exec("insert into paytype (code, name) values ('CASH', 'Cash')");
    pay_ = IntOf("select record from paytype where code='CASH'");
    Exec("insert into sp (code, name) values ('S1', 'Salesman')");
    sp_ = IntOf("select record from sp where code='S1'");
    // Three items for the three ways a line is treated: ordinary stock, a code that begins with
    // '!', and an item flagged as non-stock. The last two may carry negative prices on invoices
    // but not on notes.
    item_ = testing_posting::AddItem("ITEM1", testing_posting::Cents(10000));
    bangItem_ = testing_posting::AddItem("!NOTE");
    nonstockItem_ = testing_posting::AddItem("SERVICE", {}, /*nonstock=*/true);
  }
  void TearDown() override {
    CustomerVariantB = false;
    TCompanyTest::TearDown();
  }

  // A sound document of the kind for 100.00 (lines 60.00 and 40.00) in the batch; its record.
  int32_t AddDoc(TDocKind kind, const std::string& number, int32_t batch = 0) {
    // Each insert below stores 'OLD' as the verdict. That tells a document that was checked from
    // one left alone: a pass replaces it with an empty text, a failure with a message, and a
    // skipped document still holds it.
    const TKindData& k = DataOf(kind);
    // Holds the values for all three inserts; ExecNamed picks those a statement names. The side of
    // the kind decides the party and the control account, so a creditors' document gets the
    // creditor and the CL account.
    const TSqlArgs args = {{"party", Variant(k.DebtorSide ? debtor_ : creditor_)},
                           {"no", Variant(number)},
                           {"dt", Variant::FromDate(EncodeDate(2026, 3, 15))},
                           {"p", Variant(pay_)},
                           {"s", Variant(sp_)},
                           {"c", Variant(k.DebtorSide ? dl_ : cl_)},
                           {"b", Variant(batch)}};
    // Receipts take no batch number, so the batch argument has no effect for them.
    if (kind == TDocKind::StockReceipt) {
      ExecNamed("insert into stokrct (arprecno, date, tranno, desc, amt, cancelled, valerror) values "
           "(:party, :dt, :no, 'Goods received', 100.00, False, 'OLD')",
           args);
    } else if (kind == TDocKind::StockAdjust) {
      ExecNamed("insert into stokadj (date, tranno, desc, amt, cancelled, batchrecno, valerror) "
           "values (:dt, :no, 'Stock count', 100.00, False, :b, 'OLD')",
           args);
    } else {
      // One insert serves all seven priced kinds. Gross 100.00 without discount or tax makes net
      // 100.00, which satisfies every comparison of the totals, and a ship-to of 0 means there is
      // none to check.
      ExecNamed(std::string("insert into ") + k.Header +
               " (arprecno, invno, date, payrecno, sprecno, shiprecno, ctrlrecno, grossamt, "
               "discamt, discprct, cdiscamt, taxamt, htaxamt, netamt, cancelled, batchrecno, "
               "valerror) values (:party, :no, :dt, :p, :s, 0, :c, 100.00, 0, 0, 0, 0, 0, 100.00, "
               "False, :b, 'OLD')",
           args);
    }
    // Looks the document up by its number, so a case that blanks the number has to do so
    // afterwards. Should a number occur twice, the highest record is taken as the new one.
    const int32_t rec = IntOf(std::string("select max(record) from ") + k.Header + " where " +
                                  k.Number + "=:no",
                              {{"no", Variant(number)}});
    // The two lines add up to the header's 100.00. Their amounts differ so that a case can pick
    // out one of them with grossamt=60.00 or netamt=40.00 and leave the other sound.
    AddLine(kind, rec, item_, "60.00");
    AddLine(kind, rec, item_, "40.00");
    return rec;
  }
  void AddLine(TDocKind kind, int32_t doc, int32_t item, const std::string& amount) {
    // The amount is not among the bound values; it is joined into the SQL text as a literal and
    // must therefore be written as a plain number.
    const TSqlArgs args = {{"i", Variant(doc)}, {"s", Variant(item)}, {"g", Variant(salesGl_)},
                           {"d", Variant::FromDate(EncodeDate(2026, 3, 1))}};
    if (kind == TDocKind::StockReceipt) {
      // Stock receipt lines are not checked: a zero quantity must not be found.
      ExecNamed("insert into stokrct2 (tranrecno, stkrecno, qty, unitamt, netamt) values (:i, :s, 0, " +
               amount + ", " + amount + ")",
           args);
    } else if (kind == TDocKind::StockAdjust) {
      // The increase flag is set, which satisfies the rule that a line must state its type of
      // adjustment; a case clears it to break that rule.
      ExecNamed("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt, isincqty, isdecqty, "
           "iswriteoff) values (:i, :s, 1, " + amount + ", " + amount + ", True, False, False)",
           args);
    } else {
      // Quantity 1 makes unit price, gross and total the same figure. The invoice number, invoice
      // date and remarks are filled for every priced kind, although only the notes are checked for
      // them.
      ExecNamed(std::string("insert into ") + DataOf(kind).Lines +
               " (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, unitp, grossamt, discamt, "
               "discprct, cdiscamt, taxrecno, taxamt, total, invno, invdate, remarks) values (:i, "
               ":s, :g, 'Widget', 'Blue widget', 1, " + amount + ", " + amount +
               ", 0, 0, 0, 0, 0, " + amount + ", 'INV-9', :d, 'Returned')",
           args);
    }
  }

  // Selects the two columns that the party lookup needs, from the table of the kind's own side.
  std::unique_ptr<TTabraQuery> PartyQuery(TDocKind kind) {
    auto party = NewQuery();
    SetQuerySql(*party, std::string("select record, arpcode from ") + DataOf(kind).Party);
    party->Open();
    return party;
  }

  // VerifyDocument over the document as the transaction manager runs it; the counter's growth.
  int32_t Verify(int32_t rec, TDocKind kind = TDocKind::Invoice) {
    // Party and header are opened anew on every call, after the test's changes, so the
    // verification sees the document as it is stored now.
    auto party = PartyQuery(kind);
    auto header = NewQuery();
    SetQuerySql(*header, std::string("select * from ") + DataOf(kind).Header + " where record=:n",
                {{"n", Variant(rec)}});
    header->Open();
    int32_t errors = 0;
    // The overload without a run is used, so nothing looked up for one document is remembered for
    // the next.
    VerifyDocument(*party, *header, errors, DataOf(kind).KindText, kind, DataOf(kind).DebtorSide);
    // The browse row shows the verdict that was stored.
    EXPECT_EQ(header->FieldByName("valerror")->AsString(), Verdict(rec, kind));
    return errors;
  }
  std::string Verdict(int32_t rec, TDocKind kind = TDocKind::Invoice) {
    return TextOf(std::string("select valerror from ") + DataOf(kind).Header + " where record=:n",
                  {{"n", Variant(rec)}});
  }
  // Filters by label as well as by record number, because documents of different kinds live in
  // different tables and can have the same number.
  int32_t ErrorRows(int32_t rec, TDocKind kind = TDocKind::Invoice) {
    return IntOf("select count(*) from valerror where tranrecno=:n and trantype=:k",
                 {{"n", Variant(rec)}, {"k", Variant(DataOf(kind).Label)}});
  }
  // Counts the document's lines that hold exactly this verdict; the link column differs between
  // stock and priced kinds.
  int32_t LinesWith(int32_t rec, TDocKind kind, const std::string& message) {
    return IntOf(std::string("select count(*) from ") + DataOf(kind).Lines + " where " +
                     LinkOf(kind) + "=:n and valerror=:m",
                 {{"n", Variant(rec)}, {"m", Variant(message)}});
  }

  // Runs a case's statement on the document (":n" its record) with the names of the fixture's
  // rows put in: =CL, =DL (control accounts), ITEM, SGL, BANG ('!' item), NSTK (non-stock item).
  void Change(std::string change, int32_t rec) {
    // An empty statement leaves the document sound, and it is also how a case without a second
    // change is written.
    if (change.empty()) return;
    // The equals sign is part of the search, so that the letters CL or DL elsewhere in a statement
    // are not taken for an account. With the creditors' account at record 3, "ctrlrecno=CL"
    // becomes "ctrlrecno=3". Only the first occurrence of a name is replaced.
    for (auto [name, value] : {std::pair<std::string, int32_t>{"=CL", cl_}, {"=DL", dl_}}) {
      if (auto at = change.find(name); at != std::string::npos) {
        change.replace(at, name.size(), "=" + std::to_string(value));
      }
    }
    // These names are searched for without an equals sign, so they also work inside a list of
    // values. Here too only the first occurrence is replaced, and case counts.
    for (auto [name, value] : {std::pair<std::string, int32_t>{"ITEM", item_}, {"SGL", salesGl_},
                               {"BANG", bangItem_}, {"NSTK", nonstockItem_}}) {
      if (auto at = change.find(name); at != std::string::npos) {
        change.replace(at, name.size(), std::to_string(value));
      }
    }
    // The document's record is bound for every statement, so each change has to use ":n".
    Exec(change, {{"n", Variant(rec)}});
  }

  int32_t salesGl_ = 0, dl_ = 0, cl_ = 0, debtor_ = 0, creditor_ = 0, pay_ = 0, sp_ = 0,
          item_ = 0, bangItem_ = 0, nonstockItem_ = 0;
};

struct TCase {
  TDocKind Kind;
  // Used for the trace alone, to name the case when an expectation fails.
  const char* Fault;
  const char* Change;  // statements run on the document (":n" its record), ';'-free
  // Runs after Change; empty when one statement is enough.
  const char* Change2;
  // The whole message; the test shortens it itself where it compares the document's column.
  const char* Message;
  // The expected growth of the error counter: the failing lines plus one for the document.
  int32_t Counter;
  int32_t Rows;                   // `valerror` rows written
  const char* LineMessage = "";   // the verdict of at least one line, when given
};

// Every case spoils a new, sound document and then compares the counter, the document's verdict,
// the number of error rows with their text, and, where given, a line's own message. A fault in the
// header or the totals counts 1. Failing lines count one each and one more for the document, so a
// fault in both lines of AddDoc gives 3 and a fault in one of them gives 2.
TEST_F(DocVerifyTest, EachFaultOfEachKindGivesItsMessageCounterAndRow) {
  using enum TDocKind;
  const TCase cases[] = {
      // Debtors' invoices.
      {Invoice, "none", "", "", "", 0, 0},
      {Invoice, "empty number and invalid debtor",
       "update sales set invno='', arprecno=9999 where record=:n", "", "Debtor's code is not valid",
       1, 1},
      {Invoice, "empty number", "update sales set invno='' where record=:n", "",
       "Invoice number is blank", 1, 1},
      {Invoice, "control account of the creditors' type",
       "update sales set ctrlrecno=CL where record=:n", "",
       "Debtors' control code is not the DL type", 1, 1},
      {Invoice, "negative net", "update sales set netamt=-1 where record=:n", "",
       "Invoice amount is negative", 1, 1},
      {Invoice, "payment type missing", "update sales set payrecno=9999 where record=:n", "",
       "Payment type is not valid", 1, 1},
      {Invoice, "ship-to of another debtor", "update sales set shiprecno=9999 where record=:n", "",
       "Ship-to code is not valid", 1, 1},
      {Invoice, "two failing lines of three", "update salesdet set qty=0 where salerecno=:n",
       "insert into salesdet (salerecno, stkrecno, glrecno, maindesc, adddesc, qty, unitp, "
       "grossamt, discamt, discprct, cdiscamt, taxrecno, taxamt, total) values (:n, ITEM, SGL, "
       "'Widget', 'Blue', 1, 0, 0, 0, 0, 0, 0, 0, 0)",
       "Errors found in body section", 3, 1, "Quantity in detail section is zero or negative"},
      {Invoice, "gross of the lines 100.10",
       "update salesdet set grossamt=40.10 where salerecno=:n and grossamt=40.00", "",
       "Summed gross amount in detail does not match the header amount", 1, 1},
      {Invoice, "net minus the computed discount",
       "update sales set discprct=10, cdiscamt=12.00, netamt=88.00 where record=:n", "", "", 0, 0},
      {Invoice, "net that ignores the computed discount",
       "update sales set discprct=10, cdiscamt=12.00 where record=:n", "",
       "Net amount is not correct", 1, 1},
      {Invoice, "line posted to a control account",
       "update salesdet set glrecno=DL where salerecno=:n", "", "Errors found in body section", 3,
       1, "GL code cannot be debtors'/creditors' control code"},
      {Invoice, "'!' line with a negative unit price",
       "update salesdet set stkrecno=BANG, unitp=-5 where salerecno=:n", "", "", 0, 0},
      {Invoice, "no lines", "delete from salesdet where salerecno=:n", "", "No sales details found",
       1, 1},
      // Consignments.
      {Consignment, "none", "", "", "", 0, 0},
      {Consignment, "empty number", "update consign set invno='' where record=:n", "",
       "Consignment number is blank", 1, 1},
      {Consignment, "salesman missing", "update consign set sprecno=9999 where record=:n", "",
       "Salesman is not valid", 1, 1},
      {Consignment, "no payment type asked of a consignment",
       "update consign set payrecno=9999 where record=:n", "", "", 0, 0},
      {Consignment, "no lines", "delete from consign2 where salerecno=:n", "",
       "No sales details found", 1, 1},
      // Debtors' credit and debit notes.
      {ArCreditNote, "none", "", "", "", 0, 0},
      {ArCreditNote, "control account of the creditors' type",
       "update arcn set ctrlrecno=CL where record=:n", "",
       "Debtors' control code is not the DL type", 1, 1},
      {ArCreditNote, "'!' line with a negative unit price",
       "update arcn2 set stkrecno=BANG, unitp=-5 where salerecno=:n", "",
       "Errors found in body section", 3, 1, "Unit price in detail section is negative"},
      {ArCreditNote, "line without remarks",
       "update arcn2 set remarks='' where salerecno=:n and grossamt=60.00", "",
       "Errors found in body section", 2, 1, "Remarks cannot be blank"},
      {ArCreditNote, "negative net", "update arcn set netamt=-1 where record=:n", "",
       "Credit Note amount is negative", 1, 1},
      {ArDebitNote, "none", "", "", "", 0, 0},
      {ArDebitNote, "line without the invoice date",
       "update ardn2 set invdate=null where salerecno=:n and grossamt=40.00", "",
       "Errors found in body section", 2, 1, "Invoice date cannot be blank"},
      {ArDebitNote, "line without the invoice number",
       "update ardn2 set invno='' where salerecno=:n and grossamt=40.00", "",
       "Errors found in body section", 2, 1, "Invoice number cannot be blank"},
      {ArDebitNote, "no lines", "delete from ardn2 where salerecno=:n", "", "No details found", 1,
       1},
      // Creditors' invoices.
      {ApInvoice, "none", "", "", "", 0, 0},
      {ApInvoice, "invalid creditor", "update apinv set arprecno=9999 where record=:n", "",
       "Creditor's code is not valid", 1, 1},
      {ApInvoice, "control account of the debtors' type",
       "update apinv set ctrlrecno=DL where record=:n", "",
       "Creditors' control code is not the CL type", 1, 1},
      {ApInvoice, "no control account", "update apinv set ctrlrecno=-1 where record=:n", "",
       "Creditors' control code for GL is not valid", 1, 1},
      {ApInvoice, "purchase order missing", "update apinv set porecno=9999 where record=:n", "",
       "Purchase order number is not valid", 1, 1},
      {ApInvoice, "negative header GST", "update apinv set htaxamt=-1 where record=:n", "",
       "GST header amount is negative", 1, 1},
      {ApInvoice, "header tax code missing", "update apinv set taxrecno=9999 where record=:n", "",
       "Tax code in header is not valid", 1, 1},
      {ApInvoice, "no payment type or salesman asked of a purchase",
       "update apinv set payrecno=9999, sprecno=9999 where record=:n", "", "", 0, 0},
      {ApInvoice, "line of no account",
       "update apinv2 set glrecno=9999 where salerecno=:n and grossamt=60.00", "",
       "Errors found in body section", 2, 1, "Purchase code in GL is not valid"},
      {ApInvoice, "non-stock line with a negative unit price",
       "update apinv2 set stkrecno=NSTK, unitp=-5 where salerecno=:n", "", "", 0, 0},
      {ApInvoice, "GST of the lines above the header's",
       "update apinv2 set taxamt=1.00 where salerecno=:n and grossamt=60.00", "",
       "Summed tax amount in detail does not match the header amount", 1, 1},
      {ApInvoice, "no lines", "delete from apinv2 where salerecno=:n", "",
       "No purchase details found", 1, 1},
      // Creditors' credit and debit notes.
      {ApCreditNote, "none", "", "", "", 0, 0},
      {ApCreditNote, "negative GST detail total in header",
       "update apcn set taxamt=-1 where record=:n", "",
       "GST detail amount total in header is negative", 1, 1},
      {ApCreditNote, "non-stock lines with a negative unit price",
       "update apcn2 set stkrecno=NSTK, unitp=-5 where salerecno=:n", "",
       "Errors found in body section", 3, 1, "Unit price in detail section is negative"},
      {ApCreditNote, "no lines", "delete from apcn2 where salerecno=:n", "", "No details found", 1,
       1},
      {ApDebitNote, "none", "", "", "", 0, 0},
      {ApDebitNote, "empty number", "update apdn set invno='' where record=:n", "",
       "Invoice number is blank", 1, 1},
      {ApDebitNote, "line posted to a control account",
       "update apdn2 set glrecno=CL where salerecno=:n and grossamt=40.00", "",
       "Errors found in body section", 2, 1, "GL code cannot be debtors'/creditors' control code"},
      {ApDebitNote, "negative net", "update apdn set netamt=-1 where record=:n", "",
       "Debit Note amount is negative", 1, 1},
      // Stock receipts: header checks only.
      {StockReceipt, "none (its lines are not checked)", "", "", "", 0, 0},
      {StockReceipt, "invalid creditor", "update stokrct set arprecno=9999 where record=:n", "",
       "Creditor's code is not valid", 1, 1},
      {StockReceipt, "empty number", "update stokrct set tranno='' where record=:n", "",
       "Transaction number is blank", 1, 1},
      {StockReceipt, "no date", "update stokrct set date=null where record=:n", "",
       "Date is blank", 1, 1},
      {StockReceipt, "negative amount", "update stokrct set amt=-1 where record=:n", "",
       "Stock Receipt amount is negative", 1, 1},
      // Stock adjustments.
      {StockAdjust, "none", "", "", "", 0, 0},
      {StockAdjust, "empty description and number",
       "update stokadj set desc='', tranno='' where record=:n", "", "Description is blank", 1, 1},
      {StockAdjust, "empty number", "update stokadj set tranno='' where record=:n", "",
       "Transaction number is blank", 1, 1},
      {StockAdjust, "negative amount", "update stokadj set amt=-1 where record=:n", "",
       "Stock Adjustment amount is negative", 1, 1},
      {StockAdjust, "no lines", "delete from stokadj2 where tranrecno=:n", "",
       "No stock adjustment details found", 1, 1},
      {StockAdjust, "line of an unknown item",
       "update stokadj2 set stkrecno=9999 where tranrecno=:n and netamt=60.00", "",
       "Errors found in body section", 2, 1, "Stock code is not valid"},
      {StockAdjust, "zero quantities", "update stokadj2 set qty=0 where tranrecno=:n", "",
       "Errors found in body section", 3, 1, "Quantity is zero or negative"},
      {StockAdjust, "line without an adjustment type",
       "update stokadj2 set isincqty=False where tranrecno=:n and netamt=40.00", "",
       "Errors found in body section", 2, 1, "No adjustment type specified"},
      {StockAdjust, "lines are not summed against the header",
       "update stokadj2 set netamt=5.00 where tranrecno=:n", "", "", 0, 0},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(DataOf(c.Kind).Header) + ": " + c.Fault);
    // Documents pile up in the tables from case to case, so each gets a number of its own for
    // AddDoc to find it by.
    const int32_t rec = AddDoc(c.Kind, "NO" + std::to_string(++n));
    Change(c.Change, rec);
    // The order matters in the case of three lines: the first statement sets the quantity of both
    // existing lines to 0, and the line inserted afterwards keeps its quantity of 1 and passes,
    // which leaves two failing lines and a count of 3.
    Change(c.Change2, rec);
    EXPECT_EQ(Verify(rec, c.Kind), c.Counter);
    // The document's column holds 50 bytes; the `valerror` row the whole message.
    EXPECT_EQ(Verdict(rec, c.Kind), std::string(c.Message).substr(0, 50));
    EXPECT_EQ(ErrorRows(rec, c.Kind), c.Rows);
    // A passing document has no row whose text could be read.
    if (c.Rows > 0) {
      EXPECT_EQ(TextOf("select errmsg from valerror where tranrecno=:n and trantype=:k",
                       {{"n", Variant(rec)}, {"k", Variant(DataOf(c.Kind).Label)}}),
                c.Message);
    }
    if (*c.LineMessage != '\0') {
      // At least one, because some faults hit both lines and others a single line.
      EXPECT_GE(LinesWith(rec, c.Kind, c.LineMessage), 1);
    }
  }
  // Messages about the debtors' control code begin with the same letters. The unknown debtor is
  // the first failing case in the list, so its row is the earliest match and the one expected
  // here.
  EXPECT_EQ(TextOf("select errmsg from valerror where errmsg like 'Debtor%'"),
            "Debtor's code is not valid");  // the apostrophe stored intact
}

// The transaction manager verifies a whole batch through one run, which looks each record up
// once: sound and faulty documents naming the same accounts, items and payment types, in turn,
// get the very verdicts they get one call each.
TEST_F(DocVerifyTest, OneRunOverABatchDecidesEachDocumentAsASingleCallDoes) {
  // Sound and faulty documents take turns, so an answer remembered under the wrong key would show.
  // The payment type 9999 of the second document must not spoil the valid one of the third. The DL
  // account is asked for in two roles: the header requires its type as a control account, while a
  // line posted to it is refused.
  const struct {
    const char* Change;
    const char* Message;
  } docs[] = {
      {"", ""},
      {"update sales set payrecno=9999 where record=:n", "Payment type is not valid"},
      {"", ""},
      {"update salesdet set glrecno=DL where salerecno=:n and grossamt=40.00", "Errors found in body section"},
      {"update salesdet set stkrecno=NSTK, unitp=-5 where salerecno=:n", ""},
      {"update sales set ctrlrecno=CL where record=:n", "Debtors' control code is not the DL type"},
      {"update salesdet set stkrecno=9999 where salerecno=:n and grossamt=60.00", "Errors found in body section"},
      {"", ""},
  };
  // No batch row is created for this number. It only groups the documents for the select below,
  // since this variant does not look at batch dates.
  const int32_t batch = 77;
  std::vector<int32_t> records;
  for (size_t i = 0; i < std::size(docs); ++i) {
    // The records are kept in the order of docs, so that the verdicts can be compared by position
    // afterwards.
    records.push_back(AddDoc(TDocKind::Invoice, "RUN" + std::to_string(i), batch));
    Change(docs[i].Change, records.back());
  }
  auto party = PartyQuery(TDocKind::Invoice);
  auto header = NewQuery();
  SetQuerySql(*header, "select * from sales where batchrecno=:b order by record", {{"b", Variant(batch)}});
  header->Open();
  int32_t errors = 0;
  // The run is created and destroyed inside the transaction, as TVerifyRun requires.
  InCompanyTransaction({}, [&] {
    TVerifyRun run;
    // One header dataset moves over all documents; each call checks the row it stands on and
    // writes the verdict into that row, without moving it.
    for (header->First(); !header->Eof(); header->Next()) {
      VerifyDocument(*party, *header, errors, "invoice", TDocKind::Invoice, true, run);
    }
  });
  for (size_t i = 0; i < std::size(docs); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Verdict(records[i]), docs[i].Message);
  }
  // 4 failing documents, and one failing line in each of the two with body errors.
  EXPECT_EQ(errors, 6);
  // Position 3 is the document with one line posted to the DL account, position 6 the one with a
  // line of an unknown item.
  EXPECT_EQ(LinesWith(records[3], TDocKind::Invoice, "GL code cannot be debtors'/creditors' control code"), 1);
  EXPECT_EQ(LinesWith(records[6], TDocKind::Invoice, "Stock code in detail section is not valid"), 1);
  // The document's other line was judged as well and passed.
  EXPECT_EQ(LinesWith(records[6], TDocKind::Invoice, ""), 1);
}

TEST_F(DocVerifyTest, FailingLinesKeepTheirOwnMessagesAndPassingLinesAreCleared) {
  const int32_t rec = AddDoc(TDocKind::Invoice, "INV1");
  // Gives both lines an old verdict, so that the empty text expected below can only come from the
  // verification having written to the passing line.
  Exec("update salesdet set valerror='OLD' where salerecno=:n", {{"n", Variant(rec)}});
  // The gross amount stays at 60.00, so the line fails for its price alone and can still be found
  // by that amount.
  Exec("update salesdet set unitp=-1 where salerecno=:n and grossamt=60.00", {{"n", Variant(rec)}});
  // One for the failing line and one for the document.
  EXPECT_EQ(Verify(rec), 2);
  EXPECT_EQ(TextOf("select valerror from salesdet where salerecno=:n and grossamt=60.00",
                   {{"n", Variant(rec)}}),
            "Unit price in detail section is negative");
  EXPECT_EQ(TextOf("select valerror from salesdet where salerecno=:n and grossamt=40.00",
                   {{"n", Variant(rec)}}),
            "");
}

// Both documents are given a missing date and a negative amount, either of which would fail if it
// were checked. A counter of 0, the verdict still at 'OLD' and no error row together show that the
// rules were not applied and nothing was written.
TEST_F(DocVerifyTest, CancelledOrPlaceholderDocumentsAreLeftAlone) {
  // The four kinds cover both number columns, invno and tranno, since the placeholder is looked
  // for in the column of the kind.
  for (TDocKind kind : {TDocKind::Invoice, TDocKind::ApCreditNote, TDocKind::StockReceipt,
                        TDocKind::StockAdjust}) {
    SCOPED_TRACE(DataOf(kind).Header);
    const TKindData& k = DataOf(kind);
    const int32_t cancelled = AddDoc(kind, "NO1");
    const int32_t placeholder = AddDoc(kind, "!?");
    for (int32_t rec : {cancelled, placeholder}) {
      Exec(std::string("update ") + k.Header + " set date=null, " +
               (IsStock(kind) ? "amt" : "netamt") + "=-1 where record=:n",
           {{"n", Variant(rec)}});
    }
    // Only the first document is cancelled; the second has to be passed over for its number alone.
    Exec(std::string("update ") + k.Header + " set cancelled=True where record=:n",
         {{"n", Variant(cancelled)}});
    for (int32_t rec : {cancelled, placeholder}) {
      EXPECT_EQ(Verify(rec, kind), 0);
      EXPECT_EQ(Verdict(rec, kind), "OLD");
      EXPECT_EQ(ErrorRows(rec, kind), 0);
    }
  }
}

// The rebuild's variant: table objects edited in place, and the batch's date range.
class DocVerifyRebuildTest : public DocVerifyTest {
 protected:
  // Opens the three tables as table objects, places the header on the document and returns the
  // growth of the counter. The tables are opened after the test's changes and live only for this
  // call.
  int32_t VerifyOnRebuild(int32_t rec, const std::string& kindText,
                          TDocKind kind = TDocKind::Invoice) {
    const TKindData& k = DataOf(kind);
    TTabraTable party, header, lines;
    for (auto [table, name] : {std::pair<TTabraTable*, const char*>{&party, k.Party},
                               {&header, k.Header}, {&lines, k.Lines}}) {
      table->SetDatabaseName("MyData");
      table->SetTableName(name);
      table->Open();
    }
    // The verification takes the row the header stands on, so without a successful Locate a
    // different document would be checked.
    EXPECT_TRUE(header.Locate("record", Variant(rec), {}));
    int32_t errors = 0;
    VerifyDocumentOnRebuild(party, header, lines, errors, kindText, kind, k.DebtorSide);
    // The line table was opened without an index. An empty name here shows that the index chosen
    // for walking the lines was put back, whether or not the walk took place.
    EXPECT_EQ(lines.IndexName(), "");
    return errors;
  }
  // A batch of January 2026 (the documents are dated 15 March), or of March.
  int32_t AddBatch(bool march = false) {
    // The two batches have different ids, so the select below returns the one just inserted.
    const std::string id = march ? "B3" : "B1";
    // 15 March lies inside 1 to 31 March and outside 1 to 31 January. Both months have 31 days, so
    // the same last day serves for either.
    Exec("insert into batch (batchid, startdate, enddate) values (:id, :a, :b)",
         {{"id", Variant(id)},
          {"a", Variant::FromDate(EncodeDate(2026, march ? 3 : 1, 1))},
          {"b", Variant::FromDate(EncodeDate(2026, march ? 3 : 1, 31))}});
    return IntOf("select record from batch where batchid=:id", {{"id", Variant(id)}});
  }
};

struct TRebuildCase {
  TDocKind Kind;
  // Names the side as well, unlike the transaction manager's text, so an amount message reads
  // "Debtors' Invoice" instead of "Invoice".
  const char* KindText;  // as the rebuild passes it
  const char* Fault;
  const char* Change;
  bool January;  // filed in a batch whose dates exclude the document's (else one that holds it)
  const char* Message;
  int32_t Counter;
  const char* LineMessage = "";
};

// Runs the same rules through table objects and adds what is particular to this variant: the
// batch's date range, the longer wording of the kinds, and a walk over the line table that has to
// keep to one document.
TEST_F(DocVerifyRebuildTest, EachKindTheRebuildChecksGivesItsMessageInTheRebuildsWords) {
  using enum TDocKind;
  // Here too the counter is the failing lines plus one: negative quantities in both lines give 3,
  // one line without remarks gives 2, and a date outside the batch gives 1, because the lines are
  // not reached.
  const TRebuildCase cases[] = {
      {Invoice, "debtors' invoice", "none", "", false, "", 0},
      {Invoice, "debtors' invoice", "date outside the batch", "", true,
       "Date is not within the allowed batch dates", 1},
      {Invoice, "debtors' invoice", "negative net", "update sales set netamt=-5 where record=:n",
       false, "Debtors' Invoice amount is negative", 1},
      {Invoice, "debtors' invoice", "negative quantities",
       "update salesdet set qty=-1 where salerecno=:n", false, "Errors found in body section", 3,
       "Quantity in detail section is zero or negative"},
      {Consignment, "debtors' consignment", "negative net",
       "update consign set netamt=-5 where record=:n", false,
       "Debtors' Consignment amount is negative", 1},
      {ArCreditNote, "debtors' credit note", "none", "", false, "", 0},
      {ArDebitNote, "debtors' debit note", "negative net",
       "update ardn set netamt=-5 where record=:n", false, "Debtors' Debit Note amount is negative",
       1},
      {ApInvoice, "creditors' invoice", "none", "", false, "", 0},
      {ApInvoice, "creditors' invoice", "date outside the batch", "", true,
       "Date is not within the allowed batch dates", 1},
      {ApInvoice, "creditors' invoice", "negative net", "update apinv set netamt=-5 where record=:n",
       false, "Creditors' Invoice amount is negative", 1},
      {ApInvoice, "creditors' invoice", "line of no account",
       "update apinv2 set glrecno=9999 where salerecno=:n and grossamt=60.00", false,
       "Errors found in body section", 2, "Purchase code in GL is not valid"},
      {ApCreditNote, "creditors' credit note", "line without remarks",
       "update apcn2 set remarks='' where salerecno=:n and grossamt=40.00", false,
       "Errors found in body section", 2, "Remarks cannot be blank"},
      {ApDebitNote, "creditors' debit note", "negative net",
       "update apdn set netamt=-5 where record=:n", false,
       "Creditors' Debit Note amount is negative", 1},
      {StockAdjust, "stock adjustment", "none", "", false, "", 0},
      {StockAdjust, "stock adjustment", "date outside the batch", "", true,
       "Date is not within the allowed batch dates", 1},
      {StockAdjust, "stock adjustment", "negative amount",
       "update stokadj set amt=-5 where record=:n", false, "Stock Adjustment amount is negative", 1},
      {StockAdjust, "stock adjustment", "zero quantities",
       "update stokadj2 set qty=0 where tranrecno=:n", false, "Errors found in body section", 3,
       "Quantity is zero or negative"},
  };
  // Both batches exist throughout, so each case is decided by the one its document names.
  const int32_t january = AddBatch(), march = AddBatch(true);
  int n = 0;
  for (const TRebuildCase& c : cases) {
    SCOPED_TRACE(std::string(DataOf(c.Kind).Header) + ": " + c.Fault);
    const TKindData& k = DataOf(c.Kind);
    const int32_t rec = AddDoc(c.Kind, "NO" + std::to_string(++n), c.January ? january : march);
    // A neighbour of the same kind: the walk over the line table must stop at its lines.
    const int32_t other = AddDoc(c.Kind, "NO" + std::to_string(++n), march);
    // The neighbour's lines are in the same table and carry the next link value. Any verdict
    // written to them, even an empty one, would replace 'KEEP'.
    Exec(std::string("update ") + k.Lines + " set valerror='KEEP' where " + LinkOf(c.Kind) + "=:n",
         {{"n", Variant(other)}});
    Change(c.Change, rec);
    EXPECT_EQ(VerifyOnRebuild(rec, c.KindText, c.Kind), c.Counter);
    // Compared whole, since no document message in these cases is longer than the 50 bytes the
    // column holds.
    EXPECT_EQ(Verdict(rec, c.Kind), c.Message);
    EXPECT_EQ(ErrorRows(rec, c.Kind), *c.Message != '\0' ? 1 : 0);
    if (*c.LineMessage != '\0') {
      EXPECT_GE(LinesWith(rec, c.Kind, c.LineMessage), 1);
    }
    // Both of the neighbour's lines must be untouched.
    EXPECT_EQ(LinesWith(other, c.Kind, "KEEP"), 2);
  }
}

TEST_F(DocVerifyRebuildTest, StockReceiptsAreNotTheRebuildsToCheck) {
  const int32_t rec = AddDoc(TDocKind::StockReceipt, "GRN1");
  // The call is expected to refuse the kind outright; the verdict still being 'OLD' below shows
  // that it did so before writing anything.
  EXPECT_THROW(VerifyOnRebuild(rec, "stock receipt", TDocKind::StockReceipt),
               std::invalid_argument);
  EXPECT_EQ(Verdict(rec, TDocKind::StockReceipt), "OLD");
}

TEST_F(DocVerifyRebuildTest, DateOutsideTheBatchFailsUnlessTheCompanyVariantIsSet) {
  // The document of 15 March is filed in the January batch, which the rebuild refuses while the
  // switch is off.
  const int32_t outside = AddDoc(TDocKind::Invoice, "INV1", AddBatch());
  CustomerVariantB = true;
  EXPECT_EQ(VerifyOnRebuild(outside, "debtors' invoice"), 0);
  // Empty instead of 'OLD', so the document was really checked and passed, not skipped.
  EXPECT_EQ(Verdict(outside), "");
}

// The counterpart to the rebuild's date cases: the same kind of misfiled document goes through
// Verify, the transaction manager's path, with the switch off, and passes with an empty verdict.
TEST_F(DocVerifyRebuildTest, TheTransactionManagerNeverChecksBatchDates) {
  for (TDocKind kind : {TDocKind::Invoice, TDocKind::ApInvoice, TDocKind::StockAdjust}) {
    const int32_t outside = AddDoc(kind, "NO1", AddBatch());
    EXPECT_EQ(Verify(outside, kind), 0);
    EXPECT_EQ(Verdict(outside, kind), "");
    // Each round adds the January batch again under the same id. Removing it first keeps the
    // lookup by id in AddBatch down to one row.
    Exec("delete from batch");
  }
}

}  // namespace
}  // namespace tb
