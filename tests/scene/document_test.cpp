// Reading, writing, dumping and composing whole documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/document_source.h"
#include "particles/base_sprite_prop.h"
#include "scene/document_fixtures.h"
#include "scene/scene_document.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

class SceneDocumentTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The sprite fixtures name a class that exists
  // only in the tests, so it has to be registered before they are loaded.
  static void SetUpTestSuite() { fixtures::RegisterTestSprite(); }
  static SceneDocument Load(const std::vector<uint8_t>& bytes) {
    return LoadSceneDocument(ByteBlock::Copy(bytes));
  }
};

TEST_F(SceneDocumentTest, SlideVersionsReadTheirBranches) {
  SceneDocument doc = Load(fixtures::SlideVersionsDocument());
  ASSERT_EQ(doc.root->slides.size(), 4u);
  const auto& s = doc.root->slides;
  for (const auto& slide : s) {
    EXPECT_EQ(slide->fadeInTime.Value(), 2u);
    EXPECT_EQ(slide->fadeOutTime.Value(), 3u);
    EXPECT_EQ(slide->showTime.Value(), 7u);
    EXPECT_EQ(slide->unnamedInteger.Value(), -5);
    // The total is fade-in, fade-out and show time together: 2 + 3 + 7 = 12. The slide time, which
    // differs between these slides, plays no part in it.
    EXPECT_FLOAT_EQ(slide->TotalTime(), 12.0f);
  }
  EXPECT_EQ(s[0]->slideName.Value(), u"Slide 1");
  // Versions 1 and 2 store no slide time: the default stays.
  EXPECT_EQ(s[0]->slideTime.Value(), 1000u);
  EXPECT_EQ(s[1]->slideTime.Value(), 1000u);
  // Version 3 stored seconds.
  EXPECT_EQ(s[2]->slideTime.Value(), 500u);
  // The parameter keeps hundredths of a second whatever the record held: the stored 5 became 500,
  // and 500 / 100 gives 5 seconds again.
  EXPECT_FLOAT_EQ(s[2]->slideTime.Seconds(), 5.0f);
  EXPECT_EQ(s[3]->slideTime.Value(), 1500u);
  // A version-1 layer has no picture: the built-in picture stays.
  EXPECT_EQ(s[0]->layer->picture.Path(), u"common_res.dll");
  // The fixture writes no link with stamp 5, so this value can only come from the layer's own
  // default.
  EXPECT_EQ(s[0]->layer->picture.Stamp(), 5);
  EXPECT_EQ(s[1]->layer->picture.Path(), u"C:\\Pictures\\lake.jpg");
  // The stamp is larger than 32 bits can hold, so reading or keeping it in a narrower type would
  // fail here.
  EXPECT_EQ(s[1]->layer->picture.Stamp(), 1234567890123LL);
  // A version-2 layer ends after its picture, so its camera keeps the default animation 0. The
  // version-3 layer of the last slide stores 1.
  EXPECT_EQ(s[1]->layer->camera.cameraAnimation.Value(), 0);
  EXPECT_EQ(s[3]->layer->camera.cameraAnimation.Value(), 1);
  EXPECT_FLOAT_EQ(s[3]->layer->camera.zoom.ScaledValue(), 1.5f);
  // The two camera values scale differently: a stored zoom of 150 gives 1.5, but a stored speed of
  // 60 gives 1.2, which is 60 / 50.
  EXPECT_FLOAT_EQ(s[3]->layer->camera.panSpeed.ScaledValue(), 1.2f);

  ASSERT_EQ(doc.root->audioFiles.size(), 2u);
  EXPECT_EQ(doc.root->audioFiles[0]->name, u"Theme");
  EXPECT_EQ(doc.root->audioFiles[0]->file.data.size(), 6u);
  EXPECT_EQ(doc.root->audioFiles[0]->file.name, u"C:\\Music\\theme.mp3");
  EXPECT_TRUE(doc.root->audioFiles[1]->file.data.empty());
  // An empty blob must have a null data pointer as well as size zero, so code that uses the
  // pointer has to check the size first.
  EXPECT_EQ(doc.root->audioFiles[1]->file.data.data(), nullptr);
}

