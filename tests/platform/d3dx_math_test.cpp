/*
 * Checks the matrix and vector functions by sending known points through them and comparing the
 * results with values worked out by hand. Points are row vectors, so in a product the left matrix
 * acts first and translation sits in the last row. Small helpers build a matrix and transform a
 * point, and the tables of cases feed them. Comparisons allow a small absolute error, except where
 * an exact result is part of the rule, such as an untouched output. Several tests also pass the
 * same object as input and output, which the functions must allow.
 */
#include "platform/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace lumen {
namespace {

constexpr float kHalfPi = D3DX_PI / 2;

// The tolerance is absolute and applies to each component, which suits the small numbers used
// here; values in the thousands would need a wider one.
void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void ExpectNear(const D3DXVECTOR4& actual, const D3DXVECTOR4& expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
  EXPECT_NEAR(actual.w, expected.w, tol);
}

void ExpectNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tol = 1e-4f) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual(r, c), expected(r, c), tol) << "element (" << r << ", " << c << ")";
    }
  }
}

// Passes a fresh matrix to one builder and checks that the builder returns the pointer it was
// given, which is what allows calls to be nested. The stray 99 would survive in a builder that
// fills in only the elements it cares about, and would then shift the tested points.
D3DXMATRIX Make(std::function<D3DXMATRIX*(D3DXMATRIX*)> build) {
  D3DXMATRIX m;
  m.m[0][1] = 99;  // builders must overwrite every element
  EXPECT_EQ(build(&m), &m);
  return m;
}

// The point is taken by value, so callers can pass a braced list and the function still gets an
// address. The point counts as having w = 1, and the result is divided by the w that comes out.
D3DXVECTOR3 Coord(D3DXVECTOR3 p, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &p, &m);
  return out;
}

struct PointCase {
  std::string name;
  D3DXMATRIX matrix;
  D3DXVECTOR3 in, expected;
};

TEST(D3DXMath, BasicMatricesMoveKnownPoints) {
  // In the 30 degree case, (2, 0, 7) turns to 2 cos 30 = 1.732, the root of 3, and 2 sin 30 = 1.
  // Its z of 7 must pass through unchanged.
  const std::vector<PointCase> cases = {
      {"identity", Make([](D3DXMATRIX* m) { return D3DXMatrixIdentity(m); }), {1, 2, 3}, {1, 2, 3}},
      {"scaling", Make([](D3DXMATRIX* m) { return D3DXMatrixScaling(m, 2, -3, 0.5f); }),
       {1, 2, 4}, {2, -6, 2}},
      {"translation", Make([](D3DXMATRIX* m) { return D3DXMatrixTranslation(m, 10, -20, 5); }),
       {1, 2, 3}, {11, -18, 8}},
      // Left-handed: a quarter turn about z takes +x to +y, about x takes +y
      // to +z, about y takes +z to +x.
      {"rotation z", Make([](D3DXMATRIX* m) { return D3DXMatrixRotationZ(m, kHalfPi); }),
       {1, 0, 0}, {0, 1, 0}},
      {"rotation x", Make([](D3DXMATRIX* m) { return D3DXMatrixRotationX(m, kHalfPi); }),
       {0, 1, 0}, {0, 0, 1}},
      {"rotation y", Make([](D3DXMATRIX* m) { return D3DXMatrixRotationY(m, kHalfPi); }),
       {0, 0, 1}, {1, 0, 0}},
      {"rotation z 30 degrees",
       Make([](D3DXMATRIX* m) { return D3DXMatrixRotationZ(m, D3DXToRadian(30)); }),
       {2, 0, 7}, {std::sqrt(3.0f), 1, 7}},
      // Roll, then pitch, then yaw: +x rolls to +y, pitches to +z, yaws back to +x.
      {"yaw pitch roll",
       Make([](D3DXMATRIX* m) { return D3DXMatrixRotationYawPitchRoll(m, kHalfPi, kHalfPi, kHalfPi); }),
       {1, 0, 0}, {1, 0, 0}},
      {"yaw pitch roll, y axis",
       Make([](D3DXMATRIX* m) { return D3DXMatrixRotationYawPitchRoll(m, kHalfPi, kHalfPi, kHalfPi); }),
       {0, 1, 0}, {0, 0, 1}},
      {"yaw pitch roll, z axis",
       Make([](D3DXMATRIX* m) { return D3DXMatrixRotationYawPitchRoll(m, kHalfPi, kHalfPi, kHalfPi); }),
       {0, 0, 1}, {0, -1, 0}},
      {"yaw only", Make([](D3DXMATRIX* m) { return D3DXMatrixRotationYawPitchRoll(m, kHalfPi, 0, 0); }),
       {0, 0, 1}, {1, 0, 0}},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(Coord(c.in, c.matrix), c.expected);
  }
}

