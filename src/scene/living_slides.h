// "Living" pictures for a folder slide show: each picture gets one family of
// scene objects (glints, mist, sun rays, birds, butterflies...) drawn over it,
// chosen at random from a seed. The families are object descriptions kept as
// document JSON (resources/living/families.json), authored over a 1600 x 1000
// picture; each picture gets its own objects composed from that JSON with
// their sizes, areas and speeds scaled to the picture, so a glint is the same
// share of a 4000 x 3000 photograph as of the template's picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/json_visitors.h"
#include "scene/scene_object.h"

namespace lumen {

class LivingSlides {
 public:
  // The families of `json` ({"referenceWidth", "referenceHeight",
  // "families": [{"name", "objects": [description...]}]}); every family is
  // composed once here, so a template that does not compose fails at once
  // (ComposeError) rather than on some later picture.
  explicit LivingSlides(Json json);

  size_t FamilyCount() const { return families_.size(); }
  const std::string& FamilyName(size_t family) const { return families_[family].name; }
  // The family of the picture at `picture` in the show's order: depends only
  // on the seed and the position, so a run with the same seed dresses every
  // picture the same way whenever it comes up.
  size_t FamilyFor(uint32_t seed, size_t picture) const;
  // Fresh descriptions of `family` for a picture of `width` x `height`
  // picture pixels.
  std::vector<std::unique_ptr<QV_ABObj_Constructor>> Build(size_t family, float width, float height) const;

 private:
  struct Family {
    std::string name;
    Json objects;
  };
  float referenceWidth_ = 1600, referenceHeight_ = 1000;
  std::vector<Family> families_;
};

// The family descriptions after scaling from a reference picture to one of
// `width` x `height`: areas in picture pixels follow each axis, sizes and
// speeds the smaller of the two scales (a panorama's birds do not grow with
// its width). Exposed for tests.
Json ScaleLivingObjects(const Json& objects, float scaleX, float scaleY);

}  // namespace lumen
