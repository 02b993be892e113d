/*
 * Loads and saves bad-debt records, takes an invoice's figures from the debtors' ledger and judges
 * the amounts and dates entered. The message functions for amounts, dates and age work on plain
 * values without a database, and an empty string means accepted. Ledger figures pass from
 * ReadBdebtLedger through SumBdebtLedger into FillBdebtFromLedger. A date of 0 means no date.
 * SaveBdebtRecord starts no transaction itself, so its caller must run it inside one that covers
 * the tables of BdebtSaveTables.
 */
#include "documents/bdebtsrules.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {
namespace {

// Returns the query already open and owned by the caller, who must test Eof before reading a
// field. Values go in as parameters and not as part of the SQL text.
std::unique_ptr<TTabraQuery> Opened(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

// A null reads as empty text and trailing blanks are cut, so a padded column does not put blanks
// into an edit field.
std::string TextOf(TTabraQuery& q, const char* field) {
  TField* f = q.FieldByName(field);
  return f->IsNull() ? std::string() : TrimRight(f->AsString());
}
Currency MoneyOf(TTabraQuery& q, const char* field) {
  TField* f = q.FieldByName(field);
  return f->IsNull() ? Currency{} : f->AsCurrency();
}
// A null date becomes 0, the same "no date" value the form shows as a blank field.
TDateTime DateOf(TTabraQuery& q, const char* field) {
  TField* f = q.FieldByName(field);
  return f->IsNull() ? 0 : f->AsDateTime();
}

// Dates compare by their calendar day.
double Day(TDateTime d) { return std::floor(d); }

// A date before 01/01/1900 is stored as no date.
Variant OptionalDate(TDateTime d) { return d < EncodeDate(1900, 1, 1) ? Variant::Null() : Variant::FromDate(d); }

}  // namespace

TBdebtPrefer ReadBdebtPrefer() {
  TBdebtPrefer p;
  auto q = Opened("select gstretnmonth, gstrate from prefer ");
  // Without a settings row the defaults of TBdebtPrefer apply.
  if (q->Eof()) return p;
  p.RetnMonths = q->FieldByName("gstretnmonth")->AsInteger();
  const double rate = q->FieldByName("gstrate")->AsFloat();
  // The stored rate is a percentage, so 6 becomes 0.06. That is also the GST on an invoice of
  // 1.00, which NewBdebtRecord uses as its starting amount.
  p.GstFraction = Currency::FromExtended(RoundAmount(2, false, rate * 0.01));
  return p;
}

// Starts a claim with sample values instead of blanks: an invoice of 1.00, all of it outstanding,
// with the GST fraction as both paid and claimed. Nothing is written to the database until the
// record is saved.
TBdebtRecord NewBdebtRecord(TDateTime programDate, Currency gstFraction) {
  TBdebtRecord r;
  const auto [first, last] = GstPeriodOfDate(programDate);
  r.Claim = true;
  // The query names no order, so this is simply the first debtor the engine returns. With no
  // debtors the code and name stay empty.
  if (auto q = Opened("select record, arpcode, arpname from ardata top 1"); !q->Eof()) {
    r.Arpcode = TextOf(*q, "arpcode");
    r.Arpname = TextOf(*q, "arpname");
  }
  r.Invref = SBdebtNewInvref;
  r.Invdate = programDate;
  r.Invamt = Currency::FromInt(1);
  r.Gstpaid = gstFraction;
  r.Taxperiodpaid1 = first;
  r.Taxperiodpaid2 = last;
  r.Invbal = Currency::FromInt(1);
  r.Gstclaimed = gstFraction;
  r.Taxperiodclaim1 = first;
  auto tax = Opened("select record, code, \"desc\" from taxcode where code=:cCode",
                    {{"cCode", Variant(std::string(SBdebtDefaultTaxCode))}});
  // If the default tax code does not exist, the first one found takes its place. With no tax codes
  // at all the field stays empty, and CheckBdebtTaxCode then asks for one.
  if (tax->Eof()) tax = Opened("select record, code, \"desc\" from taxcode top 1");
  if (!tax->Eof()) {
    r.Taxcode = TextOf(*tax, "code");
    r.Taxdesc = TextOf(*tax, "desc");
  }
  return r;
}

TBdebtRecord LoadBdebtRecord(int32_t record) {
  // The left joins keep a record loadable when its debtor or tax code is gone; the code and name
  // then come back empty.
  auto q = Opened("select a.*, b.arpcode, b.arpname, c.code, c.desc from bdebts a left join ardata b on "
                  "(a.arprecno=b.record) left join taxcode c on (a.taxrecno=c.record) where a.record=:nRecord",
                  {{"nRecord", Variant(record)}});
  if (q->Eof()) throw std::runtime_error("The bad-debt record is no longer there");
  TBdebtRecord r;
  r.Record = record;
  // A record with no claim value counts as a claim.
  r.Claim = q->FieldByName("claim")->IsNull() || q->FieldByName("claim")->AsBoolean();
  r.Arpcode = TextOf(*q, "arpcode");
  r.Arpname = TextOf(*q, "arpname");
  r.Invref = TextOf(*q, "invref");
  r.Invdate = DateOf(*q, "invdate");
  r.Invamt = MoneyOf(*q, "invamt");
  r.Gstpaid = MoneyOf(*q, "gstpaid");
  r.Invpaid = MoneyOf(*q, "invpaid");
  r.Invbal = MoneyOf(*q, "invbal");
  r.Gstclaimed = MoneyOf(*q, "gstclaimed");
  r.Taxperiodpaid1 = DateOf(*q, "taxperiodpaid1");
  r.Taxperiodpaid2 = DateOf(*q, "taxperiodpaid2");
  r.Rcvdate = DateOf(*q, "rcvdate");
  r.Taxperiodclaim1 = DateOf(*q, "taxperiodclaim1");
  r.Invage = q->FieldByName("invage")->IsNull() ? 0 : q->FieldByName("invage")->AsInteger();
  r.Taxcode = TextOf(*q, "code");
  r.Taxdesc = TextOf(*q, "desc");
  return r;
}

// The code is trimmed before the search. An empty result means there is no such debtor, and the
// form then uses 0 as the party.
std::optional<TBdebtDebtor> FindBdebtDebtor(std::string_view code) {
  auto q = Opened("select record, arpname from ardata where arpcode=:cCode", {{"cCode", Variant(Trim(code))}});
  if (q->Eof()) return std::nullopt;
  return TBdebtDebtor{q->FieldByName("record")->AsInteger(), TextOf(*q, "arpname")};
}

// Stops at the first failure: blank, unknown, not selectable, then no ledger account. The
// description is filled from the moment the code is found, even if a later step refuses it.
TBdebtTaxCode CheckBdebtTaxCode(std::string_view code) {
  TBdebtTaxCode t;
  if (Trim(code).empty()) {
    t.Message = SDocFieldBlank;
    return t;
  }
  auto q = Opened("select \"desc\", showinhelp, glrecno from taxcode where code=:cCode",
                  {{"cCode", Variant(Trim(code))}});
  if (q->Eof()) {
    t.Message = SDocCodeInvalid;
    return t;
  }
  t.Desc = TextOf(*q, "desc");
  // An empty showinhelp counts as not selectable, the same as false.
  if (q->FieldByName("showinhelp")->IsNull() || !q->FieldByName("showinhelp")->AsBoolean()) {
    t.Message = SBdebtTaxNotSelectable;
    return t;
  }
  auto gl = Opened("select glcode from glac where record=:nRecord",
                   {{"nRecord", Variant(q->FieldByName("glrecno")->AsInteger())}});
  if (gl->Eof()) t.Message = SGstamtTaxGlInvalid;
  return t;
}

std::string BdebtDuplicateMessage(int32_t arprecno, std::string_view invref, int32_t record, bool adding) {
  auto q = Opened("select record from bdebts where arprecno=:nArprecno and invref=:cInvref and record>0 ",
                  {{"nArprecno", Variant(arprecno)}, {"cInvref", Variant(Trim(invref))}});
  for (; !q->Eof(); q->Next()) {
    // When adding, one match is enough. When changing, the record's own row is passed over:
    // changing record 7 finds a duplicate only if some row other than 7 has the same debtor and
    // number.
    if (adding || q->FieldByName("record")->AsInteger() != record) return SBdebtDuplicate;
  }
  return {};
}

// Debit is signed: above zero it is an invoiced amount, below zero a payment. Rows of +1060 and
// −530 give Invoice 1060, Payments 530 and Net 530. With no rows Found is false and the sums stay
// at their defaults.
TBdebtLedgerSums SumBdebtLedger(const std::vector<TBdebtLedgerRow>& rows, TDateTime programDate) {
  TBdebtLedgerSums s;
  s.Found = !rows.empty();
  // Starting from the program date means that the earliest date can never be later than it, even
  // if the ledger rows are.
  s.Earliest = programDate;
  for (const TBdebtLedgerRow& row : rows) {
    if (row.Trandate < s.Earliest) s.Earliest = row.Trandate;
    s.Net += row.Debit;
    if (row.Debit > Currency{}) {
      s.Invoice += row.Debit;
      s.Documents.push_back(row);
    } else {
      // The debit here is zero or negative, so subtracting it builds Payments up as a positive
      // sum.
      s.Payments -= row.Debit;
    }
  }
  return s;
}

TBdebtLedger ReadBdebtLedger(int32_t arprecno, std::string_view invref, TDateTime programDate) {
  std::vector<TBdebtLedgerRow> rows;
  auto q = Opened("select trandate, debit, trantype, tranrecno from arledger where arprecno=:nArprecno and "
                  "invref=:cInvref ",
                  {{"nArprecno", Variant(arprecno)}, {"cInvref", Variant(Trim(invref))}});
  for (; !q->Eof(); q->Next())
    rows.push_back({DateOf(*q, "trandate"), MoneyOf(*q, "debit"), Trim(TextOf(*q, "trantype")),
                    q->FieldByName("tranrecno")->AsInteger()});
  TBdebtLedger l;
  l.Sums = SumBdebtLedger(rows, programDate);
  // The GST is read from the source documents of the invoiced amounts only; payments are not in
  // this list.
  for (const TBdebtLedgerRow& doc : l.Sums.Documents) {
    const char* table = doc.Trantype == "INV" ? "sales" : doc.Trantype == "ARDN" ? "ardn" : nullptr;
    // One document of another type sets the message, but the loop goes on, so the GST of the
    // remaining documents is still added.
    if (table == nullptr) {
      l.Message = SBdebtNotInvoice;
      continue;
    }
    // The table is one of the two names above, never outside text.
    auto gst = Opened(std::string("select taxamt+htaxamt as gstpaid from ") + table + " where record=:nRecord",
                      {{"nRecord", Variant(doc.Tranrecno)}});
    // A document that no longer exists adds nothing to the GST.
    if (!gst->Eof()) l.Gstpaid += MoneyOf(*gst, "gstpaid");
  }
  return l;
}

void FillBdebtFromLedger(TBdebtRecord& r, const TBdebtLedger& ledger, TDateTime programDate, TDateTime today) {
  // An invoice missing from the ledger must leave the record as it is, or typed figures would be
  // replaced by zeros.
  if (!ledger.Sums.Found) return;
  r.Invdate = ledger.Sums.Earliest;
  r.Invamt = ledger.Sums.Invoice;
  r.Gstpaid = ledger.Gstpaid;
  // The GST claimed starts as the whole GST paid. The limit for a partly paid invoice is not
  // applied here but by BdebtGstclaimedMessage.
  r.Gstclaimed = ledger.Gstpaid;
  r.Invpaid = ledger.Sums.Payments;
  // r.Claim must be set before the call: a claim gets its balance and age, a recovery gets the
  // program date as its receipt date.
  if (r.Claim) {
    r.Invbal = ledger.Sums.Net;
    r.Invage = std::max(0, FullMonthsBetween(ledger.Sums.Earliest, today));
  } else {
    r.Rcvdate = programDate;
  }
}

Currency MaxGstClaimable(Currency gstpaid, Currency invamt, Currency invpaid) {
  // Guards the division below; without an invoice amount nothing can be claimed.
  if (invamt == Currency{}) return {};
  // The unpaid share of the GST: 60 paid on 1060 with 530 received gives 60 × 530 / 1060 = 30.00.
  // Multiplying first and rounding once at the end avoids rounding an intermediate ratio.
  const long double x = gstpaid.ToExtended() * (invamt - invpaid).ToExtended() / invamt.ToExtended();
  return Currency::FromExtended(RoundAmount(2, false, static_cast<double>(x)));
}

// The period begins with the month after the invoice and runs for retnMonths whole months. An
// invoice of 10 January 2026 with 3 months gives 1 February to 30 April. A length of 0 or less is
// treated as 1, giving 1 to 28 February.
TBdebtPeriod BdebtPeriodAfter(TDateTime invdate, int32_t retnMonths) {
  TBdebtPeriod p;
  p.First = EndOfMonth(invdate) + 1;
  p.Last = EndOfMonth(AddMonths(p.First, std::max(retnMonths, 1) - 1));
  return p;
}

void ApplyClaimOrRecovery(TBdebtRecord& r, TDateTime programDate) {
  if (r.Claim) {
    r.Rcvdate = 0;
    return;
  }
  // The program date is only a default: a receipt date already present stays, and without a
  // payment the date remains empty.
  if (r.Invpaid > Currency{} && r.Rcvdate == 0) r.Rcvdate = programDate;
  r.Invbal = {};
  r.Invage = 0;
}

// The least amount accepted is 0.01, which is 100 raw units.
std::string BdebtInvamtMessage(Currency invamt) {
  return invamt < Currency::FromRaw(100) ? SBdebtAmountNotPositive : "";
}

std::string BdebtGstpaidMessage(Currency gstpaid, Currency invamt) {
  if (gstpaid < Currency::FromRaw(100)) return SBdebtAmountNotPositive;
  // The invoice amount includes the GST, so the GST must be smaller than it. The comparison waits
  // for a positive invoice amount, since a missing one is reported on its own field.
  if (invamt > Currency{} && gstpaid >= invamt) return SBdebtGstAboveInvoice;
  return {};
}

std::string BdebtInvpaidMessage(Currency invpaid, Currency invamt) {
  if (invpaid < Currency{}) return SBdebtAmountNegative;
  // Equal amounts pass, as an invoice may be paid in full.
  if (invamt > Currency{} && invpaid > invamt) return SBdebtPaidAboveInvoice;
  return {};
}

std::string BdebtGstclaimedMessage(bool claim, Currency gstclaimed, Currency invamt, Currency gstpaid,
                                   Currency invpaid, Currency invbal) {
  if (gstclaimed < Currency::FromRaw(100)) return SBdebtAmountNotPositive;
  if (invamt > Currency{} && gstpaid > Currency{} && gstclaimed > gstpaid)
    return claim ? SBdebtClaimAboveGst : SBdebtRecoveryAboveGst;
  if (claim) {
    if (!(invbal > Currency{})) return SBdebtNoOutstanding;
    if (gstclaimed > MaxGstClaimable(gstpaid, invamt, invpaid)) return SBdebtClaimAboveMax;
  }
  return {};
}

std::string BdebtPaid1Message(TDateTime paid1, TDateTime invdate, TDateTime paid2) {
  if (paid1 == 0) return SLineDateBlank;
  // Compared by day, so a period may begin on the invoice date itself. An invoice date or later
  // end of 0 is left out of the comparison.
  if (invdate != 0 && Day(paid1) < Day(invdate)) return SBdebtBeforeInvoice;
  if (paid2 != 0 && Day(paid1) > Day(paid2)) return SBdebtAfterLater;
  return {};
}

std::string BdebtPaid2Message(TDateTime paid1, TDateTime paid2) {
  if (paid2 == 0) return SLineDateBlank;
  // The mirror of the test in BdebtPaid1Message; a period of a single day passes.
  if (paid1 != 0 && Day(paid2) < Day(paid1)) return SBdebtBeforePrior;
  return {};
}

std::string BdebtRcvdateMessage(TDateTime rcvdate, Currency invpaid, TDateTime invdate) {
  if (invpaid != Currency{} && rcvdate == 0) return SLineDateBlank;
  // The receipt must fall on a later day than the invoice, so the same day is refused. Without a
  // payment the date may be blank, and a date given is not compared.
  if (invpaid > Currency{} && rcvdate != 0 && invdate != 0 && !(Day(rcvdate) > Day(invdate)))
    return SBdebtReceiptBeforeInvoice;
  return {};
}

std::string BdebtInvageMessage(int32_t invage, TDateTime invdate, TDateTime today) {
  if (invage < 0) return SBdebtAmountNegative;
  if (invdate == 0) return {};
  // The age entered may be lower than the real one but not higher: with 3 full months passed, 2
  // and 3 are accepted and 4 is refused. An invoice date in the future allows only 0.
  const int32_t months = std::max(0, FullMonthsBetween(invdate, today));
  if (invage > months)
    return "The number of months entered exceeds " + std::to_string(months) + " month" + (months == 1 ? "" : "s");
  return {};
}

// Must name the tables SaveBdebtRecord writes, as the form hands this list to SaveInTransaction.
const std::vector<std::string>& BdebtSaveTables() {
  static const std::vector<std::string> tables = {"bdebts", "userlog"};
  return tables;
}

int32_t SaveBdebtRecord(const TBdebtRecord& r, bool adding, const std::string& logModule) {
  // The table stores record numbers and not codes, so both codes are looked up again at the time
  // of saving. One that is gone by then stops the save before anything is written.
  const std::optional<TBdebtDebtor> debtor = FindBdebtDebtor(r.Arpcode);
  if (!debtor) throw std::runtime_error("The debtor code is not valid");
  auto tax = Opened("select record from taxcode where code=:cCode", {{"cCode", Variant(Trim(r.Taxcode))}});
  if (tax->Eof()) throw std::runtime_error("The tax code is not valid");
  const int32_t taxrecno = tax->FieldByName("record")->AsInteger();
  // The log row is written before the record, so the two stay together only because the caller's
  // transaction covers both.
  WriteUserLog(logModule, adding ? "ADD" : "CHANGE", Trim(r.Arpcode) + ", " + Trim(r.Invref));
  const TSqlArgs args = {{"lClaim", Variant(r.Claim)},
                         {"nArprecno", Variant(debtor->Record)},
                         {"cInvref", Variant(Trim(r.Invref))},
                         {"dInvdate", Variant::FromDate(r.Invdate)},
                         {"nInvamt", Variant(r.Invamt)},
                         {"nGstpaid", Variant(r.Gstpaid)},
                         {"dTaxperiodpaid1", OptionalDate(r.Taxperiodpaid1)},
                         {"dTaxperiodpaid2", OptionalDate(r.Taxperiodpaid2)},
                         {"nInvpaid", Variant(r.Invpaid)},
                         {"nInvbal", Variant(r.Invbal)},
                         {"nGstclaimed", Variant(r.Gstclaimed)},
                         {"dRcvdate", OptionalDate(r.Rcvdate)},
                         {"nInvage", Variant(r.Invage)},
                         {"nTaxrecno", Variant(taxrecno)},
                         {"dTaxperiodclaim1", Variant::FromDate(r.Taxperiodclaim1)}};
  auto q = NewQuery();
  if (adding) {
    // The optional dates can be null among these parameters, hence the variant of SetQuerySql that
    // handles null dates.
    SetQuerySqlWithNullDates(
        *q,
        "insert into bdebts (claim, arprecno, invref, invdate, invamt, gstpaid, taxperiodpaid1, taxperiodpaid2, "
        "invpaid, invbal, gstclaimed, rcvdate, invage, taxrecno, taxperiodclaim1) values (:lClaim, :nArprecno, "
        ":cInvref, :dInvdate, :nInvamt, :nGstpaid, :dTaxperiodpaid1, :dTaxperiodpaid2, :nInvpaid, :nInvbal, "
        ":nGstclaimed, :dRcvdate, :nInvage, :nTaxrecno, :dTaxperiodclaim1) ",
        args);
    q->ExecSQL();
    // The new number has to be read straight after the insert, within the same transaction; the
    // form puts it into SelectedRecord.
    return LastAutoIncRecord("bdebts");
  }
  // The record number is a parameter of the update only, so it is added to a copy of the shared
  // list.
  TSqlArgs changed = args;
  changed.emplace_back("nRecord", Variant(r.Record));
  SetQuerySqlWithNullDates(
      *q,
      "update bdebts set claim=:lClaim, arprecno=:nArprecno, invref=:cInvref, invdate=:dInvdate, "
      "invamt=:nInvamt, gstpaid=:nGstpaid, taxperiodpaid1=:dTaxperiodpaid1, taxperiodpaid2=:dTaxperiodpaid2, "
      "invpaid=:nInvpaid, invbal=:nInvbal, gstclaimed=:nGstclaimed, rcvdate=:dRcvdate, invage=:nInvage, "
      "taxrecno=:nTaxrecno, taxperiodclaim1=:dTaxperiodclaim1 where record=:nRecord",
      changed);
  q->ExecSQL();
  // Another workstation deleted the record meanwhile: nothing was saved.
  if (q->RowsAffected() != 1) throw std::runtime_error("The bad-debt record is no longer there");
  return r.Record;
}

}  // namespace tb::documents
