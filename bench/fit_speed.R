# The fits of bench/fit_speed.cpp side by side: the library with its
# shortcuts (each distinct angle evaluated once, the far wraps of a
# parameter set from an interpolant) and without them (every angle's
# series summed exactly), on the same samples, screenings and thread
# counts, with the fit an R user would write (bench/diy_fit.R) and
# wtpgn_fit's default (which fits angles recorded to 5 degrees as 72 bins).
# Then the goals, on 8 threads: 10^6 raw angles within 20 s and 10^5
# within 4 s searched on the summary, 1000 angles within twice the R user's
# fit and 100 within four times it, wtpgn_gof(fit, R = 200) of 300 angles
# within a minute, and a fit of 10^6 angles within 200 MB beyond its data.
# A goal missed is reported with its figures; it does not stop the bench.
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
key <- c("n", "data", "screen", "threads")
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
# The seconds a call made, else its prediction.
made_or_predicted <- function(seconds, predicted) ifelse(is.na(seconds), predicted, seconds)

# The R user's fit grows in proportion to n (one local run, each
# evaluation a pass over the angles): it is timed where the sample before
# predicts at most diy_limit seconds, and predicted from it above.
diy_limit <- 90

# wtpgn_fit's default on 8 threads, in an R process of its own under a
# time limit: whether the default searches a large sample on every angle
# or on its summary, a search of hours is stopped rather than waited for.
# The limit is set by the native fits of the same sample.
default_fit_script <- tempfile(fileext = ".R")
writeLines(c(
  "suppressPackageStartupMessages(library(pelorn))",
  "x <- scan(commandArgs(trailingOnly = TRUE)[1], quiet = TRUE)",
  "invisible(gc())",
  "t <- system.time(f <- wtpgn_fit(x, threads = 8))[['elapsed']]",
  "w <- f$bin_width",
  "kind <- if (!is.null(w)) sprintf('%d bins', round(2 * pi / w)) else",
  "  if (isTRUE(f$screen_values > 0L)) 'raw, summary' else 'raw'",
  "cat(t, kind, sep = '\\n')"), default_fit_script)
default_fit <- function(file, limit) {
  out <- suppressWarnings(system2("timeout", c(ceiling(limit), file.path(R.home("bin"), "Rscript"),
                                               shQuote(default_fit_script), shQuote(file)),
                                  stdout = TRUE, stderr = FALSE))
  if (!is.null(attr(out, "status")) || length(out) != 2L) {
    return(list(seconds = NA_real_, kind = sprintf("stopped at %.0f s", ceiling(limit))))
  }
  list(seconds = as.numeric(out[1]), kind = out[2])
}

# Per sample: the R user's fit and wtpgn_fit's default on 8 threads.
samples <- unique(both[c("n", "data")])
samples <- samples[order(samples$data, samples$n), ]
samples$diy_seconds <- NA_real_
samples$diy_predicted <- NA_real_
samples$diy_loglik <- NA_real_
samples$diy_evaluations <- NA_real_
samples$default_seconds <- NA_real_
samples$default_kind <- NA_character_
per_angle <- c(continuous = NA_real_, "rounded to 5 deg" = NA_real_)
for (i in seq_len(nrow(samples))) {
  n <- samples$n[i]
  data <- samples$data[i]
  x <- scan(sample_file(data, n), quiet = TRUE)
  predicted <- per_angle[[data]] * n
  samples$diy_predicted[i] <- predicted
  if (!isTRUE(predicted > diy_limit)) {
    diy <- elapsed(function() optim_fit(x))
    samples$diy_seconds[i] <- diy$seconds
    samples$diy_loglik[i] <- with(diy$value, wtpgn_loglik(x, mu, sigma, p, beta))
    samples$diy_evaluations[i] <- diy$value$evaluations
    per_angle[[data]] <- diy$seconds / n
  } else {
    samples$diy_predicted[i] <- predicted
  }
  native <- both[both$n == n & both$data == data & both$threads == 8, ]
  made <- native$seconds.after[!is.na(native$seconds.after)]
  limit <- min(120, 10 + 1.5 * max(c(made, 0)))
  default <- default_fit(sample_file(data, n), limit)
  samples$default_seconds[i] <- default$seconds
  samples$default_kind[i] <- default$kind
}
both <- merge(both, samples, by = c("n", "data"), sort = FALSE)
both <- both[order(both$data, both$n, both$screen, -both$threads), ]

