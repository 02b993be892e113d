// Splitting the text of a table import into fields, and the import's errors.
//
// One record per line, fields separated by a chosen delimiter and optionally quoted with ' or ".
// The parser hands out one field per NextField call; the caller decides what may follow what
// and calls NextLine after consuming a line break, so that errors carry the right line and the
// column of the offending field.
//
// The parser points into the caller's zero-terminated text and copies nothing: the text must
// stay alive and unchanged while the parser is in use. Not thread-safe; one parser per import.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/base/engerror.h"

namespace tb {

class TDataCursor;

// Kinds of field NextField returns. Any other kind is the code of a stop character (the
// delimiter, CR or LF) that was read as a field of its own.
enum : int {
  fkEndOfText = 0,
  fkPlain = 1,
  fkSingleQuoted = 3,
  fkDoubleQuoted = 4,
};

class TImportParser {
public:
  explicit TImportParser(TDataCursor* owner) : Owner(owner) {}
  virtual ~TImportParser() = default;
  TImportParser(const TImportParser&) = delete;
  TImportParser& operator=(const TImportParser&) = delete;

  // Starts at the beginning of `text` (zero-terminated), on line `firstLine` (a text read in
  // chunks goes on counting the lines of the chunks before).
  void SetText(const char* text, int32_t firstLine = 1);
  // Scans one field and returns its kind (also kept in FieldKind). An unterminated quoted field
  // raises the Expected error for its quote.
  int NextField();
  // The caller consumed a line break: the next line begins at the current position.
  void NextLine();
  bool IsFieldKind(int kind) const { return FieldKind == kind; }
  // Raw text of the last field, quotes and all.
  std::string GetFieldText() const;
  // Value of the last field: quoted fields without their quotes and with each doubled quote of
  // their kind reduced to one; other fields with each doubled ' and each doubled " reduced.
  std::string FieldValue() const;
  // 1-based column of the last field's start within its line.
  int32_t FieldColumn() const;
  int32_t LineNumber() const { return lineNumber_; }

  // The import's errors: ParseErrorCode with the message, line, column, table and database.
  [[noreturn]] void RaiseExpectedChar(char c);
  [[noreturn]] void ErrorInvalidValue();
  [[noreturn]] void RaiseError(const std::string& message);

  TDataCursor* Owner = nullptr;  // the importing cursor
  char Delimiter = ',';
  uint16_t ParseErrorCode = TABRA_IMPORTERROR;
  std::string DatabaseName;
  std::string TableName;
  std::string ContextText;  // ends every message, after " in "
  int FieldKind = fkEndOfText;

private:
  bool IsStopChar(char c) const {
    return c == '\0' || c == '\n' || c == '\r' || c == Delimiter;
  }
  // Scans a field quoted with `quote` starting at fieldStart_.
  void ScanQuoted(char quote, int kind);

  const char* text_ = nullptr;
  const char* position_ = nullptr;
  const char* fieldStart_ = nullptr;
  const char* quotedEnd_ = nullptr;  // behind the closing quote, for quoted kinds
  const char* lineStart_ = nullptr;
  int32_t lineNumber_ = 0;
};

}  // namespace tb
