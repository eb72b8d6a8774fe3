# Fits run under valgrind: the fit, profile and batch routines on small
# samples, raw and grouped, at the thread count given as the first
# argument, so that both the serial path (1) and the team of threads (2 or
# more) are exercised.
#
#   R -d valgrind -f tests/valgrind/fits.R --args THREADS

# This script's own path: R -f passes it after -f, Rscript as --file=.
cl <- commandArgs()
self <- c(sub("^--file=", "", grep("^--file=", cl, value = TRUE)), cl[which(cl == "-f") + 1L])
source(file.path(dirname(self[1L]), "common.R"))
args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args)) as.integer(args[[1L]]) else 1L
stopifnot(!is.na(threads), threads >= 1L)
options(pelorn.threads = threads)
finite_fit <- function(fit) stopifnot(is.finite(fit$loglik), all(is.finite(fit$estimate)))

# A sample whose fit is regular (inside the search box), so that its
# covariance and intervals are finite.
set.seed(6)
x <- rwtpgn(80, mu = 2, sigma = 0.8, p = 0.4, beta = 2)
set.seed(20)
w <- rwtpgn(100, mu = 4, sigma = 0.5, p = 0.6, beta = 1.8)
cusp <- rwtpgn(20, mu = 5, sigma = 0.4, p = 0.5, beta = 0.6)

cat("fits with", threads, if (threads == 1L) "thread\n" else "threads\n")

# Fits of one sample: a search over all four parameters, a symmetric law,
# a held shape, grouped angles and a cusp held below 1, anchored at the
# data angles within the radius.
fit <- step("raw, all parameters", wtpgn_fit(x, shape_min = 1.2))
finite_fit(fit)
stopifnot(!any(fit$at_bound))
finite_fit(step("raw, symmetric", wtpgn_fit(x, symmetric = TRUE, shape_min = 1.5)))
finite_fit(step("raw, held shape", wtpgn_fit(x, beta = 2)))
finite_fit(step("raw with missing angles dropped",
                wtpgn_fit(c(x[1:30], NA, NaN), beta = 2, na.rm = TRUE)))
finite_fit(step("grouped, all parameters", wtpgn_fit(w, bin_width = 2 * pi / 36, shape_min = 2)))
finite_fit(step("grouped, held shape, shifted bins",
                wtpgn_fit(w, bin_width = 2 * pi / 72, bin_origin = 0.05, beta = 1.8)))
finite_fit(step("cusp, held shape 0.6, anchored",
                wtpgn_fit(cusp, beta = 0.6, shape_min = 0.4, radius = 0.5)))
finite_fit(step("cusp, symmetric, held shape 0.6",
                wtpgn_fit(cusp, beta = 0.6, symmetric = TRUE)))

# Samples with little or no spread: the search meets its bounds or finds
# nothing finite, paths that full samples never take.
step("one angle", suppressWarnings(wtpgn_fit(1, beta = 2)))
step("tied angles", suppressWarnings(wtpgn_fit(rep(c(1, 1.5), 5), beta = 2)))
step("grouped, every angle in one bin",
     suppressWarnings(wtpgn_fit(rep(3, 10), bin_width = pi / 8, beta = 2)))

# Methods of a fit that reach the native routines again.
step("vcov, summary, Wald intervals", {
  v <- vcov(fit)
  stopifnot(all(is.finite(v)))
  capture.output(print(summary(fit)))
  suppressWarnings(confint(fit))
})
step("simulate", simulate(fit, nsim = 2, seed = 1))

# Profiles over few shapes, from the sample and from a fit.
prof <- step("profile, 3 shapes", wtpgn_profile(x, c(1.5, 2.5, 4), shape_min = 1.2))
stopifnot(all(is.finite(prof$loglik)))
step("profile of a fit, 3 shapes", profile(fit, n = 3))
step("profile, grouped, 2 shapes",
     wtpgn_profile(w, c(1.5, 2.5), bin_width = 2 * pi / 36, shape_min = 1.5))

# Batches: a few samples, a symmetric batch, one sample (no spread) and
# none.
samples <- replicate(3, rwtpgn(30, mu = 2, sigma = 0.6, p = 0.4, beta = 2.5))
b <- step("batch, 3 samples", wtpgn_fit_batch(samples, fit, shape_min = 1.5))
stopifnot(all(is.finite(b$estimates$loglik)))
step("batch, 2 samples, symmetric",
     wtpgn_fit_batch(samples[, 1:2], c(2, 0.6, 0.5, 2.5), symmetric = TRUE, shape_min = 2))
step("batch, 1 sample", wtpgn_fit_batch(samples[, 1, drop = FALSE], fit, shape_min = 2))
step("batch, no samples", wtpgn_fit_batch(matrix(0, 30, 0), fit))
step("batch, grouped, 2 samples",
     wtpgn_fit_batch(samples[, 1:2], fit, bin_width = 2 * pi / 36, shape_min = 2))

cat("done\n")