shown <- function(seconds, predicted, format = "%.2f") {
  ifelse(is.na(seconds), ifelse(is.na(predicted), "", sprintf("(%.0f)", predicted)),
         sprintf(format, seconds))
}
# The cost of one evaluation of the likelihood per angle of the sample, in
# ns: the record's seconds over its evaluations and n. A search on the
# summary makes most of its evaluations on about 1024 values and a sample
# with ties on its distinct angles, so there it is the cost spread over
# the sample rather than the kernel's cost per point.
ns_per_angle <- function(seconds, evaluations, n) {
  ifelse(is.na(seconds), "", sprintf("%.2f", 1e9 * seconds / evaluations / n))
}
relative_change <- abs(both$loglik.after - both$loglik.before) / abs(both$loglik.before)
eight <- both$threads == 8
table <- data.frame(
  data = both$data, n = both$n, screen = both$screen, threads = both$threads,
  "before s" = shown(both$seconds.before, both$predicted.before),
  "after s" = shown(both$seconds.after, both$predicted.after),
  "speed-up" = ifelse(is.na(both$seconds.before / both$seconds.after), "",
                      sprintf("%.1f", both$seconds.before / both$seconds.after)),
  "ns/angle/eval before" = ns_per_angle(both$seconds.before, both$evaluations.before, both$n),
  "ns/angle/eval after" = ns_per_angle(both$seconds.after, both$evaluations.after, both$n),
  "R user's fit s" = shown(both$diy_seconds, both$diy_predicted),
  "after / R user's" = ifelse(is.na(both$seconds.after / both$diy_seconds), "",
                              sprintf("%.2f", both$seconds.after / both$diy_seconds)),
  "default s (8 thr)" = ifelse(eight & both$screen == "exact",
                               ifelse(is.na(both$default_seconds), both$default_kind,
                                      paste0(sprintf("%.2f", both$default_seconds), ", ",
                                             both$default_kind)),
                               ""),
  "evals before" = both$evaluations.before, "evals after" = both$evaluations.after,
  "loglik after" = ifelse(is.na(both$loglik.after), "", sprintf("%.10f", both$loglik.after)),
  "rel. change" = ifelse(is.na(relative_change), "",
                         ifelse(relative_change == 0, "0", sprintf("%.1e", relative_change))),
  "R user's loglik" = ifelse(is.na(both$diy_loglik), "", sprintf("%.4f", both$diy_loglik)),
  "peak MB before" = ifelse(is.na(both$peak_mb.before), "", sprintf("%.1f", both$peak_mb.before)),
  "peak MB after" = ifelse(is.na(both$peak_mb.after), "", sprintf("%.1f", both$peak_mb.after)),
  check.names = FALSE)

options(width = 300)
cat(sprintf(paste0(
  "default fits of raw angles (shape from 0.5, radius pi, tail_from 64, plain likelihood) of\n",
  "samples from mu = 1, sigma = 0.5, p = 0.4, beta = 1.5; %d hardware threads reported\n",
  "before: every angle's series summed exactly; after: each distinct angle once, far wraps from\n",
  "interpolants; screen: exact searches every angle at every stage, summary searches the counts\n",
  "of fine bins (about 1024 values) and finishes on every angle; seconds of one call, (predicted) where the call was\n",
  "not made; ns/angle/eval: seconds / evaluations / n; the R user's fit is serial, (predicted)\n",
  "in proportion to n above %d s; default: wtpgn_fit(x, threads = 8) with its penalty, in a\n",
  "process of its own; rel. change: of the record's log-likelihood, after against before;\n",
  "peak MB: memory of the fit beyond its data, measured in a process of its own\n\n"),
  parallel::detectCores(), diy_limit))
print(table, row.names = FALSE)

# Every thread count gives the same record, with and without the shortcuts.
same_across_threads <- function(loglik, evaluations, group) {
  all(tapply(seq_along(loglik), group, function(i) {
    ran <- i[!is.na(loglik[i])]
    length(unique(loglik[ran])) <= 1L && length(unique(evaluations[ran])) <= 1L
  }))
}
group <- paste(both$data, both$n, both$screen)
cat(sprintf("\nrecords the same for every thread count: before %s, after %s\n",
            if (same_across_threads(both$loglik.before, both$evaluations.before, group)) "yes" else "NO",
            if (same_across_threads(both$loglik.after, both$evaluations.after, group)) "yes" else "NO"))

