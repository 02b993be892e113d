/*
 * Stores consignment documents and carries out lock, cancel and delete on them, keeping stock
 * movements and consignment balances in step. A save checks the quantities, takes back the
 * movements of the earlier version, rewrites header and lines, posts again and then recomputes the
 * balances of the consignments touched before or after. Commands follow the same pattern in
 * reverse, and the functions for refusal, question and failure texts describe them to the user.
 * Both writers run in one transaction over ConsignmentTables and read the current state again
 * inside it, because what a form checked earlier may be out of date.
 */
#include "stock/csnsave.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "app/forms/loadedrows.h"
#include "app/services/numbering.h"
#include "app/data/datasql.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "stock/stkobrules.h"

namespace tb::stock {

namespace {

// In SQL a sum over no rows is null, so null counts as zero, as does an empty result.
// CheckConsignmentBalances also fetches a plain quantity this way; an item missing from the
// consignment then has a quantity of zero and cannot be drawn on.
Currency SumOf(const std::string& sql, const TSqlArgs& args) {
  auto q = OpenDataQuery(sql, args);
  return q->Eof() || q->Fields()[0]->IsNull() ? Currency{} : q->Fields()[0]->AsCurrency();
}
std::string Money(Currency value) { return FormatFloat("#,0.00", value.ToExtended(), DefaultFormatSettings()); }
std::string Plural(int count) { return count == 1 ? "" : "s"; }

// The document's kind words: "Sales", "Receipts", "Returns" and "sale", "receipt", "return".
std::string KindWords(TConsignKind kind) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  return info.Sale ? "Sales" : info.Return ? "Returns" : "Receipts";
}

// The consignments the stored lines of a document name.
std::set<int32_t> NamedConsignments(const TConsignKindInfo& info, int32_t record) {
  std::set<int32_t> named;
  // This reads the stored lines, so it has to run before they are deleted, replaced or have their
  // csnrecno cleared. Afterwards nothing tells which consignments the document had drawn on.
  auto q = OpenDataQuery(std::string("select distinct csnrecno from ") + info.Lines + " where salerecno=:nRecord",
                  {{"nRecord", Variant(record)}});
  for (; !q->Eof(); q->Next()) named.insert(q->Fields()[0]->AsInteger());
  return named;
}

void RecomputeNamed(const TConsignKindInfo& info, const std::set<int32_t>& named) {
  // Call this after the lines have reached their final state, since the balances are to reflect
  // what is stored then. The set makes sure that a consignment named by several lines is
  // recomputed once.
  for (const int32_t c : named) RecomputeConsignmentBalances(info.Debtor, c);
}

// The sale and return tables of the side.
std::pair<const char*, const char*> SideTables(bool debtor) {
  // The order is sale table, then return table, and CheckConsignmentBalances unpacks the pair in
  // that order.
  return debtor ? std::pair{"csnsale2", "csnretn2"} : std::pair{"csncsal2", "csncret2"};
}

void InsertLine(TConsignKind kind, int32_t salerecno, TConsignLine& line) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  // Debtor line tables carry prices, tax and discounts, while creditor lines hold little more than
  // item, quantity and consignment. A column added to one side has to be handled in its own
  // branch. Country, currency and foreign amounts are stored as 0 for debtor lines.
  if (info.Debtor) {
    ExecDataSql(std::string("insert into ") + info.Lines +
             " (salerecno, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, discamt, discprct, "
             "cdiscamt, taxrecno, taxamt, total, remarks, cntryrecno, currecno, fxamtexgst, fxamtgst, csnrecno) "
             "values (:nSalerecno, :nGlrecno, :nStkrecno, :cMaindesc, :mAdddesc, :nQty, :nUnitp, :nGrossamt, "
             ":nDiscamt, :nDiscprct, :nCdiscamt, :nTaxrecno, :nTaxamt, :nTotal, :cRemarks, 0, 0, 0, 0, :nCsnrecno)",
         {{"nSalerecno", Variant(salerecno)},
          {"nGlrecno", Variant(line.Glrecno)},
          {"nStkrecno", Variant(line.Stkrecno)},
          {"cMaindesc", Variant(line.Maindesc)},
          SqlMemo("mAdddesc", line.Adddesc),
          {"nQty", Variant(line.Qty)},
          {"nUnitp", Variant(line.Unitp)},
          {"nGrossamt", Variant(line.Grossamt)},
          {"nDiscamt", Variant(line.Discamt)},
          {"nDiscprct", Variant(line.Discprct)},
          {"nCdiscamt", Variant(line.Cdiscamt)},
          {"nTaxrecno", Variant(line.Taxrecno)},
          {"nTaxamt", Variant(line.Taxamt)},
          {"nTotal", Variant(line.Total)},
          {"cRemarks", Variant(line.Remarks)},
          {"nCsnrecno", Variant(line.Csnrecno)}});
  } else {
    ExecDataSql(std::string("insert into ") + info.Lines +
             " (salerecno, stkrecno, maindesc, qty, csnrecno) values (:nSalerecno, :nStkrecno, :cMaindesc, "
             ":nQty, :nCsnrecno)",
         {{"nSalerecno", Variant(salerecno)},
          {"nStkrecno", Variant(line.Stkrecno)},
          {"cMaindesc", Variant(line.Maindesc)},
          {"nQty", Variant(line.Qty)},
          {"nCsnrecno", Variant(line.Csnrecno)}});
  }
  // The number has to be fetched right after the insert, before another row is added to this
  // table. Line and document numbers go back into the caller's line, so the working copy matches
  // the stored rows.
  line.Record = LastAutoIncRecord(info.Lines);
  line.Salerecno = salerecno;
}

