// Values and comparisons shared by the native tests.
#ifndef PELORN_TESTS_TEST_SUPPORT_H
#define PELORN_TESTS_TEST_SUPPORT_H

#include <cmath>
#include <cstddef>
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

// Records of consecutive doubles (a fit's twelve): every field NaN, as a
// failed fit leaves it; and two records equal field for field, bit for bit.
template <class Record>
bool all_nan(const Record& r) {
  const double* f = reinterpret_cast<const double*>(&r);
  for (std::size_t i = 0; i < sizeof(Record) / sizeof(double); ++i)
    if (!std::isnan(f[i])) return false;
  return true;
}

template <class Record>
bool same_record(const Record& a, const Record& b) {
  const double* x = reinterpret_cast<const double*>(&a);
  const double* y = reinterpret_cast<const double*>(&b);
  for (std::size_t i = 0; i < sizeof(Record) / sizeof(double); ++i)
    if (!same_bits(x[i], y[i])) return false;
  return true;
}

}  // namespace test_support

#endif
