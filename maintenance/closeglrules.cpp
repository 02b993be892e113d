/*
 * Carries out the year-end work inside company transactions, by SQL that sums the old rows, writes
 * one opening row per account, party or item, and deletes what it replaces. CloseYear is the main
 * path: it checks the retained-earnings account, moves or condenses the ledgers, removes unused
 * codes, advances the preferences and ends with BringForwardStock when the closed data goes. Sums
 * are held in memory before their source rows are deleted, and detail rows go before their
 * headers, so the order of steps matters throughout. Opening rows are dated the day after the
 * closing date, which keeps them outside the deletes and lets the date functions at the end find
 * that day again.
 */
#include "maintenance/closeglrules.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/posting/arappost.h"
#include "app/posting/costrefresh.h"
#include "app/posting/glwrite.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

// The query comes back open and belongs to the caller. Callers that go on to write keep it in an
// inner block or a loop header, so it is released before the tables it read are changed.
std::unique_ptr<TTabraQuery> Select(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}
// The row count matters to RemoveChequeLog; the other callers ignore it.
int32_t Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
  return q->RowsAffected();
}
// Fits statements whose single parameter is named :dDate; those using :dDate1 to :dDate3 build
// their own arguments.
TSqlArgs DateArg(TDateTime date) { return {{"dDate", Variant::FromDate(date)}}; }

// A walk over n rows with the gauge following it.
class TGaugeWalk {
 public:
  // Sets the gauge's range first. The destructor sends "done", so the gauge also ends when a
  // statement in the loop throws.
  TGaugeWalk(TRunLog& log, int64_t rows) : log_(log) { log_.Gauge("max", rows); }
  void Next() { log_.Gauge("prg", ++done_); }
  ~TGaugeWalk() { log_.Gauge("done", 0); }

 private:
  // Held by reference: the log must outlive the walk.
  TRunLog& log_;
  int64_t done_ = 0;
};

// Columns of prefer that hold account records. CloseYear reads each one by name and passes the
// values on as accounts RemoveUnused must keep.
const char* const kDefaultAccounts[] = {
    "defdrctrl",   "defsales",   "defsalesretn",   "defcrctrl",      "defpurchases",
    "defpurchasesretn", "defrcvbank", "defpaybank", "defbcharge", "defdiscallowed",
    "defdiscrcv",  "defcashsale", "defcashpur",    "defroundingadj"};

// A null date becomes 0, which the date functions below return for "none".
TDateTime DateOf(TField* field) { return field->IsNull() ? TDateTime{0} : field->AsDateTime(); }

// --- General ledger ------------------------------------------------------------------------

void MoveProfitAndLossToRe(TDateTime date, int32_t re, TRunLog& log) {
  log.Status("Calculating B/F PL Amounts...");
  log.Status("Updating GL Balances...");
  log.Status("Updating B/F PL Records...");
  // Changes just the account of each row, so dates, debits and credits stay and the ledger's total
  // is unaffected. A moved row now belongs to an account of type RE, so a later run does not pick
  // it up again.
  Exec("update gledger set glrecno=:nGlrecno where trandate<=:dDate and glrecno in (select record from glac "
       "where gltype='PL') ",
       {{"nGlrecno", Variant(re)}, {"dDate", Variant::FromDate(date)}});
}