bool NumberHeld(const TConsignKindInfo& info, const std::string& tranno, int32_t except) {
  // Numbers are compared without regard to case and across parties, so "rct-001" clashes with
  // "RCT-001". The document being changed is left out by its record; passing 0 leaves out nothing,
  // since the query already asks for records above 0.
  auto q = OpenDataQuery(std::string("select record from ") + info.Header +
                      " where upper(tranno)=:cTranno and record>0 and record<>:nRecord",
                  {{"cTranno", Variant(UpperCase(tranno))}, {"nRecord", Variant(except)}});
  return !q->Eof();
}

}  // namespace

std::vector<std::string> ConsignmentTables() {
  // SaveConsignmentDocument and RunConsignmentCommand both open their transaction with this list.
  // A table that either of them begins to write belongs here too: sales, for instance, is listed
  // for the update made when a creditor sale is cancelled or deleted.
  return {"consign", "consign2", "csnsale", "csnsale2", "csnretn", "csnretn2", "csncrct", "csncrct2", "csncsal",
          "csncsal2", "csncret", "csncret2", "stokmove", "stokdat", "userlog", "prefer", "sales"};
}

std::string BalanceErrorsMessage(int count) {
  return std::to_string(count) + " error" + Plural(count) + " encountered in the body details";
}

