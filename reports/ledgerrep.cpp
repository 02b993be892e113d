#include "reports/ledgerrep.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsCreditors(int code) {
  return code == code::CreditorsLedgerPrint || code == code::CreditorsAgeingReportPrint;
}
bool IsAgeing(int code) {
  return code == code::DebtorsAgeingReportPrint || code == code::CreditorsAgeingReportPrint;
}
bool IsStatement(int code) { return code == code::DebtorsStatementOfAccountsPrint; }

std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

// A scratch table's name in double quotes.
std::string Scratch(int n) { return "\"" + SettingsBlock[slot::TempTable(n)].AsString() + "\""; }
void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
  q->Close();
}

int64_t Cents(const TField& f) {
  return static_cast<int64_t>(std::llround(f.AsFloat() * 100.0));
}

void SetText(int slotNo, const std::string& text) { ReportVariables[slotNo] = Variant(text); }

struct TAgeing {
  TDayLimits Limits{};
  TMonthKeys Keys;
};

TAgeing Titles(const TLedgerRun& run) {
  const int code = run.Code;
  const bool creditors = IsCreditors(code);
  const std::string c1 = run.Code1 == "!!" ? "Beginning" : run.Code1;
  const std::string c2 = run.Code2 == "zz" ? "End" : run.Code2;
  const std::string range = "From Codes " + c1 + " To " + c2 + " And Dates From " +
                            Dmy(run.Date1) + " To " + Dmy(run.Date2);
  std::string name, title;
  switch (code) {
    case code::DebtorsLedgerPrint: name = "reppdlgr"; title = "Debtors' Ledger " + range; break;
    case code::CreditorsLedgerPrint: name = "reppclgr"; title = "Creditors' Ledger " + range; break;
    case code::DebtorsStatementOfAccountsPrint: name = "repdstmt"; break;
    default:
      name = creditors ? "repcageing" : "repdageing";
      title = std::string(creditors ? "Creditor" : "Debtor") + "s' Ageing Report For Codes " + c1 +
              " To " + c2 + " And Dates From " + Dmy(run.Date1) + " To " + Dmy(run.Date2) +
              (run.Orderbyinv ? ". (By Invoice Order)" : "");
      break;
  }
  SetText(repvar::reportname, name);
  SetText(repvar::str1, title);

  TAgeing a;
  auto pref = NewQuery();
  SetQuerySql(*pref, "select age1, age2, age3, age4, age5, agefollowmonth from prefer ");
  pref->Open();
  TDayLimits preferred{};
  bool follow = false;
  if (!pref->Eof()) {
    for (int i = 0; i < 5; ++i)
      preferred[i] = pref->FieldByName("age" + std::to_string(i + 1))->AsInteger();
    follow = pref->FieldByName("agefollowmonth")->AsBoolean();
  }
  pref->Close();
  a.Limits = DayLimits(run.Date2, follow, preferred);

  ReportVariables[repvar::bool1] = Variant(creditors);
  ReportVariables[repvar::bool2] = Variant(!IsStatement(code) && run.Summary);
  SetText(repvar::sstr0, IsAgeing(code) && run.Zero ? "seppage" : "");
  if (IsStatement(code) || IsAgeing(code)) {
    a.Keys = MonthKeys(run.Date2);
    for (int k = 0; k < 14; ++k) SetText(repvar::sstr0 + 1 + k, MonthLabel(run.Date2, k));
    for (int i = 0; i < 5; ++i) SetText(repvar::sstr0 + 20 + i, std::to_string(a.Limits[i]));
    if (IsStatement(code)) ReportVariables[repvar::repdate] = Variant::FromDate(run.Date2);
  }
  SaveReportControl();
  return a;
}

