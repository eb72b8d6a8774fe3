# References for the wrapped law built only from the law on the line.

# The density wrapped by direct summation of dtpgn over the copies
# x + 2 pi k, |k| <= K. K reaches past the point where the law on the line
# leaves less than 1e-20 on either side of every copy in use, but stops at
# 2e5 copies for the heaviest tails; the copies beyond K are added as the
# mass beyond them divided by 2 pi (the midpoint rule), which is far more
# accurate than the tolerances there because the terms change by a tiny
# fraction from one copy to the next that far out.
wrapped_sum <- function(x, mu, sigma, p, beta) {
  reach <- function(lower) {
    g <- function(y) {
      ptpgn(if (lower) mu - y else mu + y, mu, sigma, p, beta,
            lower.tail = lower, log.p = TRUE) - log(1e-20)
    }
    uniroot(g, c(0, 1e15), tol = 1)$root
  }
  span <- max(reach(TRUE), reach(FALSE))
  vapply(x, function(xx) {
    K <- min(ceiling((span + abs(xx - mu)) / (2 * pi)) + 1, 2e5)
    edge <- 2 * pi * (K + 0.5)
    sum(dtpgn(xx + 2 * pi * seq(-K, K), mu, sigma, p, beta)) +
      (ptpgn(xx + edge, mu, sigma, p, beta, lower.tail = FALSE) +
         ptpgn(xx - edge, mu, sigma, p, beta)) / (2 * pi)
  }, 0)
}

# log of the wrapped density from the log-densities of a few copies, for
# narrow laws whose density underflows: there the copies beyond the
# nearest ones are negligible even in logs.
wrapped_log_sum <- function(x, mu, sigma, p, beta, K = 4) {
  vapply(x, function(xx) {
    l <- dtpgn(xx + 2 * pi * seq(-K, K), mu, sigma, p, beta, log = TRUE)
    m <- max(l)
    m + log(sum(exp(l - m)))
  }, 0)
}

# The wrapped normal law with standard deviation s, summed from dnorm.
wrapped_normal <- function(x, mu, s, K = 200) {
  vapply(x, function(xx) sum(dnorm(xx + 2 * pi * seq(-K, K), mu, s)), 0)
}

# Integral of the wrapped density over [a, b], split at every copy of mu
# inside, where the density has a kink (or a cusp for beta <= 1).
integrate_density <- function(a, b, mu, sigma, p, beta, tail_from = 64L) {
  if (b <= a) return(0)
  f <- function(x) dwtpgn(x, mu, sigma, p, beta, tail_from = tail_from)
  kinks <- mu + 2 * pi * seq(ceiling((a - mu) / (2 * pi)), floor((b - mu) / (2 * pi)))
  cuts <- sort(unique(c(a, kinks[kinks > a & kinks < b], b)))
  sum(vapply(seq_len(length(cuts) - 1L), function(i) {
    integrate(f, cuts[i], cuts[i + 1L], rel.tol = 1e-13, abs.tol = 0,
              subdivisions = 1000L)$value
  }, 0))
}

max_relative_error <- function(got, ref) max(abs(got / ref - 1))
