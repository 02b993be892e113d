/*
 * Checks and fills consignment lines and validates stored documents, without touching a window.
 * When a stock code or consignment number is entered, the field checks look the pair up among the
 * party's consignments, copy what they find into the caller's line and then compare it with the
 * other lines of the working copy. A debtor sale line gets its amounts recalculated on the way,
 * from the quantity it already holds. Differences between the five kinds come from ConsignKindInfo
 * and the code table, so the queries are put together from table and column names found there.
 * Validation works on the database instead and leaves its findings in the valerror columns.
 */
#include "stock/csnrules.h"

#include <array>

#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/data/datasql.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "stock/stkobrules.h"
#include "stock/stockdetrules.h"

namespace tb::stock {

namespace {

using namespace code;

// The rows must stand in the order of the TConsignKind values: ConsignCodes uses the kind as an
// index and ConsignKindOfCode turns an index back into a kind. A row put elsewhere would give one
// kind the commands of another. For creditor sales the extract command takes the place of Add, and
// the zeros mark commands that this kind lacks.
constexpr std::array<TConsignCodes, 5> kCodes = {{
    {DebtorsConsignmentSalesManage, DebtorsConsignmentSalesAdd, DebtorsConsignmentSalesChange,
     DebtorsConsignmentSalesDisplay, DebtorsConsignmentSalesCancel, DebtorsConsignmentSalesDelete,
     DebtorsConsignmentSalesLock, DebtorsConsignmentSalesListPrint, DebtorsInvoicesPrint,
     DebtorsConsignmentSalesLinesAdd, DebtorsConsignmentSalesLinesChange, DebtorsConsignmentSalesLinesDisplay,
     DebtorsConsignmentSalesLinesDelete},
    {DebtorsConsignmentReturnsManage, DebtorsConsignmentReturnsAdd, DebtorsConsignmentReturnsChange,
     DebtorsConsignmentReturnsDisplay, DebtorsConsignmentReturnsCancel, DebtorsConsignmentReturnsDelete,
     DebtorsConsignmentReturnsLock, DebtorsConsignmentReturnsListPrint, 0, DebtorsConsignmentReturnsLinesAdd,
     DebtorsConsignmentReturnsLinesChange, DebtorsConsignmentReturnsLinesDisplay,
     ConsignmentReturnReceiptLinesDelete},
    {CreditorsConsignmentReceiptsManage, CreditorsConsignmentReceiptsAdd, CreditorsConsignmentReceiptsChange,
     CreditorsConsignmentReceiptsDisplay, CreditorsConsignmentReceiptsCancel, CreditorsConsignmentReceiptsDelete,
     CreditorsConsignmentReceiptsLock, CreditorsConsignmentReceiptsListPrint, 0,
     CreditorsConsignmentReceiptsLinesAdd, CreditorsConsignmentReceiptsLinesChange,
     CreditorsConsignmentReceiptsLinesDisplay, ConsignmentReturnReceiptLinesDelete},
    {CreditorsConsignmentSalesManage, ExtractCreditorsConsignmentSales, 0, CreditorsConsignmentSalesDisplay,
     CreditorsConsignmentSalesCancel, CreditorsConsignmentSalesDelete, CreditorsConsignmentSalesLock,
     CreditorsConsignmentSalesListPrint, StatementOfSalesPrint, 0, 0, CreditorsConsignmentSalesLinesDisplay, 0},
    {CreditorsConsignmentReturnsManage, CreditorsConsignmentReturnsAdd, CreditorsConsignmentReturnsChange,
     CreditorsConsignmentReturnsDisplay, CreditorsConsignmentReturnsCancel, CreditorsConsignmentReturnsDelete,
     CreditorsConsignmentReturnsLock, CreditorsConsignmentReturnsListPrint, StatementOfReturnsPrint,
     CreditorsConsignmentReturnsLinesAdd, CreditorsConsignmentReturnsLinesChange,
     CreditorsConsignmentReturnsLinesDisplay, ConsignmentReturnReceiptLinesDelete},
}};


std::string Side(TConsignKind kind) { return ConsignKindInfo(kind).Debtor ? "Debtor" : "Creditor"; }
std::string Plural(int count) { return count == 1 ? "" : "s"; }
// Rounds by way of a double, to two decimals, so that gross and tax are both whole cents before
// they are added up.
Currency Round2(Currency value) { return Currency::FromExtended(RoundAmount(2, false, value.ToDouble())); }

// The consignment's number column: the delivery's invno, the receipt's tranno.
const char* NumberColumn(const TConsignKindInfo& info) { return info.Debtor ? "invno" : "tranno"; }

// Gives 0 for an unknown code. ConsignNumberMessage passes that straight on to
// FindConsignmentLine, so an unknown code is reported there as a consignment that was not found,
// not as an invalid code.
int32_t ItemRecord(const std::string& code) {
  auto q = OpenDataQuery("select record from stokdat where code=:cCode", {{"cCode", Variant(code)}});
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

// The duplicate test against the working copy: the same item (and consignment, when one is
// named) on another line.
bool Duplicate(const std::vector<TConsignLine>& lines, size_t index, const TConsignLine& line, bool byConsignment) {
  // The line being changed is skipped, as it would otherwise match itself. When a line is added
  // the index is npos, which equals no position, so the whole working copy is compared. With
  // byConsignment, the same item drawn from consignments 7 and 9 is no duplicate; without it, the
  // item alone decides.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == index) continue;
    if (lines[i].Stkrecno == line.Stkrecno && (!byConsignment || lines[i].Csnrecno == line.Csnrecno)) return true;
  }
  return false;
}

std::string DuplicateMessage(bool byConsignment) {
  return std::string("Duplicate stock code ") + (byConsignment ? "and consignment number " : "") + "found";
}

}  // namespace

const TConsignCodes& ConsignCodes(TConsignKind kind) { return kCodes[static_cast<size_t>(kind)]; }

std::optional<TConsignKind> ConsignKindOfCode(int32_t code) {
  // Cancel, Delete, Lock, List, Print and LineDelete codes are not looked up and give nullopt.
  // LineDelete could not tell the kinds apart, because three rows share one code for it. The test
  // against 0 matters because creditor sales have zeros among the searched fields, so a code of 0
  // would otherwise be taken for that kind.
  for (size_t i = 0; i < kCodes.size(); ++i) {
    const TConsignCodes& c = kCodes[i];
    for (const int32_t x : {c.Manage, c.Add, c.Change, c.Display, c.LineAdd, c.LineChange, c.LineDisplay})
      if (x != 0 && x == code) return static_cast<TConsignKind>(i);
  }
  return std::nullopt;
}

std::string ConsignBrowseCaption(TConsignKind kind) { return "Manage " + ConsignEntryTitle(kind); }

std::string ConsignEntryTitle(TConsignKind kind) {
  // Sale is tested before Return, and a kind that is neither counts as a receipt. ConsignLineTitle
  // uses the same order in the singular.
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  return Side(kind) + " Consignment " + (info.Sale ? "Sales" : info.Return ? "Returns" : "Receipts");
}

std::string ConsignLineTitle(TConsignKind kind) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  return Side(kind) + " Consignment " + (info.Sale ? "Sale" : info.Return ? "Return" : "Receipt") + " Details";
}

