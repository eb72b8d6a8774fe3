// The log-density with the far wraps at a block of angles. Where both sides
// have interpolants, an angle is its distances, four logs and four exps for
// the powers, the two recurrences, and four exps and a log1p for the sum:
// the calls to the system's exp and log, one value at a time, cost several
// times the arithmetic. Here they are polynomials with their range
// reduction in plain double arithmetic (far_lanes.h), evaluated in lanes:
// two at a time in the instructions every processor of the target has,
// and four at a time in AVX2 where GCC builds for x86 and the processor has
// it (one at a time is built as well, for compilers without vectors and as
// the reference of the others). No form lets the compiler fuse a product
// with a sum (the AVX2 target adds AVX2 alone, not FMA), so all round every
// operation alike and give the same bits.
//
// The exp is within 0.71 ulp and the log within 0.84 ulp (measured); they
// differ from the system's in the last bit for about 2% and 0.6% of
// arguments, and the values then move by a few ulps of the parts they sum
// (see wrapped.h).
#include <cstdint>
#include <cstring>

#include "wrapped/wrapped.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define PELORN_FAR_BLOCK_AVX2 1
#else
#define PELORN_FAR_BLOCK_AVX2 0
#endif

namespace pelorn {

namespace {

// One double at a time, in plain C++: built everywhere.
namespace single {

using real = double;
using word = std::uint64_t;
using flag = bool;
constexpr int width = 1;
inline word as_word(real x) {
  word w;
  std::memcpy(&w, &x, sizeof w);
  return w;
}
inline real as_real(word w) {
  real x;
  std::memcpy(&x, &w, sizeof x);
  return x;
}
inline real pick(flag f, real a, real b) { return f ? a : b; }
inline real splat(double c) { return c; }
inline real load(const double* p) { return *p; }
inline void store(double* p, real v) { *p = v; }
inline bool lane_holds(flag f, int) { return f; }

#include "wrapped/far_lanes.h"

}  // namespace single

#if defined(__GNUC__)
// A lane of n doubles in the vectors of GCC and clang, but its pick: casts
// between vectors of one size keep the bits, and a comparison gives a
// vector of 64-bit whole numbers, -1 where it holds.
#define PELORN_VECTOR_LANE(n)                                               \
  typedef double real __attribute__((vector_size(8 * (n))));               \
  typedef unsigned long long word __attribute__((vector_size(8 * (n))));   \
  typedef long long flag __attribute__((vector_size(8 * (n))));            \
  constexpr int width = (n);                                               \
  inline word as_word(real x) { return (word)x; }                          \
  inline real as_real(word w) { return (real)w; }                          \
  inline real splat(double c) {                                            \
    real v = {};                                                           \
    for (int i = 0; i < (n); ++i) v[i] = c;                                \
    return v;                                                              \
  }                                                                        \
  inline real load(const double* p) {                                      \
    real v;                                                                \
    std::memcpy(&v, p, sizeof v);                                          \
    return v;                                                              \
  }                                                                        \
  inline void store(double* p, real v) { std::memcpy(p, &v, sizeof v); }   \
  inline bool lane_holds(flag f, int l) { return f[l] != 0; }

// Two lanes in the vectors of GCC and clang, for the instructions every
// processor of the target has: SSE2 on x86-64, NEON on 64-bit ARM, one
// double at a time where the target has no vectors.
namespace baseline {

PELORN_VECTOR_LANE(2)
// SSE2 has no blend: the choice is one of bits, a comparison setting every
// bit of a lane that holds.
inline real pick(flag f, real a, real b) {
  return as_real((as_word(a) & (word)f) | (as_word(b) & ~(word)f));
}

#include "wrapped/far_lanes.h"

}  // namespace baseline
#else
namespace baseline = single;
#endif

#if PELORN_FAR_BLOCK_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

namespace avx2 {

PELORN_VECTOR_LANE(4)
inline real pick(flag f, real a, real b) { return f ? a : b; }

#include "wrapped/far_lanes.h"

}  // namespace avx2

#pragma GCC pop_options
#endif

}  // namespace

bool far_block_form_available(int form) {
  if (form == far_block_single || form == far_block_baseline) return true;
#if PELORN_FAR_BLOCK_AVX2
  if (form == far_block_avx2) return __builtin_cpu_supports("avx2");
#endif
  return false;
}

void wrapped_logpdf_far_block(const double* theta, int count, const wrap_params& wp,
                              int tail_from, const far_wraps& fw, double* out, int form) {
  // A side without an interpolant is summed exactly, a series of its own
  // for each angle, which lanes would not shorten: such laws keep the
  // one-at-a-time form.
  if (!(fw.left.terms > 0 && fw.right.terms > 0)) {
    for (int j = 0; j < count; ++j) out[j] = wrapped_logpdf_far(theta[j], wp, tail_from, fw);
    return;
  }
  if (form == far_block_single) {
    single::logpdf_lanes(theta, count, wp, tail_from, fw, out);
    return;
  }
#if PELORN_FAR_BLOCK_AVX2
  if (form == far_block_avx2 && far_block_form_available(far_block_avx2)) {
    avx2::logpdf_lanes(theta, count, wp, tail_from, fw, out);
    return;
  }
#endif
  baseline::logpdf_lanes(theta, count, wp, tail_from, fw, out);
}

void wrapped_logpdf_far_block(const double* theta, int count, const wrap_params& wp,
                              int tail_from, const far_wraps& fw, double* out) {
  const int form =
      far_block_form_available(far_block_avx2) ? far_block_avx2 : far_block_baseline;
  wrapped_logpdf_far_block(theta, count, wp, tail_from, fw, out, form);
}

}  // namespace pelorn
