/*
 * Gathers the rows behind a family of debtor, creditor, profit and GST lists, one report code at a
 * time. Produce copies the dialog's controls into a run record, and ProduceLedgerListData hands it
 * to the builder for its code. A builder sets the titles and report variables and saves them, then
 * runs its SQL and opens the final rows in the caller's query. Several builders work through
 * scratch tables 2, 7 and 8, which they share, so each must fill a table before reading it. The
 * outcome tells the dialog whether to print or which message to show.
 */
#include "reports/ledgerlists.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/repdlgr.h"

namespace tb {

namespace {

using TStatus = std::function<void(const std::string&)>;

// The callback may be empty, and calling an empty std::function throws, so it is tested first.
void Tell(const TStatus& status, const std::string& text) {
  if (status) status(text);
}

// Sets the values without saving them; the builders add their other report variables and then call
// SaveReportControl.
void Title(const std::string& name, const std::string& str1) {
  SetReportText(repvar::reportname, name);
  SetReportText(repvar::str1, str1);
}

std::string Codes(const TReportRun& run) { return TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2); }
std::string Dates(const TReportRun& run) { return TitleDate(run.Date1) + " To " + TitleDate(run.Date2); }
TSqlArgs CodeArgs(const TReportRun& run) { return {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}}; }
// Cuts off the time of day before subtracting, so 23:00 to 01:00 the next morning counts as one
// day. Callers that want both end days counted add 1.
int WholeDays(TDateTime later, TDateTime earlier) {
  return static_cast<int>(std::floor(later) - std::floor(earlier));
}



