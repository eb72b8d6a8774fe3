// The body of the block form of wrapped_logpdf_far for laws whose two sides
// both have interpolants, written once over a lane of `width` doubles. It
// is included by far_block.cpp inside each form's namespace, after that
// namespace has defined
//   real, word, flag   a lane of doubles, of their 64 bits, of comparisons;
//   width              the doubles in a lane;
//   as_word, as_real   the bits of a lane and back;
//   pick(f, a, b)      a where f holds, else b, lane by lane;
//   splat(c)           c in every lane;
//   load, store        a lane from and to width doubles;
//   lane_holds(f, l)   whether f holds in lane l.
// Only IEEE additions, products and quotients rounded to nearest, and
// operations on bits, enter a lane, so every form gives the same bits. No
// guard: each inclusion is meant.

// Constants of the exp and the log below. ln2_hi holds the 32 leading bits
// of log 2, so that k ln2_hi is exact for |k| < 2^21; ln2_lo is the rest.
constexpr double lane_pi = 3.141592653589793;
constexpr double ln2_hi = 6.93147180369123816490e-01;
constexpr double ln2_lo = 1.90821492927058770002e-10;
constexpr double log2_e = 1.4426950408889634;
// 1.5 2^52: x + shifter rounds x to a whole number, held in the low bits.
constexpr double shifter = 6755399441055744.0;
// The smallest positive normal double: distances below it take the
// one-at-a-time form.
constexpr double least_normal = 2.2250738585072014e-308;
// exp is formed for arguments in [exp_lowest, exp_highest], where 2^k of
// its reduction is a normal double.
constexpr double exp_lowest = -708;
constexpr double exp_highest = 709;

inline real lane_fabs(real x) { return as_real(as_word(x) & 0x7fffffffffffffffULL); }

// exp(x) for x in [exp_lowest, exp_highest]. x = k log 2 + r with k the
// nearest whole number to x / log 2 and |r| <= 0.3466: x - k ln2_hi is
// exact, and the rounding of r = (x - k ln2_hi) - k ln2_lo is kept in c.
// e^r by its Taylor polynomial of degree 13, whose remainder r^14 / 14! is
// below 4.2e-18 relative, as 1 + r + (c + r^2 q): the rounding of 1 + r is
// kept too, so that only the sum of the small parts (below 0.07) and the
// last addition round. Then 2^k into the exponent field. Within 0.71 ulp
// of e^x (measured; the argument's own rounding aside).
inline real lane_exp(real x) {
  const real t = x * log2_e + shifter;
  const real k = t - shifter;
  const real high = x - k * ln2_hi;
  const real low = k * ln2_lo;
  const real r = high - low;
  const real c = (high - r) - low;
  // q = sum r^(j - 2) / j! for j = 2 to 13, by Estrin's scheme: pairs,
  // then pairs of pairs, so that the steps that wait on each other are 4,
  // not 12.
  const real r2 = r * r;
  const real r4 = r2 * r2;
  const real q01 = 0.5 + r * 0.16666666666666666;                          // 1/2!, 1/3!
  const real q23 = 0.041666666666666664 + r * 0.008333333333333333;        // 1/4!, 1/5!
  const real q45 = 0.001388888888888889 + r * 0.0001984126984126984;       // 1/6!, 1/7!
  const real q67 = 2.48015873015873e-05 + r * 2.7557319223985893e-06;      // 1/8!, 1/9!
  const real q89 = 2.755731922398589e-07 + r * 2.505210838544172e-08;      // 1/10!, 1/11!
  const real q1011 = 2.08767569878681e-09 + r * 1.6059043836821613e-10;    // 1/12!, 1/13!
  const real q = ((q01 + r2 * q23) + r4 * (q45 + r2 * q67)) + (r4 * r4) * (q89 + r2 * q1011);
  const real one_r = 1.0 + r;
  const real one_r_error = (1.0 - one_r) + r;
  const real p = one_r + (one_r_error + (c + r2 * q));
  // The low 12 bits of t's are k's in two's complement; k + 1023 is in
  // [2, 2046] over the argument's range, a biased exponent with sign 0.
  return p * as_real((as_word(t) + 1023) << 52);
}