TEST_F(SceneDocumentTest, SpriteBaseVersionsReadTheirBranches) {
  SceneDocument doc = Load(fixtures::SpriteVersionsDocument());
  ASSERT_EQ(doc.root->slides.size(), 1u);
  const auto& descriptions = doc.root->slides[0]->objectDescriptions;
  ASSERT_EQ(descriptions.size(), 7u);
  for (int version = 1; version <= 7; ++version) {
    SCOPED_TRACE("sprite version " + std::to_string(version));
    // Descriptions keep their stored order, and the fixture writes versions 1 to 7 in turn, so
    // version v sits at index v - 1.
    auto* sprite = dynamic_cast<QV_BaseSpriteProp*>(descriptions[version - 1].get());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->particleCount.Value(), static_cast<uint32_t>(version * 10));
    // Half of 255 is 127.5, and the expected alpha is that value rounded down.
    EXPECT_EQ(sprite->transparency.ScaledValue(), 127);  // 50 % transparent
    EXPECT_EQ(sprite->colour.Value(), 0x00336699u);
    EXPECT_EQ(sprite->viewRect.left.Value(), 10);
    EXPECT_EQ(sprite->viewRect.sixth.Value(), 7);
    EXPECT_FLOAT_EQ(sprite->bottomFraction, 0.8f);
    EXPECT_EQ(sprite->name, u"Sprite object");
    // Before version 3 the sprite section carried the motion speed; later a
    // version-2 view section does, and a version-1 view keeps the default.
    const bool viewHasSpeed = version >= 3 && version % 2 == 1;
    // Versions 1 and 2 give 33 from the sprite section, versions 3, 5 and 7 give 75 from the view
    // section, and versions 4 and 6 store no speed and keep the default 50. Three different
    // numbers show which source was used.
    const uint32_t expectedSpeed = version < 3 ? 33u : (viewHasSpeed ? 75u : 50u);
    EXPECT_EQ(sprite->motionSpeed.Value(), expectedSpeed);
    if (version == 1) {
      EXPECT_EQ(sprite->oldPictureList.size(), 2u);
      EXPECT_EQ(sprite->oldPictureLink.Path(), u"old.png");
      EXPECT_EQ(sprite->oldFrameTimes.size(), 3u);
      // Version 1 fills only the old picture fields. The current picture link stays empty and is
      // not filled from them.
      EXPECT_EQ(sprite->picture.Path(), u"");
    } else {
      EXPECT_EQ(sprite->picture.Stamp(), 42);
    }
    EXPECT_EQ(sprite->startFrame, version > 3 ? 1 : 0);
    EXPECT_EQ(sprite->mirrorVertical.Value(), version > 4 ? 1 : 0);
    EXPECT_EQ(sprite->refreshOnFrameChange.Value(), version > 5 ? 1 : 0);
    // Each field added by a later version is checked on both sides of its limit: older records
    // must show the default, here 100, and newer ones the stored value.
    EXPECT_EQ(sprite->animationSpeed.Value(), version > 6 ? 250u : 100u);
    // A version-1 description has no timeline record: the defaults stay.
    if (version == 3) {
      EXPECT_EQ(sprite->timeline->appearanceMode.Value(), 0);
    } else {
      EXPECT_EQ(sprite->timeline->appearanceMode.Value(), 1);
      EXPECT_EQ(sprite->timeline->maxShownTime.Value(), 400u);
      // Timeline times are hundredths of a second too: the stored 75 is 0.75 seconds.
      EXPECT_FLOAT_EQ(sprite->timeline->objectFadeOut.Seconds(), 0.75f);
      EXPECT_EQ(sprite->timeline->Schedule().size(), 2u);
    }
  }
}