TEST(D3DXMath, ProductAppliesLeftMatrixFirst) {
  // srt is built step by step through the function and trs with the operators, so the two ways are
  // also checked against each other.
  D3DXMATRIX s, r, t, srt, trs;
  D3DXMatrixScaling(&s, 2, 2, 2);
  D3DXMatrixRotationZ(&r, kHalfPi);
  D3DXMatrixTranslation(&t, 10, 0, 0);
  D3DXMatrixMultiply(&srt, &s, &r);
  EXPECT_EQ(D3DXMatrixMultiply(&srt, &srt, &t), &srt);  // output may alias an input
  trs = t * r * s;
  // (1,0,0): scaled to (2,0,0), turned to (0,2,0), moved to (10,2,0).
  ExpectNear(Coord({1, 0, 0}, srt), {10, 2, 0});
  // The other way round: moved to (11,0,0), turned to (0,11,0), scaled to (0,22,0).
  ExpectNear(Coord({1, 0, 0}, trs), {0, 22, 0});
  ExpectNear(srt, s * r * t);

  // m2 starts as the rotation and is both right factor and output. Writing elements before the old
  // ones were read would spoil the later rows.
  D3DXMATRIX m2 = r;
  D3DXMatrixMultiply(&m2, &s, &m2);  // aliasing the second operand too
  ExpectNear(m2, s * r);
}

TEST(D3DXMath, OrthoOffCenterMapsScreenRectangleToClipSpace) {
  // The slide layer's projection: pixels with y growing downwards.
  const float w = 800, h = 600;
  D3DXMATRIX proj;
  // Bottom is passed as 600 and top as 0, which turns y over: pixel row 0 goes to +1 and row 600
  // to -1. Depth maps as (z + 5000) / 10000, so z = 0 lands at 0.5.
  D3DXMatrixOrthoOffCenterLH(&proj, 0, w, h, 0, -5000, 5000);
  const struct {
    D3DXVECTOR3 in, expected;
  } cases[] = {
      {{0, 0, -5000}, {-1, 1, 0}},  // top-left, near
      {{w, h, 5000}, {1, -1, 1}},   // bottom-right, far
      {{0, h, 0}, {-1, -1, 0.5f}},  // bottom-left
      {{w / 2, h / 2, 0}, {0, 0, 0.5f}},
  };
  for (const auto& c : cases) ExpectNear(Coord(c.in, proj), c.expected);

  D3DXMATRIX ortho;
  // This variant is centred on the origin: a width of 4 puts x = 2 at the right edge, and z runs
  // from 0 at the near plane to 1 at the far one.
  D3DXMatrixOrthoLH(&ortho, 4, 2, 0, 10);
  ExpectNear(Coord({2, 1, 10}, ortho), {1, 1, 1});
  ExpectNear(Coord({-2, -1, 0}, ortho), {-1, -1, 0});
}

