/*
 * Writes a period's purchases, supplies and ledger postings as bar-separated records to one text
 * file, and drives this from a dialog that can also print the finished file. ExportGaf sends the
 * records through a writer that replaces the target at its commit, and passes one TGafTotals along
 * so that the closing record can carry the counts and sums. That record therefore has to come
 * last. In the dialog path_ is shared state: rebuilt from the folder and the file name, written to
 * by the export and read line by line for the report.
 */
#include "reports/expgaf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "app/data/settings.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/texthelp.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/os/osfileerror.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/uihelp.h"
#include "app/services/repctrl.h"
#include "platform/report/report.h"
#include "platform/ui/fieldrows.h"
#include "reports/gst03.h"
#include "reports/gstsub.h"
#include "reports/repcon.h"
#include "reports/repout.h"

namespace tb {

std::string GafAmount(Currency amount) { return Gst03Amount(amount); }

// Five decimals through to_chars, which ignores the locale, so the decimal point stays a point. A
// tiny negative such as -0.000001 rounds to -0.00000 and loses its sign here.
std::string GafForeign(double amount) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, 5);
  std::string text(buf, r.ptr);
  if (text == "-0.00000") text = "0.00000";
  return text;
}

// A line break inside a name or description would split the record in two, so CR and LF each
// become a blank. Bars are left in, for GafRecord to notice.
std::string GafText(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), '\r', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// Ends each field with a bar and counts the bars of the finished line, so a bar inside a field
// shows up as one too many. The fields "a" and "b|c" with 2 expected give ">>Error (3/2) a|b|c|"
// and raise errors by one. The marked line is returned like a good one and gets written.
std::string GafRecord(const std::vector<std::string>& fields, int expected, int32_t& errors) {
  std::string line;
  for (const std::string& f : fields) {
    line += f;
    line += '|';
  }
  const auto count = std::count(line.begin(), line.end(), '|');
  if (count == expected) return line;
  ++errors;
  return ">>Error (" + std::to_string(count) + "/" + std::to_string(expected) + ") " + line;
}

// Wide enough for the highest serial there can be, as there are no more transactions than
// postings: 120 postings give 4, 12345 give 5. A negative count is taken as 0.
int GafSerialWidth(int64_t postings) {
  return std::max<int>(4, int(std::to_string(std::max<int64_t>(postings, 0)).size()));
}

// Year, month and padded serial: serial 7 on 30 June 2024 with width 4 gives 2024-06-0007. The day
// is left out.
std::string GafTransactionId(TDateTime date, int64_t serial, int width) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  return ZeroPad(y, 4) + "-" + ZeroPad(m, 2) + "-" + ZeroPad(serial, width);
}

std::string GafErrorsMessage(int32_t errors) {
  return std::to_string(errors) + " line" + (errors == 1 ? "" : "s") +
         " detected with more vertical bars than allowed. Please review contents of the GAF file.";
}

std::string GafExportPath(const std::string& directory, const std::string& name) {
  // Linux folder names keep their case.
  std::string dir = Trim(directory);
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  // Separators at the end of the folder are gone by now and one is added, so /data/gaf// and
  // NAME.TXT give /data/gaf/NAME.TXT. The size test above stops the loop from emptying a lone
  // slash.
  return dir + "/" + name;
}

namespace {

std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

// The prefer values the file names.
struct TGafPrefer {
  std::string Conumber, Gstno, Version, Name, Dir;
};
// Empty version and name get defaults, also when prefer has no row. Dir is left empty for the
// caller, and FirstShow then uses DataPath.
TGafPrefer ReadPrefer() {
  TGafPrefer p;
  auto q = NewQuery();
  SetQuerySql(*q, "select conumber, cogstno, gafversion, gafname, gafdir from prefer");
  q->Open();
  if (!q->Eof()) {
    p.Conumber = q->FieldByName("conumber")->AsString();
    p.Gstno = q->FieldByName("cogstno")->AsString();
    p.Version = q->FieldByName("gafversion")->AsString();
    p.Name = q->FieldByName("gafname")->AsString();
    p.Dir = q->FieldByName("gafdir")->AsString();
  }
  if (p.Version.empty()) p.Version = "GAFv1.0.0";
  if (p.Name.empty()) p.Name = "GAFNAME.TXT";
  return p;
}

// The company name as captions show it: every "&" doubled unless the name holds "&&".
std::string CaptionName() {
  std::string name = CompanyDisplayName;
  if (name.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, "select coname from prefer");
    q->Open();
    if (!q->Eof()) name = q->Fields()[0]->AsString();
  }
  // A & B becomes A && B. A name that already has a doubled one is taken to be in caption form and
  // left as it is, or it would be doubled twice.
  if (name.find("&&") == std::string::npos) name = StringReplace(name, "&", "&&", rfReplaceAll);
  return name;
}

