// Face normals, one at a time and, where the machine has two-, four- or eight-lane double arithmetic, two,
// four or eight at a time.
#include "FaceNormals.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvi {

namespace {

// `value` rounded to a 32-bit float, for certain: GCC 12's vectoriser (at -O2 and up) drops the rounding
// of a double stored in a float and read back when it computes several such components side by side.
float StoredAsFloat(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}

}  // namespace

Vec3 ComputeFaceNormal(Vec3 p0, Vec3 p1, Vec3 p2, float length) {
  // The products are taken in double, where the product of two floats is exact, so only the running
  // sums round; each sum runs left to right in the order written and is rounded to float once, where the
  // component is stored. The build keeps the compiler from fusing multiply and add (standard C++ mode
  // turns contraction off), so every machine gives the same normals.
  const double x0 = p0.x, y0 = p0.y, z0 = p0.z;
  const double x1 = p1.x, y1 = p1.y, z1 = p1.z;
  const double x2 = p2.x, y2 = p2.y, z2 = p2.z;

  Vec3 n;
  n.x = StoredAsFloat(y0 * z1 - y0 * z2 + z0 * y2 - z0 * y1 + y1 * z2 - z1 * y2);
  n.y = StoredAsFloat(x0 * z2 - x0 * z1 + z0 * x1 - z0 * x2 - x1 * z2 + z1 * x2);
  n.z = StoredAsFloat(x0 * y1 - x0 * y2 + y0 * x2 - y0 * x1 + x1 * y2 - y1 * x2);

  const double nx = n.x, ny = n.y, nz = n.z;
  const float len = StoredAsFloat(std::sqrt(nx * nx + ny * ny + nz * nz));
  // Points on a line give the zero vector, and NaN input a NaN length: both are left as computed.
  if (len == 0 || std::isnan(len)) return n;

  const double scale = length;
  n.x = static_cast<float>(scale * nx / len);
  n.y = static_cast<float>(scale * ny / len);
  n.z = static_cast<float>(scale * nz / len);
  return n;
}

#if defined(__SSE2__)
namespace {

// Two lanes: the first triangle's value, then the second's.
__m128d Lanes(float first, float second) {
  return _mm_set_pd(second, first);
}

// Each lane rounded to a 32-bit float, as storing it in one does.
__m128d RoundToFloat(__m128d lanes) {
  return _mm_cvtps_pd(_mm_cvtpd_ps(lanes));
}

// ComputeFaceNormal of two triangles at once: every operation in the same order, on two lanes.
void ComputeFaceNormalPair(const std::array<Vec3, 3>& a, const std::array<Vec3, 3>& b, float length,
                           Vec3* normals) {
  const __m128d x0 = Lanes(a[0].x, b[0].x), y0 = Lanes(a[0].y, b[0].y), z0 = Lanes(a[0].z, b[0].z);
  const __m128d x1 = Lanes(a[1].x, b[1].x), y1 = Lanes(a[1].y, b[1].y), z1 = Lanes(a[1].z, b[1].z);
  const __m128d x2 = Lanes(a[2].x, b[2].x), y2 = Lanes(a[2].y, b[2].y), z2 = Lanes(a[2].z, b[2].z);
  // The vector types take the arithmetic operators lane by lane: the expressions are ComputeFaceNormal's.
  const __m128d nx = RoundToFloat(y0 * z1 - y0 * z2 + z0 * y2 - z0 * y1 + y1 * z2 - z1 * y2);
  const __m128d ny = RoundToFloat(x0 * z2 - x0 * z1 + z0 * x1 - z0 * x2 - x1 * z2 + z1 * x2);
  const __m128d nz = RoundToFloat(x0 * y1 - x0 * y2 + y0 * x2 - y0 * x1 + x1 * y2 - y1 * x2);

  const __m128d len = RoundToFloat(_mm_sqrt_pd(nx * nx + ny * ny + nz * nz));
  const __m128d unscaled = _mm_or_pd(_mm_cmpeq_pd(len, _mm_setzero_pd()), _mm_cmpunord_pd(len, len));
  const __m128d scale = _mm_set1_pd(length);
  const auto scaled = [&](__m128d n) {
    return _mm_or_pd(_mm_and_pd(unscaled, n), _mm_andnot_pd(unscaled, scale * n / len));
  };

  alignas(16) double x[2], y[2], z[2];
  _mm_store_pd(x, scaled(nx));
  _mm_store_pd(y, scaled(ny));
  _mm_store_pd(z, scaled(nz));
  for (int lane = 0; lane < 2; ++lane) {
    normals[lane] = {static_cast<float>(x[lane]), static_cast<float>(y[lane]), static_cast<float>(z[lane])};
  }
}

}  // namespace
#endif

