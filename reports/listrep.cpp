/*
 * Fills the caller's query with the rows of the asset, expense and warranty list reports and sets
 * the texts that go with them. ProduceListReportData looks the code up in the asset table first
 * and then in a switch, and hands the run to one producer. Each producer writes the report name
 * and any title into the report variables, calls SaveReportControl, and only then opens the query,
 * so those variables have changed even when the outcome is NoData. The query must arrive holding
 * its SQL, which is run as it stands, patched or replaced according to the code. The twelve month
 * depreciation list and the expense limits list open an editable result instead and compute
 * further columns row by row.
 */
#include "reports/listrep.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/posting/assetpost.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

// The asset codes: report name, title stem and asset transaction type ("" for none).
struct TAssetCode {
  int Code;
  const char* Name;
  // Empty for the labels, which get no title at all: AssetList leaves str1 as it was for them.
  const char* Stem;
  const char* Trantype;
};
constexpr TAssetCode kAssetCodes[] = {
    {code::AssetCategoriesListPrint, "assetcat", "Asset Category List", ""},
    {code::AssetLabelsPrint, "asslabel", "", ""},
    {code::AssetDepreciationAmortisationListPrint, "assdepn", "Asset Depreciation/Amortisation List", "DEPN"},
    {code::AssetCostAdditionListPrint, "asscostadd", "Asset Cost Additions List", "ADD"},
    {code::AssetDisposalListPrint, "assdisposal", "Asset Disposals List", "SALE"},
    {code::AssetRevaluationListPrint, "assrevalue", "Asset Revaluation List", "REVALUE"},
    {code::AssetScrapListPrint, "assscrap", "Asset Scrap List", "SCRAP"},
    {code::AssetRepairsAndMaintenanceListPrint, "assrepair", "Asset Repairs And Maintenance List", "REPAIR"},
};

// Returns a pointer into the static table, so it stays valid for the whole run of the program, or
// null for a code that is not in it. Both the code test and the dispatch below use this lookup, so
// a row added to the table is picked up by both.
const TAssetCode* AssetCode(int code) {
  for (const TAssetCode& a : kAssetCodes)
    if (a.Code == code) return &a;
  return nullptr;
}

std::string Dates(const TListReportRun& run) { return TitleDate(run.Date1) + " To " + TitleDate(run.Date2); }
std::string Codes(const TListReportRun& run) { return TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2); }

TLedgerOutcome AssetList(const TListReportRun& run, const TAssetCode& a, TTabraQuery& query) {
  SetReportText(repvar::reportname, a.Name);
  if (a.Code != code::AssetLabelsPrint) {
    std::string title = std::string(a.Stem) + " From Codes " + Codes(run);
    // The category list is selected by code alone and its SQL gets no dates, so its title names
    // none.
    if (a.Code != code::AssetCategoriesListPrint) title += " And Dates From " + Dates(run);
    SetReportText(repvar::str1, title);
  }
  SaveReportControl();
  TSqlArgs args = {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}};
  // Tests the first character, so the "" of categories and labels skips the block. The parameters
  // bound have to match those in the query's SQL: two codes for these, and both dates and the
  // transaction type as well for the rest.
  if (*a.Trantype) {
    args.emplace_back("dDate1", Variant::FromDate(run.Date1));
    args.emplace_back("dDate2", Variant::FromDate(run.Date2));
    args.emplace_back("cAtrncode", Variant(std::string(a.Trantype)));
  }
  return OpenReportResult(query, query.SQLText(), args);
}

// The twelve month labels from the first month: "Apr '24/" for the first six, "Oct '24" after.
std::string MonthLabel(TDateTime first, int i) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateTime month = AddMonths(first, i);
  // Two digits, padded below by hand: 2005 % 100 is 5 and prints as '05.
  const int32_t year = YearOfDate(month) % 100;
  return std::string(kMonths[MonthOfDate(month) - 1]) + " '" + (year < 10 ? "0" : "") + std::to_string(year) +
         (i < 6 ? "/" : "");
}

// Numbers months consecutively across year ends, so that a difference is a count of months:
// December 2024 is 24299 and January 2025 is 24300.
int32_t MonthIndex(TDateTime d) { return YearOfDate(d) * 12 + MonthOfDate(d) - 1; }

