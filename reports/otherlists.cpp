/*
 * Produces the data behind a group of report dialog lists, chosen by the dialog's tag.
 * ProduceOtherList picks the producer, which writes the title variables and saves them, builds its
 * SQL from the dialog's ranges, dates and tick boxes, and hands it to Open. True means the dialog
 * has an open data query and a main pipeline to print from; false means the user has been told
 * that there is nothing. The titles are saved before the query runs, so they are stored for an
 * empty result as well. RegisterOtherLists connects all this to the dialog.
 */
#include "reports/otherlists.h"

#include <cmath>
#include <stdexcept>

#include "app/data/dtaqry.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/ledgerrep.h"
#include "reports/reports.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

constexpr const char* kNoDataRequested = "No data available within criteria requested";

// The report query module's own query of that name: the container's pipelines read it, and a
// browse query of the same name elsewhere must not stand in for it.
TTabraQuery& Shared(const char* name) {
  // The report module is asked first and the general look-up is only the fallback. A name found in
  // neither throws, so callers can use the reference without a check.
  TTabraQuery* q = dtaQry != nullptr ? dtaQry->FindQuery(name) : nullptr;
  if (q == nullptr) q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("the report query ") + name + " is not loaded");
  return *q;
}

// Sets the variables only; the caller saves them with SaveReportControl afterwards, which lets
// CapitalGoods add a second text line in between.
void Title(const std::string& name, const std::string& str1) {
  SetReportText(repvar::reportname, name);
  SetReportText(repvar::str1, str1);
}

// With no range entered this reads "Beginning To End".
std::string Range(const TReportRanges& r) { return TitleCode1(r.Start) + " To " + TitleCode2(r.End); }
std::string Dates(TfrmReports& d) { return TitleDate(d.datStarting.Date()) + " To " + TitleDate(d.datEnding.Date()); }

// The names must match the :dDate1 and :dDate2 placeholders in the statements that use these
// arguments.
TSqlArgs DateArgs(TfrmReports& d) {
  return {{"dDate1", Variant::FromDate(d.datStarting.Date())}, {"dDate2", Variant::FromDate(d.datEnding.Date())}};
}

// Opens the list on its shared query (its text kept for the dialog's close) with the gauge
// following the engine; without rows the user is told `empty` (an information) and false.
bool Open(TfrmReports& d, const char* query, const char* pipeline, const std::string& sql, const TSqlArgs& args,
          const char* empty = SNoDataInCriteria) {
  TTabraQuery& q = Shared(query);
  // The text has to be kept before SetQuerySql replaces it, or there would be nothing to restore
  // when the dialog closes.
  d.KeepQueryText(q);
  q.Close();
  SetQuerySql(q, sql, args);
  q.OnQueryProgress = [&d](TDataSet&, int percent, bool&) { d.staBar.SetGauge(percent, 100); };
  // The handler holds a reference to the dialog while the query is shared, so it must not stay
  // attached. Doing this in a destructor removes it on every way out, including an exception from
  // Open.
  struct Detach {
    TTabraQuery& q;
    ~Detach() { q.OnQueryProgress = nullptr; }
  } detach{q};
  q.Open();
  // Eof directly after opening means that there are no rows. The query is closed again and the
  // dialog's DataQuery and pipeline are left untouched.
  if (q.Eof()) {
    q.Close();
    ShowInformation(empty);
    return false;
  }
  // From here the query stays open, because the dialog reads its rows after this function has
  // returned.
  d.DataQuery = &q;
  d.SetMainPipeline(pipeline);
  return true;
}


