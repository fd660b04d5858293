// lumen-scene: the screen saver, its tools and the headless renderer.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_source.h"
#include "scene/scene_document.h"
#include "builtin/builtin_resources.h"
#include "platform/memory_policy.h"
#include "platform/mesh.h"
#include "catalog/class_catalog.h"
#include "shell/tools/doc_tool.h"
#include "shell/saver/configuration.h"
#include "shell/tools/render_job.h"
#include "shell/saver/saver_app.h"
#include "shell/saver/picture_folder_choice.h"
#include "shell/saver/saver_mode.h"
#include "shell/settings/settings_store.h"
#include "shell/settings/user_settings.h"

namespace {

// Printed after the usage text for help only; a usage error prints the usage text without it.
constexpr const char* kTools =
    "Tools:\n"
    "  lumen-scene render [--document FILE] [--seconds S] [--fps N] [--size WxH] --out DIR\n"
    "                          [--picture-position stretch|fit|fill] [--seed N]\n"
    "                          [--png-compression 0-9] [--video FILE.webm|FILE.mp4]\n"
    "                          [--pictures DIR [--seconds-per-picture S] [--fade-seconds S] [--zoom PERCENT]\n"
    "                           [--pan-speed F] [--shuffle] [--living] [--music FILE|DIR]]\n"
    "  lumen-scene doc dump FILE [--extract DIR] [-o OUT.json]\n"
    "  lumen-scene doc compose FILE.json -o OUT\n"
    "  lumen-scene doc new --pictures DIR -o OUT [--seconds-per-picture S] [--fade-seconds S] [--zoom PERCENT]\n"
    "                      [--pan-speed F] [--shuffle [--seed N]] [--music FILE|DIR]\n";

// Throws LoadError when the resource is not there. Both callers sit inside a try block that
// reports it and returns 1.
lumen::ByteBlock DefaultDocument() {
  auto bytes = lumen::FindBuiltInResource(lumen::kDocumentResourceId);
  if (!bytes) throw lumen::LoadError("the built-in scene is missing");
  return lumen::ByteBlock(nullptr, bytes->data(), bytes->size());
}

}  // namespace

