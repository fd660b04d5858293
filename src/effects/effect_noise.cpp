#include "effects/effect_noise.h"

#include <cmath>

namespace lumen {

float LatticeNoise(int32_t n) {
  // Unsigned arithmetic wraps as the hash expects; the shift acts on the bits.
  const uint32_t u = static_cast<uint32_t>(n);
  const uint32_t m = u ^ (u << 13);
  const uint32_t h = (m * (m * m * 15731u + 789221u) + static_cast<uint32_t>(-771171059)) & 0x7FFFFFFFu;
  return 1.0f - static_cast<float>(h) / 1073741824.0f;
}

float SmoothNoise(float x) {
  // Far out (an effect clock that has run for years) the lattice index would
  // leave the integers; the noise repeats there instead.
  if (std::isnan(x)) return 0.0f;
  if (std::fabs(x) >= 2.0e9f) x = std::fmod(x, 16777216.0f);
  const auto i = static_cast<int32_t>(x);  // toward zero
  const float f = x - static_cast<float>(i);
  const float w = (1.0f - std::cos(f * 3.1415927f)) * 0.5f;
  return LatticeNoise(i) * (1.0f - w) + LatticeNoise(i + 1) * w;
}

float FractalNoise(float x, float wavelength, float persistence, int octaves) {
  float sum = 0.0f, weight = 1.0f, frequency = 1.0f;
  for (int k = 0; k < octaves; ++k) {
    sum += weight * SmoothNoise(frequency * x / wavelength);
    weight *= persistence;
    frequency *= 2.0f;
  }
  return sum;
}

}  // namespace lumen
