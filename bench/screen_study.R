# Whether the search of a large raw sample may find its basin on a summary
# (the counts of the angles in fine bins of the turn, each at its centre)
# and finish on every angle: on samples that are continuous, rounded to a
# tenth of a degree, cusped (shape 0.7), one-sided and concentrated (a cusp
# of scale 0.02), of 10^4 and 10^5 angles, the fit with summaries of about
# 1024 and 4096 values set beside the search of every angle at every
# stage. All fits with wtpgn_fit's default weight penalty; the objective
# compared is the one the search maximizes.
#
# Usage: Rscript bench/screen_study.R [--threads=6] [--sizes=5000,1e4,1e5]
#          [--kinds=continuous,...] [--values=1024,4096,0]
#          [--out=inst/extdata/screen-study.csv]
#          [--cache=DIR]
# Fits are cached one file each, so that a run cut short resumes; the
# exact searches of 10^5 angles take some ten minutes each on 8 threads.
suppressPackageStartupMessages(library(pelorn))
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "study_rounds.R"))

threads <- as.integer(option("threads", "6"))
sizes <- as.numeric(strsplit(option("sizes", "5000,1e4,1e5"), ",")[[1]])
out <- option("out", file.path(dirname(script), "..", "inst", "extdata", "screen-study.csv"))
cache <- option("cache", file.path(tempdir(), "screen-study"))
dir.create(cache, recursive = TRUE, showWarnings = FALSE)

record_fields <- pelorn:::record_fields
penalty <- c(1, 1)

draw <- function(kind, n) {
  set.seed(round(n) + match(kind, kinds))
  switch(kind,
         continuous = rwtpgn(n, 1, 0.5, 0.4, 1.5),
         rounded = round(rwtpgn(n, 4, 0.7, 0.3, 2) * 1800 / pi) * pi / 1800,
         cusped = rwtpgn(n, 2, 0.3, 0.5, 0.7),
         `one-sided` = 1 - abs(stats::rnorm(n, 0, 0.6)),
         concentrated = rwtpgn(n, 3, 0.02, 0.45, 0.8))
}
kinds <- c("continuous", "rounded", "cusped", "one-sided", "concentrated")
# The summaries' sizes in values; 0 for the search of every angle.
bins <- as.integer(strsplit(option("values", "1024,4096,0"), ",")[[1]])

fit_with <- function(x, b) {
  started <- proc.time()[["elapsed"]]
  rec <- .Call(pelorn:::C_drel_fit_penalized, x, 0L, 0, 0, 0.5, 0L, 0, pi, 64L,
               as.integer(threads), c(penalty, b))
  c(stats::setNames(rec, record_fields), seconds = proc.time()[["elapsed"]] - started)
}

# The summaries first, which are quick, then the exact searches from the
# cheapest (few distinct angles) to the dearest (a cusp, anchored on many).
fitted_kinds <- strsplit(option("kinds", paste(kinds, collapse = ",")), ",")[[1]]
tasks <- expand.grid(kind = intersect(kinds, fitted_kinds), n = sizes, bins = bins,
                     stringsAsFactors = FALSE)
tasks <- tasks[order(tasks$bins == 0L, tasks$n,
                     match(tasks$kind, c("rounded", "one-sided", "continuous", "cusped",
                                         "concentrated"))), ]
files <- file.path(cache, sprintf("%s-%g-%d.rds", tasks$kind, tasks$n, tasks$bins))

objective <- function(r) r[["loglik"]] + log(4 * r[["p"]] * (1 - r[["p"]]))

summarize <- function() {
  have <- file.exists(files)
  if (!any(have)) return(NULL)
  rows <- lapply(which(have), function(i) {
    r <- readRDS(files[i])
    data.frame(kind = tasks$kind[i], n = tasks$n[i],
               screen = if (tasks$bins[i] == 0L) "exact" else paste(tasks$bins[i], "values"),
               seconds = r[["seconds"]], evaluations = r[["evaluations"]],
               loglik = r[["loglik"]], objective = objective(r), mu = r[["mu"]],
               sigma = r[["sigma"]], p = r[["p"]], beta = r[["beta"]],
               stringsAsFactors = FALSE)
  })
  s <- do.call(rbind, rows)
  # Each summary's objective against the exact search's, relative to its
  # size: positive where the summary found the better maximum.
  key <- paste(s$kind, s$n)
  exact <- s$objective[s$screen == "exact"][match(key, key[s$screen == "exact"])]
  s$gain_vs_exact <- (s$objective - exact) / abs(exact)
  s
}

# Log-likelihoods in full, since the comparison is at 1e-9.
write_summary <- function() {
  s <- summarize()
  if (is.null(s)) return(NULL)
  s$seconds <- signif(s$seconds, 3)
  s$gain_vs_exact <- signif(s$gain_vs_exact, 3)
  dir.create(dirname(out), recursive = TRUE, showWarnings = FALSE)
  utils::write.csv(s, out, row.names = FALSE)
  s
}

for (i in seq_along(files)) {
  if (file.exists(files[i])) next
  r <- fit_with(draw(tasks$kind[i], tasks$n[i]), tasks$bins[i])
  saveRDS(r, files[i])
  cat(sprintf("%-12s n=%-6g values=%-5d %8.1f s  loglik %.10g\n", tasks$kind[i], tasks$n[i],
              tasks$bins[i], r[["seconds"]], r[["loglik"]]))
  write_summary()
}
print(write_summary(), digits = 10, row.names = FALSE)
