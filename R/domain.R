# Where the law's functions are computed and what they give outside: the
# settings that bound the work per value, and the limits of the law that
# stand in for it where they are exact to double precision.

# The wrap series test their tail from this index on, and the distribution
# function sums this many turns exactly before it periodizes the rest. The
# exact turns cost about a microsecond each; beyond 10^4 of them no result
# in the domain changes, and a value costs at most about 10 ms.
max_tail_from <- 10000L

# A single whole number from `least` to max_tail_from. The distribution
# function needs at least one exact turn: with none, its quadrature over
# the arc misses the peak of a narrow law and gives probabilities above 1.
as_tail_from <- function(value, call, least = 0L) {
  if (!is_whole_number(value, least, max_tail_from)) {
    why <- if (least > 0L) {
      " (the distribution function sums at least the first turn exactly)"
    } else {
      ""
    }
    fail(call, "'tail_from' must be a single whole number from ", least, " to ",
         max_tail_from, why, ".")
  }
  as.integer(value)
}

# Beyond 1e15 radians the spacing of doubles exceeds a tenth of a radian:
# such an angle or location has no position on the circle to speak of, and
# reducing it modulo 2 pi would only return its rounding.
max_angle <- 1e15

# Below this shape the wrapped law is the uniform law to double precision:
# the line law's scale is sigma (1 / beta)^(1 / beta), beyond 10^2999 radians
# for any representable sigma, so the wraps cover the circle evenly. The
# wrap sums, on the other hand, lose their constants: lgamma(1 / beta) is of
# the order of 1 / beta and carries that many units of the last place (a
# relative error of 7e-14 at beta = 1e-3, 4e-12 at 1e-4, 3e-8 at 1e-8).
uniform_shape <- 1e-3

# Above this shape the kernel is the indicator of the flat top to double
# precision (its edge is narrower than the rounding of any abscissa), so
# every larger shape gives the same values; the largest doubles would make
# 1 / beta subnormal and the incomplete gamma function fail.
indicator_shape <- 1e300

# On the line the constants are formed from 1 / beta, which overflows near
# the smallest doubles.
smallest_line_shape <- 1e-300

cap_shape <- function(beta) pmin(beta, indicator_shape)

# Flat tops (beta > 8) whose edge falls within about a turn leave no
# shortcut for the turns under the top: they are summed one by one, twenty
# times per distribution function value and sixty times that per quantile.
# Tops that span more than 250 turns are outside the domain, so that no
# value costs more than about 40 ms.
max_flat_top_turns <- 250

flat_top_too_wide <- function(sigma, p, beta) {
  walked_turns <- function(rate) {
    # beta * rate first: a rate that underflows to 0 times the largest
    # shape must stay 0, not become 2 pi beta = Inf times 0.
    sharp <- two_pi * (beta * rate) > 0.35
    ifelse(sharp, 1 / (two_pi * rate), 0)
  }
  beta > 8 & pmax(walked_turns(p / sigma), walked_turns((1 - p) / sigma)) >
    max_flat_top_turns
}

# The characteristic function, the moments and the information integrate
# the line law over contours and nodes that resolve its flanks. Against
# quadratures in R, the contour is within 1.2e-14 for shapes up to 50 and
# 2e-12 up to 1000 (at up to 1.5 s per value there); beyond, it fails.
transform_shape_ok <- function(beta) beta >= smallest_line_shape & beta <= 1000

# Base R's convention for a value that could not be computed from valid
# arguments: NaN, and a warning.
warn_if_nan <- function(values, call) {
  if (any(is.nan(values))) warning(simpleWarning("NaNs produced", call))
  values
}
