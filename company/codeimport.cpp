#include "company/codeimport.h"

#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "app/data/dtatemp.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/os/osnames.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/rtl/variant.h"

namespace tb {

namespace {

constexpr size_t kMaxExportFields = 13;

std::vector<std::string> ReadLines(const std::string& path) {
  // Names compare without regard to case: "Classify.txt" is the "classify.txt" asked for.
  std::ifstream in(ResolveExistingPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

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

// Field n (from 1) of a parsed line; '' when the line has none.
const std::string& FieldOf(const std::vector<std::string>& f, size_t n) {
  static const std::string kEmpty;
  return n >= 1 && n <= f.size() ? f[n - 1] : kEmpty;
}

void SetText(TTabraTable& t, const char* column, const std::string& value) {
  t.FieldByName(column)->SetAsString(value);
}

}  // namespace

std::vector<std::string> ParseExportLine(const std::string& line) {
  std::vector<std::string> fields;
  std::string buffer;
  int quotes = 0;
  auto endField = [&] {
    fields.push_back(buffer);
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
  if (!buffer.empty()) fields.push_back(buffer);
  if (fields.size() > kMaxExportFields) fields.resize(kMaxExportFields);
  return fields;
}

int ImportExportFile(TExportKind kind, TExportDialect dialect, const std::string& path,
                     const std::function<void(int line, int lines)>& progress) {
  const std::vector<std::string> lines = ReadLines(path);
  const bool first = dialect == TExportDialect::First;
  const size_t headers = first ? 4 : 1;

  const char* table = kind == TExportKind::Gl ? "glac"
                      : kind == TExportKind::Debtors ? "ardata"
                      : kind == TExportKind::Creditors ? "apdata"
                                                       : "stokdat";
  const char* index = kind == TExportKind::Gl ? "glcode" : kind == TExportKind::Stock ? "code" : "arpcode";
  const char* key = kind == TExportKind::Gl ? "glcode" : kind == TExportKind::Stock ? "code" : "arpcode";
  // What every imported debtor is linked to, and the tax codes of every imported item.
  int32_t area = 0, dtype = 0, salesman = 0, msic = 0, saleTax = 0, purTax = 0;
  if (kind == TExportKind::Debtors) {
    area = FirstRecord("area");
    dtype = FirstRecord("arptype");
    salesman = FirstRecord("sp");
    msic = FirstRecord("indcode");
  }
  if (kind == TExportKind::Stock) {
    saleTax = PreferInteger("defsaletaxrecno");
    purTax = PreferInteger("defpurtaxrecno");
  }
  auto t = OpenCompanyTable(table, index);
  int read = 0;
  // The file's rows are one transaction: one commit for the file, and a failure leaves the table
  // as it was.
  InCompanyTransaction({table}, [&] {
    for (const std::string& line : lines) {
      ++read;
      if (progress) progress(read, static_cast<int>(lines.size()));
      if (static_cast<size_t>(read) <= headers) continue;
      const auto f = ParseExportLine(line);
      const std::string& code = FieldOf(f, 1);
      if (code.empty()) continue;
      const bool exists = t->FindKey({Variant(code)});
      if (exists) {
        t->Edit();
      } else {
        t->Append();
        SetText(*t, key, code);
      }
      switch (kind) {
        case TExportKind::Gl:
          SetText(*t, "glname", FieldOf(f, 2));
          if (!exists) {
            SetText(*t, "gltype", "BS");
            SetText(*t, "fincategory", "IN");
            t->FieldByName("finorder")->SetAsInteger(1);
            t->FieldByName("fadepnrecno")->SetAsInteger(0);
          }
          break;
        case TExportKind::Debtors:
        case TExportKind::Creditors:
          SetText(*t, "arpname", FieldOf(f, 2));
          SetText(*t, "arpcp", FieldOf(f, first ? 4 : 3));
          if (first) {
            SetText(*t, "arpadd1", FieldOf(f, 5));
            SetText(*t, "arpadd2", FieldOf(f, 6));
            SetText(*t, "arpadd3", FieldOf(f, 8).empty() ? FieldOf(f, 7) : FieldOf(f, 7) + ", " + FieldOf(f, 8));
          }
          SetText(*t, "arptel1", FieldOf(f, first ? 9 : 4));
          SetText(*t, "arpfax", FieldOf(f, first ? 10 : 5));
          if (kind == TExportKind::Debtors) {
            t->FieldByName("arparearecno")->SetAsInteger(area);
            t->FieldByName("arpdtyperecno")->SetAsInteger(dtype);
            t->FieldByName("arpsprecno")->SetAsInteger(salesman);
            t->FieldByName("arpmsicrecno")->SetAsInteger(msic);
          }
          break;
        case TExportKind::Stock:
          SetText(*t, "name", FieldOf(f, 3));
          SetText(*t, "fulldesc", first ? FieldOf(f, 3) + "\r\n" + FieldOf(f, 4) : FieldOf(f, 2) + "\r\n" + FieldOf(f, 3));
          t->FieldByName("baseprice")->SetAsFloat(SafeStrToFloat(FieldOf(f, first ? 6 : 5)));
          SetText(*t, "ums", "EA");
          t->FieldByName("taxrecno")->SetAsInteger(saleTax);
          t->FieldByName("purtaxrecno")->SetAsInteger(purTax);
          break;
      }
      t->Post();
    }
  });
  t->Close();
  return read;
}

const std::vector<TEinvoiceList>& EinvoiceLists() {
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
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  out.Code = line.substr(0, blank);
  const size_t start = line.find_first_not_of(' ', blank);
  if (start != std::string::npos) out.Name = line.substr(start);
  return !Trim(out.Code).empty() && !Trim(out.Name).empty();
}

bool ParseBarLine(const std::string& line, TCodeLine& out) {
  out = {};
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

int ImportEinvoiceList(const TEinvoiceList& list, const std::string& path) {
  const std::string file = list.File;
  const std::vector<std::string> lines = ReadLines(path);
  auto t = OpenCompanyTable(list.Table, "code");
  std::set<std::string> seen;
  int count = 0;
  // The list's rows are one transaction, as a file of exports is.
  InCompanyTransaction({list.Table}, [&] {
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      if (file == "msic.txt" && (line.size() < 2 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
                                 !std::isdigit(static_cast<unsigned char>(line[1]))))
        continue;
      TCodeLine entry;
      if (!(file == "umstype.txt" ? ParseBarLine(line, entry) : ParseCodeNameLine(line, entry))) continue;
      ++count;
      if (!seen.insert(entry.Code).second) continue;  // the first entry of a code wins
      if (t->FindKey({Variant(entry.Code)})) {
        t->Edit();
      } else {
        t->Append();
        t->FieldByName("code")->SetAsString(entry.Code);
      }
      t->FieldByName("name")->SetAsString(entry.Name);
      if (file == "classify.txt") t->FieldByName("fulldesc")->SetAsString(entry.Name);
      if (file == "paymode.txt") t->FieldByName("ccard")->SetAsBoolean(entry.Name == "Credit Card");
      if (file == "umstype.txt") t->FieldByName("description")->SetAsString(entry.Description);
      t->Post();
    }
  });
  t->Close();
  return count;
}

std::string ImportedCountText(int count) {
  return FormatFloat("#,0", count, DefaultFormatSettings()) + (count == 1 ? " record" : " records") + " imported";
}

}  // namespace tb
