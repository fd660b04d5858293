#include "platform/mesh.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

#include "platform/d3dx_math.h"

namespace lumen {

namespace {

constexpr uint32_t kMaxVertices = 65535;

struct Vec3 {
  float x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Position(const MeshVertex& v) { return {v.x, v.y, v.z}; }

// Angle between the edges from a corner to the two other corners.
float CornerAngle(Vec3 corner, Vec3 a, Vec3 b) {
  const Vec3 e1 = Sub(a, corner), e2 = Sub(b, corner);
  const float l = Length(e1) * Length(e2);
  if (l <= 0.0f) return 0.0f;
  return std::acos(std::clamp(Dot(e1, e2) / l, -1.0f, 1.0f));
}

void ComputeNormals(MeshGeometry& g) {
  std::vector<Vec3> sums(g.vertices.size(), Vec3{0, 0, 0});
  for (size_t f = 0; f + 2 < g.indices.size(); f += 3) {
    const uint16_t i[3] = {g.indices[f], g.indices[f + 1], g.indices[f + 2]};
    const Vec3 p[3] = {Position(g.vertices[i[0]]), Position(g.vertices[i[1]]), Position(g.vertices[i[2]])};
    // Clockwise faces are the front in Direct3D's left-handed space.
    Vec3 n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const float length = Length(n);
    if (length <= 0.0f) continue;
    n = {n.x / length, n.y / length, n.z / length};
    for (int k = 0; k < 3; ++k) {
      const float w = CornerAngle(p[k], p[(k + 1) % 3], p[(k + 2) % 3]);
      sums[i[k]] = {sums[i[k]].x + n.x * w, sums[i[k]].y + n.y * w, sums[i[k]].z + n.z * w};
    }
  }
  for (size_t v = 0; v < g.vertices.size(); ++v) {
    const float length = Length(sums[v]);
    const Vec3 n = length > 0.0f ? Vec3{sums[v].x / length, sums[v].y / length, sums[v].z / length} : Vec3{0, 0, 0};
    g.vertices[v].nx = n.x;
    g.vertices[v].ny = n.y;
    g.vertices[v].nz = n.z;
  }
}

// Vertices in the order the (cache-ordered) triangles first use them.
void RenumberByFirstUse(MeshGeometry& g) {
  std::vector<int32_t> remap(g.vertices.size(), -1);
  std::vector<MeshVertex> ordered;
  ordered.reserve(g.vertices.size());
  for (uint16_t& index : g.indices) {
    if (remap[index] < 0) {
      remap[index] = static_cast<int32_t>(ordered.size());
      ordered.push_back(g.vertices[index]);
    }
    index = static_cast<uint16_t>(remap[index]);
  }
  g.vertices = std::move(ordered);
}

// The whole load, in whatever process runs it.
bool LoadInProcess(std::span<const uint8_t> bytes, MeshGeometry* out, std::string* error) {
  *out = MeshGeometry();
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    *out = MeshGeometry();
    return false;
  };
  if (bytes.size() < 16) return fail("mesh data too short");
  Assimp::Importer importer;
  // The .x reader turns Direct3D's left-handed data right-handed and its
  // winding counter-clockwise, and v upwards; the last three steps turn them back.
  const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices |
                         aiProcess_ImproveCacheLocality | aiProcess_SortByPType | aiProcess_ValidateDataStructure |
                         aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder | aiProcess_FlipUVs;
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), flags, "x");
  if (!scene || !scene->mRootNode) return fail(std::string("not a .x mesh: ") + importer.GetErrorString());
  // Meshes grouped by material, as an attribute-sorted mesh draws them.
  std::vector<unsigned> order(scene->mNumMeshes);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
    return scene->mMeshes[a]->mMaterialIndex < scene->mMeshes[b]->mMaterialIndex;
  });
  for (unsigned m : order) {
    const aiMesh* mesh = scene->mMeshes[m];
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    const size_t base = out->vertices.size();
    if (base + mesh->mNumVertices > kMaxVertices) return fail("mesh has more vertices than 16-bit indices reach");
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      MeshVertex vertex{};
      vertex.x = mesh->mVertices[v].x;
      vertex.y = mesh->mVertices[v].y;
      vertex.z = mesh->mVertices[v].z;
      if (mesh->HasTextureCoords(0)) {
        vertex.u = mesh->mTextureCoords[0][v].x;
        vertex.v = mesh->mTextureCoords[0][v].y;
      }
      out->vertices.push_back(vertex);
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (unsigned k = 0; k < 3; ++k) {
        if (face.mIndices[k] >= mesh->mNumVertices) return fail("mesh face refers to a missing vertex");
        out->indices.push_back(static_cast<uint16_t>(base + face.mIndices[k]));
      }
    }
  }
  if (out->indices.empty()) return fail("mesh has no triangles");
  RenumberByFirstUse(*out);
  ComputeNormals(*out);
  D3DXComputeBoundingSphere(&out->vertices[0].x, static_cast<uint32_t>(out->vertices.size()), sizeof(MeshVertex),
                            &out->center, &out->radius);
  return true;
}

