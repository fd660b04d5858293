#include "shell/tools/render_job.h"

#include <CLI/CLI.hpp>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "document/document_source.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/png_io.h"
#include "platform/surface_ops.h"
#include "shell/app/options.h"
#include "shell/saver/picture_folder_choice.h"
#include "shell/saver/scene_unit.h"

namespace lumen {
namespace {

// Collects frames into an animated WebP.
class WebpAnimation {
 public:
  WebpAnimation(uint32_t width, uint32_t height) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    encoder_ = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
    WebPConfigInit(&config_);
    config_.quality = 75;
  }
  ~WebpAnimation() { WebPAnimEncoderDelete(encoder_); }
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  bool Add(const Image& frame, int timestampMs) {
    WebPPicture picture;
    if (!encoder_ || !WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = static_cast<int>(frame.width);
    picture.height = static_cast<int>(frame.height);
    // A8R8G8B8 pixels are B, G, R, A bytes.
    bool ok = WebPPictureImportBGRA(&picture, frame.pixels.data(), static_cast<int>(frame.width * 4)) &&
              WebPAnimEncoderAdd(encoder_, &picture, timestampMs, &config_);
    WebPPictureFree(&picture);
    return ok;
  }

  bool Write(const std::filesystem::path& path, int endMs) {
    WebPData data;
    WebPDataInit(&data);
    bool ok = encoder_ && WebPAnimEncoderAdd(encoder_, nullptr, endMs, nullptr) &&
              WebPAnimEncoderAssemble(encoder_, &data);
    if (ok) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data.bytes), static_cast<std::streamsize>(data.size));
      ok = static_cast<bool>(out);
    }
    WebPDataClear(&data);
    return ok;
  }

 private:
  WebPAnimEncoder* encoder_ = nullptr;
  WebPConfig config_;
};

void DrawProgress(int done, int total) {
  constexpr int kWidth = 30;
  const int filled = total ? done * kWidth / total : kWidth;
  std::fprintf(stderr, "\r[%.*s%*s] %d/%d frames", filled, "##############################",
               kWidth - filled, "", done, total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

int RenderScene(const RenderOptions& options, const ByteBlock& builtInScene) {
  if (options.seed) CrtSrand(*options.seed);
  std::filesystem::create_directories(options.out);

  std::string error;
  std::shared_ptr<GraphicsContext> context = EglContext::Create(&error);
  if (!context) throw std::runtime_error("no headless OpenGL context: " + error);
  D3DPRESENT_PARAMETERS parameters;
  parameters.BackBufferWidth = options.width;
  parameters.BackBufferHeight = options.height;
  std::unique_ptr<Device> device = Device::Create(context, parameters, &error);
  if (!device) throw std::runtime_error("no graphics device: " + error);

  SceneUnit unit(device.get());
  if (options.pictures) {
    unit.LoadPictureShow(*options.pictures, options.picturePosition, {}, false, true);
  } else {
    const ByteBlock bytes = options.document ? LoadDocumentBytes(*options.document) : builtInScene;
    unit.LoadScene(bytes, options.picturePosition);
  }

  const int frames = std::max(1, static_cast<int>(std::lround(options.seconds * options.fps)));
  const uint32_t previewWidth = std::min(options.previewWidth, options.width);
  const uint32_t previewHeight =
      std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(options.height) * previewWidth / options.width)));
  WebpAnimation preview(previewWidth, previewHeight);
  const bool tty = options.progress && isatty(STDERR_FILENO);
  for (int i = 0; i < frames; ++i) {
    const float time = static_cast<float>(i) / options.fps;
    unit.SceneFrame(time);
    Image frame = device->ReadSurface(*device->GetBackBuffer());
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", i);
    if (!WritePng((options.out / name).string(), frame, &error))
      throw std::runtime_error("cannot write " + (options.out / name).string() + ": " + error);
    Image small = ResampleImage(frame, previewWidth, previewHeight, D3DX_FILTER_TRIANGLE);
    if (!preview.Add(small, static_cast<int>(std::lround(time * 1000))))
      throw std::runtime_error("cannot encode the preview");
    if (tty) DrawProgress(i + 1, frames);
  }
  if (!preview.Write(options.out / "preview.webp", static_cast<int>(std::lround(frames * 1000 / options.fps))))
    throw std::runtime_error("cannot write " + (options.out / "preview.webp").string());
  return frames;
}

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
  PictureFolderOptions pictures;
  AddPictureFolderOptions(app, pictures);
  if (auto status = ParseJobArguments(app, argc, argv)) return *status;
  if (out.empty()) {
    std::cerr << "lumen-scene render: --out DIR is required\n";
    return kExitUsage;
  }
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
  if (*seedOption) options.seed = seed;
  options.out = out;
  if (!pictures.folder.empty()) {
    if (!document.empty()) {
      std::cerr << "lumen-scene render: --pictures and --document cannot be combined\n";
      return kExitUsage;
    }
    options.pictures = MakePictureShowSource(pictures.folder, pictures, options.seed, std::cerr);
  }
  try {
    int frames = RenderScene(options, builtInScene);
    std::cout << "Wrote " << frames << (frames == 1 ? " frame" : " frames") << " and preview.webp to "
              << options.out.string() << '\n';
    return 0;
  } catch (const LoadError& e) {
    std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "lumen-scene: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace lumen
