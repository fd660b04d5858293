// Meshes from DirectX .x data: the cube fixture in text form and the same
// data in binary form (converted token by token below), counts, positions,
// texture coordinates, computed normals, material order, cache order,
// bounding sphere, damaged data, a lit rendering, and the reader process that
// reads each mesh in a child of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <tuple>

#include "platform/d3dx_math.h"
#include "platform/device_fixture.h"
#include "platform/mesh.h"

namespace lumen::testing {
namespace {

std::string ReadText(const std::string& name) {
  std::ifstream in(std::string(LUMEN_TEST_DATA_DIR) + "/meshes/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The binary .x form of a text .x file: names and braces become name and
// brace tokens, runs of whole numbers an integer list, runs of decimals a
// float list (32-bit); separators and comments disappear.
std::vector<uint8_t> TextToBinaryX(const std::string& text) {
  std::vector<uint8_t> out;
  const std::string header = "xof 0303bin 0032";
  out.insert(out.end(), header.begin(), header.end());
  auto word = [&](uint16_t w) { out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8)}); };
  auto dword = [&](uint32_t d) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(d >> (8 * i)));
  };
  std::vector<uint32_t> ints;
  std::vector<float> floats;
  auto flush = [&] {
    if (!ints.empty()) {
      word(6);
      dword(static_cast<uint32_t>(ints.size()));
      for (uint32_t v : ints) dword(v);
      ints.clear();
    }
    if (!floats.empty()) {
      word(7);
      dword(static_cast<uint32_t>(floats.size()));
      for (float f : floats) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        dword(bits);
      }
      floats.clear();
    }
  };
  size_t i = text.find('\n');  // after the header line
  while (i < text.size()) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = text.find('\n', i);
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      flush();
      size_t end = i;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      word(1);
      dword(static_cast<uint32_t>(end - i));
      out.insert(out.end(), text.begin() + i, text.begin() + end);
      i = end;
    } else if (c == '{' || c == '}') {
      flush();
      word(c == '{' ? 10 : 11);
      ++i;
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = i + 1;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
      const std::string number = text.substr(i, end - i);
      if (number.find('.') != std::string::npos) {
        if (!ints.empty()) flush();
        floats.push_back(std::stof(number));
      } else {
        if (!floats.empty()) flush();
        ints.push_back(static_cast<uint32_t>(std::stoul(number)));
      }
      i = end;
    } else {
      ++i;
    }
  }
  flush();
  return out;
}

MeshGeometry Load(const std::vector<uint8_t>& bytes) {
  MeshGeometry geometry;
  std::string error;
  EXPECT_TRUE(LoadMeshGeometryFromX(bytes, &geometry, &error)) << error;
  return geometry;
}

// The cube as the fixture states it: 24 corners (x, y, z, u, v), moved by (2, 0, 0).
std::multiset<std::tuple<float, float, float, float, float>> FixtureCorners() {
  std::multiset<std::tuple<float, float, float, float, float>> corners;
  const std::string text = ReadText("cube.x");
  size_t at = text.find("Mesh BoxMesh");
  at = text.find('\n', text.find("24;", at));
  std::vector<float> positions;
  for (int i = 0; i < 72; ++i) {
    while (!(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '-')) ++at;
    size_t used = 0;
    positions.push_back(std::stof(text.substr(at), &used));
    at += used;
  }
  // Texture squares: (0, 0), (1, 0), (1, 1), (0, 1) in each face's corner order.
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int v = 0; v < 24; ++v) {
    corners.insert({positions[v * 3] + 2.0f, positions[v * 3 + 1], positions[v * 3 + 2], uv[v % 4][0], uv[v % 4][1]});
  }
  return corners;
}

