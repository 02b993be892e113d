#include "reports/ledgerrep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

bool IsCreditors(int code) {
  return code == code::CreditorsLedgerPrint || code == code::CreditorsAgeingReportPrint;
}
bool IsAgeing(int code) {
  return code == code::DebtorsAgeingReportPrint || code == code::CreditorsAgeingReportPrint;
}
bool IsStatement(int code) { return code == code::DebtorsStatementOfAccountsPrint; }

std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

void SetText(int slotNo, const std::string& text) { ReportVariables[slotNo] = Variant(text); }

struct TAgeing {
  TDayLimits Limits{};
  TMonthKeys Keys;
};

TAgeing Titles(const TLedgerRun& run) {
  const int code = run.Code;
  const bool creditors = IsCreditors(code);
  const std::string c1 = run.Code1 == "!!" ? "Beginning" : run.Code1;
  const std::string c2 = run.Code2 == "zz" ? "End" : run.Code2;
  const std::string range = "From Codes " + c1 + " To " + c2 + " And Dates From " +
                            Dmy(run.Date1) + " To " + Dmy(run.Date2);
  std::string name, title;
  switch (code) {
    case code::DebtorsLedgerPrint: name = "reppdlgr"; title = "Debtors' Ledger " + range; break;
    case code::CreditorsLedgerPrint: name = "reppclgr"; title = "Creditors' Ledger " + range; break;
    case code::DebtorsStatementOfAccountsPrint: name = "repdstmt"; break;
    default:
      name = creditors ? "repcageing" : "repdageing";
      title = std::string(creditors ? "Creditor" : "Debtor") + "s' Ageing Report For Codes " + c1 +
              " To " + c2 + " And Dates From " + Dmy(run.Date1) + " To " + Dmy(run.Date2) +
              (run.Orderbyinv ? ". (By Invoice Order)" : "");
      break;
  }
  SetText(repvar::reportname, name);
  SetText(repvar::str1, title);

  TAgeing a;
  auto pref = NewQuery();
  SetQuerySql(*pref, "select age1, age2, age3, age4, age5, agefollowmonth from prefer ");
  pref->Open();
  TDayLimits preferred{};
  bool follow = false;
  if (!pref->Eof()) {
    for (int i = 0; i < 5; ++i)
      preferred[i] = pref->FieldByName("age" + std::to_string(i + 1))->AsInteger();
    follow = pref->FieldByName("agefollowmonth")->AsBoolean();
  }
  pref->Close();
  a.Limits = DayLimits(run.Date2, follow, preferred);

  ReportVariables[repvar::bool1] = Variant(creditors);
  ReportVariables[repvar::bool2] = Variant(!IsStatement(code) && run.Summary);
  SetText(repvar::sstr0, IsAgeing(code) && run.Zero ? "seppage" : "");
  if (IsStatement(code) || IsAgeing(code)) {
    a.Keys = MonthKeys(run.Date2);
    for (int k = 0; k < 14; ++k) SetText(repvar::sstr0 + 1 + k, MonthLabel(run.Date2, k));
    for (int i = 0; i < 5; ++i) SetText(repvar::sstr0 + 20 + i, std::to_string(a.Limits[i]));
    if (IsStatement(code)) ReportVariables[repvar::repdate] = Variant::FromDate(run.Date2);
  }
  SaveReportControl();
  return a;
}

// A text column's value, borrowed from the working set's store of texts (TRowTexts); a missing
// value orders first, as an index key's null flag puts it, and texts by their bytes.
struct TTextView {
  bool Present = false;
  std::string_view Value;
  auto operator<=>(const TTextView&) const = default;
};

// The texts of the working set's rows in one store, instead of four strings in every row: over a
// long ledger the strings' own room was most of the rows'. A row's trantype, invref, ref and
// ckoref lie one after the other, each as a length byte and its bytes, in blocks that never move
// (a row's texts never straddle two); the row keeps the place of its first text. A place is the
// block's number and the offset in it in 32 bits, 4 GiB of texts: the columns are at most 20
// bytes and a ledger table stops at 4,000,000,000 bytes, so its texts stay well below that.
class TRowTexts {
 public:
  enum TColumn : uint8_t { Type, Invref, Ref, Ckoref };
  // Keeps a row's four texts (a missing one as empty) and returns their place.
  uint32_t Add(const std::array<std::string, 4>& texts) {
    size_t size = 0;
    for (const std::string& t : texts) {
      if (t.size() > 255) throw std::logic_error("A ledger text of more than 255 bytes: " + t);
      size += 1 + t.size();
    }
    if (used_ + size > kBlock) {
      if (blocks_.size() == kMaxBlocks) throw std::length_error("The ledger's texts outgrow the working set");
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
      used_ = 0;
    }
    const auto place = static_cast<uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
    char* at = blocks_.back().get() + used_;
    for (const std::string& t : texts) {
      *at++ = static_cast<char>(t.size());
      std::memcpy(at, t.data(), t.size());
      at += t.size();
    }
    used_ += size;
    return place;
  }
  // The text `column` of the row whose texts are at `place`.
  std::string_view Get(uint32_t place, TColumn column) const {
    const char* at = blocks_[place >> kBlockBits].get() + (place & (kBlock - 1));
    for (int i = 0; i < column; ++i) at += 1 + static_cast<unsigned char>(*at);
    return {at + 1, static_cast<unsigned char>(*at)};
  }

