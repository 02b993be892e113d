#include "app/forms/lookupkinds.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/data/queryregistry.h"
#include "app/services/dslookup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

int32_t SlotInt(int s) { return SettingsBlock[static_cast<size_t>(s)].AsInteger(); }
std::string SlotText(int s) { return SettingsBlock[static_cast<size_t>(s)].AsString(); }

// " where/and batchrecno=:nBatch" when a batch is current: every document list of a transaction
// manager shows the documents of its batch only.
void AddBatchFilter(TLookupSpec& s, const std::string& column) {
  const int32_t batch = SlotInt(slot::CurrentBatchRecord);
  if (batch <= 0) return;
  s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where " : " and ") + column + "=:nBatch";
  s.Args.push_back({"nBatch", Variant(batch)});
}

void BatchTitle(TLookupSpec& s) {
  if (!SettingsBlock[slot::BatchesOn].AsBoolean()) return;
  const std::string batch = SlotText(slot::CurrentBatchId);
  if (!batch.empty()) {
    s.Title += " (Batch ID: " + batch + ")";
  } else if (SlotText(slot::CurrentTranType) == "CSNS") {
    s.Title += " (Created From Consignment Sales)";
  }
}

TLookupSpec Simple(int32_t kind, const char* title, const char* query, const char* sql, const char* code,
                   const char* name, const char* key = nullptr) {
  TLookupSpec s;
  s.Kind = kind;
  s.Title = title;
  s.Query = query;
  s.Sql = sql != nullptr ? sql : "";
  s.Code.Field = code;
  s.Name.Field = name;
  s.KeyField = key != nullptr ? key : code;
  return s;
}

// Document numbers on the invoice-number query (9800115, 9000170, 9000340, 9000385 ... 9000415).
TLookupSpec DocumentNumbers(int32_t kind) {
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryInvno";
  const bool debtors = kind == 9800115 || kind == 9000385 || kind == 9000390 || kind == 9000395;
  std::string head, numberCol = "invno", table;
  switch (kind) {
    case 9800115: table = "sales"; break;
    case 9000170: case 9000340: table = "apinv"; break;
    case 9000385: table = "consign"; break;
    case 9000390: table = "csnsale"; numberCol = "tranno"; break;
    case 9000395: table = "csnretn"; numberCol = "tranno"; break;
    case 9000400: table = "csncrct"; numberCol = "tranno"; break;
    case 9000405: table = "csncret"; numberCol = "tranno"; break;
    case 9000415: table = "csncsal"; numberCol = "tranno"; break;
  }
  s.Sql = "select a." + numberCol + ", a.date, b.arpname from " + table + " a left join " +
          (debtors ? "ardata" : "apdata") + " b on (a.arprecno=b.record)";
  if (numberCol == "invno") {
    AddBatchFilter(s, "a.batchrecno");
    if (kind == 9800115 && SlotText(slot::CurrentTranType) == "CSNS")
      s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where" : " and") + std::string(" fromcsn");
    if (kind == 9000340)
      s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where" : " and") + std::string(" b.arpsbappno<>''");
  }
  s.Sql += " order by a." + numberCol + " ";
  s.KeyField = numberCol;
  s.Code = {numberCol, "Invoice Number"};
  if (kind >= 9000385 && kind <= 9000405) {
    const char* middle = kind == 9000390 ? "Sales " : kind == 9000395 || kind == 9000405 ? "Retn "
                         : kind == 9000400                            ? "Rct "
                                                                      : "";
    s.Code.Caption = std::string("CSN ") + middle + "No.";
  }
  if (kind == 9000340) {
    s.Name = {};
  } else {
    s.Name = {"date", "Date", 120, taCenter};
    s.Third = {"arpname", debtors ? "Debtor's Name" : "Creditor's Name", 550};
  }
  std::string what = "Invoice";
  if (kind >= 9000385 && kind <= 9000415 && kind != 9000410) {
    what = std::string("Consignment ") + (kind == 9000390 || kind == 9000415   ? "Sales"
                                          : kind == 9000395 || kind == 9000405 ? "Return"
                                          : kind == 9000400                    ? "Receipt"
                                                                               : "");
    if (kind == 9000385) what = "Consignment ";
  }
  s.Title = std::string("Selection Of ") + (debtors ? "Debtors' " : "Creditors' ") + what + " Numbers";
  if (kind == 9800115 || kind == 9000385) BatchTitle(s);
  return s;
}