TEST(D3DXMath, LookAtAndPerspectiveMapKnownPoints) {
  D3DXMATRIX view, proj;
  // The eye stands 2001 before the origin and looks along +z, so the view only adds 2001 to z: 3
  // becomes 2004, while x and y stay.
  const D3DXVECTOR3 eye{0, 0, -2001}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  ExpectNear(Coord({0, 0, 0}, view), {0, 0, 2001});
  ExpectNear(Coord({1, 2, 3}, view), {1, 2, 2004});

  // From +x looking at the origin: forward is -x, so world +z is to the right.
  const D3DXVECTOR3 side{5, 0, 0};
  // The right-hand direction is up cross forward: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1). Swapping the
  // factors would mirror the picture.
  D3DXMatrixLookAtLH(&view, &side, &at, &up);
  ExpectNear(Coord({0, 0, 0}, view), {0, 0, 5});
  ExpectNear(Coord({0, 0, 1}, view), {1, 0, 5});
  ExpectNear(Coord({0, 3, 0}, view), {0, 3, 5});

  // 90 degrees vertically, twice as wide: x scale 0.5, y scale 1.
  D3DXMatrixPerspectiveFovLH(&proj, kHalfPi, 2.0f, 1.0f, 101.0f);
  // At depth 1, x = 2 times 0.5 gives 1; at depth 101, -202 x 0.5 / 101 gives -1. These points sit
  // on the edges of the view, at the near and the far plane.
  ExpectNear(Coord({2, 1, 1}, proj), {1, 1, 0});
  ExpectNear(Coord({-202, 0, 101}, proj), {-1, 0, 1});
  // z/w = zf/(zf-zn) - zn*zf/((zf-zn) z) = 1.01 - 0.101 at z = 10.
  ExpectNear(Coord({20, 10, 10}, proj), {1, 1, 0.909f});
  D3DXVECTOR4 clip;
  const D3DXVECTOR3 p{20, 10, 10};
  // This transform keeps the four components and does not divide, so w can be read directly.
  D3DXVec3Transform(&clip, &p, &proj);
  EXPECT_NEAR(clip.w, 10.0f, 1e-5f);  // w carries the view depth
}

TEST(D3DXMath, InverseUndoesTheMatrixAndReportsDeterminant) {
  D3DXMATRIX general;
  const float values[16] = {2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 5, -2, 7, 1};
  for (int i = 0; i < 16; ++i) general.m[i / 4][i % 4] = values[i];
  // Dense and not symmetric: diag(1, 2, 3, 4) + (1, 1, 1, 1)^T (1, 2, -1, 3), so
  // det = 24 * (1 + 1/1 + 2/2 - 1/3 + 3/4) = 82.
  D3DXMATRIX dense;
  const float denseValues[16] = {2, 2, -1, 3, 1, 4, -1, 3, 1, 2, 2, 3, 1, 2, -1, 7};
  for (int i = 0; i < 16; ++i) dense.m[i / 4][i % 4] = denseValues[i];
  D3DXMATRIX persp, rot, scale, trans;
  D3DXMatrixPerspectiveFovLH(&persp, 0.8f, 1.5f, 1.0f, 3000.0f);
  D3DXMatrixRotationYawPitchRoll(&rot, 0.3f, -1.2f, 2.0f);
  D3DXMatrixScaling(&scale, 2, 3, 4);
  D3DXMatrixTranslation(&trans, 7, -8, 9);
  // For the product, the determinants multiply: 2 x 3 x 4 = 24 for the scale, and 1 each for
  // rotation and translation.
  const struct {
    const char* name;
    D3DXMATRIX m;
    float determinant;
  } cases[] = {
      // 2*(3*4 - 0) - 1*(0*4 - 1*1) + 0 = 25 (the last column is (0,0,0,1)).
      {"general", general, 25.0f},
      {"dense", dense, 82.0f},
      {"scale rotate translate", scale * rot * trans, 24.0f},
      {"rotation", rot, 1.0f},
      // xScale * yScale * zn * zf / (zf - zn), from the lower-right 2x2 block.
      {"perspective", persp, (1 / std::tan(0.4f) / 1.5f) * (1 / std::tan(0.4f)) * 3000.0f / 2999.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX inv;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &c.m), &inv);
    // The tolerance is a thousandth of the expected value, because the determinants range from 1
    // to 82 and a fixed error would be too strict for one or too loose for another.
    EXPECT_NEAR(det, c.determinant, 1e-3f * std::abs(c.determinant));
    EXPECT_NEAR(D3DXMatrixDeterminant(&c.m), c.determinant, 1e-3f * std::abs(c.determinant));
    // A default-constructed matrix is the identity. The inverse is checked from both sides.
    ExpectNear(inv * c.m, D3DXMATRIX{}, 1e-4f);
    ExpectNear(c.m * inv, D3DXMATRIX{}, 1e-4f);
  }

  // The water layer's camera: its inverse frame takes the eye to the origin.
  D3DXMATRIX frame, viewFromFrame;
  D3DXMatrixRotationX(&frame, -kHalfPi);
  // Row 3 holds the translation, so this places the camera frame at height 120. The determinant is
  // optional: the next call passes null for it.
  frame(3, 1) = 120;
  ASSERT_NE(D3DXMatrixInverse(&viewFromFrame, nullptr, &frame), nullptr);
  ExpectNear(Coord({0, 120, 0}, viewFromFrame), {0, 0, 0});
}