TEST_F(SceneDocumentTest, StoreVersionsReadTheirMaps) {
  struct Case {
    int version;
    size_t rawFiles, guidPictures;
  };
  // Each store version adds one map to the one before: version 2 the raw files, version 3 the GUID
  // pictures. A map that the version lacks must load as empty, not as an error.
  for (Case c : {Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 2}}) {
    SCOPED_TRACE("store version " + std::to_string(c.version));
    SceneDocument doc = Load(fixtures::StoreVersionDocument(c.version));
    const auto& stored = doc.store->Stored();
    ASSERT_EQ(stored.pictures.size(), 2u);
    EXPECT_EQ(stored.pictures[0].records.size(), 3u);
    EXPECT_EQ(stored.pictures[1].records[0].resourceId, 62);
    // A picture that lives in a library is stored as a resource id and a library name with no
    // bytes, unlike the embedded frames of the first entry.
    EXPECT_TRUE(stored.pictures[1].records[0].data.empty());
    EXPECT_EQ(stored.frameTimes[0].times, (std::vector<float>{0.5f, 1.0f, 1.5f}));
    EXPECT_EQ(stored.rawFiles.size(), c.rawFiles);
    EXPECT_EQ(stored.guidPictures.size(), c.guidPictures);
  }
  SceneDocument doc = Load(fixtures::StoreVersionDocument(3));
  const auto& guid = doc.store->Stored().guidPictures[0];
  EXPECT_EQ(FormatGuid(guid.guid), u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(guid.picture.name, u"brush.png");
  // The second key is stored as text that is no GUID. Loading accepts it and gives the zero Guid.
  EXPECT_EQ(doc.store->Stored().guidPictures[1].guid, Guid{});
}

TEST_F(SceneDocumentTest, StringEncodingsAreReadAsStored) {
  SceneDocument doc = Load(fixtures::StringFormsDocument());
  EXPECT_EQ(doc.versionString, u"ORV v 4.0.0");
  const auto& slide = *doc.root->slides[0];
  EXPECT_EQ(slide.slideName.Value(), u"Short");
  // The stored string has eight code units with a zero after the third. The path ends at that
  // zero, although a dump must still keep the rest to give the same bytes back.
  EXPECT_EQ(slide.layer->picture.Path(), u"cut");
  EXPECT_EQ(slide.layer->camera.borderPicture.Path(), std::u16string(300, u'x'));
  EXPECT_EQ(doc.root->audioFiles[0]->name.size(), 70000u);
}

TEST_F(SceneDocumentTest, EveryFixtureRoundTripsByteForByte) {
  const auto dir = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / "roundtrip";
  for (const auto& fixture : fixtures::AllFixtures()) {
    SCOPED_TRACE(fixture.name);
    // dump -> compose gives back the original bytes, whatever the encoding details.
    const auto extract = dir / fixture.name;
    // Files left by an earlier run could stand in for ones that this dump failed to extract, so
    // the folder starts empty.
    std::filesystem::remove_all(extract);
    std::filesystem::create_directories(extract);
    Json json = DumpDocument(ByteBlock::Copy(fixture.bytes), extract, extract);
    // Going through JSON text, not just the object in memory, shows that nothing is lost when the
    // dump is saved and parsed again.
    Json reparsed = Json::parse(json.dump());
    EXPECT_EQ(ComposeDocument(reparsed, extract), fixture.bytes);
    // Documents in canonical encodings are also written back identically from the loaded tree.
    if (fixture.name != "string_forms") {
      SceneDocument doc = Load(fixture.bytes);
      EXPECT_EQ(WriteSceneDocument(doc), fixture.bytes);
    }
  }
}