// Lists the log entries of a range of users by real name, within the dates, and optionally of one
// action or containing a text. The range tests the joined user's name, so an entry whose user
// record no longer exists has a null name and drops out in spite of the left join.
bool AuditTrail(TfrmReports& d) {
  const TReportRanges& r = d.Ranges();
  const std::string action = d.cboAction.Text();
  const std::string contains = d.edtDesc.Text();
  Title("repatrail", AuditTrailTitle(d.datStarting.Date(), d.datEnding.Date(), action, contains));
  SaveReportControl();
  // The whole of both days: from the first day's midnight up to the midnight after the last.
  std::string sql =
      "select a.*, b.realname from userlog a left join mnpsmain b on (a.userrecno=b.record) where b.realname "
      "between :cUsername1 and :cUsername2 and cast(a.datetime as varchar(19))>=:cDate1 and "
      "cast(a.datetime as varchar(19))<:cDate2 and a.action between "
      ":cAction1 and :cAction2 and remarks like :cRemarks order by b.realname, a.datetime";
  // An entry starting with "<", such as "<All Actions>", stands for no filter. The bounds then
  // become "!!" and "zz", which take in names such as ADD and PRINT; otherwise both bounds are the
  // chosen action, which makes the range an exact match.
  const bool all = !action.empty() && action[0] == '<';
  // The upper bound is exclusive and one day on: for 1 to 31 March it is 1 April 00:00, so an
  // entry of 31 March 23:59:30 is in and one at midnight on 1 April is out. The floor drops any
  // time of day from the ending date first.
  TSqlArgs args = {{"cUsername1", Variant(r.Start)},
                   {"cUsername2", Variant(r.End)},
                   {"cDate1", Variant(SqlDate(d.datStarting.Date()) + " 00:00")},
                   {"cDate2", Variant(SqlDate(std::floor(d.datEnding.Date()) + 1) + " 00:00")},
                   {"cAction1", Variant(all ? std::string("!!") : action)},
                   {"cAction2", Variant(all ? std::string("zz") : action)}};
  // The condition is removed rather than matched against "%%", which would lose entries with null
  // remarks. The text to replace must equal the one in the statement, or :cRemarks would be left
  // without a value.
  if (contains.empty()) {
    sql = StringReplace(sql, "and remarks like :cRemarks", "", rfNone);
  } else {
    args.emplace_back("cRemarks", Variant("%" + contains + "%"));
  }
  return Open(d, "qryAtrail", "pDbatrail", sql, args);
}

// Serves two codes with one statement: the plain list and the delivery note, which differ in
// report name and in the condition on the items.
bool ItemsToInvoice(TfrmReports& d) {
  const bool note = static_cast<int>(d.Tag()) == code::DeliveryNoteForItemsToInvoicePrint;
  const TReportRanges& r = d.Ranges();
  Title(note ? "printitem2inv" : "listitem2inv",
        "List Of Items To Invoice From " + Dates(d) + " (" + (d.chkSummary.Checked() ? "Including" : "Excluding") +
            " Recurring Items)");
  SaveReportControl();
  std::string sql =
      "select a.*, b.arpcode, b.arpname, b.arpadd1, b.arpadd2, b.arpadd3, b.arpcp, c.code, c.name, c.ums, "
      "d.glcode, d.glname, e.code as taxcode, e.desc as taxdesc, a.discamt+a.cdiscamt as tdiscamt from item2inv a "
      "left join ardata b on (a.arprecno=b.record) left join stokdat c on (a.stkrecno=c.record) left join glac d on "
      "(a.glrecno=d.record) left join taxcode e on (a.taxrecno=e.record) where a.date between :dDate1 and :dDate2 "
      "and b.arpcode between :cArpcode1 and :cArpcode2 and a.recurring=False order by b.arpname, a.date";
  // The statement starts with the condition for non-recurring items and is altered from there. The
  // delivery note asks for the dnote flag instead, whatever the recurring flag and the tick box
  // say; the list with the box ticked has no such condition, so recurring items join the others.
  if (note) {
    sql = StringReplace(sql, "and a.recurring=False", "and a.dnote", rfNone);
  } else if (d.chkSummary.Checked()) {
    sql = StringReplace(sql, "and a.recurring=False", "", rfNone);
  }
  TSqlArgs args = DateArgs(d);
  args.emplace_back("cArpcode1", Variant(r.Start));
  args.emplace_back("cArpcode2", Variant(r.End));
  return Open(d, "qryItem2inv", "pDbitem2inv", sql, args, kNoDataRequested);
}

