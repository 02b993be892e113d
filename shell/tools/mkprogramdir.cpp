// Build tool: gives the program directory the company list tables ("colist", "cosele") it needs
// next to the code tables, empty, when it lacks them. An existing list is never touched.
//
//   mkprogramdir <program directory>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/schema/companytables.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkprogramdir <program directory>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path program = argv[1];
  try {
    fs::create_directories(program);
    if (fs::exists(program / "colist.dat") && fs::exists(program / "cosele.dat")) return 0;
    // The tables are made by the company creation routine in a scratch folder; the two the
    // program directory keeps are moved over, each data file last.
    const fs::path scratch = program / ".mkprogramdir";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    tb::company::CreateMissingTables(scratch.string());
    for (const char* table : {"colist", "cosele"}) {
      if (fs::exists(program / (std::string(table) + ".dat"))) continue;
      for (const char* ext : {".idx", ".blb", ".dat"}) {
        const fs::path from = scratch / (std::string(table) + ext);
        if (fs::exists(from)) fs::rename(from, program / from.filename());
      }
    }
    fs::remove_all(scratch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkprogramdir: %s\n", e.what());
    return 1;
  }
  return 0;
}