// Walks the working set's items up to date 2: rows grouped by party and invoice reference, the
// item dated by its invoice row (else its first row), its amount the sum of debit + discamt.
void WalkItems(TDateTime date2, const std::string& invoiceKind,
               const std::function<void(int32_t party, const std::string& invref, TDateTime date,
                                        int64_t amount)>& item) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select arprecno, trantype, trandate, invref, debit, discamt from " + Scratch(7) +
                  " where trandate<=:dDate2 order by arprecno, invref, trandate ",
              {{"dDate2", Variant::FromDate(date2)}});
  q->Open();
  TField* party = q->FieldByName("arprecno");
  TField* type = q->FieldByName("trantype");
  TField* date = q->FieldByName("trandate");
  TField* ref = q->FieldByName("invref");
  TField* debit = q->FieldByName("debit");
  TField* disc = q->FieldByName("discamt");
  bool open = false;
  int32_t curParty = 0;
  std::string curRef;
  TDateTime curDate = 0;
  int64_t sum = 0;
  for (q->First(); !q->Eof(); q->Next()) {
    const int32_t p = party->AsInteger();
    const std::string r = ref->AsString();
    if (!open || p != curParty || r != curRef) {
      if (open) item(curParty, curRef, curDate, sum);
      open = true;
      curParty = p;
      curRef = r;
      curDate = date->AsDateTime();
      sum = 0;
    }
    if (type->AsString() == invoiceKind) curDate = date->AsDateTime();
    sum += Cents(*debit) + Cents(*disc);
  }
  if (open) item(curParty, curRef, curDate, sum);
  q->Close();
}

double Money(int64_t cents) { return static_cast<double>(cents) / 100.0; }

// The statement's aged balances, rewritten into stmtage in one transaction.
void StatementAgeing(const TLedgerRun& run, const TAgeing& a) {
  std::map<int32_t, std::vector<TAgedItem>> items;
  WalkItems(run.Date2, "INV",
            [&](int32_t party, const std::string&, TDateTime date, int64_t amount) {
              items[party].push_back({date, amount});
            });
  TTabraQuery* shared = FindSharedQuery("qryStmtage");
  if (shared) shared->Close();
  std::string columns = "arprecno", values = ":nArprecno";
  for (int i = 1; i <= 6; ++i) {
    columns += ", days" + std::to_string(i);
    values += ", :nDays" + std::to_string(i);
  }
  for (int i = 1; i <= 14; ++i) {
    columns += ", month" + std::to_string(i);
    values += ", :nMonth" + std::to_string(i);
  }
  columns += ", ttl";
  values += ", :nTtl";
  InCompanyTransaction({"stmtage"}, [&] {
    Exec("delete from stmtage ");
    auto ins = NewQuery();
    ins->SetSQLText("insert into stmtage (" + columns + ") values (" + values + ") ");
    ins->Prepare();
    for (const auto& [party, list] : items) {
      const TAgedBalance b = AgeStatementItems(list, run.Date2, a.Limits, a.Keys);
      ins->ParamByName("nArprecno")->SetAsInteger(party);
      for (int i = 0; i < 6; ++i)
        ins->ParamByName("nDays" + std::to_string(i + 1))->SetAsFloat(Money(b.Days[i]));
      for (int i = 0; i < 14; ++i)
        ins->ParamByName("nMonth" + std::to_string(i + 1))->SetAsFloat(Money(b.Months[i]));
      ins->ParamByName("nTtl")->SetAsFloat(Money(b.Total()));
      ins->ExecSQL();
    }
    ins->UnPrepare();
  });
  if (shared) shared->Open();
}

const char* kBucketColumns =
    "days1, days2, days3, days4, days5, days6, month1, month2, month3, month4, month5, month6, "
    "month7, month8, month9, month10, month11, month12, month13, month14";

