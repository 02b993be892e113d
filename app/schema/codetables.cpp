/*
 * Turns CSV files into filled code tables and hands finished tables on to a company directory.
 * BuildCodeTables drops and recreates the tables, then runs each CSV through ParseCsv and
 * LoadCodeTableCsv, which appends the rows through the table engine. CopyMissingCodeTables works
 * on the table files instead and reads no CSV. Load order matters, because a tax code's analysis
 * code is resolved to a record number at the moment its row is appended.
 */
#include "app/schema/codetables.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "app/helpers/filecopy.h"
#include "app/schema/companytables.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/os/cp1252.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"

namespace tb::company {

namespace {

// CopyMissingCodeTables renames in this order and takes the .dat alone as proof that a table is
// present. A copy cut off between renames therefore leaves no .dat, and the next call copies the
// table again.
constexpr const char* kExtensions[] = {".blb", ".idx", ".dat"};  // data file last

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  return last == '/' || last == '\\' ? directory + name : directory + "/" + name;
}

// The record number of the row whose `code` column holds `code` in `table`; 0 when the table or
// the code is not there.
int32_t RecordOfCode(TTabraTable& table, const std::string& code) {
  // A table that OpenIfExists left closed is not active, so a missing table gives 0 just as an
  // unknown code does.
  if (code.empty() || !table.Active()) return 0;
  // Scans from the first row and ignores case; with duplicate codes the first one in table order
  // wins.
  for (table.First(); !table.Eof(); table.Next())
    if (UpperCase(table.FieldByName("code")->AsString()) == UpperCase(code))
      return table.FieldByName("record")->AsInteger();
  return 0;
}

void OpenIfExists(TTabraTable& table, const std::string& directory, const char* name) {
  table.SetDatabaseName(directory);
  table.SetTableName(name);
  table.SetReadOnly(true);
  if (table.Exists()) table.Open();
}

}  // namespace

// A two-state scanner: inside quotes, commas and line breaks are data. For example, the line A,"x,
// ""y""" gives the two fields A and x, "y".
std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, fieldStarted = false;
  int line = 1, quoteLine = 0;
  auto endField = [&] {
    // The move leaves the string in an unspecified state, so it is cleared before the next field
    // is collected.
    row.push_back(std::move(field));
    field.clear();
    fieldStarted = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one quote character; the extra step of i keeps the second
        // from closing the field.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // Line breaks within quotes count too, so quoteLine stays a physical line number of the
        // file.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        quoteLine = line;
        fieldStarted = true;
        break;
      case ',':
        endField();
        break;
      // Dropped only outside quotes, so CRLF and LF files parse alike, while a quoted carriage
      // return stays in the field.
      case '\r':
        break;
      case '\n':
        ++line;
        // An empty line thus becomes a row with one empty field, which LoadCodeTableCsv skips.
        endField();
        rows.push_back(std::move(row));
        row.clear();
        break;
      default:
        field += c;
        fieldStarted = true;
    }
  }
  if (quoted) throw std::runtime_error("Unterminated quote in CSV line " + std::to_string(quoteLine));
  // Adds a last row that has no line end. After a final line break both conditions are false, so
  // no extra row appears; text ending in "a," still gets its empty second field.
  if (fieldStarted || !row.empty()) {
    endField();
    rows.push_back(std::move(row));
  }
  return rows;
}

int LoadCodeTableCsv(const std::string& directory, const TableDef& def, const std::string& csvPath) {
  const auto rows = ParseCsv(ReadTextFile(csvPath));
  if (rows.empty()) throw std::runtime_error(csvPath + " has no header row");
  const std::vector<std::string>& header = rows.front();

  const bool isTaxcode = def.Name == "taxcode";
  auto taxanly = std::make_unique<TTabraTable>();
  auto glac = std::make_unique<TTabraTable>();
  if (isTaxcode) {
    OpenIfExists(*taxanly, directory, "taxanly");
    OpenIfExists(*glac, directory, "glac");
  }

  auto table = std::make_unique<TTabraTable>();
  table->SetDatabaseName(directory);
  table->SetTableName(std::string(def.Name));
  table->SetExclusive(true);
  table->Open();
  int loaded = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    const auto& values = rows[r];
    // In a one-column file this also skips a row whose only value is empty.
    if (values.size() == 1 && values[0].empty()) continue;  // blank line
    // The number reported counts CSV records with the header as 1, so it falls behind the physical
    // line once a quoted field holds a line break.
    if (values.size() != header.size())
      throw std::runtime_error(csvPath + ": row " + std::to_string(r + 1) + " has " + std::to_string(values.size()) +
                               " fields, the header " + std::to_string(header.size()));
    table->Append();
    for (size_t c = 0; c < header.size(); ++c) {
      // Converted before the lookups as well, so that codes are compared in the code page the
      // tables store.
      const std::string value = Utf8ToCp1252(values[c]);
      if (isTaxcode && header[c] == "anlycode") {
        table->FieldByName("anlyrecno")->SetAsInteger(RecordOfCode(*taxanly, value));
      } else if (isTaxcode && header[c] == "glcode") {
        table->FieldByName("glrecno")->SetAsInteger(RecordOfCode(*glac, value));
      } else if (TField* field = table->FindField(header[c]); field != nullptr && !value.empty()) {
        field->SetAsString(value);
      }
    }
    table->Post();
    ++loaded;
  }
  table->Close();
  return loaded;
}