TEST(MeshTest, TextAndBinaryCubeGiveTheFileData) {
  const std::string text = ReadText("cube.x");
  ASSERT_FALSE(text.empty());
  const std::vector<uint8_t> binary = TextToBinaryX(text);
  const auto corners = FixtureCorners();
  ASSERT_EQ(corners.size(), 24u);
  for (const auto& [name, bytes] : {std::pair{"text", Bytes(text)}, std::pair{"binary", binary}}) {
    SCOPED_TRACE(name);
    const MeshGeometry cube = Load(bytes);
    ASSERT_EQ(cube.vertices.size(), 24u);
    ASSERT_EQ(cube.faceCount(), 12u);  // six quads, two triangles each
    std::multiset<std::tuple<float, float, float, float, float>> seen;
    for (const MeshVertex& v : cube.vertices) seen.insert({v.x, v.y, v.z, v.u, v.v});
    EXPECT_EQ(seen, corners);
    // Bounding sphere: the centre of the corners, radius the corner distance √3.
    EXPECT_NEAR(cube.center.x, 2.0f, 1e-5f);
    EXPECT_NEAR(cube.center.y, 0.0f, 1e-5f);
    EXPECT_NEAR(cube.center.z, 0.0f, 1e-5f);
    EXPECT_NEAR(cube.radius, std::sqrt(3.0f), 1e-5f);
  }
}

TEST(MeshTest, NormalsAreComputedOutwardFromClockwiseFaces) {
  const MeshGeometry cube = Load(Bytes(ReadText("cube.x")));
  ASSERT_EQ(cube.vertices.size(), 24u);
  for (const MeshVertex& v : cube.vertices) {
    // Each vertex belongs to one face: its normal is that face's, unit length, axis-aligned, outward.
    EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v.nx) + std::fabs(v.ny) + std::fabs(v.nz), 1.0f, 1e-5f);
    EXPECT_GT(v.nx * (v.x - 2.0f) + v.ny * v.y + v.nz * v.z, 0.5f);
  }
  // Every triangle is clockwise seen from outside: its cross product points along its normal.
  for (size_t f = 0; f < cube.indices.size(); f += 3) {
    const MeshVertex& a = cube.vertices[cube.indices[f]];
    const MeshVertex& b = cube.vertices[cube.indices[f + 1]];
    const MeshVertex& c = cube.vertices[cube.indices[f + 2]];
    D3DXVECTOR3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    const float cx = e1.y * e2.z - e1.z * e2.y, cy = e1.z * e2.x - e1.x * e2.z, cz = e1.x * e2.y - e1.y * e2.x;
    EXPECT_GT(cx * a.nx + cy * a.ny + cz * a.nz, 0.0f) << "face " << f / 3;
  }
  // A smooth vertex shared by faces of different directions averages them.
  const std::string shared =
      "xof 0303txt 0032\nMesh Corner {\n 4;\n 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;;\n"
      " 2;\n 3;0,2,1;, 3;0,1,3;;\n}\n";
  const MeshGeometry corner = Load(Bytes(shared));
  ASSERT_EQ(corner.vertices.size(), 4u);
  int averaged = 0;
  for (const MeshVertex& v : corner.vertices) {
    if (v.x == 0 && v.y == 0 && v.z == 0) {
      // Faces with normals (0, 0, -1) and (0, -1, 0), both corner angles 90°.
      EXPECT_NEAR(v.nx, 0.0f, 1e-5f);
      EXPECT_NEAR(v.ny, -std::sqrt(0.5f), 1e-5f);
      EXPECT_NEAR(v.nz, -std::sqrt(0.5f), 1e-5f);
      ++averaged;
    }
  }
  EXPECT_EQ(averaged, 1);
}

TEST(MeshTest, FacesGroupedByMaterialAndVerticesInFirstUseOrder) {
  const MeshGeometry cube = Load(Bytes(ReadText("cube.x")));
  ASSERT_EQ(cube.faceCount(), 12u);
  // Material 0 holds the front and back faces (normals along z): they come first.
  for (uint32_t f = 0; f < 12; ++f) {
    const MeshVertex& v = cube.vertices[cube.indices[f * 3]];
    EXPECT_EQ(std::fabs(v.nz) > 0.5f, f < 4) << "face " << f;
  }
  uint16_t next = 0;
  for (uint16_t index : cube.indices) {
    ASSERT_LE(index, next);
    if (index == next) ++next;
  }
  EXPECT_EQ(next, cube.vertices.size());
}

