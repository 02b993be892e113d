// libFuzzer target over the template reader: the syntax tree, the checked model and the
// expressions in it.
//
// Every input must end as a template or an ETemplateError; any other exception, a crash, a leak
// or an out-of-bounds read is a finding. A template that reads must write back to a text that
// reads to the same tree and writes again byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/report/reporterror.h"
#include "platform/report/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tb::report::Template t;
  try {
    t = tb::report::Template::FromText(text);
  } catch (const tb::report::ETemplateError&) {
    return 0;
  }
  std::string once = t.ToText();
  tb::report::Template again = tb::report::Template::FromText(once);
  if (!(again.Doc == t.Doc) || again.ToText() != once) std::abort();
  return 0;
}
