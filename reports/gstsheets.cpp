/*
 * Builds the three kinds of GST sheet and hands each to the report dialog as an open query. The
 * summary and note sheets work in two stages: a row function computes plain structs from the
 * ledger and document tables, then a Produce function writes them to a temporary table named in
 * the settings and points a shared query at it. The bad debt sheet has no row stage and only binds
 * dates to a shared query. Each Produce function saves the report name and title first, and
 * returns false when there is nothing to print or the shared query is missing. RegisterGstSheets
 * must run before the dialog can reach them by report code.
 */
#include "reports/gstsheets.h"

#include <cmath>
#include <map>
#include <utility>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/ui/frontend.h"
#include "reports/ledgerrep.h"
#include "reports/reports.h"

namespace tb {

namespace {

// One tax code of the sheet, kept in memory by its record number. GL and document rows carry just
// that number, so this is where their code, description and rate come from.
struct TCode {
  std::string Code, Desc;
  bool Claimable = false;
  Currency Rate;
};

// A pair of header and line tables that one SQL pattern can read. The pattern needs lines joined
// by salerecno to the header's record, and the columns date, taxrecno, htaxamt and netamt on the
// header and taxrecno, taxamt and total on the lines. A new kind must have them too.
struct TDocKind {
  const char* Header;
  const char* Lines;
  bool Note;     // listed under "B" as "Credit/Debit Notes"
  bool Negated;  // debtors' credit notes and creditors' debit notes
  bool Invoice;  // debtors' invoices: "!?" left out
};
// The flags are independent: all four note kinds go under "B", but only arcn and apdn change sign.
// An arcn line of 100 with GST 6 is summed as -100 and -6, the same line in ardn as 100 and 6.
constexpr TDocKind kKinds[] = {
    {"sales", "salesdet", false, false, true}, {"apinv", "apinv2", false, false, false},
    {"arcn", "arcn2", true, true, false},      {"ardn", "ardn2", true, false, false},
    {"apcn", "apcn2", true, false, false},     {"apdn", "apdn2", true, true, false},
};

// Setting the separator here keeps the sheet titles in one form, such as 01/03/2024, whatever
// separator the default settings carry.
std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

Currency Abs(Currency c) { return c < Currency{} ? -c : c; }

}  // namespace

// Loads the codes of the sheet's type, adds up GL lines and documents into one map, fills in the
// unused codes and turns the map into sorted rows. Both dates are inclusive, as "between" includes
// its ends.
std::vector<TGstSumRow> GstSummaryRows(char type, TDateTime start, TDateTime end) {
  const TSqlArgs period = {{"dDate1", Variant::FromDate(start)}, {"dDate2", Variant::FromDate(end)}};
  // Doubles as the filter of the sheet: the queries below fetch coded rows of either type, and a
  // row whose code is not in this map is skipped.
  std::map<int32_t, TCode> codes;
  {
    auto q = NewQuery();
    // Just the first character of the type is compared, so longer types that begin with the same
    // letter share a sheet.
    SetQuerySql(*q, "select record, code, \"desc\", claimable, rate from taxcode where left(type,1)=:cType",
                {{"cType", Variant(std::string(1, type))}});
    q->Open();
    for (; !q->Eof(); q->Next())
      codes[q->FieldByName("record")->AsInteger()] = {q->FieldByName("code")->AsString(), q->FieldByName("desc")->AsString(),
                                                      q->FieldByName("claimable")->AsBoolean(),
                                                      q->FieldByName("rate")->AsCurrency()};
  }
  // (sort order, tax code record) -> value, GST.
  std::map<std::pair<std::string, int32_t>, std::pair<Currency, Currency>> sums;
  // True only when the code starts with "AJ"; the search is tied to position 0, so "AJ" further
  // inside a code does not count.
  const auto isAdjustment = [](const TCode& c) { return c.Code.rfind("AJ", 0) == 0; };

  // GL lines of transactions dated in the period.
  {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select b.taxrecno, b.taxdebit, b.debit, b.credit, b.isdebit from gltran a inner join gltran2 b "
                "on (a.record=b.gltranrecno) where a.trandate between :dDate1 and :dDate2 and b.taxrecno>0 ",
                period);
    q->Open();
    for (; !q->Eof(); q->Next()) {
      const auto code = codes.find(q->FieldByName("taxrecno")->AsInteger());
      if (code == codes.end()) continue;
      const Currency debit = q->FieldByName("debit")->AsCurrency(), credit = q->FieldByName("credit")->AsCurrency();
      const Currency tax = q->FieldByName("taxdebit")->AsCurrency();
      const bool isDebit = q->FieldByName("isdebit")->AsBoolean();
      const bool purchase = type == 'P', supply = type == 'S';
      // A line can carry GST without a value. Its amounts then give no direction, so isdebit
      // decides whether the GST counts against the sheet.
      const bool zero = debit - credit == Currency{};
      // A line is reversed when it sits on the side opposite to its sheet: a debit for supplies, a
      // credit for purchases. On the 'S' sheet a debit of 50 with GST 3 becomes -50 and -3.
      const bool reversed = (zero && !isDebit && purchase) || (zero && isDebit && supply) ||
                            (debit > Currency{} && supply) || (credit > Currency{} && purchase);
      Currency value, gst = tax;
      if (reversed) {
        value = -Abs(debit - credit);
        // The stored tax is negated rather than made negative, so a tax that is already below zero
        // turns positive here, unlike the value, which is forced negative.
        gst = -tax;
      } else if (isAdjustment(code->second) || (credit > Currency{} && supply)) {
        // A supply credit gives debit - credit below zero although it increases the sheet, hence
        // the absolute value: debit 0 and credit 300 give 300. "AJ" codes take this branch only
        // when the line is not reversed.
        value = Abs(debit - credit);
      } else {
        // Reached mainly by purchase debits, where the difference already has the right sign:
        // debit 200 and credit 0 give 200.
        value = debit - credit;
      }
      auto& s = sums[{isAdjustment(code->second) ? "B" : "A", code->first}];
      s.first += value;
      s.second += gst;
    }
  }
  // The documents: their coded lines, then their headers with a code.
  for (const TDocKind& k : kKinds) {
    // The restriction names the header alias a, which both passes use, so an unnumbered invoice is
    // dropped for its lines and for its header GST alike.
    const std::string bang = k.Invoice ? " and a.invno<>'!?'" : "";
    // GST can be held per line or once on the header, so each kind is read twice. Pass 0 takes
    // lines that have a code, pass 1 headers that have one. In both the GST is subtracted to get
    // the value: a line total of 1060 with tax 60 gives 1000.
    for (int pass = 0; pass < 2; ++pass) {
      auto q = NewQuery();
      // Only the fixed table names from kKinds and the fixed invoice condition are joined into the
      // text; the dates stay bound parameters, shared with the GL query through period.
      const std::string sql =
          pass == 0 ? std::string("select b.taxrecno, b.taxamt as gst, b.\"total\"-b.taxamt as amt from ") + k.Header +
                          " a inner join " + k.Lines +
                          " b on (a.record=b.salerecno) where a.date between :dDate1 and :dDate2 and b.taxrecno>0" + bang
                    : std::string("select a.taxrecno, a.htaxamt as gst, a.netamt-a.htaxamt as amt from ") + k.Header +
                          " a where a.date between :dDate1 and :dDate2 and a.taxrecno>0" + bang;
      SetQuerySql(*q, sql, period);
      q->Open();
      for (; !q->Eof(); q->Next()) {
        const auto code = codes.find(q->FieldByName("taxrecno")->AsInteger());
        if (code == codes.end()) continue;
        Currency value = q->FieldByName("amt")->AsCurrency(), gst = q->FieldByName("gst")->AsCurrency();
        if (k.Negated) {
          value = -value;
          gst = -gst;
        }
        // A note with code SR lands in ("B", SR), apart from the invoices in ("A", SR). Notes and
        // GL lines of an "AJ" code meet in the same "B" row.
        auto& s = sums[{k.Note || isAdjustment(code->second) ? "B" : "A", code->first}];
        s.first += value;
        s.second += gst;
      }
    }
  }
  // Every code of the sheet is listed.
  for (const auto& [record, code] : codes) {
    bool present = false;
    // A row under either sort order counts as present. A code used by notes alone therefore gets
    // its "B" row and no additional empty "A" row.
    for (const auto& [key, s] : sums) present = present || key.second == record;
    // Indexing is enough to create the entry, with both sums at zero.
    if (!present) sums[{isAdjustment(code) ? "B" : "A", record}];
  }
  std::vector<TGstSumRow> rows;
  for (const auto& [key, s] : sums) {
    // at() cannot miss: each key put into sums took its record number from codes.
    const TCode& c = codes.at(key.second);
    TGstSumRow r;
    r.SortOrder = key.first;
    r.Code = c.Code;
    // The fixed text replaces the description only for ordinary codes under "B"; an "AJ" code is
    // there in its own right and keeps its description.
    r.Desc = key.first == "B" && !isAdjustment(c) ? "Credit/Debit Notes" : c.Desc;
    r.TranAmt = s.first;
    r.TaxAmt = s.second;
    r.Claimable = c.Claimable;
    r.Rate = c.Rate;
    rows.push_back(std::move(r));
  }
  // The map is ordered by record number within a sort order, while the sheet needs code order.
  // Being stable, the sort leaves records that share a code in record order.
  std::stable_sort(rows.begin(), rows.end(), [](const TGstSumRow& a, const TGstSumRow& b) {
    return std::tie(a.SortOrder, a.Code) < std::tie(b.SortOrder, b.Code);
  });
  return rows;
}