// Slides share their document's block store: one kept after its document is
// gone keeps its memory. A second load reuses whatever the first released;
// the kept slide must not change, and its parameters still tell their
// observers (the slide time's seconds follow a new value).
TEST_F(SceneDocumentTest, SlidesKeptAfterTheirDocumentStayIntact) {
  std::shared_ptr<QV_SlideContainer> kept;
  {
    SceneDocument doc = Load(fixtures::SlideVersionsDocument());
    ASSERT_GE(doc.root->slides.size(), 2u);
    // The copied pointer keeps only this slide alive; the document and its other slides go at the
    // end of the block.
    kept = doc.root->slides[1];
  }
  // These copies own their text. A view into the slide would change along with it and the
  // comparison below would prove nothing.
  const std::u16string name = kept->slideName.Value();
  const std::u16string path = kept->layer->picture.Path().Str();
  const uint32_t fadeIn = kept->fadeInTime.Value();
  for (int i = 0; i < 3; ++i) {
    SceneDocument other = Load(fixtures::SlideVersionsDocument());
    for (auto& slide : other.root->slides) {
      // If released memory still belonged to the kept slide, these writes would show up in it as
      // this text, or as a fade-in of 999 instead of 2.
      slide->slideName.SetValue(u"overwritten by another document");
      slide->fadeInTime.SetValue(999);
    }
  }
  EXPECT_EQ(kept->slideName.Value(), name);
  EXPECT_EQ(kept->layer->picture.Path(), path);
  EXPECT_EQ(kept->fadeInTime.Value(), fadeIn);
  kept->slideTime.SetValue(250);
  // The new value 250 must reach the seconds as 2.5; the old value would give 10.
  EXPECT_FLOAT_EQ(kept->slideTime.Seconds(), 2.5f);
}

// `doc dump --extract DIR -o OUT.json` then `doc compose OUT.json` gives the
// document back wherever DIR and OUT.json lie: beside each other, the JSON
// inside DIR, or in folders apart.
TEST_F(SceneDocumentTest, DumpAndComposeFindTheExtractedFilesWhereverTheyLie) {
  const auto root = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / "dump_folders";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // A document with embedded files to extract.
  const auto fixtures = fixtures::AllFixtures();
  // The reference points into the local vector, which must therefore outlive it. The result of the
  // search is used unchecked, so the list has to contain "store_v3".
  const auto& fixture = *std::find_if(fixtures.begin(), fixtures.end(), [](const auto& f) { return f.name == "store_v3"; });
  const auto document = root / "in.qvd";
  {
    // The inner block closes the stream, so the whole file is on disk before the tool opens it.
    std::ofstream out(document, std::ios::binary);
    out.write(reinterpret_cast<const char*>(fixture.bytes.data()), static_cast<std::streamsize>(fixture.bytes.size()));
  }
  struct Case {
    const char* extract;
    const char* json;
  };
  const Case cases[] = {{"a/files", "a/files/out.json"}, {"a/files", "b/deeper/out.json"}, {"files", "out.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extract) + " and " + c.json);
    const auto extract = root / c.extract, json = root / c.json, rebuilt = root / "rebuilt.qvd";
    // Only the folder of the JSON is made here. In the last case nothing in the test creates
    // "files", so the dump has to do it.
    std::filesystem::create_directories(json.parent_path());
    // The words are taken by value because argv needs writable char pointers, and these stay valid
    // only while the strings live, which covers the call.
    auto run = [](std::vector<std::string> words) {
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      return RunDocTool(static_cast<int>(argv.size()), argv.data());
    };
    ASSERT_EQ(run({"doc", "dump", document.string(), "--extract", extract.string(), "-o", json.string()}), 0);
    ASSERT_FALSE(std::filesystem::is_empty(extract)) << "nothing was extracted";
    // Compose is not told where the extracted files are, so it has to find them from the JSON file
    // alone.
    ASSERT_EQ(run({"doc", "compose", json.string(), "-o", rebuilt.string()}), 0);
    std::ifstream in(rebuilt, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), fixture.bytes);
  }
}

