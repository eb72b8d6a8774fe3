# The fits of bench/fit_speed.cpp side by side: the library with its
# shortcuts (each distinct angle evaluated once, the far wraps of a
# parameter set from an interpolant) and without them (every angle's
# series summed exactly), on the same samples and thread counts, with the
# fit an R user would write (bench/diy_fit.R) and wtpgn_fit's default
# (which fits angles recorded to 5 degrees as 72 bins). Then the goals: a
# default fit of 1000 angles within twice the R user's fit on 8 threads,
# 100 angles within half a second on 8 threads, and wtpgn_gof(fit, R = 200)
# of 300 angles within a minute on 8 threads.
#
# Usage: Rscript bench/fit_speed.R DIR, where DIR holds after.csv and
# before.csv from fit_speed and fit_speed_plain and the samples they wrote.
suppressPackageStartupMessages(library(pelorn))
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "diy_fit.R"))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1L || !dir.exists(args[1])) stop("usage: Rscript bench/fit_speed.R DIR")
dir <- args[1]
after <- read.csv(file.path(dir, "after.csv"), stringsAsFactors = FALSE)
before <- read.csv(file.path(dir, "before.csv"), stringsAsFactors = FALSE)
key <- c("n", "data", "threads")
both <- merge(before, after, by = key, suffixes = c(".before", ".after"), sort = FALSE)

now <- function() proc.time()[["elapsed"]]
elapsed <- function(f) {
  gc()
  start <- now()
  value <- f()
  list(value = value, seconds = now() - start)
}
sample_file <- function(data, n) {
  file.path(dir, sprintf("%s_%d.txt", if (data == "continuous") "continuous" else "rounded", n))
}

# Per sample: the R user's fit and wtpgn_fit's default on 8 threads.
samples <- unique(both[c("n", "data")])
samples$diy_seconds <- NA_real_
samples$diy_loglik <- NA_real_
samples$diy_evaluations <- NA_real_
samples$default_seconds <- NA_real_
samples$default_kind <- NA_character_
for (i in seq_len(nrow(samples))) {
  x <- scan(sample_file(samples$data[i], samples$n[i]), quiet = TRUE)
  diy <- elapsed(function() optim_fit(x))
  samples$diy_seconds[i] <- diy$seconds
  samples$diy_loglik[i] <- with(diy$value, wtpgn_loglik(x, mu, sigma, p, beta))
  samples$diy_evaluations[i] <- diy$value$evaluations
  default <- elapsed(function() wtpgn_fit(x, threads = 8))
  samples$default_seconds[i] <- default$seconds
  width <- default$value$bin_width
  samples$default_kind[i] <- if (is.null(width)) "raw" else sprintf("%d bins", round(2 * pi / width))
}
both <- merge(both, samples, by = c("n", "data"), sort = FALSE)
both <- both[order(both$data, both$n, -both$threads), ]

shown <- function(seconds, predicted) {
  ifelse(is.na(seconds), sprintf("(%.0f)", predicted), sprintf("%.2f", seconds))
}
relative_change <- abs(both$loglik.after - both$loglik.before) / abs(both$loglik.before)
table <- data.frame(
  data = both$data, n = both$n, threads = both$threads,
  "before s" = shown(both$seconds.before, both$predicted.before),
  "after s" = shown(both$seconds.after, both$predicted.after),
  "speed-up" = sprintf("%.1f", both$seconds.before / both$seconds.after),
  "R user's fit s" = sprintf("%.2f", both$diy_seconds),
  "after / R user's" = sprintf("%.2f", both$seconds.after / both$diy_seconds),
  "default s (8 thr)" = ifelse(both$threads == 8,
                               sprintf("%.2f, %s", both$default_seconds, both$default_kind), ""),
  "evals before" = both$evaluations.before, "evals after" = both$evaluations.after,
  "loglik after" = sprintf("%.10f", both$loglik.after),
  "rel. change" = ifelse(is.na(relative_change), "",
                         ifelse(relative_change == 0, "0", sprintf("%.1e", relative_change))),
  "R user's loglik" = sprintf("%.4f", both$diy_loglik),
  check.names = FALSE)

