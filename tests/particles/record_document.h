// What the particle stored-form suites share: a record of one description
// (how to write it, what its loaded fields must be) and the one-slide
// document that holds a list of them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/fixture_writer.h"
#include "scene/scene_object.h"

namespace lumen::fixtures {

struct DescriptionRecord {
  std::string what;
  std::function<void(FixtureWriter&)> write;
  // Checks the loaded description's own fields.
  std::function<void(const QV_ABObj_Constructor&)> check;
};

// The loaded description as its class (a failure, and an empty one, when it is another).
template <class T>
const T& As(const QV_ABObj_Constructor& d) {
  const T* t = dynamic_cast<const T*>(&d);
  EXPECT_NE(t, nullptr);
  static const T empty;
  return t ? *t : empty;
}

// One slide named `slideName` holding the records' descriptions, no sounds, an empty store.
inline std::vector<uint8_t> RecordDocument(const std::u16string& slideName,
                                           const std::vector<DescriptionRecord>& records) {
  FixtureWriter w;
  w.OneSlideHead(slideName);
  w.I(static_cast<int32_t>(records.size()));
  for (const auto& r : records) r.write(w);
  w.I(0);  // sounds
  w.I(0);  // background music
  w.Head(u"QV_DocResManager", 3);
  for (int i = 0; i < 4; ++i) w.I(0);
  return w.out.Take();
}

}  // namespace lumen::fixtures
