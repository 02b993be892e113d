// rtmgen <catalogue.tsv> <output directory>: writes the list templates of the catalogue.
#include <fstream>
#include <iostream>
#include <sstream>

#include "reports/rtmgen.h"

int main(int argc, char** argv) {
  // Wrong usage exits with 2, a run that fails with 1.
  if (argc != 3) {
    std::cerr << "usage: rtmgen <catalogue.tsv> <output directory>\n";
    return 2;
  }
  try {
    // Binary mode here and on output passes line ends through unchanged.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    for (const auto& [name, body] : tb::GenerateListTemplates(text.str())) {
      const std::string path = std::string(argv[2]) + "/" + name;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << body;
      // A file that could not be opened leaves the stream failed and the write does nothing, so
      // this test covers that case too.
      if (!out) throw std::runtime_error("cannot write " + path);
    }
  } catch (const std::exception& e) {
    std::cerr << "rtmgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
