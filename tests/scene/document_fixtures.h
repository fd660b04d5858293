// Small scene documents written byte by byte from the stored layouts, with
// no help from the classes under test, so reading them checks the classes
// against the layout rather than against themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/stream.h"

namespace lumen::fixtures {

// Registers "TestSprite", a description made only of the sprite base
// sections, in the scene-object registry.
void RegisterTestSprite();

// Slides of versions 1-4, layers of versions 1-3, camera versions 1-2, two
// music files (one empty) and a version-3 store using all four maps.
std::vector<uint8_t> SlideVersionsDocument();

// One slide whose descriptions are TestSprite records with sprite base
// versions 1-7, view sections of versions 1 and 2, descriptions with and
// without a timeline, and a timeline schedule.
std::vector<uint8_t> SpriteVersionsDocument();

// A one-slide show with a store of the given version (1, 2 or 3), each map holding entries.
std::vector<uint8_t> StoreVersionDocument(int storeVersion);

// A document whose strings use unusual but valid encodings: other marker
// bytes, a longer length form than needed, a stored zero, 300 and 70000
// code units.
std::vector<uint8_t> StringFormsDocument();

struct NamedFixture {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<NamedFixture> AllFixtures();

}  // namespace lumen::fixtures
