// A filter of a cursor: an expression or a callback that decides which records the cursor shows,
// with the set of record numbers that pass it.
#pragma once

namespace tb {

class TFilter {
public:
  virtual ~TFilter() = default;
};

}  // namespace tb
