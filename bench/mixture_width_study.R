# The simulation study behind the default strength of the width penalty of
# mixture fits: how often a fit of k = 2 components collapses one component
# onto a single angle (its wider side's scale below the smallest gap
# between distinct angles), and what the penalty -c (g / w_j)^2 per
# component (w_j the wider side's scale, g = 2 pi / n) costs in the
# recovery of the law where nothing collapses.
#
# Truths, each fitted with k = 2:
#   A  two well-separated components: weights 0.6, 0.4, mu 1 and 4, sigma
#      0.3 and 0.5, p 0.5, beta 2;
#   B  two overlapping components of different shapes: weights 0.55, 0.45,
#      mu 1 and 2.2, sigma 0.3 and 0.4, p 0.5 and 0.3, beta 1 and 3;
#   C  one law (mu 1, sigma 0.5, p 0.5, beta 2): the overfit case, where
#      the second component has nothing to fit but a few close angles;
#   D  truth A with 5 of the n angles replaced by one angle drawn uniformly
#      on the circle, tied 5 times: a point mass the raw likelihood can
#      climb without bound;
#   E  a wide component and a narrow one (weights 0.7, 0.3, mu 1 and 4,
#      sigma 0.5 and 0.05, p 0.5, beta 2): a true width near 2 pi / n at
#      small n, which a strong penalty widens.
# Samples of 50, 200 and 1000 angles; strengths c in {0, 0.01, 0.1, 1, 3,
# 10, 30, 100}.
# Every strength fits the same samples from the same seed of the starts,
# so that strengths compare sample by sample. The native routine is called
# directly, raw angles, weights penalized as single fits by default, one
# thread a fit so that many run side by side in forked workers.
#
# Measures of a fit: degenerate (a component's wider-side scale
# exp(-min(W, I)) below the smallest gap between distinct angles), the
# Kuiper distance between the fitted mixture's distribution function and
# the truth's on a fine grid, the log-likelihood gain over the truth on the
# sample, convergence and the time of the fit.
#
# The study runs in rounds, one sample of every setting a round, and
# rewrites the table of fits after each round, so that a run cut short
# leaves a balanced one. Finished fits are kept in the cache directory, and
# a rerun picks up where the last one stopped.
#
# Usage: Rscript bench/mixture_width_study.R [--reps=30] [--jobs=N]
#          [--sizes=50,200,1000] [--cache=DIR]
#          [--out=inst/extdata/mixture-width-study.csv] [--summarize]
suppressPackageStartupMessages(library(pelorn))

# The options, the CSV file and the rounds are those of every study here.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "study_rounds.R"))
reps <- as.integer(option("reps", "30"))
jobs <- as.integer(option("jobs", as.character(max(1L, parallel::detectCores() - 1L))))
sizes <- as.integer(strsplit(option("sizes", "50,200,1000"), ",")[[1L]])
cache <- option("cache", file.path("build", "bench", "mixture-width"))
out <- option("out", file.path("inst", "extdata", "mixture-width-study.csv"))
dir.create(cache, recursive = TRUE, showWarnings = FALSE)

two_pi <- 2 * pi

truths <- list(
  A = list(weights = c(0.6, 0.4), mu = c(1, 4), sigma = c(0.3, 0.5), p = 0.5, beta = 2),
  B = list(weights = c(0.55, 0.45), mu = c(1, 2.2), sigma = c(0.3, 0.4), p = c(0.5, 0.3),
           beta = c(1, 3)),
  C = list(weights = 1, mu = 1, sigma = 0.5, p = 0.5, beta = 2),
  D = list(weights = c(0.6, 0.4), mu = c(1, 4), sigma = c(0.3, 0.5), p = 0.5, beta = 2),
  E = list(weights = c(0.7, 0.3), mu = c(1, 4), sigma = c(0.5, 0.05), p = 0.5, beta = 2))
ties <- 5L
strengths <- c(0, 0.01, 0.1, 1, 3, 10, 30, 100)
k <- 2L
# New sizes go at the end of --sizes' default, so that the seeds of the
# others stay: a sample's seed is fixed by its truth, size and replicate.
all_sizes <- c(50L, 200L, 1000L)

