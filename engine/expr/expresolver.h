// How the expression verifier learns what a column reference names.
//
// The verifier knows no tables: its owner does. A table filter resolves names against its
// cursor's fields, an SQL statement against its source tables and joins (and an IN sub-query
// operand against the sub-query's result column). Each owner implements TColumnResolver and
// hands it to TExpressionVerifier::SetColumnResolver before verifying; the resolver must stay
// alive while Verify runs. Used by one thread at a time, the one working with the owner.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/exptoken.h"

namespace tb {

// What a resolved column reference becomes. The verifier copies every member into the node.
struct TResolvedColumn {
  int16_t FieldNo = 0;    // field number in its table (1-based; -1 RecordID, -2 RecordHash)
  uint8_t DataType = 0;   // engine field type code (fieldtypes.h, FLD_*)
  uint8_t SubType = 0;    // engine field subtype code (FLDSUB_*)
  // Bytes of the value as the expression layer holds it: the field's PhysicalSize (a string of
  // n characters n + 1, a BLOB 8, a BCD 34, a date 4, ...).
  int32_t ValueSize = 0;
  uint8_t Scale = 0;      // BCD decimals, 0..4; 0 for other types
  void* Source = nullptr; // the cursor or source table whose rows supply the column's values
};

class TColumnResolver {
public:
  virtual ~TColumnResolver() = default;

  // Looks up the column a kind-5 node names: its ColumnName (trimmed, without brackets or
  // quotes) and TableName (t of t.c, empty when unqualified); for an IN (SELECT ...) operand
  // the node's Owner is the sub-query's statement and the result is its result column.
  // True with `result` filled when the name is known; false when it is not (the verifier then
  // raises "Expected column name but instead found ..."). Never called for "*".
  virtual bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) = 0;

  // True when the owner is an SQL statement: LASTAUTOINC(t) and IDENT_CURRENT(t) then get a
  // source table of the statement for table t. Filters answer false and leave those nodes
  // without a source (they then evaluate to 0).
  virtual bool IsSqlStatement() const { return false; }

  // Creates a source table of the statement for `tableName` (a name with a path uses that
  // path, else the statement's database), adds it to the statement's function source tables,
  // which own it and open it with the other source tables, and returns it. Called only when
  // IsSqlStatement() answers true and the node has no Source yet. Nil means the statement
  // cannot provide one; the verifier then refuses the function with an engine error.
  virtual void* AddFunctionSourceTable(const std::string& tableName) {
    (void)tableName;
    return nullptr;
  }
};

}  // namespace tb
