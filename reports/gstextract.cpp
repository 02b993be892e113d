/*
 * Totals the tax on GL lines and six kinds of documents by tax code into month columns, and
 * derives recovery ratios from those totals. A run loads the work set's codes into memory rows,
 * adds the GL lines and then the documents, and writes the rows back; the ratios are worked out
 * from the same rows. The value of imported goods takes a separate path: it is kept aside in the
 * GL pass and joins the work set once the table copy and the ratios are done. A run also replaces
 * the output tax by industry, under a file lock on the data directory.
 */
#include "reports/gstextract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"

namespace tb {

namespace {

constexpr int kColumns = 13;   // twelve months and the whole period
// Columns are indexed from 0 here while the fields are numbered from 1: index 8 is field amt9, and
// the period is amt13.
constexpr int kPeriod = 12;    // index of the whole-period column
using TColumns = std::array<Currency, kColumns>;

// From this day on ZRL lines count as standard-rated supplies and ZP lines as standard-rated
// purchases.
const TDateTime kZeroRatingEnds = EncodeDate(2018, 6, 1);

// Totals of one tax code, or of an extra row made by AddExtra, which leaves Type empty. They start
// at zero whatever figures the work set already holds, so a repeated run replaces its amounts
// instead of adding to them.
struct TWorkRow {
  int32_t Record = 0;
  std::string Type, Code;
  TColumns Value{}, Gst{};
};

// One document kind read with its lines.
struct TDocSource {
  const char* Label;
  const char* Header;
  const char* Lines;
  bool Debtor;   // carries the debtor's industry code
  bool Negate;   // enters with value and GST negated
  bool Invoice;  // debtors' invoices: D/O flags and referenced GL transactions
};
// The two negated kinds take away from what was sold or bought: a DCN line of 100.00 with 6.00 GST
// enters as -100.00 and -6.00.
constexpr TDocSource kDocSources[] = {
    {"DINV", "sales", "salesdet", true, false, true},
    {"CINV", "apinv", "apinv2", false, false, false},
    {"DCN", "arcn", "arcn2", true, true, false},
    {"DDN", "ardn", "ardn2", true, false, false},
    {"CCN", "apcn", "apcn2", false, false, false},
    {"CDN", "apdn", "apdn2", false, true, false},
};

Currency Abs(Currency c) { return c < Currency{} ? -c : c; }

// Returns 0 when the code has no record; the callers treat 0 as "no such code".
int32_t RecordOfCode(const char* code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from taxcode where code=:cCode ", {{"cCode", Variant(std::string(code))}});
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

// The state of a single run: rows, industry totals and held values are filled but never cleared,
// so an object serves for one Run. It keeps references to the work set and the period, which must
// outlive it.
class TExtraction {
 public:
  TExtraction(TTabraQuery& workSet, const TGstPeriod& period) : work_(workSet), p_(period) {}
  bool Run();

 private:
  void Status(const std::string& s) const {
    if (p_.Status) p_.Status(s);
  }
  void Progress(int done, int total) const {
    if (p_.Progress) p_.Progress(done, total);
  }
  void ReadWorkSet();
  void PrepareLookups();
  int Column(TDateTime date) const;
  TWorkRow* Row(int32_t record);
  void Add(TWorkRow& row, int col, Currency value, Currency gst);
  void AddIndustry(const std::string& code, Currency gst);
  void AddExtra(int32_t record, const char* code, int col, Currency amount);
  void ReadGl();
  void ReadDocuments(const TDocSource& src);
  void AddReferencedGl(TWorkRow& row, int col, const std::string& tranno, int32_t code);
  void AddReferencedInvoice(TWorkRow& row, int col, const std::string& invno, int32_t code);
  int32_t MovedLineCode(int32_t code, TDateTime date) const;
  void SaveIndustryTotals();
  void WriteWorkSet();
  void Compose();

  TTabraQuery& work_;
  const TGstPeriod& p_;
  std::string dataDir_;
  // Rows read from the work set come first, in its order, and extra rows follow; WriteWorkSet
  // relies on this. Adding a row may move the others, so don't keep a TWorkRow pointer across
  // AddExtra.
  std::vector<TWorkRow> rows_;
  std::unordered_map<int32_t, size_t> byRecord_;
  std::array<int32_t, 12> keys_{};
  // GST of code TX-N43 by month, kept until Compose knows which months are de minimis. There is no
  // entry for the period, so kPeriod must not be used as an index here.
  std::array<Currency, 12> n43_{};
  std::vector<std::pair<std::string, Currency>> industry_;  // stored order, "others" last
  std::unordered_map<std::string, size_t> industryAt_;
  std::set<int32_t> outputCodes_;
  int32_t supplyCode_ = 0, purchaseCode_ = 0, zrl_ = 0, zp_ = 0;
  // The value of a GL line marked impgoods, waiting for the end of Run. Row is an index because a
  // pointer would not survive growth of rows_.
  struct THeld {
    size_t Row;
    int Col;
    Currency Value;
  };
  std::vector<THeld> held_;
  // Made on first use and kept, so the SQL text is set once and later calls change just the
  // parameters.
  std::unique_ptr<TTabraQuery> glRef_, invRef_;
  // Set by a coded GL line or document even when the work set has no row for that code.
  bool found_ = false;
};

void TExtraction::ReadWorkSet() {
  TField* rec = work_.FieldByName("record");
  TField* type = work_.FieldByName("type");
  TField* code = work_.FieldByName("code");
  for (work_.First(); !work_.Eof(); work_.Next()) {
    TWorkRow r;
    r.Record = rec->AsInteger();
    r.Type = type->AsString();
    r.Code = code->AsString();
    byRecord_[r.Record] = rows_.size();
    rows_.push_back(std::move(r));
  }
}

void TExtraction::PrepareLookups() {
  // Twelve keys are made even for a shorter period. For a start in July 2023, keys_[0] is 202307
  // and keys_[8] is 202403. Starting from the first of the month keeps a start such as the 31st
  // from disturbing the month steps.
  for (int k = 0; k < 12; ++k) {
    const TDateTime month = AddMonths(FirstOfMonth(p_.Start), k);
    keys_[size_t(k)] = YearOfDate(month) * 100 + MonthOfDate(month);
  }
  // The "-0" code is preferred and the plain one is the fallback; if neither exists the field
  // stays 0 and MovedLineCode leaves the line's code alone.
  supplyCode_ = RecordOfCode("SR-0");
  if (supplyCode_ == 0) supplyCode_ = RecordOfCode("SR");
  purchaseCode_ = RecordOfCode("TX-0");
  if (purchaseCode_ == 0) purchaseCode_ = RecordOfCode("TX");
  zrl_ = RecordOfCode("ZRL");
  zp_ = RecordOfCode("ZP");
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select record from taxcode where gst03maptax='5b' ");
    q->Open();
    for (; !q->Eof(); q->Next()) outputCodes_.insert(q->Fields()[0]->AsInteger());
  }
  auto q = NewQuery();
  SetQuerySql(*q, "select code from indcode ");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    const std::string code = q->Fields()[0]->AsString();
    // emplace keeps the first position if a code occurs twice, so its tax gathers in one entry and
    // the second stays at zero.
    industryAt_.emplace(code, industry_.size());
    industry_.emplace_back(code, Currency{});
  }
  industryAt_["others"] = industry_.size();
  industry_.emplace_back("others", Currency{});
}

// Finds the month column by year and month together, so a period that crosses a year end still
// maps correctly.
int TExtraction::Column(TDateTime date) const {
  const int32_t key = YearOfDate(date) * 100 + MonthOfDate(date);
  for (int k = 0; k < 12; ++k)
    if (keys_[size_t(k)] == key) return k;
  // A date that matches no key is counted in the first column rather than dropped.
  return 0;
}

TWorkRow* TExtraction::Row(int32_t record) {
  const auto it = byRecord_.find(record);
  return it == byRecord_.end() ? nullptr : &rows_[it->second];
}

// Raises the month and the period together, which keeps the period column equal to the sum of the
// months.
void TExtraction::Add(TWorkRow& row, int col, Currency value, Currency gst) {
  row.Value[size_t(col)] += value;
  row.Value[kPeriod] += value;
  row.Gst[size_t(col)] += gst;
  row.Gst[kPeriod] += gst;
}

void TExtraction::AddIndustry(const std::string& code, Currency gst) {
  // An empty code falls back to the default code; if that is empty too, or the code is not in
  // indcode, the tax goes to "others".
  const std::string& wanted = code.empty() ? p_.DefaultMsic : code;
  auto it = industryAt_.find(wanted);
  if (wanted.empty() || it == industryAt_.end()) it = industryAt_.find("others");
  industry_[it->second].second += gst;
}

// Adds to a row that stands for a flag instead of a tax code, making it on first use. Callers pass
// negative record numbers, which cannot clash with the positive ones that lines carry. These rows
// get no GST.
void TExtraction::AddExtra(int32_t record, const char* code, int col, Currency amount) {
  TWorkRow* row = Row(record);
  if (row == nullptr) {
    TWorkRow r;
    r.Record = record;
    r.Code = code;
    byRecord_[record] = rows_.size();
    rows_.push_back(std::move(r));
    row = &rows_.back();
  }
  Add(*row, col, amount, Currency{});
}

// The change applies from the day itself: a ZRL line dated 31 May 2018 keeps its code, one dated 1
// June 2018 moves. A code of 0 returns at once, so it cannot match zrl_ or zp_ when those are 0
// because the code is missing.
int32_t TExtraction::MovedLineCode(int32_t code, TDateTime date) const {
  if (date < kZeroRatingEnds || code <= 0) return code;
  if (code == zrl_ && supplyCode_ > 0) return supplyCode_;
  if (code == zp_ && purchaseCode_ > 0) return purchaseCode_;
  return code;
}

// Adds the coded GL lines of the period to their rows, signed by the type of the tax code, and
// feeds the three flag rows.
void TExtraction::ReadGl() {
  Status("Extracting taxes from GL...");
  auto q = NewQuery();
  SetQuerySql(*q,
              "select a.record as hrec, a.tranno, a.trandate, b.taxrecno, b.taxdebit, b.debit, b.credit, "
              "b.isdebit, b.impgoods, b.bdrlf, b.bdrcv, b.cga from gltran a inner join gltran2 b "
              "on (a.record=b.gltranrecno) where a.trandate between :dDate1 and :dDate2 and "
              "b.taxrecno>0 order by tranno, hrec",
              {{"dDate1", Variant::FromDate(p_.Start)}, {"dDate2", Variant::FromDate(p_.End)}});
  q->Open();
  Status("Processing GL...");
  const int total = q->RecordCount();
  TField* date = q->FieldByName("trandate");
  TField* code = q->FieldByName("taxrecno");
  TField* tax = q->FieldByName("taxdebit");
  TField* debit = q->FieldByName("debit");
  TField* credit = q->FieldByName("credit");
  TField* isdebit = q->FieldByName("isdebit");
  TField* impgoods = q->FieldByName("impgoods");
  TField* bdrlf = q->FieldByName("bdrlf");
  TField* bdrcv = q->FieldByName("bdrcv");
  TField* cga = q->FieldByName("cga");
  int done = 0;
  for (; !q->Eof(); q->Next()) {
    if (++done % 512 == 0) Progress(done, total);
    const TDateTime when = date->AsDateTime();
    const int col = Column(when);
    const int32_t taxCode = MovedLineCode(code->AsInteger(), when);
    const Currency dr = debit->AsCurrency();
    // The unsigned value and the GST as read are kept as value0 and gst0, since the flag rows
    // below must not see the sign given by the code's type.
    const Currency value0 = Abs(dr - credit->AsCurrency());
    const Currency gst0 = tax->AsCurrency();
    Currency value = value0, gst = gst0;
    TWorkRow* row = Row(taxCode);
    // A line with a value is a credit when its debit is zero. One without a value, such as a line
    // with GST alone, gives no such hint, so its isdebit flag decides.
    const bool isCredit = (value != Currency{} && dr == Currency{}) ||
                          (value == Currency{} && !isdebit->AsBoolean());
    // The side that is normal for the type counts as positive. A credit of 300.00 with 18.00 GST
    // adds 300.00 and 18.00 to a type S code, but -300.00 and -18.00 to a type P code.
    if (row != nullptr && ((row->Type == "P" && isCredit) || (row->Type == "S" && !isCredit))) {
      value = -value;
      gst = -gst;
    }
    if (row != nullptr) {
      if (row->Code == "TX-N43") n43_[size_t(col)] += gst;
      Currency counted = value;
      if (impgoods->AsBoolean()) {
        // The GST is counted now and the value later: a line of 500.00 with 30.00 GST adds 0.00
        // and 30.00 here, and the 500.00 waits in held_.
        held_.push_back({size_t(row - rows_.data()), col, value});
        counted = Currency{};
      }
      Add(*row, col, counted, gst);
    }
    // The first flag set wins, so a line feeds one extra row at most. For 100.00 with 6.00 GST the
    // first two take 106.00 and cga takes 100.00. Keep this after the last use of `row`, because
    // AddExtra may move the rows.
    if (bdrlf->AsBoolean()) {
      AddExtra(-1, "bdrlf", col, Abs(value0 + gst0));
    } else if (bdrcv->AsBoolean()) {
      AddExtra(-2, "bdrcv", col, Abs(value0 + gst0));
    } else if (cga->AsBoolean()) {
      AddExtra(-3, "cga", col, Abs(value0));
    }
    found_ = true;
  }
  Progress(total, total);
}

// Adds the net value of a GL transaction that an invoice line refers to, limited to lines with the
// same tax code. It goes into the invoice's column whatever the transaction's own date, and no GST
// is added.
void TExtraction::AddReferencedGl(TWorkRow& row, int col, const std::string& tranno, int32_t code) {
  if (!glRef_) {
    glRef_ = NewQuery();
    glRef_->SetSQLText(
        "select b.debit, b.credit, b.taxdebit from gltran a inner join gltran2 b on "
        "(a.record=b.gltranrecno) where a.tranno=:cTranno and b.taxrecno=:nTaxrecno ");
  }
  glRef_->Close();
  glRef_->ParamByName("cTranno")->SetAsString(tranno);
  glRef_->ParamByName("nTaxrecno")->SetAsInteger(code);
  glRef_->Open();
  for (; !glRef_->Eof(); glRef_->Next()) {
    const Currency dr = glRef_->Fields()[0]->AsCurrency();
    const Currency cr = glRef_->Fields()[1]->AsCurrency();
    const Currency tax = glRef_->Fields()[2]->AsCurrency();
    // The tax is taken off the side that carries the amount: a credit of 1,060.00 with 60.00 tax
    // adds -1,000.00 to the row.
    const Currency debit = dr > Currency{} ? dr - tax : Currency{};
    const Currency credit = cr > Currency{} ? cr - tax : Currency{};
    Add(row, col, debit - credit, Currency{});
  }
  glRef_->Close();
}

// Takes the net value of a referenced invoice's lines with the same code off the row: a total of
// 106.00 with 6.00 tax adds -100.00. As with the GL reference, the column is that of the referring
// invoice and GST is untouched.
void TExtraction::AddReferencedInvoice(TWorkRow& row, int col, const std::string& invno, int32_t code) {
  if (!invRef_) {
    invRef_ = NewQuery();
    invRef_->SetSQLText(
        "select \"total\", taxamt from salesdet where taxrecno=:nTaxrecno and salerecno in "
        "(select record from sales where invno=:cInvno) ");
  }
  invRef_->Close();
  invRef_->ParamByName("nTaxrecno")->SetAsInteger(code);
  invRef_->ParamByName("cInvno")->SetAsString(invno);
  invRef_->Open();
  for (; !invRef_->Eof(); invRef_->Next())
    Add(row, col, -(invRef_->Fields()[0]->AsCurrency() - invRef_->Fields()[1]->AsCurrency()),
        Currency{});
  invRef_->Close();
}

// Reads one document kind with its lines in a single query and walks it in two nested loops: the
// outer takes a document, the inner its lines. Both loops share the cursor.
void TExtraction::ReadDocuments(const TDocSource& src) {
  const std::string label = src.Label;
  Status("Extracting taxes from " + label + "...");
  std::string sql =
      "select a.record as hrec, a.invno, a.date, a.taxrecno as htaxrecno, a.htaxamt, "
      "a.netamt-a.taxamt-a.htaxamt as hvalue, b.taxrecno, b.taxamt, b.\"total\"-b.taxamt as lvalue";
  if (src.Invoice) sql += ", a.do4supp as hdo4supp, b.gltran4dep, b.do4supp";
  if (src.Debtor) sql += ", e.code as indcode";
  sql += std::string(" from ") + src.Header + " a left join " + src.Lines +
         " b on (a.record=b.salerecno)";
  // The debtor's industry record points to another indcode record, and it is that second record's
  // code the tax is totalled under. Left joins keep documents whose debtor has neither.
  if (src.Debtor)
    sql += " left join ardata c on (a.arprecno=c.record) left join indcode d on "
           "(c.arpmsicrecno=d.record) left join indcode e on (d.indcoderecno=e.record)";
  // A coded header brings in its uncoded lines as well. The order keeps a document's rows
  // together, which the inner loop needs; hrec separates documents that share a number.
  sql += " where a.date between :dDate1 and :dDate2 and (a.taxrecno>0 or b.taxrecno>0) "
         "order by invno, hrec";
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"dDate1", Variant::FromDate(p_.Start)}, {"dDate2", Variant::FromDate(p_.End)}});
  q->Open();
  Status("Processing " + label + "...");
  const int total = q->RecordCount();
  TField* hrec = q->FieldByName("hrec");
  TField* date = q->FieldByName("date");
  TField* hcode = q->FieldByName("htaxrecno");
  TField* htax = q->FieldByName("htaxamt");
  TField* hvalue = q->FieldByName("hvalue");
  TField* code = q->FieldByName("taxrecno");
  TField* tax = q->FieldByName("taxamt");
  TField* value = q->FieldByName("lvalue");
  TField* hdo = src.Invoice ? q->FieldByName("hdo4supp") : nullptr;
  TField* glref = src.Invoice ? q->FieldByName("gltran4dep") : nullptr;
  TField* doref = src.Invoice ? q->FieldByName("do4supp") : nullptr;
  TField* ind = src.Debtor ? q->FieldByName("indcode") : nullptr;
  const auto Signed = [&](Currency c) { return src.Negate ? -c : c; };
  int done = 0;
  while (!q->Eof()) {
    // The header fields must be read before the inner loop, which leaves the cursor on the next
    // document or at the end.
    const int32_t doc = hrec->AsInteger();
    const TDateTime when = date->AsDateTime();
    const int col = Column(when);
    const int32_t headerCode = hcode->AsInteger();
    const Currency headerGst = Signed(htax->AsCurrency());
    const Currency headerValue = Signed(hvalue->AsCurrency());
    const std::string industry = ind ? ind->AsString() : std::string();
    // Debtors' D/O invoices for future supply report no output tax by industry.
    const bool byIndustry = src.Debtor && !(hdo && hdo->AsBoolean());
    if (byIndustry && headerGst != Currency{} && outputCodes_.count(headerCode))
      AddIndustry(industry, headerGst);
    for (; !q->Eof() && hrec->AsInteger() == doc; q->Next()) {
      if (++done % 512 == 0) Progress(done, total);
      const int32_t lineCode = MovedLineCode(code->AsInteger(), when);
      const Currency gst = Signed(tax->AsCurrency());
      const Currency amount = Signed(value->AsCurrency());
      if (byIndustry && gst != Currency{} && outputCodes_.count(lineCode)) AddIndustry(industry, gst);
      // Reached by uncoded lines of a document with a coded header, and by a coded document
      // without lines; the header part is added after the loop.
      if (lineCode <= 0) continue;
      found_ = true;
      TWorkRow* row = Row(lineCode);
      if (row == nullptr) continue;
      if (row->Code == "TX-N43") n43_[size_t(col)] += gst;
      Add(*row, col, amount, gst);
      if (glref && !glref->AsString().empty()) AddReferencedGl(*row, col, glref->AsString(), lineCode);
      if (doref && !doref->AsString().empty()) AddReferencedInvoice(*row, col, doref->AsString(), lineCode);
    }
    // Done once per document and outside the line loop, because the join repeats the header on
    // each line. The header value is the net amount less line and header GST.
    if (headerCode > 0) {
      found_ = true;
      if (TWorkRow* row = Row(headerCode)) {
        if (row->Code == "TX-N43") n43_[size_t(col)] += headerGst;
        Add(*row, col, headerValue, headerGst);
      }
    }
  }
  Progress(total, total);
}

