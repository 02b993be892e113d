/*
 * Clears and rewrites the opening rows of three ledgers, then repairs the outstanding amounts that
 * the change has put out of step. The GL goes first, then debtors, then creditors, and each ledger
 * loses its old opening rows before the new ones are posted. The recalculation is a separate last
 * pass because it compares sums over the finished party ledgers. Progress text and counts go out
 * through two callbacks that every phase shares.
 */
#include "ledger/globsave.h"

#include "app/helpers/rounding.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/ledgerrows.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/data/settings.h"
#include "platform/db/field.h"

namespace tb::ledger {

namespace {

// Either callback may be empty, and calling an empty std::function throws, so both helpers test
// before they call.
void Say(const TOpeningProgress& p, const std::string& text) {
  if (p.Status) p.Status(text);
}
void Step(const TOpeningProgress& p, int64_t done, int64_t total) {
  if (p.Gauge) p.Gauge(done, total);
}

void WriteGl(const TOpeningBalances& b, const TOpeningProgress& p) {
  Say(p, "Updating previous GL opening balances...");
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select * from gledger where ob ");
    q->Open();
    const int64_t total = q->RecordCount();
    int64_t done = 0;
    for (; !q->Eof(); q->Next()) {
      // Must run before the delete below, which removes the rows that supply the account, date and
      // net amount. A row with debit 700 and credit 0 passes 700, and one with credit 700 passes
      // -700.
      AfterLedgerPosting(q->FieldByName("glrecno")->AsInteger(), true, q->FieldByName("trandate")->AsDateTime(),
                         q->FieldByName("debit")->AsCurrency() - q->FieldByName("credit")->AsCurrency());
      // The count is raised before the call, so the gauge starts at 1 and ends on the last row; an
      // empty set makes no call.
      Step(p, ++done, total);
    }
    q->Close();
  }
  Say(p, "Removing previous GL opening balances...");
  RunSql("delete from gledger where ob ");
  Say(p, "Saving GL opening balance changes...");
  const int64_t total = static_cast<int64_t>(b.Gl.size());
  int64_t done = 0;
  for (const TGlOpeningLine& line : b.Gl) {
    TGlRow row;
    row.Account = line.Account;
    row.Date = b.Date;
    row.Number = line.Tranno;
    row.AddRef = line.AddRef;
    row.ShortDesc = line.ShortDesc;
    row.Desc = line.Desc;
    row.Debit = line.Debit;
    row.Credit = line.Credit;
    row.Trantype = "GLOB";
    row.Tranrecno = -1;
    row.Tranrecno2 = -1;
    row.Opening = true;
    row.Batch = 0;
    row.User = CurrentUserRecord;
    PostGlRow(row);
    Step(p, ++done, total);
  }
  WriteUserLog(b.Caption, "UPDATE", "");
}

void WriteSide(TPartySide side, const std::vector<TPartyOpeningLine>& lines, const TOpeningProgress& p) {
  const bool debtors = side == TPartySide::Debtors;
  const std::string tag = debtors ? "DL" : "CL";
  Say(p, "Removing previous " + tag + " opening balances...");
  RunSql(debtors ? "delete from arledger where ob " : "delete from apledger where ob ");
  Say(p, "Saving " + tag + " opening balance changes...");
  // An empty side still loses its old opening rows above, but gets no user-log row. WriteGl
  // differs: it logs even when it has no lines.
  if (lines.empty()) return;
  const int64_t total = static_cast<int64_t>(lines.size());
  int64_t done = 0;
  for (const TPartyOpeningLine& line : lines) {
    TPartyRow row;
    row.Side = side;
    row.Party = line.Party;
    row.Date = line.Date;
    row.InvoiceRef = line.InvoiceRef;
    row.Ref = line.Ref;
    row.CheckOffRef = line.CheckOffRef;
    row.Debit = line.Debit;
    row.TaxDebit = line.TaxDebit;
    row.Trantype = "OB";
    row.Tranrecno = -1;
    row.Tranrecno2 = -1;
    row.Opening = true;
    row.Batch = -1;
    PostPartyRow(row);
    Step(p, ++done, total);
  }
  WriteUserLog(debtors ? "Manage Debtors' Opening Balances" : "Manage Creditors' Opening Balances", "OPENBAL", "");
}

// Every (party, invoice) of a side whose outstanding amount differs from its rows' sum.
void RecalcSide(TPartySide side, const TOpeningProgress& p) {
  const bool debtors = side == TPartySide::Debtors;
  Say(p, std::string("Performing balance updates for ") + (debtors ? "debtor" : "creditor") + "s'...");
  auto q = NewQuery();
  // There is no filter on ob, so later rows of the same invoice count too. An opening debit of
  // 3000 and a receipt of -100 give nDebit 2900, and the invoice is recomputed unless its left
  // values also add up to 2900.
  SetQuerySql(*q, std::string("select arprecno, invref, sum(debit) as nDebit, sum(\"left\") as nLeft from ") +
                      (debtors ? "arledger" : "apledger") + " group by arprecno, invref order by arprecno, invref ");
  q->Open();
  const int64_t total = q->RecordCount();
  int64_t done = 0;
  for (; !q->Eof(); q->Next()) {
    // The sums arrive as floating point, so both are rounded alike; otherwise binary noise alone
    // could make equal amounts differ and start a needless recalculation.
    if (RoundAmount(2, false, q->FieldByName("nDebit")->AsFloat()) !=
        RoundAmount(2, false, q->FieldByName("nLeft")->AsFloat()))
      RecalcInvoiceLeft(q->FieldByName("arprecno")->AsInteger(), q->FieldByName("invref")->AsString(),
                        debtors ? "ar" : "ap");
    Step(p, ++done, total);
  }
  q->Close();
}

}  // namespace

std::vector<std::string> PartyOpeningColumns() {
  return {"arprecno", "trandate", "invref", "ref", "ckoref", "debit", "taxdebit"};
}

// This is the table list given to SaveInTransaction; userlog belongs in it because WriteGl and
// WriteSide write log rows during the save.
std::vector<std::string> OpeningBalanceTables() { return {"gledger", "arledger", "apledger", "userlog"}; }

void WriteOpeningBalances(const TOpeningBalances& balances, const TOpeningProgress& progress) {
  WriteGl(balances, progress);
  WriteSide(TPartySide::Debtors, balances.Debtors, progress);
  WriteSide(TPartySide::Creditors, balances.Creditors, progress);
  // Needs the rows WriteSide has just posted: run earlier, it would compare sums that lack the new
  // opening items.
  RecalcSide(TPartySide::Debtors, progress);
  RecalcSide(TPartySide::Creditors, progress);
  Say(progress, "Completed");
}

}  // namespace tb::ledger