// ---- Isolation ----
// assimp's .x reader trusts the counts it reads (damaged binary files make it
// read out of bounds), so document meshes are read in a child process: a
// crash, a hang or a failure there only makes the mesh empty. The child
// sends the geometry back through a pipe, and the parent checks it again.

constexpr unsigned kChildSeconds = 5;  // damaged data can make the reader loop

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void ChildLoad(std::span<const uint8_t> bytes, int fd) {
  alarm(kChildSeconds);
  MeshGeometry geometry;
  std::string error;
  const uint32_t ok = LoadInProcess(bytes, &geometry, &error) ? 1 : 0;
  const uint32_t counts[3] = {ok, static_cast<uint32_t>(geometry.vertices.size()),
                              static_cast<uint32_t>(ok ? geometry.indices.size() : error.size())};
  bool written = WriteAll(fd, counts, sizeof(counts));
  if (ok) {
    written = written && WriteAll(fd, geometry.vertices.data(), geometry.vertices.size() * sizeof(MeshVertex)) &&
              WriteAll(fd, geometry.indices.data(), geometry.indices.size() * sizeof(uint16_t)) &&
              WriteAll(fd, &geometry.center, sizeof(geometry.center)) &&
              WriteAll(fd, &geometry.radius, sizeof(geometry.radius));
  } else {
    written = written && WriteAll(fd, error.data(), error.size());
  }
  _exit(written ? 0 : 1);
}

std::vector<uint8_t> ReadAll(int fd) {
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

// The child's answer, checked as untrusted data.
bool Decode(std::span<const uint8_t> data, MeshGeometry* out, std::string* error) {
  uint32_t counts[3];
  if (data.size() < sizeof(counts)) return false;
  std::memcpy(counts, data.data(), sizeof(counts));
  const uint8_t* p = data.data() + sizeof(counts);
  const size_t rest = data.size() - sizeof(counts);
  if (counts[0] != 1) {
    if (error && counts[2] == rest) *error = std::string(reinterpret_cast<const char*>(p), rest);
    return false;
  }
  const uint64_t vertexBytes = uint64_t(counts[1]) * sizeof(MeshVertex), indexBytes = uint64_t(counts[2]) * 2;
  if (counts[1] > kMaxVertices || counts[2] % 3 != 0 || counts[2] == 0 ||
      vertexBytes + indexBytes + sizeof(D3DXVECTOR3) + sizeof(float) != rest) {
    return false;
  }
  out->vertices.resize(counts[1]);
  out->indices.resize(counts[2]);
  std::memcpy(out->vertices.data(), p, vertexBytes);
  std::memcpy(out->indices.data(), p + vertexBytes, indexBytes);
  std::memcpy(&out->center, p + vertexBytes + indexBytes, sizeof(D3DXVECTOR3));
  std::memcpy(&out->radius, p + vertexBytes + indexBytes + sizeof(D3DXVECTOR3), sizeof(float));
  for (uint16_t index : out->indices) {
    if (index >= counts[1]) return false;
  }
  return true;
}

// What one child process answered, and whether it ended well.
struct ChildAnswer {
  bool exitedCleanly = false;
  std::vector<uint8_t> bytes;
};

// Forks a child of this process that reads the mesh and waits for its answer.
// nullopt when no child could be made.
std::optional<ChildAnswer> ReadInChild(std::span<const uint8_t> bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(fds[0]);
    // A child still reading when its parent ends goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    ChildLoad(bytes, fds[1]);
  }
  close(fds[1]);
  ChildAnswer answer;
  answer.bytes = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  answer.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return answer;
}

// ---- The reader process ----
// Forking the player for every mesh copies its page tables, which are large
// once the graphics driver is loaded. The reader is forked early, while the
// player is still small and has one thread, and forks a child of its own per
// mesh, so each damaged mesh still crashes alone. Requests are a 64-bit size
// and the bytes; answers a 32-bit "the child ended well", a 64-bit size and
// the child's answer. The reader ends with the player: when its socket
// closes, and (should the player be killed) by the parent-death signal.

constexpr uint64_t kMaxRequestBytes = uint64_t(1) << 30;

bool ReadExactly(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void ServeMeshReads(int fd, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);  // the player ended before the signal was armed
  for (;;) {
    uint64_t size = 0;
    if (!ReadExactly(fd, &size, sizeof(size)) || size > kMaxRequestBytes) _exit(0);
    std::vector<uint8_t> bytes(size);
    if (!ReadExactly(fd, bytes.data(), bytes.size())) _exit(0);
    const ChildAnswer answer = ReadInChild(bytes).value_or(ChildAnswer{});
    const uint32_t ok = answer.exitedCleanly ? 1 : 0;
    const uint64_t length = answer.bytes.size();
    if (!SendAll(fd, &ok, sizeof(ok)) || !SendAll(fd, &length, sizeof(length)) ||
        !SendAll(fd, answer.bytes.data(), answer.bytes.size())) {
      _exit(0);
    }
  }
}

