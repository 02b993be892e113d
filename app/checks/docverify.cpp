/*
 * Checks one saved document at a time against the rules for its kind and records the result. The
 * two variants of the entry point build a TVerifier and hand it to Verify, which runs the header
 * rules, then the lines, then the totals, and stops at the first stage that fails. They differ
 * only in the callbacks they pass for reaching lines and storing verdicts: prepared queries and
 * update statements, or table rows edited in place. Lookups go through TLookups into the run's
 * state, so documents sharing a run share answers. Lines must come before totals, because judging
 * a line also adds its amounts to the sums.
 */
#include "app/checks/docverify.h"

#include "app/checks/fieldread.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "app/helpers/texthelp.h"
#include "app/services/dslookup.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// NoLinesMessage does two jobs: it is the verdict for a document without lines, and its being
// empty switches the line stage off altogether, as it does for stock receipts.
struct TKindInfo {
  TDocKind Kind;
  const char* HeaderTable;
  const char* LineTable;
  const char* NumberColumn;
  const char* Label;           // the `valerror` row's kind
  const char* NoLinesMessage;  // empty: the kind has no line checks
};

// Stock receipts get a label of their own in the same family as the stock adjustments'.
constexpr TKindInfo kKinds[] = {
    {TDocKind::Invoice, "sales", "salesdet", "invno", "INV", "No sales details found"},
    {TDocKind::Consignment, "consign", "consign2", "invno", "CSN", "No sales details found"},
    {TDocKind::ArCreditNote, "arcn", "arcn2", "invno", "ARCN", "No details found"},
    {TDocKind::ArDebitNote, "ardn", "ardn2", "invno", "ARDN", "No details found"},
    {TDocKind::ApInvoice, "apinv", "apinv2", "invno", "APINV", "No purchase details found"},
    {TDocKind::ApCreditNote, "apcn", "apcn2", "invno", "APCN", "No details found"},
    {TDocKind::ApDebitNote, "apdn", "apdn2", "invno", "APDN", "No details found"},
    {TDocKind::StockReceipt, "stokrct", "stokrct2", "tranno", "STKRCT", ""},
    {TDocKind::StockAdjust, "stokadj", "stokadj2", "tranno", "STKADJ",
     "No stock adjustment details found"},
};

// The enum's value is the row number, so kKinds must list the kinds in the order of TDocKind:
// StockAdjust has value 8 and is the ninth row.
const TKindInfo& InfoOf(TDocKind kind) { return kKinds[static_cast<int>(kind)]; }

// Rests on the enum's order too: ApDebitNote is 6, so values 0 to 6 are priced, while StockReceipt
// (7) and StockAdjust (8) are not.
bool IsPriced(TDocKind k) { return static_cast<int>(k) <= static_cast<int>(TDocKind::ApDebitNote); }
bool IsNote(TDocKind k) {
  return k == TDocKind::ArCreditNote || k == TDocKind::ArDebitNote ||
         k == TDocKind::ApCreditNote || k == TDocKind::ApDebitNote;
}

using checks::F;
using checks::Int;
using checks::Money;
using checks::Round2;
using checks::Text;

bool NotNegative(const TDataSet& ds, std::string_view name) { return Money(ds, name) >= Currency{}; }

}  // namespace

struct TVerifyRun::TState {
  // The statement of that text, prepared on first use, closed, its parameters to be set.
  TTabraQuery& Statement(const std::string& sql) {
    // For a new text operator[] inserts an empty pointer, which the branch below fills in place.
    // Map entries do not move, so queries handed out earlier stay valid as more are added.
    std::unique_ptr<TTabraQuery>& q = statements[sql];
    if (!q) {
      q = NewQuery();
      q->SetSQL({sql});
      q->Prepare();
    }
    // Closing here ends any reading still going on with the same text, so two walks over one
    // statement cannot overlap.
    q->Close();
    return *q;
  }
  TTabraQuery& Bound(const std::string& sql, const TSqlArgs& args) {
    TTabraQuery& q = Statement(sql);
    for (const TSqlArg& arg : args) BindSqlArg(q, arg);
    return q;
  }
  // The answer to a question asked before, or the one fn gives now.
  std::string Answer(const std::string& key, const std::function<std::string()>& fn) {
    // Empty answers are kept as well, so a record that was not found is not asked for again during
    // the run.
    if (auto it = answers.find(key); it != answers.end()) return it->second;
    // fn runs before anything is inserted; if it throws, no answer is stored and the next call
    // asks again.
    return answers.emplace(key, fn()).first->second;
  }

