// TLocaleStringList: a sorted list of texts ordered by the engine's locale comparison ignoring
// case; the full-text index keeps its stop words and word lists in it.
//
// The list is always sorted and ignores duplicates: Add of a text that compares equal to an
// item returns that item's index and adds nothing. Every search is a binary search that gives
// the FIRST item comparing equal, or the index where the text would be inserted.
// A list is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class TLocaleStringList {
public:
  TLocaleStringList() = default;  // empty, locale 0

  // The locale of every comparison (0: bytes of the Windows-1252 upper-case forms). Changing it
  // re-sorts the items, so that the searches stay correct.
  void SetLocaleID(uint32_t localeId);
  uint32_t GetLocaleID() const { return localeId_; }

  // The locale comparison of two texts ignoring case: -1, 0 or 1.
  int CompareItems(std::string_view a, std::string_view b) const;

  // Index of the new item, or of the item already comparing equal.
  int Add(std::string_view text);
  // True with the index of the first equal item, or false with the insertion index.
  bool Find(std::string_view text, int& index) const;
  // Index of the equal item, -1 when none.
  int IndexOf(std::string_view text) const;
  // As Find, but an item ending in "*" equals every text that starts with the item's other
  // characters (ignoring case). A text shorter than that prefix is compared with the prefix
  // whole: smaller when it begins the prefix ("ab" against "abc*"), in its usual place otherwise.
  bool FindPattern(std::string_view text, int& index) const;
  // Binary search from lowerIndex to the end comparing only the first n characters of item and
  // text (ignoring case): true with the first matching index, or false with the insertion
  // index, both returned through lowerIndex.
  bool FindPartial(std::string_view text, int& lowerIndex, int n) const;
  // Re-sorts the items with CompareItems (stable; equal items keep their order).
  void Sort();

  void Delete(int index);
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  const std::string& operator[](int index) const { return items_.at(size_t(index)); }
  const std::vector<std::string>& Items() const { return items_; }

private:
  // Binary search with a comparison of (item, text); lower-bound semantics.
  template <class Compare>
  bool Search(int low, std::string_view text, int& index, Compare compare) const;

  uint32_t localeId_ = 0;
  std::vector<std::string> items_;  // sorted by CompareItems
};

// False when exactly one list is absent; true when both are absent, or when both hold the same
// number of items and every pair at the same index is equal under the locale ignoring case.
bool SameLocaleStringLists(uint32_t localeId, const std::vector<std::string>* a,
                           const std::vector<std::string>* b);

}  // namespace tb
