/*
 * Parses the arguments of a render run, draws a scene document or a picture folder off screen
 * frame by frame, and hands each read-back frame to a FrameWriter. Scene time comes from the frame
 * number; the steady clock serves just the progress line. RunRenderJob checks the arguments first,
 * then calls RenderScene and turns its exceptions into messages and an exit code. RenderScene
 * builds context, device and scene unit in that order, since each needs the one before, and takes
 * them down in reverse before it waits for the output stage.
 */
#include "shell/tools/render_job.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "builtin/builtin_resources.h"
#include "document/document_source.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/png_io.h"
#include "platform/picture_decode.h"
#include "platform/resource_prefetch.h"
#include "shell/tools/frame_writer.h"
#include "shell/tools/video_writer.h"
#include "platform/surface_ops.h"
#include "shell/app/options.h"
#include "shell/saver/picture_folder_choice.h"
#include "shell/saver/scene_unit.h"

namespace lumen {
namespace {

void DrawProgress(int done, int total, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Clears what a longer line before it left behind.
  std::fprintf(stderr, "\r%s\033[K", ProgressLine(done, total, seconds).c_str());
  // Until the count is full the cursor stays on this line, so that the next call overwrites it.
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The common pack's pictures and meshes (.x files, "xof " first), read
// ahead: documents' objects ask for most of them as they are made.
std::unique_ptr<ResourcePrefetch> PrefetchCommonPack() {
  constexpr std::string_view kMeshMagic = "xof ";
  std::vector<std::span<const uint8_t>> pictures, meshes;
  for (uint32_t id : FindCommonResourceIds()) {
    const auto bytes = FindCommonResource(id);
    if (!bytes) continue;
    // Entries are sorted by their content, not their id; one that is neither a picture nor a mesh
    // is left out. The length test keeps std::equal from reading past the end of a resource
    // shorter than the magic.
    if (DetectPictureFormat(*bytes) != PictureFileFormat::Unknown)
      pictures.push_back(*bytes);
    else if (bytes->size() >= kMeshMagic.size() && std::equal(kMeshMagic.begin(), kMeshMagic.end(), bytes->begin()))
      meshes.push_back(*bytes);
  }
  return std::make_unique<ResourcePrefetch>(std::move(pictures), kMaxDecodedSide, std::move(meshes));
}

}  // namespace

int RenderScene(const RenderOptions& options, const ByteBlock& builtInScene) {
  // Seeded before the scene loads, so that numbers drawn from this generator during loading follow
  // the seed too.
  if (options.seed) CrtSrand(*options.seed);
  std::filesystem::create_directories(options.out);

  // Making the context is mostly the renderer's libraries loading, on this
  // thread: the pack is read meanwhile on the other cores. (A document
  // carries its own copies of what it changed; those are read as before.)
  std::unique_ptr<ResourcePrefetch> prefetch = options.pictures ? nullptr : PrefetchCommonPack();
  std::string error;
  std::shared_ptr<GraphicsContext> context = EglContext::Create(&error);
  if (!context) throw std::runtime_error("no headless OpenGL context: " + error);
  D3DPRESENT_PARAMETERS parameters;
  parameters.BackBufferWidth = options.width;
  parameters.BackBufferHeight = options.height;
  std::unique_ptr<Device> device = Device::Create(context, parameters, &error);
  if (!device) throw std::runtime_error("no graphics device: " + error);

  auto unit = std::make_unique<SceneUnit>(device.get());
  if (options.pictures) {
    unit->LoadPictureShow(*options.pictures, options.picturePosition, {}, false, true);
  } else {
    const ByteBlock bytes = options.document ? LoadDocumentBytes(*options.document) : builtInScene;
    // The prefetch is lent for the load alone: the pointer is cleared again before
    // prefetch.reset() below frees what it points to. If LoadScene throws, the unit, declared
    // later, is still destroyed before the prefetch.
    unit->SetPrefetch(prefetch.get());
    unit->LoadScene(bytes, options.picturePosition, {}, true, true);
    unit->SetPrefetch(nullptr);
  }
  // What the scene did not ask for goes now.
  prefetch.reset();

  // Rounded to whole frames and at least one: 10 s at 10 frames a second gives 100, while 0.04 s
  // gives 0.4, which rounds to 0 and is raised to 1.
  const int frames = std::max(1, static_cast<int>(std::lround(options.seconds * options.fps)));
  // The preview is never wider than the frames, and its height keeps their proportions: 1280x720
  // gives 480x270. A 16384x1 frame would round to height 0, which FrameWriter takes as "no
  // preview", hence the minimum of 1 below.
  const uint32_t previewWidth = std::min(options.previewWidth, options.width);
  const uint32_t previewHeight =
      std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(options.height) * previewWidth / options.width)));
  FrameWriter::Settings output;
  output.out = options.out;
  output.compression = options.pngCompression;
  output.previewWidth = previewWidth;
  output.previewHeight = previewHeight;
  if (options.video) output.video = *options.video;
  output.fps = options.fps;
  // Threads run from here on. If a later step throws, the writer's destructor drops the queued
  // frames and joins them.
  FrameWriter writer(output);
  const bool tty = options.progress && isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  // No count equals -1, so the progress line is drawn after the first frame even when no PNG is
  // finished yet.
  int shown = -1;
  for (int i = 0; i < frames; ++i) {
    // Computed from the index instead of adding up a step, so rounding errors do not pile up:
    // frame 25 at 10 frames a second is at 2.5 s.
    const float time = static_cast<float>(i) / options.fps;
    unit->SceneFrame(time);
    // Blocks while the output stage is full, and throws its first failure, which ends the loop
    // early. The timestamp is in whole milliseconds: frame 1 at 30 frames a second gets 33.
    writer.Add(i, static_cast<int>(std::lround(time * 1000)), device->ReadSurface(*device->GetBackBuffer()));
    if (tty && writer.Written() != shown) DrawProgress(shown = writer.Written(), frames, start);
  }
  // Every frame is read back: the scene, the device and the context are
  // taken down while the last PNG files compress, not after.
  unit.reset();
  // The device goes after the unit that was given its raw pointer, and before this function's hold
  // on the context it was created from.
  device.reset();
  context.reset();
  // The end comes from the frame count, not from options.seconds, so the last frame is shown as
  // long as the others: 100 frames at 10 a second end at 10000 ms, the last one starting at 9900.
  // The longest run the options allow, 864000 frames, gives 864000000 in the product, which fits
  // an int.
  writer.Finish(static_cast<int>(std::lround(frames * 1000 / options.fps)));
  if (tty) DrawProgress(frames, frames, start);
  return frames;
}

