#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fitting/fitting.h"

namespace {

using pelorn::rng_state;

const std::uint64_t golden = 0x9e3779b97f4a7c15ULL;

// The first outputs of SplitMix64 seeded with 0, as published with the
// algorithm.
const std::uint64_t seed0_outputs[] = {
    0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL,
    0xf88bb8a8724c81ecULL, 0x1b39896a51a8749bULL, 0x53cb9f0c747ea2eaULL,
    0x2c829abe1f4532e1ULL, 0xc584133ac916ab3cULL,
};

// An independent statement of the output function, applied to the state
// after its increment.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// y = x ^ (x >> k) recovered by fixed-point iteration: each round fixes k
// more of the top bits.
std::uint64_t undo_xorshift(std::uint64_t y, int k) {
  std::uint64_t x = y;
  for (int i = 0; i * k < 64; ++i) x = y ^ (x >> k);
  return x;
}

// Inverse of an odd multiplier modulo 2^64 by Newton's iteration; an odd a
// is its own inverse modulo 8, and every round doubles the correct bits.
std::uint64_t inverse_odd(std::uint64_t a) {
  std::uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

std::uint64_t unmix(std::uint64_t z) {
  z = undo_xorshift(z, 31);
  z *= inverse_odd(0x94d049bb133111ebULL);
  z = undo_xorshift(z, 27);
  z *= inverse_odd(0xbf58476d1ce4e5b9ULL);
  return undo_xorshift(z, 30);
}

// The state whose next generator step outputs z.
rng_state state_before_output(std::uint64_t z) { return unmix(z) - golden; }

// The n-th output (n = 1, 2, ...) after state s.
std::uint64_t output_after(rng_state s, int n) {
  return mix(s + static_cast<std::uint64_t>(n) * golden);
}

double uniform_of(std::uint64_t z) {
  return (static_cast<double>(z >> 11) + 0.5) * 0x1p-53;
}

double normal_of(std::uint64_t z1, std::uint64_t z2) {
  return std::sqrt(-2 * std::log(uniform_of(z1))) *
         std::cos(6.283185307179586 * uniform_of(z2));
}

// Seeds, consecutive and scattered, and the states around the wrap of the
// 64-bit word.
std::vector<rng_state> sweep_states() {
  std::vector<rng_state> s;
  for (std::uint64_t i = 0; i < 4096; ++i) {
    s.push_back(i);
    s.push_back(~i);
    s.push_back(i * 0xd1342543de82ef95ULL);
  }
  return s;
}

// Outputs with extreme 53-bit cells, the cells where the midpoint rounds.
const std::uint64_t top_ones = ~0ULL << 11;
const std::uint64_t extreme_outputs[] = {
    0, 0x7ff, top_ones, top_ones | 0x7ff, 1ULL << 63, (1ULL << 63) - 1,
    (1ULL << 63) | (1ULL << 11),
};

TEST(RandomSource, HelpersInvertTheOutputFunction) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seed0_outputs[i], output_after(0, i + 1)) << "output " << i + 1;
  }
  for (const rng_state s : sweep_states()) {
    ASSERT_EQ(s, unmix(mix(s)));
    ASSERT_EQ(s, mix(unmix(s)));
  }
}

TEST(RandomSource, StepsReproduceTheSeedZeroStream) {
  // A uniform exposes the top 53 bits of each output in turn.
  rng_state s = 0;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(testing::Message() << "output " << i + 1);
    EXPECT_EQ(uniform_of(seed0_outputs[i]), pelorn::uniform_draw(&s));
    EXPECT_EQ(static_cast<std::uint64_t>(i + 1) * golden, s);
  }
}

