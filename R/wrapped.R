# The two-piece generalized normal law wrapped onto the circle.

two_pi <- 2 * pi

# The law on the line must be valid, and the angle at which it is evaluated
# must be a real angle: an infinite one has no position on the circle, so it
# gives NaN with a warning, as sin(Inf) does.
wrapped_valid <- function(args, angles) {
  ok <- line_parameters_valid(args) & abs(args$mu) <= max_angle
  for (a in angles) ok <- ok & abs(a) <= max_angle
  ok & !flat_top_too_wide(args$sigma, args$p, args$beta)
}

native_density <- function(x, par, tail_from, log) {
  n <- length(x)
  .C(C_drel_wdensity, x, n, par$mu, par$sigma, par$beta, par$p, tail_from,
     as.integer(log), out = double(n), NAOK = TRUE)$out
}

# Probability of the arc from 0 counter-clockwise to t, for t in [0, 2 pi].
native_cdf <- function(t, mu, sigma, beta, p, tail_from) {
  n <- length(t)
  if (n == 0L) return(numeric(0))
  .C(C_drel_wcdf, t, n, mu, sigma, beta, p, tail_from, out = double(n),
     NAOK = TRUE)$out
}

# The angle in [0, 2 pi] at which native_cdf reaches u.
native_quantile <- function(u, mu, sigma, beta, p, tail_from) {
  n <- length(u)
  if (n == 0L) return(numeric(0))
  .C(C_drel_wquant, u, n, mu, sigma, beta, p, tail_from, out = double(n),
     NAOK = TRUE)$out
}

# Whether the reflected law (location -mu, weight 1 - p) can stand in for
# the law. The native routines rebuild the weight below the location as one
# minus the weight, so the reflected law sees 1 - (1 - p) in place of p: an
# exact p for p >= 1/2, otherwise off by a relative error delta that grows
# as p shrinks. That error scales the rate p / sigma and moves
# probabilities by about delta times the exponent (p y / sigma)^beta at the
# distances y within a turn.
reflection_exact <- function(law) {
  delta <- abs((1 - (1 - law$p)) - law$p) / law$p
  delta == 0 || delta * max(1, (two_pi * law$p / law$sigma)^law$beta) <= 2^-43
}

# The law with the turn starting at `from` moved to 0, its shape capped
# where larger shapes give the same values.
shifted_law <- function(par) {
  list(mu = par$mu - par$from, sigma = par$sigma, p = par$p, beta = cap_shape(par$beta))
}

# Where an angle q lies in the turn that starts at `from`: r = q - from
# itself when it lies in [0, 2 pi], so that the turn's end gives the whole
# turn; otherwise r reduced modulo 2 pi into [0, 2 pi). Values within the
# rounding of the subtraction of either end count as that end, so that
# `from + 2 * pi` computed in floating point still gives the whole turn.
turn_position <- function(q, from) {
  r <- q - from
  if (all(r >= 0 & r <= two_pi)) return(r)  # the common case: inside the turn
  slack <- 4 * .Machine$double.eps * pmax(abs(q), abs(from), two_pi)
  t <- r %% two_pi
  inside <- r >= -slack & r <= two_pi + slack
  t[inside] <- pmin(pmax(r[inside], 0), two_pi)
  t
}

lower_arc <- function(t, law, tail_from) {
  native_cdf(t, law$mu, law$sigma, law$beta, law$p, tail_from)
}

# Probability of the arc from t to 2 pi. Reflecting the circle (angle to
# minus angle) maps it onto the arc from 0 to 2 pi - t under the reflected
# law; evaluating it that way keeps a small upper arc exact instead of
# forming 1 - F. Where the reflected law is inexact, the circle is turned
# instead so that the arc starts at 0, at the price of one native call per
# arc, as each arc needs its own location.
upper_arc <- function(t, law, tail_from) {
  # An arc start below half a spacing of doubles at 2 pi leaves 2 pi - t at
  # 2 pi: the arc is the turn without [0, t], which the lower arc gives.
  whole <- t > 0 & two_pi - t == two_pi
  if (any(whole)) {
    out <- numeric(length(t))
    out[whole] <- 1 - lower_arc(t[whole], law, tail_from)
    if (any(!whole)) out[!whole] <- upper_arc(t[!whole], law, tail_from)
    return(out)
  }
  if (reflection_exact(law)) {
    return(native_cdf(two_pi - t, -law$mu, law$sigma, law$beta, 1 - law$p, tail_from))
  }
  vapply(t, function(ti) {
    native_cdf(two_pi - ti, law$mu - ti, law$sigma, law$beta, law$p, tail_from)
  }, 0)
}