TEST(D3DXMath, InverseOfSingularMatrixFailsAndKeepsOutput) {
  D3DXMATRIX flat, out;
  // Scaling y by 0 flattens space, so the determinant is 0 and there is no inverse. The
  // determinant starts at 5 to show that it is written even on failure, while the output matrix
  // must keep its old contents.
  D3DXMatrixScaling(&flat, 1, 0, 1);
  D3DXMatrixTranslation(&out, 1, 2, 3);
  const D3DXMATRIX before = out;
  float det = 5;
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
  EXPECT_EQ(det, 0.0f);
  EXPECT_EQ(out, before);
}

TEST(D3DXMath, TransposeSwapsRowsAndColumns) {
  D3DXMATRIX m, t;
  // Element (r, c) holds 4r + c, so a wrong position shows at once: t(0, 3) must be the old (3,
  // 0), which is 12. Transposing in place a second time has to give back the original exactly.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i);
  D3DXMatrixTranspose(&t, &m);
  EXPECT_EQ(t(0, 3), 12.0f);
  EXPECT_EQ(t(3, 0), 3.0f);
  EXPECT_EQ(t(2, 1), 6.0f);
  D3DXMatrixTranspose(&t, &t);
  EXPECT_EQ(t, m);
}

TEST(D3DXMath, VectorTransformsTreatWAsTheirNameSays) {
  D3DXMATRIX m;
  D3DXMatrixRotationZ(&m, kHalfPi);
  m(3, 0) = 10;  // translation x
  m(0, 3) = 1;   // makes w depend on x, to see the divide

  const D3DXVECTOR3 v{2, 3, 4};
  D3DXVECTOR4 v4;
  D3DXVECTOR3 v3;
  // (2,3,4,1): x' = -3 + 10, y' = 2, z' = 4, w' = 2 + 1.
  ExpectNear(*D3DXVec3Transform(&v4, &v, &m), {7, 2, 4, 3});
  ExpectNear(*D3DXVec3TransformCoord(&v3, &v, &m), {7.0f / 3, 2.0f / 3, 4.0f / 3});
  // (2,3,4,0): no translation, no divide.
  ExpectNear(*D3DXVec3TransformNormal(&v3, &v, &m), {-3, 2, 4});
  // With w = 0 the translation of 10 drops out, but w itself becomes 2, taken from x through the
  // element set above. The two-component form below counts as z = 0 and w = 1.
  const D3DXVECTOR4 w0{2, 3, 4, 0};
  ExpectNear(*D3DXVec4Transform(&v4, &w0, &m), {-3, 2, 4, 2});
  const D3DXVECTOR2 v2{2, 3};
  ExpectNear(*D3DXVec2Transform(&v4, &v2, &m), {7, 2, 0, 3});

  // Scene uses: a direction from an angle, as a 4-vector with w 0 or a point with w 1.
  const float phi = D3DXToRadian(360 - 30);
  D3DXMATRIX rot;
  D3DXMatrixRotationZ(&rot, phi);
  const D3DXVECTOR4 speed{5, 0, 0, 0};
  ExpectNear(*D3DXVec4Transform(&v4, &speed, &rot), {5 * std::cos(phi), 5 * std::sin(phi), 0, 0});
  const D3DXVECTOR3 unitX{1, 0, 0};
  ExpectNear(*D3DXVec3Transform(&v4, &unitX, &rot), {std::cos(phi), std::sin(phi), 0, 1});

  D3DXVECTOR3 inPlace = v;  // output may alias the input
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, 2, 2, 2);
  D3DXVec3TransformCoord(&inPlace, &inPlace, &scale);
  ExpectNear(inPlace, {4, 6, 8});
}

