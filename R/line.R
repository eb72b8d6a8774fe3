# The two-piece generalized normal law on the real line.

line_parameters_valid <- function(args) {
  sigma <- args$sigma
  p <- args$p
  beta <- args$beta
  is.finite(args$mu) & is.finite(sigma) & is.finite(p) & is.finite(beta) &
    sigma > 0 & p > 0 & p < 1 & beta > 0
}

# The line law's own domain: its constants need 1 / beta, and larger
# shapes than indicator_shape give the values of that one.
line_valid <- function(args) line_parameters_valid(args) & args$beta >= smallest_line_shape

# log(d m / s) for distances d > 0, and (d m / s)^beta: from the logs of
# the factors where the product or the quotient leaves the normal range,
# whose subnormals keep too few bits (or where it overflows), as the native
# routines form them.
is_normal <- function(v) !is.na(v) & v >= .Machine$double.xmin & v <= .Machine$double.xmax
scaled_is_exact <- function(prod, q) is_normal(prod) & is_normal(q)
log_scaled_distance <- function(d, m, s) {
  prod <- d * m
  q <- prod / s
  by_rate <- d * (m / s)
  by_scale <- (d / s) * m
  ifelse(scaled_is_exact(prod, q), log(q),
         ifelse(is_normal(m / s) & is_normal(by_rate), log(by_rate),
                ifelse(is_normal(d / s) & is_normal(by_scale), log(by_scale),
                       (log(d) + log(m)) - log(s))))
}
scaled_power <- function(d, m, s, beta) {
  prod <- d * m
  q <- prod / s
  ifelse(scaled_is_exact(prod, q) | d == 0, q^beta,
         exp(beta * log_scaled_distance(d, m, s)))
}

line_density <- function(x, par) {
  n <- length(x)
  .C(C_drel_density, x, n, par$mu, par$sigma, par$beta, par$p, 1 - par$p,
     out = double(n), NAOK = TRUE)$out
}

# log of the density in closed form, for the points where the density itself
# is too small to be represented with full precision.
line_log_density <- function(x, par) {
  z <- x - par$mu
  m <- ifelse(z < 0, 1 - par$p, par$p)
  log_scale <- log(1 / par$p + 1 / (1 - par$p)) + log(par$sigma) +
    lgamma(1 + 1 / par$beta)
  -log_scale - scaled_power(abs(z), m, par$sigma, par$beta)
}

# Lower tail at q, or the upper tail. The upper tail of X at q is the lower
# tail of -X at -q, and -X has location -mu with the two multipliers swapped:
# evaluating it that way keeps a small upper tail exact instead of forming
# 1 - F.
line_tail <- function(q, par, upper) {
  # The mirrored law's left multiplier is p itself: 1 - (1 - p) would lose
  # the relative precision of a tiny p.
  if (upper) {
    q <- -q
    mu <- -par$mu
    right <- 1 - par$p
    left <- par$p
  } else {
    mu <- par$mu
    right <- par$p
    left <- 1 - par$p
  }
  n <- length(q)
  list(q = q, mu = mu, right = right, left = left,
       value = .C(C_drel_pdist, q, n, mu, par$sigma, par$beta, right, left,
                  out = double(n), NAOK = TRUE)$out)
}

# log of a lower tail that is too small to be represented with full
# precision: left of the location it is the left mass times the upper
# incomplete gamma tail, taken in log form.
line_log_small_tail <- function(tail, par, idx) {
  z <- tail$mu - tail$q[idx]
  log_h <- par$beta * log_scaled_distance(z, tail$left, par$sigma)
  h <- exp(log_h)
  a <- 1 / par$beta
  log_Q <- pgamma(h, a, lower.tail = FALSE, log.p = TRUE)
  # A power term that underflows (inside the flat top of a huge shape) has
  # lost its value but not its log: there P = h^a / Gamma(a + 1) to double
  # precision, the series' next term being h times smaller.
  under <- which(h == 0 & log_h > -Inf)
  if (length(under)) {
    log_Q[under] <- log1p(-exp(a * log_h[under] - lgamma(a + 1)))
  }
  log(tail$right) - log(tail$right + tail$left) + log_Q
}

line_probability <- function(q, par, lower.tail, log.p) {
  tail <- line_tail(q, par, upper = !lower.tail)
  v <- tail$value
  if (!log.p) return(v)
  out <- log(v)
  # Near 1 the complement carries the information: log1p of the other tail.
  big <- which(v > 0.5)
  if (length(big)) {
    other <- line_tail(q[big], par, upper = lower.tail)$value
    out[big] <- log1p(-other)
  }
  small <- which(!(v >= .Machine$double.xmin) & tail$q < tail$mu)
  if (length(small)) out[small] <- line_log_small_tail(tail, par, small)
  out
}