// Serves three report codes, told apart by the dialog's tag. The acquisitions sheet reads 'P'
// codes; the other two both read 'S' codes and differ in report name and title.
bool ProduceGstSummarySheet(TfrmReports& d) {
  const int code = int(d.Tag());
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  const std::string period = " For The Taxable Period From " + Dmy(start) + " To " + Dmy(end);
  const bool purchases = code == code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint;
  const char* name = purchases ? "repsumacq"
                     : code == code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint ? "repsumsup"
                                                                                     : "repsumadd";
  const char* title = purchases ? "GST Summary Sheet For Total Acquisitions And Input Tax"
                      : code == code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint
                          ? "GST Summary Sheet For Total Supplies And Output Tax"
                          : "GST Summary Sheet For Additional Information";
  // Name and title are set before SaveReportControl and stay set even if the sheet then turns out
  // to have no rows.
  ReportVariables[repvar::reportname] = Variant(std::string(name));
  ReportVariables[repvar::str1] = Variant(title + period);
  SaveReportControl();
  d.staBar.SetPanelText(0, "Extracting amounts...");
  const std::vector<TGstSumRow> rows = GstSummaryRows(purchases ? 'P' : 'S', start, end);
  // Unused codes are listed too, so this happens only when no tax code of the type exists. A
  // period without transactions still gives a sheet of zeros.
  if (rows.empty()) {
    ShowInformation(SNoDataAfterProcessing);
    return false;
  }
  const std::string table = "\"" + SettingsBlock[slot::TempTable(1)].AsString() + "\"";
  {
    auto make = NewQuery();
    // The condition record=-1 is there to create the table's columns without copying rows. The
    // casts fix the widths, for example 100 characters for the description, while claimable and
    // rate take their types from taxcode.
    SetQuerySql(*make, "select cast('' as char(1)) as sortorder, cast('' as char(10)) as code, cast('' as char(100)) as "
                       "\"desc\", cast(0.00 as decimal(14,2)) as tranamt, cast(0.00 as decimal(14,2)) as taxamt, "
                       "claimable, rate into " + table + " from taxcode where record=-1");
    make->ExecSQL();
    make.reset();  // the new table must be free for the inserts
    auto ins = NewQuery();
    for (const TGstSumRow& r : rows) {
      SetQuerySql(*ins, "insert into " + table + " (sortorder, code, \"desc\", tranamt, taxamt, claimable, rate) values "
                        "(:cSort, :cCode, :cDesc, :nTran, :nTax, :lClaim, :nRate)",
                  {{"cSort", Variant(r.SortOrder)}, {"cCode", Variant(r.Code)}, {"cDesc", Variant(r.Desc)},
                   {"nTran", Variant(r.TranAmt)}, {"nTax", Variant(r.TaxAmt)}, {"lClaim", Variant(r.Claimable)},
                   {"nRate", Variant(r.Rate)}});
      ins->ExecSQL();
    }
  }
  TTabraQuery* q = FindSharedQuery("qrySumacq");
  if (q == nullptr) return false;
  // The shared query may still be open from an earlier run, so it is closed before its text is
  // replaced. The order by repeats the order of the rows, since a table does not promise to return
  // them as inserted.
  q->Close();
  q->SetSQLText("select sortorder, code, \"desc\", tranamt, taxamt, claimable, rate from " + table +
                " order by sortorder, code ");
  q->Open();
  d.staBar.SetPanelText(0, "Processing Done");
  d.DataQuery = q;
  d.SetMainPipeline("pDbsumacq");
  return true;
}

