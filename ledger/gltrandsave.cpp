#include "ledger/gltrandsave.h"

#include <map>
#include <optional>
#include <vector>

#include "app/data/settings.h"
#include "app/posting/assetpost.h"
#include "app/posting/glpost.h"
#include "app/posting/glwrite.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratypes.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

const Variant* Find(const TColumnValues& row, const std::string& column) {
  for (const auto& [name, value] : row) {
    if (SameText(name, column)) return &value;
  }
  return nullptr;
}
std::string Text(const TColumnValues& row, const std::string& c, const std::string& def = {}) {
  const Variant* v = Find(row, c);
  return v == nullptr || v->IsNullOrEmpty() ? def : v->AsString();
}
int32_t Int(const TColumnValues& row, const std::string& c, int32_t def = 0) {
  const Variant* v = Find(row, c);
  return v == nullptr || v->IsNullOrEmpty() ? def : v->AsInteger();
}
bool Bool(const TColumnValues& row, const std::string& c) {
  const Variant* v = Find(row, c);
  return v != nullptr && !v->IsNullOrEmpty() && v->AsBoolean();
}
Currency Money(const TColumnValues& row, const std::string& c) {
  const Variant* v = Find(row, c);
  return v == nullptr || v->IsNullOrEmpty() ? Currency{} : v->AsCurrency();
}
TDateTime Date(const TColumnValues& row, const std::string& c) {
  const Variant* v = Find(row, c);
  return v == nullptr || v->IsNullOrEmpty() ? 0 : v->AsDateTime();
}

TGlLine LineOf(const TColumnValues& r) {
  TGlLine line;
  line.Account = Int(r, "glrecno");
  line.Desc = Text(r, "desc");
  line.Debit = Money(r, "debit");
  line.Credit = Money(r, "credit");
  line.TaxCode = Int(r, "taxrecno");
  line.TaxDebit = Money(r, "taxdebit");
  line.TaxCredit = Money(r, "taxcredit");
  line.AssetRecord = Int(r, "farecno");
  line.AssetTranRecord = Int(r, "fatrnrecno");
  TGstTypeFlags& g = line.Gst;
  g.Dep4supply = Bool(r, "dep4supply");
  g.Bdrlf = Bool(r, "bdrlf");
  g.Impgoods = Bool(r, "impgoods");
  g.Bdrcv = Bool(r, "bdrcv");
  g.Cga = Bool(r, "cga");
  g.Ntadj = Bool(r, "ntadj");
  g.Mt6 = Bool(r, "mt6");
  g.Payos2cr = Bool(r, "payos2cr");
  g.Otinadj = Bool(r, "otinadj");
  g.Oscrinvmt6 = Bool(r, "oscrinvmt6");
  g.Otoutadj = Bool(r, "otoutadj");
  line.IsDebit = Bool(r, "isdebit");
  line.PvcPrint = Bool(r, "pvcprint");
  return line;
}

// The applications of one working table by line identifier, in table order.
std::map<int32_t, std::vector<TGlApplication>> ReadApplications(const std::string& table,
                                                                TPartySide side) {
  std::map<int32_t, std::vector<TGlApplication>> byLine;
  if (table.empty()) return byLine;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from \"\\memory\\" + table + "\" ");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TGlApplication app;
    app.Side = side;
    app.Party = q->FieldByName("arprecno")->AsInteger();
    app.InvoiceRef = q->FieldByName("invref")->AsString();
    app.InvoiceDate = q->FieldByName("invdate")->IsNull() ? 0 : q->FieldByName("invdate")->AsDateTime();
    app.InvoiceAmount = q->FieldByName("invamt")->AsCurrency();
    app.Amount = q->FieldByName("amt")->AsCurrency();
    byLine[q->FieldByName("gltranrecno2")->AsInteger()].push_back(std::move(app));
  }
  return byLine;
}

Currency SumOf(const std::vector<TGlApplication>* apps) {
  Currency sum;
  if (apps == nullptr) return sum;
  for (const TGlApplication& a : *apps) sum += RoundMoney(a.Amount);
  return RoundMoney(sum);
}