#if defined(__x86_64__)
namespace {

// Four lanes where the machine has AVX, which most x86-64 machines of this century have: the same
// operations in the same order, on four triangles at once. Chosen when the program runs.
bool HasFourLanes() {
  static const bool kHas = __builtin_cpu_supports("avx");
  return kHas;
}

// Lane k holds triangle k's coordinate `axis` of corner `corner`.
[[gnu::target("avx")]] __m256d QuadLanes(const std::array<Vec3, 3>* t, size_t corner, float Vec3::*axis) {
  return _mm256_set_pd(t[3][corner].*axis, t[2][corner].*axis, t[1][corner].*axis, t[0][corner].*axis);
}

[[gnu::target("avx")]] __m256d QuadRoundToFloat(__m256d lanes) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(lanes));
}

[[gnu::target("avx")]] __m256d QuadScaled(__m256d n, __m256d unscaled, __m256d scale, __m256d len) {
  return _mm256_or_pd(_mm256_and_pd(unscaled, n), _mm256_andnot_pd(unscaled, scale * n / len));
}

[[gnu::target("avx")]] void ComputeFaceNormalQuad(const std::array<Vec3, 3>* t, float length, Vec3* normals) {
  const __m256d x0 = QuadLanes(t, 0, &Vec3::x), y0 = QuadLanes(t, 0, &Vec3::y),
                z0 = QuadLanes(t, 0, &Vec3::z);
  const __m256d x1 = QuadLanes(t, 1, &Vec3::x), y1 = QuadLanes(t, 1, &Vec3::y),
                z1 = QuadLanes(t, 1, &Vec3::z);
  const __m256d x2 = QuadLanes(t, 2, &Vec3::x), y2 = QuadLanes(t, 2, &Vec3::y),
                z2 = QuadLanes(t, 2, &Vec3::z);
  const __m256d nx = QuadRoundToFloat(y0 * z1 - y0 * z2 + z0 * y2 - z0 * y1 + y1 * z2 - z1 * y2);
  const __m256d ny = QuadRoundToFloat(x0 * z2 - x0 * z1 + z0 * x1 - z0 * x2 - x1 * z2 + z1 * x2);
  const __m256d nz = QuadRoundToFloat(x0 * y1 - x0 * y2 + y0 * x2 - y0 * x1 + x1 * y2 - y1 * x2);

  const __m256d len = QuadRoundToFloat(_mm256_sqrt_pd(nx * nx + ny * ny + nz * nz));
  const __m256d unscaled = _mm256_or_pd(_mm256_cmp_pd(len, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                        _mm256_cmp_pd(len, len, _CMP_UNORD_Q));
  const __m256d scale = _mm256_set1_pd(length);
  alignas(32) double x[4], y[4], z[4];
  _mm256_store_pd(x, QuadScaled(nx, unscaled, scale, len));
  _mm256_store_pd(y, QuadScaled(ny, unscaled, scale, len));
  _mm256_store_pd(z, QuadScaled(nz, unscaled, scale, len));
  for (int lane = 0; lane < 4; ++lane) {
    normals[lane] = {static_cast<float>(x[lane]), static_cast<float>(y[lane]), static_cast<float>(z[lane])};
  }
}

// Eight lanes where the machine has AVX-512, picked the same way. Its masked division leaves the lanes of
// zero and NaN lengths as they are, as the others' selects do.
bool HasEightLanes() {
  static const bool kHas = __builtin_cpu_supports("avx512f");
  return kHas;
}

// Conversions and square roots are the masked ones with every lane on: GCC 12 warns of the plain ones'
// undefined start.
constexpr __mmask8 kAllEight = 0xFF;

// Lane k holds triangle k's coordinate `axis` of corner `corner`.
[[gnu::target("avx512f")]] __m512d OctLanes(const std::array<Vec3, 3>* t, size_t corner, float Vec3::*axis) {
  return _mm512_maskz_cvtps_pd(
      kAllEight,
      _mm256_set_ps(t[7][corner].*axis, t[6][corner].*axis, t[5][corner].*axis, t[4][corner].*axis,
                    t[3][corner].*axis, t[2][corner].*axis, t[1][corner].*axis, t[0][corner].*axis));
}

[[gnu::target("avx512f")]] __m512d OctRoundToFloat(__m512d lanes) {
  return _mm512_maskz_cvtps_pd(kAllEight, _mm512_maskz_cvtpd_ps(kAllEight, lanes));
}

[[gnu::target("avx512f")]] void ComputeFaceNormalOct(const std::array<Vec3, 3>* t, float length,
                                                     Vec3* normals) {
  const __m512d x0 = OctLanes(t, 0, &Vec3::x), y0 = OctLanes(t, 0, &Vec3::y), z0 = OctLanes(t, 0, &Vec3::z);
  const __m512d x1 = OctLanes(t, 1, &Vec3::x), y1 = OctLanes(t, 1, &Vec3::y), z1 = OctLanes(t, 1, &Vec3::z);
  const __m512d x2 = OctLanes(t, 2, &Vec3::x), y2 = OctLanes(t, 2, &Vec3::y), z2 = OctLanes(t, 2, &Vec3::z);
  const __m512d nx = OctRoundToFloat(y0 * z1 - y0 * z2 + z0 * y2 - z0 * y1 + y1 * z2 - z1 * y2);
  const __m512d ny = OctRoundToFloat(x0 * z2 - x0 * z1 + z0 * x1 - z0 * x2 - x1 * z2 + z1 * x2);
  const __m512d nz = OctRoundToFloat(x0 * y1 - x0 * y2 + y0 * x2 - y0 * x1 + x1 * y2 - y1 * x2);

  const __m512d len = OctRoundToFloat(_mm512_maskz_sqrt_pd(kAllEight, nx * nx + ny * ny + nz * nz));
  const __mmask8 scaled = _mm512_cmp_pd_mask(len, _mm512_setzero_pd(), _CMP_NEQ_OQ);  // neither 0 nor NaN
  const __m512d scale = _mm512_set1_pd(length);
  alignas(64) double x[8], y[8], z[8];
  _mm512_store_pd(x, _mm512_mask_div_pd(nx, scaled, scale * nx, len));
  _mm512_store_pd(y, _mm512_mask_div_pd(ny, scaled, scale * ny, len));
  _mm512_store_pd(z, _mm512_mask_div_pd(nz, scaled, scale * nz, len));
  for (int lane = 0; lane < 8; ++lane) {
    normals[lane] = {static_cast<float>(x[lane]), static_cast<float>(y[lane]), static_cast<float>(z[lane])};
  }
}

}  // namespace
#endif

void ComputeFaceNormals(std::span<const std::array<Vec3, 3>> triangles, float length,
                        std::span<Vec3> normals) {
  size_t i = 0;
#if defined(__x86_64__)
  if (HasEightLanes()) {
    for (; i + 8 <= triangles.size(); i += 8) ComputeFaceNormalOct(&triangles[i], length, &normals[i]);
  }
  if (HasFourLanes()) {
    for (; i + 4 <= triangles.size(); i += 4) ComputeFaceNormalQuad(&triangles[i], length, &normals[i]);
  }
#endif
#if defined(__SSE2__)
  for (; i + 2 <= triangles.size(); i += 2)
    ComputeFaceNormalPair(triangles[i], triangles[i + 1], length, &normals[i]);
#endif
  for (; i < triangles.size(); ++i) {
    const std::array<Vec3, 3>& t = triangles[i];
    normals[i] = ComputeFaceNormal(t[0], t[1], t[2], length);
  }
}

}  // namespace quorvi