// Transaction numbers on the receipt-number query.
TLookupSpec TransactionNumbers(int32_t kind) {
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryRctno";
  s.KeyField = "tranno";
  s.Code.Field = "tranno";
  auto party = [&](const char* table, const char* partyTable, bool partyFilter) {
    s.Sql = std::string("select a.invno as tranno, a.date, b.arpname from ") + table + " a left join " + partyTable +
            " b on (a.arprecno=b.record)";
    if (partyFilter) {
      const int32_t p = SlotInt(slot::CurrentPartyRecord);
      if (p > 0) {
        s.Sql += " where a.arprecno=:nParty";
        s.Args.push_back({"nParty", Variant(p)});
      }
    } else {
      AddBatchFilter(s, "a.batchrecno");
    }
    s.Sql += " order by a.invno ";
    s.Name = {"date", "Date", 120, taCenter};
    s.Third = {"arpname", std::string(partyTable) == "ardata" ? "Debtor's Name" : "Creditor's Name", 550};
  };
  auto replaced = [&](const char* table) {
    s.Sql = std::string("select tranno from ") + table + " order by tranno";
  };
  switch (kind) {
    case 9000150: party("arcn", "ardata", false); s.Code.Caption = "C/Note No."; s.Title = "Selection for Credit Note Numbers"; break;
    case 9000265: party("ardn", "ardata", false); s.Code.Caption = "D/Note No."; s.Title = "Selection for Debit Note Numbers"; break;
    case 9000270: party("apcn", "apdata", false); s.Code.Caption = "C/Note No."; s.Title = "Selection for Credit Note Numbers"; break;
    case 9000180: party("apdn", "apdata", false); s.Code.Caption = "D/Note No."; s.Title = "Selection for Debit Note Numbers"; break;
    case 9000280: party("quote", "ardata", true); s.Code.Caption = "Quote No."; s.Title = "Selection for Quotation Numbers"; break;
    case 9000285: party("porder", "apdata", true); s.Code.Caption = "P/Order No."; s.Title = "Selection for Purchase Order Numbers"; break;
    case 9000165: {
      s.Sql = "select tranno, trandate, coalesce(payee, \"desc\") as payee from gltran";
      AddBatchFilter(s, "batchrecno");
      const std::string type = SlotText(slot::VoucherTranType);
      if (!type.empty()) {
        s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where " : " and ") + std::string("trantype=:cTrantype");
        s.Args.push_back({"cTrantype", Variant(type)});
      }
      s.Sql += " order by tranno ";
      s.Code.Caption = "Tran. No.";
      s.Name = {"trandate", "Date", 120, taCenter};
      s.Third = {"payee", "Payee/Description", 550};
      s.Title = "Selection for GL Transaction Numbers";
      BatchTitle(s);
      break;
    }
    case 9000190:
      s.Sql = "select tranno, date, \"desc\" from stokadj";
      AddBatchFilter(s, "batchrecno");
      s.Sql += " order by tranno ";
      s.Code.Caption = "Tran. No.";
      s.Name = {"date", "Date", 120, taCenter};
      s.Third = {"desc", "Description", 550};
      s.Title = "Selection for Stock Adjustment Numbers";
      break;
    case 9000175: replaced("payment"); s.Code.Caption = "Transaction No."; s.Title = "Selection for Transaction Numbers"; break;
    case 9000185: replaced("stokrct"); s.Code.Caption = "Stock Receipt No."; s.Title = "Selection for Stock Receipt Numbers"; break;
    case 9000225: replaced("expay"); s.Code.Caption = "Expense Claim Transaction Numbers"; s.Title = "Selection for Expense Claim Transaction Numbers"; break;
    case 9000325:
      s.Sql = "select tranno from \"" + SlotText(slot::AssetTranTempTable) + "\" order by tranno ";
      s.Code.Caption = "Asset Transaction No.";
      s.Title = "Selection for Asset Transaction Numbers";
      break;
  }
  return s;
}