// Every asset with its charges for the twelve months from date 1, as the depreciation run makes
// them (a life starting afresh at date 1, the first of the financial year; a disposed asset
// none from the month of its disposal), their sum for the year, the depreciation to date and
// the book value left.
TLedgerOutcome TwelveMonths(const TListReportRun& run, TTabraQuery& query) {
  SetReportText(repvar::reportname, "12ass");
  SetReportText(repvar::str1, "12 Month Depreciation List From Codes " + Codes(run) + " And Dates From " + Dates(run));
  for (int i = 0; i < 12; ++i) SetReportText(repvar::sstr(i + 1), MonthLabel(run.Date1, i));
  SaveReportControl();
  // Opened as editable because the loop below writes the computed columns back into each row.
  const TLedgerOutcome outcome = OpenEditableResult(
      query, query.SQLText(), {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}});
  if (outcome != TLedgerOutcome::Ready) return outcome;
  auto asset = NewQuery();
  // Prepared once and reopened for each asset with its own record; the 0 is only a starting value,
  // replaced before the first Open.
  SetQuerySql(*asset, "select dpnmonth, nomonth, nomonthbf from asset where record=:nRecord", {{"nRecord", Variant(0)}});
  asset->Prepare();
  const int32_t first = MonthIndex(run.Date1);
  // Reads a null amount as 0, so an asset without a cost or a brought forward figure still goes
  // through the arithmetic.
  const auto number = [&](const char* name) {
    const TField* f = query.FieldByName(name);
    return f->IsNull() ? 0.0 : f->AsFloat();
  };
  for (query.First(); !query.Eof(); query.Next()) {
    asset->Close();
    asset->ParamByName("nRecord")->SetAsInteger(query.FieldByName("record")->AsInteger());
    asset->Open();
    // Put together from two sources: the report row gives the purchase date, cost and depreciation
    // brought forward, the asset table the rate and month counts. If the asset row is not found,
    // those last three keep the defaults of the struct.
    TDepnAsset a;
    a.Pdate = query.FieldByName("pdate")->IsNull() ? TDateTime{0} : query.FieldByName("pdate")->AsDateTime();
    a.Cost = number("costttl");
    a.Dpnbf = number("dpnbf");
    if (!asset->Eof()) {
      a.Dpnmonth = asset->FieldByName("dpnmonth")->AsFloat();
      a.Nomonth = asset->FieldByName("nomonth")->AsInteger();
      a.Nomonthbf = asset->FieldByName("nomonthbf")->AsInteger();
    }
    std::array<double, 12> months{};
    // A cost that rounds to zero or less gets no charges; its row is still posted, with twelve
    // zero months.
    if (RoundAmount(2, false, a.Cost) > 0) {
      const std::vector<double> charges = DepreciationCharges(a, run.Date1, 12);
      // The first charge belongs to the later of the report's first month and the purchase month.
      // With a report from April 2024 (24291) and a purchase in June 2024 (24293), from is 2, so
      // charges[0] lands in months[2], printed as dpn3. Charges that would run past the twelfth
      // month are dropped by the loop's bound, which also protects the array when the purchase
      // falls after the year.
      const int32_t from = std::max(first, MonthIndex(a.Pdate)) - first;
      for (size_t k = 0; k < charges.size() && from + static_cast<int32_t>(k) < 12; ++k)
        months[static_cast<size_t>(from) + k] = charges[k];
    }
    const TField* solddate = query.FieldByName("solddate");
    if (query.FieldByName("disposed")->AsBoolean() && !solddate->IsNull()) {
      // Clears each month whose last day is on or after the sale date. For a year from April and a
      // sale on 15 June, April and May keep their charges and June to March become 0. This has to
      // come before the summing below, or the year's total would include the cleared months.
      for (int i = 0; i < 12; ++i)
        if (solddate->AsDateTime() <= EndOfMonth(AddMonths(run.Date1, i))) months[static_cast<size_t>(i)] = 0;
    }
    double year = 0;
    query.Edit();
    for (int i = 0; i < 12; ++i) {
      // Rounded at every step so that binary fractions do not build up over the twelve additions.
      year = RoundAmount(2, false, year + months[static_cast<size_t>(i)]);
      query.FieldByName("dpn" + std::to_string(i + 1))->SetAsFloat(months[static_cast<size_t>(i)]);
    }
    // With 300 brought forward and twelve charges of 20, the year is 240 and the total 540; a cost
    // of 1200 then leaves a book value of 660.
    const double total = RoundAmount(2, false, a.Dpnbf + year);
    query.FieldByName("dpnytd")->SetAsFloat(year);
    query.FieldByName("dpnttl")->SetAsFloat(total);
    query.FieldByName("nbv")->SetAsFloat(RoundAmount(2, false, a.Cost - total));
    query.Post();
  }
  // The loop ends past the last row, so the result is put back on its first one for the caller.
  query.First();
  return TLedgerOutcome::Ready;
}