 private:
  static constexpr int kBlockBits = 20;
  static constexpr size_t kBlock = size_t{1} << kBlockBits;
  static constexpr size_t kMaxBlocks = size_t{1} << (32 - kBlockBits);
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;  // bytes taken in the last block; a full block to start with
};

// One row of the working set (scratch table 7) as the walks read it, in 32 bytes: the date as its
// whole days (trandate is a date column), the amounts as read (zero where missing), the texts
// by their place in the working set's store.
struct TWorkRow {
  // Which values the row has (bits of `Has`); the four texts' bits follow one another in the
  // order of TRowTexts::TColumn.
  enum : uint8_t { kParty = 1, kDate = 2, kDebit = 4, kDisc = 8, kFirstText = 16 };
  int32_t Party = 0;
  int32_t Day = 0;
  Currency Debit, Disc;
  uint32_t Texts = 0;
  uint8_t Has = 0;
  bool Is(uint8_t flag) const { return (Has & flag) != 0; }
  TDateTime Date() const { return Day; }
};
static_assert(sizeof(TWorkRow) == 32);

// A money column's value in cents as its float reads (a missing value as 0).
int64_t Cents(Currency c) { return std::llround(c.ToDouble() * 100.0); }

// The rows of the working set, read once for the walks below.
struct TWorkingSet {
  std::vector<TWorkRow> Rows;
  TRowTexts Texts;
  TTextView Text(const TWorkRow& r, TRowTexts::TColumn column) const {
    return {r.Is(static_cast<uint8_t>(TWorkRow::kFirstText << column)), Texts.Get(r.Texts, column)};
  }
  std::string_view Value(const TWorkRow& r, TRowTexts::TColumn column) const { return Texts.Get(r.Texts, column); }
};

// Every row an open query over the working set's columns yields, in its order.
TWorkingSet ReadRows(TTabraQuery& q) {
  TWorkingSet set;
  // Room for every row at once: grown row by row, each larger copy would leave the smaller ones
  // behind in the heap, which over a large ledger holds as much again as the rows themselves.
  set.Rows.reserve(static_cast<size_t>(std::max(q.RecordCount(), 0)));
  TField* party = q.FieldByName("arprecno");
  TField* date = q.FieldByName("trandate");
  const std::array<TField*, 4> text = {q.FieldByName("trantype"), q.FieldByName("invref"), q.FieldByName("ref"),
                                       q.FieldByName("ckoref")};
  TField* debit = q.FieldByName("debit");
  TField* disc = q.FieldByName("discamt");
  std::array<std::string, 4> texts;
  for (q.First(); !q.Eof(); q.Next()) {
    TWorkRow& r = set.Rows.emplace_back();
    const auto has = [&r](bool present, uint8_t flag) {
      if (present) r.Has |= flag;
    };
    has(!party->IsNull(), TWorkRow::kParty);
    r.Party = party->AsInteger();
    has(!date->IsNull(), TWorkRow::kDate);
    r.Day = static_cast<int32_t>(date->AsDateTime());
    for (size_t i = 0; i < text.size(); ++i) {
      const bool present = !text[i]->IsNull();
      has(present, static_cast<uint8_t>(TWorkRow::kFirstText << i));
      texts[i] = present ? text[i]->AsString() : std::string();
    }
    r.Texts = set.Texts.Add(texts);
    has(!debit->IsNull(), TWorkRow::kDebit);
    has(!disc->IsNull(), TWorkRow::kDisc);
    r.Debit = debit->AsCurrency();
    r.Disc = disc->AsCurrency();
  }
  return set;
}

// Every row of the working set in its stored order, read once for the walks below.
TWorkingSet ReadWorkingSet() {
  auto q = NewQuery();
  SetQuerySql(*q, "select arprecno, trantype, trandate, invref, ref, ckoref, debit, discamt from " +
                      ScratchTable(7) + " ");
  q->Open();
  TWorkingSet set = ReadRows(*q);
  q->Close();
  return set;
}

