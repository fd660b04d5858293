// One frame of every particle system over the default slide picture, drawn
// headless through a whole scene unit two seconds into its slide, against
// golden pictures; and the frame loop keeps one indexed draw per system.
#include <gtest/gtest.h>

#include <functional>

#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "particles/brush_generators.h"
#include "particles/builtin/particle_programs.h"
#include "particles/fish_constructor.h"
#include "particles/flow_constructor.h"
#include "particles/fog_constructor.h"
#include "particles/god_ray_constructor.h"
#include "particles/grass_constructor.h"
#include "particles/glow_systems.h"
#include "particles/lighting_constructor.h"
#include "particles/lightning.h"
#include "particles/sparkle_constructor.h"
#include "particles/static_generators.h"
#include "particles/stat_obj_constructor.h"
#include "platform/crt_rand.h"
#include "platform/device_fixture.h"
#include "scene/scene_document.h"
#include "shell/saver/scene_unit.h"

namespace lumen {
namespace {

// The common pack's particle pictures.
void Picture(QV_BaseSpriteProp& d, int64_t id) {
  d.picture.Set({u"common_res.dll", id});
  // Only the right and bottom edges are set here, so the left and top keep their defaults. A
  // system that needs a smaller area calls Area after this, since Area sets all four edges and
  // this call would undo two of them.
  d.viewRect.right.SetValue(1024);
  d.viewRect.bottom.SetValue(640);
}

// The area of a description on the 1024 x 640 default slide picture, as fractions.
void Area(QV_ViewObjCtrl& d, float l, float r, float t, float b) {
  // The arguments run left, right, top, bottom, unlike those of Frame. The cast drops any fraction
  // of a pixel; for the fog, 0.4 to 1 down the picture gives rows 256 to 640.
  d.viewRect.left.SetValue(static_cast<int32_t>(l * 1024));
  d.viewRect.right.SetValue(static_cast<int32_t>(r * 1024));
  d.viewRect.top.SetValue(static_cast<int32_t>(t * 640));
  d.viewRect.bottom.SetValue(static_cast<int32_t>(b * 640));
}

// The frame count and the rate go together: the bird's 4 frames at 8 a second last half a second,
// and the discharge's 4 at 12 a third of one.
void Sheet(QV_BaseSpriteProp& d, uint32_t frames, float perSecond) {
  d.animated = 1;
  d.frameCount = frames;
  d.framesPerSecond = perSecond;
}

// Left and right come before top and bottom here too: the still picture's 150, 300, 250, 550 is a
// box 150 wide and 300 high.
void Rect(QV_StatObjConstructor& d, int32_t l, int32_t r, int32_t t, int32_t b) {
  d.rectangle.left.SetValue(l);
  d.rectangle.right.SetValue(r);
  d.rectangle.top.SetValue(t);
  d.rectangle.bottom.SetValue(b);
}

// A generator's pictures (common pack ids), effect and timeline always shown.
void Generator(QV_TexParticleGenerator& g, std::initializer_list<int64_t> pictures, LinkKey effect = {u"common_res.dll", 97}) {
  // Pictures are appended in the order given and repeats are kept, so an id's place in the list
  // decides its slot. The bolt below passes 311 twice to fill the first two slots and puts 312 in
  // the third.
  for (int64_t id : pictures) g.pictures.emplace_back().Set({u"common_res.dll", id});
  g.effect.Set(effect);
  g.timeline->appearanceMode.SetValue(0);
}

// The frame's corners in the order its quad is drawn: bottom left, top left, bottom right, top right.
void Frame(QV_SingleRectGN& g, float l, float t, float r, float b) {
  // The arguments run left, top, right, bottom. The plant's 430, 250, 590, 600 gives the corners
  // (430, 600), (430, 250), (590, 600) and (590, 250), a frame 160 wide and 350 high.
  g.frame.corners[0].SetValue({l, b, 0});
  g.frame.corners[1].SetValue({l, t, 0});
  g.frame.corners[2].SetValue({r, b, 0});
  g.frame.corners[3].SetValue({r, t, 0});
}

// The name is also the golden picture's file name, and the mask test picks its brushes by it, so
// renaming a system means changing those too.
struct System {
  const char* name;
  // A function and not a finished object, because Document takes the description over: each run
  // needs a fresh one.
  std::function<std::unique_ptr<QV_ABObj_Constructor>()> make;
  int frames = 20;  // the golden frame is drawn 0.1 s × frames into the slide
};

// Every class as a showcase would set it up (the slide picture is 1024 x 640).
std::vector<System> Systems() {
  // An entry without a number at its end uses the default of 20 frames; the lightning, the
  // twinkling stars and the plant give their own.
  return {
      {"fish", [] {
         auto d = std::make_unique<QV_FishConstructor>();
         Picture(*d, 300);
         d->particleCount.SetValue(8);
         d->particleSize.SetValue(90);
         d->sizeMin = 0.6f;
         return d;
       }},
      {"bird", [] {
         auto d = std::make_unique<QV_BirdConstructor>();
         Picture(*d, 301);
         Sheet(*d, 4, 8);
         d->particleCount.SetValue(7);
         d->particleSize.SetValue(90);
         d->sizeMin = 0.5f;
         // The birds keep to the upper half of the picture, rows 0 to 320. This must come after
         // Picture, which sets the bottom edge to 640.
         Area(*d, 0, 1, 0, 0.5f);
         return d;
       }},
      {"ghost", [] {
         auto d = std::make_unique<QV_GhostConstructor>();
         Picture(*d, 302);
         d->particleCount.SetValue(5);
         d->particleSize.SetValue(150);
         return d;
       }},
      {"fog", [] {
         auto d = std::make_unique<QV_FogConstructor>();
         Picture(*d, 303);
         d->particleCount.SetValue(14);
         d->particleSize.SetValue(420);
         d->alphaRate = 0.2f;
         d->colour.SetValue(0x00503020);  // dark: a haze that shows on the bright picture
         Area(*d, 0, 1, 0.4f, 1);
         return d;
       }},
      {"lightning", [] {
         auto d = std::make_unique<QV_LightingConstructor>();
         Picture(*d, 309);
         d->particleSize.SetValue(420);
         Area(*d, 0, 1, 0, 0.8f);
         d->timeline->minHiddenTime.SetValue(0);  // strikes again as soon as a flash dies
         d->timeline->maxHiddenTime.SetValue(0);
         return d;
       }, 17},
      {"grass", [] {
         auto d = std::make_unique<QV_GrassConstructor>();
         Picture(*d, 305);
         d->particleCount.SetValue(70);
         d->particleSize.SetValue(160);
         d->sizeMin = 0.6f;
         d->swingAmplitude = 6;
         return d;
       }},
      {"sparkle", [] {
         auto d = std::make_unique<QV_SparkleConstructor>();
         Picture(*d, 306);
         d->particleCount.SetValue(40);
         d->particleSize.SetValue(60);
         d->alphaRate = 1.5f;
         d->blendMode.SetValue(1);
         return d;
       }},
      {"god_ray", [] {
         auto d = std::make_unique<QV_GodRayConstructor>();
         Picture(*d, 307);
         d->particleCount.SetValue(7);
         d->particleSize.SetValue(140);
         d->alphaRate = 0.3f;
         d->alphaMin = 0.15f;
         d->alphaMax = 0.7f;
         d->blendMode.SetValue(1);
         d->transparency.SetValue(30);
         return d;
       }},
      {"still", [] {
         auto d = std::make_unique<QV_StatObjConstructor>();
         Picture(*d, 304);
         d->particleSize.SetValue(300);
         Rect(*d, 150, 300, 250, 550);
         d->angle.SetValue(20);
         return d;
       }},
      {"flower", [] {
         auto d = std::make_unique<QV_FlowerConstructor>();
         Picture(*d, 304);
         d->particleSize.SetValue(300);
         Rect(*d, 700, 850, 300, 600);
         d->swingAmplitude = 8;
         return d;
       }},
      {"discharge", [] {
         auto d = std::make_unique<QV_DischargeConstructor>();
         Picture(*d, 310);
         Sheet(*d, 4, 12);
         d->particleSize.SetValue(260);
         d->blendMode.SetValue(1);
         Rect(*d, 400, 650, 200, 450);
         return d;
       }},
      {"flow", [] {
         auto d = std::make_unique<QV_FlowConstructor>();
         Picture(*d, 306);
         d->particleCount.SetValue(50);
         d->particleSize.SetValue(36);
         d->sizeMin = 0.4f;
         d->speed = 60;
         d->flowAngle.SetValue(80);
         // Stored units, not scaled ones: as the document test checks, a spread of 10 reads as 30
         // and a change rate of 4 as 1.
         d->spread.SetValue(10);
         d->changeRate.SetValue(4);
         d->blendMode.SetValue(1);
         return d;
       }},
      {"rain", [] {
         auto d = std::make_unique<QV_RainConstructor>();
         Picture(*d, 308);
         // The angle, speed and orientation are left alone, so the golden picture also depends on
         // the rain's defaults, which the document test gives as 270, 2000 and 1.
         d->particleCount.SetValue(300);
         d->particleSize.SetValue(70);
         d->alphaRate = 2;
         d->alphaMin = 0.3f;
         d->alphaMax = 0.8f;
         return d;
       }},
      {"arc", [] {
         auto d = std::make_unique<QV_DischargeFXConstructor>();
         d->start.SetValue({150, 320, 0});
         d->end.SetValue({870, 300, 0});
         d->particleCount.SetValue(10);
         d->particleSize.SetValue(40);
         d->glowColor.SetValue(0x00FF9678);
         return d;
       }},
      {"explosion", [] {
         auto d = std::make_unique<QV_ExplosionConstructor>();
         d->position.SetValue({512, 320, 0});
         d->particleSize.SetValue(420);
         d->colour.SetValue(0x0078D2FF);
         d->color2.SetValue(0x000A3CC8);
         // The seed is fixed in the description, so that the shape does not change from run to
         // run.
         d->seed.SetValue(3);
         // Generator is not used for this system, so the timeline is set to always shown by hand;
         // the text below does the same.
         d->timeline->appearanceMode.SetValue(0);
         return d;
       }},
      {"text", [] {
         auto d = std::make_unique<QV_StaticTextConstructor>();
         d->position.SetValue({512, 320, 0});
         d->boxWidth.SetValue(900);
         d->boxHeight.SetValue(200);
         d->horizontalAlign.SetValue(1);
         d->verticalAlign.SetValue(1);
         d->text.SetValue(u"Lumen");
         d->font.height = 150;
         // The golden picture holds the glyphs of this face, so another font in its place would
         // change the frame.
         d->font.faceName = u"DejaVu Sans";
         d->colour.SetValue(0x00E6F8FF);
         d->timeline->appearanceMode.SetValue(0);
         return d;
       }},
      {"bling", [] {
         auto d = std::make_unique<QV_Bling>();
         Generator(*d, {306, 312});
         d->fadeInTime.SetValue(60);
         d->fadeOutTime.SetValue(120);
         d->lifeSpeed.SetValue(50);
         d->turnSpeed.SetValue(10);
         d->brushSize.SetValue(120);
         // The points lie on a falling slope: x of 200, 420, 640 and 860 gives y of 250, 305, 360
         // and 415.
         for (float x : {200.0f, 420.0f, 640.0f, 860.0f}) d->points.emplace_back().position = {x, 200 + x / 4, 0};
         return d;
       }},
      {"custom_air_brush", [] {
         auto d = std::make_unique<QV_CustomAirBrush>();
         Generator(*d, {306});
         d->dabPicture.Set({u"common_res.dll", 306});
         d->frameSpeed.SetValue(100);
         d->brushSize.SetValue(100);
         for (float x : {250.0f, 512.0f, 770.0f}) d->points.emplace_back().position = {x, 300, 0};
         return d;
       }},
      {"twinkling_stars", [] {
         auto d = std::make_unique<QV_TwinklingStars>();
         Generator(*d, {306});
         d->twinkleSpeed.SetValue(60);
         d->brushSize.SetValue(60);
         for (int i = 0; i < 12; ++i) {
           // Multiplying by 37 and wrapping at 200 scatters the heights without drawing a random
           // number. Star 5 lies at (460, 265), and star 6, where 222 wraps to 22, at (540, 102).
           // The x values run from 60 to 940, inside the 1024 wide picture.
           d->points.emplace_back().position = {60.0f + 80.0f * static_cast<float>(i), 80.0f + static_cast<float>(i * 37 % 200), 0};
         }
         return d;
       }, 12},
      {"plant", [] {
         auto d = std::make_unique<QV_Plant>();
         // Replaces Generator's default effect with one from the particle library, which is why
         // the suite registers the program libraries before it draws.
         Generator(*d, {304}, {u"lumen_particles.dll", kPlantSwayEffectId});
         Frame(*d, 430, 250, 590, 600);
         d->swaySpeed.SetValue(50);
         d->frequency.SetValue(15);
         d->windMagnitude.SetValue(100);
         d->bendMagnitude.SetValue(30);
         return d;
       }, 7},
      {"radial_rays", [] {
         auto d = std::make_unique<QV_RadialRays>();
         Generator(*d, {313});
         d->position.SetValue({512, 200, 0});
         d->rayCount.SetValue(12);
         d->rayLength.SetValue(600);
         d->rayWidth.SetValue(110);
         // Irregular rays need a fixed seed as well, or the golden frame could not be compared.
         d->irregular.SetValue(1);
         d->seed.SetValue(7);
         d->lengthSpread.SetValue(40);
         d->turnSpeed.SetValue(4);
         d->turnMode.SetValue(1);
         d->color1.SetValue(0x0096D7FF);
         d->color1.transparency.SetValue(45);
         return d;
       }},
      {"smoke", [] {
         auto d = std::make_unique<QV_Smoke>();
         // The empty braces pass an empty key, so the smoke does not get Generator's default
         // effect.
         Generator(*d, {303}, {});
         d->position.SetValue({512, 600, 0});
         d->lifeTime.SetValue(150);
         d->rate.SetValue(6);
         d->emitSize.SetValue(110);
         d->emitSector.SetValue(90);
         d->emitSpeed.SetValue(22);
         d->wind.SetValue(52);
         d->color1.SetValue(0x00CDC8C8);
         d->color1.transparency.SetValue(55);
         return d;
       }},
      {"static_animation", [] {
         auto d = std::make_unique<QV_StaticAnimation>();
         Generator(*d, {306}, {u"common_res.dll", kFramedPictureEffectId});
         Frame(*d, 440, 200, 580, 480);
         d->playSpeed.SetValue(100);
         d->color1.SetValue(0x0060C0FF);
         return d;
       }},
      {"lightning_bolt", [] {
         auto d = std::make_unique<QV_LightningGN>();
         Generator(*d, {311, 311, 312});
         d->startPoint.SetValue({420, 0, 0});
         d->endPoint.SetValue({650, 560, 0});
         d->levels.SetValue(3);
         d->coreWidth.SetValue(5);
         d->glowWidth.SetValue(44);
         d->jaggedness.SetValue(45);
         // With a fixed seed the bolt and its branches take the same path in each run, with and
         // without the reset.
         d->seed.SetValue(5);
         d->branchLength.SetValue(45);
         d->branchAngle.SetValue(30);
         d->taper.SetValue(70);
         d->branches1.SetValue(4);
         d->branches2.SetValue(2);
         d->branches3.SetValue(1);
         d->color1.SetValue(0x00FFFAFA);
         d->color2.SetValue(0x00FFA08C);
         d->color2.transparency.SetValue(20);
         d->blendMode.SetValue(1);
         return d;
       }},
  };
}

class ParticleFramesTest : public lumen::testing::DeviceTest {
 protected:
  // Runs once for the suite, ahead of both tests: the loader needs the classes, and the effects
  // named in the descriptions need their libraries.
  static void SetUpTestSuite() {
    RegisterAllClasses();
    RegisterProgramLibraries();
  }

