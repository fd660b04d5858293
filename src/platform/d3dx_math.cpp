/*
 * Does 4x4 matrix and small vector arithmetic on row vectors, keeping nothing between calls. The
 * matrix builders start from the type's default, the identity, and overwrite only the cells that
 * differ, so a cell they do not mention keeps its 0 or 1. Products, transposes, inverses and
 * vector transforms finish their result in a local or temporary before storing it, which is what
 * lets an output alias an input. The vector transforms share one row-times-matrix helper and
 * differ in the w they feed it and in what they do with the w that comes out.
 */
#include "platform/d3dx_math.h"

#include <cmath>
#include <cstring>

namespace lumen {

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = D3DXMATRIX{};  // the type's default is the identity
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
  // The product is gathered in a local because later cells still read rows of m1 and columns of
  // m2; writing straight to an aliased out would feed finished cells back into the sum.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] +
                  m1->m[i][2] * m2->m[2][j] + m1->m[i][3] * m2->m[3][j];
    }
  }
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  // Built aside for the same reason: with out == m, a swap in place would read cells already
  // overwritten.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  }
  *out = r;
  return out;
}

namespace {

// The 2x2 minors of rows 0-1 and rows 2-3 shared by the determinant and the
// adjugate (Laplace expansion along the first two rows), computed in double.
struct Minors {
  double s[6];  // rows 0-1, column pairs 01 02 03 12 13 23
  double c[6];  // rows 2-3, same column pairs
};

Minors ComputeMinors(const D3DXMATRIX& a) {
  // Widening one factor first makes each product exact, since two 24-bit float mantissas fit in a
  // double's 53 bits. Only the subtraction can round, which matters when the two products nearly
  // cancel.
  auto minor = [&](int r0, int r1, int c0, int c1) {
    return double(a.m[r0][c0]) * a.m[r1][c1] - double(a.m[r0][c1]) * a.m[r1][c0];
  };
  return {{minor(0, 1, 0, 1), minor(0, 1, 0, 2), minor(0, 1, 0, 3), minor(0, 1, 1, 2),
           minor(0, 1, 1, 3), minor(0, 1, 2, 3)},
          {minor(2, 3, 0, 1), minor(2, 3, 0, 2), minor(2, 3, 0, 3), minor(2, 3, 1, 2),
           minor(2, 3, 1, 3), minor(2, 3, 2, 3)}};
}

// Each minor of the upper rows is multiplied by the minor of the lower rows over the two remaining
// columns. With the pair order 01 02 03 12 13 23 these partners sit at mirrored indices: s[0]
// (columns 01) meets c[5] (columns 23), s[1] (02) meets c[4] (13). The signs alternate as in a
// Laplace expansion.
double Determinant(const Minors& n) {
  const double* s = n.s;
  const double* c = n.c;
  return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
  return static_cast<float>(Determinant(ComputeMinors(*m)));
}

// Divides the adjugate by the determinant, reusing the twelve minors for both. The determinant is
// reported, if asked for, even when the matrix turns out singular and nullptr is returned.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  const D3DXMATRIX& a = *m;
  const Minors n = ComputeMinors(a);
  const double det = Determinant(n);
  if (determinant) *determinant = static_cast<float>(det);
  // Like D3DX, only an exactly zero (or non-finite) determinant counts as singular.
  if (det == 0.0 || !std::isfinite(det)) return nullptr;

