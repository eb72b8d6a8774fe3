# The simulation study behind the default estimator of the weight of
# wtpgn_fit: how often fits of samples from two-sided laws end one-sided (a
# ramp with a jump at mu, the weight at the edge of its range), and what
# the remedies cost where the truth is close to a cliff, for the plain
# maximum-likelihood fit, the fit penalized by c * log(4 p (1 - p)) for
# several strengths c, and the fit with the weight held within
# [eps, 1 - eps].
#
# Laws, each a setting with its sample size:
#   named     the laws with many one-sided default fits: (mu, sigma, p,
#             beta, n) = (1, 0.8, 0.3, 1.5, 100 and 300), (3, 1, 0.4, 2,
#             60), (5, 0.9, 0.2, 1.2, 150), (1, 0.5, 0.4, 1.5, 100);
#   grid      mu 1, beta in {0.7, 1.5, 3}, sigma in {0.3, 1}, p in {0.5,
#             0.25, 0.1}, n in {50, 200};
#   recorded  the first two named laws recorded to 5 degrees, fitted with
#             bin_width = "auto" (grouped on their grid);
#   cliff     mu 1, p in {0.01, 0.99}, sigma in {0.05, 0.2}, beta in {1, 2},
#             n in {50, 200}: laws close to one-sided, which the fit must
#             still find.
# Named and recorded laws get --reps samples, grid and cliff laws
# --grid-reps. Every estimator fits the same samples: the seed is fixed by
# the setting and the replicate. Fits use one thread, so that many run
# side by side in forked workers.
#
# The study runs in rounds, one sample of every setting a round, and
# rewrites the summary after each round; it summarizes, for each class of
# laws, the replicates finished for every setting and estimator of the
# class, so that a run cut short leaves a balanced summary. Finished fits
# are kept in the cache directory, and a rerun picks up where the last one
# stopped.
#
# Usage: Rscript bench/weight_study.R [--reps=30] [--grid-reps=10] [--jobs=N]
#          [--cache=DIR] [--out=inst/extdata/weight-study.csv] [--summarize]
suppressPackageStartupMessages(library(pelorn))

# The options, the CSV file and the rounds are those of every study here.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "study_rounds.R"))
reps <- as.integer(option("reps", "30"))
grid_reps <- as.integer(option("grid-reps", "10"))
jobs <- as.integer(option("jobs", as.character(max(1L, parallel::detectCores() - 1L))))
cache <- option("cache", file.path("build", "bench", "weight"))
out <- option("out", file.path("inst", "extdata", "weight-study.csv"))
dir.create(cache, recursive = TRUE, showWarnings = FALSE)

two_pi <- 2 * pi

law <- function(class, mu, sigma, p, beta, n, step = 0) {
  data.frame(class = class, mu = mu, sigma = sigma, p = p, beta = beta, n = as.integer(n),
             step = step)
}
named <- rbind(law("named", 1, 0.8, 0.3, 1.5, 100), law("named", 3, 1, 0.4, 2, 60),
               law("named", 5, 0.9, 0.2, 1.2, 150), law("named", 1, 0.5, 0.4, 1.5, 100),
               law("named", 1, 0.8, 0.3, 1.5, 300))
grid <- with(expand.grid(beta = c(0.7, 1.5, 3), sigma = c(0.3, 1), p = c(0.5, 0.25, 0.1),
                         n = c(50L, 200L)),
             law("grid", 1, sigma, p, beta, n))
recorded <- transform(named[1:2, ], class = "recorded", step = 5)
cliff <- with(expand.grid(p = c(0.01, 0.99), sigma = c(0.05, 0.2), beta = c(1, 2),
                          n = c(50L, 200L)),
              law("cliff", 1, sigma, p, beta, n))
# New settings go at the end, so that the seeds of the others stay.
laws <- rbind(named, grid, recorded, cliff)
rownames(laws) <- NULL
reps_of <- function(class) ifelse(class %in% c("named", "recorded"), reps, grid_reps)

# The estimators of the weight, as wtpgn_fit's argument penalty, by the
# names the cache files and the summary use.
estimators <- list(none = "none", c0.5 = 0.5, c1 = 1, c2 = 2, bound = c(bound = 1e-3))
# The argument as one writes it, for the summary.
penalty_text <- function(key) {
  v <- estimators[[key]]
  if (is.character(v)) dQuote(v, FALSE)
  else if (!is.null(names(v))) sprintf("c(bound = %g)", v[["bound"]]) else format(v)
}

sample_of <- function(setting, rep) {
  set.seed(200000L + 1000L * setting + rep)
  l <- laws[setting, ]
  x <- rwtpgn(l$n, l$mu, l$sigma, l$p, l$beta)
  if (l$step == 0) return(x)
  w <- l$step * pi / 180
  (round(x / w) * w) %% two_pi
}

remainder_2pi <- function(d) d - two_pi * round(d / two_pi)

