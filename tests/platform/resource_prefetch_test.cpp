// Pictures and meshes read ahead: what is taken is what the readers give for
// the same bytes, each result once; whatever the prefetch did not read (other
// bytes, another decode side, a damaged file, a read not started, a result
// already taken) is left to the caller, a read in progress is waited for; and
// a prefetch that goes early leaves the mesh reader usable.
#include "platform/resource_prefetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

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
  // Meshes are read through the reader process, as in the player (which
  // starts it while it has one thread): the prefetch's workers never fork
  // this multi-threaded process for a mesh.
  void SetUp() override { ASSERT_TRUE(StartMeshReader()); }
  void TearDown() override { StopMeshReader(); }

  const std::vector<std::vector<uint8_t>> pictures_ = {ReadData("pictures/rgb_3x2.png"),
                                                       ReadData("pictures/progressive_17x9.jpg"),
                                                       ReadData("pictures/interlaced_9x7.png")};
  const std::vector<uint8_t> cube_ = ReadData("meshes/cube.x");
  // A PNG cut inside its data and a mesh file cut after its header: both fail to read.
  const std::vector<uint8_t> cutPicture_ = {pictures_[0].begin(), pictures_[0].begin() + pictures_[0].size() / 2};
  const std::vector<uint8_t> cutMesh_ = {cube_.begin(), cube_.begin() + 20};

  // Done reading unless `early`.
  std::unique_ptr<ResourcePrefetch> Prefetch(uint32_t side = kMaxDecodedSide, bool early = false) {
    std::vector<std::span<const uint8_t>> pictures(pictures_.begin(), pictures_.end());
    pictures.push_back(cutPicture_);
    auto prefetch = std::make_unique<ResourcePrefetch>(std::move(pictures), side,
                                                       std::vector<std::span<const uint8_t>>{cube_, cutMesh_});
    if (!early) prefetch->AwaitAll();
    return prefetch;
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
  for (int i = 0; i < 3; ++i) Prefetch(kMaxDecodedSide, true).reset();
  MeshGeometry geometry;
  EXPECT_TRUE(LoadMeshGeometryFromX(cube_, &geometry));
  EXPECT_EQ(geometry.faceCount(), 12u);
}

// A reader the test lets through one entry at a time (entries are told
// apart by their first byte); it records what it was asked to read.
class GatedReader {
 public:
  ReadAhead<int>::Reader Reader() {
    return [this](std::span<const uint8_t> bytes) -> std::optional<int> {
      std::unique_lock lock(mutex_);
      started_.push_back(bytes[0]);
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_.contains(bytes[0]); });
      return bytes[0] * 10;
    };
  }
  void Open(uint8_t entry) {
    std::lock_guard lock(mutex_);
    open_.insert(entry);
    changed_.notify_all();
  }
  void AwaitStart(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= count; });
  }
  std::vector<uint8_t> Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<uint8_t> open_;
  std::vector<uint8_t> started_;
};

TEST(ReadAhead, WaitsOnlyForTheReadInProgress) {
  const std::vector<std::vector<uint8_t>> entries = {{1}, {2}, {3}};
  GatedReader gate;
  ReadAhead<int> ahead({entries[0], entries[1], entries[2]}, gate.Reader(), 0);
  gate.AwaitStart(1);
  // The third has not started: the caller reads it, and the worker never will.
  EXPECT_FALSE(ahead.Take(entries[2]));
  std::thread opener([&] { gate.Open(1); });
  EXPECT_EQ(ahead.Take(entries[0]), 10);  // in progress: waited for
  opener.join();
  gate.Open(2);
  ahead.AwaitAll();
  EXPECT_EQ(gate.Started(), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(ahead.Take(std::vector<uint8_t>{2}), 20);  // a copy of the bytes finds it
  EXPECT_FALSE(ahead.Take(entries[1]));                // taken once
}

}  // namespace
}  // namespace lumen