  // The document of one slide (the default picture, no camera motion) with the description.
  static std::vector<uint8_t> Document(std::unique_ptr<QV_ABObj_Constructor> description) {
    // Returns bytes and not the tree, so what gets drawn is a description that has been written
    // and loaded again, and a field lost in storage shows up in the picture too.
    SceneDocument doc;
    auto slide = std::make_shared<QV_SlideContainer>();
    // Without a fade in, the slide is not still blending when the first frames are drawn.
    slide->fadeInTime.SetValue(0);
    slide->showTime.SetValue(60);
    slide->layer = std::make_shared<QV_2D_Light>();
    // The slide takes ownership, so the caller's description is empty after this call.
    slide->objectDescriptions.push_back(std::move(description));
    doc.root->slides.push_back(slide);
    return WriteSceneDocument(doc);
  }
};

// Each system drawn straight through, and again with the device lost and
// reset just before the golden frame: every system lets go of the targets it
// made (or the reset fails) and draws the same frame after the reset.
TEST_F(ParticleFramesTest, EverySystemDrawsItsGoldenFrameWithOrWithoutADeviceResetBeforeIt) {
  // Both passes compare with the same golden file, so the frame after a reset is held to the same
  // picture as the plain one.
  for (const bool reset : {false, true}) {
    for (const System& system : Systems()) {
      SCOPED_TRACE(std::string(system.name) + (reset ? ", after a device reset" : ""));
      // A quarter of the 1024 x 640 slide picture in each direction, so the shape is the same and
      // fitting leaves no bars. Each system gets its own device, so nothing made by an earlier one
      // can be left on it.
      auto device = MakeDevice(256, 160);
      ASSERT_NE(device, nullptr);
      SceneUnit unit(device.get());
      // Restarts the random sequence before loading, so that numbers drawn while loading or
      // drawing are the same in each run and do not depend on the systems that ran before.
      CrtSrand(1);
      unit.LoadScene(ByteBlock::Copy(Document(system.make())), kFit, {}, false);
      // Frames 0.1 s apart up to the system's moment.
      for (int frame = 0; frame < system.frames; ++frame) unit.SceneFrame(0.1f * static_cast<float>(frame));
      if (reset) {
        device->ForceDeviceLoss();
        // Recovery takes two calls: the first still reports the device as lost, and the second
        // must carry out the reset and return 0. The order of these two checks matters, as each
        // call moves the recovery on.
        ASSERT_EQ(unit.RecoverDevice(), static_cast<uint32_t>(D3DERR_DEVICELOST));
        ASSERT_EQ(unit.RecoverDevice(), 0u) << "the reset went through";
        ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
      }
      unit.SceneFrame(0.1f * static_cast<float>(system.frames));
      const Image image = device->ReadSurface(*device->GetBackBuffer());
      // A mismatch is only recorded and the loop goes on, so one run reports every system that
      // differs. The checks on the device above end the whole test instead.
      EXPECT_TRUE(lumen::testing::MatchesGolden(image, std::string("particles/") + system.name, {3, 20}));
    }
  }
}

// A brush that draws through its effect's mask makes the mask target (two
// back-buffer-sized textures) when it first draws, not when the document
// loads: a document's brushes on later slides cost nothing until they show.
TEST_F(ParticleFramesTest, ABrushMakesItsMaskTargetWhenItFirstDrawsNotAtLoad) {
  for (const System& system : Systems()) {
    // A std::string makes the comparisons below compare text; on the plain char pointers they
    // would compare addresses.
    const std::string name = system.name;
    if (name != "bling" && name != "custom_air_brush" && name != "twinkling_stars") continue;
    SCOPED_TRACE(name);
    auto device = MakeDevice(256, 160);
    ASSERT_NE(device, nullptr);
    SceneUnit unit(device.get());
    // No random seed is set here, since this test looks only at the target's size and not at a
    // picture.
    unit.LoadScene(ByteBlock::Copy(Document(system.make())), kFit, {}, false);
    const auto& live = unit.SlideShow()->slides[0]->liveObjects;
    ASSERT_EQ(live.size(), 1u);
    // A borrowed pointer to the description of the loaded object, which the scene unit owns, so it
    // is good only while the unit keeps this slide. The cast gives null if the description is not
    // a generator, hence the check below.
    auto* brush = dynamic_cast<QV_TexParticleGenerator*>(&live[0]->Description());
    ASSERT_NE(brush, nullptr);
    // Must be asked before the first SceneFrame, as drawing is what makes the target.
    EXPECT_TRUE(brush->target.Empty()) << "the mask was made at load";
    // Unlike the golden test, this loop includes the last moment itself: 21 frames for the bling
    // and 13, up to 1.2 s, for the stars.
    for (int frame = 0; frame <= system.frames; ++frame) unit.SceneFrame(0.1f * static_cast<float>(frame));
    // The size is that of the 256 x 160 device, not of the 1024 x 640 slide picture, so it shows
    // which of the two the target follows.
    EXPECT_EQ(brush->target.Width(), 256u) << "no mask at the back buffer's size once the brush drew";
    EXPECT_EQ(brush->target.Height(), 160u);
  }
}

}  // namespace
}  // namespace lumen
