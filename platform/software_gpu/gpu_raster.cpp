#include "platform/software_gpu/gpu_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qv::platform::gpu {
namespace {

constexpr int64_t kSubpixel = 16;  // positions snapped to 1/16 pixel
// Farther than this from the target, a vertex is held here: no target is
// this large, and the edge products stay well inside 64 bits.
constexpr float kPositionLimit = 1.0e6f;

int64_t Snap(float v) {
  if (!(v == v)) return 0;  // NaN
  const float c = std::clamp(v, -kPositionLimit, kPositionLimit);
  return static_cast<int64_t>(std::lround(static_cast<double>(c) * kSubpixel));
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

struct Edge {
  int64_t ax, ay, dx, dy;
  int64_t bias;  // 1 for a top or left edge: a centre on it is inside
  // E at the centre of pixel (px, py), biased: covered when > 0.
  int64_t At(int64_t px, int64_t py) const {
    return dx * (py * kSubpixel - ay) - dy * (px * kSubpixel - ax) + bias;
  }
};

Edge MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  Edge e{ax, ay, bx - ax, by - ay, 0};
  e.bias = (e.dy < 0 || (e.dy == 0 && e.dx > 0)) ? 1 : 0;
  return e;
}

// The triangle, set up once: edges, bounding box and attribute planes.
struct Setup {
  Edge edges[3];
  int64_t min_x, max_x, min_y, max_y;  // pixel bounds, inclusive, within the clip
  TrianglePlanes planes;
};

// Huge attributes across a sliver overflow a float: held to the largest
// finite one (NaN stays NaN, which sampling and colours turn into 0).
float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(v > kMax ? kMax : (v < -kMax ? -kMax : v));
}

Plane MakePlane(float x0, float y0, float x1, float y1, float x2, float y2, float a0, float a1, float a2) {
  const double det = static_cast<double>(x1 - x0) * (y2 - y0) - static_cast<double>(x2 - x0) * (y1 - y0);
  const double bx = ((a1 - a0) * static_cast<double>(y2 - y0) - (a2 - a0) * static_cast<double>(y1 - y0)) / det;
  const double by = ((a2 - a0) * static_cast<double>(x1 - x0) - (a1 - a0) * static_cast<double>(x2 - x0)) / det;
  Plane p;
  p.bx = ToFloat(bx);
  p.by = ToFloat(by);
  p.a = ToFloat(a0 - bx * x0 - by * y0);
  return p;
}

uint32_t UsedCoords(const PipelineState& st) {
  uint32_t n = 1;
  for (const StageSetup& s : st.stages) {
    if (s.color_op == TextureOp::kDisable) break;
    n = std::max(n, std::min(s.texcoord_index, kTextureStages - 1) + 1);
  }
  return n;
}

