/*
 * Checks GL transactions or expense payments and cancels them. The validation walk goes through a
 * browse row by row. For each row that is not cancelled it tests the header, then the lines, then
 * the totals, storing a message on each line it reads and one on the header. An empty message
 * means passed, and it overwrites an older one. Lines on debtor or creditor control accounts are
 * also compared with their invoice applications. Cancelling runs in one company transaction: it
 * unposts, zeroes the amounts and recomputes asset and invoice balances, in an order that matters
 * because the recomputing reads rows zeroed just before.
 */
#include "app/checks/glvalidate.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/checks/docverify.h"
#include "app/checks/fieldread.h"
#include "app/data/dtamod.h"
#include "app/data/queryregistry.h"
#include "app/helpers/rounding.h"
#include "app/posting/arappost.h"
#include "app/posting/assetpost.h"
#include "app/posting/glpost.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"

namespace tb {
namespace {

using checks::F;
using checks::Int;
using checks::Money;
using checks::Round2;
using checks::SetVerdictInRow;
Currency Abs(Currency c) { return c < Currency{} ? -c : c; }

// The caller owns the opened query. Used as a temporary, as in Open(...)->Eof(), it lives to the
// end of that full expression, so a field pointer taken from it must not be kept longer.
std::unique_ptr<TTabraQuery> Open(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

// Panel 0 of the status bar shows the walk; a bar without panels has nowhere to show it.
void ShowStatus(TStatusBar* bar, const std::string& text) {
  if (bar != nullptr && bar->PanelCount() > 0) bar->SetPanelText(0, text);
}

// Takes the browse over for the walk (controls off, its row bookmarked) and puts the browse,
// gauge and status bar back however the walk ends. Every step of the restore runs even when an
// earlier one fails; leaving normally the first such failure passes on, leaving by an error the
// walk's own error is the one the caller sees.
class TWalkRestore {
 public:
  TWalkRestore(TDataSet& browse, TStatusBar* bar, TProgressBar* gauge, bool show)
      : browse_(browse), bar_(bar), gauge_(gauge), show_(show), mark_(browse.GetBookmark()) {
    // Paired with the EnableControls in Restore. There is no destructor to do it, so whoever
    // creates this object must make sure Restore runs once.
    browse_.DisableControls();
  }
  // A copy could lead to a second Restore, and so to one EnableControls more than there were
  // DisableControls.
  TWalkRestore(const TWalkRestore&) = delete;
  TWalkRestore& operator=(const TWalkRestore&) = delete;

  void Restore() {
    TFirstError errors;
    if (show_) errors.Run([&] { ShowStatus(bar_, ""); });
    if (gauge_ != nullptr) {
      errors.Run([&] {
        gauge_->SetPosition(0);
        gauge_->SetRange(0, 100);
      });
    }
    // A verdict whose showing failed half-way is dropped from the row; the stored one stays.
    errors.Run([&] {
      // Done before the jump to the bookmark, so that the browse does not leave a row with a
      // half-made edit pending.
      if (browse_.State() == dsEdit) browse_.Cancel();
    });
    // The walk may end with the browse closed or the marked row gone; the browse then stays where
    // it is.
    errors.Run([&] {
      if (browse_.Active() && browse_.BookmarkValid(mark_)) browse_.GotoBookmark(mark_);
    });
    // Comes after the repositioning, so attached controls wake up on the row the user left and not
    // on the walk's last one.
    errors.Run([&] { browse_.EnableControls(); });
    errors.Rethrow();
  }

 private:
  TDataSet& browse_;
  TStatusBar* bar_;
  TProgressBar* gauge_;
  bool show_;
  TBookmark mark_;
};

// One instance serves the whole walk. Only the expense flag lasts from row to row; the sums belong
// to the transaction being checked and are restarted for each one.
class TGlValidator {
 public:
  explicit TGlValidator(bool expense) : expense_(expense) {}
  // Checks the transaction the browse stands on; adds its errors.
  void Check(TDataSet& row, int32_t& errors);

 private:
  std::string HeaderMessage(const TDataSet& row) const;
  // The line's message ('' when it passed); the sums grow by the line.
  std::string LineMessage(const TDataSet& row, const TDataSet& line);

  // Chooses the table pair: expay with expay2 when true, gltran with gltran2 when false.
  bool expense_;
  // The first pair includes GST and is what the header amount and the balance test use. The plain
  // pair leaves GST out and only decides whether a control account line needs its applications
  // checked.
  Currency debits_, credits_, plainDebits_, plainCredits_;
};

// The first test that fails gives the message, so the order of the tests decides what the user
// sees. Empty means the header passed; an amount of zero is accepted.
std::string TGlValidator::HeaderMessage(const TDataSet& row) const {
  if (F(row, "trandate").IsNull()) return "Date is blank";
  const std::string tranno = Trim(F(row, "tranno").AsString());
  // An expense payment gets its number only when it is paid; a browse without the flag holds
  // rows that were never given one.
  const TField* assigned = row.FindField("trannoassigned");
  const bool numberRequired = !expense_ || (assigned != nullptr && assigned->AsBoolean());
  if (numberRequired && tranno.empty()) return "Transaction number is blank";
  if (!tranno.empty()) {
    auto count = Open(std::string("select count(tranno) as nCount from ") +
                          (expense_ ? "expay" : "gltran") + " where tranno=:cTranno ",
                      {{"cTranno", Variant(F(row, "tranno").AsString())}});
    // The row being checked is itself in the table and counted, so one hit is normal and a
    // duplicate starts at two.
    if (count->FieldByName("nCount")->AsInteger() > 1) return "Duplicate transaction number found";
  }
  if (Trim(F(row, "desc").AsString()).empty()) return "Description is blank";
  if (Money(row, "amt") < Currency{}) return "Amount is negative";
  return {};
}

// The sums grow before any test, so they include the line whatever its verdict. After that the
// first fault found is returned.
std::string TGlValidator::LineMessage(const TDataSet& row, const TDataSet& line) {
  const Currency debit = Money(line, "debit"), credit = Money(line, "credit");
  const Currency taxdebit = Money(line, "taxdebit"), taxcredit = Money(line, "taxcredit");
  // The amounts decide the side, and isdebit is asked only when both are zero. Debit 0 with credit
  // 50 is a credit line; a line carrying nothing but GST has 0 and 0 and takes its side from
  // isdebit.
  const bool debitSide = debit > Currency{}                               ? true
                         : debit != Currency{} || credit != Currency{}  ? false
                                                                         : F(line, "isdebit").AsBoolean();
  // A line keeps its GST in taxdebit whichever its side (the entry form leaves taxcredit at 0),
  // so that GST counts with the line's own side.
  debits_ += debit + (debitSide ? taxdebit : Currency{});
  // With taxdebit 10, a debit line of 100 adds 110 to debits_, and a credit line of 100 adds 110
  // to credits_.
  credits_ += credit + (debitSide ? Currency{} : taxdebit);
  plainDebits_ += debit;
  plainCredits_ += credit;

  const int32_t gl = Int(line, "glrecno");
  if (gl < 1) return "GL code is not present";
  if (GetCodeOfRecord(gl, "glac").empty()) return "GL code is not valid";
  if (debit != Currency{} && credit != Currency{}) return "Both debit and credit fields contain amounts";
  if (debit < Currency{}) return "Debit field is negative";
  if (credit < Currency{}) return "Credit field is negative";
  if (taxdebit != Currency{} && taxcredit != Currency{}) {
    return "Both tax debit and tax credit fields contain amounts";
  }
  if (taxdebit < Currency{}) return "Tax debit field is negative";
  if (taxcredit < Currency{}) return "Tax credit field is negative";
  const int32_t tax = Int(line, "taxrecno");
  if ((taxdebit > Currency{} || taxcredit > Currency{}) && tax < 1) {
    return "Tax code is blank while GST amount is not zero";
  }
  // A tax code of 0 is allowed when the line has no GST, so only a code that is present is looked
  // up.
  if (tax > 0 && Open("select code from taxcode where record=:n", {{"n", Variant(tax)}})->Eof()) {
    return "Tax code is not valid";
  }

  auto glac = Open("select gltype from glac where record=:n", {{"n", Variant(gl)}});
  const std::string type = glac->Eof() ? std::string() : Trim(glac->FieldByName("gltype")->AsString());
  // The empty type has to be ruled out first, because find reports an empty string at position 0
  // and would take it for a match. The plain sums are running totals up to and including this
  // line.
  if (type.empty() || std::string_view("DL_CL").find(type) == std::string_view::npos ||
      (plainDebits_ <= Currency{} && plainCredits_ <= Currency{})) {
    return {};
  }
  // The net leaves GST out and loses its sign: debit 0 and credit 250 give 250.00, the form the
  // applications are compared in.
  return GlLineApplicationsFault(Int(row, "record"), Int(line, "record"), type, Abs(Round2(debit - credit)),
                                 expense_ ? "expay" : "gltran", F(row, "tranno").AsString());
}

void TGlValidator::Check(TDataSet& row, int32_t& errors) {
  debits_ = credits_ = plainDebits_ = plainCredits_ = Currency{};
  const int32_t record = Int(row, "record");
  std::string message = HeaderMessage(row);
  // A header fault skips the lines altogether, so they keep the messages of an earlier run.
  bool failed = !message.empty();
  if (!failed) {
    // A payment's lines carry no GST columns: they read as 0 there.
    auto lines = Open(expense_ ? "select a.*, 0.00 as taxdebit, 0.00 as taxcredit, 0 as taxrecno, False as isdebit "
                                 "from expay2 a where a.gltranrecno=:n"
                               : "select * from gltran2 where gltranrecno=:n",
                      {{"n", Variant(record)}});
    if (lines->Eof()) {
      message = "No details found";
      failed = true;
    }
    bool lastFailed = false;
    for (; !lines->Eof(); lines->Next()) {
      const std::string lineMessage = LineMessage(row, *lines);
      lastFailed = !lineMessage.empty();
      if (lastFailed) {
        // Each failed line counts once and the failed transaction once more below: two bad lines
        // add 3 to the caller's total.
        ++errors;
        failed = true;
        message = "One or more errors in details encountered";
      }
      RunSql3(std::string("update ") + (expense_ ? "expay2" : "gltran2") + " set valerror=:cMsg where record=:nRecord",
              {{"cMsg", Variant(lineMessage)},
               {"nRecord", Variant(lines->FieldByName("record")->AsInteger())}});
    }
    if (lastFailed) message = "Errors found in body section";
  }
  if (failed) {
    ++errors;
  } else if (Round2(Money(row, "amt")) != Round2(debits_)) {
    message = "Header and detail amounts do not match";
    ++errors;
  } else if (Round2(credits_) != Round2(debits_)) {
    message = "Debits and credits do not match";
    ++errors;
  }
  RunSql3(std::string("update ") + (expense_ ? "expay" : "gltran") + " set valerror=:cMsg where record=:nRecord",
          {{"cMsg", Variant(message)}, {"nRecord", Variant(record)}});
  SetVerdictInRow(row, message);
  // Works from the same message as the row, so the header update and this entry agree.
  if (failed) {
    RunSql3("insert into valerror (trantype, tranrecno, ref, errmsg) values (:cTrantype, :nRecord, "
            ":cRef, :cMsg)",
            {{"cTrantype", Variant(expense_ ? "EXPAY" : "GLTRAN")},
             {"nRecord", Variant(record)}, {"cRef", Variant(F(row, "tranno").AsString())},
             {"cMsg", Variant(message)}});
  }
}

}  // namespace

int32_t ValidateGlTransaction(TDataSet& browse, TStatusBar* statusBar, TProgressBar* gauge,
                              bool showProgress, const std::string& kind) {
  std::unique_ptr<TCursorGuard> hourglass;
  // Declared before the walk's restore, so the hourglass goes away only after the browse is back
  // in place.
  if (showProgress) hourglass = std::make_unique<TCursorGuard>();
  TWalkRestore walk(browse, statusBar, gauge, showProgress);
  auto restore = ScopeExit([&] { walk.Restore(); });
  if (showProgress) ShowStatus(statusBar, "Validating...");
  if (gauge != nullptr) gauge->SetRange(0, browse.RecordCount());
  // Only the exact text "expay" selects expense payments; any other kind is checked as a GL
  // transaction.
  TGlValidator validator(kind == "expay");
  int32_t errors = 0;
  int64_t ordinal = 0;
  for (browse.First(); !browse.Eof(); browse.Next()) {
    // The gauge moves before the cancelled test, since its range counts the skipped rows too.
    if (gauge != nullptr) gauge->SetPosition(++ordinal);
    if (F(browse, "cancelled").AsBoolean()) continue;
    validator.Check(browse, errors);
  }
  if (showProgress) ShowStatus(statusBar, "Completed");
  if (gauge != nullptr) gauge->SetPosition(gauge->Max());
  return errors;
}

int32_t ValidateGlTransaction(TStatusBar* statusBar, TProgressBar* gauge, bool showProgress,
                              const std::string& kind) {
  TTabraQuery* browse = FindSharedQuery("qryGltran");
  if (browse == nullptr) throw std::logic_error("The GL transaction browse query is not there");
  return ValidateGlTransaction(*browse, statusBar, gauge, showProgress, kind);
}

namespace {

// The data module's asset table, through which the balances are recomputed.
TtblAsset& AssetTable() {
  if (dtaMod == nullptr) throw std::logic_error("The asset table of the data module is not there");
  return dtaMod->tblAsset;
}

// Asset balances follow the asset ledger's GL rows; an asset the reversal removed (one the
// transaction itself created) has none left to keep.
void RecalcAssets(const std::vector<int32_t>& assets) {
  // Returning here spares a transaction without assets the need for a data module.
  if (assets.empty()) return;
  TtblAsset& table = AssetTable();
  const bool wasOpen = table.Active();
  if (!wasOpen) table.Open();
  // The table is shared, so it is closed again only if it was opened here, also when a
  // recomputation throws.
  auto close = ScopeExit([&] {
    if (!wasOpen) table.Close();
  });
  auto rows = NewQuery();
  SetQuerySql(*rows,
              "select b.code, a.trandate, a.debit from aledger a left join atrntype b on "
              "(a.fatrnrecno=b.record) where a.farecno=:nFarecno and a.trantype='GLTRAN' ");
  for (int32_t asset : assets) {
    // The call is given no asset number, so the shared table must already stand on the asset. The
    // query goes along unopened, with :nFarecno still to be set.
    if (table.Locate("record", Variant(asset), {})) RecalcAssetBalances(*rows);
  }
}

void CancelInTransaction(int32_t n, bool gl) {
  const std::string lineTable = gl ? "gltran2" : "expay2";
  auto lines = Open("select * from " + lineTable + " where gltranrecno=:nTranrecno; ",
                    {{"nTranrecno", Variant(n)}});
  std::vector<int32_t> assets;
  for (; !lines->Eof(); lines->Next()) {
    UnpostGeneralLedger(gl ? "GLTRAN" : "EXPAY", n, false);
    if (!gl) continue;
    const int32_t fa = lines->FieldByName("farecno")->AsInteger();
    // Lines naming assets 7, 7 and 9 give the list 7, 9, so an asset is recomputed once; 0 means
    // the line has no asset.
    if (fa > 0 && assets.size() < 99 && std::find(assets.begin(), assets.end(), fa) == assets.end()) {
      assets.push_back(fa);
    }
  }
  const TSqlArgs record{{"nRecord", Variant(n)}};
  if (gl) {
    // Must come before RecalcAssets, whose query reads these debit values; the other way round the
    // balances would still contain the cancelled amounts.
    RunSql3("update aledger set debit=0.00 where tranrecno=:nRecord and trantype='GLTRAN' ", record);
    RecalcAssets(assets);
    RunSql3("update arledger set debit=0.00 where tranrecno=:nRecord and trantype='GLTRAN'", record);
    RunSql3("update apledger set debit=0.00 where tranrecno=:nRecord and trantype='GLTRAN'", record);
    // The applications tell which invoices to recompute. The ledger rows above are already zero by
    // then, and arpgl itself is cleared only after the loop.
    auto apps = Open("select * from arpgl where gltranrecno=:nRecord ", record);
    for (; !apps->Eof(); apps->Next()) {
      RecalcInvoiceLeft(apps->FieldByName("arprecno")->AsInteger(),
                        apps->FieldByName("invref")->AsString(),
                        apps->FieldByName("debtor")->AsBoolean() ? "ar" : "ap");
    }
    RunSql3("update arpgl set amt=0.00 where gltranrecno=:nRecord ", record);
  }
  RunSql3("update " + lineTable + " set debit=0.00, credit=0.00" +
              (gl ? ", taxrecno=0, taxdebit=0.00" : "") + " where gltranrecno=:nRecord; ",
          record);
  // The row is kept, not deleted; the cancelled flag makes the validation walk pass over it.
  RunSql3(std::string("update ") + (gl ? "gltran" : "expay") +
              " set amt=0.00, cancelled=True, locked=True where record=:nRecord ",
          record);
}

}  // namespace

void CancelGlTransaction(TDataSet& header, bool gl) {
  TCursorGuard hourglass;
  const int32_t n = Int(header, "record");
  // Names the tables the cancel works on. A new table written in CancelInTransaction belongs here
  // as well.
  static const std::vector<std::string> kGlTables = {
      "gltran", "gltran2", "gledger", "arledger", "apledger", "aledger", "asset", "arpgl"};
  static const std::vector<std::string> kExpayTables = {"expay", "expay2", "gledger"};
  // A cancel rolled back leaves the asset rows as they were; an asset table the caller keeps
  // open must not go on showing the balances recomputed inside the transaction.
  auto reread = ScopeFail([] {
    if (dtaMod != nullptr && dtaMod->tblAsset.Active()) dtaMod->tblAsset.Refresh();
  });
  InCompanyTransaction(gl ? kGlTables : kExpayTables, [&] { CancelInTransaction(n, gl); });
  // Reached only when the transaction went through, so the reread is left for the failing case.
  reread.Dismiss();
}

// Expects net as an absolute amount rounded to two decimals. Returns the first fault, or an empty
// string when every application of the line agrees.
std::string GlLineApplicationsFault(int32_t record, int32_t lineRecord, const std::string& type,
                                    const Currency& net, const std::string& label, const std::string& tranno) {
  auto apps = Open("select * from arpgl where gltranrecno=:nGltranrecno and "
                   "gltranrecno2=:nGltranrecno2 ",
                   {{"nGltranrecno", Variant(record)}, {"nGltranrecno2", Variant(lineRecord)}});
  if (apps->Eof()) return "No invoice applications found for " + type + " account";
  for (; !apps->Eof(); apps->Next()) {
    const bool debtor = apps->FieldByName("debtor")->AsBoolean();
    if (Open(std::string("select arpname from ") + (debtor ? "ardata" : "apdata") +
                 " where record=:n",
             {{"n", Variant(apps->FieldByName("arprecno")->AsInteger())}})
            ->Eof()) {
      return debtor ? "Debtor code not found" : "Creditor code not found";
    }
    // Sums the whole line in that ledger, not one invoice. A net of 300 applied as 100 and 200
    // gives 300 on both passes, so each application is held against the full net.
    auto applied = Open(std::string("select sum(debit) as debit from ") +
                            (debtor ? "arledger" : "apledger") +
                            " where trantype='GLTRAN' and tranrecno=:n and tranrecno2=:n2",
                        {{"n", Variant(record)}, {"n2", Variant(lineRecord)}});
    // A sum over no rows comes back as NULL and counts as zero, which then fails against any net
    // other than zero.
    const Currency sum = applied->Eof() || applied->FieldByName("debit")->IsNull()
                             ? Currency{}
                             : applied->FieldByName("debit")->AsCurrency();
    if (net != Abs(Round2(sum))) {
      const std::string message = "Invoice application(s) do not match";
      // Of the faults found here, only this one is also recorded as a validation error; the others
      // are just returned.
      AddValidationError(label, record, tranno, message);
      return message;
    }
  }
  return {};
}

}  // namespace tb