// xouttax: the first five reported codes with output tax, filled up with the default code and
// "00000", and "others" with the rest.
void TExtraction::SaveIndustryTotals() {
  // With seven codes that have tax, the first five get rows of their own and the last two are
  // summed into "others", together with what AddIndustry put there.
  std::vector<std::pair<std::string, Currency>> rows;
  Currency others;
  for (const auto& [code, amount] : industry_) {
    if (amount == Currency{}) continue;
    if (code != "others" && rows.size() < 5) {
      rows.emplace_back(code, amount);
    } else {
      others += amount;
    }
  }
  const auto listed = [&](const std::string& code) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == code; });
  };
  // With fewer than five rows no listed code has spilled over, so a default code missing here has
  // a zero total, or is not in indcode and was counted under "others". Zero is therefore the right
  // amount for its row.
  if (rows.size() < 5 && !p_.DefaultMsic.empty() && !listed(p_.DefaultMsic))
    rows.emplace_back(p_.DefaultMsic, Currency{});
  while (rows.size() < 5) rows.emplace_back("00000", Currency{});
  rows.emplace_back("others", others);
  // The old totals are deleted and the six new rows inserted in one transaction.
  InCompanyTransaction({"xouttax"}, [&] {
    auto q = NewQuery();
    SetQuerySql(*q, "delete from xouttax");
    q->ExecSQL();
    SetQuerySql(*q, "insert into xouttax (indcode, amt) values (:cIndcode, :nAmt)");
    for (const auto& [code, amount] : rows) {
      q->ParamByName("cIndcode")->SetAsString(code);
      q->ParamByName("nAmt")->SetAsFloat(static_cast<double>(amount.Value) / Currency::Scale);
      q->ExecSQL();
    }
  });
}

