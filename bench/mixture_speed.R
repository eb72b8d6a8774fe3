# Times of mixture fits: wtpgn_mix with k = 2 and k = 3 on 1000 raw
# angles, on 1 and 8 threads, beside the single law's default fit of the
# same angles and the von Mises mixture's EM of wtpgn_compare; and k = 2
# on 10^5 angles recorded in whole degrees (fitted as 360 bins). Then the
# goals, on 8 threads: k = 2 within 3 times the single fit, k = 3 within
# 6 times, the 10^5 recorded angles within 5 s. Each time is the median of
# a few runs in this session; a goal missed is reported with its figures
# and does not stop the bench.
#
# Usage: Rscript bench/mixture_speed.R [--runs=3]
suppressPackageStartupMessages(library(pelorn))
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "timing.R"))

runs <- bench_runs()

seconds_of <- function(f) median_seconds(f, runs)

# Two components of different spread, shape and asymmetry, as real
# bimodal headings are.
set.seed(20261219)
truth <- list(weights = c(0.65, 0.35), mu = c(0.8, 3.6), sigma = c(0.35, 0.6),
              p = c(0.4, 0.55), beta = c(1.5, 2.5))
draw <- function(n) {
  c(rwtpgn_mix(n, truth$weights, truth$mu, truth$sigma, truth$p, truth$beta))
}
x <- draw(1000)
degrees <- round(draw(1e5) * 180 / pi) %% 360 * pi / 180

rows <- list()
add <- function(what, n, threads, seconds, loglik) {
  rows[[length(rows) + 1L]] <<- data.frame(fit = what, n = n, threads = threads,
                                           seconds = seconds, loglik = loglik)
}
for (threads in c(1L, 8L)) {
  single <- NULL
  s <- seconds_of(function() single <<- wtpgn_fit(x, threads = threads))
  add("wtpgn_fit (one law)", 1000, threads, s, single$loglik)
  for (k in 2:3) {
    fit <- NULL
    s <- seconds_of(function() fit <<- wtpgn_mix(x, k = k, threads = threads, seed = 1))
    add(sprintf("wtpgn_mix, k = %d", k), 1000, threads, s, fit$loglik)
  }
}
for (k in 2:3) {
  vm <- NULL
  s <- seconds_of(function() vm <<- pelorn:::fit_von_mises_mixture(x, k))
  add(sprintf("von Mises mixture EM, k = %d", k), 1000, 1L, s, vm$loglik)
}
big <- NULL
s <- seconds_of(function() big <<- wtpgn_mix(degrees, k = 2, threads = 8, seed = 1))
add("wtpgn_mix, k = 2, whole degrees", 1e5, 8L, s, big$loglik)

tab <- do.call(rbind, rows)
print(format(tab, digits = 6), row.names = FALSE)

at <- function(what, threads) tab$seconds[tab$fit == what & tab$threads == threads]
verdict <- function(met) if (isTRUE(met)) "met" else "MISSED"
single8 <- at("wtpgn_fit (one law)", 8L)
cat("\nGoals (8 threads)\n")
for (k in 2:3) {
  limit <- c(3, 6)[k - 1L] * single8
  s <- at(sprintf("wtpgn_mix, k = %d", k), 8L)
  cat(sprintf("  k = %d on 1000 raw angles: %.2f s against %g x %.2f s = %.2f s: %s\n",
              k, s, c(3, 6)[k - 1L], single8, limit, verdict(s <= limit)))
}
s <- at("wtpgn_mix, k = 2, whole degrees", 8L)
cat(sprintf("  k = 2 on 10^5 angles in whole degrees: %.2f s against 5 s: %s\n",
            s, verdict(s <= 5)))
