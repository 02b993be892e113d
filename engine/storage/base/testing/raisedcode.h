// Test helper: the engine error code a call raises.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/storage/base/engerror.h"

namespace tb::testing_support {

// The code of the ETabraEngineError `fn` raises; 0 when it raises none.
inline uint16_t RaisedCode(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ETabraEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace tb::testing_support
