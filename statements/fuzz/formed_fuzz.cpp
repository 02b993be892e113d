// libFuzzer target over the user-written financial-statement format: the input is a format text,
// checked by the format check against a small chart and turned into statement rows by the
// generator over amounts held in memory. Any text must be checked and generated without a crash,
// a leak or an exception other than the generator's refusal of a statement date (never raised
// here: the date lies in the fiscal months).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "statements/finstmtgen.h"
#include "statements/formedrules.h"

namespace {

class TFuzzAmounts : public tb::statements::TAmountSource {
 public:
  tb::Currency Ledger(const std::string& from, const std::string& to, tb::TDateTime, tb::TDateTime) override {
    return tb::Currency::FromInt(static_cast<int64_t>(from.size() + to.size()));
  }
  tb::Currency Chart(const std::string&, const std::string&, const std::vector<std::string>& columns) override {
    return tb::Currency::FromInt(static_cast<int64_t>(columns.size()));
  }
  bool Account(const std::string& code, std::string& name) override {
    name = "Account " + code;
    return !code.empty() && code[0] >= '0' && code[0] <= '9';
  }
  tb::Currency Stock(const std::string& column) override { return tb::Currency::FromInt(static_cast<int64_t>(column.size())); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tb::statements::TCheckChart chart;
  chart.Expected = {"01000", "01050", "05000"};
  chart.Glcodes = {"01000", "01050", "05000", "INPTAX"};
  const auto checked = tb::statements::CheckFormatText(text, chart);
  (void)tb::statements::CheckFormatText(checked.Text, chart);
  TFuzzAmounts amounts;
  tb::statements::TPageGroups pages;
  const tb::statements::TStatementDates dates{tb::EncodeDate(2024, 6, 30), tb::EncodeDate(2024, 1, 1), 1, 2024};
  (void)tb::statements::GenerateStatement(text, amounts, dates, pages);
  return 0;
}