std::string PartyWord(TConsignKind kind) { return ConsignKindInfo(kind).Debtor ? "debtor" : "creditor"; }

Currency TaxRateOf(int32_t taxrecno) {
  // Record numbers below 1 stand for no tax code and are answered without a query. A record that
  // no longer exists also gives a zero rate, so the line is then taxed at nothing instead of
  // failing.
  if (taxrecno < 1) return Currency{};
  auto q = OpenDataQuery("select rate from taxcode where record=:nRecord", {{"nRecord", Variant(taxrecno)}});
  return q->Eof() ? Currency{} : q->Fields()[0]->AsCurrency();
}

void RecalcConsignmentLineAmounts(TConsignLine& line, Currency taxRate) {
  // Tax is taken from the rounded gross, so the order of these steps counts. For 3 at 2.55 and a
  // rate of 6, gross is 7.65, tax is 0.459 and becomes 0.46, and the total is 8.11. The total
  // needs no rounding, being the sum of two rounded amounts. The discount fields play no part
  // here.
  line.Grossamt = Round2(line.Unitp * line.Qty);
  line.Taxamt = Round2(Currency::FromExtended(taxRate.ToExtended() * line.Grossamt.ToExtended() * 0.01L));
  line.Total = line.Grossamt + line.Taxamt;
}

