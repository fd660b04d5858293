/*
 * Visits the shared sprite fields in their stored order, with the section version deciding which
 * of them are present, so one routine covers versions 1 to 7. A field that a record lacks keeps
 * the value it had before the call.
 */
#include "particles/base_sprite_prop.h"

namespace lumen {

void QV_BaseSpriteProp::PersistSpriteProp(FieldVisitor& v) {
  VisitSection(v, "sprite", spriteTag_, [&] {
    const int32_t version = spriteTag_.version;
    PersistView(v);
    VisitParam(v, "particleCount", particleCount);
    // Versions 1 and 2 keep the motion speed here, between the count and the size; from version 3
    // on this section does not visit it.
    if (version < 3) VisitParam(v, "motionSpeed", MotionSpeedParam());
    VisitParam(v, "particleSize", particleSize);
    VisitParam(v, "transparency", transparency);
    VisitParam(v, "blendMode", blendMode);
    VisitParamULong(v, "colour", colour);
    v.Float("alphaRate", alphaRate);
    v.Float("alphaMin", alphaMin);
    v.Float("alphaMax", alphaMax);
    v.Float("sizeMin", sizeMin);
    v.Float("sizeMax", sizeMax);
    if (version == 1) {
      VisitList(v, "oldPictureList", oldPictureList, kMinStringBytes + 8,
                [](FieldVisitor& fv, QV_ImageFileLink& link) { VisitParam(fv, nullptr, link); });
      VisitParam(v, "oldPictureLink", oldPictureLink);
    } else {
      VisitParam(v, "picture", picture);
      VisitParam(v, "overlayPicture", overlayPicture);
    }
    v.UInt("unnamedCount", unnamedCount);
    v.Float("unnamedValue", unnamedValue);
    v.UInt("frameCount", frameCount);
    v.Float("framesPerSecond", framesPerSecond);
    v.Byte("animated", animated);
    if (version == 1) {
      VisitList(v, "oldFrameTimes", oldFrameTimes, 4,
                [](FieldVisitor& fv, float& t) { fv.Float(nullptr, t); });
      // This leaves only the lambda, so VisitSection still finishes the section.
      return;
    }
    // Each version extends the one before: 2 and 3 end with animated, 4 adds startFrame, 5 the two
    // mirror settings, 6 the refresh setting and 7 the animation speed.
    if (version > 3) v.Int("startFrame", startFrame);
    if (version > 4) {
      VisitParam(v, "mirrorVertical", mirrorVertical);
      VisitParam(v, "mirrorHorizontal", mirrorHorizontal);
    }
    if (version > 5) VisitParam(v, "refreshOnFrameChange", refreshOnFrameChange);
    if (version > 6) VisitParam(v, "animationSpeed", animationSpeed);
  });
}

}  // namespace lumen
