/*
 * Turns the text of a template expression into a flat tree of nodes and computes its value. Parse
 * runs a recursive-descent parser that appends nodes to a vector, Bind stores the binder's slot
 * numbers in the nodes that name something outside, and Evaluate walks the tree recursively
 * through a scope. An expression with page functions goes another way: Capture stores the values
 * of the parts free of them, and Finish walks the tree again with those values and the scope's
 * page values. Both paths share the node indices, so the captured vector fits just the expression
 * it was taken from. Bind has to come before evaluation when the text refers to fields, variables
 * or host functions, whose slots are -1 until then.
 */
#include "platform/report/reportexpr.h"

#include <array>
#include <chrono>
#include <cmath>
#include <functional>

#include "platform/report/reporterror.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

// Eval handles Mul, Div, Add and Sub in its default branch, so an operator added here without a
// case of its own there ends up in Arith and is taken for a multiplication or a division.
enum class Op {
  Literal, Field, Name, Host, Builtin, If, Page,
  Neg, Not, Mul, Div, Add, Sub, Eq, Ne, Lt, Le, Gt, Ge, And, Or
};

using BuiltinFn = Variant (*)(std::span<const Variant> args, const TFormatSettings& fs);

bool IsText(const Variant& v) { return v.VarType() == varString; }
// Null and empty count as integral because Int reads them as 0: a missing value plus 5 gives the
// integer 5 and not a floating value.
bool IsIntegral(const Variant& v) {
  auto t = v.VarType();
  return t == varSmallint || t == varInteger || t == varInt64 || t == varBoolean ||
         t == varNull || t == varEmpty;
}
std::string Text(const Variant& v, const TFormatSettings& fs) {
  return v.IsNullOrEmpty() ? std::string() : v.AsString(fs);
}
// A currency is held as an integer scaled by 10000, so 12.5 is stored as 125000. Dividing that
// integer in long double avoids a rounding to double on the way.
long double Number(const Variant& v, const TFormatSettings& fs) {
  if (v.IsNullOrEmpty()) return 0;
  if (v.VarType() == varCurrency) return static_cast<long double>(v.AsCurrency().Value) / 10000.0L;
  return v.AsDouble(fs);
}
int64_t Int(const Variant& v, const TFormatSettings& fs) {
  return v.IsNullOrEmpty() ? 0 : v.AsInt64(fs);
}

Variant FnFormat(std::span<const Variant> a, const TFormatSettings& fs) {
  return Variant(FormatValue(a[1], Text(a[0], fs), fs));
}
Variant FnFormatDate(std::span<const Variant> a, const TFormatSettings& fs) {
  // Without this test a missing date would go on to the date conversion; it has to print blank.
  if (a[1].IsNullOrEmpty()) return Variant(std::string());
  return Variant(FormatDateTime(Text(a[0], fs), a[1].AsDateTime(fs), fs));
}
Variant FnTrim(std::span<const Variant> a, const TFormatSettings& fs) { return Variant(Trim(Text(a[0], fs))); }
Variant FnUpper(std::span<const Variant> a, const TFormatSettings& fs) {
  return Variant(AnsiUpperCase(Text(a[0], fs)));
}
Variant FnCopy(std::span<const Variant> a, const TFormatSettings& fs) {
  return Variant(Copy(Text(a[0], fs), Int(a[1], fs), Int(a[2], fs)));
}
Variant FnPos(std::span<const Variant> a, const TFormatSettings& fs) {
  return Variant(Pos(Text(a[0], fs), Text(a[1], fs)));
}
// Counts the bytes of the std::string, so a character stored in several bytes counts as several.
Variant FnLen(std::span<const Variant> a, const TFormatSettings& fs) {
  return Variant(static_cast<int64_t>(Text(a[0], fs).size()));
}
Variant FnReplace(std::span<const Variant> a, const TFormatSettings& fs) {
  std::string old = Text(a[1], fs);
  // An empty search text matches nothing here: the text comes back unchanged and StringReplace is
  // not called.
  if (old.empty()) return Variant(Text(a[0], fs));
  return Variant(StringReplace(Text(a[0], fs), old, Text(a[2], fs), rfReplaceAll));
}
Variant FnChoose(std::span<const Variant> a, const TFormatSettings& fs) {
  int64_t i = Int(a[0], fs);
  // The index itself is a[0], so the choices start at a[1] and the index is 1-based. In choose(2,
  // 'a', 'b') the size is 3 and a[2] gives 'b'; an index of 0 or 3 gives Null, which prints blank.
  if (i < 1 || i >= static_cast<int64_t>(a.size())) return Variant::Null();
  return a[static_cast<size_t>(i)];
}
Variant FnNow(std::span<const Variant>, const TFormatSettings&) { return Variant::FromDate(Now()); }