// Condenses the ledger to one opening row per account with a balance. The nets are debit minus
// credit: with sales at -500, expenses at 300 and retained earnings at -1000, profit is -200,
// retained earnings becomes -1200, and the opening row is a credit of 1200.
void BringForwardGeneralLedger(TDateTime date, int32_t re, TRunLog& log) {
  log.Status("Extracting B/F PL Amounts...");
  struct TNet {
    int32_t Account;
    std::string Type;
    Currency Amount;
  };
  std::vector<TNet> nets;
  {
    // Each row is rounded to cents before summing. The left join keeps ledger rows whose account
    // is no longer in glac; they have no type and are carried forward under their own number.
    auto q = Select(
        "select a.glrecno, b.gltype, sum(round(a.debit,2)-round(a.credit,2)) as nTamt from gledger a left join glac b "
        "on (a.glrecno=b.record) where a.trandate<=:dDate group by a.glrecno ",
        DateArg(date));
    for (; !q->Eof(); q->Next()) {
      nets.push_back({q->FieldByName("glrecno")->AsInteger(), Trim(q->FieldByName("gltype")->AsString()),
                      q->FieldByName("nTamt")->AsCurrency()});
    }
  }
  log.Status("Summing PL Amounts...");
  Currency profit;
  for (const TNet& n : nets) {
    if (n.Type == "PL") profit += n.Amount;
  }
  if (profit != Currency{}) {
    bool added = false;
    // The nets hold one entry per account and RetainedEarningsAccount has ensured a single RE
    // account, so the first match is the right one.
    for (TNet& n : nets) {
      if (n.Type == "RE") {
        n.Amount += profit;
        added = true;
        break;
      }
    }
    // Retained earnings has no net when it had no rows up to the date. Without this entry the
    // profit would be lost and the opening rows would not balance.
    if (!added) nets.push_back({re, "RE", profit});
  }
  log.Status("B/Forward Amounts...");
  const TDateTime day = date + 1;
  // The record of the first opening row, which ties all of them together as one transaction
  // through tranrecno.
  int32_t first = 0;
  TGaugeWalk walk(log, static_cast<int64_t>(nets.size()));
  for (const TNet& n : nets) {
    // Counted before the skips below, so the gauge reaches its maximum even when accounts get no
    // row.
    walk.Next();
    // Profit and loss accounts start the new year empty, as their sum is already in retained
    // earnings.
    if (n.Type == "PL") continue;
    const Currency amount = RoundMoney(n.Amount);
    // An account without a balance gets no row, so it may become a candidate for
    // RemoveUnusedCodes.
    if (amount == Currency{}) continue;
    const Currency zero;
    Exec("insert into gledger (glrecno, trandate, tranno, addref, \"desc\", sdesc, debit, credit, trantype, "
         "tranrecno, userrecno, ob) values (:nAccount, :dDay, '*BFOB*', '', 'Opening Balance', 'Opening Balance', "
         ":nDebit, :nCredit, 'GLOB', :nTranrecno, :nUser, True)",
         {{"nAccount", Variant(n.Account)}, {"dDay", Variant::FromDate(day)},
          {"nDebit", Variant(amount > zero ? amount : zero)}, {"nCredit", Variant(amount > zero ? zero : -amount)},
          {"nTranrecno", Variant(first)}, {"nUser", Variant(CurrentUserRecord)}});
    // The first row's own record is unknown until it is inserted, so it is written with 0 and then
    // corrected. If it gets record 901, its tranrecno is set to 901 and the following rows are
    // inserted with 901.
    if (first == 0) {
      first = LastAutoIncRecord("gledger");
      Exec("update gledger set tranrecno=:n where record=:n", {{"n", Variant(first)}});
    }
  }
  log.Status("Removing GL Closed Amounts...");
  // The opening rows are dated one day later, so this delete leaves them in place.
  Exec("delete from gledger where trandate<=:dDate ", DateArg(date));
  // arpgl and gltran2 are matched through the dates in gltran, so gltran must be deleted last;
  // otherwise the subqueries would find nothing and the detail rows would stay behind.
  Exec("delete from arpgl where gltranrecno in (select record from gltran where trandate<=:dDate1); ",
       {{"dDate1", Variant::FromDate(date)}});
  Exec("delete from gltran2 where gltranrecno in (select record from gltran where trandate<=:dDate2); ",
       {{"dDate2", Variant::FromDate(date)}});
  Exec("delete from gltran where trandate<=:dDate3; ", {{"dDate3", Variant::FromDate(date)}});
}

// --- Debtors and creditors -----------------------------------------------------------------

struct TDocumentTable {
  // Every table in Lines points to the record of this one through salerecno, whatever the kind of
  // document.
  const char* Header;
  std::vector<const char*> Lines;
};

void RemoveDocuments(TDateTime date, bool debtors, TRunLog& log) {
  static const std::vector<TDocumentTable> kDebtors = {
      {"sales", {"salesdet"}}, {"arcn", {"arcn2", "arcninv"}}, {"ardn", {"ardn2", "ardninv"}}};
  static const std::vector<TDocumentTable> kCreditors = {
      {"apinv", {"apinv2"}}, {"apdn", {"apdn2", "apdninv"}}, {"apcn", {"apcn2", "apcninv"}}};
  log.Status(debtors ? "Removing DL Closed Amounts..." : "Removing CL Closed Amounts...");
  for (const TDocumentTable& t : debtors ? kDebtors : kCreditors) {
    // Line tables first: they have to find their header's date while the header still exists.
    for (const char* lines : t.Lines) {
      Exec(std::string("delete from ") + lines + " where salerecno in (select record from " + t.Header +
               " where date<=:dDate1); ",
           {{"dDate1", Variant::FromDate(date)}});
    }
    Exec(std::string("delete from ") + t.Header + " where date<=:dDate2; ", {{"dDate2", Variant::FromDate(date)}});
  }
}

