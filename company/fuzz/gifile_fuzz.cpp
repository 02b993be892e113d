// libFuzzer target over the general-insurance data file reader: any bytes must be read without a
// crash, a leak or an exception; a reading either takes every row or says where it stopped.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "company/gifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tb::TGiFile file = tb::ReadGiData(std::string_view(reinterpret_cast<const char*>(data), size));
  if (file.Rows.size() > size) __builtin_trap();  // every row takes bytes of the file
  return 0;
}