// Puts the totals into the work set by position, not by record: the n-th record gets rows_[n].
// This holds because ReadWorkSet filled rows_ in cursor order, so nothing may reorder the work set
// in between.
void TExtraction::WriteWorkSet() {
  std::vector<TField*> amt, txamt;
  for (int c = 1; c <= kColumns; ++c) {
    amt.push_back(work_.FieldByName("amt" + std::to_string(c)));
    txamt.push_back(work_.FieldByName("txamt" + std::to_string(c)));
  }
  TField* date1 = work_.FieldByName("date1");
  TField* date2 = work_.FieldByName("date2");
  size_t i = 0;
  const auto fill = [&](const TWorkRow& r) {
    date1->SetAsDateTime(p_.Start);
    date2->SetAsDateTime(p_.End);
    for (size_t c = 0; c < kColumns; ++c) {
      amt[c]->SetAsCurrency(r.Value[c]);
      txamt[c]->SetAsCurrency(r.Gst[c]);
    }
  };
  for (work_.First(); !work_.Eof() && i < rows_.size(); work_.Next(), ++i) {
    work_.Edit();
    fill(rows_[i]);
    work_.Post();
  }
  // What is left are the rows AddExtra made, which have no record in the work set yet.
  for (; i < rows_.size(); ++i) {
    work_.Append();
    work_.FieldByName("record")->SetAsInteger(rows_[i].Record);
    work_.FieldByName("code")->SetAsString(rows_[i].Code);
    fill(rows_[i]);
    work_.Post();
  }
}