// The writer of the file: the lines go to a temporary file in the target's folder, renamed over
// the target when whole. A write the system refuses raises EOSFileError with its error number and
// the target, so that a full disk or a folder that may not be written is told as such.
class TGafWriter {
 public:
  explicit TGafWriter(const std::string& path) : target_(OSPath(path)) {
    const std::filesystem::path target(target_);
    // For /co/GAF.TXT the temporary file is /co/~GAF.TXT.tmp. Being in the same folder keeps it on
    // the same file system, which rename needs to replace the target in one step.
    temp_ = (target.parent_path() / ("~" + target.filename().string() + ".tmp")).string();
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) Refused("Cannot create", temp_, errno);
    buffer_.reserve(kBufferSize);
  }
  // Without a finished Commit the temporary file is removed, so an exception during the export
  // leaves an earlier target file as it was.
  ~TGafWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(temp_.c_str());
  }
  TGafWriter(const TGafWriter&) = delete;
  TGafWriter& operator=(const TGafWriter&) = delete;

  void Line(const std::string& line) {
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= kBufferSize) Flush();
  }
  // Has to be called after the last Line. The order matters: the rest is flushed, the file closed
  // and its result checked, and then the rename puts it in place, so a failed write does not reach
  // the target.
  void Commit() {
    Flush();
    // The member is cleared before closing, so the destructor does not close the descriptor again
    // if close reports an error.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) Refused("Cannot write", temp_, errno);
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) Refused("Cannot write", target_, ec.value());
    done_ = true;
  }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  void Flush() {
    const char* data = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
      // A write may take part of the data, so the loop goes on from where it stopped; one
      // interrupted by a signal is simply tried again.
      const ssize_t n = ::write(fd_, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Refused("Cannot write", temp_, n < 0 ? errno : ENOSPC);  // none written: no room
      data += n;
      left -= static_cast<size_t>(n);
    }
    buffer_.clear();
  }
  // "<what> <file>: <the system's text>", told of the target (the temporary file is beside it).
  [[noreturn]] void Refused(const char* what, const std::string& file, int err) const {
    throw EOSFileError(std::string(what) + " " + file + ": " + std::strerror(err), target_, err);
  }

  std::string target_, temp_;
  int fd_ = -1;
  std::string buffer_;
  bool done_ = false;
};

// One row of a document source (purchases or supplies).
struct TDocRow {
  std::string Name, Code, Brn, Gstno, InvRef, Decl, Desc, LineCode, HeaderCode, Country, Fcy;
  TDateTime Date = 0;
  // Amt and Tax belong to the invoice line; HTax and InvAmt are the header tax and the amount
  // before tax of the whole invoice, repeated on each of its rows.
  Currency Amt, Tax, HTax, InvAmt;
  double FxValue = 0, FxGst = 0;
};

