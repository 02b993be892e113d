/*
 * Brings codes from text files into company tables in two passes, one that checks and one that
 * writes. CSV exports follow a column layout chosen by kind and dialect; e-invoice lists follow a
 * table of lists, with special cases by file name. Both split a line, convert its values to the
 * code page, measure them against the open table and gather rows to write or refusals. Writing
 * starts once no file has a refusal, inside one company transaction. Files, opened tables and
 * checked data are parallel vectors, so an index must mean the same file in each.
 */
#include "company/codeimport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>

#include "app/data/dtatemp.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/os/cp1252.h"
#include "platform/os/osnames.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/rtl/variant.h"

namespace tb {

namespace {

// --- reading a file's text ---

// A file's lines (a trailing CR dropped, the byte order mark too) and how its text is written.
struct TTextFile {
  std::string Name;  // without its folder, for the refusals
  std::vector<std::string> Lines;
  bool Utf8 = false;
};

// Splits on LF and keeps empty lines, so an entry's index plus one is its line number in the file.
// Binary mode leaves the CR and the byte order mark in the text, to be dropped here.
TTextFile ReadTextFile(const std::string& path) {
  // Names compare without regard to case: "Classify.txt" is the "classify.txt" asked for.
  std::ifstream in(ResolveExistingPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TTextFile file;
  file.Name = ExtractFileName(path);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) {
    text.erase(0, kBom.size());
    file.Utf8 = true;
  } else {
    // Text of the code page seldom passes for UTF-8 once it holds a letter beyond ASCII.
    file.Utf8 = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                IsValidUtf8(text);
  }
  // A closing LF makes no extra line: "a\n" leaves start at 2, the text's size, and gives one
  // entry, while "a\n\nb" gives three.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    file.Lines.push_back(std::move(line));
    start = end + 1;
  }
  return file;
}

// Why a value read from the file cannot be stored, "" when it can; `stored` gets it in the
// program's code page.
std::string StorableText(const std::string& raw, bool utf8, std::string& stored) {
  // Tested ahead of both encodings, because a zero byte is valid UTF-8 and also lies outside the
  // range tested for the code page.
  if (raw.find('\0') != std::string::npos) return "holds a zero byte (NUL)";
  if (utf8) {
    const std::string unstorable = UnstorableCharacters(raw);
    if (!unstorable.empty()) {
      size_t next = 0;
      // The first offending character is enough for the message. U+FFFD is reported as undecodable
      // bytes; others show four hex digits, or six above U+FFFF, as in U+4E2D and U+01F600.
      const char32_t u = NextUtf8(unstorable, next);
      return u == 0xFFFD ? "holds bytes that are not valid UTF-8"
                         : "holds a character the program cannot store (U+" +
                               IntToHex(static_cast<int32_t>(u), u > 0xFFFF ? 6 : 4) + ")";
    }
    stored = Utf8ToCp1252(raw);
    return "";
  }
  // The five bytes the code page leaves without a character (they stand for the C1 control of
  // their own number).
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Byte 0x80 maps to U+20AC, the euro sign, and passes; 0x81 maps to its own number and is
    // refused.
    if (b >= 0x80 && b <= 0x9F && Cp1252ToUnicode(b) == b)
      return "holds a byte that is no character of the program's code page (0x" + IntToHex(int32_t{b}, 2) + ")";
  }
  stored = raw;
  return "";
}

// The characters a text column holds (0: no limit, a memo say).
int TextSize(const TTabraTable& t, const char* column) {
  const TField* f = t.FieldByName(column);
  return f->DataType() == ftString || f->DataType() == ftFixedChar ? f->Size() : 0;
}

std::string TooLong(size_t length, int size) {
  return "is too long: " + std::to_string(length) + " characters where " + std::to_string(size) + " fit";
}

// The caller owns the opened table. EditOrAppend's FindKey searches the index set here, so for
// writing it must be the index of the column given there as the key.
std::unique_ptr<TTabraTable> OpenCompanyTable(const std::string& name, const std::string& index) {
  auto t = std::make_unique<TTabraTable>();
  t->SetSessionName("Default");
  t->SetDatabaseName(kDataDatabase);
  t->SetTableName(name);
  t->SetIndexName(index);
  t->Open();
  return t;
}

