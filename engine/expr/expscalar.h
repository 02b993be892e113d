// The built-in scalar functions of the expression language: the string functions (UPPER, LOWER,
// SUBSTRING, REPLACE, POSITION, OCCURS, the TRIM family, LENGTH, LEFT, RIGHT, REPEAT, CONCAT),
// the date and time functions (EXTRACT, the ...FROMMSECS family, CURRENT_DATE, CURRENT_TIME,
// CURRENT_TIMESTAMP), the numeric functions (ABS, ROUND, TRUNCATE, MOD, the trigonometric and
// logarithmic functions, PI, POWER, RAND, SIGN, SQRT, CEILING, FLOOR) and CURRENT_GUID.
//
// The evaluator (expeval.h) computes the conditional functions, CAST, aggregates, custom
// functions and the full-text and table functions itself (TEXTSEARCH, TEXTOCCURS, LASTAUTOINC,
// IDENT_CURRENT) and hands every other function node here.
#pragma once

#include <cstdint>

#include "engine/expr/expeval.h"
#include "engine/expr/exptoken.h"

namespace tb {

// Computes a function node (kind 8) of one of the codes above into the node's own value buffer.
// The evaluator has cleared the node's IsNull; the function evaluates the arguments it reads, in
// its own order, with EvaluateExpression(argument, eval), and sets IsNull where its result is
// NULL. Errors not caught by the function reach the caller of the evaluation. A code that is not
// a scalar function leaves the node untouched.
void EvaluateScalarFunction(TExpToken& node, const TEvalContext& eval);

}  // namespace tb
