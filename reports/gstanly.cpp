/*
 * Collects the GST transactions of a period from the general ledger and six kinds of debtor and
 * creditor documents, and turns them into working sheets, listings, a supply and expense analysis
 * and an annual adjustment. Two readers run the joins and pass each row to a callback; the row
 * builders filter and group what they get. The producers write those rows to scratch tables, point
 * a shared report query at them and name the pipeline to print. As the queries are shared,
 * KeepQueryText is called before a query is changed. A producer that returns false has already
 * told the user why.
 */
#include "reports/gstanly.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/amtwords.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/gstextract.h"
#include "reports/ledgerrep.h"
#include "reports/reports.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

// Header, Lines and Party are table names that ForDocLines joins straight into its SQL, because a
// table name cannot be a query parameter. They must come from the constants below and not from
// input.
struct TDocKind {
  const char* Label;
  const char* Header;
  const char* Lines;
  const char* Party;
  const char* Status;  // the listings' status text
  bool Negated;        // debtors' credit notes and creditors' debit notes (listings)
  bool Invoice;        // debtors' invoices: "!?" left out, do4supp counts 0.00
};
// The order here is the order in which the kinds follow the ledger rows in the results. Invoice
// may be true only where the header table has the do4supp column, as ForDocLines then selects it.
constexpr TDocKind kKinds[] = {
    {"SALES", "sales", "salesdet", "ardata", "Processing DIV...", false, true},
    {"APINV", "apinv", "apinv2", "apdata", "Processing CIV...", false, false},
    {"ARCN", "arcn", "arcn2", "ardata", "Processing DCN...", true, false},
    {"ARDN", "ardn", "ardn2", "ardata", "Processing DDN...", false, false},
    {"APCN", "apcn", "apcn2", "apdata", "Processing CCN...", false, false},
    {"APDN", "apdn", "apdn2", "apdata", "Processing CDN...", true, false},
};

// The names must match :dDate1 and :dDate2 in the queries. BETWEEN takes in both end dates.
TSqlArgs Period(TDateTime start, TDateTime end) {
  return {{"dDate1", Variant::FromDate(start)}, {"dDate2", Variant::FromDate(end)}};
}

// The left joins leave nulls where nothing matches. Read as 0, a missing tax code looks the same
// as an unset one, and the tests for codes above 0 rely on that.
int32_t IntOf(TField* f) { return f->IsNull() ? 0 : f->AsInteger(); }
Currency MoneyOf(TField* f) { return f->IsNull() ? Currency{} : f->AsCurrency(); }

// A GL line of a transaction dated in the period.
struct TGlLineRead {
  std::string TranNo, Desc, GlCode, GlName, GlType, BatchId;
  TDateTime Date = 0;
  Currency Debit, Credit, TaxDebit;
  int32_t TaxRecno = 0;
};
// A transaction needs at least one line to appear, because the lines are joined with an inner
// join. A missing account or batch only leaves its texts empty. The row lives for one call of fn,
// so the callback has to copy what it keeps.
template <typename Fn>
void ForGlLines(TDateTime start, TDateTime end, Fn&& fn) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select a.tranno, a.\"desc\" as trandesc, a.trandate, b.debit, b.credit, b.taxdebit, b.taxrecno, "
              "c.glcode, c.glname, c.gltype, d.batchid from gltran a inner join gltran2 b on "
              "(a.record=b.gltranrecno) left join glac c on (b.glrecno=c.record) left join batch d on "
              "(a.batchrecno=d.record) where a.trandate between :dDate1 and :dDate2 order by a.trandate, a.tranno",
              Period(start, end));
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TGlLineRead l;
    l.TranNo = q->FieldByName("tranno")->AsString();
    l.Desc = q->FieldByName("trandesc")->AsString();
    l.Date = q->FieldByName("trandate")->AsDateTime();
    l.Debit = MoneyOf(q->FieldByName("debit"));
    l.Credit = MoneyOf(q->FieldByName("credit"));
    l.TaxDebit = MoneyOf(q->FieldByName("taxdebit"));
    l.TaxRecno = IntOf(q->FieldByName("taxrecno"));
    l.GlCode = q->FieldByName("glcode")->AsString();
    l.GlName = q->FieldByName("glname")->AsString();
    l.GlType = q->FieldByName("gltype")->AsString();
    l.BatchId = q->FieldByName("batchid")->AsString();
    fn(l);
  }
}