// The record of a table's first row; 0 for an empty table.
int32_t FirstRecord(const std::string& table) {
  auto t = OpenCompanyTable(table, "");
  t->First();
  return t->Eof() ? 0 : t->FieldByName("record")->AsInteger();
}

int32_t PreferInteger(const std::string& column) {
  auto t = OpenCompanyTable("prefer", "");
  t->First();
  return t->Eof() ? 0 : t->FieldByName(column)->AsInteger();
}

// Keys a row stands under: found, the row is edited; else one is appended with the key. True
// when it was found.
bool EditOrAppend(TTabraTable& t, const char* key, const std::string& code) {
  // Both branches leave the record open for changes: the caller sets the other columns and must
  // call Post. A found row keeps the key it has, since the key is written to an appended row
  // alone.
  if (t.FindKey({Variant(code)})) {
    t.Edit();
    return true;
  }
  t.Append();
  t.FieldByName(key)->SetAsString(code);
  return false;
}

// --- the export layouts ---

enum class TJoin : uint8_t { None, Comma, Line };

// One column an export fills: from field `Field` (from 1), joined with field `Second` when the
// layout says so, or read as a number.
struct TColumnRule {
  const char* Column;
  const char* Caption;
  size_t Field;
  size_t Second = 0;
  TJoin Join = TJoin::None;
  bool Number = false;
};

// The first rule is the key.
const std::vector<TColumnRule>& LayoutOf(TExportKind kind, TExportDialect dialect) {
  // The layouts are static, so the returned references stay valid after the call.
  static const std::vector<TColumnRule> gl = {{"glcode", "code", 1}, {"glname", "name", 2}};
  static const std::vector<TColumnRule> party1 = {{"arpcode", "code", 1},         {"arpname", "name", 2},
                                                  {"arpcp", "contact", 4},        {"arpadd1", "address 1", 5},
                                                  {"arpadd2", "address 2", 6},    {"arpadd3", "address 3", 7, 8, TJoin::Comma},
                                                  {"arptel1", "telephone", 9},    {"arpfax", "fax", 10}};
  static const std::vector<TColumnRule> party2 = {{"arpcode", "code", 1},
                                                  {"arpname", "name", 2},
                                                  {"arpcp", "contact", 3},
                                                  {"arptel1", "telephone", 4},
                                                  {"arpfax", "fax", 5}};
  static const std::vector<TColumnRule> stock1 = {{"code", "code", 1},
                                                  {"name", "name", 3},
                                                  {"fulldesc", "description", 3, 4, TJoin::Line},
                                                  {"baseprice", "price", 6, 0, TJoin::None, true}};
  static const std::vector<TColumnRule> stock2 = {{"code", "code", 1},
                                                  {"name", "name", 3},
                                                  {"fulldesc", "description", 2, 3, TJoin::Line},
                                                  {"baseprice", "price", 5, 0, TJoin::None, true}};
  const bool first = dialect == TExportDialect::First;
  switch (kind) {
    case TExportKind::Gl:
      return gl;
    case TExportKind::Debtors:
    case TExportKind::Creditors:
      return first ? party1 : party2;
    case TExportKind::Stock:
      break;
  }
  return first ? stock1 : stock2;
}

const char* TableOf(TExportKind kind) {
  return kind == TExportKind::Gl ? "glac" : kind == TExportKind::Debtors ? "ardata" : kind == TExportKind::Creditors ? "apdata" : "stokdat";
}

// The fields a row must have: the last one the layout reads.
size_t FieldsNeeded(const std::vector<TColumnRule>& layout) {
  // Second counts too, and its 0 for "none" cannot raise the maximum. The first party layout needs
  // 10 fields, the first stock layout 6 and the second 5.
  size_t n = 0;
  for (const TColumnRule& r : layout) n = std::max({n, r.Field, r.Second});
  return n;
}

std::string FieldCaption(const std::vector<TColumnRule>& layout, size_t field) {
  // The first rule that reads the field gives the name, so field 3 of a stock row is "name (field
  // 3)" although the description reads it too. A field no rule reads, such as 3 in the first party
  // layout, gets its bare number.
  for (const TColumnRule& r : layout)
    if (r.Field == field || r.Second == field) return std::string(r.Caption) + " (field " + std::to_string(field) + ")";
  return "field " + std::to_string(field);
}