# log of the probability of the arc [a, b] (0 <= a < b <= 2 pi) from the
# law on the line, for arcs whose probability underflows. Then the arc lies
# far out in the tails of the nearest copies of the law on either side, and
# the further copies are negligible even in logs unless beta is tiny: on
# each side the j-th copy's exponent is at least (1 + j)^beta times the
# nearest one's, which exceeds 700. Nine consecutive copies are summed.
# The probability of each piece of the line is the difference of two tails
# on the same side of the location, formed in logs.
arc_log_probability <- function(a, b, law) {
  centre <- law$mu %% two_pi
  law$mu <- centre
  logs <- vapply(-4:4, function(k) {
    lo <- a + two_pi * k
    hi <- b + two_pi * k
    below <- hi <= centre
    near <- far <- rep(NaN, length(lo))
    if (any(below)) {
      near[below] <- line_probability(hi[below], law, lower.tail = TRUE, log.p = TRUE)
      far[below] <- line_probability(lo[below], law, lower.tail = TRUE, log.p = TRUE)
    }
    above <- lo >= centre
    if (any(above)) {
      near[above] <- line_probability(lo[above], law, lower.tail = FALSE, log.p = TRUE)
      far[above] <- line_probability(hi[above], law, lower.tail = FALSE, log.p = TRUE)
    }
    piece <- ifelse(near == -Inf, -Inf, near + log1p(-exp(far - near)))
    # A piece across the location holds the mode and is not small; it is
    # taken as it is.
    across <- !below & !above
    if (any(across)) {
      piece[across] <- log(line_probability(hi[across], law, TRUE, FALSE) -
                             line_probability(lo[across], law, TRUE, FALSE))
    }
    piece
  }, numeric(length(a)))
  logs <- matrix(logs, nrow = length(a))
  top <- apply(logs, 1L, max)
  out <- top + log(rowSums(exp(logs - top)))
  out[top == -Inf] <- -Inf
  out
}

arc_probability <- function(t, law, lower.tail, log.p, tail_from) {
  if (law$beta < uniform_shape) {
    if (lower.tail) return(if (log.p) log(t / two_pi) else t / two_pi)
    return(if (log.p) log((two_pi - t) / two_pi) else (two_pi - t) / two_pi)
  }
  tail <- if (lower.tail) lower_arc else upper_arc
  other <- if (lower.tail) upper_arc else lower_arc
  v <- tail(t, law, tail_from)
  # Probabilities below the normal range: their logs from the law on the
  # line, which the sums of the wrapped law would round to few bits or to 0.
  small <- which(!is.na(v) & v < .Machine$double.xmin & t > 0 & t < two_pi)
  small_log <- if (length(small)) {
    ts <- t[small]
    if (lower.tail) {
      arc_log_probability(numeric(length(ts)), ts, law)
    } else {
      arc_log_probability(ts, rep(two_pi, length(ts)), law)
    }
  }
  if (!log.p) {
    if (length(small)) v[small] <- exp(small_log)
    return(v)
  }
  out <- log(v)
  # Near 1 the other arc carries the information: log1p of its probability.
  big <- which(v > 0.5)
  if (length(big)) out[big] <- log1p(-other(t[big], law, tail_from))
  if (length(small)) out[small] <- small_log
  out
}

# The angle t in [0, 2 pi] at which the arc from t to 2 pi has probability
# v: by the reflection of upper_arc, 2 pi minus the reflected law's quantile.
# Where the reflected law is inexact, the quantile of 1 - v serves; it keeps
# the absolute accuracy of v.
upper_quantile <- function(v, law, tail_from) {
  if (reflection_exact(law)) {
    two_pi - native_quantile(v, -law$mu, law$sigma, law$beta, 1 - law$p, tail_from)
  } else {
    native_quantile(1 - v, law$mu, law$sigma, law$beta, law$p, tail_from)
  }
}

arc_quantile <- function(prob, law, lower.tail, log.p, tail_from) {
  if (law$beta < uniform_shape) {
    lower <- if (log.p) exp(prob) else prob
    if (lower.tail) return(two_pi * lower)
    return(if (log.p) -two_pi * expm1(prob) else two_pi * (1 - prob))
  }
  if (log.p) {
    # Work with the smaller of the two arcs: exp() or -expm1() gives its
    # probability to full relative precision, where 1 - exp() would not.
    near_one <- prob > -log(2)
    tail_prob <- ifelse(near_one, -expm1(prob), exp(prob))
    use_lower <- xor(lower.tail, near_one)
  } else {
    tail_prob <- prob
    use_lower <- rep_len(lower.tail, length(prob))
  }
  t <- numeric(length(prob))
  t[use_lower] <- native_quantile(tail_prob[use_lower], law$mu, law$sigma, law$beta,
                                  law$p, tail_from)
  t[!use_lower] <- upper_quantile(tail_prob[!use_lower], law, tail_from)
  t
}

