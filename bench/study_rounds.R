# What the simulation studies of the defaults share: their command-line
# options, the forked workers that fill their caches of fits, the medians
# of their summaries, the summary written as a CSV file, and the rounds in
# which they
# run, one sample of every setting a round, with the summary rewritten
# after each so that a run cut short leaves a balanced one.

# The value of --name=value on the command line, or the default.
option <- function(name, default) {
  args <- commandArgs(trailingOnly = TRUE)
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[length(hit)]) else default
}

# The median or mean of the values there are; NA where there are none.
median_or_na <- function(v) if (any(is.finite(v))) stats::median(v, na.rm = TRUE) else NA_real_
mean_or_na <- function(v) if (any(!is.na(v))) mean(v, na.rm = TRUE) else NA_real_

# make(i) for every task i whose cache file is missing, in `jobs` forked
# workers, each result saved to its file as it finishes.
fill_cache <- function(files, make, jobs) {
  todo <- which(!file.exists(files))
  parallel::mclapply(todo, function(i) {
    saveRDS(make(i), files[i])
    NULL
  }, mc.cores = jobs, mc.preschedule = FALSE)
  invisible(files)
}

# The summary s at four significant digits in the CSV file out.
write_study_csv <- function(s, out) {
  num <- vapply(s, is.double, NA)
  s[num] <- lapply(s[num], signif, digits = 4)
  dir.create(dirname(out), recursive = TRUE, showWarnings = FALSE)
  utils::write.csv(s, out, row.names = FALSE)
  invisible(s)
}

# Runs rounds 1 to `rounds` (none with --summarize, which rewrites the
# summary from the cache, fitting nothing), then reports the summary.
run_rounds <- function(rounds, run_round, write_summary, report) {
  if ("--summarize" %in% commandArgs(trailingOnly = TRUE)) rounds <- 0L
  s <- write_summary()
  for (rep in seq_len(rounds)) {
    started <- proc.time()[["elapsed"]]
    run_round(rep)
    s <- write_summary()
    cat(sprintf("round %d of %d: %.0f s\n", rep, rounds, proc.time()[["elapsed"]] - started))
  }
  if (!is.null(s)) report(s)
}