// Appends one row of ratios to the shared query, working from rows_ and not from the work set.
// Held values of imported goods are thus outside the ratios.
void TExtraction::Compose() {
  TTabraQuery* irr = FindSharedQuery("qrySuppexp2");
  if (irr == nullptr) throw std::logic_error("the GST extraction needs the query modules (qrySuppexp2)");
  irr->Close();
  irr->Open();
  irr->Append();
  irr->FieldByName("date1")->SetAsDateTime(p_.Start);
  irr->FieldByName("date2")->SetAsDateTime(p_.End);
  const int months = GstPeriodMonths(p_.Start, p_.End);
  static const std::set<std::string> kTaxable = {"SR", "ZRL", "ZDA", "ZRE", "DS", "OS", "RS", "GS"};
  Currency claimable;
  for (int w = 0; w < kColumns; ++w) {
    // Months beyond the period are passed over and their fields stay unset, but the period column
    // is always worked out.
    if (w >= months && w != kPeriod) continue;
    Status("Processing Col " + std::to_string(w + 1) + "...");
    Currency taxable, exempt;
    for (const TWorkRow& r : rows_) {
      if (kTaxable.count(r.Code)) taxable += r.Value[size_t(w)];
      if (r.Code == "ES") exempt += r.Value[size_t(w)];
    }
    // The de minimis limit grows with the months covered, so a month is tested against one month's
    // limit and the period column against that of the whole period.
    const TRecoveryRatio ratio = RecoveryRatio(taxable, exempt, w == kPeriod ? months : 1);
    if (ratio.Skipped) continue;
    // The period column must stay out: n43_ has no entry for it.
    if (ratio.DeMinimis && w != kPeriod) claimable += n43_[size_t(w)];
    const std::string n = std::to_string(w + 1);
    // The column number is appended to the prefix: for the ninth month amt19 holds the ratio and
    // amt29 the exempt share, and for the period amt113 and amt213.
    irr->FieldByName("amt1" + n)->SetAsFloat(ratio.Ratio);
    irr->FieldByName("amt2" + n)->SetAsFloat(ratio.ExemptShare);
  }
  if (claimable != Currency{}) irr->FieldByName("txn43")->SetAsCurrency(claimable);
  irr->Post();
}

