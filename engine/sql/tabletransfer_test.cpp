// Delimited text both ways: export then import gives the same rows (quotes, dates, numbers,
// nulls, BLOBs as null), the file's exact bytes, options of the statement (delimiter, header
// line, formats, decimal separator), and the import's errors with their line and column.
#include "engine/sql/tabletransfer.h"

#include <gtest/gtest.h>

#include "engine/sql/testing/tablemaint_testutil.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

using namespace mainttest;

// Test fixture that builds sample tables in a temporary directory, moves them through text files
// and compares bytes, rows and errors. Settings names a file in that directory and lists the
// columns. Export and Import each open a cursor of their own on an existing table, so Create must
// run first. Rows are then read back separately through ReadRows, which shows what was stored and
// not what the transfer reported.
class TableTransfer : public coretest::TDatabaseTest {
protected:
  std::string Path(const char* name) const { return dir_.Path() + "/" + name; }
  void Create(const std::string& table, int32_t rows) {
    CreateTable(*MakeCursor(Db(), table), SampleDefinition(), false);
    if (rows > 0) AddRows(Db(), table, SampleRows(1, rows));
  }
  // Only the name is filled in, since the transfer finds the cursor's field by it. An empty name
  // makes a slot that an import skips.
  static TFieldDefinition Named(const char* name) {
    TFieldDefinition f = EmptyFieldDefinition();
    f.Name.Set(name);
    return f;
  }
  TTransferSettings Settings(const char* file, std::vector<const char*> columns) const {
    TTransferSettings s;
    s.FileName = Path(file);
    for (const char* c : columns) s.Fields.push_back(Named(c));
    return s;
  }
  int32_t Export(const std::string& table, const TTransferSettings& s) {
    auto c = MakeCursor(Db(), table, false);
    c->Open();
    const int32_t n = ExportTable(*c, s);
    c->Close();
    return n;
  }
  int32_t Import(const std::string& table, const TTransferSettings& s) {
    auto c = MakeCursor(Db(), table, false);
    c->Open();
    // Closes the cursor also when ImportTable throws, so the error tests can read or empty the
    // table afterwards.
    auto close = ScopeExit([&] { c->Close(); });
    return ImportTable(*c, s);
  }
  // The import's error: code and message.
  std::pair<uint16_t, std::string> ImportError(const std::string& table,
                                               const TTransferSettings& s) {
    try {
      Import(table, s);
    } catch (const ETabraEngineError& e) {
      return {e.ErrorCode(), e.what()};
    }
    // Code 0 means that the import succeeded, so a case that expects an error fails on the code
    // comparison.
    return {0, ""};
  }
};

TEST_F(TableTransfer, ExportWritesQuotedStringsBareValuesAndCrLf) {
  Create("t", 2);
  TTransferSettings s = Settings("out.txt", {"Id", "Name", "Note", "Day", "Amount"});
  s.Headers = true;
  s.DateFormat = "dd/mm/yyyy";
  s.DecimalSeparator = ',';
  // The delimiter has to differ from the decimal comma: 1.25 is written bare as 1,25 and would
  // otherwise read as two fields.
  s.Delimiter = ';';
  EXPECT_EQ(Export("t", s), 2);
  EXPECT_EQ(ReadFile(Path("out.txt")),
            "Id;Name;Note;Day;Amount\r\n"
            "1;\"name \"\"999\"\", x\";;04/09/1999;1,25\r\n"
            "2;\"name \"\"998\"\", x\";;05/09/1999;2,5\r\n");
}

TEST_F(TableTransfer, ExportNeverWritesOverTheDatabasesOwnFiles) {
  Create("t", 3);
  Create("u", 2);
  const std::string before = ReadFile(Path("u.dat"));
  // T.IDX is in upper case because the refusal must not depend on case. All five names must be
  // refused.
  for (const char* name : {"u.dat", "T.IDX", "u.blb", "t.dbk", "tabra.lck"}) {
    EXPECT_EQ(CodeOf([&] { Export("t", Settings(name, {"Id"})); }), TABRA_EXPORTERROR) << name;
  }
  // The bytes must be unchanged, so the refusal has to come before the target is opened for
  // writing and truncated.
  EXPECT_EQ(ReadFile(Path("u.dat")), before);
  EXPECT_EQ(ReadRows(Db(), "t").size(), 3u);
  // Sharing the table's base name is no reason to refuse: t.txt is written beside the files of t.
  EXPECT_EQ(Export("t", Settings("t.txt", {"Id"})), 3);
}