// Walks the invoices of a source, invoice by invoice, writing its records.
void WriteDocuments(TGafWriter& w, const TGafRun& run, bool supplies, TGafTotals& t) {
  // Both queries return the same column names, so one reader serves them. Ordering by date,
  // invoice number and line record brings an invoice's lines together in record order, and the
  // left joins keep an invoice that has no lines or lacks a party, tax code or country. Of sales,
  // those numbered !? are left out.
  const std::string sql =
      supplies
          ? "select c.arpname, c.arpcode, c.arpbrnno, c.arpgstno, a.date as trandate, a.invno as invref, "
            "b.impdeclform, b.maindesc as proddesc, b.\"total\"-b.taxamt as amt, b.taxamt, a.htaxamt, "
            "b.record, a.netamt-a.taxamt-a.htaxamt as invamt, d.code as dtaxcode, e.code as htaxcode, "
            "upper(f.name) as country, g.code as fcycode, b.fxamtexgst as purfcy, b.fxamtgst as gstfcy "
            "from sales a left join salesdet b on (a.record=b.salerecno) left join ardata c on "
            "(a.arprecno=c.record) left join taxcode d on (b.taxrecno=d.record) left join taxcode e on "
            "(a.taxrecno=e.record) left join currency g on (b.currecno=g.record) left join country f on "
            "(b.cntryrecno=f.record) where a.date between :dDate1 and :dDate2 and a.invno<>'!?' "
            "order by a.date, a.invno, b.record "
          : "select c.arpname, c.arpcode, c.arpbrnno, c.arpgstno, a.date as trandate, a.invno as invref, "
            "b.impdeclform, b.maindesc as proddesc, b.\"total\"-b.taxamt as amt, b.taxamt, a.htaxamt, "
            "b.record, a.netamt-a.taxamt-a.htaxamt as invamt, d.code as dtaxcode, e.code as htaxcode, "
            "upper(f.name) as country, g.code as fcycode, b.fxamtexgst as purfcy, b.fxamtgst as gstfcy "
            "from apinv a left join apinv2 b on (a.record=b.salerecno) left join apdata c on "
            "(a.arprecno=c.record) left join taxcode d on (b.taxrecno=d.record) left join taxcode e on "
            "(a.taxrecno=e.record) left join country f on (b.cntryrecno=f.record) left join currency g "
            "on (b.currecno=g.record) where a.date between :dDate1 and :dDate2 "
            "order by a.date, a.invno, b.record ";
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"dDate1", Variant::FromDate(run.Start)}, {"dDate2", Variant::FromDate(run.End)}});
  q->Open();
  const int64_t total = q->RecordCount();
  TField* f[] = {q->FieldByName("arpname"), q->FieldByName("arpcode"),  q->FieldByName("arpbrnno"),
                 q->FieldByName("arpgstno"), q->FieldByName("trandate"), q->FieldByName("invref"),
                 q->FieldByName("impdeclform"), q->FieldByName("proddesc"), q->FieldByName("amt"),
                 q->FieldByName("taxamt"), q->FieldByName("htaxamt"), q->FieldByName("invamt"),
                 q->FieldByName("dtaxcode"), q->FieldByName("htaxcode"), q->FieldByName("country"),
                 q->FieldByName("fcycode"), q->FieldByName("purfcy"), q->FieldByName("gstfcy")};
  const auto read = [&] {
    TDocRow r;
    r.Name = f[0]->AsString();
    r.Code = f[1]->AsString();
    r.Brn = f[2]->AsString();
    r.Gstno = f[3]->AsString();
    r.Date = f[4]->AsDateTime();
    r.InvRef = f[5]->AsString();
    r.Decl = f[6]->AsString();
    r.Desc = f[7]->AsString();
    r.Amt = f[8]->AsCurrency();
    r.Tax = f[9]->AsCurrency();
    r.HTax = f[10]->AsCurrency();
    r.InvAmt = f[11]->AsCurrency();
    r.LineCode = f[12]->AsString();
    r.HeaderCode = f[13]->AsString();
    r.Country = f[14]->AsString();
    r.Fcy = f[15]->AsString();
    r.FxValue = f[16]->AsFloat();
    r.FxGst = f[17]->AsFloat();
    return r;
  };
  // Writes one record in either form: for a line, its own amounts and text; for a header, the
  // invoice's amounts with a fixed description and blank declaration, country and currency. A
  // purchase has a second date and a supply has a country, so both come to sixteen fields.
  const auto write = [&](const TDocRow& r, int64_t lineNo, bool header, double fxValue, double fxGst) {
    const Currency value = header ? r.InvAmt : r.Amt;
    const Currency gst = header ? r.HTax : r.Tax;
    std::vector<std::string> fields = {supplies ? "S" : "P", GafText(r.Name), GafText(r.Brn), GafText(r.Gstno),
                                       Dmy(r.Date)};
    if (!supplies) fields.push_back(Dmy(r.Date));
    fields.push_back(GafText(r.InvRef));
    fields.push_back(header ? "" : GafText(r.Decl));
    fields.push_back(std::to_string(lineNo));
    fields.push_back(header ? (supplies ? "Supplies" : "Purchases") : GafText(r.Desc));
    fields.push_back(GafAmount(value));
    fields.push_back(GafAmount(gst));
    fields.push_back(GafText(header ? r.HeaderCode : r.LineCode));
    if (supplies) fields.push_back(header ? "" : GafText(UpperCase(r.Country)));
    fields.push_back(header ? "" : GafText(r.Fcy));
    fields.push_back(GafForeign(fxValue));
    fields.push_back(GafForeign(fxGst));
    w.Line(GafRecord(fields, supplies ? kGafFieldsS : kGafFieldsP, t.Errors));
    if (supplies) {
      ++t.S;
      t.SValue += value;
      t.SGst += gst;
    } else {
      ++t.P;
      t.PValue += value;
      t.PGst += gst;
    }
  };
  int64_t done = 0;
  q->First();
  while (!q->Eof()) {
    const TDocRow first = read();
    // Tax held on the invoice itself makes the whole invoice one record. With three lines and a
    // header tax of 6.00 there is a single record numbered 1, carrying InvAmt, 6.00 and the sum of
    // the three foreign values; with no header tax there are three records numbered 1 to 3.
    const bool header = first.HTax > Currency{};
    double fxValue = 0, fxGst = 0;
    int64_t lineNo = 0;
    TDocRow r = first;
    for (;;) {
      if (header) {
        fxValue += r.FxValue;
        fxGst += r.FxGst;
      } else {
        write(r, ++lineNo, false, r.FxValue, r.FxGst);
      }
      q->Next();
      if (run.Progress && (++done % 1024 == 0 || q->Eof())) run.Progress(done, total);
      if (q->Eof()) break;
      r = read();
      // The party code is compared too, as two suppliers can use the same invoice number. On
      // leaving, the query already stands on the next invoice's first row, which the outer loop
      // reads again as first.
      if (r.InvRef != first.InvRef || r.Code != first.Code) break;
    }
    if (header) write(first, 1, true, fxValue, fxGst);
  }
}

