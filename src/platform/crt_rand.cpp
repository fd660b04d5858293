#include "platform/crt_rand.h"

namespace lumen {
namespace {
uint32_t g_seed = 1;  // never seeded at start: the default seed applies
}

int CrtRand() {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

void CrtSrand(uint32_t seed) { g_seed = seed; }

float RandomUnit() { return static_cast<float>(CrtRand()) / 32767.0f; }

float RandomRange(float a, float b) { return a + RandomUnit() * (b - a); }

}  // namespace lumen