// Replaces a party's closed rows with one signed total. The sums must be read before the delete.
// Unlike the general ledger, a total of zero still gets a row, so the party stays named in its
// ledger.
void BringForwardPartyLedger(TDateTime date, bool debtors, TRunLog& log) {
  const std::string ledger = debtors ? "arledger" : "apledger";
  log.Status(debtors ? "Bringing Forward DL..." : "Bringing Forward CL...");
  struct TSum {
    int32_t Party;
    Currency Debit;
  };
  std::vector<TSum> sums;
  {
    auto q = Select("select arprecno, sum(debit) as debit from " + ledger +
                        " where trandate<=:dDate group by arprecno",
                    DateArg(date));
    for (; !q->Eof(); q->Next()) {
      TField* debit = q->FieldByName("debit");
      sums.push_back({q->FieldByName("arprecno")->AsInteger(), debit->IsNull() ? Currency{} : debit->AsCurrency()});
    }
  }
  Exec("delete from " + ledger + " where trandate<=:dDate ", DateArg(date));
  TGaugeWalk walk(log, static_cast<int64_t>(sums.size()));
  for (const TSum& s : sums) {
    // "left" starts equal to debit: the whole amount brought forward is still open.
    Exec("insert into " + ledger +
             " (arprecno, trandate, invref, debit, \"left\", trantype, ob, batchno) values (:nParty, :dDay, "
             "'B/Forward', :nDebit, :nDebit, 'OB', True, 0)",
         {{"nParty", Variant(s.Party)}, {"dDay", Variant::FromDate(date + 1)}, {"nDebit", Variant(s.Debit)}});
    walk.Next();
  }
}

// Each (party, invoice reference) group's remaining amount is its sum again: the groups that lost
// rows to the closing, and the new brought-forward rows.
void RecreateBalances(bool debtors, TRunLog& log) {
  const std::string side = debtors ? "ar" : "ap";
  log.Status(debtors ? "Recreating Balance Fields For DL..." : "Recreating Balance Fields For CL...");
  struct TGroup {
    int32_t Party;
    std::string Invref;
  };
  std::vector<TGroup> groups;
  {
    // A group is out of step when its debits and remaining amounts differ. If an invoice of 100
    // with 60 left is deleted and its payment of -40 with 0 left stays, the sums are -40 and 0, so
    // the group is recalculated. Groups that agree are skipped.
    auto q = Select("select arprecno, invref, sum(debit) as nDebit, sum(\"left\") as nLeft from " + side +
                    "ledger group by arprecno, invref order by arprecno, invref");
    for (; !q->Eof(); q->Next()) {
      if (RoundMoney(q->FieldByName("nDebit")->AsCurrency()) != RoundMoney(q->FieldByName("nLeft")->AsCurrency())) {
        groups.push_back({q->FieldByName("arprecno")->AsInteger(), q->FieldByName("invref")->AsString()});
      }
    }
  }
  TGaugeWalk walk(log, static_cast<int64_t>(groups.size()));
  for (const TGroup& g : groups) {
    RecalcInvoiceLeft(g.Party, g.Invref, side);
    walk.Next();
  }
}

// --- Unused codes --------------------------------------------------------------------------

