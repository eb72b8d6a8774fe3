# Measured accuracy of the wrapped law's density, distribution function and
# quantiles over the parameter space, against references computed here from
# R's own functions: the density as a direct sum over wraps of the line
# law's density (in logs), the distribution function as a sum over wraps of
# differences of the line law's distribution function built on pgamma.
# Usage: Rscript bench/accuracy.R [draws]
suppressMessages(library(pelorn))
args <- commandArgs(TRUE)
draws <- if (length(args)) as.integer(args[1]) else 400L
set.seed(20261218)

line_log_kernel <- function(y, rate, beta) -(rate * y)^beta

reference_density <- function(theta, mu, sigma, p, beta) {
  right <- p / sigma
  left <- (1 - p) / sigma
  log_mass <- lgamma(1 + 1 / beta) + log(sigma) + log(1 / p + 1 / (1 - p))
  reach <- 60^(1 / beta) * max(1 / right, 1 / left)
  wraps <- 0:(ceiling(reach / (2 * pi)) + 2)
  vapply(theta, function(t) {
    d <- (t - mu) %% (2 * pi)
    e <- c(line_log_kernel(d + 2 * pi * wraps, right, beta),
           line_log_kernel(2 * pi - d + 2 * pi * wraps, left, beta))
    top <- max(e)
    if (top == -Inf) return(0)
    exp(top + log(sum(exp(e - top))) - log_mass)
  }, 0)
}

# Mass of the line law in [a, b] for 0 <= a <= b, right of the location,
# and its mirror on the left, from pgamma.
# Where the power term (rate y)^beta underflows, pgamma would see 0; there
# the series Q = 1 - x^a / Gamma(1 + a) (1 - a x / (a + 1) + ...) is exact in
# its first term, formed from log x.
upper_gamma <- function(log_x, a) {
  ifelse(log_x < -600, -expm1(a * log_x - lgamma(1 + a)),
         pgamma(exp(log_x), a, lower.tail = FALSE))
}

right_mass <- function(a, b, rate, beta) {
  upper_gamma(beta * log(rate * a), 1 / beta) - upper_gamma(beta * log(rate * b), 1 / beta)
}

reference_cdf <- function(x, mu, sigma, p, beta) {
  right <- p / sigma
  left <- (1 - p) / sigma
  reach <- 60^(1 / beta) * max(1 / right, 1 / left)
  wraps <- 0:(ceiling(reach / (2 * pi)) + 2)
  s <- (0 - mu) %% (2 * pi)  # start of the arc [0, x] relative to mu
  vapply(x, function(len) {
    pieces <- if (s + len <= 2 * pi) list(c(s, len)) else
      list(c(s, 2 * pi - s), c(0, len - (2 * pi - s)))
    total <- 0
    for (pc in pieces) {
      t <- pc[1]; d <- pc[2]
      lo <- t + 2 * pi * wraps
      total <- total + (1 - p) * sum(right_mass(lo, lo + d, right, beta))
      lo <- 2 * pi - t - d + 2 * pi * wraps
      total <- total + p * sum(right_mass(pmax(lo, 0), lo + d, left, beta))
    }
    total
  }, 0)
}

log_uniform <- function(lo, hi) exp(runif(1, log(lo), log(hi)))
regions <- list(
  ordinary = list(sigma = c(0.01, 20), beta = c(0.2, 8)),
  wide = list(sigma = c(20, 1e4), beta = c(1, 8)),
  narrow = list(sigma = c(1e-4, 0.01), beta = c(0.2, 8)),
  small_shape = list(sigma = c(1e-4, 20), beta = c(1e-3, 0.2)),
  flat_top = list(sigma = c(0.01, 200), beta = c(8, 1e4))
)
theta <- seq(0.05, 6.2, length.out = 7)
rows <- list()
for (name in names(regions)) {
  r <- regions[[name]]
  worst <- c(density = 0, cdf = 0, quantile = 0)
  checked <- 0
  for (i in seq_len(draws %/% length(regions))) {
    sigma <- log_uniform(r$sigma[1], r$sigma[2])
    beta <- log_uniform(r$beta[1], r$beta[2])
    p <- runif(1, 0.02, 0.98)
    mu <- runif(1, 0, 2 * pi)
    d <- suppressWarnings(dwtpgn(theta, mu, sigma, p, beta))
    if (anyNA(d)) next  # outside the domain: NaN with a warning
    checked <- checked + 1
    F <- pwtpgn(theta, mu, sigma, p, beta)
    u <- c(0.001, 0.1, 0.5, 0.9, 0.999)
    q <- qwtpgn(u, mu, sigma, p, beta)
    worst["quantile"] <- max(worst["quantile"], abs(pwtpgn(q, mu, sigma, p, beta) - u))
    # Direct sums need every wrap up to where the kernel is negligible. For
    # the heavy tails of wide laws, beyond their reach, the distribution
    # function is checked against the integral of the density instead.
    if (60^(1 / beta) * sigma / min(p, 1 - p) > 2 * pi * 2e5) {
      integral <- vapply(theta, function(x) {
        integrate(dwtpgn, 0, x, mu = mu, sigma = sigma, p = p, beta = beta,
                  subdivisions = 1000L, rel.tol = 1e-12)$value
      }, 0)
      worst["cdf"] <- max(worst["cdf"], abs(F - integral))
      next
    }
    ref <- reference_density(theta, mu, sigma, p, beta)
    keep <- ref > 1e-300
    # Near a steep flank the density is ill-conditioned in the angle: scale
    # the error by what a relative change of 1e-16 in the angle could do.
    slope <- abs(dwtpgn(theta + 1e-7, mu, sigma, p, beta) - d) / 1e-7
    cond <- 1 + slope * pmax(abs(theta), 2 * pi) / pmax(ref, 1e-300)
    worst["density"] <- max(worst["density"], abs(d - ref)[keep] / (ref * cond)[keep])
    worst["cdf"] <- max(worst["cdf"], abs(F - reference_cdf(theta, mu, sigma, p, beta)))
  }
  rows[[name]] <- data.frame(region = name,
                             sigma = paste(r$sigma, collapse = " to "),
                             beta = paste(r$beta, collapse = " to "),
                             laws = checked,
                             density_rel = signif(worst["density"], 2),
                             cdf_abs = signif(worst["cdf"], 2),
                             quantile_abs = signif(worst["quantile"], 2))
}
print(do.call(rbind, rows), row.names = FALSE)