std::string ColumnCaption(const TColumnRule& r) {
  if (r.Second == 0) return std::string(r.Caption) + " (field " + std::to_string(r.Field) + ")";
  return std::string(r.Caption) + " (fields " + std::to_string(r.Field) + " and " + std::to_string(r.Second) + ")";
}

std::string ColumnValue(const TColumnRule& r, const std::vector<std::string>& f) {
  // Rules count fields from 1, the vector from 0. Nothing here checks the range: f must hold
  // FieldsNeeded(layout) entries, which CheckExportRow ensures by refusing shorter rows first.
  const std::string& one = f[r.Field - 1];
  switch (r.Join) {
    case TJoin::Comma:
      return f[r.Second - 1].empty() ? one : one + ", " + f[r.Second - 1];
    case TJoin::Line:
      return one + "\r\n" + f[r.Second - 1];
    case TJoin::None:
      break;
  }
  return one;
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// A row as it will be written: a value a column of the layout (code page text).
struct TCheckedRow {
  // In layout order: Values[0] is the key and Values[c] belongs to layout[c], as WriteExportRow
  // expects.
  std::vector<std::string> Values;
};

// One file read and checked against its table: the rows to write (the refused ones go apart).
struct TCheckedFile {
  std::vector<TCheckedRow> Rows;
};

// The row's values, or false with `refused` filled.
bool CheckExportRow(const TExportLine& line, const std::vector<TColumnRule>& layout, size_t headingFields,
                    bool utf8, const TTabraTable& table, TCheckedRow& row, TRefusedRow& refused) {
  // The tests go from the row as a whole to its single values and stop at the first fault, so a
  // row gives one refusal. On false the row may be partly filled and has to be dropped.
  const size_t needed = FieldsNeeded(layout);
  const size_t count = line.Fields.size();
  // Comes before the counting because an open quote swallows the commas after it, and the row
  // would be reported as short of fields instead.
  if (line.OpenQuote != 0) {
    refused.Field = FieldCaption(layout, line.OpenQuote);
    refused.Reason = "has a quote that is not closed";
    return false;
  }
  if (count < needed) {
    refused.Reason = "has " + std::to_string(count) + " fields where " + std::to_string(needed) + " are needed";
    return false;
  }
  // A comma left out of quotes in a value shifts every field after it.
  if (headingFields >= needed && count != headingFields) {
    // A heading with fewer fields than the layout needs is no measure, and the test is then
    // skipped. Under a heading of ten fields, a debtor row with "Parts, Ltd" out of quotes comes
    // to eleven and is refused here.
    refused.Reason = "has " + std::to_string(count) + " fields where the heading has " + std::to_string(headingFields) +
                     " (a value holding a comma must stand in quotes)";
    return false;
  }
  std::vector<std::string> stored(needed);
  for (size_t i = 0; i < needed; ++i) {
    const std::string why = StorableText(line.Fields[i], utf8, stored[i]);
    if (!why.empty()) {
      refused.Field = FieldCaption(layout, i + 1);
      refused.Reason = why;
      return false;
    }
  }
  if (Trim(stored[0]).empty()) {
    refused.Field = FieldCaption(layout, 1);
    refused.Reason = "is empty: a row needs a code";
    return false;
  }
  for (const TColumnRule& r : layout) {
    row.Values.push_back(ColumnValue(r, stored));
    const int size = r.Number ? 0 : TextSize(table, r.Column);
    // Measured after conversion and joining, since that is the text the column gets: two address
    // parts of 20 characters make 42 with the comma and blank. A code page character is one byte,
    // so size() counts characters.
    if (size > 0 && row.Values.back().size() > static_cast<size_t>(size)) {
      refused.Field = ColumnCaption(r);
      refused.Reason = TooLong(row.Values.back().size(), size);
      return false;
    }
  }
  return true;
}

TCheckedFile CheckExportFile(const TExportFile& file, TExportDialect dialect, const TTabraTable& table,
                             std::vector<TRefusedRow>& refused) {
  const TTextFile text = ReadTextFile(file.Path);
  const std::vector<TColumnRule>& layout = LayoutOf(file.Kind, dialect);
  // Dialect First has four lines above the data, the other one; the last of them supplies the
  // expected number of fields. A file with fewer lines gives no rows and no refusal.
  const size_t headings = dialect == TExportDialect::First ? 4 : 1;
  const size_t headingFields =
      text.Lines.size() >= headings ? ParseExportLine(text.Lines[headings - 1]).Fields.size() : 0;
  TCheckedFile checked;
  for (size_t i = headings; i < text.Lines.size(); ++i) {
    if (Blank(text.Lines[i])) continue;
    TCheckedRow row;
    TRefusedRow why{text.Name, static_cast<int>(i + 1), {}, {}};
    if (CheckExportRow(ParseExportLine(text.Lines[i]), layout, headingFields, text.Utf8, table, row, why)) {
      checked.Rows.push_back(std::move(row));
    } else {
      refused.push_back(std::move(why));
    }
  }
  return checked;
}

// What every imported debtor is linked to, and the tax codes of every imported item.
struct TImportLinks {
  int32_t Area = 0, Dtype = 0, Salesman = 0, Msic = 0, SaleTax = 0, PurTax = 0;
};

TImportLinks LinksOf(const std::vector<TExportFile>& files) {
  // Looked up once before the writing instead of for each row, and just for the kinds present. A
  // link whose table is empty is 0.
  TImportLinks links;
  for (const TExportFile& f : files) {
    if (f.Kind == TExportKind::Debtors) {
      links.Area = FirstRecord("area");
      links.Dtype = FirstRecord("arptype");
      links.Salesman = FirstRecord("sp");
      links.Msic = FirstRecord("indcode");
    }
    if (f.Kind == TExportKind::Stock) {
      links.SaleTax = PreferInteger("defsaletaxrecno");
      links.PurTax = PreferInteger("defpurtaxrecno");
    }
  }
  return links;
}

// Writes one checked row: the layout's columns, then what its kind sets besides.
bool WriteExportRow(TTabraTable& t, const TCheckedRow& row, TExportKind kind, const std::vector<TColumnRule>& layout,
                    const TImportLinks& links) {
  const bool exists = EditOrAppend(t, layout[0].Column, row.Values[0]);
  for (size_t c = 1; c < layout.size(); ++c) {
    TField* f = t.FieldByName(layout[c].Column);
    if (layout[c].Number) {
      f->SetAsFloat(SafeStrToFloat(row.Values[c]));
    } else {
      f->SetAsString(row.Values[c]);
    }
  }
  switch (kind) {
    case TExportKind::Gl:
      if (!exists) {
        t.FieldByName("gltype")->SetAsString("BS");
        t.FieldByName("fincategory")->SetAsString("IN");
        t.FieldByName("finorder")->SetAsInteger(1);
        t.FieldByName("fadepnrecno")->SetAsInteger(0);
      }
      break;
    case TExportKind::Debtors:
      // Set on debtors that exist as well, so importing again puts these links back to the same
      // first records. The unit and tax codes of stock items below are overwritten in the same
      // way.
      t.FieldByName("arparearecno")->SetAsInteger(links.Area);
      t.FieldByName("arpdtyperecno")->SetAsInteger(links.Dtype);
      t.FieldByName("arpsprecno")->SetAsInteger(links.Salesman);
      t.FieldByName("arpmsicrecno")->SetAsInteger(links.Msic);
      break;
    case TExportKind::Creditors:
      break;
    case TExportKind::Stock:
      t.FieldByName("ums")->SetAsString("EA");
      t.FieldByName("taxrecno")->SetAsInteger(links.SaleTax);
      t.FieldByName("purtaxrecno")->SetAsInteger(links.PurTax);
      break;
  }
  t.Post();
  // A row posted earlier in the same run counts as existing: a code given twice, new to the table,
  // adds one and updates one.
  return exists;
}

// Two files of one kind open the same table twice, yet the transaction is given its name once. The
// names keep the order of their first appearance.
std::vector<std::string> TablesOf(const std::vector<std::unique_ptr<TTabraTable>>& tables) {
  std::vector<std::string> names;
  for (const auto& t : tables)
    if (std::find(names.begin(), names.end(), t->TableName()) == names.end()) names.push_back(t->TableName());
  return names;
}

}  // namespace

