#include "platform/mesh.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <numeric>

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

}  // namespace

bool LoadMeshGeometryFromX(std::span<const uint8_t> bytes, MeshGeometry* out, std::string* error) {
  *out = MeshGeometry();
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    *out = MeshGeometry();
    return false;
  };
  if (bytes.size() < 16) return fail("mesh data too short");
  Assimp::Importer importer;
  // The .x reader turns Direct3D's left-handed data right-handed and its
  // winding counter-clockwise; the last two steps turn both back.
  const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices |
                         aiProcess_ImproveCacheLocality | aiProcess_SortByPType | aiProcess_ValidateDataStructure |
                         aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder;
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
