/*
 * Produces the result set behind each of the general-ledger reports. ProduceGlReportData picks a
 * function by report code; that function sets the title variables, saves the control row and then
 * runs the SQL text already held by the caller's query, or text of its own for the trend. Reports
 * needing several passes gather rows in scratch tables 7, 2 and 3, joining opening amounts to the
 * period's movements before a last select is opened in the same query. The slots are reused within
 * a report, so its statements depend on the order in which they stand.
 */
#include "reports/glrep.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "reports/repsteps.h"

namespace tb {

// GlTypeFilterKey cuts the first two characters out of an entry, so a new wording must keep them.
// FA differs from the other types: the reports match it against fincategory, as FA or AD, while
// the others are matched against gltype.
const std::array<const char*, 7> kGlTypeFilters = {
    "None", "BS - Balance Sheet", "PL - Profit And Loss", "RE - Retained Earnings", "DL - Debtors' Control",
    "CL - Creditors' Control", "FA - Fixed Assets/Acc. Depn."};

// "None" gives "NO", the value the reports test for no filter, and "BS - Balance Sheet" gives
// "BS". A text shorter than two characters is used whole, because substr clips the length.
std::string GlTypeFilterKey(const std::string& choice) { return UpperCase(choice.substr(0, 2)); }

namespace {

using TStatus = std::function<void(const std::string&)>;

// " And Filtered By GL ..." for a filter key other than "NO".
std::string FilterSuffix(const std::string& key) {
  // The empty text lets callers append the result without a test of their own. "PL" yields "Type
  // Of PL" at the end of the title, "FA" yields "Categories Of FA and AD".
  if (key == "NO") return {};
  const bool fa = key == "FA";
  return std::string(" And Filtered By GL ") + (fa ? "Categories" : "Type") + " Of " + (fa ? "FA and AD" : key);
}

// The names must match the placeholders in the SQL, both in the statements here and in the text
// the caller's query brings along.
TSqlArgs Range(const TGlReportRun& run) {
  return {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}};
}
// The dates are passed separately because the period is not the same pair in each report: the
// group report runs from FirstFiscal to Date1, the others from Date1 to Date2.
TSqlArgs RangeAndDates(const TGlReportRun& run, TDateTime d1, TDateTime d2) {
  TSqlArgs a = Range(run);
  a.emplace_back("dDate1", Variant::FromDate(d1));
  a.emplace_back("dDate2", Variant::FromDate(d2));
  return a;
}

// The first account of type RE, record and group; zeros when there is none.
std::pair<int32_t, int32_t> RetainedEarnings() {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, grprecno from glac where gltype='RE' ");
  q->Open();
  std::pair<int32_t, int32_t> re{0, 0};
  // The record is the account that takes over earlier profit-and-loss balances. Its group matters
  // to the group report alone; the trial balance uses just the first half of the pair.
  if (!q->Eof()) re = {q->FieldByName("record")->AsInteger(), q->FieldByName("grprecno")->AsInteger()};
  q->Close();
  return re;
}

TLedgerOutcome ChartOfAccounts(const TGlReportRun& run, TTabraQuery& query) {
  SetReportText(repvar::reportname, "repchart");
  SetReportText(repvar::str1, "Chart Of Accounts For Codes " + TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2));
  SaveReportControl();
  return OpenReportResult(query, query.SQLText(), Range(run));
}

// The run is taken by value because Code2 is replaced before the titles and the query use it. A
// starting code of G400 gives the range G400 to G400 whatever Code2 held; "!!" gives "!!" to "zz".
TLedgerOutcome AccountBalances(TGlReportRun run, TTabraQuery& query) {
  // One group when a starting code is given, every group otherwise.
  run.Code2 = run.Code1 == "!!" ? "zz" : run.Code1;
  SetReportText(repvar::reportname, "repglacsum");
  SetReportText(repvar::str1, "For Group Codes " + TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2) +
                            " And Date As At " + TitleDate(run.Date1));
  SaveReportControl();
  // The list passes through table 7 so that the last select can drop zero balances by the finished
  // nBalance column. An extract without rows ends the report here.
  if (!OpenIntoScratch(query, query.SQLText(),
                       {{"cGrpcode1", Variant(run.Code1)},
                        {"cGrpcode2", Variant(run.Code2)},
                        {"dDate", Variant::FromDate(run.Date1)}},
                       7))
    return TLedgerOutcome::NoData;
  return OpenReportResult(query, "select * from " + ScratchTable(7) + " where nBalance<>0.00 ");
}