// Takes the debtors with a balance at the reminder date, sorts their invoices into due (age5) and
// not yet due (age1), and lists the debtors whose due total qualifies. Table 7 holds the balances,
// 8 the ledger rows with their ages, and 2 the due total per debtor.
TLedgerOutcome Reminders(const TLedgerListRun& run, TTabraQuery& query, const TStatus& status) {
  Title("repremind", "");
  ReportVariables[repvar::int1] = Variant(static_cast<int32_t>(run.Limit));
  SetReportText(repvar::sstr(14), std::to_string(run.LetterNo));
  // An emailed letter carries the letterhead whatever the letterhead option says.
  ReportVariables[repvar::bool1] = Variant(run.Letterhead || run.Email);
  ReportVariables[repvar::emailed] = Variant(run.Email);
  SaveReportControl();
  Tell(status, "Extracting ...");
  // Debtors who do not want reminders get none.
  ExecReportSql("select arprecno, sum(debit) as nDebit into " + ScratchTable(7) +
                    " from arledger where trandate<=:dDate2 and arprecno in (select record from ardata where arpcode "
                    "between :cCode1 and :cCode2 and arprmd) group by arprecno",
                {{"dDate2", Variant::FromDate(run.RemindDate)},
                 {"cCode1", Variant(run.Code1)},
                 {"cCode2", Variant(run.Code2)}});
  query.Close();
  // Copies every ledger row up to the reminder date for those debtors, with zeroed age columns for
  // the updates below to fill. A credit balance passes this test as well; the last query decides
  // by the due total.
  if (!OpenIntoScratch(query,
                       "select *,  cast(0 as decimal(12,2)) as age1, cast(0 as decimal(12,2)) as age2, cast(0 as "
                       "decimal(12,2)) as age3, cast(0 as decimal(12,2)) as age4, cast(0 as decimal(12,2)) as age5, 0 "
                       "as daysold from arledger where trandate<=:dDate2 and arprecno in (select arprecno from " +
                           ScratchTable(7) + " where nDebit<>0.00) order by arprecno, invref, trandate ",
                       {{"dDate2", Variant::FromDate(run.RemindDate)}}, 8))
    return TLedgerOutcome::NoData;
  Tell(status, "Processing ...");
  // Every row of a group takes the bucket and the age of the group's first row.
  struct TGroup {
    int32_t Arp;
    std::string Invref;
    int Bucket, Days;
  };
  std::vector<TGroup> groups;
  {
    auto rows = NewQuery();
    // The order matters twice: it keeps the rows of one invoice together, and it puts the earliest
    // first, whose date and amount decide for the whole group.
    SetQuerySql(*rows, "select arprecno, invref, trandate, debit from " + ScratchTable(8) +
                           " order by arprecno, invref, trandate ");
    rows->Open();
    for (; !rows->Eof(); rows->Next()) {
      const int32_t arp = rows->FieldByName("arprecno")->AsInteger();
      const std::string invref = rows->FieldByName("invref")->AsString();
      // Comparing with the last group alone is enough only because the rows come sorted.
      if (!groups.empty() && groups.back().Arp == arp && groups.back().Invref == invref) continue;
      // Both end days count: an invoice dated on the reminder date is 1 day old.
      const int days = WholeDays(run.RemindDate, rows->FieldByName("trandate")->AsDateTime()) + 1;
      groups.push_back(
          {arp, invref, ReminderBucket(run.ByDays, run.Limit, days, rows->FieldByName("debit")->AsFloat()), days});
    }
    rows->Close();
  }
  // ReminderBucket returns only 1 or 5, so age2 to age4 stay zero. A column name cannot be a
  // parameter, hence one prepared update for each bucket.
  for (int bucket : {1, 5}) {
    auto update = NewQuery();
    const std::string age = "age" + std::to_string(bucket);
    // Each row puts its own debit in the chosen column, while daysold is the group's. An invoice
    // of 100.00 with a payment of -30.00 therefore adds 70.00 to age5, even when the payment
    // itself is recent. The parameter values given here are replaced for each group.
    SetQuerySql(*update,
                "update " + ScratchTable(8) + " set " + age + "=debit, daysold=:nDays where arprecno=:nArp and "
                "invref=:cInvref",
                {{"nDays", Variant(0)}, {"nArp", Variant(0)}, {"cInvref", Variant(std::string())}});
    update->Prepare();
    for (const TGroup& g : groups) {
      if (g.Bucket != bucket) continue;
      update->ParamByName("nDays")->SetAsInteger(g.Days);
      update->ParamByName("nArp")->SetAsInteger(g.Arp);
      update->ParamByName("cInvref")->SetAsString(g.Invref);
      update->ExecSQL();
    }
    update->UnPrepare();
  }
  Tell(status, "Saving ...");
  // Invoices in bucket 1 have age5 zero and add nothing to the due total.
  ExecReportSql("select arprecno, sum(age5) as odamt into " + ScratchTable(2) + " from " + ScratchTable(8) +
                " group by arprecno ");
  // By days, any positive due total brings a reminder. By amount, the total must reach the limit
  // as well, so invoices that passed one by one can still drop out once credits are summed. The
  // limit is passed only when the text has its parameter.
  return OpenReportResult(
      query,
      "select a.arprecno, a.odamt, b.arpcode, b.arpname, b.arpadd1, b.arpadd2, b.arpadd3, b.arpcp, b.arpcredit, "
      "b.arpterms, b.arptel1, b.arpsp from " + ScratchTable(2) + " a left join ardata b  on (a.arprecno=b.record) "
      "where a.odamt" + (run.ByDays ? std::string(">0.00") : ">=:nLimit") + " order by b.arpcode ",
      run.ByDays ? TSqlArgs{} : TSqlArgs{{"nLimit", Variant(static_cast<double>(run.Limit))}});
}

TLedgerOutcome Labels(const TLedgerListRun& run, TTabraQuery& query) {
  const bool creditors = run.Code == code::CreditorMailingLabelsPrint;
  Title(creditors ? "repclbl" : "repdlbl", "");
  SaveReportControl();
  // Both party tables use the same column names, so only the table name changes. The range goes by
  // code but the labels come out by name.
  return OpenReportResult(query,
                          std::string("select arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp from ") +
                              (creditors ? "apdata" : "ardata") +
                              " where arpcode between :cCode1 and :cCode2 order by arpname",
                          CodeArgs(run));
}

