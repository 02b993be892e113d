/*
 * Builds the GST-03 tax return of a chosen period, from extracted tax-code rows to the printed
 * report and the upload file. ProduceGst03Return drives the run: it checks the tax codes, runs the
 * extraction, then sums the rows into a grid of fifteen lines by thirteen columns that the later
 * steps share. The net lines must be settled after the summing and before the working rows are
 * filled. The upload text is built from the same grid, written to disk, then split again to make
 * the summary row, so file and print agree. A failed check or file write ends the run with false.
 */
#include "reports/gst03.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/ui/frontend.h"
#include "reports/gstanly.h"
#include "reports/gstextract.h"
#include "reports/gstsub.h"
#include "reports/reports.h"

namespace tb {

namespace {

// The return's line lists, tested in this order; a code is matched whole.
struct TLineList {
  // The outer underscores are part of the format: InList searches for the code with an underscore
  // on both sides, so a first or last code without one would not be found.
  const char* Codes;  // "_A_B_"
  std::vector<TGst03Feed> Feeds;
};
const std::vector<TLineList>& LineLists() {
  static const std::vector<TLineList> lists = {
      {"_SR_SR-0_DS_SR-MS_", {{1, true, false}, {2, false, true}}},
      {"_AJS_", {{2, false, true}}},
      {"_TX_TX-0_TX-CG_IM_TX-IES_TX-ES_TX-RE_IM-CG_TX-FRS_", {{3, true, false}, {4, false, true}}},
      {"_AJP_", {{4, false, true}}},
      {"_ZRL_", {{7, true, false}}},
      {"_ZRE_ZDA_", {{8, true, false}}},
      {"_IES_ES_", {{9, true, false}}},
      {"_RS_", {{10, true, false}}},
      {"_IS_", {{11, true, false}}},
      {"_OS_GS_OS-TXM_NTX_SR-JWS_", {{12, true, false}}},
      {"_bdrlf_", {{14, true, true}}},
      {"_bdrcv_", {{15, true, true}}},
  };
  return lists;
}

// An empty code is refused first. The added underscores force whole matches: ES becomes _ES_,
// which is absent from _TX-ES_ but present in _IES_ES_.
bool InList(const std::string& code, const char* list) {
  return !code.empty() && std::string(list).find("_" + code + "_") != std::string::npos;
}

std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

// The row labels of the working rows: item and details of each line (1-based).
struct TLineLabel {
  const char* Item;
  const char* Details;
};
constexpr TLineLabel kLabels[kGst03Lines] = {
    {" a)", "Std Rated Supplies"},   {" b)", "Total Output Tax"},
    {" a)", "Std Rated Acquisitions"}, {" b)", "Total Input Tax"},
    {"7", "GST Payable"},            {"8", "GST Claimable"},
    {"10", "Local 0-Rated Supplies"}, {"11", "Export Supplies"},
    {"12", "Exempt Supplies"},       {"13", "Supp. Granted GST Relief"},
    {"14", "Goods Imp. Under ATS"},  {"15", "Other Supplies"},
    {"16", "Capital Goods Acquired"}, {"17", "Bad Debt Relief"},
    {"18", "Bad Debt Recovered"},
};

// Turns an absent shared query into a std::logic_error that names it, so callers can use the
// reference without a null check.
TTabraQuery& Shared(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("the GST-03 return needs the query modules (") + name + ")");
  return *q;
}

TGst03Lines ReadLines() {
  TGst03Lines lines{};
  auto q = NewQuery();
  SetQuerySql(*q, "select * from xsecomp");
  q->Open();
  // The fields are looked up once, before the loop; the same pointers then give the values of
  // whichever row is current.
  std::vector<TField*> amt, txamt;
  for (int c = 1; c <= 13; ++c) {
    amt.push_back(q->FieldByName("amt" + std::to_string(c)));
    txamt.push_back(q->FieldByName("txamt" + std::to_string(c)));
  }
  TField* code = q->FieldByName("code");
  for (; !q->Eof(); q->Next()) {
    TGst03Columns value{}, gst{};
    for (size_t c = 0; c < 13; ++c) {
      value[c] = amt[c]->AsCurrency();
      gst[c] = txamt[c]->AsCurrency();
    }
    AddToGst03Lines(lines, code->AsString(), value, gst);
  }
  return lines;
}

// Row order is kept because Gst03UploadLine depends on it: it stops at the row coded others, or
// after five rows.
std::vector<TIndustryTax> ReadIndustries() {
  std::vector<TIndustryTax> rows;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from xouttax");
  q->Open();
  for (; !q->Eof(); q->Next())
    rows.push_back({q->FieldByName("indcode")->AsString(), q->FieldByName("amt")->AsCurrency()});
  return rows;
}

// The working rows of the printed return in qryGst03.
void FillWorkingRows(const TGst03Lines& lines) {
  TTabraQuery& q = Shared("qryGst03");
  q.Close();
  // lineno keeps the rows apart (and in order): the empty rows are otherwise alike.
  std::string sql = "select cast(0 as integer) as lineno, cast('' as char(5)) as item, cast('' as char(30)) as details";
  for (int c = 1; c <= 13; ++c) sql += ", cast(0.00 as decimal(12,2)) as amt" + std::to_string(c);
  // The condition 1=2 selects no rows, so the query only supplies typed, empty columns; the rows
  // are appended below.
  q.SetSQLText(sql + " from prefer where 1=2 order by lineno");
  q.Open();
  int row = 0;
  // Also makes the blank spacer rows, when called with empty texts. Amounts are cleared to null
  // rather than set to zero, so these rows carry no figures.
  const auto heading = [&](const char* item, const char* details) {
    q.Append();
    q.FieldByName("lineno")->SetAsInteger(++row);
    q.FieldByName("item")->SetAsString(item);
    q.FieldByName("details")->SetAsString(details);
    for (int c = 1; c <= 13; ++c) q.FieldByName("amt" + std::to_string(c))->Clear();
    q.Post();
  };
  // Takes the 1-based line number, while the labels, the grid lines and the grid columns are all
  // 0-based.
  const auto line = [&](int n) {
    q.Append();
    q.FieldByName("lineno")->SetAsInteger(++row);
    q.FieldByName("item")->SetAsString(kLabels[n - 1].Item);
    q.FieldByName("details")->SetAsString(kLabels[n - 1].Details);
    for (int c = 1; c <= 13; ++c)
      q.FieldByName("amt" + std::to_string(c))->SetAsCurrency(lines[size_t(n - 1)][size_t(c - 1)]);
    q.Post();
  };
  // The order of these calls is the layout of the printed page, since each call takes the next
  // lineno. They give 22 rows, spacers included.
  heading("5", "Output Tax");
  line(1), line(2);
  heading("", "");
  heading("6", "Input Tax");
  line(3), line(4);
  heading("", "");
  line(5), line(6);
  heading("", "");
  for (int n = 7; n <= 10; ++n) line(n);
  heading("", "");
  line(11), line(12);
  heading("", "");
  for (int n = 13; n <= 15; ++n) line(n);
}

// Doubles each single quote inside the text, so O'N becomes 'O''N' and cannot end the SQL literal
// early.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::vector<TGst03Feed> Gst03FeedsOf(const std::string& code) {
  std::vector<TGst03Feed> feeds;
  for (const TLineList& list : LineLists()) {
    if (!InList(code, list.Codes)) continue;
    feeds = list.Feeds;
    break;
  }
  if (InList(code, "_TX-CG_IM-CG_")) feeds.push_back({13, true, false});
  return feeds;
}