// The range applies to the employee number alone, and race and country are left joined, so an
// employee without either is still listed.
bool Employees(TfrmReports& d) {
  const TReportRanges& r = d.Ranges();
  Title("listemp", "Employee List From Codes " + Range(r));
  SaveReportControl();
  return Open(d, "qryEmp", "pDbemp",
              "select a.eno, a.ename, a.eadd1, a.eadd2, a.eadd3, a.esex, b.name as erace, a.eraceother, a.emstat, "
              "a.ehsetel, a.ehphone, a.eoldicno, a.enewicno, a.ebdate, a.ejoin, a.eleft, a.eposition, a.ebankcode, "
              "a.ebankno, a.epassport, a.enonresid, a.ecountrycode, c.name as countryname from employee a left join "
              "race b on (a.erace=b.code) left join country c on (a.ecountrycode=c.code) where a.eno between :cEno1 "
              "and :cEno2 order by a.eno",
              {{"cEno1", Variant(r.Start)}, {"cEno2", Variant(r.End)}}, kNoDataRequested);
}

// The asset transactions, kept for the run and the transaction-number look-up.
void PrepareAssetTransactions(TfrmReports& d) {
  // The table name is published in its own slot, from which AssetTransactions reads it when the
  // list is produced.
  const std::string table = SettingsBlock[slot::TempTable(9)].AsString();
  SettingsBlock[slot::AssetTranTempTable] = Variant(table);
  auto q = NewQuery();
  // A transaction qualifies when at least one of its gltran2 lines carries both an asset and an
  // asset transaction type.
  SetQuerySql(*q,
              "select a.record, a.trandate, b.srcdoc as trantypedesc, a.tranno, a.addref, a.desc, a.amt, a.locked, "
              "a.cancelled, a.printed, a.valerror, a.batchrecno from gltran a left join gltype b on "
              "(a.trantype=b.typeno) where a.record in (select gltranrecno from gltran2 where farecno>0 and "
              "fatrnrecno>0) order by a.trandate");
  q->Open();
  q->SaveToTable(SettingsBlock[slot::DataDir].AsString(), table);
  // Offers the span of the transactions as the dialog's dates; without any transaction both dates
  // stay as they were.
  if (!q->Eof()) {
    d.datStarting.SetDate(q->FieldByName("trandate")->AsDateTime());
    // The rows are ordered by trandate, so the last one holds the latest date.
    q->Last();
    d.datEnding.SetDate(q->FieldByName("trandate")->AsDateTime());
  }
  q->Close();
}

// Needs the table that PrepareAssetTransactions saved, and takes from it only which transactions
// belong to the list; amounts and names are read afresh. The result has one row per gltran2 line,
// so a chosen transaction also shows its lines without an asset, with a null asscode. The table's
// name is joined into the text because a table cannot be a bound parameter.
bool AssetTransactions(TfrmReports& d) {
  const TReportRanges& r = d.Ranges();
  Title("listasstran", "Asset Transaction List From Transaction Nos. " + Range(r) + " And Dates " + Dates(d));
  SaveReportControl();
  TSqlArgs args = DateArgs(d);
  args.emplace_back("cTranno1", Variant(r.Start));
  args.emplace_back("cTranno2", Variant(r.End));
  // Printed by the GL transaction list's template, so read through that template's pipeline.
  return Open(
      d, "qryGltranlst", "pDbgltranlst",
      "select a.*, b.desc, b.debit, b.credit, abs(b.taxdebit-b.taxcredit) as gstamt, b.debit+b.taxdebit as tdebit, "
      "b.credit+b.taxcredit as tcredit, e.code as taxcode, e.desc as taxdesc, f.srcdoc, c.name as username, "
      "d.glname, d.glcode, g.batchid, h.code as asscode, left(i.code,3) as atrncode from gltran a left join gltran2 b "
      "on (a.record=b.gltranrecno) left join mnpsmain c on (a.userrecno=c.record) left join glac d on "
      "(b.glrecno=d.record) left join taxcode e on (b.taxrecno=e.record) left join gltype f on "
      "(a.trantype=f.typeno) left join batch g on (a.batchrecno=g.record) left join asset h on (b.farecno=h.record) "
      "left join atrntype i on (b.fatrnrecno=i.record) where (a.tranno between :cTranno1 and :cTranno2) and "
      "(a.trandate between :dDate1 and :dDate2) and (a.record in (select record from \"" +
          SettingsBlock[slot::AssetTranTempTable].AsString() + "\")) order by a.tranno ",
      args, kNoDataRequested);
}

