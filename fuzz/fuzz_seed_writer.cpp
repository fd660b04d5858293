// fuzz_seed_writer DIR: writes every document fixture into DIR.
#include <fstream>
#include <iostream>

#include "scene/document_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seed_writer DIR\n";
    return 2;
  }
  for (const auto& fixture : lumen::fixtures::AllFixtures()) {
    std::ofstream out(std::string(argv[1]) + "/" + fixture.name + ".qvd", std::ios::binary);
    out.write(reinterpret_cast<const char*>(fixture.bytes.data()), static_cast<std::streamsize>(fixture.bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
