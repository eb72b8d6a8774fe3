# Fuzzing of pelorn: every registered routine and every exported function
# is called with hostile values from a seeded generator, each call in a
# child process under a time limit, and the outcome is checked against the
# invariants of the law. Runs against the installed package.
#
#   Rscript tests/fuzz/run.R [--seed=1] [--calls=2000] [--jobs=2]
#                            [--timeout=1] [--show=30] [--out=FILE]
#                            [--counts=FILE]
#
# --timeout is the limit of an ordinary call in seconds: such a call takes
# milliseconds, hostile arguments included, so 1 s is a hang. Calls on long
# vectors (up to 1e6 values at up to 20 us a density and 200 us a
# probability with tail_from = 1), fine quadratures, transforms of extreme
# shapes, scales or orders and integrals get sixty times as long, fits (of at
# most 30 angles, about a second each, but up to 20 s for a spike of small
# shape in fine bins) sixty times. Calls like ones that hung before get
# half of their limit (see current_limit() in driver.R). --show is the number of kinds of finding
# printed with a reproducing call; --out writes every finding, one a line.
# --counts writes the run's totals for other tools to read: a header line
# and one line of tab-separated numbers (calls, calls with findings,
# findings, crashes, calls over their limit, seconds of wall clock).
# The exit status is 1 when there is any finding.

options(warn = 1)

option <- function(name, default) {
  args <- commandArgs(trailingOnly = TRUE)
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (!length(hit)) return(default)
  value <- sub(paste0("^--", name, "="), "", hit[length(hit)])
  if (is.numeric(default)) as.numeric(value) else value
}

seed <- option("seed", 1)
calls <- option("calls", 2000)
jobs <- option("jobs", 2)
timeout <- option("timeout", 1)
show <- option("show", 30)
out_file <- option("out", "")
counts_file <- option("counts", "")
# Removed first, so that a run that dies leaves no totals of an older one.
if (nzchar(counts_file)) unlink(counts_file)

if (.Platform$OS.type != "unix") stop("the fuzz harness forks its children and needs a Unix system")

here <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1L]))) else "tests/fuzz"
})
# The harness's files are byte-compiled once here, so that no child spends
# its first second compiling them.
for (f in c("values.R", "generate.R", "check.R", "driver.R", "report.R")) {
  compiled <- tempfile(fileext = ".Rc")
  utils::capture.output(compiler::cmpfile(file.path(here, f), compiled, verbose = FALSE))
  compiler::loadcmp(compiled)
  unlink(compiled)
}

suppressPackageStartupMessages(library(pelorn))

limit_of <- function(rec) timeout * switch(rec$class, short = 1, long = 60, fit = 60)
leash_of <- function(rec) limit_of(rec) * if (rec$class == "fit") 1 else 0.5

cat(sprintf("pelorn %s from %s: %d calls, seed %g, %d jobs, time limit %g s\n",
            format(packageVersion("pelorn")), dirname(find.package("pelorn")), as.integer(calls),
            seed, as.integer(jobs), timeout))
started <- Sys.time()
records <- generate_calls(as.integer(calls), seed)
result <- supervise(records, as.integer(jobs), limit_of, leash_of)
seconds <- as.numeric(difftime(Sys.time(), started, units = "secs"))

tab <- report(records, result, seconds, show = show, out_file = out_file)
if (nzchar(counts_file)) {
  total <- tab["total", ]
  dir.create(dirname(counts_file), showWarnings = FALSE, recursive = TRUE)
  writeLines(c("calls\tcalls_with_findings\tfindings\tcrashes\tover_time\tseconds",
               sprintf("%d\t%d\t%d\t%d\t%d\t%.0f", length(records), as.integer(total$with_findings),
                       nrow(result$findings), as.integer(total$crashes),
                       as.integer(total$over_time), seconds)),
             counts_file)
}
quit(status = if (nrow(result$findings)) 1L else 0L, save = "no")
