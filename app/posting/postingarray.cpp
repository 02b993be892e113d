/*
 * Reads posting arrays by position: a primitive checks the length once with CheckPostingArray,
 * then takes each element through the reader for its type.
 */
#include "app/posting/postingarray.h"

#include <stdexcept>

namespace tb {

void CheckPostingArray(const TPostingArray& values, size_t needed, const char* routine) {
  // Only a short array is refused; extra values at the end pass.
  if (values.size() < needed) {
    throw std::invalid_argument(std::string(routine) + ": the posting array needs " +
                                std::to_string(needed) + " values, got " +
                                std::to_string(values.size()));
  }
}

int32_t PostingInt(const TPostingArray& values, size_t i) { return values.at(i).AsInteger(); }
std::string PostingText(const TPostingArray& values, size_t i) { return values.at(i).AsString(); }
Currency PostingMoney(const TPostingArray& values, size_t i) { return values.at(i).AsCurrency(); }
TDateTime PostingDate(const TPostingArray& values, size_t i) { return values.at(i).AsDateTime(); }
bool PostingBool(const TPostingArray& values, size_t i) { return values.at(i).AsBoolean(); }

bool InNameList(const std::string& key, const std::string& list) {
  // Wrapping both sides stops part matches: "INV" is not found in "WCINV", since "_INV_" does not
  // occur in "_WCINV_".
  return ("_" + list + "_").find("_" + key + "_") != std::string::npos;
}

}  // namespace tb
