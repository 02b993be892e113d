// A condition prepared on the record bytes of one cursor: the simple terms of a prepared
// expression tree (a column of the cursor's table compared with a constant, BETWEEN, IN lists,
// LIKE, the partial comparisons of prefixes and case-insensitive texts, and AND, OR and NOT of
// those) are tested straight on the stored field bytes, without filling the column nodes' value
// buffers and walking the tree for every record.
//
// What must hold: Test gives exactly the answer of evaluating the tree over the same record and
// reading its root as the filters and statements do (not NULL, non-zero); the operator rules it
// copies are those of expoperators.h and expeval.cpp (NULL rules of two-valued logic, a NULL
// string ordered as empty text, integers exact, BCD by its scaled value, floats in extended
// precision, texts under the locale with trailing blanks counting). A term it does not take
// (functions, arithmetic, columns of other tables, BLOBs, wide strings, a pair of types without a
// comparison rule) is evaluated by the tree, on its own, when its value is a Boolean; when the
// root itself is such a term the condition is not prepared at all and the caller evaluates the
// tree. Constants are read when the condition is prepared: prepare again after they change
// (sub-query values refreshed, parameters bound).
//
// The tree and the cursor must outlive the prepared condition; used by the thread that uses the
// cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/expr/expeval.h"
#include "engine/expr/exptoken.h"
#include "platform/rtl/extended.h"

namespace tb {

class TDataCursor;

class TRecordCondition {
public:
  // Whether a column node belongs to the record the condition is tested on (a statement's
  // conditions name several tables); nil accepts every column of the cursor's table.
  using TColumnCheck = std::function<bool(const TExpToken& column)>;

  // Prepares `tree` for records of `cursor`; `eval` is what the terms left to the tree are
  // evaluated with (its Context is set to the record for each test). False, and nothing
  // prepared, when the root is a term the condition does not take.
  bool Prepare(const TDataCursor& cursor, TExpToken& tree, const TEvalContext& eval,
               const TColumnCheck& accept = nullptr);
  bool Prepared() const { return !nodes_.empty(); }
  void Clear();
  // The tree's answer for `record`, a record image of the cursor's table.
  bool Test(const uint8_t* record);

  // How many nodes of the prepared condition are terms left to the tree (for tests).
  int32_t TreeTermCount() const;

private:
  enum class TNodeKind : uint8_t { And, Or, Not, Compare, Like, Tree };
  enum class TCompareKind : uint8_t {
    NullConstant,  // the constant is NULL (and no text ordering): only the column's NULL counts
    Whole,
    Number,        // extended precision
    BcdBcd,
    BcdWhole,
    WholeBcd,
    BcdFloat,
    FloatBcd,
    DateDate,
    DateStamp,
    StampDate,
    StampStamp,
    TimeTime,
    Bool,
    Text,
    PartialText,
  };
  struct TNode {
    TNodeKind Kind = TNodeKind::Tree;
    int32_t Left = -1;            // And, Or, Not
    int32_t Right = -1;
    // Compare and Like: the column's bytes (NULL flag at Offset, the value behind it).
    TCompareKind Compare = TCompareKind::Whole;
    uint8_t Operator = 0;
    uint8_t ColumnType = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    // The constant.
    bool ConstantNull = false;
    int64_t Whole = 0;            // also a BCD's scaled value, and the scaled whole number
    bool WholeOverflow = false;   // the whole number times 10,000 leaves 64 bits
    Extended Number = 0;
    double Stamp = 0;
    int32_t Day = 0;
    bool Flag = false;
    std::string Text;
    bool CaseInsensitive = false;
    size_t PartialLength = 0;
    char Escape = '\0';
    bool Negate = false;          // NOT LIKE
    TExpToken* Term = nullptr;    // Tree: the sub-tree evaluated on its own
  };

  int32_t Build(TExpToken& node, bool root);
  int32_t BuildComparison(TExpToken& node, uint8_t op, TExpToken* column, TExpToken* constant);
  int32_t BuildLike(TExpToken& node);
  int32_t BuildPartial(TExpToken& node);
  int32_t BuildList(TExpToken& node);
  int32_t BuildBetween(TExpToken& node);
  int32_t TreeTerm(TExpToken& node);
  int32_t Add(TNode node);
  int32_t Combine(TNodeKind kind, int32_t left, int32_t right);
  bool ColumnSlot(const TExpToken& column, TNode& out) const;

  bool Run(int32_t index, const uint8_t* record);
  bool RunCompare(const TNode& node, const uint8_t* record);
  bool RunLike(const TNode& node, const uint8_t* record);
  const char* ColumnText(const TNode& node, const uint8_t* record, size_t& length);

  const TDataCursor* cursor_ = nullptr;
  TEvalContext eval_;
  uint32_t locale_ = 0;
  TColumnCheck accept_;
  std::vector<TNode> nodes_;
  int32_t root_ = -1;
  std::string scratch_;  // a stored text without its terminator, terminated
};

}  // namespace tb