// Averages, for each debtor, the days from an invoice's first debit to its payments, then keeps
// the 50 highest or lowest averages. Payments stay open in the caller's query while the invoice
// dates are read into memory, and table 8 receives the averages.
TLedgerOutcome Payers(const TLedgerListRun& run, TTabraQuery& query, const TStatus& status) {
  const bool slowest = run.Code == code::SlowestPayingDebtorsListPrint;
  Title(slowest ? "repslowpay" : "repfastpay", std::string("50 ") + (slowest ? "Slowest" : "Fastest") +
                                                   " Paying Debtors' List From Payment Dates " + Dates(run));
  SaveReportControl();
  query.Close();
  // Payments are the negative GLTRAN rows. Grouping by date and invoice makes several payments of
  // one invoice on one day count as a single payment in the average.
  SetQuerySql(query,
              "select arprecno, trandate, invref, sum(debit) as debit, 0 as days2pay from arledger where debit<0.00 "
              "and trantype='GLTRAN' and trandate between :dDate1 and :dDate2 group by arprecno, trandate, invref ",
              {{"dDate1", Variant::FromDate(run.Date1)}, {"dDate2", Variant::FromDate(run.Date2)}});
  query.Open();
  // No payments in the period at all is NoData; payments that match no invoice end as NoDataAfter
  // further down.
  if (query.Eof()) {
    query.Close();
    return TLedgerOutcome::NoData;
  }
  Tell(status, "Processing...");
  // The first positive row of every debtor's invoice, read once.
  std::map<std::pair<int32_t, std::string>, TDateTime> invoiced;
  {
    auto first = NewQuery();
    // Has no date limits, so a payment in the period finds its invoice however old that is.
    SetQuerySql(*first, "select arprecno, invref, min(trandate) as trandate from arledger where debit>0 group by "
                        "arprecno, invref ");
    first->Open();
    for (; !first->Eof(); first->Next())
      invoiced.emplace(std::make_pair(first->FieldByName("arprecno")->AsInteger(),
                                      first->FieldByName("invref")->AsString()),
                       first->FieldByName("trandate")->AsDateTime());
    first->Close();
  }
  // Days to pay per payment, averaged per debtor; a payment of no known invoice is dropped.
  std::map<int32_t, std::pair<double, int>> sums;
  for (; !query.Eof(); query.Next()) {
    const int32_t arp = query.FieldByName("arprecno")->AsInteger();
    const auto it = invoiced.find({arp, query.FieldByName("invref")->AsString()});
    if (it == invoiced.end()) continue;
    auto& s = sums[arp];
    // Each payment weighs the same whatever its amount. An invoice of 1 March paid on 11 and 31
    // March gives 11 and 31 days, an average of 21. A payment dated before the invoice pulls the
    // average down.
    s.first += WholeDays(query.FieldByName("trandate")->AsDateTime(), it->second) + 1;
    ++s.second;
  }
  query.Close();
  // With no negative record numbers this selects nobody and just creates the table with its column
  // types. It is made even when there are no averages, because the closing query reads it in any
  // case.
  ExecReportSql("select arpcode, arpname, cast(0.00 as decimal(12,2)) as days2pay into " + ScratchTable(8) +
                " from ardata where record<0");
  if (!sums.empty()) {
    std::map<int32_t, std::pair<std::string, std::string>> names;
    {
      auto parties = NewQuery();
      SetQuerySql(*parties, "select record, arpcode, arpname from ardata");
      parties->Open();
      for (; !parties->Eof(); parties->Next()) {
        const int32_t arp = parties->FieldByName("record")->AsInteger();
        // The party table is read through once, and only names of debtors with an average are
        // kept.
        if (sums.count(arp))
          names[arp] = {parties->FieldByName("arpcode")->AsString(), parties->FieldByName("arpname")->AsString()};
      }
      parties->Close();
    }
    auto insert = NewQuery();
    SetQuerySql(*insert,
                "insert into " + ScratchTable(8) + " (arpcode, arpname, days2pay) values (:cCode, :cName, :nDays)",
                {{"cCode", Variant(std::string())}, {"cName", Variant(std::string())}, {"nDays", Variant(0.0)}});
    insert->Prepare();
    for (const auto& [arp, s] : sums) {
      // A debtor without a party row gets blank texts from the map's operator[] and is still
      // listed.
      const auto& [arpcode, arpname] = names[arp];
      insert->ParamByName("cCode")->SetAsString(arpcode);
      insert->ParamByName("cName")->SetAsString(arpname);
      // The count cannot be zero, since an entry in sums is created together with its first
      // payment; the sum is a double, so the average keeps its fraction.
      insert->ParamByName("nDays")->SetAsFloat(s.first / s.second);
      insert->ExecSQL();
    }
    insert->UnPrepare();
  }
  // Descending order puts the longest averages first for the slowest payers, and the cut to 50
  // follows that order. Any outcome but Ready is reported as NoDataAfter, since payments had been
  // found.
  return OpenReportResult(query, "select * from " + ScratchTable(8) + " order by days2pay " +
                                     (slowest ? " desc" : "") + " top 50 ") == TLedgerOutcome::Ready
             ? TLedgerOutcome::Ready
             : TLedgerOutcome::NoDataAfter;
}

