// The C run-time random generator the scene documents were authored against:
// a linear congruential generator yielding 0..32767, seeded with 1 until
// someone reseeds it. glibc's rand() has another range and sequence, so the
// player carries its own; scene code calls these and never ::rand().
#pragma once

#include <cstdint>

namespace lumen {

inline constexpr int kCrtRandMax = 32767;

int CrtRand();
void CrtSrand(uint32_t seed);

// RandomUnit = rand() / 32767 and RandomRange(a, b) = a + RandomUnit * (b - a), in single precision.
float RandomUnit();
float RandomRange(float a, float b);

}  // namespace lumen