# The law of the arguments mu, sigma, p and beta, with mu in radians, as
# fitted_law gives a law (with `mirrored`). mu is a location, or a fit from
# wtpgn_fit in place of the whole law: then the law as the fit holds it,
# mirrored (angle to minus angle) where its weight exceeds 1/2. `given`
# says which of sigma, p and beta the caller gave; a fit sets them itself.
law_arguments <- function(mu, sigma, p, beta, given, call) {
  if (!inherits(mu, "wtpgn_fit")) {
    return(list(mirrored = FALSE, mu = as_radians(mu, "mu", call), sigma = sigma, p = p,
                beta = beta))
  }
  if (any(given)) {
    extra <- paste0("'", names(given)[given], "'")
    extra <- if (length(extra) > 1L) {
      paste(paste(extra[-length(extra)], collapse = ", "), "and", extra[length(extra)])
    } else {
      extra
    }
    fail(call, "'mu' is a fit from wtpgn_fit(), whose law sets the scale, the weight ",
         "and the shape; drop ", extra, ", or give a location as 'mu'.")
  }
  if (!holds_law(mu)) {
    fail_fit(call, "the fit given as 'mu' failed, so it holds no law.")
  }
  fitted_law(mu)
}

#' The Wrapped Two-Piece Generalized Normal Distribution
#'
#' @description
#' Density, distribution function, quantile function and random generation
#' for the two-piece generalized normal distribution wrapped onto the
#' circle, with location \code{mu}, scale \code{sigma}, weight \code{p} and
#' shape \code{beta}.
#' @param x,q vector of angles: numbers in radians, or an object of class
#'   \code{"circular"} (see Details).
#' @param prob vector of probabilities.
#' @param n number of draws. If \code{length(n) > 1}, the length is taken
#'   to be the number required, as in \code{\link{rnorm}}.
#' @param mu location: any finite angle, in radians or of class
#'   \code{"circular"}. Or a fit from \code{\link{wtpgn_fit}} in place
#'   of the whole law (\code{dwtpgn(x, fit)}, \code{pwtpgn(q, fit)},
#'   \code{qwtpgn(prob, fit)}, \code{rwtpgn(n, fit)}): the law as the fit
#'   holds it, its location and shape with its log-rates, which keep a
#'   one-sided law whose \code{sigma} and \code{p} have rounded (see
#'   \code{\link{wtpgn_fit}}); a law with \code{p} above 1/2 is
#'   evaluated mirrored (angle to minus angle) with \code{1 - p} formed
#'   from the log-rates. The law is the one in radians counter-clockwise,
#'   that of \code{fit$radians}, whatever the frame of the fitted sample:
#'   densities are per radian, and \code{circular = TRUE} gives radians
#'   counter-clockwise (for \code{qwtpgn}, the system of \code{from} when
#'   that is of class \code{"circular"}). \code{sigma}, \code{p} and
#'   \code{beta} are then the fit's, and giving any of them as well is an
#'   error.
#' @param sigma scale: positive and finite.
#' @param p weight, in \eqn{(0, 1)}: the probability that the unwrapped
#'   variable lies below \code{mu}.
#' @param beta shape: positive and finite.
#' @param log,log.p logical; if \code{TRUE}, densities and probabilities
#'   are given as their natural logarithms.
#' @param lower.tail logical; if \code{TRUE} probabilities are those of the
#'   arc from \code{from} counter-clockwise to \code{q}, otherwise of the
#'   rest of the turn, the arc from \code{q} to \code{from + 2 * pi}.
#' @param from the angle at which the arcs of \code{pwtpgn} and
#'   \code{qwtpgn} start, in radians or of class \code{"circular"}.
#' @param tail_from a single whole number: the term of each side's wrap
#'   series from which on the summation tests, at every term, whether the
#'   rest of the series can be bounded or replaced by its integral (it also
#'   tests at a few fixed early terms), and the number of turns that
#'   \code{pwtpgn} and \code{qwtpgn} sum exactly before they integrate the
#'   rest. From 0 to 10000 for \code{dwtpgn}, from 1 to 10000 for
#'   \code{pwtpgn} and \code{qwtpgn} (with no exact turn their quadrature
#'   would miss the peak of a narrow law). The default suits all
#'   parameters; other values change the speed, and the result only within
#'   its accuracy.
#' @param circular logical; if \code{TRUE}, \code{qwtpgn} and
#'   \code{rwtpgn} return an object of class \code{"circular"} (this needs
#'   the \pkg{circular} package), in the coordinate system of \code{mu}
#'   (for \code{qwtpgn}, of \code{from} where \code{mu} is a plain number)
#'   when that is of class \code{"circular"}, otherwise in radians
#'   counter-clockwise from 0. See Details.
#' @details
#' If \eqn{Y} has the two-piece generalized normal distribution on the line
#' (see \code{\link{dtpgn}}), the angle \eqn{\Theta = Y \bmod 2\pi} has the
#' density
#' \deqn{f(\theta) = \sum_{k = -\infty}^{\infty} f_Y(\theta + 2\pi k),}
#' which these functions sum to the precision of the result, on the log
#' scale where it underflows. Special cases: \code{beta = 2, p = 0.5} is the
#' wrapped normal distribution with standard deviation
#' \code{sqrt(2) * sigma} (mean resultant length \code{exp(-sigma^2)});
#' \code{beta = 1} is a wrapped two-piece Laplace distribution;
#' \code{beta < 1} has a cusp at \code{mu}.
#'
#' \code{pwtpgn} gives the probability of the arc from \code{from}
#' counter-clockwise to \code{q}. An angle \code{q} is placed in the turn
#' \eqn{[}\code{from}\eqn{,} \code{from + 2 * pi}\eqn{]} as follows: if
#' \code{q - from} lies in \eqn{[0, 2\pi]} it is used as it is, so that
#' \code{from} gives 0 and \code{from + 2 * pi} gives 1 (values within the
#' rounding of that subtraction count as the ends); any other
#' \code{q - from} is reduced modulo \eqn{2\pi} into \eqn{[0, 2\pi)}, so
#' that, for example, \code{from - 0.5} is treated as
#' \code{from + 2 * pi - 0.5} and \code{from + 4 * pi} gives 0. With
#' \code{lower.tail = FALSE} the probability of the rest of the turn is
#' computed directly, not as one minus the lower one, so that small
#' probabilities near the end of the turn keep their relative accuracy;
#' with \code{log.p = TRUE} probabilities near 1 are taken from the other
#' arc and probabilities that underflow from the law on the line, so that
#' their logarithms stay accurate.
#'
#' \code{qwtpgn} inverts \code{pwtpgn}: it returns the angle \eqn{t} in
#' \eqn{[}\code{from}\eqn{,} \code{from + 2 * pi}\eqn{]} whose arc from
#' \code{from} has probability \code{prob} (or, with
#' \code{lower.tail = FALSE}, whose arc to \code{from + 2 * pi} has it).
#' Probability 0 gives \code{from} and 1 gives \code{from + 2 * pi}.
#'
#' \code{rwtpgn} draws on the line (the draws of \code{\link{rtpgn}}, the
#' same for the same seed) and wraps the draws into
#' \eqn{[0, 2\pi)}: each draw lies below \code{mu} with probability
#' \code{p}, at a distance from \code{mu} of \eqn{\sigma Z / m}, where
#' \eqn{m = 1 - p} below \code{mu} and \eqn{m = p} above it, and \eqn{Z}
#' has the density proportional to \eqn{\exp(-z^\beta)} on \eqn{z > 0}
#' (\eqn{Z^\beta} is a gamma variable of shape \eqn{1/\beta}). It uses the
#' current random number generator, so that \code{\link{set.seed}}
#' reproduces the draws.
#'
#' Angles given as plain numbers are radians measured counter-clockwise
#' from 0. Objects of class \code{"circular"} (from the \pkg{circular}
#' package, which is not needed otherwise) carry their units
#' (\code{"radians"}, \code{"degrees"} or \code{"hours"}, with 24 hours to
#' the turn), their zero (an angle in radians counter-clockwise from 0) and
#' their rotation (\code{"counter"} or \code{"clock"}) in the attribute
#' \code{"circularp"}; such an angle with the stored value \eqn{v} is the
#' angle \eqn{zero \pm v \cdot u} in radians, with \eqn{u} the radians per
#' unit and the sign \eqn{-} for clockwise rotation. The law itself is
#' always the one in radians counter-clockwise: the density is per radian,
#' \code{p} is the probability of the side of decreasing standard angle,
#' and the angles returned by \code{qwtpgn} and \code{rwtpgn} are plain
#' radians unless \code{circular = TRUE}.
#'
#' With \code{circular = TRUE} the same angles come as an object of class
#' \code{"circular"}, built by \code{circular::circular()}, as the
#' \pkg{circular} package's own \code{rvonmises} and \code{qvonmises}
#' return theirs. When \code{mu} is of class \code{"circular"} (for
#' \code{qwtpgn}, otherwise \code{from}), the result is in its coordinate
#' system: an angle \eqn{\theta}{theta} in radians becomes the value
#' \eqn{\pm(\theta - zero) / u}{+/-(theta - zero) / u}, the inverse of the
#' reading above, so that the functions of this package read it back as
#' the same angle; its type and template are kept, and so is its modulo,
#' which reduces the values as \pkg{circular} does (\code{"2pi"} into one
#' turn of the units; with \code{"asis"}, the default, the values are the
#' converted angles as they are, for \code{rwtpgn} the draws in
#' \eqn{[0, 2\pi)}{[0, 2 pi)} converted). Otherwise the result is in
#' radians counter-clockwise from 0, with the values of
#' \code{circular = FALSE}. Without the \pkg{circular} package,
#' \code{circular = TRUE} is an error.
#'
#' The functions are vectorised like \code{\link{dnorm}}: the parameters
#' (and \code{from}) are recycled against the first argument, \code{NA} and
#' \code{NaN} give \code{NA} and \code{NaN} at their positions, and
#' parameters outside their domain, infinite angles and probabilities
#' outside \eqn{[0, 1]} give \code{NaN} with a warning.
#' @section Domain and accuracy:
#' The law is defined for finite \code{mu}, positive finite \code{sigma},
#' \code{p} in \eqn{(0, 1)} and positive finite \code{beta}; other values
#' give \code{NaN} with a warning. Angles, locations and \code{from} beyond
#' \code{1e15} radians in magnitude, where the spacing of doubles exceeds a
#' tenth of a radian, have no position on the circle to speak of and give
#' \code{NaN} with a warning too. Within that domain:
#' \itemize{
#'   \item Shapes below 0.001 give the uniform law on the circle, exactly:
#'     the scale of the law on the line, \eqn{\sigma (1/\beta)^{1/\beta}}{sigma (1/beta)^(1/beta)},
#'     then exceeds \eqn{10^{2999}}{10^2999} radians for any representable
#'     \code{sigma}, so the law is uniform to double precision, whereas its
#'     wrap sums would lose about \eqn{1/\beta}{1/beta} units in the last place to
#'     the constant \eqn{\log\Gamma(1/\beta)}{log Gamma(1/beta)}.
#'   \item Shapes above \eqn{10^{300}}{10^300} give the values of
#'     \code{beta = 1e300}, the flat-top limit: the uniform law on
#'     \eqn{[\mu - \sigma/(1-p), \mu + \sigma/p]} on the line, wrapped.
#'   \item Flat tops with a sharp edge are summed turn by turn: where
#'     \code{beta > 8} and a side's rate \eqn{\lambda} (\code{p / sigma}
#'     above \code{mu}, \code{(1 - p) / sigma} below) has
#'     \eqn{2\pi\beta\lambda > 0.35}{2 pi beta lambda > 0.35} while its top spans more than 250
#'     turns (\eqn{1/(2\pi\lambda) > 250}{1 / (2 pi lambda) > 250}), the functions give \code{NaN}
#'     with a warning instead of running for seconds per value.
#'   \item Scales and weights may be extreme (\code{sigma} from the
#'     smallest subnormal to the largest double, \code{p} down to
#'     \code{1e-300}): the rates are formed from logarithms where their
#'     quotient would overflow or underflow. The relative accuracy then
#'     degrades with the size \eqn{L} of the log-rates to about
#'     \eqn{L \times 10^{-16}}{L * 1e-16} (7e-14 at log-rates near -1400).
#' }
#' Measured accuracy (\file{bench/accuracy.R}: 400 random laws in five
#' regions, with \code{p} from 0.02 to 0.98, against direct sums over the
#' wraps of the law's density on the line and of differences of
#' \code{\link{pgamma}}; for heavy tails too wide for direct sums the
#' distribution function is checked against the integral of the density):
#' \tabular{lllll}{
#'   region \tab \code{sigma}, \code{beta} \tab density (relative) \tab
#'     \code{pwtpgn} (absolute) \tab \code{qwtpgn} (\eqn{|F(q) - u|}) \cr
#'   ordinary \tab 0.01-20, 0.2-8 \tab 1.4e-15 \tab 6.7e-13 \tab 8.8e-15 \cr
#'   wide \tab 20-1e4, 1-8 \tab 3.7e-15 \tab 8.1e-13 \tab 1.2e-15 \cr
#'   narrow \tab 1e-4-0.01, 0.2-8 \tab 5.9e-15 \tab 9.0e-12 \tab 7.6e-13 \cr
#'   small shapes \tab 1e-4-20, 0.001-0.2 \tab (see below) \tab 9.7e-13 \tab 6.7e-16 \cr
#'   flat tops \tab 0.01-200, 8-1e4 \tab 3.5e-15 \tab 1.2e-14 \tab 1.0e-14 \cr
#' }
#' For wide laws the reference itself adds thousands of differences of
#' \code{pgamma}, and its rounding is of the order of the errors shown.
#' Small shapes have tails too heavy for direct sums, so their density is
#' checked only through its integral, the distribution function. The
#' density's relative error is given where the density is not on a
#' steep flank; there, as for any function of an angle, it grows with the
#' slope times the rounding of the angle. The quantiles of narrow laws are
#' as accurate as the angle's rounding allows: \eqn{|F(q) - u|} is about
#' the density times the spacing of doubles near \eqn{q}. Probabilities
#' are sums of rounded pieces of up to 1 (the two sides' arcs): along a
#' grid of angles they never decrease by more than about \code{2e-15}
#' (a few units in the last place of 1), where the law is flat.
#'
#' Work per value is bounded: a density costs at most a few milliseconds
#' (usually below a microsecond), a probability at most about 10 ms with
#' \code{tail_from = 10000} (usually a few microseconds), and a quantile at
#' most 300 probabilities (about 60 in practice). Long vectors go to the
#' native code in pieces, so that an interrupt stops a call within about a
#' second.
#' @return
#' \code{dwtpgn}, \code{pwtpgn} and \code{qwtpgn} give a numeric vector of
#' the common length of their arguments (zero if any is empty), with the
#' names and dimensions of \code{x}, \code{q} or \code{prob}: the density,
#' the probability of the arc, and the angle. \code{rwtpgn} gives \code{n}
#' angles in \eqn{[0, 2\pi)}. With \code{circular = TRUE}, \code{qwtpgn}
#' and \code{rwtpgn} give these angles as an object of class
#' \code{"circular"}.
#' @seealso
#' \code{\link{dtpgn}} and \code{\link{rtpgn}} for the law on the line,
#' \code{\link{wtpgn_loglik}}
#' for the log-likelihood of a sample.
#' @examples
#' theta <- seq(0, 2 * pi, length.out = 9)
#' dwtpgn(theta, mu = pi, sigma = 0.8, p = 0.3, beta = 1.5)
#'
#' ## the density integrates to one over the turn
#' f <- function(x) dwtpgn(x, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6)
#' integrate(f, 0, 1, rel.tol = 1e-10)$value +
#'   integrate(f, 1, 2 * pi, rel.tol = 1e-10)$value
#'
#' ## arcs: from 0 to pi, and from pi back round to 0
#' pwtpgn(pi, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6)
#' pwtpgn(pi, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6, lower.tail = FALSE)
#'
#' ## a turn that starts half a turn before mu: the weight lies below mu
#' ## when the law is narrow
#' pwtpgn(1, mu = 1, sigma = 0.1, p = 0.7, from = 1 - pi)
#'
#' ## quantiles invert the distribution function
#' u <- c(0.1, 0.5, 0.9)
#' x <- qwtpgn(u, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6, from = -pi)
#' pwtpgn(x, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6, from = -pi)
#'
#' ## random angles
#' set.seed(1)
#' rwtpgn(5, mu = pi, sigma = 0.5, p = 0.3, beta = 1)
#'
#' ## a fit in place of the law: the law as the fit holds it
#' fit <- wtpgn_fit(rwtpgn(50, mu = 1, sigma = 0.5, p = 0.7), beta = 2, threads = 1)
#' dwtpgn(theta, fit)
#' pwtpgn(pi, fit)
#' rwtpgn(3, fit)
#'
#' ## shape 2 with weight 1/2: the wrapped normal law
#' wn <- function(x, m, s) sapply(x, function(t) sum(dnorm(t + 2 * pi * (-20:20), m, s)))
#' all.equal(dwtpgn(theta, 1, 0.8), wn(theta, 1, sqrt(2) * 0.8))
#'
#' ## angles of class "circular": degrees, clockwise from north
#' if (requireNamespace("circular", quietly = TRUE)) {
#'   bearings <- circular::circular(c(0, 45, 90), units = "degrees",
#'                                  template = "geographics")
#'   dwtpgn(bearings, mu = pi / 2, sigma = 0.5)
#'
#'   ## results of class "circular" in the system of mu: bearings in
#'   ## degrees, reduced into [0, 360) by the modulo
#'   east <- circular::circular(90, units = "degrees", template = "geographics",
#'                              modulo = "2pi")
#'   print(qwtpgn(c(0.25, 0.75), mu = east, sigma = 0.5, circular = TRUE))
#'   set.seed(2)
#'   print(rwtpgn(4, mu = east, sigma = 0.5, circular = TRUE))
#' }
#' @keywords distribution
#' @name wtpgn
#' @export
dwtpgn <- function(x, mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE,
                   tail_from = 64L) {
  call <- sys.call()
  angles <- as_radians(x, "x", call)
  law <- law_arguments(mu, sigma, p, beta, c(sigma = !missing(sigma), p = !missing(p),
                                             beta = !missing(beta)), call)
  # The density of a mirrored law at the mirrored angles.
  if (law$mirrored) angles <- -angles
  args <- recycle_numeric(list(x = angles, mu = law$mu, sigma = law$sigma, p = law$p,
                               beta = law$beta), call)
  log <- as_flag(log, "log", call)
  tail_from <- as_tail_from(tail_from, call)
  # The routine's first step is remainder(x - mu, 2 pi).
  out <- evaluate_law(args, wrapped_valid(args, list(args$x)), function(x, par) {
    if (par$beta < uniform_shape) return(rep(if (log) -log(two_pi) else 1 / two_pi, length(x)))
    par$beta <- cap_shape(par$beta)
    native_density(x, par, tail_from, log)
  }, call, first_slice = density_first_slice(tail_from), difference = TRUE)
  keep_shape(out, x)
}

