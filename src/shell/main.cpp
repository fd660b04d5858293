// lumen-scene: the screen saver, its tools and the headless renderer.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "document/document_source.h"
#include "scene/scene_document.h"
#include "shell/builtin_resources.h"
#include "shell/class_catalog.h"
#include "shell/doc_tool.h"
#include "shell/play_summary.h"
#include "shell/render_job.h"
#include "shell/settings_store.h"
#include "shell/user_settings.h"
#include "shell/window_player.h"

namespace {

// Goes to standard output with exit code 0 for --help, and to standard error with exit code 2
// after an unknown argument.
constexpr const char* kUsage =
    "Usage: lumen-scene [--document FILE]\n"
    "       lumen-scene render [--document FILE] [--seconds S] [--fps N] [--size WxH] --out DIR\n"
    "                          [--picture-position stretch|fit|fill] [--seed N]\n"
    "       lumen-scene doc dump FILE [--extract DIR] [-o OUT.json]\n"
    "       lumen-scene doc compose FILE.json -o OUT\n"
    "       lumen-scene --help | --version\n";

// Throws when the resource is absent, so it is called inside try blocks that catch LoadError.
lumen::ByteBlock DefaultDocument() {
  auto bytes = lumen::FindBuiltInResource(lumen::kDocumentResourceId);
  if (!bytes) throw lumen::LoadError("the built-in scene is missing");
  return lumen::ByteBlock(nullptr, bytes->data(), bytes->size());
}

}  // namespace

int main(int argc, char** argv) {
  lumen::RegisterProgramLibraries();
  // The tools are recognised only as the first argument. Passing argc - 1 and argv + 1 makes the
  // tool's name its own argv[0], as in a program started directly.
  if (argc >= 2 && std::strcmp(argv[1], "doc") == 0) return lumen::RunDocTool(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
    try {
      // The built-in scene is fetched before the tool reads its arguments, so it must be present
      // even if a --document is named.
      return lumen::RunRenderJob(argc - 1, argv + 1, DefaultDocument());
    } catch (const lumen::LoadError& e) {
      std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
      return 1;
    }
  }

  std::string documentPath;
  // Arguments take effect in order: --help or --version ends the program as soon as it is reached,
  // and a repeated --document replaces the earlier one.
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
    // A --document at the very end has no file after it, fails this test and is reported below as
    // an unknown argument.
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
    // This parsed document serves the summary; playing and rendering both receive the raw bytes. A
    // file that cannot be loaded throws here, before "Playing:" is printed.
    lumen::SceneDocument document = lumen::LoadSceneDocument(bytes);
    std::cout << "Playing:\n";
    lumen::PrintPlaySummary(document, std::cout);
    // The user's picture position and sound levels, as the saver uses them.
    const lumen::SettingsStore settings = lumen::SettingsStore::ForCurrentUser();
    const int position = static_cast<int>(lumen::PicturePosition(settings));
    const lumen::SoundSettings sound = lumen::ReadSoundSettings(settings);
    // One variable being set is enough to choose the window, and the player's result becomes the
    // exit code.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
      return lumen::PlayInWindow(bytes, 1280, 720, position, {sound.volume, sound.mute});
    // No display: render a short preview instead.
    lumen::RenderOptions options;
    // Twelve seconds at 5 frames a second asks for about 60 frames, at half the width and height
    // of a 1920x1080 screen.
    options.seconds = 12;
    options.fps = 5;
    options.width = 960;
    options.height = 540;
    options.out = "lumen-preview";
    options.picturePosition = position;
    const int frames = lumen::RenderScene(options, bytes);  // no options.document: plays `bytes`
    std::cout << "No display: rendered " << frames << " frames and an animated preview to "
              << std::filesystem::absolute(options.out / "preview.webp").string() << '\n';
    return 0;
  } catch (const lumen::LoadError& e) {
    std::cerr << "lumen-scene: " << e.what() << " (error 0x" << std::hex << e.Code() << ": " << e.Detail()
              << ")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "lumen-scene: " << e.what() << '\n';
    return 1;
  }
}