// Serves four lists from two choices: debtors or creditors, and one balance per party or one per
// outstanding invoice. Both kinds sum the ledger up to the as-at date into table 7; the invoice
// list then filters and ages those sums.
TLedgerOutcome Balances(const TLedgerListRun& run, TTabraQuery& query) {
  const bool creditors = run.Code == code::ListOfCreditorsAccountBalancesPrint ||
                         run.Code == code::ListOfOutstandingCreditorsInvoicesPrint;
  const bool outstanding = run.Code == code::ListOfOutstandingDebtorsInvoicesPrint ||
                           run.Code == code::ListOfOutstandingCreditorsInvoicesPrint;
  // The report names are built from parts: repoutdr and repoutcr for the invoices, repdracsum and
  // repcracsum for the balances.
  Title(outstanding ? std::string("repout") + (creditors ? "cr" : "dr")
                    : std::string("rep") + (creditors ? "cr" : "dr") + "acsum",
        "For Codes " + Codes(run) + " And Date As At " + TitleDate(run.Date1));
  ReportVariables[repvar::bool1] = Variant(!creditors);
  SaveReportControl();
  std::string sql =
      outstanding
          ? "select b.arpcode, b.arpname, a.invref, min(a.trandate) as trandate, 0 as daysold, sum(a.debit) as "
            "nBalance from arledger a left join ardata b on (a.arprecno=b.record) where (b.arpcode between :cCode1 "
            "and :cCode2) and (a.trandate<=:dDate) group by b.arpcode, a.invref order by b.arpcode, a.invref"
          : "select b.arpcode, b.arpname, sum(a.debit) as nBalance from arledger a left join ardata b on "
            "(a.arprecno=b.record) where (b.arpcode between :cCode1 and :cCode2) and (a.trandate<=:dDate) group by "
            "b.arpcode order by b.arpcode";
  if (creditors) {
    // The SQL is written for debtors and turned to creditors by swapping the two table names. The
    // arp column names contain neither text, so they stay as they are, and the order of the swaps
    // does not matter.
    sql = StringReplace(sql, "ardata", "apdata", rfReplaceAll);
    sql = StringReplace(sql, "arledger", "apledger", rfReplaceAll);
  }
  TSqlArgs args = CodeArgs(run);
  args.emplace_back("dDate", Variant::FromDate(run.Date1));
  query.Close();
  if (!OpenIntoScratch(query, sql, args, 7)) return TLedgerOutcome::NoData;
  // The balance list ends here and keeps balances of either sign, leaving out the settled ones.
  if (!outstanding) return OpenReportResult(query, "select * from " + ScratchTable(7) + " where nBalance<>0.00 ");
  // What is owed to a creditor is a negative balance, so the sign test turns round. Invoices
  // settled or overpaid are dropped, and the rest go to table 2 because table 7 is written anew
  // next.
  if (!OpenIntoScratch(query,
                       "select * from " + ScratchTable(7) + " where nBalance" + (creditors ? "<" : ">") + "0.00 ",
                       {}, 2))
    return TLedgerOutcome::NoData;
  // Works out the age from the earliest ledger date of the invoice, counting both end days: 1
  // March as at 31 March is 31 days.
  ExecReportSql("select arpcode, arpname, invref, trandate, (cast('" + SqlDate(run.Date1) +
                "' as date)-trandate)+1 as daysold, nBalance into " + ScratchTable(7) + " from " + ScratchTable(2) +
                " ");
  return OpenReportResult(query, "select * from " + ScratchTable(7) + " order by arpcode, daysold desc ");
}

