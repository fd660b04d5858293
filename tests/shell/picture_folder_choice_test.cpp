/*
 * Checks which picture folder a run shows, how the launch options are read, and how a folder
 * becomes a live show or a saved document. The tests work on real files: TempHome lays out a fresh
 * folder under the test output directory, and the functions under test get that path as the home
 * folder or the picture folder. The choice tests give the command line, the settings and
 * ~/.xscreensaver in turn. The later tests list pictures and music, and the last one writes a
 * document and loads it again to compare what was stored.
 */
#include "shell/saver/picture_folder_choice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "shell/saver/saver_mode.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

// A home folder of the test's own with the given ~/.xscreensaver text (none when null).
fs::path TempHome(const std::string& name, const char* xscreensaver) {
  const fs::path home = fs::path(LUMEN_TEST_OUTPUT_DIR) / "picture_folder_choice" / name;
  // Leftovers of an earlier run go first, so a test sees just the files it writes. It also means
  // two tests must not share a name: the second call would delete the first one's files.
  fs::remove_all(home);
  fs::create_directories(home);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the code under test opens it. An empty string would still create a file; only null
  // leaves it out.
  if (xscreensaver) std::ofstream(home / ".xscreensaver") << xscreensaver;
  return home;
}

TEST(XScreenSaverImageDirectory, ReadsTheResourceAsXScreenSaverWritesIt) {
  struct Case {
    const char* name;
    const char* file;
    std::optional<std::string> expect;  // "~" stands for the home folder
  } cases[] = {
      {"tab", "timeout:\t0:10:00\nimageDirectory:\t/srv/photos\ngrabDesktopImages:\tFalse\n", "/srv/photos"},
      {"tilde", "imageDirectory:  ~/Pictures/Holiday  \n", "~/Pictures/Holiday"},
      {"bare_tilde", "imageDirectory: ~\n", "~"},
      {"continued", "imageDirectory:\t/srv/\\\nphotos\n", "/srv/photos"},
      {"empty", "imageDirectory:\t\n", std::nullopt},
      {"comment", "#imageDirectory:\t/srv/photos\n! imageDirectory: /x\n", std::nullopt},
      {"other_name", "imageDirectoryX:\t/srv/photos\n", std::nullopt},
      {"no_file", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = TempHome(c.name, c.file);
    const auto folder = XScreenSaverImageDirectory(home);
    if (!c.expect) {
      // The streamed message is evaluated only when the check fails, that is, when there is a
      // folder to dereference.
      EXPECT_FALSE(folder) << *folder;
      continue;
    }
    ASSERT_TRUE(folder);
    std::string expect = *c.expect;
    // Taking "~/" off leaves a relative path: "~/Pictures/Holiday" gives home /
    // "Pictures/Holiday". With the slash kept, the right side would be absolute and would replace
    // the home folder in the join.
    if (expect == "~") EXPECT_EQ(*folder, home);
    else if (expect.starts_with("~/")) EXPECT_EQ(*folder, home / expect.substr(2));
    else EXPECT_EQ(*folder, fs::path(expect));
  }
}

TEST(XScreenSaverImageDirectory, AFifoInPlaceOfTheFileIsNotWaitedOn) {
  const fs::path home = TempHome("fifo", nullptr);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((home / ".xscreensaver").c_str(), 0600), 0);
  EXPECT_FALSE(XScreenSaverImageDirectory(home));
}

TEST(ChoosePictureFolder, CommandLineThenSettingsThenXScreenSaversFolder) {
  const fs::path home = TempHome("rule", "imageDirectory:\t~/Photos\n");
  // What "~/Photos" in the file should expand to. Neither this folder nor /cli and /settings is
  // created by the test.
  const fs::path xss = home / "Photos";
  struct Case {
    const char* name;
    std::string commandLine, settings;
    // The first row offers all three sources at once and each later row takes one away, so the
    // order of precedence shows. The last two rows differ only in this flag.
    bool runByXScreenSaver;
    std::optional<fs::path> expect;
  } cases[] = {
      {"command line wins", "/cli", "/settings", true, fs::path("/cli")},
      {"then the settings", "", "/settings", true, fs::path("/settings")},
      {"no folder asked, run by XScreenSaver", "", "", true, xss},
      {"no folder asked, run otherwise: the document", "", "", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChoosePictureFolder(c.commandLine, c.settings, c.runByXScreenSaver, home), c.expect);
  }
  EXPECT_EQ(ChoosePictureFolder("", "", true, std::nullopt), std::nullopt);  // no home
  // Here the file exists but has no imageDirectory line, which must give the same answer as having
  // no home.
  EXPECT_EQ(ChoosePictureFolder("", "", true, TempHome("unset", "timeout: 1\n")), std::nullopt);
}

