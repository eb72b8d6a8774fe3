# dtpgn and ptpgn against what an R user would write instead: the same law in
# base R, the density in closed form and the distribution function through
# pgamma. Both are checked to agree before they are timed.
suppressPackageStartupMessages(library(pelorn))

shapes <- c(0.5, 1, 2, 3)
mu <- 0.5
sigma <- 1.5
p <- 0.3  # an asymmetric weight, so that both sides are exercised
n <- 1e6
repeats <- 5

base_density <- function(x, mu, sigma, p, beta) {
  z <- x - mu
  m <- ifelse(z < 0, 1 - p, p)
  exp(-(abs(z) * m / sigma)^beta) / ((1 / p + 1 / (1 - p)) * sigma * gamma(1 + 1 / beta))
}

base_pdist <- function(q, mu, sigma, p, beta) {
  z <- q - mu
  left <- z < 0
  out <- numeric(length(q))
  out[left] <- p * pgamma((-z[left] * (1 - p) / sigma)^beta, 1 / beta, lower.tail = FALSE)
  out[!left] <- p + (1 - p) * pgamma((z[!left] * p / sigma)^beta, 1 / beta)
  out
}

# Points drawn from the law itself, so that the time is spent where data lie:
# the left side with probability p, at a distance sigma / m * G^(1 / beta)
# with G ~ Gamma(1 / beta).
law_points <- function(n, mu, sigma, p, beta) {
  r <- rgamma(n, 1 / beta)^(1 / beta)
  ifelse(runif(n) < p, mu - sigma / (1 - p) * r, mu + sigma / p * r)
}

max_rel_diff <- function(a, b) {
  keep <- b != 0
  max(abs(a[keep] - b[keep]) / abs(b[keep]))
}

# Median elapsed time of one call over the repeats, in nanoseconds per point.
# Collecting garbage before each repeat keeps one call's garbage out of the
# next one's time.
ns_per_point <- function(f, x) {
  times <- vapply(seq_len(repeats), function(i) {
    system.time(f(x), gcFirst = TRUE)[["elapsed"]]
  }, numeric(1))
  median(times) / length(x) * 1e9
}

set.seed(1)
rows <- list()
for (beta in shapes) {
  x <- law_points(n, mu, sigma, p, beta)
  pairs <- list(
    dtpgn = list(function(x) dtpgn(x, mu, sigma, p, beta),
                 function(x) base_density(x, mu, sigma, p, beta)),
    ptpgn = list(function(x) ptpgn(x, mu, sigma, p, beta),
                 function(x) base_pdist(x, mu, sigma, p, beta)))
  for (fun in names(pairs)) {
    ours <- pairs[[fun]][[1]]
    theirs <- pairs[[fun]][[2]]
    # The check also warms both up, so no timed call pays for first use.
    diff <- max_rel_diff(ours(x), theirs(x))
    t_ours <- ns_per_point(ours, x)
    t_theirs <- ns_per_point(theirs, x)
    rows[[length(rows) + 1L]] <- data.frame(
      "function" = fun, beta = beta, p = p,
      "pelorn ns/pt" = t_ours, "base R ns/pt" = t_theirs,
      "base/pelorn" = t_theirs / t_ours, "max rel diff" = diff,
      check.names = FALSE)
  }
}
table <- do.call(rbind, rows)
table <- table[order(table[["function"]], table$beta), ]

cat(sprintf("R %s, %g points drawn from the law, median of %d repeats\n",
            getRversion(), n, repeats))
print(format(table, digits = 3), row.names = FALSE)
