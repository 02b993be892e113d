// The template file's syntax: a small line-oriented text, read into a tree of statements and
// written back deterministically.
//
//   #tallobremo-report 1                       first line, always: the format and its version
//   # a comment line                           kept, attached to the statement that follows
//   report units=mm passes=2 main=pDbOPR       keyword, then attributes
//   font default family='Liberation Sans' size=9
//   group doc key=pDbOPR.invno newpage=yes     keywords of NamedKeywords take a name first
//     header height=62 reprint=yes             blocks (BlockKeywords) run to their "end"
//       text x=0 y=0 w=120 h=6 bold value=pDbprefer.coname   # a trailing comment is kept too
//     end
//   end
//
// Attribute forms: key=bare (no blank, '#', quote or brace), key='quoted' ('' is a quote),
// key={braced} (braces nest; quoted text inside may hold any brace), and a bare flag (bold).
// A statement is one line. On disk the text is UTF-8; in memory it is Windows-1252.
//
// The writer puts the header line, then each statement indented two blanks per block level,
// its attributes in the order read, each in the form it was read in (a bare value that no
// longer can be bare is quoted), comments where they were and blank lines kept. So a file the
// writer produced reads back to the same tree and writes again byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tb::report {

inline constexpr std::string_view kTemplateMagic = "#tallobremo-report";
inline constexpr int kTemplateVersion = 1;

enum class AttrForm { Flag, Bare, Quoted, Braced };

struct Attr {
  std::string Key;
  std::string Value;  // empty for a flag
  AttrForm Form = AttrForm::Bare;
  bool operator==(const Attr&) const = default;
};

struct Statement {
  std::string Keyword;
  std::string Name;                   // NamedKeywords only
  std::vector<Attr> Attrs;
  std::vector<Statement> Children;    // BlockKeywords only
  std::vector<std::string> Comments;  // lines before it (without indentation; "" = blank line)
  std::string Trailing;               // comment after it on its line, with the blanks before '#'
  std::vector<std::string> EndComments;  // a block's lines before its "end"
  std::string EndTrailing;               // comment on a block's "end" line
  int Line = 0;                          // 1-based line of the keyword
  bool operator==(const Statement& other) const;

  // The attribute of that key (case-insensitive), null when absent.
  const Attr* Find(std::string_view key) const;
};

struct TemplateDoc {
  std::vector<Statement> Statements;
  std::vector<std::string> EndComments;  // lines after the last statement
  bool operator==(const TemplateDoc&) const = default;
};

// Reads the file's text (UTF-8). Raises ETemplateError with the line on any syntax fault.
TemplateDoc ParseTemplateText(std::string_view utf8);
// The file's text (UTF-8), as described above.
std::string WriteTemplateText(const TemplateDoc& doc);

// Keywords that open a block closed by "end", and those that take a name before attributes.
bool IsBlockKeyword(std::string_view keyword);
bool IsNamedKeyword(std::string_view keyword);

}  // namespace tb::report