// Walks the working set's items up to date 2: rows grouped by party and invoice reference, the
// item dated by its invoice row (else its first row), its amount the sum of debit + discamt.
// `item` gets the place of the item's first row's texts (its invref). `row`, when given, sees
// every row on the way (its party, date and debit + discamt). The rows go in the order of party,
// invoice reference and date (a missing value first), rows equal in all three in their stored
// order, as an ORDER BY on those three yields them.
void WalkItems(const TWorkingSet& set, TDateTime date2, const std::string& invoiceKind,
               const std::function<void(int32_t party, uint32_t texts, TDateTime date, int64_t amount)>& item,
               const std::function<void(int32_t party, TDateTime date, int64_t amount)>& row = {}) {
  std::vector<const TWorkRow*> order;
  order.reserve(set.Rows.size());
  for (const TWorkRow& r : set.Rows)
    if (r.Is(TWorkRow::kDate) && r.Date() <= date2) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [&set](const TWorkRow* a, const TWorkRow* b) {
    if (a->Is(TWorkRow::kParty) != b->Is(TWorkRow::kParty)) return !a->Is(TWorkRow::kParty);
    if (a->Party != b->Party) return a->Party < b->Party;
    const TTextView ra = set.Text(*a, TRowTexts::Invref), rb = set.Text(*b, TRowTexts::Invref);
    if (ra != rb) return ra < rb;
    return a->Day < b->Day;
  });
  bool open = false;
  int32_t curParty = 0;
  std::string_view curRef;
  uint32_t curTexts = 0;
  TDateTime curDate = 0;
  int64_t sum = 0;
  for (const TWorkRow* r : order) {
    const int32_t p = r->Party;
    const std::string_view ref = set.Value(*r, TRowTexts::Invref);
    if (!open || p != curParty || ref != curRef) {
      if (open) item(curParty, curTexts, curDate, sum);
      open = true;
      curParty = p;
      curRef = ref;
      curTexts = r->Texts;
      curDate = r->Date();
      sum = 0;
    }
    if (set.Value(*r, TRowTexts::Type) == invoiceKind) curDate = r->Date();
    const int64_t amount = Cents(r->Debit) + Cents(r->Disc);
    sum += amount;
    if (row) row(p, r->Date(), amount);
  }
  if (open) item(curParty, curTexts, curDate, sum);
}

double Money(int64_t cents) { return static_cast<double>(cents) / 100.0; }

// One party of the working set as one walk sees it.
struct TWalkItem {
  uint32_t Texts = 0;  // the place of its first row's texts (its invref)
  TDateTime Date = 0;
  int64_t Amount = 0;  // cents
};
struct TPartyWalk {
  int64_t Total = 0;         // every row's debit + discamt, in cents
  TDateTime Last = 0;        // the latest row's date
  bool HasForward = false;   // a row is dated before date 1
  int64_t Forward = 0;       // the rows dated before date 1, in cents
  std::vector<TWalkItem> Items;  // in the walk's order
};
using TPartyWalks = std::map<int32_t, TPartyWalk>;

// The parties of the working set with their totals, their brought-forward balance and their
// items, in one walk (WalkItems).
TPartyWalks WalkParties(const TWorkingSet& set, const TLedgerRun& run,
                        const std::string& invoiceKind) {
  TPartyWalks parties;
  const double date1 = std::floor(static_cast<double>(run.Date1));
  WalkItems(
      set, run.Date2, invoiceKind,
      [&](int32_t party, uint32_t texts, TDateTime date, int64_t amount) {
        parties[party].Items.push_back({texts, date, amount});
      },
      [&](int32_t party, TDateTime date, int64_t amount) {
        TPartyWalk& w = parties[party];
        w.Total += amount;
        if (date > w.Last) w.Last = date;
        if (std::floor(static_cast<double>(date)) < date1) {
          w.HasForward = true;
          w.Forward += amount;
        }
      });
  return parties;
}

// The parties that leave the report: those whose rows up to date 2 sum to zero, on the ledgers
// and the statement only when none of their rows falls in the period (the ageing keeps them only
// with "Separate Pa&ge For Each Code").
bool PartyLeaves(bool ageing, int64_t totalCents, TDateTime last, const TLedgerRun& run) {
  return totalCents == 0 && (ageing || last < run.Date1);
}

// The working set loses the parties by record number.
void DropParties(const std::vector<int32_t>& drop) {
  constexpr size_t kChunk = 500;
  for (size_t at = 0; at < drop.size(); at += kChunk) {
    std::string list;
    for (size_t i = at; i < std::min(drop.size(), at + kChunk); ++i)
      list += (list.empty() ? "" : ",") + std::to_string(drop[i]);
    ExecReportSql("delete from " + ScratchTable(7) + " where arprecno in (" + list + ") ");
  }
}

