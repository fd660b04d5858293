// lumen-scene: the screen saver, its tools and the headless renderer.
#include <cstring>
#include <iostream>
#include <string>

#include "document/document_source.h"
#include "scene/scene_document.h"
#include "shell/builtin_resources.h"
#include "shell/class_catalog.h"
#include "shell/doc_tool.h"
#include "shell/play_summary.h"
#include "shell/render_job.h"

namespace {

constexpr const char* kUsage =
    "Usage: lumen-scene [--document FILE]\n"
    "       lumen-scene render [--document FILE] [--seconds S] [--fps N] [--size WxH] --out DIR\n"
    "                          [--picture-position stretch|fit|fill] [--seed N]\n"
    "       lumen-scene doc dump FILE [--extract DIR] [-o OUT.json]\n"
    "       lumen-scene doc compose FILE.json -o OUT\n"
    "       lumen-scene --help | --version\n";

lumen::ByteBlock DefaultDocument() {
  auto bytes = lumen::FindBuiltInResource(lumen::kDocumentResourceId);
  if (!bytes) throw lumen::LoadError("the built-in scene is missing");
  return lumen::ByteBlock(nullptr, bytes->data(), bytes->size());
}

}  // namespace

int main(int argc, char** argv) {
  lumen::RegisterProgramLibraries();
  if (argc >= 2 && std::strcmp(argv[1], "doc") == 0) return lumen::RunDocTool(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
    try {
      return lumen::RunRenderJob(argc - 1, argv + 1, DefaultDocument());
    } catch (const lumen::LoadError& e) {
      std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
      return 1;
    }
  }

  std::string documentPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "lumen-scene " << LUMEN_VERSION << '\n';
      return 0;
    }
    if (arg == "--document" && i + 1 < argc) {
      documentPath = argv[++i];
      continue;
    }
    std::cerr << "lumen-scene: unknown argument \"" << arg << "\"\n" << kUsage;
    return 2;
  }

  try {
    lumen::RegisterAllClasses();
    lumen::ByteBlock bytes = documentPath.empty() ? DefaultDocument() : lumen::LoadDocumentBytes(documentPath);
    lumen::SceneDocument document = lumen::LoadSceneDocument(bytes);
    // The player is not built yet: say what would play.
    std::cout << "Would play:\n";
    lumen::PrintPlaySummary(document, std::cout);
    return 0;
  } catch (const lumen::LoadError& e) {
    std::cerr << "lumen-scene: " << e.what() << " (error 0x" << std::hex << e.Code() << ": " << e.Detail()
              << ")\n";
    return 1;
  }
}