int CheckConsignmentBalances(TConsignKind kind, int32_t ownRecord, std::vector<TConsignLine>& lines) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  // Messages from an earlier check are cleared even for receipts, which then pass at once because
  // they draw on no consignment.
  for (TConsignLine& l : lines) l.Valerror.clear();
  if (kind == TConsignKind::CreditorReceipt) return 0;
  // Groups in the order of their first line.
  struct TGroup {
    int32_t Csn, Stk;
    std::string Desc;
    Currency Qty;
    size_t First;
  };
  // Lines that draw on the same consignment, item and description are added up first, as they
  // share one balance. With 10 delivered and 2 sold elsewhere, lines of 4 and 5 would each fit
  // alone, but together they make 9 + 2 = 11 and must be refused. Lines without a consignment are
  // left out.
  std::vector<TGroup> groups;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TConsignLine& l = lines[i];
    if (l.Csnrecno <= 0) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const TGroup& x) {
      return x.Csn == l.Csnrecno && x.Stk == l.Stkrecno && x.Desc == l.Maindesc;
    });
    if (g == groups.end()) {
      groups.push_back({l.Csnrecno, l.Stkrecno, l.Maindesc, l.Qty, i});
    } else {
      g->Qty = g->Qty + l.Qty;
    }
  }
  const auto [saleTable, retnTable] = SideTables(info.Debtor);
  int errors = 0;
  for (const TGroup& g : groups) {
    const TSqlArgs key = {{"nCsn", Variant(g.Csn)}, {"nStk", Variant(g.Stk)}};
    std::string error;
    auto locked = OpenDataQuery(std::string("select locked from ") + info.ConsHeader + " where record=:nCsn",
                         {{"nCsn", Variant(g.Csn)}});
    // A locked consignment is refused outright, whatever its balance, so the sums are not needed
    // in that case.
    if (!locked->Eof() && locked->Fields()[0]->AsBoolean()) {
      error = SConsignmentLocked;
    } else {
      // The document's stored lines are left out because the working copy in lines replaces them;
      // counting both would charge a changed document twice. For a new document ownRecord is not a
      // stored record, so nothing is left out.
      auto others = [&](const char* table) {
        // Only the document's own table leaves out its stored lines.
        if (std::string(table) != info.Lines)
          return SumOf(std::string("select sum(qty) from ") + table + " where csnrecno=:nCsn and stkrecno=:nStk", key);
        TSqlArgs own = key;
        own.emplace_back("nOwn", Variant(ownRecord));
        return SumOf(std::string("select sum(qty) from ") + table +
                         " where csnrecno=:nCsn and stkrecno=:nStk and salerecno<>:nOwn",
                     own);
      };
      const Currency s = others(saleTable), r = others(retnTable);
      const Currency d = SumOf(std::string("select qty from ") + info.ConsLines +
                                   " where salerecno=:nCsn and stkrecno=:nStk",
                               key);
      // With 10 delivered, 3 sold and 1 returned by other documents, a group of 7 needs 11 and
      // fails, and the message shows the 6.00 that could still be taken. Taking exactly 6 passes.
      if (d < g.Qty + s + r) error = SQtyExceedsBalance + Money(d - s - r);
    }
    if (!error.empty()) {
      // The message goes on the first line of the group, so the result counts groups in error and
      // not the lines in them.
      lines[g.First].Valerror = error;
      ++errors;
    }
  }
  return errors;
}

std::string NumberAssignedMessage(TConsignKind kind) {
  // Receipts need no wording of their own, because they keep the number that was typed in and
  // never draw one.
  return std::string("Consignment ") + (ConsignKindInfo(kind).Sale ? "sale" : "return") +
         " number assigned successfully";
}

