#include "ledger/gltypedetrules.h"

#include <array>
#include <charconv>

namespace tb::ledger {

namespace {

constexpr std::array<TCodeText, 5> kSourceDocuments = {{
    {"PC", "Petty Cash Voucher"},
    {"PV", "Payment Voucher"},
    {"JV", "Journal Voucher"},
    {"RT", "Receipt"},
    {"OT", "Others"},
}};

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::span<const TCodeText> SourceDocuments() { return kSourceDocuments; }

int32_t ProposeTypeNumber(const std::vector<std::string>& usedNumbers) {
  std::array<bool, 10> used{};
  for (const std::string& n : usedNumbers) {
    const std::string_view t = TrimView(n);
    if (t.size() == 1 && t[0] >= '1' && t[0] <= '9') used[static_cast<size_t>(t[0] - '0')] = true;
  }
  for (int32_t n = 1; n <= 9; ++n)
    if (!used[static_cast<size_t>(n)]) return n;
  return 0;
}

int32_t TypeNumberOfText(std::string_view text) {
  text = TrimView(text);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 1;
  return value;
}

std::string TypeNumberMessage(int32_t number, bool adding, const std::vector<int32_t>& found,
                              int32_t editedRecord) {
  if (number < 1 || number > 9) return SDuplicateNumber;
  return UniqueAmong(adding, found, editedRecord) ? "" : SDuplicateNumber;
}

std::string TypeDescMessage(std::string_view desc, bool adding, const std::vector<int32_t>& found,
                            int32_t editedRecord) {
  if (TrimView(desc).empty()) return SGlTypeFieldBlank;
  return UniqueAmong(adding, found, editedRecord) ? "" : SDuplicateDescription;
}

std::string TypeShortCodeMessage(std::string_view shortcode, bool adding,
                                 const std::vector<int32_t>& found, int32_t editedRecord) {
  if (TrimView(shortcode).empty()) return SGlTypeFieldBlank;
  return UniqueAmong(adding, found, editedRecord) ? "" : SDuplicateCode;
}

}  // namespace tb::ledger
