// A slide's picture layer: the background picture, fitted to the screen and
// moved by the camera. Special layers derive from it.
#pragma once

#include "scene/camera.h"

namespace lumen {

class QV_2D_Light : public QV_IOF_Item {
 public:
  QV_2D_Light() = default;
  SectionTag& HeadTag() override { return layerTag_; }
  void Persist(FieldVisitor& v) override { PersistLayer(v); }

  QV_ImageFileLink picture{u"common_res.dll", 5};
  QVM_Camera camera;

 protected:
  // The "QV_2D_Light" fields: the picture link, then the camera record.
  void PersistLayer(FieldVisitor& v);
  SectionTag layerTag_{u"QV_2D_Light", 3};
};

}  // namespace lumen