TConsignSaveResult SaveConsignmentDocument(TConsignKind kind, TConsignHeader& header,
                                           std::vector<TConsignLine>& lines) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  if (lines.empty()) throw std::runtime_error(SNoBodyDetails);
  // A record of 0 or less means a new document. New sales and returns draw their number, while
  // receipts and changed documents keep the one in the header.
  const bool adding = header.Record <= 0;
  const bool draw = adding && kind != TConsignKind::CreditorReceipt;
  TConsignSaveResult result;
  std::string tranno = header.Tranno;
  InCompanyTransaction(ConsignmentTables(), [&] {
    // Checked again here: a sale or return another workstation saved since the form's check
    // counts now, and nobody else writes these tables until this transaction ends.
    const int errors = CheckConsignmentBalances(kind, header.Record, lines);
    // The exception leaves before anything is written. The messages stay in the caller's lines,
    // where the form can show them.
    if (errors > 0) throw EConsignBalance(errors);
    std::set<int32_t> named;
    if (!adding) {
      // The consignments of the old version are kept and those of the new lines are added later.
      // If a line moves from consignment 7 to 9, both have to be recomputed, or 7 would still
      // count the quantity as gone. The movements are taken back while the old lines still exist.
      named = NamedConsignments(info, header.Record);
      UnpostConsignmentMovements(kind, header.Record);
    }
    if (draw) {
      // Drawing goes on until the number is free, since someone may have given a later document
      // that number by hand.
      do {
        tranno = NextDocumentNumber(info.NumberKind);
      } while (NumberHeld(info, tranno, 0));
    } else if (Trim(tranno).empty() || NumberHeld(info, tranno, header.Record)) {
      throw std::runtime_error(Trim(tranno).empty() ? SFieldBlank : SDuplicateTranno);
    }
    WriteUserLog(std::string(adding ? "Add" : "Change") + " Consignment " + KindWords(kind),
                 adding ? "ADD" : "CHANGE", tranno);
    const TSqlArgs values = {{"nArprecno", Variant(header.Arprecno)},
                             {"dDate", Variant::FromDate(header.Date)},
                             {"cTranno", Variant(tranno)},
                             SqlMemo("mRemarks", header.Remarks)};
    int32_t record = header.Record;
    if (adding) {
      ExecDataSql(std::string("insert into ") + info.Header +
               " (arprecno, date, tranno, remarks) values (:nArprecno, :dDate, :cTranno, :mRemarks)",
           values);
      record = LastAutoIncRecord(info.Header);
    } else {
      TSqlArgs args = values;
      args.emplace_back("nRecord", Variant(record));
      ExecDataSql(std::string("update ") + info.Header +
               " set arprecno=:nArprecno, date=:dDate, tranno=:cTranno, remarks=:mRemarks where record=:nRecord",
           args);
      // Lines are not updated one by one; the old set goes and the working copy is inserted
      // afresh. The record numbers of lines therefore change with each save and must not be kept
      // elsewhere.
      ExecDataSql(std::string("delete from ") + info.Lines + " where salerecno=:nRecord", {{"nRecord", Variant(record)}});
    }
    for (TConsignLine& l : lines) {
      InsertLine(kind, record, l);
      if (l.Csnrecno > 0) named.insert(l.Csnrecno);
    }
    // Posting comes after all the lines are inserted, as it is given just the kind and the record
    // and has to find the document in the tables.
    PostConsignmentMovements(kind, record);
    if (kind == TConsignKind::CreditorReceipt) named.insert(record);  // its own lines' balances
    RecomputeNamed(info, named);
    result.Record = record;
  });
  // The caller's header is touched only once the transaction has gone through. If it throws, the
  // header keeps its old record and number, and a further attempt is still treated as an addition.
  header.Record = result.Record;
  header.Tranno = tranno;
  result.NumberDrawn = draw;
  return result;
}

TConsignState ReadConsignmentState(TConsignKind kind, int32_t record) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  // The invoice columns are asked for on debtor sales alone, because naming them for the other
  // headers could make the query fail. For other kinds the invoice fields keep their initial
  // values.
  const bool invoiced = kind == TConsignKind::DebtorSale;
  auto q = OpenDataQuery(std::string("select locked, cancelled, tranno") + (invoiced ? ", invno, invrecno" : "") +
                      " from " + info.Header + " where record=:nRecord",
                  {{"nRecord", Variant(record)}});
  TConsignState s;
  // A missing document comes back with Found not set, and callers have to test that before they
  // use the other fields.
  if (q->Eof()) return s;
  s.Found = true;
  s.Locked = q->FieldByName("locked")->AsBoolean();
  s.Cancelled = q->FieldByName("cancelled")->AsBoolean();
  s.Tranno = q->FieldByName("tranno")->AsString();
  if (invoiced) {
    s.Invno = q->FieldByName("invno")->AsString();
    s.Invrecno = q->FieldByName("invrecno")->AsInteger();
  }
  return s;
}

namespace {
std::string CommandWord(TConsignCommand command, const TConsignState& s) {
  // Lock is not catered for and would be worded as a cancellation, so callers deal with it before
  // coming here. The word depends on the state before the command: a cancelled document is about
  // to be "un-cancelled".
  if (command == TConsignCommand::Delete) return "deleted";
  return s.Cancelled ? "un-cancelled" : "cancelled";
}
}  // namespace

