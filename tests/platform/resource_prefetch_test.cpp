// Pictures and meshes read ahead: what is taken is what the readers give for
// the same bytes, each result once; whatever the prefetch did not read (other
// bytes, another decode side, a damaged file, a result already taken) is left
// to the caller; and a prefetch that goes early leaves the mesh reader usable.
#include "platform/resource_prefetch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumen {
namespace {

std::vector<uint8_t> ReadData(const std::string& name) {
  std::ifstream in(std::filesystem::path(LUMEN_TEST_DATA_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectSamePicture(const DecodedPicture& actual, const DecodedPicture& expected) {
  EXPECT_EQ(actual.image.width, expected.image.width);
  EXPECT_EQ(actual.image.height, expected.image.height);
  EXPECT_EQ(actual.image.format, expected.image.format);
  EXPECT_EQ(actual.image.pixels, expected.image.pixels);
  EXPECT_EQ(actual.sourceWidth, expected.sourceWidth);
  EXPECT_EQ(actual.sourceHeight, expected.sourceHeight);
}

void ExpectSameMesh(const MeshGeometry& actual, const MeshGeometry& expected) {
  ASSERT_EQ(actual.vertices.size(), expected.vertices.size());
  EXPECT_EQ(std::memcmp(actual.vertices.data(), expected.vertices.data(), actual.vertices.size() * sizeof(MeshVertex)),
            0);
  EXPECT_EQ(actual.indices, expected.indices);
  EXPECT_EQ(actual.center.x, expected.center.x);
  EXPECT_EQ(actual.center.y, expected.center.y);
  EXPECT_EQ(actual.center.z, expected.center.z);
  EXPECT_EQ(actual.radius, expected.radius);
}

class ResourcePrefetchTest : public ::testing::Test {
 protected:
  const std::vector<std::vector<uint8_t>> pictures_ = {ReadData("pictures/rgb_3x2.png"),
                                                       ReadData("pictures/progressive_17x9.jpg"),
                                                       ReadData("pictures/interlaced_9x7.png")};
  const std::vector<uint8_t> cube_ = ReadData("meshes/cube.x");
  // A PNG cut inside its data and a mesh file cut after its header: both fail to read.
  const std::vector<uint8_t> cutPicture_ = {pictures_[0].begin(), pictures_[0].begin() + pictures_[0].size() / 2};
  const std::vector<uint8_t> cutMesh_ = {cube_.begin(), cube_.begin() + 20};

  std::unique_ptr<ResourcePrefetch> Prefetch(uint32_t side = kMaxDecodedSide) {
    std::vector<std::span<const uint8_t>> pictures(pictures_.begin(), pictures_.end());
    pictures.push_back(cutPicture_);
    return std::make_unique<ResourcePrefetch>(std::move(pictures), side,
                                              std::vector<std::span<const uint8_t>>{cube_, cutMesh_});
  }
};

TEST_F(ResourcePrefetchTest, GivesWhatTheReadersGiveEachResultOnce) {
  auto prefetch = Prefetch();
  for (const auto& bytes : pictures_) {
    SCOPED_TRACE(bytes.size());
    const auto expected = DecodePicture(bytes, kMaxDecodedSide);
    ASSERT_TRUE(expected);
    const auto taken = prefetch->TakePicture(bytes, kMaxDecodedSide);
    ASSERT_TRUE(taken);
    ExpectSamePicture(*taken, *expected);
    EXPECT_FALSE(prefetch->TakePicture(bytes, kMaxDecodedSide));  // the caller decodes a second one itself
  }
  MeshGeometry expected;
  ASSERT_TRUE(LoadMeshGeometryFromX(cube_, &expected));
  // A copy of the bytes elsewhere in memory is the same mesh.
  const std::vector<uint8_t> copy = cube_;
  const auto taken = prefetch->TakeMesh(copy);
  ASSERT_TRUE(taken);
  ExpectSameMesh(*taken, expected);
  EXPECT_FALSE(prefetch->TakeMesh(cube_));
}

TEST_F(ResourcePrefetchTest, LeavesToTheCallerWhatItDidNotRead) {
  auto prefetch = Prefetch(64);
  const std::vector<uint8_t> unknown = ReadData("pictures/gray_16x16.jpg");
  // Another side than the prefetch decoded at would give other pixels.
  EXPECT_FALSE(prefetch->TakePicture(pictures_[1], kMaxDecodedSide));
  EXPECT_FALSE(prefetch->TakePicture(unknown, 64));
  EXPECT_FALSE(prefetch->TakeMesh(unknown));
  EXPECT_FALSE(prefetch->TakeMesh(pictures_[0]));  // picture bytes are no mesh of it
  // Damaged files: the caller reads them and fails as it would have.
  EXPECT_FALSE(prefetch->TakePicture(cutPicture_, 64));
  EXPECT_FALSE(DecodePicture(cutPicture_, 64));
  EXPECT_FALSE(prefetch->TakeMesh(cutMesh_));
  MeshGeometry geometry;
  std::string error;
  EXPECT_FALSE(LoadMeshGeometryFromX(cutMesh_, &geometry, &error));
  EXPECT_FALSE(error.empty());
  // What was read at its own side is still there.
  EXPECT_TRUE(prefetch->TakePicture(pictures_[1], 64));
}

TEST_F(ResourcePrefetchTest, GoingEarlyLeavesTheMeshReaderUsable) {
  // Gone while its workers are busy or have not started: it waits for the
  // read in progress, starts no other, and a later read gets its own answer.
  for (int i = 0; i < 3; ++i) Prefetch().reset();
  MeshGeometry geometry;
  EXPECT_TRUE(LoadMeshGeometryFromX(cube_, &geometry));
  EXPECT_EQ(geometry.faceCount(), 12u);
}

}  // namespace
}  // namespace lumen