int main(int argc, char** argv) {
  // Setup runs ahead of every branch, so the document tool, the renderer and the saver all start
  // with the same classes registered.
  lumen::TuneHeap();
  lumen::RegisterProgramLibraries();
  lumen::RegisterAllClasses();
  // Shifting the arguments by one puts the job's name where the program name was: "lumen-scene doc
  // dump FILE" arrives as three arguments starting with "doc".
  if (argc >= 2 && std::strcmp(argv[1], "doc") == 0) return lumen::RunDocTool(argc - 1, argv + 1, lumen::LivingFamilies);
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
    // Forked now, while the program is small and has one thread: scenes' meshes are read through it.
    lumen::StartMeshReader();
    try {
      return lumen::RunRenderJob(argc - 1, argv + 1, DefaultDocument());
    } catch (const lumen::LoadError& e) {
      std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
      return 1;
    }
  }

  std::vector<std::string_view> args(argv + 1, argv + argc);
  // An unset variable is passed on as nothing, but a set and empty one as an empty string, so the
  // parser can tell them apart.
  const char* xscreensaverWindow = std::getenv("XSCREENSAVER_WINDOW");
  const lumen::LaunchRequest request = lumen::ParseLaunchArguments(
      args, xscreensaverWindow ? std::optional<std::string_view>(xscreensaverWindow) : std::nullopt);
  // Only RunSaver leaves this switch; every other action prints its text and ends the program. A
  // usage error gives 2, while an unavailable password change counts as done and gives 0.
  switch (request.action) {
    case lumen::LaunchAction::ShowHelp:
      std::cout << lumen::UsageText() << kTools;
      return 0;
    case lumen::LaunchAction::ShowVersion:
      std::cout << "lumen-scene " << LUMEN_VERSION << '\n';
      return 0;
    case lumen::LaunchAction::PasswordChangeUnavailable:
      std::cerr << "lumen-scene: " << request.message << '\n';
      return 0;
    case lumen::LaunchAction::UsageError:
      std::cerr << "lumen-scene: " << request.message << "\n" << lumen::UsageText();
      return 2;
    case lumen::LaunchAction::RunSaver:
      break;
  }
  for (const std::string& notice : request.notices) std::cerr << "lumen-scene: " << notice << '\n';

  try {
    lumen::SettingsStore settings = lumen::SettingsStore::ForCurrentUser();
    // The three modes that play a scene go on below. The others end here, before the mesh reader
    // is started.
    switch (request.mode) {
      case lumen::SaverMode::Information:
      case lumen::SaverMode::NoAction:
      case lumen::SaverMode::ChangePassword:
        return 0;
      case lumen::SaverMode::Configuration:
        return lumen::ShowConfiguration(settings);
      case lumen::SaverMode::Preview:
      case lumen::SaverMode::FullScreen:
      case lumen::SaverMode::Test:
        break;
    }
    // Forked now, while the program is small and has one thread: scenes' meshes are read through it.
    lumen::StartMeshReader();
    lumen::SaverRun run;
    run.mode = request.mode;
    run.previewWindow = request.window;
    // A preview stays without music unless the request names a daemon window.
    run.music = request.mode == lumen::SaverMode::FullScreen || request.mode == lumen::SaverMode::Test ||
                request.daemonWindow;
    run.picturePosition = request.picturePosition;
    run.volume = request.volume;
    run.mute = request.mute;
    // Just the last part of the path: "/shows/sea.scene" gives "sea.scene", and an empty path
    // gives an empty name.
    run.documentName = std::filesystem::path(request.documentPath).filename().string();
    const char* home = std::getenv("HOME");
    // Unlike the parser call above, an empty variable counts here as not run by XScreenSaver.
    const bool runByXScreenSaver = xscreensaverWindow && *xscreensaverWindow;
    // The choice weighs the command line's folder, the stored one, who started the program and the
    // home directory. An empty HOME is treated like an unset one.
    const auto folder =
        lumen::ChoosePictureFolder(request.pictures.folder, lumen::ReadPicturesFolder(settings), runByXScreenSaver,
                                   home && *home ? std::optional<std::filesystem::path>(home) : std::nullopt);
    // Without a folder run.pictures keeps its default. The document is loaded below in either
    // case.
    if (folder) run.pictures = lumen::MakePictureShowSource(*folder, request.pictures, request.seed, std::cerr);
    if (request.documentPath.empty()) {
      // Outside the inner try, so a missing built-in scene ends the program, while a bad file
      // given by the user does not.
      run.document = DefaultDocument();
    } else {
      // A LoadError here is kept as text in the run and the saver still starts. Other exceptions
      // go to the outer handlers.
      try {
        run.document = lumen::LoadDocumentBytes(request.documentPath);
      } catch (const lumen::LoadError& e) {
        // The units fail to load it and show the error panel with this reason.
        run.documentProblem = e.Detail();
      }
    }
    // Text that does not start with a number gives 0; when the variable is unset the default hold
    // time stays.
    if (const char* hold = std::getenv("LUMEN_SPLASH_HOLD_MS")) run.splashHoldMs = static_cast<uint32_t>(std::atoi(hold));
    return lumen::RunSaverLoop(run, settings);
  } catch (const lumen::LoadError& e) {
    // LoadError has its own handler because it carries a code and a detail. The code is printed in
    // hexadecimal, so 255 shows as 0xff.
    std::cerr << "lumen-scene: " << e.what() << " (error 0x" << std::hex << e.Code() << ": " << e.Detail()
              << ")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "lumen-scene: " << e.what() << '\n';
    return 1;
  }
}