std::string RefusedRowText(const TRefusedRow& row) {
  return "Line " + std::to_string(row.Line) + " of " + row.File + (row.Field.empty() ? "" : ", " + row.Field) + ": " +
         row.Reason;
}

std::string RefusedRowsText(const std::vector<TRefusedRow>& rows, size_t shown) {
  std::string text;
  for (size_t i = 0; i < rows.size() && i < shown; ++i) text += (i ? "\r\n" : "") + RefusedRowText(rows[i]);
  if (rows.size() > shown) {
    const size_t more = rows.size() - shown;
    text += "\r\n... and " + std::to_string(more) + (more == 1 ? " more row" : " more rows");
  }
  return text;
}

TExportLine ParseExportLine(const std::string& line) {
  TExportLine out;
  if (line.empty()) return out;
  std::string buffer;
  // The state of the current field: 0 before a quote, 1 inside quotes, 2 past the closing one. In
  // "a,b",c the first comma meets 1 and is kept; the second meets 2, ends the field and is
  // dropped, which leaves a,b and c.
  int quotes = 0;
  auto endField = [&] {
    out.Fields.push_back(buffer);
    buffer.clear();
    quotes = 0;
  };
  for (const char c : line) {
    if (c == '"') {
      ++quotes;
    } else if (c == ',' && quotes == 0) {
      endField();
    } else if (quotes == 2) {
      endField();
    } else {
      buffer += c;
    }
  }
  // Fields end inside the line only outside quotes or after a closing one: an odd count here is
  // a quote the line never closed.
  if (quotes % 2 == 1) out.OpenQuote = out.Fields.size() + 1;
  // Must follow the test above, because it sets the quote count back to 0. During that test the
  // last field is not yet in Fields, hence the 1 added there: a,"b has one finished field and
  // gives OpenQuote 2.
  endField();
  return out;
}

