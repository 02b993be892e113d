/*
 * Keeps the open-item rows of the two party ledgers and the remaining amount of each invoice
 * group. Posting inserts a row and reversing zeroes or deletes rows; both then hand the touched
 * groups to RecalcInvoiceLeft, which reads a group back, lets InvoiceLeftOf choose the carrying
 * row and writes `left` again. The rows must already be changed when the recomputation runs, since
 * it sums what the table holds.
 */
#include "app/posting/arappost.h"

#include <utility>

#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "app/posting/preparedsql.h"
#include "app/services/sqlrun.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// The two uses fall back differently: an unknown side such as "" is the creditors' ledger for a
// posting but the debtors' for a recomputation.
std::string LedgerOfSide(const std::string& side, bool postingSide) {
  // The posting names the debtors' side exactly; the recomputation names the creditors' exactly.
  if (postingSide) return side == "ar" ? "arledger" : "apledger";
  return side == "ap" ? "apledger" : "arledger";
}

}  // namespace

// One pass sums the group and remembers the first row overall, the first invoice row and the first
// row of the side's own sign. The pointers refer into rowsByDate, which stays unchanged while they
// are used.
TInvoiceLeft InvoiceLeftOf(const std::vector<TLedgerGroupRow>& rowsByDate, bool creditorsSide) {
  Currency sum;
  const TLedgerGroupRow* first = nullptr;
  const TLedgerGroupRow* invoice = nullptr;
  const TLedgerGroupRow* ofSign = nullptr;
  for (const TLedgerGroupRow& row : rowsByDate) {
    sum += row.Debit;
    if (first == nullptr) first = &row;
    const bool isInvoice = creditorsSide ? row.Trantype == "APINV"
                                         : row.Trantype.find("INV") != std::string::npos;
    // Only the type counts here, not the amount, so an invoice row that a reversal has zeroed
    // still carries what remains of its group.
    if (invoice == nullptr && isInvoice) invoice = &row;
    const bool hasSign = creditorsSide ? row.Debit < Currency{} : row.Debit > Currency{};
    if (ofSign == nullptr && hasSign) ofSign = &row;
  }
  TInvoiceLeft result;
  // Rounding serves only this test: 0.004 counts as settled and 0.005 does not, yet an open group
  // stores its unrounded sum.
  if (first == nullptr || RoundAmount(2, false, sum.ToDouble()) == 0.0) return result;
  const TLedgerGroupRow* holder = invoice != nullptr ? invoice : ofSign != nullptr ? ofSign : first;
  result.Record = holder->Record;
  result.Left = sum;
  return result;
}

void PostArApLedger(const TPostingArray& values) {
  CheckPostingArray(values, ararr::Count, "PostArApLedger");
  TCursorGuard hourglass;
  const std::string side = PostingText(values, ararr::Side);
  const std::string table = LedgerOfSide(side, true);
  TTabraQuery& q = PreparedSql("insert into " + table +
             " (arprecno, trandate, invref, ref, ckoref, discamt, debit, taxdebit, trantype, "
             "tranrecno, tranrecno2, userrecno, ob, batchrecno) values (:nArprecno, :dTrandate, "
             ":cInvref, :cRef, :cCkoref, :nDiscamt, :nDebit, :nTaxdebit, :cTrantype, :nTranrecno, "
             ":nTranrecno2, :nUserrecno, :lOb, :nBatchrecno) ");
  const int32_t party = PostingInt(values, ararr::Arprecno);
  const std::string invref = PostingText(values, ararr::Invref);
  q.ParamByName("nArprecno")->SetAsInteger(party);
  q.ParamByName("dTrandate")->SetAsDateTime(PostingDate(values, ararr::Trandate));
  q.ParamByName("cInvref")->SetAsString(invref);
  q.ParamByName("cRef")->SetAsString(PostingText(values, ararr::Ref));
  q.ParamByName("cCkoref")->SetAsString(PostingText(values, ararr::Ckoref));
  q.ParamByName("nDiscamt")->SetAsBCD(PostingMoney(values, ararr::Discamt));
  q.ParamByName("nDebit")->SetAsBCD(PostingMoney(values, ararr::Debit));
  q.ParamByName("nTaxdebit")->SetAsBCD(PostingMoney(values, ararr::Taxdebit));
  q.ParamByName("cTrantype")->SetAsString(PostingText(values, ararr::Trantype));
  q.ParamByName("nTranrecno")->SetAsInteger(PostingInt(values, ararr::Tranrecno));
  q.ParamByName("nTranrecno2")->SetAsInteger(PostingInt(values, ararr::Tranrecno2));
  q.ParamByName("nUserrecno")->SetAsInteger(CurrentUserRecord);
  q.ParamByName("lOb")->SetAsBoolean(PostingBool(values, ararr::Ob));
  q.ParamByName("nBatchrecno")->SetAsInteger(PostingInt(values, ararr::Batchrecno));
  q.ExecSQL();
  if (!SettingsBlock[slot::RebuildRunning].AsBoolean()) {
    // The side is derived from the table just written, not passed on as received: an unknown text
    // would otherwise post to apledger and recompute arledger.
    RecalcInvoiceLeft(party, invref, table == "arledger" ? "ar" : "ap");
  }
}