TEST_F(TableTransfer, ExportOfEmptyTableWritesOnlyTheHeader) {
  Create("t", 0);
  TTransferSettings s = Settings("out.txt", {"Id", "Name"});
  s.Headers = true;
  EXPECT_EQ(Export("t", s), 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), "Id,Name\r\n");
  // An empty column list is an error for an export, even when the table has no rows.
  EXPECT_EQ(CodeOf([&] { Export("t", Settings("x.txt", {})); }), TABRA_EXPORTERROR);
}

TEST_F(TableTransfer, ExportThenImportGivesTheSameRows) {
  Create("t", 300);  // several 64 KB blocks are not needed for this: the format is the point
  Create("u", 0);
  TTransferSettings s = Settings("rows.txt", {"Id", "Name", "Day", "Amount"});
  s.TimeFormat = "hh:nn";
  EXPECT_EQ(Export("t", s), 300);
  EXPECT_EQ(Import("u", s), 300);
  std::vector<TSampleRow> expected = SampleRows(1, 300);
  // Note is not among the exported columns, so the imported rows have it empty and the expected
  // rows must match that.
  for (TSampleRow& row : expected) row.Note.clear();  // not transferred
  EXPECT_EQ(ReadRows(Db(), "u"), expected);
  EXPECT_TRUE(Verify(Db(), "u").Result);
}

TEST_F(TableTransfer, LargeImportCrossesTheReadBlocks) {
  Create("u", 0);
  std::string text;
  for (int32_t i = 1; i <= 5000; ++i)
    text += std::to_string(i) + ",'row " + std::to_string(i) + " " + std::string(20, 'x') + "'\r\n";
  ASSERT_GT(text.size(), 2u * 65536u);
  WriteFile(Path("in.txt"), text);
  EXPECT_EQ(Import("u", Settings("in.txt", {"Id", "Name"})), 5000);
  const std::vector<TSampleRow> rows = ReadRows(Db(), "u");
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(rows[4999].Name, "row 5000 " + std::string(20, 'x'));
}

TEST_F(TableTransfer, HeaderLineChoosesTheColumnsAndQuotesAreReduced) {
  Create("u", 0);
  // The header reverses the table's column order and writes ID in another case. Four lines follow
  // it but three records result, because the blank line is skipped. The last line has no line end
  // and must still be imported, with an empty Name.
  WriteFile(Path("in.txt"), "Name|ID\r\n'it''s'|7\r\n\"say \"\"hi\"\"\" | 8\r\n\r\n|9");
  TTransferSettings s = Settings("in.txt", {});
  s.Headers = true;
  s.Delimiter = '|';
  EXPECT_EQ(Import("u", s), 3);
  const std::vector<TSampleRow> rows = ReadRows(Db(), "u");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name, "it's");
  EXPECT_EQ(rows[1].Name, "say \"hi\"");
  EXPECT_EQ(rows[2].Id, 9);
  EXPECT_EQ(rows[2].Name, "");
}

TEST_F(TableTransfer, SkippedColumnsAndBlobColumnsStoreNothing) {
  Create("u", 0);
  WriteFile(Path("in.txt"), "1,ignored,'text'\r\n");
  // The empty name drops the second value, and Note is a BLOB column whose text is not stored. The
  // line still counts as one record.
  TTransferSettings s = Settings("in.txt", {"Id", "", "Note"});
  EXPECT_EQ(Import("u", s), 1);
  const std::vector<TSampleRow> rows = ReadRows(Db(), "u");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "");
  EXPECT_EQ(rows[0].Note, "");
}

TEST_F(TableTransfer, WideStringsTravelAsTheProgramsCodePage) {
  TTableDefinition d;
  d.Fields = {PlainField(1, "Id", FLD_INTEGER), PlainField(2, "W", FLD_STRING, 8, FLDSUB_WIDE)};
  d.Indexes[0].FieldNumbers[0] = 1;
  CreateTable(*MakeCursor(Db(), "w"), d, false);
  // e-acute and the euro sign are single bytes of the code page and one UTF-16 unit each; the
  // second value is longer than the field and is cut to its eight characters.
  WriteFile(Path("in.txt"), "1,'caf\xE9 \x80'\r\n2,'0123456789'\r\n");
  EXPECT_EQ(Import("w", Settings("in.txt", {"Id", "W"})), 2);
  {
    auto c = MakeCursor(Db(), "w", false);
    c->Open();
    auto close = ScopeExit([&] { c->Close(); });
    std::vector<uint8_t> rec(static_cast<size_t>(c->GetRecordSize()), 0);
    ASSERT_EQ(c->GetNextRecord(rec.data()), 0);
    // Zero-filled and longer than the field's eight characters, so the string built from it below
    // ends at a zero unit.
    char16_t units[16] = {};
    bool isNull = true;
    c->GetField(2, rec.data(), isNull, units);
    EXPECT_EQ(std::u16string(units), u"caf\u00e9 \u20ac");
  }
  EXPECT_EQ(Export("w", Settings("out.txt", {"Id", "W"})), 2);
  // The second value comes back as 01234567, which shows that the cut was made when it was stored.
  EXPECT_EQ(ReadFile(Path("out.txt")), "1,\"caf\xE9 \x80\"\r\n2,\"01234567\"\r\n");
}