// One ledger row: an account's opening line or a posting.
struct TLedgerRow {
  TDateTime Date = 0;
  std::string Glcode, Glname, Gltype, Desc, TranId, Tranno, Trantype;
  Currency Debit, Credit;
  bool Opening = false;
};

// Gathers the opening sums and the postings in memory, because the serials need the postings
// ordered by transaction while the output is ordered by account. Accounts without amounts are then
// dropped, the rest sorted, and a balance is run through each account.
void WriteLedger(TGafWriter& w, const TGafRun& run, TGafTotals& t) {
  if (run.Status) run.Status("Creating GL Data...");
  std::vector<TLedgerRow> rows;
  {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select b.glcode, b.glname, b.gltype, sum(a.debit) as debit, sum(a.credit) as credit "
                "from gledger a left join glac b on (a.glrecno=b.record) where a.trandate<:dDate1 "
                "group by b.glcode, b.glname, b.gltype ",
                {{"dDate1", Variant::FromDate(run.Start)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      TLedgerRow r;
      r.Date = run.Start;
      r.Glcode = q->FieldByName("glcode")->AsString();
      r.Glname = q->FieldByName("glname")->AsString();
      r.Gltype = q->FieldByName("gltype")->AsString();
      r.Desc = "OPENING BALANCE";
      r.Debit = q->FieldByName("debit")->AsCurrency();
      r.Credit = q->FieldByName("credit")->AsCurrency();
      r.Opening = true;
      t.PriorNet += r.Debit - r.Credit;
      rows.push_back(std::move(r));
    }
  }
  if (run.Status) run.Status("Serializing Transactions...");
  {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select a.trandate, b.glcode, b.glname, b.gltype, a.sdesc, a.tranno, a.trantype, a.debit, "
                "a.credit from gledger a left join glac b on (a.glrecno=b.record) where a.trandate between "
                ":dDate1 and :dDate2 order by trantype, tranno ",
                {{"dDate1", Variant::FromDate(run.Start)}, {"dDate2", Variant::FromDate(run.End)}});
    q->Open();
    const int width = GafSerialWidth(q->RecordCount());
    TField* f[] = {q->FieldByName("trandate"), q->FieldByName("glcode"), q->FieldByName("glname"),
                   q->FieldByName("gltype"),   q->FieldByName("sdesc"),  q->FieldByName("tranno"),
                   q->FieldByName("trantype"), q->FieldByName("debit"),  q->FieldByName("credit")};
    int64_t serial = 0;
    std::string lastType, lastNo;
    for (; !q->Eof(); q->Next()) {
      TLedgerRow r;
      r.Date = f[0]->AsDateTime();
      r.Glcode = f[1]->AsString();
      r.Glname = f[2]->AsString();
      r.Gltype = f[3]->AsString();
      r.Desc = StringReplace(f[4]->AsString(), "|", "_", rfReplaceAll);
      r.Tranno = f[5]->AsString();
      r.Trantype = f[6]->AsString();
      r.Debit = f[7]->AsCurrency();
      r.Credit = f[8]->AsCurrency();
      // The query is ordered by type and number, so a change in either starts a new transaction:
      // numbers 10, 10, 11 of one type get serials 1, 1, 2. The test for 0 covers a first posting
      // whose type and number are both empty, like the starting values.
      if (serial == 0 || r.Trantype != lastType || r.Tranno != lastNo) {
        ++serial;
        lastType = r.Trantype;
        lastNo = r.Tranno;
      }
      r.TranId = GafTransactionId(r.Date, serial, width);
      rows.push_back(std::move(r));
    }
  }
  // Accounts whose only row has neither debit nor credit are left out.
  struct TCount {
    int64_t N = 0;
    Currency Debit, Credit;
  };
  std::map<std::string, TCount> counts;
  for (const TLedgerRow& r : rows) {
    TCount& c = counts[r.Glcode];
    ++c.N;
    c.Debit += r.Debit;
    c.Credit += r.Credit;
  }
  // An opening row counts as a row, so an account with a zero opening and one posting has two and
  // stays. An account with one row stays if its debit or credit is above zero.
  std::erase_if(rows, [&](const TLedgerRow& r) {
    const TCount& c = counts[r.Glcode];
    return !(c.N > 1 || (c.Debit > Currency{} || c.Credit > Currency{}));
  });
  // By account name, then code (accounts sharing a name keep their own balances), date, the
  // opening row first; postings of one day in their transaction order.
  std::stable_sort(rows.begin(), rows.end(), [](const TLedgerRow& a, const TLedgerRow& b) {
    if (a.Glname != b.Glname) return a.Glname < b.Glname;
    if (a.Glcode != b.Glcode) return a.Glcode < b.Glcode;
    if (a.Date != b.Date) return a.Date < b.Date;
    // Rows equal in the keys above compare as equal both ways, and stable_sort then keeps them in
    // the serial order they were read in.
    return a.Opening && !b.Opening;
  });
  if (run.Status) run.Status("Creating GL Data...");
  const std::string start = Dmy(run.Start);
  const auto line = [&](const TLedgerRow& r, const std::string& type, Currency debit, Currency credit,
                        Currency balance, bool opening) {
    std::vector<std::string> fields = {"L", opening ? start : Dmy(r.Date), GafText(r.Glcode), type, GafText(r.Glname),
                                       opening ? std::string("OPENING BALANCE") : GafText(r.Desc), "",
                                       opening ? std::string() : r.TranId, opening ? std::string() : GafText(r.Tranno),
                                       opening ? std::string() : GafText(r.Trantype), GafAmount(debit),
                                       GafAmount(credit), GafAmount(balance)};
    w.Line(GafRecord(fields, kGafFieldsL, t.Errors));
    ++t.L;
  };
  const int64_t total = int64_t(rows.size());
  Currency balance;
  std::string type;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TLedgerRow& r = rows[i];
    const bool first = i == 0 || rows[i - 1].Glcode != r.Glcode;
    if (first) {
      balance = Currency{};
      // The underscores make sure that whole codes match: PL is found as _PL_, while P or an empty
      // type is not, and becomes BS.
      type = std::string("_BS_PL_RE_").find("_" + r.Gltype + "_") == std::string::npos ? "BS" : r.Gltype;
      // An account with no earlier postings still gets an opening line, with zero amounts.
      if (!r.Opening) line(r, type, Currency{}, Currency{}, Currency{}, true);
    }
    // Debits raise the balance and credits lower it: an opening of 100.00 and a credit of 30.00
    // leave 70.00. The opening line shows this balance with zero debit and credit.
    balance += r.Debit - r.Credit;
    t.Debit += r.Debit;
    t.Credit += r.Credit;
    if (r.Opening)
      line(r, type, Currency{}, Currency{}, balance, true);
    else
      line(r, type, r.Debit, r.Credit, balance, false);
    if (run.Progress && ((i + 1) % 4096 == 0 || i + 1 == rows.size())) run.Progress(int64_t(i + 1), total);
  }
}

}  // namespace

