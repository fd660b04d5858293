// Vertex and index buffers: a system-memory copy that Lock hands out and
// Unlock sends to the GL buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/formats.h"
#include "platform/render_states.h"

namespace lumen {

struct DeviceCore;

class GpuBuffer {
 public:
  virtual ~GpuBuffer();
  GpuBuffer(const GpuBuffer&) = delete;
  GpuBuffer& operator=(const GpuBuffer&) = delete;

  // Locks sizeToLock bytes from offsetToLock (0 and 0: the whole buffer).
  HRESULT Lock(uint32_t offsetToLock, uint32_t sizeToLock, void** data, uint32_t flags = 0);
  HRESULT Unlock();

  uint32_t length() const { return static_cast<uint32_t>(shadow_.size()); }
  uint32_t usage() const { return usage_; }
  D3DPOOL pool() const { return pool_; }
  uint32_t glName() const { return name_; }
  const uint8_t* data() const { return shadow_.data(); }

 protected:
  virtual void OnWritten() {}
  GpuBuffer() = default;
  bool Init(const std::shared_ptr<DeviceCore>& core, uint32_t length, uint32_t usage, D3DPOOL pool);

 private:
  std::shared_ptr<DeviceCore> core_;
  std::vector<uint8_t> shadow_;
  uint32_t usage_ = 0;
  D3DPOOL pool_ = D3DPOOL_MANAGED;
  uint32_t name_ = 0;
  uint32_t lockOffset_ = 0, lockSize_ = 0;
  bool locked_ = false, lockReadOnly_ = false;
};

class VertexBuffer final : public GpuBuffer {
 public:
  static std::shared_ptr<VertexBuffer> Create(const std::shared_ptr<DeviceCore>& core, uint32_t length,
                                              uint32_t usage, uint32_t fvf, D3DPOOL pool);
  uint32_t fvf() const { return fvf_; }

 private:
  uint32_t fvf_ = 0;
};

class IndexBuffer final : public GpuBuffer {
 public:
  static std::shared_ptr<IndexBuffer> Create(const std::shared_ptr<DeviceCore>& core, uint32_t length,
                                             uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  D3DFORMAT format() const { return format_; }
  void OnWritten() override { wholeMax_ = -1; }
  uint32_t indexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
  uint32_t indexCount() const { return length() / indexSize(); }
  // The largest index in [start, start + count); the whole buffer's largest
  // index is cached between writes, so most draws check their range for free.
  uint32_t MaxIndex(uint32_t start, uint32_t count) const;

 private:
  uint32_t ScanMax(uint32_t start, uint32_t count) const;
  D3DFORMAT format_ = D3DFMT_INDEX16;
  mutable int64_t wholeMax_ = -1;
};

}  // namespace lumen