sample_of <- function(truth, n, rep) {
  set.seed(300000L + 100000L * match(truth, names(truths)) + 1000L * match(n, all_sizes) + rep)
  l <- truths[[truth]]
  x <- rwtpgn_mix(n, l$weights, l$mu, l$sigma, l$p, l$beta)
  if (truth == "D") x[seq_len(ties)] <- stats::runif(1L, 0, two_pi)
  x
}

# The smallest gap between distinct angles around the circle, as the fits
# measure the spacing of the data.
smallest_gap <- pelorn:::smallest_gap

# Kuiper's distance max D - min D of D = F_fit - F_true does not depend on
# where the circle is cut; the grid is fine enough that a jump of a
# collapsed component shows at its full height within a few thousandths.
kuiper_grid <- seq(0, two_pi, length.out = 4097L)

truth_cdf <- function(truth) {
  l <- truths[[truth]]
  pwtpgn_mix(kuiper_grid, l$weights, l$mu, l$sigma, l$p, l$beta)
}

# One fit and what the study reads off it.
one_fit <- function(truth, n, rep, strength) {
  x <- sample_of(truth, n, rep)
  l <- truths[[truth]]
  options <- c(1, 1, strength, 1024, 5000)
  seconds <- system.time(fits <- .Call(pelorn:::C_drel_mix_fit, x, 0L, 0, 0, k, 0.5, 0L, 0,
                                       64L, 1L, options, as.double(rep)))[["elapsed"]]
  f <- fits[[k]]
  comp <- f$components
  failed <- !is.finite(f$loglik)
  gap <- smallest_gap(x)
  # The wider side's scale of each component, against the spacing.
  width <- exp(-pmin(comp[, 6L], comp[, 7L]))
  kuiper <- NA_real_
  if (!failed) {
    d <- tryCatch(
      pwtpgn_mix(kuiper_grid, comp[, 1L] / sum(comp[, 1L]), comp[, 2L], comp[, 3L],
                 comp[, 4L], comp[, 5L]) - truth_cdf(truth),
      error = function(err) NULL)
    if (!is.null(d)) kuiper <- max(d) - min(d)
  }
  truth_loglik <- sum(dwtpgn_mix(x, l$weights, l$mu, l$sigma, l$p, l$beta, log = TRUE))
  data.frame(truth = truth, n = n, rep = rep, strength = strength, failed = failed,
             converged = isTRUE(f$converged == 1),
             degenerate = !failed && any(width < gap),
             width_over_gap = min(width) / gap, smallest_weight = min(comp[, 1L]),
             beta_at_max = any(f$flags[, 2L] == 1), kuiper = kuiper,
             gain = f$loglik - truth_loglik, loglik = f$loglik, objective = f$objective,
             iterations = f$iterations, evaluations = f$evaluations, seconds = seconds)
}

cache_file <- function(truth, n, rep, strength) {
  file.path(cache, sprintf("fit-%s-%04d-%02d-%g.rds", truth, n, rep, strength))
}

# The fits of one round, each kept in the cache as it finishes.
run_round <- function(rep) {
  tasks <- expand.grid(strength = strengths, truth = names(truths), n = sizes,
                       stringsAsFactors = FALSE)
  # Largest samples first, so that the round does not end waiting for one
  # long fit.
  tasks <- tasks[order(-tasks$n), ]
  fill_cache(cache_file(tasks$truth, tasks$n, rep, tasks$strength),
             function(i) one_fit(tasks$truth[i], tasks$n[i], rep, tasks$strength[i]), jobs)
}