// Nothing is put in place until Commit at the end, so a failure on the way throws to the caller
// and an existing file is kept. Errors returns the number of records with a wrong bar count; a
// file with such records is still completed.
TGafTotals ExportGaf(const TGafRun& run) {
  TGafTotals t;
  const TGafPrefer prefer = ReadPrefer();
  TGafWriter w(run.Path);
  if (run.Status) run.Status("Creating Company Data...");
  w.Line(GafRecord({"C", GafText(CaptionName()), GafText(prefer.Conumber), GafText(prefer.Gstno), Dmy(run.Start),
                    Dmy(run.End), Dmy(ProgramDate), GafText(Application().Title + " " + Trim(ProgramVersion)),
                    GafText(prefer.Version)},
                   kGafFieldsC, t.Errors));
  if (run.Status) run.Status("Creating Purchases Data...");
  WriteDocuments(w, run, false, t);
  if (run.Status) run.Status("Creating Supplies Data...");
  WriteDocuments(w, run, true, t);
  WriteLedger(w, run, t);
  w.Line(GafRecord({"F", std::to_string(t.P), GafAmount(t.PValue), GafAmount(t.PGst), std::to_string(t.S),
                    GafAmount(t.SValue), GafAmount(t.SGst), std::to_string(t.L), GafAmount(t.Debit),
                    GafAmount(t.Credit), GafAmount(t.PriorNet)},
                   kGafFieldsF, t.Errors));
  w.Commit();
  return t;
}