#' @rdname wtpgn
#' @export
pwtpgn <- function(q, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
                   log.p = FALSE, from = 0, tail_from = 64L) {
  call <- sys.call()
  angles <- as_radians(q, "q", call)
  law <- law_arguments(mu, sigma, p, beta, c(sigma = !missing(sigma), p = !missing(p),
                                             beta = !missing(beta)), call)
  from <- as_radians(from, "from", call)
  args <- recycle_numeric(list(q = angles, mu = law$mu, sigma = law$sigma, p = law$p,
                               beta = law$beta, from = from), call)
  lower.tail <- as_flag(lower.tail, "lower.tail", call)
  log.p <- as_flag(log.p, "log.p", call)
  tail_from <- as_tail_from(tail_from, call, least = 1L)
  valid <- wrapped_valid(args, list(args$q, args$from))
  out <- evaluate_law(args, valid, function(q, par) {
    t <- turn_position(q, par$from)
    if (!law$mirrored) {
      return(arc_probability(t, shifted_law(par), lower.tail, log.p, tail_from))
    }
    # The arc from `from` to q is, mirrored, the arc from -q to -from: the
    # other arc of the mirrored law's turn that starts at -from, from
    # 2 pi - t to its end.
    par$from <- -par$from
    arc_probability(two_pi - t, shifted_law(par), !lower.tail, log.p, tail_from)
  }, call, first_slice = 256)
  keep_shape(out, q)
}

