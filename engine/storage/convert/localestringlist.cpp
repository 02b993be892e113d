/*
 * Keeps texts in a vector ordered by a case-insensitive locale comparison and answers lookups by
 * binary search. Find, FindPattern and FindPartial share one search template and differ in the
 * comparison they pass to it. Add inserts at the index a failed Find leaves, which keeps the order
 * the next search depends on, and a change of locale sorts again for the same reason. The list
 * comparison at the end works on plain vectors and needs no order.
 */
#include "engine/storage/convert/localestringlist.h"

#include <algorithm>
#include <stdexcept>

#include "platform/os/ostext.h"

namespace tb {

namespace {

// The locale comparison ignoring case of two whole texts (copies, so both are NUL-terminated).
int CompareIgnoringCase(uint32_t localeId, std::string_view a, std::string_view b) {
  const std::string left(a), right(b);
  return LocaleCompareStr(localeId, left.c_str(), right.c_str(), true, 0);
}

}  // namespace

void TLocaleStringList::SetLocaleID(uint32_t localeId) {
  if (localeId == localeId_) return;
  localeId_ = localeId;
  // The sort drops nothing, so texts that differed under the old locale may now stand side by side
  // as equals.
  Sort();
}

int TLocaleStringList::CompareItems(std::string_view a, std::string_view b) const {
  return CompareIgnoringCase(localeId_, a, b);
}

// Narrows the range so that items from the start up to low compare below the text and items after
// high compare equal or above; compare must therefore never fall along the list. With abc, abd, b
// and the two-character text ac, low goes from 0 to 2, high drops to 1, and the result is false
// with index 2.
template <class Compare>
bool TLocaleStringList::Search(int low, std::string_view text, int& index, Compare compare) const {
  int high = Count() - 1;
  if (low < 0) low = 0;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int c = compare(items_[size_t(middle)], text);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) found = true;  // keep looking to the left for the first equal item
    }
  }
  index = low;
  return found;
}

bool TLocaleStringList::Find(std::string_view text, int& index) const {
  return Search(0, text, index, [this](const std::string& item, std::string_view t) {
    return CompareItems(item, t);
  });
}

int TLocaleStringList::IndexOf(std::string_view text) const {
  int index;
  return Find(text, index) ? index : -1;
}

int TLocaleStringList::Add(std::string_view text) {
  int index;
  if (Find(text, index)) return index;
  items_.insert(items_.begin() + index, std::string(text));
  return index;
}

bool TLocaleStringList::FindPattern(std::string_view text, int& index) const {
  return Search(0, text, index, [this](const std::string& item, std::string_view t) {
    if (item.empty() || item.back() != '*') return CompareItems(item, t);
    // The prefix against the text's first characters; a text shorter than the prefix is
    // compared whole, so it is smaller when it begins the prefix and keeps its place otherwise.
    const size_t prefix = item.size() - 1;
    return CompareItems(std::string_view(item).substr(0, prefix), t.substr(0, prefix));
  });
}

bool TLocaleStringList::FindPartial(std::string_view text, int& lowerIndex, int n) const {
  const size_t count = n < 0 ? 0 : size_t(n);
  // Search takes its start by value, so lowerIndex can serve as both start and result.
  return Search(lowerIndex, text, lowerIndex,
                [this, count](const std::string& item, std::string_view t) {
                  return CompareItems(std::string_view(item).substr(0, count), t.substr(0, count));
                });
}

void TLocaleStringList::Sort() {
  std::stable_sort(
      items_.begin(), items_.end(),
      [this](const std::string& a, const std::string& b) { return CompareItems(a, b) < 0; });
}

void TLocaleStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TLocaleStringList::Delete");
  items_.erase(items_.begin() + index);
}

bool SameLocaleStringLists(uint32_t localeId, const std::vector<std::string>* a,
                           const std::vector<std::string>* b) {
  // At least one pointer is null here, so they are equal just when both are.
  if (a == nullptr || b == nullptr) return a == b;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (CompareIgnoringCase(localeId, (*a)[i], (*b)[i]) != 0) return false;
  return true;
}

}  // namespace tb