#' The Two-Piece Generalized Normal Distribution on the Line
#'
#' @description
#' Density, distribution function, quantile function and random generation
#' for the two-piece generalized normal distribution on the real line, with location \code{mu}, scale
#' \code{sigma}, weight \code{p} and shape \code{beta}.
#' @param x,q vector of points.
#' @param prob vector of probabilities (named \code{prob}, as in
#'   \code{\link{qwtpgn}}, because \code{p} is the weight).
#' @param n number of draws. If \code{length(n) > 1}, the length is taken
#'   to be the number required, as in \code{\link{rnorm}}.
#' @param mu location: any finite number.
#' @param sigma scale: positive and finite.
#' @param p weight, in \eqn{(0, 1)}: the probability of lying below
#'   \code{mu}.
#' @param beta shape: positive and finite.
#' @param log,log.p logical; if \code{TRUE}, densities and probabilities
#'   are returned as their natural logarithms.
#' @param lower.tail logical; if \code{TRUE} probabilities are
#'   \eqn{P(X \le q)}, otherwise \eqn{P(X > q)}; for \code{qtpgn}, the
#'   tail that \code{prob} is the probability of.
#' @details
#' The density is
#' \deqn{f(x) = \frac{\exp(-(m(x) |x - \mu| / \sigma)^\beta)}
#'   {(1/p + 1/(1 - p))\, \sigma\, \Gamma(1 + 1/\beta)},}
#' with \eqn{m(x) = p} for \eqn{x \ge \mu} and \eqn{m(x) = 1 - p} for
#' \eqn{x < \mu}. The side with the larger multiplier falls off faster and
#' holds the smaller mass: \eqn{F(\mu) = p}.
#'
#' Special cases: \code{beta = 2, p = 0.5} is the normal law with standard
#' deviation \code{sqrt(2) * sigma}; \code{beta = 1} is a two-piece Laplace
#' law; \code{beta < 1} has a cusp at \code{mu}.
#'
#' On each side of \code{mu} the variable \eqn{G = (m |X - \mu| / \sigma)^\beta}{G = (m |X - mu| / sigma)^beta}
#' has the gamma distribution of shape \eqn{1/\beta}{1/beta} and rate 1.
#' \code{qtpgn} inverts \code{ptpgn} through it: a probability up to
#' \code{p} (the mass left of \code{mu}) is a point left of \code{mu}, a
#' larger one a point right of it, and the point comes from
#' \code{\link{qgamma}} applied to the smaller of the two tails of
#' \eqn{G} on that side, polished by a Newton step against
#' \code{\link{pgamma}}. Tails far out are taken as their logarithms, so
#' that \code{log.p = TRUE} reaches probabilities that underflow; upper
#' tails (\code{lower.tail = FALSE}) are inverted directly; points next to
#' \code{mu}, and every point of large shapes (where \eqn{G} underflows),
#' come from the exact difference \code{prob - p}. Probability 0 gives
#' \code{-Inf} and 1 gives \code{Inf} (the reverse for the upper tail).
#'
#' \code{rtpgn} draws each value below \code{mu} with probability
#' \code{p}, at a distance \eqn{\sigma Z / m}{sigma Z / m} from it, where
#' \eqn{Z^\beta}{Z^beta} is a gamma variable of shape
#' \eqn{1/\beta}{1/beta}; \eqn{Z} is drawn as
#' \eqn{\Gamma(1 + 1/\beta)^{1/\beta}}{Gamma(1 + 1/beta)^(1/beta)} times
#' a uniform, the same law without the underflow of a gamma draw of small
#' shape. These are the draws of \code{\link{rwtpgn}} before it wraps them:
#' with the same seed and parameters, \code{rwtpgn(n, ...)} gives
#' \code{rtpgn(n, ...) \%\% (2 * pi)} for shapes from \code{1e-300} up
#' (draws beyond \code{2^53} in magnitude have no position on the circle,
#' and \code{rwtpgn} replaces them by uniform angles drawn after all the
#' others; it also takes smaller shapes, for which its draws are uniform
#' angles). Both use the current random
#' number generator, so that \code{\link{set.seed}} reproduces the draws.
#'
#' The functions are vectorised like \code{\link{dnorm}}: the parameters are
#' recycled against the points (or the probabilities, or along the draws),
#' \code{NA} and \code{NaN} give \code{NA} and \code{NaN} at their
#' positions, and parameters outside their domain, and probabilities
#' outside \eqn{[0, 1]}, give \code{NaN} with a warning. Logarithms stay
#' accurate far into the tails, where the values themselves underflow, and
#' upper tails are computed directly rather than as one minus the lower
#' tail.
#' @section Domain and accuracy:
#' Shapes from \code{1e-300} up are computed; shapes above
#' \eqn{10^{300}}{10^300} give the values (and draws) of
#' \code{beta = 1e300}, which is
#' the flat-top limit (the uniform law on
#' \eqn{[\mu - \sigma/(1-p), \mu + \sigma/p]}{[mu - sigma/(1-p), mu + sigma/p]})
#' to double precision. Smaller shapes give \code{NaN} with a warning: their
#' constants need \eqn{1/\beta}{1/beta}, which overflows. Scales may be
#' subnormal: where the density's peak would overflow, the density is
#' formed from its logarithm (and \code{log = TRUE} stays finite).
#' Densities and probabilities agree with \code{\link{dnorm}} and
#' \code{\link{pnorm}} (\code{beta = 2}), the two-piece Laplace law
#' (\code{beta = 1}) and \code{\link{integrate}} over shapes from 0.3 to
#' 8 to about 1e-14 relative.
#'
#' Quantiles agree with \code{\link{qnorm}} (\code{beta = 2}) and the
#' two-piece Laplace law (\code{beta = 1}) to about 1e-14 relative, in
#' both tails and down to log probabilities of \code{-1e5}, and with the
#' uniform law of the flat-top limit. \code{ptpgn} of a quantile gives
#' the probability back to within its conditioning: the rounding of the
#' point, or of its distance from \code{mu}, moves the log probability by
#' about \eqn{f(q) |q| \epsilon / F(q)}{f(q) |q| eps / F(q)}; beyond that,
#' the log probability comes back to within about 1e-14 relative for
#' shapes from 0.3 to 8, and within about 1e-13 for shapes from 0.01 to
#' 1e4, where the incomplete gamma functions of \R and of the native
#' library differ by that much. Small shapes spread the law beyond the
#' doubles (below about 0.01 most of its mass lies beyond
#' \eqn{10^{308}}{10^308} for an ordinary \code{sigma}): their quantiles
#' are then \code{-Inf} or \code{Inf}, and their draws likewise.
#' @return
#' A numeric vector of the common length of the arguments (zero if any is
#' empty), with the names and dimensions of \code{x} or \code{q}.
#' \code{dtpgn} gives the density, \code{ptpgn} the distribution function,
#' \code{qtpgn} the quantile function (with the names and dimensions of
#' \code{prob}), and \code{rtpgn} \code{n} random points.
#' @seealso
#' \code{\link{dwtpgn}} and \code{\link{rwtpgn}} for the law
#' wrapped onto the circle, \code{\link{pelorn-package}}.
#' @examples
#' x <- seq(-4, 4, by = 0.5)
#' dtpgn(x, sigma = 1, p = 0.3, beta = 1.5)
#' ptpgn(0, mu = 0, p = 0.3)            # the weight: 0.3
#'
#' ## shape 2 with weight 1/2 is a normal law
#' all.equal(dtpgn(x, beta = 2), dnorm(x, sd = sqrt(2)))
#'
#' ## tails far out, on the log scale
#' ptpgn(-60, beta = 2, log.p = TRUE)
#' ptpgn(60, p = 0.2, beta = 0.5, lower.tail = FALSE, log.p = TRUE)
#'
#' ## quantiles invert the distribution function, far into the tails
#' u <- c(1e-300, 0.1, 0.3, 0.9)
#' q <- qtpgn(u, mu = 1, sigma = 2, p = 0.3, beta = 1.5)
#' ptpgn(q, mu = 1, sigma = 2, p = 0.3, beta = 1.5)
#' qtpgn(-1e4, p = 0.3, log.p = TRUE, lower.tail = FALSE)
#' all.equal(qtpgn(u, beta = 2), qnorm(u, sd = sqrt(2)))
#'
#' ## random points; wrapped, the same seed gives rwtpgn's angles
#' set.seed(1)
#' x <- rtpgn(5, mu = 1, sigma = 0.5, p = 0.3, beta = 1)
#' set.seed(1)
#' all.equal(rwtpgn(5, mu = 1, sigma = 0.5, p = 0.3, beta = 1), x %% (2 * pi))
#'
#' ## the density integrates to one
#' f <- function(x) dtpgn(x, mu = 1, sigma = 2, p = 0.8, beta = 0.6)
#' integrate(f, -Inf, 1)$value + integrate(f, 1, Inf)$value
#' @keywords distribution
#' @name tpgn
#' @export
dtpgn <- function(x, mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE) {
  call <- sys.call()
  args <- recycle_numeric(list(x = x, mu = mu, sigma = sigma, p = p, beta = beta), call)
  log <- as_flag(log, "log", call)
  out <- evaluate_law(args, line_valid(args), function(x, par) {
    par$beta <- cap_shape(par$beta)
    d <- line_density(x, par)
    if (!log) {
      # Below the smallest normal double the product of the peak and an
      # underflowing kernel loses digits, or all of them: exp of the log.
      tiny <- which(d < .Machine$double.xmin)
      if (length(tiny)) d[tiny] <- exp(line_log_density(x[tiny], par))
      return(d)
    }
    ld <- log(d)
    # Also where a subnormal scale makes the peak overflow.
    small <- which(!(d >= .Machine$double.xmin) | d == Inf)
    if (length(small)) ld[small] <- line_log_density(x[small], par)
    ld
  }, call, first_slice = 16384, difference = TRUE)
  keep_shape(out, x)
}