// The statement's aged balances, rewritten into stmtage in one transaction, and each party's
// balance before date 1 (the brought-forward of the statement), written into scratch table 8
// for the parties with rows before it.
void StatementAgeing(const TLedgerRun& run, const TAgeing& a, const TPartyWalks& parties) {
  ExecReportSql("select arprecno, sum(debit+discamt) as nTotal into " + ScratchTable(8) + " from " + ScratchTable(7) +
       " where arprecno=-199 group by arprecno ");
  {
    TScratchRows bf(8);
    TField* party = bf.Field("arprecno");
    TField* total = bf.Field("nTotal");
    for (const auto& [p, w] : parties) {
      if (!w.HasForward) continue;
      bf.Append();
      party->SetAsInteger(p);
      total->SetAsFloat(Money(w.Forward));
      bf.Post();
    }
  }
  TTabraQuery* shared = FindSharedQuery("qryStmtage");
  if (shared) shared->Close();
  std::string columns = "arprecno", values = ":nArprecno";
  for (int i = 1; i <= 6; ++i) {
    columns += ", days" + std::to_string(i);
    values += ", :nDays" + std::to_string(i);
  }
  for (int i = 1; i <= 14; ++i) {
    columns += ", month" + std::to_string(i);
    values += ", :nMonth" + std::to_string(i);
  }
  columns += ", ttl";
  values += ", :nTtl";
  InCompanyTransaction({"stmtage"}, [&] {
    ExecReportSql("delete from stmtage ");
    auto ins = NewQuery();
    ins->SetSQLText("insert into stmtage (" + columns + ") values (" + values + ") ");
    ins->Prepare();
    for (const auto& [party, w] : parties) {
      std::vector<TAgedItem> list;
      list.reserve(w.Items.size());
      for (const TWalkItem& it : w.Items) list.push_back({it.Date, it.Amount});
      const TAgedBalance b = AgeStatementItems(list, run.Date2, a.Limits, a.Keys);
      ins->ParamByName("nArprecno")->SetAsInteger(party);
      for (int i = 0; i < 6; ++i)
        ins->ParamByName("nDays" + std::to_string(i + 1))->SetAsFloat(Money(b.Days[i]));
      for (int i = 0; i < 14; ++i)
        ins->ParamByName("nMonth" + std::to_string(i + 1))->SetAsFloat(Money(b.Months[i]));
      ins->ParamByName("nTtl")->SetAsFloat(Money(b.Total()));
      ins->ExecSQL();
    }
    ins->UnPrepare();
  });
  if (shared) shared->Open();
}