// Deletes the candidates nothing names any longer; the table's rows by record.
void RemoveUnused(const std::string& table, const std::string& kind, const std::string& candidates,
                  const std::vector<int32_t>& protectedRecords = {}) {
  std::vector<int32_t> records;
  // The query lives just for this loop, so the candidate list is complete and the query released
  // before rows of the same table are deleted.
  for (auto q = Select(candidates); !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
  for (int32_t record : records) {
    bool keep = false;
    for (int32_t p : protectedRecords) keep = keep || p == record;
    // The candidate queries look at one ledger; CheckInUse has the last word on other uses, and is
    // not asked for protected records.
    if (keep || CheckInUse(record, kind)) continue;
    Exec("delete from " + table + " where record=:nRecord", {{"nRecord", Variant(record)}});
  }
}

// Looks at the ledgers as they stand when called. CloseYear calls it after the general and party
// ledgers are condensed but before BringForwardStock, so an item with movements in the closed year
// still counts as used.
void RemoveUnusedCodes(const TClosingOptions& o, const std::vector<int32_t>& defaults, TRunLog& log) {
  if (o.RemoveGlCodes) {
    log.Status("Removing Unused GL Codes...");
    // Having no ledger rows is not enough for an account: both stored balances, glcurr and glast,
    // must be zero too.
    RemoveUnused("glac", "glac",
                 "select record from glac where glcurr=0.00 and glast=0.00 and left(glcode,1)<>'!' and not record in "
                 "(select distinct glrecno from gledger) ",
                 defaults);
  }
  if (o.RemoveDebtorCodes) {
    log.Status("Removing Unused Debtor Codes...");
    RemoveUnused("ardata", "ardata",
                 "select record from ardata where left(arpcode,1)<>'!' and not record in (select distinct arprecno "
                 "from arledger) ");
  }
  if (o.RemoveCreditorCodes) {
    log.Status("Removing Unused Creditor Codes...");
    RemoveUnused("apdata", "apdata",
                 "select record from apdata where left(arpcode,1)<>'!' and not record in (select distinct arprecno "
                 "from apledger) ");
  }
  if (o.RemoveStockCodes) {
    log.Status("Removing Unused Stock Codes...");
    RemoveUnused("stokdat", "stokdat",
                 "select record from stokdat where left(code,1)<>'!' and not record in (select distinct stkrecno "
                 "from stokmove) ");
  }
}

void WriteNewYear(const TClosingOptions& o, int fiscalMonth, int year) {
  // Derived from the fiscal year, not from the closing date, so closing on an earlier day still
  // moves to the same new year. With fiscal month 4 and year 2025 this is 1 April 2026.
  const TDateTime next = EncodeDate(year + 1, fiscalMonth, 1);
  std::string sql = "update prefer set currentyear=:nYear, lastclosedate=:dClose, entrydate2=:dEntry2";
  // Entry is allowed up to two years from the new start: from 1 April 2026 that gives 31 March
  // 2028.
  TSqlArgs args = {{"nYear", Variant(int32_t{year + 1})}, {"dClose", Variant::FromDate(o.Date)},
                   {"dEntry2", Variant::FromDate(IncMonth(next, 24) - 1)}};
  // Kept data stays enterable: the first entry date moves only when the closed data goes.
  if (!o.KeepData) {
    sql += ", entrydate1=:dEntry1";
    args.emplace_back("dEntry1", Variant::FromDate(next));
  }
  Exec(sql, args);
  SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(next);
}

}  // namespace

// Month 4 of 2025 gives 1 April 2025 to 31 March 2026.
TClosingPeriod ClosingPeriodOf(int fiscalMonth, int year) {
  const TDateTime first = EncodeDate(year, fiscalMonth, 1);
  return {first, IncMonth(first, 12) - 1};
}

bool IsValidClosingDate(TDateTime date, const TClosingPeriod& period) {
  // The time of day is dropped, so a moment during the last day still counts as that day. For a
  // year from 1 April 2025, 2 April 2025 is the earliest date accepted.
  const double day = std::floor(date);
  return day >= period.First + 1 && day <= period.End;
}

TClosingPeriod CompanyClosingPeriod() {
  auto q = Select("select fiscalmonth1, currentyear from prefer");
  if (q->Eof()) throw ERefusal("The preferences of the company cannot be read");
  return ClosingPeriodOf(q->FieldByName("fiscalmonth1")->AsInteger(), q->FieldByName("currentyear")->AsInteger());
}

int32_t RetainedEarningsAccount() {
  auto q = Select("select record from glac where gltype='RE' ");
  if (q->Eof()) throw ERefusal(SNoRetainedEarnings);
  const int32_t record = q->FieldByName("record")->AsInteger();
  // A second row is enough to prove a duplicate; no count is needed.
  q->Next();
  if (!q->Eof()) throw ERefusal(STwoRetainedEarnings);
  return record;
}