// A line of a document dated in the period (a document without lines gives one row without a
// line).
struct TDocLineRead {
  int32_t Record = 0;
  std::string InvNo, PartyName, GlCode, GlName, BatchId;
  TDateTime Date = 0;
  Currency HTaxAmt, Value, Tax;
  int32_t HeaderCode = 0, LineCode = 0;
  bool Do4Supp = false;
};
// The value is the line total less its tax: a total of 106 with tax 6 is read as 100. A document
// without lines arrives once with line code 0 and zero amounts, so its header GST is not lost. As
// in ForGlLines, the row lasts for one call of fn.
template <typename Fn>
void ForDocLines(const TDocKind& k, TDateTime start, TDateTime end, Fn&& fn) {
  auto q = NewQuery();
  SetQuerySql(*q,
              std::string("select a.record, a.invno, a.date, a.htaxamt, a.taxrecno as htaxrecno, ") +
                  (k.Invoice ? "a.do4supp, " : "") +
                  "b.taxrecno as ltaxrecno, b.\"total\"-b.taxamt as amt, b.taxamt, c.arpname, d.glcode, d.glname, "
                  "e.batchid from " + k.Header + " a left join " + k.Lines +
                  " b on (a.record=b.salerecno) left join " + k.Party +
                  " c on (a.arprecno=c.record) left join glac d on (b.glrecno=d.record) left join batch e on "
                  "(a.batchrecno=e.record) where a.date between :dDate1 and :dDate2" +
                  (k.Invoice ? " and a.invno<>'!?'" : "") + " order by a.record",
              Period(start, end));
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TDocLineRead l;
    l.Record = q->FieldByName("record")->AsInteger();
    l.InvNo = q->FieldByName("invno")->AsString();
    l.Date = q->FieldByName("date")->AsDateTime();
    l.HTaxAmt = MoneyOf(q->FieldByName("htaxamt"));
    l.HeaderCode = IntOf(q->FieldByName("htaxrecno"));
    l.LineCode = IntOf(q->FieldByName("ltaxrecno"));
    l.Value = MoneyOf(q->FieldByName("amt"));
    l.Tax = MoneyOf(q->FieldByName("taxamt"));
    l.PartyName = q->FieldByName("arpname")->AsString();
    l.GlCode = q->FieldByName("glcode")->AsString();
    l.GlName = q->FieldByName("glname")->AsString();
    l.BatchId = q->FieldByName("batchid")->AsString();
    // The test of Invoice has to come first: for the other kinds do4supp is not in the select
    // list, so there is no such field to read.
    l.Do4Supp = k.Invoice && q->FieldByName("do4supp")->AsBoolean();
    fn(l);
  }
}

// An empty pair gives an empty text and not a lone dash. If just one of the two is empty, the dash
// stays.
std::string GlCodeDesc(const std::string& code, const std::string& name) {
  return code.empty() && name.empty() ? std::string() : code + " - " + name;
}

// Groups document lines into one row per (document, tax code): the header code when it is set
// (the whole document one row, its header GST once), else the line code.
struct TDocGroups {
  // The map finds the row for a key, and the vector remembers the order in which keys first came
  // up, which the map alone would replace with key order.
  std::map<std::pair<int32_t, int32_t>, TGstTranRow> rows;
  std::vector<std::pair<int32_t, int32_t>> order;
  // Each further line of the same key only adds its amounts; the texts, the date and the account
  // are those of the first line. With header code 5, two lines of 60 and 40 become one row of 100
  // under code 5. Without a header code, lines with codes 1 and 2 become two rows.
  void Add(const TDocKind& k, const TDocLineRead& l, bool negate, bool zeroValue, bool glDesc) {
    const int32_t code = l.HeaderCode > 0 ? l.HeaderCode : l.LineCode;
    const auto key = std::make_pair(l.Record, code);
    auto [it, fresh] = rows.try_emplace(key);
    TGstTranRow& r = it->second;
    if (fresh) {
      order.push_back(key);
      r.TranSrce = k.Label;
      r.TranRef = l.InvNo;
      r.TranDesc = l.PartyName;
      if (glDesc) r.GlCodeDesc = GlCodeDesc(l.GlCode, l.GlName);
      r.TranDate = l.Date;
      r.TaxRecno = code;
      r.BatchNo = l.BatchId;
      // The header GST is repeated on every joined line, so it is taken only when the row is new.
      // Added each time, a header GST of 6 on three lines would count as 18.
      r.GstAmt = negate ? -l.HTaxAmt : l.HTaxAmt;
    }
    // With zeroValue the row keeps a value of 0.00 while its GST is still added up.
    if (!zeroValue) r.TranAmt += negate ? -l.Value : l.Value;
    r.GstAmt += negate ? -l.Tax : l.Tax;
  }
  // The rows are moved out, so the groups are used up afterwards and this can be called only once
  // for them.
  void AppendTo(std::vector<TGstTranRow>& out) {
    for (const auto& key : order) out.push_back(std::move(rows.at(key)));
  }
};