#' @rdname tpgn
#' @export
ptpgn <- function(q, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
                  log.p = FALSE) {
  call <- sys.call()
  args <- recycle_numeric(list(q = q, mu = mu, sigma = sigma, p = p, beta = beta), call)
  lower.tail <- as_flag(lower.tail, "lower.tail", call)
  log.p <- as_flag(log.p, "log.p", call)
  out <- evaluate_law(args, line_valid(args), function(q, par) {
    par$beta <- cap_shape(par$beta)
    line_probability(q, par, lower.tail, log.p)
  }, call, first_slice = 16384, difference = TRUE)
  keep_shape(out, q)
}

# The gamma variable G = (m |x - mu| / sigma)^beta of a point x on one side
# of mu has shape 1 / beta. This gives Z = G^(1 / beta), the distance in
# units of sigma / m, from the probability that G lies beyond it, Q, or
# below it, P = 1 - Q: `tail` holds log Q where `upper`, otherwise P;
# `lower` holds P everywhere, formed without cancellation. Where G is
# below 2^-56 (for large shapes it underflows to 0), the series
# P = G^a e^-G sum_k G^k / ((a + 1) ... (a + k)) / Gamma(a + 1), a = 1 /
# beta, is G^a / Gamma(1 + a) to a relative 2^-56: then Z = P Gamma(1 + a),
# exact for any shape (Z is uniform on (0, 1) in the flat-top limit).
gamma_distance <- function(tail, upper, lower, beta) {
  a <- 1 / beta
  g <- numeric(length(tail))
  # Beyond log tails of about -1e200 qgamma overflows inside (NaN or
  # infinite G); from -1e100 on, log Q = -G + (a - 1) log G - lgamma(a) +
  # O(1 / G) is -G to double precision for every a whose G^a is finite.
  far <- upper & tail < -1e100
  near <- upper & !far
  if (any(near)) g[near] <- qgamma(tail[near], a, lower.tail = FALSE, log.p = TRUE)
  if (any(far)) g[far] <- -tail[far]
  if (any(!upper)) g[!upper] <- qgamma(tail[!upper], a)
  # qgamma's own search stops within about 1e-10 of the probability in
  # places (near upper tails of 1e-13, for one); a Newton step on log G
  # against the log of pgamma's accurate tail brings it to full precision.
  polish <- which(g >= 2^-56 & g < Inf & !far)
  if (length(polish)) {
    gp <- g[polish]
    up <- upper[polish]
    target <- tail[polish]
    target[!up] <- log(target[!up])
    value <- pgamma(gp, a, lower.tail = FALSE, log.p = TRUE)
    value[!up] <- pgamma(gp[!up], a, log.p = TRUE)
    # d log(tail) / d log G: the density of log G over the tail, negative
    # for the upper tail.
    slope <- exp(log(gp) + dgamma(gp, a, log = TRUE) - value)
    slope[up] <- -slope[up]
    step <- (target - value) / slope
    ok <- is.finite(step) & abs(step) < 0.1
    g[polish[ok]] <- gp[ok] * exp(step[ok])
  }
  z <- g^(1 / beta)
  tiny <- which(g < 2^-56)
  if (length(tiny)) {
    P <- lower[tiny]
    # (Gamma(1 + a) overflows beyond a = 170; P is 0 at mu itself.)
    if (a < 170) z[tiny] <- P * gamma(1 + a)
    sub <- if (a < 170) which(P < .Machine$double.xmin) else seq_along(tiny)
    if (length(sub)) z[tiny[sub]] <- exp(log(P[sub]) + lgamma(1 + a))
  }
  z
}