// The functions index their arguments without checking the size. They rely on Parser::Call having
// held the argument count to MinArgs and MaxArgs, so these limits must agree with what Fn reads.
struct BuiltinDef {
  std::string_view Name;
  int MinArgs, MaxArgs;
  BuiltinFn Fn;
};
// Names are compared without regard to case. A node keeps the position in this table as its slot,
// found anew at each parse, so entries may be reordered freely.
constexpr std::array kBuiltins = {
    BuiltinDef{"format", 2, 2, FnFormat},   BuiltinDef{"formatdate", 2, 2, FnFormatDate},
    BuiltinDef{"trim", 1, 1, FnTrim},       BuiltinDef{"upper", 1, 1, FnUpper},
    BuiltinDef{"copy", 3, 3, FnCopy},       BuiltinDef{"pos", 2, 2, FnPos},
    BuiltinDef{"len", 1, 1, FnLen},         BuiltinDef{"replace", 3, 3, FnReplace},
    BuiltinDef{"choose", 2, 64, FnChoose},  BuiltinDef{"now", 0, 0, FnNow},
};
struct PageDef {
  std::string_view Name;
  PageFunction Fn;
};
constexpr std::array kPageFunctions = {
    PageDef{"pageno", PageFunction::PageNo}, PageDef{"pagecount", PageFunction::PageCount},
    PageDef{"grouppageno", PageFunction::GroupPageNo},
    PageDef{"grouppagecount", PageFunction::GroupPageCount}};

}  // namespace

struct Expr::Node {
  Op Kind = Op::Literal;
  Variant Value;         // Literal
  std::string A, B;      // Field: pipeline, field; Name / Host: the name
  std::vector<int> Kids;
  int Slot = -1;         // Field / Name / Host: the binder's slot; Builtin: kBuiltins index
  PageFunction Page = PageFunction::PageNo;
  bool NeedsCounts = false;  // this node or one below calls pagecount / grouppagecount
};

// The nodes refer to each other by index and not by pointer, because the vector may move them
// while it grows. Children are added before their parent, so the root is the last node.
struct Expr::Impl {
  std::vector<Node> Nodes;
  int Root = -1;

  // Carries NeedsCounts up from the children, which are complete by now. One page function
  // therefore marks each node on the way to the root, and Capture and Eval can decide at a node
  // without looking below it.
  int Add(Node n) {
    for (int k : n.Kids) n.NeedsCounts = n.NeedsCounts || Nodes[static_cast<size_t>(k)].NeedsCounts;
    Nodes.push_back(std::move(n));
    return static_cast<int>(Nodes.size()) - 1;
  }

  Variant Eval(int i, IExprScope& scope, const std::vector<Variant>* captured) const;
};

namespace {

// One method per level of precedence, loosest first: Or calls And, And calls NotExpr, and so on
// down to Primary. Each returns the index of the node it built. The binary levels loop instead of
// recursing, which makes operators group to the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
class Parser {
 public:
  Parser(std::string_view text, int line, Expr::Impl& impl) : t_(text), line_(line), impl_(impl) {}

  int ParseAll() {
    int root = Or();
    Blank();
    // Text left over means the grammar stopped early, as in "a b", where the message quotes up to
    // ten characters from b on.
    if (p_ < t_.size()) Fail("unexpected '" + std::string(t_.substr(p_, 10)) + "'");
    return root;
  }