// Invoices of the party with an amount still open: debtors' above 0.00, creditors' below.
TLookupSpec OpenInvoices(int32_t kind) {
  const bool debtors = kind == 9000355;
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryInvno";
  s.Sql = std::string("select invref as invno, min(trandate) as trandate, sum(debit) as debit from ") +
          (debtors ? "arledger" : "apledger") + " where arprecno=:nParty group by invref having sum(debit)" +
          (debtors ? ">" : "<") + "0.00 order by invref";
  s.Args = {{"nParty", Variant(SlotInt(slot::DocPartyRecord))}};
  s.KeyField = "invno";
  s.Code = {"invno", "Invoice Number"};
  s.Name = {"trandate", "Date", 0, taCenter};
  s.Third = {"debit", "Amount", 150, taRightJustify, "#,0.00;-#,0.00"};
  s.Title = std::string("Selection Of ") + (debtors ? "Debtors' " : "Creditors' ") + "Invoice Numbers";
  return s;
}

// Invoices of the party that sold or bought the current stock item (9000375).
TLookupSpec InvoicesWithStock() {
  const bool sales = std::string("_ARCN_ARDN_").find(UpperCase(SlotText(slot::CurrentTranType))) != std::string::npos &&
                     !SlotText(slot::CurrentTranType).empty();
  TLookupSpec s;
  s.Kind = 9000375;
  s.Query = "qryInvno";
  s.Sql = std::string("select invno, date as trandate from ") + (sales ? "sales" : "apinv") +
          " where arprecno=:nParty and record in (select salerecno from " + (sales ? "salesdet" : "apinv2") +
          " where stkrecno=:nStock) order by invno, trandate";
  s.Args = {{"nParty", Variant(SlotInt(slot::DocPartyRecord))}, {"nStock", Variant(SlotInt(slot::CurrentStockRecord))}};
  s.KeyField = "invno";
  s.Code = {"invno", "Invoice Number"};
  s.Name = {"trandate", "Date", 0, taCenter};
  s.Title = std::string("Selection Of ") + (sales ? "Debtors' " : "Creditors' ") + "Invoice Numbers With Stock Code " +
            SlotText(slot::CurrentItemCode);
  return s;
}

TLookupSpec ConsignmentBalances(int32_t kind) {
  const bool debtor = kind == 9000380;
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryRctno";
  s.Sql = std::string("select a.maindesc, ") + (debtor ? "b.invno" : "b.tranno") +
          " as csnno, a.qty-a.qtysold-a.qtyretn as qtybal from " + (debtor ? "consign2" : "csncrct2") +
          " a left join " + (debtor ? "consign" : "csncrct") +
          " b on (a.salerecno=b.record) where b.arprecno=:nParty and a.stkrecno=:nStock and "
          "a.qty-a.qtysold-a.qtyretn>0 order by csnno, a.maindesc ";
  s.Args = {{"nParty", Variant(SlotInt(slot::CurrentPartyRecord))}, {"nStock", Variant(SlotInt(slot::CurrentStockRecord))}};
  s.KeyField = "csnno";
  s.Code = {"csnno", "CSN No."};
  s.Name = {"maindesc", "Stock Description"};
  s.Third = {"qtybal", "Bal. Qty", 0, taRightJustify};
  std::string stock;
  if (TTabraQuery* items = FindSharedQuery("qryStokdat"))
    stock = LookupString(Variant(SlotInt(slot::CurrentStockRecord)), *items, "record", "code", true);
  s.Title = std::string("Selection Of ") + (debtor ? "Debtor" : "Creditor") +
            " Consignment Numbers With Quantities For Stock " + stock;
  return s;
}

TLookupSpec TaxCodes() {
  TLookupSpec s;
  s.Kind = 9000255;
  s.Query = "qryTaxcode";
  s.Title = "Selection for GST Tax Codes";
  const std::string filter = LookupFilter;
  if (filter.empty()) {
    s.Sql = "select type, code+' ('+type+')' as code, desc, rate from taxcode where showinhelp order by type, code";
  } else {
    s.Title += filter == "S" ? " (Supplies Only)" : " (Purchases Only)";
    s.Sql = "select type, code+' ('+type+')' as code, desc, rate from taxcode where left(type,1)=:cType and "
            "showinhelp order by type, code";
    s.Args = {{"cType", Variant(filter)}};
  }
  s.Code.Field = "code";
  s.Name.Field = "desc";
  s.Third = {"rate", "Rate", 0, taRightJustify};
  s.KeyField = "code";
  return s;
}

