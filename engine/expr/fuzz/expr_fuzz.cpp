// libFuzzer target over the expression scanner and grammar.
//
// The first input byte chooses the parse options (low six bits) and SQL or filter mode (bit 7);
// the rest is the text. Every outcome must be a tree or an engine error: any other exception, a
// crash, a leak or an out-of-bounds read is a finding. A parsed tree is also copied, its root
// streamed and read back, and everything freed.
//
// Build (clang, not part of the normal build): compile this file and the engine/expr sources
// with -fsanitize=fuzzer,address and link the engine/storage, platform/rtl and platform/os
// libraries built with -fsanitize=fuzzer-no-link,address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr/expparser.h"
#include "engine/expr/exptree.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace {

void RegisterCustomFunctions() {
  static bool done = false;
  if (done) return;
  done = true;
  tb::TCustomFunctionDef twice;
  twice.Name = "TWICE";
  twice.ResultType = 6;
  twice.ParamCount = 2;
  tb::TCustomFunctionDef none;
  none.Name = "NOARGS";
  none.ResultType = 1;
  tb::GetDataEngine().CustomFunctions = {twice, none};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterCustomFunctions();
  if (size == 0) return 0;
  const uint8_t options = data[0] & 0x3F;
  const bool sql = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  tb::TExpressionParser parser(nullptr);
  parser.ParseErrorCode = sql ? 11949 : 10051;
  parser.ContextText = sql ? "SQL statement" : "filter expression";
  parser.TableName = sql ? "" : "fuzz";
  try {
    parser.SetText(text);
    parser.NextToken();
    tb::TExpTreePtr tree = parser.ParseExpression(options);
    tb::TExpTreePtr copy = tb::CopyExpressionTree(tree.get());
    std::vector<uint8_t> stream;
    const uint32_t end = tree->WriteToStream(stream, 0);
    tb::TExpToken back;
    back.ReadFromStream(stream.data(), stream.size(), 0);
    back.TableName = tree->TableName;  // the record does not carry the qualifier
    if (end != tree->StreamSize() || !back.SameNode(*tree)) __builtin_trap();
    // What the statement layer does next: more expressions or a data type name.
    while (parser.TokenKind != tb::TK_END) {
      tb::TExpTreePtr node(new tb::TExpToken);
      if (!parser.ParseDataType(*node, options, true)) parser.NextToken();
    }
  } catch (const tb::ETabraEngineError&) {
  }
  return 0;
}
