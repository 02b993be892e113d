/*
 * Turns the type text of a posted row into the form, module codes, browse query and statement of
 * its source, and describes the ledgers and their grid columns as constant data. KindOfType is the
 * one place where document types are mapped. The questions whether a row opens, whether it counts
 * as an opening balance and what its source is all rest on it, each after trimming the text and
 * treating GLTRAN apart, so their answers agree. The remaining functions work out the date
 * refusal, the default start and the look of the balance from their arguments alone.
 */
#include "ledger/drilldownrules.h"

#include "app/helpers/modulecodes.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// Matched as a prefix, so STADJWOFF and a bare STADJ both lead to the stock adjustment, while
// STKADJ does not.
constexpr std::string_view kAdjustmentPrefix = "STADJ";

// The document kind of an openable document type.
const TDocKindRow* KindOfType(std::string_view type) {
  // Types are compared exactly, so the caller must trim first. The result is null for a type that
  // does not open, but also for GLTRAN, which has no document kind; callers therefore test GLTRAN
  // themselves.
  struct TPair {
    std::string_view Type;
    TDocKindId Kind;
  };
  static constexpr TPair kinds[] = {{"INV", TDocKindId::DebtorInvoice},    {"ARCN", TDocKindId::DebtorCredit},
                                    {"ARDN", TDocKindId::DebtorDebit},     {"APINV", TDocKindId::CreditorInvoice},
                                    {"APCN", TDocKindId::CreditorCredit},  {"APDN", TDocKindId::CreditorDebit}};
  for (const TPair& p : kinds)
    if (p.Type == type) return &DocKind(p.Kind);
  // The only type matched by its beginning; INVX, for example, finds nothing above and ends as
  // null.
  if (type.starts_with(kAdjustmentPrefix)) return &DocKind(TDocKindId::StockAdjustment);
  return nullptr;
}

// The whole part of a TDateTime is the day and the fraction the time, so 30 June at 18:00 (+ 0.75)
// gives the same number as 30 June at midnight.
int64_t Day(TDateTime d) { return static_cast<int64_t>(static_cast<double>(d)); }

}  // namespace

// The rows must stand in the order of TDrillLedger, because DrillLedgerOf uses the enumerator as
// the index. The table is built on the first call and stays for the whole run, so references into
// it remain valid.
const std::vector<TDrillLedgerRow>& DrillLedgers() {
  static const std::vector<TDrillLedgerRow> rows = {
      {.Id = TDrillLedger::General,
       .Radio = "&GLedger",
       .RowQuery = "qryDrilldown",
       .RowTable = "gledger",
       .AccountColumn = "glrecno",
       .ListSql = "select record, glcode, glname, gltype from glac order by glcode",
       .CodeField = "glcode",
       .NameField = "glname",
       .LookupKind = lookup::GlAccounts,
       .ShowsBalance = true},
      {.Id = TDrillLedger::Debtors,
       .Radio = "&DLedger",
       .RowQuery = "qryDdar",
       .RowTable = "arledger",
       .AccountColumn = "arprecno",
       .ListSql = "select record, arpcode, arpname from ardata order by arpcode ",
       .CodeField = "arpcode",
       .NameField = "arpname",
       .LookupKind = lookup::Debtors},
      {.Id = TDrillLedger::Creditors,
       .Radio = "&CLedger",
       .RowQuery = "qryDdap",
       .RowTable = "apledger",
       .AccountColumn = "arprecno",
       .ListSql = "select record, arpcode, arpname from apdata order by arpcode ",
       .CodeField = "arpcode",
       .NameField = "arpname",
       .LookupKind = lookup::Creditors},
      {.Id = TDrillLedger::Stock,
       .Radio = "&SLedger",
       .RowQuery = "qryDdst",
       .RowTable = "stokmove",
       .AccountColumn = "stkrecno",
       .ListSql = "select record, code, name from stokdat order by code ",
       .CodeField = "code",
       .NameField = "name",
       .LookupKind = lookup::StockItems,
       .ShowsBalance = true},
  };
  return rows;
}

// General is 0 and Stock is 3. There is no range check, so a new enumerator needs its row at the
// same position.
const TDrillLedgerRow& DrillLedgerOf(TDrillLedger id) { return DrillLedgers()[static_cast<size_t>(id)]; }

std::vector<TDrillColumn> DrillColumns(TDrillLedger id) {
  using W = TDrillColumn::TWidth;
  // Three sections, for positive, negative and zero. The last one prints nothing for 0, so a row
  // with just a debit leaves its credit cell blank.
  constexpr std::string_view money = "#,0.00;-#,0.00;#";
  const TDrillColumn date{.Field = "trandate", .Caption = "Date", .Width = W::Date, .Format = "dd/mm/yyyy"};
  switch (id) {
    case TDrillLedger::General:
      return {date,
              {.Field = "tranno", .Caption = "Tran. No.", .Width = W::Code},
              {.Field = "sdesc", .Caption = "Short Description", .Width = W::Text},
              {.Field = "debit", .Caption = "Debit", .Width = W::Amount, .Format = money, .Right = true},
              {.Field = "credit", .Caption = "Credit", .Width = W::Amount, .Format = money, .Right = true}};
    case TDrillLedger::Debtors:
    case TDrillLedger::Creditors:
      // One amount column, read from `debit`. Its format has no zero section, so 0 shows as 0.00
      // here.
      return {date,
              {.Field = "invref", .Caption = "Tran. No.", .Width = W::Code},
              {.Field = "ref", .Caption = "Reference", .Width = W::Text},
              {.Field = "debit", .Caption = "Amount", .Width = W::Amount, .Format = "#,0.00;-#,0.00", .Right = true}};
    case TDrillLedger::Stock:
      // The quantity format drops unneeded decimals: 2.5 shows as 2.5 and 3 as 3.
      return {date,
              {.Field = "ref", .Caption = "Tran. No.", .Width = W::Code},
              {.Field = "desc", .Caption = "Description", .Width = W::Text},
              {.Field = "qty", .Caption = "Qty", .Width = W::Short, .Format = "#,0.##;-#,0.##", .Right = true},
              {.Field = "unitamt", .Caption = "U. Amt.", .Width = W::Short, .Format = "#,0.00;-#,0.00", .Right = true},
              {.Field = "netamt", .Caption = "Total", .Width = W::Amount, .Format = money, .Right = true},
              {.Field = "isin", .Caption = "Rct", .Width = W::Short, .Check = true}};
  }
  // Reached only by a value outside the enumeration.
  return {};
}