void AddToGst03Lines(TGst03Lines& lines, const std::string& code, const TGst03Columns& value,
                     const TGst03Columns& gst) {
  for (const TGst03Feed& f : Gst03FeedsOf(code)) {
    TGst03Columns& line = lines[size_t(f.Line - 1)];
    for (size_t c = 0; c < 13; ++c) {
      if (f.Value) line[c] += value[c];
      if (f.Gst) line[c] += gst[c];
    }
  }
}

void SettleGst03Lines(TGst03Lines& lines) {
  for (size_t c = 0; c < 13; ++c) {
    const Currency diff = lines[1][c] - lines[3][c];
    lines[4][c] = diff > Currency{} ? diff : Currency{};
    lines[5][c] = diff < Currency{} ? -diff : Currency{};
  }
}

std::string Gst03Amount(Currency amount) {
  // Whole cents, rounded half away from zero from the ten-thousandths.
  int64_t raw = amount.Value;
  const bool negative = raw < 0;
  // Negating in unsigned arithmetic also gives the right magnitude for the smallest int64_t, which
  // has no positive counterpart.
  uint64_t mag = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
  // A raw 12345 (1.2345) gives 123 cents, and 12350 gives 124. Working on the magnitude makes
  // -12350 give -1.24 in the same way.
  const uint64_t cents = (mag + 50) / 100;
  // Keeps a tiny negative such as raw -49 from being written as -0.00.
  if (cents == 0) return "0.00";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "", cents / 100, cents % 100);
  return buf;
}