// Lists the receipts of the chosen debtors beside the date of the invoice each one paid. Receipts
// go to table 7 first, the invoice dates to table 2, and an update joins the two.
TLedgerOutcome PaymentHistory(const TLedgerListRun& run, TTabraQuery& query, const TStatus& status) {
  Title("reppayhist", "Payment History Statement From Debtor " + Codes(run) + " And Dates " + Dates(run));
  SetReportText(repvar::sstr(1), TitleDate(run.Date1));
  SetReportText(repvar::sstr(2), TitleDate(run.Date2));
  ReportVariables[repvar::emailed] = Variant(run.Email);
  SaveReportControl();
  query.Close();
  // Receipts are negative debits in the ledger, so the sign is turned to show them as positive
  // amounts. Until the update finds an invoice, invdate holds the receipt's own date, age is 0 and
  // aged is False.
  if (!OpenIntoScratch(
          query,
          "select a.trandate, a.ref, -a.debit as debit, a.invref, a.trandate as invdate, 0 as age, b.arpcode, "
          "b.arpname, b.arpadd1, b.arpadd2, b.arpadd3, a.arprecno, False as aged from arledger a left join ardata b "
          "on (a.arprecno=b.record) left join gltran c on (a.tranrecno=c.record) left join gltype d on "
          "(c.trantype=d.typeno) where b.arpcode between :cArpcode1 and :cArpcode2 and a.trandate between :dDate1 "
          "and :dDate2 and debit<0.00 and trantype='GLTRAN' and d.srcdoc='RT'",
          {{"cArpcode1", Variant(run.Code1)},
           {"cArpcode2", Variant(run.Code2)},
           {"dDate1", Variant::FromDate(run.Date1)},
           {"dDate2", Variant::FromDate(run.Date2)}},
          7))
    return TLedgerOutcome::NoData;
  Tell(status, "Processing ...");
  // Each receipt's invoice: the first non-GL row of the debtor's invoice reference.
  ExecReportSql("select arprecno, invref, min(trandate) as invdate into " + ScratchTable(2) +
                " from arledger where trantype<>'GLTRAN' and arprecno in (select arprecno from " + ScratchTable(7) +
                ") group by arprecno, invref ");
  // The inner join touches only receipts whose debtor and invoice reference were found. The age is
  // the plain difference, so a receipt on the invoice date has age 0, where Payers would count 1.
  ExecReportSql("update " + ScratchTable(7) + " a set a.invdate=b.invdate, a.age=a.trandate-b.invdate, a.aged=True "
                "from " + ScratchTable(7) + " a inner join " + ScratchTable(2) +
                " b on (a.arprecno=b.arprecno and a.invref=b.invref)");
  // The aged mark leaves out receipts with no invoice, whose date and age are still the starting
  // values.
  return OpenReportResult(query, "select * from " + ScratchTable(7) + " where aged order by arpcode, trandate ");
}

// ProgramDate appears only in the title; it does not limit the rows, which come out by arpgstdate,
// earliest first.
TLedgerOutcome GstVerification(const TLedgerListRun& run, TTabraQuery& query) {
  const bool creditors = run.Code == code::CreditorsGstVerificationStatusReportPrint;
  Title(creditors ? "repcgstvstat" : "repdgstvstat",
        std::string(creditors ? "Creditors'" : "Debtors'") + " GST Verification Status Report For Codes " +
            Codes(run) + ", As At " + TitleDate(ProgramDate));
  SaveReportControl();
  return OpenReportResult(query,
                          std::string("select arpcode, arpname, arpbrnno, arpgstdate, arpgstno, arptel1 from ") +
                              (creditors ? "apdata" : "ardata") +
                              " where arpcode between :cArpcode1 and :cArpcode2 and arpgstdate<>null order by "
                              "arpgstdate",
                          {{"cArpcode1", Variant(run.Code1)}, {"cArpcode2", Variant(run.Code2)}});
}

