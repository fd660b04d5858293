// D3DX-compatible vector and matrix functions over the types of d3dx_types.h.
//
// Conventions are D3DX's: row vectors multiplied on the left (v' = v * M), so
// a product A * B applies A first; translation lives in row 3; rotations and
// projections are left-handed. Each function takes its output pointer first
// and returns it, so scene formulas read exactly as they were written against
// D3DX. Outputs may alias inputs.
#pragma once

#include <cstdint>

#include "platform/d3dx_types.h"

namespace lumen {

inline constexpr float D3DX_PI = 3.141592654f;
constexpr float D3DXToRadian(float degrees) { return degrees * (D3DX_PI / 180.0f); }
constexpr float D3DXToDegree(float radians) { return radians * (180.0f / D3DX_PI); }

// Matrices.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// Returns nullptr and leaves *out untouched when m is singular (determinant 0).
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
float D3DXMatrixDeterminant(const D3DXMATRIX* m);

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// Roll about z first, then pitch about x, then yaw about y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf);
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t,
                                       float zn, float zf);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);

// Vector transforms. Transform treats the point as (x, y, z, 1) and returns all
// four components; TransformCoord divides by the resulting w (no guard for w = 0,
// as in D3DX); TransformNormal uses (x, y, z, 0) and so ignores translation.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v,
                                     const D3DXMATRIX* m);
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m);

// Vector algebra. Normalizing the zero vector gives the zero vector.
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
float D3DXVec3Length(const D3DXVECTOR3* v);
float D3DXVec3LengthSq(const D3DXVECTOR3* v);
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);

// Bounding sphere of numVertices positions, the first at firstPosition and
// each next one stride bytes further (positions need no alignment). The centre
// is the average of the points and the radius the largest distance from it,
// as D3DX computes it (not the minimal sphere). Returns false, with a zero
// sphere, for no vertices, a null pointer or a stride smaller than a position.
bool D3DXComputeBoundingSphere(const void* firstPosition, uint32_t numVertices, uint32_t stride,
                               D3DXVECTOR3* center, float* radius);

// Operators, for formulas that read better without output pointers.
inline D3DXVECTOR2 operator+(D3DXVECTOR2 a, D3DXVECTOR2 b) { return {a.x + b.x, a.y + b.y}; }
inline D3DXVECTOR2 operator-(D3DXVECTOR2 a, D3DXVECTOR2 b) { return {a.x - b.x, a.y - b.y}; }
inline D3DXVECTOR2 operator-(D3DXVECTOR2 a) { return {-a.x, -a.y}; }
inline D3DXVECTOR2 operator*(D3DXVECTOR2 a, float s) { return {a.x * s, a.y * s}; }
inline D3DXVECTOR2 operator*(float s, D3DXVECTOR2 a) { return a * s; }
inline D3DXVECTOR2 operator/(D3DXVECTOR2 a, float s) { return {a.x / s, a.y / s}; }

inline D3DXVECTOR3 operator+(D3DXVECTOR3 a, D3DXVECTOR3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3DXVECTOR3 operator-(D3DXVECTOR3 a, D3DXVECTOR3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3DXVECTOR3 operator-(D3DXVECTOR3 a) { return {-a.x, -a.y, -a.z}; }
inline D3DXVECTOR3 operator*(D3DXVECTOR3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline D3DXVECTOR3 operator*(float s, D3DXVECTOR3 a) { return a * s; }
inline D3DXVECTOR3 operator/(D3DXVECTOR3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }

inline D3DXVECTOR4 operator+(D3DXVECTOR4 a, D3DXVECTOR4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline D3DXVECTOR4 operator-(D3DXVECTOR4 a, D3DXVECTOR4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline D3DXVECTOR4 operator-(D3DXVECTOR4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline D3DXVECTOR4 operator*(D3DXVECTOR4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline D3DXVECTOR4 operator*(float s, D3DXVECTOR4 a) { return a * s; }
inline D3DXVECTOR4 operator/(D3DXVECTOR4 a, float s) {
  return {a.x / s, a.y / s, a.z / s, a.w / s};
}

inline D3DXVECTOR2& operator+=(D3DXVECTOR2& a, D3DXVECTOR2 b) { return a = a + b; }
inline D3DXVECTOR2& operator-=(D3DXVECTOR2& a, D3DXVECTOR2 b) { return a = a - b; }
inline D3DXVECTOR2& operator*=(D3DXVECTOR2& a, float s) { return a = a * s; }
inline D3DXVECTOR3& operator+=(D3DXVECTOR3& a, D3DXVECTOR3 b) { return a = a + b; }
inline D3DXVECTOR3& operator-=(D3DXVECTOR3& a, D3DXVECTOR3 b) { return a = a - b; }
inline D3DXVECTOR3& operator*=(D3DXVECTOR3& a, float s) { return a = a * s; }
inline D3DXVECTOR4& operator+=(D3DXVECTOR4& a, D3DXVECTOR4 b) { return a = a + b; }
inline D3DXVECTOR4& operator-=(D3DXVECTOR4& a, D3DXVECTOR4 b) { return a = a - b; }
inline D3DXVECTOR4& operator*=(D3DXVECTOR4& a, float s) { return a = a * s; }

// Matrix product: a * b applies a first, like D3DXMatrixMultiply(out, &a, &b).
inline D3DXMATRIX operator*(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, &a, &b);
  return out;
}

}  // namespace lumen