// Returns 0 on success, kExitUsage for arguments refused here, and 1 when FFmpeg's libraries
// cannot be opened or the render fails.
int RunRenderJob(int argc, char** argv, const ByteBlock& builtInScene) {
  CLI::App app{"Render a scene document headless: PNG frames and an animated WebP preview", "lumen-scene render"};
  RenderOptions options;
  std::string document, size = "1280x720", out;
  uint32_t seed = 0;
  app.add_option("--document", document, "A scene document or a program holding one (default: the built-in scene)");
  app.add_option("--seconds", options.seconds, "Length of the clip in seconds")->check(FinitePositiveUpTo(3600));
  app.add_option("--fps", options.fps, "Frames per second")->check(FinitePositiveUpTo(240));
  app.add_option("--size", size, "Frame size WxH");
  // Checked after parsing, so an unknown option is named before a missing --out.
  app.add_option("--out", out, "Folder for frame_NNNNN.png and preview.webp (required)");
  AddPicturePositionOption(app, options.picturePosition);
  auto* seedOption = app.add_option("--seed", seed, "Seed of the random generator");
  app.add_option("--png-compression", options.pngCompression,
                 "zlib level of the PNG frames, 0 to 9: higher makes smaller files, slower")
      ->check(CLI::Range(0, 9));
  std::string video;
  app.add_option("--video", video, "Also encode the frames as a clip: FILE.webm (VP8) or FILE.mp4 (H.264)");
  PictureFolderOptions pictures;
  AddPictureFolderOptions(app, pictures);
  if (auto status = ParseJobArguments(app, argc, argv)) return *status;
  if (out.empty()) {
    std::cerr << "lumen-scene render: --out DIR is required\n";
    return kExitUsage;
  }
  // Exactly two conversions must succeed. In "1280x720p" the "p" lands in tail and makes three,
  // and "1280" alone makes one; both are refused.
  unsigned w = 0, h = 0;
  char tail = 0;
  // At most five digits each, so no value wraps around on the way in.
  if (size.size() > 11 || std::sscanf(size.c_str(), "%5ux%5u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 ||
      w > 16384 || h > 16384) {
    std::cerr << "lumen-scene render: --size must be WxH with each side from 1 to 16384, e.g. 1920x1080\n";
    return kExitUsage;
  }
  options.width = w;
  options.height = h;
  if (!document.empty()) options.document = document;
  // Tests whether the option was given, not its value, so --seed 0 counts as a seed.
  if (*seedOption) options.seed = seed;
  options.out = out;
  if (!video.empty()) {
    if (!VideoWriter::CanWrite(video)) {
      // CanWrite is also false when the libraries do not open. That is a matter of the machine and
      // not of the arguments, so it gets its own message and exit code 1.
      if (const std::string why = VideoWriter::Unavailable(); !why.empty()) {
        std::cerr << "lumen-scene render: --video needs FFmpeg's libraries (Debian packages libavformat59, "
                     "libavcodec59, libswscale6): "
                  << why << '\n';
        return 1;
      }
      std::cerr << "lumen-scene render: --video needs a file name ending in .webm, .mp4 or .mkv\n";
      return kExitUsage;
    }
    options.video = video;
  }
  if (!pictures.folder.empty()) {
    if (!document.empty()) {
      std::cerr << "lumen-scene render: --pictures and --document cannot be combined\n";
      return kExitUsage;
    }
    // Takes the seed from options, so this has to come after the seed is stored there.
    options.pictures = MakePictureShowSource(pictures.folder, pictures, options.seed, std::cerr);
  }
  try {
    int frames = RenderScene(options, builtInScene);
    std::cout << "Wrote " << frames << (frames == 1 ? " frame" : " frames") << " and preview.webp to "
              << options.out.string() << '\n';
    if (options.video) std::cout << "Wrote the clip " << options.video->string() << '\n';
    return 0;
  } catch (const LoadError& e) {
    // Caught apart from the other exceptions for the sake of Detail(), which the general handler
    // cannot print.
    std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "lumen-scene: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace lumen