TEST(PictureFolderOptions, SaverCommandLineReadsTheShowAndRefusesBadTimings) {
  const std::vector<std::string_view> args = {"/t",          "--pictures", "/p", "--seconds-per-picture", "4",
                                              "--fade-seconds", "0",     "--zoom", "30", "--pan-speed", "2",
                                              "--shuffle",   "--seed",     "9",  "--music", "/m.mp3", "--living"};
  const LaunchRequest request = ParseLaunchArguments(args, std::nullopt);
  ASSERT_EQ(request.action, LaunchAction::RunSaver) << request.message;
  EXPECT_EQ(request.mode, SaverMode::Test);
  EXPECT_EQ(request.pictures.folder, "/p");
  EXPECT_FLOAT_EQ(request.pictures.timings.showSeconds, 4.0f);
  // Zero is a valid fade, while the -1 below is refused.
  EXPECT_FLOAT_EQ(request.pictures.timings.fadeSeconds, 0.0f);
  // The option is a percentage added to full size: 30 becomes 1 + 30 / 100 = 1.3.
  EXPECT_FLOAT_EQ(request.pictures.timings.zoom, 1.3f);
  EXPECT_FLOAT_EQ(request.pictures.timings.panSpeed, 2.0f);
  EXPECT_TRUE(request.pictures.shuffle);
  EXPECT_TRUE(request.pictures.living);
  const std::vector<std::string_view> plain = {"/t", "--pictures", "/p"};
  EXPECT_FALSE(ParseLaunchArguments(plain, std::nullopt).pictures.living);
  EXPECT_EQ(request.seed, 9u);
  EXPECT_EQ(request.pictures.music, "/m.mp3");

  // "nan" and "inf" are texts that common number parsers accept, and NaN compares false with any
  // bound, so a simple range test can let it through. Each list has five entries, which the
  // failure message relies on when it prints the option at 3 and its value at 4.
  for (std::vector<std::string_view> bad : {
           std::vector<std::string_view>{"/t", "--pictures", "/p", "--seconds-per-picture", "nan"},
           std::vector<std::string_view>{"/t", "--pictures", "/p", "--fade-seconds", "-1"},
           std::vector<std::string_view>{"/t", "--pictures", "/p", "--zoom", "inf"},
           std::vector<std::string_view>{"/t", "--pictures", "/p", "--pan-speed", "11"},
       }) {
    EXPECT_EQ(ParseLaunchArguments(bad, std::nullopt).action, LaunchAction::UsageError) << bad[3] << " " << bad[4];
  }
}

TEST(MakePictureShowSource, ListsTheFolderAndTheMusicAndSaysWhenThereIsNone) {
  const fs::path dir = TempHome("source", nullptr);
  std::ofstream(dir / "b.jpg") << "x";
  // Created after b.jpg yet expected first below, so the list does not follow the order of
  // creation. The one-byte contents are no real pictures, so listing must not depend on decoding
  // them.
  std::ofstream(dir / "a.png") << "x";
  fs::create_directories(dir / "music");
  std::ofstream(dir / "music" / "song.mp3") << "x";
  std::ofstream(dir / "music" / "cover.jpg") << "x";
  PictureFolderOptions options;
  options.music = (dir / "music").string();
  options.timings.showSeconds = 3;
  std::ostringstream errors;
  auto source = MakePictureShowSource(dir, options, std::nullopt, errors);
  ASSERT_EQ(source->files.size(), 3u);  // music/cover.jpg is a picture under the folder too
  EXPECT_EQ(source->files[0].filename(), "a.png");
  // The music folder also holds cover.jpg, which must stay out of the music list.
  EXPECT_EQ(source->music, (std::vector<fs::path>{dir / "music" / "song.mp3"}));
  EXPECT_FLOAT_EQ(source->timings.showSeconds, 3.0f);
  EXPECT_FALSE(source->livingSeed) << "living pictures are off unless asked for";
  EXPECT_TRUE(errors.str().empty()) << errors.str();
  options.living = true;
  EXPECT_EQ(MakePictureShowSource(dir, options, 42, errors)->livingSeed, 42u) << "the run's seed picks the families";
  // With no seed given, living pictures still need one, so a value must be filled in; which one is
  // left open.
  EXPECT_TRUE(MakePictureShowSource(dir, options, std::nullopt, errors)->livingSeed);

  // A file where a folder is expected still gives a source, with an empty list, and the reason
  // goes to the error stream.
  auto none = MakePictureShowSource(dir / "music" / "song.mp3", PictureFolderOptions{}, std::nullopt, errors);
  EXPECT_TRUE(none->files.empty());
  EXPECT_NE(errors.str().find("song.mp3"), std::string::npos);
}

}  // namespace
}  // namespace lumen

// ---------------------------------------------------------------------------
// doc new --pictures: the same show as a document.

#include "catalog/class_catalog.h"
#include "platform/png_io.h"
#include "scene/scene_document.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

