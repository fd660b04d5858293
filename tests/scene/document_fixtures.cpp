/*
 * Builds complete scene documents in memory, field by field, for the document tests. Each helper
 * appends one record to the writer it is given and calls the helpers for the records nested in it,
 * so the order of calls is the order of bytes: a slide holds a layer and sprites, and a sprite
 * leads through its view and description to a timeline. The version passed down decides which
 * fields a record gets. Document puts a body between the show's head and the resource store, while
 * StringFormsDocument writes its own head because its strings need raw encodings.
 */
#include "scene/document_fixtures.h"

#include "scene/fixture_writer.h"

#include "catalog/class_catalog.h"
#include "particles/base_sprite_prop.h"
#include "scene/scene_registries.h"

namespace lumen::fixtures {
namespace {

// Persist must visit ownField before the sprite base sections, because Sprite() writes it between
// the TestSprite head and the QV_BaseSpriteProp head.
class TestSprite : public QV_BaseSpriteProp {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override {
    v.UInt("ownField", ownField);
    PersistSpriteProp(v);
  }
  uint32_t ownField = 0;

 private:
  SectionTag tag_{u"TestSprite", 1};
};

// Every record layout is spelled out below.
using W = FixtureWriter;

void Camera(W& w, int version, int32_t animation, uint32_t zoom, uint32_t speed) {
  w.Head(u"QVM_Camera", version);
  w.I(animation);
  w.U(zoom);
  w.U(speed);
  if (version > 1) w.Link(u"common_res.dll", 6);
}

void Layer(W& w, int version, const std::u16string& picture) {
  w.Head(u"QV_2D_Light", version);
  if (version > 1) w.Link(picture, 1234567890123LL);
  // Only a version-3 layer nests a camera, here of version 2. Its zoom 150 and speed 60 are read
  // back scaled as 1.5 and 1.2.
  if (version > 2) Camera(w, 2, 1, 150, 60);
}

void Timeline(W& w, bool withSchedule) {
  w.Head(u"QV_TimeLineControl", 1);
  w.I(1);      // appearanceMode
  w.I(2);      // clockMode
  w.U(100);    // minHiddenTime
  w.U(300);    // maxHiddenTime
  w.U(200);    // minShownTime
  w.U(400);    // maxShownTime
  w.U(50);     // objectFadeIn
  w.U(75);     // objectFadeOut
  if (withSchedule) {
    // The count is of schedule entries, not floats: the eight values below make two entries of
    // four.
    w.I(2);
    for (float f : {1.0f, 5.0f, 2.0f, 4.0f, 10.0f, 20.0f, 12.0f, 18.0f}) w.F(f);
  } else {
    w.I(0);
  }
}

void Description(W& w, int version, const std::u16string& name) {
  w.Head(u"QV_ABObj_Constructor", version);
  w.Str(name);
  // Version 1 ends after the name, and version 2 adds a timeline with a schedule.
  if (version > 1) Timeline(w, version == 2);
}

void View(W& w, int version, int descriptionVersion) {
  w.Head(u"QV_ViewObjCtrl", version);
  for (int32_t v : {10, 500, 20, 300, -1, 7}) w.I(v);
  for (float f : {0.1f, 0.9f, 0.2f, 0.8f}) w.F(f);
  w.B(1);
  if (version > 1) w.U(75);  // motionSpeed
  Description(w, descriptionVersion, u"Sprite object");
}

// The sprite version also picks the nested versions. Versions 1, 2, 4 and 6 get a version-1 view,
// while 3, 5 and 7 get a version-2 view; only version 3 gets a version-1 description, so it is the
// one without a timeline.
void Sprite(W& w, int version) {
  w.Head(u"TestSprite", 1);
  w.U(static_cast<uint32_t>(1000 + version));  // ownField
  w.Head(u"QV_BaseSpriteProp", version);
  // Sprite records that still carry the motion speed have a version-1 view section.
  View(w, version >= 3 && version % 2 ? 2 : 1, version == 3 ? 1 : 2);
  w.U(static_cast<uint32_t>(version * 10));  // particleCount
  if (version < 3) w.U(33);                  // motionSpeed of the view base
  w.U(16);                                   // particleSize
  w.U(50);                                   // transparency
  w.I(1);                                    // blendMode
  w.U(0x00336699);                           // colour
  for (float f : {0.5f, 0.25f, 0.75f, 0.5f, 2.0f}) w.F(f);
  // Version 1 stores a counted list of links and then a single one. Later versions store two plain
  // links with no count.
  if (version == 1) {
    w.I(2);
    w.Link(u"a.png", 1);
    w.Link(u"common_res.dll", 40);
    w.Link(u"old.png", 9);
  } else {
    w.Link(u"common_res.dll", 42);
    w.Link(u"", 0);
  }
  w.U(3);      // unnamed count
  w.F(1.5f);   // unnamed value
  w.U(4);      // frameCount
  w.F(12.0f);  // framesPerSecond
  w.B(1);      // animated
  // A version-1 section ends with its counted frame times, so none of the version-dependent fields
  // below belong to it.
  if (version == 1) {
    w.I(3);
    for (float f : {0.1f, 0.2f, 0.3f}) w.F(f);
    return;
  }
  if (version > 3) w.I(1);  // startFrame
  if (version > 4) {
    w.I(1);
    w.I(0);
  }
  if (version > 5) w.I(1);
  if (version > 6) w.U(250);
}

void Slide(W& w, int version, const std::u16string& name, bool withSprites) {
  w.Head(u"QV_SlideContainer", version);
  w.U(2);
  w.U(3);
  w.U(7);
  w.I(-5);
  w.Str(name);
  // Version 3 stores whole seconds and version 4 hundredths, so 5 is read back as 500 and 1500
  // stays 1500.
  if (version > 2) w.U(version == 3 ? 5 : 1500);
  // The layer version follows the slide version up to 3, so slides of versions 3 and 4 both hold a
  // version-3 layer.
  Layer(w, version < 3 ? version : 3, u"C:\\Pictures\\lake.jpg");
  if (withSprites) {
    w.I(7);
    for (int v = 1; v <= 7; ++v) Sprite(w, v);
  } else {
    w.I(0);
  }
  if (version > 1) w.I(0);
}

void Store(W& w, int version) {
  w.Head(u"QV_DocResManager", version);
  // map A: a three-frame picture and a one-frame picture
  w.I(2);
  w.Link(u"anim.png", 77);
  w.I(3);
  // The last byte is the frame index, so the three embedded files differ and a mixed-up order
  // shows in the bytes.
  for (int i = 0; i < 3; ++i) w.Resource(0, u"", {0x89, 'P', 'N', 'G', static_cast<uint8_t>(i)}, u"anim.png");
  w.Link(u"common_res.dll", 62);
  w.I(1);
  w.Resource(62, u"common_res.dll", {}, u"");
  // map B
  w.I(1);
  w.Link(u"anim.png", 77);
  w.I(3);
  for (float f : {0.5f, 1.0f, 1.5f}) w.F(f);
  if (version != 1) {
    w.I(1);
    w.Link(u"common_res.dll", 90);
    w.I(1);
    w.Resource(90, u"common_res.dll", {0x01, 0x09, 0xFF, 0xFE, 1, 2, 3}, u"");
  }
  if (version != 1 && version != 2) {
    w.I(2);
    w.Str(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    w.Str(u"brush");
    w.B(1);
    w.Bytes({1, 2, 3, 4});
    w.Str(u"brush.png");
    // This text does not parse as a GUID: it loads as the zero Guid, yet must be written back
    // unchanged for the round trip to hold.
    w.Str(u"not a guid");
    w.Str(u"");
    w.B(0);
    w.Bytes({});
    w.Str(u"");
  }
}

// The body writes the slide count, the slides, the music count and the music files, in that order;
// the store follows directly.
std::vector<uint8_t> Document(void (*body)(W&), int storeVersion) {
  W w;
  w.Str(u"ORV v 4.0.0");
  w.Head(u"QV_SlideShow_Light", 1);
  body(w);
  Store(w, storeVersion);
  return w.out.Take();
}

}  // namespace

void RegisterTestSprite() {
  RegisterAllClasses();
  // The name must equal the head text that Sprite() writes.
  SceneObjectRegistry().Register<TestSprite>(u"TestSprite");
}

std::vector<uint8_t> SlideVersionsDocument() {
  return Document(
      [](W& w) {
        w.I(4);
        for (int v = 1; v <= 4; ++v) Slide(w, v, u"Slide " + std::u16string(1, char16_t(u'0' + v)), false);
        w.I(2);
        w.Head(u"QV_AudioFile", 1);
        w.Str(u"Theme");
        w.Bytes({'I', 'D', '3', 4, 0, 0});
        w.Str(u"C:\\Music\\theme.mp3");
        w.Head(u"QV_AudioFile", 1);
        w.Str(u"");
        w.Bytes({});
        w.Str(u"");
      },
      3);
}

std::vector<uint8_t> SpriteVersionsDocument() {
  return Document(
      [](W& w) {
        w.I(1);
        Slide(w, 4, u"Sprites", true);
        w.I(0);
      },
      3);
}

std::vector<uint8_t> StoreVersionDocument(int storeVersion) {
  return Document(
      [](W& w) {
        w.I(1);
        Slide(w, 1, u"Only", false);
        w.I(0);
      },
      storeVersion);
}

std::vector<uint8_t> StringFormsDocument() {
  W w;
  RawString odd;
  odd.marker = {0x12, 0x34, 0x56};
  odd.units = u"ORV v 4.0.0";
  w.out.WriteRawString(odd);  // marker bytes other than FF FE FF
  w.Head(u"QV_SlideShow_Light", 1);
  w.I(1);
  w.Head(u"QV_SlideContainer", 4);
  w.U(1);
  w.U(1);
  w.U(10);
  w.I(0);
  RawString longForm;
  longForm.form = LengthForm::kWord;  // a 2-byte length for 5 code units
  longForm.units = u"Short";
  w.out.WriteRawString(longForm);
  w.U(1000);
  w.Head(u"QV_2D_Light", 3);
  RawString zero;
  // The explicit length 8 keeps the zero and the text after it; without it the string would end at
  // "cut".
  zero.units = std::u16string(u"cut\0here", 8);
  w.out.WriteRawString(zero);
  w.out.WriteInt64(3);
  w.Head(u"QVM_Camera", 2);
  w.I(0);
  w.U(120);
  w.U(50);
  w.Link(std::u16string(300, u'x'), 4);
  w.I(0);
  w.I(0);
  w.I(1);
  w.Head(u"QV_AudioFile", 1);
  // 70000 code units do not fit a 2-byte length, so this needs the widest form used here.
  w.Str(std::u16string(70000, u'\u00e9'));
  w.Bytes({});
  w.Str(u"");
  Store(w, 3);
  return w.out.Take();
}

// Tests use these names as folder names and look for "store_v3" and "string_forms", so a renamed
// fixture needs the tests changed too.
std::vector<NamedFixture> AllFixtures() {
  return {{"slide_versions", SlideVersionsDocument()},
          {"sprite_versions", SpriteVersionsDocument()},
          {"store_v1", StoreVersionDocument(1)},
          {"store_v2", StoreVersionDocument(2)},
          {"store_v3", StoreVersionDocument(3)},
          {"string_forms", StringFormsDocument()}};
}

}  // namespace lumen::fixtures