# The table of fits, of the replicates finished for every setting.
write_summary <- function() {
  files <- list.files(cache, pattern = "^fit-.*\\.rds$", full.names = TRUE)
  if (!length(files)) return(invisible(NULL))
  fits <- do.call(rbind, lapply(files, readRDS))
  fits <- fits[fits$n %in% sizes & fits$strength %in% strengths, ]
  per_rep <- table(fits$rep)
  complete <- as.integer(names(per_rep)[per_rep == length(truths) * length(sizes) *
                                           length(strengths)])
  fits <- fits[fits$rep %in% complete, ]
  if (!nrow(fits)) return(invisible(NULL))
  fits <- fits[order(fits$truth, fits$n, fits$strength, fits$rep), ]
  rownames(fits) <- NULL
  write_study_csv(fits, out)
}

# One row per truth, size and strength: the shares of degenerate, failed
# and non-converged fits, the median and 90% quantile of the Kuiper
# distance, each also relative to the smallest over the strengths of the
# same truth and size, the median over samples of the ratio of the Kuiper
# distance to that of the best strength on the same sample (free of the
# spread between samples), the median gain over the truth and the median
# time of a fit.
summarize_fits <- function(fits) {
  key <- c("truth", "n", "strength")
  rows <- lapply(split(fits, fits[key], drop = TRUE), function(g) {
    data.frame(g[1L, key], fits = nrow(g), degenerate = mean(g$degenerate),
               failed = mean(g$failed), unconverged = mean(!g$converged),
               kuiper_med = median_or_na(g$kuiper),
               kuiper_q90 = as.numeric(stats::quantile(g$kuiper, 0.9, na.rm = TRUE)),
               gain_med = median_or_na(g$gain), seconds_med = median_or_na(g$seconds))
  })
  s <- do.call(rbind, rows)
  s <- s[do.call(order, s[key]), ]
  cell <- paste(s$truth, s$n)
  s$rel_med <- s$kuiper_med / ave(s$kuiper_med, cell, FUN = min)
  s$rel_q90 <- s$kuiper_q90 / ave(s$kuiper_q90, cell, FUN = min)
  best <- s$strength[s$rel_med == 1]
  names(best) <- cell[s$rel_med == 1]
  fits$cell <- paste(fits$truth, fits$n)
  ref <- fits[fits$strength == best[fits$cell], c("cell", "rep", "kuiper")]
  names(ref)[3L] <- "kuiper_best"
  fits <- merge(fits, ref, by = c("cell", "rep"))
  paired <- stats::aggregate(cbind(ratio = kuiper / kuiper_best) ~ truth + n + strength,
                             data = fits, FUN = stats::median)
  s <- merge(s, paired, by = key, all.x = TRUE)
  s <- s[do.call(order, s[key]), c(key, "fits", "degenerate", "failed", "unconverged",
                                   "kuiper_med", "kuiper_q90", "rel_med", "rel_q90",
                                   "ratio", "gain_med", "seconds_med")]
  rownames(s) <- NULL
  s
}

# The study in two tables: every truth, size and strength; then, for each
# strength, the worst share of degenerate fits over all cells and the worst
# relative median and 90% quantile of the Kuiper distance over the cells
# of the two-component truths without ties, A, B and E.
report <- function(fits) {
  options(width = 200)
  s <- summarize_fits(fits)
  print(s, digits = 3, row.names = FALSE)
  ab <- s[s$truth %in% c("A", "B", "E"), ]
  worst <- data.frame(
    strength = strengths,
    degenerate_max = vapply(strengths, function(c) max(s$degenerate[s$strength == c]), 0),
    degenerate_all = vapply(strengths, function(c) {
      mean(fits$degenerate[fits$strength == c])
    }, 0),
    rel_med_abe = vapply(strengths, function(c) max(ab$rel_med[ab$strength == c]), 0),
    rel_q90_abe = vapply(strengths, function(c) max(ab$rel_q90[ab$strength == c]), 0),
    ratio_abe = vapply(strengths, function(c) max(ab$ratio[ab$strength == c]), 0),
    unconverged = vapply(strengths, function(c) mean(!fits$converged[fits$strength == c]), 0))
  cat("\nWorst cell for each strength:\n")
  print(worst, digits = 3, row.names = FALSE)
}

run_rounds(reps, run_round, write_summary, report)