// Here the two codes are invoice numbers. The first statement copies the invoice lines to table 7
// with zero cost and profit columns, and the second fills these from the INV stock movement of
// each line; a line without one keeps its zeros. With quantity 3, cost 6.00 and price 9.00, the
// cost is 18.00, the profit 9.00 and the percentage 100 - 66.67 = 33.33.
TLedgerOutcome Profit(const TLedgerListRun& run, TTabraQuery& query) {
  Title("repprofit", "Profit Analysis Report By Invoice From " + Codes(run) +
                         (run.Zero ? " (Sorted By Invoice Date)" : ""));
  SaveReportControl();
  const std::string t7 = ScratchTable(7);
  // The sort key grpbreak is the invoice number, with the date's text put before it when sorting
  // by date, so lines of one invoice stay together either way. A customer name stored on the sale
  // goes before the debtor's own.
  ExecReportSql(std::string("select a.date, a.invno, ") + (run.Zero ? "cast(a.date as char(10))+" : "") +
                    "a.invno as grpbreak, c.arpcode, coalesce(a.csarpname,c.arpname) as arpname, d.code, "
                    "b.maindesc, b.qty, b.record, b.unitp, b.cdiscamt, b.total-b.taxamt as amtexgst, cast(0.00 as "
                    "decimal(12,2)) as smunitcost, cast(0.00 as decimal(12,2)) as smtcost, cast(0.00 as "
                    "decimal(12,2)) as smgpamt, cast(0.00 as decimal(12,2)) as smgpprct into " + t7 +
                    " from sales a left join salesdet b on (a.record=b.salerecno) left join ardata c on "
                    "(a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) where a.invno between "
                    ":cInvno1 and :cInvno2",
                {{"cInvno1", Variant(run.Code1)}, {"cInvno2", Variant(run.Code2)}});
  // A line sold at no price, or of no quantity, has no profit to divide.
  ExecReportSql("update " + t7 + " a set a.smunitcost=e.unitamt, a.smtcost=a.qty*e.unitamt, "
                "a.smgpamt=if(e.sellprice<=0.00,0.00, (a.qty*e.sellprice)-(a.qty*e.unitamt)), "
                "a.smgpprct=if(e.sellprice<=0.00 or a.qty=0,0.00,100-(round((((a.qty*e.unitamt)/(a.qty*e.sellprice)"
                "*100)*100),0)/100)) from " + t7 + " a left join stokmove e on (a.record=e.tranrecno2) where "
                "e.ref=a.invno and e.trantype='INV'");
  return OpenReportResult(query, "select * from " + t7 + " order by grpbreak, code ");
}

// The only list whose SQL comes with the query itself, so that text must already be set and use
// dDate1 and dDate2 as its parameters.
TLedgerOutcome NonNormalGst(const TLedgerListRun& run, TTabraQuery& query) {
  Title("repglnon", "GL Transactions List For Non-Normal GST Selections From " + Dates(run));
  SaveReportControl();
  query.Close();
  // Held in a string of its own, since the same query is then opened again with this text.
  const std::string sql = query.SQLText();
  return OpenReportResult(query, sql,
                          {{"dDate1", Variant::FromDate(run.Date1)}, {"dDate2", Variant::FromDate(run.Date2)}});
}

bool Produce(TfrmRepdlgr& d) {
  // A layout without its query is a setup error, so it throws instead of telling the user there is
  // no data.
  if (!d.ReportQuery()) throw std::logic_error("the report query " + d.Layout().Query + " is missing");
  TLedgerListRun run;
  // The dialog's Tag must hold the report code; it alone selects the builder. The controls below
  // are read whatever the code is, and a builder uses just the fields it needs.
  run.Code = static_cast<int>(d.Tag());
  run.Code1 = d.Code1();
  run.Code2 = d.Code2();
  run.Date1 = d.datStarting.Date();
  run.Date2 = d.datEnding.Date();
  run.Zero = d.chkZero.Checked();
  run.RemindDate = d.datRemind.Date();
  run.ByDays = d.rdbDay.Checked();
  run.Limit = d.spnRemindamt.Value();
  run.LetterNo = static_cast<int>(d.spnLetterno.Value());
  run.Letterhead = d.chkLetterhead.Checked();
  run.Email = d.rdbEmail.Checked();
  const TLedgerOutcome r = ProduceLedgerListData(
      run, *d.ReportQuery(), [&d](const std::string& text) { d.staBar.SetPanelText(0, text); });
  if (r == TLedgerOutcome::Ready) return true;
  // Tells apart criteria that matched nothing from rows that were found but dropped in processing.
  ShowInformation(r == TLedgerOutcome::NoDataAfter ? SNoDataAfterProcessing : SNoDataInCriteria);
  return false;
}

}  // namespace