// The ageing report: one row per open item of the period with its amount in its day and month
// bucket, and a "*B/F*" row per party summing the items dated before date 1 (the report prints
// no row dated before it), appended to scratch table 3 in one walk. Returns the scratch table
// that holds the rows (3).
int AgeingRows(const TLedgerRun& run, const TAgeing& a, bool creditors, const TPartyWalks& parties,
               const TRowTexts& texts, const std::function<void(const std::string&)>& status) {
  std::string zeros;
  for (int i = 1; i <= 6; ++i) zeros += "0.00 as days" + std::to_string(i) + ", ";
  for (int i = 1; i <= 14; ++i) zeros += "0.00 as month" + std::to_string(i) + ", ";
  ExecReportSql("select arprecno, trandate, invref, 0.00 as nDebit, " + zeros + "0.00 as tamt, 'B' as sorder into " +
       ScratchTable(3) + " from " + (creditors ? "apledger" : "arledger") + " where arprecno=-199 ");
  TScratchRows rows(3);
  TField* party = rows.Field("arprecno");
  TField* date = rows.Field("trandate");
  TField* ref = rows.Field("invref");
  TField* debit = rows.Field("nDebit");
  TField* total = rows.Field("tamt");
  TField* order = rows.Field("sorder");
  std::array<TField*, 6> days{};
  std::array<TField*, 14> months{};
  for (int i = 0; i < 6; ++i) days[i] = rows.Field("days" + std::to_string(i + 1));
  for (int i = 0; i < 14; ++i) months[i] = rows.Field("month" + std::to_string(i + 1));
  // What each party brings forward: its items dated before date 1, bucket by bucket.
  struct TBroughtForward {
    int64_t Total = 0;
    std::array<int64_t, 6> Days{};
    std::array<int64_t, 14> Months{};
  };
  std::map<int32_t, TBroughtForward> forward;
  const double date1 = std::floor(static_cast<double>(run.Date1));
  const auto append = [&](int32_t p, TDateTime when, std::string_view invref, const char* sorder, int64_t amount,
                          const std::array<int64_t, 6>& d, const std::array<int64_t, 14>& m, bool item) {
    rows.Append();
    party->SetAsInteger(p);
    date->SetAsDateTime(when);
    ref->SetAsString(std::string(invref));
    if (item) debit->SetAsFloat(Money(amount));
    total->SetAsFloat(Money(amount));
    order->SetAsString(sorder);
    for (int i = 0; i < 6; ++i) days[i]->SetAsFloat(Money(d[i]));
    for (int i = 0; i < 14; ++i) months[i]->SetAsFloat(Money(m[i]));
    rows.Post();
  };
  for (const auto& [p, w] : parties) {
    for (const TWalkItem& it : w.Items) {
      const int64_t amount = it.Amount;
      if (amount == 0) continue;
      int d = DayBucket(a.Limits, ItemAge(it.Date, run.Date2));
      int m = std::min(MonthBucket(a.Keys, it.Date), 12);
      const bool credit = creditors ? amount > 0 : amount < 0;
      if (credit) d = m = 1;
      // An item dated before date 1 is printed only within its party's brought-forward row.
      if (std::floor(static_cast<double>(it.Date)) >= date1) {
        std::array<int64_t, 6> dayAmounts{};
        std::array<int64_t, 14> monthAmounts{};
        dayAmounts[d - 1] = amount;
        monthAmounts[m - 1] = amount;
        append(p, it.Date, texts.Get(it.Texts, TRowTexts::Invref), "B", amount, dayAmounts, monthAmounts, true);
        continue;
      }
      TBroughtForward& f = forward[p];
      f.Total += amount;
      f.Days[d - 1] += amount;
      f.Months[m - 1] += amount;
    }
  }
  if (status) status("Merging ...");
  if (status) status("Inserting ...");
  for (const auto& [p, f] : forward) append(p, TDateTime(date1), "*B/F*", "A", f.Total, f.Days, f.Months, false);
  return 3;
}

// The working set's rows of other kinds than `kind` (receipts, notes, payments) grouped into
// scratch table 2, as "group by trantype, arprecno, invref" over the select list below makes
// them, its invref being the output column (the row's ref): one row per kind, party and
// document reference, debit, discamt and their sum totalled (null where no row has a value),
// the date and customer reference of the group's first row in the working set's order, the
// groups in the order of their key (texts by their bytes, a missing value first). Only the
// groups dated from `from` on are written: the report reads no other. The rows are the working
// set as read (ReadWorkingSet), less those of the `dropped` parties that have left it since; the
// groups borrow their texts from it. One walk in code: the engine's grouping keeps an index over
// every group and then copies every group.
void GroupOtherRows(const TWorkingSet& read, const std::string& kind, TDateTime from,
                    const std::set<int32_t>& dropped) {
  ExecReportSql("select trantype, arprecno, trandate, ref as invref, cast('' as char(15)) as ref, ckoref, "
       "sum(debit) as debit, sum(discamt) as discamt, sum(debit+discamt) as runbal, 'B' as "
       "sorder into " + ScratchTable(2) + " from " + ScratchTable(7) + " where trantype<>" + QuotedStr(kind) +
       " and arprecno=-199 group by trantype, arprecno, invref");
  struct TKey {
    std::string_view Kind;
    bool HasParty = false;
    int32_t Party = 0;
    TTextView Ref;
    auto operator<=>(const TKey&) const = default;
  };
  struct TSum {
    bool Present = false;
    Currency Value;
    void Add(Currency amount) {
      Value += amount;
      Present = true;
    }
  };
  struct TGroup {
    bool HasDate = false;
    TDateTime Date = 0;
    TTextView Ckoref;
    TSum Debit, Discamt, Runbal;
  };
  const double first = std::floor(static_cast<double>(from));
  const auto grouped = [&](const TWorkRow& r) {
    const TTextView type = read.Text(r, TRowTexts::Type);
    return type.Present && type.Value != kind && !(r.Is(TWorkRow::kParty) && dropped.contains(r.Party));
  };
  const auto keyOf = [&read](const TWorkRow& r) {
    const bool hasParty = r.Is(TWorkRow::kParty);
    return TKey{read.Value(r, TRowTexts::Type), hasParty, hasParty ? r.Party : 0, read.Text(r, TRowTexts::Ref)};
  };
  // A group is written only when its first row is dated from `from` on, so only the groups with
  // a row of those dates are gathered: over a long ledger the others are most of them.
  std::set<TKey> wanted;
  for (const TWorkRow& r : read.Rows)
    if (grouped(r) && r.Is(TWorkRow::kDate) && r.Date() >= first) wanted.insert(keyOf(r));
  std::map<TKey, TGroup> groups;
  for (const TWorkRow& r : read.Rows) {
    if (!grouped(r)) continue;
    const TKey key = keyOf(r);
    if (!wanted.contains(key)) continue;
    auto [at, added] = groups.try_emplace(key);
    TGroup& g = at->second;
    if (added) {
      g.HasDate = r.Is(TWorkRow::kDate);
      g.Date = r.Date();
      g.Ckoref = read.Text(r, TRowTexts::Ckoref);
    }
    const bool hasDebit = r.Is(TWorkRow::kDebit), hasDisc = r.Is(TWorkRow::kDisc);
    if (hasDebit) g.Debit.Add(r.Debit);
    if (hasDisc) g.Discamt.Add(r.Disc);
    if (hasDebit && hasDisc) g.Runbal.Add(r.Debit + r.Disc);
  }
  TScratchRows rows(2);
  TField* type = rows.Field("trantype");
  TField* party = rows.Field("arprecno");
  TField* date = rows.Field("trandate");
  TField* invref = rows.Field("invref");
  TField* ckoref = rows.Field("ckoref");
  TField* debit = rows.Field("debit");
  TField* disc = rows.Field("discamt");
  TField* runbal = rows.Field("runbal");
  TField* sorder = rows.Field("sorder");
  const auto setText = [](TField& f, const TTextView& t) {
    if (t.Present) f.SetAsString(std::string(t.Value));
  };
  const auto setSum = [](TField& f, const TSum& sum) {
    if (sum.Present) f.SetAsCurrency(sum.Value);
  };
  for (const auto& [key, g] : groups) {
    if (!g.HasDate || std::floor(static_cast<double>(g.Date)) < first) continue;
    rows.Append();
    type->SetAsString(std::string(key.Kind));
    if (key.HasParty) party->SetAsInteger(key.Party);
    if (g.HasDate) date->SetAsDateTime(g.Date);
    setText(*invref, key.Ref);
    setText(*ckoref, g.Ckoref);
    setSum(*debit, g.Debit);
    setSum(*disc, g.Discamt);
    setSum(*runbal, g.Runbal);
    sorder->SetAsString("B");
    rows.Post();
  }
}