std::optional<TConsignLine> FindConsignmentLine(TConsignKind kind, int32_t party, int32_t stkrecno,
                                                const std::string& csnno) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  // The conditions on b drop lines whose header is missing, despite the left join. A locked
  // consignment is still found here; CheckConsignmentBalances refuses it when the document is
  // saved. If several lines match, the first row returned is used.
  auto q = OpenDataQuery(std::string("select a.*, b.") + NumberColumn(info) + " as csnno from " + info.ConsLines + " a left join " +
                      info.ConsHeader + " b on (a.salerecno=b.record) where a.stkrecno=:nStkrecno and b.arprecno=:nParty and b." +
                      NumberColumn(info) + "=:cCsnno",
                  {{"nStkrecno", Variant(stkrecno)}, {"nParty", Variant(party)}, {"cCsnno", Variant(csnno)}});
  if (q->Eof()) return std::nullopt;
  TConsignLine l;
  l.Stkrecno = stkrecno;
  l.Maindesc = q->FieldByName("maindesc")->AsString();
  l.Csnrecno = q->FieldByName("salerecno")->AsInteger();
  l.Csnno = q->FieldByName("csnno")->AsString();
  // This is the quantity of the consignment line itself, not what is left of it.
  // FillLineFromConsignment does not copy it, so the quantity entered by the user stays.
  l.Qty = q->FieldByName("qty")->AsCurrency();
  // The price, tax, account and remarks columns are read for the debtor side alone, as creditor
  // lines are stored without them.
  if (info.Debtor) {
    l.Glrecno = q->FieldByName("glrecno")->AsInteger();
    l.Adddesc = q->FieldByName("adddesc")->AsString();
    l.Unitp = q->FieldByName("unitp")->AsCurrency();
    l.Taxrecno = q->FieldByName("taxrecno")->AsInteger();
    l.Remarks = q->FieldByName("remarks")->AsString();
  }
  return l;
}

void FillLineFromConsignment(TConsignKind kind, const TConsignLine& source, TConsignLine& line) {
  line.Stkrecno = source.Stkrecno;
  line.Maindesc = source.Maindesc;
  line.Csnrecno = source.Csnrecno;
  line.Csnno = source.Csnno;
  // The other kinds take just the item, its description and the consignment. A debtor return
  // therefore keeps its own prices here, although the source line carries them.
  if (kind != TConsignKind::DebtorSale) return;
  line.Glrecno = source.Glrecno;
  line.Adddesc = source.Adddesc;
  line.Unitp = source.Unitp;
  line.Taxrecno = source.Taxrecno;
  line.Remarks = source.Remarks;
  // Discounts are cleared because the price now comes from the consignment. The recalculation has
  // to come last: it reads the Unitp and Taxrecno just copied and the line's own Qty, which the
  // caller sets beforehand.
  line.Discamt = line.Discprct = line.Cdiscamt = Currency{};
  RecalcConsignmentLineAmounts(line, TaxRateOf(line.Taxrecno));
}