# The time of a fit by n, raw continuous angles on 8 threads, as the
# README's table gives it.
by_n <- function(screen) {
  rows <- both[both$data == "continuous" & both$threads == 8 & both$screen == screen, ]
  setNames(shown(rows$seconds.after, rows$predicted.after, "%.3g"), rows$n)
}
sizes <- sort(unique(both$n))
diy <- samples[samples$data == "continuous", ]
fill <- function(values) {
  v <- values[as.character(sizes)]
  ifelse(is.na(v), "not made", v)
}
cat("\ntime of a fit by n, raw continuous angles, 8 threads, seconds ((predicted))\n\n")
labels <- format(sizes, scientific = FALSE, big.mark = ",", trim = TRUE)
cat(sprintf("| n | %s |\n", paste(labels, collapse = " | ")))
cat(sprintf("| --- |%s\n", strrep(" --- |", length(sizes))))
cat(sprintf("| screen = \"exact\" | %s |\n", paste(fill(by_n("exact")), collapse = " | ")))
summary_row <- by_n("summary")
summary_row <- c(summary_row, setNames(rep("as exact", sum(sizes <= 1024)),
                                       sizes[sizes <= 1024]))
cat(sprintf("| screen = \"summary\" | %s |\n", paste(fill(summary_row), collapse = " | ")))
cat(sprintf("| the R user's fit (one thread) | %s |\n",
            paste(fill(setNames(shown(diy$diy_seconds, diy$diy_predicted, "%.3g"), diy$n)),
                  collapse = " | ")))

# The goals, and what a fit is made of where one is missed: its number of
# likelihood evaluations, which the search fixes (many starts, searches
# with the shape held, anchoring at data angles), against the R user's one
# local run, and the cost of one evaluation per angle.
at <- function(data, n, threads, screen = "exact") {
  both[both$data == data & both$n == n & both$threads == threads & both$screen == screen, ]
}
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
verdict <- function(met) if (isTRUE(met)) "met" else "MISSED"
figure <- function(row) {
  if (nrow(row) == 0L) return("not in the table")
  if (is.na(row$seconds.after)) sprintf("not made, predicted %.0f s", row$predicted.after)
  else sprintf("%.2f s", row$seconds.after)
}
cost <- function(row) {
  if (nrow(row) == 0L || is.na(row$seconds.after)) return("")
  serial <- at(row$data, row$n, 1, row$screen)
  serial_part <- if (nrow(serial) == 1L && !is.na(serial$seconds.after)) {
    sprintf("%.2f s on one thread, %.1f times faster on 8; ", serial$seconds.after,
            serial$seconds.after / row$seconds.after)
  } else ""
  diy_part <- if (!is.na(row$diy_evaluations)) {
    sprintf("; the R user's fit: %d evaluations, %.0f ns per angle each", row$diy_evaluations,
            1e9 * row$diy_seconds / row$diy_evaluations / row$n)
  } else ""
  sprintf("    why: %s%d evaluations of the likelihood, %.2f ns per angle each on 8 threads%s\n",
          serial_part, row$evaluations.after,
          1e9 * row$seconds.after / row$evaluations.after / row$n, diy_part)
}
goal <- function(text, row, seconds, limit, against) {
  met <- isTRUE(seconds <= limit)
  cat(sprintf("  %s: %s against %s: %s\n", text, figure(row), against, verdict(met)))
  if (!met) cat(cost(row))
}
cat("\nGoals (8 threads)\n")
fit_1e6 <- at("continuous", 1e6, 8, "summary")
goal("10^6 raw continuous angles, screen = \"summary\"", fit_1e6, fit_1e6$seconds.after, 20, "20 s")
fit_1e5 <- at("continuous", 1e5, 8, "summary")
goal("10^5 raw continuous angles, screen = \"summary\"", fit_1e5, fit_1e5$seconds.after, 4, "4 s")
fit_1000 <- at("continuous", 1000, 8)
goal("1000 angles", fit_1000, fit_1000$seconds.after, 2 * fit_1000$diy_seconds,
     sprintf("2 x %.2f s for the R user's fit", fit_1000$diy_seconds))
fit_100 <- at("continuous", 100, 8)
goal("100 angles", fit_100, fit_100$seconds.after, 4 * fit_100$diy_seconds,
     sprintf("4 x %.2f s for the R user's fit", fit_100$diy_seconds))
met <- gof$seconds <= 60
cat(sprintf("  wtpgn_gof(fit, R = 200) of 300 angles: %.1f s against 60 s: %s\n",
            gof$seconds, verdict(met)))
if (!met) {
  cat(sprintf(paste0("    why: 200 refits of %.2f s each on one thread (%.0f evaluations, %.0f us ",
                     "each), 8 at a time\n"),
              refits$seconds / 8, refit_evaluations, 1e6 * refits$seconds / 8 / refit_evaluations))
}
peak <- fit_1e6$peak_mb.after
cat(sprintf(paste0("  memory of a fit of 10^6 raw continuous angles beyond its data: %s ",
                   "against 200 MB: %s\n"),
            if (length(peak) == 1L && !is.na(peak)) sprintf("%.1f MB", peak) else "not measured",
            verdict(length(peak) == 1L && isTRUE(peak <= 200))))