TEST(NewPictureDocument, WritesALoadableShowOfTheReadablePictures) {
  const fs::path dir = TempHome("doc_new", nullptr);
  Image red;
  red.width = 8;
  red.height = 6;
  red.format = D3DFMT_A8R8G8B8;
  // 8 * 6 * 4 = 192 bytes, four per pixel. The checks below use the picture's size, not its
  // colour.
  red.pixels.assign(8 * 6 * 4, 0xFF);
  ASSERT_TRUE(WritePng((dir / "a.png").string(), red));
  // The name gets this file listed as a picture; its contents make it fail when it is read.
  std::ofstream(dir / "b.jpg") << "not a picture";
  // A 1600 x 1000 photograph: a JPEG decodes at 1/8 of its size at the least.
  fs::copy_file(LUMEN_TEST_DATA_DIR "/../../resources/default/pictures/kite.jpg", dir / "c.jpg");
  std::ofstream(dir / "song.mp3") << "ID3 bytes";

  PictureFolderOptions options;
  options.timings.showSeconds = 4.4f;
  options.timings.fadeSeconds = 0.3f;  // a document has whole seconds: a fade asked for stays a fade
  options.timings.zoom = 1.25f;
  std::ostringstream errors;
  std::ostringstream dropped;
  // Listing messages go to a stream of their own, so the checks on errors see only what
  // NewPictureDocument reports.
  const auto files = ListPictureFiles(dir, std::nullopt, dropped).Paths();
  const auto bytes = NewPictureDocument(files, options, {dir / "song.mp3"}, errors);
  EXPECT_NE(errors.str().find("b.jpg"), std::string::npos);
  EXPECT_EQ(errors.str().find("c.jpg"), std::string::npos) << errors.str();

  RegisterAllClasses();
  SceneDocument document = LoadSceneDocument(ByteBlock::Copy(bytes));
  // Three pictures were listed and the unreadable b.jpg is left out. The count is asserted because
  // the slides are indexed below.
  ASSERT_EQ(document.root->slides.size(), 2u);
  for (const auto& slide : document.root->slides) {
    // The 4.4 seconds asked for become 4, and the 0.3 second fades become 1 rather than 0.
    EXPECT_EQ(slide->showTime.Value(), 4u);
    EXPECT_EQ(slide->fadeInTime.Value(), 1u);
    EXPECT_EQ(slide->fadeOutTime.Value(), 1u);
    ASSERT_TRUE(slide->layer);
    EXPECT_EQ(slide->layer->camera.cameraAnimation.Value(), 1);
    EXPECT_FLOAT_EQ(slide->layer->camera.zoom.ScaledValue(), 1.25f);
  }
  EXPECT_EQ(document.root->slides[0]->layer->picture.Path(), u"a.png");
  EXPECT_EQ(document.root->slides[1]->layer->picture.Path(), u"c.jpg");
  ASSERT_EQ(document.store->Stored().pictures.size(), 2u);
  // The stored record is as long as the PNG file itself, not the 192 bytes of its pixels.
  EXPECT_EQ(document.store->Stored().pictures[0].records[0].data.size(), fs::file_size(dir / "a.png"));
  ASSERT_EQ(document.root->audioFiles.size(), 1u);
  EXPECT_EQ(document.root->audioFiles[0]->file.data.size(), fs::file_size(dir / "song.mp3"));

  // With no readable picture left there is nothing to show, so the call throws instead of
  // returning an empty document.
  EXPECT_THROW(NewPictureDocument({dir / "b.jpg"}, options, {}, errors), std::runtime_error);

  // Living: each slide carries its family's objects, sized for its picture,
  // through writing and loading; the same seed gives the same families.
  const auto families = LivingFamilies();
  ASSERT_TRUE(families);
  const auto livingBytes = NewPictureDocument(files, options, {}, errors, families.get(), 5u);
  EXPECT_EQ(livingBytes, NewPictureDocument(files, options, {}, errors, families.get(), 5u));
  SceneDocument living = LoadSceneDocument(ByteBlock::Copy(livingBytes));
  ASSERT_EQ(living.root->slides.size(), 2u);
  // Full picture sizes in slide order, a.png then c.jpg. A reduced decode of c.jpg at 1/8 would be
  // 200 x 125, which is not the size its objects are built for.
  const float sizes[2][2] = {{8, 6}, {1600, 1000}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The index counts slides, not listed files: c.jpg is the third file but takes the family for
    // index 1, since b.jpg has no slide.
    const auto expected = families->Build(families->FamilyFor(5, i), sizes[i][0], sizes[i][1]);
    const auto& stored = living.root->slides[i]->objectDescriptions;
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t k = 0; k < stored.size(); ++k) EXPECT_EQ(stored[k]->name, expected[k]->name);
  }
  for (const auto& slide : document.root->slides) EXPECT_TRUE(slide->objectDescriptions.empty()) << "not asked for";
}

}  // namespace
}  // namespace lumen