std::string ConsignQtyMessage(const std::string& text) {
  // A blank quantity counts as 1 and passes, while 0 and negative amounts are refused.
  return SafeStrToFloat(Trim(text).empty() ? "1" : text) > 0 ? "" : SQtyNotAboveZero;
}

std::string ConsignCodeMessage(TConsignKind kind, int32_t party, const std::string& code, const std::string& csnno,
                               const std::vector<TConsignLine>& lines, size_t index, TConsignLine& line) {
  // The checks run from cheap to specific, and the first failure decides the message. The line is
  // filled along the way, so a refused code can leave the line with the new item already in it; a
  // caller must not take an unchanged line for granted after a message.
  if (Trim(code).empty()) return SStockCodeBlank;
  auto item = OpenDataQuery("select record, name, iscsnc from stokdat where code=:cCode", {{"cCode", Variant(code)}});
  if (item->Eof()) return SCodeInvalid;
  line.Stkrecno = item->FieldByName("record")->AsInteger();
  line.Code = code;
  // Receipts and creditor returns take the description from the stock item and demand the creditor
  // consignment flag. For a return with a consignment number, the description is replaced further
  // down by that of the consignment line.
  if (kind == TConsignKind::CreditorReceipt || kind == TConsignKind::CreditorReturn) {
    line.Maindesc = item->FieldByName("name")->AsString();
    if (!item->FieldByName("iscsnc")->AsBoolean()) return SNotCreditorConsignmentItem;
  }
  // A receipt starts a consignment and so never looks one up, whatever number is passed. The other
  // kinds look one up once a number is given; with a blank number the item alone is checked, and
  // the duplicate test ignores consignments too.
  const bool byConsignment = kind != TConsignKind::CreditorReceipt && !Trim(csnno).empty();
  if (byConsignment) {
    const auto found = FindConsignmentLine(kind, party, line.Stkrecno, csnno);
    if (!found) return "Code not found in any consignment for the " + PartyWord(kind);
    FillLineFromConsignment(kind, *found, line);
  }
  return Duplicate(lines, index, line, byConsignment) ? DuplicateMessage(byConsignment) : "";
}

std::string ConsignNumberMessage(TConsignKind kind, int32_t party, const std::string& code,
                                 const std::string& csnno, const std::vector<TConsignLine>& lines, size_t index,
                                 TConsignLine& line) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  if (Trim(csnno).empty()) return SFieldBlank;
  // With a code present, item, number and party are tested together, just as in
  // ConsignCodeMessage, so both fields reach the same result whichever is entered last.
  if (!Trim(code).empty()) {
    const auto found = FindConsignmentLine(kind, party, ItemRecord(code), csnno);
    if (!found) return "Consignment for stock code not found for the " + PartyWord(kind);
    FillLineFromConsignment(kind, *found, line);
    return Duplicate(lines, index, line, true) ? DuplicateMessage(true) : "";
  }
  // Without a code there is no item to match, so it is enough that the number exists in the header
  // table. The party is not part of this test; it comes in when the code is entered and
  // ConsignCodeMessage looks up the pair.
  auto q = OpenDataQuery(std::string("select record from ") + info.ConsHeader + " where " + NumberColumn(info) + "=:cCsnno",
                  {{"cCsnno", Variant(csnno)}});
  return !q->Eof() && q->Fields()[0]->AsInteger() > 0 ? "" : SConsignmentNumberInvalid;
}

