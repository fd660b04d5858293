// Build-time composer of the built-in scene: `lumen-doc-compose FILE.json -o OUT`.
#include <vector>

#include "catalog/class_catalog.h"
#include "shell/tools/doc_tool.h"

int main(int argc, char** argv) {
  lumen::RegisterAllClasses();
  // Same arguments as `lumen-scene doc compose`.
  std::vector<char*> args{argv[0], const_cast<char*>("compose")};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  return lumen::RunDocTool(static_cast<int>(args.size()), args.data());
}