TLedgerOutcome WarrantyExpiry(const TListReportRun& run, TTabraQuery& query) {
  SetReportText(repvar::reportname, "asswarranty");
  SetReportText(repvar::str1, "Asset Warranty Expiry List From Dates " + Dates(run));
  SaveReportControl();
  return OpenReportResult(query, query.SQLText(),
                          {{"dDate1", Variant::FromDate(run.Date1)}, {"dDate2", Variant::FromDate(run.Date2)}});
}

// Handles the five expense codes. The switch settles name, title and SQL, the arguments are then
// matched to that SQL, and only the limits list goes on to compute anything.
TLedgerOutcome ExpenseList(const TListReportRun& run, TTabraQuery& query) {
  const int code = run.Code;
  const std::string incurred = " And Incurred Dates From " + Dates(run);
  // The default name serves the analyses by employee and by date; the other cases replace it.
  std::string name = "repexanlyemp", title;
  std::string sql = query.SQLText();
  switch (code) {
    case code::ExpenseLimitsListPrint:
      name = "listexlimit";
      title = "Expense Limits List For Employee Codes " + Codes(run);
      break;
    case code::ExpenseClaimsListPrint:
      name = "listexclaim";
      title = "Expense Claims List For Employee Codes " + Codes(run) + " And Claim Dates From " + Dates(run);
      break;
    case code::ExpenseClaimsAnalysisByEmployeesPrint:
      title = "Expense Claims Analysis Report For Employees " + Codes(run) + incurred;
      break;
    case code::ExpenseClaimsAnalysisByExpensesPrint:
      name = "repexanlyexp";
      title = "Expense Claims Analysis Report For Expenses " + Codes(run) + incurred;
      // Replaces the query's own SQL. Expense accounts become col1 and col2 and employees col3 and
      // col4, so sorting on col1 brings each account's rows together. The cEno parameters here
      // select account codes, not employee codes.
      sql = "select d.eno as col4, d.ename as col3, a.trandate, a.amt, c.glcode as col2, c.glname as col1, "
            "b.tranno from exclaim2 a left join exclaim b on (a.exrecno=b.record) left join glac c on "
            "(a.glrecno=c.record) left join employee d on (b.emprecno=d.record) where c.glcode between :cEno1 "
            "and :cEno2 and a.trandate between :dDate1 and :dDate2 order by col1, col3, a.trandate";
      break;
    default:  // by dates
      title = "Expense Claims Analysis Report For Incurred Dates From " + Dates(run);
      // Here the employee is in col1 and col2 and the account in col3 and col4. There is no code
      // condition, which is why the cEno parameters are left out below.
      sql = "select d.eno as col2, d.ename as col1, a.trandate, a.amt, c.glcode as col4, c.glname as col3, "
            "b.tranno from exclaim2 a left join exclaim b on (a.exrecno=b.record) left join glac c on "
            "(a.glrecno=c.record) left join employee d on (b.emprecno=d.record) where a.trandate between "
            ":dDate1 and :dDate2 order by a.trandate, b.tranno";
      break;
  }
  SetReportText(repvar::reportname, name);
  SetReportText(repvar::str1, title);
  SaveReportControl();
  TSqlArgs args;
  if (code != code::ExpenseClaimsAnalysisByDatesPrint) {
    args.emplace_back("cEno1", Variant(run.Code1));
    args.emplace_back("cEno2", Variant(run.Code2));
  }
  // The limits list takes no run dates, since each limit carries its own start and end date.
  if (code != code::ExpenseLimitsListPrint) {
    args.emplace_back("dDate1", Variant::FromDate(run.Date1));
    args.emplace_back("dDate2", Variant::FromDate(run.Date2));
  }
  if (code != code::ExpenseLimitsListPrint) return OpenReportResult(query, sql, args);

  // Each limit: what the employee claimed on its account within the limit's own period.
  if (OpenEditableResult(query, sql, args) != TLedgerOutcome::Ready) return TLedgerOutcome::NoData;
  auto used = NewQuery();
  for (query.First(); !query.Eof(); query.Next()) {
    // Run afresh for each limit, with both end dates included. Claim lines hold no employee, so
    // they are matched through their parent claim.
    SetQuerySql(*used,
                "select sum(amt) as usedamt from exclaim2 where glrecno=:nGlrecno and trandate between :dDate1 and "
                ":dDate2 and exrecno in (select record from exclaim where emprecno=:nEmprecno) ",
                {{"nGlrecno", Variant(query.FieldByName("glrecno")->AsInteger())},
                 {"dDate1", Variant::FromDate(query.FieldByName("startdate")->AsDateTime())},
                 {"dDate2", Variant::FromDate(query.FieldByName("enddate")->AsDateTime())},
                 {"nEmprecno", Variant(query.FieldByName("emprecno")->AsInteger())}});
    used->Open();
    const double amount = used->Eof() ? 0.0 : used->FieldByName("usedamt")->AsFloat();
    used->Close();
    query.Edit();
    query.FieldByName("usedamt")->SetAsFloat(amount);
    // A limit of 500 with 120 and 80 claimed shows 200 used and 300 left; claims of 650 would give
    // a balance of -150.
    query.FieldByName("balamt")->SetAsFloat(query.FieldByName("amt")->AsFloat() - amount);
    query.Post();
  }
  query.First();
  return TLedgerOutcome::Ready;
}

