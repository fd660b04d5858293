// Transform nodes: a frame's local and world matrices, its bounding sphere,
// the cull-order flag the mesh draws read, an optional animation controller
// that computes its world matrix, and its child frames. Sprite geometry,
// mesh nodes and the instances of 3D objects are all frames.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3dx_types.h"

namespace lumen {

class QV_Frame;

// Computes a frame's world matrix from its local matrix; owned by the frame
// it animates. The concrete controllers belong to the 3D object families.
class QV_AnimationBase {
 public:
  virtual ~QV_AnimationBase() = default;
  // Sets frame.world from frame.local (the parent's matrix is applied afterwards).
  virtual void Animate(QV_Frame& frame) = 0;
  // Stored only; no controller reads it back.
  virtual void SetTime(float t) { time = t; }

  float time = 0;
};

class QV_Frame {
 public:
  QV_Frame() = default;
  virtual ~QV_Frame() = default;
  QV_Frame(const QV_Frame&) = delete;
  QV_Frame& operator=(const QV_Frame&) = delete;

  // world = controller's result (or local), then × parent if given; the
  // children follow with this frame's world matrix as their parent.
  void UpdateWorld(const D3DXMATRIX* parent = nullptr);

  // Bounding sphere; 0 unless a mesh node sets it (frames made under a node copy it).
  float boundingRadius = 0;
  D3DXVECTOR3 boundingCenter;
  D3DXMATRIX world, local;
  std::unique_ptr<QV_AnimationBase> controller;
  // Cull order of the mesh draws: 1 draws counter-clockwise-culled first,
  // 0 clockwise-culled first. Controllers that mirror geometry set 0.
  uint32_t flag = 1;
  std::vector<std::unique_ptr<QV_Frame>> children;
};

}  // namespace lumen
