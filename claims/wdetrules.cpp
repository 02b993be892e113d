#include "claims/wdetrules.h"

#include <memory>
#include <set>

#include "app/helpers/datearith.h"
#include "app/helpers/rounding.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

std::unique_ptr<TTabraQuery> Open(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

Variant DateOrNull(TDateTime d) { return d <= 0 ? Variant::Null() : Variant::FromDate(d); }

int64_t Day(TDateTime d) { return static_cast<int64_t>(d); }

}  // namespace

TWarrantyDates NewWarrantyDates(TDateTime today) {
  const TDateTime day = static_cast<TDateTime>(Day(today));
  return {day, AddMonths(day, 12) - 1};
}

std::string CheckWarrantyLimits(std::vector<TWarrantyLimitRow>& rows, TDateTime purchase, TDateTime end) {
  std::set<int32_t> items;
  size_t withItem = 0;
  for (const TWarrantyLimitRow& r : rows) {
    if (r.Item <= 0) continue;
    ++withItem;
    items.insert(r.Item);
  }
  if (items.size() != withItem) return "One or more duplicate stock code errors encountered in warranty limits";
  bool failed = false;
  for (TWarrantyLimitRow& r : rows) {
    r.Error = r.Item > 0 && (Day(r.EndDate) < Day(purchase) || Day(r.EndDate) > Day(end));
    failed = failed || r.Error;
  }
  return failed ? "One or more out-of-range date errors encountered in warranty limits" : "";
}

std::string WarrantyNumberMessage(const std::string& wno, int32_t own) {
  auto q = Open("select record from warranty where wno=:cWno and record>0 ", {{"cWno", Variant(Trim(wno))}});
  for (; !q->Eof(); q->Next()) {
    if (q->Fields()[0]->AsInteger() != own) return "Duplicate warranty reference found";
  }
  return "";
}

int32_t SaveWarranty(const TWarranty& w, const std::vector<TWarrantyLimitRow>& limits) {
  int32_t record = w.Record;
  InCompanyTransaction({"warranty", "wperiod"}, [&] {
    const TSqlArgs args = {{"cWno", Variant(w.Wno)},
                           {"nArprecno", Variant(w.Debtor)},
                           {"nStkrecno", Variant(w.Item)},
                           {"dPdate", DateOrNull(w.Purchase)},
                           {"dEnddate", DateOrNull(w.End)},
                           {"cInvoice", Variant(w.Invoice)},
                           {"cAddref", Variant(w.AddRef)},
                           {"cDealer", Variant(w.Dealer)},
                           {"cLocation", Variant(w.Location)},
                           {"cSerialno", Variant(w.SerialNo)},
                           {"nPcost", Variant(w.Cost)},
                           {"lLocked", Variant(w.Locked)}};
    if (record <= 0) {
      auto q = NewQuery();
      SetQuerySqlWithNullDates(*q,
                               "insert into warranty (wno, arprecno, stkrecno, pdate, enddate, invoice, addref, dealer, "
                               "location, serialno, pcost, locked) values (:cWno, :nArprecno, :nStkrecno, :dPdate, "
                               ":dEnddate, :cInvoice, :cAddref, :cDealer, :cLocation, :cSerialno, :nPcost, :lLocked)",
                               args);
      q->ExecSQL();
      record = LastAutoIncRecord("warranty");
    } else {
      TSqlArgs update = args;
      update.emplace_back("nRecord", Variant(record));
      auto q = NewQuery();
      SetQuerySqlWithNullDates(*q,
                               "update warranty set wno=:cWno, arprecno=:nArprecno, stkrecno=:nStkrecno, "
                               "pdate=:dPdate, enddate=:dEnddate, invoice=:cInvoice, addref=:cAddref, dealer=:cDealer, "
                               "location=:cLocation, serialno=:cSerialno, pcost=:nPcost, locked=:lLocked where "
                               "record=:nRecord",
                               update);
      q->ExecSQL();
    }
    RunSql("delete from wperiod where wrecno=:nWrecno ", {{"nWrecno", Variant(record)}});
    for (const TWarrantyLimitRow& r : limits) {
      if (r.Item <= 0) continue;
      auto q = NewQuery();
      SetQuerySqlWithNullDates(*q,
                               "insert into wperiod (wrecno, stkrecno, maxqty, unitcost, enddate, remarks) values "
                               "(:nWrecno, :nStkrecno, :nMaxqty, :nUnitcost, :dEnddate, :mRemarks)",
                               {{"nWrecno", Variant(record)},
                                {"nStkrecno", Variant(r.Item)},
                                {"nMaxqty", Variant(r.MaxQty)},
                                {"nUnitcost", Variant(r.UnitCost)},
                                {"dEnddate", DateOrNull(r.EndDate)},
                                SqlMemo("mRemarks", r.Remarks)});
      q->ExecSQL();
    }
  });
  return record;
}

