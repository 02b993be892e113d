// The expression language of templates: what a text prints, whether a band or element shows,
// what a group breaks on.
//
//   literals      12  1.5  'text' ('' is a quote)  true  false
//   references    pipeline.field   variable   (names without regard to case)
//   operators     not, unary -;  * /;  + - (+ joins texts when either side is text);
//                 = <> < <= > >=;  and;  or      (loosest last)
//   functions     if(c, a, b), format(mask, n), formatdate(mask, d), trim(s), upper(s),
//                 copy(s, i, n), pos(sub, s), len(s), replace(s, old, new), choose(i, a, b, ...),
//                 pageno(), pagecount(), grouppageno(), grouppagecount(), now(), and the host
//                 functions the owning dialog registers in C++.
//
// Values are Variants. Null counts as 0 in arithmetic and as '' in texts, so a missing amount
// prints blank and adds nothing. Numbers and dates are formatted with the runtime's FormatFloat
// and FormatDateTime and the report's TFormatSettings; no locale is read.
//
// Life of an expression: Parse (syntax, raises ETemplateError with the template line), Bind
// (every name resolved once through an IExprBinder: an unknown field or function is an error with
// the line), then Evaluate any number of times through an IExprScope. An expression that asks
// for a page number or count cannot be finished until the whole report is laid out: Capture
// evaluates everything else at the record where it prints, Finish completes it later.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/formatsettings.h"
#include "platform/rtl/variant.h"

namespace tb::report {

enum class PageFunction { PageNo, PageCount, GroupPageNo, GroupPageCount };

// Resolves names once, at binding. Each returns a slot the scope understands, or raises.
class IExprBinder {
 public:
  virtual int BindField(std::string_view pipeline, std::string_view field) = 0;
  // A name alone: a variable. -1 when there is none (the expression then fails to bind).
  virtual int BindName(std::string_view name) = 0;
  // A host function registered in C++; -1 when there is none.
  virtual int BindHostFunction(std::string_view name) = 0;

 protected:
  ~IExprBinder() = default;
};

// What evaluation reads.
class IExprScope {
 public:
  virtual Variant FieldValue(int slot) = 0;
  virtual Variant NameValue(int slot) = 0;
  virtual Variant PageValue(PageFunction fn) = 0;
  virtual Variant CallHost(int slot, std::span<const Variant> args) = 0;
  virtual const TFormatSettings& Settings() const = 0;

 protected:
  ~IExprScope() = default;
};

class Expr {
 public:
  Expr();
  ~Expr();
  Expr(Expr&&) noexcept;
  Expr& operator=(Expr&&) noexcept;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;

  // Raises ETemplateError(line, ...) on a syntax fault.
  static Expr Parse(std::string_view text, int line);
  // A constant text (the quoted form of an attribute).
  static Expr Literal(const Variant& value);

  bool Empty() const;
  // Resolves every reference; raises ETemplateError(line, ...) for an unknown one.
  void Bind(IExprBinder& binder);
  Variant Evaluate(IExprScope& scope) const;
  // True when it calls a page function: its value waits for the layout (Capture, Finish).
  bool NeedsPageCounts() const;
  // The values of every part that does not need the page counts, taken now.
  std::vector<Variant> Capture(IExprScope& scope) const;
  // The value, from what Capture took and the page functions of scope.
  Variant Finish(const std::vector<Variant>& captured, IExprScope& scope) const;
  // True when it is a plain constant (no reference, no function).
  bool IsConstant() const;
  int Line() const { return line_; }

  // The parsed tree (defined in reportexpr.cpp only).
  struct Node;
  struct Impl;

 private:
  void BindNodes(IExprBinder& binder);
  std::unique_ptr<Impl> impl_;
  int line_ = 0;
};

// A value as a template shows it: a number through FormatFloat(mask), a date through
// FormatDateTime(mask) (without a mask: the short date format, with the long time format when
// the time is not zero), text as it is, Null as ''.
std::string FormatValue(const Variant& value, std::string_view mask, const TFormatSettings& fs);

}  // namespace tb::report
