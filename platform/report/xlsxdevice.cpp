/*
 * Turns the cells of a laid-out report into rows of typed values on one worksheet. BeginJob opens
 * the workbook and has PlanColumns go through all pages first, since a cell's column can depend on
 * left edges found anywhere in the report. Page then notes the page index, and Band splits its
 * cells into lines, asks ColumnOf for each cell's place and hands it to WriteCell, while row_ runs
 * on across bands and pages. WriteCell chooses between date, number, parsed amount and text, with
 * the mask helpers supplying the number format. The job ends in EndJob, which puts the file in
 * place, or in Abort, which discards it.
 */
#include "platform/report/xlsxdevice.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/os/cp1252.h"
#include "platform/os/osfile.h"
#include "platform/report/reporterror.h"

namespace tb::report {

namespace {

constexpr double kLineTolerance = 1.0;   // points: cells whose tops differ less share a row
constexpr double kEdgeTolerance = 0.5;   // points: left edges closer than this are one column
constexpr double kPointsPerChar = 5.25;  // the default font's digit width (7 px at 96 dpi)
constexpr const char* kDefaultDateFormat = "dd/mm/yyyy";

// Dates are left out on purpose: WriteCell tests for varDate first, because a date needs the other
// mask translation. A type not listed here is written from its printed text.
bool IsNumberValue(const Variant& v) {
  switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varInt64:
    case varDouble:
    case varCurrency: return true;
    default: return false;
  }
}

// Currency holds a whole number of ten-thousandths, so 12.5 is stored as 125000 and has to be
// scaled down here.
double NumberOf(const Variant& v) {
  if (v.VarType() == varCurrency) return static_cast<double>(v.AsCurrency().Value) / 10000.0;
  return v.AsDouble();
}

// One section's digit pattern ("#,0.00") in Excel's spelling ("#,##0.00").
std::string DigitPattern(std::string_view run) {
  // Without a point the whole run counts as the integer part, since substr up to npos takes
  // everything.
  size_t dot = run.find('.');
  std::string whole(run.substr(0, dot));
  std::string frac = dot == std::string_view::npos ? "" : std::string(run.substr(dot));
  bool grouped = whole.find(',') != std::string::npos;
  std::erase(whole, ',');
  std::erase(frac, ',');
  if (grouped) {
    // A grouped pattern is rebuilt from its count of zeros, padded with # to at least four places
    // so that a comma fits before the last three. "#,0" has one zero and becomes "###0", then
    // "#,##0"; "#,00" has two and becomes "#,#00".
    size_t zeros = static_cast<size_t>(std::count(whole.begin(), whole.end(), '0'));
    size_t len = std::max<size_t>(4, zeros);
    whole = std::string(len - zeros, '#') + std::string(zeros, '0');
    whole.insert(len - 3, ",");
  }
  return whole + frac;
}

// A quoted literal of a mask starting at s[i] ('…' or "…"), in Excel's double quotes; the
// index after it.
size_t AppendLiteral(std::string_view s, size_t i, std::string& out) {
  // An unclosed quote runs to the end of the mask. The index returned is then one past the size,
  // which the callers' loops accept as their end.
  size_t end = s.find(s[i], i + 1);
  if (end == std::string_view::npos) end = s.size();
  std::string literal(s.substr(i + 1, end - i - 1));
  // A double quote inside the literal would end it early in Excel's format, so it is dropped.
  std::erase(literal, '"');
  out += '"' + literal + '"';
  return end + 1;
}

// Quoted literals and digit runs are translated, anything else is copied as it stands. A point or
// comma opens a run only when # or 0 follows it, so punctuation elsewhere in the mask stays plain
// text.
std::string NumberSection(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\'' || c == '"') {
      i = AppendLiteral(s, i, out);
    } else if (c == '#' || c == '0' || ((c == '.' || c == ',') && i + 1 < s.size() &&
                                        (s[i + 1] == '#' || s[i + 1] == '0'))) {
      size_t end = i;
      while (end < s.size() && (s[end] == '#' || s[end] == '0' || s[end] == ',' || s[end] == '.'))
        ++end;
      out += DigitPattern(s.substr(i, end - i));
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Works letter by letter, with quoted text taken out first so that a d or n inside a literal isn't
// read as a date part.
std::string DateFormat(std::string_view s) {
  if (s.empty()) return kDefaultDateFormat;
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    // Setting this bit turns an ASCII capital into its small letter, so "DD" and "dd" take the
    // same branch.
    char lower = static_cast<char>(c | 0x20);
    if (c == '\'' || c == '"') {
      i = AppendLiteral(s, i, out);
    } else if (lower == 'n') {  // minutes
      size_t end = i;
      while (end < s.size() && (s[end] | 0x20) == 'n') ++end;
      // Excel spells minutes with m, as it does months, and tells them apart by the hours or
      // seconds beside them: "hh:nn" becomes "hh:mm".
      out += end - i >= 2 ? "mm" : "m";
      i = end;
    } else if (lower == 'z') {  // milliseconds
      size_t end = i;
      while (end < s.size() && (s[end] | 0x20) == 'z') ++end;
      out += ".000";
      i = end;
    } else if (lower == 'c') {
      out += std::string(kDefaultDateFormat) + " hh:mm:ss";
      ++i;
    } else if (lower == 't') {
      out += "hh:mm";
      ++i;
    } else if (lower == 'a' && s.substr(i).size() >= 5 &&
               (s.substr(i, 5) == "am/pm" || s.substr(i, 5) == "AM/PM")) {
      out += "AM/PM";
      i += 5;
    } else if (lower == 'd') {
      size_t end = i;
      while (end < s.size() && (s[end] | 0x20) == 'd') ++end;
      // Exactly five d's stand for the whole short date; a run of another length keeps its length
      // in small letters.
      out += end - i == 5 ? std::string(kDefaultDateFormat) : std::string(end - i, 'd');
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Sections of a mask split at ';' outside quotes.
std::vector<std::string_view> Sections(std::string_view mask) {
  // The parts are views into the mask, so the mask must outlive them. An empty mask still yields
  // one empty part.
  std::vector<std::string_view> parts;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      parts.push_back(mask.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(mask.substr(start));
  return parts;
}

// The format of an amount read back from its printed text: its decimals, grouping and the way
// it shows negatives.
std::string PrintedAmountFormat(std::string_view text, const TFormatSettings& fs) {
  // Meant for a text ParsePrintedAmount has accepted. "(1,234.00)" has two digits after the point,
  // a thousand separator and a bracket, which gives "#,##0.00;(#,##0.00)".
  size_t dec = text.find(fs.DecimalSeparator);
  int decimals = 0;
  if (dec != std::string_view::npos)
    while (dec + 1 + static_cast<size_t>(decimals) < text.size() &&
           text[dec + 1 + static_cast<size_t>(decimals)] >= '0' &&
           text[dec + 1 + static_cast<size_t>(decimals)] <= '9')
      ++decimals;
  std::string body = fs.ThousandSeparator && text.find(fs.ThousandSeparator) != std::string_view::npos
                         ? "#,##0"
                         : "0";
  if (decimals > 0) body += "." + std::string(static_cast<size_t>(decimals), '0');
  if (text.find('(') != std::string_view::npos) return body + ";(" + body + ")";
  if (!text.empty() && text.back() == '-') return body + ";" + body + "-";
  return body + ";-" + body;
}

}  // namespace

std::string ExcelNumberFormat(std::string_view mask, bool dateMask) {
  if (dateMask) return DateFormat(mask);
  if (mask.empty()) return {};
  std::string out;
  auto sections = Sections(mask);
  // Excel takes a fourth section as the format for texts, so only the first three, for positive,
  // negative and zero, are passed on.
  for (size_t i = 0; i < sections.size() && i < 3; ++i) {
    if (i) out += ';';
    out += NumberSection(sections[i]);
  }
  return out;
}

// Strips one sign mark and then accepts only digits and separators, so a second mark, as in
// "(-5)", is refused. The value is assigned only on success.
bool ParsePrintedAmount(std::string_view text, const TFormatSettings& fs, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    text = text.substr(1, text.size() - 2);
  } else if (!text.empty() && text.back() == '-') {
    negative = true;
    text.remove_suffix(1);
  } else if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::string plain;
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      plain += c;
      digits = true;
    } else if (c == fs.DecimalSeparator && !point) {
      plain += '.';
      point = true;
    } else if (fs.ThousandSeparator && c == fs.ThousandSeparator && !point && digits) {
      // Thousand separators are skipped once a digit has been seen and before the decimal point;
      // their spacing isn't checked, so "1,2,3" reads as 123.
      continue;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  double v = 0;
  // from_chars knows no locale and expects a point, which is why the decimal separator was
  // replaced while copying.
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || end != plain.data() + plain.size()) return false;
  value = negative ? -v : v;
  return true;
}

XlsxDevice::XlsxDevice(std::string outputFile, const TFormatSettings& settings)
    : output_(OSPath(outputFile)), settings_(settings) {}

// After a finished EndJob there is no book and no temporary name left, so this does nothing;
// otherwise it clears up a job that was broken off.
XlsxDevice::~XlsxDevice() { Abort(); }

void XlsxDevice::BeginJob(const PageSet& pages) {
  if (output_.empty()) throw EReportError("No output file is given for the workbook");
  // The process id keeps two processes that write the same output from sharing a temporary file.
  // Staying in the same directory lets the final rename replace the output in one step.
  temp_ = output_ + ".tmp" + std::to_string(::getpid());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go out in order: little memory for long reports
  book_ = workbook_new_opt(temp_.c_str(), &options);
  if (!book_) throw EReportError("Cannot create file " + output_);
  sheet_ = workbook_add_worksheet(book_, "Sheet1");
  if (!sheet_) {
    Abort();
    throw EReportError("Cannot create file " + output_);
  }
  page_ = 0;
  row_ = 0;
  PlanColumns(pages);
}

// Page footers are skipped because Band never prints them; their edges would only add empty
// columns. Numbered cells supply anchors and widths, the others edges, which ColumnOf consults
// only when there are no anchors.
void XlsxDevice::PlanColumns(const PageSet& pages) {
  anchors_.clear();
  edges_.clear();
  std::map<int, double> widths;
  std::map<int, double> detailWidths;
  for (const auto& page : pages.Pages)
    for (const auto& band : page.Bands) {
      if (band.Kind == BandKind::PageFooter) continue;
      for (const auto& cell : band.Cells) {
        if (cell.XlsCol > 0) {
          anchors_.emplace_back(cell.X, cell.XlsCol);
          widths[cell.XlsCol] = std::max(widths[cell.XlsCol], cell.W);
        } else {
          edges_.push_back(std::round(cell.X * 2) / 2);
        }
      }
    }
  std::sort(anchors_.begin(), anchors_.end());
  anchors_.erase(std::unique(anchors_.begin(), anchors_.end()), anchors_.end());
  std::sort(edges_.begin(), edges_.end());
  edges_.erase(std::unique(edges_.begin(), edges_.end(),
                           [](double a, double b) { return b - a < kEdgeTolerance; }),
               edges_.end());
  // This second pass has to wait until edges_ is sorted and free of duplicates, as ColumnOf
  // derives the column from a position in it.
  if (anchors_.empty()) {
    for (const auto& page : pages.Pages)
      for (const auto& band : page.Bands)
        if (band.Kind == BandKind::Detail)
          for (const auto& cell : band.Cells) {
            int col = ColumnOf(cell);
            detailWidths[col] = std::max(detailWidths[col], cell.W);
          }
    widths = std::move(detailWidths);
  }
  // The library counts columns from 0, xlscol from 1. A box of 70.9 points gives 70.9 / 5.25,
  // rounded to 13.5 characters; 255 is the widest Excel allows.
  for (auto [col, w] : widths)
    if (w > 0)
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
                           std::clamp(std::round(w / kPointsPerChar * 10) / 10, 1.0, 255.0), nullptr);
}

int XlsxDevice::ColumnOf(const BandCell& cell) const {
  if (cell.XlsCol > 0) return cell.XlsCol;
  if (!anchors_.empty()) {
    // A cell to the left of every anchor falls back to the first anchor's column. Otherwise the
    // last anchor not beyond the cell's edge wins, which relies on anchors_ being sorted.
    int col = anchors_.front().second;
    for (auto [x, c] : anchors_) {
      if (x > cell.X + kEdgeTolerance) break;
      col = c;
    }
    return col;
  }
  // Rounded the same way as in PlanColumns, so that the edge is found again. With edges 0, 70.5
  // and 141, a cell at 141 finds index 2 and gets column 3.
  double x = std::round(cell.X * 2) / 2;
  auto it = std::lower_bound(edges_.begin(), edges_.end(), x - kEdgeTolerance);
  return static_cast<int>(it - edges_.begin()) + 1;
}

// Must come before the bands of that page: Band uses the index to let titles and page headers
// through on page 0 only.
void XlsxDevice::Page(int index) { page_ = index; }

void XlsxDevice::Band(const BandRecord& band) {
  if (band.Kind == BandKind::PageFooter || band.Repeated) return;
  if ((band.Kind == BandKind::Title || band.Kind == BandKind::PageHeader) && page_ != 0) return;
  if (band.Cells.empty()) return;
  std::vector<const BandCell*> cells;
  cells.reserve(band.Cells.size());
  for (const auto& c : band.Cells) cells.push_back(&c);
  std::stable_sort(cells.begin(), cells.end(),
                   [](const BandCell* a, const BandCell* b) { return a->Y < b->Y; });
  size_t i = 0;
  std::vector<const BandCell*> line;
  while (i < cells.size()) {
    // Each line is measured from its topmost cell, not from the previous one: tops of 0, 0.6 and
    // 1.2 make two rows, as 1.2 is not below 0 + 1.
    double top = cells[i]->Y;
    line.clear();
    while (i < cells.size() && cells[i]->Y < top + kLineTolerance) line.push_back(cells[i++]);
    std::stable_sort(line.begin(), line.end(),
                     [](const BandCell* a, const BandCell* b) { return a->X < b->X; });
    // Rows count from 0, so LXW_ROW_MAX is the first row that doesn't exist.
    if (row_ >= static_cast<int>(LXW_ROW_MAX))
      throw EReportError("The report has more rows than a worksheet holds");
    // Columns taken in this row. Cells arrive from left to right, so of two that want column 2 the
    // right one moves to 3, and a later cell meant for 3 moves on to 4.
    std::vector<int> used;
    for (const BandCell* cell : line) {
      int col = ColumnOf(*cell);
      while (std::find(used.begin(), used.end(), col) != used.end()) ++col;
      used.push_back(col);
      WriteCell(row_, col, *cell);
    }
    ++row_;
  }
}

// Takes a row counted from 0 but a column counted from 1. A cell with neither a date or number
// value nor text writes nothing and stays empty.
void XlsxDevice::WriteCell(int row, int col, const BandCell& cell) {
  if (col > static_cast<int>(LXW_COL_MAX)) return;  // beyond the sheet: nothing can hold it
  auto r = static_cast<lxw_row_t>(row);
  auto c = static_cast<lxw_col_t>(col - 1);
  lxw_error err = LXW_NO_ERROR;
  const Variant& v = cell.Value;
  double amount = 0;
  if (v.VarType() == varDate) {
    // Both count days from 30 December 1899, so the value is the serial number as it is.
    err = worksheet_write_number(sheet_, r, c, v.AsDateTime(),
                                 Format(ExcelNumberFormat(cell.Format, true), cell.Bold));
  } else if (IsNumberValue(v)) {
    err = worksheet_write_number(sheet_, r, c, NumberOf(v),
                                 Format(ExcelNumberFormat(cell.Format, false), cell.Bold));
  } else if (cell.XlsNumber && ParsePrintedAmount(cell.Text, settings_, amount)) {
    err = worksheet_write_number(sheet_, r, c, amount,
                                 Format(PrintedAmountFormat(cell.Text, settings_), cell.Bold));
  } else if (!cell.Text.empty()) {
    // The library expects UTF-8, while report texts are in Windows-1252.
    err = worksheet_write_string(sheet_, r, c, Cp1252ToUtf8(cell.Text).c_str(), Format({}, cell.Bold));
  }
  if (err != LXW_NO_ERROR)
    throw EReportError("Cannot write the workbook " + output_ + ": " + lxw_strerror(err));
}

// Formats belong to the workbook and are shared by all cells with the same mask and weight. The
// pointers die with the book, so EndJob and Abort must clear the cache. A null result means the
// default format.
lxw_format* XlsxDevice::Format(const std::string& numberFormat, bool bold) {
  if (numberFormat.empty() && !bold) return nullptr;
  auto key = std::make_pair(numberFormat, bold);
  auto it = formats_.find(key);
  if (it != formats_.end()) return it->second;
  lxw_format* f = workbook_add_format(book_);
  if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
  if (bold) format_set_bold(f);
  formats_.emplace(key, f);
  return f;
}

void XlsxDevice::EndJob() {
  if (!book_) return;
  lxw_error err = workbook_close(book_);  // writes and frees the workbook
  // workbook_close frees the book even when it fails, so the pointer is cleared before anything
  // can throw; otherwise the destructor would free it again.
  book_ = nullptr;
  sheet_ = nullptr;
  formats_.clear();
  // The rename is tried only after a successful close, so a failure leaves the earlier output
  // untouched.
  if (err != LXW_NO_ERROR || std::rename(temp_.c_str(), output_.c_str()) != 0) {
    std::remove(temp_.c_str());
    temp_.clear();
    throw EReportError("Cannot write file " + output_);
  }
  temp_.clear();
}

// Can be called at any stage and more than once, since each step leaves its member empty. The book
// is freed without being written.
void XlsxDevice::Abort() {
  if (book_) lxw_workbook_free(book_);
  book_ = nullptr;
  sheet_ = nullptr;
  formats_.clear();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace tb::report