  std::map<std::string, std::unique_ptr<TTabraQuery>> statements;
  std::map<std::string, std::string> answers;
};

TVerifyRun::TVerifyRun() : state_(std::make_unique<TState>()) {}
// Defined here, where TState is complete, because unique_ptr needs the full type to delete it.
TVerifyRun::~TVerifyRun() = default;

namespace {

// The lookups of the rules, answered once per run.
class TLookups {
 public:
  explicit TLookups(TVerifyRun::TState& run) : run_(run) {}

  // The first row's reading of a select with bound values (read(nullptr) when there is no row).
  std::string Probe(const std::string& sql, const TSqlArgs& args,
                    const std::function<std::string(TTabraQuery*)>& read) {
    // The values are part of the key, so the same select for record 5 and for record 6 gives two
    // entries, ending in n=5 and n=6.
    std::string key = sql;
    for (const auto& [name, value] : args) key += "\x1f" + name + "=" + value.AsString();
    return run_.Answer(key, [&] {
      TTabraQuery& q = run_.Bound(sql, args);
      q.Open();
      // The answer is taken as a string while the query still stands on its first row; after Close
      // that row is gone.
      std::string answer = read(q.Eof() ? nullptr : &q);
      q.Close();
      return answer;
    });
  }
  // The run's prepared statement of that text with the values bound, closed.
  TTabraQuery& Bound(const std::string& sql, const TSqlArgs& args) { return run_.Bound(sql, args); }
  // The select must name its parameter n. A row is remembered as "1" and no row as the empty
  // string, since the cache holds strings.
  bool RowExists(const std::string& sql, int32_t record) {
    return !Probe(sql, {{"n", Variant(record)}}, [](TTabraQuery* q) { return q ? "1" : ""; }).empty();
  }
  std::string GlType(int32_t glrecno) {
    return Probe("select gltype from glac where record=:n", {{"n", Variant(glrecno)}}, [](TTabraQuery* q) {
      return q ? Trim(q->FieldByName("gltype")->AsString()) : std::string();
    });
  }
  // An item that does not exist also gives false: read gets nullptr and answers the empty string.
  bool NonStock(int32_t item) {
    return !Probe("select nonstock from stokdat where record=:n", {{"n", Variant(item)}}, [](TTabraQuery* q) {
             return q && q->FieldByName("nonstock")->AsBoolean() ? "1" : "";
           }).empty();
  }
  // The kind belongs in the key because different tables can use the same record number.
  std::string CodeOf(int32_t record, const std::string& kind) {
    return run_.Answer("code\x1f" + kind + "\x1f" + std::to_string(record),
                       [&] { return GetCodeOfRecord(record, kind); });
  }
  // The dataset's address keeps debtors and creditors with equal record numbers apart. The party
  // dataset must therefore stay alive while the run is in use, since another one at the same
  // address would be given its answers.
  std::string PartyCode(TDataSet& party, int32_t record) {
    return run_.Answer("party\x1f" + std::to_string(reinterpret_cast<uintptr_t>(&party)) + "\x1f" +
                           std::to_string(record),
                       [&] { return LookupString(Variant(record), party, "record", "arpcode", true); });
  }