// Handed to the transaction by CloseYear and BringForwardStock alike, so a table newly written by
// either belongs in this list.
const std::vector<std::string>& ClosingTables() {
  static const std::vector<std::string> tables = {
      "prefer",  "glac",    "gledger", "gltran",  "gltran2",  "arpgl",   "arledger", "apledger", "sales",
      "salesdet", "arcn",   "arcn2",   "arcninv", "ardn",     "ardn2",   "ardninv",  "apinv",    "apinv2",
      "apdn",    "apdn2",   "apdninv", "apcn",    "apcn2",    "apcninv", "ardata",   "apdata",   "stokdat",
      "stokmove", "stokob", "stokrct", "stokrct2", "stokadj", "stokadj2", "cwlog",   "userlog"};
  return tables;
}

void CloseYear(const TClosingOptions& o, TRunLog& log) {
  TCompanyWorkScope scope;
  InCompanyTransaction(ClosingTables(), [&] {
    // Written inside the transaction, so a closing that fails leaves no log entry.
    WriteUserLog(o.Module, "CLOSEGL", DmyText(o.Date));
    // Checked before any ledger is touched, and needed by both ways of closing.
    const int32_t re = RetainedEarningsAccount();
    int fiscalMonth = 0, year = 0;
    std::vector<int32_t> defaults;
    {
      auto q = Select("select * from prefer");
      if (q->Eof()) throw ERefusal("The preferences of the company cannot be read");
      // Read now and passed on, because WriteNewYear overwrites currentyear.
      fiscalMonth = q->FieldByName("fiscalmonth1")->AsInteger();
      year = q->FieldByName("currentyear")->AsInteger();
      for (const char* column : kDefaultAccounts) defaults.push_back(q->FieldByName(column)->AsInteger());
    }
    if (o.KeepData) {
      MoveProfitAndLossToRe(o.Date, re, log);
    } else {
      BringForwardGeneralLedger(o.Date, re, log);
      for (const bool debtors : {true, false}) RemoveDocuments(o.Date, debtors, log);
      for (const bool debtors : {true, false}) BringForwardPartyLedger(o.Date, debtors, log);
      // Has to follow the party bring-forward: it compares the rows that remain after the deletes
      // and inserts.
      for (const bool debtors : {true, false}) RecreateBalances(debtors, log);
    }
    // The default accounts are never removed, so their records stay what they were.
    RemoveUnusedCodes(o, defaults, log);
    WriteNewYear(o, fiscalMonth, year);
    // Runs inside this transaction, so a failure here undoes the closing as well.
    if (!o.KeepData) BringForwardStock(o.Date, o.Module, log);
    log.Status("Completed");
  });
}