TEST(MeshTest, DamagedOrOversizedDataGivesEmptyMesh) {
  const std::string text = ReadText("cube.x");
  const std::vector<uint8_t> binary = TextToBinaryX(text);
  const std::vector<std::vector<uint8_t>> refused = {
      {},
      Bytes("xof 0303txt 0032\n"),
      Bytes("xof 0303txt 0032\nMesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,7;; }\n"),  // index 7
      Bytes("not a mesh at all, just some words in a file"),
      std::vector<uint8_t>(binary.begin(), binary.begin() + 40),
  };
  for (const auto& bytes : refused) {
    MeshGeometry geometry;
    std::string error;
    EXPECT_FALSE(LoadMeshGeometryFromX(bytes, &geometry, &error));
    EXPECT_TRUE(geometry.empty());
    EXPECT_FALSE(error.empty());
  }
  // More vertices than 16-bit indices reach.
  std::string big = "xof 0303txt 0032\nMesh Big {\n 66000;\n";
  for (int v = 0; v < 66000; ++v) big += std::to_string(v % 256) + ".0;" + std::to_string(v / 256) + ".0;0.0;" + (v + 1 < 66000 ? ",\n" : ";\n");
  big += " 22000;\n";
  for (int f = 0; f < 22000; ++f) {
    big += "3;" + std::to_string(3 * f) + "," + std::to_string(3 * f + 1) + "," + std::to_string(3 * f + 2) + ";" +
           (f + 1 < 22000 ? ",\n" : ";\n");
  }
  big += "}\n";
  MeshGeometry geometry;
  EXPECT_FALSE(LoadMeshGeometryFromX(Bytes(big), &geometry));
  // Cuts and corruptions of both forms (the binary reader is the fragile one):
  // whatever loads is consistent.
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const std::vector<uint8_t>& source : {Bytes(text), binary}) {
    std::vector<std::vector<uint8_t>> variants;
    for (size_t cut = 0; cut < source.size(); cut += 61) variants.emplace_back(source.begin(), source.begin() + cut);
    for (int i = 0; i < 60; ++i) {
      std::vector<uint8_t> corrupt = source;
      for (int k = 0; k < 3; ++k) corrupt[16 + next() % (corrupt.size() - 16)] = static_cast<uint8_t>(next() >> 24);
      variants.push_back(std::move(corrupt));
    }
    for (const auto& bytes : variants) {
      MeshGeometry g;
      if (!LoadMeshGeometryFromX(bytes, &g)) {
        EXPECT_TRUE(g.empty());
        continue;
      }
      ASSERT_EQ(g.indices.size() % 3, 0u);
      for (uint16_t index : g.indices) ASSERT_LT(index, g.vertices.size());
    }
  }
}

using MeshRenderTest = DeviceTest;

// The reader's child process answers through a pipe; the parent trusts
// nothing in the answer.
TEST(MeshTest, TheChildsAnswerIsCheckedBeforeUse) {
  auto answer = [](uint32_t ok, uint32_t vertices, uint32_t indices, std::vector<uint16_t> indexData, int extra) {
    std::vector<uint8_t> out;
    for (uint32_t v : {ok, vertices, indices})
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    out.resize(out.size() + size_t(vertices) * sizeof(MeshVertex), 0);
    for (uint16_t i : indexData) out.insert(out.end(), {uint8_t(i), uint8_t(i >> 8)});
    out.resize(size_t(int(out.size() + sizeof(D3DXVECTOR3) + sizeof(float)) + extra), 0);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"one triangle", answer(1, 3, 3, {0, 1, 2}, 0), true},
      {"an index past the vertices", answer(1, 3, 3, {0, 1, 3}, 0), false},
      {"indices not in threes", answer(1, 3, 2, {0, 1}, 0), false},
      {"no triangles", answer(1, 3, 0, {}, 0), false},
      {"more bytes than the counts say", answer(1, 3, 3, {0, 1, 2}, 4), false},
      {"fewer bytes than the counts say", answer(1, 3, 3, {0, 1, 2}, -4), false},
      {"more vertices than 16-bit indices reach", answer(1, 65536, 3, {0, 1, 2}, 0), false},
      {"a failure", answer(0, 0, 0, {}, 0), false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshGeometry geometry;
    EXPECT_EQ(DecodeMeshAnswer(c.bytes, &geometry), c.accepted);
    EXPECT_EQ(geometry.empty(), !c.accepted);
  }
}