std::string ConsignmentCommandRefusal(TConsignKind kind, TConsignCommand command, int32_t record) {
  // Locking is never refused, since it is also the way to unlock. An empty answer for a missing
  // document does not mean that the command will work; RunConsignmentCommand looks at Found
  // itself.
  if (command == TConsignCommand::Lock) return "";
  const TConsignState s = ReadConsignmentState(kind, record);
  if (!s.Found) return "";
  if (s.Locked) return "Locked transactions cannot be " + CommandWord(command, s);
  if (kind == TConsignKind::CreditorSale && command == TConsignCommand::Cancel && Trim(s.Tranno).empty())
    return "Unassigned creditor's consignment sales can only be deleted";
  if (kind == TConsignKind::CreditorReceipt && CheckInUse(record, "csncrct"))
    return "This transaction cannot be " + CommandWord(command, s) + " because it being used";
  // An invoiced sale that was unlocked: its invoice still stands, so its quantity must keep
  // counting as sold.
  if (kind == TConsignKind::DebtorSale && s.Invrecno > 0)
    return SInvoicedSaleRefused + Trim(s.Invno) + " and cannot be " + CommandWord(command, s);
  return "";
}

std::string ConsignmentCommandQuestion(TConsignKind kind, TConsignCommand command, const TConsignState& s) {
  switch (command) {
    case TConsignCommand::Delete: {
      // The warning about a gap is left out where deleting makes none: receipt numbers are typed
      // in rather than drawn, and a creditor sale with a blank number has not used one yet.
      const bool running =
          kind != TConsignKind::CreditorReceipt && !(kind == TConsignKind::CreditorSale && Trim(s.Tranno).empty());
      return std::string("Are you sure you want to DELETE this transaction?") +
             (running ? "\r\nThe transaction numbers will not be running!" : "");
    }
    // The state passed in is the one before the command, so a cancelled document is asked about
    // with "UN-CANCEL" and a locked one with "UNLOCK".
    case TConsignCommand::Cancel:
      return std::string("Are you sure you want to ") + (s.Cancelled ? "UN-" : "") + "CANCEL this transaction?";
    case TConsignCommand::Lock:
      return std::string("Are you sure you want to ") + (s.Locked ? "UN" : "") + "LOCK this transaction?";
  }
  return "";
}

std::string ConsignmentCommandFailure(TConsignCommand command, const TConsignState& s) {
  // Lock is worded here because CommandWord knows just deletion and cancellation.
  if (command == TConsignCommand::Lock)
    return std::string("This transaction could not be ") + (s.Locked ? "un" : "") +
           "locked at this time. Please try again later.";
  return "This transaction could not be " + CommandWord(command, s) + " at this time. Please try again later.";
}

