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
  -log_scale - (abs(z) * m / par$sigma)^par$beta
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
  h <- exp(par$beta * log(z * tail$left / par$sigma))
  log(tail$right) - log(tail$right + tail$left) +
    pgamma(h, 1 / par$beta, lower.tail = FALSE, log.p = TRUE)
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