// log(x) for positive normal finite x. x = 2^k m with m in [sqrt(1/2),
// sqrt(2)), found on the bits: subtracting those of sqrt(1/2) carries into
// the exponent field exactly where m would leave that interval (the bias
// 2^62 keeps the difference positive for the shift). With f = m - 1
// (exact) and s = f / (2 + f), |s| <= 0.1716, log m = 2 atanh s = f - (f^2 / 2
// - s (f^2 / 2 + R)), R = sum 2 s^2j / (2j + 1) for j = 1 to 10, whose
// first term left out is below 6.3e-19 relative. Then k log 2 in two
// parts. Within 0.84 ulp of log x (measured).
inline real lane_log(real x) {
  const word b = as_word(x);
  const word e = (b - 0x3fe6a09e667f3bcdULL + 0x4000000000000000ULL) >> 52;  // k + 1024
  const real m = as_real(b - (e << 52) + 0x4000000000000000ULL);
  // 2^52 + e, less 2^52 + 1024: k, exactly.
  const real k = as_real(e | 0x4330000000000000ULL) - 4503599627371520.0;
  const real f = m - 1.0;
  const real s = f / (2.0 + f);
  const real z = s * s;
  // R = z sum 2 z^(j - 1) / (2j + 1) for j = 1 to 10, by Estrin's scheme.
  const real z2 = z * z;
  const real z4 = z2 * z2;
  const real R01 = 0.6666666666666666 + z * 0.4;                    // 2/3, 2/5
  const real R23 = 0.2857142857142857 + z * 0.2222222222222222;     // 2/7, 2/9
  const real R45 = 0.18181818181818182 + z * 0.15384615384615385;   // 2/11, 2/13
  const real R67 = 0.13333333333333333 + z * 0.11764705882352941;   // 2/15, 2/17
  const real R89 = 0.10526315789473684 + z * 0.09523809523809523;   // 2/19, 2/21
  const real R = z * (((R01 + z2 * R23) + z4 * (R45 + z2 * R67)) + (z4 * z4) * R89);
  const real half_f2 = 0.5 * f * f;
  return k * ln2_hi - ((half_f2 - (s * (half_f2 + R) + k * ln2_lo)) - f);
}

// log1p(s) for s in [0, 3]: the log of w = 1 + s, plus the part of s that
// w lost, s - (w - 1) (both differences exact for w in [1, 4]), over w.
inline real lane_log1p(real s) {
  const real w = 1.0 + s;
  return lane_log(w) + (s - (w - 1.0)) / w;
}

// One side at distance y0: h0 = (lambda y0)^beta, h1 as at y0 + 2 pi, the
// position of u = log(y0 + 2 pi) on the interpolant, each formed by the
// operations of wrapped_logpdf_far, with this file's exp and log. ok is
// cleared where y0 is not a positive normal number (y0 = 0 has h0 = 0 and
// no log) or a power would leave the range of lane_exp: underflow of h0
// where y0 is tiny, overflow of h1. As beta > 0 and u > log y0, the
// argument of h1 is at least that of h0, so those two ends suffice.
struct lane_side {
  real h0, h1, t;
};

inline lane_side side_at(real y0, const wrap_side& side, flag* ok) {
  *ok = *ok & (y0 >= least_normal);
  const real safe = pick(*ok, y0, splat(1.0));
  const real z0 = (lane_log(safe) + side.log_rate) * side.shape;
  const real u = lane_log(safe + two_pi);
  const real z1 = (u + side.log_rate) * side.shape;
  *ok = *ok & (z0 >= exp_lowest) & (z1 <= exp_highest);
  lane_side p;
  p.h0 = lane_exp(pick(*ok, z0, splat(0.0)));
  p.h1 = lane_exp(pick(*ok, z1, splat(0.0)));
  p.t = (u - far_wraps_u_mid) / far_wraps_u_half;
  return p;
}