 private:
  TVerifyRun::TState& run_;
};

// An empty needle counts as not found, although find would report it at position 0; an account
// without a type thus matches nothing.
bool ContainsText(std::string_view haystack, const std::string& needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

// The walk over a document's lines: the dataset stands on the current line; Next moves on and
// says whether a line of the document is there; Write stores the line's verdict.
struct TLineWalk {
  TDataSet& Row;
  std::function<bool()> Next;
  std::function<void(const std::string&)> Write;
};

// Serves a single document: the two sums are only added to, so a second document needs a new
// instance. The header dataset must stay on the document's row through all stages.
class TVerifier {
 public:
  // The run's TakeCreatedInvoices takes effect for invoices alone; documents of other kinds
  // numbered "!?" are still skipped.
  TVerifier(TDataSet& party, TDataSet& header, const std::string& kindText, TDocKind kind,
            bool debtorSide, bool rebuild, TVerifyRun& run)
      : party_(party), header_(header), label_(ProperCaseName(kindText)), info_(InfoOf(kind)),
        kind_(kind), debtorSide_(debtorSide), rebuild_(rebuild),
        takeCreated_(run.TakeCreatedInvoices && kind == TDocKind::Invoice), look_(run.State()) {}

  bool Skipped() const {
    return F(header_, "cancelled").AsBoolean() ||
           (Text(header_, info_.NumberColumn) == "!?" && !takeCreated_);
  }

  std::string HeaderMessage();
  // Checks every line from the walk's current one on; adds the failing ones to errors; the
  // document's message or ''.
  std::string CheckLines(TLineWalk& walk, int32_t& errors);
  // Compares the header with the sums CheckLines has gathered, so it belongs after a pass over the
  // lines.
  std::string TotalsMessage() const;

  const TKindInfo& Info() const { return info_; }
  bool HasLineChecks() const { return *info_.NoLinesMessage != '\0'; }
  // A created invoice without lines is no fault: posting leaves it unnumbered and unposted.
  bool LinesOptional() const { return takeCreated_; }

 private:
  // Adds the line's amounts to the sums besides judging it, so it must run once per line and no
  // more.
  std::string LineMessage(const TDataSet& line);

  TDataSet& party_;
  TDataSet& header_;
  std::string label_;
  const TKindInfo& info_;
  TDocKind kind_;
  bool debtorSide_, rebuild_, takeCreated_;
  TLookups look_;
  Currency grossSum_, taxSum_;
};

// Returns the first rule broken, so a document with several faults shows one. With both an unknown
// debtor and an empty number, the debtor is reported.
std::string TVerifier::HeaderMessage() {
  const bool priced = IsPriced(kind_);
  if (kind_ == TDocKind::StockAdjust) {
    if (Text(header_, "desc").empty()) return "Description is blank";
  } else if (look_.PartyCode(party_, Int(header_, "arprecno")).empty()) {
    return debtorSide_ ? "Debtor's code is not valid" : "Creditor's code is not valid";
  }
  if (Text(header_, info_.NumberColumn).empty()) {
    if (kind_ == TDocKind::Consignment) return "Consignment number is blank";
    return priced ? "Invoice number is blank" : "Transaction number is blank";
  }
  if (F(header_, "date").IsNull()) return "Date is blank";
  // The batch row is read anew for every document; only the prepared statement is shared. Both end
  // dates are allowed, and a document whose batch is not found passes.
  if (rebuild_ && !CustomerVariantB) {
    TTabraQuery& batch =
        look_.Bound("select startdate, enddate from batch where record=:n", {{"n", Variant(Int(header_, "batchrecno"))}});
    batch.Open();
    // Closes the query on the early return as well, and when reading a field throws.
    auto close = ScopeExit([&] { batch.Close(); });
    if (!batch.Eof()) {
      const TDateTime d = F(header_, "date").AsDateTime();
      if (d < batch.FieldByName("startdate")->AsDateTime() || d > batch.FieldByName("enddate")->AsDateTime()) {
        return "Date is not within the allowed batch dates";
      }
    }
  }
  if (priced) {
    const int32_t ctrl = Int(header_, "ctrlrecno");
    // Zero and negative numbers, such as -1, are refused without a lookup. The account must be
    // known to exist before its type is compared, or a missing account would be reported as one of
    // the wrong type.
    if (ctrl < 1 || look_.CodeOf(ctrl, "glac").empty()) {
      return debtorSide_ ? "Debtors' control code for GL is not valid"
                         : "Creditors' control code for GL is not valid";
    }
    if (look_.GlType(ctrl) != (debtorSide_ ? "DL" : "CL")) {
      return debtorSide_ ? "Debtors' control code is not the DL type"
                         : "Creditors' control code is not the CL type";
    }
  }
  // The caller's wording ends up here: "debtors' invoice" gives "Debtors' Invoice amount is
  // negative".
  if (!NotNegative(header_, priced ? "netamt" : "amt")) return label_ + " amount is negative";
  // Stock documents are done at this point; the columns read below belong to the priced kinds.
  if (!priced) return {};

  if (kind_ == TDocKind::Invoice || kind_ == TDocKind::Consignment) {
    if (kind_ == TDocKind::Invoice &&
        !look_.RowExists("select code from paytype where record=:n and code<>''", Int(header_, "payrecno"))) {
      return "Payment type is not valid";
    }
    if (look_.CodeOf(Int(header_, "sprecno"), "sp").empty()) return "Salesman is not valid";
    // Zero or less means no ship-to. Otherwise the row must belong to this document's debtor, so
    // another debtor's ship-to fails although it exists.
    if (const int32_t ship = Int(header_, "shiprecno"); ship > 0) {
      if (look_.Probe("select record from arship where record=:n and arprecno=:p",
                      {{"n", Variant(ship)}, {"p", Variant(Int(header_, "arprecno"))}},
                      [](TTabraQuery* q) { return q ? "1" : ""; })
              .empty()) {
        return "Ship-to code is not valid";
      }
    }
  }
  if (!NotNegative(header_, "grossamt")) return "Gross amount is negative";
  if (!NotNegative(header_, "discamt")) return "Discount amount in header is negative";
  if (!NotNegative(header_, "discprct")) return "Discount percentage in header is negative";
  if (kind_ == TDocKind::Invoice && Int(header_, "qtrecno") > 0 &&
      !look_.RowExists("select invno from quote where record=:n and invno<>''", Int(header_, "qtrecno"))) {
    return "Quotation number is not valid";
  }
  if (kind_ == TDocKind::ApInvoice && Int(header_, "porecno") > 0 &&
      !look_.RowExists("select record from porder where record=:n", Int(header_, "porecno"))) {
    return "Purchase order number is not valid";
  }
  // Debtors' invoices and consignments skip these GST rules; their taxamt is compared with the
  // lines in TotalsMessage.
  if (kind_ == TDocKind::ApInvoice || IsNote(kind_)) {
    if (!NotNegative(header_, "taxamt")) return "GST detail amount total in header is negative";
    if (!NotNegative(header_, "htaxamt")) return "GST header amount is negative";
    if (Int(header_, "taxrecno") > 0 &&
        !look_.RowExists("select code from taxcode where record=:n", Int(header_, "taxrecno"))) {
      return "Tax code in header is not valid";
    }
  }
  return {};
}

// Returns at the first fault, possibly before the amounts are added. The short sums do no harm,
// because Verify compares totals only when no line has failed.
std::string TVerifier::LineMessage(const TDataSet& line) {
  if (kind_ == TDocKind::StockAdjust) {
    const int32_t item = Int(line, "stkrecno");
    if (item <= 0 || look_.CodeOf(item, "stokdat").empty()) return "Stock code is not valid";
    if (Money(line, "qty") <= Currency{}) return "Quantity is zero or negative";
    // At least one of the three flags must be set; a line with more than one passes too.
    if (!F(line, "isincqty").AsBoolean() && !F(line, "isdecqty").AsBoolean() &&
        !F(line, "iswriteoff").AsBoolean()) {
      return "No adjustment type specified";
    }
    return {};
  }
  const int32_t item = Int(line, "stkrecno");
  const std::string code = look_.CodeOf(item, "stokdat");
  // Also guards front() below, which must not be called on an empty string.
  if (code.empty()) return "Stock code in detail section is not valid";
  const bool bang = code.front() == '!';
  const bool n = bang || look_.NonStock(item);
  // Invoices, creditors' invoices and consignments let non-stock lines carry negative amounts.
  const bool signChecks = !n || IsNote(kind_);
  if (IsNote(kind_)) {
    if (Text(line, "invno").empty()) return "Invoice number cannot be blank";
    // The day count starts at 30 December 1899, so a zero date lies before the limit and is
    // treated as blank, like null.
    if (F(line, "invdate").IsNull() ||
        F(line, "invdate").AsDateTime() < TDateTime(2.0)) {  // 01/01/1900
      return "Invoice date cannot be blank";
    }
    if (Text(line, "remarks").empty()) return "Remarks cannot be blank";
  }
  if (Money(line, "qty") <= Currency{}) return "Quantity in detail section is zero or negative";
  if (!bang) {
    if (Text(line, "maindesc").empty()) return "Main description cannot be blank";
    if (Text(line, "adddesc").empty()) return "Body description cannot be blank";
  }
  // A non-stock line priced at -5.00 passes on an invoice and fails on a credit note.
  if (signChecks && !NotNegative(line, "unitp")) return "Unit price in detail section is negative";
  // discamt wins when it is above zero: 2.00 beside a cdiscamt of 5.00 gives 2.00, while 0 beside
  // 5.00 gives 5.00.
  const Currency disc = Money(line, "discamt") > Currency{}    ? Money(line, "discamt")
                        : Money(line, "cdiscamt") > Currency{} ? Money(line, "cdiscamt")
                                                               : Currency{};
  // The line's discount is already off: gross 60.00 with discount 5.00 adds 55.00, and the
  // header's grossamt must equal the sum of such figures.
  grossSum_ += Money(line, "grossamt") - disc;
  if (signChecks && !NotNegative(line, "grossamt")) return "Gross amount in detail section is negative";
  if (!NotNegative(line, "discamt")) return "Discount amount in detail section is negative";
  if (!NotNegative(line, "discprct")) return "Discount percentage in detail section is negative";
  taxSum_ += Money(line, "taxamt");
  if (signChecks && !NotNegative(line, "taxamt")) return "GST amount in detail section is negative";
  if (Int(line, "taxrecno") > 0 &&
      !look_.RowExists("select code from taxcode where record=:n", Int(line, "taxrecno"))) {
    return "Tax code in detail section is not valid";
  }
  if (signChecks && !NotNegative(line, "total")) return "Total amount in detail section is negative";
  const int32_t gl = Int(line, "glrecno");
  if (look_.CodeOf(gl, "glac").empty()) {
    return kind_ == TDocKind::ApInvoice ? "Purchase code in GL is not valid"
                                        : "Sales code in GL is not valid";
  }
  // One search covers both control types: "DL" and "CL" occur in the text, "PL" does not.
  if (ContainsText("DL_CL", look_.GlType(gl))) return "GL code cannot be debtors'/creditors' control code";
  return {};
}

std::string TVerifier::CheckLines(TLineWalk& walk, int32_t& errors) {
  bool failed = false;
  // Judges before it moves, so the walk must already stand on a line; Verify tests for that. A
  // failing line does not end the loop, so every line gets its own verdict.
  do {
    const std::string message = LineMessage(walk.Row);
    // Passing lines are written too, which clears an old message. This must precede Next, because
    // Write stores into the line the dataset stands on.
    walk.Write(message);
    if (!message.empty()) {
      ++errors;
      failed = true;
    }
  } while (walk.Next());
  return failed ? "Errors found in body section" : std::string();
}

std::string TVerifier::TotalsMessage() const {
  // A percentage in the header selects cdiscamt. With discprct 10, cdiscamt 12.00 and lines of
  // 100.00 without tax, the net must be 88.00.
  const Currency headerDisc =
      Money(header_, "discprct") > Currency{} ? Money(header_, "cdiscamt") : Money(header_, "discamt");
  if (Round2(grossSum_) != Money(header_, "grossamt")) {
    return "Summed gross amount in detail does not match the header amount";
  }
  if (Round2(taxSum_) != Money(header_, "taxamt")) {
    return "Summed tax amount in detail does not match the header amount";
  }
  const Currency rounding = kind_ == TDocKind::Invoice ? Money(header_, "roundamt") : Currency{};
  if (Round2(grossSum_ + taxSum_ + rounding - headerDisc) != Round2(Money(header_, "netamt"))) {
    return "Net amount is not correct";
  }
  return {};
}

// The verdict edited into the row the table stands on, unless the row holds it already (a
// validation after the clearing of the messages rewrites no sound document).
void WriteVerdictInPlace(TTabraTable& table, const std::string& message, const TVerifyRun& run) {
  if (F(table, "valerror").AsString() == message) return;
  // The lambda edits whatever row the table stands on and captures by reference, so a caller's
  // Writes has to run it before returning, not queue it.
  run.Write([&] {
    table.Edit();
    F(table, "valerror").SetAsString(message);
    table.Post();
  });
}

const char* LinkColumn(TDocKind kind) { return IsPriced(kind) ? "salerecno" : "tranrecno"; }

// The rule set over one document; lines come from openLines (called only when the header
// passed and the kind has line checks) and the verdict goes to writeVerdict; the row of valerror
// is written through the run's writes.
void Verify(TVerifier& v, TDataSet& header, int32_t& errors,
            const std::function<std::optional<TLineWalk>()>& openLines,
            const std::function<void(const std::string&)>& writeVerdict, const TVerifyRun& run) {
  // Leaves before any write, so a skipped document keeps its old verdict and the counter stays as
  // it was.
  if (v.Skipped()) return;
  std::string message = v.HeaderMessage();
  bool failed = !message.empty();
  if (!failed && v.HasLineChecks()) {
    std::optional<TLineWalk> walk = openLines();
    // No lines shows in two ways: the rebuild returns no walk, while the query returns one that is
    // already at its end.
    if (walk.has_value() && !walk->Row.Eof()) {
      message = v.CheckLines(*walk, errors);
    } else {
      // An invoice let through without lines still goes on to the totals, where its header is
      // compared with sums of zero.
      message = v.LinesOptional() ? std::string() : std::string(v.Info().NoLinesMessage);
    }
    failed = !message.empty();
  }
  // A document whose totals disagree with its lines is in error like one with a bad header or
  // line: counted once, and listed, so that every error counted can be found in the list.
  if (!failed && IsPriced(v.Info().Kind)) {
    message = v.TotalsMessage();
    failed = !message.empty();
  }
  writeVerdict(message);
  if (failed) {
    // Comes on top of the lines CheckLines has counted: two failing lines make 3 in all.
    ++errors;
    run.Write([&] {
      AddValidationError(v.Info().Label, Int(header, "record"), Text(header, v.Info().NumberColumn), message);
    });
  }
}

}  // namespace

void AddValidationError(const std::string& kind, int32_t record, const std::string& reference,
                        const std::string& message) {
  RunSql2("insert into valerror (trantype, tranrecno, ref, errmsg) values (:cKind, :nRecord, "
          ":cRef, :cMsg)",
          {{"cKind", Variant(UpperCase(kind))}, {"nRecord", Variant(record)},
           {"cRef", Variant(reference)}, {"cMsg", Variant(message)}});
  // An open error table is refreshed so that it shows the new row; without a data module, or with
  // the table absent or closed, the insert alone is enough.
  if (TTabraTable* table = dtaMod != nullptr ? dtaMod->FindTable("tblValerror") : nullptr;
      table != nullptr && table->Active()) {
    table->Refresh();
  }
}

void VerifyDocument(TDataSet& party, TDataSet& header, int32_t& errors,
                    const std::string& kindText, TDocKind kind, bool debtorSide) {
  TVerifyRun run;
  VerifyDocument(party, header, errors, kindText, kind, debtorSide, run);
}

void VerifyDocument(TDataSet& party, TDataSet& header, int32_t& errors,
                    const std::string& kindText, TDocKind kind, bool debtorSide, TVerifyRun& run) {
  TVerifier v(party, header, kindText, kind, debtorSide, /*rebuild=*/false, run);
  const TKindInfo& info = v.Info();
  const int32_t record = Int(header, "record");
  TVerifyRun::TState& state = run.State();
  auto openLines = [&]() -> std::optional<TLineWalk> {
    TTabraQuery& q = state.Bound(std::string("select * from ") + info.LineTable + " where " +
                                     LinkColumn(kind) + "=:nRecord",
                                 {{"nRecord", Variant(record)}});
    q.Open();
    // Its text differs from the select's, so it is a separate prepared statement and binding it
    // does not close the walk in progress.
    const std::string update =
        std::string("update ") + info.LineTable + " set valerror=:cMsg where record=:nRecord";
    // The update text is captured by value because it is local to openLines and the walk outlives
    // that call; the query and the state belong to the run.
    return TLineWalk{q, [&q] { q.Next(); return !q.Eof(); },
                     [&q, &state, update](const std::string& message) {
                       state.Bound(update, {{"cMsg", Variant(message)},
                                            {"nRecord", Variant(q.FieldByName("record")->AsInteger())}})
                           .ExecSQL();
                     }};
  };
  Verify(v, header, errors, openLines, [&](const std::string& message) {
    state.Bound(std::string("update ") + info.HeaderTable + " set valerror=:cMsg where record=:nRecord",
                {{"cMsg", Variant(message)}, {"nRecord", Variant(record)}})
        .ExecSQL();
    // The statement changes the stored row but not the one already fetched into header, so the
    // verdict is put there as well.
    checks::SetVerdictInRow(header, message);
  }, run);
}

void VerifyDocumentOnRebuild(TDataSet& party, TTabraTable& header, TTabraTable& lines,
                             int32_t& errors, const std::string& kindText, TDocKind kind,
                             bool debtorSide) {
  TVerifyRun run;
  VerifyDocumentOnRebuild(party, header, lines, errors, kindText, kind, debtorSide, run);
}

void VerifyDocumentOnRebuild(TDataSet& party, TTabraTable& header, TTabraTable& lines,
                             int32_t& errors, const std::string& kindText, TDocKind kind,
                             bool debtorSide, TVerifyRun& run) {
  // Stock receipts carry no batch and are checked by the transaction manager only.
  if (kind == TDocKind::StockReceipt) {
    // Thrown before anything is read or written, so the receipt keeps its old verdict.
    throw std::invalid_argument("The ledger rebuild does not check stock receipts");
  }
  TVerifier v(party, header, kindText, kind, debtorSide, /*rebuild=*/true, run);
  const int32_t record = Int(header, "record");
  const std::string link = LinkColumn(kind);
  const std::string savedIndex = lines.IndexName();
  // Puts the caller's index back on every way out, exceptions included. It is declared after
  // savedIndex, so that string still exists when the destructor reads it.
  struct TRestoreIndex {
    TTabraTable& Table;
    const std::string& Index;
    ~TRestoreIndex() { Table.SetIndexName(Index); }
  } restore{lines, savedIndex};
  auto openLines = [&]() -> std::optional<TLineWalk> {
    // Under this index a document's lines stand together, so FindKey reaches the first and Next
    // the others. Writing valerror leaves the link column alone, so an edited line keeps its
    // place.
    lines.SetIndexName(link);
    if (!lines.FindKey({Variant(record)})) return std::nullopt;
    return TLineWalk{lines,
                     [&] {
                       lines.Next();
                       // The next document's lines follow directly; without this comparison the
                       // walk would run on into them.
                       return !lines.Eof() && Int(lines, link) == record;
                     },
                     [&](const std::string& message) { WriteVerdictInPlace(lines, message, run); }};
  };
  Verify(v, header, errors, openLines, [&](const std::string& message) { WriteVerdictInPlace(header, message, run); },
         run);
}

}  // namespace tb
