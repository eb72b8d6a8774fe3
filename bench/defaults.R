# The simulation study behind the defaults of wtpgn_fit: how often fits end
# in a spike on one angle (the shape at its lower bound with a scale below
# the spacing of the data), and how well they recover the law, for
# continuous samples and for samples recorded to 1 and 5 degrees, over the
# lower bound of the shape and, for recorded samples, the raw likelihood
# against the grouped likelihood at the recording step.
#
# Laws: mu = 1, beta in {0.5, 0.7, 1, 1.5, 2, 4, 8}, sigma in {0.3, 1},
# p in {0.5, 0.25}; samples of 50 and 300 angles. Each fit is a batch fit
# from the true law with one thread (wtpgn_fit_batch: the search of
# wtpgn_fit, its main search started at the law instead of the data), so
# that many fits run side by side in forked workers.
#
# The study runs in rounds, one sample of every setting a round, and
# rewrites the summary after each round, so that a run cut short leaves a
# balanced summary of the rounds it finished. Finished fits are kept in the
# cache directory, and a rerun picks up where the last one stopped.
#
# Usage: Rscript bench/defaults.R [--reps=20] [--jobs=N] [--cache=DIR]
#          [--out=inst/extdata/defaults-study.csv] [--summarize]
suppressPackageStartupMessages(library(pelorn))

# The options, the CSV file and the rounds are those of every study here.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "study_rounds.R"))
reps <- as.integer(option("reps", "20"))
jobs <- as.integer(option("jobs", as.character(max(1L, parallel::detectCores() - 1L))))
cache <- option("cache", file.path("build", "bench", "defaults"))
out <- option("out", file.path("inst", "extdata", "defaults-study.csv"))
dir.create(cache, recursive = TRUE, showWarnings = FALSE)

two_pi <- 2 * pi
mu <- 1
laws <- expand.grid(beta = c(0.5, 0.7, 1, 1.5, 2, 4, 8), sigma = c(0.3, 1),
                    p = c(0.5, 0.25), n = c(50L, 300L))
shape_mins <- c(0.1, 0.25, 0.5, 1)
# Recording steps in degrees; 0 is the continuous sample.
steps <- c(0, 1, 5)

# Every fit of one sample: the continuous sample raw, recorded samples raw
# and grouped at their step, each at every lower bound of the shape.
fit_plan <- rbind(
  expand.grid(step = 0, grouped = FALSE, shape_min = shape_mins),
  expand.grid(step = c(1, 5), grouped = c(FALSE, TRUE), shape_min = shape_mins))

sample_of <- function(law, rep, step) {
  set.seed(100000L + 1000L * law + rep)
  x <- rwtpgn(laws$n[law], mu, laws$sigma[law], laws$p[law], laws$beta[law])
  if (step == 0) return(x)
  w <- step * pi / 180
  (round(x / w) * w) %% two_pi
}

# The smallest gap between distinct angles around the circle, as the fits
# measure the spacing of the data.
smallest_gap <- pelorn:::smallest_gap

# A spike on one angle: the shape at its lower bound with the law narrower
# than the spacing of the data on both sides, that is the scale of its
# wider side, sigma / min(p, 1 - p), below the spacing (as wtpgn_fit marks
# a fit degenerate).
is_spike <- function(beta_at_min, sigma, p, spacing) {
  isTRUE(beta_at_min) && isTRUE(sigma / min(p, 1 - p) < spacing)
}

circle_error <- function(a, b) abs(remainder_2pi(a - b))
remainder_2pi <- function(d) d - two_pi * round(d / two_pi)

# One fit and what the study reads off it.
one_fit <- function(law, rep, plan_row) {
  step <- fit_plan$step[plan_row]
  grouped <- fit_plan$grouped[plan_row]
  shape_min <- fit_plan$shape_min[plan_row]
  x <- sample_of(law, rep, step)
  truth <- c(mu = mu, sigma = laws$sigma[law], p = laws$p[law], beta = laws$beta[law])
  start <- truth
  start[["beta"]] <- max(start[["beta"]], shape_min)
  w <- if (grouped) step * pi / 180 else NULL
  seconds <- system.time(b <- suppressWarnings(wtpgn_fit_batch(
    matrix(x), start, bin_width = w, shape_min = shape_min, threads = 1)))[["elapsed"]]
  e <- b$estimates
  est <- c(mu = e$mu, sigma = e$sigma, p = e$p, beta = e$beta)
  spacing <- if (grouped) w else smallest_gap(x)
  degenerate <- is_spike(e$beta_at_min, e$sigma, e$p, spacing)
  one_sided <- isTRUE(abs(e$log_rate_right - e$log_rate_left) > log(1e12))
  se <- rep(NA_real_, 4L)
  if (all(is.finite(est)) && !degenerate && !one_sided && est[["p"]] > 0 &&
      est[["p"]] < 1) {
    se <- tryCatch(suppressWarnings(
      wtpgn_info(est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]], n = length(x))$se),
      error = function(err) rep(NA_real_, 4L))
  }
  err <- c(circle_error(est[["mu"]], mu), abs(est[["sigma"]] - truth[["sigma"]]),
           abs(est[["p"]] - truth[["p"]]), abs(est[["beta"]] - truth[["beta"]]))
  covered <- ifelse(is.finite(se), err <= qnorm(0.975) * se, NA)
  data.frame(law = law, rep = rep, step = step, grouped = grouped, shape_min = shape_min,
             mu_hat = est[["mu"]], sigma_hat = est[["sigma"]], p_hat = est[["p"]],
             beta_hat = est[["beta"]], loglik = e$loglik, beta_at_min = e$beta_at_min,
             spacing = spacing,
             degenerate = degenerate, one_sided = one_sided,
             cover_mu = covered[1], cover_sigma = covered[2], cover_p = covered[3],
             cover_beta = covered[4], seconds = seconds)
}