void RunConsignmentCommand(TConsignKind kind, TConsignCommand command, int32_t record, const std::string& caption,
                           const TConsignState* asked) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  InCompanyTransaction(ConsignmentTables(), [&] {
    // The state is read again inside the transaction and compared with what the user was asked
    // about. Lock and Cancel are toggles, so if another workstation has already locked the
    // document, carrying on would unlock it instead. Passing null for asked skips the comparison.
    const TConsignState s = ReadConsignmentState(kind, record);
    if (asked != nullptr) {
      if (!s.Found) throw EChangedElsewhere(true);
      if ((command == TConsignCommand::Lock && s.Locked != asked->Locked) ||
          (command == TConsignCommand::Cancel && s.Cancelled != asked->Cancelled))
        throw EChangedElsewhere(false);
    }
    // Without a state to compare, a document that is gone is passed over silently, with no log
    // entry.
    if (!s.Found) return;
    const TSqlArgs rec = {{"nRecord", Variant(record)}};
    if (command == TConsignCommand::Lock) {
      // Locking changes a flag and nothing else, so it returns before the refusal test, the
      // movements and the balances. Having the refusal test come first for this command would
      // serve no purpose, as it lets Lock through.
      ExecDataSql(std::string("update ") + info.Header + " set locked=:lLocked where record=:nRecord",
           {{"lLocked", Variant(!s.Locked)}, {"nRecord", Variant(record)}});
      WriteUserLog(caption + ": " + (s.Locked ? "Unlock" : "Lock") + " Transaction", s.Locked ? "UNLOCK" : "LOCK",
                   s.Tranno);
      return;
    }
    // Refused commands never reach the tables, whatever the caller asked before.
    const std::string refusal = ConsignmentCommandRefusal(kind, command, record);
    if (!refusal.empty()) throw std::runtime_error(refusal);
    // The consignments have to be noted now, because the statements below delete the lines or, for
    // most kinds, clear their csnrecno.
    const std::set<int32_t> named = NamedConsignments(info, record);
    const bool deleting = command == TConsignCommand::Delete;
    // Removing a cancellation skips this step, since the movements were taken back when the
    // document was cancelled. The sales are released here, before the lines are changed, because
    // the subquery finds them through the invrecno that is about to be cleared or deleted.
    if (deleting || !s.Cancelled) {
      UnpostConsignmentMovements(kind, record);
      if (kind == TConsignKind::CreditorSale && !Trim(s.Tranno).empty())
        ExecDataSql("update sales set csncproc=False where record in (select invrecno from csncsal2 where "
             "salerecno=:nRecord)",
             rec);
    }
    if (deleting) {
      // Lines go first, while the header they belong to still exists.
      ExecDataSql(std::string("delete from ") + info.Lines + " where salerecno=:nRecord", rec);
      ExecDataSql(std::string("delete from ") + info.Header + " where record=:nRecord", rec);
    } else {
      // Each kind clears the columns that its own tables have; a column named for the wrong kind
      // would make the statement fail. Receipts have their sold and returned totals reset, and
      // debtor sales also lose the reference to their invoice.
      std::string lineExtra, headerExtra;
      if (info.Debtor) {
        lineExtra = ", glrecno=0, unitp=0.00, grossamt=0.00, discamt=0.00, discprct=0.00, cdiscamt=0.00, "
                    "taxrecno=0, taxamt=0.00, total=0.00, csnrecno=0";
        if (kind == TConsignKind::DebtorSale) headerExtra = ", invno='', invrecno=0";
      } else if (kind == TConsignKind::CreditorReceipt) {
        lineExtra = ", qtysold=0.00, qtyretn=0.00";
      } else if (kind == TConsignKind::CreditorSale) {
        lineExtra = ", csnrecno=0, invno='', invrecno=0";
      } else {
        lineExtra = ", csnrecno=0";
      }
      // Cancelling wipes the quantities for good. Removing the cancellation runs the same
      // statement and brings nothing back, so the lines have to be entered again.
      ExecDataSql(std::string("update ") + info.Lines + " set qty=0.00" + lineExtra + " where salerecno=:nRecord", rec);
      // The document ends up locked after both directions of the toggle. As locked documents are
      // refused, a cancelled one has to be unlocked before its cancellation can be removed.
      ExecDataSql(std::string("update ") + info.Header + " set cancelled=:lCancelled, locked=True" + headerExtra +
               " where record=:nRecord",
           {{"lCancelled", Variant(!s.Cancelled)}, {"nRecord", Variant(record)}});
    }
    // The lines no longer count by now, so the quantities they had taken become available on their
    // consignments again.
    RecomputeNamed(info, named);
    // The state was read before the update, so s.Cancelled being true means that the cancellation
    // has just been removed.
    const std::string what = deleting ? "Delete" : s.Cancelled ? "Remove Cancellation" : "Cancel";
    WriteUserLog(caption + ": " + what, deleting ? "DELETE" : s.Cancelled ? "UNCANCEL" : "CANCEL", s.Tranno);
  });
}

}  // namespace tb::stock