#' @rdname wtpgn
#' @export
qwtpgn <- function(prob, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
                   log.p = FALSE, from = 0, tail_from = 64L, circular = FALSE) {
  call <- sys.call()
  # A fit is no "circular" object: the system is then that of from.
  system <- circular_system(list(mu, from))
  law <- law_arguments(mu, sigma, p, beta, c(sigma = !missing(sigma), p = !missing(p),
                                             beta = !missing(beta)), call)
  from <- as_radians(from, "from", call)
  args <- recycle_numeric(list(prob = prob, mu = law$mu, sigma = law$sigma, p = law$p,
                               beta = law$beta, from = from), call)
  lower.tail <- as_flag(lower.tail, "lower.tail", call)
  log.p <- as_flag(log.p, "log.p", call)
  tail_from <- as_tail_from(tail_from, call, least = 1L)
  circular <- as_flag(circular, "circular", call)
  if (circular) need_circular(call)
  # A probability outside its range gives NaN with a warning, as in qnorm.
  in_range <- if (log.p) args$prob <= 0 else args$prob >= 0 & args$prob <= 1
  valid <- wrapped_valid(args, list(args$from)) & in_range
  out <- evaluate_law(args, valid, function(prob, par) {
    if (!law$mirrored) {
      return(par$from + arc_quantile(prob, shifted_law(par), lower.tail, log.p, tail_from))
    }
    # As in pwtpgn: the other arc of the mirrored law's turn from -from,
    # which ends where the arc sought starts.
    from <- par$from
    par$from <- -from
    from + (two_pi - arc_quantile(prob, shifted_law(par), !lower.tail, log.p, tail_from))
  }, call, first_slice = 8)
  out <- keep_shape(out, prob)
  if (circular) as_circular_angles(out, system) else out
}

