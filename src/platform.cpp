// R hands its integers to .C routines as int and its numbers as double, and
// every numerical branch of the library assumes IEEE 754 arithmetic with its
// infinities and NaN: refuse to build where either does not hold.
#include <climits>
#include <limits>

static_assert(sizeof(int) * CHAR_BIT == 32, "R integers must be 32-bit ints");
static_assert(std::numeric_limits<double>::is_iec559,
              "doubles must follow IEEE 754");
