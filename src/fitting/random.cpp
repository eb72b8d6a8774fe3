// SplitMix64 and the two variates the starting points need. The state word
// belongs to its caller, so a fit's draws depend on its seed alone.
#include <cmath>
#include <cstdint>

#include "fitting/fitting.h"

namespace pelorn {

namespace {

constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15ULL;
// 2^-53: the spacing of the 53-bit grid in [0, 1).
constexpr double inv_two_53 = 1.1102230246251565e-16;
// The double nearest 2 pi, held here because the random source depends on
// no other module.
constexpr double box_muller_turn = 6.283185307179586;

std::uint64_t next_output(rng_state* state) {
  *state += golden_gamma;
  std::uint64_t z = *state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The midpoint of the output's 53-bit cell keeps u away from 0, so that the
// logarithm in the normal draw stays finite; near 1 the half rounds to even,
// and the all-ones cell gives exactly 1.
double uniform_from_output(std::uint64_t z) {
  const std::uint64_t k = z >> 11;
  const double cell = static_cast<double>(k) + 0.5;
  return cell * inv_two_53;
}

}  // namespace

double uniform_draw(rng_state* state) {
  return uniform_from_output(next_output(state));
}

double normal_draw(rng_state* state) {
  // Sequenced explicitly: the radius takes the first output, the angle the
  // second.
  const double u1 = uniform_from_output(next_output(state));
  const double u2 = uniform_from_output(next_output(state));
  const double r = std::sqrt(-2 * std::log(u1));
  // Only the cosine branch: the sine companion is never kept, so every call
  // consumes exactly two outputs and no state hides between calls.
  return r * std::cos(box_muller_turn * u2);
}

}  // namespace pelorn
