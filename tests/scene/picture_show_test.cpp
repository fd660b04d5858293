#include "scene/picture_show.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/device_core.h"
#include "platform/png_io.h"
#include "scene/picture_folder.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

Image Solid(uint32_t width, uint32_t height, uint32_t argb) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = D3DFMT_A8R8G8B8;
  for (uint32_t i = 0; i < width * height; ++i)
    for (int shift : {0, 8, 16, 24}) image.pixels.push_back(uint8_t(argb >> shift));
  return image;
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

void WriteWebp(const fs::path& file, const Image& image) {
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeLosslessBGRA(image.pixels.data(), int(image.width), int(image.height),
                                             int(image.width * 4), &out);
  WriteBytes(file, std::vector<uint8_t>(out, out + size));
  WebPFree(out);
}

// A PNG whose chunks are whole but whose header claims 30000 × 30000 pixels.
std::vector<uint8_t> HugePngHeader() {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                            0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 2, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return b;
}

fs::path FreshFolder(const std::string& name) {
  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "picture_show" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

class PictureShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context_ = EglContext::Create(&error);
    ASSERT_TRUE(context_) << error;
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    device_ = Device::Create(context_, pp, &error);
    ASSERT_TRUE(device_) << error;
    scene_.device = device_.get();
  }

  // Still pictures: no camera, so a frame shows the picture's colour.
  static PictureShowTimings StillTimings(float show, float fade) {
    PictureShowTimings timings;
    timings.showSeconds = show;
    timings.fadeSeconds = fade;
    timings.zoom = 1.0f;
    timings.panSpeed = 0.0f;
    return timings;
  }

  // The pixel at the centre of a frame of the show, or at (x, y).
  uint32_t CentrePixel(PictureShow& show, std::optional<std::pair<uint32_t, uint32_t>> at = std::nullopt) {
    if (device_->BeginScene() == D3D_OK) show.Render(scene_);
    device_->EndScene();
    const Image frame = device_->ReadSurface(*device_->GetBackBuffer());
    const auto [x, y] = at.value_or(std::pair{frame.width / 2, frame.height / 2});
    const uint8_t* p = &frame.pixels[(size_t(y) * frame.width + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  std::shared_ptr<GraphicsContext> context_;
  std::unique_ptr<Device> device_;
  SceneContext scene_;
};

TEST_F(PictureShowTest, PlaysTheReadablePicturesInOrderAndNamesEachUnreadableOneOnce) {
  const fs::path dir = FreshFolder("mixed");
  ASSERT_TRUE(WritePng((dir / "01_red.png").string(), Solid(40, 30, 0xFFFF0000)));
  WriteBytes(dir / "02_broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  ASSERT_TRUE(WritePng((dir / "03_green.PNG").string(), Solid(12, 40, 0xFF00FF00)));  // portrait
  WriteBytes(dir / "05_huge.png", HugePngHeader());
  WriteWebp(dir / "sub" / "04_blue.webp", Solid(80, 20, 0xFF0000FF));  // wide
  WriteBytes(dir / "notes.txt", {'h', 'i'});

  std::ostringstream errors;
  const auto files = ListPictureFiles(dir, std::nullopt, errors);
  ASSERT_EQ(files.size(), 5u);  // the text file is not a picture
  std::vector<std::string> decoded;
  const PictureFileDecoder screen = ScreenPictureDecoder(64, 48, 1.0f);
  PictureFileDecoder recording = [&](const fs::path& file) {
    decoded.push_back(file.filename().string());  // the show waits, so no other thread is inside
    return screen(file);
  };
  PictureShow show(files, StillTimings(2.0f, 0.5f), errors);
  show.SetWaitForPictures(true);
  show.Start(scene_, kFill, recording);

  struct Expect {
    float time;
    const char* shown;
    uint32_t centre;
  } timeline[] = {
      {1.5f, "01_red.png", 0xFFFF0000},
      {4.5f, "03_green.PNG", 0xFF00FF00},
      {7.5f, "04_blue.webp", 0xFF0000FF},
      {10.5f, "01_red.png", 0xFFFF0000},  // round again, the unreadable ones left out
      {13.5f, "03_green.PNG", 0xFF00FF00},
  };
  std::vector<std::string> shown;
  for (int frame = 0; frame <= 140; ++frame) {
    const float t = static_cast<float>(frame) * 0.1f;
    show.Advance(scene_, t);
    if (auto current = show.CurrentPicture()) {
      const std::string name = files[*current].filename().string();
      if (shown.empty() || shown.back() != name) shown.push_back(name);
    }
    for (const Expect& e : timeline) {
      if (std::abs(t - e.time) < 0.05f) {
        SCOPED_TRACE(e.time);
        ASSERT_TRUE(show.CurrentPicture());
        EXPECT_EQ(files[*show.CurrentPicture()].filename(), e.shown);
        EXPECT_EQ(show.OverlayAlpha(), 0);
        EXPECT_EQ(CentrePixel(show), e.centre);
        // Filled to the corners with the next picture (of another shape) already loaded.
        EXPECT_TRUE(show.NextPicture());
        EXPECT_EQ(CentrePixel(show, std::pair{1u, 1u}), e.centre);
        EXPECT_EQ(CentrePixel(show, std::pair{62u, 46u}), e.centre);
      }
    }
    if (std::abs(t - 1.0f) < 0.05f) {
      // While the first picture shows, only the one after it has been decoded (or tried).
      EXPECT_EQ(decoded, (std::vector<std::string>{"01_red.png", "02_broken.jpg", "03_green.PNG"}));
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"01_red.png", "03_green.PNG", "04_blue.webp", "01_red.png",
                                             "03_green.PNG"}));
  const std::string report = errors.str();
  for (const char* name : {"02_broken.jpg", "05_huge.png"}) {
    const size_t first = report.find(name);
    EXPECT_NE(first, std::string::npos) << report;
    EXPECT_EQ(report.find(name, first + 1), std::string::npos) << name << " named twice:\n" << report;
  }
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
}

// A picture of the size of the one that left the screen is drawn from that
// picture's texture, refilled: no texture is deleted while pictures of one
// size follow each other, and every picture still shows its own colours
// (the texture refilled while another picture is on screen included).
TEST_F(PictureShowTest, PicturesOfOneSizeRefillTheTextureOfThePictureBefore) {
  const fs::path dir = FreshFolder("one_size");
  const std::pair<const char*, uint32_t> pictures[] = {
      {"01.png", 0xFFFF0000}, {"02.png", 0xFF00FF00}, {"03.png", 0xFF0000FF}, {"04.png", 0xFFFFFF00}};
  for (const auto& [name, colour] : pictures) {
    // The last one has another size: it needs a texture of its own.
    const bool other = colour == 0xFFFFFF00;
    ASSERT_TRUE(WritePng((dir / name).string(), Solid(other ? 20 : 40, 30, colour)));
  }
  std::ostringstream errors;
  PictureShow show(ListPictureFiles(dir, std::nullopt, errors), StillTimings(2.0f, 0.5f), errors);
  show.SetWaitForPictures(true);
  show.Start(scene_, kFill);
  const GlObjects& objects = device_->core()->objects;
  uint64_t deletedAtFirst = 0;
  for (int frame = 0; frame <= 110; ++frame) {
    const float t = static_cast<float>(frame) * 0.1f;
    show.Advance(scene_, t);
    const int plateau = frame % 30 == 15 ? frame / 30 : -1;  // 1.5 s into each picture's 3 s
    if (plateau < 0) continue;
    SCOPED_TRACE(t);
    ASSERT_TRUE(show.CurrentPicture());
    EXPECT_EQ(*show.CurrentPicture(), size_t(plateau));
    EXPECT_EQ(CentrePixel(show), pictures[plateau].second);
    if (plateau == 0) deletedAtFirst = objects.DeletedCount(GlKind::Texture);
    // Each picture is taken while the one before it shows: the third went
    // into the first one's texture; the fourth, of another size, could not
    // take the second one's.
    if (plateau == 1) {
      EXPECT_EQ(objects.DeletedCount(GlKind::Texture), deletedAtFirst);
    }
    if (plateau == 2) {
      EXPECT_GT(objects.DeletedCount(GlKind::Texture), deletedAtFirst);
    }
  }
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// A decoder that stops inside each file until the test lets it through.
class GatedDecoder {
 public:
  PictureFileDecoder Decoder() {
    return [this](const fs::path& file) -> std::optional<DecodedPicture> {
      std::unique_lock lock(mutex_);
      inside_.insert(file.string());
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_.contains(file.string()); });
      inside_.erase(file.string());
      DecodedPicture picture;
      picture.image = Solid(8, 6, file.string() == "a" ? 0xFFFF0000 : 0xFF0000FF);
      picture.sourceWidth = 8;
      picture.sourceHeight = 6;
      return picture;
    };
  }
  void Open(const std::string& file) {
    std::lock_guard lock(mutex_);
    open_.insert(file);
    changed_.notify_all();
  }
  void AwaitInside(const std::string& file) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inside_.contains(file); });
  }
  bool Inside(const std::string& file) {
    std::lock_guard lock(mutex_);
    return inside_.contains(file);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> open_, inside_;
};