// --- The form --------------------------------------------------------------------------------

TfrmExpgaf::TfrmExpgaf() : TEntryForm("frmExpgaf") {
  SetDialogFrame("Export/Print GAF");
  SetEnterAsTab(true);
  grpPeriod.SetCaption("Taxable Period");
  grpFile.SetCaption("Export File Details");
  edtGafdir.DialogTitle = "Select Directory";
  fields.Add("S&tart Date:", datStarting).Width(TFieldWidth::Date);
  fields.Add("&End Date:", datEnding).Width(TFieldWidth::Date);
  fields.Add("Exp&ort To:", edtGafdir).Width(TFieldWidth::Units).Units(40);
  lblFileName.SetCaption("File Name:");
  fields.Add("", lblFileName).At(1, 0).Width(TFieldWidth::Units).Units(9).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblGafname).At(1, 0).Width(TFieldWidth::Units).Units(40).CaptionAt(TCaptionPlace::None);
  lblPrint.SetCaption(SGafPrintNote);
  fields.Add("", lblPrint).At(2, 0, 2).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  lblPrint.SetVisible(false);
  cmdOK.SetCaption("E&xport");
  cmdOK.SetDefault(true);
  cmdPrint.SetCaption("Vie&w/Print");
  cmdPrint.SetEnabled(false);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  SetSaveButton(cmdOK);
  Arrange();

  AddFieldCheck(datStarting, [this] { return CheckDate(false); });
  AddFieldCheck(datEnding, [this] { return CheckDate(true); });
  AddFieldCheck(edtGafdir, [this] { return CheckDir(); });
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdPrint.OnClick = [this](TUiComponent&) { cmdPrintClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
}