# The number of draws, read as base R's random generators read it.
as_draw_count <- function(n, call) {
  if (length(n) > 1L) return(length(n))
  if (!(is.numeric(n) && length(n) == 1L && is.finite(n) && n >= 0)) {
    fail(call, "'n' must be a non-negative number or a vector whose length is the ",
         "number of draws.")
  }
  if (n >= 2^52) fail(call, "'n' is too large.")
  floor(n)
}

#' @rdname wtpgn
#' @export
rwtpgn <- function(n, mu = 0, sigma = 1, p = 0.5, beta = 2, circular = FALSE) {
  call <- sys.call()
  n <- as_draw_count(n, call)
  system <- circular_system(list(mu))
  law <- law_arguments(mu, sigma, p, beta, c(sigma = !missing(sigma), p = !missing(p),
                                             beta = !missing(beta)), call)
  circular <- as_flag(circular, "circular", call)
  if (circular) need_circular(call)
  # The draws of the law on the line (rtpgn's), wrapped into [0, 2 pi) as
  # each slice is drawn. Beyond 2^53 turns a point on the line has no
  # position on the circle left in its bits (and the power can overflow for
  # the tiniest shapes): such a draw is uniform on the circle, drawn after
  # all the others.
  far <- integer(0)
  wrap <- function(line, at) {
    # The draws of a mirrored law, negated on the line (exactly), are those
    # of the law itself.
    if (law$mirrored) line <- -line
    lost <- !(abs(line) < 2^53)
    if (any(lost)) {
      far <<- c(far, at[lost])
      line[lost] <- 0
    }
    theta <- line %% two_pi
    # Rounding can put a point just below 0 at 2 pi itself, the same angle.
    theta[theta >= two_pi] <- 0
    theta
  }
  out <- line_draws(n, law[c("mu", "sigma", "p", "beta")], line_parameters_valid, call,
                    wrap)
  if (length(far)) out[far] <- two_pi * runif(length(far))
  if (circular) as_circular_angles(out, system) else out
}