int32_t PreferInt(const std::string& column) {
  auto q = NewQuery();
  SetQuerySql(*q, "select " + column + " from prefer");
  q->Open();
  return q->Eof() ? 0 : q->FieldByName(column)->AsInteger();
}

// Cheque printing is allowed when a line credits the GL account of a cheque-writing bank.
bool CreditsChequeBank(const std::vector<TGlLine>& lines) {
  for (const TGlLine& line : lines) {
    if (line.Credit <= Currency{} || line.Account <= 0) continue;
    auto q = NewQuery();
    SetQuerySql(*q, "select record from cwbank where glrecno=:nGlrecno",
                {{"nGlrecno", Variant(line.Account)}});
    q->Open();
    if (!q->Eof()) return true;
  }
  return false;
}

void Say(const TGlTrandSaveInput& in, const std::string& text) {
  if (in.Status) in.Status(text);
}
void Count(const TGlTrandSaveInput& in, int64_t done, int64_t total) {
  if (in.Gauge) in.Gauge(done, total);
}

}  // namespace

const std::vector<std::string>& GlTrandSaveTables() { return GlWriteTables(); }

TGlTrandSaveResult SaveGlTransaction(const TGlTrandSaveInput& in) {
  // An expense-claim payment lives in expay/expay2, which this save does not write: refused
  // before anything is touched rather than written into the GL transaction tables.
  if (in.Tag != code::GlTransactionsAdd && in.Tag != code::GlTransactionsChange) {
    throw EGlSaveFailed("only GL transactions are written here (module code " + std::to_string(in.Tag) + ")", 0);
  }
  const bool adding = in.Tag == code::GlTransactionsAdd;
  // 1. No lines.
  if (in.Lines.empty()) {
    throw EGlSaveRefused("Transaction cannot be saved if there are no details", TGlSaveFocus::Date);
  }
  const TColumnValues& h = in.Header;
  TGlTransaction tx;
  tx.Record = adding ? 0 : Int(h, "record");
  tx.Trantype = Text(h, "trantype", "1");
  tx.Date = Date(h, "trandate");
  tx.Number = Trim(Text(h, "tranno"));
  tx.AddRef = Text(h, "addref");
  tx.Payee = Text(h, "payee");
  tx.Desc = Text(h, "desc");
  tx.User = CurrentUserRecord;
  tx.EntryType = in.EntryMethod.empty() ? "N" : in.EntryMethod.substr(0, 1);
  tx.BatchNo = Int(h, "batchno", 1);
  tx.Batch = Int(h, "batchrecno");
  tx.PrnChq = Bool(h, "prnchq");
  tx.ImpGid = Text(h, "impgid");
  tx.CompDepn = Bool(h, "compdepn");

  // 2. Verification: voucher marks and the applications of control-account lines.
  Say(in, "Verifying...");
  const std::string srcdoc = GetGlTypeSourceDoc(tx.Trantype);
  const bool voucher = srcdoc == "PC" || srcdoc == "PV";
  const int32_t debtorsControl = PreferInt("defdrctrl");
  const int32_t creditorsControl = PreferInt("defcrctrl");
  auto debtorApps = ReadApplications(in.DebtorApplicationsTable, TPartySide::Debtors);
  auto creditorApps = ReadApplications(in.CreditorApplicationsTable, TPartySide::Creditors);
  std::vector<int32_t> ids;
  int marks = 0;
  std::optional<TPartySide> unequal;
  for (size_t i = 0; i < in.Lines.size(); ++i) {
    Count(in, static_cast<int64_t>(i + 1), static_cast<int64_t>(in.Lines.size()));
    TGlLine line = LineOf(in.Lines[i]);
    const int32_t id = Int(in.Lines[i], "gltranrecno2");
    if (voucher && line.PvcPrint) ++marks;
    const Currency net = RoundMoney(line.Debit - line.Credit);
    if (!unequal && line.Account > 0 && line.Account == debtorsControl) {
      auto it = debtorApps.find(id);
      if (SumOf(it == debtorApps.end() ? nullptr : &it->second) != net) {
        unequal = TPartySide::Debtors;
      } else if (it != debtorApps.end()) {
        line.Applications = it->second;
      }
    }
    if (!unequal && line.Account > 0 && line.Account == creditorsControl) {
      auto it = creditorApps.find(id);
      if (SumOf(it == creditorApps.end() ? nullptr : &it->second) != net) {
        unequal = TPartySide::Creditors;
      } else if (it != creditorApps.end()) {
        line.Applications.insert(line.Applications.end(), it->second.begin(), it->second.end());
      }
    }
    if (!voucher) line.PvcPrint = false;
    tx.Lines.push_back(std::move(line));
    ids.push_back(id);
  }
  // 3. Voucher marks: none marks the first credit line; two or more refuse.
  TGlTrandSaveResult result;
  if (voucher && marks > 1) {
    throw EGlSaveRefused(
        "An error has occurred that prevents this transaction from being saved. Please contact "
        "technical support.",
        TGlSaveFocus::LineGrid,
        std::string("You cannot have more than one credit item designated for printing in the ") +
            (srcdoc == "PC" ? "petty cash" : "payment") + " voucher");
  }
  if (voucher && marks == 0) {
    for (size_t i = 0; i < tx.Lines.size(); ++i) {
      if (tx.Lines[i].Credit > Currency{}) {
        tx.Lines[i].PvcPrint = true;
        result.PvcMarkedLine = static_cast<int>(i);
        break;
      }
    }
  }
  // 4. Cheque printing needs a credit to a cheque-writing bank's account and a payee.
  if (tx.PrnChq) {
    if (!CreditsChequeBank(tx.Lines)) {
      throw EGlSaveRefused(
          "Cheque printing is enabled for this transaction but there are no related bank "
          "accounts available",
          TGlSaveFocus::Date);
    }
    if (Trim(tx.Payee).empty()) {
      throw EGlSaveRefused(
          "Cheque printing is enabled for this transaction but the payee field is blank",
          TGlSaveFocus::Date);
    }
  }
  // 5. Applications that do not add up to their line.
  if (unequal) {
    throw EGlSaveRefused(std::string("Amounts for invoice application(s) and ") +
                             (*unequal == TPartySide::Debtors ? "debtors'" : "creditors'") +
                             " control account not equal",
                         TGlSaveFocus::Date);
  }

  // 6.-14. One transaction: numbering, header, lines, applications, user log.
  Say(in, "Saving data...");
  const std::string code = Trim(in.DefaultGlCode);
  tx.DefaultAccount = code.empty() ? 0 : FindRecordByCode(code, "glac", 0);
  try {
    InCompanyTransaction(GlTrandSaveTables(), [&] {
      if (adding && tx.Number.empty()) {
        tx.Number = DrawGlTransactionNumber(tx.Trantype);
        result.NumberAssigned = true;
      }
      if (!adding) Say(in, "Removing previous data...");
      // The assets the earlier version named get their balances again after the rewrite.
      std::vector<int32_t> earlierAssets;
      if (!adding) {
        auto q = NewQuery();
        SetQuerySql(*q, "select farecno from gltran2 where gltranrecno=:n and farecno>0", {{"n", Variant(tx.Record)}});
        q->Open();
        for (; !q->Eof(); q->Next()) earlierAssets.push_back(q->Fields()[0]->AsInteger());
      }
      Say(in, "Saving current data...");
      const TGlWritten written = WriteGlTransaction(tx);
      PostGlTransactionAssets(written.Record, earlierAssets);
      result.Record = written.Record;
      result.Amount = written.Amount;
      for (size_t i = 0; i < ids.size(); ++i) {
        result.LineRecords.emplace_back(ids[i], written.LineRecords[i]);
      }
      const std::string module = in.CurrentTranType == "ASSTRAN" ? "Asset Transactions"
                                                                   : "GL Transactions";
      WriteUserLog(std::string(adding ? "Add" : "Change") + " " + module,
                   adding ? "ADD" : "CHANGE", tx.Number);
    });
  } catch (const ETabraEngineError& e) {
    throw EGlSaveFailed(e.what(), e.ErrorCode());
  } catch (const std::exception& e) {
    throw EGlSaveFailed(e.what(), 0);
  }
  result.Reference = tx.Number;
  Say(in, "");
  Count(in, 0, 1);
  return result;
}

}  // namespace tb::ledger