// The scratch table n with the transaction columns, filled with `rows`.
void WriteTranTable(int n, const std::vector<TGstTranRow>& rows) {
  const std::string table = ScratchTable(n);
  // The condition 1=2 selects nothing, so the statement only creates an empty table, and the casts
  // give its columns their types and widths.
  ExecReportSql("select cast('' as char(15)) as transrce, cast('' as char(15)) as tranref, cast('' as char(50)) as "
                "trandesc, cast('' as char(50)) as glcodedesc, cast('' as date) as trandate, cast(0.00 as "
                "decimal(14,2)) as tranamt, cast(0.00 as decimal(14,2)) as gstamt, cast(0 as integer) as taxrecno, "
                "cast('' as char(6)) as batchno into " + table + " from prefer where 1=2");
  auto ins = NewQuery();
  for (const TGstTranRow& r : rows) {
    // The texts are cut to the widths of the columns created above: 15, 50, 50 and 6 characters.
    // The source label is not cut, as GLTRAN and the labels in kKinds are all shorter than 15.
    SetQuerySql(*ins,
                "insert into " + table + " (transrce, tranref, trandesc, glcodedesc, trandate, tranamt, gstamt, "
                "taxrecno, batchno) values (:cSrce, :cRef, :cDesc, :cGl, :dDate, :nAmt, :nGst, :nTax, :cBatch)",
                {{"cSrce", Variant(r.TranSrce)}, {"cRef", Variant(r.TranRef.substr(0, 15))},
                 {"cDesc", Variant(r.TranDesc.substr(0, 50))}, {"cGl", Variant(r.GlCodeDesc.substr(0, 50))},
                 {"dDate", Variant::FromDate(r.TranDate)}, {"nAmt", Variant(r.TranAmt)}, {"nGst", Variant(r.GstAmt)},
                 {"nTax", Variant(r.TaxRecno)}, {"cBatch", Variant(r.BatchNo.substr(0, 6))}});
    ins->ExecSQL();
  }
}

// A query that is not loaded is a programming error, so it throws and does not end in a message to
// the user. The caller gets a reference and does not own the query.
TTabraQuery& Shared(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("the report query ") + name + " is not loaded");
  return *q;
}

std::string Dates(TDateTime start, TDateTime end) { return TitleDate(start) + " To " + TitleDate(end); }

// Runs the extraction of the dialog's period; false (the user told) when it found nothing or
// could not run.
bool Extract(TfrmReports& d, TTabraQuery& workSet) {
  TGstPeriod period{d.datStarting.Date(), d.datEnding.Date(), {}, {}, {}};
  // Both callbacks hold the dialog by reference. They sit in the local period object, which ends
  // with this function.
  period.Status = [&](const std::string& s) { d.staBar.SetPanelText(0, s); };
  // A total of 0 is passed on as 1, so the gauge does not get an empty range.
  period.Progress = [&](int done, int total) { d.staBar.SetGauge(done, total > 0 ? total : 1); };
  try {
    // Only these two refusals become warnings; any other exception goes on to the caller. The
    // message about no data is reached only when the extraction ran and returned false.
    if (ExtractGstTaxes(workSet, period)) return true;
  } catch (const EGstExtractionBusy& e) {
    ShowWarning(e.what());
    return false;
  } catch (const EGstPeriodTooLong& e) {
    ShowWarning(e.what());
    return false;
  }
  ShowInformation(SNoDataAfterProcessing);
  return false;
}

}  // namespace

