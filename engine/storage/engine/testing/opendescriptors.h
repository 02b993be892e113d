// Test support: how many descriptors this process has open (for tests that hunt leaks of kept
// or forgotten file handles), and how many read calls it made (for tests of what is read again).
// Included by *_test.cpp files only.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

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

// Read system calls this process made so far (preads included); -1 when the system cannot tell.
inline long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

}  // namespace tb::enginetest
