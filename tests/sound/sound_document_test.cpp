// The stored forms of the sound classes, written byte by byte from their
// layouts: every version is read with its own fields, dumped to JSON and
// composed back, and written back from the loaded tree, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "scene/scene_document.h"
#include "scene/scene_registries.h"
#include "scene/document_round_trip.h"
#include "scene/fixture_writer.h"
#include "catalog/class_catalog.h"
#include "shell/tools/doc_tool.h"
#include "sound/mp3_sound.h"
#include "sound/sound_files.h"
#include "sound/wav_sound.h"

namespace lumen {
namespace {

using Writer = fixtures::FixtureWriter;

enum class Kind { kMp3, kWav };

// One sound record and the values it stores.
struct SoundRecord {
  Kind kind;
  int32_t ownVersion;         // of the MP3 / WAV section (ignored on reading)
  int32_t soundVersion;       // of the QV_Sound_Ctrl section, 1-3
  int32_t descriptionVersion; // 1 (no timeline) or 2
  uint32_t volume, balance;
  int32_t legacyMode;         // stored before sound version 3
  uint32_t legacyMinHidden, legacyMaxHidden;  // seconds
  std::vector<uint8_t> fileBytes;  // MP3 only
  std::u16string path;
  int64_t stamp;                   // WAV only
};

// Writes version 1 of the timeline section. Its values differ from the defaults the reading test
// expects (mode 1 against 0, 150 against 100), so a reader that skipped the section would be
// noticed.
void Timeline(Writer& w) {
  w.Head(u"QV_TimeLineControl", 1);
  w.I(1);    // appearanceMode
  w.I(0);    // clockMode
  w.U(150);  // minHiddenTime
  w.U(250);  // maxHiddenTime
  w.U(100);
  w.U(100);
  w.U(50);
  w.U(50);
  w.I(1);
  for (float f : {1.0f, 2.0f, 1.25f, 1.75f}) w.F(f);
}

// Writes one record from the most derived class down to its base: the MP3 or WAV section, the
// shared sound section, then the description. Each section has a head with its own version, so the
// versions vary independently.
void Sound(Writer& w, const SoundRecord& r) {
  if (r.kind == Kind::kMp3) {
    w.Head(u"QV_MP3_Constructor", r.ownVersion);
    w.Bytes(r.fileBytes);
    w.Str(r.path);
  } else {
    w.Head(u"QV_WAV_Constructor", r.ownVersion);
    w.Str(r.path);
    w.out.WriteInt64(r.stamp);
  }
  w.Head(u"QV_Sound_Ctrl", r.soundVersion);
  w.U(r.volume);
  w.U(r.balance);
  // Versions 1 and 2 carry the same three old fields; version 3 ends after the balance, so the
  // legacy values of such a record are never written.
  if (r.soundVersion < 3) {
    w.I(r.legacyMode);
    w.U(r.legacyMinHidden);
    w.U(r.legacyMaxHidden);
  }
  w.Head(u"QV_ABObj_Constructor", r.descriptionVersion);
  w.Str(r.kind == Kind::kMp3 ? u"Birds" : u"Bell");
  // This section follows the old fields, so the two can disagree: the record with n = 2 stores
  // mode 0 and 2 seconds above, then mode 1 and 150 here.
  if (r.descriptionVersion > 1) Timeline(w);
}

// Builds twelve regular records (two kinds, three sound versions, two description versions) and
// two unusual ones. The order matters: the link test takes index 6 as the first WAV record.
std::vector<SoundRecord> Records() {
  std::vector<SoundRecord> records;
  uint32_t n = 0;
  for (Kind kind : {Kind::kMp3, Kind::kWav}) {
    for (int32_t soundVersion = 1; soundVersion <= 3; ++soundVersion) {
      for (int32_t descriptionVersion = 1; descriptionVersion <= 2; ++descriptionVersion) {
        ++n;
        // Values derived from n tell the records apart: n = 3 gives volume 30, balance 15, mode 1
        // and hidden times of 3 and 6 seconds. The volume reaches 120 at n = 12 and is expected
        // back unchanged.
        SoundRecord r{kind, 1, soundVersion, descriptionVersion, 10 * n, 5 * n, static_cast<int32_t>(n % 2),
                      n, n + 3, {}, u"", 0};
        if (kind == Kind::kMp3) {
          r.fileBytes = {0xFF, 0xFB, 0x90, static_cast<uint8_t>(n)};
          r.path = u"C:\\Sounds\\birds" + std::u16string(1, static_cast<char16_t>(u'a' + n)) + u".mp3";
        } else {
          r.path = u"C:\\Sounds\\bell.wav";
          // The WAV records of this loop have n from 7 to 12 and share one path, so only the stamp
          // separates their links. The first gets 1700000007, the stamp of the file stored in
          // SoundDocument; the other five match no stored file.
          r.stamp = 1700000000 + n;
        }
        records.push_back(r);
      }
    }
  }
  // Unusual but valid: an MP3 section of another version, an empty embedded file.
  records.push_back({Kind::kMp3, 7, 3, 2, 100, 50, 0, 0, 0, {}, u"", 0});
  records.push_back({Kind::kWav, 0, 3, 2, 0, 100, 0, 0, 0, {}, u"common_res.dll", 12});
  return records;
}

// Wraps the records in a one-slide document whose resource manager stores a single file. Counts
// precede their items, so the number written before the loop must equal the records it writes.
std::vector<uint8_t> SoundDocument(const std::vector<SoundRecord>& records) {
  Writer w;
  w.OneSlideHead(u"Sounds");
  w.I(0);  // scene objects
  w.I(static_cast<int32_t>(records.size()));
  for (const auto& r : records) Sound(w, r);
  w.I(0);  // background music
  w.Head(u"QV_DocResManager", 3);
  w.I(0);
  w.I(0);
  // map C: the bell's WAV file
  w.I(1);
  w.Str(u"C:\\Sounds\\bell.wav");
  // Path and stamp together are the key of the stored file. Both must match the WAV record with n
  // = 7, or the link test finds no bytes.
  w.out.WriteInt64(1700000007);
  w.I(1);
  w.I(0);
  w.Str(u"");
  w.Bytes({'R', 'I', 'F', 'F'});
  w.Str(u"C:\\Sounds\\bell.wav");
  w.I(0);
  return w.out.Take();
}

class SoundDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllClasses(); }
};