// The ageing report: one row per open item with its amount in its day and month bucket, and a
// "*B/F*" row per party summing the items dated before date 1.
void AgeingRows(const TLedgerRun& run, const TAgeing& a, bool creditors,
                const std::function<void(const std::string&)>& status) {
  std::string zeros;
  for (int i = 1; i <= 6; ++i) zeros += "0.00 as days" + std::to_string(i) + ", ";
  for (int i = 1; i <= 14; ++i) zeros += "0.00 as month" + std::to_string(i) + ", ";
  Exec("select arprecno, trandate, invref, 0.00 as nDebit, " + zeros + "0.00 as tamt, 'B' as sorder into " +
       Scratch(3) + " from " + Scratch(7) + " where arprecno=-199 ");
  auto ins = NewQuery();
  ins->SetSQLText("insert into " + Scratch(3) +
                  " (arprecno, trandate, invref, sorder, nDebit, tamt, " + std::string(kBucketColumns) +
                  ") values (:nArprecno, :dTrandate, :cInvref, 'B', :nDebit, :nDebit, :d1, :d2, :d3, "
                  ":d4, :d5, :d6, :m1, :m2, :m3, :m4, :m5, :m6, :m7, :m8, :m9, :m10, :m11, :m12, "
                  ":m13, :m14) ");
  ins->Prepare();
  // The parameters are looked up once, not for every item.
  TTabraParam* pParty = ins->ParamByName("nArprecno");
  TTabraParam* pDate = ins->ParamByName("dTrandate");
  TTabraParam* pRef = ins->ParamByName("cInvref");
  TTabraParam* pDebit = ins->ParamByName("nDebit");
  std::vector<TTabraParam*> pDays, pMonths;
  for (int i = 1; i <= 6; ++i) pDays.push_back(ins->ParamByName("d" + std::to_string(i)));
  for (int i = 1; i <= 14; ++i) pMonths.push_back(ins->ParamByName("m" + std::to_string(i)));
  WalkItems(run.Date2, creditors ? "APINV" : "INV",
            [&](int32_t party, const std::string& invref, TDateTime date, int64_t amount) {
              if (amount == 0) return;
              int d = DayBucket(a.Limits, ItemAge(date, run.Date2));
              int m = std::min(MonthBucket(a.Keys, date), 12);
              const bool credit = creditors ? amount > 0 : amount < 0;
              if (credit) d = m = 1;
              pParty->SetAsInteger(party);
              pDate->SetAsDate(date);
              pRef->SetAsString(invref);
              pDebit->SetAsFloat(Money(amount));
              for (int i = 1; i <= 6; ++i) pDays[i - 1]->SetAsFloat(i == d ? Money(amount) : 0.0);
              for (int i = 1; i <= 14; ++i) pMonths[i - 1]->SetAsFloat(i == m ? Money(amount) : 0.0);
              ins->ExecSQL();
            });
  ins->UnPrepare();
  Exec("select * into " + Scratch(7) + " from " + Scratch(3) + " ");
  if (status) status("Merging ...");
  std::string sums = "sum(nDebit) as nTotal";
  for (int i = 1; i <= 6; ++i) sums += ", sum(days" + std::to_string(i) + ") as days" + std::to_string(i);
  for (int i = 1; i <= 14; ++i)
    sums += ", sum(month" + std::to_string(i) + ") as month" + std::to_string(i);
  Exec("select arprecno, " + sums + ", sum(tamt) as tamt into " + Scratch(8) + " from " + Scratch(7) +
           " where trandate<:dDate1 group by arprecno ",
       {{"dDate1", Variant::FromDate(run.Date1)}});
  if (status) status("Inserting ...");
  Exec("insert into " + Scratch(7) + " (arprecno, trandate, invref, sorder, tamt, " + kBucketColumns +
       ") select arprecno, cast(" + QuotedStr(DateToIso(run.Date1)) + " as date), '*B/F*', 'A', tamt, " +
       kBucketColumns + " from " + Scratch(8) + " ");
}