# Whether a Wald interval covers the truth; the location's on the circle,
# by the distance of the truth from the interval's middle.
covers <- function(ci, truth) {
  lo <- ci[, 1L]
  hi <- ci[, 2L]
  covered <- lo <= truth & truth <= hi
  covered[["mu"]] <- abs(remainder_2pi(truth[["mu"]] - (lo[["mu"]] + hi[["mu"]]) / 2)) <=
    (hi[["mu"]] - lo[["mu"]]) / 2
  ifelse(is.finite(lo) & is.finite(hi), covered, NA)
}

# The grid on which the fitted distribution function is compared with the
# truth: Kuiper's distance max D - min D of D = F_fit - F_true does not
# depend on where the circle is cut.
kuiper_grid <- seq(0, two_pi, length.out = 2001L)

# One fit and what the study reads off it.
one_fit <- function(setting, rep, estimator) {
  l <- laws[setting, ]
  truth <- c(mu = l$mu, sigma = l$sigma, p = l$p, beta = l$beta)
  x <- sample_of(setting, rep)
  penalty <- estimators[[estimator]]
  seconds <- system.time(fit <- tryCatch(suppressWarnings(
    wtpgn_fit(x, penalty = penalty, threads = 1)), error = function(err) NULL))[["elapsed"]]
  failed <- is.null(fit) || !is.finite(fit$loglik)
  # The log-odds of the weight, W - I, kept where p itself rounds to 0 or 1.
  log_odds <- if (failed) NA_real_ else fit$log_rates[["right"]] - fit$log_rates[["left"]]
  est <- if (failed) rep(NA_real_, 4L) else fit$radians
  names(est) <- names(truth)
  err <- c(remainder_2pi(est[["mu"]] - truth[["mu"]]),
           log(est[["sigma"]]) - log(truth[["sigma"]]), est[["p"]] - truth[["p"]],
           log(est[["beta"]]) - log(truth[["beta"]]))
  covered <- rep(NA, 4L)
  kuiper <- NA_real_
  if (!failed) {
    ci <- tryCatch(suppressWarnings(stats::confint(fit)), error = function(err) NULL)
    if (!is.null(ci) && all(names(truth) %in% rownames(ci))) {
      covered <- covers(ci[names(truth), , drop = FALSE], truth)
    }
    d <- pwtpgn(kuiper_grid, fit) -
      pwtpgn(kuiper_grid, truth[["mu"]], truth[["sigma"]], truth[["p"]], truth[["beta"]])
    kuiper <- max(d) - min(d)
  }
  data.frame(setting = setting, rep = rep, estimator = estimator,
             failed = failed, one_sided = !failed && isTRUE(fit$one_sided),
             degenerate = !failed && isTRUE(fit$degenerate),
             edge = !failed && abs(log_odds) >= log(99), log_odds = log_odds,
             mu_hat = est[["mu"]], sigma_hat = est[["sigma"]], p_hat = est[["p"]],
             beta_hat = est[["beta"]], loglik = if (failed) NA_real_ else fit$loglik,
             err_mu = err[1], err_log_sigma = err[2], err_p = err[3], err_log_beta = err[4],
             cover_mu = covered[[1]], cover_sigma = covered[[2]], cover_p = covered[[3]],
             cover_beta = covered[[4]], kuiper = kuiper, seconds = seconds)
}

cache_file <- function(setting, rep, estimator) {
  file.path(cache, sprintf("fit-%03d-%02d-%s.rds", setting, rep, estimator))
}

# The fits of one round, each kept in the cache as it finishes.
run_round <- function(rep) {
  settings <- which(rep <= reps_of(laws$class))
  tasks <- expand.grid(estimator = names(estimators), setting = settings,
                       stringsAsFactors = FALSE)
  # Costliest first (large samples, grouped ones), so that the round does
  # not end waiting for one long fit.
  cost <- laws$n[tasks$setting] * ifelse(laws$step[tasks$setting] > 0, 3, 1)
  tasks <- tasks[order(-cost), ]
  fill_cache(cache_file(tasks$setting, rep, tasks$estimator),
             function(i) one_fit(tasks$setting[i], rep, tasks$estimator[i]), jobs)
}