// Movements of the period and one brought-forward row per account are built by separate statements
// and meet in table 7, so a filter has to be applied in both places.
TLedgerOutcome GeneralLedger(const TGlReportRun& run, TTabraQuery& query, const TStatus& say) {
  const std::string& key = run.TypeKey;
  const bool fa = key == "FA";
  // FA is no account type, so its type range stays open from "!!" to "zz" and the category
  // condition does the filtering. For "PL" both ends are "PL".
  const bool all = key == "NO" || fa;
  const std::string t1 = all ? "!!" : key, t2 = all ? "zz" : key;
  SetReportText(repvar::reportname, "repglgr");
  SetReportText(repvar::str1, "General Ledger From Codes " + TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2));
  SetReportText(repvar::str2, "And Dates From " + TitleDate(run.Date1) + " To " + TitleDate(run.Date2) + FilterSuffix(key) +
                            (run.Unpaid ? " (With Full Descriptions)" : "") +
                            (run.Summary ? " (Ordered By Tran. Ref. Followed By Additional Reference)" : ""));
  // Like the titles, these are set ahead of SaveReportControl, so that they are in place when the
  // control row is written.
  ReportVariables[repvar::bool1] = Variant(run.Orderbyinv);
  ReportVariables[repvar::bool2] = Variant(run.Unpaid);
  SaveReportControl();

  std::string sql = query.SQLText();
  // The category condition goes in front of the type condition in the query's own text, and its
  // trailing "and" joins the two. The brought-forward statement repeats it, so both kinds of row
  // cover the same accounts.
  if (fa) {
    const size_t at = sql.find("(b.gltype");
    if (at != std::string::npos) sql.insert(at, "(b.fincategory in ('FA','AD')) and ");
  }
  TSqlArgs args = RangeAndDates(run, run.Date1, run.Date2);
  args.emplace_back("cGltype1", Variant(t1));
  args.emplace_back("cGltype2", Variant(t2));
  if (say) say("Extracting ...");
  SetQuerySql(query, sql, args);
  query.Open();
  // The movements must be saved first: this gives table 7 the columns that the brought-forward
  // insert fills later.
  SaveToScratch(query, 7);
  query.Close();
  if (say) say("Brought Forward ...");
  // Strictly before Date1, so a posting on Date1 itself is a movement and is not counted twice.
  // The net is not tested, so an account whose earlier postings cancel out still gets its row.
  ExecReportSql("select b.glcode, b.glname, sum(a.debit) as debit, sum(a.credit) as credit into " + ScratchTable(2) +
           " from gledger a left join glac b on (a.glrecno=b.record) where (b.glcode between :cCode1 and "
           ":cCode2) and (b.gltype between :cGltype1 and :cGltype2) " +
           (fa ? "and (b.fincategory in ('FA','AD'))" : "") + " and (a.trandate<:dDate1) group by b.glcode",
       {{"cCode1", Variant(run.Code1)},
        {"cCode2", Variant(run.Code2)},
        {"cGltype1", Variant(t1)},
        {"cGltype2", Variant(t2)},
        {"dDate1", Variant::FromDate(run.Date1)}});
  // The net goes into dcamt while debit and credit stay 0.00. Earlier debits of 1005.00 and
  // credits of 355.00 give a dcamt of 650.00, and adding the movements' dcamt leads to the closing
  // balance.
  ExecReportSql("insert into " + ScratchTable(7) +
       " (glcode, glname, trandate, tranno, \"desc\", sortorder, sdesc, debit, credit, dcamt) select glcode, "
       "glname, cast('" + DateToIso(run.Date1) +
       "' as date), '*B/F*', 'Brought Forward', 'A', 'Brought Forward', 0.00, 0.00, debit-credit from " +
       ScratchTable(2) + " ");
  // sortorder stands ahead of date and number, and the brought-forward rows carry 'A' in it; the
  // Summary option only changes the order after that.
  return OpenReportResult(query, "select * from " + ScratchTable(7) + " order by glcode, sortorder, " +
                               (run.Summary ? "tranno, addref" : "trandate, tranno "));
}