TCodeImportResult ImportExportFiles(const std::vector<TExportFile>& files, TExportDialect dialect,
                                    const TImportProgress& progress) {
  TCodeImportResult result;
  result.Files.resize(files.size());
  std::vector<std::unique_ptr<TTabraTable>> tables;
  std::vector<TCheckedFile> checked;
  for (const TExportFile& f : files) {
    // Each table is searched by its layout's key column.
    tables.push_back(OpenCompanyTable(TableOf(f.Kind), LayoutOf(f.Kind, dialect)[0].Column));
    // A refusal does not end the loop, so the result lists the faults of the files together. An
    // unreadable file throws from here, before anything is written.
    checked.push_back(CheckExportFile(f, dialect, *tables.back(), result.Refused));
  }
  if (!result.Imported()) return result;
  const TImportLinks links = LinksOf(files);
  // All files in one transaction: a failure leaves every table as it was.
  InCompanyTransaction(TablesOf(tables), [&] {
    // Kept apart from the result until the last row is posted, so result.Files holds zeros until
    // then.
    std::vector<TImportCounts> counts(files.size());
    for (size_t i = 0; i < checked.size(); ++i) {
      const std::vector<TColumnRule>& layout = LayoutOf(files[i].Kind, dialect);
      const int rows = static_cast<int>(checked[i].Rows.size());
      // The function may be empty, as its default is, and calling an empty one would throw. A file
      // without rows still gets this one call.
      if (progress) progress(i, 0, rows);
      for (const TCheckedRow& row : checked[i].Rows) {
        ++(WriteExportRow(*tables[i], row, files[i].Kind, layout, links) ? counts[i].Updated : counts[i].Added);
        ++counts[i].Rows;
        // Reported from inside the transaction, so the call for the last row does not yet mean
        // that the import is committed.
        if (progress) progress(i, counts[i].Rows, rows);
      }
    }
    result.Files = counts;
  });
  for (const auto& t : tables) t->Close();
  return result;
}

TCodeImportResult ImportExportFile(TExportKind kind, TExportDialect dialect, const std::string& path,
                                   const TImportProgress& progress) {
  return ImportExportFiles({{kind, path}}, dialect, progress);
}