// Reads the notes of one side first, then looks up the invoice behind each. The credit note table
// is read before the debit note table and each is ordered by number, which gives the order of the
// result.
std::vector<TGstNoteRow> GstNoteRows(bool debtors, TDateTime start, TDateTime end) {
  std::vector<TGstNoteRow> rows;
  const char* kinds[] = {debtors ? "arcn" : "apcn", debtors ? "ardn" : "apdn"};
  const std::string party = debtors ? "ardata" : "apdata";
  for (const std::string kind : kinds) {
    auto q = NewQuery();
    // Grouping by number makes one row per note. dcnamt sums the lines without GST, but counts a
    // line only if it has a tax code or the header carries GST: a line of 106 with tax 6 adds 100,
    // an uncoded one adds 0 when htaxamt is 0. gstclaim joins line and header GST. Cancelled notes
    // are left out.
    SetQuerySql(*q,
                "select a.invno as invoice, a.date as invdate, sum(if(b.taxrecno>0 or a.htaxamt>0.00, "
                "b.\"total\"-b.taxamt, 0.00)) as dcnamt, a.netamt as cnamt, a.arprecno, c.arpcode, c.arpname, "
                "b.invno as invref, b.invdate as invdateref, a.taxamt+a.htaxamt as gstclaim, a.taxamt as dtaxamt, "
                "a.htaxamt from " + kind + " a left join " + kind + "2 b on (a.record=b.salerecno) left join " +
                    party + " c on (a.arprecno=c.record) where a.date between :dDate1 and :dDate2 and not "
                    "a.cancelled group by a.invno order by invoice",
                {{"dDate1", Variant::FromDate(start)}, {"dDate2", Variant::FromDate(end)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      TGstNoteRow r;
      r.Invoice = q->FieldByName("invoice")->AsString();
      r.InvDate = q->FieldByName("invdate")->AsDateTime();
      r.DcnAmt = q->FieldByName("dcnamt")->AsCurrency();
      r.CnAmt = q->FieldByName("cnamt")->AsCurrency();
      r.Arprecno = q->FieldByName("arprecno")->AsInteger();
      r.Arpcode = q->FieldByName("arpcode")->AsString();
      r.Arpname = q->FieldByName("arpname")->AsString();
      r.InvRef = q->FieldByName("invref")->AsString();
      // This is the date written on the note's line. It is replaced once the invoice is found;
      // otherwise it remains, so a row can show a date with an invoice amount of 0.00.
      r.InvDateRef = q->FieldByName("invdateref")->IsNull() ? 0 : q->FieldByName("invdateref")->AsDateTime();
      r.CodeType = kind;
      r.GstClaim = q->FieldByName("gstclaim")->AsCurrency();
      r.DTaxAmt = q->FieldByName("dtaxamt")->AsCurrency();
      r.HTaxAmt = q->FieldByName("htaxamt")->AsCurrency();
      rows.push_back(std::move(r));
    }
  }
  // The referred invoices, by party and number (bound values).
  const std::string header = debtors ? "sales" : "apinv";
  const std::string lines = debtors ? "salesdet" : "apinv2";
  const std::string ledger = debtors ? "arledger" : "apledger";
  // Tries the invoice tables, then the ledger. A row without a match is left in the list with its
  // invoice amounts at zero.
  for (TGstNoteRow& r : rows) {
    const TSqlArgs key = {{"nArprecno", Variant(r.Arprecno)}, {"cInvno", Variant(r.InvRef)}};
    auto q = NewQuery();
    // The note decides how its invoice is read. With header GST the whole net amount is taken;
    // otherwise only the lines with a tax code are summed, GST included, and the rounding amount
    // is added for debtors.
    if (r.HTaxAmt > Currency{}) {
      SetQuerySql(*q, "select date as invdate, netamt as invamt, htaxamt as gstpaid, 0.00 as roundamt from " + header +
                          " where arprecno=:nArprecno and invno=:cInvno ", key);
    } else {
      SetQuerySql(*q, "select a.record, a.date as invdate, " + std::string(debtors ? "a.roundamt" : "0.00 as roundamt") +
                          ", sum(b.\"total\") as invamt, a.taxamt as gstpaid from " + header + " a left join " + lines +
                          " b on (a.record=b.salerecno) where a.arprecno=:nArprecno and a.invno=:cInvno and "
                          "b.taxrecno>0 group by a.record ", key);
    }
    q->Open();
    bool opening = false;
    // The ledger is asked only if no invoice matched, and never for a reference starting with "!".
    // The ob condition limits it to opening balances, and the flag records that the sign rule
    // below must change.
    if (q->Eof() && r.InvRef.rfind("!", 0) != 0) {
      SetQuerySql(*q, "select arprecno, trandate as invdate, sum(debit) as invamt, sum(taxdebit) as gstpaid, "
                      "0.00 as roundamt from " + ledger + " where arprecno=:nArprecno and invref=:cInvno and ob "
                      "group by arprecno ", key);
      q->Open();
      opening = true;
    }
    if (q->Eof()) continue;
    const Currency amount = q->FieldByName("invamt")->AsCurrency() + q->FieldByName("roundamt")->AsCurrency();
    // A debtor's invoice is a positive amount; a creditor's is positive in its own table and a
    // credit (negative here) as an opening balance.
    const bool found = debtors ? amount > Currency{} : (opening ? amount < Currency{} : amount > Currency{});
    if (!found) continue;
    r.InvDateRef = q->FieldByName("invdate")->AsDateTime();
    r.InvAmt = Abs(amount);
    r.GstPaid = Abs(q->FieldByName("gstpaid")->AsCurrency());
  }
  return rows;
}

// The summary check box selects the side here: checked means debtors, unchecked creditors. The
// choice also goes to the report as bool1.
bool ProduceGstNoteSheet(TfrmReports& d) {
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  const bool debtors = d.chkSummary.Checked();
  ReportVariables[repvar::reportname] = Variant(std::string("repworkcdn"));
  ReportVariables[repvar::str1] = Variant(std::string(debtors ? "Debtors'" : "Creditors'") +
                                          " Credit/Debit Note Working Sheet For The Taxable Period From " + Dmy(start) +
                                          " To " + Dmy(end));
  ReportVariables[repvar::bool1] = Variant(debtors);
  SaveReportControl();
  d.staBar.SetPanelText(0, "Processing...");
  const std::vector<TGstNoteRow> rows = GstNoteRows(debtors, start, end);
  if (rows.empty()) {
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  const std::string table = "\"" + SettingsBlock[slot::TempTable(1)].AsString() + "\"";
  {
    auto make = NewQuery();
    // The columns are modelled on arcn for both sides, so creditors' notes use the same layout.
    // codetype needs four characters for names such as "apcn".
    SetQuerySql(*make, "select cast('' as char(20)) as invoice, date as invdate, netamt as dcnamt, netamt as cnamt, "
                       "arprecno, cast('' as char(20)) as arpcode, cast('' as char(100)) as arpname, "
                       "cast('' as char(20)) as invref, date as invdateref, netamt as invamt, netamt as gstpaid, "
                       "cast('' as char(4)) as codetype, date as taxperiod1, date as taxperiod2, netamt as gstclaim, "
                       "taxamt as dtaxamt, htaxamt into " + table + " from arcn where record=-1");
    make->ExecSQL();
    make.reset();  // the new table must be free for the inserts
    auto ins = NewQuery();
    for (const TGstNoteRow& r : rows) {
      // A zero date means no date in TGstNoteRow and must be stored as null, or it would print as
      // a real day. SetQuerySqlWithNullDates is used for that reason.
      const auto date = [](TDateTime t) { return t == 0 ? Variant::Null() : Variant::FromDate(t); };
      SetQuerySqlWithNullDates(
          *ins,
          "insert into " + table + " (invoice, invdate, dcnamt, cnamt, arprecno, arpcode, arpname, invref, invdateref, "
          "invamt, gstpaid, codetype, gstclaim, dtaxamt, htaxamt) values (:cInvoice, :dInvdate, :nDcnamt, :nCnamt, "
          ":nArprecno, :cArpcode, :cArpname, :cInvref, :dInvdateref, :nInvamt, :nGstpaid, :cCodetype, :nGstclaim, "
          ":nDtaxamt, :nHtaxamt)",
          {{"cInvoice", Variant(r.Invoice)}, {"dInvdate", date(r.InvDate)}, {"nDcnamt", Variant(r.DcnAmt)},
           {"nCnamt", Variant(r.CnAmt)}, {"nArprecno", Variant(r.Arprecno)}, {"cArpcode", Variant(r.Arpcode)},
           {"cArpname", Variant(r.Arpname)}, {"cInvref", Variant(r.InvRef)}, {"dInvdateref", date(r.InvDateRef)},
           {"nInvamt", Variant(r.InvAmt)}, {"nGstpaid", Variant(r.GstPaid)}, {"cCodetype", Variant(r.CodeType)},
           {"nGstclaim", Variant(r.GstClaim)}, {"nDtaxamt", Variant(r.DTaxAmt)}, {"nHtaxamt", Variant(r.HTaxAmt)}});
      ins->ExecSQL();
    }
  }
  TTabraQuery* q = FindSharedQuery("qryWorkcdn");
  if (q == nullptr) return false;
  q->Close();
  q->SetSQLText("select * from " + table + " order by codetype, invoice");
  q->Open();
  d.staBar.SetPanelText(0, "Processing Done");
  d.DataQuery = q;
  d.SetMainPipeline("pDbWorkcdn");
  return true;
}

// Uses the SQL already held by the shared query and no temporary table, so the two date parameters
// are all it supplies.
bool ProduceGstBadDebtSheet(TfrmReports& d) {
  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  ReportVariables[repvar::reportname] = Variant(std::string("repworkbd"));
  ReportVariables[repvar::str1] =
      Variant("Bad Debts Working Sheet For Tax Dates From " + Dmy(start) + " To " + Dmy(end));
  SaveReportControl();
  TTabraQuery* q = FindSharedQuery("qryWorkbd");
  if (q == nullptr) return false;
  // The query is closed before the parameters are set, so that Open runs it again with the new
  // dates instead of keeping the rows of an earlier run.
  q->Close();
  q->ParamByName("dDate11")->SetAsDate(start);
  q->ParamByName("dDate12")->SetAsDate(end);
  q->Open();
  if (q->Eof()) {
    // Closed again so that an empty result is not left open in the shared query when the report is
    // refused.
    q->Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.DataQuery = q;
  d.SetMainPipeline("pDbWorkbd");
  return true;
}

void RegisterGstSheets() {
  RegisterReportProducer(code::BadDebtsWorkingSheetPrint, ProduceGstBadDebtSheet);
  RegisterReportProducer(code::CreditDebitNoteWorkingSheetPrint, ProduceGstNoteSheet);
  // One producer is registered under three codes; it reads the code back from the dialog's tag.
  for (int32_t c : {code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint,
                    code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint,
                    code::GstSummarySheetForAdditionalInformationPrint})
    RegisterReportProducer(c, ProduceGstSummarySheet);
}

}  // namespace tb