// One entry supplies the table names and the amount columns for one insert statement. Amounts is a
// piece of select list, so it must yield debit and then credit, as the insert's column list
// expects.
struct TDocumentKind {
  const char* Header;
  const char* Lines;
  const char* Party;
  const char* Amounts;
};
constexpr const char* kDebit = "b.total-b.taxamt as debit, 0.00 as credit";
constexpr const char* kCredit = "0.00 as debit, b.total-b.taxamt as credit";
constexpr TDocumentKind kTaxDocuments[] = {
    {"apinv", "apinv2", "apdata", kDebit}, {"apcn", "apcn2", "apdata", kDebit},
    {"apdn", "apdn2", "apdata", kCredit},  {"sales", "salesdet", "ardata", kCredit},
    {"arcn", "arcn2", "ardata", kDebit},   {"ardn", "ardn2", "ardata", kCredit},
};

TLedgerOutcome TransactionsWithTaxCodes(const TGlReportRun& run, TTabraQuery& query, const TStatus& say) {
  SetReportText(repvar::reportname, "repgltrantax");
  SetReportText(repvar::str1, "GL Transactions With Tax Codes For GL Codes From " + TitleCode1(run.Code1) + " To " +
                            TitleCode2(run.Code2) + " And Dates From " + TitleDate(run.Date1) + " To " +
                            TitleDate(run.Date2));
  ReportVariables[repvar::bool1] = Variant(run.Zero);
  SaveReportControl();
  // The same four parameters serve the query's own text and each document insert, so ledger
  // postings and document lines cover the same codes and dates.
  const TSqlArgs args = RangeAndDates(run, run.Date1, run.Date2);
  SetQuerySql(query, query.SQLText(), args);
  query.Open();
  SaveToScratch(query, 7);
  query.Close();
  for (const TDocumentKind& k : kTaxDocuments) {
    if (say) say("Extracting " + UpperCase(std::string(k.Header)) + "...");
    // Lines without a tax code are kept out by taxrecno>0. A line whose account is not found drops
    // out too, since a null glcode fails the between test.
    ExecReportSql("insert into " + ScratchTable(7) +
             " (glcode, glname, trandate, tranno, addref, \"desc\", batchid, debit, credit, taxcode) select "
             "e.glcode, e.glname, a.date, a.invno as tranno, a.othrref as addref, c.arpname as desc, "
             "f.batchid, " + std::string(k.Amounts) + ", d.code as taxcode from " + k.Header + " a left join " +
             k.Lines + " b on (a.record=b.salerecno) left join " + k.Party +
             " c on (a.arprecno=c.record) left join taxcode d on (b.taxrecno=d.record) left join glac e on "
             "(b.glrecno=e.record) left join batch f on (a.batchrecno=f.record) where b.taxrecno>0 and "
             "e.glcode between :cCode1 and :cCode2 and a.date between :dDate1 and :dDate2",
         args);
  }
  // Lines of one document on the same account and tax code become one row: net amounts of 100.00,
  // 50.00 and 20.00 print as 170.00.
  return OpenReportResult(query, "select glcode, glname, trandate, tranno, addref, \"desc\", batchid, sum(debit) as "
                           "debit, sum(credit) as credit, taxcode from " + ScratchTable(7) +
                               " group by glcode, tranno, taxcode order by glcode, trandate, tranno ");
}

// Table 7 first takes the period's movements, then the opening balances; table 3 holds their sum
// per account, from which the debit and credit columns are made.
TLedgerOutcome TrialBalance(const TGlReportRun& run, TTabraQuery& query, const TStatus& say) {
  SetReportText(repvar::reportname, "reptb");
  SetReportText(repvar::str1, "Trial Balance For Codes " + TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2) +
                            " From " + TitleDate(run.Date1) + " To " + TitleDate(run.Date2));
  SaveReportControl();
  if (say) say("Extracting ...");
  SetQuerySql(query, query.SQLText(), RangeAndDates(run, run.Date1, run.Date2));
  query.Open();
  SaveToScratch(query, 7);
  query.Close();
  if (say) say("Opening Balances ...");
  // gltype is kept beside each opening balance because the next insert decides by it where the
  // balance goes.
  ExecReportSql("select a.glrecno, sum(a.debit-a.credit) as bal, b.glcode, b.gltype into " + ScratchTable(2) +
           " from gledger a left join glac b on (a.glrecno=b.record) where b.glcode between :cCode1 and "
           ":cCode2 and a.trandate<:dDate group by a.glrecno ",
       {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}, {"dDate", Variant::FromDate(run.Date1)}});
  const int32_t re = RetainedEarnings().first;
  // Openings of PL accounts are booked to the retained-earnings record instead of their own.
  // Earlier sales of -1000.00 and rent of 400.00 thus arrive there as two rows, which the next sum
  // turns into -600.00.
  ExecReportSql("insert into " + ScratchTable(7) + " (glrecno, bal) select if(gltype='PL'," + std::to_string(re) +
       ",glrecno), bal from " + ScratchTable(2) + " where bal<>0.00 ");
  ExecReportSql("select glrecno, sum(bal) as bal into " + ScratchTable(3) + " from " + ScratchTable(7) + " group by glrecno ");
  // The sign is split only after summing, so an account shows on one side: -600.00 becomes a
  // credit of 600.00. The code range is tested again because the carried balances may have moved
  // to an account outside it.
  return OpenReportResult(query,
                    "select b.glcode, b.glname, b.gltype, if(a.bal>0.00, a.bal, 0.00) as debit, if(a.bal<0.00, "
                    "-a.bal, 0.00) as credit from " + ScratchTable(3) +
                        " a left join glac b on (a.glrecno=b.record) where b.glcode between :cCode1 and "
                        ":cCode2 and a.bal<>0.00 order by b.glcode ",
                    Range(run));
}

