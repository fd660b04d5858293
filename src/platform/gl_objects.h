// Creation and deletion of OpenGL object names for one device, with a count
// of the live names of every kind (the leak tests read it). A name released
// while another device's context is current is queued and deleted the next
// time this device's context is made current through the device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumen {

class GlStateCache;

enum class GlKind : uint8_t { Texture, Buffer, Renderbuffer, Framebuffer, VertexArray, Sampler, Program, Shader, Count };

class GlObjects {
 public:
  GlObjects() = default;
  GlObjects(const GlObjects&) = delete;
  GlObjects& operator=(const GlObjects&) = delete;

  uint32_t Create(GlKind kind);
  // Deletes the name now when this tracker's context is current, else later.
  void Release(GlKind kind, uint32_t name);
  // Counts a program or shader made by glCreateProgram/glCreateShader elsewhere.
  void Adopt(GlKind kind, uint32_t name);

  // Marks this tracker's context as current on the thread and deletes queued names.
  void OnMadeCurrent();
  // The context is going away: no GL call is made from here on.
  void Abandon();

  // The state cache that must forget names as they are deleted.
  void SetStateCache(GlStateCache* cache) { cache_ = cache; }

  uint32_t LiveCount(GlKind kind) const { return live_[static_cast<std::size_t>(kind)]; }
  uint32_t LiveCount() const;
  // How many names of a kind were ever deleted (to notice reuse of a name).
  uint64_t DeletedCount(GlKind kind) const { return deleted_[static_cast<std::size_t>(kind)]; }

 private:
  bool IsCurrent() const;
  void Delete(GlKind kind, uint32_t name);

  struct Pending {
    GlKind kind;
    uint32_t name;
  };
  std::array<uint32_t, static_cast<std::size_t>(GlKind::Count)> live_{};
  std::array<uint64_t, static_cast<std::size_t>(GlKind::Count)> deleted_{};
  std::vector<Pending> pending_;
  GlStateCache* cache_ = nullptr;
  bool abandoned_ = false;
};

}  // namespace lumen