TEST_F(MeshRenderTest, LitCubeFromBuffers) {
  auto device = MakeDevice(96, 96);
  ASSERT_TRUE(device);
  const MeshData mesh = LoadMeshFromX(*device, Bytes(ReadText("cube.x")));
  ASSERT_FALSE(mesh.empty());
  EXPECT_EQ(mesh.vertexCount, 24u);
  EXPECT_EQ(mesh.faceCount, 12u);
  EXPECT_EQ(mesh.vertexBuffer->length(), 24u * 32u);
  EXPECT_EQ(mesh.indexBuffer->length(), 12u * 6u);
  EXPECT_NEAR(mesh.radius, std::sqrt(3.0f), 1e-5f);
  // The buffers hold the geometry byte for byte.
  MeshGeometry geometry;
  ASSERT_TRUE(LoadMeshGeometryFromX(Bytes(ReadText("cube.x")), &geometry));
  EXPECT_EQ(std::memcmp(mesh.vertexBuffer->data(), geometry.vertices.data(), 24 * 32), 0);
  EXPECT_EQ(std::memcmp(mesh.indexBuffer->data(), geometry.indices.data(), 12 * 6), 0);

  // Camera in front of the cube, looking at its centre from up and to the left.
  D3DXMATRIX view, projection, world;
  const D3DXVECTOR3 eye{-1.5f, 3.0f, -5.0f}, at{2.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.0f, 0.5f, 20.0f);
  device->SetTransform(D3DTS_VIEW, view);
  device->SetTransform(D3DTS_PROJECTION, projection);
  device->SetTransform(D3DTS_WORLD, world);
  D3DLIGHT9 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Direction = {0.5f, -0.7f, 1.0f};
  device->SetLight(0, light);
  device->LightEnable(0, true);
  D3DMATERIAL9 material;
  material.Diffuse = {0.9f, 0.6f, 0.2f, 1.0f};
  material.Ambient = {0.9f, 0.6f, 0.2f, 1.0f};
  device->SetMaterial(material);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102040, 1.0f, 0);
  ASSERT_EQ(DrawMesh(*device, mesh), D3D_OK);
  const Image image = Capture(*device);
  EXPECT_EQ(PixelAt(image, 1, 1), 0xFF102040u);  // background around the cube
  EXPECT_NE(PixelAt(image, 48, 48), 0xFF102040u);  // the cube in the middle
  // Three faces show, with three different shades (front, top, left).
  std::set<uint32_t> shades;
  for (uint32_t y = 20; y < 80; y += 4) {
    for (uint32_t x = 20; x < 80; x += 4) {
      if (PixelAt(image, x, y) != 0xFF102040u) shades.insert(PixelAt(image, x, y));
    }
  }
  EXPECT_GE(shades.size(), 3u);
  EXPECT_TRUE(MatchesGolden(image, "mesh_lit_cube"));
}

// ---- The reader process ----

// A valid text mesh of a grid of `side` × `side` vertices: large enough that
// its read takes a while.
std::vector<uint8_t> GridMesh(int side) {
  std::string text = "xof 0303txt 0032\nMesh Grid {\n " + std::to_string(side * side) + ";\n";
  for (int v = 0; v < side * side; ++v)
    text += std::to_string(v % side) + ".0;" + std::to_string(v / side) + ".0;0.0;" + (v + 1 < side * side ? ",\n" : ";\n");
  const int quads = (side - 1) * (side - 1);
  text += " " + std::to_string(2 * quads) + ";\n";
  for (int q = 0; q < quads; ++q) {
    const int a = q / (side - 1) * side + q % (side - 1), b = a + 1, c = a + side, d = c + 1;
    text += "3;" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ";,\n";
    text += "3;" + std::to_string(b) + "," + std::to_string(d) + "," + std::to_string(c) + ";" +
            (q + 1 < quads ? ",\n" : ";\n");
  }
  return Bytes(text + "}\n");
}

// The process ids of the children of `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

bool SameGeometry(const MeshGeometry& a, const MeshGeometry& b) {
  return a.vertices.size() == b.vertices.size() && a.indices == b.indices &&
         std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(MeshVertex)) == 0 &&
         a.radius == b.radius && std::memcmp(&a.center, &b.center, sizeof(a.center)) == 0;
}

class MeshReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartMeshReader());
    reader_ = MeshReaderProcess();
    ASSERT_GT(reader_, 0);
  }
  void TearDown() override {
    StopMeshReader();
    EXPECT_EQ(MeshReaderProcess(), -1);
    // Stopped means reaped: no child of this process is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  pid_t reader_ = -1;
};