TLedgerOutcome GroupReport(const TGlReportRun& run, TTabraQuery& query, const TStatus& say) {
  const TDateTime first = run.FirstFiscal;
  SetReportText(repvar::reportname, "repgrprep");
  SetReportText(repvar::str1, "Group Report For Codes " + TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2) +
                            " As At " + TitleDate(run.Date1) + " (First Fiscal Date: " + TitleDate(first) + ")");
  SaveReportControl();
  if (say) say("Extracting ...");
  SetQuerySql(query, query.SQLText(), RangeAndDates(run, first, run.Date1));
  query.Open();
  SaveToScratch(query, 7);
  query.Close();
  if (say) say("Opening Balances ...");
  // Accounts without a group are left out before anything is carried, so their earlier profit or
  // loss does not reach retained earnings here, unlike in the trial balance.
  ExecReportSql("select a.glrecno, sum(a.debit-a.credit) as bal, b.glcode, b.gltype, b.grprecno into " + ScratchTable(2) +
           " from gledger a left join glac b on (a.glrecno=b.record) where a.trandate<:dDate and b.glcode "
           "between :cCode1 and :cCode2 and b.grprecno>0 group by a.glrecno ",
       {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}, {"dDate", Variant::FromDate(first)}});
  const auto [re, reGroup] = RetainedEarnings();
  // Record and group are replaced together, so that the grprecno>0 test of the next statement
  // looks at the group of the retained-earnings account and not at that of the original account.
  ExecReportSql("insert into " + ScratchTable(7) + " (glrecno, grprecno, bal) select if(gltype='PL'," + std::to_string(re) +
       ",glrecno), if(gltype='PL'," + std::to_string(reGroup) + ",grprecno), bal from " + ScratchTable(2) +
       " where bal<>0.00 ");
  ExecReportSql("select glrecno, grprecno, sum(bal) as bal into " + ScratchTable(3) + " from " + ScratchTable(7) +
       " where grprecno>0 group by glrecno ");
  return OpenReportResult(query, "select c.glcode as grpcode, c.glname as grpname, b.glcode, b.glname, b.gltype, "
                           "a.bal from " + ScratchTable(3) +
                               " a left join glac b on (a.glrecno=b.record) left join glac c on "
                               "(b.grprecno=c.record) where a.bal<>0.00 order by grpcode, glcode ");
}

// Numbers months without a break across years, so a difference is a count of months: December 2022
// is 24275 and January 2023 is 24276.
int MonthIndex(TDateTime d) { return YearOfDate(d) * 12 + MonthOfDate(d) - 1; }

std::string MonthKey(TDateTime d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d/%02d", static_cast<int>(YearOfDate(d)), static_cast<int>(MonthOfDate(d)));
  return buf;
}

