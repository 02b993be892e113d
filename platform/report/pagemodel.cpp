/*
 * Interns fonts by linear search, so equal specs share one index and earlier indexes stay put.
 */
#include "platform/report/pagemodel.h"

namespace tb::report {

int PageSet::FontIndex(const FontSpec& font) {
  for (size_t i = 0; i < Fonts.size(); ++i)
    if (Fonts[i] == font) return static_cast<int>(i);
  Fonts.push_back(font);
  return static_cast<int>(Fonts.size()) - 1;
}

}  // namespace tb::report