std::string Gst03UploadLine(const TGst03Lines& lines, bool refundCarriedForward,
                            const std::vector<TIndustryTax>& industries) {
  std::vector<std::string> f;
  // Index 12 is the period column; the upload carries no monthly figures.
  const auto period = [&](int line) { return Gst03Amount(lines[size_t(line - 1)][12]); };
  f.push_back(period(1));
  f.push_back(period(2));
  f.push_back(period(3));
  f.push_back(period(4));
  f.push_back(refundCarriedForward ? "1" : "0");
  for (int line = 7; line <= 15; ++line) f.push_back(period(line));
  Currency listed;
  size_t pairs = 0;
  for (const TIndustryTax& row : industries) {
    // The others row is not added to listed, so its amount falls into the last field instead.
    if (row.Code == "others" || pairs == 5) break;
    // A zero amount blanks the code as well, but the pair still takes its two fields, so later
    // positions do not move.
    const bool none = row.Amount == Currency{};
    f.push_back(none || row.Code == "00000" ? std::string() : row.Code);
    f.push_back(Gst03Amount(row.Amount));
    listed += row.Amount;
    ++pairs;
  }
  // Pads to five pairs, which keeps the field count at 25 however few industries there are.
  for (; pairs < 5; ++pairs) {
    f.push_back(std::string());
    f.push_back(Gst03Amount(Currency{}));
  }
  f.push_back(Gst03Amount(lines[1][12] - listed));
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) out += (i ? "|" : "") + f[i];
  return out;
}

// The date is the period's end, so a period ending 31 March 2016 gives TP160331.TXT and a rerun
// for it reuses the name.
std::string Gst03UploadFileName(TDateTime ending) {
  TFormatSettings fs;
  return "TP" + FormatDateTime("yymmdd", ending, fs) + ".TXT";
}