# The point at which the lower tail of the law has probability `prob` (its
# log with log.p), or the upper tail without lower.tail: the upper tail of
# X is the lower tail of -X, whose location is -mu and whose multipliers
# are swapped, kept exact as in line_tail. Points below the left piece's
# mass lie left of mu, the others right of it; on each side the point comes
# from the gamma law of its distance, from the smaller of the side's two
# tails: the left tail's probability u is a fraction u / mass of the left
# piece beyond the point, the right tail's 1 - u a fraction (1 - u) / mass
# of the right piece. Probability 0 gives -Inf and 1 gives Inf.
line_quantile <- function(prob, par, lower.tail, log.p) {
  if (lower.tail) {
    mu <- par$mu
    right <- par$p
    left <- 1 - par$p
  } else {
    mu <- -par$mu
    right <- 1 - par$p
    left <- par$p
  }
  beta <- min(par$beta, indicator_shape)
  # The masses of the two pieces as the native distribution function forms
  # them.
  mass_left <- right / (right + left)
  mass_right <- left / (right + left)
  u <- if (log.p) exp(prob) else prob
  # A probability of 1 lies right of mu even where the right piece's mass
  # rounds the left one's to 1.
  lo <- which(u <= mass_left & u < 1)
  hi <- which(!(u <= mass_left & u < 1))
  # On each side, the log of the fraction of the piece beyond the point and
  # the fraction within it, each formed where it is exact: u - mass_left
  # next to mu, 1 - u where it is the small one (it is then exact, u being
  # at least 1/2). From a log, 1 - u comes from expm1, and the right
  # piece's fraction within the point from whichever of u and 1 - u is
  # below 1/2.
  tail <- lower <- numeric(length(prob))
  pl <- prob[lo]
  ph <- prob[hi]
  if (log.p) {
    tail[lo] <- pl - log(mass_left)
    lower[lo] <- -expm1(tail[lo])
    w <- -expm1(ph)
    tail[hi] <- log(w) - log(mass_right)
    lower[hi] <- ifelse(u[hi] <= 0.5, u[hi] - mass_left, mass_right - w) / mass_right
  } else {
    tail[lo] <- log(pl / mass_left)
    # A subnormal probability would lose its digits in the quotient.
    sub <- which(pl < .Machine$double.xmin)
    if (length(sub)) tail[lo[sub]] <- log(pl[sub]) - log(mass_left)
    lower[lo] <- (mass_left - pl) / mass_left
    tail[hi] <- log((1 - ph) / mass_right)
    lower[hi] <- (ph - mass_left) / mass_right
  }
  # Rounding of the log forms can put a point on its side by a hair.
  lower[lower < 0] <- 0
  upper <- tail <= -log(2)
  tail[!upper] <- lower[!upper]
  z <- gamma_distance(tail, upper, lower, beta)
  # The distance is z sigma / m, with m = left below mu and right above;
  # where the scale or the distance overflows or leaves the normal doubles
  # (a subnormal sigma, a tiny multiplier), the product is formed in logs.
  x <- numeric(length(prob))
  for (side in list(list(at = lo, m = left, sign = -1), list(at = hi, m = right, sign = 1))) {
    if (!length(side$at)) next
    zs <- z[side$at]
    scale <- par$sigma / side$m
    d <- zs * scale
    d[zs == 0] <- 0  # mu itself, whatever the scale
    off <- which(!(is_normal(scale) & is_normal(d)) & zs > 0 & zs < Inf)
    if (length(off)) d[off] <- exp(log(zs[off]) + log(par$sigma) - log(side$m))
    x[side$at] <- mu + side$sign * d
  }
  if (lower.tail) x else -x
}

