// The GST tests' world on a real company: a chart with a GST account per tax code, the tax codes
// of the return (types, output-tax marks), a debtor and a creditor, and documents and GL
// transactions written to their tables and posted through the posting primitives
// (PostDocument, WriteGlTransaction), so the tax accounts' balances are the GST as posted.
// Readers of the extraction's tables. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/posting/document.h"
#include "app/posting/glwrite.h"
#include "app/posting/testing/companysqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "reports/gstextract.h"

namespace tb::testing_gst {

// A code of the world: its type ("SS" supply, "PS" purchase) and GST-03 tax mapping.
struct TWorldCode {
  // AddCode puts "G" in front of it to name the code's own tax account, so "SR" posts its GST to
  // account GSR.
  const char* Code;
  // PostedGst reads the first letter: "P" makes the balance debit less credit, anything else
  // credit less debit.
  const char* Type;
  // Stored as gst03maptax. In this list the SS codes carry 5b, the PS codes 6b, and the
  // zero-rated, exempt and blocked types leave it empty.
  const char* MapTax;
};
// Built once, on the first call. The position in the list matters: SetUp numbers the codes from
// it, so SR gets suppexporder 1 and BL, the last, gets 26. Inserting a code in the middle shifts
// the number of every code after it.
inline const std::vector<TWorldCode>& WorldCodes() {
  static const std::vector<TWorldCode> codes = {
      {"SR", "SS", "5b"},  {"SR-0", "SS", "5b"}, {"DS", "SS", "5b"},    {"SR-MS", "SS", "5b"},
      {"AJS", "SS", "5b"}, {"ZRL", "SZ", ""},    {"ZRE", "SZ", ""},     {"ZDA", "SZ", ""},
      {"ES", "SE", ""},    {"IES", "SE", ""},    {"RS", "SZ", ""},      {"IS", "SZ", ""},
      {"OS", "SZ", ""},    {"GS", "SZ", ""},     {"NTX", "SZ", ""},     {"TX", "PS", "6b"},
      {"TX-0", "PS", "6b"}, {"TX-CG", "PS", "6b"}, {"IM", "PS", "6b"},  {"IM-CG", "PS", "6b"},
      {"TX-ES", "PS", "6b"}, {"TX-RE", "PS", "6b"}, {"AJP", "PS", "6b"}, {"TX-N43", "PS", "6b"},
      {"ZP", "PZ", ""},    {"BL", "PB", ""},
  };
  return codes;
}

// Converts each amount to Currency before anything is summed, so totals add up in Currency rather
// than in double.
inline Currency Money(double amount) { return Currency::FromExtended(amount); }

// SetUp lays the chart, codes and parties. A test then calls Post or PostGl to fill the document
// tables and the ledger, Extract to run the extraction over a period, and Amt or TxAmt to read its
// result. PostedGst goes straight to gledger instead, so it gives a figure that does not depend on
// the extraction and can be compared with it.
class TGstWorld : public TCompanySqlTest {
 protected:
  // The steps depend on each other: the base class opens the company, the accounts must exist
  // before the tax codes and the preferences that refer to them by record, and the parties'
  // records are read back only after their inserts.
  void SetUp() override {
    TCompanySqlTest::SetUp();
    // Post and PostGl stamp this user on whatever they post, so it has to be a record that exists
    // in mnpsmain.
    CurrentUserRecord = Int("select min(record) from mnpsmain");
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::RebuildRunning] = Variant(false);
    SettingsBlock[slot::UserLogOn] = Variant(false);
    // Empties the tables this world fills, so that the lookups by code in Account, Code and the
    // two party selects find the rows inserted here and not others under the same code.
    Company().Exec("delete from taxcode; delete from glac; delete from indcode; delete from ardata; "
                   "delete from apdata; delete from gledger; delete from gltran; delete from gltran2");
    Company().Exec("insert into glac (glcode, glname, gltype) values ('3000', 'Debtors', 'DL'); "
                   "insert into glac (glcode, glname, gltype) values ('4000', 'Creditors', 'CL'); "
                   "insert into glac (glcode, glname, gltype) values ('5000', 'Sales', 'PL'); "
                   "insert into glac (glcode, glname, gltype) values ('6000', 'Purchases', 'PL'); "
                   "insert into glac (glcode, glname, gltype) values ('1000', 'Bank', 'BS')");
    int order = 1;
    for (const TWorldCode& c : WorldCodes()) AddCode(c, order++);
    // The control accounts are stored by record number, not by code, hence the two lookups. There
    // is no where clause, so the settings go to whatever rows prefer holds.
    Company().Exec("update prefer set defdrctrl=" + std::to_string(Account("3000")) +
                   ", defcrctrl=" + std::to_string(Account("4000")) +
                   ", gstretnmonth=1, gstrefundcf=False, tapdir='" + Company().DataDir() +
                   "', defmsic='', entrydate1='2010-01-01', entrydate2='2030-12-31'");
    Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'Ah Chong Trading'); "
                   "insert into apdata (arpcode, arpname) values ('C001', 'Cahaya Supplies')");
    Debtor = Int("select record from ardata where arpcode='D001'");
    Creditor = Int("select record from apdata where arpcode='C001'");
  }

  // The GL account is inserted first because the tax code row stores that account's record in
  // glrecno. Every code gets rate 6, even the zero-rated ones; Post and PostGl take the tax amount
  // from their caller and do not compute it from this rate.
  void AddCode(const TWorldCode& c, int order) {
    Run("insert into glac (glcode, glname, gltype) values (:c, :c, 'BS')", {{"c", Variant("G" + std::string(c.Code))}});
    // "desc" is quoted because it is a reserved word in SQL. The parameter :c is used twice, so
    // the description equals the code.
    Run("insert into taxcode (code, type, rate, glrecno, gst03maptax, suppexporder, \"desc\") values "
        "(:c, :t, 6, :g, :m, :o, :c)",
        {{"c", Variant(std::string(c.Code))}, {"t", Variant(std::string(c.Type))},
         {"g", Variant(Account("G" + std::string(c.Code)))}, {"m", Variant(std::string(c.MapTax))},
         {"o", Variant(order)}});
  }

  int32_t Account(const std::string& glcode) {
    return Int("select record from glac where glcode=:c", {{"c", Variant(glcode)}});
  }
  // An empty code gives 0 without a query, and 0 is what the taxrecno columns then hold for a line
  // or header without a tax code.
  int32_t Code(const std::string& code) {
    return code.empty() ? 0 : Int("select record from taxcode where code=:c", {{"c", Variant(code)}});
  }
  // An industry (MSIC) code reporting under itself (or under `reportsAs`); its record.
  int32_t AddIndustry(const std::string& code, const std::string& reportsAs = {}) {
    // Takes an insert and an update, because a code that reports under itself needs its own record
    // number, known only once the row exists. After AddIndustry("A"), AddIndustry("B", "A") points
    // B at A's record, so the code reported under must be added first.
    Run("insert into indcode (code, name) values (:c, :c)", {{"c", Variant(code)}});
    const int32_t record = Int("select record from indcode where code=:c", {{"c", Variant(code)}});
    const int32_t target = reportsAs.empty() ? record : Int("select record from indcode where code=:c", {{"c", Variant(reportsAs)}});
    Run("update indcode set indcoderecno=:t where record=:r", {{"t", Variant(target)}, {"r", Variant(record)}});
    return record;
  }
  // A debtor of that industry code.
  int32_t AddDebtor(const std::string& code, const std::string& industry) {
    // An empty industry stores 0 in arpmsicrecno instead of looking one up.
    Run("insert into ardata (arpcode, arpname, arpmsicrecno) values (:c, :c, :i)",
        {{"c", Variant(code)},
         {"i", Variant(industry.empty() ? 0 : Int("select record from indcode where code=:c", {{"c", Variant(industry)}}))}});
    return Int("select record from ardata where arpcode=:c", {{"c", Variant(code)}});
  }

  struct TLine {
    std::string Code;  // "" none
    // Value excludes the tax: 100 with Gst 6 is written as a line total of 106 and a unit price of
    // 100.
    double Value = 0, Gst = 0;
    std::string GlRef, DoRef;  // debtors' invoices: gltran4dep, do4supp
  };
  struct TDoc {
    TDocumentKind Kind = TDocumentKind::DebtorInvoice;
    std::string Number;
    TDateTime Date = 0;
    std::vector<TLine> Lines;
    std::string HeaderCode;
    // Kept apart from the lines' tax: it goes to htaxamt and into the net amount, but not into
    // taxamt.
    double HeaderGst = 0;
    int32_t Party = 0;  // 0: the world's debtor or creditor
    // Written to the header's do4supp for debtors' invoices; for the other kinds Post ignores it.
    bool DeliveryOrder = false;
  };
  // The header table comes first, the line table second. The default branch serves the creditors'
  // debit note, and a kind added later would land there too unless it gets its own case.
  static std::pair<const char*, const char*> TablesOf(TDocumentKind kind) {
    switch (kind) {
      case TDocumentKind::DebtorInvoice: return {"sales", "salesdet"};
      case TDocumentKind::DebtorCreditNote: return {"arcn", "arcn2"};
      case TDocumentKind::DebtorDebitNote: return {"ardn", "ardn2"};
      case TDocumentKind::CreditorInvoice: return {"apinv", "apinv2"};
      case TDocumentKind::CreditorCreditNote: return {"apcn", "apcn2"};
      default: return {"apdn", "apdn2"};
    }
  }
  static bool IsDebtorKind(TDocumentKind kind) {
    return kind == TDocumentKind::DebtorInvoice || kind == TDocumentKind::DebtorCreditNote ||
           kind == TDocumentKind::DebtorDebitNote;
  }

  // Writes the document's header and lines and posts it; its header record.
  int32_t Post(const TDoc& d) {
    const char* head = TablesOf(d.Kind).first;
    const char* lines = TablesOf(d.Kind).second;
    const bool debtor = IsDebtorKind(d.Kind);
    // With one line of 100 plus 6 and a header tax of 1.20, lineGst becomes 6.00 and net 106.00,
    // then 107.20 once the header tax is added.
    Currency lineGst, net;
    for (const TLine& l : d.Lines) {
      lineGst += Money(l.Gst);
      net += Money(l.Value + l.Gst);
    }
    net += Money(d.HeaderGst);
    const int32_t party = d.Party ? d.Party : (debtor ? Debtor : Creditor);
    int32_t record = 0;
    // Header, lines and ledger posting run in one transaction, so they belong together as one
    // document.
    InCompanyTransaction({}, [&] {
      // Table names cannot be bound as parameters, so they are joined into the text. The sales
      // table alone takes do4supp, so its column, its placeholder and its argument below all hang
      // on the same condition and must change together.
      Run(std::string("insert into ") + head +
              " (invno, date, arprecno, taxrecno, htaxamt, taxamt, netamt" + (d.Kind == TDocumentKind::DebtorInvoice ? ", do4supp" : "") +
              ") values (:n, :d, :p, :t, :h, :g, :a" + (d.Kind == TDocumentKind::DebtorInvoice ? ", :o" : "") + ")",
          [&] {
            TSqlArgs args = {{"n", Variant(d.Number)}, {"d", Variant::FromDate(d.Date)}, {"p", Variant(party)},
                             {"t", Variant(Code(d.HeaderCode))}, {"h", Variant(Money(d.HeaderGst))},
                             {"g", Variant(lineGst)}, {"a", Variant(net)}};
            if (d.Kind == TDocumentKind::DebtorInvoice) args.push_back({"o", Variant(d.DeliveryOrder)});
            return args;
          }());
      // Read before the lines are written, since each line stores it as salerecno and the posting
      // carries it too.
      record = LastAutoIncRecord(head);
      TDocument doc;
      doc.Kind = d.Kind;
      doc.Record = record;
      doc.Number = d.Number;
      doc.Party = party;
      doc.PartyName = "PARTY";
      doc.Date = d.Date;
      doc.HeaderTax = Money(d.HeaderGst);
      doc.HeaderTaxCode = Code(d.HeaderCode);
      doc.User = CurrentUserRecord;
      int n = 0;
      for (const TLine& l : d.Lines) {
        const bool invoice = d.Kind == TDocumentKind::DebtorInvoice;
        // Creditors' lines use the same salerecno column for their header. Quantity is fixed at 1,
        // so the unit price equals the line's value before tax.
        Run(std::string("insert into ") + lines + " (salerecno, taxrecno, taxamt, \"total\", qty, unitp" +
                (invoice ? ", gltran4dep, do4supp" : "") + ") values (:s, :t, :g, :a, 1, :u" +
                (invoice ? ", :r, :o" : "") + ")",
            [&] {
              TSqlArgs args = {{"s", Variant(record)}, {"t", Variant(Code(l.Code))}, {"g", Variant(Money(l.Gst))},
                               {"a", Variant(Money(l.Value + l.Gst))}, {"u", Variant(Money(l.Value))}};
              if (invoice) args.insert(args.end(), {{"r", Variant(l.GlRef)}, {"o", Variant(l.DoRef)}});
              return args;
            }());
        TDocumentLine line;
        line.Record = ++n;
        line.Account = Account(debtor ? "5000" : "6000");
        line.Qty = Currency::FromInt(1);
        line.UnitPrice = Money(l.Value);
        line.Tax = Money(l.Gst);
        line.TaxCode = Code(l.Code);
        line.Total = Money(l.Value + l.Gst);
        doc.Lines.push_back(line);
      }
      // Runs once the lines are complete and before the posting, because it works on the whole
      // document.
      ResolveDocumentAccounts(doc);
      PostDocument(doc);
    });
    return record;
  }

  // A GL transaction of one taxed line against the bank.
  void PostGl(TDateTime date, const std::string& number, const std::string& code, double debit,
              double credit, double gst, TGstTypeFlags flags = {}) {
    // A debit of 100 with gst 6 gives the taxed line a debit of 100 and a tax debit of 6, and the
    // bank line a credit of 106. The side passed as 0 leaves the bank's opposite side at 0.
    TGlTransaction tx;
    tx.Trantype = "3";
    tx.Date = date;
    tx.Number = number;
    tx.User = CurrentUserRecord;
    TGlLine taxed;
    taxed.Account = Account("5000");
    taxed.Debit = Money(debit);
    taxed.Credit = Money(credit);
    taxed.TaxCode = Code(code);
    taxed.TaxDebit = Money(gst);
    taxed.Gst = flags;
    TGlLine bank;
    bank.Account = Account("1000");
    bank.Debit = Money(credit > 0 ? credit + gst : 0);
    bank.Credit = Money(debit > 0 ? debit + gst : 0);
    tx.Lines = {taxed, bank};
    InCompanyTransaction(GlWriteTables(), [&] { WriteGlTransaction(tx); });
  }

  // The extraction of the period into the shared work set.
  bool Extract(TDateTime start, TDateTime end, const std::string& msic = {}) {
    // The work set is shared, so it may still be open from an earlier extraction and is closed
    // before it is filled again.
    TTabraQuery& work = WorkSet();
    work.Close();
    return ExtractGstTaxes(work, {start, end, msic, {}, {}});
  }
  static TTabraQuery& WorkSet() { return *FindSharedQuery("qrySuppexp"); }
  // Columns of xsecomp (col 1..13) for a code.
  Currency Amt(const std::string& code, int col) {
    // A column name cannot be a bound parameter, so the number is joined on: Amt("SR", 3) sums
    // amt3 of the SR rows.
    return Sum("select amt" + std::to_string(col) + " from xsecomp where code=:c", {{"c", Variant(code)}});
  }
  Currency TxAmt(const std::string& code, int col) {
    return Sum("select txamt" + std::to_string(col) + " from xsecomp where code=:c", {{"c", Variant(code)}});
  }
  // The posted GST of a code in the period: the balance of its tax account, credit less debit
  // for supply codes, debit less credit for purchase codes.
  Currency PostedGst(const std::string& code, TDateTime start, TDateTime end) {
    const std::string type = Text("select type from taxcode where code=:c", {{"c", Variant(code)}});
    // "between" takes in both the start and the end date.
    const Currency drcr = Sum("select sum(debit)-sum(credit) from gledger where glrecno=:g and trandate between :a and :b",
                              {{"g", Variant(Account("G" + code))}, {"a", Variant::FromDate(start)}, {"b", Variant::FromDate(end)}});
    // A supply that credited 6.00 to its account gives debit less credit of -6.00, returned as
    // 6.00; a purchase that debited 6.00 is returned as it is.
    return type.substr(0, 1) == "P" ? drcr : -drcr;
  }

  int32_t Debtor = 0, Creditor = 0;
};

}  // namespace tb::testing_gst
