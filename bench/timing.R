# What the timing benches share: the number of runs from --runs= (3 by
# default) and the median time of those runs of a function, in seconds,
# each after a garbage collection so that none pays for another's garbage.
bench_runs <- function(args = commandArgs(trailingOnly = TRUE)) {
  runs_arg <- grep("^--runs=", args, value = TRUE)
  if (length(runs_arg)) as.integer(sub("^--runs=", "", runs_arg)) else 3L
}

median_seconds <- function(f, runs) {
  times <- vapply(seq_len(runs), function(i) {
    gc()
    start <- proc.time()[["elapsed"]]
    f()
    proc.time()[["elapsed"]] - start
  }, 0)
  stats::median(times)
}