options(width = 250)
cat(sprintf(paste0(
  "default fits of raw angles (shape from 0.5, radius pi, tail_from 64) of samples from\n",
  "mu = 1, sigma = 0.5, p = 0.4, beta = 1.5; %d hardware threads reported\n",
  "before: every angle's series summed exactly; after: each distinct angle once, far wraps from\n",
  "interpolants; seconds of one call, (predicted) where the call was not made; the R user's fit\n",
  "is serial; rel. change: of the record's log-likelihood, after against before\n\n"),
  parallel::detectCores()))
print(table, row.names = FALSE)

# Every thread count gives the same record, with and without the shortcuts.
same_across_threads <- function(loglik, evaluations, group) {
  all(tapply(seq_along(loglik), group, function(i) {
    ran <- i[!is.na(loglik[i])]
    length(unique(loglik[ran])) <= 1L && length(unique(evaluations[ran])) <= 1L
  }))
}
group <- paste(both$data, both$n)
cat(sprintf("\nrecords the same for every thread count: before %s, after %s\n",
            if (same_across_threads(both$loglik.before, both$evaluations.before, group)) "yes" else "NO",
            if (same_across_threads(both$loglik.after, both$evaluations.after, group)) "yes" else "NO"))

# The goals, and what a fit is made of where one is missed: its number of
# likelihood evaluations, which the search fixes (many starts, searches
# with the shape held, anchoring at data angles), against the R user's one
# local run, and the cost of one evaluation on one thread.
at <- function(data, n, threads) both[both$data == data & both$n == n & both$threads == threads, ]
fit_1000 <- at("continuous", 1000, 8)
fit_100 <- at("continuous", 100, 8)
x300 <- rwtpgn(300, 1, 0.5, 0.4, 1.5)
fit_300 <- wtpgn_fit(x300, threads = 8)
gof <- elapsed(function() wtpgn_gof(fit_300, R = 200, threads = 8))
# One round of the test's refits on one thread: the estimate as the start,
# as the test refits.
refits <- elapsed(function() {
  sims <- as.data.frame(replicate(8, rwtpgn(300, 1, 0.5, 0.4, 1.5)))
  wtpgn_fit_batch(sims, fit_300$radians, bin_width = "raw", threads = 1)
})
refit_evaluations <- mean(refits$value$estimates$evaluations)
verdict <- function(met) if (isTRUE(met)) "met" else "not met"
cost <- function(row) {
  serial <- at(row$data, row$n, 1)
  sprintf(paste0("    why: %d evaluations of the likelihood, %.0f us each on one thread (%.2f s), ",
                 "%.1f times faster on 8; the R user's fit: %d evaluations, %.0f us each"),
          serial$evaluations.after, 1e6 * serial$seconds.after / serial$evaluations.after,
          serial$seconds.after, serial$seconds.after / row$seconds.after,
          row$diy_evaluations, 1e6 * row$diy_seconds / row$diy_evaluations)
}
cat("\nGoals\n")
met <- fit_1000$seconds.after <= 2 * fit_1000$diy_seconds
cat(sprintf("  1000 angles, 8 threads: %.2f s against 2 x %.2f s for the R user's fit: %s\n",
            fit_1000$seconds.after, fit_1000$diy_seconds, verdict(met)))
if (!met) cat(cost(fit_1000), "\n")
met <- fit_100$seconds.after <= 0.5
cat(sprintf("  100 angles, 8 threads: %.2f s against 0.5 s: %s\n",
            fit_100$seconds.after, verdict(met)))
if (!met) cat(cost(fit_100), "\n")
met <- gof$seconds <= 60
cat(sprintf("  wtpgn_gof(fit, R = 200) of 300 angles, 8 threads: %.1f s against 60 s: %s\n",
            gof$seconds, verdict(met)))
if (!met) {
  cat(sprintf(paste0("    why: 200 refits of %.2f s each on one thread (%.0f evaluations, %.0f us ",
                     "each), 8 at a time\n"),
              refits$seconds / 8, refit_evaluations, 1e6 * refits$seconds / 8 / refit_evaluations))
}