void TfrmExpgaf::Arrange() {
  const TFieldGrid& g = fields.Grid();
  LayoutDialog(*this, g, {&grpPeriod, &grpFile}, {&cmdOK, &cmdPrint, &cmdCancel});
  // The status bar under the button row, as wide as the form.
  PlaceStatusBarUnder(*this, g, {&cmdOK, &cmdPrint, &cmdCancel}, staMsg);
  // The widths are shares of the client width, which the layout above has to settle first; the
  // second panel holds the progress gauge.
  staMsg.SetPanels({{.Text = "Ready", .Width = ClientWidth() * 2 / 3}, {.Text = "", .Width = ClientWidth() / 3}});
  staMsg.SetGaugePanel(1);
  staMsg.SetGauge(0, 100);
}

void TfrmExpgaf::FirstShow() {
  const TGafPrefer prefer = ReadPrefer();
  const auto [start, end] = GstPeriodOfDate(ProgramDate);
  {
    TLoadScope loading(*this);
    datStarting.SetDate(start);
    datEnding.SetDate(end);
    lblGafname.SetCaption(prefer.Name);
    edtGafdir.SetText(prefer.Dir.empty() ? DataPath : prefer.Dir);
  }
  ExportPathChanged();
  datStarting.SetFocus();
}

void TfrmExpgaf::ExportPathChanged() { path_ = GafExportPath(edtGafdir.Text(), lblGafname.Caption()); }

// The two dates are judged as a pair, so mending one also clears the message on the other. Equal
// dates pass; a start of 1 July with an end of 30 June is refused, worded for the field being
// checked.
std::string TfrmExpgaf::CheckDate(bool ending) {
  // Both pickers start valid; the exited one carries the message.
  MarkField(ending ? datStarting : datEnding, "");
  TDateEdit& field = ending ? datEnding : datStarting;
  if (field.IsBlank()) return SGstSubFieldBlank;
  if (!datStarting.IsBlank() && !datEnding.IsBlank() && datStarting.Date() > datEnding.Date())
    return ending ? SGafEndBeforeStart : SGafStartAfterEnd;
  return {};
}

std::string TfrmExpgaf::CheckDir() {
  const std::string dir = Trim(edtGafdir.Text());
  // Written back only if trimming changed it. path_ is then renewed even for a folder that is
  // refused below, so it matches what the field shows.
  if (dir != edtGafdir.Text()) edtGafdir.SetText(dir);
  ExportPathChanged();
  if (dir.empty()) return SGafDirBlank;
  std::error_code ec;
  if (!std::filesystem::is_directory(OSPath(dir), ec)) return SGafDirMissing;
  return {};
}

void TfrmExpgaf::UpdateButtons() {
  std::error_code ec;
  // exported_ stays set after the first success, so the file is looked for again at the present
  // path_, which may have changed with the folder.
  const bool viewable = exported_ && std::filesystem::exists(OSPath(path_), ec);
  cmdOK.SetEnabled(InvalidFieldCount() == 0);
  cmdCancel.SetEnabled(true);
  cmdPrint.SetEnabled(viewable);
  lblPrint.SetVisible(viewable);
}