bool TExtraction::Run() {
  // Checked before the lock is taken or anything is written, since there are twelve month columns.
  if (GstPeriodMonths(p_.Start, p_.End) > 12) throw EGstPeriodTooLong();
  dataDir_ = SettingsBlock[slot::DataDir].AsString();
  TGstExtractionLock lock(dataDir_);
  const bool wasOpen = work_.Active();
  const std::string sql = work_.SQLText();
  if (!wasOpen) work_.Open();
  // Leaves a work set that Run opened itself closed and with its former SQL text, also when an
  // exception ends the run. One that was open before stays open and shows the results. Declared
  // after the lock, it acts before the lock is released.
  struct PutBack {
    TTabraQuery& q;
    bool open;
    const std::string& sql;
    ~PutBack() {
      if (open) return;
      q.Close();
      q.SetSQLText(sql);
    }
  } putBack{work_, wasOpen, sql};
  Status("Setting Dates...");
  ReadWorkSet();
  PrepareLookups();
  ReadGl();
  for (const TDocSource& src : kDocSources) ReadDocuments(src);
  SaveIndustryTotals();
  WriteWorkSet();
  // Saved before the held values are added, so xsecomp has the work set without the value of
  // imported goods.
  work_.SaveToTable(dataDir_, "xsecomp");
  Compose();
  // The imported goods held back go into the open work set's month columns only.
  Status("Adding data...");
  for (const THeld& h : held_) {
    // The result keeps its rows in key order (the extra rows first): found by record.
    if (!work_.Locate("record", Variant(rows_[h.Row].Record), {})) continue;
    TField* f = work_.FieldByName("amt" + std::to_string(h.Col + 1));
    work_.Edit();
    f->SetAsCurrency(f->AsCurrency() + h.Value);
    work_.Post();
  }
  // No null check is needed, as Compose has already thrown if the query is missing.
  TTabraQuery* irr = FindSharedQuery("qrySuppexp2");
  irr->SaveToTable(dataDir_, "xirrcomp");
  Status("Processing Done");
  return found_;
}

}  // namespace