// False when nothing can be drawn (degenerate, culled or off the clip).
bool SetUp(const RasterTarget& target, const PipelineState& state, CullMode cull, const RasterVertex* v0,
           const RasterVertex* v1, const RasterVertex* v2, Setup* s) {
  int64_t x[3] = {Snap(v0->x), Snap(v1->x), Snap(v2->x)};
  int64_t y[3] = {Snap(v0->y), Snap(v1->y), Snap(v2->y)};
  int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return false;
  // On screen (y down) a positive area runs clockwise.
  if ((cull == CullMode::kClockwise && area > 0) || (cull == CullMode::kCounterClockwise && area < 0)) return false;
  if (area < 0) {
    std::swap(v1, v2);
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
  }
  s->edges[0] = MakeEdge(x[0], y[0], x[1], y[1]);
  s->edges[1] = MakeEdge(x[1], y[1], x[2], y[2]);
  s->edges[2] = MakeEdge(x[2], y[2], x[0], y[0]);
  const int64_t lo_x = FloorDiv(std::min({x[0], x[1], x[2]}), kSubpixel);
  const int64_t hi_x = FloorDiv(std::max({x[0], x[1], x[2]}), kSubpixel) + 1;
  const int64_t lo_y = FloorDiv(std::min({y[0], y[1], y[2]}), kSubpixel);
  const int64_t hi_y = FloorDiv(std::max({y[0], y[1], y[2]}), kSubpixel) + 1;
  s->min_x = std::max<int64_t>(lo_x, target.clip.left);
  s->max_x = std::min<int64_t>(hi_x, target.clip.right - 1);
  s->min_y = std::max<int64_t>(lo_y, target.clip.top);
  s->max_y = std::min<int64_t>(hi_y, target.clip.bottom - 1);
  if (s->min_x > s->max_x || s->min_y > s->max_y) return false;

  const float fx[3] = {static_cast<float>(x[0]) / kSubpixel, static_cast<float>(x[1]) / kSubpixel,
                       static_cast<float>(x[2]) / kSubpixel};
  const float fy[3] = {static_cast<float>(y[0]) / kSubpixel, static_cast<float>(y[1]) / kSubpixel,
                       static_cast<float>(y[2]) / kSubpixel};
  const RasterVertex* v[3] = {v0, v1, v2};
  auto sane_rhw = [](float r) { return (r > 0.0f && std::isfinite(r)) ? r : 1.0f; };
  const float w[3] = {sane_rhw(v0->rhw), sane_rhw(v1->rhw), sane_rhw(v2->rhw)};
  TrianglePlanes& p = s->planes;
  p.perspective = !(w[0] == w[1] && w[1] == w[2]);
  const float k[3] = {p.perspective ? w[0] : 1.0f, p.perspective ? w[1] : 1.0f, p.perspective ? w[2] : 1.0f};
  auto plane = [&](float a0, float a1, float a2) {
    return MakePlane(fx[0], fy[0], fx[1], fy[1], fx[2], fy[2], a0 * k[0], a1 * k[1], a2 * k[2]);
  };
  p.rhw = plane(1.0f, 1.0f, 1.0f);
  p.color[0] = plane(v[0]->diffuse.r, v[1]->diffuse.r, v[2]->diffuse.r);
  p.color[1] = plane(v[0]->diffuse.g, v[1]->diffuse.g, v[2]->diffuse.g);
  p.color[2] = plane(v[0]->diffuse.b, v[1]->diffuse.b, v[2]->diffuse.b);
  p.color[3] = plane(v[0]->diffuse.a, v[1]->diffuse.a, v[2]->diffuse.a);
  p.used_coords = state.shader != nullptr ? 1 : UsedCoords(state);
  for (uint32_t i = 0; i < p.used_coords; ++i) {
    p.tex[i][0] = plane(v[0]->tex[i][0], v[1]->tex[i][0], v[2]->tex[i][0]);
    p.tex[i][1] = plane(v[0]->tex[i][1], v[1]->tex[i][1], v[2]->tex[i][1]);
  }
  return true;
}

uint8_t* PixelAddress(const RasterTarget& target, int64_t x, int64_t y) {
  return target.bits + y * static_cast<int64_t>(target.pitch) + x * BytesPerPixel(target.format);
}

}  // namespace

void DrawTriangleReference(const RasterTarget& target, const PipelineState& state, CullMode cull,
                           const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2) {
  Setup s;
  if (!SetUp(target, state, cull, &v0, &v1, &v2, &s)) return;
  for (int64_t py = s.min_y; py <= s.max_y; ++py) {
    for (int64_t px = s.min_x; px <= s.max_x; ++px) {
      if (s.edges[0].At(px, py) > 0 && s.edges[1].At(px, py) > 0 && s.edges[2].At(px, py) > 0) {
        ShadePixelAt(state, s.planes, px, py, target.format, PixelAddress(target, px, py));
      }
    }
  }
}

void DrawTriangle(const RasterTarget& target, const PipelineState& state, CullMode cull, const RasterVertex& v0,
                  const RasterVertex& v1, const RasterVertex& v2) {
  Setup s;
  if (!SetUp(target, state, cull, &v0, &v1, &v2, &s)) return;
  const uint32_t stages = ActiveStages(state);
  for (int64_t py = s.min_y; py <= s.max_y; ++py) {
    // Each edge bounds the covered centres of the row from one side:
    // E(px) = c − 16·dy·px > 0.
    int64_t lo = s.min_x, hi = s.max_x;
    for (const Edge& e : s.edges) {
      const int64_t c = e.dx * (py * kSubpixel - e.ay) + e.dy * e.ax + e.bias;
      const int64_t k = kSubpixel * e.dy;
      if (k == 0) {
        if (c <= 0) { lo = 1; hi = 0; }
      } else if (k < 0) {  // px > −c / −k
        lo = std::max(lo, FloorDiv(-c, -k) + 1);
      } else {  // px < c / k
        hi = std::min(hi, -FloorDiv(-c, k) - 1);
      }
    }
    if (lo <= hi) ShadeSpan(state, stages, s.planes, lo, hi, py, target.format, PixelAddress(target, lo, py));
  }
}

}  // namespace qv::platform::gpu
