// Checks shared by the stored-form suites: a document goes through the JSON
// tools and through the loaded tree back to its own bytes, and a cut
// document never loads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/load_error.h"
#include "scene/scene_document.h"
#include "shell/tools/doc_tool.h"

namespace lumen::fixtures {

// Dumps the document (its embedded files extracted under the test output
// folder `folder`), composes the dump back and writes the loaded tree: both
// must give the same bytes. Returns the dump.
inline Json ExpectRoundTrip(const std::vector<uint8_t>& bytes, const std::string& folder) {
  const auto dir = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / folder;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Json json = Json::parse(DumpDocument(ByteBlock::Copy(bytes), dir).dump());
  EXPECT_EQ(ComposeDocument(json, dir), bytes);
  SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(bytes));
  EXPECT_EQ(WriteSceneDocument(doc), bytes);
  return json;
}

// The whole document loads; every shorter cut of it fails with the media error.
inline void ExpectEveryCutFails(const std::vector<uint8_t>& bytes) {
  ASSERT_NO_THROW(LoadSceneDocument(ByteBlock::Copy(bytes)));
  for (size_t n = 0; n < bytes.size(); ++n) {
    try {
      LoadSceneDocument(ByteBlock::Copy(std::span(bytes.data(), n)));
      ADD_FAILURE() << "a document cut at " << n << " bytes loaded";
      break;
    } catch (const LoadError& e) {
      ASSERT_EQ(e.Code(), 0x8200000Bu);
    }
  }
}

}  // namespace lumen::fixtures