// Company tables whose rows the program ships in its own directory, where a company that has
// none takes them from: the ad-hoc query's field help.
constexpr const char* kProgramCatalogues[] = {"kdvfld"};

void BuildCodeTables(const std::string& directory, const std::string& csvFolder) {
  // All shipped tables go first, even those without a CSV, so rows from an earlier build cannot
  // survive.
  for (const TableDef& def : ShippedTables()) {
    auto table = std::make_unique<TTabraTable>();
    table->SetDatabaseName(directory);
    table->SetTableName(std::string(def.Name));
    table->SetExclusive(true);
    if (table->Exists()) table->DeleteTable();
  }
  CreateShippedTables(directory);
  // taxanly before taxcode: tax codes name their analysis code.
  std::vector<const TableDef*> order;
  if (const TableDef* t = FindShippedTable("taxanly")) order.push_back(t);
  for (const TableDef& def : ShippedTables())
    if (def.Name != "taxanly") order.push_back(&def);
  for (const TableDef* def : order) {
    const std::string csv = JoinPath(csvFolder, std::string(def->Name) + ".csv");
    if (OSFileExists(csv)) LoadCodeTableCsv(directory, *def, csv);
  }
  for (const char* name : kProgramCatalogues) {
    const TableDef* def = FindCompanyTable(name);
    const std::string csv = JoinPath(csvFolder, std::string(name) + ".csv");
    // Unlike the shipped tables, this one is left as it is when its CSV is absent, since the
    // deletion comes only after this test.
    if (def == nullptr || !OSFileExists(csv)) continue;
    auto table = std::make_unique<TTabraTable>();
    table->SetDatabaseName(directory);
    table->SetTableName(name);
    table->SetExclusive(true);
    if (table->Exists()) table->DeleteTable();
    table.reset();
    CreateTableIfMissing(directory, *def);
    LoadCodeTableCsv(directory, *def, csv);
  }
}

std::vector<std::string> CopyMissingCodeTables(const std::string& programDir, const std::string& companyDir) {
  std::vector<std::string> copied;
  for (const TableDef& def : ShippedTables()) {
    const std::string name(def.Name);
    if (OSFileExists(OSPath(JoinPath(companyDir, name + ".dat")))) continue;
    if (!OSFileExists(OSPath(JoinPath(programDir, name + ".dat")))) continue;
    // Every file goes in under a temporary name first; the renames come after, data file last.
    std::vector<std::pair<std::string, std::string>> staged;
    for (const char* ext : kExtensions) {
      const std::string source = JoinPath(programDir, name + ext);
      // Only the .dat is certain to exist here; a table without a .blb or .idx is copied without
      // it.
      if (!OSFileExists(OSPath(source))) continue;
      const std::string target = JoinPath(companyDir, name + ext);
      // The temporary file lies in the target directory, so the later rename stays within one file
      // system and replaces any leftover target in one step.
      const std::string temp = target + ".cpy";
      if (CopyFileKeepDate(source, temp) != 0) {
        for (const auto& s : staged) ::unlink(OSPath(s.first).c_str());
        throw std::runtime_error("Cannot copy " + source + " to " + companyDir);
      }
      staged.emplace_back(temp, target);
    }
    for (const auto& [temp, target] : staged)
      if (::rename(OSPath(temp).c_str(), OSPath(target).c_str()) != 0)
        throw std::runtime_error("Cannot copy " + name + " to " + companyDir);
    // Syncing the directory makes the renames themselves durable. If it cannot be opened the copy
    // still counts, as the files are already in place.
    const int dirFd = ::open(OSPath(companyDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
    copied.push_back(name);
  }
  return copied;
}

}  // namespace tb::company