// The codes registered for the dialog. Each needs its case in ProduceLedgerListData, or printing
// it ends in the exception there. The list is built on the first call and the reference stays
// valid after it.
const std::vector<int>& LedgerListCodes() {
  static const std::vector<int> codes = {code::ReminderLettersPrint,
                                         code::DebtorMailingLabelsPrint,
                                         code::CreditorMailingLabelsPrint,
                                         code::FastestPayingDebtorsListPrint,
                                         code::SlowestPayingDebtorsListPrint,
                                         code::ListOfDebtorsAccountBalancesPrint,
                                         code::ListOfCreditorsAccountBalancesPrint,
                                         code::ListOfOutstandingDebtorsInvoicesPrint,
                                         code::ListOfOutstandingCreditorsInvoicesPrint,
                                         code::PaymentHistoryStatementPrint,
                                         code::DebtorsGstVerificationStatusReportPrint,
                                         code::CreditorsGstVerificationStatusReportPrint,
                                         code::ProfitAnalysisByInvoiceReportPrint,
                                         code::GlTransactionsListWithNonNormalGstSelectionsPrint};
  return codes;
}

// Puts an invoice in bucket 5 when it reaches the limit, else in 1. By days, 30 days at a limit of
// 30 is due and the amount plays no part. By amount, the debit is rounded first: 99.50 becomes 100
// and meets a limit of 100, while 98.50 becomes 98 and misses a limit of 99.
int ReminderBucket(bool byDays, int64_t limit, int days, double firstDebit) {
  if (byDays) return days >= limit ? 5 : 1;
  // The program runs in the default rounding mode: to the nearest, halves to the even one.
  return std::nearbyint(firstDebit) >= static_cast<double>(limit) ? 5 : 1;
}

TLedgerOutcome ProduceLedgerListData(const TLedgerListRun& run, TTabraQuery& query, const TStatus& status) {
  // Detaches a progress handler set earlier, so it does not fire during the steps here; progress
  // goes to the status callback.
  query.OnQueryProgress = nullptr;
  switch (run.Code) {
    case code::ReminderLettersPrint: return Reminders(run, query, status);
    case code::DebtorMailingLabelsPrint:
    case code::CreditorMailingLabelsPrint: return Labels(run, query);
    case code::FastestPayingDebtorsListPrint:
    case code::SlowestPayingDebtorsListPrint: return Payers(run, query, status);
    case code::ListOfDebtorsAccountBalancesPrint:
    case code::ListOfCreditorsAccountBalancesPrint:
    case code::ListOfOutstandingDebtorsInvoicesPrint:
    case code::ListOfOutstandingCreditorsInvoicesPrint: return Balances(run, query);
    case code::PaymentHistoryStatementPrint: return PaymentHistory(run, query, status);
    case code::DebtorsGstVerificationStatusReportPrint:
    case code::CreditorsGstVerificationStatusReportPrint: return GstVerification(run, query);
    case code::ProfitAnalysisByInvoiceReportPrint: return Profit(run, query);
    case code::GlTransactionsListWithNonNormalGstSelectionsPrint: return NonNormalGst(run, query);
    // A code outside the list is a caller's mistake and must not pass for an empty result.
    default: throw std::invalid_argument("not a ledger list code: " + std::to_string(run.Code));
  }
}

void RegisterLedgerLists() {
  // One producer serves every code, because it reads the code back from the dialog's Tag.
  for (int code : LedgerListCodes()) RegisterLedgerReportProducer(code, Produce);
}

}  // namespace tb
