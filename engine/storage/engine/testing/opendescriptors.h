// Test support: how many descriptors this process has open (for tests that hunt leaks of kept
// or forgotten file handles). Included by *_test.cpp files only.
#pragma once

#include <dirent.h>

namespace tb::enginetest {

// Entries of /proc/self/fd (with "." and "..": compare counts, never absolute values).
inline int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

}  // namespace tb::enginetest
