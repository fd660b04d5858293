/*
 * The constructor checks the template and keeps each family's objects as unscaled JSON. FamilyFor
 * turns a seed and a position into an index; Build scales a copy of that family's JSON and
 * composes new descriptions from it, so the stored families stay as loaded however often Build
 * runs. Scaling goes by key name and class, so a new size or speed key stays unscaled until Scale
 * handles it.
 */
#include "scene/living_slides.h"

#include <algorithm>
#include <cmath>

#include "scene/scene_registries.h"

namespace lumen {
namespace {

// Composes one object description from its JSON, as a document's composer would.
std::unique_ptr<QV_ABObj_Constructor> ComposeDescription(const Json& object) {
  const Json list = Json::array({object});
  QV_IOF_W out;
  JsonComposeVisitor composer(list, {}, out);
  std::unique_ptr<QV_ABObj_Constructor> description;
  VisitPolymorphic(composer, nullptr, SceneObjectRegistry(), description);
  return description;
}

// Edits the tree in place. The keys handled by name are not descended into, so their numbers are
// scaled only once.
void Scale(Json& node, float scaleX, float scaleY, float scale) {
  if (node.is_array()) {
    for (Json& item : node) Scale(item, scaleX, scaleY, scale);
    return;
  }
  if (!node.is_object()) return;
  // Keeps the JSON number type: at factor 0.25 the integer 30 becomes 8, while 30.0 becomes 7.5.
  const auto times = [](Json& value, float factor) {
    if (value.is_number_integer())
      value = static_cast<int64_t>(std::lround(value.get<double>() * factor));
    else if (value.is_number())
      value = value.get<double>() * factor;
  };
  for (auto& [key, value] : node.items()) {
    if (key == "viewRect" && value.is_object()) {
      for (const char* x : {"left", "right"})
        if (value.contains(x)) times(value[x], scaleX);
      for (const char* y : {"top", "bottom"})
        if (value.contains(y)) times(value[y], scaleY);
    } else if (key == "particleSize") {
      // A sprite never shrinks to nothing on a tiny picture.
      const bool drawn = value.is_number() && value.get<double>() > 0;
      times(value, scale);
      // The test uses the size from before scaling: 2 at scale 0.2 rounds to 0 and is raised to 1,
      // while an authored 0 stays 0.
      if (drawn && value.get<double>() < 1) value = 1;
    } else if (key == "maxSpeedX" || key == "maxSpeedY") {
      times(value, scale);
    } else {
      Scale(value, scaleX, scaleY, scale);
    }
  }
  // A flow's speed is in picture pixels a second; an effect's "speed" is not.
  if (node.value("class", "") == "QV_FlowConstructor" && node.contains("speed")) times(node["speed"], scale);
}

}  // namespace

Json ScaleLivingObjects(const Json& objects, float scaleX, float scaleY) {
  Json scaled = objects;
  Scale(scaled, scaleX, scaleY, std::min(scaleX, scaleY));
  return scaled;
}

LivingSlides::LivingSlides(Json json) {
  referenceWidth_ = json.value("referenceWidth", 1600.0f);
  referenceHeight_ = json.value("referenceHeight", 1000.0f);
  // Negated so that NaN is refused along with zero and negative sizes; Build divides by both
  // values.
  if (!(referenceWidth_ > 0 && referenceHeight_ > 0)) throw ComposeError("$: the reference picture has no size");
  const Json& families = json.at("families");
  for (const Json& family : families) {
    Family entry{family.at("name").get<std::string>(), family.at("objects")};
    if (!entry.objects.is_array() || entry.objects.empty())
      throw ComposeError("$.families: " + entry.name + " has no objects");
    for (const Json& object : entry.objects) ComposeDescription(object);
    families_.push_back(std::move(entry));
  }
}

size_t LivingSlides::FamilyFor(uint32_t seed, size_t picture) const {
  // Avoids a modulo by zero; Build answers index 0 with an empty list when there are no families.
  if (families_.empty()) return 0;
  // SplitMix64 of the seed and the position: a fixed function, the same on every machine.
  uint64_t z = (uint64_t(seed) << 32 | uint32_t(picture)) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<size_t>(z % families_.size());
}

std::vector<std::unique_ptr<QV_ABObj_Constructor>> LivingSlides::Build(size_t family, float width, float height) const {
  std::vector<std::unique_ptr<QV_ABObj_Constructor>> descriptions;
  if (family >= families_.size() || !(width > 0) || !(height > 0)) return descriptions;
  // With a 1600 x 1000 reference, a 4000 x 3000 picture gives scales 2.5 and 3, so sizes and
  // speeds grow by 2.5.
  const Json scaled = ScaleLivingObjects(families_[family].objects, width / referenceWidth_, height / referenceHeight_);
  for (const Json& object : scaled) descriptions.push_back(ComposeDescription(object));
  return descriptions;
}

}  // namespace lumen
