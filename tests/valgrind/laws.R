# The law functions run under valgrind: densities, distribution functions,
# quantiles and draws at the special values and the extremes of their
# parameters, where the native code takes its rarer branches, and the
# log-likelihoods, the information, the characteristic function and the
# moments. None of them runs in parallel.
#
#   R -d valgrind -f tests/valgrind/laws.R

# This script's own path: R -f passes it after -f, Rscript as --file=.
cl <- commandArgs()
self <- c(sub("^--file=", "", grep("^--file=", cl, value = TRUE)), cl[which(cl == "-f") + 1L])
source(file.path(dirname(self[1L]), "common.R"))

set.seed(6)
x <- rwtpgn(80, mu = 2, sigma = 0.8, p = 0.4, beta = 2)
w <- rwtpgn(100, mu = 4, sigma = 0.5, p = 0.6, beta = 1.8)

# The information of a smooth law, a cusp, a held weight and few nodes.
step("information", {
  stopifnot(all(is.finite(wtpgn_info(2, 0.6, 0.4, 2.5, n = 60)$se)))
  wtpgn_info(2, 0.6, 0.4, 0.7)
  wtpgn_info(2, 0.6, 0.5, 0.4, fixed_p = TRUE, nodes = 2L)
  wtpgn_info(2, 3, 0.2, 1, nodes = 400L, tail_from = 1L)
})

# Log-likelihoods, raw and grouped, with special angles.
step("log-likelihoods", {
  wtpgn_loglik(x, 2, 0.8, 0.4, 2)
  wtpgn_loglik(c(x, NaN), 2, 0.8, 0.4, 2)
  suppressWarnings(wtpgn_loglik(c(x, Inf), 2, 0.8, 0.4, 2))
  wtpgn_loglik(c(w, NA, Inf, -Inf), 4, 0.5, 0.6, 1.8, bin_width = 2 * pi / 36)
  wtpgn_loglik(numeric(0), 4, 0.5, 0.6, 1.8, bin_width = pi)
  wtpgn_loglik(w, 4, 0.5, 0.6, 1.8, bin_width = 2 * pi / 1e6)
  wtpgn_loglik(w, 4, 1e-300, 0.5, 0.3, tail_from = 1L)
})

# The law functions where the native code branches: special values, a
# scale and weights at the ends of their range, shapes from cusps near 0 to
# near boxes, and the smallest tail index.
special <- c(NA, NaN, Inf, -Inf, 0, -0, 1e-300, -1e-300, pi, 2 * pi, 1e300, -1e300)
laws <- expand.grid(sigma = c(1e-300, 1e-8, 0.5, 3, 1e8, 1e300),
                    p = c(1e-12, 0.3, 0.5, 1 - 1e-12),
                    beta = c(0.02, 0.3, 1, 2, 40, 1e3))
probs <- c(NA, NaN, 0, 1e-300, 1e-20, 0.25, 0.5, 1 - 1e-16, 1, -1, 2)
log_probs <- c(-Inf, -800, -1e-300, -0.5, 0, NaN)

# Special values give NaN with a warning, as base R's laws do; the
# warnings are expected and not shown.
step(sprintf("d/p/q on %d laws at special values", nrow(laws)), suppressWarnings({
  for (i in seq_len(nrow(laws))) {
    s <- laws$sigma[i]; p <- laws$p[i]; b <- laws$beta[i]
    for (tf in c(64L, 1L)) {
      dwtpgn(special, 1, s, p, b, tail_from = tf)
      dwtpgn(special, 1, s, p, b, log = TRUE, tail_from = tf)
    }
    pwtpgn(special, 1, s, p, b)
    pwtpgn(special, 1, s, p, b, lower.tail = FALSE, log.p = TRUE, from = -1)
    qwtpgn(probs, 1, s, p, b)
    qwtpgn(log_probs, 1, s, p, b, lower.tail = FALSE, log.p = TRUE)
    dtpgn(special, 1, s, p, b, log = TRUE)
    ptpgn(special, 1, s, p, b, lower.tail = FALSE, log.p = TRUE)
  }
}))
step("invalid and missing parameters", suppressWarnings({
  for (bad in list(NA, NaN, Inf, -Inf, 0, -1)) {
    dwtpgn(1, bad, 1, 0.5, 2); dwtpgn(1, 0, bad, 0.5, 2); dwtpgn(1, 0, 1, bad, 2)
    pwtpgn(1, 0, 1, 0.5, bad); qwtpgn(0.5, 0, 1, 0.5, bad, from = bad)
    rwtpgn(3, bad, 1, 0.5, 2); rwtpgn(3, 0, bad, bad, bad)
  }
  dwtpgn(numeric(0)); pwtpgn(numeric(0)); qwtpgn(numeric(0)); rwtpgn(0)
}))
step("draws at the extremes", suppressWarnings({
  for (i in seq_len(nrow(laws))) rwtpgn(5, 1, laws$sigma[i], laws$p[i], laws$beta[i])
}))

# The characteristic function, moments and their decay.
step("characteristic function, moments, decay", {
  t <- c(0, -0, 1e-300, 0.5, -3, 40, 1e4, NA, NaN)
  for (b in c(0.05, 0.5, 1, 2, 7, 40)) {
    for (p in c(1e-9, 0.35, 0.5)) {
      suppressWarnings(tpgn_cf(c(t, Inf), 0.5, 0.8, p, b))
      tpgn_cf(t, 0.5, 0.8, p, b, method = "series")
      wtpgn_moments(c(-3, 0, 1, 2, 9, 60), 0.5, 0.8, p, b)
      wtpgn_moments(1:25, 0.5, 1e-6, p, b, tol = 0)
    }
  }
  suppressWarnings(wtpgn_decay(c(1e-300, 1, 1e300, NA, -1), c(0.5, 1e-12, 0.7, 0.5, 0.5),
                               c(0.02, 0.6, 2, 1, 1)))
})

cat("done\n")
