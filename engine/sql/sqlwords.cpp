// Token readers of the non-SELECT statement grammars.
#include "engine/sql/sqlwords.h"

#include <charconv>

namespace tb {

bool AcceptKeyword(TExpressionParser& parser, const char* word) {
  // On a mismatch nothing is read, so the caller can go on to try another keyword at the same
  // token.
  if (!parser.IsKeyword(word)) return false;
  parser.NextToken();
  return true;
}

void ReadKeyword(TExpressionParser& parser, const char* word) {
  parser.CheckKeyword(word);
  parser.NextToken();
}

int32_t ReadIntegerLiteral(TExpressionParser& parser, int32_t low, int32_t high) {
  if (!parser.IsTokenType(TK_INTEGER)) parser.RaiseExpected("Integer");
  const std::string digits = parser.GetTokenText();
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports overflow as an error and stops at the first character it cannot use, so the
  // end test refuses a partly numeric text. The token is still unread here, which puts the error
  // at the literal.
  if (error != std::errc() || end != digits.data() + digits.size() || value < low ||
      value > high)
    parser.RaiseExpected("Integer");
  parser.NextToken();
  return value;
}

std::string ReadNameValue(TExpressionParser& parser, const char* what) {
  if (!parser.IsNameToken()) parser.RaiseExpected(what);
  std::string value = parser.TokenValue();
  parser.NextToken();
  return value;
}

}  // namespace tb
