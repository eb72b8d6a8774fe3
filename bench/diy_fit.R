# The fit an R user would write without the package, shared by the
# benchmarks that set wtpgn_fit against it: the wrapped density coded in
# plain R as a sum over 21 copies of the law on the line (k = -10 .. 10),
# and one Nelder-Mead run of optim from a start taken from the sample's
# circular moments. Local: one start, no search over the shape, no
# anchoring at a cusp.
two_pi <- 2 * pi
wraps <- -10:10

# The two-piece generalized normal density on the line: rate p / sigma to
# the right of mu, (1 - p) / sigma to the left, normalised by
# beta p (1 - p) / (sigma Gamma(1 / beta)).
line_density <- function(x, mu, sigma, p, beta) {
  z <- x - mu
  r <- ifelse(z < 0, -(1 - p) * z, p * z) / sigma
  beta * p * (1 - p) / (sigma * gamma(1 / beta)) * exp(-r^beta)
}

wrapped_density <- function(x, mu, sigma, p, beta) {
  out <- numeric(length(x))
  for (k in wraps) out <- out + line_density(x + two_pi * k, mu, sigma, p, beta)
  out
}

# The search runs over (mu, log sigma, logit p, log beta), so that every
# point it tries is a valid law; where the density underflows the objective
# takes a large flat value, as a user guarding optim would write it.
negloglik <- function(theta, x) {
  d <- wrapped_density(x, theta[1], exp(theta[2]), plogis(theta[3]), exp(theta[4]))
  v <- -sum(log(d))
  if (is.finite(v)) v else 1e10
}

# The start: the circular mean, and a wrapped normal's spread from the mean
# resultant length (the law at p = 1/2 and beta = 2 is a normal of standard
# deviation sqrt(2) sigma).
optim_fit <- function(x) {
  C <- mean(cos(x))
  S <- mean(sin(x))
  R <- sqrt(C^2 + S^2)
  sd <- sqrt(-2 * log(R))
  start <- c(atan2(S, C), log(sd / sqrt(2)), 0, log(2))
  o <- optim(start, negloglik, x = x, method = "Nelder-Mead")
  list(mu = o$par[1] %% two_pi, sigma = exp(o$par[2]), p = plogis(o$par[3]),
       beta = exp(o$par[4]), evaluations = o$counts[["function"]],
       convergence = o$convergence)
}