// Table 2 starts as the account list with zero columns, is filled from sums made in memory, and
// goes to table 7 without the zero balances. When codes are consolidated, table 2 is then written
// anew with the combined row.
TLedgerOutcome Trend(const TGlReportRun& run, TTabraQuery& query, const TStatus& say) {
  const std::string& key = run.TypeKey;
  const TTrendWindow w = TrendWindow(run.Date1);
  SetReportText(repvar::reportname, "reptrend");
  SetReportText(repvar::str1, std::string(run.Zero ? "Consolidated" : "Individual") +
                            " Trend Analysis Report From GL Code " + TitleCode1(run.Code1) + " To " +
                            TitleCode2(run.Code2) + " As At " + TitleDate(run.Date1) + FilterSuffix(key));
  for (int i = 0; i < 25; ++i) SetReportText(repvar::sstr(i), w.Labels[static_cast<size_t>(i)]);
  SaveReportControl();

  // The account list, every column zero, into T2.
  std::string sql = "select record as glrecno, glcode, glname, fincategory, 0 as fiscal1, 24 as fiscal2, "
                    "'SC' as ttype, ";
  // The cast gives the columns a two-decimal type from the start, since the zeros are later
  // overwritten with amounts.
  for (int n = 0; n <= 24; ++n) sql += "cast(0 as decimal(12,2)) as c" + std::to_string(n) + ", ";
  sql += "cast(0 as decimal(12,2)) as cbalance from glac where glcode between :cCode1 and :cCode2 ";
  if (key == "FA") {
    sql += "and fincategory in ('FA','AD')";
  } else if (key != "NO") {
    sql += "and gltype=:cGltype";
  }
  sql += " order by glrecno ";
  TSqlArgs args = Range(run);
  // Added only when the text above contains the :cGltype placeholder.
  if (key != "NO" && key != "FA") args.emplace_back("cGltype", Variant(key));
  SetQuerySql(query, sql, args);
  query.Open();
  SaveToScratch(query, 2);
  query.Close();

  // One pass over the postings up to the as-at date, summed per account and column in cents.
  if (say) say("Summing ...");
  std::map<int32_t, std::array<int64_t, 26>> sums;  // c0..c24, cbalance
  {
    auto postings = NewQuery();
    SetQuerySql(*postings,
                "select glrecno, trandate, debit-credit as amt from gledger where trandate<=:dDate and glrecno "
                "in (select record from glac where glcode between :cCode1 and :cCode2) order by glrecno ",
                {{"dDate", Variant::FromDate(run.Date1)},
                 {"cCode1", Variant(run.Code1)},
                 {"cCode2", Variant(run.Code2)}});
    postings->Open();
    TField* rec = postings->FieldByName("glrecno");
    TField* date = postings->FieldByName("trandate");
    TField* amt = postings->FieldByName("amt");
    int32_t current = -1;
    std::array<int64_t, 26>* row = nullptr;
    for (postings->First(); !postings->Eof(); postings->Next()) {
      const int32_t r = rec->AsInteger();
      // The postings come ordered by account, so the map is searched once per account. The pointer
      // stays valid as further accounts are added, because std::map does not move its elements.
      if (r != current || !row) {
        current = r;
        row = &sums[r];
      }
      // Rounding restores the exact cent: 0.29 * 100.0 is slightly below 29 as a double and would
      // be cut to 28. Adding whole cents keeps the totals free of drift.
      const int64_t cents = std::llround(amt->AsFloat() * 100.0);
      (*row)[static_cast<size_t>(TrendColumn(w, date->AsDateTime()))] += cents;
      (*row)[25] += cents;
    }
    postings->Close();
  }
  if (say) say("Updating ...");
  {
    // Each account's sums written into its row in place.
    TScratchRows rows(2);
    TTabraTable& t = rows.Table();
    TField* rec = t.FieldByName("glrecno");
    std::array<TField*, 26> columns{};
    for (int n = 0; n <= 24; ++n) columns[static_cast<size_t>(n)] = t.FieldByName("c" + std::to_string(n));
    columns[25] = t.FieldByName("cbalance");
    for (t.First(); !t.Eof(); t.Next()) {
      const auto found = sums.find(rec->AsInteger());
      // An account without postings keeps its zeros and is dropped by the cbalance test below.
      if (found == sums.end()) continue;
      t.Edit();
      for (size_t n = 0; n < columns.size(); ++n)
        columns[n]->SetAsCurrency(Currency::FromRaw(found->second[n] * (Currency::Scale / 100)));
      t.Post();
    }
  }
  // The rows have to be in table 7 before consolidation, which writes its result over table 2.
  if (!OpenIntoScratch(query, "select * from " + ScratchTable(2) + " where cbalance<>0.00 order by glcode ", {}, 7))
    return TLedgerOutcome::NoData;
  if (!run.Zero) return OpenReportResult(query, "select * from " + ScratchTable(7) + " where cbalance<>0.00 order by glcode ");
  std::string sums_sql = "select fiscal1, fiscal2, 'COMBINED' as glcode, 'CODES' as glname, 'AA' as fincategory, "
                         "'' as ttype, sum(cbalance) as cbalance, sum(c0) as c0, ";
  // The text above already ends c0 with a comma, so the loop starts at 1 and leaves the comma off
  // after c24.
  for (int n = 1; n <= 24; ++n)
    sums_sql += " sum(c" + std::to_string(n) + ") as c" + std::to_string(n) + (n < 24 ? ", " : "");
  sums_sql += " from " + ScratchTable(7) + " group by fiscal1, fiscal2 ";
  if (!OpenIntoScratch(query, sums_sql, {}, 2)) return TLedgerOutcome::NoData;
  return OpenReportResult(query, "select * from " + ScratchTable(2) + " where cbalance<>0.00 ");
}

}  // namespace