int GetAllConsignmentLines(TConsignKind kind, int32_t party, int32_t salerecno, std::vector<TConsignLine>& lines) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  // The open balance is the quantity less what is sold and returned: 10 with 3 sold and 1 returned
  // leaves 6. It relies on the qtysold and qtyretn stored with the consignment lines, which is why
  // saves and commands have to recompute them.
  auto q = OpenDataQuery(std::string("select a.*, a.qty-(a.qtysold+a.qtyretn) as qtybal, b.") + NumberColumn(info) +
                      " as csnno, d.code from " + info.ConsLines + " a left join " + info.ConsHeader +
                      " b on (a.salerecno=b.record) left join stokdat d on (a.stkrecno=d.record) where not b.locked "
                      "and a.qty-(a.qtysold+a.qtyretn)>0 and b.arprecno=:nParty order by d.code",
                  {{"nParty", Variant(party)}});
  int added = 0;
  for (; !q->Eof(); q->Next()) {
    const int32_t stk = q->FieldByName("stkrecno")->AsInteger();
    const std::string desc = q->FieldByName("maindesc")->AsString();
    bool onLine = false;
    // Lines appended by this loop are compared as well. When two open consignments hold the same
    // item with the same description, the first row returned is taken and the second is passed
    // over.
    for (const TConsignLine& l : lines) onLine = onLine || (l.Stkrecno == stk && l.Maindesc == desc);
    if (onLine) continue;
    TConsignLine l;
    l.Salerecno = salerecno;
    l.Stkrecno = stk;
    l.Code = q->FieldByName("code")->AsString();
    l.Maindesc = desc;
    // The whole remaining balance is proposed, not the original quantity. It has to be set before
    // the amounts are recalculated below, since the gross depends on it.
    l.Qty = q->FieldByName("qtybal")->AsCurrency();
    l.Csnrecno = q->FieldByName("salerecno")->AsInteger();
    l.Csnno = q->FieldByName("csnno")->AsString();
    // Prices come along for debtor returns as well as for debtor sales, unlike in
    // FillLineFromConsignment.
    if (info.Debtor) {
      l.Adddesc = q->FieldByName("adddesc")->AsString();
      l.Unitp = q->FieldByName("unitp")->AsCurrency();
      l.Taxrecno = q->FieldByName("taxrecno")->AsInteger();
      l.Remarks = q->FieldByName("remarks")->AsString();
      l.Glrecno = q->FieldByName("glrecno")->AsInteger();
      RecalcConsignmentLineAmounts(l, TaxRateOf(l.Taxrecno));
    }
    lines.push_back(l);
    ++added;
  }
  return added;
}

std::string GetAllMessage(TConsignKind kind, int count) {
  if (count == 0) return "Open consignment quantities were not found for this " + PartyWord(kind);
  return std::to_string(count) + " stock item" + Plural(count) + " added successfully";
}