TEST_F(PictureShowTest, FramesGoOnWhileADecodeIsStuckAndTheCurrentPictureHolds) {
  GatedDecoder gate;
  std::ostringstream errors;
  const PictureShowTimings timings = StillTimings(3.0f, 1.0f);
  PictureShow show({"a", "b"}, timings, errors);
  show.Start(scene_, kFill, gate.Decoder());

  // The first picture is still decoding: the frames are black, and they come.
  gate.AwaitInside("a");
  for (float t = 0; t < 1.0f; t += 0.25f) {
    show.Advance(scene_, t);
    EXPECT_FALSE(show.CurrentPicture());
    EXPECT_EQ(CentrePixel(show), 0xFF000000u);
  }
  gate.Open("a");
  show.SetWaitForPictures(true);  // only to pick "a" up at a known frame
  show.Advance(scene_, 1.0f);
  show.SetWaitForPictures(false);
  ASSERT_EQ(show.CurrentPicture(), 0u);

  // "b" decodes from now on and does not finish: "a" fades in, shows, and
  // holds past its time instead of fading out, on every frame.
  gate.AwaitInside("b");
  const float holdEnd = 1.0f + timings.fadeSeconds + timings.showSeconds + timings.HoldLimit();
  for (float t = 2.5f; t < holdEnd - 0.1f; t += 0.5f) {
    show.Advance(scene_, t);
    SCOPED_TRACE(t);
    EXPECT_EQ(show.CurrentPicture(), 0u);
    EXPECT_EQ(show.OverlayAlpha(), 0);
    EXPECT_EQ(CentrePixel(show), 0xFFFF0000u);
  }
  EXPECT_TRUE(gate.Inside("b"));  // every one of those frames ran with the decode in flight

  // Past the hold limit the picture fades to black and the screen stays black.
  show.Advance(scene_, holdEnd + 0.5f);
  EXPECT_GT(show.OverlayAlpha(), 100);
  show.Advance(scene_, holdEnd + 1.5f);
  EXPECT_FALSE(show.CurrentPicture());
  EXPECT_EQ(CentrePixel(show), 0xFF000000u);

  // When "b" arrives it fades in.
  gate.Open("b");
  show.SetWaitForPictures(true);
  show.Advance(scene_, holdEnd + 2.0f);
  ASSERT_EQ(show.CurrentPicture(), 1u);
  EXPECT_EQ(show.OverlayAlpha(), 255);
  show.Advance(scene_, holdEnd + 3.5f);
  EXPECT_EQ(CentrePixel(show), 0xFF0000FFu);
}