// The ledgers' and the statement's rows: summarised per invoice reference, or in detail after a
// brought-forward balance per party.
void LedgerRows(const TLedgerRun& run, bool creditors,
                const std::function<void(const std::string&)>& status) {
  if (run.Unpaid) {
    Exec("select arprecno, trandate, invref, cast('' as char(15)) as ref, sum(debit) as debit, "
         "sum(discamt) as discamt, sum(debit+discamt) as runbal, 'B' as sorder into " +
         Scratch(3) + " from " + Scratch(7) + " group by arprecno, invref");
    Exec("select *, 'SUM' as trantype, cast('' as char(15)) as ckoref into " + Scratch(7) +
         " from " + Scratch(3) + " ");
  } else {
    const std::string kind = creditors ? "APINV" : "INV";
    Exec("select trantype, arprecno, trandate, ref as invref, cast('' as char(15)) as ref, ckoref, "
         "sum(debit) as debit, sum(discamt) as discamt, sum(debit+discamt) as runbal, 'B' as "
         "sorder into " + Scratch(2) + " from " + Scratch(7) + " where trantype<>" + QuotedStr(kind) +
         " group by trantype, arprecno, invref");
    // The working set is rebuilt in one pass rather than by deleting and inserting row by row:
    // the invoice and opening rows as they are, the other rows grouped, then each party's
    // brought-forward row. The columns the grouped and brought-forward rows do not carry stay
    // empty, taken from an empty copy of the working set joined to nothing.
    Exec("select * into " + Scratch(4) + " from " + Scratch(7) + " where arprecno=-199 ");
    const std::string empty = [] {
      std::string list;
      for (const char* c : {"taxdebit", "\"left\"", "ocselect", "opencrdt"}) list += ", z." + std::string(c);
      return list;
    }();
    const std::string tail = ", z.tranrecno, z.tranrecno2, z.userrecno, z.ob, z.batchno, z.batchrecno, ";
    auto rows = NewQuery();
    SetQuerySql(*rows,
                "select * from " + Scratch(7) + " where trantype is null or trantype=" + QuotedStr(kind) + " or trantype='OB' "
                "union all select z.record, g.arprecno, g.trandate, g.invref, g.ref, g.ckoref, "
                "g.discamt, g.debit" + empty + ", g.trantype" + tail + "g.runbal, g.sorder from " +
                    Scratch(2) + " g left join " + Scratch(4) +
                    " z on (z.arprecno=g.arprecno) "
                    "union all select z.record, b.arprecno, cast(" + QuotedStr(DateToIso(run.Date1)) +
                    " as date), '*B/F*', z.ref, z.ckoref, z.discamt, z.debit" + empty +
                    ", z.trantype" + tail + "b.nTotal, 'A' from " + Scratch(8) + " b left join " +
                    Scratch(4) + " z on (z.arprecno=b.arprecno) ");
    rows->Open();
    if (status) status("Inserting ...");
    // No row at all means the working set is already empty. The rows are written beside the
    // working set (which the query still reads) and copied over it once it is closed.
    if (!rows->Eof()) {
      rows->First();
      rows->SaveToTable(SettingsBlock[slot::DataDir].AsString(),
                        SettingsBlock[slot::TempTable(3)].AsString());
      rows->Close();
      Exec("select * into " + Scratch(7) + " from " + Scratch(3) + " ");
    }
    rows->Close();
  }
}

}  // namespace

bool IsLedgerDataCode(int code) {
  return code == code::DebtorsLedgerPrint || code == code::CreditorsLedgerPrint ||
         IsStatement(code) || IsAgeing(code);
}

TStatementRunLock::~TStatementRunLock() { OSCloseFile(handle_); }

std::unique_ptr<TStatementRunLock> TStatementRunLock::TryAcquire(const std::string& dataDir) {
  const std::string name = dataDir + "/stmtage.run";
  // The file only carries the lock: made once, then opened shared by every run.
  if (!OSFileExists(name)) {
    const TOSHandle made = OSCreateNewFile(name);
    if (made != INVALID_OS_HANDLE) OSCloseFile(made);
  }
  const TOSHandle h = OSOpenFile(name, false, false, false, false);
  if (h == INVALID_OS_HANDLE) {
    // Another run creating the file at this moment holds it alone.
    if (GetOSError() == ERROR_SHARING_VIOLATION) return nullptr;
    throw std::runtime_error("The statement lock file " + OSPath(name) + " cannot be opened");
  }
  if (!OSLockRegion(h, 1, 0)) {
    OSCloseFile(h);
    return nullptr;
  }
  return std::unique_ptr<TStatementRunLock>(new TStatementRunLock(h));
}

TAgedBalance AgeStatementItems(const std::vector<TAgedItem>& items, TDateTime endDate,
                               const TDayLimits& limits, const TMonthKeys& keys) {
  TAgedBalance b;
  for (const TAgedItem& it : items) {
    if (it.Amount == 0) continue;
    b.Days[DayBucket(limits, ItemAge(it.Date, endDate)) - 1] += it.Amount;
    b.Months[MonthBucket(keys, it.Date) - 1] += it.Amount;
  }
  AllocateCredit(b.Days);
  AllocateCredit(b.Months);
  return b;
}

