/*
 * Builds the texts, parameters and row processing for printing vouchers and receipts, keeping no
 * state between calls. A run turns its inputs into a range and a type number, gets the statement
 * from VoucherSelectSql or ExpenseVoucherSelectSql, and binds it with VoucherSelectArgs. The
 * opened result then goes through FillVoucherWords, and VoucherTransactions collects the records
 * that MarkVouchersPrinted flags. The column names payamt, amtinwords and gltranrecno tie the two
 * halves together: renaming one in a selection breaks the functions that look it up by name.
 */
#include "ledger/pvrrules.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>

#include "app/data/dtatemp.h"
#include "app/helpers/amtwords.h"
#include "app/services/dslookup.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "reports/ledgerrep.h"
#include "reports/pdfqueue.h"

namespace tb::ledger {

namespace {

// Indexed by the numeric value of TVoucherKind, so the rows must stay in the enum's order: Journal
// is 2 and finds "JV". The last column does not follow that order (Journal has "4", Receipt "3"),
// so it cannot be derived from the index.
constexpr std::array<TVoucherKindInfo, 4> kKinds = {{{"PV", "repPvr.rtm", "PVR.PDF", "1"},
                                                     {"PC", "repPvr.rtm", "PCVR.PDF", "2"},
                                                     {"JV", "repJv.rtm", "JVR.PDF", "4"},
                                                     {"RT", "repRct.rtm", "RCT.PDF", "3"}}};

// The filter every kind shares: range, dates and type.
constexpr const char* kCommonFilter =
    "where (a.tranno between :cTranno1 and :cTranno2) and (a.trandate between :dDate1 and :dDate2) and "
    "(a.trantype=:cTrantype) ";
// Whoever adds this condition must also bind :nBatchrecno, which VoucherSelectArgs does under the
// same batchesOn flag.
constexpr const char* kBatchFilter = "and (a.batchrecno=:nBatchrecno) ";

// The party of the transaction's invoice application: the debtor's or the creditor's column.
std::string PartyColumn(const std::string& column) {
  // The aliases are fixed: a statement using this must join arpgl as c, ardata as e and apdata as
  // f.
  return "if(c.debtor, e." + column + ", f." + column + ") as " + column;
}

// Replaces `what` once in `text`; the query module's design text no longer holding it is a
// programming error.
void ReplaceOnce(std::string& text, const std::string& what, const std::string& with) {
  // Only the first occurrence is replaced, and the match is exact, down to the spaces around the
  // text.
  const size_t at = text.find(what);
  if (at == std::string::npos) throw std::logic_error("the voucher query text lacks \"" + what + "\"");
  text.replace(at, what.size(), with);
}

}  // namespace

// The checked at() throws std::out_of_range for a value outside the enum instead of reading past
// the table.
const TVoucherKindInfo& VoucherKindInfo(TVoucherKind kind) { return kKinds.at(static_cast<size_t>(kind)); }

// On false, `kind` keeps the value the caller gave it, so the result has to be tested first. The
// comparison is case-sensitive.
bool VoucherKindOfSrcDoc(const std::string& srcdoc, TVoucherKind& kind) {
  for (size_t i = 0; i < kKinds.size(); ++i) {
    if (srcdoc != kKinds[i].SrcDoc) continue;
    kind = static_cast<TVoucherKind>(i);
    return true;
  }
  return false;
}

std::string VoucherTemplate(TVoucherKind kind, bool debtorsOn, bool creditorsOn) {
  if (kind == TVoucherKind::Receipt && !debtorsOn && !creditorsOn) return "repRct2.rtm";
  return VoucherKindInfo(kind).Template;
}

std::string VoucherTypeNo(const std::string& srcdoc) {
  const std::string typeNo = SqlScalarString("select typeno from gltype where srcdoc=:cSrcdoc", "typeno", "Default",
                                             kDataDatabase, {{"cSrcdoc", Variant(srcdoc)}});
  return typeNo.empty() ? "z" : typeNo;
}

std::string VoucherTitleCode(const std::string& typeNo) {
  if (typeNo == "1") return "PC";
  if (typeNo == "2") return "PV";
  return "JV";
}

TVoucherRange VoucherRange(const std::string& start, const std::string& end, TDateTime date1, TDateTime date2) {
  TVoucherRange r;
  std::tie(r.Start, r.End) = RangeDefaults(start, end);
  // One given number is enough to discard date1 and date2, so a voucher asked for by number is
  // found whatever its date.
  if (start.empty() && end.empty()) {
    r.Date1 = date1;
    r.Date2 = date2;
  } else {
    r.Date1 = EncodeDate(1980, 1, 1);
    r.Date2 = EncodeDate(2999, 12, 31);
  }
  return r;
}

std::string VoucherSelectSql(TVoucherKind kind, bool batchesOn, bool ledgerModuleOn, const std::string& journalText) {
  const std::string batch = batchesOn ? kBatchFilter : "";
  const std::string party = PartyColumn("arpname") + ", " + PartyColumn("arpadd1") + ", " + PartyColumn("arpadd2") +
                            ", " + PartyColumn("arpadd3");
  switch (kind) {
    case TVoucherKind::Receipt:
      // A receipt's payamt is the whole transaction amount, so its words cover the full receipt
      // and not the single application on the row. The application amount is negated for printing.
      return "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, a.amt as payamt, c.invref, c.invdate, "
             "c.invamt, -c.amt as amtapplied, c.debtor, cast('' as varchar(300)) as amtinwords, " +
             PartyColumn("arpcode") + ", " + party +
             ", a.record as gltranrecno from gltran a left join arpgl c on (a.record=c.gltranrecno) left join ardata e "
             "on (c.arprecno=e.record) left join apdata f on (c.arprecno=f.record) " +
             kCommonFilter + batch + "and not a.cancelled " + (ledgerModuleOn ? "and c.debtor " : "") +
             "order by a.tranno ";
    case TVoucherKind::Payment:
    case TVoucherKind::PettyCash:
      // Here payamt is the credit of one line, while amt stays the header's amount. Lines and
      // applications both join on the transaction alone, so they multiply: two marked lines and
      // three applications give six rows, all with the same gltranrecno. The condition on
      // b.pvcprint also drops a transaction that has no marked line.
      return "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, c.invref, c.invdate, c.invamt, c.amt as "
             "amtapplied, c.debtor, cast('' as varchar(300)) as amtinwords, cast('' as varchar(10)) as glcode, "
             "cast('' as varchar(50)) as glname, 0.00 as debit, b.credit as payamt, " +
             party +
             ", a.record as gltranrecno from gltran a left join gltran2 b on (a.record=b.gltranrecno) left join arpgl c "
             "on (a.record=c.gltranrecno) left join glac d on (b.glrecno=d.record) left join ardata e on "
             "(c.arprecno=e.record) left join apdata f on (c.arprecno=f.record) " +
             kCommonFilter + batch + "and b.pvcprint and not a.cancelled order by a.tranno ";
    case TVoucherKind::Journal: {
      // The edits work on a copy, so the caller's text stays as it was. The input must be the
      // unedited design text, since each replacement throws when its phrase is absent. With
      // batches on, the second one puts back the same condition, which still checks that it is
      // there. Sorting on linerecno as well fixes the order of lines within one journal.
      std::string sql = journalText;
      ReplaceOnce(sql, " from gltran a ", ", a.record as gltranrecno, b.record as linerecno from gltran a ");
      ReplaceOnce(sql, " and a.batchrecno=:nBatchrecno", batchesOn ? " and a.batchrecno=:nBatchrecno" : "");
      ReplaceOnce(sql, " order by a.tranno", " and not a.cancelled order by a.tranno, linerecno");
      // The words are filled in after the selection: room for the longest amount.
      ReplaceOnce(sql, "cast('' as char(200)) as amtinwords", "cast('' as varchar(300)) as amtinwords");
      return sql;
    }
  }
  // Reached only by a value outside the four enumerators.
  throw std::logic_error("unknown voucher kind");
}

std::string ExpenseVoucherSelectSql() {
  const std::string party = PartyColumn("arpname") + ", " + PartyColumn("arpadd1") + ", " + PartyColumn("arpadd2") +
                            ", " + PartyColumn("arpadd3");
  // A payment has no invoice applications: the application and party tables are joined on a
  // condition no row meets, so their columns come out empty with the types the templates expect.
  return "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, c.invref, c.invdate, c.invamt, c.amt as "
         "amtapplied, c.debtor, cast('' as varchar(300)) as amtinwords, cast('' as varchar(10)) as glcode, "
         "cast('' as varchar(50)) as glname, 0.00 as debit, b.credit as payamt, " +
         party +
         ", a.record as gltranrecno from expay a join expay2 b on (a.record=b.gltranrecno) left join arpgl c "
         "on (c.gltranrecno=-1-a.record) left join ardata e on (c.arprecno=e.record) left join apdata f on "
         "(c.arprecno=f.record) " +
         kCommonFilter + "and b.credit>0 and not a.cancelled order by a.tranno ";
}

// Pass the same batchesOn that built the statement, so that the parameters match its text. The
// expense statement has no :nBatchrecno.
TSqlArgs VoucherSelectArgs(const TVoucherRange& range, const std::string& typeNo, bool batchesOn,
                           int32_t batchRecord) {
  TSqlArgs args = {{"cTranno1", Variant(range.Start)},
                   {"cTranno2", Variant(range.End)},
                   {"dDate1", Variant::FromDate(range.Date1)},
                   {"dDate2", Variant::FromDate(range.Date2)},
                   {"cTrantype", Variant(typeNo)}};
  if (batchesOn) args.push_back({"nBatchrecno", Variant(batchRecord)});
  return args;
}

std::string ReceiptCopySql(const std::string& table, bool includeEmailed) {
  // Leaving out e-mailed debtors is done by keeping the codes found in ardata without the e-mail
  // condition. A row whose arpcode is not in ardata at all is therefore left out too.
  return "select * from " + table + " " +
         (includeEmailed ? std::string()
                         : "where arpcode in (select arpcode from ardata b where not (" +
                               EmailedPartyCondition("b", "arpemailrct") + ")) ") +
         "order by tranno";
}

std::string VoucherNoDataMessage(TVoucherKind kind, bool emailedFilteredOut) {
  std::string text = SNoDataInCriteria;
  if (kind == TVoucherKind::Payment || kind == TVoucherKind::PettyCash) text += SPvrNoPvc;
  if (kind == TVoucherKind::Receipt && emailedFilteredOut) text += SPvrNoEmailed;
  return text;
}

std::string VoucherLogModule(TVoucherKind kind) { return std::string("Print ") + VoucherKindInfo(kind).SrcDoc; }

std::string VoucherPrintRemarks(const TVoucherRange& range, const OutputChoice& choice) {
  PrintSelection s;
  s.Range = std::make_pair(range.Start, range.End);
  s.Date1 = range.Date1;
  s.Date2 = range.Date2;
  return PrintRemarks(s, choice);
}

std::string VoucherWords(double amount) { return "Ringgit Malaysia " + AmountInWords("eng", amount); }

// Each row is edited and posted on its own, so the result must accept edits. A null payamt is
// worded as zero, `progress` counts from 1, and the cursor ends on the first row, ready for
// printing.
void FillVoucherWords(TTabraQuery& rows, const std::function<void(int)>& progress) {
  TField* amount = rows.FieldByName("payamt");
  TField* words = rows.FieldByName("amtinwords");
  int n = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    rows.Edit();
    words->SetAsString(VoucherWords(amount->IsNull() ? 0.0 : amount->AsFloat()));
    rows.Post();
    if (progress) progress(++n);
  }
  rows.First();
}

std::vector<int32_t> VoucherTransactions(TTabraQuery& rows) {
  std::vector<int32_t> out;
  TField* record = rows.FieldByName("gltranrecno");
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const int32_t r = record->AsInteger();
    // Rows with records 7, 7, 9 give {7, 9}: the search through the list so far keeps first-seen
    // order, which a sort would lose.
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  rows.First();
  return out;
}

void MarkVouchersPrinted(const std::vector<int32_t>& transactions, const std::string& table) {
  if (transactions.empty()) return;
  // The table name is joined into the statement as text, so only these two names pass. The check
  // comes after the empty-list return, so an empty list never throws.
  if (table != "gltran" && table != "expay") throw std::logic_error("vouchers are printed from gltran or expay");
  InCompanyTransaction({table}, [&] {
    auto q = NewQuery();
    // The statement is set anew for each record inside the one transaction. It only ever sets the
    // flag, so marking a voucher again leaves it printed.
    for (const int32_t record : transactions) {
      SetQuerySql(*q, "update " + table + " set printed=True where record=:nRecord", {{"nRecord", Variant(record)}});
      q->ExecSQL();
    }
  });
}

}  // namespace tb::ledger