// The ledgers' and the statement's rows: summarised per invoice reference, or in detail after a
// brought-forward balance per party.
int LedgerRows(const TLedgerRun& run, bool creditors, const TWorkingSet* read,
               const std::set<int32_t>& dropped, const std::function<void(const std::string&)>& status) {
  if (run.Unpaid) {
    ExecReportSql("select arprecno, trandate, invref, cast('' as char(15)) as ref, sum(debit) as debit, "
         "sum(discamt) as discamt, sum(debit+discamt) as runbal, 'B' as sorder, 'SUM' as trantype, "
         "cast('' as char(15)) as ckoref into " +
         ScratchTable(3) + " from " + ScratchTable(7) + " group by arprecno, invref");
    return 3;
  }
  {
    const std::string kind = creditors ? "APINV" : "INV";
    if (read) GroupOtherRows(*read, kind, run.Date1, dropped);
    else GroupOtherRows(ReadWorkingSet(), kind, run.Date1, {});
    // The report's rows in one pass rather than by deleting and inserting row by row: the
    // invoice and opening rows as they are, the other rows grouped, then each party's
    // brought-forward row; of the first two only those of the period (the report prints no row
    // dated before date 1). The columns the grouped and brought-forward rows do not carry stay
    // empty, taken from an empty copy of the working set joined to nothing.
    ExecReportSql("select * into " + ScratchTable(4) + " from " + ScratchTable(7) + " where arprecno=-199 ");
    const std::string empty = [] {
      std::string list;
      for (const char* c : {"taxdebit", "\"left\"", "ocselect", "opencrdt"}) list += ", z." + std::string(c);
      return list;
    }();
    const std::string tail = ", z.tranrecno, z.tranrecno2, z.userrecno, z.ob, z.batchno, z.batchrecno, ";
    const std::string from = "cast(" + QuotedStr(DateToIso(run.Date1)) + " as date)";
    auto rows = NewQuery();
    SetQuerySql(*rows,
                "select * from " + ScratchTable(7) + " where (trantype is null or trantype=" + QuotedStr(kind) +
                    " or trantype='OB') and trandate>=" + from +
                    " union all select z.record, g.arprecno, g.trandate, g.invref, g.ref, g.ckoref, "
                    "g.discamt, g.debit" + empty + ", g.trantype" + tail + "g.runbal, g.sorder from " +
                    ScratchTable(2) + " g left join " + ScratchTable(4) + " z on (z.arprecno=g.arprecno) where g.trandate>=" +
                    from + " "
                    "union all select z.record, b.arprecno, cast(" + QuotedStr(DateToIso(run.Date1)) +
                    " as date), '*B/F*', z.ref, z.ckoref, z.discamt, z.debit" + empty +
                    ", z.trantype" + tail + "b.nTotal, 'A' from " + ScratchTable(8) + " b left join " +
                    ScratchTable(4) + " z on (z.arprecno=b.arprecno) ");
    rows->Open();
    if (status) status("Inserting ...");
    // No row at all means the working set is already empty and stays the report's rows. Else
    // the rows are written beside the working set (which the query still reads), and the report
    // reads them there.
    if (rows->Eof()) {
      rows->Close();
      return 7;
    }
    rows->First();
    rows->SaveToTable(SettingsBlock[slot::DataDir].AsString(), SettingsBlock[slot::TempTable(3)].AsString());
    rows->Close();
    return 3;
  }
}

}  // namespace

