/*
 * Builds the 4×4 transforms for row vectors and applies them to points, without any shared state.
 * Translation therefore sits in the last row, and in a product the left matrix acts first. The
 * builders fill either a default Matrix4, which is the identity, or a local array that Rows copies
 * into one.
 */
#include <cmath>

#include "platform/software_gpu/gpu_helpers.h"

namespace qv::platform::gpu {
namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Normalize(const Vector3& v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero vector stays zero instead of dividing into NaN.
  if (length == 0.0f) return {0, 0, 0};
  return {v.x / length, v.y / length, v.z / length};
}

Matrix4 Rows(float a[4][4]) {
  Matrix4 m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] = a[r][c];
  }
  return m;
}

}  // namespace

Matrix4 MatrixIdentity() { return Matrix4{}; }

Matrix4 MatrixTranslation(float x, float y, float z) {
  Matrix4 m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

Matrix4 MatrixScaling(float x, float y, float z) {
  Matrix4 m;
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

Matrix4 MatrixRotationZ(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  // A quarter turn takes (1, 0, 0) to row 0, which is (0, 1, 0).
  float a[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  return Rows(a);
}

Matrix4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  float x[4][4] = {{1, 0, 0, 0}, {0, cp, sp, 0}, {0, -sp, cp, 0}, {0, 0, 0, 1}};
  float y[4][4] = {{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}};
  // The order matters: roll acts first and yaw last. A quarter turn of pitch takes +y to +z, and
  // one of yaw takes +z to +x.
  return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), Rows(x)), Rows(y));
}

Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    }
  }
  return out;
}

Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
  // The axes come from cross products in this order to stay left-handed: up +y and forward +z give
  // right +x. If eye equals at, or up lies along the view, an axis becomes zero and the matrix
  // flattens space.
  const Vector3 z = Normalize(Sub(at, eye));
  const Vector3 x = Normalize(Cross(up, z));
  const Vector3 y = Cross(z, x);
  // The axes are columns, so p · M yields the distance along each; the last row moves the eye to
  // the origin. An eye at (0, 0, −5) looking at the origin puts the origin at z = 5.
  float a[4][4] = {{x.x, y.x, z.x, 0},
                   {x.y, y.y, z.y, 0},
                   {x.z, y.z, z.z, 0},
                   {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}};
  return Rows(a);
}

Matrix4 MatrixOrthoLH(float width, float height, float z_near, float z_far) {
  // Width, height and the depth range must not be zero. With near 1 and far 101, z = 1 maps to 0
  // and z = 101 to 1.
  float a[4][4] = {{2 / width, 0, 0, 0},
                   {0, 2 / height, 0, 0},
                   {0, 0, 1 / (z_far - z_near), 0},
                   {0, 0, z_near / (z_near - z_far), 1}};
  return Rows(a);
}

Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float z_near, float z_far) {
  // Left 0, right 800 puts x = 400 at 400 · 2 / 800 − 1 = 0. Passing bottom 600 and top 0 makes y
  // grow downward, with y = 0 at +1.
  float a[4][4] = {{2 / (right - left), 0, 0, 0},
                   {0, 2 / (top - bottom), 0, 0},
                   {0, 0, 1 / (z_far - z_near), 0},
                   {(left + right) / (left - right), (top + bottom) / (bottom - top), z_near / (z_near - z_far), 1}};
  return Rows(a);
}

Vector3 TransformCoord(const Vector3& p, const Matrix4& m) {
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  // With w = 0 there is no finite point, so the undivided coordinates are returned.
  if (w == 0.0f) return {x, y, z};
  return {x / w, y / w, z / w};
}

}  // namespace qv::platform::gpu
