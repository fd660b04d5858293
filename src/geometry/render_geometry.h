// Render geometry: the vertex layouts scene objects draw with and the mesh
// classes that own their buffers. The chain adds one concern per level:
//
//   QV_Frame → QV_SimpleMesh<V> (vertex buffer, non-indexed draw)
//            → QV_IndexedMesh<V> (index buffer, indexed draw)
//            → QV_SpriteArrayT<V> (n sprites: 4n vertices, 6n indices)
//
// Positions are in the slide layer's picture pixels (x right, y down); the
// layer's drawing services put the frame's world matrix through the picture
// transforms. QV_ScreenQuad<V> is a textured quad of known pixel size (the
// layer's picture quad, screen sprites).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device.h"
#include "geometry/frame.h"

namespace lumen {

namespace DX_V {

// Position and one texture pair (FVF 0x102, 20 bytes).
struct PT {
  float x, y, z;
  float u, v;
  static constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_TEX1;
};

// Position and two texture pairs (28 bytes). The layer's DrawQuadWithEffect2
// announces them with the code 0x302, see VertexStreamBytes.
struct PTT {
  float x, y, z;
  float u0, v0;
  float u1, v1;
  static constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_TEX2;
};

// Position, diffuse colour, one texture pair (FVF 0x142, 24 bytes): sprites and brushes.
struct PCT {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
  static constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
};

// Pre-transformed position (screen pixels, depth, 1/w), colour, one texture pair (FVF 0x144, 28 bytes).
struct TLCT {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
  static constexpr uint32_t kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
};

// Position, normal, one texture pair (FVF 0x112, 32 bytes): meshes from .x files.
struct PNT {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  static constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
};

static_assert(sizeof(PT) == 20 && sizeof(PTT) == 28 && sizeof(PCT) == 24 && sizeof(TLCT) == 28 &&
              sizeof(PNT) == 32);

}  // namespace DX_V

// Bytes a vertex buffer needs so that `count` vertices can be read at
// `stride` with format `fvf`: the last vertex is read with the format's full
// size, which runs past the stride when the format declares more than the
// vertices hold (0x302 read at stride 28 reads 8 bytes beyond the last one).
uint32_t VertexStreamBytes(uint32_t count, uint32_t stride, uint32_t fvf);

template <class V>
class QV_SimpleMesh : public QV_Frame {
 public:
  using Vertex = V;
  static constexpr uint32_t kFvf = V::kFvf;
  static constexpr uint32_t kStride = sizeof(V);

  // Locks the whole vertex buffer into lockedVertices; null when there is
  // none or it cannot be locked.
  V* LockVertices() {
    void* data = nullptr;
    if (!vertexBuffer || vertexBuffer->Lock(0, 0, &data) != D3D_OK) return nullptr;
    lockedVertices = static_cast<V*>(data);
    return lockedVertices;
  }
  void UnlockVertices() {
    if (!lockedVertices) return;
    lockedVertices = nullptr;
    vertexBuffer->Unlock();
  }

  std::shared_ptr<VertexBuffer> vertexBuffer;
  V* lockedVertices = nullptr;
  uint32_t vertexCount = 0;
  D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
  uint32_t primitiveCount = 0;  // for non-indexed draws
};

template <class V>
class QV_IndexedMesh : public QV_SimpleMesh<V> {
 public:
  // The layer's DrawTexturedIndexed calls this first with its caller's
  // argument, before it sets its own states and draws the mesh once. The
  // mesh binds what the draw reads: its stream and indices here; a geometry
  // that draws this way overrides it to bind its texture as well (and may
  // set a texture transform, which the layer switches off after the draw).
  virtual void PrepareTextured(Device& device, uint32_t argument) {
    (void)argument;
    device.SetIndices(indexBuffer);
    device.SetFVF(V::kFvf);
    device.SetStreamSource(0, this->vertexBuffer, 0, sizeof(V));
  }

  std::shared_ptr<IndexBuffer> indexBuffer;  // 16-bit indices
  uint32_t indexedPrimitiveCount = 0;
  uint16_t* lockedIndices = nullptr;
};

// n sprites as quads: four vertices each (see SpriteIndices for the two
// triangles), an indexed triangle list of 2n primitives.
template <class V>
class QV_SpriteArrayT : public QV_IndexedMesh<V> {
 public:
  // Re-creates both buffers for n sprites (managed, write-only) and writes
  // the index pattern. A count of 0, or more than 16-bit indices reach,
  // changes nothing; a buffer that cannot be made leaves none.
  bool Resize(Device& device, uint32_t n) {
    if (n == 0 || 4ull * n > 0x10000) return false;
    this->vertexBuffer.reset();
    this->indexBuffer.reset();
    this->vertexCount = 0;
    this->indexedPrimitiveCount = 0;
    this->vertexBuffer = device.CreateVertexBuffer(4 * n * sizeof(V), D3DUSAGE_WRITEONLY, V::kFvf, D3DPOOL_MANAGED);
    if (!this->vertexBuffer) return false;
    this->vertexCount = 4 * n;
    this->primitiveType = D3DPT_TRIANGLELIST;
    this->primitiveCount = 0;
    this->indexedPrimitiveCount = 2 * n;
    // 16 bytes are reserved per triangle, more than its three indices need.
    this->indexBuffer = device.CreateIndexBuffer(2 * n * 16, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    void* data = nullptr;
    if (!this->indexBuffer || this->indexBuffer->Lock(0, 0, &data) != D3D_OK) {
      this->vertexBuffer.reset();
      this->indexBuffer.reset();
      this->vertexCount = this->indexedPrimitiveCount = 0;
      return false;
    }
    this->lockedIndices = static_cast<uint16_t*>(data);
    for (uint32_t j = 0; j < n; ++j) SpriteIndices(j, this->lockedIndices + 6 * j);
    this->lockedIndices = nullptr;
    this->indexBuffer->Unlock();
    return true;
  }

  // Sprite j's two triangles: 4j, 4j+1, 4j+2 and 4j+2, 4j+1, 4j+3.
  static void SpriteIndices(uint32_t j, uint16_t out[6]) {
    const auto base = static_cast<uint16_t>(4 * j);
    const uint16_t pattern[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) out[i] = static_cast<uint16_t>(base + pattern[i]);
  }
};

// A textured quad of known pixel size: the layer's picture quad (PT, the
// picture rectangle in picture pixels) and screen sprites (TLCT).
template <class V>
class QV_ScreenQuad : public QV_SimpleMesh<V> {
 public:
  std::shared_ptr<Texture> texture;
  uint32_t width = 0, height = 0;  // pixels
};

}  // namespace lumen