bool IsLedgerDataCode(int code) {
  return code == code::DebtorsLedgerPrint || code == code::CreditorsLedgerPrint ||
         IsStatement(code) || IsAgeing(code);
}

TStatementRunLock::~TStatementRunLock() { OSCloseFile(handle_); }

std::unique_ptr<TStatementRunLock> TStatementRunLock::TryAcquire(const std::string& dataDir) {
  const std::string name = dataDir + "/stmtage.run";
  // The file only carries the lock: made once, then opened shared by every run.
  if (!OSFileExists(name)) {
    const TOSHandle made = OSCreateNewFile(name);
    if (made != INVALID_OS_HANDLE) OSCloseFile(made);
  }
  const TOSHandle h = OSOpenFile(name, false, false, false, false);
  if (h == INVALID_OS_HANDLE) {
    // Another run creating the file at this moment holds it alone.
    if (GetOSError() == ERROR_SHARING_VIOLATION) return nullptr;
    throw std::runtime_error("The statement lock file " + OSPath(name) + " cannot be opened");
  }
  if (!OSLockRegion(h, 1, 0)) {
    OSCloseFile(h);
    return nullptr;
  }
  return std::unique_ptr<TStatementRunLock>(new TStatementRunLock(h));
}

TAgedBalance AgeStatementItems(const std::vector<TAgedItem>& items, TDateTime endDate,
                               const TDayLimits& limits, const TMonthKeys& keys) {
  TAgedBalance b;
  for (const TAgedItem& it : items) {
    if (it.Amount == 0) continue;
    b.Days[DayBucket(limits, ItemAge(it.Date, endDate)) - 1] += it.Amount;
    b.Months[MonthBucket(keys, it.Date) - 1] += it.Amount;
  }
  AllocateCredit(b.Days);
  AllocateCredit(b.Months);
  return b;
}