// Ledger rows come first, then the documents kind by kind. Unlike the listings, the sheets keep
// credit and debit notes with their stored sign and leave the account text empty.
std::vector<TGstTranRow> GstWorkingSheetRows(const std::vector<int32_t>& codes, TDateTime start, TDateTime end) {
  const std::set<int32_t> wanted(codes.begin(), codes.end());
  std::vector<TGstTranRow> rows;
  ForGlLines(start, end, [&](const TGlLineRead& l) {
    if (!wanted.count(l.TaxRecno)) return;
    TGstTranRow r;
    r.TranSrce = "GLTRAN";
    r.TranRef = l.TranNo;
    r.TranDesc = l.Desc;
    r.TranDate = l.Date;
    // The tax is taken out of the ledger amount here: a debit of 106 with tax 6 gives a value of
    // 100 and GST of 6.
    r.TranAmt = l.Debit - l.Credit - l.TaxDebit;
    r.GstAmt = l.TaxDebit;
    r.TaxRecno = l.TaxRecno;
    r.BatchNo = l.BatchId;
    rows.push_back(std::move(r));
  });
  for (const TDocKind& k : kKinds) {
    // Each kind gets its own groups. The key holds only the record number and the code, and record
    // numbers of different header tables may be equal, so shared groups could merge an invoice
    // with a credit note.
    TDocGroups groups;
    ForDocLines(k, start, end, [&](const TDocLineRead& l) {
      // A line's own code counts only when the header has none. This has to match the choice of
      // key in TDocGroups::Add, or a row could appear under a code that was not asked for.
      if (wanted.count(l.HeaderCode) || (l.HeaderCode <= 0 && wanted.count(l.LineCode)))
        groups.Add(k, l, false, false, false);
    });
    groups.AppendTo(rows);
  }
  return rows;
}

// Without tax codes, the codes argument plays no part in the choice: rows are picked because they
// have no code. The other two listings use the same choice of documents as the working sheets.
std::vector<TGstTranRow> GstListingRows(TGstListing kind, const std::vector<int32_t>& codes, TDateTime start,
                                        TDateTime end) {
  const std::set<int32_t> wanted(codes.begin(), codes.end());
  const bool without = kind == TGstListing::WithoutTax;
  std::vector<TGstTranRow> rows;
  ForGlLines(start, end, [&](const TGlLineRead& l) {
    // Ledger lines without a code are listed only for accounts of type PL; other accounts would
    // fill the listing with lines that are no supply or expense.
    if (without ? (l.TaxRecno > 0 || l.GlType != "PL") : !wanted.count(l.TaxRecno)) return;
    TGstTranRow r;
    r.TranSrce = "GLTRAN";
    r.TranRef = l.TranNo;
    r.TranDesc = l.Desc;
    r.GlCodeDesc = GlCodeDesc(l.GlCode, l.GlName);
    r.TranDate = l.Date;
    // Supplies are normally credits, so the sign is turned to show them as positive: a credit of
    // 100 is listed as 100, while for purchases a debit of 100 is.
    r.TranAmt = kind == TGstListing::Supplies ? l.Credit - l.Debit : l.Debit - l.Credit;
    r.GstAmt = l.TaxDebit;
    r.TaxRecno = l.TaxRecno;
    r.BatchNo = l.BatchId;
    rows.push_back(std::move(r));
  });
  for (const TDocKind& k : kKinds) {
    TDocGroups groups;
    ForDocLines(k, start, end, [&](const TDocLineRead& l) {
      // A document is without tax only if neither the header nor the line has a code. One without
      // any lines passes too when its header has none, as its line code reads as 0.
      const bool meets = without ? l.HeaderCode <= 0 && l.LineCode <= 0
                                 : wanted.count(l.HeaderCode) || (l.HeaderCode <= 0 && wanted.count(l.LineCode));
      // Negated turns the sign of debtors' credit notes and creditors' debit notes, so they reduce
      // the totals. Do4Supp leaves the value at 0.00.
      if (meets) groups.Add(k, l, k.Negated, l.Do4Supp, true);
    });
    groups.AppendTo(rows);
  }
  return rows;
}

