// Small token readers shared by the grammars of the data-changing, table-definition, table
// maintenance and transaction statements. Each reads from the statement's parser at its current
// token and raises the parser's "Expected ..." error (engine error 11949 at that token, "Missing
// ..." at the end of the text) when the token is not what it wants.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "engine/expr/expparser.h"

namespace tb {

// When the current token is the keyword `word`, reads it and answers true.
bool AcceptKeyword(TExpressionParser& parser, const char* word);
// Reads the keyword `word`; anything else is expected `word`.
void ReadKeyword(TExpressionParser& parser, const char* word);
// Reads an integer literal; anything else, or a value outside [low, high], is expected
// "Integer" at that token.
int32_t ReadIntegerLiteral(TExpressionParser& parser, int32_t low = INT32_MIN,
                           int32_t high = INT32_MAX);
// Reads a name token (identifier, [name] or "name") and returns its value; anything else is
// expected `what`.
std::string ReadNameValue(TExpressionParser& parser, const char* what);

}  // namespace tb