TEST(RandomSource, UniformIsTheMidpointOfTheTop53Bits) {
  struct Case {
    std::uint64_t k;  // top 53 bits of the output
    double u;
  };
  const std::uint64_t two52 = 1ULL << 52, two53 = 1ULL << 53;
  const Case cases[] = {
      {0, 0x1p-54},                         // the smallest value, never 0
      {1, 0x3p-54},
      {two52 - 1, 0.5 - 0x1p-54},           // the last cell where k + 0.5 is exact
      {two52, 0.5},                         // ties to even from here on
      {two52 + 1, 0.5 + 0x1p-52},
      {two52 + 2, 0.5 + 0x1p-52},
      {two53 - 2, 1 - 0x1p-52},
      {two53 - 1, 1.0},                     // all ones: exactly 1
  };
  for (const Case& c : cases) {
    for (const std::uint64_t low : {0ULL, 0x400ULL, 0x7ffULL}) {
      SCOPED_TRACE(testing::Message() << "k=" << c.k << " low=" << low);
      rng_state s = state_before_output((c.k << 11) | low);
      EXPECT_EQ(c.u, pelorn::uniform_draw(&s));
    }
  }
}

TEST(RandomSource, NormalDrawsTakeTwoOutputsInOrder) {
  // Values of the first four draws from state 0, computed independently.
  const double published[] = {-0.45275774021745807, 2.65060581207967,
                              -0.9886041246243277, 0.25246272415061405};
  for (int repeat = 0; repeat < 2; ++repeat) {
    rng_state s = 0;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "draw " << i + 1);
      const double x = pelorn::normal_draw(&s);
      EXPECT_EQ(normal_of(seed0_outputs[2 * i], seed0_outputs[2 * i + 1]), x);
      EXPECT_NEAR(published[i], x, 1e-14 * std::fabs(published[i]));
      EXPECT_EQ(static_cast<std::uint64_t>(2 * i + 2) * golden, s);
    }
  }
}

TEST(RandomSource, NormalDrawAdvancesTheStateByTwoSteps) {
  const std::uint64_t two_steps = 0x3c6ef372fe94f82aULL;
  EXPECT_EQ(two_steps, 2 * golden);
  for (const rng_state s0 : sweep_states()) {
    rng_state s = s0;
    const double x = pelorn::normal_draw(&s);
    ASSERT_EQ(s0 + two_steps, s) << "from " << s0;
    ASSERT_EQ(normal_of(output_after(s0, 1), output_after(s0, 2)), x)
        << "from " << s0;
  }
}

TEST(RandomSource, UniformAndNormalDrawsShareOneStream) {
  // One grouped-data starting point: a uniform, then three normals, from
  // state 3; the next point starts with the eighth output.
  rng_state s = 3;
  EXPECT_EQ(uniform_of(output_after(3, 1)), pelorn::uniform_draw(&s));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(normal_of(output_after(3, 2 + 2 * i), output_after(3, 3 + 2 * i)),
              pelorn::normal_draw(&s))
        << "normal " << i + 1;
  }
  EXPECT_EQ(uniform_of(output_after(3, 8)), pelorn::uniform_draw(&s));
}

TEST(RandomSource, AllOnesOutputGivesUnitUniform) {
  for (const std::uint64_t z : {top_ones, top_ones | 0x7ff}) {
    // As the radius's uniform: ln 1 = 0, so the draw is exactly zero.
    rng_state s = state_before_output(z);
    EXPECT_EQ(0.0, pelorn::normal_draw(&s));
    // As the angle's uniform: the cosine of the rounded 2 pi is 1, and the
    // draw is the radius itself.
    const rng_state t = state_before_output(z) - golden;
    rng_state u = t;
    EXPECT_EQ(std::sqrt(-2 * std::log(uniform_of(output_after(t, 1)))),
              pelorn::normal_draw(&u));
  }
}

TEST(RandomSource, DrawsAreAlwaysFinite) {
  // The largest radius, sqrt(108 ln 2), comes from the smallest uniform.
  const double max_radius = std::sqrt(-2 * std::log(0x1p-54));
  std::vector<rng_state> states = sweep_states();
  for (const std::uint64_t z : extreme_outputs) {
    states.push_back(state_before_output(z));
    states.push_back(state_before_output(z) - golden);
  }
  for (const rng_state s0 : states) {
    rng_state s = s0;
    const double u = pelorn::uniform_draw(&s);
    ASSERT_TRUE(u > 0 && u <= 1) << u << " from " << s0;
    s = s0;
    const double x = pelorn::normal_draw(&s);
    ASSERT_TRUE(std::isfinite(x)) << x << " from " << s0;
    ASSERT_LE(std::fabs(x), max_radius) << "from " << s0;
  }
}

}  // namespace
