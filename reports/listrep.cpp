#include "reports/listrep.h"

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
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
    if (a.Code != code::AssetCategoriesListPrint) title += " And Dates From " + Dates(run);
    SetReportText(repvar::str1, title);
  }
  SaveReportControl();
  TSqlArgs args = {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}};
  if (*a.Trantype) {
    args.emplace_back("dDate1", Variant::FromDate(run.Date1));
    args.emplace_back("dDate2", Variant::FromDate(run.Date2));
    args.emplace_back("cAtrncode", Variant(std::string(a.Trantype)));
  }
  return OpenReportResult(query, query.SQLText(), args);
}

TLedgerOutcome WarrantyExpiry(const TListReportRun& run, TTabraQuery& query) {
  SetReportText(repvar::reportname, "asswarranty");
  SetReportText(repvar::str1, "Asset Warranty Expiry List From Dates " + Dates(run));
  SaveReportControl();
  return OpenReportResult(query, query.SQLText(),
                          {{"dDate1", Variant::FromDate(run.Date1)}, {"dDate2", Variant::FromDate(run.Date2)}});
}

TLedgerOutcome ExpenseList(const TListReportRun& run, TTabraQuery& query) {
  const int code = run.Code;
  const std::string incurred = " And Incurred Dates From " + Dates(run);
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
      sql = "select d.eno as col4, d.ename as col3, a.trandate, a.amt, c.glcode as col2, c.glname as col1, "
            "b.tranno from exclaim2 a left join exclaim b on (a.exrecno=b.record) left join glac c on "
            "(a.glrecno=c.record) left join employee d on (b.emprecno=d.record) where c.glcode between :cEno1 "
            "and :cEno2 and a.trandate between :dDate1 and :dDate2 order by col1, col3, a.trandate";
      break;
    default:  // by dates
      title = "Expense Claims Analysis Report For Incurred Dates From " + Dates(run);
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
  if (code != code::ExpenseLimitsListPrint) {
    args.emplace_back("dDate1", Variant::FromDate(run.Date1));
    args.emplace_back("dDate2", Variant::FromDate(run.Date2));
  }
  if (code != code::ExpenseLimitsListPrint) return OpenReportResult(query, sql, args);

  // Each limit: what the employee claimed on its account within the limit's own period.
  if (OpenEditableResult(query, sql, args) != TLedgerOutcome::Ready) return TLedgerOutcome::NoData;
  auto used = NewQuery();
  for (query.First(); !query.Eof(); query.Next()) {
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
  ReportVariables[repvar::bool1] = Variant(run.Zero);
  SaveReportControl();
  return OpenReportResult(query, query.SQLText(),
                          {{"cWno1", Variant(run.Code1)},
                           {"cWno2", Variant(run.Code2)},
                           {"dDate1", Variant::FromDate(run.Zero ? EncodeDate(1980, 1, 1) : run.Date1)},
                           {"dDate2", Variant::FromDate(run.Date2)}});
}

}  // namespace

bool IsListReportCode(int code) {
  switch (code) {
    case code::AssetWarrantyExpiryListPrint:
    case code::ExpenseLimitsListPrint:
    case code::ExpenseClaimsListPrint:
    case code::ExpenseClaimsAnalysisByEmployeesPrint:
    case code::ExpenseClaimsAnalysisByExpensesPrint:
    case code::ExpenseClaimsAnalysisByDatesPrint:
    case code::WarrantyListPrint:
    case code::WarrantyClaimsListPrint: return true;
    default: return AssetCode(code) != nullptr;
  }
}

TLedgerOutcome ProduceListReportData(const TListReportRun& run, TTabraQuery& query) {
  if (const TAssetCode* a = AssetCode(run.Code)) return AssetList(run, *a, query);
  switch (run.Code) {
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
