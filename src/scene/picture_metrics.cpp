/*
 * Hands out one process-wide metrics object, built on the first call.
 */
#include "scene/picture_metrics.h"

namespace lumen {

PictureMetrics& CurrentPictureMetrics() {
  static PictureMetrics metrics;
  return metrics;
}

}  // namespace lumen