void BringForwardStock(TDateTime date, const std::string& module, TRunLog& log) {
  TCompanyWorkScope scope;
  InCompanyTransaction(ClosingTables(), [&] {
    WriteUserLog(module, "BFSTOCK", DmyText(date));
    // An issue carries what the document charged until the stock costs are refreshed: the items
    // marked for it are valued first, so that what comes forward is the stock at its cost.
    const TCostProgress costs{[&](const std::string& text) { log.Status(text); }, {}};
    RecomputeStockCosts(false, &costs);
    log.Status("Extracting Consolidated Transactions...");
    struct TNet {
      int32_t Item;
      Currency Qty, Value;
    };
    std::vector<TNet> nets;
    {
      // Movements in count as positive and movements out as negative, for quantity and value
      // alike.
      auto q = Select(
          "select stkrecno, sum(if(isin,qty,-qty)) as qty, sum(if(isin,netamt,-netamt)) as netamt from stokmove "
          "where trandate<=:dDate group by stkrecno ",
          DateArg(date));
      for (; !q->Eof(); q->Next()) {
        TField* qty = q->FieldByName("qty");
        TField* value = q->FieldByName("netamt");
        const Currency n = qty->IsNull() ? Currency{} : qty->AsCurrency();
        if (n == Currency{}) continue;  // nothing to carry, whatever its value
        nets.push_back({q->FieldByName("stkrecno")->AsInteger(), n, value->IsNull() ? Currency{} : value->AsCurrency()});
      }
    }
    log.Status("Removing Transactions Up To Date Specified...");
    // The nets are already in memory; from here on they are the sole source of the opening rows.
    Exec("delete from stokmove where trandate<=:dDate ", DateArg(date));
    log.Status("Inserting Opening Balances...");
    {
      TGaugeWalk walk(log, static_cast<int64_t>(nets.size()));
      const Currency zero;
      for (const TNet& n : nets) {
        // The quantity cannot be zero, as such items were skipped above. The rounded price may not
        // multiply back to the value, as with 3 pieces worth 10.00, so the value is stored
        // separately in netamt.
        const double unit = RoundAmount(2, false, n.Value.ToDouble() / n.Qty.ToDouble());
        // Quantity and value are stored without sign and the flags give the direction: a net of -5
        // pieces worth -50 becomes an issue of 5 at 10, worth 50.
        Exec("insert into stokmove (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt, isin, isreceipt, "
             "isissue, trantype, ob) values (:nItem, :dDay, '*B/F*', 'Brought Forward', :nQty, :nUnit, :nNet, :bIn, "
             ":bIn, :bOut, 'STOB', True)",
             {{"nItem", Variant(n.Item)}, {"dDay", Variant::FromDate(date + 1)},
              {"nQty", Variant(n.Qty > zero ? n.Qty : -n.Qty)}, {"nUnit", Variant(FloatToCurr(unit))},
              {"nNet", Variant(n.Value > zero ? n.Value : -n.Value)}, {"bIn", Variant(n.Qty > zero)},
              {"bOut", Variant(n.Qty < zero)}});
        walk.Next();
      }
    }
    log.Status("Updating Opening Stock Balances File...");
    // stokob is rebuilt entirely from the movements flagged ob, so it must come after the opening
    // rows are inserted.
    Exec("delete from stokob ");
    Exec("insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt, expdate) select stkrecno, "
         "trandate, ref, \"desc\", qty, unitamt, netamt, expdate from stokmove where ob ");
    log.Status("Removing Stock Transactions Up To Closing Date...");
    // As with the other documents, the lines go first because their date is known through the
    // header.
    Exec("delete from stokrct2 where tranrecno in (select record from stokrct where date<=:dDate) ", DateArg(date));
    Exec("delete from stokrct where date<=:dDate ", DateArg(date));
    Exec("delete from stokadj2 where tranrecno in (select record from stokadj where date<=:dDate) ", DateArg(date));
    Exec("delete from stokadj where date<=:dDate ", DateArg(date));
    log.Gauge("done", 0);
  });
}

int32_t RemoveChequeLog(TDateTime date, const std::string& module, TRunLog& log) {
  int32_t removed = 0;
  // Touches two tables, so it names them itself instead of using ClosingTables. The user log gets
  // its entry even when no row matches.
  InCompanyTransaction({"cwlog", "userlog"}, [&] {
    WriteUserLog(module, "REMCWLOG", DmyText(date));
    log.Status("Removing Data...");
    removed = Exec("delete from cwlog where chqdate<=:dDate ", DateArg(date));
  });
  return removed;
}

std::string ChequeLogMessage(int32_t removed) {
  if (removed <= 0) return SNoChequeLogRows;
  return std::to_string(removed) + " record" + (removed == 1 ? "" : "s") + " removed successfully";
}

TDateTime LastCloseDate() {
  auto q = Select("select lastclosedate from prefer");
  return q->Eof() ? TDateTime{0} : DateOf(q->FieldByName("lastclosedate"));
}

TDateTime GlBroughtForwardDate() {
  // max over no rows gives a null, which DateOf turns into 0. The literals must match those
  // BringForwardGeneralLedger writes. Rows dated 1 April 2026 give 31 March 2026.
  auto q = Select("select max(trandate) as d from gledger where trantype='GLOB' and tranno='*BFOB*'");
  const TDateTime d = q->Eof() ? TDateTime{0} : DateOf(q->FieldByName("d"));
  return d > 0 ? d - 1 : TDateTime{0};
}

TDateTime StockBroughtForwardDate() {
  auto q = Select("select max(trandate) as d from stokob where ref='*B/F*'");
  const TDateTime d = q->Eof() ? TDateTime{0} : DateOf(q->FieldByName("d"));
  const TDateTime stock = d > 0 ? d - 1 : TDateTime{0};
  const TDateTime gl = GlBroughtForwardDate();
  // A closing that finds no stock to carry leaves no opening row in stokob; the general ledger's
  // date then still tells the day. With stock at 30 June and the ledger at 31 March, the result is
  // 30 June.
  return stock > gl ? stock : gl;
}

}  // namespace tb::maintenance
