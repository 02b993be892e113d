// The GL transaction tests' world on a real company: a small chart (bank, debtors' and
// creditors' control, sales, expenses, GST), a GST tax code on the GST account, the GL
// transaction types of the four source documents, a GT batch, two debtors and a creditor with
// open invoices, and readers of the balances the tests assert: the general ledger's sum, a
// party's balance, an invoice group's stored and true remaining amount. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/posting/glwrite.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_posting {

// Tests derive from this to get the same small set of books each time. Line, Apply and Transaction
// only fill structures in memory for a test to post, StoreInvoice writes a ledger row directly,
// and the balance readers query the tables afresh, so they show what a posting really stored.
class TGlWorldTest : public TCompanyTest {
 protected:
  // The order matters: the base class comes first because the SQL below needs its company, and the
  // chart must exist before the tax code, the preferences and the batch records are set up, since
  // those steps look up or store record numbers.
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = IntOf("select min(record) from mnpsmain");
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::RebuildRunning] = Variant(false);
    // 15 May 2026 lies inside the May batch inserted below, as does the 20 May date that
    // Transaction uses.
    ProgramDate = EncodeDate(2026, 5, 15);
    // Empties the tables first, so that sums start from zero and a lookup by code finds just the
    // row inserted here.
    Company().Exec(
        "delete from glac; delete from gltype; delete from taxcode; delete from cwbank; "
        "delete from gledger; delete from arledger; delete from apledger; delete from ardata; "
        "delete from apdata; delete from gltran; delete from gltran2; delete from arpgl; "
        "delete from expay; delete from batch");
    // Type numbers are not the source document codes: '3' is the journal (JV) that Transaction
    // uses by default, and receipts are '5', with no '4' between. The column desc is quoted
    // because it is also an SQL keyword.
    Company().Exec(
        "insert into glac (glcode, glname, gltype) values ('1000', 'Bank', 'BS'); "
        "insert into glac (glcode, glname, gltype) values ('3000', 'Debtors Control', 'DL'); "
        "insert into glac (glcode, glname, gltype) values ('4000', 'Creditors Control', 'CL'); "
        "insert into glac (glcode, glname, gltype) values ('5000', 'Sales', 'PL'); "
        "insert into glac (glcode, glname, gltype) values ('6000', 'Expenses', 'PL'); "
        "insert into glac (glcode, glname, gltype) values ('7000', 'GST', 'BS'); "
        "insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('1', 'Petty Cash', 'PC', 'PC'); "
        "insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('2', 'Payment', 'PV', 'PV'); "
        "insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('3', 'Journal', 'JV', 'JV'); "
        "insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('5', 'Receipt', 'RT', 'RT'); "
        "insert into ardata (arpcode, arpname) values ('D001', 'Ah Chong Trading'); "
        "insert into ardata (arpcode, arpname) values ('D002', 'Bintang Sdn Bhd'); "
        "insert into apdata (arpcode, arpname) values ('C001', 'Cahaya Supplies')");
    // The tax code points to its account by record number, not by the code '7000', so the account
    // has to be inserted before this runs.
    Company().Exec("insert into taxcode (type, code, rate, glrecno) values ('PU', 'TX', 6, " +
                   std::to_string(Account("7000")) + ")");
    // Sets the control accounts by record number and restarts the four document number series at
    // 1, so that numbers drawn in one test do not depend on another.
    Company().Exec("update prefer set defdrctrl=" + std::to_string(Account("3000")) +
                   ", defcrctrl=" + std::to_string(Account("4000")) +
                   ", jvprefix='JV', nextjvno=1, jvlpad=4, rctprefix='OR', nextrctno=1, "
                   "rctlpad=4, pvprefix='PV', nextpvno=1, pvlpad=4, pcprefix='PC', nextpcno=1, "
                   "pclpad=4");
    Company().Exec(
        "insert into batch (batchid, module, userrecno, startdate, enddate, description) values "
        "('MAY', 'GT', " + std::to_string(CurrentUserRecord) +
        ", '2026-05-01', '2026-05-31', 'May')");
    // Read back by code because the inserts do not choose the record numbers.
    Batch = IntOf("select record from batch where batchid='MAY'");
    Tax = IntOf("select record from taxcode where code='TX'");
  }

  // Turns a readable code into the record number that lines, tax codes and preferences store;
  // Debtor and Creditor do the same for parties.
  int32_t Account(const std::string& glcode) {
    return IntOf("select record from glac where glcode=:c", {{"c", Variant(glcode)}});
  }
  int32_t Debtor(const std::string& code) {
    return IntOf("select record from ardata where arpcode=:c", {{"c", Variant(code)}});
  }
  int32_t Creditor(const std::string& code) {
    return IntOf("select record from apdata where arpcode=:c", {{"c", Variant(code)}});
  }
  // Table names cannot be bound as parameters, so the queries below join this fixed name into
  // their text and bind only the values.
  static const char* Ledger(TPartySide side) {
    return side == TPartySide::Debtors ? "arledger" : "apledger";
  }
  // An invoice of a party (debtors' positive, creditors' negative), its group recomputed.
  void StoreInvoice(TPartySide side, int32_t party, const std::string& invref, Currency amount,
                    const std::string& date = "2026-04-10") {
    // The row goes straight into the ledger, with no general ledger entry, so GlSum is unaffected.
    // One parameter fills both debit and left: a debtor's invoice of 100.00 starts with 100.00
    // still open, and a creditor's must be passed as -100.00, as the sign is not changed here.
    const std::string trantype = side == TPartySide::Debtors ? "INV" : "APINV";
    auto q = NewQuery();
    SetQuerySql(*q,
                std::string("insert into ") + Ledger(side) +
                    " (arprecno, trandate, invref, ref, debit, \"left\", trantype, tranrecno, "
                    "batchrecno) values (:p, '" + date + "', :i, :i, :d, :d, '" + trantype +
                    "', 1, 0)",
                {{"p", Variant(party)}, {"i", Variant(invref)}, {"d", Variant(amount)}});
    q->ExecSQL();
  }

  // The general ledger's debits less its credits (0 when it balances).
  Currency GlSum() { return MoneyOf("select sum(debit)-sum(credit) from gledger"); }
  // Credits count as negative: an account with a single credit of 50.00 gives -50.00.
  Currency AccountBalance(const std::string& glcode) {
    return MoneyOf("select sum(debit)-sum(credit) from gledger where glrecno=:a",
                   {{"a", Variant(Account(glcode))}});
  }
  // The debit column alone is summed because party ledger rows are signed: what a debtor owes is
  // positive, what is owed to a creditor is negative.
  Currency PartyBalance(TPartySide side, int32_t party) {
    return MoneyOf(std::string("select sum(debit) from ") + Ledger(side) + " where arprecno=:p",
                   {{"p", Variant(party)}});
  }
  // What the group's rows sum to, and what its stored `left` column says.
  Currency InvoiceOwed(TPartySide side, int32_t party, const std::string& invref) {
    // Worked out from the rows and independent of the stored left column, so a test can hold it
    // against InvoiceLeft. After one StoreInvoice of 100.00 both give 100.00.
    return MoneyOf(std::string("select sum(debit) from ") + Ledger(side) +
                       " where arprecno=:p and invref=:i",
                   {{"p", Variant(party)}, {"i", Variant(invref)}});
  }
  Currency InvoiceLeft(TPartySide side, int32_t party, const std::string& invref) {
    return MoneyOf(std::string("select sum(\"left\") from ") + Ledger(side) +
                       " where arprecno=:p and invref=:i",
                   {{"p", Variant(party)}, {"i", Variant(invref)}});
  }

  // A line of an account; debit and credit in cents.
  TGlLine Line(const std::string& glcode, int64_t debit, int64_t credit) {
    TGlLine l;
    l.Account = Account(glcode);
    l.Debit = Cents(debit);
    l.Credit = Cents(credit);
    return l;
  }
  // The invoice date matches the default date of StoreInvoice; an invoice stored with another date
  // needs InvoiceDate changed after this call. The amount keeps the caller's sign.
  TGlApplication Apply(TPartySide side, int32_t party, const std::string& invref, int64_t cents) {
    TGlApplication a;
    a.Side = side;
    a.Party = party;
    a.InvoiceRef = invref;
    a.InvoiceDate = EncodeDate(2026, 4, 10);
    a.Amount = Cents(cents);
    return a;
  }
  // Gives a header only, dated within the May batch and carrying the user and batch that SetUp
  // found; the caller adds the lines. The type is a typeno from gltype, not a source document
  // code.
  TGlTransaction Transaction(const std::string& number, const std::string& type = "3") {
    TGlTransaction tx;
    tx.Trantype = type;
    tx.Date = EncodeDate(2026, 5, 20);
    tx.Number = number;
    tx.Desc = "Test";
    tx.User = CurrentUserRecord;
    tx.Batch = Batch;
    return tx;
  }

  // An application working table of the GL form ("\memory\" + name), made empty with the
  // form's own load statement.
  static void MakeApplicationTable(const std::string& name, TPartySide side) {
    // The drop clears a table of the same name left from earlier use. SetUp has emptied arpgl and
    // the select asks for gltranrecno -1, so no row is copied and only the columns are taken; the
    // join is there to supply arpname.
    const bool debtors = side == TPartySide::Debtors;
    auto q = NewQuery();
    SetQuerySql(*q, "drop table if exists \"\\memory\\" + name + "\"");
    q->ExecSQL();
    SetQuerySql(*q,
                "select a.record, a.gltranrecno, a.gltranrecno2, a.arprecno, b.arpname, a.invref, "
                "a.invdate, a.invamt, a.amt into \"\\memory\\" + name + "\" from arpgl a left join " +
                    std::string(debtors ? "ardata" : "apdata") +
                    " b on (a.arprecno=b.record) where a.gltranrecno=-1 and " +
                    (debtors ? "a.debtor " : "not a.debtor "));
    q->ExecSQL();
  }
  static void AddApplicationRow(const std::string& name, int32_t lineId, int32_t party,
                                const std::string& invref, Currency amount) {
    // The transaction number -1 is the same one the load statement selects, and lineId goes into
    // gltranrecno2, which ties the row to its line. The date matches the default of StoreInvoice;
    // record and arpname are not filled.
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into \"\\memory\\" + name +
                    "\" (gltranrecno, gltranrecno2, arprecno, invref, invdate, invamt, amt) values "
                    "(-1, :l, :p, :i, '2026-04-10', 0, :a)",
                {{"l", Variant(lineId)}, {"p", Variant(party)}, {"i", Variant(invref)},
                 {"a", Variant(amount)}});
    q->ExecSQL();
  }

  // Record numbers of the 'MAY' batch and the 'TX' tax code, 0 until SetUp has run.
  int32_t Batch = 0;
  int32_t Tax = 0;
};

}  // namespace tb::testing_posting