// Serves the payment list and the allocated cheque list. Both select by the ledger code of the
// bank's account, which is what the title calls a bank code.
bool Cheques(TfrmReports& d) {
  const bool allocated = static_cast<int>(d.Tag()) == code::AllocatedChequeListPrint;
  const TReportRanges& r = d.Ranges();
  std::string str1 = std::string(allocated ? "Allocated Cheque List" : "Cheque Payment List") + " For Bank Codes " +
                     Range(r);
  // Only the payments are limited by date, so the allocated list's title tells how used cheques
  // are treated instead.
  str1 += allocated ? std::string(" (Used Cheques ") + (d.chkSummary.Checked() ? "Included" : "Excluded") + ")"
                    : " And Dates From " + Dates(d);
  Title(allocated ? "repallochqlst" : "repchqpaylst", str1);
  SaveReportControl();
  TSqlArgs args = {{"cCode1", Variant(r.Start)}, {"cCode2", Variant(r.End)}};
  if (!allocated) {
    for (auto& a : DateArgs(d)) args.push_back(a);
    return Open(d, "qryChqpay", "pDbchqpay",
                "select a.*, e.glcode as bankcode, b.bankname, coalesce(c.batchid,'-') as batchid, d.name as "
                "username from cwlog a left join cwbank b on (a.cwbankrecno=b.record) left join batch c on "
                "(a.batchrecno=c.record) left join mnpsmain d on (a.userrecno=d.record) left join glac e on "
                "(b.glrecno=e.record) where e.glcode between :cCode1 and :cCode2 and a.chqdate between :dDate1 and "
                ":dDate2 order by e.glcode, a.chqdate",
                args);
  }
  // The payment is left joined, so a cheque with no cwlog row is listed with null date, payee and
  // credit.
  std::string sql =
      "select a.chequeno, a.used, c.glcode as bankcode, b.bankname, d.chqdate, d.payee, d.credit from cwchq a left "
      "join cwbank b on (a.cwbankrecno=b.record) left join glac c on (b.glrecno=c.record) left join cwlog d on "
      "(a.cwlogrecno=d.record) where c.glcode between :cCode1 and :cCode2 and not a.used order by c.glcode, "
      "a.chequeno";
  // Ticked, the condition goes and the list holds used and unused cheques together, not the used
  // ones alone.
  if (d.chkSummary.Checked()) sql = StringReplace(sql, "and not a.used", "", rfNone);
  return Open(d, "qryAllochq", "pDballochq", sql, args);
}

// Works in two passes, since an asset is chosen by one of its intervals but listed with all of
// them. The first saves every interval of the assets in the code range, and the second keeps the
// codes that have an interval holding the starting or the ending date. With yearly intervals for
// 2022 and 2023 and dates in June 2022, the first interval matches and both are listed.
bool CapitalGoods(TfrmReports& d) {
  const TReportRanges& r = d.Ranges();
  Title("repcga", "Capital Goods Adjustment (CGA) Report For Asset Codes " + Range(r));
  SetReportText(repvar::str2, "And Interval Periods Covering " + Dates(d));
  SaveReportControl();
  TTabraQuery& q = Shared("qryCga");
  d.KeepQueryText(q);
  q.Close();
  SetQuerySql(q,
              "select a.*, b.code, b.sname, c.assettype from cgacalc a left join asset b on (a.assrecno=b.record) "
              "left join assetcat c on (b.catrecno=c.record) where b.code between :cCode1 and :cCode2 order by "
              "b.code, a.interval",
              {{"cCode1", Variant(r.Start)}, {"cCode2", Variant(r.End)}});
  q.Open();
  // No interval at all in the code range ends the work here, before either scratch table is
  // written.
  if (q.Eof()) {
    q.Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  SaveToScratch(q, 1);
  // Closed because Open uses this same query again for the final selection.
  q.Close();
  ExecReportSql("select distinct code into " + ScratchTable(2) + " from " + ScratchTable(1) +
                    " where (:dDate1 between intdate1 and intdate2) or (:dDate2 between intdate1 and intdate2) ",
                DateArgs(d));
  return Open(d, "qryCga", "pDbcga",
              "select * from " + ScratchTable(1) + " where code in (select code from " + ScratchTable(2) + ") ", {});
}

bool FormatListing(TfrmReports& d) {
  Title("listformat", "Format Listing");
  SaveReportControl();
  TTabraQuery* formats = FindSharedQuery("qryGlformat");
  // The format is the current row of the shared format query. If that query is missing, closed or
  // at its end, 0 is bound, so no field is read from a data set without a row.
  const int32_t record = formats && formats->Active() && !formats->Eof()
                             ? formats->FieldByName("record")->AsInteger()
                             : 0;
  return Open(d, "qryFormat", "pDbformat", "select * from glformat where record=:nRecord",
              {{"nRecord", Variant(record)}});
}

}  // namespace