TEST_F(SceneDocumentTest, DocumentCutAtAnyOffsetFailsWithTheMediaError) {
  for (const auto& fixture : fixtures::AllFixtures()) {
    SCOPED_TRACE(fixture.name);
    ASSERT_NO_THROW(Load(fixture.bytes));
    // The loop stops one byte short of the full size, since the whole document does load, as
    // checked above. The string_forms fixture alone gives more than 70000 cuts, so any extra work
    // on the failing path is multiplied by that.
    for (size_t n = 0; n < fixture.bytes.size(); ++n) {
      std::vector<uint8_t> cut(fixture.bytes.begin(), fixture.bytes.begin() + static_cast<long>(n));
      try {
        Load(cut);
        ADD_FAILURE() << "a document cut at " << n << " bytes loaded";
        // One wrongly accepted length is enough; going on could print thousands of failures with
        // the same cause.
        break;
      } catch (const LoadError& e) {
        ASSERT_EQ(e.Code(), 0x8200000Bu);
        ASSERT_STREQ(e.what(), "Could not load required media.");
      }
    }
  }
}

// The start of a document up to the slide count, for hand-made corruptions.
std::vector<uint8_t> ShowPrefix() {
  // The bytes end just before the slide count, so whatever a case appends is read as that count
  // first.
  QV_IOF_W w;
  w.WriteString(u"ORV v 4.0.0");
  w.WriteString(u"QV_SlideShow_Light");
  w.WriteInt(1);
  return w.Take();
}

TEST_F(SceneDocumentTest, BytesThatAreNoDocumentFailWithTheMediaError) {
  // Each reads without running out of bytes; none is a show.
  auto document = [](const std::u16string& version, int32_t slides) {
    QV_IOF_W w;
    w.WriteString(version);
    w.WriteString(u"QV_SlideShow_Light");
    w.WriteInt(1);
    w.WriteInt(slides);
    for (int32_t i = 0; i < slides; ++i) {
      w.WriteString(u"QV_SlideContainer");
      w.WriteInt(1);
      // A version-1 slide starts with three times and a signed integer, followed by its name and
      // its layer.
      for (int f = 0; f < 3; ++f) w.WriteUInt(1);
      w.WriteInt(0);
      w.WriteString(u"Slide");
      w.WriteString(u"QV_2D_Light");
      w.WriteInt(1);  // a layer of version 1 stores nothing
      w.WriteInt(0);  // scene objects
    }
    w.WriteInt(0);  // music
    w.WriteString(u"QV_DocResManager");
    w.WriteInt(1);
    // A version-1 store has two maps, and these are their counts, both zero.
    w.WriteInt(0);
    w.WriteInt(0);
    return w.Take();
  };
  // Zeros give an empty version string as well as a slide count of zero. The expected reason is
  // the missing slides, so that check must come before the one on the version string.
  std::vector<uint8_t> mz(64, 0);
  mz[0] = 'M';
  mz[1] = 'Z';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"64 zero bytes", std::vector<uint8_t>(64, 0), "holds no slides"},
      {"MZ and zeros", mz, "holds no slides"},
      {"a show without slides", document(u"ORV v 4.0.0", 0), "holds no slides"},
      {"no version string", document(u"", 1), "version string"},
      {"another program's text", document(u"hello", 1), "version string"},
  };
  // The same builder with a proper version string and one slide does load, so the failures below
  // come from the changed argument and not from a mistake in the builder.
  ASSERT_NO_THROW(Load(document(u"ORV v 4.0.0", 1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      LoadSceneDocument(DocumentBytesFromMemory(ByteBlock::Copy(c.bytes)));
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.Code(), 0x8200000Bu);
      // The code is the same for each of these failures; only the detail text tells which check
      // refused the bytes.
      EXPECT_NE(e.Detail().find(c.reason), std::string::npos) << e.Detail();
    }
  }
}