# The fits of one round, each kept in the cache as it finishes.
run_round <- function(rep) {
  tasks <- expand.grid(plan_row = seq_len(nrow(fit_plan)), law = seq_len(nrow(laws)))
  # Costliest first (large samples, small shape bounds), so that the round
  # does not end waiting for one long fit.
  cost <- laws$n[tasks$law] / fit_plan$shape_min[tasks$plan_row]
  tasks <- tasks[order(-cost), ]
  fill_cache(file.path(cache, sprintf("fit-%03d-%02d-%02d.rds", tasks$law, rep, tasks$plan_row)),
             function(i) one_fit(tasks$law[i], rep, tasks$plan_row[i]), jobs)
}

# One row per setting: law, sample size, recording, likelihood and bound.
summarize_fits <- function(fits) {
  fits <- merge(fits, cbind(law = seq_len(nrow(laws)), laws), by = "law")
  key <- c("beta", "sigma", "p", "n", "step", "grouped", "shape_min")
  groups <- split(fits, fits[key], drop = TRUE)
  rows <- lapply(groups, function(g) {
    data.frame(g[1L, key], samples = nrow(g), degenerate = mean(g$degenerate),
               one_sided = mean(g$one_sided),
               err_mu = median_or_na(circle_error(g$mu_hat, mu)),
               err_log_sigma = median_or_na(abs(log(g$sigma_hat) - log(g$sigma))),
               err_p = median_or_na(abs(g$p_hat - g$p)),
               err_beta = median_or_na(abs(g$beta_hat - g$beta)),
               with_se = mean(!is.na(g$cover_sigma)),
               cover_mu = mean_or_na(g$cover_mu), cover_sigma = mean_or_na(g$cover_sigma),
               cover_p = mean_or_na(g$cover_p), cover_beta = mean_or_na(g$cover_beta),
               seconds = mean(g$seconds))
  })
  s <- do.call(rbind, rows)
  s <- s[do.call(order, s[c("step", "grouped", "shape_min", "n", "beta", "sigma", "p")]), ]
  rownames(s) <- NULL
  s
}

# A cached fit as the summary reads it; fits kept before the spacing was
# stored get it from their sample, made again from its seed.
read_fit <- function(file) {
  f <- readRDS(file)
  if (is.null(f$spacing)) {
    f$spacing <- if (f$grouped) f$step * pi / 180 else smallest_gap(sample_of(f$law, f$rep, f$step))
  }
  f$degenerate <- is_spike(f$beta_at_min, f$sigma_hat, f$p_hat, f$spacing)
  f
}

write_summary <- function() {
  files <- list.files(cache, pattern = "^fit-.*\\.rds$", full.names = TRUE)
  if (!length(files)) return(invisible(NULL))
  fits <- do.call(rbind, lapply(files, read_fit))
  # Only rounds finished for every setting, so that settings compare.
  per_rep <- table(fits$rep)
  complete <- as.integer(names(per_rep)[per_rep == nrow(laws) * nrow(fit_plan)])
  fits <- fits[fits$rep %in% complete, ]
  if (!nrow(fits)) return(invisible(NULL))
  write_study_csv(summarize_fits(fits), out)
}

# The study in one table: the share of degenerate fits per recording,
# likelihood and lower bound, over all laws and sizes.
report <- function(s) {
  s$data <- ifelse(s$step == 0, "continuous", paste0("recorded to ", s$step, " deg"))
  s$likelihood <- ifelse(s$grouped, "grouped at the step", "raw")
  agg <- stats::aggregate(cbind(degenerate, one_sided, err_mu, err_log_sigma, err_p, err_beta,
                                cover_mu, cover_sigma, cover_p, cover_beta) ~
                            data + likelihood + shape_min,
                          data = s, FUN = function(v) mean(v, na.rm = TRUE),
                          na.action = stats::na.pass)
  print(agg, digits = 3, row.names = FALSE)
}

run_rounds(reps, run_round, write_summary, report)