std::string ImportCountsText(const TImportCounts& counts) {
  const TFormatSettings& fs = DefaultFormatSettings();
  return FormatFloat("#,0", counts.Rows, fs) + (counts.Rows == 1 ? " row: " : " rows: ") +
         FormatFloat("#,0", counts.Added, fs) + " added, " + FormatFloat("#,0", counts.Updated, fs) + " updated";
}

const std::vector<TEinvoiceList>& EinvoiceLists() {
  // The file name is also the key of the special cases: EntryParts, CheckEinvoiceList and
  // WriteEinvoiceList compare it exactly, so a new spelling here must be carried over there. The
  // state and industry lists fill area and indcode, whose first records LinksOf gives to imported
  // debtors.
  static const std::vector<TEinvoiceList> lists = {
      {"classify.txt", "classify", "Classify.txt"}, {"country.txt", "country", "Country.txt"},
      {"currency2.txt", "currency", "Currency2.txt"}, {"einvtype.txt", "einvtype", "Einvtype.txt"},
      {"msic.txt", "indcode", "Msic.txt"},          {"paymode.txt", "paytype", "Paymode.txt"},
      {"state.txt", "area", "State.txt"},           {"taxtype.txt", "taxtype", "Taxtype.txt"},
      {"umstype.txt", "umstype", "Umstype.txt"}};
  return lists;
}

bool ParseCodeNameLine(const std::string& line, TCodeLine& out) {
  out = {};
  // The separator is a space, not a tab, and a run of spaces counts as one: "EUR  Euro" gives
  // "EUR" and "Euro". A line starting with a space has an empty code and returns false.
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  out.Code = line.substr(0, blank);
  const size_t start = line.find_first_not_of(' ', blank);
  if (start != std::string::npos) out.Name = line.substr(start);
  return !Trim(out.Code).empty() && !Trim(out.Name).empty();
}