using TBuilder = TLookupSpec (*)(int32_t kind);

TLookupSpec Master(int32_t kind) {
  const bool drill = SettingsBlock[slot::DrilldownOpen].AsBoolean();
  TLookupSpec s;
  switch (kind) {
    case 9800100:
      s = Simple(kind, "Code Selection for Stock Data", drill ? "qryDrillglac" : "qryStockhelp",
                 drill ? nullptr : "select code, name, ums from stokdat where not hide order by code", "code", "name");
      s.Third = {"ums", "UMS"};
      s.AddCode = drill ? -1 : 1000705;
      break;
    case 9800000:
      s = Simple(kind, "Code Selection for Debtors' Data", "qryArdatahelp", "select arpcode, arpname from ardata",
                 "arpcode", "arpname");
      s.SortByCode = true;
      s.AddCode = drill ? -1 : 1000605;
      break;
    case 9800050:
      s = Simple(kind, "Code Selection for Creditors' Data", "qryApdatahelp", "select arpcode, arpname from apdata",
                 "arpcode", "arpname");
      s.SortByCode = true;
      s.AddCode = drill ? -1 : 2000010;
      break;
    case 9800105:
      s = Simple(kind, "Code Selection for Salesmen Data", "qrySphelp", "select code, name from sp", "code", "name");
      s.AddCode = 1000105;
      break;
    case 9000120:
      s = Simple(kind, "Code Selection for States", "qryAreahlp", "select code, name from area order by code", "code",
                 "name");
      s.AddCode = 5001605;
      break;
    case 9000135:
      s = Simple(kind, "Code Selection for Payment Modes", "qryPaytypehelp",
                 "select code, name from paytype order by code", "code", "name");
      s.AddCode = 5001505;
      break;
    case 9000130:
      s = Simple(kind, "Selection for Credit Card Types", "qryCctypehelp", "select name from cctype order by name",
                 "name", "");
      s.Code.Caption = "Credit Card Name";
      s.AddCode = 1000405;
      break;
    case 9000430:
      s = Simple(kind, "Code Selection for MSIC Codes", "qryMSIChelp", "select code, name from indcode order by code",
                 "code", "name");
      break;
    case 9000155:
      s = Simple(kind, "Code Selection for General Ledger", drill ? "qryDrillglac" : "qryGlac",
                 drill ? nullptr : "select glcode, glname, gltype from glac", "glcode", "glname");
      s.Third = {"gltype", "Type"};
      s.SortByCode = true;
      s.AddCode = drill ? -1 : 2007010;
      break;
    case 9000240:
      s = Simple(kind, "Code Selection for GL Groups", "qryGlgrphlp", nullptr, "glcode", "glname");
      s.Third = {"gltype", "Type"};
      break;
    case 9000230:
      s = Simple(kind, "Expense Code Selection For Employee", "qryExcgl", nullptr, "glcode", "glname");
      s.Args = {{"nEmprecno", Variant(SlotInt(slot::CurrentEmployeeRecord))}};
      s.SortByCode = true;
      break;
    case 9000315:
      s = Simple(kind, "Expense Code Selection", "qryGlac",
                 "select distinct b.glcode, b.glname, b.gltype from exclaim2 a left join glac b on "
                 "(a.glrecno=b.record) order by b.glcode ",
                 "glcode", "glname");
      s.Third = {"gltype", "Type"};
      break;
    case 9000215:
      s = Simple(kind, "Expense Description Selection", "qryGlac", "select glcode, glname, gltype from glac", "",
                 "glname", "glname");
      s.SortByName = true;
      break;
    case 9000195:
      s = Simple(kind, "Code Selection for Assets", "qryAsset", "select code, sname from asset order by code", "code",
                 "sname");
      s.AddCode = 2004110;
      break;
    case 9000245:
      s = Simple(kind, "Code Selection for Asset Categories", "qryAssetcat",
                 "select code, name from assetcat order by code", "code", "name");
      break;
    case 9000235:
      s = Simple(kind, "Code Selection for Income/Deduction Data", "qryIdcode", "select * from idcode", "code", "desc");
      s.AddCode = 2007005;
      break;
    case 9000250:
      s = Simple(kind, "Selection for Tax Analysis Codes", "qryTaxanly", "select code, desc from taxanly order by code",
                 "code", "desc");
      break;
    case 9000210:
      s = Simple(kind, "Code Selection for Employee Data", "qryEmphelp", "select eno, ename from employee order by eno",
                 "eno", "ename");
      break;
    case 9000320:
      s = Simple(kind, "Code Selection for Employee Data In Expense Limits Table", "qryEmphelp",
                 "select eno, ename from employee where record in (select distinct emprecno from exlimit) order by "
                 "eno ",
                 "eno", "ename");
      break;
    case 9000220:
      s = Simple(kind, "Employee Name Selection", "qryEmphelp", "select eno, ename from employee order by eno", "",
                 "ename", "ename");
      s.SortByName = true;
      break;
    case 9000200:
      s = Simple(kind, "Code Selection for Warranties", "qryWno", nullptr, "wno", "arpname");
      s.Name.Caption = "Debtor's Name";
      break;
    case 9800110:
      s = Simple(kind, "Selection for Price Table Start Dates", "qryStartdate",
                 "select distinct startdate, enddate from price order by startdate", "startdate", "enddate");
      s.Code.Caption = "Start Date";
      s.Name.Caption = "End Date";
      break;
    case 9000365:
    case 9000370:
    case 9000420: {
      const char* table = kind == 9000365 ? "country" : kind == 9000370 ? "currency" : "indcode";
      const char* title = kind == 9000365   ? "Selection Of Country Codes"
                          : kind == 9000370 ? "Selection Of Currency Codes"
                                            : "Selection Of Industry Codes";
      s = Simple(kind, title, "qryRctno", nullptr, "code", "name");
      s.Sql = std::string("select code, name from ") + table + " order by code ";
      s.Code.Caption = "Code";
      s.Name.Caption = "Name";
      break;
    }
    case 9000335:
      s = Simple(kind, "Selection for Asset Codes With Capital Goods Adjustments", "qryCgasum", nullptr, "code",
                 "sname");
      s.Code.Caption = "Code";
      s.Name.Caption = "Name";
      break;
    case 9000205:
      s = Simple(kind, "Selection Of Warranty Claim Invoice Numbers", "qryInvno",
                 "select invno from wcbill where invno<>'' order by invno ", "invno", "");
      s.Code.Caption = "Invoice Number";
      break;
    case 9000290:
      s = Simple(kind, "Selection Of Bank Accounts For Cheque Writing", "qryRctno",
                 "select b.glcode, a.bankname from cwbank a left join glac b on (a.glrecno=b.record) order by b.glcode ",
                 "glcode", "bankname");
      break;
    case 9000295:
      s = Simple(kind, "Selection Of Unused Cheque Numbers", "qryRctno",
                 "select chequeno from cwchq where cwbankrecno=:nBank and not used order by chequeno ", "chequeno", "");
      s.Args = {{"nBank", Variant(SlotInt(slot::ReturnedRecord))}};
      s.Code.Caption = "Cheque Number";
      break;
    case 9000330:
      s = Simple(kind, "Selection Of User Names", "qryRctno", "select realname from mnpsmain order by realname",
                 "realname", "");
      s.Code.Caption = "User Name";
      break;
    case 9000310:
      s = Simple(kind, "Selection Of Import IDs", "qryRctno",
                 "select distinct impgid from gltran where impgid<>'' order by impgid ", "impgid", "");
      s.Code.Caption = "Import ID";
      break;
    case 9000345:
      s = Simple(kind, "Selection Of GL Transaction Number With Deposits For Supply", "qryRctno",
                 "select tranno from gltran where record in (select gltranrecno from gltran2 where dep4supply) order "
                 "by tranno ",
                 "tranno", "");
      s.Code.Caption = "GL Transaction Number";
      break;
    case 9000350:
      s = Simple(kind, "Selection Of Delivery Order Numbers Issued For Future Supplies", "qryRctno",
                 "select invno from sales where do4supp order by invno ", "invno", "");
      s.Code.Caption = "Delivery Order Number";
      break;
    case 9000300:
      s = Simple(kind, "Selection Of Manual Transactions For Cheque Writing", "qrySelemanchq", nullptr, "payee", "credit");
      s.Args = {{"nCwbankrecno", Variant(SlotInt(slot::ReturnedRecord))}};
      s.Code.Caption = "Payee";
      s.Name = {"credit", "Amount", 200, taRightJustify, "#,0.00;-#,0.00"};
      break;
    case 9000260: {
      s = Simple(kind, "Selection for Batch IDs", "qrySelebatch", nullptr, "batchid", "description");
      s.Code.Caption = "Batch ID";
      s.Name.Caption = "Description";
      const std::string exclude = SlotText(slot::ExcludeBatchId);
      const std::string module = SlotText(slot::CurrentTranType);
      const std::string excludeGl = SlotText(slot::ExcludeGlBatchId);
      if (!module.empty() && !excludeGl.empty()) {
        s.Filter = "module=" + QuotedStr(module) + " and batchid<>" + QuotedStr(excludeGl);
      } else {
        s.Filter = "batchid<>" + QuotedStr(exclude);
      }
      break;
    }
    case 9000275:
      s = Simple(kind, "Selection for Invoice Numbers", "qryBdinvno", nullptr, "invref", "trandate");
      s.Args = {{"nArprecno", Variant(SlotInt(slot::CurrentPartyRecord))}};
      s.Code = {"invref", "Invoice No.", 100};
      s.Name = {"trandate", "Inv. Date", 100, taCenter};
      s.Third = {"debit", "Outstanding", 0, taRightJustify, "#,0.00;-#,0.00"};
      break;
    default:
      throw std::invalid_argument("Unknown look-up kind " + std::to_string(kind));
  }
  return s;
}

