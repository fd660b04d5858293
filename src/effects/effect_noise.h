// Deterministic 1-D noise the effects drive their sways, flickers and
// wobbles with: a hashed lattice, a cosine blend between lattice points and
// a sum of octaves.
#pragma once

#include <cstdint>

namespace lumen {

// A value in (-1, 1] for every integer, from wrapping 32-bit arithmetic.
float LatticeNoise(int32_t n);
// LatticeNoise blended between the two integers around x with a cosine curve.
float SmoothNoise(float x);
// Octaves k = 0 … octaves − 1 of SmoothNoise(2^k · x / wavelength) weighted persistence^k.
float FractalNoise(float x, float wavelength, float persistence, int octaves);

}  // namespace lumen