// Run this after the extraction, because the recovery ratios are read from xirrcomp, which the
// extraction fills. The rows are gathered source by source, sorted by date and then given their
// ratio and claimed tax.
std::vector<TGstAdjRow> AnnualAdjustmentRows(TDateTime start, TDateTime end, bool* invoiceLines) {
  // Stays 0 when the table has no TX-RE code; the ledger step below depends on that.
  int32_t txre = 0;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select record from taxcode where code='TX-RE'");
    q->Open();
    if (!q->Eof()) txre = q->FieldByName("record")->AsInteger();
  }
  TSqlArgs args = Period(start, end);
  args.push_back({"nTaxrecno", Variant(txre)});
  std::vector<TGstAdjRow> rows;
  // The inner join leaves out documents without lines, and only the line's own tax code is
  // compared. With negate both amounts change sign, which is used for creditors' debit notes.
  const auto lines = [&](const std::string& header, const std::string& detail, bool negate) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select a.date, a.invno, c.name as stkname, b.\"total\"-b.taxamt as invamt, b.taxamt from " + header +
                    " a inner join " + detail + " b on (a.record=b.salerecno) left join stokdat c on "
                    "(b.stkrecno=c.record) where b.taxrecno=:nTaxrecno and a.date between :dDate1 and :dDate2 "
                    "order by a.date, a.invno",
                args);
    q->Open();
    for (; !q->Eof(); q->Next()) {
      TGstAdjRow r;
      r.Date = q->FieldByName("date")->AsDateTime();
      r.InvNo = q->FieldByName("invno")->AsString();
      r.StkName = q->FieldByName("stkname")->AsString();
      r.InvAmt = MoneyOf(q->FieldByName("invamt"));
      r.TaxAmt = MoneyOf(q->FieldByName("taxamt"));
      if (negate) {
        r.InvAmt = -r.InvAmt;
        r.TaxAmt = -r.TaxAmt;
      }
      rows.push_back(std::move(r));
    }
  };
  lines("apinv", "apinv2", false);
  // Has to be set here, while the rows hold nothing but creditor invoices. After the next steps it
  // would also be true for ledger lines and notes.
  if (invoiceLines != nullptr) *invoiceLines = !rows.empty();
  // Ledger lines without a tax code are read as 0. If TX-RE is missing, txre is 0 as well, and
  // without this test all those lines would match it.
  if (txre > 0) {
    ForGlLines(start, end, [&](const TGlLineRead& l) {
      if (l.TaxRecno != txre) return;
      TGstAdjRow r;
      r.Date = l.Date;
      r.InvNo = l.TranNo;
      r.StkName = l.Desc;
      r.InvAmt = l.Debit > Currency{} ? l.Debit - l.TaxDebit : -l.Credit + l.TaxDebit;
      r.TaxAmt = l.TaxDebit;
      rows.push_back(std::move(r));
    });
  }
  lines("apcn", "apcn2", false);
  lines("apdn", "apdn2", true);
  // A stable sort keeps rows of the same date in the order they were gathered: invoices, ledger
  // lines, credit notes, debit notes.
  std::stable_sort(rows.begin(), rows.end(), [](const TGstAdjRow& a, const TGstAdjRow& b) { return a.Date < b.Date; });

  // The recovery ratios of the period's month columns, as the extraction left them.
  std::array<double, 12> ratio{};
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select * from xirrcomp");
    q->Open();
    // If xirrcomp has no row, all twelve ratios stay 0 and nothing is claimed.
    if (!q->Eof())
      for (int k = 1; k <= 12; ++k) {
        // The month's number is added to the name amt1, so the columns are amt11 for the first
        // month to amt112 for the twelfth.
        TField* f = q->FieldByName("amt1" + std::to_string(k));
        ratio[size_t(k - 1)] = f->IsNull() ? 0.0 : f->AsFloat();
      }
  }
  const TDateTime first = FirstOfMonth(start);
  for (TGstAdjRow& r : rows) {
    // Columns count from the period's first month, not from January. In a period from April a June
    // row is two months on, so it has column 3 and uses ratio[2]. A date outside the twelve
    // columns gets a ratio of 0.
    const int32_t column = MonthsBetween(first, r.Date) + 1;
    r.Irr = column >= 1 && column <= 12 ? ratio[size_t(column - 1)] : 0.0;
    // The raw amount is divided by the scale to get money, and the ratio is a percentage, hence
    // the 0.01. A tax of 6.00 at a ratio of 80 gives 4.80, rounded to two decimals.
    r.ItcClaimed = Currency::FromExtended(
        RoundAmount(2, false, r.Irr * (static_cast<double>(r.TaxAmt.Value) / Currency::Scale) * 0.01));
  }
  return rows;
}