bool ParseBarLine(const std::string& line, TCodeLine& out) {
  out = {};
  // Starting with one part keeps back() valid before the first bar, and parts[0] present for an
  // empty line. "EA|each|a|b" gives code "EA", name "each" and description "ab".
  std::vector<std::string> parts(1);
  for (const char c : line) {
    if (c == '|') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  out.Code = parts[0];
  if (parts.size() > 1) out.Name = parts[1];
  // Further bars are dropped: everything after the second bar is the description.
  for (size_t i = 2; i < parts.size(); ++i) out.Description += parts[i];
  return !Trim(out.Code).empty() && !Trim(out.Name).empty();
}

namespace {

// One e-invoice list read and checked: its entries to write (code page text) and its count.
struct TCheckedList {
  std::vector<TCodeLine> Entries;
  int Count = 0;
};

// The parts of a list's entry and the columns that must hold them whole.
struct TEntryPart {
  const char* Caption;
  std::string TCodeLine::*Part;
  const char* Column;  // nullptr: a column of no limit holds the part whole
};

std::vector<TEntryPart> EntryParts(const std::string& file) {
  // A classification's name may pass the name column: the whole stands in fulldesc (a memo),
  // the name column keeps what fits.
  std::vector<TEntryPart> parts = {{"code", &TCodeLine::Code, "code"},
                                   {"name", &TCodeLine::Name, file == "classify.txt" ? nullptr : "name"}};
  // Listed for the one file that goes through ParseBarLine; the other parser leaves the
  // description empty.
  if (file == "umstype.txt") parts.push_back({"description", &TCodeLine::Description, "description"});
  return parts;
}

bool CheckEntry(TCodeLine& entry, const std::vector<TEntryPart>& parts, bool utf8, const TTabraTable& table,
                TRefusedRow& refused) {
  // Gathers the converted parts beside the raw ones. On success it replaces the entry, which
  // thereby passes from the file's encoding to the code page and must not be checked again; on
  // failure the entry stays as read.
  TCodeLine stored;
  for (const TEntryPart& p : parts) {
    std::string& value = stored.*p.Part;
    std::string why = StorableText(entry.*p.Part, utf8, value);
    const int size = p.Column ? TextSize(table, p.Column) : 0;
    if (why.empty() && size > 0 && value.size() > static_cast<size_t>(size)) why = TooLong(value.size(), size);
    if (!why.empty()) {
      refused.Field = p.Caption;
      refused.Reason = why;
      return false;
    }
  }
  entry = stored;
  return true;
}

TCheckedList CheckEinvoiceList(const TEinvoiceFile& f, const TTabraTable& table, std::vector<TRefusedRow>& refused) {
  const std::string file = f.List->File;
  const TTextFile text = ReadTextFile(f.Path);
  const std::vector<TEntryPart> parts = EntryParts(file);
  TCheckedList checked;
  for (size_t i = 0; i < text.Lines.size(); ++i) {
    const std::string& line = text.Lines[i];
    if (line.empty()) continue;
    // Keeps industry lines that begin with two digits: "01111 Growing" passes, "Code Description"
    // does not. The cast is needed because isdigit is undefined for negative char values, which
    // bytes beyond ASCII can be.
    if (file == "msic.txt" && (line.size() < 2 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
                               !std::isdigit(static_cast<unsigned char>(line[1]))))
      continue;
    TCodeLine entry;
    // A line of spaces gets past the empty test above and is dropped here, since its code is
    // empty.
    if (!(file == "umstype.txt" ? ParseBarLine(line, entry) : ParseCodeNameLine(line, entry))) continue;
    ++checked.Count;
    TRefusedRow why{text.Name, static_cast<int>(i + 1), {}, {}};
    if (CheckEntry(entry, parts, text.Utf8, table, why)) {
      checked.Entries.push_back(std::move(entry));
    } else {
      refused.push_back(std::move(why));
    }
  }
  return checked;
}

void WriteEinvoiceList(TTabraTable& t, const std::string& file, const TCheckedList& list) {
  std::set<std::string> seen;
  for (const TCodeLine& entry : list.Entries) {
    // Without this, EditOrAppend would find the record just written and a repeated code would
    // overwrite its name.
    if (!seen.insert(entry.Code).second) continue;  // the first entry of a code wins
    EditOrAppend(t, "code", entry.Code);
    TField* name = t.FieldByName("name");
    // The text is in the code page by now, so cutting by bytes cannot split a character. With a
    // name column of 50, a name of 80 characters keeps its first 50 here and stands whole in
    // fulldesc.
    name->SetAsString(file == "classify.txt" ? entry.Name.substr(0, TextSize(t, "name")) : entry.Name);
    if (file == "classify.txt") t.FieldByName("fulldesc")->SetAsString(entry.Name);
    // Set on existing payment modes too, so the flag follows the list. The comparison is exact,
    // case included.
    if (file == "paymode.txt") t.FieldByName("ccard")->SetAsBoolean(entry.Name == "Credit Card");
    if (file == "umstype.txt") t.FieldByName("description")->SetAsString(entry.Description);
    t.Post();
  }
}

}  // namespace

TEinvoiceImportResult ImportEinvoiceLists(const std::vector<TEinvoiceFile>& files) {
  TEinvoiceImportResult result;
  result.Counts.resize(files.size());
  std::vector<std::unique_ptr<TTabraTable>> tables;
  std::vector<TCheckedList> checked;
  for (const TEinvoiceFile& f : files) {
    tables.push_back(OpenCompanyTable(f.List->Table, "code"));
    checked.push_back(CheckEinvoiceList(f, *tables.back(), result.Refused));
  }
  if (!result.Imported()) return result;
  // The lists in one transaction, as the exports are.
  InCompanyTransaction(TablesOf(tables), [&] {
    for (size_t i = 0; i < files.size(); ++i) WriteEinvoiceList(*tables[i], files[i].List->File, checked[i]);
  });
  // Taken from the checking pass but filled in after the transaction, so a count appears once its
  // list is written.
  for (size_t i = 0; i < files.size(); ++i) result.Counts[i] = checked[i].Count;
  for (const auto& t : tables) t->Close();
  return result;
}

TEinvoiceImportResult ImportEinvoiceList(const TEinvoiceList& list, const std::string& path) {
  // The list's address is used within this call, so the list need not outlive it.
  return ImportEinvoiceLists({{&list, path}});
}

std::string ImportedCountText(int count) {
  return FormatFloat("#,0", count, DefaultFormatSettings()) + (count == 1 ? " record" : " records") + " imported";
}

}  // namespace tb
