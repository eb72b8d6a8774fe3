# The package's testthat files, for runs under valgrind.
#
#   Rscript testthat.R prepare SOURCE_DIR DIR
#     copies the testthat files of SOURCE_DIR into DIR without the tests
#     listed below, and prints the names of the test files left;
#   R -d valgrind -f testthat.R --args run FILE THREADS
#     runs one of those files against the installed package, with THREADS
#     as the default thread count of fits. Failed and stopped tests are
#     counted in the last line printed but do not change the exit status:
#     they are for the native test run to judge, as under valgrind some
#     fail for valgrind's sake (see summarize.R).
#
# Under valgrind everything runs 20 to 50 times slower than natively, and
# one thread at a time. The tests left out below would add well over an
# hour, and what they reach in the native code the other tests and fits.R
# reach too.

skipped <- list(
  # A brute-force search of the likelihood to compare the fit with:
  # 100 s natively.
  "test-fit-optimum.R" = NA,
  # Thirty fits of 120 angles and a cusp fit of 150 angles: 40 s.
  # fits.R takes the covariance, summary and intervals of a smaller fit.
  "test-information.R" = c(
    "standard errors agree with the spread of real fits",
    "fits have a covariance, intervals and standard errors in their summary"
  ),
  # Five fits each at 1, 2 and 8 threads: 15 s. fits.R runs the same
  # kinds of fit at 1 and 2 threads.
  "test-fit-threads.R" = "single fits do not depend on the thread count"
)

# The description of a top-level test_that() call, or NULL.
test_description <- function(expr) {
  if (is.call(expr) && identical(expr[[1L]], as.name("test_that")) &&
      length(expr) >= 2L && is.character(expr[[2L]])) expr[[2L]] else NULL
}

prepare <- function(from, to) {
  dir.create(to, recursive = TRUE, showWarnings = FALSE)
  entries <- list.files(from, all.files = FALSE, no.. = TRUE)
  tests <- grep("^test.*\\.[rR]$", entries, value = TRUE)
  # Helpers, snapshots and fixtures as they are.
  for (e in setdiff(entries, tests)) {
    file.copy(file.path(from, e), to, recursive = TRUE, copy.date = TRUE)
  }
  kept <- character(0)
  for (f in tests) {
    drop <- skipped[[f]]
    if (!is.null(drop) && identical(drop, NA)) next
    exprs <- parse(file.path(from, f), keep.source = TRUE)
    src <- attr(exprs, "srcref")
    descs <- lapply(exprs, test_description)
    out <- !vapply(descs, function(d) !is.null(d) && d %in% drop, NA)
    gone <- setdiff(drop, unlist(descs))
    if (length(gone)) {
      message("note: ", f, " has no test \"", paste(gone, collapse = "\", \""),
              "\" to leave out any more")
    }
    text <- vapply(src[out], function(s) paste(as.character(s), collapse = "\n"), "")
    writeLines(paste(text, collapse = "\n\n"), file.path(to, f))
    kept <- c(kept, f)
  }
  writeLines(kept)
}

run <- function(file, threads) {
  suppressPackageStartupMessages(library(testthat))
  options(pelorn.threads = as.integer(threads))
  # R's own guard bytes around the .C arguments: an overrun of a result
  # buffer is reported even where the buffer sits in R's small-vector
  # pages, which valgrind does not watch block by block.
  options(CBoundsCheck = TRUE)
  res <- as.data.frame(test_file(file, reporter = "summary", package = "pelorn",
                                 load_package = "installed"))
  stopped <- sum(res$error)
  cat(sprintf("\n%s: %d tests, %d expectations, %d failed, %d tests stopped by an error\n",
              basename(file), nrow(res), sum(res$nb), sum(res$failed), stopped))
  quit(status = 0L, save = "no")
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 3L && args[[1L]] == "prepare") {
  prepare(args[[2L]], args[[3L]])
} else if (length(args) == 3L && args[[1L]] == "run") {
  run(args[[2L]], args[[3L]])
} else {
  stop("usage: testthat.R prepare SOURCE_DIR DIR | run FILE THREADS")
}