#' @rdname tpgn
#' @export
qtpgn <- function(prob, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
                  log.p = FALSE) {
  call <- sys.call()
  args <- recycle_numeric(list(prob = prob, mu = mu, sigma = sigma, p = p, beta = beta),
                          call)
  lower.tail <- as_flag(lower.tail, "lower.tail", call)
  log.p <- as_flag(log.p, "log.p", call)
  # A probability outside its range gives NaN with a warning, as in qnorm.
  in_range <- if (log.p) args$prob <= 0 else args$prob >= 0 & args$prob <= 1
  out <- evaluate_law(args, line_valid(args) & in_range, function(prob, par) {
    line_quantile(prob, par, lower.tail, log.p)
  }, call, first_slice = 16384)
  keep_shape(out, prob)
}

#' @rdname tpgn
#' @export
rtpgn <- function(n, mu = 0, sigma = 1, p = 0.5, beta = 2) {
  call <- sys.call()
  n <- as_draw_count(n, call)
  line_draws(n, list(mu = mu, sigma = sigma, p = p, beta = beta), line_valid, call)
}

# n draws of the law on the line, shared by rtpgn and rwtpgn, with the
# parameters recycled along the draws; `valid(par)` marks the parameter
# rows in the domain, the others give NaN with a warning. `place(line, at)`,
# if given, turns the draws of a slice, at positions `at`, into the values
# kept (rwtpgn wraps them there, so that no second vector of n draws is
# held).
line_draws <- function(n, pars, valid, call, place = NULL) {
  for (name in names(pars)) pars[[name]] <- as_numeric_argument(pars[[name]], name, call)
  out <- numeric(n)
  if (n == 0) return(out)
  if (any(lengths(pars) == 0L)) {
    warning(simpleWarning("NAs produced", call))
    return(rep(NA_real_, n))
  }
  # A draw takes three random numbers: one for the side, a gamma variable
  # and a uniform. Each of the three streams runs over all the draws before
  # the next, but in slices: base R's generators fill a vector element by
  # element, so that consecutive slices give the numbers of one call. Only
  # the result and the sides, a byte a draw, are held for all the draws,
  # and single parameters stay single.
  slice <- 16384
  # The parameters at positions i, recycled as rep_len would (a short
  # vector turned to start at i[1] and repeated), which of them are
  # missing, and which draw.
  law_at <- function(i) {
    par <- lapply(pars, function(v) {
      m <- length(v)
      if (m == 1L) return(v)
      if (m >= n) return(v[i])
      if (m > length(i)) return(v[(i - 1) %% m + 1])
      rep_len(v[(seq_len(m) + i[1L] - 2) %% m + 1], length(i))
    })
    missing <- Reduce(`|`, lapply(par, is.na))
    ok <- !missing & valid(par)
    drawn <- lapply(par, function(v) if (length(v) == 1L) v else v[ok])
    list(par = par, missing = missing, ok = ok, drawn = drawn)
  }
  single <- if (all(lengths(pars) == 1L)) law_at(1)
  each_slice <- function(visit) {
    first <- 1
    while (first <= n) {
      i <- first:min(first + slice - 1, n)
      visit(i, if (is.null(single)) law_at(i) else single)
      first <- first + slice
    }
  }
  below <- raw(n)
  invalid <- FALSE
  each_slice(function(i, law) {
    if (any(law$missing)) {
      idx <- which(rep_len(law$missing, length(i)))
      out[i[idx]] <<- missing_value(lapply(law$par, pick, idx))
    }
    bad <- !law$missing & !law$ok
    if (any(bad)) {
      out[i[bad]] <<- NaN
      invalid <<- TRUE
    }
    at <- i[law$ok]
    if (length(at)) below[at] <<- as.raw(runif(length(at)) < law$drawn$p)
  })
  if (invalid) warning(simpleWarning("NaNs produced", call))
  # A variable with density proportional to exp(-z^beta) on z > 0 is
  # Gamma(1/beta)^(1/beta); it is drawn as Gamma(1 + 1/beta)^(1/beta) times
  # a uniform, the same law, because a gamma draw of small shape (large
  # beta) underflows to 0 while this product does not. The gamma factor
  # waits in the result for its uniform.
  each_slice(function(i, law) {
    at <- i[law$ok]
    beta <- law$drawn$beta
    if (length(at)) out[at] <<- rgamma(length(at), shape = 1 + 1 / beta)^(1 / beta)
  })
  each_slice(function(i, law) {
    at <- i[law$ok]
    if (!length(at)) return()
    par <- law$drawn
    below <- as.logical(below[at])
    z <- out[at] * runif(length(at))
    rate <- ifelse(below, 1 - par$p, par$p)
    line <- par$mu + ifelse(below, -1, 1) * (z * par$sigma / rate)
    out[at] <<- if (is.null(place)) line else place(line, at)
  })
  out
}