TEST_F(PictureShowTest, ALonePictureStaysWithoutFading) {
  const fs::path dir = FreshFolder("alone");
  ASSERT_TRUE(WritePng((dir / "only.png").string(), Solid(16, 12, 0xFF00FF00)));
  std::ostringstream errors;
  PictureShow show(ListPictureFiles(dir, std::nullopt, errors), StillTimings(1.0f, 0.5f), errors);
  show.SetWaitForPictures(true);
  show.Start(scene_, kFit);
  for (float t = 0; t < 30.0f; t += 0.5f) show.Advance(scene_, t);
  EXPECT_EQ(show.CurrentPicture(), 0u);
  EXPECT_EQ(show.OverlayAlpha(), 0);
  EXPECT_EQ(CentrePixel(show), 0xFF00FF00u);
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

TEST(PictureFolder, ShuffleDependsOnTheSeedOnly) {
  const fs::path dir = FreshFolder("shuffle");
  for (int i = 0; i < 12; ++i) WriteBytes(dir / ("p" + std::to_string(100 + i) + ".jpg"), {0});
  std::ostringstream errors;
  const auto sorted = ListPictureFiles(dir, std::nullopt, errors).Paths();
  ASSERT_EQ(sorted.size(), 12u);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  const auto first = ListPictureFiles(dir, 7, errors).Paths();
  EXPECT_EQ(first, ListPictureFiles(dir, 7, errors).Paths());
  EXPECT_NE(first, sorted);
  EXPECT_NE(first, ListPictureFiles(dir, 8, errors).Paths());
  EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), sorted.begin()));
  EXPECT_TRUE(errors.str().empty());
}