TEST_F(SoundDocumentTest, EveryVersionReadsItsFields) {
  const auto records = Records();
  const SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(SoundDocument(records)));
  ASSERT_EQ(doc.root->slides.size(), 1u);
  const auto& sounds = doc.root->slides[0]->soundDescriptions;
  ASSERT_EQ(sounds.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const SoundRecord& r = records[i];
    SCOPED_TRACE("record " + std::to_string(i) + ": sound version " + std::to_string(r.soundVersion) +
                 ", description version " + std::to_string(r.descriptionVersion));
    const auto* sound = dynamic_cast<const QV_Sound_Ctrl*>(sounds[i].get());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Kind(), ObjectKind::kSceneObject);
    EXPECT_EQ(sound->volume.Value(), r.volume);
    EXPECT_EQ(sound->balance.Value(), r.balance);
    EXPECT_EQ(sound->name, r.kind == Kind::kMp3 ? u"Birds" : u"Bell");
    const QV_TimeLineControl& t = *sound->timeline;
    // The timeline values have three possible sources: the description's own record, else the old
    // sound fields, else the defaults. The record with n = 3 has only the old fields, 3 and 6
    // seconds, and must load as 300 and 600.
    if (r.descriptionVersion > 1) {
      // The description's own timeline record comes last and wins.
      EXPECT_EQ(t.appearanceMode.Value(), 1);
      EXPECT_EQ(t.minHiddenTime.Value(), 150u);
      EXPECT_EQ(t.maxHiddenTime.Value(), 250u);
      EXPECT_EQ(t.Schedule().size(), 1u);
    } else if (r.soundVersion < 3) {
      // Hidden times were stored in seconds.
      EXPECT_EQ(t.appearanceMode.Value(), r.legacyMode);
      EXPECT_EQ(t.minHiddenTime.Value(), r.legacyMinHidden * 100);
      EXPECT_EQ(t.maxHiddenTime.Value(), r.legacyMaxHidden * 100);
    } else {
      EXPECT_EQ(t.appearanceMode.Value(), 0);
      EXPECT_EQ(t.minHiddenTime.Value(), 100u);
    }
    if (r.kind == Kind::kMp3) {
      const auto* mp3 = dynamic_cast<const QV_MP3_Constructor*>(sound);
      ASSERT_NE(mp3, nullptr);
      EXPECT_EQ(mp3->file.data, ByteBlock::Copy(r.fileBytes));
      EXPECT_EQ(mp3->file.name, r.path);
      // These defaults are expected to depend on the class alone, 0 here and 2 for a WAV, with or
      // without a stored timeline.
      EXPECT_EQ(t.familyDefaults[2], 0);
    } else {
      const auto* wav = dynamic_cast<const QV_WAV_Constructor*>(sound);
      ASSERT_NE(wav, nullptr);
      EXPECT_EQ(wav->file.Path(), r.path);
      EXPECT_EQ(wav->file.Stamp(), r.stamp);
      EXPECT_EQ(t.familyDefaults[0], 1);
      EXPECT_EQ(t.familyDefaults[1], 1);
      EXPECT_EQ(t.familyDefaults[2], 2);
    }
  }
}