# Results of class "circular" need the circular package.
need_circular <- function(call) {
  if (!requireNamespace("circular", quietly = TRUE)) {
    fail(call, "'circular = TRUE' needs the package 'circular'; install it with ",
         "install.packages(\"circular\").", class = "pelorn_missing_package")
  }
}

# The "circularp" attribute of the first of `values` that has one, or NULL.
# It is checked where as_radians reads the value.
circular_system <- function(values) {
  for (v in values) {
    system <- attr(v, "circularp", exact = TRUE)
    if (!is.null(system)) return(system)
  }
  NULL
}

# Angles in radians counter-clockwise from 0 as an object of class
# "circular" in the coordinate system `system` (a "circularp" attribute
# read by as_radians, or NULL for radians counter-clockwise from 0): the
# inverse of the reading in as_radians, so that as_radians gives the angles
# back. The system's type, template and modulo are kept where they are ones
# that circular knows (a modulo other than "asis" reduces the values as
# circular does).
as_circular_angles <- function(theta, system) {
  if (is.null(system)) return(circular::circular(theta, units = "radians"))
  known <- function(value, choices) {
    if (is.character(value) && length(value) == 1L && value %in% choices) value else choices[1L]
  }
  units <- system$units
  zero <- if (is.null(system$zero)) 0 else as.double(system$zero)
  rotation <- known(system$rotation, c("counter", "clock"))
  value <- theta
  if (zero != 0) value <- value - zero
  if (rotation == "clock") value <- -value
  scale <- radians_per_unit[[units]]
  if (scale != 1) value <- value / scale
  # The template is set after circular() has built the object, which would
  # otherwise replace zero and rotation by the template's own.
  out <- circular::circular(value, type = known(system$type, c("angles", "directions")),
                            units = units, template = "none",
                            modulo = known(system$modulo, c("asis", "2pi", "pi")),
                            zero = zero, rotation = rotation)
  template <- known(system$template, c("none", "geographics", "clock12", "clock24"))
  if (template != "none") {
    attrs <- attr(out, "circularp")
    attrs$template <- template
    attr(out, "circularp") <- attrs
  }
  out
}