TLedgerOutcome ProduceLedgerData(const TLedgerRun& run, TTabraQuery& query,
                                 const std::function<void(const std::string&)>& status) {
  const int code = run.Code;
  const bool creditors = IsCreditors(code);
  const bool statement = IsStatement(code);
  const bool ageing = IsAgeing(code);
  const std::string side = creditors ? "ap" : "ar";
  auto say = [&](const char* text) {
    if (status) status(text);
  };
  const TCompanyWorkScope scope;
  const TAgeing a = Titles(run);

  query.Close();
  SetQuerySql(query,
              "select a.*, a.debit+a.discamt as runbal, 'B' as sorder from " + side +
                  "ledger a left join " + side +
                  "data d on (a.arprecno=d.record) where (d.arpcode between :cArpcode1 and "
                  ":cArpcode2) and (a.trandate between :dDate1 and :dDate2) ",
              {{"cArpcode1", Variant(run.Code1)},
               {"cArpcode2", Variant(run.Code2)},
               {"dDate1", Variant::FromDate(EncodeDate(1980, 1, 1))},
               {"dDate2", Variant::FromDate(run.Date2)}});
  query.Open();
  if (query.Eof()) {
    query.Close();
    return TLedgerOutcome::NoData;
  }
  say("Saving ...");
  // The statement and the ageing walk the rows as the query yields them, the order in which
  // the working set (scratch table 7) stores them; the ageing needs no more than that.
  TWorkingSet read;
  if (statement || ageing) read = ReadRows(query);
  if (!ageing) {
    query.First();
    query.SaveToTable(SettingsBlock[slot::DataDir].AsString(), SettingsBlock[slot::TempTable(7)].AsString());
  }
  query.Close();
  say("Totalling ...");
  const bool keepAll = ageing && run.Zero;
  TPartyWalks parties;
  std::vector<int32_t> drop;
  if (statement || ageing) {
    // One walk gives the statement and the ageing every party's total, its items and its
    // brought-forward balance; the statement groups its other rows from the same reading.
    parties = WalkParties(read, run, creditors ? "APINV" : "INV");
    for (auto it = parties.begin(); it != parties.end();) {
      if (!keepAll && PartyLeaves(ageing, it->second.Total, it->second.Last, run)) {
        drop.push_back(it->first);
        it = parties.erase(it);
      } else {
        ++it;
      }
    }
  } else if (!keepAll) {
    // One grouped pass finds the ledgers' parties that leave.
    auto totals = NewQuery();
    SetQuerySql(*totals, "select arprecno, sum(debit+discamt) as nTotal, max(trandate) as dLast from " +
                             ScratchTable(7) + " group by arprecno ");
    totals->Open();
    for (totals->First(); !totals->Eof(); totals->Next()) {
      const int64_t total = std::llround(totals->FieldByName("nTotal")->AsFloat() * 100.0);
      if (PartyLeaves(false, total, totals->FieldByName("dLast")->AsDateTime(), run))
        drop.push_back(totals->FieldByName("arprecno")->AsInteger());
    }
    totals->Close();
  }
  say("Removing ...");
  // The ageing reads its rows from the walk, not from the working set.
  if (!ageing) DropParties(drop);
  // Each party's balance before date 1 (the brought-forward of the ledgers), from its rows; the
  // statement has it from the walk.
  if (!ageing && !statement)
    ExecReportSql("select arprecno, sum(debit+discamt) as nTotal into " + ScratchTable(8) + " from " + ScratchTable(7) +
             " where trandate<:dDate1 group by arprecno ",
         {{"dDate1", Variant::FromDate(run.Date1)}});

  if (statement) {
    say("Ageing ...");
    StatementAgeing(run, a, parties);
  }
  std::string sql;
  if (ageing) {
    say("Ageing ...");
    const int rowsTable = AgeingRows(run, a, creditors, parties, read.Texts, status);
    sql = "select a.*, d.arpcode, d.arpname, d.arpsp, d.arptel1, d.arpcp, " +
          std::string(creditors ? "'' as spname," : "e.name as spname,") +
          " d.arpcredit, d.arpterms from " + ScratchTable(rowsTable) + " a left join " + side +
          "data d on (a.arprecno=d.record) " +
          (creditors ? "" : " left join sp e on (d.arpsprecno=e.record)") +
          " where a.trandate between :dDate1 and :dDate2 order by d.arpcode, " +
          (run.Orderbyinv ? "a.invref," : "") + "a.trandate " + (run.Orderbyinv ? "" : ", a.invref");
  } else {
    const int rowsTable = LedgerRows(run, creditors, statement ? &read : nullptr,
                                     std::set<int32_t>(drop.begin(), drop.end()), status);
    // Rows of one day: the brought-forward row first, then the documents on the party's invoice
    // side (a debtor's invoices and debit notes, a creditor's invoices), then those against it
    // (credit notes, receipts, payments), each side by document number. Numbers of different
    // kinds say nothing about their order ("CN..." sorts before "IV..."), so by number alone a
    // credit note would print before the invoice it credits, and the running balance would dip.
    sql = "select a.*, " + std::string(statement ? "d.*, e.name as spname" : "d.arpcode, d.arpname") +
          ", sign(" + (creditors ? "" : "-") + "a.runbal) as nside from " + ScratchTable(rowsTable) + " a left join " +
          side + "data d on (a.arprecno=d.record) " +
          (statement ? " left join sp e on (d.arpsprecno=e.record)" : "") +
          " where a.trandate between :dDate1 and :dDate2 and a.invref<>'' " +
          (run.Unpaid ? " and a.runbal<>0.00 " : "") + " order by d.arpcode, " +
          (run.Orderbyinv ? "a.invref, a.trandate " : "a.trandate, a.sorder, nside, a.invref");
  }
  const TDateTime from = run.Unpaid && !ageing ? EncodeDate(1980, 1, 1) : run.Date1;
  say("Extracting ...");
  SetQuerySql(query, sql, {{"dDate1", Variant::FromDate(from)}, {"dDate2", Variant::FromDate(run.Date2)}});
  query.Open();
  if (query.Eof()) {
    say("Done");
    query.Close();
    return TLedgerOutcome::NoDataAfter;
  }
  return TLedgerOutcome::Ready;
}

}  // namespace tb