 private:
  using Node = Expr::Node;
  [[noreturn]] void Fail(const std::string& what) const {
    throw ETemplateError(line_, "expression " + std::string(t_) + ": " + what);
  }
  void Blank() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
  }
  static bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  // Skips blanks even when the answer is false. p_ never passes the end of the text, which substr
  // requires; at the end it yields an empty view that matches no symbol.
  bool Peek(std::string_view s) {
    Blank();
    return t_.substr(p_, s.size()) == s;
  }
  bool Accept(std::string_view s) {
    if (!Peek(s)) return false;
    p_ += s.size();
    return true;
  }
  // A keyword operator (and, or, not) standing alone as a word.
  bool AcceptWord(std::string_view w) {
    Blank();
    if (p_ + w.size() > t_.size() || !SameText(t_.substr(p_, w.size()), w)) return false;
    // The word must end here, or a variable such as order would be read as the operator or
    // followed by der.
    if (p_ + w.size() < t_.size() && (Alpha(t_[p_ + w.size()]) || Digit(t_[p_ + w.size()])))
      return false;
    p_ += w.size();
    return true;
  }
  void Expect(std::string_view s) {
    if (!Accept(s)) Fail("'" + std::string(s) + "' expected");
  }
  int Binary(Op op, int l, int r) {
    Node n;
    n.Kind = op;
    n.Kids = {l, r};
    return impl_.Add(std::move(n));
  }
  int Unary(Op op, int k) {
    Node n;
    n.Kind = op;
    n.Kids = {k};
    return impl_.Add(std::move(n));
  }
  // Limits the recursion of the parser to 200 open levels of parentheses, calls, not and unary
  // minus together. Each caller lowers depth_ again once its inner part is parsed; after a Fail
  // that does not matter, as the exception ends the parse.
  void Deeper() {
    if (++depth_ > 200) Fail("nested too deeply");
  }