// e^(x - m) where x is not the first largest part (top != i), else 0, so
// that the sum below meets the parts log_sum_exp adds in its order, with
// +0 in place of the one it skips; a difference below exp_lowest gives 0
// (its share of a sum of at least 1 is below 1e-307).
inline real share(real x, real m, real top, double i) {
  const real d = x - m;
  return pick((d >= exp_lowest) & (top != i), lane_exp(pick(d >= exp_lowest, d, splat(0.0))),
              splat(0.0));
}

void logpdf_lanes(const double* theta, int count, const wrap_params& wp, int tail_from,
                  const far_wraps& fw, double* out) {
  const far_wraps_side& cl = fw.left;
  const far_wraps_side& cr = fw.right;
  const int terms = cl.terms > cr.terms ? cl.terms : cr.terms;
  for (int first = 0; first < count; first += width) {
    // A last lane short of angles repeats the last one; only the angles
    // given are written.
    const int here = count - first < width ? count - first : width;
    double in[width];
    for (int j = 0; j < width; ++j) in[j] = theta[first + (j < here ? j : here - 1)];
    const real x = load(in);

    // The distances, as side_distances forms them: the remainder of
    // x - mu by a turn directly while |x - mu| <= 3 pi, else (and for NaN
    // and infinities) by wrapped_logpdf_far.
    const real delta0 = x - wp.location;
    const real size = lane_fabs(delta0);
    const real shifted = size - two_pi;
    const flag near = size <= lane_pi;
    flag ok = near | (lane_fabs(shifted) < lane_pi);
    const real delta = pick(near, delta0, pick(delta0 > 0.0, shifted, -shifted));
    const flag rightward = delta >= 0.0;
    const real y_right = pick(rightward, delta, delta + two_pi);
    const real y_left = pick(rightward, two_pi - delta, -delta);

    const lane_side l = side_at(y_left, wp.left, &ok);
    const lane_side r = side_at(y_right, wp.right, &ok);

    // Both interpolants by Clenshaw's recurrence, each step the one
    // interpolate_both takes, so the rests are its values at these t.
    real a1 = splat(0.0), a2 = splat(0.0), b1 = splat(0.0), b2 = splat(0.0);
    for (int k = terms - 1; k >= 1; --k) {
      const real a0 = cl.coef[k] + 2.0 * l.t * a1 - a2;
      const real b0 = cr.coef[k] + 2.0 * r.t * b1 - b2;
      a2 = a1;
      a1 = a0;
      b2 = b1;
      b1 = b0;
    }
    const real rest_left = cl.coef[0] + l.t * a1 - a2;
    const real rest_right = cr.coef[0] + r.t * b1 - b2;

    // log_sum_exp of the four parts: the first largest factored out, the
    // others' shares added in order, one log1p.
    const real x0 = -l.h0, x1 = rest_left - l.h1, x2 = -r.h0, x3 = rest_right - r.h1;
    const flag up1 = x1 > x0;
    const real m01 = pick(up1, x1, x0);
    const flag up2 = x2 > m01;
    const real m012 = pick(up2, x2, m01);
    const flag up3 = x3 > m012;
    const real m = pick(up3, x3, m012);
    const real top =
        pick(up3, splat(3.0), pick(up2, splat(2.0), pick(up1, splat(1.0), splat(0.0))));
    real s = share(x0, m, top, 0);
    s = s + share(x1, m, top, 1);
    s = s + share(x2, m, top, 2);
    s = s + share(x3, m, top, 3);
    const real value = (m + lane_log1p(s)) + wp.log_norm;

    double result[width];
    store(result, value);
    for (int j = 0; j < here; ++j) {
      out[first + j] =
          lane_holds(ok, j) ? result[j] : wrapped_logpdf_far(in[j], wp, tail_from, fw);
    }
  }
}