TEST(D3DXMath, VectorAlgebraAndOperators) {
  const D3DXVECTOR3 x{1, 0, 0}, y{0, 1, 0}, a{3, 4, 0}, b{1, -2, 5};
  D3DXVECTOR3 out;
  ExpectNear(*D3DXVec3Cross(&out, &x, &y), {0, 0, 1});
  ExpectNear(*D3DXVec3Cross(&out, &a, &b), {20, -15, -10});
  EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), -5);
  EXPECT_FLOAT_EQ(D3DXVec3Length(&a), 5);
  EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&b), 30);
  ExpectNear(*D3DXVec3Normalize(&out, &a), {0.6f, 0.8f, 0});
  const D3DXVECTOR3 zero{};
  // A vector of length 0 has no direction. Normalising it must give zero again and not the result
  // of a division by 0.
  EXPECT_EQ(*D3DXVec3Normalize(&out, &zero), zero);

  EXPECT_EQ(a + b, (D3DXVECTOR3{4, 2, 5}));
  EXPECT_EQ(a - b, (D3DXVECTOR3{2, 6, -5}));
  EXPECT_EQ(-b, (D3DXVECTOR3{-1, 2, -5}));
  EXPECT_EQ(a * 2, (D3DXVECTOR3{6, 8, 0}));
  EXPECT_EQ(0.5f * a, (D3DXVECTOR3{1.5f, 2, 0}));
  EXPECT_EQ(a / 2, (D3DXVECTOR3{1.5f, 2, 0}));
  // Each operator works on the result of the one before: (4, 2, 5), then (3, 2, 5), then (6, 4,
  // 10).
  D3DXVECTOR3 acc = a;
  acc += b;
  acc -= x;
  acc *= 2;
  EXPECT_EQ(acc, (D3DXVECTOR3{6, 4, 10}));
  EXPECT_EQ((D3DXVECTOR2{1, 2} + D3DXVECTOR2{3, 4}) * 2, (D3DXVECTOR2{8, 12}));
  EXPECT_EQ((D3DXVECTOR4{1, 2, 3, 4} - D3DXVECTOR4{1, 1, 1, 1}) / 2,
            (D3DXVECTOR4{0, 0.5f, 1, 1.5f}));
}

TEST(D3DXMath, BoundingSphereIsCentroidAndFarthestPoint) {
  // Interleaved like a mesh vertex: position, normal, texture pair (32 bytes).
  struct Vertex {
    float px, py, pz, nx, ny, nz, u, v;
  };
  // The nines fill the normal and texture fields; reading past the position or using a wrong
  // stride would pull them into the result. In the lopsided case the average is 4 / 4 = 1 and the
  // farthest point is 3 away, whereas the smallest sphere would have its centre at 2.
  const struct {
    const char* name;
    std::vector<Vertex> vertices;
    D3DXVECTOR3 center;
    float radius;
  } cases[] = {
      {"rectangle", {{0, 0, 0, 9, 9, 9, 9, 9}, {2, 0, 0, 9, 9, 9, 9, 9}, {0, 4, 0, 9, 9, 9, 9, 9},
                     {2, 4, 0, 9, 9, 9, 9, 9}},
       {1, 2, 0}, std::sqrt(5.0f)},
      // The centre is the average, not the centre of the smallest sphere.
      {"lopsided", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}}, {1, 0, 0}, 3.0f},
      {"single point", {{1, -2, 3}}, {1, -2, 3}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 center{7, 7, 7};
    float radius = -1;
    ASSERT_TRUE(D3DXComputeBoundingSphere(c.vertices.data(), uint32_t(c.vertices.size()),
                                          sizeof(Vertex), &center, &radius));
    ExpectNear(center, c.center);
    EXPECT_NEAR(radius, c.radius, 1e-5f);
  }

  const D3DXVECTOR3 points[2] = {{1, 1, 1}, {3, 1, 1}};
  D3DXVECTOR3 center;
  float radius = 0;
  ASSERT_TRUE(D3DXComputeBoundingSphere(points, 2, sizeof(D3DXVECTOR3), &center, &radius));
  ExpectNear(center, {2, 1, 1});
  EXPECT_FLOAT_EQ(radius, 1);

  // No points, a stride of 8 below the 12 bytes of a position, and a null pointer are each
  // refused. The centre and radius still held the result of the successful call, so the zeros at
  // the end show that failure clears them.
  EXPECT_FALSE(D3DXComputeBoundingSphere(points, 0, 12, &center, &radius));
  EXPECT_FALSE(D3DXComputeBoundingSphere(points, 2, 8, &center, &radius));  // overlapping
  EXPECT_FALSE(D3DXComputeBoundingSphere(nullptr, 2, 12, &center, &radius));
  EXPECT_EQ(center, D3DXVECTOR3{});
  EXPECT_EQ(radius, 0.0f);
}

}  // namespace
}  // namespace lumen