TLedgerOutcome WarrantyList(const TListReportRun& run, TTabraQuery& query) {
  if (run.Code == code::WarrantyListPrint) {
    SetReportText(repvar::reportname, "wlist");
    SetReportText(repvar::str1, "Warranty List For Warranty Numbers " + Codes(run) + " And " +
                                    (run.Zero ? "Purchase" : "Expiry") + " Dates From " + Dates(run));
    SaveReportControl();
    std::string sql = query.SQLText();
    // The query's SQL filters on the purchase date. For expiry dates the 8 characters "(a.pdate"
    // are swapped for "(a.enddate" and the rest of the condition stays. The search is exact, so a
    // change of case or spacing in that SQL leaves the purchase date filter in place.
    if (!run.Zero) {
      const size_t at = sql.find("(a.pdate between");
      if (at != std::string::npos) sql.replace(at, 8, "(a.enddate");
    }
    return OpenReportResult(query, sql,
                            {{"cWno1", Variant(run.Code1)},
                             {"cWno2", Variant(run.Code2)},
                             {"dDate1", Variant::FromDate(run.Date1)},
                             {"dDate2", Variant::FromDate(run.Date2)}});
  }
  SetReportText(repvar::reportname, "wclist");
  SetReportText(repvar::str1, "Warranty Claims List For Warranty Numbers " + Codes(run) +
                                  " And Transaction Dates From " +
                                  (run.Zero ? std::string("Beginning") : TitleDate(run.Date1)) + " To " +
                                  TitleDate(run.Date2));
  // Zero means something else here than in the warranty list: the period has no chosen start. The
  // title then says Beginning, and the date bound below is 1 January 1980, so rows dated before
  // that are still left out.
  ReportVariables[repvar::bool1] = Variant(run.Zero);
  SaveReportControl();
  return OpenReportResult(query, query.SQLText(),
                          {{"cWno1", Variant(run.Code1)},
                           {"cWno2", Variant(run.Code2)},
                           {"dDate1", Variant::FromDate(run.Zero ? EncodeDate(1980, 1, 1) : run.Date1)},
                           {"dDate2", Variant::FromDate(run.Date2)}});
}

}  // namespace

// Must list the same codes as the switch in ProduceListReportData: a code accepted here but not
// handled there ends in its exception. Asset table codes are covered by the default branch.
bool IsListReportCode(int code) {
  switch (code) {
    case code::AssetWarrantyExpiryListPrint:
    case code::ExpenseLimitsListPrint:
    case code::ExpenseClaimsListPrint:
    case code::ExpenseClaimsAnalysisByEmployeesPrint:
    case code::ExpenseClaimsAnalysisByExpensesPrint:
    case code::ExpenseClaimsAnalysisByDatesPrint:
    case code::WarrantyListPrint:
    case code::WarrantyClaimsListPrint:
    case code::TwelveMonthDepreciationListPrint: return true;
    default: return AssetCode(code) != nullptr;
  }
}

// Throws std::invalid_argument for a code that neither the asset table nor the switch knows,
// before any report variable is touched.
TLedgerOutcome ProduceListReportData(const TListReportRun& run, TTabraQuery& query) {
  if (const TAssetCode* a = AssetCode(run.Code)) return AssetList(run, *a, query);
  switch (run.Code) {
    case code::TwelveMonthDepreciationListPrint: return TwelveMonths(run, query);
    case code::AssetWarrantyExpiryListPrint: return WarrantyExpiry(run, query);
    case code::WarrantyListPrint:
    case code::WarrantyClaimsListPrint: return WarrantyList(run, query);
    case code::ExpenseLimitsListPrint:
    case code::ExpenseClaimsListPrint:
    case code::ExpenseClaimsAnalysisByEmployeesPrint:
    case code::ExpenseClaimsAnalysisByExpensesPrint:
    case code::ExpenseClaimsAnalysisByDatesPrint: return ExpenseList(run, query);
    default: throw std::invalid_argument("not a list report code: " + std::to_string(run.Code));
  }
}

}  // namespace tb