// What the walk lists: pictures at any depth, by extension in any case and
// through links to files; not other files, hidden names without an
// extension, a folder named like a picture, nor what a link to a folder
// leads to (a link back up would never end). A folder given with a trailing
// slash lists the same paths.
TEST(PictureFolder, ListsPicturesAndLinkedPicturesButDoesNotWalkLinkedFolders) {
  const fs::path dir = FreshFolder("walk");
  const fs::path elsewhere = FreshFolder("walk-elsewhere");
  WriteBytes(dir / "a.jpg", {0});
  WriteBytes(dir / "b.JPEG", {0});
  WriteBytes(dir / ".jpg", {0});
  WriteBytes(dir / "notes.txt", {0});
  WriteBytes(dir / "deep" / "er" / "c.webp", {0});
  fs::create_directories(dir / "folder.png");
  WriteBytes(dir / "folder.png" / "d.bmp", {0});
  WriteBytes(elsewhere / "linked.png", {0});
  WriteBytes(elsewhere / "inside" / "e.jpg", {0});
  fs::create_symlink(elsewhere / "linked.png", dir / "link.png");
  fs::create_symlink(elsewhere / "inside", dir / "linked-folder");
  fs::create_symlink(dir, dir / "deep" / "back-up");
  fs::create_symlink(elsewhere / "missing.jpg", dir / "dangling.jpg");

  std::ostringstream errors;
  const std::vector<fs::path> expected = {dir / "a.jpg", dir / "b.JPEG", dir / "deep" / "er" / "c.webp",
                                          dir / "folder.png" / "d.bmp", dir / "link.png"};
  EXPECT_EQ(ListPictureFiles(dir, std::nullopt, errors).Paths(), expected);
  const auto slashed = ListPictureFiles(dir.string() + "/", std::nullopt, errors);
  ASSERT_EQ(slashed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(slashed[i].lexically_normal(), expected[i]);
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

TEST(PictureFolder, AMissingFolderIsNamed) {
  std::ostringstream errors;
  EXPECT_TRUE(ListPictureFiles(FreshFolder("gone") / "nothing", std::nullopt, errors).empty());
  EXPECT_NE(errors.str().find("nothing"), std::string::npos);
}

}  // namespace
}  // namespace lumen