// Going to the first of the month before adding months avoids trouble with days such as the 31st.
// From May 2018, k=0 gives May/18 and k=11 gives Apr/19. A year such as 2009 leaves 9 and needs
// the added zero.
std::string GstMonthLabel(TDateTime start, int k) {
  const TDateTime month = AddMonths(FirstOfMonth(start), k);
  const std::string year = std::to_string(YearOfDate(month) % 100);
  return MonthName(MonthOfDate(month), "eng").substr(0, 3) + "/" + (year.size() < 2 ? "0" : "") + year;
}

// The shared query is used twice: first to read the codes in the dialog's range, then with a new
// text to join those codes to their transactions.
bool ProduceGstWorkingSheets(TfrmReports& d) {
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  const TReportRanges& range = d.Ranges();
  SetReportText(repvar::reportname, "repwork");
  SetReportText(repvar::str1, "For Codes From " + TitleCode1(range.Start) + " To " + TitleCode2(range.End) +
                                  " And Taxable Period From " + Dates(start, end));
  SaveReportControl();
  TTabraQuery& q = Shared("qryWork");
  d.KeepQueryText(q);
  q.Close();
  q.ParamByName("cCode1")->SetAsString(range.Start);
  q.ParamByName("cCode2")->SetAsString(range.End);
  q.Open();
  if (q.Eof()) {
    q.Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.staBar.SetPanelText(0, "Processing...");
  std::vector<int32_t> codes;
  // The codes are read before the query is closed, since they decide which transactions go to
  // scratch table 2.
  for (q.First(); !q.Eof(); q.Next()) codes.push_back(q.FieldByName("taxrecno")->AsInteger());
  WriteTranTable(2, GstWorkingSheetRows(codes, start, end));
  d.staBar.SetPanelText(0, "Extracting...");
  // The list of codes has to be saved while the query is still open on it; after that the query
  // can be closed and given the text that reads both scratch tables.
  SaveToScratch(q, 1);
  q.Close();
  // The test on transrce also drops codes without transactions, because the left join leaves null
  // there. Only codes with at least one row are printed.
  q.SetSQLText("select a.code, a.\"desc\", a.claimable, b.transrce, b.tranref, b.trandesc, b.trandate, a.type, "
               "a.grp, a.sortorder, b.tranamt, b.gstamt, b.batchno from " + ScratchTable(1) + " a left join " +
               ScratchTable(2) + " b on (a.taxrecno=b.taxrecno) where b.transrce<>'' order by a.type, a.grp, "
               "a.sortorder ");
  q.Open();
  d.staBar.SetPanelText(0, "Processing Done");
  d.DataQuery = &q;
  d.SetMainPipeline("pDbWork");
  return true;
}

bool ProduceSupplyExpenseAnalysis(TfrmReports& d) {
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  SetReportText(repvar::reportname, "repsuppexp");
  SetReportText(repvar::str1, "Supply/Expense Tax Analysis Report For The Taxable Period From " + Dates(start, end));
  // Label variables count from 1 and months from 0, so sstr 1 is the starting month.
  for (int k = 0; k < 12; ++k) SetReportText(repvar::sstr(k + 1), GstMonthLabel(start, k));
  SaveReportControl();
  TTabraQuery& work = Shared("qrySuppexp");
  TTabraQuery& composition = Shared("qrySuppexp2");
  d.KeepQueryText(work);
  d.KeepQueryText(composition);  // closed with the dialog
  work.Close();
  // Opened first only to see whether there is anything to analyse; the extraction then gets the
  // same query as its work set.
  work.Open();
  if (work.Eof()) {
    work.Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  if (!Extract(d, work)) return false;
  // Both queries are set back to their first row, so that printing starts at the top wherever the
  // extraction left them.
  work.First();
  composition.First();
  d.DataQuery = &work;
  d.SetMainPipeline("pDbsuppexp");
  return true;
}

bool ProduceAnnualAdjustment(TfrmReports& d) {
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  TTabraQuery& work = Shared("qrySuppexp");
  d.KeepQueryText(work);
  d.KeepQueryText(Shared("qrySuppexp2"));
  work.Close();
  // This has to come before AnnualAdjustmentRows and the read of xirrcomp below, as both use the
  // ratios it leaves behind.
  if (!Extract(d, work)) return false;
  bool invoiceLines = false;
  const std::vector<TGstAdjRow> rows = AnnualAdjustmentRows(start, end, &invoiceLines);
  // Without a TX-RE line on a creditor invoice there is no report, even if ledger lines or notes
  // were found.
  if (!invoiceLines) {
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.staBar.SetPanelText(0, "Processing...");
  const std::string table = ScratchTable(1);
  // As in WriteTranTable, the statement only creates an empty table with typed columns. The name
  // date is quoted because it is also a type name in SQL.
  ExecReportSql("select cast('' as date) as \"date\", cast('' as char(20)) as invno, cast('' as char(100)) as "
                "stkname, cast(0.00 as decimal(14,2)) as invamt, cast(0.00 as decimal(14,2)) as taxamt, cast(0.00 as "
                "decimal(14,2)) as irr, cast(0.00 as decimal(14,2)) as itcclaimed, cast('' as char(10)) as taxcode "
                "into " + table + " from prefer where 1=2");
  {
    auto ins = NewQuery();
    for (const TGstAdjRow& r : rows) {
      SetQuerySql(*ins,
                  "insert into " + table + " (\"date\", invno, stkname, invamt, taxamt, irr, itcclaimed, taxcode) "
                  "values (:dDate, :cInvno, :cName, :nAmt, :nTax, :nIrr, :nItc, 'TX-RE')",
                  {{"dDate", Variant::FromDate(r.Date)}, {"cInvno", Variant(r.InvNo.substr(0, 20))},
                   {"cName", Variant(r.StkName.substr(0, 100))}, {"nAmt", Variant(r.InvAmt)},
                   {"nTax", Variant(r.TaxAmt)}, {"nIrr", Variant(Currency::FromExtended(r.Irr))},
                   {"nItc", Variant(r.ItcClaimed)}});
      ins->ExecSQL();
    }
  }
  // Both figures stay 0 when xirrcomp has no row or the column is null, so the report can still be
  // printed.
  double period = 0, n43 = 0;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select amt113, txn43 from xirrcomp");
    q->Open();
    if (!q->Eof()) {
      period = q->FieldByName("amt113")->IsNull() ? 0 : q->FieldByName("amt113")->AsFloat();
      n43 = q->FieldByName("txn43")->IsNull() ? 0 : q->FieldByName("txn43")->AsFloat();
    }
  }
  TTabraQuery& q = Shared("qryAnadj");
  d.KeepQueryText(q);
  q.Close();
  q.SetSQLText("select * from " + table + " order by \"date\"");
  q.Open();
  // The variables are set this late because the two ratios are known only after the extraction.
  // They must all be set before SaveReportControl, which stores them for the report.
  SetReportText(repvar::reportname, "repanadj");
  SetReportText(repvar::str1, "Annual Adjustment Report For The Taxable Period From " + Dates(start, end));
  ReportVariables[repvar::int1] = Variant(int32_t(YearOfDate(end)));
  ReportVariables[repvar::float1] = Variant(period);
  ReportVariables[repvar::float2] = Variant(n43);
  SaveReportControl();
  d.staBar.SetPanelText(0, "Processing Done");
  d.DataQuery = &q;
  d.SetMainPipeline("pDbanadj");
  return true;
}

// One producer serves three listings and tells them apart by the dialog's tag. Any tag other than
// those of the purchase and supply listings is handled as transactions without tax codes.
bool ProduceGstListing(TfrmReports& d) {
  const int code = int(d.Tag());
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  const TGstListing kind = code == code::PurchaseListingPrint   ? TGstListing::Purchases
                           : code == code::SupplyListingPrint ? TGstListing::Supplies
                                                              : TGstListing::WithoutTax;
  const bool without = kind == TGstListing::WithoutTax;
  const TReportRanges& range = d.Ranges();
  // The listing without tax codes has no code range in its title, so it passes fixed wide bounds
  // in place of the dialog's range.
  const std::string code1 = without ? "!!" : range.Start, code2 = without ? "zz" : range.End;
  SetReportText(repvar::reportname, kind == TGstListing::Purchases ? "reppurlist"
                                    : kind == TGstListing::Supplies ? "repsuplist"
                                                                     : "reptranwotax");
  SetReportText(repvar::str1, std::string("For") +
                                  (without ? "" : " Tax Codes From " + TitleCode1(code1) + " To " + TitleCode2(code2) +
                                                      " And") +
                                  " Dates From " + Dates(start, end));
  SaveReportControl();
  TTabraQuery& q = Shared("qryPurlist");
  d.KeepQueryText(q);
  q.Close();
  q.ParamByName("cCode1")->SetAsString(code1);
  q.ParamByName("cCode2")->SetAsString(code2);
  // The listing without tax codes is also run with S; the codes found this way do not affect its
  // rows.
  q.ParamByName("cType")->SetAsString(kind == TGstListing::Purchases ? "P" : "S");
  q.Open();
  if (q.Eof()) {
    q.Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.staBar.SetPanelText(0, "Processing...");
  std::vector<int32_t> codes;
  for (q.First(); !q.Eof(); q.Next()) codes.push_back(q.FieldByName("taxrecno")->AsInteger());
  d.staBar.SetPanelText(0, "Processing GL...");
  WriteTranTable(2, GstListingRows(kind, codes, start, end));
  d.staBar.SetPanelText(0, "Extracting...");
  // Saved before the close for the same reason as in the working sheets: the new text reads the
  // code list from scratch table 1.
  SaveToScratch(q, 1);
  q.Close();
  // Rows without a code have nothing to join on, so that listing reads scratch table 2 alone and
  // drops zero values. The others keep a row if either amount is set: a value of 0.00 with GST
  // 6.00 stays, while 0.00 with 0.00 goes.
  q.SetSQLText(without
                   ? "select 'NONE' as code, 1 as suppexporder, 'Transactions Without Tax Codes' as \"desc\", "
                     "transrce, tranref, trandesc, glcodedesc, trandate, tranamt, gstamt, batchno from " +
                         ScratchTable(2) + " where transrce<>'' and tranamt<>0.00 order by transrce, trandate, tranref "
                   : "select a.code, a.suppexporder, a.\"desc\", b.transrce, b.tranref, b.trandesc, b.glcodedesc, "
                     "b.trandate, b.tranamt, b.gstamt, b.batchno from " + ScratchTable(1) + " a left join " +
                         ScratchTable(2) + " b on (a.taxrecno=b.taxrecno) where b.transrce<>'' and (b.tranamt<>0.00 "
                         "or b.gstamt<>0.00) order by a.code, b.transrce, b.trandate, b.tranref ");
  q.Open();
  // A second check is needed, because codes may exist in the range while the filter leaves none of
  // their transactions.
  if (q.Eof()) {
    q.Close();
    ShowInformation(SNoDataAfterProcessing);
    return false;
  }
  d.DataQuery = &q;
  d.SetMainPipeline("pDbpurlist");
  return true;
}

// The list is built at the first call and kept, so the reference stays valid. It holds the same
// six codes that RegisterGstAnalyses registers, and a new analysis has to be added in both places.
const std::vector<int>& GstAnalysisCodes() {
  static const std::vector<int> codes = {code::OtherWorkingSheetsPrint, code::SupplyExpenseTaxAnalysisReportPrint,
                                         code::AnnualAdjustmentReportPrint, code::PurchaseListingPrint,
                                         code::SupplyListingPrint, code::TransactionsWithoutTaxCodesListingPrint};
  return codes;
}

// Ties each code to the function that produces its report; the three listings share one, which
// reads the tag to know which of them was asked for.
void RegisterGstAnalyses() {
  RegisterReportProducer(code::OtherWorkingSheetsPrint, ProduceGstWorkingSheets);
  RegisterReportProducer(code::SupplyExpenseTaxAnalysisReportPrint, ProduceSupplyExpenseAnalysis);
  RegisterReportProducer(code::AnnualAdjustmentReportPrint, ProduceAnnualAdjustment);
  for (int c : {code::PurchaseListingPrint, code::SupplyListingPrint, code::TransactionsWithoutTaxCodesListingPrint})
    RegisterReportProducer(c, ProduceGstListing);
}

}  // namespace tb
