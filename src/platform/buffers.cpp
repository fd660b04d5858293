/*
 * Keeps each vertex or index buffer twice, as bytes in system memory and as a GL buffer of the
 * same length. Lock hands out a pointer into the memory copy, and Unlock sends the locked range to
 * GL, so the two must be called in pairs. Index buffers also answer range questions from the
 * memory copy, without reading back from GL.
 */
#include "platform/buffers.h"

#include <epoxy/gl.h>

#include "platform/device_core.h"

namespace lumen {

bool GpuBuffer::Init(const std::shared_ptr<DeviceCore>& core, uint32_t length, uint32_t usage, D3DPOOL pool) {
  if (!core || !core->EnsureCurrent() || length == 0 || length > (1u << 30)) return false;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return false;
  // Set only after the checks pass: the destructor takes a null core_ to mean that there is no GL
  // name to release and no count to undo.
  core_ = core;
  usage_ = usage;
  pool_ = pool;
  shadow_.assign(length, 0);
  name_ = core->objects.Create(GlKind::Buffer);
  // Uploads use the copy-write target, which no draw state depends on.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  glBufferData(GL_COPY_WRITE_BUFFER, length, shadow_.data(), (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  // The destructor takes this back, so the count follows the live default-pool buffers.
  if (pool == D3DPOOL_DEFAULT) ++core->defaultPoolResources;
  return true;
}

GpuBuffer::~GpuBuffer() {
  if (!core_) return;
  core_->objects.Release(GlKind::Buffer, name_);
  if (pool_ == D3DPOOL_DEFAULT) --core_->defaultPoolResources;
}

HRESULT GpuBuffer::Lock(uint32_t offsetToLock, uint32_t sizeToLock, void** data, uint32_t flags) {
  if (!data || locked_) return D3DERR_INVALIDCALL;
  if (offsetToLock == 0 && sizeToLock == 0) sizeToLock = length();
  // Subtracting avoids a wrapped sum: offset 16 plus size 0xFFFFFFF8 would come out as 8 and pass.
  if (offsetToLock > length() || sizeToLock > length() - offsetToLock) return D3DERR_INVALIDCALL;
  locked_ = true;
  lockReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
  lockOffset_ = offsetToLock;
  lockSize_ = sizeToLock;
  *data = shadow_.data() + offsetToLock;
  return D3D_OK;
}

HRESULT GpuBuffer::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // Runs before the early return below, so an index buffer drops its cached maximum even when
  // nothing is uploaded.
  if (!lockReadOnly_) OnWritten();
  if (lockReadOnly_ || lockSize_ == 0 || !core_->EnsureCurrent()) return D3D_OK;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
  return D3D_OK;
}

std::shared_ptr<VertexBuffer> VertexBuffer::Create(const std::shared_ptr<DeviceCore>& core, uint32_t length,
                                                   uint32_t usage, uint32_t fvf, D3DPOOL pool) {
  std::shared_ptr<VertexBuffer> buffer(new VertexBuffer());
  if (!buffer->Init(core, length, usage, pool)) return nullptr;
  buffer->fvf_ = fvf;
  return buffer;
}

std::shared_ptr<IndexBuffer> IndexBuffer::Create(const std::shared_ptr<DeviceCore>& core, uint32_t length,
                                                 uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return nullptr;
  std::shared_ptr<IndexBuffer> buffer(new IndexBuffer());
  if (!buffer->Init(core, length, usage, pool)) return nullptr;
  buffer->format_ = format;
  return buffer;
}

uint32_t IndexBuffer::ScanMax(uint32_t start, uint32_t count) const {
  uint32_t result = 0;
  if (format_ == D3DFMT_INDEX32) {
    const auto* p = reinterpret_cast<const uint32_t*>(data()) + start;
    for (uint32_t i = 0; i < count; ++i) result = p[i] > result ? p[i] : result;
  } else {
    const auto* p = reinterpret_cast<const uint16_t*>(data()) + start;
    for (uint32_t i = 0; i < count; ++i) result = p[i] > result ? p[i] : result;
  }
  return result;
}

// Start and count are in indices, not bytes, and are not checked here: the caller keeps them
// within indexCount(). An empty range gives 0.
uint32_t IndexBuffer::MaxIndex(uint32_t start, uint32_t count) const {
  // The cache is 64 bits wide, so -1 for "not scanned" cannot collide with a 32-bit index.
  if (wholeMax_ < 0) wholeMax_ = ScanMax(0, indexCount());
  if (start == 0 && count == indexCount()) return static_cast<uint32_t>(wholeMax_);
  return ScanMax(start, count);
}

}  // namespace lumen