struct MeshReader {
  std::mutex mutex;
  int socket = -1;
  pid_t pid = -1;

  void Stop() {
    if (socket < 0) return;
    close(socket);  // the reader ends on the closed socket
    socket = -1;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }
};
MeshReader g_reader;

// The reader's answer; nullopt when there is no reader (or it has gone:
// then the caller forks its own child, and later loads do too).
std::optional<ChildAnswer> AskMeshReader(std::span<const uint8_t> bytes) {
  std::lock_guard lock(g_reader.mutex);
  const uint64_t size = bytes.size();
  if (g_reader.socket < 0 || size > kMaxRequestBytes) return std::nullopt;
  uint32_t ok = 0;
  uint64_t length = 0;
  ChildAnswer answer;
  if (SendAll(g_reader.socket, &size, sizeof(size)) &&
      SendAll(g_reader.socket, bytes.data(), bytes.size()) && ReadExactly(g_reader.socket, &ok, sizeof(ok)) &&
      ReadExactly(g_reader.socket, &length, sizeof(length)) && length <= kMaxRequestBytes) {
    answer.bytes.resize(length);
    if (ReadExactly(g_reader.socket, answer.bytes.data(), answer.bytes.size())) {
      answer.exitedCleanly = ok == 1;
      return answer;
    }
  }
  g_reader.Stop();
  return std::nullopt;
}

}  // namespace

bool LoadMeshGeometryInProcess(std::span<const uint8_t> bytes, MeshGeometry* out, std::string* error) {
  return LoadInProcess(bytes, out, error);
}

bool DecodeMeshAnswer(std::span<const uint8_t> answer, MeshGeometry* out, std::string* error) {
  *out = MeshGeometry();
  if (Decode(answer, out, error)) return true;
  *out = MeshGeometry();
  return false;
}

bool LoadMeshGeometryFromX(std::span<const uint8_t> bytes, MeshGeometry* out, std::string* error) {
  *out = MeshGeometry();
  std::string ignored;
  if (!error) error = &ignored;
  std::optional<ChildAnswer> answer = AskMeshReader(bytes);
  if (!answer) answer = ReadInChild(bytes);
  if (!answer) {
    *error = "no process for the mesh reader";
    return false;
  }
  if (!answer->exitedCleanly) {
    *error = "the mesh reader failed on this data";
    return false;
  }
  if (!Decode(answer->bytes, out, error)) {
    if (error->empty()) *error = "the mesh reader returned damaged data";
    *out = MeshGeometry();
    return false;
  }
  return true;
}

bool StartMeshReader() {
  std::lock_guard lock(g_reader.mutex);
  if (g_reader.socket >= 0) return true;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  const pid_t parent = getpid();
  const pid_t reader = fork();
  if (reader < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (reader == 0) {
    close(fds[0]);
    ServeMeshReads(fds[1], parent);
  }
  close(fds[1]);
  g_reader.socket = fds[0];
  g_reader.pid = reader;
  return true;
}

void StopMeshReader() {
  std::lock_guard lock(g_reader.mutex);
  g_reader.Stop();
}

int MeshReaderProcess() {
  std::lock_guard lock(g_reader.mutex);
  return g_reader.pid;
}

MeshData CreateMesh(Device& device, const MeshGeometry& geometry) {
  MeshData mesh;
  if (geometry.empty()) return mesh;
  const auto vertexBytes = static_cast<uint32_t>(geometry.vertices.size() * sizeof(MeshVertex));
  const auto indexBytes = static_cast<uint32_t>(geometry.indices.size() * sizeof(uint16_t));
  auto vertices = device.CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED);
  auto indices = device.CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
  void* data = nullptr;
  if (!vertices || !indices || FAILED(vertices->Lock(0, 0, &data))) return mesh;
  std::memcpy(data, geometry.vertices.data(), vertexBytes);
  vertices->Unlock();
  if (FAILED(indices->Lock(0, 0, &data))) return mesh;
  std::memcpy(data, geometry.indices.data(), indexBytes);
  indices->Unlock();
  mesh.vertexBuffer = std::move(vertices);
  mesh.indexBuffer = std::move(indices);
  mesh.vertexCount = static_cast<uint32_t>(geometry.vertices.size());
  mesh.faceCount = geometry.faceCount();
  mesh.center = geometry.center;
  mesh.radius = geometry.radius;
  return mesh;
}

MeshData LoadMeshFromX(Device& device, std::span<const uint8_t> bytes, std::string* error) {
  MeshGeometry geometry;
  if (!LoadMeshGeometryFromX(bytes, &geometry, error)) return {};
  return CreateMesh(device, geometry);
}

HRESULT DrawMesh(Device& device, const MeshData& mesh) {
  if (mesh.empty()) return D3DERR_INVALIDCALL;
  device.SetFVF(kMeshFvf);
  device.SetStreamSource(0, mesh.vertexBuffer, 0, sizeof(MeshVertex));
  device.SetIndices(mesh.indexBuffer);
  return device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0, mesh.faceCount);
}

}  // namespace lumen