void RecalcInvoiceLeft(int32_t arprecno, const std::string& invref, const std::string& side) {
  const std::string table = LedgerOfSide(side, false);
  const std::string where = " where arprecno=:nArprecno and invref=:cInvref";
  const TSqlArgs args = {{"nArprecno", Variant(arprecno)}, {"cInvref", Variant(invref)}};
  // `record` comes last in the order so that no two rows tie and the same row is chosen on every
  // run.
  TTabraQuery& group = PreparedSql(
      "select record, trantype, debit, trandate, tranrecno from " + table + where +
          " order by trandate, trantype, tranrecno, record",
      args);
  group.Open();
  std::vector<TLedgerGroupRow> rows;
  for (; !group.Eof(); group.Next()) {
    rows.push_back({group.FieldByName("record")->AsInteger(),
                    group.FieldByName("trantype")->AsString(),
                    group.FieldByName("debit")->AsCurrency()});
  }
  group.Close();
  const TInvoiceLeft left = InvoiceLeftOf(rows, table == "apledger");
  // The whole group is cleared first because the carrying row can change. A debit note of 50.00
  // posted alone carries 50.00; once its invoice of -250.00 arrives, that row takes -200.00 and
  // the old 50.00 must go.
  PreparedSql("update " + table + " set \"left\"=0.00" + where, args).ExecSQL();
  // A settled group has no record and keeps the zeros just written.
  if (left.Record) {
    PreparedSql("update " + table + " set \"left\"=:nLeft where record=:nRecord",
                {{"nLeft", Variant(left.Left)}, {"nRecord", Variant(*left.Record)}})
        .ExecSQL();
  }
}

void UnpostArApLedger(const TPostingArray& values) {
  CheckPostingArray(values, 4, "UnpostArApLedger");
  const std::string trantype = PostingText(values, 0);
  const int32_t tranrecno = PostingInt(values, 1);
  const bool doDelete = PostingBool(values, 3);
  // The reversal array names no side, so the source type alone picks the ledger; a type not
  // listed, such as APDN, goes to the creditors'.
  const bool debtors = InNameList(trantype, "RT_ARINV_ARCN_ARDN_INV_WCINV");
  const std::string table = debtors ? "arledger" : "apledger";
  TCursorGuard hourglass;
  const std::string where = " where trantype=:cTrantype and tranrecno=:nTranrecno";
  const TSqlArgs args = {{"cTrantype", Variant(trantype)}, {"nTranrecno", Variant(tranrecno)}};
  // A copy of the touched groups, read before the rows change.
  TTabraQuery& rows = PreparedSql("select arprecno, invref from " + table + where, args);
  rows.Open();
  // A source with several rows on one invoice lists that group more than once; the repeated
  // recomputation gives the same result.
  std::vector<std::pair<int32_t, std::string>> groups;
  for (; !rows.Eof(); rows.Next()) {
    groups.emplace_back(rows.FieldByName("arprecno")->AsInteger(),
                        rows.FieldByName("invref")->AsString());
  }
  rows.Close();
  if (groups.empty()) return;
  if (doDelete) {
    PreparedSql("delete from " + table + where, args).ExecSQL();
  } else {
    // Zeroed rows keep their type and source record, so a later call with the delete flag still
    // finds them.
    PreparedSql("update " + table + " set debit=0.00, taxdebit=0.00, \"left\"=0.00" + where, args)
        .ExecSQL();
  }
  for (const auto& [party, invref] : groups) {
    RecalcInvoiceLeft(party, invref, debtors ? "ar" : "ap");
  }
}

}  // namespace tb