int ValidateConsignmentDocuments(TConsignKind kind, TDateTime fromDate) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  const TSqlArgs from = {{"dDate", Variant::FromDate(fromDate)}};
  // Old messages are wiped first, on headers and on lines, so that a document put right since the
  // last run does not keep its error. Cancelled documents lose theirs too, although they are not
  // checked again below.
  ExecDataSql(std::string("update ") + info.Header + " set valerror='' where date>=:dDate", from);
  ExecDataSql(std::string("update ") + info.Lines + " set valerror='' where salerecno in (select record from " + info.Header +
           " where date>=:dDate)",
       from);
  // Zero means that no ending date is set, which turns the date limit off.
  TDateTime lastDate = 0;
  {
    auto p = OpenDataQuery("select entrydate2 from prefer");
    if (!p->Eof() && !p->Fields()[0]->IsNull()) lastDate = p->Fields()[0]->AsDateTime();
  }
  struct TDoc {
    int32_t Record, Party;
    TDateTime Date;
    bool HasDate;
    std::string Tranno;
  };
  // The documents are copied out and the query is closed before the checks start, because the loop
  // below writes to the same header table that it was read from.
  std::vector<TDoc> docs;
  {
    auto h = OpenDataQuery(std::string("select record, arprecno, date, tranno from ") + info.Header +
                        " where date>=:dDate and not cancelled order by date",
                    from);
    for (; !h->Eof(); h->Next()) {
      const bool hasDate = !h->FieldByName("date")->IsNull();
      docs.push_back({h->FieldByName("record")->AsInteger(), h->FieldByName("arprecno")->AsInteger(),
                      hasDate ? h->FieldByName("date")->AsDateTime() : 0, hasDate,
                      h->FieldByName("tranno")->AsString()});
    }
  }
  const std::string party = info.Debtor ? "debtor" : "creditor";
  int errors = 0;
  for (const TDoc& d : docs) {
    // The header checks form a chain in which the first failure wins, and the lines are looked at
    // only when the header passes. A document with a wrong party therefore shows no line errors
    // until the party is corrected.
    std::string error;
    const TSqlArgs rec = {{"nRecord", Variant(d.Record)}};
    if (OpenDataQuery(std::string("select record from ") + info.PartyTable + " where record=:nParty",
               {{"nParty", Variant(d.Party)}})
            ->Eof()) {
      error = "Invalid " + party + " code";
    } else if (!d.HasDate || d.Date == 0) {
      error = "Date is blank";
    } else if (lastDate > 0 && d.Date > lastDate) {
      error = "Date is after the ending allowed date";
    } else {
      // The search is not limited by date or by cancellation, so a document before fromDate or a
      // cancelled one can make a number a duplicate. The number has to be unique for one party
      // here, whereas NumberHeld, used when saving, compares across parties.
      auto same = OpenDataQuery(std::string("select record from ") + info.Header + " where tranno=:cTranno and arprecno=:nParty",
                         {{"cTranno", Variant(d.Tranno)}, {"nParty", Variant(d.Party)}});
      int count = 0;
      bool other = false;
      for (; !same->Eof(); same->Next()) {
        ++count;
        other = other || same->Fields()[0]->AsInteger() != d.Record;
      }
      if (count > 1 || other) error = SDuplicateTranno;
    }
    if (error.empty()) {
      // The left joins keep lines whose item or consignment no longer exists; an inner join would
      // drop them and the fault would go unseen. A missing item shows as a null stk, a missing
      // consignment as a blank csnno.
      auto lines = OpenDataQuery(std::string("select l.record, l.qty, l.csnrecno, s.record as stk, c.") + NumberColumn(info) +
                              " as csnno from " + info.Lines + " l left join stokdat s on (l.stkrecno=s.record) left join " +
                              info.ConsHeader + " c on (l.csnrecno=c.record) where l.salerecno=:nRecord",
                          rec);
      if (lines->Eof()) error = "No body items found";
      for (; !lines->Eof(); lines->Next()) {
        std::string lineError;
        if (lines->FieldByName("stk")->IsNull()) {
          lineError = "Stock code is not valid";
        } else if (lines->FieldByName("qty")->AsCurrency() <= Currency{}) {
          // Quantities are tested for being above zero, but not against the consignment's balance,
          // which is the business of CheckConsignmentBalances.
          lineError = "Quantity must be more than 0";
        } else if (kind != TConsignKind::CreditorReceipt && Trim(lines->FieldByName("csnno")->AsString()).empty()) {
          lineError = SConsignmentNumberInvalid;
        }
        if (lineError.empty()) continue;
        ExecDataSql(std::string("update ") + info.Lines + " set valerror=:cError where record=:nRecord",
             {{"cError", Variant(lineError)}, {"nRecord", Variant(lines->FieldByName("record")->AsInteger())}});
        // The line holds the exact message and the header this general one. The loop goes on after
        // a bad line, so the remaining lines get their messages too.
        error = "Error(s) found in body section";
      }
    }
    if (error.empty()) continue;
    ExecDataSql(std::string("update ") + info.Header + " set valerror=:cError where record=:nRecord",
         {{"cError", Variant(error)}, rec[0]});
    // Documents are counted, not lines: one document with three bad lines adds 1.
    ++errors;
  }
  return errors;
}

std::string ValidationMessage(int count) {
  // For example, 1 gives "WITH 1 error" and 2 gives "WITH 2 errors".
  if (count == 0) return "Validation completed without errors";
  return "Validation completed WITH " + std::to_string(count) + " error" + Plural(count);
}

}  // namespace tb::stock
