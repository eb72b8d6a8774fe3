// Values and comparisons shared by the native tests.
#ifndef PELORN_TESTS_TEST_SUPPORT_H
#define PELORN_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <limits>

namespace test_support {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The bit pattern of a double, for comparisons that must tell -0 from 0
// and one NaN or rounding from another.
inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline bool same_bits(double a, double b) { return bits(a) == bits(b); }

}  // namespace test_support

#endif
