// Names of the remote request codes, for the server's log records and the remote client's trace.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tb {

// The REQUEST_... identifier of a remote request code; an empty text for a code without one.
std::string GetRequestName(int32_t code);

// One named request code.
struct TRequestName {
  int32_t Code;
  const char* Name;
};

// Every named code, ascending by code.
std::span<const TRequestName> RequestNames();

}  // namespace tb
