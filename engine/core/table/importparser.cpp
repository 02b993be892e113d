/*
 * Splits import text into fields by moving pointers over the caller's buffer. SetText has to come
 * first; each NextField then records where the field starts and ends and what kind it is. The
 * text, value, column and error methods read that record, so they describe the last field scanned.
 * Line numbers advance only when the caller reports a consumed line break through NextLine.
 */
#include "engine/core/table/importparser.h"

#include "engine/storage/convert/textutil.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

void TImportParser::SetText(const char* text, int32_t firstLine) {
  text_ = position_ = fieldStart_ = quotedEnd_ = lineStart_ = text;
  FieldKind = fkEndOfText;
  lineNumber_ = firstLine;
}

void TImportParser::NextLine() {
  // Belongs after the LF of a CR LF pair and not after the CR too, or the line would count twice.
  ++lineNumber_;
  lineStart_ = position_;
}

int TImportParser::NextField() {
  // Only blanks are skipped: a tab may be the delimiter or part of a value.
  while (*position_ == ' ') ++position_;
  fieldStart_ = position_;
  const char c = *position_;
  if (c == '\'') {
    ScanQuoted('\'', fkSingleQuoted);
  } else if (c == '"') {
    ScanQuoted('"', fkDoubleQuoted);
  } else if (c == '\0') {
    FieldKind = fkEndOfText;
  } else if (IsStopChar(c)) {
    ++position_;
    // The unsigned cast keeps a delimiter above 127 from becoming a negative kind.
    FieldKind = static_cast<unsigned char>(c);
  } else {
    while (!IsStopChar(*position_)) ++position_;
    FieldKind = fkPlain;
  }
  return FieldKind;
}

void TImportParser::ScanQuoted(char quote, int kind) {
  const char* p = fieldStart_ + 1;
  for (;;) {
    const char c = *p;
    if (c == '\0' || c == '\r' || c == '\n') {
      // End and kind are stored before the raise, because the message is built from them.
      position_ = quotedEnd_ = p - 1;
      FieldKind = kind;
      RaiseExpectedChar(quote);
    }
    if (c == quote) {
      // Looking one character ahead stays inside the text, since the terminating zero follows at
      // the latest.
      if (p[1] != quote) break;
      p += 2;  // a doubled quote belongs to the value
    } else {
      ++p;
    }
  }
  position_ = quotedEnd_ = p + 1;
  FieldKind = kind;
}

std::string TImportParser::GetFieldText() const {
  if (fieldStart_ == nullptr || position_ < fieldStart_) return {};
  return std::string(fieldStart_, position_);
}

std::string TImportParser::FieldValue() const {
  if (FieldKind == fkSingleQuoted || FieldKind == fkDoubleQuoted) {
    const char quote = FieldKind == fkSingleQuoted ? '\'' : '"';
    // After an unterminated field the quoted end may lie on the opening quote itself.
    if (quotedEnd_ < fieldStart_ + 2) return {};
    // For 'It''s' the span is 7 characters; minus the two outer quotes, 5 remain and reduce to
    // It's.
    return UnquoteText(quote, std::string_view(fieldStart_ + 1, quotedEnd_ - fieldStart_ - 2));
  }
  return UnquoteText('\0', GetFieldText());
}

int32_t TImportParser::FieldColumn() const {
  if (fieldStart_ == nullptr) return 1;
  return static_cast<int32_t>(fieldStart_ - lineStart_ + 1);
}

void TImportParser::RaiseExpectedChar(char c) {
  const char first = fieldStart_ != nullptr ? *fieldStart_ : '\0';
  // A last field that is a line break or the end of the text offers nothing to quote, so the
  // message says Missing.
  if (first == '\0' || first == '\r' || first == '\n') {
    RaiseError(std::string("Missing ") + c);
  }
  RaiseError(std::string("Expected ") + c + " but instead found " + GetFieldText());
}

void TImportParser::ErrorInvalidValue() {
  RaiseError("Invalid expression " + GetFieldText() + " found ");
}

void TImportParser::RaiseError(const std::string& message) {
  std::string text = message + " in " + ContextText;
  // The cut comes after the context is appended, so a long message loses its context first.
  if (text.size() > 255) text.resize(255);
  GetDataEngine().RaiseError(ParseErrorCode,
                             {.Database = DatabaseName, .Table = TableName, .Message = text},
                             lineNumber_, FieldColumn());
}

}  // namespace tb