TEST_F(SceneDocumentTest, MalformedDocumentsFailFast) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // The head is taken by value, so appending to it leaves the caller's bytes alone.
  auto with = [](std::vector<uint8_t> head, std::initializer_list<uint8_t> tail) {
    head.insert(head.end(), tail);
    return head;
  };
  // Integers are little-endian: FF FF FF 7F is the largest signed 32-bit value, and 00 00 00 80 in
  // the next case is the smallest, a negative count.
  cases.push_back({"slide count 2^31 - 1", with(ShowPrefix(), {0xFF, 0xFF, 0xFF, 0x7F})});
  cases.push_back({"slide count 2^31 (negative)", with(ShowPrefix(), {0x00, 0x00, 0x00, 0x80})});
  // After the three marker bytes come a 1-byte, a 2-byte and a 4-byte length, each filled with FF.
  // A full narrow length means that the next wider one follows, so the last gives 2^32 - 1 code
  // units with no text behind it.
  cases.push_back({"string length 2^32 - 1", with({}, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
  {
    QV_IOF_W w;
    w.WriteString(u"v");
    w.WriteString(u"QV_SlideShow_Light");
    w.WriteInt(1);
    w.WriteInt(1);
    w.WriteString(u"qv_slidecontainer");  // registered names are case-sensitive
    w.WriteInt(4);
    cases.push_back({"unregistered slide class", w.Take()});
  }
  {
    QV_IOF_W w;
    w.WriteString(u"v");
    w.WriteString(u"QV_SlideShow_Light");
    w.WriteInt(1);
    w.WriteInt(0);
    w.WriteInt(1);
    w.WriteString(u"QV_AudioFile");
    w.WriteInt(1);
    w.WriteString(u"n");
    w.WriteUInt(0x80000000u);  // a blob larger than the document
    cases.push_back({"blob of 2^31 bytes", w.Take()});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reserving memory from the stored count could throw an allocation error, which is not a
    // LoadError and would fail here. Sizes have to be checked against the bytes that are left.
    EXPECT_THROW(Load(c.bytes), LoadError);
    // Dumping gets the same bytes without a folder to extract to, and must refuse them with the
    // same error type.
    EXPECT_THROW(DumpDocument(ByteBlock::Copy(c.bytes), std::nullopt), LoadError);
  }
}

TEST_F(SceneDocumentTest, ComposeErrorsNameTheJsonPath) {
  const auto dir = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / "compose_errors";
  std::filesystem::create_directories(dir);
  Json good = DumpDocument(ByteBlock::Copy(fixtures::StoreVersionDocument(1)), dir);
  // The unchanged dump composes to the original bytes, so each error below comes from the one
  // value that was replaced.
  ASSERT_EQ(ComposeDocument(good, dir), fixtures::StoreVersionDocument(1));
  // The pointer says where the bad value goes and the expected text names the same place in the
  // error's own notation: /store/pictures/0/stamp becomes $.store.pictures[0].stamp.
  struct Case {
    std::string pointer;
    Json value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/root/slides", Json::object(), "$.root.slides: expected an array"},
      {"/store/version", "three", "$.store.version: expected a signed 32-bit integer"},
      {"/store/pictures/0/stamp", -1.5, "$.store.pictures[0].stamp: expected a 64-bit integer"},
      {"/store/pictures/1/records/0/resourceId", 1LL << 40,
       "$.store.pictures[1].records[0].resourceId: expected a signed 32-bit integer"},
      {"/store/pictures/0/records/0", Json{{"resourceId", 0}, {"libraryName", ""}, {"size", 5}, {"key", ""}},
       "$.store.pictures[0].records[0]: an embedded file needs \"file\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    // Each case damages a fresh copy, so faults do not add up and hide one another.
    Json bad = good;
    bad[Json::json_pointer(c.pointer)] = c.value;
    try {
      ComposeDocument(bad, dir);
      ADD_FAILURE() << "composed";
    } catch (const ComposeError& e) {
      // Only the start of the message is compared, so it may go on with further detail after the
      // expected text.
      EXPECT_EQ(std::string(e.what()).substr(0, c.expected.size()), c.expected);
    }
  }
  Json missing = good;
  missing["root"].erase("audioFiles");
  // The inner catch checks the message and throws again so that the outer check sees the type.
  // Without the outer check, a compose that raised no error at all would pass unnoticed.
  EXPECT_THROW(
      {
        try {
          ComposeDocument(missing, dir);
        } catch (const ComposeError& e) {
          EXPECT_STREQ(e.what(), "$.root.audioFiles: missing");
          throw;
        }
      },
      ComposeError);
}

}  // namespace
}  // namespace lumen