Currency MinutesQuantity(TDateTime start, TDateTime end) {
  return Currency::FromExtended(RoundDecimals(2, MinutesBetween(start, end)));
}

std::string WarrantyInForceMessage(TDateTime claimDate, TDateTime warrantyEnd, bool locked) {
  if (Day(claimDate) > Day(warrantyEnd)) {
    return "Warranty has already expired on " + FormatDateTime("dd/mm/yyyy", warrantyEnd, DefaultFormatSettings());
  }
  if (locked) return "Warranty has already been locked";
  return "";
}

Currency ClaimUnitCost(const std::string& wno, const std::string& stkcode) {
  auto limit = Open(
      "select coalesce(a.unitcost,0.00) as unitcost from wperiod a left join warranty b on (a.wrecno=b.record) left "
      "join stokdat c on (a.stkrecno=c.record) where b.wno=:cWno and c.code=:cCode ",
      {{"cWno", Variant(Trim(wno))}, {"cCode", Variant(Trim(stkcode))}});
  if (!limit->Eof()) return limit->Fields()[0]->AsCurrency();
  auto item = Open("select baseprice from stokdat where code=:cCode", {{"cCode", Variant(Trim(stkcode))}});
  return item->Eof() || item->Fields()[0]->IsNull() ? Currency{} : item->Fields()[0]->AsCurrency();
}

std::string NextClaimNumber() {
  for (;;) {
    const std::string number = NextDocumentNumber("WC");
    if (Open("select record from wclaims where tranno=:cTranno and record>0 ", {{"cTranno", Variant(number)}})->Eof()) {
      return number;
    }
  }
}

std::string SaveWarrantyClaim(const TWarrantyClaim& c) {
  std::string number = Trim(c.Tranno);
  InCompanyTransaction({"wclaims", "prefer"}, [&] {
    if (number.empty()) number = NextClaimNumber();
    const Currency qty = c.ByTime ? MinutesQuantity(c.Start, c.End) : c.Qty;
    const Currency total = Currency::FromExtended(RoundAmount(2, false, (qty * c.UnitCost).ToDouble()));
    TSqlArgs args = {{"cTranno", Variant(number)},
                     {"nWrecno", Variant(c.Warranty)},
                     {"nStkrecno", Variant(c.Item)},
                     {"dTrandate", DateOrNull(c.Date)},
                     SqlMemo("mDesc", c.Desc),
                     {"lBillbytime", Variant(c.ByTime)},
                     {"dStartdate", c.ByTime ? DateOrNull(c.Start) : Variant::Null()},
                     {"dEnddate", c.ByTime ? DateOrNull(c.End) : Variant::Null()},
                     {"nQty", Variant(qty)},
                     {"nUnitcost", Variant(c.UnitCost)},
                     {"nTotalcost", Variant(total)},
                     {"lTobill", Variant(c.ToBill)},
                     {"cExtinvno", Variant(c.ToBill ? c.ExtInvNo : std::string())},
                     {"dExtinvdate", c.ToBill ? DateOrNull(c.ExtInvDate) : Variant::Null()},
                     {"lLocked", Variant(c.Locked)}};
    auto q = NewQuery();
    if (c.Record <= 0) {
      SetQuerySqlWithNullDates(
          *q,
          "insert into wclaims (tranno, wrecno, stkrecno, trandate, \"desc\", billbytime, startdate, enddate, qty, "
          "unitcost, totalcost, tobill, extinvno, extinvdate, locked, invrecno) values (:cTranno, :nWrecno, "
          ":nStkrecno, :dTrandate, :mDesc, :lBillbytime, :dStartdate, :dEnddate, :nQty, :nUnitcost, :nTotalcost, "
          ":lTobill, :cExtinvno, :dExtinvdate, :lLocked, -1)",
          args);
    } else {
      args.emplace_back("nRecord", Variant(c.Record));
      SetQuerySqlWithNullDates(
          *q,
          "update wclaims set tranno=:cTranno, wrecno=:nWrecno, stkrecno=:nStkrecno, trandate=:dTrandate, "
          "\"desc\"=:mDesc, billbytime=:lBillbytime, startdate=:dStartdate, enddate=:dEnddate, qty=:nQty, "
          "unitcost=:nUnitcost, totalcost=:nTotalcost, tobill=:lTobill, extinvno=:cExtinvno, "
          "extinvdate=:dExtinvdate, locked=:lLocked where record=:nRecord",
          args);
    }
    q->ExecSQL();
  });
  return number;
}

}  // namespace tb::claims