void TfrmExpgaf::cmdOKClick() {
  if (!CheckAllFields()) return;
  staMsg.SetPanelText(0, "Preparing Files...");
  // Off during the run so that a second export or a close cannot start from these buttons;
  // UpdateButtons at the end sets them again.
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  cmdPrint.SetEnabled(false);
  lblPrint.SetVisible(false);
  ExportPathChanged();
  RunBusy([this] {
    TGafRun run{datStarting.Date(), datEnding.Date(), path_};
    run.Status = [this](const std::string& s) { staMsg.SetPanelText(0, s); };
    run.Progress = [this](int64_t done, int64_t total) { staMsg.SetGauge(done, std::max<int64_t>(total, 1)); };
    // A failure after the file was written (its log row) leaves the file: the export is told as
    // done, then the failure's cause when the user must act on it.
    std::exception_ptr failure;
    bool written = false;
    TGafTotals totals;
    try {
      totals = ExportGaf(run);
      // Set between the export and the log entry, as it tells later whether the failure came
      // before or after the file was in place.
      written = true;
      WriteUserLog("Export GAF", "EXPGAF", Dmy(run.Start) + " To " + Dmy(run.End) + ", " + path_);
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    staMsg.SetPanelText(0, "Export Completed...");
    staMsg.SetGauge(100, 100);
    std::error_code ec;
    if (failure && !written) {
      ShowFailure(failure, ERefusal(SGafUnable, {}, TMsgDlgType::Error));
    } else if (std::filesystem::exists(OSPath(path_), ec)) {
      exported_ = true;
      if (totals.Errors > 0)
        MessageDlg(GafErrorsMessage(totals.Errors), TMsgDlgType::Error, mbOK);
      else
        MessageDlg(SGafCreated, TMsgDlgType::Information, mbOK);
    } else {
      MessageDlg(SGafNotCreated, TMsgDlgType::Error, mbOK);
    }
    if (failure && written) ShowFailure(failure, ERefusal(""));
  });
  staMsg.SetPanelText(0, "Ready");
  staMsg.SetGauge(0, 100);
  UpdateButtons();
}

void TfrmExpgaf::cmdPrintClick() {
  if (!CheckModuleAccess(code::ViewPrintGaf, false, "")) return;
  staMsg.SetPanelText(0, "Processing Data...");
  viewLines_.clear();
  {
    std::ifstream in(OSPath(path_), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      // The file's lines end in CR LF and getline removes the LF alone, so the CR is taken off
      // here. The cut at 160 bytes below affects the print, not the file.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      viewLines_.push_back(line.substr(0, 160));
    }
  }
  TTabraQuery* gaf = FindSharedQuery("qryGaf");
  if (gaf == nullptr || frmRepcon == nullptr) {
    staMsg.SetPanelText(0, "Ready");
    return;
  }
  gaf->Close();
  // Live, so that rows can be appended to the result; the flag is put back right after opening, as
  // the query is a shared one.
  gaf->SetRequestLive(true);
  gaf->Open();
  gaf->SetRequestLive(false);
  TField* lncnt = gaf->FieldByName("lncnt");
  TField* text = gaf->FieldByName("line");
  for (size_t i = 0; i < viewLines_.size(); ++i) {
    gaf->Append();
    lncnt->SetAsInteger(int32_t(i + 1));
    text->SetAsString(viewLines_[i]);
    gaf->Post();
  }
  gaf->First();
  staMsg.SetPanelText(0, "Printing...");
  std::string stamp;
  {
    struct stat st {};
    if (stat(OSPath(path_).c_str(), &st) == 0) {
      const std::time_t tt = st.st_mtime;
      std::tm local{};
      localtime_r(&tt, &local);
      char buf[32];
      std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &local);
      stamp = buf;
    }
  }
  // The template prints its title from the report control row written here.
  const TQueriesHeld repctrl{"repctrl"};
  // Reset first, then filled, then saved: a later reset would wipe the values the title is read
  // from.
  ResetReportVariables();
  ReportVariables[repvar::reportname] = Variant(std::string("repgaf"));
  ReportVariables[repvar::str1] = Variant("GAF Report For Taxable Period " + Dmy(datStarting.Date()) + " To " +
                                  Dmy(datEnding.Date()) + " (" + path_ + " - " + stamp + ")");
  SaveReportControl();
  report::Report rep;
  rep.SetPipelines(&frmRepcon->Pipelines());
  rep.SetMainPipeline("pdbGAF");
  if (!LoadDialogTemplate(rep, "repGAF.rtm", DataPath)) {
    gaf->Close();
    Close();
    return;
  }
  SetReportOutput(rep, {OutputKind::Screen, {}});
  rep.Print();
  gaf->Close();
  staMsg.SetPanelText(0, "Ready");
}

void TfrmExpgaf::FormClose() {
  // cmdOK is enabled when no field is marked invalid, so a refused folder is not remembered.
  if (cmdOK.Enabled()) {
    try {
      RunSql("update prefer set gafdir=:cDir", {{"cDir", Variant(Trim(edtGafdir.Text()))}});
    } catch (const std::exception&) {
      // The folder is only remembered; the export itself is done.
    }
  }
  RestoreDataDir(DataPath);
}

void RegisterGafScreens() { RegisterForm<TfrmExpgaf>("TfrmExpgaf"); }

}  // namespace tb
