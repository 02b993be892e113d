// Build step: makes the code tables the program ships, in the program directory, from the CSV
// files of company/data.
//   mkcodetables <program directory> <csv folder>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/schema/codetables.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkcodetables <program directory> <csv folder>\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    tb::company::BuildCodeTables(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkcodetables: %s\n", e.what());
    return 1;
  }
  return 0;
}
