// The expression evaluator: computes a verified (and, for conditions, prepared) expression tree
// for the current row.
//
// Evaluation is a recursive walk that leaves every visited node's result in that node's own
// value buffer; the root's Value and IsNull are the result. There is no evaluator object: the
// state of an evaluation is the value buffers of the tree, overwritten on every call, so a tree is
// evaluated by one thread at a time (the one owning its cursor or statement).
//
// Column values come from the caller through a column-value provider, so the same walk serves
// table filters (the cursor's record buffer) and SQL statements (source tables and joins). The
// provider is called for every column node the walk reaches and for nothing else: AND and OR
// short-circuit, IN stops at the first matching item, COALESCE at the first non-NULL argument and
// CASE at the first true condition, and operands not reached are not evaluated at all.
//
// Errors of the provider, of the operators and of the functions are not caught here and reach the
// caller, except inside custom function calls (a NULL result) and the functions that say they
// turn errors into NULL.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/exptoken.h"

namespace tb {

// Fills `column`'s Value (and ValueSize where it varies) and IsNull from the current row of the
// table or join the column is bound to. `providerObject` and `context` are the values the caller
// of the evaluation passed, handed back unchanged.
using TColumnValueProvider = void (*)(void* providerObject, void* context, TExpToken& column);

// The full-text search of TEXTSEARCH (occurs false: result 1 when the column's text holds the
// searched words, else 0) and TEXTOCCURS (occurs true: how often they occur) for the current
// row. `column` is the searched column node, already evaluated; its Source is whatever the
// caller's column resolver put there (a cursor, a statement's source table), which only the
// caller knows how to read. `text` is the column's text and `words` the search text. False when
// the source has no cursor to ask: the function then answers FALSE or 0.
using TTextSearchProvider = bool (*)(void* providerObject, void* context, const TExpToken& column,
                                     bool occurs, std::string_view text, std::string_view words,
                                     int32_t& result);

// What one evaluation hands down unchanged to every node it visits.
struct TEvalContext {
  void* Context = nullptr;         // the caller's context value, passed back to the provider
  void* ProviderObject = nullptr;  // passed back to the provider
  uint32_t Locale = 0;             // for every comparison, LIKE and case conversion
  TColumnValueProvider Provider = nullptr;  // nil: a column reference is an error
  // nil: TEXTSEARCH and TEXTOCCURS of a column with a source are an error ("not available").
  TTextSearchProvider TextSearch = nullptr;
};

// What the evaluator needs of the statement behind an IN (SELECT ...) operand: restricts the
// sub-query's result cursor to the rows whose result column equals `inNode`'s tested value
// (argument 0), building that filter on the first call for the statement and refreshing it later,
// and returns the number of rows the result cursor then holds. `statement` is the sub-query
// node's Owner, as the statement layer created it. The SQL statement layer registers its routine
// once (process-wide); without one, evaluating IN (SELECT ...) is an error.
using TSubQueryFilterRoutine = int64_t (*)(void* statement, TExpToken& inNode);
// Registers the routine (nil removes it). Safe to call from any thread; meant to be called once.
void RegisterSubQueryFilter(TSubQueryFilterRoutine routine);

// What the evaluator needs of the statement behind LASTAUTOINC(t) and IDENT_CURRENT(t): the last
// auto-increment value of the table the verifier opened for the node (its Source, a source
// table of the statement layer). The SQL statement layer registers its routine once
// (process-wide); without one, such a node with a source is an error.
using TIdentitySourceRoutine = int32_t (*)(void* source);
// Registers the routine (nil removes it). Safe to call from any thread; meant to be called once.
void RegisterIdentitySource(TIdentitySourceRoutine routine);

// Computes `node` and, as needed, the nodes below it.
void EvaluateExpression(TExpToken& node, void* context, void* providerObject, uint32_t locale,
                        TColumnValueProvider provider);
void EvaluateExpression(TExpToken& node, const TEvalContext& eval);

// The aggregate function code of a name, ignoring case: SUM 21, RUNSUM 22, COUNT 23, MIN 24,
// MAX 25, AVG 26, STDDEV 27; 0 for any other name.
uint8_t AggregateCodeOfName(std::string_view name);

// Evaluates a custom function node (code 98) through the engine's custom-function hook: looks up
// and caches the definition, evaluates the first N arguments, packs them into a parameter record
// with one 768-byte field definition each, and stores the hook's result bytes in the node. No
// result, and any error inside the hook or the result copy, make the node NULL.
void CallCustomFunction(TExpToken& node, const TEvalContext& eval);

}  // namespace tb
