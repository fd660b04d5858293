// A plain-text account of what a document would play.
#pragma once

#include <ostream>

#include "scene/scene_document.h"

namespace lumen {

void PrintPlaySummary(const SceneDocument& document, std::ostream& out);

}  // namespace lumen