const std::map<int32_t, TBuilder>& Builders() {
  static const std::map<int32_t, TBuilder> builders = [] {
    std::map<int32_t, TBuilder> b;
    for (int32_t k : {9800100, 9800000, 9800050, 9800105, 9000120, 9000135, 9000130, 9000430, 9000155, 9000240,
                      9000230, 9000315, 9000215, 9000195, 9000245, 9000235, 9000250, 9000210, 9000320, 9000220,
                      9000200, 9800110, 9000365, 9000370, 9000420, 9000335, 9000205, 9000290, 9000295, 9000330,
                      9000310, 9000345, 9000350, 9000300, 9000260, 9000275})
      b[k] = Master;
    for (int32_t k : {9800115, 9000170, 9000340, 9000385, 9000390, 9000395, 9000400, 9000405, 9000415})
      b[k] = DocumentNumbers;
    for (int32_t k : {9000150, 9000265, 9000270, 9000180, 9000280, 9000285, 9000165, 9000190, 9000175, 9000185,
                      9000225, 9000325})
      b[k] = TransactionNumbers;
    b[9000355] = OpenInvoices;
    b[9000360] = OpenInvoices;
    b[9000375] = [](int32_t) { return InvoicesWithStock(); };
    b[9000380] = ConsignmentBalances;
    b[9000410] = ConsignmentBalances;
    b[9000255] = [](int32_t) { return TaxCodes(); };
    return b;
  }();
  return builders;
}

}  // namespace

const std::vector<int32_t>& LookupKinds() {
  static const std::vector<int32_t> kinds = [] {
    std::vector<int32_t> k;
    for (const auto& [kind, builder] : Builders()) k.push_back(kind);
    return k;
  }();
  return kinds;
}

TLookupSpec LookupSpecFor(int32_t kind) {
  const auto it = Builders().find(kind);
  if (it == Builders().end()) throw std::invalid_argument("Unknown look-up kind " + std::to_string(kind));
  TLookupSpec s = it->second(kind);
  s.Kind = kind;
  return s;
}

std::string LookupResultText(int32_t kind, const std::string& keyValue) {
  if (kind != 9000255) return keyValue;
  const size_t paren = keyValue.find('(');
  return paren == std::string::npos ? keyValue : keyValue.substr(0, paren);
}

}  // namespace tb