  int Or() {
    int l = And();
    while (AcceptWord("or")) l = Binary(Op::Or, l, And());
    return l;
  }
  int And() {
    int l = NotExpr();
    while (AcceptWord("and")) l = Binary(Op::And, l, NotExpr());
    return l;
  }
  // Sits between and and the comparisons, so "not a = b" means not (a = b).
  int NotExpr() {
    if (AcceptWord("not")) {
      Deeper();
      int k = NotExpr();
      --depth_;
      return Unary(Op::Not, k);
    }
    return Compare();
  }
  int Compare() {
    int l = Sum();
    // The two-character operators stand first because the first match wins: with "<" ahead of
    // "<=", the "=" would be left over and fail as a value.
    static constexpr std::array<std::pair<std::string_view, Op>, 6> ops = {{
        {"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}}};
    for (;;) {
      bool found = false;
      for (auto [s, op] : ops)
        if (Accept(s)) {
          l = Binary(op, l, Sum());
          found = true;
          break;
        }
      if (!found) return l;
    }
  }
  int Sum() {
    int l = Product();
    for (;;) {
      if (Accept("+")) l = Binary(Op::Add, l, Product());
      else if (Accept("-")) l = Binary(Op::Sub, l, Product());
      else return l;
    }
  }
  int Product() {
    int l = Prefix();
    for (;;) {
      if (Accept("*")) l = Binary(Op::Mul, l, Prefix());
      else if (Accept("/")) l = Binary(Op::Div, l, Prefix());
      else return l;
    }
  }
  // Binds tighter than * and /, and is also called for their right side, so a * -b needs no
  // parentheses.
  int Prefix() {
    if (Accept("-")) {
      Deeper();
      int k = Prefix();
      --depth_;
      return Unary(Op::Neg, k);
    }
    return Primary();
  }
  std::string Word() {
    size_t s = p_;
    while (p_ < t_.size() && (Alpha(t_[p_]) || Digit(t_[p_]))) ++p_;
    return std::string(t_.substr(s, p_ - s));
  }
  int Primary() {
    Blank();
    if (p_ >= t_.size()) Fail("value expected at the end");
    char c = t_[p_];
    Node n;
    if (c == '(') {
      ++p_;
      Deeper();
      int k = Or();
      --depth_;
      Expect(")");
      // Parentheses leave no node of their own; they just decide which nodes become children of
      // which.
      return k;
    }
    if (c == '\'') {
      std::string s;
      ++p_;
      for (;;) {
        if (p_ >= t_.size()) Fail("text not closed");
        if (t_[p_] == '\'') {
          // Two quotes in a row stand for one quote inside the text: 'it''s' gives it's. The check
          // must come before the closing quote is accepted.
          if (p_ + 1 < t_.size() && t_[p_ + 1] == '\'') {
            s += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        s += t_[p_++];
      }
      n.Value = Variant(std::move(s));
      return impl_.Add(std::move(n));
    }
    if (Digit(c)) {
      size_t s = p_;
      while (p_ < t_.size() && Digit(t_[p_])) ++p_;
      // The point decides the type: 12 becomes an int64 and 1.5 a double. A sign is not part of
      // the number, Prefix handles it.
      bool isFloat = p_ < t_.size() && t_[p_] == '.';
      if (isFloat) {
        ++p_;
        while (p_ < t_.size() && Digit(t_[p_])) ++p_;
      }
      std::string_view digits = t_.substr(s, p_ - s);
      if (isFloat) {
        double d = 0;
        TFormatSettings fs;
        // Templates write the decimal point as '.', whatever separator the report's own settings
        // use for output.
        fs.DecimalSeparator = '.';
        if (!TryStrToFloat(digits, d, fs)) Fail("bad number '" + std::string(digits) + "'");
        n.Value = Variant(d);
      } else {
        int64_t v = 0;
        if (!TryStrToInt64(digits, v)) Fail("number too large '" + std::string(digits) + "'");
        n.Value = Variant(v);
      }
      return impl_.Add(std::move(n));
    }
    if (!Alpha(c)) Fail("unexpected '" + std::string(1, c) + "'");
    std::string name = Word();
    // The dot must follow the pipeline name directly, and the field name must follow the dot.
    // Blanks are allowed before the parenthesis of a call, since Accept skips them.
    if (p_ < t_.size() && t_[p_] == '.') {
      ++p_;
      if (p_ >= t_.size() || !Alpha(t_[p_])) Fail("field name expected after '" + name + ".'");
      n.Kind = Op::Field;
      n.A = name;
      n.B = Word();
      return impl_.Add(std::move(n));
    }
    if (Accept("(")) return Call(name);
    if (SameText(name, "true") || SameText(name, "false")) {
      n.Value = Variant(SameText(name, "true"));
      return impl_.Add(std::move(n));
    }
    n.Kind = Op::Name;
    n.A = name;
    return impl_.Add(std::move(n));
  }
  // Entered after the opening parenthesis was consumed. The name is looked up as if, then as a
  // page function, then as a built-in, and what remains is taken for a host function. A host
  // function that shares one of those names is therefore not reached.
  int Call(const std::string& name) {
    Deeper();
    std::vector<int> args;
    if (!Accept(")")) {
      for (;;) {
        args.push_back(Or());
        if (Accept(")")) break;
        Expect(",");
      }
    }
    --depth_;
    Node n;
    n.Kids = std::move(args);
    n.A = name;
    int count = static_cast<int>(n.Kids.size());
    if (SameText(name, "if")) {
      if (count != 3) Fail("if() takes 3 arguments");
      n.Kind = Op::If;
      return impl_.Add(std::move(n));
    }
    for (const auto& p : kPageFunctions)
      if (SameText(name, p.Name)) {
        if (count != 0) Fail(std::string(p.Name) + "() takes no argument");
        n.Kind = Op::Page;
        n.Page = p.Fn;
        // Page numbers too wait for the layout: a page learns that it starts a new document
        // (a group resetting page numbers) only after its header was laid out.
        n.NeedsCounts = true;
        return impl_.Add(std::move(n));
      }
    for (size_t i = 0; i < kBuiltins.size(); ++i)
      if (SameText(name, kBuiltins[i].Name)) {
        if (count < kBuiltins[i].MinArgs || count > kBuiltins[i].MaxArgs)
          Fail(std::string(kBuiltins[i].Name) + "() takes " + std::to_string(kBuiltins[i].MinArgs) +
               (kBuiltins[i].MaxArgs != kBuiltins[i].MinArgs ? " or more" : "") + " arguments");
        n.Kind = Op::Builtin;
        n.Slot = static_cast<int>(i);
        return impl_.Add(std::move(n));
      }
    // Neither the name nor the number of arguments of a host function is checked here; an unknown
    // name fails in BindNodes.
    n.Kind = Op::Host;
    return impl_.Add(std::move(n));
  }

  std::string_view t_;
  size_t p_ = 0;
  int line_;
  int depth_ = 0;
  Expr::Impl& impl_;
};

// Returns a negative value, 0 or a positive value. Two texts compare as texts, so '10' sorts
// before '9', while '10' against the number 9 compares as 10 and 9. Without a text on either side
// Null counts as 0, so Null equals 0.
int CompareValues(const Variant& a, const Variant& b, const TFormatSettings& fs) {
  if (IsText(a) || IsText(b)) {
    if (IsText(a) && IsText(b)) return CompareStr(a.AsString(fs), b.AsString(fs));
    // Text against a number: compare as numbers when the text reads as one.
    const Variant& text = IsText(a) ? a : b;
    const Variant& other = IsText(a) ? b : a;
    if (other.IsNullOrEmpty()) {
      // Null equals an empty text and sorts before a text with content. The sign is turned when
      // the text is on the right, because c is the text's place relative to Null.
      int c = text.AsString(fs).empty() ? 0 : 1;
      return IsText(a) ? c : -c;
    }
    long double n = 0;
    // A text that is no number, such as 'abc' against 12, is compared with the other value written
    // as text.
    if (!TryStrToFloat(text.AsString(fs), n, fs))
      return CompareStr(Text(a, fs), Text(b, fs));
  }
  long double x = Number(a, fs), y = Number(b, fs);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The type of the result follows the operands: + with a text on either side joins, two integral
// values stay integral except in a division, and the rest is computed in long double and returned
// as a double or a date.
Variant Arith(Op op, const Variant& a, const Variant& b, const TFormatSettings& fs) {
  if (op == Op::Add && (IsText(a) || IsText(b))) return Variant(Text(a, fs) + Text(b, fs));
  bool dates = a.VarType() == varDate || b.VarType() == varDate;
  // Division skips this branch, so 7 / 2 gives 3.5 and not 3. A sum, difference or product that
  // does not fit in 64 bits is not wrapped; it falls through and is computed again in floating
  // point.
  if (op != Op::Div && IsIntegral(a) && IsIntegral(b)) {
    int64_t x = Int(a, fs), y = Int(b, fs), r = 0;
    bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                    : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                    : __builtin_mul_overflow(x, y, &r);
    if (!overflow) return Variant(r);
  }
  long double x = Number(a, fs), y = Number(b, fs), r = 0;
  switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    default:
      if (y == 0) throw EReportError("Division by zero");
      r = x / y;
  }
  // A date plus or minus a number remains a date. The difference of two dates is a plain number,
  // and a product or quotient is never a date.
  if (dates && (op == Op::Add || (op == Op::Sub && !(a.VarType() == varDate && b.VarType() == varDate))))
    return Variant::FromDate(static_cast<double>(r));
  return Variant(static_cast<double>(r));
}

}  // namespace

// A null captured means a full evaluation. Otherwise it must be the vector Capture returned for
// this same tree, as it is read by node index.
Variant Expr::Impl::Eval(int i, IExprScope& scope, const std::vector<Variant>* captured) const {
  const Node& n = Nodes[static_cast<size_t>(i)];
  // Stops at the topmost part without page functions, so Finish does not read its fields or call
  // its host functions again; by then the scope may stand on another record.
  if (captured && !n.NeedsCounts) return (*captured)[static_cast<size_t>(i)];
  const TFormatSettings& fs = scope.Settings();
  auto kid = [&](size_t k) { return Eval(n.Kids[k], scope, captured); };
  switch (n.Kind) {
    case Op::Literal: return n.Value;
    case Op::Field: return scope.FieldValue(n.Slot);
    case Op::Name: return scope.NameValue(n.Slot);
    case Op::Page: return scope.PageValue(n.Page);
    // A Null condition counts as false. Just the chosen branch is evaluated, so if(n = 0, 0, 10 /
    // n) does not divide by zero when evaluated directly.
    case Op::If: return kid(0).IsNullOrEmpty() || !kid(0).AsBoolean(fs) ? kid(2) : kid(1);
    case Op::Host:
    case Op::Builtin: {
      std::vector<Variant> args;
      args.reserve(n.Kids.size());
      // All arguments are evaluated before the call, so choose computes every choice, unlike if.
      for (size_t k = 0; k < n.Kids.size(); ++k) args.push_back(kid(k));
      if (n.Kind == Op::Host) return scope.CallHost(n.Slot, args);
      return kBuiltins[static_cast<size_t>(n.Slot)].Fn(args, fs);
    }
    case Op::Neg: {
      Variant v = kid(0);
      // INT64_MIN has no positive counterpart in 64 bits, so it is negated as a floating value
      // instead.
      if (IsIntegral(v) && !v.IsNullOrEmpty() && v.AsInt64(fs) != INT64_MIN) return Variant(-v.AsInt64(fs));
      return Variant(static_cast<double>(-Number(v, fs)));
    }
    case Op::Not: {
      Variant v = kid(0);
      return Variant(v.IsNullOrEmpty() ? true : !v.AsBoolean(fs));
    }
    case Op::And: {
      // The right side is not evaluated when the left decides the result; Or does the same. Null
      // counts as false, and the result is a Boolean whatever the operand types.
      Variant l = kid(0);
      if (l.IsNullOrEmpty() || !l.AsBoolean(fs)) return Variant(false);
      Variant r = kid(1);
      return Variant(!r.IsNullOrEmpty() && r.AsBoolean(fs));
    }
    case Op::Or: {
      Variant l = kid(0);
      if (!l.IsNullOrEmpty() && l.AsBoolean(fs)) return Variant(true);
      Variant r = kid(1);
      return Variant(!r.IsNullOrEmpty() && r.AsBoolean(fs));
    }
    case Op::Eq: return Variant(CompareValues(kid(0), kid(1), fs) == 0);
    case Op::Ne: return Variant(CompareValues(kid(0), kid(1), fs) != 0);
    case Op::Lt: return Variant(CompareValues(kid(0), kid(1), fs) < 0);
    case Op::Le: return Variant(CompareValues(kid(0), kid(1), fs) <= 0);
    case Op::Gt: return Variant(CompareValues(kid(0), kid(1), fs) > 0);
    case Op::Ge: return Variant(CompareValues(kid(0), kid(1), fs) >= 0);
    default: return Arith(n.Kind, kid(0), kid(1), fs);
  }
}

// These are defined here and not in the header because the unique_ptr needs the complete Impl to
// destroy it.
Expr::Expr() = default;
Expr::~Expr() = default;
Expr::Expr(Expr&&) noexcept = default;
Expr& Expr::operator=(Expr&&) noexcept = default;

// The parser only borrows the text. The nodes hold their own copies of names and literals, so the
// text need not outlive this call.
Expr Expr::Parse(std::string_view text, int line) {
  Expr e;
  e.line_ = line;
  e.impl_ = std::make_unique<Impl>();
  Parser p(text, line, *e.impl_);
  e.impl_->Root = p.ParseAll();
  return e;
}

Expr Expr::Literal(const Variant& value) {
  Expr e;
  e.impl_ = std::make_unique<Impl>();
  Node n;
  n.Value = value;
  e.impl_->Root = e.impl_->Add(std::move(n));
  return e;
}

bool Expr::Empty() const { return !impl_; }

void Expr::Bind(IExprBinder& binder) {
  if (!impl_) return;
  // A fault that already carries a line passes unchanged. The order of the handlers matters:
  // ETemplateError derives from EReportError, and the second handler would otherwise wrap it and
  // put a second "line n:" into the message.
  try {
    BindNodes(binder);
  } catch (const ETemplateError&) {
    throw;
  } catch (const EReportError& e) {
    throw ETemplateError(line_, e.what());
  }
}

void Expr::BindNodes(IExprBinder& binder) {
  // Goes through the vector, not the tree, so names in branches that may never be evaluated are
  // resolved and reported too. Binding again overwrites the slots.
  for (auto& n : impl_->Nodes) {
    if (n.Kind == Op::Field) {
      // No test for -1 as with the other two: BindField raises by itself when the field is
      // unknown.
      n.Slot = binder.BindField(n.A, n.B);
    } else if (n.Kind == Op::Name) {
      n.Slot = binder.BindName(n.A);
      if (n.Slot < 0) throw ETemplateError(line_, "unknown name '" + n.A + "'");
    } else if (n.Kind == Op::Host) {
      n.Slot = binder.BindHostFunction(n.A);
      if (n.Slot < 0) throw ETemplateError(line_, "unknown function '" + n.A + "'");
    }
  }
}

Variant Expr::Evaluate(IExprScope& scope) const {
  if (!impl_) return Variant();
  return impl_->Eval(impl_->Root, scope, nullptr);
}

bool Expr::NeedsPageCounts() const {
  return impl_ && impl_->Nodes[static_cast<size_t>(impl_->Root)].NeedsCounts;
}

bool Expr::IsConstant() const {
  // "(12)" counts as constant, since parentheses add no node, but "-1" does not: it is a Neg node
  // over a literal.
  return impl_ && impl_->Nodes.size() == 1 && impl_->Nodes[0].Kind == Op::Literal;
}

// Gives one entry per node, in node order; entries of opened nodes and of nodes below a captured
// part stay empty. For 'Page ' + pageno() + '/' + pagecount() the three additions are opened, the
// two texts are stored, and the page functions are left for Finish.
std::vector<Variant> Expr::Capture(IExprScope& scope) const {
  std::vector<Variant> captured;
  if (!impl_) return captured;
  captured.resize(impl_->Nodes.size());
  // The largest parts without page counts are evaluated whole; only nodes with counts are
  // opened further.
  std::vector<int> todo = {impl_->Root};
  // A stack of nodes still to look at. The last child is taken first, so host functions in
  // separate parts are called from right to left.
  while (!todo.empty()) {
    int i = todo.back();
    todo.pop_back();
    const Node& n = impl_->Nodes[static_cast<size_t>(i)];
    if (!n.NeedsCounts) captured[static_cast<size_t>(i)] = impl_->Eval(i, scope, nullptr);
    else todo.insert(todo.end(), n.Kids.begin(), n.Kids.end());
  }
  return captured;
}

// Opens the same nodes Capture opened and takes the rest from the vector, so the scope is asked
// for page values, its settings and the host functions that have a page function among their
// arguments.
Variant Expr::Finish(const std::vector<Variant>& captured, IExprScope& scope) const {
  if (!impl_) return Variant();
  return impl_->Eval(impl_->Root, scope, &captured);
}

// The mask applies to dates and numbers; texts, Booleans and arrays ignore it. An empty mask is
// not passed on to the format functions: the value's own conversion to text is used.
std::string FormatValue(const Variant& value, std::string_view mask, const TFormatSettings& fs) {
  switch (value.VarType()) {
    case varEmpty:
    case varNull: return std::string();
    case varString: return value.AsString(fs);
    case varDate:
      if (mask.empty()) return value.AsString(fs);
      return FormatDateTime(mask, value.AsDateTime(fs), fs);
    case varBoolean:
    case varArray: return value.AsString(fs);
    default:
      if (mask.empty()) return value.AsString(fs);
      return FormatFloat(mask, Number(value, fs), fs);
  }
}

}  // namespace tb::report