# One row per setting and estimator. The Kuiper distance is also compared
# with the plain fit's on the same sample: the mean and the standard
# deviation of the differences, free of the spread between samples that
# the medians carry.
summarize_fits <- function(fits) {
  fits <- merge(fits, cbind(setting = seq_len(nrow(laws)), laws), by = "setting")
  plain <- fits[fits$estimator == "none", c("setting", "rep", "kuiper")]
  names(plain)[3L] <- "kuiper_plain"
  fits <- merge(fits, plain, by = c("setting", "rep"), all.x = TRUE)
  key <- c("setting", "class", "mu", "sigma", "p", "beta", "n", "step", "estimator")
  rows <- lapply(split(fits, fits[c("setting", "estimator")], drop = TRUE), function(g) {
    data.frame(g[1L, key], fits = nrow(g), failed = mean(g$failed),
               one_sided = mean(g$one_sided), edge = mean(g$edge),
               degenerate = mean(g$degenerate),
               err_mu = median_or_na(abs(g$err_mu)),
               err_log_sigma = median_or_na(abs(g$err_log_sigma)),
               err_p = median_or_na(abs(g$err_p)),
               err_log_beta = median_or_na(abs(g$err_log_beta)),
               with_ci = mean(!is.na(g$cover_sigma)),
               cover_mu = mean_or_na(g$cover_mu), cover_sigma = mean_or_na(g$cover_sigma),
               cover_p = mean_or_na(g$cover_p), cover_beta = mean_or_na(g$cover_beta),
               kuiper = median_or_na(g$kuiper),
               kuiper_vs_none = mean_or_na(g$kuiper - g$kuiper_plain),
               kuiper_vs_none_sd = if (sum(!is.na(g$kuiper - g$kuiper_plain)) > 1L)
                 stats::sd(g$kuiper - g$kuiper_plain, na.rm = TRUE) else NA_real_,
               seconds = mean(g$seconds))
  })
  s <- do.call(rbind, rows)
  s$estimator <- factor(s$estimator, names(estimators))
  s <- s[order(s$setting, s$estimator), ]
  s$estimator <- as.character(s$estimator)
  s$penalty <- vapply(s$estimator, penalty_text, "")
  s <- s[c("setting", "class", "mu", "sigma", "p", "beta", "n", "step", "estimator",
           "penalty", setdiff(names(s), c(key, "penalty")))]
  rownames(s) <- NULL
  s
}

write_summary <- function() {
  files <- list.files(cache, pattern = "^fit-.*\\.rds$", full.names = TRUE)
  if (!length(files)) return(invisible(NULL))
  fits <- do.call(rbind, lapply(files, readRDS))
  fits <- fits[fits$estimator %in% names(estimators), ]
  # For each class, only the replicates finished for every setting and
  # estimator of the class, so that settings and estimators compare.
  class <- laws$class[fits$setting]
  per_rep <- table(paste(class, fits$rep))
  wanted <- table(laws$class)[class] * length(estimators)
  fits <- fits[as.vector(per_rep[paste(class, fits$rep)]) == as.vector(wanted), ]
  if (!nrow(fits)) return(invisible(NULL))
  write_study_csv(summarize_fits(fits), out)
}

# The study in one table, for the choice of the default: by estimator and
# class of truth (two-sided laws, the named and grid ones; cliff laws;
# recorded samples), the share of one-sided fits, the medians over the
# settings of the median errors and of the median Kuiper distance, and the
# mean coverage over the parameters and settings; with the worst share of
# one-sided fits among the named laws, the mean difference of the Kuiper
# distance from the plain fit's on the same samples with its standard
# error, and the share of fits at the edge
# (the weight at most 0.01 or at least 0.99, one-sided fits included),
# which the bound and the penalties can reach without being one-sided.
condense <- function(s) {
  s$truth <- ifelse(s$class %in% c("named", "grid"), "two-sided", s$class)
  s$coverage <- rowMeans(s[c("cover_mu", "cover_sigma", "cover_p", "cover_beta")],
                         na.rm = TRUE)
  s$coverage[!is.finite(s$coverage)] <- NA
  mid <- function(v) stats::median(v, na.rm = TRUE)
  avg <- function(v) mean(v, na.rm = TRUE)
  keys <- unique(s[c("truth", "estimator")])
  rows <- lapply(seq_len(nrow(keys)), function(i) {
    g <- s[s$truth == keys$truth[i] & s$estimator == keys$estimator[i], ]
    data.frame(keys[i, ], settings = nrow(g), fits = sum(g$fits),
               one_sided = sum(g$one_sided * g$fits) / sum(g$fits),
               edge = sum(g$edge * g$fits) / sum(g$fits),
               worst_named = if (keys$truth[i] == "two-sided")
                 max(g$one_sided[g$class == "named"]) else NA_real_,
               err_mu = mid(g$err_mu), err_log_sigma = mid(g$err_log_sigma),
               err_p = mid(g$err_p), err_log_beta = mid(g$err_log_beta),
               with_ci = avg(g$with_ci), coverage = avg(g$coverage),
               kuiper = mid(g$kuiper),
               kuiper_vs_none = sum(g$kuiper_vs_none * g$fits) / sum(g$fits),
               se_vs_none = sqrt(sum(g$kuiper_vs_none_sd^2 * g$fits)) / sum(g$fits))
  })
  d <- do.call(rbind, rows)
  d$truth <- factor(d$truth, c("two-sided", "cliff", "recorded"))
  d$estimator <- factor(d$estimator, unique(s$estimator))
  d <- d[order(d$truth, d$estimator), ]
  rownames(d) <- NULL
  d
}

report <- function(s) {
  print(condense(s), digits = 3, row.names = FALSE)
  cat("\nNamed laws, share of one-sided fits:\n")
  named_rows <- s[s$class == "named", ]
  named_rows$law <- sprintf("mu %g sigma %g p %g beta %g n %d", named_rows$mu,
                            named_rows$sigma, named_rows$p, named_rows$beta, named_rows$n)
  named_rows$estimator <- factor(named_rows$estimator, names(estimators))
  print(stats::xtabs(one_sided ~ law + estimator, named_rows), digits = 2)
}

run_rounds(max(reps, grid_reps), run_round, write_summary, report)