TEST_F(MeshReaderTest, ReadsTheSameGeometryAsThePlayerAndSurvivesDamagedMeshes) {
  const std::string text = ReadText("cube.x");
  const std::vector<uint8_t> binary = TextToBinaryX(text);
  for (const std::vector<uint8_t>& bytes : {Bytes(text), binary, GridMesh(20)}) {
    MeshGeometry expected, read;
    ASSERT_TRUE(LoadMeshGeometryInProcess(bytes, &expected));
    std::string error;
    ASSERT_TRUE(LoadMeshGeometryFromX(bytes, &read, &error)) << error;
    EXPECT_TRUE(SameGeometry(read, expected));
  }
  // Damaged meshes fail (or load consistently) one by one; the reader stays.
  for (size_t cut = 16; cut < binary.size(); cut += 37) {
    MeshGeometry g;
    if (LoadMeshGeometryFromX(std::span(binary).first(cut), &g)) {
      for (uint16_t index : g.indices) ASSERT_LT(index, g.vertices.size());
    }
  }
  EXPECT_EQ(MeshReaderProcess(), reader_);
  EXPECT_TRUE(ChildrenOf(reader_).empty());
  MeshGeometry cube;
  EXPECT_TRUE(LoadMeshGeometryFromX(binary, &cube));
  EXPECT_EQ(cube.vertices.size(), 24u);
}

TEST_F(MeshReaderTest, AChildThatCrashesFailsItsMeshAlone) {
  const std::vector<uint8_t> grid = GridMesh(160);
  // The test crashes the child reading the grid as soon as it shows; a child
  // quick enough to answer first spoils the try, so a few are allowed.
  bool crashed = false;
  for (int attempt = 0; attempt < 20 && !crashed; ++attempt) {
    std::atomic<bool> done{false};
    bool loaded = true;
    std::string error;
    std::thread load([&] {
      MeshGeometry g;
      loaded = LoadMeshGeometryFromX(grid, &g, &error);
      done = true;
    });
    while (!done) {
      const std::vector<pid_t> children = ChildrenOf(reader_);
      if (!children.empty()) {
        kill(children.front(), SIGSEGV);
        break;
      }
    }
    load.join();
    if (!loaded) {
      crashed = true;
      EXPECT_EQ(error, "the mesh reader failed on this data");
    }
  }
  ASSERT_TRUE(crashed);
  // The reader is the same process, and reads the next mesh.
  EXPECT_EQ(MeshReaderProcess(), reader_);
  MeshGeometry cube;
  EXPECT_TRUE(LoadMeshGeometryFromX(Bytes(ReadText("cube.x")), &cube));
  EXPECT_EQ(cube.vertices.size(), 24u);
}

TEST_F(MeshReaderTest, WhenTheReaderIsGoneEachLoadForksItsOwnChild) {
  ASSERT_EQ(kill(reader_, SIGKILL), 0);
  MeshGeometry cube;
  std::string error;
  EXPECT_TRUE(LoadMeshGeometryFromX(Bytes(ReadText("cube.x")), &cube, &error)) << error;
  EXPECT_EQ(cube.vertices.size(), 24u);
  // The lost reader was reaped on the way.
  EXPECT_EQ(MeshReaderProcess(), -1);
}

TEST(MeshReaderLifetimeTest, TheReaderEndsWithThePlayer) {
  // A stand-in player, in a process of its own, starts a reader and ends
  // without stopping it. Orphans of the player come to this test's helper
  // process (a subreaper), which waits for the reader to end.
  const pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    alarm(20);  // a reader that outlives the player hangs the helper: it fails by the alarm
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    const pid_t player = fork();
    if (player == 0) {
      if (!StartMeshReader()) _exit(3);
      MeshGeometry cube;
      if (!LoadMeshGeometryFromX(Bytes(ReadText("cube.x")), &cube)) _exit(4);
      const pid_t reader = MeshReaderProcess();
      if (write(fds[1], &reader, sizeof(reader)) != sizeof(reader)) _exit(5);
      _exit(0);
    }
    pid_t reader = -1;
    if (player < 0 || read(fds[0], &reader, sizeof(reader)) != sizeof(reader) || reader <= 0) _exit(6);
    int status = 0;
    if (waitpid(player, &status, 0) != player || !WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(7);
    if (waitpid(reader, &status, 0) != reader) _exit(8);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  ASSERT_TRUE(WIFEXITED(status)) << "the helper was killed (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lumen::testing