// Both end months count, so 1 March to 30 April gives 2.
int32_t GstPeriodMonths(TDateTime start, TDateTime end) { return MonthsBetween(start, end) + 1; }

// Works out the share of input tax that can be recovered, in percent. Taxable 200,000.00 and
// exempt 6,000.00 in one month give an exempt share of 2.91, but 6,000 is above 5,000, so the
// ratio is 97.09. With exempt 4,000.00 both tests pass and the ratio is 100.
TRecoveryRatio RecoveryRatio(Currency taxable, Currency exempt, int32_t months) {
  TRecoveryRatio r;
  const double t = static_cast<double>(taxable.Value) / Currency::Scale;
  const double e = static_cast<double>(exempt.Value) / Currency::Scale;
  // Without supplies, or when they cancel out, there is nothing to divide by; the result goes back
  // unfilled and Compose skips the column.
  if (RoundAmount(2, false, t + e) == 0.0) return r;
  r.Skipped = false;
  r.ExemptShare = RoundAmount(2, false, e / (t + e) * 100.0);
  const double limit = 5000.0 * months;
  // Both conditions must hold, and being exactly at a limit still passes. The share is compared
  // after rounding, so 5.004 percent counts as 5.00.
  r.DeMinimis = !(e > limit || r.ExemptShare > 5.0);
  r.Ratio = r.DeMinimis ? 100.0 : RoundAmount(2, false, t / (t + e) * 100.0);
  return r;
}

bool ExtractGstTaxes(TTabraQuery& workSet, const TGstPeriod& period) {
  return TExtraction(workSet, period).Run();
}

// Takes the lock or throws: EGstExtractionBusy when the region cannot be locked, a runtime_error
// when the file cannot be opened. An empty directory means the current one.
TGstExtractionLock::TGstExtractionLock(const std::string& dataDir) {
  const std::string name = OSPath(dataDir.empty() ? std::string("gstextract.lck") : dataDir + "/gstextract.lck");
  handle_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (handle_ < 0) throw std::runtime_error("Cannot open " + name);
  // The handle is closed by hand because a destructor does not run for an object whose constructor
  // throws.
  if (!OSLockRegion(handle_, 1, 0)) {
    ::close(handle_);
    handle_ = -1;
    throw EGstExtractionBusy();
  }
}

// Closing the handle gives up the lock; the lock file itself stays behind for the next run.
TGstExtractionLock::~TGstExtractionLock() {
  if (handle_ >= 0) ::close(handle_);
}

}  // namespace tb