// Must list the same codes as the switch in ProduceGlReportData, which throws for others.
bool IsGlReportCode(int code) {
  switch (code) {
    case code::ChartOfAccountsPrint:
    case code::TrialBalancePrint:
    case code::GroupReportPrint:
    case code::GeneralLedgerPrint:
    case code::TrendAnalysisReportPrint:
    case code::ListOfGlAccountBalancesPrint:
    case code::GlTransactionsWithTaxCodesPrint: return true;
    default: return false;
  }
}

std::string GroupCodeFieldCheck(const std::string& text) {
  // An empty field is accepted without a query, as it stands for every group.
  if (text.empty()) return {};
  auto q = NewQuery();
  SetQuerySql(*q, "select record from glac where glcode=:cGlcode", {{"cGlcode", Variant(text)}});
  q->Open();
  return q->Eof() ? "Group code is not valid" : std::string();
}

bool NeedsRetainedEarnings(int code) { return code == code::TrialBalancePrint || code == code::GroupReportPrint; }

TTrendWindow TrendWindow(TDateTime asAt) {
  TTrendWindow w;
  // Going back 23 months makes 24 with the as-at month included: 15 March 2024 gives 1 April 2022.
  w.M1 = SubtractMonths(FirstOfMonth(asAt), 23);
  // M1 is the first of a month, so one day less falls in the month before.
  w.Keys[0] = MonthKey(w.M1 - 1);
  w.Labels[0] = "OB";
  const TFormatSettings fs;
  for (int i = 1; i <= 24; ++i) {
    const TDateTime m = AddMonths(w.M1, i - 1);
    w.Keys[static_cast<size_t>(i)] = MonthKey(m);
    char year[8];
    std::snprintf(year, sizeof year, "%02d", static_cast<int>(YearOfDate(m) % 100));
    w.Labels[static_cast<size_t>(i)] =
        fs.LongMonthNames[static_cast<size_t>(MonthOfDate(m) - 1)].substr(0, 3) + " '" + year;
  }
  return w;
}

int TrendColumn(const TTrendWindow& w, TDateTime date) {
  const int k = MonthIndex(date) - MonthIndex(w.M1) + 1;
  // Dates before M1 collect in column 0 as the opening balance. Later months would land there too,
  // so Trend reads postings only up to the as-at date. 9 January 2023 in a window from April 2022
  // gives 24276 - 24267 + 1 = 10.
  return k >= 1 && k <= 24 ? k : 0;
}

TLedgerOutcome ProduceGlReportData(const TGlReportRun& run, TTabraQuery& query, const TStatus& status) {
  // Lives until the function returns, so it spans every statement of the report.
  const TCompanyWorkScope scope;
  switch (run.Code) {
    case code::ChartOfAccountsPrint: return ChartOfAccounts(run, query);
    case code::TrialBalancePrint: return TrialBalance(run, query, status);
    case code::GroupReportPrint: return GroupReport(run, query, status);
    case code::GeneralLedgerPrint: return GeneralLedger(run, query, status);
    case code::TrendAnalysisReportPrint: return Trend(run, query, status);
    case code::ListOfGlAccountBalancesPrint: return AccountBalances(run, query);
    case code::GlTransactionsWithTaxCodesPrint: return TransactionsWithTaxCodes(run, query, status);
    default: throw std::invalid_argument("not a general-ledger report code: " + std::to_string(run.Code));
  }
}

}  // namespace tb