  const double* s = n.s;
  const double* c = n.c;
  const double inv = 1.0 / det;
  double r[4][4];
  // Each cell is a 3x3 cofactor, already transposed, expanded over the stored minors: the first
  // two columns use c and the last two use s. For the diagonal 2, 4, 5, 1 the determinant is s[0]
  // * c[5] = 8 * 5 = 40 and this cell is 4 * 5 / 40 = 0.5, the inverse of 2.
  r[0][0] = (a.m[1][1] * c[5] - a.m[1][2] * c[4] + a.m[1][3] * c[3]) * inv;
  r[0][1] = (-a.m[0][1] * c[5] + a.m[0][2] * c[4] - a.m[0][3] * c[3]) * inv;
  r[0][2] = (a.m[3][1] * s[5] - a.m[3][2] * s[4] + a.m[3][3] * s[3]) * inv;
  r[0][3] = (-a.m[2][1] * s[5] + a.m[2][2] * s[4] - a.m[2][3] * s[3]) * inv;
  r[1][0] = (-a.m[1][0] * c[5] + a.m[1][2] * c[2] - a.m[1][3] * c[1]) * inv;
  r[1][1] = (a.m[0][0] * c[5] - a.m[0][2] * c[2] + a.m[0][3] * c[1]) * inv;
  r[1][2] = (-a.m[3][0] * s[5] + a.m[3][2] * s[2] - a.m[3][3] * s[1]) * inv;
  r[1][3] = (a.m[2][0] * s[5] - a.m[2][2] * s[2] + a.m[2][3] * s[1]) * inv;
  r[2][0] = (a.m[1][0] * c[4] - a.m[1][1] * c[2] + a.m[1][3] * c[0]) * inv;
  r[2][1] = (-a.m[0][0] * c[4] + a.m[0][1] * c[2] - a.m[0][3] * c[0]) * inv;
  r[2][2] = (a.m[3][0] * s[4] - a.m[3][1] * s[2] + a.m[3][3] * s[0]) * inv;
  r[2][3] = (-a.m[2][0] * s[4] + a.m[2][1] * s[2] - a.m[2][3] * s[0]) * inv;
  r[3][0] = (-a.m[1][0] * c[3] + a.m[1][1] * c[1] - a.m[1][2] * c[0]) * inv;
  r[3][1] = (a.m[0][0] * c[3] - a.m[0][1] * c[1] + a.m[0][2] * c[0]) * inv;
  r[3][2] = (-a.m[3][0] * s[3] + a.m[3][1] * s[1] - a.m[3][2] * s[0]) * inv;
  r[3][3] = (a.m[2][0] * s[3] - a.m[2][1] * s[1] + a.m[2][2] * s[0]) * inv;
  // Narrowed to float and stored only now, because a refers to *m, which may be the same matrix as
  // *out.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(r[i][j]);
  }
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  *out = D3DXMATRIX{};
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  *out = D3DXMATRIX{};
  // Row 3 is scaled by w, so the offset moves points (w = 1) and leaves directions (w = 0) alone.
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

// Left-handed rotations: looking down the axis towards the origin, a positive
// angle turns clockwise; with row vectors (1,0,0) * RotationZ(a) = (cos a, sin a, 0).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX{};
  out->m[1][1] = c;
  // The sine is positive here, so (0, 1, 0) turns to (0, cos a, sin a), from +y towards +z.
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX{};
  out->m[0][0] = c;
  // The signs are mirrored against the x and z rotations: (0, 0, 1) turns to (sin a, 0, cos a),
  // from +z towards +x, which keeps the same sense of turning about each axis.
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX{};
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  // The three factors are separate locals, and the leftmost one acts first on a row vector, so
  // changing the order of the product changes the resulting orientation.
  D3DXMATRIX z, x, y;
  D3DXMatrixRotationZ(&z, roll);
  D3DXMatrixRotationX(&x, pitch);
  D3DXMatrixRotationY(&y, yaw);
  *out = z * x * y;
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  return D3DXMatrixOrthoOffCenterLH(out, -w / 2, w / 2, -h / 2, h / 2, zn, zf);
}

// Maps x in [l, r] and y in [b, t] to [-1, 1] and z in [zn, zf] to [0, 1].
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t,
                                       float zn, float zf) {
  *out = D3DXMATRIX{};
  // With l = 0 and r = 800 the scale is 0.0025 and the offset below is -1, so x = 0 lands on -1
  // and x = 800 on 1. Swapping b and t flips the picture: b = 600, t = 0 sends y = 0 to 1. The
  // ranges must not be empty, since each one is a divisor.
  out->m[0][0] = 2.0f / (r - l);
  out->m[1][1] = 2.0f / (t - b);
  out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][0] = (l + r) / (l - r);
  out->m[3][1] = (t + b) / (b - t);
  out->m[3][2] = zn / (zn - zf);
  return out;
}