TEST_F(TableTransfer, ImportErrorsNameLineAndColumn) {
  Create("u", 0);
  struct {
    const char* Text;
    std::vector<const char*> Columns;
    bool Headers;
    uint16_t Code;
    const char* Message;
    // Records that must remain after the error: those of the lines before the failing one. A bad
    // second line leaves 1, a bad first line or header leaves 0.
    int32_t RowsKept;
  } cases[] = {
      {"1,a\r\n2,b,c\r\n", {"Id", "Name"}, false, TABRA_IMPORTERROR,
       "Invalid number of fields in import data", 1},
      {"1,a\r\nx2,b\r\n", {"Id", "Name"}, false, TABRA_IMPORTERROR,
       "Invalid expression x2 found  in import data", 1},
      {"1,'open\r\n", {"Id", "Name"}, false, TABRA_IMPORTERROR, "Expected ' but instead found", 0},
      {"1,a\r\n", {}, false, TABRA_IMPORTERROR, "No fields specified in import data", 0},
      {"Id,Nope\r\n", {}, true, TABRA_OUTOFRANGE, "Nope", 0},
      {"1,a\rb\r\n", {"Id", "Name"}, false, TABRA_IMPORTERROR, "Expected", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    {
      // The cases share one table, so it is emptied first; otherwise RowsKept would also count
      // records of earlier cases.
      auto e = MakeCursor(Db(), "u");
      e->Open();
      EmptyTable(*e);
      e->Close();
    }
    WriteFile(Path("in.txt"), c.Text);
    TTransferSettings s = Settings("in.txt", c.Columns);
    s.Headers = c.Headers;
    const auto [code, message] = ImportError("u", s);
    EXPECT_EQ(code, c.Code);
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    EXPECT_EQ(ReadRows(Db(), "u").size(), size_t(c.RowsKept));
  }
}

// Also where the caches fill and end the batches with their transactions: every record before
// the failing line is kept, none after, and the table is sound.
TEST_F(TableTransfer, ImportErrorCarriesLineAndColumnOfTheValue) {
  std::string text;
  for (int32_t i = 1; i <= 3000; ++i)
    text += std::to_string(i) + ",'" + std::string(40, 'n') + "'\r\n";
  text += "3001,'ok'\r\n3002,'ok',zz\r\n3003,'after'\r\n";  // beyond the first 64 KB block
  WriteFile(Path("in.txt"), text);
  // The first pass uses the default cache limit, the second a small one that ends batches early.
  // The result must be the same.
  for (const int64_t caches : {int64_t(0), int64_t(160 * 1024)}) {
    SCOPED_TRACE(caches);
    SetImportHeldBytesForTest(caches);
    // The limit outlives this test, so it is reset on every way out, including a fatal assertion.
    auto reset = ScopeExit([] { SetImportHeldBytesForTest(0); });
    const std::string table = caches == 0 ? "u" : "v";
    Create(table, 0);
    try {
      Import(table, Settings("in.txt", {"Id", "Name"}));
      FAIL() << "no error";
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_IMPORTERROR);
      EXPECT_EQ(e.Context().Line, 3002);
      // In 3002,'ok',zz the surplus third value starts at character 11, counted from 1 within the
      // line and not within the read block.
      EXPECT_EQ(e.Context().Column, 11);
    }
    const std::vector<TSampleRow> rows = ReadRows(Db(), table);
    ASSERT_EQ(rows.size(), 3001u);
    EXPECT_EQ(rows.back().Name, "ok");
    // The failed import must also end the transaction it started itself.
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_TRUE(Verify(Db(), table).Result);
  }
}

}  // namespace
}  // namespace tb