void WriteGst03UploadFile(const std::string& directory, const std::string& name,
                          const std::string& line) {
  namespace fs = std::filesystem;
  const fs::path dir = OSPath(directory);
  const fs::path target = dir / name;
  // The temporary file sits in the target directory so that the rename stays within one file
  // system.
  const fs::path temp = dir / ("~" + name + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << line;
    out.close();  // a write the system refuses at the close fails here too
    if (out.fail()) {
      // Cleanup errors are dropped so that the exception reports the failed write, not a failed
      // removal.
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw std::runtime_error("Cannot write " + target.string());
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw std::runtime_error("Cannot write " + target.string() + ": " + ec.message());
  }
}

std::array<Currency, 6> Gst03Shares(Currency total, const std::array<Currency, 5>& amounts) {
  std::array<Currency, 6> shares{};
  // Guards the division below against a zero total and avoids shares of a negative one.
  if (total <= Currency{}) return shares;
  const double t = double(total.Value);
  double sum = 0;
  for (size_t i = 0; i < 5; ++i) {
    const double share = RoundAmount(2, false, double(amounts[i].Value) / t * 100.0);
    shares[i] = Currency::FromExtended(share);
    sum += share;
  }
  // Taken from the rounded shares rather than from an amount, so the six add up to 100.00: two
  // industries with a third each give 33.33 and 33.33, leaving 33.34.
  shares[5] = Currency::FromExtended(RoundAmount(2, false, 100.0 - sum));
  return shares;
}

// Both dates are changed in the caller even when a message is returned. They are moved before the
// months are counted, so the days first entered do not matter.
std::string Gst03PeriodMessage(TDateTime& start, TDateTime& end, int months) {
  start = FirstOfMonth(start);
  end = EndOfMonth(end);
  if (GstPeriodMonths(start, end) == months) return {};
  return std::string(SGst03PeriodPrefix) +
         (months == 1 ? std::string("in the same month and year")
                      : std::to_string(months) + " months apart");
}

std::string MissingGst03TaxCode() {
  for (const char* code : {"SR-0", "TX-0", "ZRL", "ZP"}) {
    auto q = NewQuery();
    SetQuerySql(*q, "select record from taxcode where code=:cCode", {{"cCode", Variant(std::string(code))}});
    q->Open();
    // A code counts as missing when it has no row or when its record number is below 1.
    if (q->Eof() || q->Fields()[0]->AsInteger() < 1)
      return std::string("Tax code ") + code + " not found in tax code table";
  }
  return {};
}

bool ProduceGst03Return(TfrmReports& d) {
  d.staBar.SetPanelText(0, "Verifying...");
  if (const std::string missing = MissingGst03TaxCode(); !missing.empty()) {
    ShowWarning(missing);
    return false;
  }
  d.staBar.SetPanelText(0, "Ready");
  // Asked before the extraction, so declining ends the run before any report variable or file is
  // written.
  if (!ConfirmNo(SGst03Validated)) return false;

  const TDateTime start = d.datStarting.Date(), end = d.datEnding.Date();
  TGstPeriod period{start, end, d.edtMsic.Text(), {}, {}};
  period.Status = [&](const std::string& s) { d.staBar.SetPanelText(0, s); };
  // A total of zero is passed on as 1, so the gauge never gets an empty range.
  period.Progress = [&](int done, int total) { d.staBar.SetGauge(done, total > 0 ? total : 1); };
  bool found = false;
  // Only these two exceptions become warnings here; others, such as the logic_error from Shared,
  // pass on to the caller.
  try {
    found = ExtractGstTaxes(Shared("qrySuppexp"), period);
  } catch (const EGstExtractionBusy& e) {
    ShowWarning(e.what());
    return false;
  } catch (const EGstPeriodTooLong& e) {
    ShowWarning(e.what());
    return false;
  }
  if (!found) {
    ShowWarning(SNoDataAfterProcessing);
    return false;
  }

  ReportVariables[repvar::reportname] = Variant(std::string("repgst03"));
  ReportVariables[repvar::str1] = Variant("GST-03 Tax Return For The Taxable Period From " + Dmy(start) +
                                          " To " + Dmy(end));
  for (int k = 0; k < 12; ++k) ReportVariables[repvar::sstr(k + 1)] = Variant(GstMonthLabel(start, k));
  SaveReportControl();

  TGst03Lines lines = ReadLines();
  SettleGst03Lines(lines);
  d.staBar.SetPanelText(0, "Saving...");
  FillWorkingRows(lines);
  const std::vector<TIndustryTax> industries = ReadIndustries();
  auto pref = NewQuery();
  SetQuerySql(*pref, "select gstrefundcf, tapdir from prefer");
  pref->Open();
  // Without a row in prefer the flag is false and the upload carries 0.
  const bool refund = !pref->Eof() && pref->FieldByName("gstrefundcf")->AsBoolean();
  pref->Close();
  const std::string upload = Gst03UploadLine(lines, refund, industries);

  d.staBar.SetPanelText(0, "Creating TAP File...");
  const std::string dir = d.edtTapdir.Text();
  const std::string name = Gst03UploadFileName(end);
  try {
    WriteGst03UploadFile(dir, name, upload);
  } catch (const std::exception& e) {
    // The file system's own text names paths and system errors: the fixed message stands for it.
    ShowRefusal(RefusalOf(e, ERefusal(STapFileNotCreated, {}, TMsgDlgType::Error)));
    return false;
  }

  // The summary row: the 25 fields as numbers (the five industry codes as text).
  std::vector<std::string> fields;
  {
    // Cuts the upload text back into its fields. Empty ones are kept, so position i still means
    // field i + 1.
    std::string rest = upload;
    size_t at;
    while ((at = rest.find('|')) != std::string::npos) {
      fields.push_back(rest.substr(0, at));
      rest.erase(0, at + 1);
    }
    fields.push_back(rest);
  }
  std::array<Currency, 5> amounts{};
  std::string sql = "select ";
  for (size_t i = 0; i < fields.size(); ++i) {
    const int n = int(i) + 1;
    // Codes are the odd fields 15 to 23 and their amounts the even fields 16 to 24; field 25 is
    // the remainder.
    const bool code = n >= 15 && n <= 23 && n % 2 == 1;
    std::string value = fields[i];
    if (code) {
      size_t pair = size_t(n - 15) / 2;
      // Read from the industry rows because the upload line blanks the code of a zero amount,
      // while the summary row still shows it.
      value = pair < industries.size() && industries[pair].Code != "others" ? industries[pair].Code : "00000";
      value = Quoted(value);
    } else if (n == 5) {
      // refund flag: a whole number
    } else {
      value = "cast(" + value + " as decimal(14,2))";
    }
    if (n >= 16 && n <= 24 && n % 2 == 0) amounts[size_t(n - 16) / 2] = Currency::FromExtended(std::stod(fields[i]));
    sql += (i ? ", " : "") + value + " as c" + std::to_string(n);
  }
  const std::string table = "\"" + SettingsBlock[slot::TempTable(1)].AsString() + "\"";
  // The summary query of an earlier run may still hold the table open (a run whose output stage
  // did not close it): it lets go before the table is written again.
  TTabraQuery& ret = Shared("qryGst03ret");
  ret.Close();
  {
    // A query of its own, let go at once: the table must be free for the summary query.
    auto into = NewQuery();
    // All the selected values are constants; prefer only provides the row to select them from.
    SetQuerySql(*into, sql + " into " + table + " from prefer");
    into->ExecSQL();
  }
  // The percentages start as 0.00 columns and keep that value when the total output tax is not
  // positive.
  ret.SetSQLText("select *, 0.00 as prct1, 0.00 as prct2, 0.00 as prct3, 0.00 as prct4, 0.00 as "
                 "prct5, 0.00 as prct6 from " + table);
  ret.Open();
  const Currency total = lines[1][12];
  if (total > Currency{}) {
    const auto shares = Gst03Shares(total, amounts);
    ret.Edit();
    for (int i = 0; i < 6; ++i) ret.FieldByName("prct" + std::to_string(i + 1))->SetAsCurrency(shares[size_t(i)]);
    ret.Post();
  }
  d.staBar.SetPanelText(0, "Processing Done");
  // The query is left open on return because the dialog's output reads from it.
  d.DataQuery = &ret;
  d.SetMainPipeline("pDbgst03ret");
  // Told after the output, from the file as it stands then.
  d.AfterOutput = [path = (dir.empty() ? name : dir + "/" + name)] {
    if (OSFileExists(path)) {
      ShowInformation(STapFileCreated);
    } else {
      ShowError(STapFileNotCreated);
    }
  };
  return true;
}

void RegisterGstReports() {
  RegisterReportProducer(code::Gst03TaxReturnAndExportTapFilePrint, ProduceGst03Return);
  RegisterGstSubmissionScreens();
}

}  // namespace tb