// View space looks down +z; clip w = view z, and z/w runs from 0 at zn to 1 at zf.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf) {
  // The cotangent of half the vertical angle: 90 degrees gives a scale of 1, and an aspect of 2
  // then halves x.
  const float yScale = 1.0f / std::tan(fovY / 2);
  *out = D3DXMATRIX{};
  out->m[0][0] = yScale / aspect;
  out->m[1][1] = yScale;
  // With zn = 1 and zf = 101 this is 1.01 and the offset is -1.01: z = 1 gives 0, and z = 101
  // gives 101, which divided by w = 101 is 1.
  out->m[2][2] = zf / (zf - zn);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
  // The identity left a 1 here; kept, it would make w equal to z + 1 instead of z.
  out->m[3][3] = 0.0f;
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  // The view axes are built in order: forward from eye to at, right from up and forward, then the
  // true up from those two, which needs no normalizing. If eye equals at, or up is parallel to the
  // view direction, the cross product is zero and the matrix cannot be inverted.
  D3DXVECTOR3 zAxis = *at - *eye, xAxis, yAxis;
  D3DXVec3Normalize(&zAxis, &zAxis);
  D3DXVec3Cross(&xAxis, up, &zAxis);
  D3DXVec3Normalize(&xAxis, &xAxis);
  D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
  *out = D3DXMATRIX{};
  const D3DXVECTOR3* axes[3] = {&xAxis, &yAxis, &zAxis};
  // The axes go into columns, which is the inverse of the camera's rotation, and row 3 holds the
  // eye projected on each axis and negated, so the eye itself maps to the origin.
  for (int c = 0; c < 3; ++c) {
    out->m[0][c] = axes[c]->x;
    out->m[1][c] = axes[c]->y;
    out->m[2][c] = axes[c]->z;
    out->m[3][c] = -D3DXVec3Dot(axes[c], eye);
  }
  return out;
}

namespace {

D3DXVECTOR4 Mul(float x, float y, float z, float w, const D3DXMATRIX& m) {
  return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + w * m.m[3][0],
          x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + w * m.m[3][1],
          x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + w * m.m[3][2],
          x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + w * m.m[3][3]};
}

}  // namespace

D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  *out = Mul(v->x, v->y, 0, 1, *m);
  return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  *out = Mul(v->x, v->y, v->z, 1, *m);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR4 r = Mul(v->x, v->y, v->z, 1, *m);
  *out = {r.x / r.w, r.y / r.w, r.z / r.w};
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v,
                                     const D3DXMATRIX* m) {
  const D3DXVECTOR4 r = Mul(v->x, v->y, v->z, 0, *m);
  *out = {r.x, r.y, r.z};
  return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  *out = Mul(v->x, v->y, v->z, v->w, *m);
  return out;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return D3DXVec3Dot(v, v); }

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  // The test against zero also sends a NaN length to the zero vector, as well as components so
  // small that their squares underflow.
  const float length = D3DXVec3Length(v);
  *out = length > 0.0f ? *v / length : D3DXVECTOR3{};
  return out;
}

bool D3DXComputeBoundingSphere(const void* firstPosition, uint32_t numVertices, uint32_t stride,
                               D3DXVECTOR3* center, float* radius) {
  // Both outputs are zeroed before the checks, so the early return leaves a zero sphere in
  // whichever of them was given.
  if (center) *center = {};
  if (radius) *radius = 0.0f;
  if (!firstPosition || !center || !radius || numVertices == 0 ||
      stride < sizeof(D3DXVECTOR3)) {
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(firstPosition);
  auto position = [&](uint32_t i) {
    // Copied byte by byte because a packed vertex may start at an address a float cannot be read
    // from; the offset is widened before multiplying so that a long buffer does not wrap in 32
    // bits.
    float p[3];
    std::memcpy(p, bytes + size_t(i) * stride, sizeof p);
    return D3DXVECTOR3{p[0], p[1], p[2]};
  };
  // Sum in double so large meshes do not lose the centre to rounding.
  double sum[3] = {0, 0, 0};
  for (uint32_t i = 0; i < numVertices; ++i) {
    const D3DXVECTOR3 p = position(i);
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
  }
  const D3DXVECTOR3 c{float(sum[0] / numVertices), float(sum[1] / numVertices),
                      float(sum[2] / numVertices)};
  // Squared distances are compared and one root is taken at the end. For points at x = 0, 0 and 3
  // the centre is 1 and the radius 2, where a minimal sphere would have 1.5.
  float maxSq = 0.0f;
  for (uint32_t i = 0; i < numVertices; ++i) {
    const D3DXVECTOR3 d = position(i) - c;
    const float sq = D3DXVec3LengthSq(&d);
    if (sq > maxSq) maxSq = sq;
  }
  *center = c;
  *radius = std::sqrt(maxSq);
  return true;
}

}  // namespace lumen