TLedgerOutcome ProduceLedgerData(const TLedgerRun& run, TTabraQuery& query,
                                 const std::function<void(const std::string&)>& status) {
  const int code = run.Code;
  const bool creditors = IsCreditors(code);
  const bool statement = IsStatement(code);
  const bool ageing = IsAgeing(code);
  const std::string side = creditors ? "ap" : "ar";
  auto say = [&](const char* text) {
    if (status) status(text);
  };
  const TAgeing a = Titles(run);

  query.Close();
  SetQuerySql(query,
              "select a.*, a.debit+a.discamt as runbal, 'B' as sorder from " + side +
                  "ledger a left join " + side +
                  "data d on (a.arprecno=d.record) where (d.arpcode between :cArpcode1 and "
                  ":cArpcode2) and (a.trandate between :dDate1 and :dDate2) ",
              {{"cArpcode1", Variant(run.Code1)},
               {"cArpcode2", Variant(run.Code2)},
               {"dDate1", Variant::FromDate(EncodeDate(1980, 1, 1))},
               {"dDate2", Variant::FromDate(run.Date2)}});
  query.Open();
  if (query.Eof()) {
    query.Close();
    return TLedgerOutcome::NoData;
  }
  say("Saving ...");
  query.First();
  query.SaveToTable(SettingsBlock[slot::DataDir].AsString(), SettingsBlock[slot::TempTable(7)].AsString());
  query.Close();
  say("Totalling ...");
  // The parties whose rows up to date 2 sum to zero leave, on the ledgers and the statement only
  // when none of their rows falls in the period (the ageing keeps them only with "Separate Pa&ge
  // For Each Code"). One grouped pass finds them; the working set loses them by record number.
  if (!(ageing && run.Zero)) {
    auto totals = NewQuery();
    SetQuerySql(*totals, "select arprecno, sum(debit+discamt) as nTotal, max(trandate) as dLast from " +
                             Scratch(7) + " group by arprecno ");
    totals->Open();
    std::vector<int32_t> drop;
    for (totals->First(); !totals->Eof(); totals->Next()) {
      const bool zero = std::llround(totals->FieldByName("nTotal")->AsFloat() * 100.0) == 0;
      const bool active = totals->FieldByName("dLast")->AsDateTime() >= run.Date1;
      if (zero && (ageing || !active)) drop.push_back(totals->FieldByName("arprecno")->AsInteger());
    }
    totals->Close();
    say("Removing ...");
    constexpr size_t kChunk = 500;
    for (size_t at = 0; at < drop.size(); at += kChunk) {
      std::string list;
      for (size_t i = at; i < std::min(drop.size(), at + kChunk); ++i)
        list += (list.empty() ? "" : ",") + std::to_string(drop[i]);
      Exec("delete from " + Scratch(7) + " where arprecno in (" + list + ") ");
    }
  }
  // Each party's balance before date 1 (the brought-forward of the ledgers), from its rows.
  if (!ageing)
    Exec("select arprecno, sum(debit+discamt) as nTotal into " + Scratch(8) + " from " + Scratch(7) +
             " where trandate<:dDate1 group by arprecno ",
         {{"dDate1", Variant::FromDate(run.Date1)}});

  if (statement) {
    say("Ageing ...");
    StatementAgeing(run, a);
  }
  std::string sql;
  if (ageing) {
    say("Ageing ...");
    AgeingRows(run, a, creditors, status);
    sql = "select a.*, d.arpcode, d.arpname, d.arpsp, d.arptel1, d.arpcp, " +
          std::string(creditors ? "'' as spname," : "e.name as spname,") +
          " d.arpcredit, d.arpterms from " + Scratch(7) + " a left join " + side +
          "data d on (a.arprecno=d.record) " +
          (creditors ? "" : " left join sp e on (d.arpsprecno=e.record)") +
          " where a.trandate between :dDate1 and :dDate2 order by d.arpcode, " +
          (run.Orderbyinv ? "a.invref," : "") + "a.trandate " + (run.Orderbyinv ? "" : ", a.invref");
  } else {
    LedgerRows(run, creditors, status);
    sql = "select a.*, " + std::string(statement ? "d.*, e.name as spname" : "d.arpcode, d.arpname") +
          " from " + Scratch(7) + " a left join " + side + "data d on (a.arprecno=d.record) " +
          (statement ? " left join sp e on (d.arpsprecno=e.record)" : "") +
          " where a.trandate between :dDate1 and :dDate2 and a.invref<>'' " +
          (run.Unpaid ? " and a.runbal<>0.00 " : "") + " order by d.arpcode, " +
          (run.Orderbyinv ? "a.invref," : "") + "a.trandate " + (run.Orderbyinv ? "" : ", a.invref");
  }
  const TDateTime from = run.Unpaid && !ageing ? EncodeDate(1980, 1, 1) : run.Date1;
  say("Extracting ...");
  SetQuerySql(query, sql, {{"dDate1", Variant::FromDate(from)}, {"dDate2", Variant::FromDate(run.Date2)}});
  query.Open();
  if (query.Eof()) {
    say("Done");
    query.Close();
    return TLedgerOutcome::NoDataAfter;
  }
  return TLedgerOutcome::Ready;
}

}  // namespace tb
