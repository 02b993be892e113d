// The template expression language: operators, the function table, Null handling, page
// functions deferred until the layout is known, and faults with their template line.
#include "platform/report/reportexpr.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/report/reporterror.h"
#include "platform/rtl/datetime.h"

namespace tb::report {
namespace {

// Fields "p.<name>" from a map, one variable "v", one host function "twice", page numbers.
class Scope final : public IExprBinder, public IExprScope {
 public:
  // QTY is 3, which the tables below build on: -p.qty + 1 gives -2 and p.qty - 3 gives a zero
  // divisor. NAME carries two spaces on both sides, so its length is 7 and trim has something to
  // remove.
  std::map<std::string, Variant> Fields = {
      {"AMT", Variant(1234.5)}, {"NAME", Variant("  Ali  ")}, {"NIL", Variant::Null()},
      {"QTY", Variant(int32_t(3))}, {"D", Variant::FromDate(EncodeDate(2024, 3, 9))}};
  // Upper-cased keys in binding order; a slot number is an index into this list. Binding the same
  // field twice adds two entries, which is harmless because both lead to the same key.
  std::vector<std::string> Slots;
  int Page = 2, Pages = 7;

  // Reports an unknown pipeline or field with a plain EReportError that knows no line.
  // FaultsCarryTheTemplateLine expects the same wording back from Bind as an ETemplateError
  // carrying the line given to Parse.
  int BindField(std::string_view p, std::string_view f) override {
    if (p != "p" && p != "P") throw EReportError("unknown pipeline '" + std::string(p) + "'");
    std::string key(f);
    for (auto& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (!Fields.count(key)) throw EReportError("field '" + std::string(f) + "' not found");
    Slots.push_back(key);
    return static_cast<int>(Slots.size()) - 1;
  }
  // -1 stands for an unknown name, here and in BindHostFunction; the binding cases expect Bind to
  // turn it into a fault.
  int BindName(std::string_view n) override { return n == "v" ? 0 : -1; }
  int BindHostFunction(std::string_view n) override { return n == "twice" ? 0 : -1; }
  // Looks the value up at the time of the call, not at binding, so a test can change Fields after
  // Bind and see whether an expression reads the field again.
  Variant FieldValue(int slot) override { return Fields[Slots[static_cast<size_t>(slot)]]; }
  Variant NameValue(int) override { return Variant(int64_t(40)); }
  Variant PageValue(PageFunction fn) override {
    // PageNo and GroupPageNo share Page, and the remaining page functions get Pages.
    return Variant(int64_t(fn == PageFunction::PageNo || fn == PageFunction::GroupPageNo ? Page : Pages));
  }
  Variant CallHost(int, std::span<const Variant> args) override {
    return Variant(args[0].AsDouble() * 2);
  }
  const TFormatSettings& Settings() const override { return DefaultFormatSettings(); }
};

// Takes one expression through the whole sequence: parse, bind to the scope, evaluate. The empty
// format string asks for the plain text form, so the tables can compare numbers, booleans and
// texts alike as strings.
std::string Show(const std::string& text, Scope& scope) {
  Expr e = Expr::Parse(text, 7);
  e.Bind(scope);
  return FormatValue(e.Evaluate(scope), "", DefaultFormatSettings());
}

// Rows with p.nil pin the Null rules: beside a number it adds nothing (Null + 5 is 5), inside a
// text it is empty. Positions count from 1, so copy('abcdef', 2, 3) is bcd and pos('cd', 'abcdef')
// is 3. In the format row -1234.5 picks the section after the semicolon and loses its minus sign
// to the parentheses.
TEST(ReportExpr, OperatorsFunctionsAndNullFollowTheTable) {
  Scope s;
  const std::pair<const char*, const char*> cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 / 2", "3.5"},
      {"-p.qty + 1", "-2"},
      {"'Page ' + 3", "Page 3"},
      {"'It''s'", "It's"},
      {"p.nil + 5", "5"},
      {"'[' + p.nil + ']'", "[]"},
      {"p.amt > 1000 and not (p.qty = 4)", "True"},
      {"p.qty <> 3 or false", "False"},
      {"'abc' < 'abd'", "True"},
      {"if(p.amt > 0, 'credit', 'debit')", "credit"},
      {"format('#,0.00;(#,0.00)', -p.amt)", "(1,234.50)"},
      {"formatdate('dd/mm/yyyy', p.d)", "09/03/2024"},
      {"formatdate('dd/mm/yyyy', p.nil)", ""},
      {"'[' + trim(p.name) + ']'", "[Ali]"},
      {"upper('abc')", "ABC"},
      {"copy('abcdef', 2, 3)", "bcd"},
      {"pos('cd', 'abcdef')", "3"},
      {"len(p.name)", "7"},
      {"replace('a-b-c', '-', '+')", "a+b+c"},
      {"choose(2, 'x', 'y', 'z')", "y"},
      {"v + 2", "42"},
      {"twice(p.qty)", "6"},
      {"P.QTY * 2", "6"},
      {"p.d + 1 > p.d", "True"},
  };
  for (auto [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Show(text, s), want);
  }
}

// Capture runs while the name is still Ali with its spaces, and Finish runs after the name and the
// page numbers have changed. The expected text mixes both moments: the old name in upper case, its
// two trailing spaces followed by the one before "page", then the new numbers 5 and 9.
TEST(ReportExpr, PageFunctionsWaitForTheLayout) {
  Scope s;
  Expr e = Expr::Parse("upper(p.name) + ' page ' + pageno() + ' of ' + pagecount()", 3);
  e.Bind(s);
  EXPECT_TRUE(e.NeedsPageCounts());
  std::vector<Variant> captured = e.Capture(s);
  s.Fields["NAME"] = Variant("changed");  // the dataset moved on
  s.Page = 5;
  s.Pages = 9;
  EXPECT_EQ(e.Finish(captured, s).AsString(), "  ALI   page 5 of 9");
  // Answered without a Bind, so the need for page counts must be known from parsing alone.
  EXPECT_FALSE(Expr::Parse("p.amt", 1).NeedsPageCounts());
}

// Syntax faults have to surface in Parse, unknown names in Bind, and a fault of the values in
// Evaluate. The first two must name the line handed to Parse.
TEST(ReportExpr, FaultsCarryTheTemplateLine) {
  Scope s;
  const std::pair<const char*, const char*> syntax[] = {
      {"1 +", "value expected"},  {"(1", "')' expected"},       {"'abc", "not closed"},
      {"1 2", "unexpected"},      {"if(1, 2)", "3 arguments"},  {"trim()", "takes 1"},
      {"p.", "field name expected"}, {"pageno(1)", "no argument"}, {"#", "unexpected"},
  };
  for (auto [text, fragment] : syntax) {
    SCOPED_TRACE(text);
    try {
      // ADD_FAILURE is reached when Parse accepts the text. It records a failure without throwing,
      // so the loop goes on to the remaining rows.
      Expr::Parse(text, 12);
      ADD_FAILURE();
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Line(), 12);
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
  const std::pair<const char*, const char*> binding[] = {
      {"p.missing", "field 'missing' not found"}, {"q.amt", "unknown pipeline 'q'"},
      {"nothing + 1", "unknown name 'nothing'"}, {"thrice(2)", "unknown function 'thrice'"}};
  for (auto [text, fragment] : binding) {
    SCOPED_TRACE(text);
    Expr e = Expr::Parse(text, 4);
    try {
      e.Bind(s);
      ADD_FAILURE();
    } catch (const ETemplateError& err) {
      EXPECT_EQ(err.Line(), 4);
      EXPECT_NE(std::string(err.what()).find(fragment), std::string::npos) << err.what();
    }
  }
  // The divisor is 3 - 3 = 0, which depends on field data, so Parse and Bind must both succeed and
  // the fault may come no earlier than Evaluate.
  Expr div = Expr::Parse("1 / (p.qty - 3)", 2);
  div.Bind(s);
  EXPECT_THROW(div.Evaluate(s), EReportError);
}

// Parentheses and unary minus are tried separately because each can nest without the other. With
// 5000 levels a parser that recursed without a limit could exhaust the stack, which would end the
// process instead of raising an error that can be caught.
TEST(ReportExpr, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(5000, '(');
  EXPECT_THROW(Expr::Parse(deep + "1", 1), ETemplateError);
  std::string minus(5000, '-');
  EXPECT_THROW(Expr::Parse(minus + "1", 1), ETemplateError);
}

}  // namespace
}  // namespace tb::report
