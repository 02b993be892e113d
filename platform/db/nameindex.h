// The names of a list of definitions or fields to their items, compared as SameText compares
// (ASCII letters without regard to case), so that finding a name costs one hash look-up
// instead of a comparison with every earlier name: a wide table's open adds hundreds of names,
// each checked against the list for a duplicate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/strutils.h"

namespace tb {

struct TTextNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const noexcept {
    uint64_t h = 1469598103934665603ull;
    for (const char c : name) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - ('a' - 'A'));
      h = (h ^ u) * 1099511628211ull;
    }
    return static_cast<size_t>(h);
  }
};

struct TTextNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

// One entry per name (the list keeps names unique; an empty name is never indexed).
template <class T>
class TNameIndex {
 public:
  T* Find(std::string_view name) const {
    const auto it = map_.find(name);
    return it == map_.end() ? nullptr : it->second;
  }
  // Keeps the entry a name already has.
  void Add(std::string_view name, T* item) {
    if (!name.empty()) map_.emplace(std::string(name), item);
  }
  // Only when `item` is the name's entry.
  void Remove(std::string_view name, const T* item) {
    const auto it = map_.find(name);
    if (it != map_.end() && it->second == item) map_.erase(it);
  }
  void Clear() { map_.clear(); }

 private:
  std::unordered_map<std::string, T*, TTextNameHash, TTextNameEqual> map_;
};

}  // namespace tb