bool IsOpenableTranType(std::string_view trantype) {
  // Trimmed so that a padded "GLTRAN  " still counts.
  const std::string type = Trim(std::string(trantype));
  return type == "GLTRAN" || KindOfType(type) != nullptr;
}

bool DrillRowOpens(std::string_view trantype, int32_t tranrecno) {
  // Both conditions are needed: INV with record 0 has no source to find, and RT with record 12 has
  // no form.
  return tranrecno > 0 && IsOpenableTranType(trantype);
}

bool ShowsOpeningBalance(std::string_view trantype) {
  // Looks at the type alone. An INV row with record 0 therefore neither opens nor shows as an
  // opening balance, and a blank type is neither as well.
  return !Trim(std::string(trantype)).empty() && !IsOpenableTranType(trantype);
}

std::optional<TDrillSource> DrillSourceOf(std::string_view trantype) {
  const std::string type = Trim(std::string(trantype));
  // Handled before the document kinds because it has none, so Kind stays null. The statement shows
  // the payee as descpayee and falls back to the description when the payee is empty.
  if (type == "GLTRAN") {
    return TDrillSource{.Form = "TfrmGltrand",
                        .ChangeCode = code::GlTransactionsChange,
                        .DisplayCode = code::GlTransactionsDisplay,
                        .EditQuery = "qryGltran",
                        .Sql = "select a.*, b.srcdoc as trantypedesc, if(a.payee<>'',a.payee,a.desc) as descpayee "
                               "from gltran a left join gltype b on (a.trantype=b.typeno) where a.batchrecno between "
                               ":nBatchrecno1 and :nBatchrecno2 and a.record=:nRecord  "};
  }
  const TDocKindRow* kind = KindOfType(type);
  // Empty in exactly the cases where IsOpenableTranType is false.
  if (kind == nullptr) return std::nullopt;
  TDrillSource s{.ChangeCode = kind->Codes.Change,
                 .DisplayCode = kind->Codes.Display,
                 .EditQuery = kind->ListQuery,
                 .Kind = kind};
  if (kind->Id == TDocKindId::StockAdjustment) {
    s.Form = "TfrmRctdet";
    // Reads the adjustment by itself; unlike the other documents it is not joined to a debtor or
    // creditor.
    s.Sql = "select * from stokadj where batchrecno between :nBatchrecno1 and :nBatchrecno2 and record=:nRecord ";
  } else {
    s.Form = "TfrmSalesdet";
    // The side picks the party table: INV gives "from sales a left join ardata b", APINV "from
    // apinv a left join apdata b". The left join keeps the document even when its party is
    // missing.
    s.Sql = "select a.*, b.arpcode, b.arpname from " + std::string(kind->HeaderTable) + " a left join " +
            (kind->DebtorSide ? "ar" : "ap") +
            "data b on (a.arprecno=b.record) where a.batchrecno between :nBatchrecno1 and :nBatchrecno2 and "
            "a.record=:nRecord ";
  }
  return s;
}

std::string DrillDateRefusal(TDateTime date, const TChangeContext& ctx) {
  // Compares whole days, so a row dated on the first day of the fiscal year passes at any time of
  // day.
  if (ctx.AllowPrevYearUpdates || Day(date) >= Day(ctx.FiscalYearStart)) return {};
  return "Changes not allowed for transactions with dates earlier than " + DmyText(ctx.FiscalYearStart);
}

TDateTime DrillDefaultStart(int32_t fiscalMonth, int32_t currentYear) {
  // A month outside 1 to 12 counts as January, so month 0 of 2024 gives 01/01/2024.
  const int32_t month = fiscalMonth >= 1 && fiscalMonth <= 12 ? fiscalMonth : 1;
  TDateTime start = 0;
  // A year that cannot be encoded gives date 0 instead of an error.
  return TryEncodeDate(currentYear, month, 1, start) ? start : TDateTime(0);
}

std::string DrillBalanceText(Currency balance) {
  // Unlike the grid's money format this has no zero section, so an empty period reads 0.00 and not
  // blank.
  return FormatFloat("#,0.00;-#,0.00", balance.ToExtended(), DefaultFormatSettings());
}

// Strictly below zero, so a balance of exactly 0 is green.
TColor DrillBalanceColor(Currency balance) { return balance < Currency{} ? clRed : clGreen; }

}  // namespace tb::ledger