// The action goes in exactly as the dialog shows it, angle brackets included, and the last part
// appears only when a text was given.
std::string AuditTrailTitle(TDateTime d1, TDateTime d2, const std::string& action, const std::string& contains) {
  std::string s = "Audit Trail From " + TitleDate(d1) + " To " + TitleDate(d2) + ", Action Type: " + action;
  if (!contains.empty()) s += " And Contains: " + contains;
  return s;
}

// Must be kept in step with the switch in ProduceOtherList: a code listed here without a case
// there throws when it is produced, and a case without an entry here is not registered by
// RegisterOtherLists. The vector is built once, so the reference stays valid.
const std::vector<int>& OtherListCodes() {
  static const std::vector<int> codes = {
      code::AuditTrailPrint,         code::ValidationErrorListPrint,
      code::ListOfImportedGiDataPrint, code::ListOfItemsToInvoicePrint,
      code::DeliveryNoteForItemsToInvoicePrint, code::ListOfEmployeesPrint,
      code::AssetTransactionListPrint, code::ChequePaymentListPrint,
      code::AllocatedChequeListPrint, code::CapitalGoodsAdjustmentCgaDataManage,
      code::FormatListingPrint};
  return codes;
}

bool ProduceOtherList(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  switch (code) {
    case code::AuditTrailPrint: return AuditTrail(d);
    case code::ValidationErrorListPrint:
      Title("repvalerror", "Validation Error List");
      SaveReportControl();
      return Open(d, "qryValerror", "pDbvalerror", "select * from valerror order by trantype, ref", {},
                  "No validation errors found");
    // The ledger accounts are joined twice, once for the name of the debit account and once for
    // the credit account.
    case code::ListOfImportedGiDataPrint:
      Title("listgidata", "List Of Imported General Insurance Data");
      SaveReportControl();
      return Open(d, "qryImpgi", "pDbimpgi",
                  "select a.*, b.glname as drglname, c.glname as crglname from impgi a left join glac b on "
                  "(a.dracno=b.glcode) left join glac c on (a.cracno=c.glcode) order by a.type, a.date",
                  {}, "No imported data available");
    case code::ListOfItemsToInvoicePrint:
    case code::DeliveryNoteForItemsToInvoicePrint: return ItemsToInvoice(d);
    case code::ListOfEmployeesPrint: return Employees(d);
    case code::AssetTransactionListPrint: return AssetTransactions(d);
    case code::ChequePaymentListPrint:
    case code::AllocatedChequeListPrint: return Cheques(d);
    case code::CapitalGoodsAdjustmentCgaDataManage: return CapitalGoods(d);
    case code::FormatListingPrint: return FormatListing(d);
    // Reached only when the dialog's tag is a code that has no case above, which is a mistake in
    // the calling code and not something the user can cause by a choice of ranges.
    default: throw std::invalid_argument("not one of the other lists: " + std::to_string(code));
  }
}

// All codes share one producer, which reads the tag again to tell them apart. The asset
// transactions alone need a setup as well, because their scratch table must exist before the list
// is produced.
void RegisterOtherLists() {
  for (int code : OtherListCodes()) RegisterReportProducer(code, ProduceOtherList);
  RegisterReportSetup(code::AssetTransactionListPrint, PrepareAssetTransactions);
}

}  // namespace tb