TEST_F(SoundDocumentTest, DocumentsRoundTripByteForByte) {
  const auto bytes = SoundDocument(Records());
  // The input mixes all the section versions, so each record must be written back in its own
  // version: upgrading an old section on saving would change the bytes.
  const Json json = fixtures::ExpectRoundTrip(bytes, "sound/roundtrip");

  // The dump names the fields of each section, the old ones included.
  const std::string text = json.dump();
  // Loading turns minHiddenSeconds into minHiddenTime; finding the former shows that the dump
  // keeps the stored form.
  for (const char* field : {"\"QV_Sound_Ctrl\"", "\"volume\"", "\"balance\"", "\"minHiddenSeconds\"",
                            "\"QV_MP3_Constructor\"", "\"QV_WAV_Constructor\""})
    EXPECT_NE(text.find(field), std::string::npos) << field;
}

TEST_F(SoundDocumentTest, EveryCutFailsWithTheMediaError) {
  fixtures::ExpectEveryCutFails(SoundDocument(Records()));
}

TEST_F(SoundDocumentTest, ClonesCopyTheStoredFields) {
  const auto records = Records();
  const SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(SoundDocument(records)));
  for (const auto& description : doc.root->slides[0]->soundDescriptions) {
    const auto& sound = dynamic_cast<const QV_Sound_Ctrl&>(*description);
    const auto clone = sound.Clone();
    // Clone is called through the shared base, so the dynamic types are compared: a clone of the
    // wrong sound class could still agree in volume and name.
    EXPECT_EQ(typeid(*clone), typeid(sound));
    EXPECT_EQ(clone->volume.Value(), sound.volume.Value());
    EXPECT_EQ(clone->balance.Value(), sound.balance.Value());
    EXPECT_EQ(clone->name, sound.name);
    EXPECT_EQ(clone->timeline->appearanceMode.Value(), sound.timeline->appearanceMode.Value());
    EXPECT_EQ(clone->timeline->maxHiddenTime.Value(), sound.timeline->maxHiddenTime.Value());
    EXPECT_EQ(clone->timeline->familyDefaults[2], sound.timeline->familyDefaults[2]);
    // The timeline must be copied, not shared, or a change to the clone's would also change the
    // original's.
    EXPECT_NE(clone->timeline.get(), sound.timeline.get());
    if (const auto* mp3 = dynamic_cast<const QV_MP3_Constructor*>(&sound)) {
      EXPECT_EQ(dynamic_cast<const QV_MP3_Constructor&>(*clone).file, mp3->file);
    }
    if (const auto* wav = dynamic_cast<const QV_WAV_Constructor*>(&sound)) {
      EXPECT_EQ(dynamic_cast<const QV_WAV_Constructor&>(*clone).file.Key(), wav->file.Key());
    }
  }
}

TEST_F(SoundDocumentTest, WavLinksResolveThroughTheStoredFiles) {
  const SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(SoundDocument(Records())));
  const FileLookup lookup = StoredSoundFiles(doc.store->Stored());
  struct Case {
    LinkKey key;
    size_t size;
  };
  const Case cases[] = {
      {{u"C:\\Sounds\\bell.wav", 1700000007}, 4},
      {{u"C:\\Sounds\\bell.wav", 1700000008}, 0},  // another stamp is another file
      {{u"c:\\sounds\\bell.wav", 1700000007}, 0},  // keys are case-sensitive
      {{u"", 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.key.path) + " " + std::to_string(c.key.stamp));
    EXPECT_EQ(lookup(c.key).size(), c.size);
  }
  // The first WAV record names the stored file: its link finds the bytes.
  const auto& wav = dynamic_cast<const QV_WAV_Constructor&>(*doc.root->slides[0]->soundDescriptions[6]);
  // Six MP3 records come first, so index 6 has n = 7 and the stamp 1700000007 that map C stores.
  EXPECT_EQ(lookup(wav.file.Key()), ByteBlock::Copy(std::vector<uint8_t>{'R', 'I', 'F', 'F'}));
}

TEST(SoundClassCatalog, TheShellRegistersBothSoundClasses) {
  // This test is outside the fixture, so SetUpTestSuite does not run for it. In a full run this is
  // a second call, which registration must allow.
  RegisterAllClasses();
  for (const char16_t* name : {u"QV_MP3_Constructor", u"QV_WAV_Constructor"})
    EXPECT_NE(SceneObjectRegistry().Find(name), nullptr) << ToUtf8(name);
  // The shared base is abstract and never stored as a record of its own.
  EXPECT_EQ(SceneObjectRegistry().Find(u"QV_Sound_Ctrl"), nullptr);
}

}  // namespace
}  // namespace lumen
